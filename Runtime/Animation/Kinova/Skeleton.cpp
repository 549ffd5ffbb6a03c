/*
 * Creates poses and masks, converts poses between local and global space, and maps nodes between
 * skeletons by id. Full conversions make one forward pass and need every parent stored before its
 * children; chain conversions walk only between a node and a stop node or the root. Going to
 * global runs top-down because each node needs its parent's finished result, while going to local
 * runs bottom-up. Index and order rules are preconditions that asserts check.
 */
#include "Runtime/Animation/Kinova/Skeleton.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <memory>
#include <new>

namespace kinova
{
using namespace math;

namespace
{
// A header and, for a count above 0, its array of fresh elements; null
// (nothing kept) when the allocator refuses either.
template <class Header, class Element>
Header* CreateBlob(uint32_t count, size_t elementAlignment, OffsetPtr<Element> Header::*array,
                   memory::Allocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(Header), alignof(Header));
    if (memory == nullptr)
        return nullptr;
    Header* header = new (memory) Header();
    // With a count of 0 the array pointer stays null, which DestroyBlob tests before releasing.
    if (count != 0)
    {
        void* elements = allocator.Allocate(size_t(count) * sizeof(Element), elementAlignment);
        if (elements == nullptr)
        {
            allocator.Deallocate(header);
            return nullptr;
        }
        Element* first = static_cast<Element*>(elements);
        // Element types must need no destructor, since DestroyBlob only gives the memory back.
        std::uninitialized_default_construct_n(first, count);
        (header->*array).Set(first);
    }
    header->m_Count = count;
    return header;
}

template <class Header, class Element>
void DestroyBlob(Header* header, OffsetPtr<Element> Header::*array, memory::Allocator& allocator)
{
    if (header == nullptr)
        return;
    if (!(header->*array).IsNull())
        allocator.Deallocate((header->*array).Get());
    allocator.Deallocate(header);
}

int32_t Parent(const Skeleton* skeleton, int32_t node)
{
    return skeleton->m_Node.Get()[node].parentIndex;
}

// Only asserts call this, hence maybe_unused for builds that drop them. Parents -1, 0, 1 pass; -1,
// 2, 0 fail at node 1, whose parent comes later. Node 0 is not looked at, and any other node
// without a parent fails, so the full passes accept a single root.
[[maybe_unused]] bool IsParentsFirst(const Skeleton* skeleton)
{
    for (uint32_t i = 1; i < skeleton->m_Count; ++i)
    {
        const int32_t parent = Parent(skeleton, int32_t(i));
        if (parent < 0 || uint32_t(parent) >= i)
            return false;
    }
    return true;
}

[[maybe_unused]] bool IsChainInRange(const Skeleton* skeleton, int32_t node, int32_t stop)
{
    return node >= 0 && uint32_t(node) < skeleton->m_Count && stop >= -1 && stop < int32_t(skeleton->m_Count);
}

// Calls step(i, parent) from the node up to the stop node (or the root),
// bottom-up; parent is -1 for a root.
template <class Step> void ForChainBottomUp(const Skeleton* skeleton, int32_t node, int32_t stop, Step step)
{
    for (int32_t i = node;;)
    {
        const int32_t parent = Parent(skeleton, i);
        assert(parent < i);
        step(i, parent);
        // Tested after the step, so the stop node itself is handled. A stop that is not on the
        // chain is never met, and the walk ends at the root.
        if (parent == -1 || i == stop)
            return;
        i = parent;
    }
}

// One forward pass over the nodes: the root copied whatever its parent field
// says, every other node composed under its parent's global element.
template <class Pose, class Compose>
void LocalToGlobalPass(const Skeleton* skeleton, const Pose* local, Pose* global, Compose compose)
{
    assert(IsParentsFirst(skeleton));
    assert(local->m_Count >= skeleton->m_Count && global->m_Count >= skeleton->m_Count);
    const uint32_t count = skeleton->m_Count;
    if (count == 0)
        return;
    const SkeletonNode* nodes = skeleton->m_Node.Get();
    const auto* l = local->m_X.Get();
    auto* g = global->m_X.Get();
    g[0] = l[0];
    // Parents come first, so the parent's global element is final when node i reads it. Each l[i]
    // is read before g[i] is written, so local and global may be the same pose.
    for (uint32_t i = 1; i < count; ++i)
        g[i] = compose(g[nodes[i].parentIndex], l[i]);
}

// Mirrors a rotation carried up through a parent whose scale has the given
// signs: an axis flips when the other two scale signs differ.
float4 MirrorByScale(float4 r, const float4& s)
{
    // With scale signs (-, +, +) y and z flip and x stays, as a mirror along x reverses turns
    // about the other two axes. Three negative signs flip nothing. signbit counts -0 as negative.
    const bool nx = std::signbit(s.x);
    const bool ny = std::signbit(s.y);
    const bool nz = std::signbit(s.z);
    if (ny != nz)
        r.x = -r.x;
    if (nx != nz)
        r.y = -r.y;
    if (nx != ny)
        r.z = -r.z;
    return r;
}
} // namespace

