/*
 * Checks the passage of sampled curves, clip deltas and skeleton poses into and out of typed value
 * arrays. Records holds the arrays and masks, Curves the samples, and Binding says which curve
 * feeds which value. Base values, output values and curves carry numbers that differ, so a result
 * shows whether it was sampled, taken from the base or left untouched. The last tests use
 * PoseFixture to carry values to a small skeleton and back, over all nodes or along a chain of
 * parents.
 */
#include "Runtime/Animation/Kinova/ClipValues.h"

#include "tests/Runtime/Animation/Kinova/KinovaClipTestSupport.h"
#include "tests/Runtime/Animation/Kinova/KinovaReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// Its own scope: the file shares a unity batch with other tests.
namespace clip_values_tests
{
using namespace kinova;
using namespace kinova::math;
using namespace kinova_test;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Two values of each kind that curves can animate.
std::vector<LayoutValue> TwoOfEachKind()
{
    // Values are listed kind by kind, and within a kind they are indexed from 0, so every kind has
    // an index 0 and an index 1.
    return {{1, kValuePosition}, {2, kValuePosition}, {3, kValueQuaternion}, {4, kValueQuaternion}, {5, kValueScale},
            {6, kValueScale},    {7, kValueFloat},    {8, kValueFloat},      {9, kValueInt},        {10, kValueInt}};
}

// A layout's records in one blob: values below, output, masks.
struct Records
{
    // Members are initialised in declaration order. The blob has to come first and the layout
    // next, since the arrays and masks are created from both.
    TestBlob blob{1 << 18};
    ValueArrayConstant* layout;
    ValueArray* base;
    ValueArray* output;
    ValueArrayMask* mask;
    ValueArrayMask* requested;

    // The two value arrays and two masks share one layout, so an index means the same value in all
    // of them.
    explicit Records(const std::vector<LayoutValue>& values = TwoOfEachKind())
        : layout(BuildValueLayout(blob, values)), base(CreateValueArray(layout, blob.Allocator())),
          output(CreateValueArray(layout, blob.Allocator())), mask(CreateValueArrayMask(layout, blob.Allocator())),
          requested(CreateValueArrayMask(layout, blob.Allocator()))
    {
        for (uint32_t i = 0; i < base->m_PositionCount; ++i)
        {
            // Base values are negative and output values are 99. A -1 in a result therefore means
            // the base was copied, and a 99 means nothing was written.
            base->m_PositionValues.Get()[i] = float4(-1, -2, -3, 0);
            output->m_PositionValues.Get()[i] = float4(99, 99, 99, 99);
        }
        // Only the base gets rotations and scales here. The output's stay as created, so tests on
        // untouched entries of these kinds look at the mask.
        for (uint32_t i = 0; i < base->m_QuaternionCount; ++i)
            base->m_QuaternionValues.Get()[i] = float4(0, 1, 0, 0);
        for (uint32_t i = 0; i < base->m_ScaleCount; ++i)
            base->m_ScaleValues.Get()[i] = float4(-4, -5, -6, 0);
        for (uint32_t i = 0; i < base->m_FloatCount; ++i)
        {
            base->m_FloatValues.Get()[i] = -7;
            output->m_FloatValues.Get()[i] = 99;
        }
        for (uint32_t i = 0; i < base->m_IntCount; ++i)
        {
            base->m_IntValues.Get()[i] = -8;
            output->m_IntValues.Get()[i] = 99;
        }
        // The requested mask starts out asking for everything, and tests clear it before asking
        // for less. The result mask stays as created.
        ValueArrayMaskFill(requested, true);
    }
};

// Sampled curves as a clip output over a plain array.
struct Curves
{
    // The vector is declared ahead of the output because the output refers to its buffer. It must
    // not be resized, nor the object copied, while the output is in use.
    std::vector<float> values;
    TestBlob blob{1 << 12};
    ClipOutput* output;

