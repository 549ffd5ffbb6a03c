/*
 * Plays an object's clips through named states and handles the clip list, state lifetime,
 * cross-fades, queued plays and culling by renderer visibility. EnsureStates builds the states
 * lazily from the clip list, and starting one goes through CrossFadeState, which also sets the
 * weights of its rivals. Queued plays are cloned states that wait in m_Queue until AdvanceQueue
 * finds little enough time left on what is playing. While an UpdatingScope is open DestroyStateAt
 * only flags states, and the outermost scope frees them on closing. AddToManager decides whether
 * the component is linked for updates, and in which list.
 */
#include "Runtime/Animation/Animation.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Serialization/CopySerializedState.h"
#include "Runtime/Serialization/TypeTreeConvertingReader.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Modules/ModuleInterfaces.h"
#include "Runtime/Services/Time/TimeManager.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Fades of this length or shorter are cuts: CrossFadeState sets the weights at once instead of
// starting a fade.
constexpr float kFadeLengthEpsilon = 0.001f;
const char kQueuedCloneSuffix[] = " - Queued Clone";
const char kNotAttachedError[] =
    "The animation state %s could not be played because it is not attached to the animation component!\n"
    "You have to provide an animation state that is attached to the same animation component.";

// Used by SetVisible to update a component that has just been linked; null before the class is
// initialised and after its cleanup, and then skipped.
constinit AnimationUpdateFunction s_UpdateFunction = nullptr;

double CurrentTime()
{
    const TimeManager* timeManager = GetTimeManager();
    return timeManager != nullptr ? timeManager->GetCurTime() : 0.0;
}

// Registration and removal must both name this function with the same user pointer, which is the
// Animation that collected the renderer.
void RendererEventCallback(void* userData, Object* sender, int32_t event)
{
    static_cast<Animation*>(userData)->OnRendererEvent(static_cast<Renderer*>(sender), event);
}

// The legacy network layer's view of the states.
class AnimationStateNetworkProvider : public IAnimationStateNetworkProvider
{
public:
    int32_t GetStateCount(Animation& animation) override { return animation.GetStateCount(); }
    void GetStates(Animation& animation, AnimationStateNetworkRecord* records, int32_t count) override
    {
        const Animation::States& states = animation.GetStates();
        // Stops at the shorter of the two counts, so records beyond the last state are left
        // untouched. Records and states match by index alone, and the states are not built here;
        // GetStateCount does that.
        for (int32_t i = 0; i < count && size_t(i) < states.size(); ++i)
            records[i] =
                AnimationStateNetworkRecord{uint8_t(states[size_t(i)]->IsEnabled() ? 1 : 0), states[size_t(i)]->weight,
                                            static_cast<float>(states[size_t(i)]->time)};
    }
    void SetStates(Animation& animation, const AnimationStateNetworkRecord* records, int32_t count) override
    {
        const Animation::States& states = animation.GetStates();
        for (int32_t i = 0; i < count && size_t(i) < states.size(); ++i)
        {
            AnimationState& state = *states[size_t(i)];
            state.SetEnabled(records[i].enabled != 0);
            state.weight = records[i].weight;
            state.SetTime(records[i].time);
        }
    }
};

constinit AnimationStateNetworkProvider* s_NetworkProvider = nullptr;

void UpdateVisibleAnimation(Animation& animation, double now)
{
    animation.Update(now);
}

void InitializeAnimationClass()
{
    SetClipStatesChangedHook(&AnimationStatesClipChanged);
    GetAnimationUpdateList().clear();
    GetAnimationPhysicsList().clear();
    SetAnimationUpdateFunction(&UpdateVisibleAnimation);
    PlayerLoopTable& table = GetPlayerLoopTable();
    table.slots[kAnimationFixedUpdateSlot] = &AnimationFixedUpdatePhase;
    table.slots[kAnimationUpdateSlot] = &AnimationUpdatePhase;
    if (s_NetworkProvider == nullptr)
        s_NetworkProvider = CORVA_NEW(AnimationStateNetworkProvider, kMemAnimation)();
    SetIAnimationStateNetworkProvider(s_NetworkProvider);
    RegisterAnimationRenamedFields();
}