SkeletonPose* CreateSkeletonPose(const Skeleton* skeleton, memory::Allocator& allocator)
{
    return CreateBlob(skeleton->m_Count, alignof(xform), &SkeletonPose::m_X, allocator);
}

void DestroySkeletonPose(SkeletonPose* pose, memory::Allocator& allocator)
{
    DestroyBlob(pose, &SkeletonPose::m_X, allocator);
}

SkeletonMatrixPose* CreateSkeletonMatrixPose(const Skeleton* skeleton, memory::Allocator& allocator)
{
    return CreateBlob(skeleton->m_Count, alignof(float4x4), &SkeletonMatrixPose::m_X, allocator);
}

void DestroySkeletonMatrixPose(SkeletonMatrixPose* pose, memory::Allocator& allocator)
{
    DestroyBlob(pose, &SkeletonMatrixPose::m_X, allocator);
}

SkeletonMask* CreateSkeletonMask(uint32_t count, const SkeletonMaskElement* elements, memory::Allocator& allocator)
{
    // Fresh elements are the zero fill.
    SkeletonMask* mask = CreateBlob(count, 4, &SkeletonMask::m_Data, allocator);
    if (mask != nullptr && count != 0 && elements != nullptr)
        std::memcpy(static_cast<void*>(mask->m_Data.Get()), elements, size_t(count) * sizeof(SkeletonMaskElement));
    return mask;
}

SkeletonMask* CloneSkeletonMask(const SkeletonMask* mask, memory::Allocator& allocator)
{
    if (mask == nullptr)
        return nullptr;
    // The clone has its own array and is released separately. Null also comes back when the
    // allocator refuses.
    return CreateSkeletonMask(mask->m_Count, mask->m_Data.Get(), allocator);
}

void DestroySkeletonMask(SkeletonMask* mask, memory::Allocator& allocator)
{
    DestroyBlob(mask, &SkeletonMask::m_Data, allocator);
}

void PoseCopy(const SkeletonPose* source, SkeletonPose* target)
{
    // Target elements beyond the shorter count keep their values.
    const uint32_t count = std::min(source->m_Count, target->m_Count);
    std::copy_n(source->m_X.Get(), count, target->m_X.Get());
}

void PoseScatter(const SkeletonPose* source, SkeletonPose* target, uint32_t count, const int32_t* indices)
{
    const xform* from = source->m_X.Get();
    xform* to = target->m_X.Get();
    // With indices {4, 1}, element 0 lands in node 4 and element 1 in node 1. Every index must
    // name a target node, so -1 is not accepted; nodes not named keep their values, and on a
    // repeated index the last write stays.
    for (uint32_t i = 0; i < count; ++i)
    {
        assert(i < source->m_Count && indices[i] >= 0 && uint32_t(indices[i]) < target->m_Count);
        to[indices[i]] = from[i];
    }
}

