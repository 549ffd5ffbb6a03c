/*
 * Evaluates a blend tree: turns parameter values into a weight for each clip leaf and a blended
 * duration. EvaluateBlendTree walks the nodes once in index order from the root at 0 and passes
 * each node's weight down by its children's shares, so children need higher indices than their
 * parent; IsBlendTreeConstantValid checks this and the array sizes. The shares come from one rule
 * per blend type. The evaluation uses scratch arrays in the workspace, so evaluations running at
 * the same time need a workspace each. The remaining functions create and free the records and
 * publish the operations in a table.
 */
#include "Runtime/Animation/Kinova/BlendTree.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Kinova/ClipMuscleConstant.h"
#include "Runtime/Animation/Kinova/ValueArray.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace kinova
{
namespace
{
// -1/pi: a child's directional weight falls linearly with its angle.
constexpr float kAngleWeightSlope = -0.31830987f;
// Winners this close to one line through the origin span no triangle.
constexpr float kDeterminantEpsilon = 1e-6f;

// The comparison is exact: a child counts as the centre only at (0, 0), not near it.
bool IsOrigin(const BlendVector2& v)
{
    return v.x == 0.0f && v.y == 0.0f;
}

// The float value of the parameter, when the layout holds it.
bool ReadParameter(const BlendTreeInput& input, uint32_t id, float& value)
{
    const int32_t index = FindValueIndex(input.m_ValueConstant, id);
    if (index < 0 || input.m_Values == nullptr)
        return false;
    // The layout entry's m_Index is the position among the float values, which is checked against
    // their count before the read. When the function returns false, value is left as it was.
    const uint32_t element = input.m_ValueConstant->m_ValueArray.begin()[index].m_Index;
    if (element >= input.m_Values->m_FloatCount)
        return false;
    value = input.m_Values->m_FloatValues.Get()[element];
    return true;
}

// Zero for a clip that is absent, out of range or without muscle data, so such a leaf adds nothing
// to the duration but keeps its weight.
float ClipLength(const ClipCurveMapSet* motionSet, int32_t index)
{
    if (motionSet == nullptr || index < 0 || uint32_t(index) >= motionSet->clipCount)
        return 0.0f;
    const AnimationClip* clip = motionSet->clips[index].clip;
    const ClipMuscleConstant* muscle = clip != nullptr ? clip->GetMuscleClip() : nullptr;
    return muscle != nullptr ? muscle->m_StopTime - muscle->m_StartTime : 0.0f;
}

// Scales the weights to a sum of 1: 1, 0.5 and 0.5 become 0.5, 0.25 and 0.25. When every child was
// cut to zero, equal shares keep the node's weight from vanishing.
void Normalise(float* weights, uint32_t count)
{
    float sum = 0.0f;
    for (uint32_t i = 0; i < count; ++i)
        sum += weights[i];
    if (sum > 0.0f)
    {
        for (uint32_t i = 0; i < count; ++i)
            weights[i] /= sum;
    }
    else
    {
        for (uint32_t i = 0; i < count; ++i)
            weights[i] = 1.0f / float(count);
    }
}

// A node's pair data, read through its offsets once per evaluation rather
// than once per pair.
struct BlendPairArrays
{
    explicit BlendPairArrays(const Blend2dConstant& data)
        : positions(data.m_ChildPositionArray.begin()), vectors(data.m_ChildPairVectorArray.begin()),
          inverses(data.m_ChildPairAvgMagInvArray.begin()), count(data.m_ChildPositionArray.m_Count)
    {
    }
    // The positions have count entries, while the vectors and inverses are read as count * count
    // tables.
    const BlendVector2* positions;
    const BlendVector2* vectors;
    const float* inverses;
    uint32_t count;
};

// Child i's pair weights against the others: pair (i, j) is entry i + j * n.
struct CartesianRow
{
    // Falls along the pair vector, from 1 at child i. With v (2, 0), an inverse of 0.25 and a
    // point (0.5, 0) the weight is 1 - 1 * 0.25 = 0.75; a point (2, 0) gives 0, and beyond it the
    // weight turns negative.
    float operator()(uint32_t j) const
    {
        const BlendVector2 v = vectors[j * count];
        return 1.0f - (point.x * v.x + point.y * v.y) * inverses[j * count];
    }
    // Both pointers already start at entry i, so stepping by count reaches pair (i, j).
    const BlendVector2* vectors;
    const float* inverses;
    uint32_t count;
    BlendVector2 point;
};

struct DirectionalRow
{
    // The same kind of projection in a space of angle and radius: a and g are angles, b and radial
    // * k are radii. With vector (0, 0.5), k 1 and radial 0.25 the weight is 1 - 0.125 / 0.25 =
    // 0.5.
    float operator()(uint32_t j) const
    {
        const BlendVector2 vector = vectors[j * count];
        const float k = inverses[j * count];
        float a = vector.x;
        const float b = vector.y;
        float g = angle;
        // A child or an input at the origin has no direction, so an angle has to stand in. For a
        // centre child i it is the input's angle to child j; for a centre child j it is the
        // input's angle to child i; for an input at the origin g takes the pair's own angle.
        if (centre)
            a = points[j].x;
        else if (IsOrigin(positions[j]))
            a = g;
        else if (a == 0.0f || inputAtOrigin)
            g = a;
        return 1.0f - (b * (radial * k) + a * g) / (b * b + a * a);
    }
    // Positions and points are indexed by j alone, while vectors and inverses already start at
    // child i.
    const BlendVector2* positions;
    const BlendVector2* points;
    const BlendVector2* vectors;
    const float* inverses;
    uint32_t count;
    float angle;
    float radial;
    bool centre;
    bool inputAtOrigin;
};

// Shifts the pair arrays to child i, so that element j * count is pair (i, j): with 3 children, i
// 1 and j 2 it reads entry 1 + 2 * 3 = 7. The points must hold the angles and radii for the
// current input.
DirectionalRow DirectionalRowOf(const BlendPairArrays& arrays, const BlendVector2* points, uint32_t i,
                                bool inputAtOrigin)
{
    return DirectionalRow{arrays.positions, points, arrays.vectors + i, arrays.inverses + i, arrays.count,
                          points[i].x, points[i].y, IsOrigin(arrays.positions[i]), inputAtOrigin};
}

// Both freeform rules: the gradient bands of each child cut by its
// neighbours (or, searching, by every other child). rowOf(i) gives child i's
// pair weight against any j, with what belongs to i read once.
template <class StartWeight, class RowOf>
void FreeformWeights(const Blend2dConstant& data, float* childWeights, int32_t* marks, bool neighbourSearch,
                     bool strictCut, StartWeight startWeight, RowOf rowOf)
{
    const uint32_t n = data.m_ChildPositionArray.m_Count;
    const MotionNeighborList* lists = data.m_ChildNeighborListArray.begin();
    for (uint32_t i = 0; i < n; ++i)
    {
        float w = startWeight(i);
        const auto pairWeight = rowOf(i);
        // The search records in marks which child limits child i the most, or -1 when a pair
        // weight cuts it completely or none lies below the start weight. It leaves childWeights
        // alone.
        if (neighbourSearch)
        {
            marks[i] = -1;
            for (uint32_t j = 0; j < n; ++j)
            {
                if (j == i)
                    continue;
                const float h = pairWeight(j);
                if (h <= 0.0f)
                {
                    marks[i] = -1;
                    break;
                }
                if (h < w)
                {
                    marks[i] = int32_t(j);
                    w = h;
                }
            }
            continue;
        }
        // A child without a neighbour list keeps its start weight, which only the normalisation
        // then changes.
        if (lists != nullptr && i < data.m_ChildNeighborListArray.m_Count)
        {
            for (uint32_t neighbour : lists[i].m_NeighborArray)
            {
                if (neighbour == i)
                    continue;
                const float h = pairWeight(neighbour);
                // Both settings end in the same weight: under strictCut a pair weight of exactly 0
                // does not stop the loop, but the minimum still takes w to 0 and nothing later
                // raises it.
                if (strictCut ? h < 0.0f : h <= 0.0f)
                {
                    w = 0.0f;
                    break;
                }
                w = std::min(w, h);
            }
        }
        childWeights[i] = w;
    }
    // The search has written no weights, so there is nothing to normalise.
    if (!neighbourSearch)
        Normalise(childWeights, n);
}
} // namespace

// Child i's weight is a tent: 1 at its own threshold, falling linearly to 0 at the thresholds on
// either side. With thresholds 0, 1 and 3 and x 1.5, child 0 gets 0, child 1 gets (1.5 - 3) / (1 -
// 3) = 0.75 and child 2 gets (1.5 - 1) / (3 - 1) = 0.25. The thresholds must ascend; below the
// first and above the last, the end child holds 1.
float Blend1dChildWeight(const float* thresholds, uint32_t count, uint32_t i, float x)
{
    const float t = thresholds[i];
    if (x >= t)
    {
        if (i + 1 == count)
            return 1.0f;
        const float next = thresholds[i + 1];
        if (next < x)
            return 0.0f;
        // When two thresholds are equal, x can only lie on both here, and the quotient would be 0
        // / 0.
        return t == next ? 1.0f : (x - next) / (t - next);
    }
    if (i == 0)
        return 1.0f;
    const float previous = thresholds[i - 1];
    if (x < previous)
        return 0.0f;
    return t == previous ? 1.0f : (x - previous) / (t - previous);
}

void Blend1dWeights(const Blend1dConstant& data, float* childWeights, float x)
{
    const uint32_t count = data.m_ChildThresholdArray.m_Count;
    if (count == 0)
        return;
    const float* thresholds = data.m_ChildThresholdArray.begin();
    // The upper bound is raised to at least the lower one, because std::clamp requires its bounds
    // in order.
    x = std::clamp(x, thresholds[0], std::max(thresholds[0], thresholds[count - 1]));
    for (uint32_t i = 0; i < count; ++i)
        childWeights[i] = Blend1dChildWeight(thresholds, count, i, x);
}

// Takes the child closest in direction on each side of the input and splits the weight within the
// triangle they form with the origin. Children at (1, 0) and (0, 1) with input (0.25, 0.5) get
// 0.25 and 0.5, which leaves 0.25 for the centre.
void Blend2dSimpleDirectionalWeights(const Blend2dConstant& data, float* childWeights, float x, float y)
{
    const uint32_t n = data.m_ChildPositionArray.m_Count;
    const BlendVector2* positions = data.m_ChildPositionArray.begin();
    if (n == 0 || positions == nullptr)
        return;
    // Only the chosen children are written further down, so the others have to be zero already.
    std::fill_n(childWeights, n, 0.0f);
    if (n == 1)
    {
        childWeights[0] = 1.0f;
        return;
    }
    // An input at the origin has no direction to compare, so a child there takes everything, and
    // without one all children share equally.
    if (x == 0.0f && y == 0.0f)
    {
        for (uint32_t i = 0; i < n; ++i)
            if (IsOrigin(positions[i]))
            {
                childWeights[i] = 1.0f;
                return;
            }
        std::fill_n(childWeights, n, 1.0f / float(n));
        return;
    }

    int32_t centre = -1;
    int32_t first = -1;
    int32_t second = -1;
    // The low start lets the first child on a side win even when it points away from the input and
    // its projection is negative.
    float firstBest = -100000.0f;
    float secondBest = -100000.0f;
    for (uint32_t i = 0; i < n; ++i)
    {
        const BlendVector2 c = positions[i];
        if (IsOrigin(c))
        {
            if (centre != -1)
                return;
            centre = int32_t(i);
            continue;
        }
        // Unit vectors make the projection rank children by direction alone, however far out they
        // lie. The length is not zero, since a child at the origin was handled above.
        const float length = std::sqrt(c.x * c.x + c.y * c.y);
        const float ux = c.x / length;
        const float uy = c.y / length;
        const float projection = ux * x + uy * y;
        // Positive when the input lies counter-clockwise of the child, with y pointing up. A child
        // exactly in line with the input gives 0 and competes for second.
        const float side = ux * y - uy * x;
        if (side > 0.0f)
        {
            if (projection > firstBest)
            {
                firstBest = projection;
                first = int32_t(i);
            }
        }
        else if (projection > secondBest)
        {
            secondBest = projection;
            second = int32_t(i);
        }
    }

    // What the pair leaves over. It stays 1 when one side has no child or the two lie on one line
    // through the origin.
    float h = 1.0f;
    if (first != -1 && second != -1)
    {
        const BlendVector2 a = positions[first];
        const BlendVector2 b = positions[second];
        const float det = a.x * b.y - a.y * b.x;
        if (std::fabs(det) >= kDeterminantEpsilon)
        {
            // Solves wa * a + wb * b = input by Cramer's rule.
            float wa = (b.y * x - b.x * y) / det;
            float wb = (a.x * y - a.y * x) / det;
            h = 1.0f - wa - wb;
            // The input lies beyond the line joining the two children. For children (1, 0) and (0,
            // 1), input (1, 1) gives weights 1 and 1 and h -1; rescaling makes them 0.5 each.
            if (h < 0.0f)
            {
                h = 0.0f;
                const float sum = wa + wb;
                wa /= sum;
                wb /= sum;
            }
            else if (h > 1.0f)
            {
                // Reached when the two children are more than half a turn apart around the input:
                // both weights come out negative, so the pair gets nothing.
                h = 1.0f;
                wa = 0.0f;
                wb = 0.0f;
            }
            childWeights[first] = wa;
            childWeights[second] = wb;
        }
    }
    // The rest goes to the centre child or, without one, in equal parts to all children, the pair
    // included: h 0.25 over 4 children adds 0.0625 to each.
    if (centre != -1)
    {
        childWeights[centre] = h;
    }
    else
    {
        for (uint32_t i = 0; i < n; ++i)
            childWeights[i] += h / float(n);
    }
}

// Gives a single pair weight by the rule the blend uses. The points must be filled as
// Blend2dFreeformDirectionalWeights fills them, for the same input.
float FreeformDirectionalPairWeight(const Blend2dConstant& data, const BlendVector2* points, uint32_t i, uint32_t j,
                                    BlendVector2 input)
{
    return DirectionalRowOf(BlendPairArrays(data), points, i, IsOrigin(input))(j);
}

void Blend2dFreeformDirectionalWeights(const Blend2dConstant& data, float* childWeights, int32_t* marks,
                                       BlendVector2* points, bool neighbourSearch, float x, float y)
{
    const uint32_t n = data.m_ChildPositionArray.m_Count;
    if (n == 0)
        return;
    const BlendVector2* positions = data.m_ChildPositionArray.begin();
    const float* magnitudes = data.m_ChildMagnitudeArray.begin();
    const BlendVector2 input{x, y};
    const float m = std::sqrt(x * x + y * y);
    // Each point holds the signed angle from the child to the input and the input's length less
    // the child's magnitude. A child at (1, 0) with magnitude 1 and input (0, 2) give an angle of
    // pi / 2 and a difference of 1.
    for (uint32_t i = 0; i < n; ++i)
    {
        const BlendVector2 c = positions[i];
        float angle = 0.0f;
        // A zero length on either side would divide by zero, so the angle stays 0 there.
        if (!IsOrigin(input) && !IsOrigin(c))
        {
            const float cosine = (c.x * x + c.y * y) / (m * std::sqrt(c.x * c.x + c.y * c.y));
            // Rounding can push the cosine just past 1 or -1, where acos returns NaN.
            angle = std::acos(std::clamp(cosine, -1.0f, 1.0f));
            if (c.x * y - c.y * x < 0.0f)
                angle = -angle;
        }
        points[i] = BlendVector2{angle, m - magnitudes[i]};
    }
    const BlendPairArrays arrays(data);
    const bool atOrigin = IsOrigin(input);
    // The start weight is 1 - |angle| / pi: 0.5 when the input is at a right angle to the child, 0
    // when it points the opposite way.
    FreeformWeights(
        data, childWeights, marks, neighbourSearch, false,
        [&](uint32_t i) { return 1.0f + std::fabs(points[i].x) * kAngleWeightSlope; },
        [&arrays, points, atOrigin](uint32_t i) { return DirectionalRowOf(arrays, points, i, atOrigin); });
}

void Blend2dFreeformCartesianWeights(const Blend2dConstant& data, float* childWeights, int32_t* marks,
                                     BlendVector2* points, bool neighbourSearch, float x, float y)
{
    const uint32_t n = data.m_ChildPositionArray.m_Count;
    if (n == 0)
        return;
    const BlendVector2* positions = data.m_ChildPositionArray.begin();
    // Each point is the offset from the child to the input, which CartesianRow projects onto the
    // pair vectors.
    for (uint32_t i = 0; i < n; ++i)
        points[i] = BlendVector2{x - positions[i].x, y - positions[i].y};
    const BlendPairArrays arrays(data);
    // Every child starts at 1, so here only the pair weights can lower it before the
    // normalisation.
    FreeformWeights(
        data, childWeights, marks, neighbourSearch, true, [](uint32_t) { return 1.0f; },
        [&arrays, points](uint32_t i)
        { return CartesianRow{arrays.vectors + i, arrays.inverses + i, arrays.count, points[i]}; });
}

// A node without its data leaves childWeights untouched, so the caller has to fill them
// beforehand, as EvaluateBlendTree does with zeros. The freeform rules also use the workspace's
// marks and points as scratch.
void GetBlendNodeChildWeights(const BlendTreeNodeConstant& node, BlendTreeWorkspace& workspace, float* childWeights,
                              float x, float y)
{
    switch (node.m_BlendType)
    {
    case kBlend1d:
        if (const Blend1dConstant* data = node.m_Blend1dData.Get())
            Blend1dWeights(*data, childWeights, x);
        break;
    case kBlend2dSimpleDirectional:
        if (const Blend2dConstant* data = node.m_Blend2dData.Get())
            Blend2dSimpleDirectionalWeights(*data, childWeights, x, y);
        break;
    case kBlend2dFreeformDirectional:
        if (const Blend2dConstant* data = node.m_Blend2dData.Get())
            Blend2dFreeformDirectionalWeights(*data, childWeights, workspace.m_ChildMarks, workspace.m_ChildPoints,
                                              false, x, y);
        break;
    case kBlend2dFreeformCartesian:
        if (const Blend2dConstant* data = node.m_Blend2dData.Get())
            Blend2dFreeformCartesianWeights(*data, childWeights, workspace.m_ChildMarks, workspace.m_ChildPoints, false,
                                            x, y);
        break;
    case kBlendDirect:
        // Direct weights come straight from parameters, which this function does not receive;
        // EvaluateBlendTree reads them itself.
        std::fill_n(childWeights, node.m_ChildIndices.m_Count, 0.0f);
        break;
    default:
        break;
    }
}

// A leaf's weight is the product of the shares on its path: a share of 0.5 below a node of weight
// 0.5 gives 0.25. Leaves without weight are dropped, so the written ones stand at the front of the
// output in node order, without gaps.
void EvaluateBlendTree(const BlendTreeConstant& constant, const BlendTreeInput& input, BlendTreeOutput& output,
                       BlendTreeWorkspace& workspace, const ClipCurveMapSet* motionSet)
{
    // Leaves past the ones written are marked unused.
    const auto clearLeavesFrom = [&output](uint32_t first)
    {
        for (uint32_t i = first; output.m_Leaves != nullptr && i < output.m_Capacity; ++i)
            output.m_Leaves[i].m_LeafID = -1;
    };
    output.m_Duration = 0.0f;
    const uint32_t nodeCount = constant.m_NodeArray.m_Count;
    // The scratch arrays are sized by m_Size, so a larger tree is not evaluated; like an empty one
    // it yields no leaves and a duration of 1.
    if (nodeCount == 0 || nodeCount > workspace.m_Size)
    {
        clearLeavesFrom(0);
        output.m_Duration = 1.0f;
        return;
    }
    float* nodeWeights = workspace.m_NodeWeights;
    float* childWeights = workspace.m_ChildWeights;
    // A node no parent reaches weighs nothing.
    std::fill_n(nodeWeights, nodeCount, 0.0f);
    // The root has the full weight, and every other weight derives from it.
    nodeWeights[0] = 1.0f;

    uint32_t leavesMet = 0;
    uint32_t leavesWritten = 0;
    float weightSum = 0.0f;
    float duration = 0.0f;
    for (uint32_t n = 0; n < nodeCount; ++n)
    {
        const BlendTreeNodeConstant& node = *ListAt(constant.m_NodeArray, n);
        const float weight = nodeWeights[n];
        if (node.m_ClipID != -1)
        {
            // Dropped leaves are counted too, so m_InputIndex is the leaf's place among all leaves
            // of the tree: if the first of three weighs nothing, the first one written has index
            // 1.
            const uint32_t ordinal = leavesMet++;
            // A leaf that finds the output full is left out of the duration and the weight sum as
            // well.
            if (weight <= 0.0f || leavesWritten >= output.m_Capacity)
                continue;
            BlendTreeLeaf& leaf = output.m_Leaves[leavesWritten++];
            leaf.m_Weight = weight;
            leaf.m_LeafID = node.m_ClipID;
            // A node duration of 2 gives speed 0.5; a duration of 0, which has no reciprocal,
            // gives speed 1.
            leaf.m_Speed = node.m_Duration != 0.0f ? 1.0f / node.m_Duration : 1.0f;
            leaf.m_Mirror = node.m_Mirror;
            leaf.m_CycleOffset = node.m_CycleOffset;
            leaf.m_InputIndex = int32_t(ordinal);
            // The node's duration acts as a factor on the clip length. The absolute value lets a
            // negative factor still count as a positive time.
            duration += std::fabs(ClipLength(motionSet, node.m_ClipID) * node.m_Duration) * weight;
            weightSum += weight;
            continue;
        }
        const uint32_t childCount = node.m_ChildIndices.m_Count;
        if (childCount == 0)
            continue;
        // A parameter the layout lacks leaves the children unweighted.
        std::fill_n(childWeights, childCount, 0.0f);
        float x = 0.0f;
        float y = 0.0f;
        switch (node.m_BlendType)
        {
        case kBlend1d:
            if (ReadParameter(input, node.m_BlendEventID, x))
                GetBlendNodeChildWeights(node, workspace, childWeights, x, 0.0f);
            break;
        case kBlend2dSimpleDirectional:
        case kBlend2dFreeformDirectional:
        case kBlend2dFreeformCartesian:
            if (ReadParameter(input, node.m_BlendEventID, x) && ReadParameter(input, node.m_BlendEventYID, y))
                GetBlendNodeChildWeights(node, workspace, childWeights, x, y);
            break;
        case kBlendDirect:
            if (const BlendDirectConstant* direct = node.m_BlendDirectData.Get())
            {
                const uint32_t* ids = direct->m_ChildBlendEventIDArray.begin();
                const uint32_t idCount = direct->m_ChildBlendEventIDArray.m_Count;
                float total = 0.0f;
                for (uint32_t j = 0; j < childCount; ++j)
                {
                    float value = 0.0f;
                    // A slot marked kNoBlendParameter, one past the end of the IDs and one whose
                    // parameter is not found all count as 0.
                    if (j < idCount && ids[j] != kNoBlendParameter && !ReadParameter(input, ids[j], value))
                        value = 0.0f;
                    childWeights[j] = value > 0.0f ? value : 0.0f;
                    total += value;
                }
                // Normalising only scales down: values 1 and 3 become 0.25 and 0.75, while 0.2 and
                // 0.3 stay as they are. Without the flag the weights may add up to more than 1.
                if (total > 1.0f && direct->m_NormalizedBlendValues)
                    for (uint32_t j = 0; j < childCount; ++j)
                        childWeights[j] /= total;
            }
            break;
        default:
            break;
        }
        const uint32_t* children = node.m_ChildIndices.begin();
        // The share is assigned, not added. An index not above n would change a node already
        // visited, and one past nodeCount would write outside the tree's weights, so both are
        // skipped.
        for (uint32_t j = 0; j < childCount; ++j)
            if (children[j] > n && children[j] < nodeCount)
                nodeWeights[children[j]] = childWeights[j] * weight;
    }

    clearLeavesFrom(leavesWritten);
    // Dividing by a sum below 1 makes the duration a weighted average: lengths 2 and 4 at weights
    // 0.25 and 0.5 add up to 2.5, and 2.5 / 0.75 is about 3.33. A sum above 1 is not divided out,
    // and without weight the duration is 1.
    if (weightSum == 0.0f)
        duration = 1.0f;
    else if (weightSum < 1.0f)
        duration /= weightSum;
    output.m_Duration = duration;
}

BlendTreeInput* CreateBlendTreeInput(memory::Allocator& allocator)
{
    void* block = allocator.Allocate(sizeof(BlendTreeInput), alignof(BlendTreeInput));
    return block != nullptr ? new (block) BlendTreeInput() : nullptr;
}

void DestroyBlendTreeInput(BlendTreeInput* input, memory::Allocator& allocator)
{
    memory::Free(input, allocator);
}

// The capacity is the number of leaves one evaluation can report. With 0 there is no leaf array,
// and the output still receives a duration.
BlendTreeOutput* CreateBlendTreeOutput(uint32_t leafCapacity, memory::Allocator& allocator)
{
    void* block = allocator.Allocate(sizeof(BlendTreeOutput), alignof(BlendTreeOutput));
    if (block == nullptr)
        return nullptr;
    BlendTreeOutput* output = new (block) BlendTreeOutput();
    if (leafCapacity != 0)
    {
        void* leaves = allocator.Allocate(sizeof(BlendTreeLeaf) * leafCapacity, alignof(BlendTreeLeaf));
        if (leaves == nullptr)
        {
            allocator.Deallocate(output);
            return nullptr;
        }
        output->m_Leaves = static_cast<BlendTreeLeaf*>(leaves);
        for (uint32_t i = 0; i < leafCapacity; ++i)
            new (output->m_Leaves + i) BlendTreeLeaf();
    }
    output->m_Capacity = leafCapacity;
    output->m_Duration = 0.0f;
    return output;
}

void DestroyBlendTreeOutput(BlendTreeOutput* output, memory::Allocator& allocator)
{
    if (output == nullptr)
        return;
    memory::Free(output->m_Leaves, allocator);
    allocator.Deallocate(output);
}

// The size must be at least the node count of the tree to evaluate, as EvaluateBlendTree turns
// larger trees away.
BlendTreeWorkspace* CreateBlendTreeWorkspace(uint32_t size, memory::Allocator& allocator)
{
    void* block = allocator.Allocate(sizeof(BlendTreeWorkspace), alignof(BlendTreeWorkspace));
    if (block == nullptr)
        return nullptr;
    BlendTreeWorkspace* workspace = new (block) BlendTreeWorkspace();
    workspace->m_NodeWeights = memory::NewZeroedArray<float>(size, allocator);
    workspace->m_ChildWeights = memory::NewZeroedArray<float>(size, allocator);
    workspace->m_ChildMarks = memory::NewZeroedArray<int32_t>(size, allocator);
    workspace->m_ChildPoints = memory::NewZeroedArray<BlendVector2>(size, allocator);
    // With size 0 null arrays are no failure. All four fields are assigned before this test, so
    // the destroyer can free whichever of them exist.
    if (size != 0 && (workspace->m_NodeWeights == nullptr || workspace->m_ChildWeights == nullptr ||
                      workspace->m_ChildMarks == nullptr || workspace->m_ChildPoints == nullptr))
    {
        DestroyBlendTreeWorkspace(workspace, allocator);
        return nullptr;
    }
    workspace->m_Size = size;
    return workspace;
}

void DestroyBlendTreeWorkspace(BlendTreeWorkspace* workspace, memory::Allocator& allocator)
{
    if (workspace == nullptr)
        return;
    memory::Free(workspace->m_ChildPoints, allocator);
    memory::Free(workspace->m_ChildMarks, allocator);
    memory::Free(workspace->m_ChildWeights, allocator);
    memory::Free(workspace->m_NodeWeights, allocator);
    allocator.Deallocate(workspace);
}

// Frees the node with all it owns. Arrays go before the record that points to them, because their
// addresses are read from it.
void DestroyBlendTreeNodeConstant(BlendTreeNodeConstant* node, memory::Allocator& allocator)
{
    if (node == nullptr)
        return;
    memory::Free(node->m_ChildIndices.begin(), allocator);
    // The data records go with their arrays: nothing else owns them.
    if (Blend1dConstant* data = node->m_Blend1dData.Get())
    {
        memory::Free(data->m_ChildThresholdArray.begin(), allocator);
        allocator.Deallocate(data);
    }
    if (BlendDirectConstant* data = node->m_BlendDirectData.Get())
    {
        memory::Free(data->m_ChildBlendEventIDArray.begin(), allocator);
        allocator.Deallocate(data);
    }
    if (Blend2dConstant* data = node->m_Blend2dData.Get())
    {
        memory::Free(data->m_ChildPositionArray.begin(), allocator);
        memory::Free(data->m_ChildMagnitudeArray.begin(), allocator);
        memory::Free(data->m_ChildPairVectorArray.begin(), allocator);
        memory::Free(data->m_ChildPairAvgMagInvArray.begin(), allocator);
        // Each neighbour list has an array of its own, which must go before the block holding the
        // lists.
        for (MotionNeighborList& list : data->m_ChildNeighborListArray)
            memory::Free(list.m_NeighborArray.begin(), allocator);
        memory::Free(data->m_ChildNeighborListArray.begin(), allocator);
        allocator.Deallocate(data);
    }
    allocator.Deallocate(node);
}

void DestroyBlendTreeConstant(BlendTreeConstant* constant, memory::Allocator& allocator)
{
    if (constant == nullptr)
        return;
    // The nodes go first, since ListAt reads them from the array that is freed after the loop.
    for (uint32_t i = 0; i < constant->m_NodeArray.m_Count; ++i)
        DestroyBlendTreeNodeConstant(ListAt(constant->m_NodeArray, i), allocator);
    memory::Free(constant->m_NodeArray.begin(), allocator);
    allocator.Deallocate(constant);
}

// Checks what the evaluation relies on without testing it, such as the length of each data array
// against the child count. A tree without nodes is valid, and motionCount is the exclusive upper
// limit for clip IDs.
bool IsBlendTreeConstantValid(const BlendTreeConstant& constant, uint32_t motionCount)
{
    const uint32_t nodeCount = constant.m_NodeArray.m_Count;
    if (nodeCount != 0 && constant.m_NodeArray.begin() == nullptr)
        return false;
    for (uint32_t n = 0; n < nodeCount; ++n)
    {
        const BlendTreeNodeConstant* node = ListAt(constant.m_NodeArray, n);
        if (node == nullptr)
            return false;
        if (node->m_ClipID != -1)
        {
            // Only -1 marks an inner node; other negative IDs are rejected.
            if (node->m_ClipID < 0 || uint32_t(node->m_ClipID) >= motionCount)
                return false;
            continue;
        }
        const uint32_t childCount = node->m_ChildIndices.m_Count;
        if (childCount == 0)
            continue;
        if (node->m_ChildIndices.begin() == nullptr)
            return false;
        // Requiring larger indices also rules out cycles, since every step down the tree raises
        // the index.
        for (uint32_t child : node->m_ChildIndices)
            if (child <= n || child >= nodeCount)
                return false;
        switch (node->m_BlendType)
        {
        case kBlend1d:
        {
            const Blend1dConstant* data = node->m_Blend1dData.Get();
            if (data == nullptr || data->m_ChildThresholdArray.m_Count != childCount ||
                data->m_ChildThresholdArray.begin() == nullptr)
                return false;
            break;
        }
        case kBlend2dSimpleDirectional:
        case kBlend2dFreeformDirectional:
        case kBlend2dFreeformCartesian:
        {
            const Blend2dConstant* data = node->m_Blend2dData.Get();
            if (data == nullptr || data->m_ChildPositionArray.m_Count != childCount ||
                data->m_ChildPositionArray.begin() == nullptr)
                return false;
            // The simple rule reads the positions alone, so the magnitudes and pair tables may be
            // absent.
            if (node->m_BlendType == kBlend2dSimpleDirectional)
                break;
            // Computed in 64 bits, because 65536 children squared would wrap to 0 in 32 bits and
            // match an empty table.
            const uint64_t pairs = uint64_t(childCount) * childCount;
            if (data->m_ChildMagnitudeArray.m_Count != childCount || data->m_ChildMagnitudeArray.begin() == nullptr ||
                data->m_ChildPairVectorArray.m_Count != pairs || data->m_ChildPairVectorArray.begin() == nullptr ||
                data->m_ChildPairAvgMagInvArray.m_Count != pairs ||
                data->m_ChildPairAvgMagInvArray.begin() == nullptr ||
                (data->m_ChildNeighborListArray.m_Count != 0 && (data->m_ChildNeighborListArray.m_Count != childCount ||
                                                                 data->m_ChildNeighborListArray.begin() == nullptr)))
                return false;
            // The lists are optional, but when present there is one per child, and each entry
            // indexes the pair tables and points, so it must be below childCount.
            for (const MotionNeighborList& list : data->m_ChildNeighborListArray)
            {
                if (list.m_NeighborArray.m_Count != 0 && list.m_NeighborArray.begin() == nullptr)
                    return false;
                for (uint32_t neighbour : list.m_NeighborArray)
                    if (neighbour >= childCount)
                        return false;
            }
            break;
        }
        case kBlendDirect:
        {
            const BlendDirectConstant* data = node->m_BlendDirectData.Get();
            if (data == nullptr || data->m_ChildBlendEventIDArray.m_Count != childCount ||
                data->m_ChildBlendEventIDArray.begin() == nullptr)
                return false;
            break;
        }
        // An unknown blend type is refused only for a node with children; a childless one was
        // passed over above.
        default:
            return false;
        }
    }
    return true;
}

namespace
{
uint32_t ServiceNodeCount(const BlendTreeConstant& tree)
{
    return tree.m_NodeArray.m_Count;
}

// The result -1 can mean an inner node, a null record or an index out of range.
int32_t ServiceNodeClipIndex(const BlendTreeConstant& tree, uint32_t node)
{
    if (node >= tree.m_NodeArray.m_Count)
        return -1;
    const BlendTreeNodeConstant* record = ListAt(tree.m_NodeArray, node);
    return record != nullptr ? record->m_ClipID : -1;
}

// The entries are matched to the members by position, so they must keep the order in which
// BlendTreeServices declares them.
constexpr BlendTreeServices kServices = {
    &ServiceNodeCount,         &ServiceNodeClipIndex,      &CreateBlendTreeInput,
    &DestroyBlendTreeInput,    &CreateBlendTreeOutput,     &DestroyBlendTreeOutput,
    &CreateBlendTreeWorkspace, &DestroyBlendTreeWorkspace, &EvaluateBlendTree,
};
} // namespace

// The table has static storage, so the reference may be kept.
const BlendTreeServices& GetKinovaBlendTreeServices()
{
    return kServices;
}
} // namespace kinova
