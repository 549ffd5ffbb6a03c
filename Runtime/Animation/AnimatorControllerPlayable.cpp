/*
 * Runs an animator controller as a node of a playable graph. SetController gives the node its
 * evaluation input, memory and workspace, and builds a layer mixer whose inputs are state machine
 * mixers, which in turn hold clip and pose nodes. PrepareFrame steps the state machines and sends
 * the resulting layer weights to the mixer. The two process passes then carry curve values into
 * and out of the controller's parameters. The parameter, state and goto operations at the end read
 * and write that same controller memory, so they first check that it exists.
 */
#include "Runtime/Animation/AnimatorControllerPlayable.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationClipPlayable.h"
#include "Runtime/Animation/AnimationLayerMixerPlayable.h"
#include "Runtime/Animation/AnimationMixerPlayable.h"
#include "Runtime/Animation/AnimationPosePlayable.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/Kinova/AnimationSetBindings.h"
#include "Runtime/Animation/Kinova/ControllerConstant.h"
#include "Runtime/Animation/Kinova/Memory.h"
#include "Runtime/Animation/Kinova/NameHash.h"
#include "Runtime/Animation/Kinova/StateMachine.h"
#include "Runtime/Animation/Kinova/ValueArray.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Director/PlayableConnections.h"
#include "Runtime/Mono/Bindings/AnimationScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Services/Instantiate/Instantiate.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>
#include <cmath>

namespace
{
// source appended to destination's inputs with the weight; the building
// connection is no graph change for either end.
bool ConnectControllerNode(AnimationPlayable* source, AnimationPlayable* destination, float weight)
{
    // A null source is refused here, so callers can pass the result of a create call straight in
    // and test only this function's answer.
    if (source == nullptr || destination == nullptr || !Connect(source, destination, -1, -1))
        return false;
    // Connecting with port -1 on the destination appends the source, so the new input is the last
    // one. With three inputs already present, the weight goes to port 3.
    destination->SetInputWeight(destination->GetInputCount() - 1, weight);
    source->SetGraphChanged(false);
    destination->SetGraphChanged(false);
    return true;
}

// A state's mixer: one clip node per slot, then the fallback pose.
AnimationMixerPlayable* BuildControllerStateMixer(PlayableGraph& graph, uint32_t clipSlots)
{
    // The mixer starts without inputs, because the connections below append them. With clipSlots =
    // 3 the clips take ports 0 to 2 and the pose takes port 3. Other methods here rely on that
    // order when they treat input count minus one as the number of clip ports.
    AnimationMixerPlayable* state = CreateAnimationMixerPlayable(graph, 0);
    if (state == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < clipSlots; ++i)
        if (!ConnectControllerNode(CreateAnimationClipPlayable(graph, nullptr), state, 0.0f))
            return nullptr;
    if (!ConnectControllerNode(CreateAnimationPosePlayable(graph), state, 0.0f))
        return nullptr;
    return state;
}

// The state machines bind only the set's clips: without events in any of
// them, no clip of the sub-graph has any to collect.
bool ControllerSetHasClipEvents(const kinova::ClipCurveMapSet& set)
{
    for (uint32_t i = 0; i < set.clipCount; ++i)
        if (set.clips[i].clip != nullptr && !set.clips[i].clip->m_Events.empty())
            return true;
    return false;
}
} // namespace

AnimatorControllerPlayable::AnimatorControllerPlayable() = default;

AnimatorControllerPlayable::~AnimatorControllerPlayable()
{
    // OnDestroy clears m_Controller after detaching, so the node detaches here only if that step
    // has not run. Without it the controller would keep a pointer to a node that no longer exists.
    if (m_Controller != nullptr)
        m_Controller->DetachNode(this);
}

const Nakri::ClassInfo* AnimatorControllerPlayable::GetScriptClass() const
{
    return GetAnimationScriptingClasses().animatorControllerPlayable;
}

bool AnimatorControllerPlayable::IsOfClass(const Nakri::ClassInfo* scriptClass) const
{
    // The null test matters when the scripting class is not available: without it, a null
    // scriptClass would compare equal to a null own class and be accepted.
    const Nakri::ClassInfo* own = GetScriptClass();
    return (own != nullptr && scriptClass == own) || Playable::IsOfClass(scriptClass);
}

int32_t AnimatorControllerPlayable::GetLayerCount() const
{
    return IsValid() ? int32_t(m_ControllerConstant->m_LayerCount) : 0;
}

AnimationStateMachineMixerPlayable* AnimatorControllerPlayable::GetStateMachineMixer(uint32_t stateMachine,
                                                                                     uint32_t motionSet) const
{
    // The state machine is tested before its mixer list is indexed. The count is zero while no
    // sub-graph is built, so lookups then give null. A valid slot can also hold null, when no
    // layer filled it or its mixer could not be connected.
    if (stateMachine >= m_StateMachineCount || motionSet >= m_StateMixers[stateMachine].mixers.size())
        return nullptr;
    return m_StateMixers[stateMachine].mixers[motionSet];
}

kinova::StateMachineMemory* AnimatorControllerPlayable::GetStateMachineMemory(uint32_t stateMachine) const
{
    // Bounded by the count in the memory block rather than by m_StateMachineCount, so this also
    // works while the sub-graph is still being built or after it has been taken down.
    if (!IsValid() || stateMachine >= m_ControllerMemory->m_StateMachineCount)
        return nullptr;
    return m_ControllerMemory->m_StateMachineMemory.Get()[stateMachine].Get();
}

// Swaps the controller by tearing everything down and building it again. Passing the current
// controller does nothing, so it cannot be used to restart the state machines. Null is accepted
// and leaves the node without controller state.
void AnimatorControllerPlayable::SetController(RuntimeAnimatorController* controller)
{
    if (controller == m_Controller)
        return;
    // The teardown runs while m_Controller still names the old controller and its data is still
    // attached. The state goes after the sub-graph, since the mixers were built from that state's
    // constant.
    DestroyBehaviours();
    DestroyControllerSubgraph();
    DestroyControllerState();
    if (m_Controller != nullptr)
        m_Controller->DetachNode(this);
    m_Controller = controller;
    if (m_Controller != nullptr)
        m_Controller->AttachNode(this);
    // The order counts: the sub-graph is built only when the state exists, and behaviours are
    // cloned only for a valid node. The rebind request follows because curve indices found for the
    // old controller mean nothing for the new one.
    CreateControllerState();
    BuildControllerSubgraph();
    CreateBehaviours();
    MarkNeedsRebind(*this);
    m_IsThreadSafe = controller != nullptr && controller->IsThreadSafe();
}

void AnimatorControllerPlayable::CreateControllerState()
{
    if (m_Controller == nullptr)
        return;
    const kinova::ControllerConstant* constant = m_Controller->GetAsset();
    if (constant == nullptr)
    {
        LogReportFormat(kLogModeWarning, 0,
                        "The Animator Controller (%s) you have used is not valid. Animations will not play",
                        m_Controller->GetName());
        return;
    }
    const kinova::AnimationSetBindings* set = m_Controller->GetAnimationSet();
    // The clip set is borrowed from the controller and may be null. CollectAnimationEvents tests
    // for that, and DestroyControllerState only drops the pointer without freeing it.
    m_Clips = set != nullptr ? set->animationSet : nullptr;
    m_ControllerConstant = constant;
    m_EvaluationInput = kinova::CreateControllerEvaluationInput(*constant, m_Allocator);
    m_ControllerMemory = kinova::CreateControllerMemory(*constant, m_Allocator);
    m_ControllerWorkspace = kinova::CreateControllerWorkspace(*constant, m_Allocator);
    // If one of the three allocations fails, the others are released and the constant is cleared
    // again, so no later call works with only part of the state.
    if (m_EvaluationInput == nullptr || m_ControllerMemory == nullptr || m_ControllerWorkspace == nullptr)
    {
        LogReportFormat(kLogModeError, 0, "The Animator Controller (%s) could not be given its memory.",
                        m_Controller->GetName());
        DestroyControllerState();
    }
}