    explicit Curves(std::vector<float> inValues) : values(std::move(inValues)), output(blob.New<ClipOutput>())
    {
        output->m_Values.Set(values.data());
        // The count is what bounds the reads: a value whose curves run past it is treated as
        // having no curves.
        output->m_Count = uint32_t(values.size());
    }
};

// The binding of the test layout: value 0 of each kind from curves, value 1
// without (rotation 1 from Euler curves in order 4).
struct Binding
{
    // An entry is the index of the value's first curve, or -1 for none. Position 0 reads curves 0
    // to 2, quaternion 0 reads 3 to 6, the Euler angles of rotation 1 read 7 to 9, scale 0 reads
    // 10 to 12, float 0 reads 13 and integer 0 reads 14.
    int16_t positions[2] = {0, -1};
    int16_t quaternions[2] = {3, -1};
    // The quaternion and Euler tables complement each other: rotation 0 is bound in the first,
    // rotation 1 in the second.
    int16_t eulers[2] = {-1, 7};
    int16_t orders[2] = {0, 4};
    int16_t scales[2] = {10, -1};
    int16_t floats[2] = {13, -1};
    int16_t ints[2] = {14, -1};
    // Records of 8 bytes: the selected integer, then padding.
    uint32_t mapping[8] = {100, 0xdead, 101, 0xdead, 102, 0xdead, 103, 0xdead};
    ClipValueBinding binding;

