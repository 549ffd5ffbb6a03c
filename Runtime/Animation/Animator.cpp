/*
 * Ties a game object's avatar and controller to a playable graph, and rebuilds or drops that tie
 * as assets, components, outputs and visibility change. Loading leads through Reinitialise to
 * Initialise, which builds the avatar binding, the graph, the controller node and the controller
 * binding in that order, since later steps use what earlier ones made. Asset messages only tear
 * bindings down; EnsureInitialised builds them again on demand. Renderer events feed m_Visible,
 * which together with the culling mode pauses or plays the output sources. While the kWritingBack
 * flag is set, clearing and initialising do nothing, so the bindings in use stay put.
 */
#include "Runtime/Animation/Animator.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationPlayableOutput.h"
#include "Runtime/Animation/AnimatorBehaviourMessages.h"
#include "Runtime/Animation/AnimatorControllerPlayable.h"
#include "Runtime/Animation/AnimatorRootMotion.h"
#include "Runtime/Animation/AnimatorUpdate.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Animation/Kinova/AvatarConstant.h"
#include "Runtime/Animation/Kinova/ControllerConstant.h"
#include "Runtime/Animation/Kinova/MuscleCurveNames.h"
#include "Runtime/Animation/Kinova/NameHash.h"
#include "Runtime/Animation/Kinova/StateMachine.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Messages/MessageHandler.h"
#include "Runtime/Core/Messages/MessageIdentifiers.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Director/DirectorRuntime.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Serialization/TypeTreeConvertingReader.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Time/TimeManager.h"

#include <algorithm>

namespace
{
constexpr TransferMetaFlags kAnimatorBoolMetaFlag = 0x800000;

// Drops the node as well as the bindings, because the node was set up with the controller that has
// changed. Nothing is rebuilt here; the next EnsureInitialised does that.
void AnimatorOnClearAndReleaseController(Object* receiver, int32_t, MessageData*)
{
    Animator& animator = *static_cast<Animator*>(receiver);
    animator.ClearBindings();
    animator.ReleaseControllerPlayable();
}

// Serves both the modify and the delete message for motions. The avatar and controller references
// are untouched, so only the bindings go, and the news is passed on to whatever depends on the
// animator.
void AnimatorOnMotionChanged(Object* receiver, int32_t, MessageData*)
{
    static_cast<Animator*>(receiver)->ClearBindings();
    static_cast<Animator*>(receiver)->NotifyDependentsOfMotionDeleted();
}

void AnimatorOnAvatarChanged(Object* receiver, int32_t, MessageData*)
{
    static_cast<Animator*>(receiver)->ClearBindings();
}

// A new renderer may decide visibility, so the whole hierarchy is scanned again. Other component
// types cannot change the tracked set and are ignored, as is a message without data.
void AnimatorOnComponentAdded(Object* receiver, int32_t, MessageData* data)
{
    Corva::Component* component = data != nullptr ? data->GetData<Corva::Component*>() : nullptr;
    if (component != nullptr && component->Is<Renderer>())
        static_cast<Animator*>(receiver)->RegisterVisibility();
}

// Static entry point for renderer events; userData is the animator given at registration. Removal
// passes the same function and animator pair, so both calls must keep using this function.
void AnimatorRendererEvent(void* userData, Object* sender, int32_t event)
{
    static_cast<Animator*>(userData)->OnRendererVisibility(sender, event);
}

// Runs through the class registration below. The callbacks are registered per type, so each
// handler receives the animator as its receiver and can cast it without a check.
void InitializeAnimatorClass()
{
    MessageHandler& handler = GetMessageHandler();
    const TypeRecord* type = Animator::GetTypeStatic();
    handler.RegisterCallback(type, kOnDidModifyAnimatorController, &AnimatorOnClearAndReleaseController, nullptr);
    handler.RegisterCallback(type, kOnDidModifyMotion, &AnimatorOnMotionChanged, nullptr);
    handler.RegisterCallback(type, kOnDidDeleteMotion, &AnimatorOnMotionChanged, nullptr);
    handler.RegisterCallback(type, kOnDidModifyAvatar, &AnimatorOnAvatarChanged, nullptr);
    handler.RegisterCallback(type, kOnDidAddComponent, &AnimatorOnComponentAdded, nullptr);
    kinova::RegisterControllerConstantRenames();
    kinova::RegisterAvatarConstantRenames();
    kinova::RegisterStateConstantRenames();
    BuildMuscleCurveNames();
    BuildCrcTable();
    RegisterAnimatorBehaviourMessageSlots();
}

void CleanupAnimatorClass()
{
    ReleaseMuscleCurveNames();
}

// The result can be null even where the animator still holds a handle, so callers test it before
// use.
PlayableGraph* AnimatorGraph(const PlayableGraphHandle& handle)
{
    return handle.Get();
}

// The downcast needs no runtime check: m_GraphOutput is only filled from CreateAnimationOutput or
// reset to an empty handle.
AnimationPlayableOutput* AnimatorOwnOutput(const PlayableOutputHandle& handle)
{
    return static_cast<AnimationPlayableOutput*>(handle.Get());
}
} // namespace

