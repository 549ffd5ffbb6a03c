/*
 * Checks the human pose operations: reset, copy, arithmetic, mirroring, accumulation and blending.
 * Seeded random poses go through an operation, and the result is compared with an expectation
 * computed in double precision or assembled part by part. Flatten turns a pose into labelled
 * floats and SamePose compares two such lists, so a stray write to an unrelated field fails a test
 * too. Mask tests rely on ApplyBit, which restates the bit layout independently of the mask
 * constants. Destinations are often filled with random values first, so that a field an operation
 * forgets to write shows up.
 */
#include "Runtime/Animation/Kinova/HumanPose.h"

#include "tests/Runtime/Animation/Kinova/KinovaReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <vector>

namespace
{
using namespace kinova;
using namespace kinova::math;
using namespace kinova_test;

// Every float of a pose, labelled by the part it belongs to, so that a test
// states which parts change and checks that nothing else does.
enum class Part
{
    kRoot,
    kLookAt,
    kGoalX,
    kGoalWeights,
    kGoalHints,
    kGrab,
    kHandValues,
    kHandScalars,
    kMuscle,
    kTDoF
};

// Indexed by the numeric value of Part, so the names must stay in the order of the enumerators; a
// part inserted in one list alone would mislabel failures or read past the end.
const char* const kPartNames[] = {"root", "look-at",     "goal m_X",     "goal weights", "goal hints",
                                  "grab", "hand values", "hand scalars", "muscle",       "offset"};

// One float together with its position in the pose. Two poses flatten to the same sequence of
// positions, which is what lets SamePose compare them index by index.
struct PoseField
{
    Part part;
    // The goal, hand (0 left), muscle or offset.
    int which;
    // Within a transform, 0 to 3 are the translation, 4 to 7 the rotation and 8 to 11 the scale.
    // Look-at uses 0 to 3 for the position and 4 to 7 for the weight; goal hints use 4 for the
    // hint weight.
    int component;
    float value;
};

// Appends four floats numbered from first, so several vectors can share one part without their
// component numbers colliding. The w lane is included, so a test also notices an operation that
// leaves rubbish there.
void AddVector(std::vector<PoseField>& fields, Part part, int which, int first, const float4& v)
{
    const float c[4] = {v.x, v.y, v.z, v.w};
    for (int i = 0; i < 4; ++i)
        fields.push_back(PoseField{part, which, first + i, c[i]});
}

void AddXform(std::vector<PoseField>& fields, Part part, int which, const xform& x)
{
    AddVector(fields, part, which, 0, x.t);
    AddVector(fields, part, which, 4, x.q);
    AddVector(fields, part, which, 8, x.s);
}

// The order here depends on nothing in the pose's values, so equal indices in two results mean the
// same field. A field added to HumanPose must be added here as well, or SamePose will not see
// changes to it.
std::vector<PoseField> Flatten(const HumanPose& pose)
{
    std::vector<PoseField> f;
    AddXform(f, Part::kRoot, 0, pose.m_RootX);
    AddVector(f, Part::kLookAt, 0, 0, pose.m_LookAtPosition);
    AddVector(f, Part::kLookAt, 0, 4, pose.m_LookAtWeight);
    for (int g = 0; g < 4; ++g)
    {
        const HumanGoal& goal = pose.m_GoalArray[g];
        AddXform(f, Part::kGoalX, g, goal.m_X);
        f.push_back(PoseField{Part::kGoalWeights, g, 0, goal.m_WeightT});
        f.push_back(PoseField{Part::kGoalWeights, g, 1, goal.m_WeightR});
        AddVector(f, Part::kGoalHints, g, 0, goal.m_HintT);
        f.push_back(PoseField{Part::kGoalHints, g, 4, goal.m_HintWeightT});
    }
    for (int side = 0; side < 2; ++side)
    {
        const HandPose& hand = side == 0 ? pose.m_LeftHandPose : pose.m_RightHandPose;
        AddXform(f, Part::kGrab, side, hand.m_GrabX);
        for (int i = 0; i < 20; ++i)
            f.push_back(PoseField{Part::kHandValues, side, i, hand.m_DoFArray[i]});
        // The order fixes the component numbers in failure messages: 0 is m_Override, 1
        // m_CloseOpen, 2 m_InOut and 3 m_Grab.
        const float scalars[4] = {hand.m_Override, hand.m_CloseOpen, hand.m_InOut, hand.m_Grab};
        for (int i = 0; i < 4; ++i)
            f.push_back(PoseField{Part::kHandScalars, side, i, scalars[i]});
    }
    for (int i = 0; i < 55; ++i)
        f.push_back(PoseField{Part::kMuscle, i, 0, pose.m_DoFArray[i]});
    for (int i = 0; i < 8; ++i)
        AddVector(f, Part::kTDoF, i, 0, pose.m_TDoFArray[i]);
    return f;
}

// Every field equal (within the tolerance, relative to max(1, |expected|)).
::testing::AssertionResult SamePose(const HumanPose& actual, const HumanPose& expected, double tolerance = 0.0)
{
    // Stops at the first field that differs, so a failure names one field even when many are
    // wrong.
    const std::vector<PoseField> a = Flatten(actual);
    const std::vector<PoseField> e = Flatten(expected);
    for (size_t i = 0; i < a.size(); ++i)
    {
        // The floor of 1 keeps the tolerance from shrinking to nothing near zero: an expected
        // 0.001 is allowed the full tolerance, an expected 50 is allowed 50 times as much.
        const double scale = std::max(1.0, std::fabs(double(e[i].value)));
        // Zero tolerance means plain equality, under which 0 and -0 match. A NaN on either side
        // fails in both branches, since its comparisons are false. Rotations are compared
        // component by component, so q and -q count as different here.
        const bool same = tolerance == 0.0 ? a[i].value == e[i].value
                                           : std::fabs(double(a[i].value) - e[i].value) <= tolerance * scale;
        if (!same)
            return ::testing::AssertionFailure() << kPartNames[int(e[i].part)] << " " << e[i].which << " component "
                                                 << e[i].component << ": " << a[i].value << " against " << e[i].value;
    }
    return ::testing::AssertionSuccess();
}

// A pose with every field set, no two alike: unit rotations, positive
// scales (w 1), translations and offsets with w 0.
HumanPose RandomPose(uint32_t seed)
{
    // The generator is local and seeded by the caller, so the same seed gives the same pose on
    // each run of a build, and different seeds keep the poses of one test distinct.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::uniform_real_distribution<float> scale(0.5f, 2.0f);
    auto transform = [&]()
    {
        xform x;
        x.t = RandomVector(random, 2.0f);
        x.q = RandomUnitQuaternion(random);
        x.s = float4(scale(random), scale(random), scale(random), 1.0f);
        return x;
    };
    HumanPose pose;
    pose.m_RootX = transform();
    pose.m_LookAtPosition = RandomVector(random, 3.0f);
    pose.m_LookAtWeight = float4(value(random), value(random), value(random), value(random));
    for (HumanGoal& goal : pose.m_GoalArray)
    {
        goal.m_X = transform();
        goal.m_WeightT = value(random);
        goal.m_WeightR = value(random);
        goal.m_HintT = RandomVector(random, 1.0f);
        goal.m_HintWeightT = value(random);
    }
    for (HandPose* hand : {&pose.m_LeftHandPose, &pose.m_RightHandPose})
    {
        hand->m_GrabX = transform();
        for (float& v : hand->m_DoFArray)
            v = value(random);
        hand->m_Override = value(random);
        hand->m_CloseOpen = value(random);
        hand->m_InOut = value(random);
        hand->m_Grab = value(random);
    }
    for (float& v : pose.m_DoFArray)
        v = value(random);
    for (float3& v : pose.m_TDoFArray)
        v = RandomVector(random, 0.2f);
    return pose;
}

// The parts every reset and copy leaves as they were.
void KeepUntouched(HumanPose& expected, const HumanPose& original)
{
    // These settings lie outside the 70 mask bits: look-at, goal weights and hints, and the hands'
    // grab transforms and scalars. The hands' 20 values are left out on purpose, because resets
    // and copies do change them.
    expected.m_LookAtPosition = original.m_LookAtPosition;
    expected.m_LookAtWeight = original.m_LookAtWeight;
    for (int g = 0; g < 4; ++g)
    {
        expected.m_GoalArray[g].m_WeightT = original.m_GoalArray[g].m_WeightT;
        expected.m_GoalArray[g].m_WeightR = original.m_GoalArray[g].m_WeightR;
        expected.m_GoalArray[g].m_HintT = original.m_GoalArray[g].m_HintT;
        expected.m_GoalArray[g].m_HintWeightT = original.m_GoalArray[g].m_HintWeightT;
    }
    for (int side = 0; side < 2; ++side)
    {
        HandPose& e = side == 0 ? expected.m_LeftHandPose : expected.m_RightHandPose;
        const HandPose& o = side == 0 ? original.m_LeftHandPose : original.m_RightHandPose;
        e.m_GrabX = o.m_GrabX;
        e.m_Override = o.m_Override;
        e.m_CloseOpen = o.m_CloseOpen;
        e.m_InOut = o.m_InOut;
        e.m_Grab = o.m_Grab;
    }
}

// Builds a mask from bit numbers, starting from an empty one; a repeated bit has no further
// effect.
HumanPoseMask MaskOf(std::initializer_list<uint32_t> bits)
{
    HumanPoseMask mask;
    for (uint32_t bit : bits)
        mask.Set(bit, true);
    return mask;
}

// expected with the parts of one mask bit taken from source, or reset.
void ApplyBit(HumanPose& expected, const HumanPose& source, uint32_t bit, bool take)
{
    // Bit layout: 0 is the root, 1 to 55 the muscles, 56 to 59 the goals' transforms, 60 and 61
    // the left and right hand values, 62 to 69 the offsets. So bit 5 is muscle 4 and bit 64 is
    // offset 2. The last branch takes whatever is left, so bit must be below 70 or the offset
    // index runs past the array.
    const xform identity;
    if (bit == 0)
        expected.m_RootX = take ? source.m_RootX : identity;
    else if (bit <= 55)
        expected.m_DoFArray[bit - 1] = take ? source.m_DoFArray[bit - 1] : 0.0f;
    else if (bit <= 59)
        expected.m_GoalArray[bit - 56].m_X = take ? source.m_GoalArray[bit - 56].m_X : identity;
    else if (bit <= 61)
    {
        // A hand bit covers only the 20 values; the grab transform and the four scalars of that
        // hand are not touched.
        HandPose& e = bit == 60 ? expected.m_LeftHandPose : expected.m_RightHandPose;
        const HandPose& s = bit == 60 ? source.m_LeftHandPose : source.m_RightHandPose;
        for (int i = 0; i < 20; ++i)
            e.m_DoFArray[i] = take ? s.m_DoFArray[i] : 0.0f;
    }
    else
        expected.m_TDoFArray[bit - 62] = take ? source.m_TDoFArray[bit - 62] : float3();
}

TEST(HumanPoseRecord, StartsAtTheIdentityWithEverythingElseZero)
{
    const HumanPose pose;
    for (const PoseField& f : Flatten(pose))
    {
        // The grab transform counts as a transform here although the mask bits do not cover it: it
        // too must start at the identity.
        const bool transform = f.part == Part::kRoot || f.part == Part::kGoalX || f.part == Part::kGrab;
        // In a transform: q.w (component 7) and the scale (8 to 11) are 1.
        const float expected = transform && (f.component == 7 || f.component >= 8) ? 1.0f : 0.0f;
        EXPECT_EQ(f.value, expected) << kPartNames[int(f.part)] << " " << f.which << " component " << f.component;
    }
}

TEST(HumanPoseMask, TheFullMaskHoldsExactlySeventyBits)
{
    const HumanPoseMask full = FullHumanPoseMask();
    EXPECT_EQ(full.m_Words[0], 0xffffffffu);
    EXPECT_EQ(full.m_Words[1], 0xffffffffu);
    // The third word holds bits 64 to 69, six bits, hence 63. Together with two full words that
    // makes 32 + 32 + 6 = 70.
    EXPECT_EQ(full.m_Words[2], 63u);
    // Runs to 96, the capacity of three words, to show that bits 70 to 95 are clear and not merely
    // unused.
    for (uint32_t bit = 0; bit < 96; ++bit)
        EXPECT_EQ(full.Test(bit), bit < 70) << bit;

    // The same mask built part by part.
    HumanPoseMask parts;
    parts.Set(HumanPoseMask::kRootBit, true);
    for (uint32_t m = 0; m < 55; ++m)
        parts.Set(HumanPoseMask::kFirstMuscleBit + m, true);
    for (uint32_t g = 0; g < 4; ++g)
        parts.Set(HumanPoseMask::kFirstGoalBit + g, true);
    parts.Set(HumanPoseMask::kLeftHandBit, true);
    parts.Set(HumanPoseMask::kRightHandBit, true);
    for (uint32_t i = 0; i < 8; ++i)
        parts.Set(HumanPoseMask::kFirstTDoFBit + i, true);
    EXPECT_TRUE(parts == full);
    parts.Set(69, false);
    // Bit 69 is bit 5 of the third word, worth 32, so clearing it leaves 63 - 32 = 31.
    EXPECT_EQ(parts.m_Words[2], 31u);
}

// Each foot is tried alone so that swapped queries would fail, and bits 58 and 59 are set without
// the feet to show that the other two goals do not count.
TEST(HumanPoseMask, FootGoalQueriesReadBits56And57)
{
    const struct
    {
        HumanPoseMask mask;
        bool left, right;
    } cases[] = {{FullHumanPoseMask(), true, true},
                 {MaskOf({56}), true, false},
                 {MaskOf({57}), false, true},
                 {MaskOf({0, 58, 59}), false, false},
                 {HumanPoseMask(), false, false}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(HumanPoseMaskHasLeftFootGoal(c.mask), c.left);
        EXPECT_EQ(HumanPoseMaskHasRightFootGoal(c.mask), c.right);
    }
}

TEST(HumanPoseReset, ResetsTransformsAndValuesAndKeepsTheRest)
{
    const HumanPose original = RandomPose(1);
    HumanPose pose = original;
    HumanPoseReset(pose);
    // A default pose already holds the reset values, so only the settings that survive a reset
    // have to be put back from the original.
    HumanPose expected;
    KeepUntouched(expected, original);
    EXPECT_TRUE(SamePose(pose, expected));
}

TEST(HumanPoseClear, PreparesAnAccumulatorWithZeroRotations)
{
    const HumanPose original = RandomPose(2);
    HumanPose pose = original;
    HumanPoseClear(pose);
    HumanPose expected;
    KeepUntouched(expected, original);
    // The sum must start from a zero rotation: an identity would add a w of 1 that no input
    // contributed and pull the result towards no rotation. Translations start at 0 and scales at
    // 1, as in the default pose.
    expected.m_RootX.q = float4();
    for (HumanGoal& goal : expected.m_GoalArray)
        goal.m_X.q = float4();
    EXPECT_TRUE(SamePose(pose, expected));
}

TEST(HumanPoseCopy, CopiesTransformsUnlessBitZeroAndNeverTheSettings)
{
    const HumanPose destination = RandomPose(3);
    const HumanPose source = RandomPose(4);
    // Only bit 0 has an effect: flags 2 must behave as 0, and 3 as 1.
    for (uint32_t flags : {0u, 1u, 2u, 3u})
    {
        HumanPose pose = destination;
        HumanPoseCopy(pose, source, flags);
        HumanPose expected = source;
        KeepUntouched(expected, destination);
        // Bit 0 holds back the root and the goal transforms only. Muscles, hand values and offsets
        // still come from the source.
        if ((flags & 1u) != 0)
        {
            expected.m_RootX = destination.m_RootX;
            for (int g = 0; g < 4; ++g)
                expected.m_GoalArray[g].m_X = destination.m_GoalArray[g].m_X;
        }
        EXPECT_TRUE(SamePose(pose, expected)) << "flags " << flags;
    }
}

TEST(HumanPoseMaskedCopy, TakesMaskedPartsAndResetsTheOthers)
{
    const HumanPose destination = RandomPose(5);
    const HumanPose source = RandomPose(6);
    const struct
    {
        const char* name;
        HumanPoseMask mask;
    } cases[] = {{"only bit 5 (muscle 4)", MaskOf({5})},
                 {"the root and goal 1", MaskOf({0, 57})},
                 {"the right hand", MaskOf({61})},
                 {"offset 3 and muscle 54", MaskOf({65, 55})},
                 {"all but the left hand",
                  []
                  {
                      // Built in place by a lambda that is called at once, because the mask has to
                      // be the full one with a bit cleared.
                      HumanPoseMask m = FullHumanPoseMask();
                      m.Set(60, false);
                      return m;
                  }()},
                 {"nothing", HumanPoseMask()}};
    for (const auto& c : cases)
    {
        HumanPose pose = destination;
        HumanPoseMaskedCopy(pose, source, c.mask);
        HumanPose expected = destination;
        // Every maskable part is either taken or reset, so none of the destination's own values
        // survive there. This differs from HumanPoseBlend, which leaves parts outside the mask
        // alone.
        for (uint32_t bit = 0; bit < 70; ++bit)
            ApplyBit(expected, source, bit, c.mask.Test(bit));
        EXPECT_TRUE(SamePose(pose, expected)) << c.name;
    }

    // The full mask is the plain copy: settings stay the destination's.
    HumanPose full = destination;
    HumanPoseMaskedCopy(full, source, FullHumanPoseMask());
    HumanPose copied = destination;
    HumanPoseCopy(copied, source, 0);
    EXPECT_TRUE(SamePose(full, copied));
}

TEST(HumanPoseResetUnmasked, ResetsOnlyThePartsWhoseBitsAreClear)
{
    const HumanPose original = RandomPose(7);
    // The middle mask keeps the root, muscle 2, goal 0, the right hand's values and offset 7, one
    // part of each kind; the full and empty masks are the two limits.
    for (const HumanPoseMask& mask : {FullHumanPoseMask(), MaskOf({0, 3, 56, 61, 69}), HumanPoseMask()})
    {
        HumanPose pose = original;
        HumanPoseResetUnmasked(pose, mask);
        HumanPose expected = original;
        for (uint32_t bit = 0; bit < 70; ++bit)
            if (!mask.Test(bit))
                ApplyBit(expected, original, bit, false);
        EXPECT_TRUE(SamePose(pose, expected));
    }
}

// Root and goals of a pose as double transforms.
std::vector<dxform> Transforms(const HumanPose& pose)
{
    // The root comes first, so index 0 is the root and index i from 1 to 4 is goal i - 1.
    // FloatTransforms uses the same order, which lets the tests pair the two lists by index.
    std::vector<dxform> x = {D(pose.m_RootX)};
    for (const HumanGoal& goal : pose.m_GoalArray)
        x.push_back(D(goal.m_X));
    return x;
}

std::vector<xform> FloatTransforms(const HumanPose& pose)
{
    std::vector<xform> x = {pose.m_RootX};
    for (const HumanGoal& goal : pose.m_GoalArray)
        x.push_back(goal.m_X);
    return x;
}

// The muscles, both hands' values and the offsets' components in order.
std::vector<double> Values(const HumanPose& pose)
{
    // Indices 0 to 54 are muscles, 55 to 74 the left hand, 75 to 94 the right hand and 95 to 126
    // the offsets, four components each. A failure at value 60 is therefore left hand value 5.
    std::vector<double> v(pose.m_DoFArray, pose.m_DoFArray + 55);
    v.insert(v.end(), pose.m_LeftHandPose.m_DoFArray, pose.m_LeftHandPose.m_DoFArray + 20);
    v.insert(v.end(), pose.m_RightHandPose.m_DoFArray, pose.m_RightHandPose.m_DoFArray + 20);
    for (const float3& t : pose.m_TDoFArray)
        v.insert(v.end(), {t.x, t.y, t.z, t.w});
    return v;
}

// The expected list must have the length and order that Values produces, as it is indexed without
// a check. A tolerance of 0 demands exact values.
void ExpectValues(const HumanPose& pose, const std::vector<double>& expected, double tolerance)
{
    const std::vector<double> actual = Values(pose);
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "value " << i;
}

// Applies f pairwise. Both lists must come from Values, or at least b must be no shorter than a.
std::vector<double> Combine(const std::vector<double>& a, const std::vector<double>& b,
                            const std::function<double(double, double)>& f)
{
    std::vector<double> r(a.size());
    for (size_t i = 0; i < a.size(); ++i)
        r[i] = f(a[i], b[i]);
    return r;
}

TEST(HumanPoseArithmetic, AddComposesAndSubExpressesInTheReferenceFrame)
{
    const HumanPose a = RandomPose(8);
    const HumanPose b = RandomPose(9);
    // The destinations start with unrelated random values, so a result that was only partly
    // written would not match.
    HumanPose sum = RandomPose(10);
    HumanPoseAdd(sum, a, b);
    HumanPose difference = RandomPose(11);
    HumanPoseSub(difference, a, b);
    const std::vector<dxform> da = Transforms(a), db = Transforms(b);
    for (size_t i = 0; i < da.size(); ++i)
    {
        EXPECT_TRUE(Near(FloatTransforms(sum)[i], Compose(da[i], db[i]), Ulps(16))) << i;
        const dvec inverse = Conj(db[i].q);
        // The translation difference is turned into b's frame by the inverse rotation, which for a
        // unit quaternion is its conjugate. The scale is 1 whatever the scales of a and b, and b's
        // scale is not divided out of the translation.
        const dxform relative{Rotate(inverse, da[i].t - db[i].t), Mul(inverse, da[i].q), dvec{1, 1, 1, 1}};
        EXPECT_TRUE(Near(FloatTransforms(difference)[i], relative, Ulps(16))) << i;
    }
    ExpectValues(sum, Combine(Values(a), Values(b), [](double x, double y) { return x + y; }), 1e-6);
    ExpectValues(difference, Combine(Values(a), Values(b), [](double x, double y) { return x - y; }), 1e-6);
}

TEST(HumanPoseArithmetic, APoseLessItselfIsTheIdentityAndAddsBack)
{
    HumanPose pose = RandomPose(12);
    HumanPose zero;
    HumanPoseSub(zero, pose, pose);
    for (const xform& x : FloatTransforms(zero))
        EXPECT_TRUE(Near(x, dxform{}, Ulps(8)));
    // Each value less itself is exactly 0, so no tolerance is needed here, whereas the rotations
    // above go through a product and may round.
    ExpectValues(zero, std::vector<double>(Values(zero).size(), 0.0), 0.0);

    // Adding the result back gives the pose.
    HumanPose back = pose;
    // The destination is also the first operand, so HumanPoseAdd must not overwrite a value of it
    // that it still has to read.
    HumanPoseAdd(back, back, zero);
    EXPECT_TRUE(SamePose(back, pose, Ulps(8)));

    // The difference from another pose, added to that pose, gives the pose
    // again where both have unit scales (a difference carries none).
    HumanPose reference = RandomPose(13);
    for (HumanPose* p : {&pose, &reference})
        for (xform* x : {&p->m_RootX, &p->m_GoalArray[0].m_X, &p->m_GoalArray[1].m_X, &p->m_GoalArray[2].m_X,
                         &p->m_GoalArray[3].m_X})
            x->s = float4(1, 1, 1, 1);
    HumanPose difference;
    HumanPoseSub(difference, pose, reference);
    HumanPose again = reference;
    // The reference goes first and the difference second, the order that undoes HumanPoseSub;
    // composing transforms does not commute.
    HumanPoseAdd(again, reference, difference);
    const std::vector<xform> expected = FloatTransforms(pose);
    const std::vector<xform> actual = FloatTransforms(again);
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_TRUE(Near(actual[i], D(expected[i]), 1e-5)) << i;
    ExpectValues(again, Values(pose), 1e-6);
}

TEST(HumanPoseArithmetic, WeightScalesTowardsTheIdentity)
{
    const HumanPose source = RandomPose(14);
    for (float w : {0.0f, 0.25f, 1.0f, 1.5f})
    {
        HumanPose pose = RandomPose(15);
        HumanPoseWeight(pose, source, w);
        const std::vector<dxform> s = Transforms(source);
        for (size_t i = 0; i < s.size(); ++i)
        {
            // Only x, y and z are weighted, then the quaternion is normalised, which scales the
            // tangent of the half angle. A quarter turn about y, (0, 0.707, 0, 0.707), at weight
            // 0.5 becomes (0, 0.447, 0, 0.894), about 53 degrees and not 45. Weight 0 gives the
            // identity, 1 the source, and 1.5 goes beyond it. Scales come out as 1.
            const dxform expected{s[i].t * w, Normalized(dvec{s[i].q.x * w, s[i].q.y * w, s[i].q.z * w, s[i].q.w}),
                                  dvec{1, 1, 1, 1}};
            EXPECT_TRUE(Near(FloatTransforms(pose)[i], expected, Ulps(8))) << "w " << w << " transform " << i;
        }
        std::vector<double> values = Values(source);
        for (double& v : values)
            v *= w;
        ExpectValues(pose, values, 1e-7);
    }
}

// A pose whose muscles are 1 to 55, hand values 100 + i (left) and 200 + i
// (right), offsets (i, 10 + i, 20 + i, 0).
HumanPose CountingPose()
{
    // Starts from a random pose so that transforms and settings are filled too. The numbered
    // values are small whole numbers, exact as floats, so a mirrored value tells which slot it
    // came from.
    HumanPose pose = RandomPose(16);
    for (int i = 0; i < 55; ++i)
        pose.m_DoFArray[i] = float(i + 1);
    for (int i = 0; i < 20; ++i)
    {
        pose.m_LeftHandPose.m_DoFArray[i] = float(100 + i);
        pose.m_RightHandPose.m_DoFArray[i] = float(200 + i);
    }
    for (int i = 0; i < 8; ++i)
        pose.m_TDoFArray[i] = float3(float(i), float(10 + i), float(20 + i));
    return pose;
}

TEST(HumanPoseMirror, ExchangesSidesAndReflectsAcrossTheMiddle)
{
    const HumanPose original = CountingPose();
    HumanPose pose = original;
    HumanPoseMirror(pose);

    // Muscles: the sign rows of spine to jaw, then arms and legs exchanged.
    const float signs[21] = {1, -1, -1, 1, -1, -1, 1, -1, -1, 1, -1, -1, 1, -1, -1, 1, -1, 1, -1, 1, -1};
    for (int i = 0; i < 21; ++i)
        EXPECT_EQ(pose.m_DoFArray[i], signs[i] * float(i + 1)) << i;
    // Slots 21 to 28 trade with 29 to 36, and below 37 to 45 with 46 to 54, without a change of
    // sign. Slot 21 thus ends with 30 and slot 37 with 47. With the 21 signed muscles this
    // accounts for all 55.
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(pose.m_DoFArray[21 + i], original.m_DoFArray[29 + i]);
        EXPECT_EQ(pose.m_DoFArray[29 + i], original.m_DoFArray[21 + i]);
    }
    for (int i = 0; i < 9; ++i)
    {
        EXPECT_EQ(pose.m_DoFArray[37 + i], original.m_DoFArray[46 + i]);
        EXPECT_EQ(pose.m_DoFArray[46 + i], original.m_DoFArray[37 + i]);
    }