    Binding()
    {
        // The binding points at this object's own arrays. Tests can thus change an entry after
        // construction and have it take effect, but a copied object would still point at the
        // arrays of the first.
        binding.positionIndices = positions;
        binding.quaternionIndices = quaternions;
        binding.eulerIndices = eulers;
        binding.eulerRotationOrders = orders;
        binding.scaleIndices = scales;
        binding.floatIndices = floats;
        binding.pptrIndices = ints;
        // The pointer type does not describe these records. Their size is passed separately as 8
        // bytes, so record 2 begins at the fifth word and holds 102; a wrong stride could land on
        // 0xdead.
        binding.pptrCurveMapping = reinterpret_cast<const PPtr<Object>*>(mapping);
        // Counted in records, not in words: eight words make four records.
        binding.pptrCurveMappingCount = 4;
    }
};

std::vector<float> DefaultCurves()
{
    //        position 0   quaternion 0      Euler 1      scale 0      float int
    return {1, 2, 3, 0, 0, 3, 4, 0, 90, 0, 5, 6, 7, 8.5f, 2.0f};
}

TEST(ClipValues, WritersTakeCurvesWhereBoundAndBaseValuesElsewhere)
{
    for (bool defaultValid : {false, true})
    {
        SCOPED_TRACE(defaultValid);
        Records r;
        Curves curves(DefaultCurves());
        Binding b;
        // The 8 is the mapping's record size in bytes. The null mask at the end means that
        // everything is requested.
        WriteClipValues(r.base, *curves.output, b.binding, 8, r.output, r.mask, defaultValid, nullptr);
        const ValueArray& v = *r.output;
        const ValueArrayMask& m = *r.mask;
        EXPECT_EQ(v.m_PositionValues.Get()[0], float4(1, 2, 3, 0));
        EXPECT_TRUE(m.m_PositionValues.Get()[0]);
        EXPECT_EQ(v.m_PositionValues.Get()[1], float4(-1, -2, -3, 0));
        // An unbound value is copied from the base in either case; defaultValid decides only
        // whether its flag says so.
        EXPECT_EQ(m.m_PositionValues.Get()[1], defaultValid);
        // The curves hold (0, 0, 3, 4), of length 5, so the normalised rotation is (0, 0, 0.6,
        // 0.8).
        EXPECT_TRUE(Near(v.m_QuaternionValues.Get()[0], dvec{0, 0, 0.6, 0.8}, Ulps(4))) << "normalised";
        EXPECT_TRUE(Near(v.m_QuaternionValues.Get()[1], dvec{0, std::sqrt(0.5), 0, std::sqrt(0.5)}, 1e-5))
            << "Euler (0, 90, 0) in order 4";
        EXPECT_TRUE(m.m_QuaternionValues.Get()[1]);
        // Three curves fill x, y and z, and the fourth component is set to 0.
        EXPECT_EQ(v.m_ScaleValues.Get()[0], float4(5, 6, 7, 0));
        EXPECT_EQ(v.m_ScaleValues.Get()[1], float4(-4, -5, -6, 0));
        EXPECT_EQ(m.m_ScaleValues.Get()[1], defaultValid);
        EXPECT_EQ(v.m_FloatValues.Get()[0], 8.5f);
        EXPECT_EQ(v.m_FloatValues.Get()[1], -7.0f);
        EXPECT_EQ(m.m_FloatValues.Get()[1], defaultValid);
        EXPECT_EQ(v.m_IntValues.Get()[0], 102) << "2.0 selects the third record";
        EXPECT_TRUE(m.m_IntValues.Get()[0]);
        EXPECT_EQ(v.m_IntValues.Get()[1], -8);
        EXPECT_EQ(m.m_IntValues.Get()[1], defaultValid);
    }
}

TEST(ClipValues, TheRequestedMaskChoosesWhatIsWrittenButIntegers)
{
    Records r;
    Curves curves(DefaultCurves());
    Binding b;
    // Everything is cleared except float 1, a value without a curve. It shows that a requested
    // value still falls back to the base, with the default flag.
    ValueArrayMaskFill(r.requested, false);
    r.requested->m_FloatValues.Get()[1] = true;
    WriteClipValues(r.base, *curves.output, b.binding, 8, r.output, r.mask, true, r.requested);
    EXPECT_EQ(r.output->m_PositionValues.Get()[0], float4(99, 99, 99, 99)) << "neither the value";
    EXPECT_FALSE(r.mask->m_PositionValues.Get()[0]) << "nor its flag";
    // Float 0 has a curve and is still left at 99, so the mask is checked ahead of the binding.
    EXPECT_EQ(r.output->m_FloatValues.Get()[0], 99.0f);
    EXPECT_EQ(r.output->m_FloatValues.Get()[1], -7.0f);
    EXPECT_TRUE(r.mask->m_FloatValues.Get()[1]);
    EXPECT_EQ(r.output->m_IntValues.Get()[0], 102) << "integers are always written";
    EXPECT_TRUE(r.mask->m_IntValues.Get()[0]);

    // The float writer alone.
    Records f;
    ValueArrayMaskFill(f.requested, false);
    f.requested->m_FloatValues.Get()[0] = true;
    // This writer deals with floats alone: positions and integers keep their 99, although full
    // curves and bindings are passed in.
    WriteClipFloatValues(b.binding, *curves.output, f.base, false, f.output, f.mask, f.requested);
    EXPECT_EQ(f.output->m_FloatValues.Get()[0], 8.5f);
    EXPECT_EQ(f.output->m_FloatValues.Get()[1], 99.0f);
    EXPECT_EQ(f.output->m_PositionValues.Get()[0], float4(99, 99, 99, 99));
    EXPECT_EQ(f.output->m_IntValues.Get()[0], 99);
}

TEST(ClipValues, QuaternionCurvesAreNormalisedAndTheTinyGiveTheIdentity)
{
    struct Case
    {
        float4 curves;
        dvec expected;
    };
    // The cut-off for a usable length lies between 5e-16 and 2e-15: the first gives the identity,
    // the second is scaled up to (1, 0, 0, 0). The sign survives, so a w of -2 becomes -1 and not
    // 1.
    const Case cases[] = {
        {float4(0, 0, 0, 0), dvec{0, 0, 0, 1}},         {float4(5e-16f, 0, 0, 0), dvec{0, 0, 0, 1}},
        {float4(2e-15f, 0, 0, 0), dvec{1, 0, 0, 0}},    {float4(0, 0, 0, -2), dvec{0, 0, 0, -1}},
        {float4(1, 1, 1, 1), dvec{0.5, 0.5, 0.5, 0.5}},
    };
    for (const Case& c : cases)
    {
        Records r;
        std::vector<float> values = DefaultCurves();
        // Overwrites curves 3 to 6, the four that quaternion 0 is bound to.
        std::memcpy(&values[3], &c.curves, sizeof(float4));
        Curves curves(values);
        Binding b;
        WriteClipValues(r.base, *curves.output, b.binding, 8, r.output, r.mask, false, nullptr);
        EXPECT_TRUE(Near(r.output->m_QuaternionValues.Get()[0], c.expected, Ulps(4)));
        // The flag is set even where the identity stands in, because the value is bound to curves.
        EXPECT_TRUE(r.mask->m_QuaternionValues.Get()[0]);
    }
}

// Euler curves against the product of the three axis rotations in the
// order's sequence, written out in double precision.
TEST(ClipValues, EulerCurvesFollowEachRotationOrder)
{
    // The axes in the order they are applied: order 0 is X, Y, Z.
    const int applied[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}};
    // Besides plain angles the list has turns beyond 180 degrees and a middle angle of 90, where
    // two of the axes line up and a wrong order is easily mistaken for a right one.
    const float angles[][3] = {{0, 90, 0}, {30, 0, 0}, {10, 20, 30}, {-45, 60, 170}, {200, -120, 75}, {90, 90, 90}};
    for (int order = 0; order < 6; ++order)
    {
        for (const auto& a : angles)
        {
            SCOPED_TRACE(testing::Message() << "order " << order << " angles " << a[0] << ", " << a[1] << ", " << a[2]);
            dvec q{0, 0, 0, 1};
            for (int axis : applied[order])
            {
                const double radians = double(a[axis]) * M_PI / 180.0;
                // The new rotation is multiplied on the left, so it is applied after those already
                // in q, about fixed axes. For order 0 the result is Z * Y * X.
                q = Mul(AxisAngle(axis == 0, axis == 1, axis == 2, radians), q);
            }
            Records r;
            std::vector<float> values = DefaultCurves();
            // Curves 7 to 9 are where the Euler entry of rotation 1 points.
            values[7] = a[0];
            values[8] = a[1];
            values[9] = a[2];
            Curves curves(values);
            Binding b;
            // Changing the array is enough, as the binding reads the order through its pointer.
            b.orders[1] = int16_t(order);
            WriteClipValues(r.base, *curves.output, b.binding, 8, r.output, r.mask, false, nullptr);
            EXPECT_TRUE(Near(r.output->m_QuaternionValues.Get()[1], q, 2e-5));
        }
    }
}