CORVA_IMPLEMENT_OBJECT_CLASS(Animator, &InitializeAnimatorClass, nullptr, &CleanupAnimatorClass);
CORVA_IMPLEMENT_OBJECT_SERIALIZE(Animator)

Animator::Animator(MemLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_AvatarAllocator(label), m_AvatarLink(this), m_ClipLinks(this), m_ControllerLink(this),
      m_Dependents(this)
{
}

// The lists are members of this object, so they are emptied here before their storage goes away; a
// link left behind would lead from an asset to a dead animator.
Animator::~Animator()
{
    ReleaseAvatarBinding(*this);
    DependentList::Clear(m_ClipLinks);
    DependentList::Clear(m_AvatarLink);
    DependentList::Clear(m_ControllerLink);
    DependentList::Clear(m_Dependents);
}

template <class TransferFunction> void Animator::ReadModes(TransferFunction& transfer)
{
    (void)transfer;
    // Scene files may hold any number; an unknown mode would register passes
    // at no defined stage.
    if (m_UpdateMode < kUpdateWithFrame || m_UpdateMode > kUpdateUnscaledTime)
    {
        // Logged before the value is replaced, so that the message shows the number found in the
        // file. A stored 3, for example, is above kUpdateUnscaledTime (2), is reported as 3 and
        // then becomes 0.
        LogReportFormat(kLogModeWarning, GetInstanceID(),
                        "The Animator '%s' has the unknown update mode %d; it updates with the frame.", GetName(),
                        m_UpdateMode);
        m_UpdateMode = kUpdateWithFrame;
    }
    if (m_CullingMode < kCullNever || m_CullingMode > kCullAll)
    {
        LogReportFormat(kLogModeWarning, GetInstanceID(),
                        "The Animator '%s' has the unknown culling mode %d; it is never culled.", GetName(),
                        m_CullingMode);
        m_CullingMode = kCullNever;
    }
}

template <class TransferFunction> void Animator::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Raise this when the stored layout changes, and keep the branch for old versions below in
    // step. Field order and the Align calls are part of the format.
    transfer.SetVersion(3);
    transfer.TransferWithTypeString(m_Avatar, "m_Avatar", "PPtr<Avatar>", kNoTransferMetaFlags);
    transfer.TransferWithTypeString(m_Controller, "m_Controller", "PPtr<RuntimeAnimatorController>",
                                    kNoTransferMetaFlags);
    TRANSFER(m_CullingMode);
    TRANSFER(m_UpdateMode);
    transfer.Transfer(m_ApplyRootMotion, "m_ApplyRootMotion", kAnimatorBoolMetaFlag);
    transfer.Transfer(m_LinearVelocityBlending, "m_LinearVelocityBlending", kAnimatorBoolMetaFlag);
    transfer.Align();
    transfer.Transfer(m_HasTransformHierarchy, "m_HasTransformHierarchy", kAnimatorBoolMetaFlag);
    transfer.Transfer(m_AllowConstantClipSamplingOptimization, "m_AllowConstantClipSamplingOptimization",
                      kAnimatorBoolMetaFlag);
    transfer.Align();
    if (transfer.IsVersionAtMost(2))
    {
        // Version 2 chose the fixed step with one flag; it wins over a stored mode.
        bool animatePhysics = false;
        transfer.Transfer(animatePhysics, "m_AnimatePhysics");
        // A file without the flag counts as flag off, so it ends with kUpdateWithFrame.
        if (!transfer.DidReadLastField())
            animatePhysics = false;
        m_UpdateMode = animatePhysics ? kUpdateWithFixedStep : kUpdateWithFrame;
    }
    // Must stay last: it checks the final modes, including the one derived from the old flag.
    // Writing skips it, so saving never alters the fields.
    if constexpr (TransferFunction::IsReading())
        ReadModes(transfer);
}
CORVA_INSTANTIATE_TEMPLATE_TRANSFER(Animator);

