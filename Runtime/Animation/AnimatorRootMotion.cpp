/*
 * Takes an animator's evaluated output to the scene: root motion, transform curves, property
 * curves and the callbacks scripts receive on the way. ComputeRootMotion turns the motion output
 * into world-space deltas and advances the avatar's stored transform, and ApplyRootMotion later
 * moves the root by them or lets scripts do it, so the first must come before the second.
 * WriteBack puts the pose into the transforms and leaves change flags there, which FinishFrame
 * delivers after writing the properties. The steps share the avatar binding's output and memory
 * and the animator's state flags. Script callbacks can destroy the animator, so code that goes on
 * after one looks it up again by instance ID.
 */
#include "Runtime/Animation/AnimatorRootMotion.h"

#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorBehaviourMessages.h"
#include "Runtime/Animation/AnimatorBindings.h"
#include "Runtime/Animation/Kinova/AnimationSetBindings.h"
#include "Runtime/Animation/Kinova/ClipTransforms.h"
#include "Runtime/Animation/Kinova/HumanoidRootMotion.h"
#include "Runtime/Animation/Kinova/Skeleton.h"
#include "Runtime/Animation/StateMachineBehaviourSender.h"
#include "Runtime/Core/Messages/MessageHandler.h"
#include "Runtime/Core/Messages/MessageIdentifiers.h"
#include "Runtime/Core/Messages/RootMotionData.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Core/Transform/TransformSpace.h"
#include "Runtime/Animation/Kinova/ValueArray.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Core/Transform/TransformChangeDispatch.h"
#include "Runtime/Core/Transform/TransformHierarchy.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
// Looks at the first components lanes and no others, so whatever a position or scale carries in w
// cannot reject it. Callers pass 3 for positions and scales, 4 for rotations; more than 4 would
// read past the array.
bool AnimatorFinite(const kinova::math::float4& v, int32_t components)
{
    const float c[4] = {v.x, v.y, v.z, v.w};
    for (int32_t i = 0; i < components; ++i)
        if (!std::isfinite(c[i]))
            return false;
    return true;
}

Vector3f AnimatorToVector(const kinova::math::float4& v)
{
    return Vector3f(v.x, v.y, v.z);
}

Quaternionf AnimatorToQuaternion(const kinova::math::float4& v)
{
    return Quaternionf(v.x, v.y, v.z, v.w);
}

} // namespace

// Null for an ID that is no longer in the table and for one that belongs to another type. Code
// that runs script callbacks keeps the ID and asks here afterwards, because a reference held
// across the callback may no longer be valid.
Animator* FindLiveAnimator(int32_t instanceID)
{
    Object* object = GetObjectTable()->Find(instanceID);
    return object != nullptr && object->Is<Animator>() ? static_cast<Animator*>(object) : nullptr;
}

namespace
{
// A script callback may have destroyed the animator.
bool IsAliveAnimator(int32_t instanceID)
{
    return FindLiveAnimator(instanceID) != nullptr;
}

// An animator without a game object counts as inactive, so FinishFrame leaves it alone.
bool AnimatorIsActive(const Animator& animator)
{
    return animator.GetGameObjectPtr() != nullptr && animator.GetGameObjectPtr()->IsActive();
}

// The change dispatch's system bit of a fixed-step animator.
uint32_t AnimatorChangeBits(const Animator& animator)
{
    return animator.GetUpdateMode() == Animator::kUpdateWithFixedStep ? kAnimatedChange : 0u;
}
} // namespace

namespace
{
#if defined(__SSE2__)
// Lanes of v selected by lanes (a movemask) are finite: v - v is 0 there
// and NaN for an infinity or a NaN.
inline bool AnimatorFiniteLanes(__m128 v, int lanes)
{
    // The compare fills each equal lane with ones and movemask packs the four lanes into bits 0 to
    // 3. For (1, inf, 2, NaN) with lanes 0x7 the differences are 0, NaN, 0, NaN, the mask is 0101,
    // and 0101 & 0111 is not 0111, so the result is false; the NaN in w plays no part.
    return (_mm_movemask_ps(_mm_cmpeq_ps(_mm_sub_ps(v, v), _mm_setzero_ps())) & lanes) == lanes;
}

// Lanes that differ as floats compare (NaN differs, -0 equals 0).
inline bool AnimatorDiffers(__m128 a, __m128 b, int lanes)
{
    return (_mm_movemask_ps(_mm_cmpneq_ps(a, b)) & lanes) != 0;
}

// x, y, z kept, the fourth component +0.
inline __m128 AnimatorWithZeroW(__m128 v)
{
    // _mm_set_epi32 takes the highest lane first, so the leading 0 clears w and the three -1
    // values keep every bit of x, y and z.
    return _mm_and_ps(v, _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1)));
}
#endif

// One transform's element while its bindings are written: the same change
// and interest bits as the marking setters, marked once per element. A
// value that is not finite is not written (false).
struct AnimatorElementWrite
{
    // Set by Begin and valid for that transform until the next Begin; trs points into the
    // hierarchy's own array.
    TransformHierarchy* hierarchy = nullptr;
    int32_t index = 0;
    TransformTRS* trs = nullptr;
    // The systems to tell about the element, gathered by the writes and handed to the subtree in
    // Finish.
    uint32_t mask = 0;
    // The kinds of change seen since the last Finish; 0 means that no value differed.
    uint32_t pending = 0;