    // Goals: exchanged, reflected, then turned half a turn about y (feet)
    // or z (hands); weights and hints stay with their slot.
    const int other[4] = {1, 0, 3, 2};
    const dvec turn[4] = {dvec{0, 1, 0, 0}, dvec{0, 1, 0, 0}, dvec{0, 0, 1, 0}, dvec{0, 0, 1, 0}};
    for (int g = 0; g < 4; ++g)
    {
        const dxform from = D(original.m_GoalArray[other[g]].m_X);
        // Reflecting across x = 0 negates the rotation's y and z, and the translation's x. The
        // half turn is multiplied on the right, so it acts in the goal's own frame.
        const dvec q = Normalized(Mul(dvec{from.q.x, -from.q.y, -from.q.z, from.q.w}, turn[g]));
        const xform& x = pose.m_GoalArray[g].m_X;
        EXPECT_TRUE(Near(x.t, dvec{-from.t.x, from.t.y, from.t.z, 0}, 0.0)) << g;
        EXPECT_TRUE(Near(x.q, q, Ulps(4))) << g;
        EXPECT_TRUE(Near(x.s, from.s, 0.0)) << g;
        EXPECT_EQ(pose.m_GoalArray[g].m_WeightT, original.m_GoalArray[g].m_WeightT);
        EXPECT_EQ(pose.m_GoalArray[g].m_HintWeightT, original.m_GoalArray[g].m_HintWeightT);
    }

