/*
 * Checks how motion records are reset, copied, summed by weight and interpolated, and how
 * evaluation outputs holding them are created, copied and reset. Distinct builds records in which
 * a field left alone or mixed up shows, and Changed sorts the differences between two records into
 * four groups, so that one loop can test the gate shared by the four operations. A weighted sum
 * runs in a fixed order: InitMotionAccumulator, one AddWeightedMotionOutput per input, then
 * FinishWeightedMotionOutput with the sum of the weights. Numeric results are compared with
 * formulas written out in the tests, within a few units in the last place.
 */
#include "Runtime/Animation/Kinova/MotionOutput.h"

#include "tests/Runtime/Animation/Kinova/KinovaReference.h"
#include "tests/Runtime/Animation/Kinova/KinovaTestBlobs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{
// Its own scope: the file shares a unity batch with other tests.
namespace motion_output_tests
{
using namespace kinova;
using namespace kinova::math;
using namespace kinova_test;

// Compared through Same, so a result has to match it bit for bit; a -0 in place of a 0 counts as
// different.
const xform kIdentity{};

// Stricter than == on floats in telling 0 from -0, and looser in letting a NaN equal itself when
// its bits match.
bool SameBits(const void* a, const void* b, size_t size)
{
    return std::memcmp(a, b, size) == 0;
}

bool Same(const xform& a, const xform& b)
{
    return SameBits(&a, &b, sizeof(xform));
}

// Every field distinct, rotations not unit length.
MotionOutput Distinct(float seed)
{
    // Seed 1 gives the velocity (2, 3, 4, 0). The first transform has v = 11 with position (11,
    // 12, 13, 0), rotation (1.1, 0.2, 0.3, 1.01) and scale (14, 15, 16, 1), the ninth has v = 91.
    // The foot speeds are 102 to 105, the gravity weight 106 and the horizontal factor 107.
    MotionOutput m;
    m.m_DeltaTime = seed;
    m.m_Velocity = float4(seed + 1, seed + 2, seed + 3, 0);
    m.m_AngularVelocity = float4(seed + 4, seed + 5, seed + 6, 0);
    int k = 0;
    for (xform* x : {&m.m_RootX, &m.m_MotionX, &m.m_MotionStartX, &m.m_MotionStopX, &m.m_LeftFootX, &m.m_RightFootX,
                     &m.m_LeftFootDeltaX, &m.m_RightFootDeltaX, &m.m_RootDeltaX})
    {
        const float v = seed + 10.0f * float(++k);
        x->t = float4(v, v + 1, v + 2, 0);
        x->q = float4(0.1f * v, 0.2f, 0.3f, 0.9f + 0.01f * v);
        x->s = float4(v + 3, v + 4, v + 5, 1);
    }
    m.m_LeftFootSpeedT = seed + 101;
    m.m_LeftFootSpeedR = seed + 102;
    m.m_RightFootSpeedT = seed + 103;
    m.m_RightFootSpeedR = seed + 104;
    m.m_GravityWeight = seed + 105;
    m.m_HorizontalFactor = seed + 106;
    return m;
}

// Goal 0 stands for the left foot and goal 1 for the right. The two further bits are set in every
// mask, so an operation that reads one of them opens a group the test expects closed.
HumanPoseMask Mask(bool root, bool leftFoot, bool rightFoot)
{
    HumanPoseMask mask;
    mask.Set(HumanPoseMask::kRootBit, root);
    mask.Set(HumanPoseMask::kFirstGoalBit + 0, leftFoot);
    mask.Set(HumanPoseMask::kFirstGoalBit + 1, rightFoot);
    // Bits the gate does not read.
    mask.Set(HumanPoseMask::kFirstGoalBit + 2, true);
    mask.Set(5, true);
    return mask;
}

// Which groups of a record differ between two records.
struct Groups
{
    // The gate test fills this by position in braces, so the order of the members matters.
    // EXPECT_EQ needs the equality below, and the stream operator makes its failures readable.
    bool root, leftFoot, rightFoot, horizontal;