void CleanupAnimationClass()
{
    SetClipStatesChangedHook(nullptr);
    GetAnimationUpdateList().clear();
    GetAnimationPhysicsList().clear();
    SetAnimationUpdateFunction(nullptr);
    PlayerLoopTable& table = GetPlayerLoopTable();
    // Each slot, and the provider below, is cleared only while it still holds this class's own
    // entry, so a replacement installed by other code survives.
    if (table.slots[kAnimationFixedUpdateSlot] == &AnimationFixedUpdatePhase)
        table.slots[kAnimationFixedUpdateSlot] = nullptr;
    if (table.slots[kAnimationUpdateSlot] == &AnimationUpdatePhase)
        table.slots[kAnimationUpdateSlot] = nullptr;
    if (GetIAnimationStateNetworkProvider() == s_NetworkProvider)
        SetIAnimationStateNetworkProvider(nullptr);
    CORVA_DELETE(s_NetworkProvider, kMemAnimation);
    s_NetworkProvider = nullptr;
}
} // namespace

CORVA_IMPLEMENT_OBJECT_CLASS(Animation, &InitializeAnimationClass, nullptr, &CleanupAnimationClass);
CORVA_IMPLEMENT_OBJECT_SERIALIZE(Animation)

void RegisterAnimationRenamedFields()
{
    RegisterRenamedField("Animation", "m_PlayFixedFrameRate", "m_AnimatePhysics");
    // Together with the version branch in Transfer this forms a chain: data stored as
    // m_AnimateIfVisible is read as m_AnimateOnlyIfVisible, which that branch turns into a culling
    // type.
    RegisterRenamedField("Animation", "m_AnimateIfVisible", "m_AnimateOnlyIfVisible");
}

List<Animation>& GetAnimationUpdateList()
{
    // Built on the first call, so class initialisation can clear the list without relying on the
    // order of static construction.
    static List<Animation> list;
    return list;
}

List<Animation>& GetAnimationPhysicsList()
{
    static List<Animation> list;
    return list;
}

void SetAnimationUpdateFunction(AnimationUpdateFunction update)
{
    s_UpdateFunction = update;
}

AnimationUpdateFunction GetAnimationUpdateFunction()
{
    return s_UpdateFunction;
}

bool RemoveByPtr::ShouldRemoveClip(const Object* clip) const
{
    return clip == m_Clip;
}

// Matches by clip and not by name, so queued clones, which share their source's clip, go as well.
bool RemoveByPtr::ShouldRemoveState(const AnimationState* state) const
{
    return state != nullptr && state->GetClip() == m_Clip;
}

Animation::Animation(MemLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_WrapMode(0), m_PlayAutomatically(true), m_AnimatePhysics(false),
      m_CullingType(kCullingAlwaysAnimate), m_Animations(label), m_Visible(false), m_Updating(false), m_Dirty(0),
      m_CullingRenderers(label), m_States(label), m_UpdateNode(this), m_OwnedClipCopies(label), m_Queue(label),
      m_BoundProperties(label), m_AffectedTransforms(label), m_BoundTargets(label)
{
}

Animation::~Animation()
{
    // The renderers' callbacks carry this object's address and must be gone before its memory is.
    ClearCullingRenderers();
}

template <class TransferFunction> void Animation::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    TRANSFER(m_Animation);
    TRANSFER(m_Animations);
    TRANSFER(m_WrapMode);
    if (transfer.IsVersionAtMost(2))
    {
        // Before culling types there was one flag.
        bool animateOnlyIfVisible = false;
        transfer.Transfer(animateOnlyIfVisible, "m_AnimateOnlyIfVisible");
        // Only a flag really present in the data decides; otherwise the culling type keeps the
        // value it had.
        if (transfer.DidReadLastField())
            m_CullingType = animateOnlyIfVisible ? kCullingBasedOnRenderers : kCullingAlwaysAnimate;
    }
    TRANSFER(m_PlayAutomatically);
    TRANSFER(m_AnimatePhysics);
    // The alignment after the bools is part of the stored layout; moving a field across it would
    // change how existing data is read.
    transfer.Align();
    TRANSFER(m_CullingType);
    if constexpr (TransferFunction::IsReading())
    {
        // The former renderer-bounds types cull by renderers too.
        if (m_CullingType == 2 || m_CullingType == 3)
            m_CullingType = kCullingBasedOnRenderers;
        else if (m_CullingType != kCullingAlwaysAnimate && m_CullingType != kCullingBasedOnRenderers)
        {
            LogReportFormat(kLogModeWarning, GetInstanceID(),
                            "The Animation component '%s' has the unknown culling type %d; it always animates.",
                            GetName(), m_CullingType);
            m_CullingType = kCullingAlwaysAnimate;
        }
    }
}
CORVA_INSTANTIATE_TEMPLATE_TRANSFER(Animation);