    const xform& root = original.m_RootX;
    // The root has no partner and gets no extra half turn. Its mirror is sign changes alone, so it
    // is compared exactly.
    EXPECT_TRUE(Near(pose.m_RootX.t, dvec{-root.t.x, root.t.y, root.t.z, 0}, 0.0));
    EXPECT_TRUE(Near(pose.m_RootX.q, dvec{root.q.x, -root.q.y, -root.q.z, root.q.w}, 0.0));

    for (int i = 0; i < 20; ++i)
    {
        EXPECT_EQ(pose.m_LeftHandPose.m_DoFArray[i], float(200 + i));
        EXPECT_EQ(pose.m_RightHandPose.m_DoFArray[i], float(100 + i));
    }
    // Only the 20 values change hands; the scalar settings stay with their side.
    EXPECT_EQ(pose.m_LeftHandPose.m_Grab, original.m_LeftHandPose.m_Grab);

    // Offsets: reflected, the upper legs' and shoulders' exchanged.
    const int offsetFrom[8] = {0, 1, 2, 3, 5, 4, 7, 6};
    for (int i = 0; i < 8; ++i)
    {
        const float j = float(offsetFrom[i]);
        EXPECT_TRUE(Near(pose.m_TDoFArray[i], dvec{-j, 10 + j, 20 + j, 0}, 0.0)) << i;
    }
}