// Frees the three blocks this node allocated and forgets the two pointers that belong to the
// controller asset. Clearing all five lets OnDestroy and the destructor follow each other, or
// SetController run again, without a second release.
void AnimatorControllerPlayable::DestroyControllerState()
{
    kinova::DestroyControllerEvaluationInput(m_EvaluationInput, m_Allocator);
    kinova::DestroyControllerMemory(m_ControllerMemory, m_Allocator);
    kinova::DestroyControllerWorkspace(m_ControllerWorkspace, m_Allocator);
    m_EvaluationInput = nullptr;
    m_ControllerMemory = nullptr;
    m_ControllerWorkspace = nullptr;
    m_ControllerConstant = nullptr;
    m_Clips = nullptr;
}

void AnimatorControllerPlayable::DestroyControllerSubgraph()
{
    // Destroying the layer mixer's sub-graph takes the nodes below it along. Without a graph there
    // is nothing to ask for that, but the pointers are still cleared below so that no stale node
    // is used.
    if (m_LayerMixer != nullptr)
        if (PlayableGraph* graph = GetGraph())
            DestroySubgraph(*graph, GetPlayableHandle(*m_LayerMixer));
    m_LayerMixer = nullptr;
    m_StateMixers.clear();
    m_StateMachineCount = 0;
}

// Builds the layer mixer, one state machine mixer per usable layer and two state mixers below
// each, then starts the state machines. It needs the controller state, because layer weights and
// machine memory are read from it.
void AnimatorControllerPlayable::BuildControllerSubgraph()
{
    DestroyControllerSubgraph();
    PlayableGraph* graph = GetGraph();
    if (m_Controller == nullptr || !IsValid() || graph == nullptr)
        return;
    const kinova::ControllerConstant& constant = *m_ControllerConstant;
    m_LayerMixer = CreateAnimationLayerMixerPlayable(*graph);
    if (m_LayerMixer == nullptr)
        return;
    // On the first build the layer mixer is appended with weight 1. On later builds the node still
    // has its input port, so the new mixer is put into port 0 and no second port appears.
    // ApplyLayerSettings and PrepareFrame both look at port 0.
    if (GetInputCount() == 0)
        ConnectControllerNode(m_LayerMixer, this, 1.0f);
    else
    {
        Connect(m_LayerMixer, this, -1, 0);
        m_LayerMixer->SetGraphChanged(false);
        SetGraphChanged(false);
    }

    m_StateMachineCount = constant.m_StateMachineCount;
    m_StateMixers.resize(m_StateMachineCount, true);
    // Every list gets its final size before any mixer is stored. A machine with a base layer and
    // two synchronised layers has three motion sets, so its lists have three entries, null until
    // the layer loop fills them.
    for (uint32_t s = 0; s < m_StateMachineCount; ++s)
    {
        const uint32_t motionSets = kinova::GetStateMachine(constant, s)->m_MotionSetCount;
        m_StateMixers[s].mixers.resize(motionSets, nullptr, true);
        m_StateMixers[s].interfaces.resize(motionSets, nullptr, true);
        // The state machine step reaches the mixers through this raw pointer. It is taken after
        // the resize and only elements are written later, so it stays valid; resizing interfaces
        // again would require setting it anew.
        m_StateMixers[s].playables.m_MotionSetMixers = m_StateMixers[s].interfaces.data();
    }
    // Finds for each state machine the first layer that plays its motion set 0. If layers 0, 1 and
    // 2 use machine and set (0,0), (0,1) and (1,0), machine 0 gets base layer 0 and machine 1 gets
    // base layer 2. Goto requests and the layer index given to the step come from this layer.
    for (uint32_t i = 0; i < constant.m_LayerCount; ++i)
    {
        const kinova::LayerConstant* layer = kinova::GetLayer(constant, i);
        const uint32_t s = layer->m_StateMachineIndex;
        if (s < m_StateMachineCount && layer->m_StateMachineMotionSetIndex == 0 && m_StateMixers[s].baseLayer < 0)
            m_StateMixers[s].baseLayer = int32_t(i);
    }

    // Layer 0 is connected with weight 1 whatever its stored weight says; the others begin with
    // the stored value. ApplyLayerSettings at the end replaces these with weights that include the
    // automatic part.
    const float* layerWeights = m_ControllerMemory->m_LayerWeights.Get();
    for (uint32_t i = 0; i < constant.m_LayerCount; ++i)
    {
        const kinova::LayerConstant* layer = kinova::GetLayer(constant, i);
        const uint32_t s = layer->m_StateMachineIndex;
        const uint32_t m = layer->m_StateMachineMotionSetIndex;
        // The asset validated these; a layer outside them gets no mixer.
        if (s >= m_StateMachineCount || m >= m_StateMixers[s].mixers.size())
            continue;
        // The mixers are new and hold no interrupted pose, so a flag left in the memory from an
        // earlier sub-graph must not survive into the first step.
        if (kinova::StateMachineMemory* memory = GetStateMachineMemory(s))
            memory->m_InInterruptedTransition = false;
        AnimationStateMachineMixerPlayable* mixer = CreateAnimationStateMachineMixerPlayable(*graph);
        if (!ConnectControllerNode(mixer, m_LayerMixer, i == 0 ? 1.0f : layerWeights[i]))
            continue;
        // Sized for the state with the largest blend tree, so that any state of this machine fits
        // into either state mixer and changing state does not need new nodes.
        const uint32_t slots = kinova::LargestStateBlendTreeNodeCount(*kinova::GetStateMachine(constant, s));
        // Port 0 gets the playing state at full weight, port 1 the other side of a transition at
        // zero, and port 2 a pose node at zero. The event and clip queries below address the state
        // mixers by these ports.
        ConnectControllerNode(BuildControllerStateMixer(*graph, slots), mixer, 1.0f);
        ConnectControllerNode(BuildControllerStateMixer(*graph, slots), mixer, 0.0f);
        ConnectControllerNode(CreateAnimationPosePlayable(*graph), mixer, 0.0f);
        m_StateMixers[s].mixers[m] = mixer;
        m_StateMixers[s].interfaces[m] = mixer;
    }

    // Starting comes after all mixers are in place, because the step's output points at them. The
    // time step is zero, so the machines are brought to their start without advancing.
    for (uint32_t s = 0; s < m_StateMachineCount; ++s)
    {
        kinova::StateMachineInput input;
        PrepareStateMachineStep(s, 0.0f, input);
        kinova::StartStateMachine(*kinova::GetStateMachine(constant, s), input,
                                  *m_ControllerWorkspace->m_StateMachineOutput[s], *GetStateMachineMemory(s),
                                  *m_ControllerWorkspace->m_StateMachineWorkspace[s]);
    }
    ApplyLayerSettings();
}

// Writes how strongly each motion set of one state machine counts for timing. Set 0 always counts
// fully. A synchronised layer counts with its layer weight only if it is marked as affecting
// timing: at weight 0.5 it gives 0.5 when marked and 0 when not.
void AnimatorControllerPlayable::FillMotionSetWeights(uint32_t stateMachine)
{
    float* weights = m_ControllerWorkspace->m_MotionSetWeights;
    if (weights == nullptr)
        return;
    const kinova::ControllerConstant& constant = *m_ControllerConstant;
    const float* layerWeights = m_ControllerMemory->m_LayerWeights.Get();
    for (uint32_t i = 0; i < constant.m_LayerCount; ++i)
    {
        const kinova::LayerConstant* layer = kinova::GetLayer(constant, i);
        if (layer->m_StateMachineIndex != stateMachine)
            continue;
        const uint32_t m = layer->m_StateMachineMotionSetIndex;
        if (m >= kinova::GetStateMachine(constant, stateMachine)->m_MotionSetCount)
            continue;
        weights[m] = m == 0 ? 1.0f : (layer->m_SyncedLayerAffectsTiming ? layerWeights[i] : 0.0f);
    }
}