    void Begin(Transform* transform)
    {
        // Comes first because the hierarchy pointer, the index and the element address are all
        // read from what it ensures.
        transform->EnsureHierarchy();
        hierarchy = transform->GetHierarchy();
        index = transform->GetHierarchyIndex();
        trs = &hierarchy->localTransforms[index];
    }

    void Finish()
    {
        // Equal values leave no mark, so an animation that holds still does not wake the systems
        // that follow transforms.
        if (pending == 0)
            return;
        // Scale leaves its interest bits to this point. The transform type is computed from the
        // new scale, so this has to follow the store, and systems interested in position, rotation
        // or scale are all told.
        if ((pending & kScaleChanged) != 0)
        {
            ComputeTransformType(*hierarchy, index);
            mask |= hierarchy->systemsInterestedInPosition | hierarchy->systemsInterestedInRotation |
                    hierarchy->systemsInterestedInScale;
        }
        // The system mask goes to the whole subtree, since the descendants' world transforms
        // depend on this element, while the kinds of change are recorded on the element alone.
        MarkSubtreeChanged(*hierarchy, index, mask);
        hierarchy->pendingChangeFlags[index] |= static_cast<uint8_t>(pending);
        // Cleared so that the next transform, which reuses this object, does not inherit the
        // marks.
        mask = 0;
        pending = 0;
    }

    bool Position(const kinova::math::float4& v)
    {
#if defined(__SSE2__)
        // Reads x, y, z and the fourth float in one load, which needs 16-byte alignment of the
        // value and of the element's field.
        const __m128 value = _mm_load_ps(&v.x);
        if (!AnimatorFiniteLanes(value, 0x7))
            return false;
        // Compared before the store, which overwrites the old value.
        if (AnimatorDiffers(_mm_load_ps(&trs->t.x), value, 0x7))
        {
            mask |= hierarchy->systemsInterestedInPosition;
            pending |= kPositionChanged;
        }
        // Stored even when the compare found no difference: going from 0 to -0 changes the bits
        // without marking a change. The fourth float becomes 0, as the padding does in the scalar
        // branch.
        _mm_store_ps(&trs->t.x, AnimatorWithZeroW(value));
#else
        if (!AnimatorFinite(v, 3))
            return false;
        if (trs->t.x != v.x || trs->t.y != v.y || trs->t.z != v.z)
        {
            mask |= hierarchy->systemsInterestedInPosition;
            pending |= kPositionChanged;
        }
        trs->t = Vector3f(v.x, v.y, v.z);
        trs->tPadding = 0.0f;
#endif
        return true;
    }

    bool Rotation(const kinova::math::float4& v)
    {
#if defined(__SSE2__)
        // All four lanes count here, and they are tested before normalising, so a bad component
        // cannot spread into the others.
        if (!AnimatorFiniteLanes(_mm_load_ps(&v.x), 0xf))
            return false;
        // The normalised form is what gets stored, so it is also what gets compared. An input that
        // normalises to the stored rotation is no change.
        const Quaternionf q = NormalizeRotation(Quaternionf(v.x, v.y, v.z, v.w));
        // _mm_set_ps takes the highest lane first; naming w first puts x in lane 0, the order in
        // memory.
        const __m128 value = _mm_set_ps(q.w, q.z, q.y, q.x);
        if (AnimatorDiffers(_mm_load_ps(&trs->q.x), value, 0xf))
        {
            // Systems interested in position are included because turning an element moves its
            // descendants.
            mask |= hierarchy->systemsInterestedInPosition | hierarchy->systemsInterestedInRotation;
            pending |= kRotationChanged;
        }
        _mm_store_ps(&trs->q.x, value);
#else
        if (!AnimatorFinite(v, 4))
            return false;
        const Quaternionf q = NormalizeRotation(Quaternionf(v.x, v.y, v.z, v.w));
        if (trs->q.x != q.x || trs->q.y != q.y || trs->q.z != q.z || trs->q.w != q.w)
        {
            mask |= hierarchy->systemsInterestedInPosition | hierarchy->systemsInterestedInRotation;
            pending |= kRotationChanged;
        }
        trs->q = q;
#endif
        return true;
    }

    bool Scale(const kinova::math::float4& v)
    {
#if defined(__SSE2__)
        const __m128 value = _mm_load_ps(&v.x);
        if (!AnimatorFiniteLanes(value, 0x7))
            return false;
        // No interest bits are added here; Finish adds them once it sees kScaleChanged.
        if (AnimatorDiffers(_mm_load_ps(&trs->s.x), value, 0x7))
            pending |= kScaleChanged;
        _mm_store_ps(&trs->s.x, AnimatorWithZeroW(value));
#else
        if (!AnimatorFinite(v, 3))
            return false;
        if (trs->s.x != v.x || trs->s.y != v.y || trs->s.z != v.z)
            pending |= kScaleChanged;
        trs->s = Vector3f(v.x, v.y, v.z);
        trs->sPadding = 0.0f;
#endif
        return true;
    }
};
} // namespace

