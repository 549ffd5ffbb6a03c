/*
 * Connects an animator's avatar and animation curves to the transforms and properties of its
 * hierarchy and prepares the buffers that evaluation uses. The avatar binding is built first; the
 * controller binding needs it, and then gathers clips into a curve set, resolves curves to
 * targets, reads current values as defaults and refreshes the evaluation constant. Curves,
 * skeleton nodes and transforms are matched by the CRC of their paths or names. The bindings hold
 * plain object pointers, so bound objects carry a callback that clears those pointers on
 * destruction, and teardown removes the callbacks before freeing the records.
 */
#include "Runtime/Animation/AnimatorBindings.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/Kinova/AnimationSetBindings.h"
#include "Runtime/Animation/Kinova/NameHash.h"
#include "Runtime/Animation/Kinova/ValueArray.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Object.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Director/PlayableOutput.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

namespace
{
constexpr int32_t kObjectDestroyedEvent = 2;
// Largest difference per component at which a stored constant still counts as equal to the current
// value. The same figure serves positions, scales, quaternion components and Euler angles in
// degrees.
constexpr float kConstantCurveTolerance = 1e-5f;
constexpr float kRadiansToDegrees = 57.295776f;

kinova::math::float4 AnimatorBindingsToFloat4(const Vector3f& v)
{
    return kinova::math::float4(v.x, v.y, v.z, 0.0f);
}

kinova::math::float4 AnimatorBindingsToFloat4(const Quaternionf& q)
{
    return kinova::math::float4(q.x, q.y, q.z, q.w);
}

// Records a transform before its children, depth first. The running CRC in state is what a child's
// name extends, while hash is the finished value that gets compared and stored; for a child it is
// the inverted state. A transform that matches no ID is recorded too, with its node index left as
// constructed.
void AnimatorCollectPaths(Transform& transform, uint32_t state, uint32_t hash, const kinova::AvatarConstant* constant,
                          AnimatorPathMode mode, dynamic_array<AnimatorTransformPath>& paths)
{
    AnimatorTransformPath path;
    path.pathHash = hash;
    path.transform = &transform;
    if (constant != nullptr)
    {
        // The mode decides what nodeIndex means: an index into the avatar skeleton here, an index
        // into the name ID array in the other branch. The two must not be mixed.
        if (mode == kPathsSkeleton)
        {
            const kinova::Skeleton* skeleton = constant->m_AvatarSkeleton.Get();
            for (uint32_t i = 0; skeleton != nullptr && i < skeleton->m_Count; ++i)
                if (skeleton->m_ID.Get()[i] == hash)
                {
                    path.nodeIndex = int32_t(i);
                    break;
                }
        }
        else
        {
            const kinova::BlobArray<uint32_t>& ids = constant->m_SkeletonNameIDArray;
            for (uint32_t i = 0; i < ids.size(); ++i)
                if (ids.begin()[i] == hash)
                {
                    path.nodeIndex = int32_t(i);
                    break;
                }
        }
    }
    paths.push_back(path);
    for (size_t c = 0; c < transform.GetChildrenCount(); ++c)
    {
        Transform& child = transform.GetChild(c);
        // Extending the parent's state avoids hashing the whole path again at each level.
        const uint32_t childState = AppendPathCrc(state, child.GetName());
        AnimatorCollectPaths(child, childState, ~childState, constant, mode, paths);
    }
}

// Siblings of the same name have the same hash, and the first in the list wins, which is the first
// in depth-first order for a collected list.
Transform* AnimatorFindPath(const dynamic_array<AnimatorTransformPath>& paths, uint32_t hash)
{
    for (const AnimatorTransformPath& path : paths)
        if (path.pathHash == hash)
            return path.transform;
    return nullptr;
}

const AnimatorTransformPath* AnimatorFindPathRecord(const dynamic_array<AnimatorTransformPath>& paths, uint32_t hash)
{
    for (const AnimatorTransformPath& path : paths)
        if (path.pathHash == hash)
            return &path;
    return nullptr;
}

void AnimatorCollectDepthFirst(Transform& transform, dynamic_array<Transform*>& out)
{
    out.push_back(&transform);
    for (size_t c = 0; c < transform.GetChildrenCount(); ++c)
        AnimatorCollectDepthFirst(transform.GetChild(c), out);
}

// Clears the destroyed transform wherever the binding holds it. Entries are emptied and not
// removed, so node indices and counts stay as they were.
void OnBoundTransformEvent(void* userData, Object* sender, int32_t event)
{
    if (event != kObjectDestroyedEvent)
        return;
    AvatarTransformBinding& binding = *static_cast<AvatarTransformBinding*>(userData);
    for (int32_t i = 0; i < binding.nodeCount; ++i)
        if (binding.nodeTransforms[i] == sender)
            binding.nodeTransforms[i] = nullptr;
    for (uint32_t i = 0; i < binding.exposedCount; ++i)
        if (binding.exposed[i].transform == sender)
            binding.exposed[i].transform = nullptr;
}

void OnBoundTargetEvent(void* userData, Object* sender, int32_t event)
{
    if (event != kObjectDestroyedEvent)
        return;
    ControllerBindings& bindings = *static_cast<ControllerBindings*>(userData);
    // A transform curve loses only its pointer and keeps its kind, because ReadDefaultValues finds
    // the value slots by counting kinds, including those of curves without a transform. Float and
    // object curves are reset whole, as their slot is simply their array index.
    for (int32_t i = 0; i < bindings.transformBindingCount; ++i)
        if (bindings.transformBindings[i].transform == sender)
            bindings.transformBindings[i].transform = nullptr;
    for (int32_t i = 0; i < bindings.transformWriteCount; ++i)
        if (bindings.transformWrites[i].transform == sender)
            bindings.transformWrites[i].transform = nullptr;
    for (int32_t i = 0; i < bindings.floatBindingCount; ++i)
        if (bindings.floatBindings[i].target == sender)
            bindings.floatBindings[i] = BoundGenericCurve();
    for (int32_t i = 0; i < bindings.objectBindingCount; ++i)
        if (bindings.objectBindings[i].target == sender)
            bindings.objectBindings[i] = BoundGenericCurve();
}

// Each distinct target once.
void AnimatorForEachTarget(ControllerBindings& bindings, void (*action)(Object*, void*))
{
    // A transform with position, rotation and scale curves appears three times in the bindings but
    // must get one callback, and lose one on teardown. The write entries need no visit, since
    // their transforms are taken from the transform bindings.
    dynamic_array<Object*> seen(kMemTempAlloc);
    auto visit = [&](Object* object)
    {
        if (object == nullptr || std::find(seen.begin(), seen.end(), object) != seen.end())
            return;
        seen.push_back(object);
        action(object, &bindings);
    };
    for (int32_t i = 0; i < bindings.transformBindingCount; ++i)
        visit(bindings.transformBindings[i].transform);
    for (int32_t i = 0; i < bindings.floatBindingCount; ++i)
        visit(bindings.floatBindings[i].target);
    for (int32_t i = 0; i < bindings.objectBindingCount; ++i)
        visit(bindings.objectBindings[i].target);
}

void AnimatorRegisterTarget(Object* object, void* bindings)
{
    AddObjectEventCallback(object, &OnBoundTargetEvent, bindings);
}

void AnimatorUnregisterTarget(Object* object, void* bindings)
{
    RemoveObjectEventCallback(object, &OnBoundTargetEvent, bindings);
}

// Takes an array from the allocator and constructs its elements in place. A count of zero and a
// failed allocation both give null. No destructor is run for the elements later; the memory goes
// with the block they were carved from.
template <class T> T* AnimatorCarve(kinova::memory::Allocator& allocator, int64_t count)
{
    if (count <= 0)
        return nullptr;
    void* block = allocator.Allocate(sizeof(T) * size_t(count), 8);
    if (block == nullptr)
        return nullptr;
    T* items = static_cast<T*>(block);
    for (int64_t i = 0; i < count; ++i)
        new (items + i) T();
    return items;
}

// Room to reserve for one carved array: its bytes rounded up to a multiple of 8, plus 8 spare.
// Three elements of 12 bytes take 36, rounded to 40, so 48 are reserved. An empty array reserves
// nothing, as AnimatorCarve then allocates nothing.
size_t AnimatorCarveSize(size_t elementSize, int64_t count)
{
    return count <= 0 ? 0 : ((elementSize * size_t(count) + 7) & ~size_t(7)) + 8;
}

// Has the form that the owner record's function pointer needs, so whoever releases the set does
// not have to know how it was made.
void FreeOwnedAnimationSet(kinova::AnimationSetBindings* set, kinova::memory::Allocator& allocator)
{
    kinova::DestroyAnimationSetBindings(set, allocator);
}

Transform* AnimatorTransformOf(Animator& animator)
{
    return animator.GetGameObjectPtr() != nullptr ? animator.GetTransformPtr() : nullptr;
}
} // namespace