void PoseToMatrixPose(const SkeletonPose* pose, SkeletonMatrixPose* matrices)
{
    const uint32_t count = std::min(pose->m_Count, matrices->m_Count);
    const xform* x = pose->m_X.Get();
    float4x4* m = matrices->m_X.Get();
    // Turns each quaternion, which must have unit length, into three axes, each times its scale. A
    // quarter turn about z, q = (0, 0, 0.7071, 0.7071), gives x = (0, 1, 0), which s.x = 2
    // stretches to (0, 2, 0).
    for (uint32_t i = 0; i < count; ++i)
    {
        const float4& q = x[i].q;
        const float4& s = x[i].s;
        m[i].x = float4(1.0f - 2.0f * (q.y * q.y + q.z * q.z), 2.0f * (q.x * q.y + q.w * q.z),
                        2.0f * (q.x * q.z - q.w * q.y), 0.0f) *
                 s.x;
        m[i].y = float4(2.0f * (q.x * q.y - q.w * q.z), 1.0f - 2.0f * (q.x * q.x + q.z * q.z),
                        2.0f * (q.y * q.z + q.w * q.x), 0.0f) *
                 s.y;
        m[i].z = float4(2.0f * (q.x * q.z + q.w * q.y), 2.0f * (q.y * q.z - q.w * q.x),
                        1.0f - 2.0f * (q.x * q.x + q.y * q.y), 0.0f) *
                 s.z;
        m[i].t = x[i].t;
    }
}

void PoseLocalToGlobal(const Skeleton* skeleton, const SkeletonPose* local, SkeletonPose* global)
{
    LocalToGlobalPass(skeleton, local, global, [](const xform& p, const xform& l) { return mul(p, l); });
}

void MatrixPoseLocalToGlobal(const Skeleton* skeleton, const SkeletonMatrixPose* local, SkeletonMatrixPose* global)
{
    // A matrix can hold the shear that arises when a turned child sits under an unevenly scaled
    // parent; a translation, rotation and scale cannot.
    LocalToGlobalPass(skeleton, local, global,
                      [](const float4x4& p, const float4x4& c)
                      {
                          float4x4 g;
                          g.x = p.x * c.x.x + p.y * c.x.y + p.z * c.x.z;
                          g.y = p.x * c.y.x + p.y * c.y.y + p.z * c.y.z;
                          g.z = p.x * c.z.x + p.y * c.z.y + p.z * c.z.z;
                          g.t = p.t + p.x * c.t.x + p.y * c.t.y + p.z * c.t.z;
                          return g;
                      });
}

void PoseLocalToGlobalChain(const Skeleton* skeleton, const SkeletonPose* local, SkeletonPose* global, int32_t node,
                            int32_t stop)
{
    assert(IsChainInRange(skeleton, node, stop));
    const xform* l = local->m_X.Get();
    xform* g = global->m_X.Get();
    // The parent of the first node visited is read as it stands, so its global element must
    // already be current unless that node is a root.
    ForEachChainNodeTopDown(skeleton, node, stop,
                            [&](int32_t i)
                            {
                                const int32_t parent = Parent(skeleton, i);
                                g[i] = parent == -1 ? l[i] : mul(g[parent], l[i]);
                            });
}

void PoseGlobalToLocalChain(const Skeleton* skeleton, const SkeletonPose* global, SkeletonPose* local, int32_t node,
                            int32_t stop)
{
    assert(IsChainInRange(skeleton, node, stop));
    const xform* g = global->m_X.Get();
    xform* l = local->m_X.Get();
    // Each node reads its parent's global element before the walk reaches that parent, so both
    // arguments may be the same pose.
    ForChainBottomUp(skeleton, node, stop,
                     [&](int32_t i, int32_t parent) { l[i] = parent == -1 ? g[i] : invMul(g[parent], g[i]); });
}