// Straight into the hierarchy's elements, one transform's curves together:
// each element is looked up and marked once.
bool WriteTransformValues(const ControllerBindings& bindings, const kinova::ValueArray& values, const Transform* skip)
{
    const kinova::math::float4* positions = values.m_PositionValues.Get();
    const kinova::math::float4* rotations = values.m_QuaternionValues.Get();
    const kinova::math::float4* scales = values.m_ScaleValues.Get();
    // Becomes false at the first rejected value and stays so; the remaining values are still
    // written.
    bool finite = true;
    AnimatorElementWrite element;
    for (int32_t i = 0; i < bindings.transformWriteCount; ++i)
    {
        const TransformElementWrite& write = bindings.transformWrites[i];
        Transform* transform = write.transform;
        // WriteBack passes the animator's own transform as skip, because ApplyRootMotion decides
        // what happens to the root.
        if (transform == nullptr || transform == skip)
            continue;
        element.Begin(transform);
        // A negative index means that the transform has no such curve, and the sign is tested
        // before the cast to unsigned. The write stands left of && so that it runs even after an
        // earlier failure; the other way round, one bad value would stop all later writes.
        if (write.position >= 0 && uint32_t(write.position) < values.m_PositionCount)
            finite = element.Position(positions[write.position]) && finite;
        if (write.rotation >= 0 && uint32_t(write.rotation) < values.m_QuaternionCount)
            finite = element.Rotation(rotations[write.rotation]) && finite;
        if (write.scale >= 0 && uint32_t(write.scale) < values.m_ScaleCount)
            finite = element.Scale(scales[write.scale]) && finite;
        element.Finish();
    }
    return finite;
}

// Binding i takes value i, floats first and object references after them. Targets are notified per
// run of neighbouring changes: changes on A, A, B, A notify A when B comes up, B when A returns,
// and A at the end, three notices for four writes.
void WritePropertyValues(const ControllerBindings& bindings, const kinova::ValueArray& values)
{
    Object* run = nullptr;
    // Called after a write that reported a change. The previous target is notified when a
    // different one arrives, at which point its run of writes is complete.
    auto changed = [&](Object* target)
    {
        if (target == run)
            return;
        if (run != nullptr)
            NotifyAnimatedTarget(*run);
        run = target;
    };
    // Stops at the shorter of the two lists, so a binding without a value is left alone.
    for (int32_t i = 0; i < bindings.floatBindingCount && uint32_t(i) < values.m_FloatCount; ++i)
    {
        const BoundGenericCurve& bound = bindings.floatBindings[i];
        if (bound.kind != kBoundGenericNone && SetBoundFloat(bound, values.m_FloatValues.Get()[i]))
            changed(bound.target);
    }
    // The run is carried over from the floats: if the last changed float and the first changed
    // reference share a target, it gets one notice for both.
    for (int32_t i = 0; i < bindings.objectBindingCount && uint32_t(i) < values.m_IntCount; ++i)
    {
        const BoundGenericCurve& bound = bindings.objectBindings[i];
        if (bound.kind != kBoundGenericNone && SetBoundPPtr(bound, values.m_IntValues.Get()[i]))
            changed(bound.target);
    }
    // The last run has no following target to close it.
    if (run != nullptr)
        NotifyAnimatedTarget(*run);
}