void CollectTransformPaths(Transform& root, const kinova::AvatarConstant* constant, AnimatorPathMode mode,
                           dynamic_array<AnimatorTransformPath>& paths)
{
    // Earlier contents are dropped. The root is given hash 0, so a curve whose path is 0 finds the
    // root itself.
    paths.clear();
    AnimatorCollectPaths(root, kEmptyPathCrc, 0, constant, mode, paths);
}

// Counts the skeleton nodes below the given node that have a transform at the same path below the
// given transform. It descends only through matched children, so a missing transform also loses
// the nodes beneath it. The transform's own name is never compared.
int32_t MatchSkeleton(Transform& transform, const kinova::Skeleton& skeleton, int32_t node, uint32_t pathState)
{
    int32_t count = 0;
    int32_t matchedSiblings = 0;
    const size_t childCount = transform.GetChildrenCount();
    for (uint32_t j = 0; j < skeleton.m_Count; ++j)
    {
        // The second test skips a node that names itself as parent, which would otherwise recurse
        // without end.
        if (skeleton.m_Node.Get()[j].parentIndex != node || int32_t(j) == node)
            continue;
        const uint32_t id = skeleton.m_ID.Get()[j];
        for (size_t k = 0; k < childCount; ++k)
        {
            // The search starts after as many children as have matched so far and wraps around, so
            // children in skeleton order are found at the first try. With three children and two
            // matches it tries 2, 0, 1. Without children the loop does not run, and the remainder
            // by zero is never taken.
            Transform& child = transform.GetChild((size_t(matchedSiblings) + k) % childCount);
            const uint32_t childState = AppendPathCrc(pathState, child.GetName());
            if (~childState != id)
                continue;
            ++matchedSiblings;
            count += 1 + MatchSkeleton(child, skeleton, int32_t(j), childState);
            break;
        }
    }
    return count;
}

// Finds the transform at or below start whose surroundings best fit the avatar. A later candidate
// must score strictly higher, so a tie goes to the earlier one in depth-first order. Without a
// skeleton, or when nothing matches, the answer is start itself.
Transform* FindAvatarRoot(Transform& start, const kinova::AvatarConstant* constant, bool hasTransformHierarchy)
{
    const kinova::Skeleton* skeleton = constant != nullptr ? constant->m_AvatarSkeleton.Get() : nullptr;
    if (skeleton == nullptr || skeleton->m_Count == 0)
        return &start;
    dynamic_array<Transform*> candidates(kMemTempAlloc);
    AnimatorCollectDepthFirst(start, candidates);
    Transform* best = nullptr;
    int32_t bestScore = 0;
    for (size_t i = 0; i < candidates.size(); ++i)
    {
        // In depth-first order a candidate's descendants all come after it, so the candidates left
        // limit how much can still match. With 10 candidates and a best score of 4, the search
        // ends at i = 6, where 4 are left.
        if (bestScore > 0 && size_t(bestScore) >= candidates.size() - i)
            break;
        Transform& candidate = *candidates[i];
        int32_t score = 0;
        // With the full hierarchy, whole paths are matched from skeleton node 0. In the reduced
        // one the intermediate transforms need not exist, so only the names of direct children are
        // compared with the name IDs.
        if (hasTransformHierarchy)
            score = MatchSkeleton(candidate, *skeleton, 0, kEmptyPathCrc);
        else
        {
            const kinova::BlobArray<uint32_t>& ids = constant->m_SkeletonNameIDArray;
            for (size_t c = 0; c < candidate.GetChildrenCount(); ++c)
            {
                const uint32_t hash = ComputeCrc32(candidate.GetChild(c).GetName());
                for (uint32_t n = 0; n < ids.size(); ++n)
                    if (ids.begin()[n] == hash)
                        ++score;
            }
        }
        if (score > bestScore)
        {
            bestScore = score;
            best = &candidate;
        }
    }
    return best != nullptr ? best : &start;
}

Transform* FindAvatarRoot(Animator& animator)
{
    Transform* start = AnimatorTransformOf(animator);
    if (start == nullptr)
        return nullptr;
    return FindAvatarRoot(*start, animator.GetAvatarBinding().constant, animator.GetHasTransformHierarchy());
}