void Animator::Reset()
{
    Super::Reset();
    m_CullingMode = kCullNever;
    m_UpdateMode = kUpdateWithFrame;
    m_ApplyRootMotion = false;
    m_HasTransformHierarchy = true;
}

// An out-of-range mode is ignored without a message and the old one stays. The scan comes before
// the play state because it recomputes m_Visible, which the play state depends on.
void Animator::SetCullingMode(int32_t mode)
{
    if (mode < kCullNever || mode > kCullAll)
        return;
    m_CullingMode = mode;
    RegisterVisibility();
    UpdateOutputPlayState();
}

// Both the clock and the stage follow from the mode, so both are refreshed. Without a graph only
// the field changes, and CreateGraph applies it later.
void Animator::SetUpdateMode(int32_t mode)
{
    if (mode < kUpdateWithFrame || mode > kUpdateUnscaledTime)
        return;
    m_UpdateMode = mode;
    if (PlayableGraph* graph = AnimatorGraph(m_Graph))
        graph->SetTimeSource(m_UpdateMode == kUpdateUnscaledTime ? kGraphUnscaledTime : kGraphScaledTime);
    UpdateGraphStage();
}

void Animator::NotifyDependentsOfMotionDeleted()
{
    // The dependents hear of a deletion whichever of the two happened.
    MessageData data;
    DependentList::Notify(m_Dependents, kOnDidDeleteMotion, data);
}

// Life cycle

void Animator::CleanupBeforeDestroy()
{
    // Bindings go first, while the graph they were made for still exists.
    ClearBindings();
    if (PlayableGraph* graph = AnimatorGraph(m_Graph))
    {
        (void)graph;
        // Has to precede DestroyGraph, since destroying the node needs a live graph.
        ReleaseControllerPlayable();
        if (AnimationPlayableOutput* output = AnimatorOwnOutput(m_GraphOutput))
            output->SetSourcePlayable(nullptr);
        DestroyGraph(m_Graph);
        m_Graph = kNullGraphHandle;
    }
    DependentList::Clear(m_Dependents);
    // Iterates over a copy, because an output that is told its target is gone may call
    // RemoveOutput, which erases from m_Outputs and would upset a loop over it.
    dynamic_array<AnimatorOutputRecord> outputs(kMemTempAlloc);
    outputs.assign(m_Outputs.begin(), m_Outputs.end());
    for (const AnimatorOutputRecord& record : outputs)
        if (PlayableOutput* output = record.output.Get())
            output->OnTargetDestroyed(this);
    // The own output still names the animator while its graph waits for
    // its destruction.
    if (AnimationPlayableOutput* output = AnimatorOwnOutput(m_GraphOutput))
        output->OnTargetDestroyed(this);
    m_GraphOutput = PlayableOutputHandle();
    Super::CleanupBeforeDestroy();
}

void Animator::AfterLoad(int32_t mode)
{
    Super::AfterLoad(mode);
    Reinitialise();
}

void Animator::Deactivate(int32_t operation)
{
    Super::Deactivate(operation);
    // Renderers are kept as instance ids and looked up now, so one destroyed in the meantime is
    // skipped instead of being reached through a stale pointer.
    for (int32_t id : m_AnimatedRenderers)
        if (Renderer* renderer = dynamic_cast<Renderer*>(GetObjectTable()->Find(id)))
            renderer->ReleaseCustomProperties();
    m_AnimatedRenderers.clear();
    ClearBindings();
    UnregisterVisibility();
}

// Expects the base class to have updated the added state already, and does nothing if the animator
// is not added. Graph and node outlive a stop, so they are created only when absent; then playback
// resumes.
void Animator::AddToManager()
{
    if (!IsAddedToManager())
        return;
    if (!m_Graph.IsValid())
        CreateGraph();
    if (m_ControllerPlayable == nullptr)
        CreateControllerPlayable();
    if (PlayableGraph* graph = AnimatorGraph(m_Graph))
        graph->Play();
}