    friend bool operator==(const Groups& a, const Groups& b)
    {
        return a.root == b.root && a.leftFoot == b.leftFoot && a.rightFoot == b.rightFoot &&
               a.horizontal == b.horizontal;
    }
    friend std::ostream& operator<<(std::ostream& out, const Groups& g)
    {
        return out << "root " << g.root << " left " << g.leftFoot << " right " << g.rightFoot << " horizontal "
                   << g.horizontal;
    }
};

// One differing field is enough to mark its group, so a false entry proves that nothing in that
// group was touched. The delta time belongs to no group and is checked separately.
Groups Changed(const MotionOutput& before, const MotionOutput& after)
{
    Groups g;
    g.root = !SameBits(&before.m_Velocity, &after.m_Velocity, sizeof(float4)) ||
             !SameBits(&before.m_AngularVelocity, &after.m_AngularVelocity, sizeof(float4)) ||
             before.m_GravityWeight != after.m_GravityWeight || !Same(before.m_RootX, after.m_RootX) ||
             !Same(before.m_MotionX, after.m_MotionX) || !Same(before.m_MotionStartX, after.m_MotionStartX) ||
             !Same(before.m_MotionStopX, after.m_MotionStopX) || !Same(before.m_RootDeltaX, after.m_RootDeltaX);
    g.leftFoot = !Same(before.m_LeftFootX, after.m_LeftFootX) ||
                 !Same(before.m_LeftFootDeltaX, after.m_LeftFootDeltaX) ||
                 before.m_LeftFootSpeedT != after.m_LeftFootSpeedT || before.m_LeftFootSpeedR != after.m_LeftFootSpeedR;
    g.rightFoot =
        !Same(before.m_RightFootX, after.m_RightFootX) || !Same(before.m_RightFootDeltaX, after.m_RightFootDeltaX) ||
        before.m_RightFootSpeedT != after.m_RightFootSpeedT || before.m_RightFootSpeedR != after.m_RightFootSpeedR;
    g.horizontal = before.m_HorizontalFactor != after.m_HorizontalFactor;
    return g;
}

// Every group of each field, in turn: all of them must change when open.
void ExpectEveryFieldOfOpenGroupsChanged(const MotionOutput& before, const MotionOutput& after, const Groups& open)
{
    // Changed reports an open group as soon as one field differs; this looks at its transforms one
    // by one. It compares rotations because finishing a sum changes them while positions keep
    // their plain sum and scales are not summed, so all four operations can share the check.
    if (open.root)
    {
        EXPECT_NE(before.m_GravityWeight, after.m_GravityWeight);
        for (auto x : {&MotionOutput::m_RootX, &MotionOutput::m_MotionX, &MotionOutput::m_MotionStartX,
                       &MotionOutput::m_MotionStopX, &MotionOutput::m_RootDeltaX})
            EXPECT_FALSE(SameBits(&(before.*x).q, &(after.*x).q, sizeof(float4)));
    }
    if (open.leftFoot)
    {
        for (auto x : {&MotionOutput::m_LeftFootX, &MotionOutput::m_LeftFootDeltaX})
            EXPECT_FALSE(SameBits(&(before.*x).q, &(after.*x).q, sizeof(float4)));
    }
    if (open.rightFoot)
    {
        for (auto x : {&MotionOutput::m_RightFootX, &MotionOutput::m_RightFootDeltaX})
            EXPECT_FALSE(SameBits(&(before.*x).q, &(after.*x).q, sizeof(float4)));
    }
}

TEST(MotionOutput, InitialValuesAndTheTwoPartialResets)
{
    // Starting from distinct values makes a field that the reset skips visible.
    MotionOutput m = Distinct(1.0f);
    InitMotionOutput(m);
    EXPECT_EQ(m.m_DeltaTime, 0.0f);
    EXPECT_EQ(m.m_Velocity, float4());
    EXPECT_EQ(m.m_AngularVelocity, float4());
    for (const xform* x : {&m.m_RootX, &m.m_MotionX, &m.m_MotionStartX, &m.m_MotionStopX, &m.m_LeftFootX,
                           &m.m_RightFootX, &m.m_LeftFootDeltaX, &m.m_RightFootDeltaX, &m.m_RootDeltaX})
    {
        EXPECT_EQ(x->t, float4());
        EXPECT_EQ(x->q, float4(0, 0, 0, 1));
        EXPECT_EQ(x->s, float4(1, 1, 1, 1));
    }
    for (float v : {m.m_LeftFootSpeedT, m.m_LeftFootSpeedR, m.m_RightFootSpeedT, m.m_RightFootSpeedR, m.m_GravityWeight,
                    m.m_HorizontalFactor})
        EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&m) % 16, 0u);

    const MotionOutput source = Distinct(1.0f);
    m = source;
    ResetMotionOutputForClip(m);
    // The default record plus the four fields that survive a clip reset. The delta time is not
    // among them, so it goes back to its default, unlike in the accumulator reset below.
    MotionOutput expected;
    expected.m_RootX = source.m_RootX;
    expected.m_MotionX = source.m_MotionX;
    expected.m_GravityWeight = source.m_GravityWeight;
    expected.m_HorizontalFactor = source.m_HorizontalFactor;
    EXPECT_TRUE(SameMotionBits(m, expected));

    m = source;
    InitMotionAccumulator(m);
    EXPECT_EQ(m.m_DeltaTime, source.m_DeltaTime) << "the delta time stays";
    for (const xform* x : {&m.m_RootX, &m.m_MotionX, &m.m_MotionStartX, &m.m_MotionStopX, &m.m_LeftFootX,
                           &m.m_RightFootX, &m.m_LeftFootDeltaX, &m.m_RightFootDeltaX, &m.m_RootDeltaX})
    {
        EXPECT_EQ(x->t, float4());
        // Rotations are added up component by component, so an identity start would slip an extra
        // 1 into the w of the sum.
        EXPECT_EQ(x->q, float4()) << "all four components 0, not the identity";
        EXPECT_EQ(x->s, float4(1, 1, 1, 1));
    }
    EXPECT_EQ(m.m_Velocity, float4());
    EXPECT_EQ(m.m_LeftFootSpeedR, 0.0f);
    EXPECT_EQ(m.m_GravityWeight, 0.0f);
    EXPECT_EQ(m.m_HorizontalFactor, 0.0f);
}

