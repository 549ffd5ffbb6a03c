/*
 * Checks blend trees from the weight functions up to a state machine step that reads a tree. The
 * weight functions are called directly on small constants, and the freeform ones are compared with
 * a reference written in double. The fixture builds a tree with its parameters, output and
 * workspace in one blob, then sets parameters, evaluates, and reads back the leaves, weights and
 * duration. Other tests cover creation and destruction on the heap and the validation that guards
 * evaluation.
 */
#include "Runtime/Animation/Kinova/BlendTree.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationModule.h"
#include "tests/Runtime/Animation/AnimationTestSupport.h"
#include "tests/Runtime/Animation/Kinova/BlendTreeBlobBuilder.h"
#include "tests/Runtime/Animation/Kinova/KinovaTestBlobs.h"
#include "tests/Runtime/Animation/Kinova/StateMachineFake.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace blendtreetests
{
using namespace kinova;
using kinova_test::BlendNodeShape;
using kinova_test::LayoutValue;
using kinova_test::LeafNode;
using kinova_test::TestBlob;

// Parameter identifiers used across the tests. kMissing is not part of kLayout, so looking it up
// finds nothing.
enum : uint32_t
{
    kX = 1,
    kY = 2,
    kA = 3,
    kB = 4,
    kC = 5,
    kMissing = 99,
};

const std::vector<LayoutValue> kLayout = {
    {kX, kValueFloat}, {kY, kValueFloat}, {kA, kValueFloat}, {kB, kValueFloat}, {kC, kValueFloat}};

// Sets both axes in one go, kX for the first and kY for the second. A test that wants another
// parameter overwrites the field afterwards.
BlendNodeShape Node(uint32_t type, std::vector<uint32_t> children)
{
    BlendNodeShape node;
    node.type = type;
    node.parameter = kX;
    node.parameterY = kY;
    node.children = std::move(children);
    return node;
}

// One tree with its records and a parameter set, all in one test blob.
class BlendTreeTest : public AnimationTests::ClipTest
{
protected:
    // Replaces the tree and its records, so a test may call it repeatedly; the earlier ones stay
    // in the blob until the fixture goes. Output and workspace are sized by the node count, which
    // is an upper bound for leaves and for the children of one node. The checks are EXPECT because
    // an ASSERT cannot be used in a function that returns a value.
    const BlendTreeConstant& Tree(const std::vector<BlendNodeShape>& nodes)
    {
        m_Tree = kinova_test::BuildBlendTree(m_Blob.Allocator(), nodes);
        EXPECT_NE(m_Tree, nullptr);
        m_Layout = kinova_test::BuildValueLayout(m_Blob.Allocator(), kLayout);
        m_Values = CreateValueArray(m_Layout, m_Blob.Allocator());
        m_Input.m_ValueConstant = m_Layout;
        m_Input.m_Values = m_Values;
        m_Output = CreateBlendTreeOutput(uint32_t(nodes.size()), m_Blob.Allocator());
        m_Workspace = CreateBlendTreeWorkspace(uint32_t(nodes.size()), m_Blob.Allocator());
        EXPECT_TRUE(m_Values != nullptr && m_Output != nullptr && m_Workspace != nullptr);
        return *m_Tree;
    }
    // Two steps lead to the slot: the identifier gives the entry in the layout, and the entry's
    // m_Index gives the place among the floats. The identifier must be in kLayout, since the
    // result of the search is used unchecked. Tree() must have run first.
    void Set(uint32_t id, float value)
    {
        m_Values->m_FloatValues.Get()[m_Layout->m_ValueArray.begin()[FindValueIndex(m_Layout, id)].m_Index] = value;
    }
    // Clips of the given lengths, as the motion set.
    void Clips(std::vector<float> lengths)
    {
        for (float length : lengths)
        {
            AnimationClip& clip = NewClip("Clip");
            ClipMuscleConstant& constant = AddMuscleClip(clip);
            // The clips start at 0.5 and not at 0, so a length read from the stop time alone would
            // come out wrong.
            constant.m_StartTime = 0.5f;
            constant.m_StopTime = 0.5f + length;
            m_Maps.push_back(ClipCurveMap());
            m_Maps.back().clip = &clip;
        }
        // The pointer is taken only after the last push_back, because a growing vector moves its
        // elements.
        m_MotionSet.clipCount = uint32_t(m_Maps.size());
        m_MotionSet.clips = m_Maps.data();
    }
    void Evaluate() { EvaluateBlendTree(*m_Tree, m_Input, *m_Output, *m_Workspace, &m_MotionSet); }
    // The written leaves as (clip, weight).
    std::vector<std::pair<int32_t, float>> Leaves() const
    {
        std::vector<std::pair<int32_t, float>> leaves;
        for (uint32_t i = 0; i < m_Output->m_Capacity && m_Output->m_Leaves[i].m_LeafID != -1; ++i)
            leaves.emplace_back(m_Output->m_Leaves[i].m_LeafID, m_Output->m_Leaves[i].m_Weight);
        return leaves;
    }
    // The weight of the node children receive when the root is evaluated.
    std::vector<float> ChildWeights(uint32_t count) const
    {
        return std::vector<float>(m_Workspace->m_ChildWeights, m_Workspace->m_ChildWeights + count);
    }

    // The blob holds 262144 bytes, which has to be enough for all the trees one test builds.
    TestBlob m_Blob{size_t(1) << 18};
    BlendTreeConstant* m_Tree = nullptr;
    ValueArrayConstant* m_Layout = nullptr;
    ValueArray* m_Values = nullptr;
    BlendTreeInput m_Input;
    BlendTreeOutput* m_Output = nullptr;
    BlendTreeWorkspace* m_Workspace = nullptr;
    std::vector<ClipCurveMap> m_Maps;
    ClipCurveMapSet m_MotionSet;
};

// The size check is an ASSERT so that the loop cannot index past a short result; it leaves only
// this helper, not the calling test. Weights may differ by 1e-5.
void ExpectWeights(const std::vector<float>& actual, const std::vector<float>& expected, const char* what)
{
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-5f) << what << " child " << i;
}