AnimationClip* Animation::GetClip() const
{
    return m_Animation.Resolve();
}

void Animation::SetClip(AnimationClip* clip)
{
    // Changes the default clip alone and does not add it to the list; PlayDefault finds no state
    // for a clip that is not listed as well.
    m_Animation.SetInstanceID(clip != nullptr ? clip->GetInstanceID() : 0);
}

// Life cycle and update-list membership

void Animation::CleanupBeforeDestroy()
{
    // States point to clips, so they are freed before the copies made by AddClip are destroyed.
    DestroyAllStates();
    m_UpdateNode.RemoveFromList();
    for (int32_t instanceID : m_OwnedClipCopies)
    {
        // A script may have destroyed the copy already.
        if (Object* copy = GetObjectTable()->Find(instanceID))
            DestroyObjectChecked(copy);
    }
    m_OwnedClipCopies.clear();
    Super::CleanupBeforeDestroy();
}

void Animation::AfterLoad(int32_t mode)
{
    Super::AfterLoad(mode);
    ClearCullingRenderers();
    // With no states yet there is nothing to cull; EnsureStates collects the renderers when it
    // builds them.
    if (m_CullingType == kCullingBasedOnRenderers && !m_States.empty())
        CollectCullingRenderers();
    const GameObject* gameObject = GetGameObjectPtr();
    if ((mode & (1 | 4 | 8)) != 0 && m_PlayAutomatically && gameObject != nullptr && gameObject->IsActive() &&
        IsGamePlaying())
        PlayDefault(kPlayStopAll);
}

void Animation::Deactivate(int32_t operation)
{
    StopAll();
    ReleaseBindings();
    Super::Deactivate(operation);
}

// Unlinks first and links again only if the conditions hold, so a call after a change brings the
// membership up to date and never links twice. During play that takes an enabled component, an
// active object, at least one state, and either visibility or kCullingAlwaysAnimate. Outside play
// an active object is enough, and m_AnimatePhysics is not looked at.
void Animation::AddToManager()
{
    m_UpdateNode.RemoveFromList();
    const GameObject* gameObject = GetGameObjectPtr();
    List<Animation>* target = &GetAnimationUpdateList();
    if (IsGamePlaying())
    {
        if (!GetEnabled())
            return;
        if (!m_Visible && m_CullingType != kCullingAlwaysAnimate)
            return;
        if (gameObject == nullptr || !gameObject->IsActive())
            return;
        if (m_States.empty())
            return;
        if (m_AnimatePhysics)
            target = &GetAnimationPhysicsList();
    }
    else if (gameObject == nullptr || !gameObject->IsActive())
        return;
    target->push_back(m_UpdateNode);
}

void Animation::RemoveFromManager()
{
    m_UpdateNode.RemoveFromList();
}

// Culling by renderer visibility