// The one gate of the four operations: every combination of the two flags
// and mask bits 0, 56 and 57.
TEST(MotionOutput, AllFourOperationsShareOneGate)
{
    using Operation = std::function<void(MotionOutput&, const MotionOutput&, bool, bool, const HumanPoseMask&)>;
    // Weight 0.5 makes each operation leave a trace: a lerp at 1 would be a plain copy, and
    // finishing with 1 would divide the gravity weight by 1 and leave it as it was.
    const std::pair<const char*, Operation> operations[] = {
        {"copy", [](MotionOutput& d, const MotionOutput& s, bool r, bool h, const HumanPoseMask& m)
         { CopyMotionOutput(d, s, r, h, m); }},
        {"add weighted", [](MotionOutput& d, const MotionOutput& s, bool r, bool h, const HumanPoseMask& m)
         { AddWeightedMotionOutput(d, s, r, h, m, 0.5f); }},
        {"finish", [](MotionOutput& d, const MotionOutput&, bool r, bool h, const HumanPoseMask& m)
         { FinishWeightedMotionOutput(d, r, h, m, 0.5f); }},
        {"lerp", [](MotionOutput& d, const MotionOutput& s, bool r, bool h, const HumanPoseMask& m)
         { LerpMotionOutput(d, s, r, h, m, 0.5f); }},
    };
    // The source lies far from the destination's seed of 1, so its foot speeds win the maximum and
    // every mixed value moves.
    const MotionOutput source = Distinct(1000.0f);
    for (const auto& [name, operation] : operations)
    {
        // Five yes or no inputs give 32 cases: bit 1 is root motion, 2 human, 4 mask bit 0, 8 mask
        // bit 56 and 16 mask bit 57.
        for (int bits = 0; bits < 32; ++bits)
        {
            const bool rootMotion = (bits & 1) != 0, human = (bits & 2) != 0;
            const bool bit0 = (bits & 4) != 0, bit56 = (bits & 8) != 0, bit57 = (bits & 16) != 0;
            SCOPED_TRACE(std::string(name) + " root motion " + std::to_string(rootMotion) + " human " +
                         std::to_string(human) + " bits " + std::to_string(bit0) + std::to_string(bit56) +
                         std::to_string(bit57));
            const bool any = rootMotion || human;
            // Root motion opens the root group whatever the mask says, while human motion needs
            // mask bit 0 for it. A foot needs human and its own bit, the horizontal factor human
            // alone. For bits = 4 nothing opens, for 6 the root and the horizontal factor, for 10
            // the left foot and the horizontal factor.
            const Groups open{any && (rootMotion || bit0), human && bit56, human && bit57, human};
            const MotionOutput before = Distinct(1.0f);
            MotionOutput after = before;
            operation(after, source, rootMotion, human, Mask(bit0, bit56, bit57));
            EXPECT_EQ(Changed(before, after), open);
            ExpectEveryFieldOfOpenGroupsChanged(before, after, open);
            EXPECT_EQ(after.m_DeltaTime, before.m_DeltaTime) << "the delta time is never touched";
        }
    }
}