TEST(HumanPoseMirror, TwiceGivesThePoseBack)
{
    const HumanPose original = RandomPose(17);
    HumanPose pose = original;
    HumanPoseMirror(pose);
    HumanPoseMirror(pose);
    // The half turn cancels with the right sign: the second reflection negates the first turn
    // about y, and -j times j is +1, so q itself comes back and not -q. The comparison by
    // components depends on this.
    EXPECT_TRUE(SamePose(pose, original, Ulps(4)));
}

TEST(HumanPoseMixer, AccumulatesOnTheAccumulatorsHemisphere)
{
    const HumanPose a = RandomPose(18);
    // The same rotations with opposite signs. Translations and values are unchanged, so those
    // still add up to 0.75 of the original.
    HumanPose negated = a;
    negated.m_RootX.q = -a.m_RootX.q;
    for (HumanGoal& goal : negated.m_GoalArray)
        goal.m_X.q = -goal.m_X.q;

    HumanPose accumulator = RandomPose(19);
    // Must come before the first accumulation, since the accumulator holds random values and its
    // rotations have to start at zero.
    HumanPoseClear(accumulator);
    HumanPoseAccumulate(accumulator, a, 0.25f);
    HumanPoseAccumulate(accumulator, negated, 0.5f);
    const std::vector<dxform> s = Transforms(a);
    const std::vector<xform> sums = FloatTransforms(accumulator);
    for (size_t i = 0; i < s.size(); ++i)
    {
        const xform& x = sums[i];
        // q then −q: the second sum is aligned onto the first, 0.75 q in all.
        EXPECT_TRUE(Near(x.q, s[i].q * 0.75, Ulps(4))) << i;
        // Translations summed, not divided by the weight; scales untouched.
        EXPECT_TRUE(Near(x.t, s[i].t * 0.75, Ulps(4))) << i;
        EXPECT_TRUE(Near(x.s, dvec{1, 1, 1, 1}, 0.0)) << i;
    }
    std::vector<double> values = Values(a);
    for (double& v : values)
        v *= 0.75;
    ExpectValues(accumulator, values, 1e-6);
}

