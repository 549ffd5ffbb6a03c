/*
 * Checks the weighted accumulate, remainder fill, blend, subtract and add-difference operations on
 * value arrays against results worked out separately in double precision. A Mixer builds the
 * arrays, masks and weights that the operations share. The dispatch helpers run one operation in
 * its whole-array, float or single-element form, so one test body can cover several forms.
 * Accumulation comes before the remainder fill, because the fill reads the written mask and the
 * weight sums that accumulation leaves behind. Blending does the same work in one step and takes
 * its base from the output or the defaults, depending on the written mask.
 */
#include "Runtime/Animation/Kinova/ValueArray.h"

#include "tests/Runtime/Animation/Kinova/KinovaTestBlobs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
using namespace kinova;
using kinova::math::float4;
using kinova_test::CountingAllocator;
using kinova_test::LayoutValue;
using kinova_test::TestBlob;

// Quaternions in double precision, for the expected values.
struct Quat
{
    // The vector part is x, y, z and the scalar part is w, so the identity is {0, 0, 0, 1}.
    double x, y, z, w;
};

// Widening float to double is exact, so the expected values start from the same numbers the tested
// code reads.
Quat Of(const float4& q)
{
    return Quat{q.x, q.y, q.z, q.w};
}

// Hamilton product. The order matters: a * b applies b first and then a, and swapping the
// arguments gives a different rotation unless the two happen to commute.
Quat Mul(const Quat& a, const Quat& b)
{
    return Quat{a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
                a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// This is the inverse only for a unit quaternion, so callers pass normalised rotations.
Quat Conj(const Quat& q)
{
    return Quat{-q.x, -q.y, -q.z, q.w};
}

// The input must have a non-zero length, as a zero quaternion would divide by zero here.
Quat Normalized(const Quat& q)
{
    const double length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return Quat{q.x / length, q.y / length, q.z / length, q.w / length};
}

// Scaling by -1 gives the same rotation on the opposite hemisphere, which Aligned relies on. Other
// factors change the length, so a weighted sum is normalised afterwards.
Quat Scaled(const Quat& q, double s)
{
    return Quat{q.x * s, q.y * s, q.z * s, q.w * s};
}

Quat Sum(const Quat& a, const Quat& b)
{
    return Quat{a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}

// A negative result means the two lie on opposite hemispheres, where a plain sum would partly
// cancel.
double Dot(const Quat& a, const Quat& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

// Returns r or its negation, whichever lies on the hemisphere of q. A dot product of exactly zero
// keeps r as it is.
Quat Aligned(const Quat& q, const Quat& r)
{
    return Dot(q, r) >= 0.0 ? r : Scaled(r, -1.0);
}

Quat Weighted(const Quat& q, double w)
{
    return Normalized(Quat{q.x * w, q.y * w, q.z * w, q.w});
}

// Lets the tests write rotations as rough numbers and still get unit quaternions. The four values
// must not all be zero.
float4 Rotation(float x, float y, float z, float w)
{
    const float length = std::sqrt(x * x + y * y + z * z + w * w);
    return float4(x / length, y / length, z / length, w / length);
}

// Copying both arguments first evaluates each of them once. The comparison goes component by
// component, so q and -q count as different even though they are the same rotation; expected
// values must therefore have the right sign. An argument with commas inside braces needs its own
// parentheses, or the preprocessor splits it.
#define EXPECT_QUAT_NEAR(actual, expected, tolerance)                                                                  \
    do                                                                                                                 \
    {                                                                                                                  \
        const float4 a_ = (actual);                                                                                    \
        const Quat e_ = (expected);                                                                                    \
        EXPECT_NEAR(a_.x, e_.x, tolerance);                                                                            \
        EXPECT_NEAR(a_.y, e_.y, tolerance);                                                                            \
        EXPECT_NEAR(a_.z, e_.z, tolerance);                                                                            \
        EXPECT_NEAR(a_.w, e_.w, tolerance);                                                                            \
    } while (0)

// Leaves the w component out, as positions and scales carry their value in x, y and z.
#define EXPECT_VEC_NEAR(actual, ex, ey, ez, tolerance)                                                                 \
    do                                                                                                                 \
    {                                                                                                                  \
        const float4 a_ = (actual);                                                                                    \
        EXPECT_NEAR(a_.x, ex, tolerance);                                                                              \
        EXPECT_NEAR(a_.y, ey, tolerance);                                                                              \
        EXPECT_NEAR(a_.z, ez, tolerance);                                                                              \
    } while (0)

// One layout with two values of every kind: the source, a second source,
// the defaults, the accumulator or output and the masks and weights over
// it, all in one block.
struct Mixer
{
    // Supplies the allocator for the layout and for everything the constructor creates, so the
    // pointers below are valid for as long as this member lives and are not destroyed one by one.
    TestBlob blob;
    ValueArrayConstant* layout;
    ValueArray* source;
    ValueArray* other;
    ValueArray* defaults;
    ValueArray* output;
    // Selects which values an operation may touch; the constructor turns everything on, and tests
    // switch single entries off.
    ValueArrayMask* elements;
    // Records which output values already hold a result. Blending starts from the output where
    // this is set and from the defaults where it is not.
    ValueArrayMask* written;
    // Holds the weight gathered for each value, from which the fill works out what share is left
    // for the defaults.
    ValueArrayWeights* weights;

    Mixer()
    {
        // The identifiers run from 0 to 10 in the order of the list. Within a kind, the first
        // entry becomes index 0 and the second index 1, which is how the accessors address them.
        std::vector<LayoutValue> values;
        for (uint32_t type : {kValuePosition, kValuePosition, kValueQuaternion, kValueQuaternion, kValueScale,
                              kValueScale, kValueFloat, kValueFloat, kValueInt, kValueInt, kValueBool})
            values.push_back(LayoutValue{uint32_t(values.size()), type});
        // The layout has to come first, since the arrays, masks and weights are all created from
        // it.
        layout = kinova_test::BuildValueLayout(blob, values);
        source = CreateValueArray(layout, blob.Allocator());
        other = CreateValueArray(layout, blob.Allocator());
        defaults = CreateValueArray(layout, blob.Allocator());
        output = CreateValueArray(layout, blob.Allocator());
        elements = CreateValueArrayMask(layout, blob.Allocator());
        written = CreateValueArrayMask(layout, blob.Allocator());
        weights = CreateValueArrayWeights(layout, blob.Allocator());
        ValueArrayMaskFill(elements, true);

        for (int i = 0; i < 2; ++i)
        {
            // Adding the index to one component makes the two values of a kind differ, so an
            // operation that mixes up indices gives a wrong number.
            const float f = float(i);
            Position(source, i) = float4(4.0f + f, 8.0f, -4.0f, 0.0f);
            Position(defaults, i) = float4(0.0f, 4.0f + f, 0.0f, 0.0f);
            Quaternion(source, i) = Rotation(0.2f + f, 0.4f, 0.1f, 0.9f);
            // On the other hemisphere from the source.
            Quaternion(defaults, i) = Rotation(0.3f, -0.5f + f, 0.2f, -0.8f);
            Scale(source, i) = float4(2.0f, 2.0f + f, 2.0f, 0.0f);
            Scale(defaults, i) = float4(1.0f, 1.0f, 1.0f + f, 0.0f);
            Float(source, i) = 1.0f + f;
            Float(defaults, i) = 3.0f + 2.0f * f;
            Int(source, i) = 10 + i;
            Int(defaults, i) = 20 + i;
        }
        // Copying before the bool is set keeps the change below out of the second source. The true
        // bool in the source is there so that a false one in the output shows bools were not
        // carried over.
        ValueArrayCopy(source, other);
        source->m_BoolValues.Get()[0] = true;
    }

    // The accessors return references so that tests can both set up and read values. They take a
    // non-const pointer, which is why a test holding a const array casts it.
    static float4& Position(ValueArray* v, int i) { return v->m_PositionValues.Get()[i]; }
    static float4& Quaternion(ValueArray* v, int i) { return v->m_QuaternionValues.Get()[i]; }
    static float4& Scale(ValueArray* v, int i) { return v->m_ScaleValues.Get()[i]; }
    static float& Float(ValueArray* v, int i) { return v->m_FloatValues.Get()[i]; }
    static int32_t& Int(ValueArray* v, int i) { return v->m_IntValues.Get()[i]; }
};

// Which of the three forms an operation runs in; the element form works on
// element 1 of each vector kind.
enum class Form
{
    // Works through the complete arrays, ints included.
    kAll,
    // Touches the float values and nothing else.
    kFloats,
    // Takes explicit indices for position, quaternion and scale and leaves floats and ints alone.
    kElements
};

const char* Name(Form form)
{
    return form == Form::kAll ? "all kinds" : form == Form::kFloats ? "floats" : "root element";
}

// The source is a parameter so that a test can accumulate m.source and then m.other into the same
// output, mask and weights.
void Accumulate(Form form, Mixer& m, const ValueArray* source, float w)
{
    if (form == Form::kAll)
        ValueArrayAccumulate(source, m.elements, m.output, m.written, m.weights, w);
    else if (form == Form::kFloats)
        ValueArrayAccumulateFloats(source, m.elements, m.output, m.written, m.weights, w);
    else
        ValueArrayAccumulateElements(1, 1, 1, source, m.elements, m.output, m.written, m.weights, w);
}

// No element mask is passed: the fill goes by the written mask, so it must follow the
// accumulation. The defaults may be null, in which case quaternions are still normalised.
void FillRemainder(Form form, Mixer& m, const ValueArray* defaults)
{
    if (form == Form::kAll)
        ValueArrayFillRemainder(defaults, m.written, m.weights, m.output);
    else if (form == Form::kFloats)
        ValueArrayFillRemainderFloats(defaults, m.written, m.weights, m.output);
    else
        ValueArrayFillRemainderElements(1, 1, 1, defaults, m.written, m.weights, m.output);
}

// The base for unwritten values is always m.defaults. Mind the argument order: the element form
// takes the weight before the written mask, the other two take it after.
void Blend(Form form, Mixer& m, bool additive, float w)
{
    if (form == Form::kAll)
        ValueArrayBlend(m.defaults, m.source, m.elements, additive, m.output, m.written, w);
    else if (form == Form::kFloats)
        ValueArrayBlendFloats(m.defaults, m.source, m.elements, additive, m.output, m.written, w);
    else
        ValueArrayBlendElements(1, 1, 1, m.defaults, m.source, m.elements, additive, m.output, w, m.written);
}

// Whether the form touches value i of a vector kind, and of the floats.
bool TouchesVector(Form form, int i)
{
    // The index 1 here matches the 1, 1, 1 passed by the dispatch helpers; change one and the
    // other must follow.
    return form == Form::kAll || (form == Form::kElements && i == 1);
}

bool TouchesFloat(Form form)
{
    return form != Form::kElements;
}

// An absolute bound. The largest expected components are near 10, where neighbouring floats are
// about 9.5e-7 apart, so this allows roughly two steps of rounding there.
constexpr double kTolerance = 2e-6;

TEST(KinovaValueArrayBlend, AQuarterOfASourceFilledFromTheDefaults)
{
    for (const Form form : {Form::kAll, Form::kFloats, Form::kElements})
    {
        SCOPED_TRACE(Name(form));
        Mixer m;
        // Must happen before accumulating, as the element mask decides what gets marked as
        // written.
        m.elements->m_FloatValues.Get()[0] = false;
        // A second fixture left alone, whose output still holds the initial values to compare
        // untouched entries with.
        const Mixer untouched;
        Accumulate(form, m, m.source, 0.25f);
        FillRemainder(form, m, m.defaults);
        for (int i = 0; i < 2; ++i)
        {
            SCOPED_TRACE(i);
            if (TouchesVector(form, i))
            {
                // For index 0 the source (4, 8, -4) and default (0, 4, 0) give 0.25 * 4 = 1, 2 + 3
                // = 5 and -1, so the output is (1, 5, -1).
                const float4 v = Mixer::Position(m.source, i), d = Mixer::Position(m.defaults, i);
                EXPECT_VEC_NEAR(Mixer::Position(m.output, i), 0.25 * v.x + 0.75 * d.x, 0.25 * v.y + 0.75 * d.y,
                                0.25 * v.z + 0.75 * d.z, kTolerance);
                // The accumulated sum is the quarter-weight source, and the default is turned to
                // its hemisphere before three quarters of it are added. The result is normalised
                // once, at the end.
                const Quat q = Scaled(Of(Mixer::Quaternion(m.source, i)), 0.25);
                const Quat expected =
                    Normalized(Sum(q, Scaled(Aligned(q, Of(Mixer::Quaternion(m.defaults, i))), 0.75)));
                // Guards the test data: if the two rotations shared a hemisphere, the flip would
                // go untested.
                EXPECT_LT(Dot(Of(Mixer::Quaternion(m.source, i)), Of(Mixer::Quaternion(m.defaults, i))), 0.0);
                EXPECT_QUAT_NEAR(Mixer::Quaternion(m.output, i), expected, kTolerance);
                const float4 s = Mixer::Scale(m.source, i), ds = Mixer::Scale(m.defaults, i);
                EXPECT_VEC_NEAR(Mixer::Scale(m.output, i), 0.25 * s.x + 0.75 * ds.x, 0.25 * s.y + 0.75 * ds.y,
                                0.25 * s.z + 0.75 * ds.z, kTolerance);
                // The fill leaves the gathered weight as it was rather than raising it to 1.
                EXPECT_EQ(m.weights->m_QuaternionValues.Get()[i], 0.25f);
                EXPECT_TRUE(m.written->m_PositionValues.Get()[i]);
            }
            else
            {
                EXPECT_EQ(Mixer::Position(m.output, i), Mixer::Position(untouched.output, i));
                EXPECT_EQ(Mixer::Quaternion(m.output, i), Mixer::Quaternion(untouched.output, i));
                EXPECT_FALSE(m.written->m_QuaternionValues.Get()[i]);
            }
        }
        // Float 0 is not in the element mask: never written, never filled.
        EXPECT_EQ(Mixer::Float(m.output, 0), 0.0f);
        EXPECT_FALSE(m.written->m_FloatValues.Get()[0]);
        if (TouchesFloat(form))
        {
            // 0.5 from the source plus 3.75 from the default gives 4.25.
            EXPECT_NEAR(Mixer::Float(m.output, 1), 0.25 * 2.0 + 0.75 * 5.0, kTolerance);
            EXPECT_EQ(m.weights->m_FloatValues.Get()[1], 0.25f);
        }
        else
        {
            EXPECT_EQ(Mixer::Float(m.output, 1), 0.0f);
        }
        // Ints are taken whole (no remainder) and bools never accumulate.
        EXPECT_EQ(Mixer::Int(m.output, 1), form == Form::kAll ? 11 : 0);
        EXPECT_FALSE(m.output->m_BoolValues.Get()[0]);
    }
}

TEST(KinovaValueArrayBlend, OppositeQuaternionsSumOnOneHemisphere)
{
    // The float form is left out because it does not touch quaternions.
    for (const Form form : {Form::kAll, Form::kElements})
    {
        SCOPED_TRACE(Name(form));
        Mixer m;
        // The same rotation with its sign reversed. Added without alignment, the two halves would
        // cancel to zero.
        Mixer::Quaternion(m.other, 1) = -Mixer::Quaternion(m.source, 1);
        Accumulate(form, m, m.source, 0.5f);
        Accumulate(form, m, m.other, 0.5f);
        const float4 q = Mixer::Quaternion(m.source, 1);
        // No fill runs here, so this is the raw sum. It has unit length only because the two
        // weights add up to 1.
        EXPECT_QUAT_NEAR(Mixer::Quaternion(m.output, 1), Scaled(Of(q), 2.0 * 0.5), kTolerance);
        EXPECT_EQ(m.weights->m_QuaternionValues.Get()[1], 1.0f);
    }
}

TEST(KinovaValueArrayBlend, IntsTakeTheLargestSingleWeightAndTheFirstOnATie)
{
    // A later source replaces the int only when its weight is strictly larger, so 0.6 then 0.6
    // keeps 10. The first source is taken even at weight 0, which the last case shows.
    const struct
    {
        float first, second;
        int32_t expected;
    } cases[] = {{0.4f, 0.6f, 20}, {0.6f, 0.6f, 10}, {0.6f, 0.4f, 10}, {0.0f, 0.0f, 10}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.first << " then " << c.second);
        Mixer m;
        Mixer::Int(m.other, 0) = 20;
        Accumulate(Form::kAll, m, m.source, c.first);
        Accumulate(Form::kAll, m, m.other, c.second);
        EXPECT_EQ(Mixer::Int(m.output, 0), c.expected);
        // The weight kept for an int is the largest one seen, not the sum: 0.6 then 0.6 leaves
        // 0.6, not 1.2.
        EXPECT_EQ(m.weights->m_IntValues.Get()[0], std::max(c.first, c.second));
        // The default for this int is 20, so in the cases expecting 10 a fill that touched ints
        // would show.
        FillRemainder(Form::kAll, m, m.defaults);
        EXPECT_EQ(Mixer::Int(m.output, 0), c.expected) << "the remainder leaves ints alone";
    }
}

TEST(KinovaValueArrayBlend, FillingWithoutDefaultsStillNormalisesQuaternions)
{
    for (const Form form : {Form::kAll, Form::kElements})
    {
        SCOPED_TRACE(Name(form));
        Mixer m;
        Accumulate(form, m, m.source, 0.25f);
        // Zeroing after the accumulation leaves the written flag and the weight of 0.25 in place,
        // so the fill meets a written value whose sum has no direction.
        Mixer::Quaternion(m.output, 0) = float4(0.0f, 0.0f, 0.0f, 0.0f);
        Mixer::Quaternion(m.output, 1) = float4(0.0f, 0.0f, 0.0f, 0.0f);
        const float4 position = Mixer::Position(m.output, 1);
        FillRemainder(form, m, nullptr);
        EXPECT_EQ(Mixer::Position(m.output, 1), position) << "positions stay as accumulated";
        // The weight was 0.25: a zero sum normalises to the identity.
        EXPECT_EQ(Mixer::Quaternion(m.output, 1), float4(0, 0, 0, 1));
        // The element form handles index 1 alone, so this entry keeps its zeros.
        EXPECT_EQ(Mixer::Quaternion(m.output, 0), form == Form::kAll ? float4(0, 0, 0, 1) : float4(0, 0, 0, 0));

        // The ordinary case: a quarter of a unit quaternion normalises back to the full source
        // rotation.
        Mixer n;
        Accumulate(form, n, n.source, 0.25f);
        FillRemainder(form, n, nullptr);
        EXPECT_QUAT_NEAR(Mixer::Quaternion(n.output, 1), Of(Mixer::Quaternion(n.source, 1)), kTolerance);
    }
}

TEST(KinovaValueArrayBlend, WeightsOfOneOrMoreTakeNothingFromTheDefaults)
{
    Mixer m;
    // The second source is a copy of the first, so the weights 0.75 and 0.5 add up to 1.25 times
    // the source.
    Accumulate(Form::kAll, m, m.source, 0.75f);
    Accumulate(Form::kAll, m, m.other, 0.5f);
    FillRemainder(Form::kAll, m, m.defaults);
    const float4 v = Mixer::Position(m.source, 0);
    // Neither pulled back to a weight of 1 nor corrected by the defaults: y is 1.25 * 8 = 10.
    // Using the negative remainder of -0.25 with the default 4 would give 9.
    EXPECT_VEC_NEAR(Mixer::Position(m.output, 0), 1.25 * v.x, 1.25 * v.y, 1.25 * v.z, kTolerance);
    EXPECT_NEAR(Mixer::Float(m.output, 1), 1.25 * 2.0, kTolerance);
}

TEST(KinovaValueArrayBlend, BlendReplacesOrAddsByTheWeight)
{
    struct Case
    {
        const char* name;
        bool additive;
        float w;
        // Chooses the base: the present output when true, the defaults when false.
        bool writtenBefore;
    };
    const Case cases[] = {
        {"over the defaults", false, 0.3f, false},
        {"over what was written", false, 0.3f, true},
        {"at full weight", false, 1.0f, true},
        {"above full weight", false, 1.5f, false},
        {"additive over the defaults", true, 0.5f, false},
        {"additive over what was written", true, 0.5f, true},
    };
    for (const Form form : {Form::kAll, Form::kFloats, Form::kElements})
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << Name(form) << ", " << c.name);
            Mixer m;
            // An unnormalised source rotation shows where nothing normalises.
            Mixer::Quaternion(m.source, 1) = float4(0.0f, 0.6f, 0.0f, 1.6f);
            // These values differ from the defaults, so a blend that starts from the wrong base
            // gives a different result.
            for (int i = 0; i < 2; ++i)
            {
                Mixer::Position(m.output, i) = float4(-1.0f, -2.0f, 6.0f, 0.0f);
                Mixer::Quaternion(m.output, i) = Rotation(0.0f, 0.0f, 0.6f, 0.8f);
                Mixer::Scale(m.output, i) = float4(3.0f, 3.0f, 3.0f, 0.0f);
                Mixer::Float(m.output, i) = 7.0f;
            }
            if (c.writtenBefore)
                ValueArrayMaskFill(m.written, true);
            m.elements->m_ScaleValues.Get()[1] = false;
            // Mirrors the rule under test. The base values below are copied out before the blend,
            // because the base may be the output array that the blend overwrites.
            const ValueArray* base = c.writtenBefore ? m.output : m.defaults;
            const float4 basePosition = Mixer::Position(const_cast<ValueArray*>(base), 1);
            const Quat baseRotation = Of(Mixer::Quaternion(const_cast<ValueArray*>(base), 1));
            const float baseFloat = Mixer::Float(const_cast<ValueArray*>(base), 1);
            const float4 source = Mixer::Position(m.source, 1);
            const Quat sourceRotation = Of(Mixer::Quaternion(m.source, 1));
            const float4 scaleBefore = Mixer::Scale(m.output, 1);

            Blend(form, m, c.additive, c.w);

            const double w = c.w;
            if (TouchesVector(form, 1))
            {
                double ex, ey, ez;
                Quat rotation;
                if (c.additive)
                {
                    // At weight 0.5 the source (5, 8, -4) over the default (0, 5, 0) gives (2.5,
                    // 9, -2); the base keeps its full weight.
                    ex = source.x * w + basePosition.x;
                    ey = source.y * w + basePosition.y;
                    ez = source.z * w + basePosition.z;
                    // The weakened source rotation multiplies on the right, so it acts in the
                    // space of the base. Weighting also normalises it, which removes the extra
                    // length given to the source above.
                    rotation = Mul(baseRotation, Weighted(sourceRotation, w));
                }
                else if (w < 1.0)
                {
                    // Over the defaults at 0.3, x is 1.5, y is 5 + 3 * 0.3 = 5.9 and z is -1.2.
                    ex = basePosition.x + (source.x - basePosition.x) * w;
                    ey = basePosition.y + (source.y - basePosition.y) * w;
                    ez = basePosition.z + (source.z - basePosition.z) * w;
                    // The source is flipped to the base's hemisphere but keeps its length, so a
                    // longer source pulls harder. Only the interpolated result is normalised.
                    const Quat toward = Aligned(baseRotation, sourceRotation);
                    rotation = Normalized(Sum(baseRotation, Scaled(Sum(toward, Scaled(baseRotation, -1.0)), w)));
                }
                else
                {
                    // From weight 1 upwards the source is copied without going beyond it: at 1.5,
                    // x is 5 and not 7.5. The rotation keeps its unnormalised length, which the
                    // exact comparison below confirms.
                    ex = source.x;
                    ey = source.y;
                    ez = source.z;
                    rotation = sourceRotation;
                }
                EXPECT_VEC_NEAR(Mixer::Position(m.output, 1), ex, ey, ez, kTolerance);
                EXPECT_QUAT_NEAR(Mixer::Quaternion(m.output, 1), rotation, kTolerance);
                if (!c.additive && w >= 1.0)
                {
                    EXPECT_EQ(Mixer::Quaternion(m.output, 1), Mixer::Quaternion(m.source, 1)) << "an exact copy";
                }
                EXPECT_TRUE(m.written->m_PositionValues.Get()[1]);
                EXPECT_TRUE(m.written->m_QuaternionValues.Get()[1]);
            }
            else
            {
                EXPECT_EQ(Mixer::Position(m.output, 1), float4(-1.0f, -2.0f, 6.0f, 0.0f));
                EXPECT_EQ(m.written->m_PositionValues.Get()[1], c.writtenBefore);
            }
            // Not in the element mask: the scale stays whatever the form.
            EXPECT_EQ(Mixer::Scale(m.output, 1), scaleBefore);
            EXPECT_EQ(m.written->m_ScaleValues.Get()[1], c.writtenBefore);

            if (TouchesFloat(form))
            {
                const double s = Mixer::Float(m.source, 1);
                // With source 2 and default 5, weight 0.3 gives 0.6 + 3.5 = 4.1 and additive 0.5
                // gives 1 + 5 = 6.
                const double expected = c.additive ? s * w + baseFloat : w < 1.0 ? s * w + (1.0 - w) * baseFloat : s;
                EXPECT_NEAR(Mixer::Float(m.output, 1), expected, kTolerance);
                EXPECT_TRUE(m.written->m_FloatValues.Get()[1]);
            }
            else
            {
                EXPECT_EQ(Mixer::Float(m.output, 1), 7.0f);
            }
        }
    }
}