// An input between two thresholds splits the weight between those two children by distance;
// outside the range the end child gets everything. For thresholds -1, 0 and 2 with input 1.5, the
// last child gets 1.5 / 2 = 0.75 and the middle one 0.25.
TEST(KinovaBlendTree, OneDimensionalWeightsClampAndTouchAtMostTwoNeighbours)
{
    struct Case
    {
        std::vector<float> thresholds;
        float x;
        std::vector<float> weights;
    };
    const Case cases[] = {
        {{0.0f, 1.0f}, 0.25f, {0.75f, 0.25f}},
        {{0.0f, 1.0f}, -3.0f, {1.0f, 0.0f}},
        {{0.0f, 1.0f}, 1.0f, {0.0f, 1.0f}},
        {{0.0f, 1.0f}, 7.0f, {0.0f, 1.0f}},
        {{-1.0f, 0.0f, 2.0f}, 1.5f, {0.0f, 0.25f, 0.75f}},
        {{-1.0f, 0.0f, 2.0f}, 0.0f, {0.0f, 1.0f, 0.0f}},
        // Equal thresholds are a segment of length 0: both children get 1.
        {{0.0f, 0.5f, 0.5f, 1.0f}, 0.5f, {0.0f, 1.0f, 1.0f, 0.0f}},
        {{2.0f}, -5.0f, {1.0f}},
    };
    for (const Case& c : cases)
    {
        TestBlob blob;
        Blend1dConstant data;
        ASSERT_TRUE(kinova_test::FillArray(blob.Allocator(), data.m_ChildThresholdArray, c.thresholds));
        // Starting at -1, which is not an expected weight, makes a child that was not written show
        // up.
        std::vector<float> weights(c.thresholds.size(), -1.0f);
        Blend1dWeights(data, weights.data(), c.x);
        ExpectWeights(weights, c.weights, "1d");
    }
}