void Animation::OnRendererEvent(Renderer* renderer, int32_t event)
{
    switch (event)
    {
    case kObjectEventBecameVisible:
        SetVisible(true);
        break;
    case kObjectEventBecameInvisible:
        // One renderer going out of sight does not settle it, so the others are asked; for
        // becoming visible, one renderer is enough.
        RecomputeVisibility();
        break;
    case kObjectEventWillDestroy:
    {
        // Taken out before visibility is recomputed, so the dying renderer is not queried. The
        // order of the list carries no meaning, which lets the last entry fill the gap.
        Renderer** found = std::find(m_CullingRenderers.begin(), m_CullingRenderers.end(), renderer);
        if (found != m_CullingRenderers.end())
        {
            *found = m_CullingRenderers.back();
            m_CullingRenderers.pop_back();
        }
        RecomputeVisibility();
        break;
    }
    default:
        break;
    }
}

void Animation::SetVisible(bool visible)
{
    m_Visible = visible;
    if (!IsGamePlaying())
        return;
    // A component that was in no list and now is in one gets an update at once, instead of coming
    // into view in the pose it had when it was culled.
    const bool wasLinked = m_UpdateNode.IsInList();
    AddToManager();
    if (!wasLinked && m_UpdateNode.IsInList() && s_UpdateFunction != nullptr)
        s_UpdateFunction(*this, CurrentTime());
}

// With no renderers the result is false, so during play a component that culls by renderers and
// has none stays out of the update lists.
void Animation::RecomputeVisibility()
{
    bool visible = false;
    for (const Renderer* renderer : m_CullingRenderers)
        visible = visible || renderer->IsVisibleInScene();
    SetVisible(visible);
}

void Animation::ClearCullingRenderers()
{
    for (Renderer* renderer : m_CullingRenderers)
        RemoveObjectEventCallback(renderer, &RendererEventCallback, this);
    m_CullingRenderers.clear();
}

void Animation::CollectCullingRenderers()
{
    // Old callbacks go first, so a renderer found again is not registered twice.
    ClearCullingRenderers();
    Transform* root = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->GetTransformPtr() : nullptr;
    if (root != nullptr)
    {
        // Each transform before its children, children in order.
        dynamic_array<Transform*> pending(kMemTempAlloc);
        pending.push_back(root);
        while (!pending.empty())
        {
            Transform* transform = pending.back();
            pending.pop_back();
            if (Renderer* renderer = transform->GetGameObject().QueryComponent<Renderer>())
            {
                m_CullingRenderers.push_back(renderer);
                AddObjectEventCallback(renderer, &RendererEventCallback, this);
            }
            // Pushed last to first because the stack returns the newest entry first: children A,
            // B, C are then popped as A, B, C.
            for (size_t i = transform->GetChildrenCount(); i-- > 0;)
                pending.push_back(&transform->GetChild(i));
        }
    }
    RecomputeVisibility();
}

// Clip list and state lookup

int32_t Animation::WrapModeFor(const AnimationClip& clip) const
{
    // The clip's own wrap mode wins when it is nonzero; zero takes the component's.
    return clip.m_WrapMode != 0 ? clip.m_WrapMode : m_WrapMode;
}

AnimationState* Animation::NewState(const core::string& name, AnimationClip* clip, int32_t wrapMode, double now)
{
    AnimationState* state = CORVA_NEW(AnimationState, kMemAnimation)();
    // From here the list owns the state, and DestroyStateAt or DestroyAllStates frees it.
    m_States.push_back(state);
    state->Init(name, clip, wrapMode, now);
    return state;
}

// A null clip is passed over quietly and a non-legacy one is reported; both give null, so callers
// need a single test.
AnimationClip* Animation::CheckLegacyClip(AnimationClip* clip)
{
    if (clip == nullptr)
        return nullptr;
    if (clip->IsLegacy())
        return clip;
    LogReportFormat(kLogModeWarning, clip->GetInstanceID(),
                    "The AnimationClip '%s' used by the Animation component '%s' must be marked as Legacy.",
                    clip->GetName(), GetName());
    return nullptr;
}