TEST(ClipValues, IntegerCurvesSelectAMappingRecord)
{
    struct Case
    {
        float sample;
        bool selects;
        int32_t value;
    };
    // The sample is truncated toward zero and then checked against the four records: 2.9 selects
    // record 2 and -0.5 selects record 0, while -1 and 4 are out of range. Huge samples and NaN
    // must be turned away as well, since neither converts to a valid index.
    const Case cases[] = {{0, true, 100}, {2.0f, true, 102}, {2.9f, true, 102}, {3, true, 103},  {-0.5f, true, 100},
                          {4, false, 0},  {-1, false, 0},    {1e20f, false, 0}, {kNaN, false, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.sample);
        Records r;
        std::vector<float> values = DefaultCurves();
        values[14] = c.sample;
        Curves curves(values);
        Binding b;
        WriteClipValues(r.base, *curves.output, b.binding, 8, r.output, r.mask, false, nullptr);
        // A sample that selects nothing is handled like an unbound value: the base's -8 is written
        // and the flag takes the default, here false.
        EXPECT_EQ(r.output->m_IntValues.Get()[0], c.selects ? c.value : -8);
        EXPECT_EQ(r.mask->m_IntValues.Get()[0], c.selects);
    }
    // A record too small to hold the integer selects nothing.
    Records r;
    Curves curves(DefaultCurves());
    Binding b;
    // Two bytes cannot hold a four-byte integer, so the sample of 2.0 selects nothing although
    // record 2 exists.
    WriteClipValues(r.base, *curves.output, b.binding, 2, r.output, r.mask, false, nullptr);
    EXPECT_EQ(r.output->m_IntValues.Get()[0], -8);
}