// The input is expressed through the two child directions around it, and what is left up to 1 goes
// to the centre child, or to all children equally if there is no centre.
TEST(KinovaBlendTree, SimpleDirectionalWeights)
{
    struct Case
    {
        const char* name;
        std::vector<BlendVector2> positions;
        BlendVector2 input;
        std::vector<float> weights;
    };
    const std::vector<BlendVector2> centreAndTwo = {{0, 0}, {1, 0}, {0, 1}};
    const std::vector<BlendVector2> fourWays = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};
    // Worked for (0.2, 0.2): the two directions take 0.2 each and the centre keeps 0.6. For (2, 2)
    // the shares add up to 4 and are scaled back to 0.5 each. For four ways at (0.25, 0.25) the
    // two nearest take 0.25 each, and the remaining 0.5 is shared as 0.125 for each of the four,
    // giving 0.375 and 0.125.
    const Case cases[] = {
        {"between two directions", centreAndTwo, {0.5f, 0.5f}, {0.0f, 0.5f, 0.5f}},
        {"near the centre", centreAndTwo, {0.2f, 0.2f}, {0.6f, 0.2f, 0.2f}},
        {"past the pair", centreAndTwo, {2.0f, 2.0f}, {0.0f, 0.5f, 0.5f}},
        {"input at the centre", centreAndTwo, {0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},
        {"centre input without a centre child", fourWays, {0.0f, 0.0f}, {0.25f, 0.25f, 0.25f, 0.25f}},
        {"four ways, no centre", fourWays, {0.25f, 0.25f}, {0.375f, 0.375f, 0.125f, 0.125f}},
        // Every direction on one side: the centre keeps everything.
        {"a single side with a centre", {{0, 0}, {1, 1}, {1, 2}}, {-1.0f, 0.2f}, {1.0f, 0.0f, 0.0f}},
        {"a single side without a centre", {{1, 1}, {1, 2}}, {-1.0f, 0.2f}, {0.5f, 0.5f}},
        {"two centres", {{0, 0}, {1, 0}, {0, 0}}, {0.5f, 0.5f}, {0.0f, 0.0f, 0.0f}},
        {"one child", {{3, 3}}, {-1.0f, 0.0f}, {1.0f}},
        // Winners on one line through the origin span nothing: no division.
        {"opposite winners", {{0, 0}, {1, 0}, {-1, 0}}, {0.0f, 0.5f}, {1.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        TestBlob blob;
        Blend2dConstant data;
        ASSERT_TRUE(kinova_test::FillArray(blob.Allocator(), data.m_ChildPositionArray, c.positions));
        std::vector<float> weights(c.positions.size(), -1.0f);
        Blend2dSimpleDirectionalWeights(data, weights.data(), c.input.x, c.input.y);
        ExpectWeights(weights, c.weights, c.name);
    }
    // No positions: nothing is written.
    Blend2dConstant empty;
    // One float stands in for the weight array, since with no positions the function must not
    // write at all.
    float untouched = -1.0f;
    Blend2dSimpleDirectionalWeights(empty, &untouched, 1.0f, 1.0f);
    EXPECT_EQ(untouched, -1.0f);
}

// The freeform rules written out again from their definitions, in double.
std::vector<double> ReferenceFreeform(const std::vector<BlendVector2>& positions, bool directional, double x, double y)
{
    const size_t n = positions.size();
    std::vector<BlendVector2> vectors;
    std::vector<float> inverses;
    kinova_test::PairData(positions, directional, vectors, inverses);
    const double m = std::sqrt(x * x + y * y);
    std::vector<double> angle(n), radial(n), px(n), py(n);
    for (size_t i = 0; i < n; ++i)
    {
        const double cx = positions[i].x, cy = positions[i].y;
        const double r = std::sqrt(cx * cx + cy * cy);
        // Either the input or the child lying at the origin leaves no direction to measure, so the
        // angle stays 0.
        angle[i] = 0.0;
        if (m > 0.0 && r > 0.0)
        {
            angle[i] = std::acos(std::fmax(-1.0, std::fmin(1.0, (cx * x + cy * y) / (m * r))));
            if (cx * y - cy * x < 0.0)
                angle[i] = -angle[i];
        }
        radial[i] = m - r;
        px[i] = x - cx;
        py[i] = y - cy;
    }
    std::vector<double> weights(n);
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        // A directional child also loses weight by its own angle to the input: a quarter turn away
        // starts at 0.5, and directly opposite starts at 0.
        double w = directional ? 1.0 - std::fabs(angle[i]) / M_PI : 1.0;
        for (size_t j = 0; j < n; ++j)
        {
            if (j == i)
                continue;
            // The same order as in PairData: the pair from child i towards child j.
            const size_t pair = j * n + i;
            double h;
            if (directional)
            {
                double a = vectors[pair].x, b = vectors[pair].y, g = angle[i];
                const double k = inverses[pair], e = radial[i];
                const bool iCentre = positions[i].x == 0 && positions[i].y == 0;
                const bool jCentre = positions[j].x == 0 && positions[j].y == 0;
                // The stored angle of a pair with a centre child is 0, so it has to be replaced by
                // the input's angle to the child that does have a direction. When both children
                // share a direction, or the input is at the origin, g takes the pair's angle, so
                // the input's own angle has no say.
                if (iCentre)
                    a = angle[j];
                else if (jCentre)
                    a = g;
                else if (a == 0.0 || m == 0.0)
                    g = a;
                // One minus the projection of the input onto the pair: 1 at child i, 0 at child j.
                // The radial part is scaled by the pair's inverse average magnitude, so that it
                // matches the stored second component.
                h = 1.0 - (b * (e * k) + a * g) / (b * b + a * a);
            }
            else
            {
                // For children at x = 0 and x = 1 with the input at 0.25, child 0 gets 1 - 0.25 =
                // 0.75 and child 1 gets 1 - 0.75 = 0.25.
                h = 1.0 - (px[i] * vectors[pair].x + py[i] * vectors[pair].y) * inverses[pair];
            }
            // At or beyond the other child the weight is 0, and since only the smallest value
            // counts, no later child can raise it again.
            if (h <= 0.0)
            {
                w = 0.0;
                break;
            }
            w = std::fmin(w, h);
        }
        weights[i] = w;
        sum += w;
    }
    // If every child was cut there is nothing to scale, so each gets 1 / n.
    for (double& w : weights)
        w = sum > 0.0 ? w / sum : 1.0 / double(n);
    return weights;
}

// Compares both freeform types with the reference on two layouts and five inputs, with and without
// a centre child.
TEST(KinovaBlendTree, FreeformWeightsFollowTheGradientBands)
{
    const std::vector<BlendVector2> fourWays = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};
    const std::vector<BlendVector2> centreRing = {{0, 0}, {0, 1}, {1, 0},  {0, -1}, {-1, 0},
                                                  {0, 2}, {2, 0}, {0, -2}, {-2, 0}};
    // The origin takes the branches for an input without direction. (0, 2) lies exactly on a child
    // of the ring layout and beyond the nearest child of the four-way one.
    const BlendVector2 inputs[] = {{0.3f, 0.4f}, {-0.7f, 0.1f}, {0.0f, 0.0f}, {1.5f, -1.2f}, {0.0f, 2.0f}};
    for (bool directional : {false, true})
        for (const std::vector<BlendVector2>* layout : {&fourWays, &centreRing})
            for (const BlendVector2& input : inputs)
            {
                TestBlob blob;
                BlendNodeShape shape = Node(directional ? kBlend2dFreeformDirectional : kBlend2dFreeformCartesian, {});
                shape.positions = *layout;
                // Only the node itself is built. The child numbers have no nodes behind them,
                // which is fine because the weight functions read just the blend data.
                for (uint32_t i = 0; i < layout->size(); ++i)
                    shape.children.push_back(i + 1);
                BlendTreeNodeConstant* node = kinova_test::BuildBlendNode(blob.Allocator(), shape);
                ASSERT_NE(node, nullptr);
                const size_t n = layout->size();
                std::vector<float> weights(n, -1.0f);
                // The value 7 must still be there afterwards, since a weight pass leaves the marks
                // alone.
                std::vector<int32_t> marks(n, 7);
                std::vector<BlendVector2> points(n);
                if (directional)
                    Blend2dFreeformDirectionalWeights(*node->m_Blend2dData.Get(), weights.data(), marks.data(),
                                                      points.data(), false, input.x, input.y);
                else
                    Blend2dFreeformCartesianWeights(*node->m_Blend2dData.Get(), weights.data(), marks.data(),
                                                    points.data(), false, input.x, input.y);
                const std::vector<double> expected = ReferenceFreeform(*layout, directional, input.x, input.y);
                float sum = 0.0f;
                for (size_t i = 0; i < n; ++i)
                {
                    EXPECT_NEAR(weights[i], expected[i], 1e-4)
                        << (directional ? "directional" : "cartesian") << " n=" << n << " input " << input.x << ","
                        << input.y << " child " << i;
                    sum += weights[i];
                }
                EXPECT_NEAR(sum, 1.0f, 1e-5f);
                // The search marks only.
                EXPECT_EQ(marks, std::vector<int32_t>(n, 7));
            }
}