// Only stops the graph. Keeping it makes enabling again cheap, and its release is left to
// ClearBindings and CleanupBeforeDestroy.
void Animator::RemoveFromManager()
{
    if (IsAddedToManager())
        return;
    if (PlayableGraph* graph = AnimatorGraph(m_Graph))
        graph->Stop();
}

// Only the fixed-step mode gets a stage of its own; frame and unscaled updates share one and
// differ in the time source instead.
void Animator::UpdateGraphStage()
{
    if (PlayableGraph* graph = AnimatorGraph(m_Graph))
        graph->SetUpdateStage(m_UpdateMode == kUpdateWithFixedStep ? 0 : 3);
}

// Bindings and the graph

void Animator::ClearBindings()
{
    // Freeing bindings during a write-back would pull them from under the code using them, so a
    // message that arrives then is dropped.
    if ((m_StateFlags & kWritingBack) != 0)
        return;
    // Sent before anything is released, so listeners still find the bindings in place.
    InvokeObjectEvent(this, kObjectEventAnimatorClearing);
    ReleaseAvatarBinding(*this);
    ReleaseControllerBinding(*this);
    // An animator that is still added keeps its graph and node, so a rebind can reuse them. One
    // that is not added gives up its node here too, and AddToManager or Initialise makes a new
    // one.
    if (!IsAddedToManager() && m_Graph.IsValid())
    {
        if (PlayableGraph* graph = AnimatorGraph(m_Graph))
            graph->Stop();
        ReleaseControllerPlayable();
    }
    DependentList::Clear(m_AvatarLink);
}

void Animator::ReleaseControllerPlayable()
{
    // Emptying the output's source may already clear m_ControllerPlayable.
    if (Playable* node = m_ControllerPlayable)
    {
        if (PlayableGraph* graph = AnimatorGraph(m_Graph))
        {
            // The output lets go of the node before the node is destroyed, so it never points at a
            // destroyed source. The local copy of the pointer survives if this call clears the
            // member.
            if (AnimationPlayableOutput* output = AnimatorOwnOutput(m_GraphOutput))
                output->SetSourcePlayable(nullptr);
            DestroyPlayable(*graph, GetPlayableHandle(*node));
        }
    }
    m_ControllerPlayable = nullptr;
    DependentList::Clear(m_ControllerLink);
}

// Visibility is registered even if Initialise gave up early, for instance for lack of an avatar.
void Animator::Reinitialise()
{
    if ((m_StateFlags & kWritingBack) != 0)
        return;
    Initialise();
    RegisterVisibility();
}

void Animator::Initialise()
{
    // Checked here as well as in ClearBindings: otherwise the clear would do nothing and new
    // bindings would be built over the old ones.
    if ((m_StateFlags & kWritingBack) != 0)
        return;
    if (GetGameObjectPtr() == nullptr || !GetGameObjectPtr()->IsActive())
        return;
    ClearBindings();
    BuildAvatarBinding(*this);
    // Without an avatar constant there is nothing to bind curves to. The animator stays without a
    // controller binding, so IsUsable returns false.
    if (m_AvatarBinding.constant == nullptr)
        return;
    // Both creators return at once if their object exists, so a rebind keeps the current graph and
    // node. They also run after ClearBindings, which may just have released the node.
    CreateGraph();
    CreateControllerPlayable();
    BuildControllerBinding(*this);
    RebindOutputs();
    // Remembers which renderers have animated float properties, so that Deactivate can release
    // their custom properties.
    m_AnimatedRenderers.clear();
    if (const ControllerBindings* bindings = m_ControllerBinding.bindings)
        for (int32_t i = 0; i < bindings->floatBindingCount; ++i)
        {
            Object* target = bindings->floatBindings[i].target;
            if (target == nullptr || !target->Is<Renderer>())
                continue;
            const int32_t id = target->GetInstanceID();
            // Compares with the last id only, which is enough to merge runs: targets 12, 12, 15
            // give 12, 15, while 12, 15, 12 keeps all three entries.
            if (m_AnimatedRenderers.empty() || m_AnimatedRenderers.back() != id)
                m_AnimatedRenderers.push_back(id);
        }
}