// Fills the input, output and workspace that a start or step of one state machine needs. The
// motion set weights live in one buffer shared by the machines, so this must be called right
// before each machine runs; preparing two machines ahead would leave the first with the second's
// weights.
void AnimatorControllerPlayable::PrepareStateMachineStep(uint32_t index, float deltaTime,
                                                         kinova::StateMachineInput& input)
{
    FillMotionSetWeights(index);
    input.m_DeltaTime = deltaTime;
    input.m_Bindings = m_Clips;
    input.m_Speed = m_EvaluationInput->m_Speed;
    input.m_Values = m_ControllerMemory->m_Values.Get();
    input.m_MotionSetLayerWeights = m_ControllerWorkspace->m_MotionSetWeights;
    input.m_FirstEvaluation = m_ControllerMemory->m_FirstEval;
    input.m_BehaviourHost = this;
    // Goto requests are stored per layer but consumed per state machine, so the machine is handed
    // the slot of its base layer. A machine without one keeps the defaults of the input and
    // receives no request.
    if (const int32_t layer = m_StateMixers[index].baseLayer; layer >= 0)
    {
        input.m_LayerIndex = layer;
        input.m_GotoStateInfo =
            m_EvaluationInput->m_GotoStateInfos != nullptr ? &m_EvaluationInput->m_GotoStateInfos[layer] : nullptr;
    }
    kinova::StateMachineOutput& output = *m_ControllerWorkspace->m_StateMachineOutput[index];
    output.m_Playables = &m_StateMixers[index].playables;
    kinova::StateMachineWorkspace& workspace = *m_ControllerWorkspace->m_StateMachineWorkspace[index];
    workspace.m_ValueConstant = m_ControllerConstant->m_Values.Get();
    // The mark buffer is shared by the machines. Each step reports there which triggers it used,
    // and UpdateStateMachines resets them once all have run.
    workspace.m_TriggerConsumption = &m_ControllerWorkspace->m_ValueMarks;
}

// Advances the state machines by one time step and then refreshes the layer mixer. A zero time
// step is allowed and is what PrepareFrame passes when there is no frame information.
void AnimatorControllerPlayable::UpdateStateMachines(float deltaTime)
{
    m_StateMachineDirty = false;
    if (!IsValid())
        return;
    kinova::ValueArray* values = m_ControllerMemory->m_Values.Get();
    bool* marks = m_ControllerWorkspace->m_ValueMarks;
    const uint32_t markCount = values != nullptr ? values->m_BoolCount : 0;
    // Marks from the previous update must be gone first, or a trigger set again since then would
    // be reset without having been used.
    if (marks != nullptr)
        std::fill(marks, marks + markCount, false);
    const kinova::ControllerConstant& constant = *m_ControllerConstant;
    // Machines run in index order on the same parameter values, so a value changed during one step
    // is seen by the machines after it.
    for (uint32_t s = 0; s < m_StateMachineCount; ++s)
    {
        kinova::StateMachineInput input;
        PrepareStateMachineStep(s, deltaTime, input);
        kinova::StateMachineMemory& memory = *GetStateMachineMemory(s);
        kinova::StateMachineWorkspace& workspace = *m_ControllerWorkspace->m_StateMachineWorkspace[s];
        kinova::StepStateMachine(*kinova::GetStateMachine(constant, s), input,
                                 *m_ControllerWorkspace->m_StateMachineOutput[s], memory, workspace);
        // An interrupted transition in any one machine marks the whole node. PrepareFrame passes
        // the mark on to the root of the animation sub-graph.
        if (memory.m_InInterruptedTransition)
            m_StateMachineDirty = true;
        // The reset request holds for a single step. Left set, it would be seen again on the next
        // update.
        memory.m_ResetPlayableGraph = false;
        // A step can call behaviours through this node, and their scripts can take the controller
        // away. The marks and values used below belong to that state, so the update ends here if
        // it is gone.
        if (!IsValid())
            return;
    }
    // Used triggers are reset only after the last machine has run, so two machines waiting for the
    // same trigger can both react to it in one update. Triggers and plain booleans share this
    // array, and only marked entries change.
    if (marks != nullptr && values != nullptr)
    {
        bool* bools = values->m_BoolValues.Get();
        for (uint32_t i = 0; i < markCount; ++i)
            if (marks[i])
                bools[i] = false;
    }
    ApplyLayerSettings();
}

void AnimatorControllerPlayable::ApplyLayerSettings()
{
    // Does nothing unless the layer mixer is really what feeds port 0, for a script may have
    // connected something else there.
    if (!IsValid() || m_LayerMixer == nullptr || ResolveInput(*this, 0) != m_LayerMixer)
        return;
    const kinova::ControllerConstant& constant = *m_ControllerConstant;
    const float* layerWeights = m_ControllerMemory->m_LayerWeights.Get();
    for (uint32_t i = 0; i < constant.m_LayerCount; ++i)
    {
        const kinova::LayerConstant* layer = kinova::GetLayer(constant, i);
        float autoWeight = 1.0f;
        if (const kinova::StateMachineMemory* memory = GetStateMachineMemory(layer->m_StateMachineIndex))
            if (layer->m_StateMachineMotionSetIndex < memory->m_MotionSetCount)
                autoWeight = memory->m_MotionSetAutoWeightArray.Get()[layer->m_StateMachineMotionSetIndex];
        // The mixer input gets the layer weight times the automatic weight of its motion set,
        // while the layer record keeps the plain layer weight. With 0.5 and 0.4 the input weight
        // is 0.2 and the record says 0.5. Layer 0 is fixed at 1 in both places.
        const float weight = i == 0 ? 1.0f : layerWeights[i];
        m_LayerMixer->SetInputWeight(int32_t(i), i == 0 ? 1.0f : weight * autoWeight);
        if (AnimationLayerMixerPlayable::LayerInfo* info = m_LayerMixer->GetLayer(i))
            info->weight = weight;
        m_LayerMixer->SetLayerAdditive(i, layer->m_LayerBlendingMode == 1);
    }
}

// Per-frame entry point: steps the state machines, then tells the root of the animation sub-graph
// what changed. Nothing is stepped during playback, when the memory must keep the values it was
// given.
void AnimatorControllerPlayable::PrepareFrame(const PlayableEvaluationContext& context)
{
    if (!IsValid() || GetInputCount() == 0 || GetInputPlayable(0) == nullptr || m_ControllerMemory->m_InPlayback)
        return;
    const float deltaTime = context.info != nullptr ? float(context.info->deltaTime) : 0.0f;
    // m_FirstEval counts the start-up phases: 0 until a frame with a time step other than zero
    // arrives, 1 during that evaluation, and 2 after AdvanceFirstEval. It is set before the update
    // so that the machines see 1 in the very first real step.
    if (deltaTime != 0.0f && m_ControllerMemory->m_FirstEval == 0)
        m_ControllerMemory->m_FirstEval = 1;
    UpdateStateMachines(deltaTime);
    // The root found from an animation node is an animation node.
    if (Playable* found = FindAnimationSubgraphRoot(*this, kAnimationOutputKind))
    {
        // Flags are only raised here, never cleared, because other controllers below the same root
        // may have raised them already.
        AnimationPlayable* root = static_cast<AnimationPlayable*>(found);
        if (GetNeedsRebind() || !GetBindingsAllocated() || GetSubgraphNeedsRebind())
            root->SetSubgraphNeedsRebind(true);
        if (GetStateMachineDirty())
            root->SetStateMachineDirty(true);
    }
}

void AnimatorControllerPlayable::AdvanceFirstEval()
{
    // Only the step from 1 to 2 is made. A node still at 0 has not seen time pass and keeps
    // waiting for its first real frame.
    if (IsValid() && m_ControllerMemory->m_FirstEval == 1)
        m_ControllerMemory->m_FirstEval = 2;
}