// Builds the states on the first lookup and does nothing while any state exists. If no listed clip
// is usable the list stays empty, and the next call tries again, warnings included.
void Animation::EnsureStates()
{
    if (!m_States.empty() || m_Animations.empty())
        return;
    m_States.reserve(m_Animations.size());
    const double now = CurrentTime();
    for (const PPtr<AnimationClip>& entry : m_Animations)
    {
        AnimationClip* clip = CheckLegacyClip(entry.Resolve());
        if (clip == nullptr)
            continue;
        NewState(core::string(clip->GetName()), clip, WrapModeFor(*clip), now);
    }
    if (m_CullingType == kCullingBasedOnRenderers)
        CollectCullingRenderers();
    m_Dirty |= kDirtyRebind;
    AddToManager();
}

AnimationState* Animation::GetState(const core::string& name)
{
    EnsureStates();
    // A state flagged for destruction can sit beside its replacement of the same name until the
    // update ends, so it must be passed over here.
    for (AnimationState* state : m_States)
        if (!state->HasFlag(AnimationState::kDestroyPending) && state->GetName() == name)
            return state;
    return nullptr;
}

int32_t Animation::GetStateCount()
{
    EnsureStates();
    // Includes queued clones and states flagged for destruction, so the count and the indices can
    // shift once those are freed.
    return static_cast<int32_t>(m_States.size());
}

AnimationState* Animation::GetStateAtIndex(int32_t index)
{
    EnsureStates();
    if (index < 0 || static_cast<size_t>(index) >= m_States.size())
        return nullptr;
    return m_States[index];
}

AnimationState* Animation::FindStateByClip(const AnimationClip* clip)
{
    EnsureStates();
    for (AnimationState* state : m_States)
        if (!state->HasFlag(AnimationState::kDestroyPending) && state->GetClip() == clip)
            return state;
    return nullptr;
}

bool Animation::HasState(const AnimationState* state) const
{
    // Compares addresses and reads nothing from the states; a flagged state still counts as
    // attached until it is freed.
    return std::find(m_States.begin(), m_States.end(), state) != m_States.end();
}

void Animation::AddClip(AnimationClip& source, const core::string& newName, int32_t firstFrame, int32_t lastFrame,
                        bool addLoopFrame)
{
    if (CheckLegacyClip(&source) == nullptr)
        return;
    const bool needsCopy = addLoopFrame || firstFrame != kWholeClipFirstFrame || lastFrame != kWholeClipLastFrame;
    const float sampleRate = source.m_SampleRate;
    // The rate is a divisor below, so zero, negative, infinite and NaN rates are refused before
    // anything is created. Adding a whole clip does not divide and is not held to this.
    if (needsCopy && !(std::isfinite(sampleRate) && sampleRate > 0.0f))
    {
        LogReportFormat(kLogModeError, source.GetInstanceID(),
                        "The AnimationClip '%s' has the sample rate %g; a frame range of it cannot be added.",
                        source.GetName(), static_cast<double>(sampleRate));
        return;
    }

    AnimationClip* used = &source;
    if (needsCopy || newName != source.GetName())
    {
        AnimationClip* copy = static_cast<AnimationClip*>(
            CreateObjectFromType(&TypeRecords::AnimationClip, 0, kMemBaseObject, kCreateObjectDefault));
        if (copy == nullptr)
            return;
        CopySerializedState(source, *copy);
        copy->SetName(newName.c_str());
        if (needsCopy)
        {
            // The copy keeps the source's other settings; its curves are dropped and filled again
            // from the chosen range.
            copy->ClearCurves();
            // Frames given in reverse are put in order: 45 and 15 at a sample rate of 30 give the
            // range from 0.5 to 1.5.
            const float first = static_cast<float>(std::min(firstFrame, lastFrame)) / sampleRate;
            const float last = static_cast<float>(std::max(firstFrame, lastFrame)) / sampleRate;
            source.CopyCurveRange(*copy, addLoopFrame, first, last);
        }
        m_OwnedClipCopies.push_back(copy->GetInstanceID());
        used = copy;
    }

    PPtr<AnimationClip>* entry = std::find_if(m_Animations.begin(), m_Animations.end(),
                                              [&](const PPtr<AnimationClip>& candidate)
                                              {
                                                  const AnimationClip* clip = candidate.Resolve();
                                                  return clip != nullptr && newName == clip->GetName();
                                              });
    // A clip already listed under the new name is replaced in place and keeps its position.
    if (entry != m_Animations.end())
        *entry = PPtr<AnimationClip>(used);
    else
        m_Animations.push_back(PPtr<AnimationClip>(used));

    // With no states built yet, the list entry is enough; EnsureStates makes the state from it
    // when one is first needed.
    if (m_States.empty())
        return;
    m_Dirty |= kDirtyRebind;
    // The old state of this name makes way for the new one. During an update it is only flagged,
    // and both exist until the update ends.
    for (size_t i = 0; i < m_States.size(); ++i)
        if (!m_States[i]->HasFlag(AnimationState::kDestroyPending) && m_States[i]->GetName() == newName)
        {
            DestroyStateAt(i);
            break;
        }
    NewState(newName, used, WrapModeFor(*used), CurrentTime());
}