TEST(KinovaBlendTree, FreeformWithoutWeightGivesEqualShares)
{
    // Neighbours that cut every child: the weights fall back to 1 / n.
    TestBlob blob;
    BlendNodeShape shape = Node(kBlend2dFreeformCartesian, {1, 2});
    shape.positions = {{0, 0}, {1, 0}};
    BlendTreeNodeConstant* node = kinova_test::BuildBlendNode(blob.Allocator(), shape);
    ASSERT_NE(node, nullptr);
    Blend2dConstant& data = *node->m_Blend2dData.Get();
    // Pair vectors pointing away from each other cut both children at x = 0.5.
    data.m_ChildPairVectorArray.begin()[1] = BlendVector2{-1.0f, 0.0f};
    data.m_ChildPairVectorArray.begin()[2] = BlendVector2{-1.0f, 0.0f};
    // By the builder's layout entry 1 is child 1 towards child 0, and entry 2 is child 0 towards
    // child 1. At x = 0.5 child 1 gives 1 - 0.5 * 100 = -49, and child 0 gives 1 - (-0.5 * -100) =
    // -49. Both are below 0, so the sum is 0.
    data.m_ChildPairAvgMagInvArray.begin()[1] = 100.0f;
    data.m_ChildPairAvgMagInvArray.begin()[2] = -100.0f;
    float weights[2] = {-1.0f, -1.0f};
    int32_t marks[2] = {};
    BlendVector2 points[2];
    Blend2dFreeformCartesianWeights(data, weights, marks, points, false, 0.5f, 0.0f);
    EXPECT_FLOAT_EQ(weights[0], 0.5f);
    EXPECT_FLOAT_EQ(weights[1], 0.5f);
}

// With the flag set to true, the same functions record for each child which neighbour limits it
// most, and leave the weights alone.
TEST(KinovaBlendTree, TheNeighbourSearchFillsOnlyTheMarks)
{
    TestBlob blob;
    BlendNodeShape shape = Node(kBlend2dFreeformCartesian, {1, 2, 3});
    shape.positions = {{0, 0}, {1, 0}, {2, 0}};
    BlendTreeNodeConstant* node = kinova_test::BuildBlendNode(blob.Allocator(), shape);
    ASSERT_NE(node, nullptr);
    float weights[3] = {-1.0f, -1.0f, -1.0f};
    // 5 is neither a child index nor the -1 for no neighbour, so a mark that was not written is
    // noticed.
    int32_t marks[3] = {5, 5, 5};
    BlendVector2 points[3];
    // At x = 0.25: child 0 is cut by child 1 (0.75; child 2 gives 0.875
    // after it, not lower); child 1 by child 0 (1 - 0.75 = 0.25); child 2 by
    // child 1, whose pair value is below 0: no mark.
    Blend2dFreeformCartesianWeights(*node->m_Blend2dData.Get(), weights, marks, points, true, 0.25f, 0.0f);
    EXPECT_EQ(marks[0], 1);
    EXPECT_EQ(marks[1], 0);
    EXPECT_EQ(marks[2], -1);
    for (float w : weights)
        EXPECT_EQ(w, -1.0f);

    // The shape is reused with a new type and positions. Its neighbour lists are still empty, so
    // the builder derives them again.
    shape.type = kBlend2dFreeformDirectional;
    shape.positions = {{0, 1}, {1, 0}, {0, -1}};
    BlendTreeNodeConstant* directional = kinova_test::BuildBlendNode(blob.Allocator(), shape);
    ASSERT_NE(directional, nullptr);
    int32_t directionalMarks[3] = {5, 5, 5};
    Blend2dFreeformDirectionalWeights(*directional->m_Blend2dData.Get(), weights, directionalMarks, points, true, 0.6f,
                                      0.8f);
    for (float w : weights)
        EXPECT_EQ(w, -1.0f);
    // Only the range is checked here: -1 for no neighbour, or a child index from 0 to 2.
    for (int32_t mark : directionalMarks)
        EXPECT_TRUE(mark >= -1 && mark < 3);
    EXPECT_NE(directionalMarks[0], 5);
}