void AnimatorControllerPlayable::PrepareEvaluation(const AnimationEvaluationConstant& constant,
                                                   const kinova::AnimationEvaluationOutput*)
{
    // Goes past the layer mixer and prepares its inputs directly, since each needs the output that
    // belongs to its own layer. The dirty mark raised in PrepareFrame has served its purpose by
    // then and is dropped.
    if (IsValid() && GetInputCount() != 0 && m_LayerMixer != nullptr)
        for (int32_t i = 0, count = m_LayerMixer->GetInputCount(); i < count; ++i)
            if (AnimationPlayable* node = ResolveInput(*m_LayerMixer, i))
                node->PrepareEvaluation(constant, m_LayerMixer->GetLayerOutput(uint32_t(i)));
    m_StateMachineDirty = false;
}

// Takes the clips from the controller asset instead of walking the nodes, since clip nodes hold
// only what the current states play. References that do not resolve are left out.
void AnimatorControllerPlayable::CollectAnimationClips(dynamic_array<AnimationClip*>& clips)
{
    if (!IsValid())
        return;
    for (const PPtr<AnimationClip>& clip : m_Controller->GetAnimationClips())
        if (AnimationClip* resolved = clip.Resolve())
            clips.push_back(resolved);
}

void AnimatorControllerPlayable::CollectControllerPlayables(dynamic_array<AnimationPlayable*>& playables)
{
    playables.push_back(this);
}

// Walks layer, state and clip, multiplying the weights on the way down. A call weight of 1, layer
// weight 0.5, state weight 0.8 and clip weight 0.5 hand the clip 0.2. The early return spares the
// whole walk when the set has no events.
void AnimatorControllerPlayable::CollectAnimationEvents(dynamic_array<AnimationClipEventInfo>& events, float weight)
{
    if (!IsValid() || m_LayerMixer == nullptr || m_Clips == nullptr || !ControllerSetHasClipEvents(*m_Clips))
        return;
    for (uint32_t i = 0; i < m_ControllerConstant->m_LayerCount; ++i)
    {
        const AnimationLayerMixerPlayable::LayerInfo* layer = m_LayerMixer->GetLayerConst(i);
        AnimationStateMachineMixerPlayable* mixer = GetLayerMixerOf(int32_t(i));
        if (layer == nullptr || layer->weight == 0.0f || mixer == nullptr)
            continue;
        for (int32_t port = 0; port < 2; ++port)
        {
            // In interrupted mode port 0 does not stand for a playing state, so only the state
            // being entered on port 1 contributes events.
            if (port == 0 && mixer->GetMode() == AnimationStateMachineMixerPlayable::kInterruptedMode)
                continue;
            AnimationMixerPlayable* state = CastAnimationNode<AnimationMixerPlayable>(mixer->GetInputPlayable(port));
            if (state == nullptr)
                continue;
            const float stateWeight = weight * layer->weight * mixer->Playable::GetInputWeight(port);
            // Every port but the last (the fallback pose) holds a clip.
            for (int32_t k = 0, clips = state->GetInputCount() - 1; k < clips; ++k)
                if (auto* clip = CastAnimationNode<AnimationClipPlayable>(state->GetInputPlayable(k)))
                    clip->CollectAnimationEvents(events, stateWeight * state->Playable::GetInputWeight(k));
        }
    }
}

// Finds out which controller parameters are driven by animation curves and prepares the buffers
// for them, then hands the layer masks to the layer mixer. A second call without
// DeallocateBindings in between does nothing, which also keeps the buffers from being allocated
// twice.
void AnimatorControllerPlayable::AllocateBindings(const AnimationEvaluationConstant& constant)
{
    if (GetBindingsAllocated() || m_Controller == nullptr)
        return;
    m_BehaviourContext.animator = constant.boundSelf;
    m_ParameterCurveBindings.clear();
    if (IsValid() && constant.bindings != nullptr)
    {
        const kinova::ValueArrayConstant* layout = m_ControllerConstant->m_Values.Get();
        // The list is indexed by parameter and holds the index of the float curve driving it, or
        // -1. If curve 7 animates parameter 3, entry 3 becomes 7. Should two curves name the same
        // parameter, the later one stays.
        m_ParameterCurveBindings.resize(layout != nullptr ? layout->m_ValueArray.size() : 0, -1, true);
        for (uint64_t i = 0; i < constant.bindings->floatCurveCount; ++i)
        {
            const GenericBinding& binding = constant.bindings->floatCurves[i];
            // Only curves bound to the Animator type can name a parameter. The same attribute hash
            // on another component is an ordinary property and must not be taken for one.
            if (binding.typeID != Animator::GetTypeStatic()->persistentTypeID)
                continue;
            const int32_t index = kinova::FindValueIndex(layout, binding.attribute);
            if (index >= 0 && size_t(index) < m_ParameterCurveBindings.size())
                m_ParameterCurveBindings[size_t(index)] = int32_t(i);
        }
        const bool driven =
            std::find_if(m_ParameterCurveBindings.begin(), m_ParameterCurveBindings.end(),
                         [](int32_t binding) { return binding != -1; }) != m_ParameterCurveBindings.end();
        // An empty list is the sign that no parameter is driven. PrepareCurvePass then returns the
        // input unchanged, and the pass buffers are not allocated at all.
        if (!driven)
            m_ParameterCurveBindings.clear();
        else if (constant.valueConstant != nullptr)
        {
            m_PassDefaults = kinova::CreateValueArray(constant.valueConstant, m_Allocator);
            m_PassMask = kinova::CreateValueArrayMask(constant.valueConstant, m_Allocator);
            // The private defaults start as a copy of the bound ones. Later only the entries of
            // driven parameters are overwritten, so all other values keep their usual defaults.
            if (m_PassDefaults != nullptr && constant.defaultValues != nullptr)
                kinova::ValueArrayCopy(constant.defaultValues, m_PassDefaults);
        }
    }
    // The layer mixer is rebound after this node, parents before inputs.
    if (IsValid() && m_LayerMixer != nullptr)
        for (uint32_t i = 0; i < m_ControllerConstant->m_LayerCount; ++i)
        {
            const kinova::LayerConstant* layer = kinova::GetLayer(*m_ControllerConstant, i);
            m_LayerMixer->SetLayerMask(i, layer->m_BodyMask, layer->m_SkeletonMask.Get());
        }
    AnimationPlayable::AllocateBindings(constant);
}

// Releases what AllocateBindings made. The curve list is emptied as well, so parameters stop
// counting as curve driven and scripts can set them until the next binding.
void AnimatorControllerPlayable::DeallocateBindings()
{
    m_ParameterCurveBindings.clear();
    kinova::DestroyValueArray(m_PassDefaults, m_Allocator);
    kinova::DestroyValueArrayMask(m_PassMask, m_Allocator);
    m_PassDefaults = nullptr;
    m_PassMask = nullptr;
    AnimationPlayable::DeallocateBindings();
}

// Reads a parameter as a float, the only form curves work with: an integer 3 becomes 3.0, and a
// set boolean or trigger becomes 1.0.
float AnimatorControllerPlayable::GetDrivenValue(const kinova::ValueConstant& value) const
{
    const kinova::ValueArray& values = *m_ControllerMemory->m_Values.Get();
    if (value.m_Type == kinova::kValueFloat && value.m_Index < values.m_FloatCount)
        return values.m_FloatValues.Get()[value.m_Index];
    if (value.m_Type == kinova::kValueInt && value.m_Index < values.m_IntCount)
        return float(values.m_IntValues.Get()[value.m_Index]);
    if (value.m_Index < values.m_BoolCount)
        return values.m_BoolValues.Get()[value.m_Index] ? 1.0f : 0.0f;
    return 0.0f;
}