namespace
{
// A humanoid's skeleton pose into its bound transforms from node 1 on: the
// root node is the animator's own transform, moved by root motion.
bool WriteHumanoidPose(const AnimatorAvatarBinding& avatar, const kinova::SkeletonPose* pose)
{
    const AvatarTransformBinding* transforms = avatar.transforms;
    // Having nothing to write counts as success; false is kept for values that were not finite.
    if (pose == nullptr || transforms == nullptr || transforms->nodeTransforms == nullptr)
        return true;
    bool finite = true;
    // The smaller of the pose and the bound nodes, with a negative node count taken as 0: a pose
    // of 60 nodes and a nodeCount of -1 give 0, and the loop does not run.
    const uint32_t count = std::min<uint32_t>(pose->m_Count, uint32_t(std::max(transforms->nodeCount, 0)));
    for (uint32_t i = 1; i < count; ++i)
    {
        Transform* transform = transforms->nodeTransforms[i];
        if (transform == nullptr)
            continue;
        const kinova::math::xform& x = pose->m_X.Get()[i];
        // Both parts are tested before either is written, so a node takes its new position and
        // rotation together or keeps its old ones. The other nodes carry on.
        if (!AnimatorFinite(x.t, 3) || !AnimatorFinite(x.q, 4))
        {
            finite = false;
            continue;
        }
        transform->SetLocalPosition(AnimatorToVector(x.t));
        transform->SetLocalRotation(AnimatorToQuaternion(x.q));
    }
    return finite;
}

// The skeleton pose from the values and the default pose, its node matrices,
// and the exposed transforms from them relative to node 0.
bool WriteReducedHierarchy(Animator& animator, const ControllerBindings& bindings)
{
    AnimatorAvatarBinding& avatar = animator.GetAvatarBinding();
    const kinova::Skeleton* skeleton = avatar.constant->m_AvatarSkeleton.Get();
    kinova::AvatarOutput& output = *avatar.output;
    if (skeleton == nullptr || skeleton->m_Count == 0 || output.m_SkeletonPoseOutput == nullptr ||
        output.m_SkeletonMatrixOutput == nullptr || bindings.valueSet == nullptr || bindings.valueSet->nodeMap == nullptr)
        return true;
    kinova::ValuesToSkeletonPose(skeleton->m_Count, avatar.constant->m_DefaultPose.Get(), output.m_DynamicValuesOutput,
                                 bindings.valueSet->nodeMap, output.m_SkeletonPoseOutput, nullptr, false);
    // Places a non-human skeleton at the avatar's stored transform, which makes the matrices
    // global. The exposed transforms divide node 0 out again, but GetGlobalPose hands out these
    // matrices as they are.
    if (!kinova::IsHumanAvatar(*avatar.constant))
        output.m_SkeletonPoseOutput->m_X.Get()[0] = avatar.memory->m_AvatarX;
    kinova::PoseToMatrixPose(output.m_SkeletonPoseOutput, output.m_SkeletonMatrixOutput);
    // Works in place: afterwards the output holds global matrices and the local ones are gone, so
    // the rotations below are taken from the pose.
    kinova::MatrixPoseLocalToGlobal(skeleton, output.m_SkeletonMatrixOutput, output.m_SkeletonMatrixOutput);
    bool finite = true;
    const kinova::math::xform root = output.m_SkeletonPoseOutput->m_X.Get()[0];
    // The conjugate stands in for the inverse, which holds for a unit quaternion.
    const kinova::math::float4 inverseRoot = kinova::math::conj(root.q);
    const AvatarTransformBinding* exposed = avatar.transforms;
    for (uint32_t i = 0; exposed != nullptr && i < exposed->exposedCount; ++i)
    {
        Transform* transform = exposed->exposed[i].transform;
        const int32_t node = exposed->exposed[i].nodeIndex;
        // A node index outside the skeleton would read beyond the matrix array.
        if (transform == nullptr || node < 0 || uint32_t(node) >= skeleton->m_Count)
            continue;
        const kinova::math::float4x4& g = output.m_SkeletonMatrixOutput->m_X.Get()[node];
        // Brings the node's global position into the space of node 0. With the root at x = 10,
        // unrotated and scaled by 2, a node at x = 14 gives (14 - 10) * 0.5 = 2.
        const kinova::math::float4 position =
            kinova::math::rotate(inverseRoot, g.t - kinova::math::float4(root.t)) * kinova::math::inv(root.s);
        // The rotation is the product of the local rotations down to the node,
        // the scale the lengths of the global matrix's axes.
        const kinova::math::float4 q =
            kinova::math::qmul(inverseRoot, kinova::NodeGlobalRotation(skeleton, output.m_SkeletonPoseOutput, node));
        if (!AnimatorFinite(position, 3) || !AnimatorFinite(q, 4))
        {
            finite = false;
            continue;
        }
        transform->SetLocalPosition(AnimatorToVector(position));
        transform->SetLocalRotation(AnimatorToQuaternion(kinova::math::normalize(q)));
        // The flags run parallel to the exposed list, so i indexes both. Transforms without the
        // flag keep their scale.
        if (bindings.scaleFlags != nullptr && bindings.scaleFlags[i])
        {
            // An x axis of (0, 3, 4) has length 5; under a root scale of 2 the local x scale
            // becomes 2.5.
            const kinova::math::float4 scale(kinova::math::length(g.x), kinova::math::length(g.y),
                                             kinova::math::length(g.z), 0.0f);
            const kinova::math::float4 local = scale * kinova::math::inv(root.s);
            if (AnimatorFinite(local, 3))
                transform->SetLocalScale(AnimatorToVector(local));
        }
    }
    // Tells GetGlobalPose that the pose and matrices are filled in, so that it need not build its
    // own.
    avatar.memory->m_SkeletonPoseOutputReady = true;
    return finite;
}
} // namespace

// Writes the evaluated pose once per pending flag. The result is false when a tested value was not
// finite and was left out, and true when there was nothing to do.
bool WriteBack(Animator& animator)
{
    AnimatorAvatarBinding& avatar = animator.GetAvatarBinding();
    const ControllerBindings* bindings = animator.GetControllerBinding().bindings;
    if (!animator.IsUsable() || avatar.workspace == nullptr || !avatar.workspace->m_WriteBackPending)
        return true;
    // Cleared before the writing, so a second call does nothing until the flag is set again.
    avatar.workspace->m_WriteBackPending = false;
    if (avatar.output->m_DynamicValuesOutput == nullptr)
        return true;
    if (animator.GetHasTransformHierarchy())
    {
        bool finite = true;
        // The skeleton pose goes first, so a transform curve on the same transform has the last
        // word.
        if (kinova::IsHumanAvatar(*avatar.constant))
            finite = WriteHumanoidPose(avatar, avatar.output->m_SkeletonPoseOutput);
        // The call stands left of && and therefore runs even when the humanoid pose had a bad
        // value.
        return WriteTransformValues(*bindings, *avatar.output->m_DynamicValuesOutput, animator.GetTransformPtr()) &&
               finite;
    }
    return WriteReducedHierarchy(animator, *bindings);
}