TEST(ClipValues, CurvesPastTheClipOutputOrNullIndexArraysCountAsNone)
{
    Records r;
    // With two samples in total, a position starting at curve 0 needs curve 2 and does not fit. It
    // falls back as a whole; the components that do exist are not used.
    Curves curves({1, 2});
    Binding b;
    b.binding.quaternionIndices = nullptr;
    b.binding.eulerIndices = nullptr;
    // Curve 1 is the last sample, so a single float bound there is still in range.
    b.floats[0] = 1;
    WriteClipValues(r.base, *curves.output, b.binding, 8, r.output, r.mask, false, nullptr);
    EXPECT_EQ(r.output->m_PositionValues.Get()[0], float4(-1, -2, -3, 0)) << "three curves from 0 pass the end";
    EXPECT_FALSE(r.mask->m_PositionValues.Get()[0]);
    // Both rotation tables are null, so rotation 0 takes the base value just as an entry of -1
    // would.
    EXPECT_EQ(r.output->m_QuaternionValues.Get()[0], float4(0, 1, 0, 0));
    EXPECT_EQ(r.output->m_FloatValues.Get()[0], 2.0f);
    EXPECT_TRUE(r.mask->m_FloatValues.Get()[0]);
}

TEST(ClipValues, RootValuesWriteOneTransform)
{
    Records r;
    Curves curves(DefaultCurves());
    Binding b;
    // The three indices are position, rotation and scale. Position 0 and rotation 1 are written
    // from curves and scale is skipped; values at other indices, and other kinds, are left alone.
    WriteClipRootValues(0, 1, -1, r.base, *curves.output, b.binding, r.output, r.mask, true);
    EXPECT_EQ(r.output->m_PositionValues.Get()[0], float4(1, 2, 3, 0));
    EXPECT_EQ(r.output->m_PositionValues.Get()[1], float4(99, 99, 99, 99));
    EXPECT_TRUE(Near(r.output->m_QuaternionValues.Get()[1], dvec{0, std::sqrt(0.5), 0, std::sqrt(0.5)}, 1e-5));
    EXPECT_FALSE(r.mask->m_QuaternionValues.Get()[0]);
    EXPECT_FALSE(r.mask->m_ScaleValues.Get()[0]) << "an index of -1 skips the kind";
    EXPECT_EQ(r.output->m_FloatValues.Get()[0], 99.0f);

    // A root without curves takes the base values and the default flag.
    WriteClipRootValues(1, 0, 1, r.base, *curves.output, b.binding, r.output, r.mask, true);
    EXPECT_EQ(r.output->m_PositionValues.Get()[1], float4(-1, -2, -3, 0));
    EXPECT_TRUE(r.mask->m_PositionValues.Get()[1]);
    EXPECT_EQ(r.output->m_ScaleValues.Get()[1], float4(-4, -5, -6, 0));
    // Indices past the layout write nothing.
    WriteClipRootValues(5, 5, 5, r.base, *curves.output, b.binding, r.output, r.mask, true);
}

// A constant whose 16 values have start s, stop 10 + s and reference 20 + s
// (or none).
ClipMuscleConstant* DeltaConstant(TestBlob& blob, bool reference)
{
    MuscleClipDescription d;
    d.constants.resize(16);
    for (int i = 0; i < 16; ++i)
    {
        // Value i starts at i and stops at 10 + i, with an optional reference of 20 + i. The tens
        // tell which of the three sources was read.
        d.deltas.push_back(ValueDelta{float(i), 10.0f + float(i)});
        if (reference)
            d.referencePose.push_back(20.0f + float(i));
    }
    return BuildClipConstant(blob, d);
}

