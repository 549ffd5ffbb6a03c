/*
 * Turns a flat list of node shapes into a blend tree constant: BuildBlendTree makes the pointer
 * list, BuildBlendNode fills each node, and Build2dData and PairData add what the two-dimensional
 * types need. A node's place in the list is its index in the tree, and children are named by that
 * index. Array sizes are taken from the shape as they are and not checked against each other,
 * which lets tests build trees that validation must refuse.
 */
#pragma once

// Lays blend trees into any Kinova allocator from plain node descriptions,
// with the pair data and neighbour lists the asset side precomputes for the
// freeform nodes. Nothing here needs the test framework; a builder returns
// null when the allocator runs out.
#include "Runtime/Animation/Kinova/BlendTree.h"
#include "tests/Runtime/Animation/Kinova/KinovaBlobBuilder.h"
#include "tests/Runtime/Animation/Kinova/StateMachineBlobBuilder.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace kinova_test
{
// A clip other than -1 makes the node a leaf, and its type and blend data are then not built. For
// an inner node, thresholds serve the 1-D type, positions the 2-D types and directParameters the
// direct type, with one entry for each child in a well-formed tree.
struct BlendNodeShape
{
    uint32_t type = kinova::kBlend1d;
    uint32_t parameter = 0;
    uint32_t parameterY = 0;
    std::vector<uint32_t> children;
    std::vector<float> thresholds;
    std::vector<kinova::BlendVector2> positions;
    // Empty for a freeform node: every other child is a neighbour.
    std::vector<std::vector<uint32_t>> neighbours;
    std::vector<uint32_t> directParameters;
    bool normalise = false;
    int32_t clip = -1;
    float durationScale = 1.0f;
    float cycleOffset = 0.0f;
    bool mirror = false;
};

inline BlendNodeShape LeafNode(int32_t clip, float durationScale = 1.0f)
{
    BlendNodeShape node;
    node.clip = clip;
    node.durationScale = durationScale;
    return node;
}

// Copies a vector into a blob array. Empty input succeeds without an allocation and leaves only a
// count of 0. If the allocation fails, the count is already set but there is no data, so the owner
// must be given up, as the builders here do by returning null.
template <class T>
bool FillArray(kinova::memory::Allocator& allocator, kinova::BlobArray<T>& array, const std::vector<T>& values)
{
    array.m_Count = uint32_t(values.size());
    if (values.empty())
        return true;
    T* data = NewIn<T>(allocator, values.size());
    if (data == nullptr)
        return false;
    for (size_t i = 0; i < values.size(); ++i)
        data[i] = values[i];
    array.m_Data.Set(data);
    return true;
}

// The pair data of the gradient bands: Cartesian pairs span the two
// positions; directional pairs span the angle between them and their
// magnitude difference over the average magnitude.
inline void PairData(const std::vector<kinova::BlendVector2>& positions, bool directional,
                     std::vector<kinova::BlendVector2>& vectors, std::vector<float>& inverses)
{
    const size_t n = positions.size();
    vectors.assign(n * n, kinova::BlendVector2{});
    inverses.assign(n * n, 0.0f);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j)
        {
            const kinova::BlendVector2 a = positions[i];
            const kinova::BlendVector2 b = positions[j];
            // Entry j * n + i holds the pair seen from child i towards child j, so the two
            // directions are separate entries. With positions (0, 0) and (1, 0), entry 2 is (1, 0)
            // and entry 1 is (-1, 0).
            const size_t index = j * n + i;
            if (!directional)
            {
                const kinova::BlendVector2 v{b.x - a.x, b.y - a.y};
                const float square = v.x * v.x + v.y * v.y;
                vectors[index] = v;
                // A child paired with itself, or two children in one place, has length 0; the
                // inverse is then 0 instead of a division by zero. Positions 2 apart give 1 / 4.
                inverses[index] = square > 0.0f ? 1.0f / square : 0.0f;
                continue;
            }
            const float ra = std::sqrt(a.x * a.x + a.y * a.y);
            const float rb = std::sqrt(b.x * b.x + b.y * b.y);
            const float average = (ra + rb) * 0.5f;
            // Two children at the origin have an average magnitude of 0 and get 0 as inverse.
            const float k = average > 0.0f ? 1.0f / average : 0.0f;
            float angle = 0.0f;
            // A child at the origin has no direction, so its pairs keep angle 0.
            if (ra > 0.0f && rb > 0.0f)
            {
                // Rounding can push the cosine slightly past 1 or -1, where acos returns NaN, so
                // it is clamped first.
                angle = std::acos(std::fmax(-1.0f, std::fmin(1.0f, (a.x * b.x + a.y * b.y) / (ra * rb))));
                // The cross product gives the sign: counter-clockwise from a to b is positive.
                // From (0, 1) to (1, 0) it is -1, so the angle is minus a quarter turn.
                if (a.x * b.y - a.y * b.x < 0.0f)
                    angle = -angle;
            }
            // Magnitudes 1 and 2 have the average 1.5, so k is 2/3 and the second component is (2
            // - 1) * 2/3 = 2/3.
            vectors[index] = kinova::BlendVector2{angle, (rb - ra) * k};
            inverses[index] = k;
        }
}