// Writes the root's own curve values, each one only if its index is bound, within range and
// finite. Callers pass true when something else has charge of position and rotation, which leaves
// just the scale.
void WriteRootValues(Animator& animator, Transform& root, bool skipPositionAndRotation)
{
    const AnimationEvaluationConstant& constant = animator.GetEvaluationConstant();
    const kinova::ValueArray* values = animator.GetAvatarBinding().output->m_DynamicValuesOutput;
    if (values == nullptr)
        return;
    if (!skipPositionAndRotation)
    {
        if (constant.rootPositionIndex != -1 && uint32_t(constant.rootPositionIndex) < values->m_PositionCount)
        {
            const kinova::math::float4& v = values->m_PositionValues.Get()[constant.rootPositionIndex];
            if (AnimatorFinite(v, 3))
                root.SetLocalPosition(AnimatorToVector(v));
        }
        if (constant.rootRotationIndex != -1 && uint32_t(constant.rootRotationIndex) < values->m_QuaternionCount)
        {
            const kinova::math::float4& v = values->m_QuaternionValues.Get()[constant.rootRotationIndex];
            if (AnimatorFinite(v, 4))
                root.SetLocalRotation(AnimatorToQuaternion(v));
        }
    }
    if (constant.rootScaleIndex != -1 && uint32_t(constant.rootScaleIndex) < values->m_ScaleCount)
    {
        const kinova::math::float4& v = values->m_ScaleValues.Get()[constant.rootScaleIndex];
        if (AnimatorFinite(v, 3))
            root.SetLocalScale(AnimatorToVector(v));
    }
    // The subtree is marked with the system bits of the animator's update mode, on top of whatever
    // the setters marked.
    TransformAccess access = root.GetTransformAccess();
    if (access.hierarchy != nullptr)
        MarkSubtreeChanged(*access.hierarchy, int32_t(access.index), AnimatorChangeBits(animator));
}

void ComputeRootMotion(Animator& animator)
{
    AnimatorRootMotion& result = animator.GetRootMotion();
    const AnimationEvaluationConstant& constant = animator.GetEvaluationConstant();
    AnimatorAvatarBinding& avatar = animator.GetAvatarBinding();
    kinova::MotionOutput* motion = avatar.output->m_MotionOutput;
    if ((!constant.hasRootMotion && !constant.isHuman) || motion == nullptr)
    {
        // Without root motion the results stay zero frame after frame: not
        // storing them keeps the animator's lines unwritten by the jobs.
        const AnimatorRootMotion none;
        if (std::memcmp(&result, &none, sizeof(none)) != 0)
            result = none;
        return;
    }
    result = AnimatorRootMotion();
    const float dt = avatar.input->m_DeltaTime;
    motion->m_DeltaTime = dt;
    // The velocities are amounts per step here and become amounts per second: 0.1 over a step of
    // 0.02 gives 0.1 * 50 = 5. A step of 0 uses rate 0, so they become 0 instead of infinite.
    if (!avatar.input->m_VelocitiesAreRates)
    {
        const float rate = dt != 0.0f ? 1.0f / dt : 0.0f;
        motion->m_Velocity = motion->m_Velocity * rate;
        motion->m_AngularVelocity = motion->m_AngularVelocity * rate;
    }
    // Follows the conversion above, so the humanoid pass works on rates.
    if (avatar.workspace != nullptr)
        kinova::ComputeHumanoidRootMotion(*avatar.constant, *avatar.input, *avatar.memory, *avatar.workspace,
                                          *avatar.output);
    // Root motion of a humanoid is in human units.
    const float s = kinova::IsHumanAvatar(*avatar.constant) ? avatar.constant->m_Human->m_RigScale : 1.0f;
    // Scaled in the motion output itself because ApplyRootMotionDelta reads it there below. The
    // velocity in the output stays unscaled; its scale is applied to the results only.
    motion->m_RootDeltaX.t = motion->m_RootDeltaX.t * s;
    const kinova::math::xform& x = avatar.memory->m_AvatarX;
    const kinova::math::float4 scale(s * x.s.x, s * x.s.y, s * x.s.z, 0.0f);
    // Scale is applied in the avatar's own axes and the rotation follows. A motion of (0, 0, 1)
    // with scale 2 on an avatar turned 90 degrees about y becomes (0, 0, 2) and then (2, 0, 0).
    const kinova::math::float4 delta =
        kinova::math::rotate(x.q, scale * kinova::PositionDeltaFromVelocity(*motion));
    const kinova::math::float4 velocity = kinova::math::rotate(x.q, scale * motion->m_Velocity);
    // Rotated but not scaled, since the size of the avatar does not alter how fast it turns.
    const kinova::math::float4 angular = kinova::math::rotate(x.q, motion->m_AngularVelocity);
    result.deltaPosition = AnimatorToVector(delta);
    result.velocity = AnimatorToVector(velocity);
    result.angularVelocity = AnimatorToVector(angular);
    // Has to come last: x refers to this same transform, and moving it earlier would rotate the
    // results by the new orientation instead of the one the step began with.
    kinova::ApplyRootMotionDelta(*avatar.constant, *motion, avatar.memory->m_AvatarX);
}

// Turns a world transform into the element's local one and stores it if it differs. The result
// says whether anything was written, so the caller can leave out the change notice.
bool WriteRootTransform(const TransformAccess& access, const kinova::math::xform& x)
{
    TransformHierarchy& hierarchy = *access.hierarchy;
    Vector3f position = AnimatorToVector(x.t);
    Quaternionf rotation = AnimatorToQuaternion(x.q);
    // -1 marks an element without a parent, whose world and local transforms are the same.
    const int32_t parent = hierarchy.parentIndices[access.index];
    if (parent != -1)
        TransformHierarchy::InverseTransformPositionAndRotation(hierarchy, parent, position, rotation);
    rotation = NormalizeRotation(rotation);
    Transform* transform = hierarchy.transforms[access.index];
    TransformTRS& trs = hierarchy.localTransforms[access.index];
    if (trs.t == position && trs.q == rotation)
        return false;
    transform->SetLocalPosition(position);
    transform->SetLocalRotation(rotation);
    return true;
}

