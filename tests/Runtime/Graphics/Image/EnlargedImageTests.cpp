/*
 * Tests two helpers for images stored in a larger size than their content: one copies compressed
 * blocks into a bigger block grid, the other repeats the last used column and row of an
 * uncompressed image. Both get sizes that fit and sizes that must leave the destination as it was.
 * Known fill bytes around and inside the buffers show which bytes were written.
 */
#include "Runtime/Graphics/Image/EnlargedImage.h"

#include "tests/Runtime/Graphics/Image/ImageTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
TEST(CopyCompressedImagePadded, CopiesBlockRowsAndZeroesTheRest)
{
    struct Case
    {
        // Sizes are in pixels, row lengths in bytes and row counts in block rows. For format 50, a
        // width of 7 needs two 6-pixel blocks, so 32 bytes, and a width of 13 needs three, so 48.
        int format;
        int32_t sw, sh, dw, dh;
        size_t sourceRow, destinationRow, copiedRows, destinationRows;
    };
    const Case cases[] = {
        {45, 6, 6, 8, 8, 16, 16, 2, 2},     // ETC2 RGB: nothing left to zero
        {12, 4, 4, 8, 8, 16, 32, 1, 2},     // DXT5: half of each row and the second block row
        {10, 5, 3, 12, 9, 16, 24, 1, 3},    // DXT1, 8-byte blocks
        {34, 4, 4, 4, 8, 8, 8, 1, 2},       // ETC, 8-byte blocks
        {49, 10, 5, 15, 10, 32, 48, 1, 2},  // ASTC 5x5
        {55, 10, 5, 15, 10, 32, 48, 1, 2},  //
        {48, 4, 8, 8, 8, 16, 32, 2, 2},     // ASTC 4x4
        {50, 7, 7, 13, 13, 32, 48, 2, 3},   // ASTC 6x6
        {51, 8, 8, 16, 17, 16, 32, 1, 3},   // ASTC 8x8
        {58, 10, 11, 20, 20, 16, 32, 2, 2}, // ASTC 10x10
        {59, 12, 12, 24, 36, 16, 32, 1, 3}, // ASTC 12x12
    };
    for (const Case& c : cases)
        for (bool zeroFill : {true, false})
        {
            SCOPED_TRACE(testing::Message() << "format " << c.format << " zeroFill " << zeroFill);
            std::vector<uint8_t> source(c.sourceRow * c.copiedRows);
            // Bytes run from 1 to 250, so a copied byte can't be mistaken for a zeroed one.
            for (size_t i = 0; i < source.size(); ++i)
                source[i] = uint8_t(1 + i % 250);
            // Eight more bytes of 0xEE follow the last block row to show a write past the end.
            std::vector<uint8_t> destination(c.destinationRow * c.destinationRows + 8, 0xEE);
            CopyCompressedImagePadded(TextureFormat(c.format), source.data(), c.sw, c.sh, destination.data(), c.dw,
                                      c.dh, zeroFill);
            for (size_t row = 0; row < c.destinationRows; ++row)
                for (size_t i = 0; i < c.destinationRow; ++i)
                {
                    const uint8_t got = destination[row * c.destinationRow + i];
                    // Without zeroFill the bytes outside the copied blocks must keep their 0xEE.
                    if (row < c.copiedRows && i < c.sourceRow)
                        ASSERT_EQ(source[row * c.sourceRow + i], got) << row << ", " << i;
                    else
                        ASSERT_EQ(zeroFill ? 0 : 0xEE, got) << row << ", " << i;
                }
            for (size_t i = 0; i < 8; ++i)
                EXPECT_EQ(0xEE, destination[c.destinationRow * c.destinationRows + i]) << "past the destination";
        }
}