inline bool Build2dData(kinova::memory::Allocator& allocator, kinova::Blend2dConstant& data,
                        const BlendNodeShape& shape)
{
    if (!FillArray(allocator, data.m_ChildPositionArray, shape.positions))
        return false;
    // The simple directional type works from the positions alone, so its other arrays stay empty.
    if (shape.type == kinova::kBlend2dSimpleDirectional)
        return true;
    const size_t n = shape.positions.size();
    std::vector<float> magnitudes;
    for (const kinova::BlendVector2& p : shape.positions)
        magnitudes.push_back(std::sqrt(p.x * p.x + p.y * p.y));
    std::vector<kinova::BlendVector2> vectors;
    std::vector<float> inverses;
    PairData(shape.positions, shape.type == kinova::kBlend2dFreeformDirectional, vectors, inverses);
    if (!FillArray(allocator, data.m_ChildMagnitudeArray, magnitudes) ||
        !FillArray(allocator, data.m_ChildPairVectorArray, vectors) ||
        !FillArray(allocator, data.m_ChildPairAvgMagInvArray, inverses))
        return false;
    std::vector<std::vector<uint32_t>> neighbours = shape.neighbours;
    // Without explicit lists each child gets the others in ascending order; with three children,
    // child 1 gets {0, 2}. The lists are filled in a local copy, so the shape can be reused with
    // other positions.
    if (neighbours.empty())
    {
        neighbours.resize(n);
        for (uint32_t i = 0; i < n; ++i)
            for (uint32_t j = 0; j < n; ++j)
                if (j != i)
                    neighbours[i].push_back(j);
    }
    data.m_ChildNeighborListArray.m_Count = uint32_t(n);
    if (n == 0)
        return true;
    kinova::MotionNeighborList* lists = NewIn<kinova::MotionNeighborList>(allocator, n);
    if (lists == nullptr)
        return false;
    data.m_ChildNeighborListArray.m_Data.Set(lists);
    for (size_t i = 0; i < n; ++i)
        if (!FillArray(allocator, lists[i].m_NeighborArray, neighbours[i]))
            return false;
    return true;
}

inline kinova::BlendTreeNodeConstant* BuildBlendNode(kinova::memory::Allocator& allocator, const BlendNodeShape& shape)
{
    kinova::BlendTreeNodeConstant* node = NewIn<kinova::BlendTreeNodeConstant>(allocator);
    // Child indices are stored for leaves too; a shape from LeafNode simply has none.
    if (node == nullptr || !FillArray(allocator, node->m_ChildIndices, shape.children))
        return nullptr;
    node->m_BlendType = shape.type;
    node->m_BlendEventID = shape.parameter;
    node->m_BlendEventYID = shape.parameterY;
    node->m_ClipID = shape.clip;
    node->m_Duration = shape.durationScale;
    node->m_CycleOffset = shape.cycleOffset;
    node->m_Mirror = shape.mirror;
    // A leaf is finished here and has no blend data of its own.
    if (shape.clip != -1)
        return node;
    switch (shape.type)
    {
    case kinova::kBlend1d:
    {
        kinova::Blend1dConstant* data = NewIn<kinova::Blend1dConstant>(allocator);
        if (data == nullptr || !FillArray(allocator, data->m_ChildThresholdArray, shape.thresholds))
            return nullptr;
        node->m_Blend1dData.Set(data);
        break;
    }
    case kinova::kBlendDirect:
    {
        kinova::BlendDirectConstant* data = NewIn<kinova::BlendDirectConstant>(allocator);
        if (data == nullptr || !FillArray(allocator, data->m_ChildBlendEventIDArray, shape.directParameters))
            return nullptr;
        data->m_NormalizedBlendValues = shape.normalise;
        node->m_BlendDirectData.Set(data);
        break;
    }
    // Every type other than 1-D and direct is built as two-dimensional.
    default:
    {
        kinova::Blend2dConstant* data = NewIn<kinova::Blend2dConstant>(allocator);
        if (data == nullptr || !Build2dData(allocator, *data, shape))
            return nullptr;
        node->m_Blend2dData.Set(data);
        break;
    }
    }
    return node;
}

inline kinova::BlendTreeConstant* BuildBlendTree(kinova::memory::Allocator& allocator,
                                                 const std::vector<BlendNodeShape>& nodes)
{
    kinova::BlendTreeConstant* tree = NewIn<kinova::BlendTreeConstant>(allocator);
    if (tree == nullptr || !BuildList(allocator, tree->m_NodeArray, nodes.size()))
        return nullptr;
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        kinova::BlendTreeNodeConstant* node = BuildBlendNode(allocator, nodes[i]);
        if (node == nullptr)
            return nullptr;
        // Slot i takes node i, which is what makes the child indices in the shapes line up with
        // the finished tree.
        tree->m_NodeArray.m_Data.Get()[i].Set(node);
    }
    return tree;
}
} // namespace kinova_test