namespace
{
// Offers the motion to a built-in receiver first and moves the transform itself if none takes it.
// It works only while ApplyRootMotion has its state flag set.
void ApplyBuiltinRootMotion(Animator& animator)
{
    if ((animator.GetStateFlags() & Animator::kApplyingRootMotion) == 0 || !animator.IsUsable())
        return;
    AnimatorAvatarBinding& avatar = animator.GetAvatarBinding();
    const AnimatorRootMotion& rootMotion = animator.GetRootMotion();
    RootMotionData data;
    data.deltaPosition = rootMotion.deltaPosition;
    data.rotation = NormalizeRotation(AnimatorToQuaternion(avatar.memory->m_AvatarX.q));
    data.gravityWeight = avatar.output->m_MotionOutput != nullptr ? avatar.output->m_MotionOutput->m_GravityWeight : 0.0f;
    data.consumed = false;
    const int32_t id = animator.GetInstanceID();
    MessageData message;
    // The receiver gets a pointer to a local, through which it can set consumed; the pointer is
    // good only during the message.
    message.SetData(&data, &TypeRecords::RootMotionData);
    animator.SendMessage(kOnAnimatorMoveBuiltin, message);
    // The message may have destroyed the animator, so rootMotion and avatar, which refer into it,
    // are not used again before this test.
    if (data.consumed || !IsAliveAnimator(id))
        return;
    const Vector3f zero(0.0f, 0.0f, 0.0f);
    // With no motion the root stays where it is, even if it differs from the stored avatar
    // transform.
    if (rootMotion.velocity == zero && rootMotion.angularVelocity == zero)
        return;
    Transform* root = animator.GetTransformPtr();
    if (root != nullptr && WriteRootTransform(root->GetTransformAccess(), avatar.memory->m_AvatarX))
        root->NotifyChanged(kPositionChanged | kRotationChanged);
}
} // namespace

// Settles who moves the root this frame. Script handlers run first, then root curves or the
// built-in motion, and finally the root's plain curve values if nothing above has written them.
// Each callback is followed by a check that the animator still exists.
void ApplyRootMotion(Animator& animator)
{
    if (!animator.IsUsable())
        return;
    const int32_t id = animator.GetInstanceID();
    // Alive while no object has left the table since the start.
    const uint64_t erased = GetObjectTable()->GetEraseCount();
    // While the erase count stands still nothing can have been destroyed, and the table lookup is
    // saved.
    auto alive = [&]() { return GetObjectTable()->GetEraseCount() == erased || IsAliveAnimator(id); };
    animator.SetStateFlag(Animator::kApplyingRootMotion, true);
    bool scriptMoved = false;
    if (GameObject* gameObject = animator.GetGameObjectPtr())
        if (gameObject->WillHandleMessage(kOnAnimatorMove))
        {
            MessageData none;
            animator.SendMessage(kOnAnimatorMove, none);
            // Having a handler is enough: the built-in motion stays out whatever the handler did.
            scriptMoved = true;
        }
    if (!alive())
        return;
    {
        // Adds bit 1 for the duration of the behaviour messages. The previous value is put back
        // instead of clearing the bit, so restrictions set by an outer caller survive.
        const uint32_t previous = SetCallbackRestrictionFlags(GetCallbackRestrictionFlags() | 1u);
        if (SendBehaviourMessages(animator, kOnStateMoveMessage))
            scriptMoved = true;
        SetCallbackRestrictionFlags(previous);
    }
    if (!alive())
        return;
    // Fetched after the callbacks, which may have changed the animator's state.
    Transform* root = animator.GetTransformPtr();
    const AnimationEvaluationConstant& constant = animator.GetEvaluationConstant();
    bool rootWritten = false;
    if (animator.IsUsable() && root != nullptr)
    {
        const kinova::MotionOutput* motion = animator.GetAvatarBinding().output->m_MotionOutput;
        // The animation set is looked at only when it can decide.
        const auto rootCurves = [&]()
        {
            const kinova::AnimationSetBindings* set = animator.GetControllerBinding().setOwner.set;
            return set != nullptr && set->animationSet != nullptr && set->animationSet->hasRootCurves;
        };
        if (constant.inputsFlagged && (constant.isHuman || (motion != nullptr && rootCurves())))
        {
            root->SetLocalPosition(AnimatorToVector(motion->m_MotionX.t));
            root->SetLocalRotation(NormalizeRotation(AnimatorToQuaternion(motion->m_MotionX.q)));
            WriteRootValues(animator, *root, true);
            rootWritten = true;
        }
        else if (!scriptMoved && animator.GetApplyRootMotion())
            ApplyBuiltinRootMotion(animator);
    }
    // The built-in motion sends a message of its own, so the check is needed again.
    if (!alive())
        return;
    if (animator.IsUsable() && !rootWritten && root != nullptr)
    {
        const ControllerBindings& bindings = *animator.GetControllerBinding().bindings;
        // With root motion on, position and rotation belong to it or to the script, and the curves
        // supply just the scale. With it off, the root is animated like the other transforms;
        // WriteBack passed it over for this moment.
        if (animator.GetApplyRootMotion())
        {
            if (bindings.rootScaleIndex != -1)
                WriteRootValues(animator, *root, true);
        }
        else if (bindings.rootPositionIndex != -1 || bindings.rootRotationIndex != -1 || bindings.rootScaleIndex != -1)
            WriteRootValues(animator, *root, false);
    }
    animator.SetStateFlag(Animator::kApplyingRootMotion, false);
}