TEST_F(BlendTreeTest, LeavesComeInNodeOrderWithOrdinalsCountingUnweightedLeaves)
{
    // Root 1-D over an inner 1-D node and a leaf; the inner node over two
    // leaves. Parents come first.
    BlendNodeShape root = Node(kBlend1d, {1, 4});
    root.thresholds = {0.0f, 1.0f};
    BlendNodeShape inner = Node(kBlend1d, {2, 3});
    inner.parameter = kA;
    inner.thresholds = {0.0f, 1.0f};
    BlendNodeShape mirrored = LeafNode(1, 0.5f);
    mirrored.mirror = true;
    mirrored.cycleOffset = 0.25f;
    // The list positions are the indices used above: 0 is the root, 1 the inner node, 2 and 3 its
    // leaves, and 4 the root's second leaf.
    Tree({root, inner, LeafNode(0), mirrored, LeafNode(2, 0.0f)});
    Clips({2.0f, 4.0f, 1.0f});

    // The root gives 0.75 to the inner node and 0.25 to node 4. With kA at 1 the inner node passes
    // everything to its second leaf, so node 3 weighs 0.75 and node 2 weighs 0.
    Set(kX, 0.25f);
    Set(kA, 1.0f);
    Evaluate();
    ASSERT_EQ(Leaves().size(), 2u);
    // The first leaf weighs 0 but still counts: the mirrored one is leaf 1.
    const BlendTreeLeaf& first = m_Output->m_Leaves[0];
    EXPECT_EQ(first.m_LeafID, 1);
    EXPECT_FLOAT_EQ(first.m_Weight, 0.75f);
    // Speed is the inverse of the duration scale, here 1 / 0.5.
    EXPECT_FLOAT_EQ(first.m_Speed, 2.0f);
    EXPECT_TRUE(first.m_Mirror);
    EXPECT_FLOAT_EQ(first.m_CycleOffset, 0.25f);
    EXPECT_EQ(first.m_InputIndex, 1);
    // Duration scale 0: speed 1 and no length.
    const BlendTreeLeaf& second = m_Output->m_Leaves[1];
    EXPECT_EQ(second.m_LeafID, 2);
    EXPECT_FLOAT_EQ(second.m_Weight, 0.25f);
    EXPECT_FLOAT_EQ(second.m_Speed, 1.0f);
    EXPECT_EQ(second.m_InputIndex, 2);
    // Two of five slots are used, so the next one has to carry the end mark.
    EXPECT_EQ(m_Output->m_Leaves[2].m_LeafID, -1);
    // The leaf with scale 0 adds nothing, which leaves 4 s * 0.5 * 0.75 = 1.5 s.
    EXPECT_FLOAT_EQ(m_Output->m_Duration, 4.0f * 0.5f * 0.75f);
}

// The duration is the weighted sum of clip length times scale. A sum of weights below 1 is divided
// out, a sum above 1 is left as it is, and no weight at all gives 1 second.
TEST_F(BlendTreeTest, TheDurationRule)
{
    struct Case
    {
        const char* name;
        float a;
        float b;
        float duration;
    };
    // Two leaves of 2 s and 4 s (scales 1 and 2) under a direct root.
    const Case cases[] = {
        {"no weight", 0.0f, 0.0f, 1.0f},
        {"below 1 divides by the sum", 0.5f, 0.0f, 2.0f},
        {"exactly 1", 0.75f, 0.25f, 2.0f * 0.75f + 8.0f * 0.25f},
        {"above 1 stays", 1.0f, 1.0f, 10.0f},
    };
    BlendNodeShape root = Node(kBlendDirect, {1, 2});
    root.directParameters = {kA, kB};
    Tree({root, LeafNode(0), LeafNode(1, 2.0f)});
    Clips({2.0f, 4.0f});
    for (const Case& c : cases)
    {
        Set(kA, c.a);
        Set(kB, c.b);
        Evaluate();
        EXPECT_FLOAT_EQ(m_Output->m_Duration, c.duration) << c.name;
    }
    // A missing clip counts as length 0.
    m_MotionSet.clipCount = 1;
    Set(kA, 0.0f);
    Set(kB, 1.0f);
    Evaluate();
    EXPECT_FLOAT_EQ(m_Output->m_Duration, 0.0f);
}

