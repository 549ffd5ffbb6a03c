#include "Runtime/Core/Math/ColorUtility.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
TEST(ColorRGBA32, FromColorRGBAfClampsAndRounds)
{
    const struct
    {
        ColorRGBAf in;
        ColorRGBA32 out;
    } kCases[] = {
        {ColorRGBAf(1.5f, -0.2f, 0.5f, 1.0f), ColorRGBA32(255, 0, 128, 255)},
        {ColorRGBAf(std::nanf(""), 0.001f, 0.998f, 0.0f), ColorRGBA32(0, 0, 254, 0)},
        {ColorRGBAf(1.0f / 255.0f, 0.5f / 255.0f, 0.49f / 255.0f, 2.0f), ColorRGBA32(1, 1, 0, 255)},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(ColorRGBA32::FromColorRGBAf(c.in), c.out);

    // Memory order r, g, b, a.
    const ColorRGBA32 c(0x10, 0x20, 0x30, 0x40);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&c);
    EXPECT_EQ(bytes[0], 0x10);
    EXPECT_EQ(bytes[3], 0x40);
    EXPECT_EQ(ColorRGBA32::FromUInt32(c.GetUInt32()), c);
}

TEST(ColorUtility, ColorTemperature)
{
    const ColorRGBAf daylight = ColorTemperatureToRGB(6500.0f);
    EXPECT_EQ(daylight.r, 1.0f);
    EXPECT_LT(daylight.b, 1.0f);
    EXPECT_GT(daylight.b, 0.9f);
    EXPECT_EQ(daylight.a, 1.0f);

    EXPECT_EQ(ColorTemperatureToRGB(500.0f), ColorTemperatureToRGB(1000.0f));
    EXPECT_EQ(ColorTemperatureToRGB(40000.0f), ColorTemperatureToRGB(90000.0f));
    EXPECT_NE(ColorTemperatureToRGB(30000.0f), ColorTemperatureToRGB(40000.0f));

    // Candle light: red, dim green, almost no blue.
    const ColorRGBAf warm = ColorTemperatureToRGB(1000.0f);
    EXPECT_EQ(warm.r, 1.0f);
    EXPECT_NEAR(warm.g, (414.271f - 399.809f + 111.543f) / (164.143f + 2779.24f + 84.7356f), 1e-6f);
    EXPECT_NEAR(warm.b, (-523.53f + 348.963f + 183.62f) / (-214.52f + 2848.82f + 78.8614f), 1e-6f);
    // Between 1000 and 2000 K the blue formula goes negative and clamps to 0.
    EXPECT_EQ(ColorTemperatureToRGB(1500.0f).b, 0.0f);

    // Every term is single precision in the order (a x + b) + c (x x); at 2043 K another order
    // changes the last bits of green and blue.
    {
        const float x = 2043.0f / 1000.0f;
        const float x2 = x * x;
        const ColorRGBAf c = ColorTemperatureToRGB(2043.0f);
        EXPECT_EQ(c.g, ((414.271f * x + -399.809f) + 111.543f * x2) / ((164.143f * x + 2779.24f) + 84.7356f * x2));
        EXPECT_EQ(c.b, ((-523.53f * x + 348.963f) + 183.62f * x2) / ((-214.52f * x + 2848.82f) + 78.8614f * x2));
    }

    // At exactly 6570 K (x = 6.57) red and green already take their high forms, blue still its
    // rational form; just below, green takes its low form, just above, blue is 1.
    {
        const auto lowGreen = [](float x) {
            return ((414.271f * x + -399.809f) + 111.543f * (x * x)) / ((164.143f * x + 2779.24f) + 84.7356f * (x * x));
        };
        const auto highGreen = [](float x)
        { return ((734.616f * x + 1370.38f) + 0.689955f * (x * x)) / (1699.87f * x - 4625.69f); };
        const auto blue = [](float x)
        { return ((-523.53f * x + 348.963f) + 183.62f * (x * x)) / ((-214.52f * x + 2848.82f) + 78.8614f * (x * x)); };
        const float at = 6570.0f / 1000.0f;
        ASSERT_EQ(at, 6.57f);
        const float below = 6569.99f / 1000.0f;
        const float above = 6570.01f / 1000.0f;
        ASSERT_LT(below, 6.57f);
        ASSERT_GT(above, 6.57f);
        ASSERT_NE(lowGreen(at), highGreen(at));
        ASSERT_LT(blue(at), 1.0f);

        const ColorRGBAf c = ColorTemperatureToRGB(6570.0f);
        EXPECT_EQ(c.g, highGreen(at));
        EXPECT_EQ(c.b, blue(at));
        const ColorRGBAf justBelow = ColorTemperatureToRGB(6569.99f);
        EXPECT_EQ(justBelow.r, 1.0f);
        EXPECT_EQ(justBelow.g, lowGreen(below));
        EXPECT_EQ(ColorTemperatureToRGB(6570.01f).b, 1.0f);
    }

    // Hot stars are blue: red and green below 1, blue 1.
    const ColorRGBAf hot = ColorTemperatureToRGB(20000.0f);
    EXPECT_LT(hot.r, 1.0f);
    EXPECT_LT(hot.g, 1.0f);
    EXPECT_EQ(hot.b, 1.0f);
}

TEST(ColorUtility, ParseColorString)
{
    const struct
    {
        const char* text;
        bool ok;
        ColorRGBA32 color;
    } kCases[] = {
        {"#F00", true, {255, 0, 0, 255}},           {"#ff000080", true, {255, 0, 0, 128}},
        {"#ff00", true, {255, 255, 0, 0}},          {"#12345", false, {255, 255, 255, 255}},
        {"#GG0000", false, {255, 255, 255, 255}},   {"#1234567890", false, {255, 255, 255, 255}},
        {"#", false, {255, 255, 255, 255}},         {"#1234567", false, {255, 255, 255, 255}},
        {"#a1B2c3", true, {0xa1, 0xb2, 0xc3, 255}}, {"Red", true, {255, 0, 0, 255}},
        {"LIGHTBLUE", true, {173, 216, 230, 255}},  {"magenta", true, {255, 0, 255, 255}},
        {"grey", true, {128, 128, 128, 255}},       {"gray", false, {255, 255, 255, 255}},
        {"", false, {255, 255, 255, 255}},          {"redd", false, {255, 255, 255, 255}},
    };
    for (const auto& c : kCases)
    {
        ColorRGBA32 out(1, 2, 3, 4);
        EXPECT_EQ(ParseColorString(c.text, out), c.ok) << c.text;
        EXPECT_EQ(out, c.color) << c.text;
    }
}
} // namespace