// Pairs skeleton nodes with transforms, but only those a human avatar needs. For any other avatar
// no node is wanted, so the transforms stay null and no callback is added; curves reach their
// transforms through CreateControllerBindings instead. The result is freed with
// DestroyAvatarTransformBinding.
AvatarTransformBinding* BindAvatarTransforms(Transform& root, const kinova::AvatarConstant& constant,
                                             kinova::memory::Allocator& allocator)
{
    AvatarTransformBinding* binding = kinova::memory::NewRecord<AvatarTransformBinding>(allocator, 8);
    if (binding == nullptr)
        return nullptr;
    const kinova::Skeleton* skeleton = constant.m_AvatarSkeleton.Get();
    binding->rootObjectID = root.GetGameObjectPtr() != nullptr ? root.GetGameObjectPtr()->GetInstanceID() : 0;
    binding->nodeCount = skeleton != nullptr ? int32_t(skeleton->m_Count) : 0;
    // An avatar without skeleton nodes still gets a record, only an empty one. Null means that the
    // record could not be allocated.
    if (binding->nodeCount == 0)
        return binding;
    binding->nodeTransforms = kinova::memory::NewZeroedArray<Transform*>(uint32_t(binding->nodeCount), allocator);
    binding->bindPose = kinova::CreateSkeletonPose(skeleton, allocator);

    dynamic_array<AnimatorTransformPath> paths(kMemTempAlloc);
    CollectTransformPaths(root, &constant, kPathsSkeleton, paths);
    dynamic_array<bool> wanted(kMemTempAlloc);
    wanted.resize(size_t(binding->nodeCount));
    std::fill(wanted.begin(), wanted.end(), false);
    if (kinova::IsHumanAvatar(constant))
    {
        // Entries outside the skeleton's range, such as negative ones, are passed over.
        const kinova::BlobArray<int32_t>& human = constant.m_HumanSkeletonIndices;
        for (uint32_t h = 0; h < human.size(); ++h)
            if (human.begin()[h] >= 0 && human.begin()[h] < binding->nodeCount)
                wanted[size_t(human.begin()[h])] = true;
        // Also marks the first human node's ancestors, so that the chain up to the skeleton's root
        // is bound. If node 3 has parent 1, node 1 has parent 0 and node 0 has parent -1, then 3,
        // 1 and 0 are marked. An empty index array starts at -1 and marks nothing.
        for (int32_t n = human.size() > 0 ? human.begin()[0] : -1; n >= 0 && n < binding->nodeCount;
             n = skeleton->m_Node.Get()[n].parentIndex)
            wanted[size_t(n)] = true;
    }
    for (const AnimatorTransformPath& path : paths)
    {
        // The index is tested for being negative before it is used. Of several transforms with the
        // same path, the first keeps the node.
        if (path.nodeIndex < 0 || !wanted[size_t(path.nodeIndex)] || binding->nodeTransforms[path.nodeIndex] != nullptr)
            continue;
        binding->nodeTransforms[path.nodeIndex] = path.transform;
        binding->boundMask = 3;
    }
    for (int32_t n = 0; n < binding->nodeCount; ++n)
    {
        Transform* transform = binding->nodeTransforms[n];
        if (transform == nullptr)
            continue;
        if (binding->bindPose != nullptr)
        {
            // Takes the position and rotation the transform has at binding time. The scale stays
            // as the pose was created.
            kinova::math::xform& x = binding->bindPose->m_X.Get()[n];
            x.t = AnimatorBindingsToFloat4(transform->GetLocalPosition());
            x.q = AnimatorBindingsToFloat4(transform->GetLocalRotation());
        }
        // The binding is the callback's user data, so it must stay at this address until
        // DestroyAvatarTransformBinding has removed the callback.
        if (!HasObjectEventCallback(transform, &OnBoundTransformEvent, binding))
            AddObjectEventCallback(transform, &OnBoundTransformEvent, binding);
    }
    return binding;
}

// Counterpart of BindAvatarTransforms for the reduced hierarchy. It keeps the root's direct
// children whose path hash is among the avatar's name IDs; deeper transforms are collected but
// left out.
AvatarTransformBinding* BindExposedTransforms(Transform& root, const kinova::AvatarConstant& constant,
                                              kinova::memory::Allocator& allocator)
{
    AvatarTransformBinding* binding = kinova::memory::NewRecord<AvatarTransformBinding>(allocator, 8);
    if (binding == nullptr)
        return nullptr;
    binding->rootObjectID = root.GetGameObjectPtr() != nullptr ? root.GetGameObjectPtr()->GetInstanceID() : 0;
    dynamic_array<AnimatorTransformPath> paths(kMemTempAlloc);
    CollectTransformPaths(root, &constant, kPathsExposed, paths);
    dynamic_array<AnimatorExposedTransform> kept(kMemTempAlloc);
    for (const AnimatorTransformPath& path : paths)
        // No renderer here carries a skinned mesh, so a node is its exposed index.
        if (path.transform->GetParent() == &root && path.nodeIndex != -1)
            kept.push_back(AnimatorExposedTransform{path.transform, path.nodeIndex, path.nodeIndex});
    binding->exposedCount = uint32_t(kept.size());
    binding->exposed = kinova::memory::NewZeroedArray<AnimatorExposedTransform>(binding->exposedCount, allocator);
    for (uint32_t i = 0; binding->exposed != nullptr && i < binding->exposedCount; ++i)
    {
        binding->exposed[i] = kept[i];
        if (!HasObjectEventCallback(kept[i].transform, &OnBoundTransformEvent, binding))
            AddObjectEventCallback(kept[i].transform, &OnBoundTransformEvent, binding);
    }
    // A failed allocation turns into an empty list, so that loops over exposedCount never reach a
    // null array.
    if (binding->exposed == nullptr)
        binding->exposedCount = 0;
    return binding;
}

void DestroyAvatarTransformBinding(AvatarTransformBinding* binding, kinova::memory::Allocator& allocator)
{
    if (binding == nullptr)
        return;
    // Callbacks go first, because they carry the binding as user data and would write into freed
    // memory if a transform were destroyed later. Entries already cleared by the destroy event
    // have nothing left to remove. A null binding is accepted.
    for (int32_t n = 0; n < binding->nodeCount; ++n)
        if (binding->nodeTransforms[n] != nullptr)
            RemoveObjectEventCallback(binding->nodeTransforms[n], &OnBoundTransformEvent, binding);
    for (uint32_t i = 0; i < binding->exposedCount; ++i)
        if (binding->exposed[i].transform != nullptr)
            RemoveObjectEventCallback(binding->exposed[i].transform, &OnBoundTransformEvent, binding);
    kinova::DestroySkeletonPose(binding->bindPose, allocator);
    kinova::memory::Free(binding->nodeTransforms, allocator);
    kinova::memory::Free(binding->exposed, allocator);
    allocator.Deallocate(binding);
}