TEST(MotionOutput, WeightedSumAlignsSignsAndFillsTheMissingWeightWithTheIdentity)
{
    const HumanPoseMask full = FullHumanPoseMask();
    MotionOutput a = Distinct(1.0f);
    MotionOutput b = Distinct(2.0f);
    // b's rotations on the other hemisphere of a's: added flipped.
    b.m_RootX.q = -a.m_RootX.q;
    // A weighted sum would give 0.5 * 0.2 + 0.25 * 0.7 = 0.275, so the expected 0.7 can only be
    // the maximum.
    a.m_LeftFootSpeedT = 0.2f;
    b.m_LeftFootSpeedT = 0.7f;
    MotionOutput sum = Distinct(7.0f);
    // Set before the accumulator reset, to show that neither the reset nor the steps after it
    // touch the delta time.
    sum.m_DeltaTime = 0.125f;
    InitMotionAccumulator(sum);
    AddWeightedMotionOutput(sum, a, true, true, full, 0.5f);
    AddWeightedMotionOutput(sum, b, true, true, full, 0.25f);

    EXPECT_TRUE(Near(sum.m_MotionX.t, D(a.m_MotionX.t) * 0.5 + D(b.m_MotionX.t) * 0.25, Ulps(2)));
    EXPECT_TRUE(Near(sum.m_Velocity, D(a.m_Velocity) * 0.5 + D(b.m_Velocity) * 0.25, Ulps(2)));
    EXPECT_EQ(sum.m_MotionX.s, float4(1, 1, 1, 1)) << "scales are not summed";
    EXPECT_EQ(sum.m_LeftFootSpeedT, 0.7f) << "foot speeds by maximum";
    // b's rotation is the negative of a's, so aligned they add up to 0.75 of a's; without the flip
    // 0.25 would be left.
    const dvec rootSum = D(a.m_RootX.q) * 0.5 + D(a.m_RootX.q) * 0.25;
    EXPECT_TRUE(Near(sum.m_RootX.q, rootSum, Ulps(2))) << "the opposite rotation flipped before adding";
    // With seeds 1 and 2 the gravity sum is 0.5 * 106 + 0.25 * 107 = 79.75, and dividing by the
    // weight sum 0.75 gives about 106.33.
    const double gravity = 0.5 * a.m_GravityWeight + 0.25 * b.m_GravityWeight;
    const double horizontal = 0.5 * a.m_HorizontalFactor + 0.25 * b.m_HorizontalFactor;

    FinishWeightedMotionOutput(sum, true, true, full, 0.75f);
    EXPECT_NEAR(sum.m_GravityWeight, gravity / 0.75, 1e-4);
    EXPECT_NEAR(sum.m_HorizontalFactor, horizontal / 0.75, 1e-4);
    // The weights add up to 0.75, so the remaining 0.25 goes to the identity rotation: it is added
    // to w before the sum is normalised.
    EXPECT_TRUE(Near(sum.m_RootX.q, Normalized(rootSum + dvec{0, 0, 0, 0.25}), Ulps(8)));
    // The sign of the second input is matched to the first here too, as the operation does it for
    // every rotation.
    const dvec motionSum = D(a.m_MotionX.q) * 0.5 + D(aligned(a.m_MotionX.q, b.m_MotionX.q)) * 0.25;
    EXPECT_TRUE(Near(sum.m_MotionX.q, Normalized(motionSum + dvec{0, 0, 0, 0.25}), Ulps(8)));
    EXPECT_TRUE(Near(sum.m_MotionX.t, D(a.m_MotionX.t) * 0.5 + D(b.m_MotionX.t) * 0.25, Ulps(2)))
        << "positions keep their plain sum";
    EXPECT_EQ(sum.m_DeltaTime, 0.125f);

    // q and -q at half weight each sum to q, not to zero.
    MotionOutput q = Distinct(3.0f), minusQ = q;
    minusQ.m_RootX.q = -q.m_RootX.q;
    MotionOutput pair;
    InitMotionAccumulator(pair);
    // The human flag is off, which leaves the root group open through root motion alone.
    AddWeightedMotionOutput(pair, q, true, false, full, 0.5f);
    AddWeightedMotionOutput(pair, minusQ, true, false, full, 0.5f);
    FinishWeightedMotionOutput(pair, true, false, full, 1.0f);
    EXPECT_TRUE(Near(pair.m_RootX.q, Normalized(D(q.m_RootX.q)), Ulps(4)));

    // A weight sum of 0 leaves the factors and gives the identity.
    MotionOutput empty;
    InitMotionAccumulator(empty);
    empty.m_GravityWeight = 0.5f;
    // Dividing by 0 is skipped, so the gravity weight keeps its 0.5. The rotations hold four zeros
    // and receive the full weight of the identity.
    FinishWeightedMotionOutput(empty, true, true, full, 0.0f);
    EXPECT_EQ(empty.m_GravityWeight, 0.5f);
    EXPECT_EQ(empty.m_RootX.q, float4(0, 0, 0, 1));
    EXPECT_EQ(empty.m_LeftFootDeltaX.q, float4(0, 0, 0, 1));
}

