#include "Runtime/Core/Math/Half.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
TEST(Half, FloatToHalf)
{
    const struct
    {
        float in;
        uint16_t out;
    } kCases[] = {
        {1.0f, 0x3C00},
        {65504.0f, 0x7BFF},
        {65520.0f, 0x7C00}, // rounds up to infinity
        {1e10f, 0x7C00},
        {-0.0f, 0x8000},
        {0.0f, 0x0000},
        {std::ldexp(1.0f, -24), 0x0001},
        {std::ldexp(1.0f, -25), 0x0001}, // a tie, away from zero
        {std::ldexp(1.0f, -26), 0x0000},
        {std::ldexp(1.0f, -14), 0x0400}, // smallest normal
        {std::ldexp(1.0f, -15), 0x0200},
        {1.0f + std::ldexp(1.0f, -11), 0x3C01}, // a tie, away from zero
        {0.1f, 0x2E66},
        {-2.0f, 0xC000},
        {std::numeric_limits<float>::infinity(), 0x7C00},
        {-std::numeric_limits<float>::infinity(), 0xFC00},
        {std::bit_cast<float>(0x7FC00000u), 0x7E00}, // quiet NaN stays the canonical quiet NaN
        {std::bit_cast<float>(0x7F800001u), 0x7E00}, // low-bit NaN does not become infinity
        {std::numeric_limits<float>::denorm_min(), 0x0000},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(FloatToHalf(c.in), c.out) << c.in;
}

TEST(Half, TiesRoundAwayFromZeroAtEveryExponent)
{
    // The float halfway between two neighbouring halves goes to the one farther from zero; the
    // float just below it to the nearer one. Denormal and normal halves alike.
    for (uint32_t h = 0; h < 0x7BFF; ++h)
    {
        const float low = HalfToFloat(uint16_t(h));
        const float high = HalfToFloat(uint16_t(h + 1));
        const float tie = static_cast<float>((double(low) + double(high)) * 0.5);
        ASSERT_EQ(double(tie), (double(low) + double(high)) * 0.5) << std::hex << h;
        const float belowTie = std::nextafter(tie, 0.0f);
        ASSERT_EQ(FloatToHalf(tie), h + 1) << std::hex << h;
        ASSERT_EQ(FloatToHalf(belowTie), h) << std::hex << h;
        ASSERT_EQ(FloatToHalf(-tie), (h + 1) | 0x8000u) << std::hex << h;
        ASSERT_EQ(FloatToHalf(-belowTie), h | 0x8000u) << std::hex << h;
    }
}

TEST(Half, NaNsComeOutQuietWithTheirSignAndTopPayload)
{
    // Signalling and quiet float NaNs of either sign, payload bits high and low.
    const uint32_t kNaNs[] = {0x7F800001u, 0x7F802000u, 0x7FA00000u, 0x7FBFFFFFu, 0x7FC00000u,
                              0x7FC00001u, 0x7FE00000u, 0x7FFFE000u, 0x7FFFFFFFu};
    for (uint32_t bits : kNaNs)
        for (uint32_t sign : {0u, 0x80000000u})
        {
            const uint32_t in = bits | sign;
            const uint16_t h = FloatToHalf(std::bit_cast<float>(in));
            const uint16_t expected = uint16_t((sign >> 16) | 0x7C00u | 0x200u | ((in >> 13) & 0x3FFu));
            EXPECT_EQ(h, expected) << std::hex << in;
            EXPECT_TRUE(std::isnan(HalfToFloat(h))) << std::hex << in;
        }
    // A quiet half NaN goes through float and back unchanged, payload and all.
    for (uint32_t h = 0x7E00; h <= 0x7FFF; ++h)
        for (uint32_t sign : {0u, 0x8000u})
            ASSERT_EQ(FloatToHalf(HalfToFloat(uint16_t(h | sign))), h | sign) << std::hex << (h | sign);
}

TEST(Half, TableEntriesAndRebuild)
{
    EXPECT_EQ(g_FloatToHalfTable[127], (12u << 16) | (15u << 11));
    EXPECT_EQ(g_FloatToHalfTable[127 - 20], (18u << 16) | (0x400u >> 5));
    EXPECT_EQ(g_FloatToHalfTable[0], 24u << 16);
    EXPECT_EQ(g_FloatToHalfTable[255], (12u << 16) | 0xF800u);
    EXPECT_EQ(g_FloatToHalfTable[200], (24u << 16) | 0xF800u);
    const auto before = g_FloatToHalfTable;
    BuildFloatToHalfTable();
    EXPECT_EQ(g_FloatToHalfTable, before);
}

TEST(Half, HalfToFloatIsExactAndRoundTrips)
{
    EXPECT_EQ(HalfToFloat(0x3C00), 1.0f);
    EXPECT_EQ(HalfToFloat(0x7BFF), 65504.0f);
    EXPECT_EQ(HalfToFloat(0x0001), std::ldexp(1.0f, -24));
    EXPECT_EQ(HalfToFloat(0x03FF), std::ldexp(1023.0f, -24));
    EXPECT_EQ(std::bit_cast<uint32_t>(HalfToFloat(0x8000)), 0x80000000u);
    EXPECT_EQ(HalfToFloat(0xFC00), -std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(HalfToFloat(0x7E00)));

    // Every half that is not a NaN survives the trip through float unchanged.
    for (uint32_t h = 0; h <= 0xFFFF; ++h)
    {
        if ((h & 0x7C00) == 0x7C00 && (h & 0x3FF) != 0)
            continue;
        ASSERT_EQ(FloatToHalf(HalfToFloat(uint16_t(h))), h) << std::hex << h;
    }
}
} // namespace