TEST(KinovaValueArrayBlend, IntsSwitchAboveHalfWeight)
{
    // Ints cannot be mixed, so above 0.5 the source 10 is taken and at exactly 0.5 it is not. In
    // the second case an earlier result stays, and otherwise the default 20 is used. The written
    // flag ends up saying whether this blend took the source, so it is cleared even where the kept
    // 5 was written before.
    const struct
    {
        float w;
        bool writtenBefore;
        int32_t expected;
        bool writtenAfter;
    } cases[] = {
        {0.5f, false, 20, false}, {0.5f, true, 5, false}, {0.51f, false, 10, true},
        {0.51f, true, 10, true},  {0.0f, true, 5, false}, {1.0f, false, 10, true},
    };
    for (const auto& c : cases)
    {
        // The expected values are the same for both modes: additive blending does not add ints.
        for (const bool additive : {false, true})
        {
            SCOPED_TRACE(testing::Message() << c.w << (c.writtenBefore ? " written" : "") << (additive ? " +" : ""));
            Mixer m;
            Mixer::Int(m.output, 0) = 5;
            if (c.writtenBefore)
                ValueArrayMaskFill(m.written, true);
            Blend(Form::kAll, m, additive, c.w);
            EXPECT_EQ(Mixer::Int(m.output, 0), c.expected);
            EXPECT_EQ(m.written->m_IntValues.Get()[0], c.writtenAfter);
            EXPECT_FALSE(m.output->m_BoolValues.Get()[0]) << "bools are not blended";
        }
    }
    // The float and element forms leave ints alone.
    Mixer m;
    Blend(Form::kFloats, m, false, 1.0f);
    Blend(Form::kElements, m, false, 1.0f);
    EXPECT_EQ(Mixer::Int(m.output, 0), 0);
    EXPECT_FALSE(m.written->m_IntValues.Get()[0]);
}