// Returns how many transform curves to keep, counted from the front. Curves before firstConstant
// always stay; constant ones after it are needed only up to the last whose stored value differs
// from the current one. With firstConstant 4, ten curves and differences at 5 and 7, the result is
// 8: curves 4 and 6 stay as well, so that the kept curves are one unbroken run, and 8 and 9 go.
int64_t ConstantCurveCut(const kinova::AnimationSetBindings& set, Transform* const* curveTransforms,
                         const int32_t* curveNodes, const kinova::SkeletonPose* defaultPose)
{
    // Keeps the start within the curve array, whatever the set holds.
    const int64_t first = std::clamp<int64_t>(set.firstConstant, 0, int64_t(set.transformCurveCount));
    int64_t result = first;
    uint64_t valueOffset = 0;
    for (int64_t i = first; i < int64_t(set.transformCurveCount); ++i)
    {
        const uint32_t attribute = set.transformCurves[i].attribute;
        const uint32_t count = kinova::GetBindingCurveCount(attribute);
        Transform* transform = curveTransforms[i];
        const int32_t node = curveNodes != nullptr ? curveNodes[i] : -1;
        // In the reduced hierarchy a skeleton node's curve has no transform, so its constant is
        // compared with the avatar's default pose. Without a default pose this case does not
        // arise.
        const bool poseNode = transform == nullptr && defaultPose != nullptr && node >= 0 &&
                              uint32_t(node) < defaultPose->m_Count;
        if (poseNode && valueOffset + count <= set.constantValueCount)
        {
            const kinova::math::xform& x = defaultPose->m_X.Get()[node];
            const kinova::math::float4 v = attribute == kinova::kBindPosition ? kinova::math::float4(x.t)
                                           : attribute == kinova::kBindScale  ? kinova::math::float4(x.s)
                                                                              : x.q;
            const float current[4] = {v.x, v.y, v.z, v.w};
            const float* stored = set.constantValues + valueOffset;
            // The pose holds rotations as quaternions and Euler curves store angles, so such a
            // curve counts as different without a comparison and is kept.
            bool differs = attribute == kinova::kBindEuler;
            for (uint32_t c = 0; c < count && !differs; ++c)
                differs = std::fabs(stored[c] - current[c]) > kConstantCurveTolerance;
            if (differs)
                result = i + 1;
        }
        else if (transform != nullptr && valueOffset + count <= set.constantValueCount)
        {
            float current[4] = {0, 0, 0, 0};
            if (attribute == kinova::kBindPosition)
            {
                const Vector3f p = transform->GetLocalPosition();
                current[0] = p.x, current[1] = p.y, current[2] = p.z;
            }
            else if (attribute == kinova::kBindScale)
            {
                const Vector3f s = transform->GetLocalScale();
                current[0] = s.x, current[1] = s.y, current[2] = s.z;
            }
            else if (attribute == kinova::kBindQuaternion)
            {
                const Quaternionf q = transform->GetLocalRotation();
                current[0] = q.x, current[1] = q.y, current[2] = q.z, current[3] = q.w;
            }
            else if (attribute == kinova::kBindEuler)
            {
                // The conversion function works in radians and the stored values are in degrees:
                // 0.5 radians become about 28.65 before the comparison.
                const Vector3f e = QuaternionToEuler(transform->GetLocalRotation());
                current[0] = e.x * kRadiansToDegrees, current[1] = e.y * kRadiansToDegrees,
                current[2] = e.z * kRadiansToDegrees;
            }
            const float* stored = set.constantValues + valueOffset;
            for (uint32_t c = 0; c < count; ++c)
                if (std::fabs(stored[c] - current[c]) > kConstantCurveTolerance)
                {
                    result = i + 1;
                    break;
                }
        }
        // Advances for each curve, compared or not, because the stored values lie end to end.
        // After curves of 3 and 4 values, the next one starts at offset 7. Skipping this for an
        // unbound curve would shift the values of those behind it.
        valueOffset += count;
    }
    return result;
}

