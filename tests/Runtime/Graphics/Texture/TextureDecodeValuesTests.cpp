/*
 * Compares the four-component decode vector for a texture format number with literal expected
 * values, with and without an intensity factor. One test runs a table of format and linear flag
 * through the plain function and demands exact floats. The other adds a colour space and an
 * intensity and allows the few units in the last place that EXPECT_FLOAT_EQ grants. Formats with
 * no decoding of their own, unknown numbers among them, must give (1, 1, 0, 0).
 */
#include "Runtime/Graphics/Texture/TextureDecodeValues.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

namespace
{
struct DecodeCase
{
    int32_t format;
    int32_t linear;
    Vector4f expected;
};

// EXPECT_EQ on floats has no tolerance, so a table literal must parse to the very float the
// function returns.
void ExpectExactly(const Vector4f& expected, const Vector4f& actual, int32_t format)
{
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(expected[c], actual[c]) << "format " << format << " component " << c;
}

TEST(TextureDecodeValues, TheTableOfFormats)
{
    const DecodeCase cases[] = {
        {0, 0, {1, 1, 0, 0}},  {0, 1, {1, 1, 0, 0}},
        {1, 0, {2, 1, 0, 0}},  {1, 1, {4.5947938f, 1, 0, 0}},
        {7, 0, {2, 1, 0, 0}},  {7, 1, {4.5947938f, 1, 0, 0}},
        {2, 0, {5, 1, 0, 1}},  {2, 1, {34.493244f, 2.2f, 0, 1}},
        {5, 0, {5, 1, 0, 1}},  {5, 1, {34.493244f, 2.2f, 0, 1}},
        {4, 0, {2, 1, -1, 0}}, {4, 1, {2, 1, -1, 0}},
        {3, 1, {1, 1, 0, 0}},  {6, 1, {1, 1, 0, 0}},
        {-1, 1, {1, 1, 0, 0}}, {1000, 0, {1, 1, 0, 0}},
    };
    for (const DecodeCase& c : cases)
        ExpectExactly(c.expected, GetTextureDecodeValues(c.format, c.linear), c.format);
    // The single-precision constants as bits.
    EXPECT_EQ(0x400CCCCDu, std::bit_cast<uint32_t>(GetTextureDecodeValues(2, 1).y));
    EXPECT_EQ(std::bit_cast<uint32_t>(34.493244f), std::bit_cast<uint32_t>(GetTextureDecodeValues(5, 1).x));
    EXPECT_EQ(std::bit_cast<uint32_t>(4.5947938f), std::bit_cast<uint32_t>(GetTextureDecodeValues(7, 1).x));
}

TEST(TextureDecodeValues, WithIntensity)
{
    // The upper branch of the sRGB curve at 0.5: 0.555 / 1.055 is about 0.526, and that to the
    // power 2.4 is about 0.2140.
    const float linearHalf = std::pow((0.5f + 0.055f) / 1.055f, 2.4f);
    struct Case
    {
        int32_t format, linear, colorSpace;
        float intensity;
        Vector4f expected;
    };
    // With colour space 0 the intensity is a plain factor: 0.75 x 2 = 1.5. With 1 it is converted:
    // 0.03 by the straight division, 0.5 by the curve, 3.0 by a 2.2 power. Formats 1 and 7 double
    // before converting, 2 and 5 convert before multiplying, and 3, 4 and 6 ignore it.
    const Case cases[] = {
        {0, 0, 1, 0.5f, {linearHalf, 1, 0, 0}},
        {0, 0, 0, 0.5f, {0.5f, 1, 0, 0}},
        {0, 0, 1, 0.03f, {0.03f / 12.92f, 1, 0, 0}},
        {0, 0, 1, 1.0f, {1, 1, 0, 0}},
        {0, 0, 1, 3.0f, {std::pow(3.0f, 2.2f), 1, 0, 0}},
        // G(2 x 0.5) = G(1) = 1.
        {1, 1, 1, 0.5f, {1, 1, 0, 0}},
        {7, 1, 1, 1.0f, {std::pow(2.0f, 2.2f), 1, 0, 0}},
        {1, 0, 1, 0.5f, {1, 1, 0, 0}},
        {1, 0, 0, 0.75f, {1.5f, 1, 0, 0}},
        {2, 1, 1, 0.5f, {linearHalf * 34.493244f, 2.2f, 0, 1}},
        {5, 0, 1, 0.5f, {linearHalf * 5, 1, 0, 1}},
        {2, 0, 0, 0.5f, {2.5f, 1, 0, 1}},
        {4, 1, 1, 7.0f, {2, 1, -1, 0}},
        {3, 1, 1, 7.0f, {1, 1, 0, 0}},
        {6, 0, 0, 7.0f, {1, 1, 0, 0}},
    };
    for (const Case& c : cases)
    {
        const Vector4f actual = GetTextureDecodeValuesWithIntensity(c.format, c.linear, c.colorSpace, c.intensity);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(c.expected[i], actual[i]) << c.format << " " << c.intensity << " component " << i;
    }
    EXPECT_NEAR(0.2140f, GetTextureDecodeValuesWithIntensity(0, 0, 1, 0.5f).x, 1e-4f);
}
} // namespace