// The way back from a curve value to the parameter's own type. Integers are cut toward zero, so
// 2.9 gives 2, and a boolean is set by any number other than zero. An index outside the value
// array leaves the parameter as it was.
void AnimatorControllerPlayable::SetDrivenValue(const kinova::ValueConstant& value, float number)
{
    kinova::ValueArray& values = *m_ControllerMemory->m_Values.Get();
    if (value.m_Type == kinova::kValueFloat && value.m_Index < values.m_FloatCount)
        values.m_FloatValues.Get()[value.m_Index] = number;
    else if (value.m_Type == kinova::kValueInt && value.m_Index < values.m_IntCount)
        values.m_IntValues.Get()[value.m_Index] = int32_t(number);
    else if (value.m_Type != kinova::kValueFloat && value.m_Type != kinova::kValueInt &&
             value.m_Index < values.m_BoolCount)
        values.m_BoolValues.Get()[value.m_Index] = number != 0.0f;
}

// Makes a copy of the pass input whose mask and defaults also cover the driven parameters. The
// caller's input is not changed, but the copy points into m_PassMask and m_PassDefaults, so it is
// valid only until the next call.
AnimationEvaluationInput AnimatorControllerPlayable::PrepareCurvePass(const AnimationEvaluationInput& input,
                                                                      bool request)
{
    AnimationEvaluationInput pass = input;
    if (m_ParameterCurveBindings.empty() || m_PassMask == nullptr || m_PassDefaults == nullptr || !IsValid())
        return pass;
    // Without a mask from the caller everything is requested, so the private mask has to be filled
    // with true; the entries left from the previous pass would otherwise decide.
    if (input.requestedMask != nullptr)
        kinova::ValueArrayMaskCopy(input.requestedMask, m_PassMask);
    else
        kinova::ValueArrayMaskFill(m_PassMask, true);
    const kinova::ValueArrayConstant* layout = m_ControllerConstant->m_Values.Get();
    for (size_t j = 0; j < m_ParameterCurveBindings.size(); ++j)
    {
        const int32_t binding = m_ParameterCurveBindings[j];
        if (binding < 0 || uint32_t(binding) >= m_PassMask->m_FloatCount ||
            uint32_t(binding) >= m_PassDefaults->m_FloatCount)
            continue;
        // The request flag separates the two passes: driven parameters are asked for in the root
        // motion pass and left out of the animation pass. Their default is the current parameter
        // value, so a clip without the curve keeps the parameter where it is.
        m_PassMask->m_FloatValues.Get()[binding] = request;
        m_PassDefaults->m_FloatValues.Get()[binding] = GetDrivenValue(layout->m_ValueArray.begin()[j]);
    }
    pass.requestedMask = m_PassMask;
    pass.evaluateValues = true;
    pass.defaultValues = m_PassDefaults;
    return pass;
}

// Evaluates the driven parameters together with root motion and stores the results back into the
// controller memory, where the next state machine step reads them.
void AnimatorControllerPlayable::ProcessRootMotion(const AnimationEvaluationConstant& constant,
                                                   const AnimationEvaluationInput& input, AnimationOutputRef& output)
{
    const AnimationEvaluationInput pass = PrepareCurvePass(input, true);
    kinova::ValueArray* values = output.output != nullptr ? output.output->m_Values : nullptr;
    // PrepareCurvePass puts m_PassDefaults into the pass only when parameters are driven, so the
    // pointer comparison tells whether that happened.
    const bool driven = pass.defaultValues == m_PassDefaults && m_PassDefaults != nullptr && values != nullptr;
    // The output is seeded with the current parameter values before the inputs run. An entry that
    // no input writes then returns its own value below instead of whatever the output held.
    if (driven)
        for (int32_t binding : m_ParameterCurveBindings)
            if (binding >= 0 && uint32_t(binding) < values->m_FloatCount)
                values->m_FloatValues.Get()[binding] = m_PassDefaults->m_FloatValues.Get()[binding];
    AnimationPlayable::ProcessRootMotion(constant, pass, output);
    // Tested again after the inputs have run, because the write-back needs the controller memory.
    if (!driven || !IsValid())
        return;
    const kinova::ValueArrayConstant* layout = m_ControllerConstant->m_Values.Get();
    for (size_t j = 0; j < m_ParameterCurveBindings.size(); ++j)
    {
        const int32_t binding = m_ParameterCurveBindings[j];
        if (binding >= 0 && uint32_t(binding) < values->m_FloatCount)
            SetDrivenValue(layout->m_ValueArray.begin()[j], values->m_FloatValues.Get()[binding]);
    }
}

void AnimatorControllerPlayable::ProcessAnimation(const AnimationEvaluationConstant& constant,
                                                  const AnimationEvaluationInput& input, AnimationOutputRef& output)
{
    AnimationPlayable::ProcessAnimation(constant, PrepareCurvePass(input, false), output);
}

// A layer out of range simply has no IK pass. Unlike CheckLayerIndex this logs nothing.
bool AnimatorControllerPlayable::HasIKPassOnLayer(int32_t layer) const
{
    return IsValid() && layer >= 0 && uint32_t(layer) < m_ControllerConstant->m_LayerCount &&
           kinova::GetLayer(*m_ControllerConstant, uint32_t(layer))->m_IKPass;
}

Object* AnimatorControllerPlayable::GetAsset() const
{
    return m_Controller;
}

// Takes the node apart in full before the base class does its part. Clearing m_Controller
// afterwards keeps the destructor from detaching a second time.
void AnimatorControllerPlayable::OnDestroy()
{
    DestroyControllerSubgraph();
    DestroyBehaviours();
    DestroyControllerState();
    if (m_Controller != nullptr)
        m_Controller->DetachNode(this);
    m_Controller = nullptr;
    AnimationPlayable::OnDestroy();
}

namespace
{
// Behaviours of a class marked as shared serve every animator as they are.
bool IsSharedBehaviour(const MonoBehaviour& behaviour)
{
    const MonoScriptCache* cache = behaviour.GetScriptCache();
    return cache != nullptr && cache->sharedBetweenAnimators;
}
} // namespace

// Gives this node its own clones of the controller's state machine behaviours, while shared ones
// are used as they are. A list that is already filled is kept, so calling it twice makes no second
// set of clones.
bool AnimatorControllerPlayable::CreateBehaviours()
{
    if (!IsValid() || !m_Behaviours.empty())
        return true;
    m_BehaviourContext.controller = this;
    for (const int32_t id : m_Controller->GetBehaviours())
    {
        MonoBehaviour* behaviour = PPtr<MonoBehaviour>(id).Resolve();
        if (behaviour == nullptr || IsSharedBehaviour(*behaviour))
        {
            // Exactly one entry is added per behaviour of the asset, with 0 for one that is
            // missing or could not be cloned, so positions match the asset's list. A shared, a
            // missing and a normal behaviour give the shared ID, 0 and the clone's ID.
            m_Behaviours.push_back(behaviour != nullptr ? id : 0);
            continue;
        }
        Object* copy = CloneObject(*behaviour);
        MonoBehaviour* script =
            copy != nullptr && copy->Is<MonoBehaviour>() ? static_cast<MonoBehaviour*>(copy) : nullptr;
        m_Behaviours.push_back(script != nullptr ? script->GetInstanceID() : 0);
        if (copy != nullptr)
            copy->SetHideFlags(61);
    }
    return !m_Behaviours.empty();
}

void AnimatorControllerPlayable::DestroyBehaviours()
{
    // Copied first: a destroyed behaviour's scripts may reach this node.
    dynamic_array<int32_t> behaviours(kMemTempAlloc);
    behaviours.assign(m_Behaviours.begin(), m_Behaviours.end());
    m_Behaviours.clear();
    for (const int32_t id : behaviours)
    {
        // Copies scripts already destroyed are gone from the object table.
        Object* object = GetObjectTable()->Find(id);
        if (object == nullptr || !object->Is<MonoBehaviour>())
            continue;
        // The list also holds the IDs of shared behaviours, which other animators use too. Only
        // the clones belong to this node and may be destroyed.
        if (!IsSharedBehaviour(*static_cast<MonoBehaviour*>(object)))
            DestroySingleObject(object);
    }
}

StateMachineBehaviourLookup AnimatorControllerPlayable::GetBehaviourLookup() const
{
    return m_Controller != nullptr ? m_Controller->GetBehaviourLookup() : StateMachineBehaviourLookup();
}