// Resolves the set's curves to transforms and properties and creates the value arrays they fill.
// Passing exposed selects the reduced hierarchy; null selects the full one. The result keeps a
// pointer to the set, so the set must outlive it, and it is freed with DestroyControllerBindings.
// Null means that the main block could not be allocated; a result whose valueSet is null is also
// possible, and callers check for it.
ControllerBindings* CreateControllerBindings(const kinova::AnimationSetBindings& set, Transform& root,
                                             const kinova::AvatarConstant& constant, bool allowConstantOptimisation,
                                             kinova::memory::Allocator& allocator,
                                             const AvatarTransformBinding* exposed)
{
    dynamic_array<AnimatorTransformPath> paths(kMemTempAlloc);
    // Exposed transforms are direct children of the root, so the hash of the name alone is already
    // the hash of their path. The root is not in this list, and no curve can then bind to it.
    if (exposed == nullptr)
        CollectTransformPaths(root, &constant, kPathsSkeleton, paths);
    else
        for (uint32_t i = 0; i < exposed->exposedCount; ++i)
            if (Transform* transform = exposed->exposed[i].transform)
                paths.push_back(AnimatorTransformPath{ComputeCrc32(transform->GetName()), transform,
                                                      exposed->exposed[i].nodeIndex});
    const bool human = kinova::IsHumanAvatar(constant);
    const kinova::Skeleton* skeleton = constant.m_AvatarSkeleton.Get();
    // Null with the full hierarchy, where the transforms themselves supply the current values.
    const kinova::SkeletonPose* defaultPose = exposed != nullptr ? constant.m_DefaultPose.Get() : nullptr;
    auto skeletonNode = [&](uint32_t hash)
    {
        for (uint32_t n = 0; skeleton != nullptr && n < skeleton->m_Count; ++n)
            if (skeleton->m_ID.Get()[n] == hash)
                return int32_t(n);
        return -1;
    };

    const int64_t curveCount = int64_t(set.transformCurveCount);
    dynamic_array<Transform*> curveTransforms(kMemTempAlloc);
    dynamic_array<int32_t> curveNodes(kMemTempAlloc);
    curveTransforms.resize(size_t(curveCount));
    curveNodes.resize(size_t(curveCount));
    std::fill(curveTransforms.begin(), curveTransforms.end(), nullptr);
    std::fill(curveNodes.begin(), curveNodes.end(), -1);
    for (int64_t i = 0; i < curveCount; ++i)
    {
        // The node is noted even when no transform gets bound, because the constant cut and the
        // node map below both need it.
        curveNodes[size_t(i)] = skeletonNode(set.transformCurves[i].path);
        // In the reduced hierarchy a skeleton node's curves drive the pose.
        if (exposed != nullptr && curveNodes[size_t(i)] != -1)
            continue;
        const AnimatorTransformPath* path = AnimatorFindPathRecord(paths, set.transformCurves[i].path);
        if (path == nullptr)
            continue;
        // A node that belongs to the human skeleton gets no transform here, so its curves are not
        // written to one directly. The curves stay in the list and still take a value slot.
        if (human && path->nodeIndex >= 0 && uint32_t(path->nodeIndex) < constant.m_HumanSkeletonReverseIndices.size() &&
            constant.m_HumanSkeletonReverseIndices.begin()[path->nodeIndex] != -1)
            continue;
        curveTransforms[size_t(i)] = path->transform;
    }
    // The curves dropped here are missing from the arrays and the value constant below, so
    // whatever follows must loop to kept and not to curveCount.
    const int64_t kept = allowConstantOptimisation
                             ? ConstantCurveCut(set, curveTransforms.data(), curveNodes.data(), defaultPose)
                             : curveCount;
    const uint32_t exposedCount = exposed != nullptr ? exposed->exposedCount : 0;
    const int64_t floats = int64_t(set.floatCurveCount);
    const int64_t objects = int64_t(set.pptrCurveCount);

    // One block holds the record and its arrays. Each AnimatorCarve call below needs its term in
    // this sum; an array added without one would run out of space.
    const size_t size =
        sizeof(ControllerBindings) + 8 + AnimatorCarveSize(sizeof(TransformCurveBinding), kept) +
        AnimatorCarveSize(sizeof(BoundGenericCurve), floats) + AnimatorCarveSize(sizeof(BoundGenericCurve), objects) +
        AnimatorCarveSize(sizeof(bool), exposedCount) + AnimatorCarveSize(sizeof(TransformElementWrite), kept);
    void* block = allocator.Allocate(size, 64);
    if (block == nullptr)
        return nullptr;
    kinova::memory::InPlaceAllocator inPlace(block, size);
    // Must be carved first, so that the record lies at the start of the block:
    // DestroyControllerBindings frees the whole block through this pointer.
    ControllerBindings* bindings = kinova::memory::NewRecord<ControllerBindings>(inPlace, 8);
    bindings->transformBindingCount = int32_t(kept);
    bindings->transformBindings = AnimatorCarve<TransformCurveBinding>(inPlace, kept);
    bindings->floatBindingCount = int32_t(floats);
    bindings->floatBindings = AnimatorCarve<BoundGenericCurve>(inPlace, floats);
    bindings->objectBindingCount = int32_t(objects);
    bindings->objectBindings = AnimatorCarve<BoundGenericCurve>(inPlace, objects);
    bindings->scaleFlags = AnimatorCarve<bool>(inPlace, exposedCount);
    // True when the cut removed the whole constant tail, and also when the optimisation is allowed
    // and the set has no constant curves to begin with.
    bindings->allConstantsDropped = allowConstantOptimisation && kept == set.firstConstant;
    bindings->transformWrites = AnimatorCarve<TransformElementWrite>(inPlace, kept);
    // Bound curves by transform, to gather each transform's into one entry.
    dynamic_array<std::pair<Transform*, int64_t>> byTransform(kMemTempAlloc);
    dynamic_array<int32_t> valueIndices(kMemTempAlloc);
    valueIndices.resize_uninitialized(size_t(kept > 0 ? kept : 0));

    // Slots are counted per kind, since positions, rotations and scales have separate value
    // arrays: the kinds position, quaternion, position, scale, Euler get slots 0, 0, 1, 0, 1.
    // Curves without a transform are counted too. The node map below and ReadDefaultValues repeat
    // this count and must stay in step with it.
    int32_t positions = 0, rotations = 0, scales = 0;
    for (int64_t i = 0; i < kept; ++i)
    {
        TransformCurveBinding& binding = bindings->transformBindings[i];
        binding.kind = int32_t(set.transformCurves[i].attribute);
        binding.transform = curveTransforms[size_t(i)];
        int32_t index = -1;
        switch (binding.kind)
        {
        case kTransformCurvePosition:
            index = positions++;
            if (binding.transform != nullptr)
                bindings->boundTRS |= 3;
            if (binding.transform == &root)
                bindings->rootPositionIndex = index;
            break;
        case kTransformCurveQuaternion:
        case kTransformCurveEuler:
            index = rotations++;
            if (binding.transform != nullptr)
                bindings->boundTRS |= 3;
            if (binding.transform == &root)
                bindings->rootRotationIndex = index;
            break;
        case kTransformCurveScale:
            index = scales++;
            // The mask for scale, 11, includes the 3 that position and rotation set, so a bound
            // scale curve marks those bits as well.
            if (binding.transform != nullptr)
                bindings->boundTRS |= 11;
            if (binding.transform == &root)
                bindings->rootScaleIndex = index;
            break;
        default:
            break;
        }
        valueIndices[size_t(i)] = index;
        // Curves without a transform or of an unknown kind have nothing to write and get no entry.
        if (binding.transform != nullptr && index >= 0)
            byTransform.push_back(std::make_pair(binding.transform, i));
    }
    // One entry per transform: its element is looked up and marked once. Of
    // two curves of one kind, the later one's value stands.
    std::stable_sort(byTransform.begin(), byTransform.end(),
                     [](const std::pair<Transform*, int64_t>& a, const std::pair<Transform*, int64_t>& b)
                     { return std::less<const Transform*>()(a.first, b.first); });
    // Equal transforms are now neighbours, and a change of transform opens a new entry. Curves A
    // position, B rotation, A scale sort to A, A, B and give two entries, the first with both of
    // A's slots. There are never more entries than curves, so room for kept entries is enough.
    for (size_t k = 0; k < byTransform.size(); ++k)
    {
        if (k == 0 || byTransform[k].first != byTransform[k - 1].first)
            bindings->transformWrites[bindings->transformWriteCount++].transform = byTransform[k].first;
        TransformElementWrite& write = bindings->transformWrites[bindings->transformWriteCount - 1];
        const int64_t i = byTransform[k].second;
        switch (bindings->transformBindings[i].kind)
        {
        case kTransformCurvePosition:
            write.position = valueIndices[size_t(i)];
            break;
        case kTransformCurveQuaternion:
        case kTransformCurveEuler:
            write.rotation = valueIndices[size_t(i)];
            break;
        case kTransformCurveScale:
            write.scale = valueIndices[size_t(i)];
            break;
        default:
            break;
        }
    }

    GenericBindingCache* cache = GetGenericBindingCache();
    // A property whose transform is not found, or that the cache cannot bind, gets an empty record
    // and keeps its place, so curve index and value slot stay equal.
    auto bindProperty = [&](const GenericBinding& curve, BoundGenericCurve& out)
    {
        Transform* target = AnimatorFindPath(paths, curve.path);
        if (target == nullptr || cache == nullptr || cache->BindGenericCurve(curve, *target, out) == nullptr)
            out = BoundGenericCurve();
    };
    for (int64_t i = 0; i < floats; ++i)
        bindProperty(set.floatCurves[i], bindings->floatBindings[i]);
    for (int64_t i = 0; i < objects; ++i)
        bindProperty(set.pptrCurves[i], bindings->objectBindings[i]);

    // Allocated apart from the block above, with arrays of its own, so DestroyControllerBindings
    // has to free each of them separately.
    BindingValueSet* valueSet = kinova::memory::NewRecord<BindingValueSet>(allocator, 8);
    bindings->valueSet = valueSet;
    if (valueSet != nullptr)
    {
        const kinova::ValueArrayConstant* full = set.animationSet != nullptr ? set.animationSet->valueArrayConstant
                                                                              : nullptr;
        valueSet->curves = &set;
        // Counts just the curves that survived the cut: 2 floats, 1 object and 5 kept transform
        // curves give 8.
        valueSet->valueConstant =
            kinova::CloneValueArrayConstant(full, uint32_t(floats + objects + kept), allocator);
        valueSet->defaultValues = kinova::CreateValueArray(valueSet->valueConstant, allocator);
        const kinova::Skeleton* skeleton = constant.m_AvatarSkeleton.Get();
        valueSet->nodeCount = skeleton != nullptr ? int32_t(skeleton->m_Count) : 0;
        // Holds, for each skeleton node, the slots of its position, rotation and scale values. An
        // index of -1 means that no curve drives that part.
        valueSet->nodeMap = valueSet->nodeCount > 0
                                ? static_cast<kinova::ValueBindingTriple*>(allocator.Allocate(
                                      sizeof(kinova::ValueBindingTriple) * size_t(valueSet->nodeCount), 8))
                                : nullptr;
        valueSet->nodeToTriple =
            valueSet->nodeCount > 0 ? kinova::memory::NewZeroedArray<int32_t>(uint32_t(valueSet->nodeCount), allocator)
                                    : nullptr;
        for (int32_t n = 0; valueSet->nodeMap != nullptr && n < valueSet->nodeCount; ++n)
            valueSet->nodeMap[n] = kinova::ValueBindingTriple();
        // Each node starts out pointing at the triple of the same index.
        for (int32_t n = 0; valueSet->nodeToTriple != nullptr && n < valueSet->nodeCount; ++n)
            valueSet->nodeToTriple[n] = n;
        // Counts slots in the same way as the first loop over the kept curves, so the map points
        // at the values those curves fill. The counters advance for a curve without a node as
        // well. Of two curves of one kind on one node, the later slot stands.
        int32_t p = 0, r = 0, s = 0;
        for (int64_t i = 0; i < kept; ++i)
        {
            const int32_t node = curveNodes[size_t(i)];
            kinova::ValueBindingTriple* entry =
                valueSet->nodeMap != nullptr && node >= 0 && node < valueSet->nodeCount ? &valueSet->nodeMap[node]
                                                                                        : nullptr;
            switch (bindings->transformBindings[i].kind)
            {
            case kTransformCurvePosition:
                if (entry != nullptr)
                    entry->m_PositionIndex = uint32_t(p);
                ++p;
                break;
            case kTransformCurveQuaternion:
            case kTransformCurveEuler:
                if (entry != nullptr)
                    entry->m_RotationIndex = uint32_t(r);
                ++r;
                break;
            case kTransformCurveScale:
                if (entry != nullptr)
                    entry->m_ScaleIndex = uint32_t(s);
                ++s;
                break;
            default:
                break;
            }
        }
    }

    for (uint32_t e = 0; e < exposedCount; ++e)
    {
        const int32_t node = exposed->exposed[e].nodeIndex;
        // Tells whether a kept scale curve drives the exposed transform's node. Without a node map
        // the answer is false.
        bindings->scaleFlags[e] = valueSet != nullptr && valueSet->nodeMap != nullptr && node >= 0 &&
                                  node < valueSet->nodeCount &&
                                  valueSet->nodeMap[node].m_ScaleIndex != uint32_t(-1);
    }
    // Has to come after the bindings are filled in, because the targets to register are read from
    // them.
    AnimatorForEachTarget(*bindings, &AnimatorRegisterTarget);
    ReadDefaultValues(*bindings, defaultPose);
    return bindings;
}

