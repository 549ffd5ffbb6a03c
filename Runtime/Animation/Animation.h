#pragma once

#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Animation/GenericBindingCache.h"
#include "Runtime/Core/Behaviour.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/LinkedList.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Serialization/TransferObject.h"

#include <climits>
#include <cstdint>
#include <utility>

class AnimationClip;
class ObjectTable;
class Renderer;
class Transform;

// One animated property of a component's hierarchy, shared by the curves of
// every state that animate it. kind: 1 position, 2 rotation (quaternion),
// 3 scale, 4 rotation (Euler degrees), 5 float field, 6 bool field, 7 game
// object active, 8 and 9 custom references, and the material kinds with the
// property ID in bits 4-27 and the component in bits 28-31: 10 float,
// 11 vector component, 12 texture scale-offset component.
struct AnimationBoundProperty
{
    // value: the transform (1-4), the field (5, 6), the game object (7); the
    // target and, for custom bindings, the binding and its record.
    BoundGenericCurve bound;
    uint32_t kind = 0;
    int32_t materialIndex = 0;
    int32_t targetID = 0;
    // Bit k: active state k has a curve for the property.
    uint32_t stateMask = 0;
};
constexpr uint32_t kBoundKindMask = 0xF;
constexpr uint32_t kBoundMaterialFloat = 10;
constexpr uint32_t kBoundMaterialVector = 11;
constexpr uint32_t kBoundMaterialScaleOffset = 12;
constexpr int32_t kMaxActiveStates = 32;

// A play waiting in the component's queue for the states ahead of it.
struct QueuedPlay
{
    int32_t playMode;
    float fadeLength;
    AnimationState* state;
};

// The two tests of clip removal: the clip entries and the states to remove.
class ShouldRemoveFunctor
{
public:
    virtual ~ShouldRemoveFunctor() {}
    virtual bool ShouldRemoveClip(const Object* clip) const = 0;
    virtual bool ShouldRemoveState(const AnimationState* state) const = 0;
};

// Removes one clip and the states that play it.
class RemoveByPtr : public ShouldRemoveFunctor
{
public:
    explicit RemoveByPtr(const AnimationClip* clip) : m_Clip(clip) {}
    bool ShouldRemoveClip(const Object* clip) const override;
    bool ShouldRemoveState(const AnimationState* state) const override;

private:
    const AnimationClip* m_Clip;
};

// The legacy animation component: a list of clips, one state per clip and
// queued clones, the queue of pending plays and the membership in one of the
// two update lists through which the player loop advances it.
class Animation : public Behaviour
{
    CORVA_DECLARE_OBJECT_CLASS(Animation, Behaviour)
    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    enum CullingType : int32_t
    {
        kCullingAlwaysAnimate = 0,
        kCullingBasedOnRenderers = 1,
    };
    enum PlayMode : int32_t
    {
        kPlayStopSameLayer = 0,
        kPlayQueued = 1,
        kPlayStopAll = 4,
    };
    // dirty bits
    static constexpr uint32_t kDirtyRebind = AnimationState::kDirtyRebind;
    static constexpr uint32_t kDirtyResort = AnimationState::kDirtyResort;
    // The frame range of AddClip that means the whole clip.
    static constexpr int32_t kWholeClipFirstFrame = INT_MIN;
    static constexpr int32_t kWholeClipLastFrame = INT_MAX;

    typedef dynamic_array<AnimationState*> States;

    Animation(MemLabel label, ObjectCreationMode mode);
    ~Animation() override;

    void CleanupBeforeDestroy() override;
    void AfterLoad(int32_t mode) override;
    void Deactivate(int32_t operation) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // The visibility callback registered on the culling renderers.
    void OnRendererEvent(Renderer* renderer, int32_t event);
    void SetVisible(bool visible);
    bool IsVisible() const { return m_Visible; }
    bool IsInUpdateList() const { return m_UpdateNode.IsInList(); }
    const dynamic_array<Renderer*>& GetCullingRenderers() const { return m_CullingRenderers; }

    // The default clip, as scripts get and set it; setting it neither adds a
    // state nor plays.
    AnimationClip* GetClip() const;
    void SetClip(AnimationClip* clip);

    // Clip list and states.
    void EnsureStates();
    // Lookups skip states that wait to be destroyed.
    AnimationState* GetState(const core::string& name);
    int32_t GetStateCount();
    AnimationState* GetStateAtIndex(int32_t index);
    AnimationState* FindStateByClip(const AnimationClip* clip);
    const States& GetStates() const { return m_States; }
    // The clip when it is legacy; otherwise a warning and null.
    AnimationClip* CheckLegacyClip(AnimationClip* clip);
    void AddClip(AnimationClip& clip, const core::string& newName, int32_t firstFrame = kWholeClipFirstFrame,
                 int32_t lastFrame = kWholeClipLastFrame, bool addLoopFrame = false);
    void RemoveClip(AnimationClip& clip);
    void RemoveClip(const ShouldRemoveFunctor& remove);