TEST(HumanPoseMixer, FillsTheMissingWeightWithTheIdentity)
{
    const float4 sum(0.1f, -0.2f, 0.3f, 0.2f);
    // Covers no weight, a partial one, a full one and one above 1, where the remainder must stop
    // at 0 and not turn negative.
    for (float total : {0.0f, 0.4f, 1.0f, 1.5f})
    {
        HumanPose pose = RandomPose(20);
        const HumanPose before = pose;
        pose.m_RootX.q = sum;
        for (HumanGoal& goal : pose.m_GoalArray)
            goal.m_X.q = sum;
        HumanPoseFillRemainder(pose, total);
        const double remainder = std::clamp(1.0 - double(total), 0.0, 1.0);
        // The missing weight is added to w alone, as a share of the identity rotation. At total
        // 0.4 the remainder is 0.6, so (0.1, -0.2, 0.3, 0.2) becomes (0.1, -0.2, 0.3, 0.8) before
        // it is normalised.
        const dvec expected = Normalized(D(sum) + dvec{0, 0, 0, remainder});
        for (const xform& x : FloatTransforms(pose))
            EXPECT_TRUE(Near(x.q, expected, Ulps(4))) << total;
        // Nothing else changes.
        HumanPose rest = before;
        rest.m_RootX.q = pose.m_RootX.q;
        for (int g = 0; g < 4; ++g)
            rest.m_GoalArray[g].m_X.q = pose.m_GoalArray[g].m_X.q;
        EXPECT_TRUE(SamePose(pose, rest));
    }

    // A full weight whose rotations cancelled gives the identity, not NaN.
    HumanPose cancelled;
    HumanPoseClear(cancelled);
    // The rotations are zero and the remainder at total 1 is zero as well, so there is nothing to
    // normalise and a plain division by the length would be 0 / 0.
    HumanPoseFillRemainder(cancelled, 1.0f);
    for (const xform& x : FloatTransforms(cancelled))
        EXPECT_TRUE(Near(x.q, dvec{0, 0, 0, 1}, 0.0));
}

