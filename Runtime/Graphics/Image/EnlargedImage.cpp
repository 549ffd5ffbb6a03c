/*
 * Places a smaller image into the first rows and columns of a larger one. For compressed data
 * whole rows of blocks are copied to a wider row pitch, with the remainder cleared on request; for
 * plain pixels already in place, the last valid column and row are repeated outwards. The two
 * functions are independent, and both leave the memory untouched when their size checks fail.
 */
#include "Runtime/Graphics/Image/EnlargedImage.h"

#include "Runtime/Graphics/Texture/TextureFormatRules.h"

#include <cstring>

namespace
{
size_t CompressedBlockBytes(TextureFormat f)
{
    switch (f)
    {
    case 10:
    case 26:
    case 34:
    case 35:
    case 41:
    case 42:
    case 45:
    case 46:
        return 8;
    default:
        return 16;
    }
}

int64_t CompressedBlockSide(TextureFormat f)
{
    // Indexed from the first format of each range; 48 to 53 and 54 to 59 have the same six block
    // sides.
    static constexpr int64_t kASTCSides[6] = {4, 5, 6, 8, 10, 12};
    if (f >= 48 && f <= 53)
        return kASTCSides[f - 48];
    if (f >= 54 && f <= 59)
        return kASTCSides[f - 54];
    return 4;
}

// Rounds up for v >= 0 and d > 0: 5 pixels with a side of 4 give 8 / 4 = 2 blocks.
int64_t CeilDiv(int64_t v, int64_t d)
{
    return (v + d - 1) / d;
}
} // namespace

void CopyCompressedImagePadded(TextureFormat textureFormat, const uint8_t* source, int32_t sourceWidth,
                               int32_t sourceHeight, uint8_t* destination, int32_t destinationWidth,
                               int32_t destinationHeight, bool zeroFill)
{
    if (source == nullptr || destination == nullptr || sourceWidth < 0 || sourceHeight < 0 ||
        destinationWidth < sourceWidth || destinationHeight < sourceHeight)
        return;
    const int64_t side = CompressedBlockSide(textureFormat);
    const size_t blockBytes = CompressedBlockBytes(textureFormat);
    const int64_t blockRows = CeilDiv(sourceHeight, side);
    const size_t sourceRowBytes = size_t(CeilDiv(sourceWidth, side)) * blockBytes;
    // Each side has its own pitch. With 8-byte blocks of side 4, a source 5 wide has rows of 16
    // bytes and a destination 12 wide rows of 24, leaving 8 to clear.
    const size_t destinationRowBytes = size_t(CeilDiv(destinationWidth, side)) * blockBytes;
    for (int64_t row = 0; row < blockRows; ++row)
    {
        std::memcpy(destination, source, sourceRowBytes);
        if (zeroFill)
            std::memset(destination + sourceRowBytes, 0, destinationRowBytes - sourceRowBytes);
        source += sourceRowBytes;
        destination += destinationRowBytes;
    }
    // The loop has left destination at the first block row it did not write, so this clears from
    // there to the end.
    if (zeroFill)
        std::memset(destination, 0, size_t(CeilDiv(destinationHeight, side) - blockRows) * destinationRowBytes);
}

void RepeatImageEdges(const ImageReference& image, int32_t usedWidth, int32_t usedHeight)
{
    const int32_t width = image.GetWidth();
    const int32_t height = image.GetHeight();
    if (image.GetImageData() == nullptr || usedWidth < 1 || usedHeight < 1 || usedWidth > width || usedHeight > height)
        return;
    const size_t n = size_t(GetBytesFromTextureFormat(image.GetFormat()));
    if (usedWidth < width)
    {
        for (int32_t y = 0; y < usedHeight; ++y)
        {
            uint8_t* row = image.GetRowPtr(y);
            const uint8_t* last = row + size_t(usedWidth - 1) * n;
            for (int32_t x = usedWidth; x < width; ++x)
                std::memcpy(row + size_t(x) * n, last, n);
        }
    }
    if (usedHeight < height)
    {
        // Only the valid part of this row is copied below, and the rest is repeated from its last
        // pixel, so these rows do not depend on the loop above having run.
        const uint8_t* lastRow = image.GetRowPtr(usedHeight - 1);
        const uint8_t* corner = lastRow + size_t(usedWidth - 1) * n;
        for (int32_t y = usedHeight; y < height; ++y)
        {
            uint8_t* row = image.GetRowPtr(y);
            std::memmove(row, lastRow, size_t(usedWidth) * n);
            for (int32_t x = usedWidth; x < width; ++x)
                std::memcpy(row + size_t(x) * n, corner, n);
        }
    }
}