TEST(KinovaValueArrayBlend, SubtractingAnArrayFromItselfLeavesTheIdentity)
{
    Mixer m;
    ValueArrayCopy(m.source, m.output);
    ValueArraySubtract(m.source, m.elements, m.output);
    for (int i = 0; i < 2; ++i)
    {
        // Subtracting equal floats gives exactly zero, so no tolerance is needed; the quaternion
        // product does round and needs one.
        EXPECT_EQ(Mixer::Position(m.output, i), float4(0, 0, 0, 0));
        EXPECT_EQ(Mixer::Scale(m.output, i), float4(0, 0, 0, 0));
        EXPECT_EQ(Mixer::Float(m.output, i), 0.0f);
        EXPECT_QUAT_NEAR(Mixer::Quaternion(m.output, i), (Quat{0, 0, 0, 1}), kTolerance);
    }
    EXPECT_EQ(Mixer::Int(m.output, 1), 11) << "ints are left alone";

    // Against another reference, under a mask, and in the other forms.
    Mixer n;
    // The subtraction works in place on the output, so it is reloaded from the source before each
    // separate check.
    ValueArrayCopy(n.source, n.output);
    n.elements->m_PositionValues.Get()[0] = false;
    ValueArraySubtract(n.defaults, n.elements, n.output);
    EXPECT_EQ(Mixer::Position(n.output, 0), Mixer::Position(n.source, 0));
    EXPECT_EQ(Mixer::Position(n.output, 1), Mixer::Position(n.source, 1) - Mixer::Position(n.defaults, 1));
    // The inverse of the reference stands on the left. Additive blending multiplies on the right,
    // so reference * (inverse reference * value) gives the value back.
    EXPECT_QUAT_NEAR(Mixer::Quaternion(n.output, 1),
                     Normalized(Mul(Conj(Of(Mixer::Quaternion(n.defaults, 1))), Of(Mixer::Quaternion(n.source, 1)))),
                     kTolerance);
    ValueArrayCopy(n.source, n.output);
    ValueArraySubtractFloats(n.defaults, n.elements, n.output);
    EXPECT_EQ(Mixer::Float(n.output, 1), Mixer::Float(n.source, 1) - Mixer::Float(n.defaults, 1));
    EXPECT_EQ(Mixer::Position(n.output, 1), Mixer::Position(n.source, 1));

    math::xform reference;
    reference.t = math::float3(1.0f, 2.0f, 3.0f);
    reference.q = Rotation(0.1f, 0.2f, 0.3f, 0.9f);
    reference.s = math::float3(float4(0.5f, 0.5f, 0.5f, 0.0f));
    ValueArrayCopy(n.source, n.output);
    // The indices are position, quaternion and scale in that order, and -1 skips a kind. A single
    // transform serves as the reference in place of an array, and no element mask applies.
    ValueArraySubtractElements(1, -1, 0, reference, n.output);
    EXPECT_EQ(Mixer::Position(n.output, 1), Mixer::Position(n.source, 1) - float4(1, 2, 3, 0));
    EXPECT_EQ(Mixer::Position(n.output, 0), Mixer::Position(n.source, 0));
    EXPECT_EQ(Mixer::Quaternion(n.output, 1), Mixer::Quaternion(n.source, 1)) << "index -1 skips";
    EXPECT_EQ(Mixer::Scale(n.output, 0), Mixer::Scale(n.source, 0) - float4(0.5f, 0.5f, 0.5f, 0.0f));
    // Quaternion 0 still equals the source, since the call above skipped rotations, so the
    // expected value can start from the source.
    ValueArraySubtractElements(-1, 0, -1, reference, n.output);
    EXPECT_QUAT_NEAR(Mixer::Quaternion(n.output, 0),
                     Normalized(Mul(Conj(Of(reference.q)), Of(Mixer::Quaternion(n.source, 0)))), kTolerance);
}

