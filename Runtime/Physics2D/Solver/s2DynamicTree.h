#pragma once

#include "Runtime/Physics2D/Solver/s2Collision.h"
#include "Runtime/Physics2D/Solver/s2GrowableStack.h"

#include <cmath>
#include <cstdint>
#include <emmintrin.h>

// Margin on every side of a proxy's box, and the factor on the displacement
// by which a moving proxy's box reaches ahead.
constexpr float s2_aabbExtension = 0.1f;
constexpr float s2_aabbMultiplier = 2.0f;
constexpr int32_t s2_nullNode = -1;

struct s2TreeNode
{
    bool IsLeaf() const { return child1 == s2_nullNode; }

    // The fat box; an inner node's is the union of its children's.
    s2AABB aabb;
    // The proxy's owner for a leaf, null for an inner node.
    void* userData;
    // The parent while in use, the next free node while free.
    union
    {
        int32_t parent;
        int32_t next;
    };
    int32_t child1;
    int32_t child2;
    // 0 for a leaf, -1 for a free node.
    int32_t height;
};

// A bounding-volume tree of fat boxes, kept balanced by rotations. Proxy ids
// are node indices: the pool grows by copying, so an id holds while its
// proxy lives.
class s2DynamicTree
{
public:
    s2DynamicTree();
    ~s2DynamicTree();
    s2DynamicTree(const s2DynamicTree&) = delete;
    s2DynamicTree& operator=(const s2DynamicTree&) = delete;

    // A leaf whose box is aabb grown by s2_aabbExtension on every side.
    int32_t CreateProxy(const s2AABB& aabb, void* userData);
    void DestroyProxy(int32_t proxyId);
    // False, with nothing changed, while the fat box still holds aabb;
    // otherwise the leaf is reinserted with a box that reaches ahead along
    // twice the displacement.
    bool MoveProxy(int32_t proxyId, const s2AABB& aabb, const s2Vec2& displacement);

    void* GetUserData(int32_t proxyId) const { return m_nodes[proxyId].userData; }
    const s2AABB& GetFatAABB(int32_t proxyId) const { return m_nodes[proxyId].aabb; }

    // Calls callback->QueryCallback(proxyId) for every leaf whose box
    // overlaps aabb, child2's subtree before child1's, until it returns false.
    template <typename T> void Query(T* callback, const s2AABB& aabb) const;

    // Calls callback->RayCastCallback(input, proxyId) for the leaves whose
    // boxes the segment may cross. The result clips the segment: 0 ends the
    // cast, a positive value becomes the new maxFraction, a negative one
    // changes nothing.
    template <typename T> void RayCast(T* callback, const s2RayCastInput& input) const;

    int32_t GetRoot() const { return m_root; }
    const s2TreeNode& GetNode(int32_t id) const { return m_nodes[id]; }
    int32_t GetNodeCount() const { return m_nodeCount; }
    int32_t GetNodeCapacity() const { return m_nodeCapacity; }

private:
    int32_t AllocateNode();
    void FreeNode(int32_t node);
    void InsertLeaf(int32_t leaf);
    void RemoveLeaf(int32_t leaf);
    // Rotates the subtree at iA when its children's heights differ by more
    // than 1; returns the subtree's new top.
    int32_t Balance(int32_t iA);
    // Lifts A's child iRise above A.
    int32_t Rotate(int32_t iA, int32_t iRise);
    // From index up to the root: balance, then refit height and box.
    void RefitUpwards(int32_t index);

    int32_t m_root;
    s2TreeNode* m_nodes;
    int32_t m_nodeCount;
    int32_t m_nodeCapacity;
    int32_t m_freeList;
};

template <typename T> inline void s2DynamicTree::Query(T* callback, const s2AABB& aabb) const
{
    if (m_root == s2_nullNode)
        return;

    // Depth first, child2's subtree before child1's; an overlapping inner
    // node goes straight on to child2.
    s2GrowableStack stack;
    int32_t nodeId = m_root;
    for (;;)
    {
        const s2TreeNode* node = m_nodes + nodeId;
        const s2Vec2 d1 = aabb.lowerBound - node->aabb.upperBound;
        const s2Vec2 d2 = node->aabb.lowerBound - aabb.upperBound;
        // The same test as s2TestOverlap, in one branch.
        const bool apart = (d1.x > 0.0f) | (d1.y > 0.0f) | (d2.x > 0.0f) | (d2.y > 0.0f);
        if (!apart)
        {
            if (!node->IsLeaf())
            {
                stack.Push(node->child1);
                nodeId = node->child2;
                continue;
            }
            if (!callback->QueryCallback(nodeId))
                return;
        }
        if (stack.GetCount() == 0)
            return;
        nodeId = stack.Pop();
    }
}

// The lanes of v in another order, into a register of its own (a copy and
// an in-place shuffle otherwise).
template <int order> inline __m128 s2Swizzle(__m128 v)
{
    return _mm_castsi128_ps(_mm_shuffle_epi32(_mm_castps_si128(v), order));
}

