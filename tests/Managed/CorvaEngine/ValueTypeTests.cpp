/*
 * Exercises Color, Color32 and Bounds directly as C++ values and boxes them where Equals takes an
 * object. Colour and vector results go through ExpectColor and ExpectVector, which allow a few
 * units of float rounding per component, while packed channels, hashes and texts are compared
 * exactly. The encapsulation test changes one Bounds step by step, so each of its checks depends
 * on the calls before it.
 */
#include "Managed/CorvaEngine/Bounds.h"
#include "Managed/CorvaEngine/Color.h"

#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/String.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace EngineApiTests
{
namespace
{
using CorvaEngine::Bounds;
using CorvaEngine::Color;
using CorvaEngine::Color32;
using CorvaEngine::Vector3;

// what names the step in a failure message, since one test checks the same bounds several times.
void ExpectVector(const Vector3& actual, const Vector3& expected, const char* what)
{
    EXPECT_FLOAT_EQ(actual.x, expected.x) << what;
    EXPECT_FLOAT_EQ(actual.y, expected.y) << what;
    EXPECT_FLOAT_EQ(actual.z, expected.z) << what;
}

void ExpectColor(const Color& actual, const Color& expected)
{
    EXPECT_FLOAT_EQ(actual.r, expected.r);
    EXPECT_FLOAT_EQ(actual.g, expected.g);
    EXPECT_FLOAT_EQ(actual.b, expected.b);
    EXPECT_FLOAT_EQ(actual.a, expected.a);
}

TEST(Color32, ChannelsAreClampedScaledAndTruncated)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A channel is clamped to [0, 1], multiplied by 255 and cut off, not rounded: 0.5 gives 127.5
    // and so 127, 0.999 gives 254.745 and so 254. NaN has to come out as 0. The row with 1/255 and
    // 2/255 checks that scaling back does not land just below a whole number, where cutting off
    // would lose one.
    const struct
    {
        Color color;
        Color32 expected;
    } cases[] = {
        {{0.5f, 1.0f, 1.5f, -1.0f}, {127, 255, 255, 0}},
        {{0.999f, 0.0f, 1.0f / 255.0f, 2.0f / 255.0f}, {254, 0, 1, 2}},
        {{nan, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), 0.25f},
         {0, 255, 0, 63}},
    };
    for (const auto& c : cases)
    {
        const Color32 packed = Color32::FromColor(c.color);
        EXPECT_EQ(packed.r, c.expected.r);
        EXPECT_EQ(packed.g, c.expected.g);
        EXPECT_EQ(packed.b, c.expected.b);
        EXPECT_EQ(packed.a, c.expected.a);
    }
    // The way back divides by 255: 51 gives 0.2 and 102 gives 0.4.
    ExpectColor(Color32(255, 0, 51, 102).ToColor(), Color(1.0f, 0.0f, 0.2f, 0.4f));
}

TEST(Color, OperatorEqualityAllowsASmallDistanceEqualsDoesNot)
{
    const Color base(0.25f, 0.5f, 0.75f, 1.0f);
    // near lies about 1.4e-6 from base and far about 1e-4, one on each side of the operator's
    // tolerance.
    const Color near(0.25f + 1e-6f, 0.5f, 0.75f - 1e-6f, 1.0f);
    const Color far(0.25f + 1e-4f, 0.5f, 0.75f, 1.0f);
    EXPECT_TRUE(Color::op_Equality(base, near));
    EXPECT_FALSE(Color::op_Inequality(base, near));
    EXPECT_FALSE(Color::op_Equality(base, far));

    // The pair that op_Equality accepts above is refused here, because Equals compares the
    // channels without a tolerance.
    EXPECT_FALSE(base.Equals(Nakri::Box<Color>::New(near)));
    EXPECT_TRUE(base.Equals(Nakri::Box<Color>::New(base)));
    EXPECT_FALSE(base.Equals(nullptr));
    // Roughly the same colour in bytes, refused because the box holds another type.
    EXPECT_FALSE(base.Equals(Nakri::Box<Color32>::New(Color32(64, 128, 191, 255))));
    EXPECT_EQ(base.GetHashCode(), Color(base).GetHashCode());

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Color withNaN(nan, 0.0f, 0.0f, 1.0f);
    // Equals takes NaN as equal to NaN, unlike == on floats.
    EXPECT_TRUE(withNaN.Equals(Nakri::Box<Color>::New(withNaN)));
}