TEST(HumanPoseBlend, DoesNothingWithoutWeightAndCopiesFromFullWeight)
{
    const HumanPose original = RandomPose(21);
    const HumanPose source = RandomPose(22);
    const HumanPoseMask mask = MaskOf({0, 4, 57, 60, 64, 69});
    // NaN belongs with the weights that do nothing. It fails every ordered comparison, so a test
    // such as w <= 0 would not catch it. The full mask is used so that a write to any maskable
    // part would be noticed.
    for (float w : {0.0f, -0.5f, std::numeric_limits<float>::quiet_NaN()})
    {
        HumanPose pose = original;
        HumanPoseBlend(pose, source, FullHumanPoseMask(), w);
        EXPECT_TRUE(SamePose(pose, original)) << w;
        HumanPoseAdditiveBlend(pose, source, FullHumanPoseMask(), w);
        EXPECT_TRUE(SamePose(pose, original)) << w;
    }
    // From 1 upwards the source is taken exactly, hence the comparison without tolerance, and 2
    // must not extrapolate beyond it. Parts outside the mask keep the original values and are not
    // reset.
    for (float w : {1.0f, 2.0f})
    {
        HumanPose pose = original;
        HumanPoseBlend(pose, source, mask, w);
        HumanPose expected = original;
        for (uint32_t bit = 0; bit < 70; ++bit)
            if (mask.Test(bit))
                ApplyBit(expected, source, bit, true);
        EXPECT_TRUE(SamePose(pose, expected)) << w;
    }
}