// Called by the state machines through the behaviour host set in PrepareStateMachineStep. The
// leading :: is required: without it the name would find this member instead of the free function
// that delivers the message.
void AnimatorControllerPlayable::SendStateMachineMessage(uint32_t stateMachineId, bool, int32_t layerIndex,
                                                         uint32_t messageMask)
{
    ::SendStateMachineMessage(m_BehaviourContext, stateMachineId, layerIndex, messageMask);
}

AnimatorControllerPlayable* CreateAnimatorControllerPlayable(PlayableGraph& graph)
{
    return CreateAnimationPlayableInGraph<AnimatorControllerPlayable>(graph);
}

// Script operations

namespace
{
bool IsControllerFloatType(uint32_t type)
{
    return type == kinova::kValueFloat;
}

bool IsControllerIntegerType(uint32_t type)
{
    return type == kinova::kValueInt;
}

// Triggers are stored with the booleans, so GetBool and SetBool accept both kinds.
bool IsControllerBoolType(uint32_t type)
{
    return type == kinova::kValueBool || type == kinova::kValueTrigger;
}

// A state can be addressed by its short name, its path or its full path. Short names may repeat
// within a machine, so searches with this test take the first match in state order.
bool StateAnswersToHash(const kinova::StateConstant& state, uint32_t hash)
{
    return state.m_NameID == hash || state.m_PathID == hash || state.m_FullPathID == hash;
}
} // namespace

// The caller must have checked IsValid, since the constant is used without a test. The result
// points into the constant's value array, which IsCurveDriven depends on.
const kinova::ValueConstant* AnimatorControllerPlayable::FindParameter(uint32_t hash) const
{
    const kinova::ValueArrayConstant* layout = m_ControllerConstant->m_Values.Get();
    const int32_t index = kinova::FindValueIndex(layout, hash);
    return index >= 0 ? layout->m_ValueArray.begin() + index : nullptr;
}

// Recovers the parameter's index from its address, so value must be an element of the layout's own
// array and not a copy. A list that is empty because nothing is driven answers false for every
// index.
bool AnimatorControllerPlayable::IsCurveDriven(const kinova::ValueConstant& value) const
{
    const kinova::ValueArrayConstant* layout = m_ControllerConstant->m_Values.Get();
    const size_t index = size_t(&value - layout->m_ValueArray.begin());
    return index < m_ParameterCurveBindings.size() && m_ParameterCurveBindings[index] != -1;
}

// The common gate of the parameter operations. value is set only on success, so callers test it
// instead of the code. The curve test comes before the type test and applies to writes only:
// reading a driven parameter is allowed, but a written value would be replaced by the curve.
int32_t AnimatorControllerPlayable::ParameterAccess(uint32_t hash, bool (*typeMatches)(uint32_t), bool set,
                                                    const kinova::ValueConstant*& value) const
{
    value = nullptr;
    if (!IsValid())
        return kParameterNotInitialised;
    const kinova::ValueConstant* found = FindParameter(hash);
    if (found == nullptr)
        return kParameterNotFound;
    if (set && IsCurveDriven(*found))
        return kParameterControlledByCurve;
    if (!typeMatches(found->m_Type))
        return kParameterTypeMismatch;
    value = found;
    return kParameterSuccess;
}

int32_t AnimatorControllerPlayable::GetFloat(uint32_t hash, float& value) const
{
    const kinova::ValueConstant* entry = nullptr;
    const int32_t code = ParameterAccess(hash, &IsControllerFloatType, false, entry);
    // The index is used without a range test because the type matched, so m_Index refers to the
    // float array. On failure the caller still receives a defined value, 0.
    value = entry != nullptr ? m_ControllerMemory->m_Values.Get()->m_FloatValues.Get()[entry->m_Index] : 0.0f;
    return code;
}

int32_t AnimatorControllerPlayable::SetFloat(uint32_t hash, float value)
{
    const kinova::ValueConstant* entry = nullptr;
    const int32_t code = ParameterAccess(hash, &IsControllerFloatType, true, entry);
    if (entry != nullptr)
        m_ControllerMemory->m_Values.Get()->m_FloatValues.Get()[entry->m_Index] = value;
    return code;
}

int32_t AnimatorControllerPlayable::GetInteger(uint32_t hash, int32_t& value) const
{
    const kinova::ValueConstant* entry = nullptr;
    const int32_t code = ParameterAccess(hash, &IsControllerIntegerType, false, entry);
    value = entry != nullptr ? m_ControllerMemory->m_Values.Get()->m_IntValues.Get()[entry->m_Index] : 0;
    return code;
}

int32_t AnimatorControllerPlayable::SetInteger(uint32_t hash, int32_t value)
{
    const kinova::ValueConstant* entry = nullptr;
    const int32_t code = ParameterAccess(hash, &IsControllerIntegerType, true, entry);
    if (entry != nullptr)
        m_ControllerMemory->m_Values.Get()->m_IntValues.Get()[entry->m_Index] = value;
    return code;
}

int32_t AnimatorControllerPlayable::GetBool(uint32_t hash, bool& value) const
{
    const kinova::ValueConstant* entry = nullptr;
    const int32_t code = ParameterAccess(hash, &IsControllerBoolType, false, entry);
    value = entry != nullptr && m_ControllerMemory->m_Values.Get()->m_BoolValues.Get()[entry->m_Index];
    return code;
}

int32_t AnimatorControllerPlayable::SetBool(uint32_t hash, bool value)
{
    const kinova::ValueConstant* entry = nullptr;
    const int32_t code = ParameterAccess(hash, &IsControllerBoolType, true, entry);
    if (entry != nullptr)
        m_ControllerMemory->m_Values.Get()->m_BoolValues.Get()[entry->m_Index] = value;
    return code;
}

// The success code means here that the parameter exists and is not driven, so scripts may set it.
int32_t AnimatorControllerPlayable::IsParameterControlledByCurve(uint32_t hash) const
{
    if (!IsValid())
        return kParameterNotInitialised;
    const kinova::ValueConstant* found = FindParameter(hash);
    if (found == nullptr)
        return kParameterNotFound;
    return IsCurveDriven(*found) ? kParameterControlledByCurve : kParameterSuccess;
}

// Turns a result code into warnings, testing it bit by bit. The success code sets none of these
// bits and logs nothing. A caller that knows only the hash may pass null for the name, which is
// shown as empty.
void AnimatorControllerPlayable::ReportParameterResult(int32_t code, const char* name) const
{
    const int32_t context = m_Controller != nullptr ? m_Controller->GetInstanceID() : 0;
    const char* shown = name != nullptr ? name : "";
    if ((code & kParameterTypeMismatch) != 0)
        LogReportFormat(kLogModeWarning, context, "Parameter type '%s' does not match.", shown);
    if ((code & kParameterNotFound) != 0)
        LogReportFormat(kLogModeWarning, context, "Parameter '%s' does not exist.", shown);
    if ((code & kParameterNotInitialised) != 0)
        LogReportFormat(kLogModeWarning, context, "Animator has not been initialized.");
    if ((code & kParameterControlledByCurve) != 0)
        LogReportFormat(kLogModeWarning, context, "Parameter '%s' is controlled by a curve.", shown);
}

// Warns about a layer out of range but stays silent for a node without controller state, so
// queries made before a controller is set do not fill the log.
bool AnimatorControllerPlayable::CheckLayerIndex(int32_t layer) const
{
    if (!IsValid())
        return false;
    if (layer >= 0 && uint32_t(layer) < m_ControllerConstant->m_LayerCount)
        return true;
    LogReportFormat(kLogModeWarning, m_Controller != nullptr ? m_Controller->GetInstanceID() : 0,
                    "Invalid Layer Index '%d'", layer);
    return false;
}