    // Playing, cross-fading and queueing.
    bool Play(const core::string& name, int32_t playMode);
    bool PlayDefault(int32_t playMode);
    void PlayState(AnimationState& state, int32_t playMode);
    void CrossFadeState(AnimationState& target, int32_t playMode, bool dropQueued, float fadeLength);
    AnimationState* QueueState(AnimationState& state, int32_t queueMode, int32_t playMode, float fadeLength);
    AnimationState* MakeQueuedClone(AnimationState& state);
    void StopAll();
    bool AdvanceQueue();
    const dynamic_array<QueuedPlay>& GetQueue() const { return m_Queue; }

    // The update, binding and sampling. Update answers false when an event
    // handler destroyed the component: the caller must not touch it then.
    bool Update(double now);
    void Sample();
    void RebindCurves();
    void CheckBoundTargets();
    bool GatherActiveStates();
    void ReleaseBindings();
    const dynamic_array<AnimationBoundProperty>& GetBoundProperties() const { return m_BoundProperties; }
    const dynamic_array<Transform*>& GetAffectedTransforms() const { return m_AffectedTransforms; }
    uint32_t GetAnimatedChannels() const { return m_AnimatedChannels; }
    int32_t GetActiveStateCount() const { return m_ActiveStateCount; }
    void ResetActiveStates() { m_ActiveStateCount = 0; }
    void SortStates();

    uint32_t GetDirty() const { return m_Dirty; }
    void ClearDirty(uint32_t bits) { m_Dirty &= ~bits; }
    void AddDirty(uint32_t bits) { m_Dirty |= bits; }
    const dynamic_array<int32_t>& GetOwnedClipCopies() const { return m_OwnedClipCopies; }

    // While a component runs its update, a state that scripts destroy (from
    // an event handler) only leaves the queue and is flagged 0x0040; the end
    // of the update destroys it, so the walk never meets freed states.
    class UpdatingScope
    {
    public:
        explicit UpdatingScope(Animation& animation);
        ~UpdatingScope();
        UpdatingScope(const UpdatingScope&) = delete;
        UpdatingScope& operator=(const UpdatingScope&) = delete;

    private:
        Animation& m_Animation;
        bool m_Previous;
    };
    bool IsUpdating() const { return m_Updating; }
    // Destroys and removes the state at the position, leaving the queue
    // first; while updating it only marks it.
    void DestroyStateAt(size_t index);

    int32_t m_WrapMode;
    bool m_PlayAutomatically;
    bool m_AnimatePhysics;
    int32_t m_CullingType;
    PPtr<AnimationClip> m_Animation;
    dynamic_array<PPtr<AnimationClip>> m_Animations;

private:
    void ApplyAdditiveStates();
    AnimationState* NewState(const core::string& name, AnimationClip* clip, int32_t wrapMode, double now);
    bool HasState(const AnimationState* state) const;
    void RemoveQueuedPlaysOf(const AnimationState* state);
    void DestroyAllStates();
    void DestroyPendingStates();
    void ClearCullingRenderers();
    void CollectCullingRenderers();
    void RecomputeVisibility();
    // The wrap mode of a new state: the clip's, or the component's for 0.
    int32_t WrapModeFor(const AnimationClip& clip) const;

    bool m_Visible;
    bool m_Updating;
    uint32_t m_Dirty;
    dynamic_array<Renderer*> m_CullingRenderers;
    States m_States;
    ListNode<Animation> m_UpdateNode;
    dynamic_array<int32_t> m_OwnedClipCopies;
    dynamic_array<QueuedPlay> m_Queue;
    dynamic_array<AnimationBoundProperty> m_BoundProperties;
    dynamic_array<Transform*> m_AffectedTransforms;
    // Each bound target once, with the ID it had when bound.
    dynamic_array<std::pair<Object*, int32_t>> m_BoundTargets;
    // The object table and its erase count when the targets were last found
    // alive: while neither moved, no target can have gone.
    const ObjectTable* m_TargetsCheckedIn = nullptr;
    uint64_t m_TargetsCheckedAt = 0;
    uint32_t m_AnimatedChannels = 0;
    int32_t m_ActiveStateCount = 0;
    AnimationState* m_ActiveStates[kMaxActiveStates] = {};
};

// The two process-wide update lists: components that animate physics are
// advanced in the fixed step, all others in the update phase.
List<Animation>& GetAnimationUpdateList();
List<Animation>& GetAnimationPhysicsList();

// The component update run when a component becomes visible and joins its
// list, so that it is posed in the same frame. Installed by the update loop;
// null until then, and then a newly visible component waits for its phase.
typedef void (*AnimationUpdateFunction)(Animation& animation, double now);
void SetAnimationUpdateFunction(AnimationUpdateFunction update);
AnimationUpdateFunction GetAnimationUpdateFunction();

// The class's renamed fields; run by the class initialisation.
void RegisterAnimationRenamedFields();

// Advances every component of the physics list inside a fixed step and of
// the update list otherwise; each component of the list when the pass began
// is updated at most once, one linked meanwhile waits for the next pass.
void UpdateAnimationList(double now);
// The two player-loop phases (fixed step and update): UpdateAnimationList
// at the time manager's time while the player loop plays.
void AnimationFixedUpdatePhase();
void AnimationUpdatePhase();
constexpr int32_t kAnimationFixedUpdateSlot = 42;
constexpr int32_t kAnimationUpdateSlot = 65;