TEST(CopyCompressedImagePadded, ADestinationSmallerThanTheSourceIsLeftAlone)
{
    std::vector<uint8_t> source(64, 7);
    // Too narrow, too low, and a negative width; one failing side is enough to stop the copy.
    for (auto [dw, dh] : {std::pair{4, 8}, {8, 4}, {-4, 8}})
    {
        std::vector<uint8_t> destination(64, 0xEE);
        CopyCompressedImagePadded(kTexFormatDXT5, source.data(), 8, 8, destination.data(), dw, dh, true);
        EXPECT_EQ(std::vector<uint8_t>(64, 0xEE), destination) << dw << " x " << dh;
    }
    // A null source and a negative source width also write nothing, not even the zero fill.
    std::vector<uint8_t> destination(64, 0xEE);
    CopyCompressedImagePadded(kTexFormatDXT5, nullptr, 4, 4, destination.data(), 8, 8, true);
    CopyCompressedImagePadded(kTexFormatDXT5, source.data(), -1, 4, destination.data(), 8, 8, true);
    EXPECT_EQ(std::vector<uint8_t>(64, 0xEE), destination);
}

std::vector<uint32_t> Pixels(GuardedPixels& image, int32_t w, int32_t h)
{
    // Row by row, so pixel (x, y) is at y * w + x; for 4-byte formats only.
    std::vector<uint32_t> values;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
        {
            uint32_t v;
            std::memcpy(&v, image.Pixel(x, y), 4);
            values.push_back(v);
        }
    return values;
}

TEST(RepeatImageEdges, RepeatsTheLastColumnAndRow)
{
    // Rows are 20 bytes, 4 more than the pixels need, so stepping by width instead of row length
    // would show.
    GuardedPixels image(4, 4, kTexFormatRGBA32, 20);
    image.Fill(1);
    const uint32_t a = Pixels(image, 4, 4)[0];
    const uint32_t b = Pixels(image, 4, 4)[1];
    // With 2 x 1 used, column 1 spreads to columns 2 and 3, then row 0 to rows 1 to 3, which makes
    // every row a, b, b, b.
    RepeatImageEdges(image.Ref(), 2, 1);
    EXPECT_EQ(std::vector<uint32_t>({a, b, b, b, a, b, b, b, a, b, b, b, a, b, b, b}), Pixels(image, 4, 4));
    EXPECT_TRUE(image.GuardsIntact());

    // Used 2 x 3 of 3 x 4 in a 3-byte format.
    GuardedPixels rgb(3, 4, kTexFormatRGB24);
    rgb.Fill(2);
    std::vector<std::vector<uint8_t>> before;
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 3; ++x)
            before.emplace_back(rgb.Pixel(x, y), rgb.Pixel(x, y) + 3);
    RepeatImageEdges(rgb.Ref(), 2, 3);
    auto pixel = [&](int32_t x, int32_t y) { return std::vector<uint8_t>(rgb.Pixel(x, y), rgb.Pixel(x, y) + 3); };
    auto was = [&](int32_t x, int32_t y) { return before[size_t(y) * 3 + x]; };
    for (int32_t y = 0; y < 3; ++y)
    {
        EXPECT_EQ(was(0, y), pixel(0, y));
        EXPECT_EQ(was(1, y), pixel(1, y));
        EXPECT_EQ(was(1, y), pixel(2, y));
    }
    // The unused row repeats row 2 including its new last pixel, so the corner (2, 3) ends up with
    // pixel (1, 2).
    EXPECT_EQ(was(0, 2), pixel(0, 3));
    EXPECT_EQ(was(1, 2), pixel(1, 3));
    EXPECT_EQ(was(1, 2), pixel(2, 3));
}

TEST(RepeatImageEdges, UsedSizesOutsideTheImageChangeNothing)
{
    // 4 x 4 uses the whole image and leaves nothing to repeat; the others are zero, negative or
    // larger than the image.
    for (auto [w, h] : {std::pair{4, 4}, {0, 2}, {2, 0}, {-1, 3}, {5, 2}, {2, 5}})
    {
        GuardedPixels image(4, 4, kTexFormatRGBA32);
        image.Fill(3);
        const std::vector<uint8_t> before = image.Bytes();
        RepeatImageEdges(image.Ref(), w, h);
        EXPECT_EQ(before, image.Bytes()) << w << " x " << h;
    }
    // Null data in a block format: the call only has to return.
    RepeatImageEdges(ImageReference(4, 4, 16, kTexFormatDXT1, nullptr), 2, 2);
}
} // namespace