void Animation::RemoveClip(AnimationClip& clip)
{
    RemoveClip(RemoveByPtr(&clip));
}

void Animation::RemoveClip(const ShouldRemoveFunctor& remove)
{
    bool removed = false;
    // Runs from the end, so erasing an entry does not shift those still to be visited.
    for (size_t i = m_Animations.size(); i-- > 0;)
        if (remove.ShouldRemoveClip(m_Animations[i].Resolve()))
        {
            m_Animations.erase(m_Animations.begin() + i);
            removed = true;
        }
    // States are touched only when the list lost an entry; a clip that was not listed leaves them
    // alone.
    if (!removed)
        return;
    for (size_t i = m_States.size(); i-- > 0;)
        if (remove.ShouldRemoveState(m_States[i]))
            DestroyStateAt(i);
    m_Dirty |= kDirtyRebind;
}

// State destruction

void Animation::RemoveQueuedPlaysOf(const AnimationState* state)
{
    for (size_t i = m_Queue.size(); i-- > 0;)
        if (m_Queue[i].state == state)
            m_Queue.erase(m_Queue.begin() + i);
}

void Animation::DestroyStateAt(size_t index)
{
    AnimationState* state = m_States[index];
    // The queue holds raw pointers to states, so its entries must go before the state is freed,
    // and a flagged state must not be started from it.
    RemoveQueuedPlaysOf(state);
    // Code inside an update may be walking m_States; erasing now would pull the list from under
    // it, so the state waits for DestroyPendingStates.
    if (m_Updating)
    {
        state->SetFlag(AnimationState::kDestroyPending, true);
        return;
    }
    m_States.erase(m_States.begin() + index);
    CORVA_DELETE(state, kMemAnimation);
    // A later state may take the freed address: the masks must be rebuilt.
    m_ActiveStateCount = 0;
}

void Animation::DestroyAllStates()
{
    m_Queue.clear();
    for (AnimationState* state : m_States)
        CORVA_DELETE(state, kMemAnimation);
    m_States.clear();
    m_ActiveStateCount = 0;
}

void Animation::DestroyPendingStates()
{
    for (size_t i = m_States.size(); i-- > 0;)
        if (m_States[i]->HasFlag(AnimationState::kDestroyPending))
            DestroyStateAt(i);
}

Animation::UpdatingScope::UpdatingScope(Animation& animation) : m_Animation(animation), m_Previous(animation.m_Updating)
{
    animation.m_Updating = true;
}

Animation::UpdatingScope::~UpdatingScope()
{
    // Restored before the pending states are destroyed, since DestroyStateAt would otherwise only
    // flag them again. A nested scope restores true and leaves the freeing to the outermost one.
    m_Animation.m_Updating = m_Previous;
    if (!m_Previous)
        m_Animation.DestroyPendingStates();
}