TEST_F(BlendTreeTest, TheOneDimensionalExampleOfTwoClips)
{
    BlendNodeShape root = Node(kBlend1d, {1, 2});
    root.thresholds = {0.0f, 1.0f};
    Tree({root, LeafNode(0), LeafNode(1, 2.0f)});
    Clips({2.0f, 4.0f});
    Set(kX, 0.25f);
    Evaluate();
    EXPECT_EQ(Leaves(), (std::vector<std::pair<int32_t, float>>{{0, 0.75f}, {1, 0.25f}}));
    EXPECT_FLOAT_EQ(m_Output->m_Leaves[0].m_Speed, 1.0f);
    EXPECT_FLOAT_EQ(m_Output->m_Leaves[1].m_Speed, 0.5f);
    // 2 s * 0.75 plus 4 s * 2 * 0.25 makes 1.5 + 2 = 3.5 s.
    EXPECT_FLOAT_EQ(m_Output->m_Duration, 3.5f);
}

TEST_F(BlendTreeTest, ATreeWithoutNodesLastsOneSecond)
{
    // The output and workspace are created for zero nodes here, so evaluation must not touch a
    // root or a leaf slot.
    Tree({});
    Evaluate();
    EXPECT_EQ(m_Output->m_Duration, 1.0f);
}

// In a direct node each child takes its weight from a parameter of its own. Normalising divides by
// the total only if that is above 1, and children without positive weight do not appear among the
// leaves.
TEST_F(BlendTreeTest, DirectNodes)
{
    struct Case
    {
        const char* name;
        bool normalise;
        float values[3];
        std::vector<std::pair<int32_t, float>> leaves;
    };
    // In the first row the total is 1.4, so the weights become 0.8 / 1.4 and 0.6 / 1.4. In the
    // third row -0.5 brings the total down to 0.9, so nothing is divided and 0.8 and 0.6 stay.
    const Case cases[] = {
        {"normalised above 1", true, {0.8f, 0.6f, 0.0f}, {{0, 0.8f / 1.4f}, {1, 0.6f / 1.4f}}},
        {"not normalised", false, {0.8f, 0.6f, 0.0f}, {{0, 0.8f}, {1, 0.6f}}},
        {"a negative value lowers the total", true, {0.8f, 0.6f, -0.5f}, {{0, 0.8f}, {1, 0.6f}}},
        {"all zero", true, {0.0f, 0.0f, 0.0f}, {}},
    };
    for (const Case& c : cases)
    {
        BlendNodeShape root = Node(kBlendDirect, {1, 2, 3, 4});
        // The fourth child's parameter is unknown, so it gets nothing.
        root.directParameters = {kA, kB, kC, kMissing};
        root.normalise = c.normalise;
        // A new tree for each case also means a fresh output, so leaves of the case before cannot
        // be read by mistake.
        Tree({root, LeafNode(0), LeafNode(1), LeafNode(2), LeafNode(3)});
        Set(kA, c.values[0]);
        Set(kB, c.values[1]);
        Set(kC, c.values[2]);
        Evaluate();
        const auto leaves = Leaves();
        ASSERT_EQ(leaves.size(), c.leaves.size()) << c.name;
        for (size_t i = 0; i < leaves.size(); ++i)
        {
            EXPECT_EQ(leaves[i].first, c.leaves[i].first) << c.name;
            EXPECT_NEAR(leaves[i].second, c.leaves[i].second, 1e-6f) << c.name;
        }
        if (c.leaves.empty())
        {
            EXPECT_EQ(m_Output->m_Duration, 1.0f);
        }
    }
    // A child without a parameter weighs nothing.
    BlendNodeShape root = Node(kBlendDirect, {1});
    root.directParameters = {kNoBlendParameter};
    Tree({root, LeafNode(0)});
    Evaluate();
    EXPECT_TRUE(Leaves().empty());
}

TEST_F(BlendTreeTest, AMissingBlendParameterUnweighsTheChildren)
{
    for (uint32_t type : {kBlend1d, kBlend2dSimpleDirectional, kBlend2dFreeformCartesian})
    {
        BlendNodeShape root = Node(type, {1, 2});
        // For the 2-D types only the second axis is missing, which shows that one unknown
        // parameter is enough. The 1-D type reads a single parameter, so that one is replaced
        // below.
        root.parameterY = kMissing;
        if (type == kBlend1d)
            root.parameter = kMissing;
        // Thresholds and positions are both set so that one shape serves every type; the builder
        // takes what the type needs.
        root.thresholds = {0.0f, 1.0f};
        root.positions = {{0, 0}, {1, 0}};
        Tree({root, LeafNode(0), LeafNode(1)});
        // Weights a previous frame left behind do not carry over.
        m_Workspace->m_NodeWeights[1] = 1.0f;
        Evaluate();
        EXPECT_TRUE(Leaves().empty()) << type;
        EXPECT_EQ(m_Output->m_Duration, 1.0f);
    }
}

// GetBlendNodeChildWeights gives zeros for a direct node even though an input is passed in.
TEST_F(BlendTreeTest, ChildWeightsByType)
{
    BlendNodeShape node = Node(kBlendDirect, {1, 2});
    node.directParameters = {kA, kB};
    Tree({node, LeafNode(0), LeafNode(1)});
    // Stale values other than 0 show that the function really writes the zeros.
    m_Workspace->m_ChildWeights[0] = 5.0f;
    m_Workspace->m_ChildWeights[1] = 5.0f;
    GetBlendNodeChildWeights(*ListAt(m_Tree->m_NodeArray, 0), *m_Workspace, m_Workspace->m_ChildWeights, 1.0f, 1.0f);
    ExpectWeights(ChildWeights(2), {0.0f, 0.0f}, "direct");

    BlendNodeShape simple = Node(kBlend2dSimpleDirectional, {1, 2});
    simple.positions = {{0, 0}, {1, 0}};
    Tree({simple, LeafNode(0), LeafNode(1)});
    Set(kX, 0.5f);
    Set(kY, 0.0f);
    Evaluate();
    // (0.5, 0): one side only, so the centre keeps all.
    EXPECT_EQ(Leaves(), (std::vector<std::pair<int32_t, float>>{{0, 1.0f}}));
}

