/*
 * Checks the two image steps behind the GI meta pass: moving alpha from first to last byte, and
 * growing covered texels into empty ones before halving the image. Expected and actual texels are
 * packed and unpacked through the same byte copies, so the checks concern bytes in memory and hold
 * on either endianness. Output buffers start with a marker value wherever a test must see which
 * texels a call wrote. The fourth argument of the dilate call is the number of halvings, the fifth
 * the number of dilation passes.
 */
#include "Runtime/GI/GIMetaPass.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// The first argument lands at the lowest address, whatever the byte order, so the same helper can
// also spell an ARGB texel: its first argument is then the alpha.
uint32_t GIRGBA(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    const uint8_t bytes[4] = {r, g, b, a};
    uint32_t texel;
    std::memcpy(&texel, bytes, 4);
    return texel;
}

struct GITexelBytes
{
    uint8_t r, g, b, a;
};
GITexelBytes GIBytes(uint32_t texel)
{
    GITexelBytes out;
    std::memcpy(&out, &texel, 4);
    return out;
}

TEST(GIMetaPass, ARGBBecomesRGBA)
{
    const struct
    {
        uint32_t argb;
        uint32_t rgba;
    } cases[] = {
        {GIRGBA(0xAA, 0x11, 0x22, 0x33), GIRGBA(0x11, 0x22, 0x33, 0xAA)},
        {GIRGBA(0, 0, 0, 0), GIRGBA(0, 0, 0, 0)},
        {GIRGBA(0xFF, 0, 0, 0), GIRGBA(0, 0, 0, 0xFF)},
    };
    std::vector<uint32_t> texels;
    for (const auto& c : cases)
        texels.push_back(c.argb);
    // Converts in place, so the expected values have to come from the case table and not from the
    // vector.
    ConvertGIMetaARGBToRGBA(texels.data(), int64_t(texels.size()));
    for (size_t i = 0; i < texels.size(); ++i)
        EXPECT_EQ(texels[i], cases[i].rgba) << i;
}

// Empty texels take the alpha-weighted colour of their covered neighbours
// (up to 8 inside, 5 on an edge, 3 in a corner); covered texels stay.
TEST(GIMetaPass, DilationFillsFromCoveredNeighbours)
{
    const uint32_t red = GIRGBA(255, 0, 0, 255);
    // 102 / 255 = 0.4, the weight this texel carries in the averages below.
    const uint32_t faintBlue = GIRGBA(0, 0, 255, 102); // alpha 0.4
    const struct
    {
        const char* what;
        int32_t width, height;
        std::vector<std::pair<int32_t, uint32_t>> covered; // texel index, value
        std::vector<uint32_t> chart;
        // Row-major index, y * width + x: in a 3 x 3 image 0 is a corner, 1 an edge and 4 the
        // centre.
        int32_t probe; // texel to look at
        GITexelBytes expected;
    } cases[] = {
        // One covered neighbour of weight 1: its colour, alpha 1.
        {"corner", 3, 3, {{4, red}}, {}, 0, {255, 0, 0, 255}},
        {"edge", 3, 3, {{4, red}}, {}, 1, {255, 0, 0, 255}},
        // Red (1) and faint blue (0.4): r = 1/1.4, b = 0.4/1.4, alpha 1.4/2.
        {"weighted", 3, 3, {{3, red}, {5, faintBlue}}, {}, 4, {182, 0, 72, 178}},
        {"covered stays", 3, 3, {{3, red}, {4, faintBlue}}, {}, 4, {0, 0, 255, 102}},
        // A neighbour of another chart lends nothing.
        {"other chart", 3, 3, {{3, red}, {5, faintBlue}}, {0, 0, 0, 1, 0, 0, 0, 0, 0}, 4, {0, 0, 255, 102}},
        {"no covered neighbour", 5, 1, {{0, red}}, {}, 2, {0, 0, 0, 0}},
        {"beside it", 5, 1, {{0, red}}, {}, 1, {255, 0, 0, 255}},
        // Covered texels all round an empty one: eight neighbours averaged.
        {"inside, eight",
         3,
         3,
         {{0, red}, {1, red}, {2, red}, {3, red}, {5, faintBlue}, {6, faintBlue}, {7, faintBlue}, {8, faintBlue}},
         {},
         4,
         {182, 0, 72, 178}},
    };
    for (const auto& c : cases)
    {
        // Results are truncated, not rounded: the weighted case gives 255 / 1.4 = 182.1, 102 / 1.4
        // = 72.9 and 255 * 0.7 = 178.5, hence 182, 72 and 178. The eight-neighbour case has the
        // same ratios, 4 and 1.6 of 5.6 with alpha 5.6 / 8, and so the same answer.
        SCOPED_TRACE(c.what);
        std::vector<uint32_t> image(size_t(c.width * c.height), 0);
        for (const auto& [at, value] : c.covered)
            image[size_t(at)] = value;
        std::vector<uint32_t> out(image.size(), 0xdeadbeef);
        // No halving and one pass. A null chart means that every covered neighbour may contribute.
        ASSERT_TRUE(DilateAndDownsampleGIImage(image.data(), c.width, c.height, 0, 1,
                                               c.chart.empty() ? nullptr : c.chart.data(), out.data()));
        const GITexelBytes got = GIBytes(out[size_t(c.probe)]);
        EXPECT_EQ(got.r, c.expected.r);
        EXPECT_EQ(got.g, c.expected.g);
        EXPECT_EQ(got.b, c.expected.b);
        EXPECT_EQ(got.a, c.expected.a);
    }
}