// Makes at most one graph per animator. Without a director runtime the handle stays null, and a
// later call tries again.
void Animator::CreateGraph()
{
    if (m_Graph.IsValid())
        return;
    DirectorRuntime* runtime = GetDirectorRuntime();
    if (runtime == nullptr)
        return;
    PlayableGraph* graph = CreatePlayableGraph(*runtime);
    if (graph == nullptr)
        return;
    AnimationPlayableOutput* output = CreateAnimationOutput(*graph, kAnimatorOutputName);
    m_Graph = GetGraphHandle(*graph);
    m_GraphOutput = output != nullptr ? GetOutputHandle(*output) : PlayableOutputHandle();
    if (output != nullptr)
    {
        output->SetTarget(this);
        // Covers a node that was made before this output existed; otherwise
        // CreateControllerPlayable does the connecting.
        if (m_ControllerPlayable != nullptr)
            output->SetSourcePlayable(m_ControllerPlayable);
    }
    graph->SetTimeSource(m_UpdateMode == kUpdateUnscaledTime ? kGraphUnscaledTime : kGraphScaledTime);
    UpdateGraphStage();
}

void Animator::CreateControllerPlayable()
{
    RuntimeAnimatorController* controller = m_Controller.Resolve();
    // An existing node is kept even if m_Controller now names another asset; the old node has to
    // be released first for the change to take effect.
    if (m_ControllerPlayable != nullptr || controller == nullptr)
        return;
    PlayableGraph* graph = AnimatorGraph(m_Graph);
    if (graph == nullptr)
        return;
    AnimatorControllerPlayable* node = CreateAnimatorControllerPlayable(*graph);
    if (node == nullptr)
        return;
    node->SetController(controller);
    m_ControllerPlayable = node;
    if (AnimationPlayableOutput* output = AnimatorOwnOutput(m_GraphOutput))
        output->SetSourcePlayable(node);
    // Enters the animator among the controller's dependents, so that changes to the asset reach
    // it. ReleaseControllerPlayable clears the link.
    DependentList::Link(m_ControllerLink, controller->GetDependents());
    if (IsAddedToManager())
        graph->Play();
}

// Defined here because the conversion to Playable needs the full node type, which the header only
// declares forward.
Playable* Animator::GetControllerPlayable() const
{
    return m_ControllerPlayable;
}

// Cheap when both bindings stand, so callers may use it before each evaluation. Initialise can
// fail, for example on an inactive game object, hence the fresh check in the return value.
bool Animator::EnsureInitialised()
{
    if (!m_AvatarBinding.built || m_ControllerBinding.bindings == nullptr)
        Initialise();
    if (m_Controller.Resolve() != nullptr && m_ControllerPlayable != nullptr)
        if (kinova::ControllerEvaluationInput* input = m_ControllerPlayable->GetEvaluationInput())
            input->m_Speed = 1.0f;
    return IsUsable();
}

// The output list

void Animator::AddOutput(PlayableOutput* output)
{
    if (output == nullptr)
        return;
    const PlayableOutputHandle handle = GetOutputHandle(*output);
    // Adding an output twice has no effect, so each one is recorded, and later evaluated, once.
    for (const AnimatorOutputRecord& record : m_Outputs)
        if (record.output == handle)
            return;
    m_Outputs.push_back(AnimatorOutputRecord{handle, output->GetSourcePlayableHandle(), output->GetSourceInputPort()});
    // The controller binding was made for the previous set of outputs; dropping it makes
    // EnsureInitialised build one for the new set.
    ReleaseControllerBinding(*this);
    UpdateOutputPlayState();
    CollectControllerPlayables();
}

void Animator::RemoveOutput(PlayableOutput* output)
{
    if (output == nullptr)
        return;
    const PlayableOutputHandle handle = GetOutputHandle(*output);
    auto found = std::find_if(m_Outputs.begin(), m_Outputs.end(),
                              [&](const AnimatorOutputRecord& record) { return record.output == handle; });
    if (found == m_Outputs.end())
        return;
    // m_ControllerPlayable is a raw pointer, so it must be forgotten together with the output that
    // feeds from the node. The node may already be destroyed, and only its address is compared.
    if (m_ControllerPlayable != nullptr && GetSourcePlayableEvenIfDestroyed(*output) == m_ControllerPlayable)
    {
        m_ControllerPlayable = nullptr;
        DependentList::Clear(m_ControllerLink);
    }
    m_Outputs.erase(found);
    CollectControllerPlayables();
}