void DestroyControllerBindings(ControllerBindings* bindings, kinova::memory::Allocator& allocator)
{
    if (bindings == nullptr)
        return;
    // Must run while the arrays still exist, since the targets are found through them. A callback
    // left behind would later be handed the freed record.
    AnimatorForEachTarget(*bindings, &AnimatorUnregisterTarget);
    if (BindingValueSet* valueSet = bindings->valueSet)
    {
        kinova::DestroyValueArray(valueSet->defaultValues, allocator);
        kinova::DestroyValueArrayConstant(valueSet->valueConstant, allocator);
        kinova::memory::Free(valueSet->nodeMap, allocator);
        kinova::memory::Free(valueSet->nodeToTriple, allocator);
        allocator.Deallocate(valueSet);
    }
    // Frees the record together with the arrays carved from the same block.
    allocator.Deallocate(bindings);
}

// Fills the default values with what the scene holds at the moment of the call. The default pose
// goes in first, and the bound transforms' own values then overwrite their slots. Slots that
// neither reaches keep the value they had.
void ReadDefaultValues(ControllerBindings& bindings, const kinova::SkeletonPose* defaultPose)
{
    kinova::ValueArray* defaults = bindings.valueSet != nullptr ? bindings.valueSet->defaultValues : nullptr;
    if (defaults == nullptr)
        return;
    // The node map is indexed by skeleton node, so a pose with another node count cannot be
    // applied through it.
    if (defaultPose != nullptr && bindings.valueSet->nodeMap != nullptr &&
        defaultPose->m_Count == uint32_t(bindings.valueSet->nodeCount))
        kinova::SkeletonPoseToValues(defaultPose, bindings.valueSet->nodeMap, defaults);
    uint32_t p = 0, r = 0, s = 0;
    for (int32_t i = 0; i < bindings.transformBindingCount; ++i)
    {
        const TransformCurveBinding& binding = bindings.transformBindings[i];
        Transform* transform = binding.transform;
        switch (binding.kind)
        {
        case kTransformCurvePosition:
            // The counter advances even when the transform is null, for instance after it was
            // destroyed; otherwise the curves behind it would write into the wrong slots.
            if (transform != nullptr && p < defaults->m_PositionCount)
                defaults->m_PositionValues.Get()[p] = AnimatorBindingsToFloat4(transform->GetLocalPosition());
            ++p;
            break;
        case kTransformCurveScale:
            if (transform != nullptr && s < defaults->m_ScaleCount)
                defaults->m_ScaleValues.Get()[s] = AnimatorBindingsToFloat4(transform->GetLocalScale());
            ++s;
            break;
        case kTransformCurveQuaternion:
        case kTransformCurveEuler:
            // Euler curves share the rotation slots, so their default is stored as a quaternion
            // too.
            if (transform != nullptr && r < defaults->m_QuaternionCount)
                defaults->m_QuaternionValues.Get()[r] = AnimatorBindingsToFloat4(transform->GetLocalRotation());
            ++r;
            break;
        default:
            break;
        }
    }
    for (int32_t i = 0; i < bindings.floatBindingCount && uint32_t(i) < defaults->m_FloatCount; ++i)
        if (bindings.floatBindings[i].kind != kBoundGenericNone)
            defaults->m_FloatValues.Get()[i] = GetBoundFloat(bindings.floatBindings[i]);
    // Object references go into the integer values, with the curve's index as the slot.
    for (int32_t i = 0; i < bindings.objectBindingCount && uint32_t(i) < defaults->m_IntCount; ++i)
        if (bindings.objectBindings[i].kind != kBoundGenericNone)
            defaults->m_IntValues.Get()[i] = GetBoundPPtr(bindings.objectBindings[i]);
}