TEST(MotionOutput, LerpCopiesFromWeightOneAndInterpolatesBelow)
{
    const HumanPoseMask full = FullHumanPoseMask();
    const MotionOutput source = Distinct(5.0f);
    // Every comparison with NaN is false, so a weight that is not below 1 takes the copy path, NaN
    // included.
    for (float w : {1.0f, 2.0f, std::numeric_limits<float>::quiet_NaN()})
    {
        SCOPED_TRACE(w);
        MotionOutput d = Distinct(1.0f);
        LerpMotionOutput(d, source, true, true, full, w);
        // Compared bit for bit: on the copy path rotations keep their length instead of being
        // normalised. The delta time stays at the destination's 1.
        MotionOutput expected = source;
        expected.m_DeltaTime = 1.0f;
        EXPECT_TRUE(SameMotionBits(d, expected));
    }

    // Weight 0: positions, scales and scalars stay; rotations are
    // renormalised; foot speeds rise to the larger.
    MotionOutput d = Distinct(1.0f);
    const MotionOutput before = d;
    LerpMotionOutput(d, source, true, true, full, 0.0f);
    EXPECT_EQ(d.m_MotionX.t, before.m_MotionX.t);
    EXPECT_EQ(d.m_MotionX.s, before.m_MotionX.s);
    EXPECT_EQ(d.m_Velocity, before.m_Velocity);
    EXPECT_EQ(d.m_GravityWeight, before.m_GravityWeight);
    EXPECT_TRUE(Near(d.m_MotionX.q, Normalized(D(before.m_MotionX.q)), Ulps(4)));
    // The foot speeds ignore the weight: 102 against 106 gives 106 even at weight 0.
    EXPECT_EQ(d.m_LeftFootSpeedT, source.m_LeftFootSpeedT);

    // Between: every field from its own previous value.
    d = before;
    MotionOutput flipped = source;
    flipped.m_RootX.q = -source.m_RootX.q;
    LerpMotionOutput(d, flipped, true, true, full, 0.25f);
    // The expected values use the source before its sign was flipped, since the operation has to
    // undo the flip. For the first position component, 11 and 15 at weight 0.25 give 12.
    const auto lerp = [](const float4& a, const float4& b) { return D(a) + (D(b) - D(a)) * 0.25; };
    EXPECT_TRUE(Near(d.m_RootX.t, lerp(before.m_RootX.t, source.m_RootX.t), Ulps(4)));
    EXPECT_TRUE(Near(d.m_RootX.s, lerp(before.m_RootX.s, source.m_RootX.s), Ulps(4)));
    EXPECT_TRUE(Near(d.m_RootX.q, Normalized(lerp(before.m_RootX.q, source.m_RootX.q)), Ulps(8)))
        << "the source rotation is flipped back onto the destination's hemisphere";
    EXPECT_TRUE(Near(d.m_AngularVelocity, lerp(before.m_AngularVelocity, source.m_AngularVelocity), Ulps(4)));
    EXPECT_NEAR(d.m_HorizontalFactor,
                before.m_HorizontalFactor + (source.m_HorizontalFactor - before.m_HorizontalFactor) * 0.25, 1e-4);
    EXPECT_EQ(d.m_RightFootSpeedR, std::max(before.m_RightFootSpeedR, source.m_RightFootSpeedR));
    EXPECT_EQ(d.m_DeltaTime, before.m_DeltaTime);
}