TEST(HumanPoseBlend, InterpolatesMaskedPartsBetween)
{
    const HumanPose original = RandomPose(23);
    HumanPose source = RandomPose(24);
    // A source rotation on the far hemisphere blends the short way.
    source.m_GoalArray[1].m_X.q = -original.m_GoalArray[1].m_X.q;
    // Selects the root, muscle 3, goal 1, the left hand's values and offset 2.
    const HumanPoseMask mask = MaskOf({0, 4, 57, 60, 64});
    const float w = 0.3f;
    HumanPose pose = original;
    HumanPoseBlend(pose, source, mask, w);

    HumanPose expected = original;
    auto lerp = [w](const dxform& a, const dxform& b)
    {
        // A negative dot product means the two quaternions lie on opposite hemispheres, so the
        // target is negated first. The result is a normalised linear blend, not a spherical one.
        // For goal 1 the target becomes the original rotation again, so the blend has to leave it
        // as it was.
        const dvec target = Dot4(a.q, b.q) < 0 ? b.q * -1.0 : b.q;
        return dxform{a.t + (b.t - a.t) * w, Normalized(a.q + (target - a.q) * w), a.s + (b.s - a.s) * w};
    };
    const dxform root = lerp(D(original.m_RootX), D(source.m_RootX));
    const dxform goal = lerp(D(original.m_GoalArray[1].m_X), D(source.m_GoalArray[1].m_X));
    EXPECT_TRUE(Near(pose.m_RootX, root, Ulps(8)));
    EXPECT_TRUE(Near(pose.m_GoalArray[1].m_X, goal, Ulps(8)));
    EXPECT_TRUE(Near(pose.m_GoalArray[1].m_X.q, D(original.m_GoalArray[1].m_X.q), Ulps(8)));
    EXPECT_NEAR(pose.m_DoFArray[3], (1 - w) * original.m_DoFArray[3] + w * source.m_DoFArray[3], 1e-7);
    for (int i = 0; i < 20; ++i)
        EXPECT_NEAR(pose.m_LeftHandPose.m_DoFArray[i],
                    (1 - w) * original.m_LeftHandPose.m_DoFArray[i] + w * source.m_LeftHandPose.m_DoFArray[i], 1e-7);
    EXPECT_TRUE(Near(pose.m_TDoFArray[2], D(original.m_TDoFArray[2]) * (1 - w) + D(source.m_TDoFArray[2]) * w, 1e-7));

    // Everything outside the mask is the pose's own.
    expected.m_RootX = pose.m_RootX;
    expected.m_GoalArray[1].m_X = pose.m_GoalArray[1].m_X;
    expected.m_DoFArray[3] = pose.m_DoFArray[3];
    for (int i = 0; i < 20; ++i)
        expected.m_LeftHandPose.m_DoFArray[i] = pose.m_LeftHandPose.m_DoFArray[i];
    expected.m_TDoFArray[2] = pose.m_TDoFArray[2];
    EXPECT_TRUE(SamePose(pose, expected));

    // Two rotations that cancel give the identity, not NaN.
    HumanPose zero;
    zero.m_RootX.q = float4();
    HumanPose opposite;
    opposite.m_RootX.q = float4();
    // Both root rotations are zero, so their blend has no length to normalise by and the identity
    // has to be put in its place.
    HumanPoseBlend(zero, opposite, FullHumanPoseMask(), 0.5f);
    EXPECT_TRUE(Near(zero.m_RootX.q, dvec{0, 0, 0, 1}, 0.0));
}