// First stage of binding. It finds or creates the avatar constant, creates the buffers that depend
// on it and binds the transforms. On success built is set, which BuildControllerBinding requires;
// when a buffer or the root is missing, everything is released again.
void BuildAvatarBinding(Animator& animator)
{
    AnimatorAvatarBinding& binding = animator.GetAvatarBinding();
    kinova::memory::KinovaAllocator& allocator = animator.GetAvatarAllocator();
    // A reference to a missing or foreign object resolves to none.
    if (const Avatar* asset = animator.GetAvatarReference().Resolve())
        binding.constant = asset->GetAsset();
    if (binding.constant == nullptr)
    {
        // The reduced hierarchy finds its transforms through the avatar's name IDs, so without an
        // avatar there is nothing to bind. The full hierarchy can go on with an empty constant.
        if (!animator.GetHasTransformHierarchy())
            return;
        binding.constant =
            kinova::CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, kinova::math::xform(), allocator);
        if (binding.constant == nullptr)
            return;
        // Tells ReleaseAvatarBinding to destroy the constant. One that came from an asset belongs
        // to that asset and must not be freed here.
        binding.ownsConstant = true;
    }
    binding.memory = kinova::CreateAvatarMemory(allocator);
    binding.input = kinova::CreateAvatarInput(allocator);
    binding.workspace = kinova::CreateAvatarWorkspace(*binding.constant, allocator);
    binding.output = kinova::CreateAvatarOutput(*binding.constant, animator.GetHasTransformHierarchy(), allocator);
    // Needs binding.constant to be set already, since the search reads it back from the animator.
    Transform* root = FindAvatarRoot(animator);
    if (binding.memory == nullptr || binding.input == nullptr || binding.workspace == nullptr ||
        binding.output == nullptr || root == nullptr)
    {
        ReleaseAvatarBinding(animator);
        return;
    }
    binding.input->m_RunFootPass = false;
    binding.transforms = animator.GetHasTransformHierarchy()
                             ? BindAvatarTransforms(*root, *binding.constant, allocator)
                             : BindExposedTransforms(*root, *binding.constant, allocator);
    binding.built = true;
    Transform& self = *animator.GetTransformPtr();
    // The starting pose is the animator's own transform in world space, not that of the avatar
    // root, which may lie deeper in the hierarchy.
    binding.memory->m_AvatarX.t = AnimatorBindingsToFloat4(self.GetPosition());
    binding.memory->m_AvatarX.q = AnimatorBindingsToFloat4(self.GetRotation());
    const Vector3f scale = self.GetWorldScaleLossy();
    binding.memory->m_AvatarX.s = kinova::math::float4(scale.x, scale.y, scale.z, 1.0f);
}

// Also called by BuildAvatarBinding when it fails halfway, so part of these pointers can be null.
void ReleaseAvatarBinding(Animator& animator)
{
    AnimatorAvatarBinding& binding = animator.GetAvatarBinding();
    kinova::memory::KinovaAllocator& allocator = animator.GetAvatarAllocator();
    if (binding.ownsConstant)
        kinova::DestroyAvatarConstant(const_cast<kinova::AvatarConstant*>(binding.constant), allocator);
    kinova::DestroyAvatarInput(binding.input, allocator);
    kinova::DestroyAvatarOutput(binding.output, allocator);
    kinova::DestroyAvatarMemory(binding.memory, allocator);
    kinova::DestroyAvatarWorkspace(binding.workspace, allocator);
    DestroyAvatarTransformBinding(binding.transforms, allocator);
    // Clears built along with the pointers, so that nothing later takes the freed buffers for a
    // finished binding.
    binding = AnimatorAvatarBinding();
}

// Second stage of binding, and also the way to rebuild: what the previous build created from its
// value constant is freed before the new bindings are made. Does nothing unless the avatar binding
// is built.
void BuildControllerBinding(Animator& animator)
{
    AnimatorAvatarBinding& avatar = animator.GetAvatarBinding();
    if (!avatar.built)
        return;
    dynamic_array<AnimationClip*>& clips = animator.GetClips();
    clips.clear();
    for (const AnimatorOutputRecord& record : animator.GetOutputs())
        if (AnimationPlayable* node = dynamic_cast<AnimationPlayable*>(record.source.Get()))
            node->CollectAnimationClips(clips);

    kinova::memory::KinovaAllocator& allocator = animator.GetAvatarAllocator();
    // The controller asset's own set is used once controllers exist; the set
    // is built from the clips of every output until then.
    kinova::AnimationSetBindings* set = kinova::CreateAnimationSetBindings(clips.data(), clips.size(), allocator);
    if (set == nullptr)
        return;
    // Links each clip to this animator; ReleaseControllerBinding undoes the links. The list may
    // hold null clips.
    for (AnimationClip* clip : clips)
        if (clip != nullptr)
            clip->AddDependent(animator.GetClipLinks());

    AnimatorControllerBinding& binding = animator.GetControllerBinding();
    DestroyControllerBindings(binding.bindings, allocator);
    binding.bindings = nullptr;
    kinova::DestroyValueArrayMask(binding.rootMotionMask, allocator);
    kinova::DestroyValueArrayMask(binding.animationMask, allocator);
    binding.rootMotionMask = nullptr;
    binding.animationMask = nullptr;
    // These values are laid out by the old value constant, so they go before new ones are created
    // from the new constant.
    kinova::DestroyAvatarOutputValues(*avatar.output, allocator);

    // Recorded before the next steps can return early, so ReleaseControllerBinding can free the
    // set even if no bindings were made.
    binding.setOwner = AnimationSetOwner{allocator.GetLabel(), &FreeOwnedAnimationSet, set};
    Transform* root = FindAvatarRoot(animator);
    if (root == nullptr)
        return;
    // The last argument picks the mode: null for the full hierarchy, the exposed transforms for
    // the reduced one.
    binding.bindings = CreateControllerBindings(*set, *root, *avatar.constant,
                                                animator.GetAllowConstantClipSamplingOptimization(), allocator,
                                                animator.GetHasTransformHierarchy() ? nullptr : avatar.transforms);
    if (binding.bindings == nullptr || binding.bindings->valueSet == nullptr)
        return;
    // A motion output is made if any one of these holds: root motion is applied, the avatar is
    // human, it names a root motion node, or the clips have root curves. UpdateEvaluationConstant
    // later looks at whether that output exists.
    const bool withMotion = animator.GetApplyRootMotion() || kinova::IsHumanAvatar(*avatar.constant) ||
                            avatar.constant->m_RootMotionNodeIndex != -1 ||
                            (set->animationSet != nullptr && set->animationSet->hasRootCurves);
    kinova::CreateAvatarOutputValues(*avatar.output, withMotion, binding.bindings->valueSet->valueConstant, allocator);
    // Starts the output from the defaults, so a value that nothing writes still holds the one read
    // at binding.
    if (avatar.output->m_DynamicValuesOutput != nullptr)
        kinova::ValueArrayCopy(binding.bindings->valueSet->defaultValues, avatar.output->m_DynamicValuesOutput);
    // Must come after the output values, whose motion output it checks, and before the masks,
    // which take their size and indices from it.
    UpdateEvaluationConstant(animator);
    const AnimationEvaluationConstant& constant = animator.GetEvaluationConstant();
    // Builds two opposite masks. The root motion mask starts all off and turns on the root's
    // position, rotation and scale and the gravity weight; the animation mask starts all on and
    // turns off the same ones. In this loop root is the flag and hides the transform of that name.
    for (bool root : {true, false})
    {
        kinova::ValueArrayMask* mask = kinova::CreateValueArrayMask(constant.valueConstant, allocator);
        if (mask == nullptr)
            continue;
        kinova::ValueArrayMaskFill(mask, !root);
        kinova::ValueArrayMaskSetElements(constant.rootPositionIndex, constant.rootRotationIndex,
                                          constant.rootScaleIndex, mask, root);
        if (constant.gravityWeightIndex >= 0 && uint32_t(constant.gravityWeightIndex) < mask->m_FloatCount)
            mask->m_FloatValues.Get()[constant.gravityWeightIndex] = root;
        (root ? binding.rootMotionMask : binding.animationMask) = mask;
    }
}