TEST(MotionOutput, EvaluationOutputsHoldWhatTheirFlagsAskFor)
{
    TestBlob blob;
    const ValueArrayConstant* layout =
        BuildValueLayout(blob, {{1, kValuePosition}, {2, kValueQuaternion}, {3, kValueFloat}, {4, kValueInt}});
    struct Case
    {
        // The first row holds the inputs, the second what must exist: motion for root motion or
        // human, a pose for human, and a second pose for human unless single is set.
        bool rootMotion, human, single;
        bool motion, pose, second;
    };
    const Case cases[] = {
        {false, false, false, false, false, false}, {true, false, false, true, false, false},
        {false, true, false, true, true, true},     {true, true, true, true, true, false},
        {false, true, true, true, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.rootMotion << c.human << c.single);
        CountingAllocator allocator;
        AnimationEvaluationOutput* output =
            CreateAnimationEvaluationOutput(layout, c.rootMotion, c.human, c.single, allocator);
        ASSERT_NE(output, nullptr);
        ASSERT_NE(output->m_Values, nullptr);
        EXPECT_EQ(output->m_Values->m_PositionCount, 1u);
        EXPECT_EQ(output->m_ValueMask->m_FloatCount, 1u);
        EXPECT_EQ(output->m_Motion != nullptr, c.motion);
        EXPECT_EQ(output->m_HumanPose != nullptr, c.pose);
        EXPECT_EQ(output->m_SecondHumanPose != nullptr, c.second);
        EXPECT_EQ(output->m_CurveFlags, 0u);
        EXPECT_EQ(output->m_HumanPoseWritten, 0u);
        if (c.motion)
        {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(output->m_Motion) % 16, 0u);
            EXPECT_TRUE(Same(output->m_Motion->m_RootDeltaX, kIdentity));
        }
        if (c.pose)
        {
            EXPECT_TRUE(Same(output->m_HumanPose->m_GoalArray[3].m_X, kIdentity));
        }
        // Taken as the number of requests a creation makes, which bounds the refusal loop below.
        const size_t blocks = allocator.LiveCount();
        DestroyAnimationEvaluationOutput(output, allocator);
        EXPECT_EQ(allocator.LiveCount(), 0u);

        // Refusing any one request gives null and keeps nothing.
        for (size_t refuse = 0; refuse < blocks; ++refuse)
        {
            CountingAllocator failing;
            // Refusing from each index in turn stops the creation after every possible number of
            // granted blocks, and each time those have to be given back.
            failing.RefuseFrom(refuse);
            EXPECT_EQ(CreateAnimationEvaluationOutput(layout, c.rootMotion, c.human, c.single, failing), nullptr);
            EXPECT_EQ(failing.LiveCount(), 0u) << refuse;
        }
    }
    // Destroying null is allowed and does nothing.
    DestroyAnimationEvaluationOutput(nullptr, blob.Allocator());
}