void PoseLocalToGlobalRotationChain(const Skeleton* skeleton, const SkeletonPose* local, SkeletonPose* global,
                                    int32_t node, int32_t stop)
{
    assert(IsChainInRange(skeleton, node, stop));
    const xform* l = local->m_X.Get();
    xform* g = global->m_X.Get();
    ForEachChainNodeTopDown(skeleton, node, stop,
                            [&](int32_t i)
                            {
                                const int32_t parent = Parent(skeleton, i);
                                // Positions and scales stay untouched. Normalising keeps rounding
                                // errors from building up along the chain.
                                g[i].q = parent == -1 ? l[i].q : normalize(qmul(g[parent].q, l[i].q));
                            });
}

void PoseGlobalToLocalRotationChain(const Skeleton* skeleton, const SkeletonPose* global, SkeletonPose* local,
                                    int32_t node, int32_t stop)
{
    assert(IsChainInRange(skeleton, node, stop));
    const xform* g = global->m_X.Get();
    xform* l = local->m_X.Get();
    // conj is the inverse of a unit quaternion only, so the global rotations have to be normalised
    // beforehand.
    ForChainBottomUp(skeleton, node, stop,
                     [&](int32_t i, int32_t parent)
                     { l[i].q = parent == -1 ? g[i].q : normalize(qmul(conj(g[parent].q), g[i].q)); });
}

float4 MirroredGlobalRotation(const Skeleton* skeleton, const SkeletonPose* local, int32_t node)
{
    assert(IsChainInRange(skeleton, node, -1));
    const xform* l = local->m_X.Get();
    float4 r = l[node].q;
    // Each step mirrors the rotation gathered so far by the parent's scale, then applies the
    // parent's rotation; the node's own scale has no effect. Under a parent of scale (-1, 1, 1), a
    // turn of 30 degrees about z counts as -30.
    for (int32_t p = Parent(skeleton, node); p != -1; p = Parent(skeleton, p))
        r = qmul(l[p].q, MirrorByScale(r, l[p].s));
    return r;
}

float4 NodeGlobalRotation(const Skeleton* skeleton, const SkeletonPose* local, int32_t node)
{
    assert(IsChainInRange(skeleton, node, -1));
    const xform* l = local->m_X.Get();
    float4 r = l[node].q;
    // The same walk with scales ignored, so the result can differ from MirroredGlobalRotation only
    // where an ancestor's scale has mixed signs.
    for (int32_t p = Parent(skeleton, node); p != -1; p = Parent(skeleton, p))
        r = qmul(l[p].q, r);
    return r;
}

int32_t FindSkeletonNodeById(const Skeleton* skeleton, uint32_t id)
{
    const uint32_t* ids = skeleton->m_ID.Get();
    // When an id occurs more than once, the lowest index is returned.
    for (uint32_t i = 0; i < skeleton->m_Count; ++i)
    {
        if (ids[i] == id)
            return int32_t(i);
    }
    return -1;
}

void BuildSkeletonIndexMap(int32_t* output, const Skeleton* from, const Skeleton* to)
{
    const uint32_t* ids = from->m_ID.Get();
    // output needs from->m_Count entries, and a node whose id is not in the other skeleton gets
    // -1. Each node costs a linear search, so the time grows with the product of both counts.
    for (uint32_t i = 0; i < from->m_Count; ++i)
        output[i] = FindSkeletonNodeById(to, ids[i]);
}

void InvertSkeletonIndexMap(int32_t* output, const int32_t* map, const Skeleton* from, const Skeleton* to)
{
    // output needs to->m_Count entries. With map {2, 0, -1} and four target nodes it becomes {1,
    // -1, 0, -1}. If several nodes map to the same target, the highest source index stays.
    std::fill_n(output, to->m_Count, -1);
    for (uint32_t i = 0; i < from->m_Count; ++i)
    {
        if (map[i] == -1)
            continue;
        assert(map[i] >= 0 && uint32_t(map[i]) < to->m_Count);
        output[map[i]] = int32_t(i);
    }
}
} // namespace kinova