template <typename T> inline void s2DynamicTree::RayCast(T* callback, const s2RayCastInput& input) const
{
    const s2Vec2 p1 = input.p1;
    const s2Vec2 p2 = input.p2;
    s2Vec2 r = p2 - p1;
    r.Normalize();

    // The segment's normal; a box lies off the segment's line when its
    // centre is farther from the line than its extents reach.
    const s2Vec2 v = s2Cross(1.0f, r);
    const s2Vec2 absV = s2Abs(v);

    // The box and line tests in four SSE lanes. Where the two-component form
    // asks whether a difference is positive (a - b > 0), a lane compares the
    // two sides (b < a): the same answer for any two floats, NaN included,
    // unless flush-to-zero is set (nothing here sets it). The box (lower,
    // upper) with its halves swapped and its upper half negated, (-upper,
    // lower), is
    //   compared with the segment's box kept as (-lower, upper): the boxes
    //   are apart when, in any lane, box upper < segment lower or segment
    //   upper < box lower;
    //   added to the box itself: (lower - upper, lower + upper), half of
    //   which is (-half extents, centre).
    const __m128 upperSigns = _mm_setr_ps(-0.0f, -0.0f, 0.0f, 0.0f);
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 half = _mm_set1_ps(0.5f);
    // (|v|, v) times (0 - (-half extents), p1 - centre).
    const __m128 weights = _mm_setr_ps(absV.x, absV.y, v.x, v.y);
    const __m128 start = _mm_setr_ps(0.0f, 0.0f, p1.x, p1.y);

    float maxFraction = input.maxFraction;
    __m128 segment;
    {
        const s2Vec2 t = p1 + maxFraction * (p2 - p1);
        const s2Vec2 lower = s2Min(p1, t);
        const s2Vec2 upper = s2Max(p1, t);
        segment = _mm_setr_ps(-lower.x, -lower.y, upper.x, upper.y);
    }

    if (m_root == s2_nullNode)
        return;

    // Depth first, child2's subtree before child1's. An accepted inner node
    // goes straight on to child2 instead of pushing it and popping it again.
    // The stack's size stays in a register; its storage only changes when it
    // grows.
    s2GrowableStack stack;
    int32_t* pending = stack.GetSlots();
    int32_t count = 0;
    int32_t capacity = stack.GetCapacity();
    int32_t nodeId = m_root;
    for (;;)
    {
        const s2TreeNode* node = m_nodes + nodeId;
        static_assert(sizeof(node->aabb) == 4 * sizeof(float), "a box is four floats: lower x, y, upper x, y");
        const __m128 box = _mm_loadu_ps(&node->aabb.lowerBound.x);
        const __m128 swapped = _mm_xor_ps(s2Swizzle<_MM_SHUFFLE(1, 0, 3, 2)>(box), upperSigns);
        // The box test first: most nodes that fail, fail it, and it is
        // known sooner.
        int missed = _mm_movemask_ps(_mm_cmplt_ps(segment, swapped));
        if (missed == 0)
        {
            const __m128 extentsCentre = _mm_mul_ps(half, _mm_add_ps(box, swapped));
            // (|v| × half extents, v × (p1 - centre)) summed in pairs: the
            // reach of the extents across the line and the centre's distance
            // from it; the line test is lane 2, the reach short of the
            // distance.
            const __m128 terms = _mm_mul_ps(weights, _mm_sub_ps(start, extentsCentre));
            const __m128 sums = _mm_add_ps(terms, s2Swizzle<_MM_SHUFFLE(2, 3, 0, 1)>(terms));
            const __m128 reach = s2Swizzle<_MM_SHUFFLE(1, 0, 3, 2)>(sums);
            missed = _mm_movemask_ps(_mm_cmplt_ps(reach, _mm_and_ps(sums, absMask))) & 4;
        }
        if (missed == 0)
        {
            const int32_t child1 = node->child1;
            if (child1 != s2_nullNode)
            {
                if (count == capacity)
                {
                    pending = stack.Grow(count);
                    capacity = stack.GetCapacity();
                }
                pending[count++] = child1;
                nodeId = node->child2;
                continue;
            }

            s2RayCastInput subInput;
            subInput.p1 = input.p1;
            subInput.p2 = input.p2;
            subInput.maxFraction = maxFraction;

            const float value = callback->RayCastCallback(subInput, nodeId);
            if (value == 0.0f)
                return;
            if (value > 0.0f)
            {
                maxFraction = value;
                const s2Vec2 t = p1 + maxFraction * (p2 - p1);
                const s2Vec2 lower = s2Min(p1, t);
                const s2Vec2 upper = s2Max(p1, t);
                segment = _mm_setr_ps(-lower.x, -lower.y, upper.x, upper.y);
            }
        }
        if (count == 0)
            return;
        nodeId = pending[--count];
    }
}