void Animator::OnOutputSourceChanged(Playable* source, int32_t port)
{
    if (GetGameObjectPtr() == nullptr || !GetGameObjectPtr()->IsActive())
        return;
    AnimationPlayable* node = nullptr;
    // Walks down from the source to the first animation node, through nodes of other kinds. A
    // negative port means input 0; a port beyond the input count, such as 2 on a node with one
    // input, ends the walk with no node.
    for (Playable* current = source; current != nullptr;)
    {
        if ((node = dynamic_cast<AnimationPlayable*>(current)) != nullptr)
            break;
        const int32_t input = port < 0 ? 0 : port;
        current = input < current->GetInputCount() ? current->GetInput(input).playable : nullptr;
    }
    if (node == nullptr)
        return;
    const bool bound = m_AvatarBinding.built && m_ControllerBinding.bindings != nullptr;
    if (node->HasGraphChanged() && bound)
    {
        // Order matters: defaults are written while the old binding still stands, then the binding
        // is replaced, and only then are the outputs bound to the new one.
        WriteDefaultValues(*this);
        ReleaseControllerBinding(*this);
        BuildControllerBinding(*this);
        RebindOutputs();
    }
    // Tested again instead of reusing bound, since the rebuild above may have left no controller
    // binding.
    if (m_AvatarBinding.built && m_ControllerBinding.bindings != nullptr)
        UpdateEvaluationConstant(*this);
    CollectControllerPlayables();
}

void Animator::CollectControllerPlayables()
{
    // Cast once here: the frame's passes read the list every frame.
    dynamic_array<AnimationPlayable*> found(kMemTempAlloc);
    for (const AnimatorOutputRecord& record : m_Outputs)
        if (AnimationPlayable* node = dynamic_cast<AnimationPlayable*>(record.source.Get()))
            node->CollectControllerPlayables(found);
    m_ControllerPlayables.clear();
    for (AnimationPlayable* node : found)
        if (AnimatorControllerPlayable* controller = dynamic_cast<AnimatorControllerPlayable*>(node))
        {
            m_ControllerPlayables.push_back(controller);
            // Never lowered: the layer-indexed records sized by it stay valid.
            m_MaxLayerCount = std::max(m_MaxLayerCount, controller->GetLayerCount());
        }
}

void Animator::RebindOutputs()
{
    // Comes first because every node below is bound and prepared with m_EvaluationConstant.
    UpdateEvaluationConstant(*this);
    for (const AnimatorOutputRecord& record : m_Outputs)
        if (AnimationPlayable* node = dynamic_cast<AnimationPlayable*>(record.source.Get()))
        {
            // Old node bindings are marked and freed before the subgraph binds again, and
            // evaluation is prepared last, on the new bindings.
            node->SetSubgraphNeedsRebind(true);
            node->DeallocateBindings();
            RebindAnimationSubgraph(*node, m_EvaluationConstant);
            node->PrepareEvaluation(m_EvaluationConstant, nullptr);
        }
    m_HasStateMachineBehaviours = 0;
    for (AnimatorControllerPlayable* controller : m_ControllerPlayables)
        if (controller->HasBehaviours())
            m_HasStateMachineBehaviours = 1;
}

void Animator::UpdateOutputPlayState()
{
    // Pauses only for an invisible animator in kCullAll. With kCullTransformWrites the sources
    // keep playing, so their time still advances out of view.
    const PlayState state = !m_Visible && m_CullingMode == kCullAll ? kPlayStatePaused : kPlayStatePlaying;
    for (const AnimatorOutputRecord& record : m_Outputs)
        if (Playable* source = record.source.Get())
            source->SetPlayState(state);
}

// Visibility

void Animator::UnregisterVisibility()
{
    for (int32_t id : m_Renderers)
        if (Object* renderer = GetObjectTable()->Find(id))
            RemoveObjectEventCallback(renderer, &AnimatorRendererEvent, this);
    m_Renderers.clear();
}