TEST(MotionOutput, EvaluationOutputsCopyAndReset)
{
    TestBlob blob;
    const ValueArrayConstant* layout = BuildValueLayout(blob, {{1, kValuePosition}, {3, kValueFloat}});
    // Both outputs are made from one layout, so their value arrays have matching counts; root
    // motion and human without single gives them a motion and two poses.
    AnimationEvaluationOutput* from = CreateAnimationEvaluationOutput(layout, true, true, false, blob.Allocator());
    AnimationEvaluationOutput* to = CreateAnimationEvaluationOutput(layout, true, true, false, blob.Allocator());
    ASSERT_NE(from, nullptr);
    ASSERT_NE(to, nullptr);
    from->m_Values->m_PositionValues.Get()[0] = float4(1, 2, 3, 0);
    from->m_Values->m_FloatValues.Get()[0] = 4.0f;
    from->m_ValueMask->m_FloatValues.Get()[0] = true;
    *from->m_Motion = Distinct(2.0f);
    from->m_HumanPose->m_DoFArray[4] = 0.5f;
    from->m_HumanPose->m_DoFArray[5] = 0.25f;
    from->m_SecondHumanPose->m_DoFArray[4] = 0.75f;
    from->m_CurveFlags = 1;

    // A mask of muscle 4 alone: the other muscles are reset.
    HumanPoseMask muscle4;
    muscle4.Set(HumanPoseMask::kFirstMuscleBit + 4, true);
    // A value that differs from both the source's 0.25 and the reset 0, so the check below can
    // tell a muscle left alone from one copied and one reset.
    to->m_HumanPose->m_DoFArray[5] = 9.0f;
    CopyAnimationEvaluationOutput(*from, *to, true, true, muscle4);
    EXPECT_EQ(to->m_Values->m_PositionValues.Get()[0], float4(1, 2, 3, 0));
    EXPECT_EQ(to->m_Values->m_FloatValues.Get()[0], 4.0f);
    EXPECT_TRUE(to->m_ValueMask->m_FloatValues.Get()[0]);
    // The motion arrives although the mask lacks the root bit, because the root motion flag is
    // set.
    EXPECT_TRUE(Same(to->m_Motion->m_MotionX, from->m_Motion->m_MotionX));
    // The source holds 2 here; copying a motion leaves the delta time of the destination.
    EXPECT_EQ(to->m_Motion->m_DeltaTime, 0.0f);
    EXPECT_EQ(to->m_HumanPose->m_DoFArray[4], 0.5f);
    EXPECT_EQ(to->m_HumanPose->m_DoFArray[5], 0.0f);
    EXPECT_EQ(to->m_SecondHumanPose->m_DoFArray[4], 0.75f);
    EXPECT_EQ(to->m_CurveFlags, 0u) << "curve flags are the callers'";

    // Without the human flag the poses stay.
    to->m_HumanPose->m_DoFArray[4] = 3.0f;
    // The source still has 0.5 for this muscle, so a pose copied by mistake would overwrite the 3.
    CopyAnimationEvaluationOutput(*from, *to, true, false, muscle4);
    EXPECT_EQ(to->m_HumanPose->m_DoFArray[4], 3.0f);

    to->m_CurveFlags = 3;
    // Resets the motion and clears the curve flags in the same call; the poses have a reset of
    // their own below.
    ResetNodeMotion(*to);
    EXPECT_EQ(to->m_CurveFlags, 0u);
    EXPECT_TRUE(Same(to->m_Motion->m_MotionX, kIdentity));

    to->m_HumanPoseWritten = 1;
    // The look-at and goal weights are given nonzero values so that a reset clearing the whole
    // pose would be noticed.
    to->m_HumanPose->m_LookAtWeight = float4(1, 0, 0, 0);
    to->m_HumanPose->m_GoalArray[0].m_WeightT = 1.0f;
    to->m_HumanPose->m_GoalArray[0].m_X.t = float4(1, 1, 1, 0);
    ResetNodeHumanPoses(*to);
    EXPECT_EQ(to->m_HumanPoseWritten, 0u);
    EXPECT_EQ(to->m_HumanPose->m_DoFArray[4], 0.0f);
    EXPECT_EQ(to->m_SecondHumanPose->m_DoFArray[4], 0.0f);
    EXPECT_TRUE(Same(to->m_HumanPose->m_GoalArray[0].m_X, kIdentity));
    EXPECT_EQ(to->m_HumanPose->m_LookAtWeight, float4(1, 0, 0, 0)) << "the reset keeps the look-at";
    EXPECT_EQ(to->m_HumanPose->m_GoalArray[0].m_WeightT, 1.0f) << "and the goal weights";
}
} // namespace motion_output_tests
} // namespace