void ReleaseControllerBinding(Animator& animator)
{
    animator.GetClips().clear();
    AnimatorControllerBinding& binding = animator.GetControllerBinding();
    kinova::memory::KinovaAllocator& allocator = animator.GetAvatarAllocator();
    // Goes before the set is freed below, because the bindings' value set points at it.
    DestroyControllerBindings(binding.bindings, allocator);
    binding.bindings = nullptr;
    kinova::DestroyValueArrayMask(binding.rootMotionMask, allocator);
    kinova::DestroyValueArrayMask(binding.animationMask, allocator);
    binding.rootMotionMask = nullptr;
    binding.animationMask = nullptr;
    if (binding.setOwner.free != nullptr && binding.setOwner.set != nullptr)
    {
        // Rebuilds an allocator from the label noted when the set was made, so the memory goes
        // back to where it came from.
        kinova::memory::KinovaAllocator setAllocator(binding.setOwner.label);
        binding.setOwner.free(binding.setOwner.set, setAllocator);
    }
    binding.setOwner = AnimationSetOwner();
    for (const AnimatorOutputRecord& record : animator.GetOutputs())
        if (AnimationPlayable* node = dynamic_cast<AnimationPlayable*>(record.source.Get()))
            node->DeallocateBindings();
    DependentList::Clear(animator.GetClipLinks());
    // The bindings are null by now, so this empties the evaluation constant and marks the animator
    // unbound. Until then the constant still holds pointers to what was freed above, so nothing
    // may evaluate in between.
    UpdateEvaluationConstant(animator);
}

// Gathers what evaluation needs from the avatar and controller bindings. The pointers are
// borrowed, so this has to run again whenever those bindings are rebuilt or released.
void UpdateEvaluationConstant(Animator& animator)
{
    AnimationEvaluationConstant& constant = animator.GetEvaluationConstant();
    const AnimatorControllerBinding& binding = animator.GetControllerBinding();
    const AnimatorAvatarBinding& avatar = animator.GetAvatarBinding();
    if (binding.bindings == nullptr || binding.bindings->valueSet == nullptr || avatar.constant == nullptr)
    {
        constant = AnimationEvaluationConstant();
        animator.SetBound(false);
        return;
    }
    animator.SetBound(true);
    const ControllerBindings& bindings = *binding.bindings;
    // Starts from an empty record, so that fields set only under a condition, such as the node
    // maps, do not keep pointers from the previous bindings.
    constant = AnimationEvaluationConstant();
    constant.boundSelf = &animator;
    constant.valueConstant = bindings.valueSet->valueConstant;
    constant.defaultValues = bindings.valueSet->defaultValues;
    constant.bindings = binding.setOwner.set;
    constant.avatar = avatar.constant;
    constant.gravityWeightIndex = binding.setOwner.set != nullptr && binding.setOwner.set->animationSet != nullptr
                                      ? binding.setOwner.set->animationSet->gravityWeightIndex
                                      : -1;
    constant.rootPositionIndex = bindings.rootPositionIndex;
    constant.rootRotationIndex = bindings.rootRotationIndex;
    constant.rootScaleIndex = bindings.rootScaleIndex;
    // True when at least one root index is set: position -1, rotation -1 and scale 0 give true,
    // three times -1 gives false.
    constant.hasRootValues = !(bindings.rootPositionIndex == -1 && bindings.rootRotationIndex == -1) ||
                             bindings.rootScaleIndex != -1;
    constant.allConstantsDropped = bindings.allConstantsDropped;
    // The two arrays are handed over together or not at all, since one is used to index the other.
    if (bindings.valueSet->nodeMap != nullptr && bindings.valueSet->nodeToTriple != nullptr)
    {
        constant.avatarBindings = bindings.valueSet->nodeMap;
        constant.avatarNodeToBinding = bindings.valueSet->nodeToTriple;
    }
    constant.isHuman = kinova::IsHumanAvatar(*avatar.constant);
    // A human avatar can have a motion output as well, but is not counted here.
    constant.hasRootMotion = !constant.isHuman && avatar.output != nullptr && avatar.output->m_MotionOutput != nullptr;
    constant.singleHumanPose = false;
    // Stays true unless an output that counts has a node without a flagged input. Outputs with no
    // weight are ignored, so with no weighted output at all the answer is true.
    constant.inputsFlagged = true;
    for (const AnimatorOutputRecord& record : animator.GetOutputs())
    {
        PlayableOutput* output = record.output.Get();
        AnimationPlayable* node = dynamic_cast<AnimationPlayable*>(record.source.Get());
        if (output != nullptr && node != nullptr && output->GetWeight() > 0.0f)
            constant.inputsFlagged = constant.inputsFlagged && node->HasFlaggedInput();
    }
}