// Gives both the constant and the memory of a layer's state machine, or false. A synchronised
// layer shares its machine with its base layer, so state queries on either describe the same
// states.
bool AnimatorControllerPlayable::GetLayerStateMachine(int32_t layer, const kinova::StateMachineConstant*& constant,
                                                      kinova::StateMachineMemory*& memory) const
{
    constant = nullptr;
    memory = nullptr;
    if (!CheckLayerIndex(layer))
        return false;
    const uint32_t index = kinova::GetLayer(*m_ControllerConstant, uint32_t(layer))->m_StateMachineIndex;
    if (index >= m_ControllerConstant->m_StateMachineCount)
        return false;
    constant = kinova::GetStateMachine(*m_ControllerConstant, index);
    memory = GetStateMachineMemory(index);
    return constant != nullptr && memory != nullptr;
}

// Does not check the layer, so callers have to validate the node and the index first. The result
// may still be null.
AnimationStateMachineMixerPlayable* AnimatorControllerPlayable::GetLayerMixerOf(int32_t layer) const
{
    const kinova::LayerConstant* record = kinova::GetLayer(*m_ControllerConstant, uint32_t(layer));
    return GetStateMachineMixer(record->m_StateMachineIndex, record->m_StateMachineMotionSetIndex);
}

float AnimatorControllerPlayable::GetLayerWeight(int32_t layer) const
{
    // Layer 0 is the base and reports full weight even without a controller; other layers report 0
    // in that case.
    if (!CheckLayerIndex(layer))
        return layer == 0 ? 1.0f : 0.0f;
    return m_ControllerMemory->m_LayerWeights.Get()[layer];
}

// Only stores the weight. The layer mixer receives it with the next ApplyLayerSettings, and for
// layer 0 the mixer stays at 1 whatever is stored.
void AnimatorControllerPlayable::SetLayerWeight(int32_t layer, float weight)
{
    if (CheckLayerIndex(layer))
        m_ControllerMemory->m_LayerWeights.Get()[layer] = weight;
}

bool AnimatorControllerPlayable::IsInTransition(int32_t layer) const
{
    const kinova::StateMachineConstant* constant = nullptr;
    kinova::StateMachineMemory* memory = nullptr;
    return GetLayerStateMachine(layer, constant, memory) && memory->m_InTransition;
}

// Describes one of the four states a layer's machine remembers. info is reset first, so a caller
// ignoring the result sees defaults and no data from an earlier call.
bool AnimatorControllerPlayable::GetStateInfo(int32_t layer, StateSlot slot, AnimatorStateInfo& info) const
{
    info = AnimatorStateInfo();
    const kinova::StateMachineConstant* constant = nullptr;
    kinova::StateMachineMemory* memory = nullptr;
    if (!GetLayerStateMachine(layer, constant, memory))
        return false;
    uint32_t index = 0;
    float time = 0.0f;
    float duration = 0.0f;
    float modifier = 0.0f;
    switch (slot)
    {
    case kCurrentStateSlot:
        index = memory->m_CurrentStateIndex;
        time = memory->m_CurrentStatePreviousTime;
        duration = memory->m_CurrentStateDuration;
        modifier = memory->m_CurrentStateSpeedModifier;
        break;
    case kNextStateSlot:
        // Outside a transition the next state's fields are left over from an earlier one, so the
        // slot counts as empty.
        if (!memory->m_InTransition)
            return false;
        index = memory->m_NextStateIndex;
        time = memory->m_NextStatePreviousTime;
        duration = memory->m_NextStateDuration;
        modifier = memory->m_NextStateSpeedModifier;
        break;
    case kExitStateSlot:
        index = memory->m_ExitStateIndex;
        time = memory->m_ExitStatePreviousTime;
        duration = memory->m_ExitStateDuration;
        modifier = memory->m_ExitStateSpeedModifier;
        break;
    case kInterruptedStateSlot:
        index = memory->m_InterruptedStateIndex;
        time = memory->m_InterruptedStatePreviousTime;
        duration = memory->m_InterruptedStateDuration;
        modifier = memory->m_InterruptedStateSpeedModifier;
        break;
    default:
        return false;
    }
    // Also catches a slot whose index does not name a state of this machine, for which the state
    // list must not be read.
    if (index >= constant->m_StateConstantArray.m_Count)
        return false;
    const kinova::StateConstant& state = *kinova::ListAt(constant->m_StateConstantArray, index);
    info.stateNameHash = int32_t(state.m_NameID);
    info.qualifiedNameHash = int32_t(state.m_PathID);
    info.fullPathHash = int32_t(state.m_FullPathID);
    info.normalizedTime = time;
    info.length = duration;
    info.speed = state.m_Speed;
    info.speedMultiplier = modifier;
    info.tagHash = int32_t(state.m_TagID);
    info.loop = state.m_Loop ? 1 : 0;
    return true;
}

// Fails outside a transition. Inside one, the time and type come from the machine's memory and the
// hashes from the transition's constant.
bool AnimatorControllerPlayable::GetTransitionInfo(int32_t layer, AnimatorTransitionInfo& info) const
{
    info = AnimatorTransitionInfo();
    const kinova::StateMachineConstant* constant = nullptr;
    kinova::StateMachineMemory* memory = nullptr;
    if (!GetLayerStateMachine(layer, constant, memory) || !memory->m_InTransition)
        return false;
    const kinova::TransitionConstant* transition = kinova::GetActiveTransition(*constant, *memory);
    if (transition != nullptr)
    {
        info.fullPathHash = int32_t(transition->m_FullPathID);
        info.userNameHash = int32_t(transition->m_UserID);
        info.nameHash = int32_t(transition->m_NameID);
    }
    info.normalizedTime = memory->m_TransitionTime;
    // A transition without a constant behind it, such as one requested by script, keeps zeroed or
    // default hashes and is reported as coming from any state.
    info.anyState = memory->m_TransitionSourceStateIndex == -1 || transition == nullptr;
    info.transitionType = int32_t(memory->m_TransitionType);
    return true;
}

int32_t AnimatorControllerPlayable::GetClipInfoCount(int32_t layer, bool current) const
{
    if (!CheckLayerIndex(layer))
        return 0;
    AnimationStateMachineMixerPlayable* mixer = GetLayerMixerOf(layer);
    if (mixer == nullptr || mixer->GetMode() == AnimationStateMachineMixerPlayable::kInterruptedMode)
        return 0;
    // Port 0 holds the current state's mixer: the step exchanges the mixers
    // rather than marking a swap.
    AnimationMixerPlayable* state = mixer->GetStateMixer(current ? 1 : 0);
    // One input would be the fallback pose alone. With four inputs, ports 0 to 2 are clips and
    // port 3 is the pose, which is never counted.
    if (state == nullptr || state->GetInputCount() < 2)
        return 0;
    int32_t count = 0;
    for (int32_t port = 0, clipPorts = state->GetInputCount() - 1; port < clipPorts; ++port)
        if (state->Playable::GetInputWeight(port) != 0.0f)
            ++count;
    return count;
}

// Appends to infos without clearing it, so a caller can gather several layers in one list. During
// an interrupted transition there is no single current state, and asking for it adds nothing.
void AnimatorControllerPlayable::GetClipInfos(int32_t layer, bool current, dynamic_array<AnimatorClipInfo>& infos) const
{
    const kinova::StateMachineConstant* constant = nullptr;
    kinova::StateMachineMemory* memory = nullptr;
    if (!GetLayerStateMachine(layer, constant, memory) || (current && memory->m_InInterruptedTransition))
        return;
    AnimationStateMachineMixerPlayable* mixer = GetLayerMixerOf(layer);
    if (mixer == nullptr)
        return;
    const float e = mixer->Playable::GetInputWeight(0);
    AnimationMixerPlayable* state = mixer->GetStateMixer(current ? 1 : 0);
    // The clip weight is scaled by the state's share in the transition. With input 0 at 0.75, a
    // clip of weight 0.5 is reported as 0.375 for the current state and as 0.125 for the next one.
    const float stateWeight = current ? e : 1.0f - e;
    if (state == nullptr)
        return;
    for (int32_t port = 0, clipPorts = state->GetInputCount() - 1; port < clipPorts; ++port)
    {
        const float w = state->Playable::GetInputWeight(port);
        AnimationPlayable* node = ResolveInput(*state, port);
        AnimationClip* clip = node != nullptr ? dynamic_cast<AnimationClip*>(node->GetAsset()) : nullptr;
        // Clip nodes exist for the largest blend tree, so smaller states leave some without a clip
        // or at weight 0. Those are not reported.
        if (clip == nullptr || w == 0.0f)
            continue;
        AnimatorClipInfo info;
        info.clip = PPtr<AnimationClip>(clip);
        info.weight = stateWeight * w;
        infos.push_back(info);
    }
}