TEST(Color, NamedColoursLerpAndArithmetic)
{
    // Yellow is not the pure (1, 1, 0): its green is a little lower and its blue a little above
    // zero. Clear is the one entry with alpha 0.
    const struct
    {
        const char* name;
        Color value;
        Color expected;
    } named[] = {
        {"red", Color::red(), {1, 0, 0, 1}},
        {"green", Color::green(), {0, 1, 0, 1}},
        {"blue", Color::blue(), {0, 0, 1, 1}},
        {"white", Color::white(), {1, 1, 1, 1}},
        {"black", Color::black(), {0, 0, 0, 1}},
        {"yellow", Color::yellow(), {1, 0.92156863f, 0.015686275f, 1}},
        {"cyan", Color::cyan(), {0, 1, 1, 1}},
        {"magenta", Color::magenta(), {1, 0, 1, 1}},
        {"gray", Color::gray(), {0.5f, 0.5f, 0.5f, 1}},
        {"clear", Color::clear(), {0, 0, 0, 0}},
    };
    for (const auto& c : named)
    {
        SCOPED_TRACE(c.name);
        ExpectColor(c.value, c.expected);
    }
    // Without a fourth argument alpha is 1, so the colour is opaque.
    EXPECT_EQ(Color(0.1f, 0.2f, 0.3f).a, 1.0f);

    const Color from(0, 0, 0, 0);
    const Color to(1, 0.5f, 0.25f, 1);
    // Lerp clamps its factor: 2 acts as 1 and gives to, -1 acts as 0 and gives from.
    ExpectColor(Color::Lerp(from, to, 2.0f), to);
    ExpectColor(Color::Lerp(from, to, -1.0f), from);
    ExpectColor(Color::Lerp(from, to, 0.5f), Color(0.5f, 0.25f, 0.125f, 0.5f));
    // Arithmetic does not clamp: blue becomes 0.25 - 0.5 = -0.25, and the doubling below takes red
    // to 2.
    ExpectColor(to - Color(0.5f, 0.5f, 0.5f, 0.5f), Color(0.5f, 0, -0.25f, 0.5f));
    ExpectColor(to * 2.0f, Color(2, 1, 0.5f, 2));
}

TEST(Bounds, MinMaxAndEncapsulation)
{
    // The constructor takes the centre and the full size, so size (2, 4, 6) reaches (1, 2, 3) to
    // either side of the centre.
    Bounds bounds(Vector3(0, 0, 0), Vector3(2, 4, 6));
    ExpectVector(bounds.get_min(), Vector3(-1, -2, -3), "min");
    ExpectVector(bounds.get_max(), Vector3(1, 2, 3), "max");
    ExpectVector(bounds.get_size(), Vector3(2, 4, 6), "size");

    // On x the box now runs from -1 to 5, which moves the centre to 2 and makes the extent 3. The
    // other axes already contain the point and stay as they were.
    bounds.Encapsulate(Vector3(5, 0, 0));
    ExpectVector(bounds.get_center(), Vector3(2, 0, 0), "center after point");
    ExpectVector(bounds.get_extents(), Vector3(3, 2, 3), "extents after point");

    // A point inside changes nothing.
    bounds.Encapsulate(Vector3(0, 1, -1));
    ExpectVector(bounds.get_center(), Vector3(2, 0, 0), "center after inner point");

    // The added box runs from (-1, -1, 9) to (1, 1, 11), so the maximum on z alone has to grow.
    bounds.EncapsulateBounds(Bounds(Vector3(0, 0, 10), Vector3(2, 2, 2)));
    ExpectVector(bounds.get_min(), Vector3(-1, -2, -3), "min after bounds");
    ExpectVector(bounds.get_max(), Vector3(5, 2, 11), "max after bounds");

    bounds.set_size(Vector3(4, 4, 4));
    ExpectVector(bounds.get_extents(), Vector3(2, 2, 2), "extents after size");
}

TEST(Bounds, EqualityAndHash)
{
    const Bounds bounds(Vector3(1, 2, 3), Vector3(2, 2, 2));
    EXPECT_TRUE(bounds.Equals(Nakri::Box<Bounds>::New(bounds)));
    // The sizes differ by 0.0001 on one axis, which is enough, as Equals has no tolerance.
    EXPECT_FALSE(bounds.Equals(Nakri::Box<Bounds>::New(Bounds(Vector3(1, 2, 3), Vector3(2, 2, 2.0001f)))));
    EXPECT_FALSE(bounds.Equals(Nakri::Box<Vector3>::New(Vector3(1, 2, 3))));
    EXPECT_FALSE(bounds.Equals(nullptr));

    // The centre's hash is combined with the extents' hash shifted left by two. The shift is done
    // on uint32_t, where high bits simply drop out whatever the sign of the hash.
    const int32_t expected =
        bounds.get_center().GetHashCode() ^ int32_t(uint32_t(bounds.get_extents().GetHashCode()) << 2);
    EXPECT_EQ(bounds.GetHashCode(), expected);
    // Centre and extents swapped hash apart.
    EXPECT_NE(bounds.GetHashCode(), Bounds(Vector3(2, 2, 2), Vector3(2, 4, 6)).GetHashCode());
}

TEST(ValueTypeText, EachTypeFillsItsFormat)
{
    // Color prints three decimals and Color32 whole numbers. Bounds prints its extents, not its
    // size, so a size of 1 shows as 0.5.
    const struct
    {
        System::String* text;
        const char* expected;
    } cases[] = {
        {Color(1, 0.5f, 0.25f, 1).ToString(), "RGBA(1.000, 0.500, 0.250, 1.000)"},
        {Color32(255, 128, 0, 7).ToString(), "RGBA(255, 128, 0, 7)"},
        {Bounds(Vector3(1, 2, 3), Vector3(1, 1, 1)).ToString(), "Center: (1.0, 2.0, 3.0), Extents: (0.5, 0.5, 0.5)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(System::String::ToUtf8(c.text), c.expected);
}
} // namespace
} // namespace EngineApiTests