TEST(ClipValues, ExtractionGivesStartStopAndReferenceOfAnimatedValues)
{
    for (bool hasReference : {true, false})
    {
        SCOPED_TRACE(hasReference);
        TestBlob blob;
        ClipMuscleConstant* constant = DeltaConstant(blob, hasReference);
        ASSERT_NE(constant, nullptr);
        Records start, stop, reference;
        Binding b;
        b.eulers[1] = 7;
        // A null mask extracts every bound value, and one pass fills the start, stop and reference
        // arrays through the same binding.
        ExtractClipValueDeltas(*constant, b.binding, nullptr, start.output, stop.output, reference.output);
        // Without a reference pose the start is used, where value i is i. Taking r as 0 lets one
        // set of expectations serve both cases: float 0, at value 13, gives 33 or 13.
        const float r = hasReference ? 20.0f : 0.0f;
        EXPECT_EQ(start.output->m_PositionValues.Get()[0], float4(0, 1, 2, 0));
        EXPECT_EQ(stop.output->m_PositionValues.Get()[0], float4(10, 11, 12, 0));
        EXPECT_EQ(reference.output->m_PositionValues.Get()[0], float4(r, r + 1, r + 2, 0))
            << "the start stands in for a missing reference";
        // Unlike the sampled curves, these four are not normalised; (3, 4, 5, 6) arrives
        // unchanged.
        EXPECT_EQ(start.output->m_QuaternionValues.Get()[0], float4(3, 4, 5, 6)) << "taken as they are";
        EXPECT_EQ(stop.output->m_QuaternionValues.Get()[0], float4(13, 14, 15, 16));
        EXPECT_EQ(start.output->m_ScaleValues.Get()[0], float4(10, 11, 12, 0));
        EXPECT_EQ(start.output->m_FloatValues.Get()[0], 13.0f);
        EXPECT_EQ(stop.output->m_FloatValues.Get()[0], 23.0f);
        EXPECT_EQ(reference.output->m_FloatValues.Get()[0], r + 13.0f);
        // Euler curves 7, 8, 9 in order 4 converted.
        Records euler;
        // Places the start values 7, 8 and 9 at curves 7 to 9 and converts them with the root
        // writer, whose result serves as the expected rotation.
        Curves angles({0, 0, 0, 0, 0, 0, 0, 7, 8, 9});
        WriteClipRootValues(-1, 1, -1, euler.base, *angles.output, b.binding, euler.output, euler.mask, false);
        EXPECT_TRUE(
            Near(start.output->m_QuaternionValues.Get()[1], D(euler.output->m_QuaternionValues.Get()[1]), Ulps(4)));
        // Unanimated values stay as they were; integers are not extracted.
        EXPECT_EQ(start.output->m_PositionValues.Get()[1], float4(99, 99, 99, 99));
        EXPECT_EQ(start.output->m_FloatValues.Get()[1], 99.0f);
        EXPECT_EQ(start.output->m_IntValues.Get()[0], 99);
    }
}

TEST(ClipValues, ExtractionFollowsTheRequestedMask)
{
    TestBlob blob;
    ClipMuscleConstant* constant = DeltaConstant(blob, false);
    ASSERT_NE(constant, nullptr);
    Records start, stop, reference;
    Binding b;
    ValueArrayMaskFill(start.requested, false);
    // Float 0 is the one value asked for, so position 0 stays at 99 although it is bound.
    start.requested->m_FloatValues.Get()[0] = true;
    ExtractClipValueDeltas(*constant, b.binding, start.requested, start.output, stop.output, reference.output);
    EXPECT_EQ(start.output->m_PositionValues.Get()[0], float4(99, 99, 99, 99));
    EXPECT_EQ(start.output->m_FloatValues.Get()[0], 13.0f);

    Records floats, floatStop, floatReference;
    // The float form takes the same arguments but touches no other kind, even with a null mask.
    ExtractClipFloatDeltas(*constant, b.binding, nullptr, floats.output, floatStop.output, floatReference.output);
    EXPECT_EQ(floats.output->m_FloatValues.Get()[0], 13.0f);
    EXPECT_EQ(floatStop.output->m_FloatValues.Get()[0], 23.0f);
    EXPECT_EQ(floats.output->m_PositionValues.Get()[0], float4(99, 99, 99, 99));
}