TEST(KinovaBlendTree, RecordsStartAsDescribedAndFreeEverything)
{
    // A real allocator is used here in place of a blob, so every allocation has to be paired with
    // its destroy.
    memory::KinovaAllocator allocator(kMemAnimation);
    BlendTreeInput* input = CreateBlendTreeInput(allocator);
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->m_ValueConstant, nullptr);
    EXPECT_EQ(input->m_Values, nullptr);
    BlendTreeOutput* output = CreateBlendTreeOutput(3, allocator);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->m_Capacity, 3u);
    EXPECT_EQ(output->m_Duration, 0.0f);
    for (uint32_t i = 0; i < 3; ++i)
    {
        const BlendTreeLeaf& leaf = output->m_Leaves[i];
        EXPECT_EQ(leaf.m_Weight, 0.0f);
        // New leaves start with identifier 0 and not with the -1 that ends a list, so the output
        // means something only after an evaluation.
        EXPECT_EQ(leaf.m_LeafID, 0);
        EXPECT_EQ(leaf.m_Speed, 1.0f);
        EXPECT_FALSE(leaf.m_Mirror);
        EXPECT_EQ(leaf.m_CycleOffset, 0.0f);
        EXPECT_EQ(leaf.m_InputIndex, 0);
    }
    BlendTreeWorkspace* workspace = CreateBlendTreeWorkspace(4, allocator);
    ASSERT_NE(workspace, nullptr);
    for (uint32_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(workspace->m_NodeWeights[i], 0.0f);
        EXPECT_EQ(workspace->m_ChildWeights[i], 0.0f);
        EXPECT_EQ(workspace->m_ChildMarks[i], 0);
    }
    EXPECT_NE(workspace->m_ChildPoints, nullptr);
    // Zero nodes still give a record, but its arrays are null.
    BlendTreeWorkspace* empty = CreateBlendTreeWorkspace(0, allocator);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->m_NodeWeights, nullptr);

    // Every node kind built on the heap; LeakSanitizer checks the destroy.
    BlendNodeShape root = Node(kBlendDirect, {1, 2, 3});
    root.directParameters = {kA, kB, kC};
    BlendNodeShape oneD = Node(kBlend1d, {4});
    oneD.thresholds = {0.0f};
    BlendNodeShape freeform = Node(kBlend2dFreeformDirectional, {5, 6});
    freeform.positions = {{0, 1}, {1, 0}};
    BlendNodeShape simple = Node(kBlend2dSimpleDirectional, {7});
    simple.positions = {{0, 1}};
    // The leaves sit at indices 4 to 7: node 4 under the 1-D node, 5 and 6 under the freeform one
    // and 7 under the simple one. The highest clip is 3, so a clip count of 4 is just enough for
    // the tree to be valid.
    BlendTreeConstant* tree = kinova_test::BuildBlendTree(
        allocator, {root, oneD, freeform, simple, LeafNode(0), LeafNode(1), LeafNode(2), LeafNode(3)});
    ASSERT_NE(tree, nullptr);
    EXPECT_TRUE(IsBlendTreeConstantValid(*tree, 4));

    DestroyBlendTreeConstant(tree, allocator);
    DestroyBlendTreeWorkspace(empty, allocator);
    DestroyBlendTreeWorkspace(workspace, allocator);
    DestroyBlendTreeOutput(output, allocator);
    DestroyBlendTreeInput(input, allocator);
    // All the destroy functions accept null.
    DestroyBlendTreeConstant(nullptr, allocator);
    DestroyBlendTreeNodeConstant(nullptr, allocator);
    DestroyBlendTreeWorkspace(nullptr, allocator);
    DestroyBlendTreeOutput(nullptr, allocator);
    DestroyBlendTreeInput(nullptr, allocator);
}