TEST(KinovaValueArrayBlend, AddingAWeightedDifference)
{
    const float w = 0.4f;
    Mixer m;
    // With the output starting at the subtracted array, adding w times the difference amounts to
    // interpolation: y is 5 + 3 * 0.4 = 6.2.
    ValueArrayCopy(m.defaults, m.output);
    m.elements->m_QuaternionValues.Get()[0] = false;
    ValueArrayAddDifference(m.source, m.defaults, m.elements, m.output, w);
    const float4 a = Mixer::Position(m.source, 1), b = Mixer::Position(m.defaults, 1);
    EXPECT_VEC_NEAR(Mixer::Position(m.output, 1), b.x + (a.x - b.x) * w, b.y + (a.y - b.y) * w, b.z + (a.z - b.z) * w,
                    kTolerance);
    const Quat qa = Of(Mixer::Quaternion(m.source, 1)), qb = Of(Mixer::Quaternion(m.defaults, 1));
    // The difference is conj(qb) * qa, weakened by w and then applied on the right of the output's
    // rotation.
    EXPECT_QUAT_NEAR(Mixer::Quaternion(m.output, 1), Normalized(Mul(qb, Weighted(Mul(Conj(qb), qa), w))), kTolerance);
    EXPECT_EQ(Mixer::Quaternion(m.output, 0), Mixer::Quaternion(m.defaults, 0)) << "masked out";
    EXPECT_NEAR(Mixer::Float(m.output, 0), 3.0 + (1.0 - 3.0) * w, kTolerance);

    Mixer floats;
    ValueArrayAddDifferenceFloats(floats.source, floats.defaults, floats.elements, floats.output, w);
    // This output starts at zero, so the bare weighted difference remains: -3 * 0.4 = -1.2.
    EXPECT_NEAR(Mixer::Float(floats.output, 1), (2.0 - 5.0) * w, kTolerance);
    EXPECT_NEAR(Mixer::Float(floats.output, 0), (1.0 - 3.0) * w, kTolerance);
    EXPECT_EQ(Mixer::Position(floats.output, 0), float4(0, 0, 0, 0));

    math::xform start, stop;
    start.t = math::float3(1.0f, 0.0f, 0.0f);
    start.q = Rotation(0.0f, 0.3f, 0.0f, 0.95f);
    stop.t = math::float3(0.0f, 2.0f, 0.0f);
    Mixer root;
    // The difference runs start minus stop, so (1, 0, 0) and (0, 2, 0) at weight 0.5 give (0.5,
    // -1, 0). The rotation of stop is left as constructed, and the expected result counts it as
    // the identity.
    ValueArrayAddDifferenceElements(0, 1, -1, start, stop, root.output, 0.5f);
    EXPECT_VEC_NEAR(Mixer::Position(root.output, 0), 0.5, -1.0, 0.0, kTolerance);
    EXPECT_QUAT_NEAR(Mixer::Quaternion(root.output, 1), Weighted(Of(start.q), 0.5), kTolerance);
    // Index 0 was not addressed and scale was skipped, so both checks show the values a new array
    // starts with: the identity rotation and a scale of one.
    EXPECT_EQ(Mixer::Quaternion(root.output, 0), float4(0, 0, 0, 1));
    EXPECT_EQ(Mixer::Scale(root.output, 0), float4(1, 1, 1, 0));
}