// Two passes reach two texels out; the heap-sized image behaves as the small one.
TEST(GIMetaPass, PassesGrowTheCoverage)
{
    for (int32_t width : {6, 64})
    {
        SCOPED_TRACE(width);
        std::vector<uint32_t> image(size_t(width), 0);
        image[0] = GIRGBA(10, 20, 30, 255);
        std::vector<uint32_t> out(image.size());
        ASSERT_TRUE(DilateAndDownsampleGIImage(image.data(), width, 1, 0, 2, nullptr, out.data()));
        EXPECT_EQ(out[1], image[0]);
        EXPECT_EQ(out[2], image[0]);
        // With one row the colour can only travel sideways, one texel a pass, so texel 3 must
        // still be empty.
        for (int32_t x = 3; x < width; ++x)
            ASSERT_EQ(out[size_t(x)], 0u) << x;
    }
}

// Each step halves both sizes with the truncated mean of 2 × 2 blocks; the
// output receives exactly the reduced size.
TEST(GIMetaPass, DownsampleWritesExactlyTheReducedSize)
{
    const int32_t width = 4, height = 2;
    std::vector<uint32_t> image = {
        GIRGBA(1, 2, 3, 4),    GIRGBA(5, 6, 7, 8),     GIRGBA(100, 0, 0, 255), GIRGBA(100, 0, 0, 255),
        GIRGBA(9, 10, 11, 12), GIRGBA(13, 14, 15, 17), GIRGBA(100, 0, 0, 255), GIRGBA(101, 3, 0, 254),
    };
    // The reduced image is 2 x 1; the third element is a guard against writing past it.
    std::vector<uint32_t> out(3, 0xdeadbeef);
    ASSERT_TRUE(DilateAndDownsampleGIImage(image.data(), width, height, 1, 0, nullptr, out.data()));
    EXPECT_EQ(out[0], GIRGBA(7, 8, 9, 10)); // (1+5+9+13)/4 ... (4+8+12+17)/4 = 10.25
    // Red is 401 / 4 = 100.25, green 3 / 4 and alpha 1019 / 4 = 254.75, each cut to the integer
    // below.
    EXPECT_EQ(out[1], GIRGBA(100, 0, 0, 254));
    EXPECT_EQ(out[2], 0xdeadbeef);

    std::vector<uint32_t> big(64 * 32, GIRGBA(8, 16, 32, 255));
    // Two halvings make 16 x 8 = 128 texels, so index 127 is the last one written and 128 the
    // guard. The source is fully covered, which leaves the dilation pass nothing to fill.
    std::vector<uint32_t> small(16 * 8 + 1, 0xdeadbeef);
    ASSERT_TRUE(DilateAndDownsampleGIImage(big.data(), 64, 32, 2, 1, nullptr, small.data()));
    EXPECT_EQ(small[16 * 8 - 1], GIRGBA(8, 16, 32, 255));
    EXPECT_EQ(small[16 * 8], 0xdeadbeef);

    const struct
    {
        // Sizes must be positive and steps not negative, and each halving needs both sides to be
        // at least 2: 4 x 4 goes to 2 and 1, so a third step is refused.
        int32_t width, height, steps;
    } refused[] = {{0, 4, 0}, {4, -1, 0}, {1, 4, 1}, {4, 4, 3}, {4, 4, -1}};
    for (const auto& r : refused)
    {
        uint32_t sentinel = 0xdeadbeef;
        EXPECT_FALSE(DilateAndDownsampleGIImage(image.data(), r.width, r.height, r.steps, 1, nullptr, &sentinel))
            << r.width << "x" << r.height << " / " << r.steps;
        // A refused call must leave the output as it was.
        EXPECT_EQ(sentinel, 0xdeadbeef);
    }
}
} // namespace