// Takes a valid tree, spoils one thing in it and expects a refusal. The rules covered are those
// evaluation relies on when it follows indices and pointers without further checks.
TEST(KinovaBlendTree, ValidationRefusesWhatEvaluationCouldNotRead)
{
    BlendNodeShape root = Node(kBlend2dFreeformCartesian, {1, 2});
    root.positions = {{0, 0}, {1, 0}};
    const std::vector<BlendNodeShape> good = {root, LeafNode(0), LeafNode(1)};
    struct Case
    {
        const char* name;
        // The lambdas below capture nothing, so they convert to plain function pointers.
        void (*spoil)(BlendTreeConstant& tree);
    };
    // The tree has nodes 0 to 2, two children and two clips. Child 3, neighbour 2 and clip 2 are
    // therefore each the first index out of range, and a pair array needs 2 * 2 = 4 entries. A
    // child index of 0 would make the root its own child and evaluation would have no order to
    // follow.
    const Case cases[] = {
        {"child at or above its parent",
         [](BlendTreeConstant& t) { ListAt(t.m_NodeArray, 0)->m_ChildIndices.begin()[0] = 0; }},
        {"child past the nodes", [](BlendTreeConstant& t) { ListAt(t.m_NodeArray, 0)->m_ChildIndices.begin()[1] = 3; }},
        {"positions short",
         [](BlendTreeConstant& t) { ListAt(t.m_NodeArray, 0)->m_Blend2dData.Get()->m_ChildPositionArray.m_Count = 1; }},
        {"pair array not n * n", [](BlendTreeConstant& t)
         { ListAt(t.m_NodeArray, 0)->m_Blend2dData.Get()->m_ChildPairVectorArray.m_Count = 3; }},
        {"neighbour past the children",
         [](BlendTreeConstant& t) {
             ListAt(t.m_NodeArray, 0)
                 ->m_Blend2dData.Get()
                 ->m_ChildNeighborListArray.begin()[0]
                 .m_NeighborArray.begin()[0] = 2;
         }},
        {"clip past the motions", [](BlendTreeConstant& t) { ListAt(t.m_NodeArray, 2)->m_ClipID = 2; }},
        {"node missing", [](BlendTreeConstant& t) { t.m_NodeArray.begin()[1].Set(nullptr); }},
        {"data missing", [](BlendTreeConstant& t) { ListAt(t.m_NodeArray, 0)->m_Blend2dData.Set(nullptr); }},
        {"unknown type", [](BlendTreeConstant& t) { ListAt(t.m_NodeArray, 0)->m_BlendType = 5; }},
    };
    for (const Case& c : cases)
    {
        TestBlob blob;
        BlendTreeConstant* tree = kinova_test::BuildBlendTree(blob.Allocator(), good);
        ASSERT_NE(tree, nullptr);
        // The tree must pass before it is spoiled; otherwise the refusal below would say nothing
        // about the change.
        EXPECT_TRUE(IsBlendTreeConstantValid(*tree, 2));
        c.spoil(*tree);
        EXPECT_FALSE(IsBlendTreeConstantValid(*tree, 2)) << c.name;
    }
    BlendNodeShape oneD = Node(kBlend1d, {1, 2});
    // One threshold for two children. The builder does not compare the two counts, so the refusal
    // has to come from validation.
    oneD.thresholds = {0.0f};
    TestBlob blob;
    BlendTreeConstant* tree = kinova_test::BuildBlendTree(blob.Allocator(), {oneD, LeafNode(0), LeafNode(1)});
    ASSERT_NE(tree, nullptr);
    EXPECT_FALSE(IsBlendTreeConstantValid(*tree, 2)) << "thresholds short";
}

// Runs a one-state machine whose motion is a blend tree, to show that the weights and the duration
// reach the state's mixer and memory.
TEST_F(BlendTreeTest, TheStateMachineStepRunsOverTheInstalledTable)
{
    // This installs the table through which blend trees are reached, so it has to come before the
    // layer starts; the next line confirms it.
    InitializeAnimationRuntime();
    ASSERT_EQ(GetBlendTreeServices(), &GetKinovaBlendTreeServices());
    Clips({2.0f, 4.0f});
    BlendNodeShape root = Node(kBlend1d, {1, 2});
    root.parameter = kA;
    root.thresholds = {0.0f, 1.0f};
    BlendTreeConstant* tree = kinova_test::BuildBlendTree(m_Blob.Allocator(), {root, LeafNode(0), LeafNode(1, 2.0f)});
    ASSERT_NE(tree, nullptr);
    kinova_test::StateMachineShape shape;
    shape.states = {kinova_test::NumberedState(10, tree)};
    const StateMachineConstant* constant = kinova_test::BuildStateMachine(m_Blob.Allocator(), shape);
    ASSERT_NE(constant, nullptr);
    kinova_test::FakeStateMachineLayer layer(*constant, {{kA, kValueFloat}}, 2, 3);
    ASSERT_TRUE(layer.IsComplete());
    layer.input.m_Bindings = &m_MotionSet;
    // The parameter is set before Start because the weights are checked right after it, without a
    // step in between.
    layer.SetFloat(kA, 0.25f);
    layer.Start();
    // The reference is kept across the step below, so the later checks read what the step wrote
    // into the same mixer.
    kinova_test::FakeStateMixer& mixer = layer.Mixer().Current();
    EXPECT_FLOAT_EQ(mixer.weights[0], 0.75f);
    EXPECT_FLOAT_EQ(mixer.weights[1], 0.25f);
    EXPECT_FLOAT_EQ(layer.memory->m_CurrentStateDuration, 3.5f);
    // A changed parameter is picked up by the next step. The second clip then has full weight, and
    // the state lasts 4 s * 2 = 8 s.
    layer.SetFloat(kA, 1.0f);
    layer.Step(0.1f);
    EXPECT_FLOAT_EQ(mixer.weights[0], 0.0f);
    EXPECT_FLOAT_EQ(mixer.weights[1], 1.0f);
    EXPECT_FLOAT_EQ(layer.memory->m_CurrentStateDuration, 8.0f);
}
} // namespace blendtreetests