// Ids that no longer resolve to a renderer are skipped. An empty list gives false.
bool Animator::AnyTrackedRendererVisible() const
{
    for (int32_t id : m_Renderers)
        if (const Renderer* renderer = dynamic_cast<const Renderer*>(GetObjectTable()->Find(id)))
            if (renderer->IsInScene() && renderer->IsVisibleInScene())
                return true;
    return false;
}

void Animator::RegisterVisibility()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
        return;
    // Removes the old callbacks first; a second scan would otherwise register the same renderer
    // twice.
    UnregisterVisibility();
    // Without culling no renderer is tracked and the animator always counts as visible, which
    // spares the walk and the events.
    if (m_CullingMode == kCullNever)
    {
        m_Visible = 1;
        return;
    }
    // Depth-first walk with an explicit stack, so deep hierarchies cannot exhaust the call stack.
    // The game object itself is included.
    dynamic_array<Transform*> stack(kMemTempAlloc);
    if (Transform* transform = gameObject->GetTransformPtr())
        stack.push_back(transform);
    while (!stack.empty())
    {
        Transform* transform = stack.back();
        stack.pop_back();
        if (GameObject* object = transform->GetGameObjectPtr())
            if (Renderer* renderer = object->QueryComponent<Renderer>())
            {
                m_Renderers.push_back(renderer->GetInstanceID());
                AddObjectEventCallback(renderer, &AnimatorRendererEvent, this);
            }
        // Pushed in reverse, so that child 0 is popped, and thus visited, first.
        for (size_t c = transform->GetChildrenCount(); c > 0; --c)
            stack.push_back(&transform->GetChild(c - 1));
    }
    m_Visible = AnyTrackedRendererVisible() ? 1 : 0;
}

void Animator::OnRendererVisibility(Object* renderer, int32_t event)
{
    switch (event)
    {
    case kObjectEventBecameVisible:
        // One visible renderer is enough, so no scan is needed. On the opposite event another may
        // still be in view: if one of two leaves, the scan finds the other and the animator stays
        // visible.
        SetVisible(true);
        break;
    case kObjectEventBecameInvisible:
        SetVisible(AnyTrackedRendererVisible());
        break;
    case kObjectEventWillDestroy:
    {
        // The id is taken out before the scan, so the dying renderer cannot count as visible.
        // Order in the list has no meaning, so the last entry fills the gap.
        const int32_t id = renderer != nullptr ? renderer->GetInstanceID() : 0;
        auto found = std::find(m_Renderers.begin(), m_Renderers.end(), id);
        if (found != m_Renderers.end())
        {
            *found = m_Renderers.back();
            m_Renderers.pop_back();
        }
        SetVisible(AnyTrackedRendererVisible());
        break;
    }
    default:
        break;
    }
}

void Animator::SetVisible(bool visible)
{
    // Only the change from invisible to visible triggers the extra evaluation; repeated events
    // from further renderers just refresh the play state.
    const bool becameVisible = visible && !m_Visible;
    m_Visible = visible ? 1 : 0;
    const TimeManager* time = GetTimeManager();
    // EnsureInitialised stands late in the chain because it may rebuild the bindings; the cheap
    // tests rule that out first. Its success also guards the reads of the avatar memory below. A
    // zero delta time, as in a paused game, skips the evaluation.
    if (becameVisible && IsGamePlaying() && IsAddedToManager() && time != nullptr && time->GetDeltaTime() != 0.0f &&
        m_Graph.IsValid() && EnsureInitialised() && m_ControllerPlayable != nullptr)
    {
        if (AnimationPlayableOutput* output = AnimatorOwnOutput(m_GraphOutput))
        {
            // Read before the next line overwrites m_FirstEval. In kCullTransformWrites with the
            // flag clear this gives false; in kCullAll it is true whatever the flag says.
            const bool stateMachine = m_CullingMode == kCullAll || m_AvatarBinding.memory->m_FirstEval;
            m_AvatarBinding.memory->m_FirstEval = true;
            dynamic_array<PlayableOutput*> own(kMemTempAlloc);
            // Evaluates the animator's own output alone; outputs that scripts pointed at it are
            // not part of this catch-up.
            own.push_back(output);
            UpdateAnimators(own, stateMachine, true, true);
        }
    }
    UpdateOutputPlayState();
}