// Playing, cross-fading and queueing

bool Animation::Play(const core::string& name, int32_t playMode)
{
    AnimationState* state = GetState(name);
    if (state == nullptr)
    {
        LogReportFormat(kLogModeError, GetInstanceID(),
                        "The animation state %s could not be played because it couldn't be found!\nPlease attach an "
                        "animation clip with the name '%s' or call this function only for existing animations.",
                        name.c_str(), name.c_str());
        return true;
    }
    PlayState(*state, playMode);
    return true;
}

bool Animation::PlayDefault(int32_t playMode)
{
    AnimationClip* clip = m_Animation.Resolve();
    if (clip == nullptr)
        return false;
    AnimationState* state = FindStateByClip(clip);
    if (state == nullptr)
    {
        LogReport(kLogModeLog, "Default clip could not be found in attached animations list.", GetInstanceID());
        return false;
    }
    PlayState(*state, playMode);
    return true;
}

void Animation::PlayState(AnimationState& state, int32_t playMode)
{
    // kPlayQueued queues a clone without a fade to follow its own layer; other modes cut to the
    // state now and drop the queued plays they override.
    if (playMode == kPlayQueued)
        QueueState(state, 0, kPlayStopSameLayer, 0.0f);
    else
        CrossFadeState(state, playMode, true, 0.0f);
}

void Animation::CrossFadeState(AnimationState& target, int32_t playMode, bool dropQueued, float fadeLength)
{
    // A state of another component is reported before anything here changes.
    if (!HasState(&target))
    {
        LogReportFormat(kLogModeError, GetInstanceID(), kNotAttachedError, target.GetName().c_str());
        return;
    }

    const bool allLayers = (playMode & kPlayStopAll) != 0;
    const bool fades = fadeLength > kFadeLengthEpsilon;
    for (AnimationState* state : m_States)
    {
        if (!allLayers && state->layer != target.layer)
            continue;
        if (state == &target)
        {
            state->SetEnabled(true);
            if (fades)
                state->FadeTo(1.0f, fadeLength, false);
            else
            {
                state->weight = 1.0f;
                // A cut must also end a fade already under way, which could otherwise go on
                // changing the weight or stop the state when it finished.
                state->SetFlag(
                    AnimationState::kFading | AnimationState::kStopWhenFaded | AnimationState::kAutoFadeStarted, false);
            }
            state->fadeLength = fadeLength;
        }
        else if (fades)
            state->FadeTo(0.0f, fadeLength, true);
        else
        {
            state->Stop();
            state->weight = 0.0f;
        }
    }

    // AdvanceQueue passes false because it is walking m_Queue itself; erasing entries here would
    // shift them under its index.
    if (!dropQueued)
        return;
    for (size_t i = 0; i < m_Queue.size();)
    {
        AnimationState* clone = m_Queue[i].state;
        if (allLayers || clone->layer == target.layer)
        {
            clone->Stop();
            // The dropped clone stays in m_States, flagged, until DestroyPendingStates frees it.
            clone->SetFlag(AnimationState::kQueuedClone | AnimationState::kDestroyPending, true);
            m_Queue.erase(m_Queue.begin() + i);
        }
        else
            ++i;
    }
}

// Makes a second state for the same clip, so a clip can be queued behind itself without disturbing
// the state now playing. A state named Walk gives "Walk - Queued Clone", so looking up Walk still
// finds the original. Gives null for a state that is not in this component's list.
AnimationState* Animation::MakeQueuedClone(AnimationState& state)
{
    EnsureStates();
    if (!HasState(&state))
        return nullptr;
    core::string cloneName(state.GetName());
    cloneName += kQueuedCloneSuffix;
    AnimationState* clone = NewState(cloneName, state.GetClip(), state.GetWrapMode(), CurrentTime());
    clone->parentName = state.GetName();
    clone->layer = state.layer;
    clone->pendingDirty = 0;
    clone->ShareCurveTable(state);
    // The clone shares its source's curve table, so it asks for a resort, where AddClip and
    // EnsureStates ask for a rebind.
    m_Dirty |= kDirtyResort;
    return clone;
}