TEST(HumanPoseBlend, AdditiveAppliesTheSourceInThePosesOwnFrame)
{
    const HumanPose original = RandomPose(25);
    const HumanPose source = RandomPose(26);
    // Selects the root, muscle 9, goal 3, the right hand's values and offset 0.
    const HumanPoseMask mask = MaskOf({0, 10, 59, 61, 62});
    // One half is exact in both float and double, so the cast below loses nothing and the
    // expectation uses the same weight.
    const double w = 0.5;
    HumanPose pose = original;
    HumanPoseAdditiveBlend(pose, source, mask, float(w));

    auto add = [w](const dxform& p, const dxform& s)
    {
        // The same weighting of a rotation as in HumanPoseWeight: x, y and z scaled, w kept, then
        // normalised.
        const dvec weighted = Normalized(dvec{s.q.x * w, s.q.y * w, s.q.z * w, s.q.w});
        // The source translation is weighted, scaled by the pose's scale and turned by its
        // rotation before it is added. The source rotation goes on the right, and the pose keeps
        // its own scale, so the source's scale has no effect.
        return dxform{p.t + Rotate(p.q, s.t * w * p.s), Mul(p.q, weighted), p.s};
    };
    EXPECT_TRUE(Near(pose.m_RootX, add(D(original.m_RootX), D(source.m_RootX)), Ulps(16)));
    EXPECT_TRUE(
        Near(pose.m_GoalArray[3].m_X, add(D(original.m_GoalArray[3].m_X), D(source.m_GoalArray[3].m_X)), Ulps(16)));
    EXPECT_NEAR(pose.m_DoFArray[9], original.m_DoFArray[9] + w * source.m_DoFArray[9], 1e-7);
    for (int i = 0; i < 20; ++i)
        EXPECT_NEAR(pose.m_RightHandPose.m_DoFArray[i],
                    original.m_RightHandPose.m_DoFArray[i] + w * source.m_RightHandPose.m_DoFArray[i], 1e-7);
    EXPECT_TRUE(Near(pose.m_TDoFArray[0], D(original.m_TDoFArray[0]) + D(source.m_TDoFArray[0]) * w, 1e-7));

    HumanPose expected = original;
    expected.m_RootX = pose.m_RootX;
    expected.m_GoalArray[3].m_X = pose.m_GoalArray[3].m_X;
    expected.m_DoFArray[9] = pose.m_DoFArray[9];
    for (int i = 0; i < 20; ++i)
        expected.m_RightHandPose.m_DoFArray[i] = pose.m_RightHandPose.m_DoFArray[i];
    expected.m_TDoFArray[0] = pose.m_TDoFArray[0];
    EXPECT_TRUE(SamePose(pose, expected));
}

TEST(HumanPoseArithmetic, NotANumberFlowsThroughWithoutHarm)
{
    HumanPose pose = RandomPose(27);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Muscle 7 is one of those that mirroring leaves in its slot, so the NaN can be looked for at
    // the same index at the end.
    pose.m_DoFArray[7] = nan;
    pose.m_RootX.q.x = nan;
    HumanPose accumulator;
    HumanPoseClear(accumulator);
    HumanPoseAccumulate(accumulator, pose, 0.5f);
    HumanPoseFillRemainder(accumulator, 0.5f);
    HumanPoseBlend(accumulator, pose, FullHumanPoseMask(), 0.5f);
    HumanPoseMirror(accumulator);
    EXPECT_TRUE(std::isnan(accumulator.m_DoFArray[7]));
    // Its neighbours are unharmed: muscle 8 accumulated, blended and mirrored.
    EXPECT_FLOAT_EQ(accumulator.m_DoFArray[8], -0.75f * pose.m_DoFArray[8]);
}
} // namespace
