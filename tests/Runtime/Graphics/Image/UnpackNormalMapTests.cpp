/*
 * Checks the in-place unpacking of RGBA32 normal maps: source alpha becomes red, green stays, blue
 * is computed from both, and alpha becomes 255. The tests wrap raw byte vectors in an
 * ImageReference and compare the bytes afterwards, covering the formula, padded rows and a
 * negative row size.
 */
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/UnpackNormalMap.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
struct Pixel
{
    uint8_t g, a;
    uint8_t red, blue;
};

TEST(UnpackNormalMap, ThePixelsFormula)
{
    // Blue is the square root of 1 - x² - y², times 255 and rounded down: g 200 and a 60 give y
    // 0.569 and x -0.529, so 0.6296 * 255 = 160.
    const Pixel cases[] = {
        {128, 128, 128, 254}, // x and y near 0
        {255, 255, 255, 0},   // x = y = 1
        {0, 0, 0, 0},         // x = y = -1: a negative radicand
        {128, 255, 255, 0},   // x = 1, y near 0
        {200, 60, 60, 160},
    };
    std::vector<uint8_t> bytes;
    for (const Pixel& p : cases)
        bytes.insert(bytes.end(), {9, p.g, 7, p.a});
    ImageReference image(int32_t(std::size(cases)), 1, int32_t(std::size(cases) * 4), kTexFormatRGBA32, bytes.data());
    UnpackNormalMapToRGB(image);
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(cases[i].red, bytes[i * 4 + 0]);
        EXPECT_EQ(cases[i].g, bytes[i * 4 + 1]);
        EXPECT_EQ(cases[i].blue, bytes[i * 4 + 2]);
        EXPECT_EQ(255, bytes[i * 4 + 3]);
    }
}

TEST(UnpackNormalMap, RowsAreWalkedByTheirRowSize)
{
    // Two rows of one pixel, each followed by four padding bytes that stay.
    std::vector<uint8_t> bytes = {1, 128, 2, 128, 0xAA, 0xAA, 0xAA, 0xAA, 3, 255, 4, 255, 0xBB, 0xBB, 0xBB, 0xBB};
    UnpackNormalMapToRGB(ImageReference(1, 2, 8, kTexFormatRGBA32, bytes.data()));
    EXPECT_EQ((std::vector<uint8_t>{128, 128, 254, 255, 0xAA, 0xAA, 0xAA, 0xAA, 255, 255, 0, 255, 0xBB, 0xBB, 0xBB,
                                    0xBB}),
              bytes);
}

TEST(UnpackNormalMap, ABackwardViewIsRefused)
{
    std::vector<uint8_t> bytes = {1, 128, 2, 128, 3, 255, 4, 255};
    const std::vector<uint8_t> before = bytes;
    LogCapture log;
    // The view starts at the second pixel and steps back to the first; the call must log once and
    // change neither.
    UnpackNormalMapToRGB(ImageReference(1, 2, -4, kTexFormatRGBA32, bytes.data() + 4));
    EXPECT_EQ(before, bytes);
    EXPECT_EQ(1u, log.Count("UnpackNormalMapToRGB"));
}
} // namespace