TEST(KinovaValueArrayBlend, AShorterOutputIsNeverWrittenPast)
{
    // The output of a layout with one float, the others with three, each in
    // a heap block of its exact size.
    TestBlob layouts;
    const ValueArrayConstant* wide = kinova_test::BuildValueLayout(
        layouts, {{1, kValueFloat}, {2, kValueFloat}, {3, kValueFloat}, {4, kValuePosition}, {5, kValuePosition}});
    // One float and one position, so indices 1 and 2 of the wide arrays have no counterpart in
    // this output.
    const ValueArrayConstant* narrow = kinova_test::BuildValueLayout(layouts, {{1, kValueFloat}, {4, kValuePosition}});
    CountingAllocator heap;
    ValueArray* source = CreateValueArray(wide, heap);
    ValueArray* defaults = CreateValueArray(wide, heap);
    ValueArrayMask* elements = CreateValueArrayMask(wide, heap);
    ValueArrayMask* written = CreateValueArrayMask(wide, heap);
    ValueArrayWeights* weights = CreateValueArrayWeights(wide, heap);
    ValueArray* output = CreateValueArray(narrow, heap);
    ValueArrayMaskFill(elements, true);
    for (int i = 0; i < 3; ++i)
        source->m_FloatValues.Get()[i] = 2.0f;
    ValueArrayBlendFloats(defaults, source, elements, false, output, written, 1.0f);
    EXPECT_EQ(output->m_FloatValues.Get()[0], 2.0f);
    // The results from here on are not compared; the calls are made for where they write, each
    // with inputs longer than the output.
    ValueArrayBlend(defaults, source, elements, true, output, written, 0.5f);
    ValueArrayAccumulate(source, elements, output, written, weights, 0.5f);
    ValueArrayFillRemainder(defaults, written, weights, output);
    ValueArraySubtract(source, elements, output);
    ValueArrayAddDifference(source, defaults, elements, output, 1.0f);
    // Asks for position 1 of an output that holds only position 0, so the index must be checked
    // against the output as well as the inputs.
    ValueArrayBlendElements(1, 1, 1, defaults, source, elements, false, output, 1.0f, written);
    // Each object goes back to the allocator it came from, which the live count at the end depends
    // on.
    for (ValueArray* v : {source, defaults, output})
        DestroyValueArray(v, heap);
    DestroyValueArrayMask(elements, heap);
    DestroyValueArrayMask(written, heap);
    DestroyValueArrayWeights(weights, heap);
    EXPECT_EQ(heap.LiveCount(), 0u);
}

TEST(KinovaValueArrayBlend, NotANumberFlowsThrough)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Mixer m;
    Mixer::Quaternion(m.source, 0) = float4(nan, 0.0f, 0.0f, 1.0f);
    // Half of this plus half of a finite default must remain not-a-number, rather than being
    // replaced by the default.
    Mixer::Float(m.source, 0) = nan;
    Accumulate(Form::kAll, m, m.source, 0.5f);
    FillRemainder(Form::kAll, m, m.defaults);
    EXPECT_TRUE(std::isnan(Mixer::Float(m.output, 0)));
    EXPECT_TRUE(std::isnan(Mixer::Quaternion(m.output, 0).x));
    Blend(Form::kAll, m, false, nan);
    Blend(Form::kAll, m, true, nan);
    ValueArrayAddDifference(m.source, m.defaults, m.elements, m.output, nan);
    // The source and default for position 1 are finite, so the value here comes from the weight
    // and not from the inputs set above.
    EXPECT_TRUE(std::isnan(Mixer::Position(m.output, 1).x));
}
} // namespace