TEST(ClipValues, RootExtractionDefaultsToTheIdentity)
{
    TestBlob blob;
    ClipMuscleConstant* constant = DeltaConstant(blob, true);
    ASSERT_NE(constant, nullptr);
    Binding b;
    Records requested;
    struct Case
    {
        const char* name;
        int32_t position, rotation, scale;
        bool requestAll;
        bool animated;
    };
    // Three different ways to end up without a value, all with the same outcome: an index of -1, a
    // value the mask leaves out, and a value bound to no curve.
    const Case cases[] = {{"animated", 0, 0, 0, true, true},
                          {"skipped", -1, -1, -1, true, false},
                          {"not requested", 0, 0, 0, false, false},
                          {"unanimated", 1, 1, 1, true, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Index 1 normally has Euler curves. Removing them makes the rotation of the unanimated
        // case truly unbound.
        b.eulers[1] = -1;
        ValueArrayMaskFill(requested.requested, c.requestAll);
        xform start, stop, reference;
        // Preset to something other than the identity, so the test shows that the default is
        // written and not merely left standing.
        start.t = float4(7, 7, 7, 7);
        ExtractClipRootDeltas(c.position, c.rotation, c.scale, *constant, b.binding, requested.requested, start, stop,
                              reference);
        if (c.animated)
        {
            // The numbers follow from binding and source: position at values 0 to 2, rotation at
            // 10 + 3 onwards, scale at 20 + 10 onwards.
            EXPECT_EQ(start.t, float4(0, 1, 2, 0));
            EXPECT_EQ(stop.q, float4(13, 14, 15, 16));
            EXPECT_EQ(reference.s, float4(30, 31, 32, 0));
        }
        else
        {
            for (const xform* x : {&start, &stop, &reference})
            {
                EXPECT_EQ(x->t, float4());
                EXPECT_EQ(x->q, float4(0, 0, 0, 1));
                EXPECT_EQ(x->s, float4(1, 1, 1, 1));
            }
        }
    }
}

// A skeleton 0 ← 1 ← 2 ← 3 with a branch 4 under 1; node i bound to
// position i, rotation i and no scale, node 4 to nothing.
struct PoseFixture
{
    // The skeleton is built ahead of the two poses made for it, so the member order matters here
    // too. The value records bring a blob of their own.
    TestBlob blob{1 << 18};
    Skeleton* skeleton;
    SkeletonPose* defaults;
    SkeletonPose* pose;
    Records values;
    ValueBindingTriple triples[5];

    // The layout has four positions and four rotations but no scale, so no scale index can be
    // valid in it.
    PoseFixture()
        : skeleton(BuildSkeleton(blob, SkeletonShape({-1, 0, 1, 2, 1}))), defaults(BuildPose(blob, skeleton)),
          pose(BuildPose(blob, skeleton)), values({{1, kValuePosition},
                                                   {2, kValuePosition},
                                                   {3, kValuePosition},
                                                   {4, kValuePosition},
                                                   {5, kValueQuaternion},
                                                   {6, kValueQuaternion},
                                                   {7, kValueQuaternion},
                                                   {8, kValueQuaternion}})
    {
        for (int i = 0; i < 5; ++i)
        {
            // Default positions are -i and default scales 2, against bound positions of (i, 10, 0,
            // 0). This tells a default from a value.
            At(defaults, i).t = float4(-float(i), 0, 0, 0);
            At(defaults, i).s = float4(2, 2, 2, 2);
            At(pose, i).t = float4(77, 77, 77, 77);
        }
        for (uint32_t i = 0; i < 4; ++i)
        {
            // The converted -1 is the largest uint32_t and stands for no scale value.
            triples[i] = ValueBindingTriple{i, i, uint32_t(-1)};
            values.output->m_PositionValues.Get()[i] = float4(float(i), 10, 0, 0);
            values.output->m_QuaternionValues.Get()[i] = float4(0, 0, 1, 0);
        }
    }

    // Compares with the 77 set in the constructor. It holds as long as no default or bound
    // position has an x of 77.
    bool Written(int node) const { return At(pose, node).t.x != 77.0f; }
};

TEST(ClipValues, ValuesToSkeletonPoseWithAndWithoutSkips)
{
    {
        PoseFixture f;
        ValuesToSkeletonPose(5, f.defaults, f.values.output, f.triples, f.pose, nullptr, false);
        EXPECT_EQ(At(f.pose, 2).t, float4(2, 10, 0, 0));
        EXPECT_EQ(At(f.pose, 2).q, float4(0, 0, 1, 0));
        EXPECT_EQ(At(f.pose, 2).s, float4(2, 2, 2, 2)) << "no scale value: the default pose's";
        EXPECT_EQ(At(f.pose, 4).t, float4(-4, 0, 0, 0)) << "an unbound node takes the default pose";
        EXPECT_TRUE(f.Written(0));
    }
    {
        PoseFixture f;
        // The final argument skips node 0 alone; its child, node 1, is still written.
        ValuesToSkeletonPose(5, f.defaults, f.values.output, f.triples, f.pose, nullptr, true);
        EXPECT_FALSE(f.Written(0)) << "skip root leaves node 0";
        EXPECT_TRUE(f.Written(1));
    }
    {
        PoseFixture f;
        // An entry of -1 means write the node, and other numbers mean skip it. The 0 at node 1
        // matters: it skips, so the table cannot be read as a set of booleans.
        const int32_t skip[5] = {-1, 0, -1, 3, -1};
        ValuesToSkeletonPose(5, f.defaults, f.values.output, f.triples, f.pose, skip, false);
        for (int node = 0; node < 5; ++node)
            EXPECT_EQ(f.Written(node), skip[node] == -1) << node;
    }
}

TEST(ClipValues, ChainFormsWalkUpToTheStopNodeWithoutIt)
{
    struct Case
    {
        int32_t from, stop;
        std::vector<int> written;
    };
    // The walk goes from the first node to its parents and ends before the stop node: 3 to 1
    // writes 3 and 2. Node 4 is not an ancestor of 3, so that walk runs on through the root, as it
    // does for -1. Starting on the stop node writes nothing.
    const Case cases[] = {{3, 1, {2, 3}}, {3, 0, {1, 2, 3}}, {3, -1, {0, 1, 2, 3}}, {3, 4, {0, 1, 2, 3}},
                          {4, 1, {4}},    {2, 2, {}},        {0, -1, {0}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "from " << c.from << " stop " << c.stop);
        PoseFixture f;
        // The map reverses the triples: node i reads triple 3 - i.
        const int32_t map[5] = {3, 2, 1, 0, -1};
        ValuesToSkeletonPoseChain(f.skeleton, f.defaults, f.values.output, f.triples, map, f.pose, c.from, c.stop);
        for (int node = 0; node < 5; ++node)
        {
            // Node 4 is on the chain in one case but is never written, because its map entry is
            // -1.
            const bool expected = std::find(c.written.begin(), c.written.end(), node) != c.written.end() && node != 4;
            EXPECT_EQ(f.Written(node), expected) << node;
            if (expected)
            {
                // Node 3 reads triple 0 and so gets (0, 10, 0, 0); without the map it would get
                // (3, 10, 0, 0).
                EXPECT_EQ(At(f.pose, node).t, float4(float(3 - node), 10, 0, 0));
                EXPECT_EQ(At(f.pose, node).s, float4(2, 2, 2, 2)) << "the default entry the map names";
            }
        }

        // Back into values along the same chain.
        PoseFixture g;
        // Values from 50 up cannot be confused with the 0 to 3 that the fixture leaves in the
        // value array.
        for (int node = 0; node < 5; ++node)
            At(g.pose, node) = xform{float4(50.0f + float(node), 0, 0, 0), float4(1, 0, 0, 0), float4(1, 1, 1, 1)};
        SkeletonPoseToValuesChain(g.skeleton, g.pose, g.triples, map, g.values.output, c.from, c.stop);
        for (int node = 0; node < 4; ++node)
        {
            const bool expected = std::find(c.written.begin(), c.written.end(), node) != c.written.end();
            // The map works in this direction too: node 0 is stored at position 3 and node 3 at
            // position 0.
            const float4 position = g.values.output->m_PositionValues.Get()[3 - node];
            EXPECT_EQ(position.x == 50.0f + float(node), expected) << node;
        }
    }
}

TEST(ClipValues, SkeletonPoseToValuesWritesEveryBoundNode)
{
    PoseFixture f;
    for (int node = 0; node < 5; ++node)
        At(f.pose, node) = xform{float4(float(node), 1, 2, 0), float4(0, 1, 0, 0), float4(3, 3, 3, 0)};
    // Gives node 0 a scale index although the layout has no scales. The index must be checked
    // against the count before it is written through.
    f.triples[0].m_ScaleIndex = 1;
    SkeletonPoseToValues(f.pose, f.triples, f.values.output);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(f.values.output->m_PositionValues.Get()[i], float4(float(i), 1, 2, 0));
        EXPECT_EQ(f.values.output->m_QuaternionValues.Get()[i], float4(0, 1, 0, 0));
    }
    EXPECT_EQ(f.values.output->m_ScaleCount, 0u) << "a scale index past the kind writes nothing";
}
} // namespace clip_values_tests
} // namespace