bool AnimatorControllerPlayable::HasState(int32_t layer, uint32_t hash) const
{
    const kinova::StateMachineConstant* constant = nullptr;
    kinova::StateMachineMemory* memory = nullptr;
    if (!GetLayerStateMachine(layer, constant, memory))
        return false;
    for (uint32_t i = 0; i < constant->m_StateConstantArray.m_Count; ++i)
        if (StateAnswersToHash(*kinova::ListAt(constant->m_StateConstantArray, i), hash))
            return true;
    return false;
}

// Turns the layer of a goto request into one that can carry it, writing the layer found back to
// the caller. Layer -1 means searching the layers for the state, and hash 0 with -1 means layer 0.
bool AnimatorControllerPlayable::ResolveGotoLayer(int32_t& layer, uint32_t hash) const
{
    if (!IsValid())
        return false;
    const kinova::ControllerConstant& constant = *m_ControllerConstant;
    if (layer == -1)
    {
        if (hash == 0)
            layer = 0;
        for (uint32_t i = 0; layer == -1 && i < constant.m_LayerCount; ++i)
        {
            // Synchronised layers are passed over, as they only follow the machine of their base
            // layer. The inner break ends the state loop, and the outer loop stops because layer
            // is no longer -1, so the lowest matching layer is taken.
            const kinova::LayerConstant* record = kinova::GetLayer(constant, i);
            if (record->m_StateMachineMotionSetIndex != 0 ||
                record->m_StateMachineIndex >= constant.m_StateMachineCount)
                continue;
            const kinova::StateMachineConstant* machine =
                kinova::GetStateMachine(constant, record->m_StateMachineIndex);
            for (uint32_t s = 0; s < machine->m_StateConstantArray.m_Count; ++s)
                if (StateAnswersToHash(*kinova::ListAt(machine->m_StateConstantArray, s), hash))
                {
                    layer = int32_t(i);
                    break;
                }
        }
        if (layer == -1)
            LogReportFormat(kLogModeWarning, 0, "Animator.GotoState: State could not be found");
    }
    // A failed search arrives here with layer still -1 and is refused like any other index out of
    // range.
    if (!CheckLayerIndex(layer))
        return false;
    const kinova::LayerConstant* record = kinova::GetLayer(constant, uint32_t(layer));
    if (record->m_StateMachineIndex == 0xFFFFFFFFu)
        return false;
    if (record->m_StateMachineIndex >= constant.m_StateMachineCount)
    {
        LogReportFormat(kLogModeWarning, 0, "Animator.GotoState: Cannot find statemachine");
        return false;
    }
    // Only the layer with motion set 0 may direct its machine. Explicitly naming a synchronised
    // layer is therefore refused with a warning.
    if (record->m_StateMachineMotionSetIndex != 0)
    {
        LogReportFormat(kLogModeWarning, 0, "Calling Animator.GotoState on Synchronize layer");
        return false;
    }
    return true;
}

// Records a request for the state machine; the change itself happens when the machine is next
// stepped. There is one request slot per layer, so a second call before that step replaces the
// first.
void AnimatorControllerPlayable::GotoState(int32_t layer, uint32_t hash, bool fixedTime, float time, float duration,
                                           float offset)
{
    if (!ResolveGotoLayer(layer, hash))
        return;
    const kinova::StateMachineConstant* constant = nullptr;
    kinova::StateMachineMemory* memory = nullptr;
    if (!GetLayerStateMachine(layer, constant, memory))
        return;
    // A time of minus infinity stands for no time given. If the layer already rests in the wanted
    // state, the request is dropped so that the state does not restart; otherwise it begins at 0.
    if (std::isinf(time) && time < 0.0f)
    {
        if (!memory->m_InTransition && memory->m_CurrentStateIndex < constant->m_StateConstantArray.m_Count &&
            StateAnswersToHash(*kinova::ListAt(constant->m_StateConstantArray, memory->m_CurrentStateIndex), hash))
            return;
        time = 0.0f;
    }
    memory->m_ActiveGotoState = true;
    if (m_EvaluationInput->m_GotoStateInfos == nullptr)
        return;
    kinova::GotoStateInfo& request = m_EvaluationInput->m_GotoStateInfos[layer];
    request.m_StateID = hash;
    // The time goes into just one of two fields, by its unit. A fixed time of 1.5 gives a
    // normalised time of 0 and an offset of 1.5, while a normalised 0.25 gives 0.25 and an offset
    // of 0.
    request.m_NormalizedTime = fixedTime ? 0.0f : time;
    request.m_TransitionDuration = duration;
    request.m_TransitionTime = offset;
    request.m_TimeOffset = fixedTime ? time : 0.0f;
    request.m_FixedDuration = fixedTime;
}

// Lists the parameters with the defaults stored in the controller constant, not their present
// values. Records are appended in layout order. A trigger has no default and keeps the record's
// initial values.
void AnimatorControllerPlayable::GetParameterRecords(dynamic_array<AnimatorControllerParameterRecord>& records) const
{
    if (!IsValid())
        return;
    const kinova::ValueArrayConstant* layout = m_ControllerConstant->m_Values.Get();
    const kinova::ValueArray* defaults = m_ControllerConstant->m_DefaultValues.Get();
    if (layout == nullptr)
        return;
    for (const kinova::ValueConstant& value : layout->m_ValueArray)
    {
        AnimatorControllerParameterRecord record;
        record.name = m_Controller->StringFromID(value.m_ID);
        record.type = int32_t(value.m_Type);
        if (defaults != nullptr)
        {
            if (value.m_Type == kinova::kValueFloat && value.m_Index < defaults->m_FloatCount)
                record.defaultFloat = defaults->m_FloatValues.Get()[value.m_Index];
            else if (value.m_Type == kinova::kValueInt && value.m_Index < defaults->m_IntCount)
                record.defaultInt = defaults->m_IntValues.Get()[value.m_Index];
            else if (value.m_Type == kinova::kValueBool && value.m_Index < defaults->m_BoolCount)
                record.defaultBool = defaults->m_BoolValues.Get()[value.m_Index];
        }
        records.push_back(record);
    }
}

core::string AnimatorControllerPlayable::ResolveHash(uint32_t hash) const
{
    return m_Controller != nullptr ? m_Controller->StringFromID(hash) : core::string();
}

core::string AnimatorControllerPlayable::GetLayerName(int32_t layer) const
{
    // The name comes from the asset's layer list, whose length is separate from the constant's
    // layer count, so both limits are tested before indexing.
    if (!CheckLayerIndex(layer) || uint32_t(layer) >= m_Controller->GetLayers().size())
        return core::string();
    return m_Controller->GetLayers()[layer].m_Name;
}

// The names are hashed on each call and compared with the given CRC-32, so the caller must have
// hashed the name the same way. The first match wins, and -1 means that no layer has the name.
int32_t AnimatorControllerPlayable::GetLayerIndex(uint32_t hash) const
{
    if (!IsValid())
        return -1;
    const dynamic_array<AnimatorLayerRecord>& layers = m_Controller->GetLayers();
    for (uint32_t i = 0; i < layers.size() && i < m_ControllerConstant->m_LayerCount; ++i)
        if (ComputeCrc32(layers[i].m_Name.c_str()) == hash)
            return int32_t(i);
    return -1;
}