AnimationState* Animation::QueueState(AnimationState& state, int32_t queueMode, int32_t playMode, float fadeLength)
{
    AnimationState* clone = MakeQueuedClone(state);
    if (clone == nullptr)
    {
        LogReportFormat(kLogModeError, GetInstanceID(), kNotAttachedError, state.GetName().c_str());
        return nullptr;
    }
    clone->SetFlag(AnimationState::kQueuedClone, true);
    // A nonzero queueMode starts the clone now; zero leaves it in m_Queue for AdvanceQueue to
    // start.
    if (queueMode != 0)
        CrossFadeState(*clone, playMode, true, fadeLength);
    else
        m_Queue.push_back(QueuedPlay{playMode, fadeLength, clone});
    return clone;
}

void Animation::StopAll()
{
    for (AnimationState* state : m_States)
        state->Stop();
    // Clones still waiting would otherwise stay in m_States with no queue entry left to start
    // them.
    for (const QueuedPlay& play : m_Queue)
        play.state->SetFlag(AnimationState::kQueuedClone | AnimationState::kDestroyPending, true);
    m_Queue.clear();
}

// Starts a queued play once its fade length covers the time left on what is playing, so the fade
// can begin before the old clip runs out. A state with rangeEnd 2.0 at time 1.75 has 0.25 left: a
// fade of 0.3 starts now and one of 0.1 waits. With nothing enabled the time left is 0, and even a
// zero fade starts.
bool Animation::AdvanceQueue()
{
    // Negative means not computed yet; computed values start from 0 and only grow, so the two
    // cannot be confused.
    double allLayersRemaining = -1.0;
    double layerRemaining = -1.0;
    int32_t computedLayer = 0;
    auto compute = [&](int32_t layer)
    {
        allLayersRemaining = 0.0;
        layerRemaining = 0.0;
        computedLayer = layer;
        for (const AnimationState* state : m_States)
        {
            if (!state->IsEnabled())
                continue;
            // Modes from 0 up to kWrapOnce come to an end; the rest count as endless, and a queued
            // play in their scope waits until they are stopped. The unsigned cast puts negative
            // modes on the endless side too.
            const double remaining = static_cast<uint32_t>(state->GetWrapMode()) <= AnimationClip::kWrapOnce
                                         ? static_cast<double>(state->rangeEnd) - state->time
                                         : std::numeric_limits<double>::infinity();
            allLayersRemaining = std::max(allLayersRemaining, remaining);
            if (state->layer == layer)
                layerRemaining = std::max(layerRemaining, remaining);
        }
    };

    bool started = false;
    for (size_t i = 0; i < m_Queue.size();)
    {
        const QueuedPlay play = m_Queue[i];
        const int32_t layer = play.state->layer;
        double threshold;
        if ((play.playMode & kPlayStopAll) != 0)
        {
            if (allLayersRemaining < 0.0)
                compute(layer);
            threshold = allLayersRemaining;
        }
        else
        {
            // The layer's value is kept for one layer at a time, so a play on another layer
            // computes it again; the value for all layers is the same whichever layer was asked
            // for.
            if (layerRemaining < 0.0 || layer != computedLayer)
                compute(layer);
            threshold = layerRemaining;
        }
        if (static_cast<double>(play.fadeLength) >= threshold)
        {
            CrossFadeState(*play.state, play.playMode, false, play.fadeLength);
            m_Queue.erase(m_Queue.begin() + i);
            started = true;
            // The play just started is now enabled, so the cached times are stale. Computing them
            // again makes later entries in its scope wait behind it instead of starting together
            // with it.
            allLayersRemaining = -1.0;
            layerRemaining = -1.0;
        }
        else
            ++i;
    }
    return started;
}