// True when ApplyRootMotion would have no callback to send and nothing to write. The tests follow
// its branches one by one, so work added there needs its condition here too.
bool ApplyRootMotionIsIdle(const Animator& animator)
{
    if (!animator.IsUsable())
        return true;
    if (animator.GetApplyRootMotion() || animator.HasStateMachineBehaviours())
        return false;
    if (const GameObject* gameObject = animator.GetGameObjectPtr())
    {
        // Asks by component type whether the move message is supported, without sending anything.
        const MessageHandler& handler = GetMessageHandler();
        for (const GameObject::ComponentPair& pair : gameObject->GetComponentContainer())
            if (pair.component != nullptr &&
                handler.IsMessageSupported(uint32_t(pair.typeIndex), kOnAnimatorMove.messageID))
                return false;
    }
    if (animator.GetTransformPtr() == nullptr)
        return true;
    const AnimationEvaluationConstant& constant = animator.GetEvaluationConstant();
    if (constant.inputsFlagged && constant.isHuman)
        return false;
    if (constant.inputsFlagged && animator.GetAvatarBinding().output->m_MotionOutput != nullptr)
    {
        const kinova::AnimationSetBindings* set = animator.GetControllerBinding().setOwner.set;
        if (set != nullptr && set->animationSet != nullptr && set->animationSet->hasRootCurves)
            return false;
    }
    const ControllerBindings& bindings = *animator.GetControllerBinding().bindings;
    // Root motion is off at this point, so one bound root curve is enough to make ApplyRootMotion
    // write.
    return bindings.rootPositionIndex == -1 && bindings.rootRotationIndex == -1 && bindings.rootScaleIndex == -1;
}

// Sends the IK callback for one layer to the game object's components, then to the state machine
// behaviours. The state flag is up throughout and is lowered only on an animator that still
// exists.
void SendAnimatorIK(Animator& animator, int32_t layer)
{
    if (!animator.IsUsable())
        return;
    const int32_t id = animator.GetInstanceID();
    animator.SetStateFlag(Animator::kSendingIK, true);
    if (GameObject* gameObject = animator.GetGameObjectPtr())
        if (gameObject->WillHandleMessage(kOnAnimatorIK))
        {
            MessageData message;
            message.SetData<int32_t>(layer, &TypeRecords::Int);
            animator.SendMessage(kOnAnimatorIK, message);
        }
    if (IsAliveAnimator(id))
    {
        const uint32_t previous = SetCallbackRestrictionFlags(GetCallbackRestrictionFlags() | 1u);
        SendBehaviourMessages(animator, kOnStateIKMessage);
        SetCallbackRestrictionFlags(previous);
    }
    if (IsAliveAnimator(id))
        animator.SetStateFlag(Animator::kSendingIK, false);
}

// Drops the subtree's pending change flags if no element in it receives change messages. All
// receivers are looked for before the first flag is cleared, so false leaves the flags intact for
// an ordinary flush.
bool ClearPendingChangesWithoutReceivers(const TransformAccess& access)
{
    if (access.hierarchy == nullptr)
        return false;
    TransformHierarchy& hierarchy = *access.hierarchy;
    const int32_t first = int32_t(access.index);
    // The walk starts at the element itself and follows nextIndices for this many steps, so the
    // count includes it.
    const uint32_t count = hierarchy.deepChildCount[first];
    // Mostly no element of the hierarchy receives them: a few words say so.
    bool anyReceiver = false;
    // One bit per element, rounded up to whole words: a capacity of 32 gives 63 / 32 = 1 word, 33
    // gives 64 / 32 = 2.
    for (uint32_t word = 0; word < (hierarchy.capacity + 31) / 32 && !anyReceiver; ++word)
        anyReceiver = hierarchy.changedMessageReceivers[word] != 0;
    int32_t element = first;
    for (uint32_t n = 0; n < count && anyReceiver; ++n, element = hierarchy.nextIndices[element])
        if (hierarchy.IsChangedMessageReceiver(element))
            return false;
    element = first;
    // Tested before writing, so elements without a flag are read but not written.
    for (uint32_t n = 0; n < count; ++n, element = hierarchy.nextIndices[element])
        if (hierarchy.pendingChangeFlags[element] != 0)
            hierarchy.pendingChangeFlags[element] = 0;
    return true;
}

// Ends the animator's frame by writing its properties and passing on the transform changes. A
// non-null flushed stands for a subtree whose pending flags are already cleared, which then needs
// marking and queueing but no change messages.
void FinishFrame(Animator& animator, float deltaTime, const TransformAccess* flushed)
{
    if (!AnimatorIsActive(animator))
        return;
    animator.SetStateFlag(Animator::kWritingBack, true);
    if (animator.IsUsable())
    {
        AnimatorAvatarBinding& avatar = animator.GetAvatarBinding();
        if (avatar.output->m_DynamicValuesOutput != nullptr)
            WritePropertyValues(*animator.GetControllerBinding().bindings, *avatar.output->m_DynamicValuesOutput);
        if (flushed != nullptr)
        {
            // Nothing has run since the job that cleared the subtree: the
            // access is still the transform's.
            MarkSubtreeChanged(*flushed->hierarchy, int32_t(flushed->index), AnimatorChangeBits(animator));
            if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
                dispatch->QueueHierarchy(*flushed->hierarchy);
        }
        else if (Transform* transform = animator.GetTransformPtr())
        {
            TransformAccess access = transform->GetTransformAccess();
            if (access.hierarchy != nullptr)
                MarkSubtreeChanged(*access.hierarchy, int32_t(access.index), AnimatorChangeBits(animator));
            // The write-back only marked what it wrote: the hierarchy is
            // queued for the systems that follow transforms (renderers
            // among them) and the change messages are sent, here on the
            // main thread.
            transform->FlushPendingChanges(0);
        }
        // Cleared once: the line is not written again after the first frame.
        if (avatar.memory->m_FirstEval)
            kinova::ClearAvatarFirstEval(*avatar.memory, deltaTime);
    }
    animator.SetStateFlag(Animator::kWritingBack, false);
}

void WriteDefaultValues(Animator& animator)
{
    const ControllerBindings* bindings = animator.GetControllerBinding().bindings;
    AnimatorAvatarBinding& avatar = animator.GetAvatarBinding();
    if (bindings == nullptr || avatar.transforms == nullptr || bindings->valueSet == nullptr)
        return;
    if (avatar.output->m_DynamicValuesOutput != nullptr)
        WritePropertyValues(*bindings, *avatar.output->m_DynamicValuesOutput);
    if (kinova::IsHumanAvatar(*avatar.constant))
        WriteHumanoidPose(avatar, avatar.transforms->bindPose);
    // With root motion on, the animator's own transform is left out, so that restoring the
    // defaults does not move the object back; otherwise null lets every bound transform be
    // written.
    if (bindings->valueSet->defaultValues != nullptr)
        WriteTransformValues(*bindings, *bindings->valueSet->defaultValues,
                             animator.GetApplyRootMotion() ? animator.GetTransformPtr() : nullptr);
}

// Gives the skeleton's global matrices and one node's global rotation. If temporary is set, the
// matrices were built for this call and the caller has to hand them to ReleaseGlobalPose;
// otherwise they belong to the avatar's output and change with it.
AnimatorGlobalPose GetGlobalPose(Animator& animator, int32_t node)
{
    AnimatorGlobalPose result;
    AnimatorAvatarBinding& avatar = animator.GetAvatarBinding();
    if (!avatar.built || avatar.output == nullptr || avatar.output->m_SkeletonMatrixOutput == nullptr)
        return result;
    const kinova::Skeleton* skeleton = avatar.constant->m_AvatarSkeleton.Get();
    if (skeleton == nullptr || node < 0 || uint32_t(node) >= skeleton->m_Count)
        return result;
    kinova::math::float4 q;
    // Uses the pose of the last write-back if there is one; the other branch builds the default
    // pose at the avatar's current transform.
    if (avatar.memory->m_SkeletonPoseOutputReady && avatar.output->m_SkeletonPoseOutput != nullptr)
    {
        result.matrices = avatar.output->m_SkeletonMatrixOutput;
        q = kinova::NodeGlobalRotation(skeleton, avatar.output->m_SkeletonPoseOutput, node);
    }
    else
    {
        kinova::memory::KinovaAllocator temp(kMemTempJobAlloc);
        kinova::SkeletonPose* local = kinova::CreateSkeletonPose(skeleton, temp);
        kinova::SkeletonMatrixPose* matrices = kinova::CreateSkeletonMatrixPose(skeleton, temp);
        // Either allocation may have failed alone, so both pointers go to the destroy calls.
        if (local == nullptr || matrices == nullptr)
        {
            kinova::DestroySkeletonPose(local, temp);
            kinova::DestroySkeletonMatrixPose(matrices, temp);
            return result;
        }
        kinova::PoseCopy(avatar.constant->m_DefaultPose.Get(), local);
        local->m_X.Get()[0] = avatar.memory->m_AvatarX;
        kinova::PoseToMatrixPose(local, matrices);
        kinova::MatrixPoseLocalToGlobal(skeleton, matrices, matrices);
        // Read from the local pose and therefore before it is destroyed; the matrices outlive it
        // and pass to the caller.
        q = kinova::NodeGlobalRotation(skeleton, local, node);
        kinova::DestroySkeletonPose(local, temp);
        result.matrices = matrices;
        result.temporary = matrices;
    }
    result.rotation[0] = q.x, result.rotation[1] = q.y, result.rotation[2] = q.z, result.rotation[3] = q.w;
    return result;
}

// Uses the same memory label that GetGlobalPose allocated with, which has to stay the same in both
// places.
void ReleaseGlobalPose(kinova::SkeletonMatrixPose* temporary)
{
    kinova::memory::KinovaAllocator temp(kMemTempJobAlloc);
    kinova::DestroySkeletonMatrixPose(temporary, temp);
}
