#pragma once

#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/ImagePixelBlocks.h"
#include "Runtime/Graphics/Image/TextureDecompression.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

// Outside bytes as one compressed image: a format selector, the image size,
// a rectangle, then the blocks. The decoder gets the true byte count and
// writes into a buffer of exactly its destination; the pixel readers get the
// blocks only when they hold the level's nominal size, as a texture's data
// does.
namespace texturedecodefuzz
{
constexpr TextureFormat kFormats[] = {
    kTexFormatPVRTC_RGB2,      kTexFormatPVRTC_RGBA2,     kTexFormatPVRTC_RGB4,   kTexFormatPVRTC_RGBA4,
    kTexFormatETC_RGB4,        kTexFormatETC2_RGB,        kTexFormatETC2_RGBA1,   kTexFormatETC2_RGBA8,
    kTexFormatASTC_RGB_4x4,    kTexFormatASTC_RGB_5x5,    kTexFormatASTC_RGB_6x6, kTexFormatASTC_RGBA_8x8,
    kTexFormatASTC_RGBA_10x10, kTexFormatASTC_RGBA_12x12, kTexFormatDXT1,         kTexFormatEAC_RG,
};

inline void ExerciseTextureDecode(const uint8_t* data, size_t size)
{
    if (size < 9)
        return;
    const TextureFormat format = kFormats[data[0] % (sizeof(kFormats) / sizeof(kFormats[0]))];
    const int32_t width = 1 + (data[1] | ((data[2] & 1) << 8)) % 80;
    const int32_t height = 1 + (data[3] | ((data[4] & 1) << 8)) % 80;
    const int32_t rowCount = data[2] & 2 ? height / 2 : height;
    const uint8_t* blocks = data + 9;
    const size_t blockBytes = size - 9;

    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    DecompressTextureImage(format, kTexFormatRGBA32, width, height, blocks, blockBytes, width, rowCount, pixels.data());

    if (blockBytes < CalculateImageSize(width, height, format))
        return;
    const int32_t x = data[5] % width, y = data[6] % height;
    const int32_t w = 1 + data[7] % (width - x), h = 1 + data[8] % (height - y);
    std::vector<ColorRGBA32> colors32(size_t(w) * h);
    GetPixels32FromImage(blocks, width, height, format, x, y, w, h, colors32.data());
    std::vector<ColorRGBAf> colors(size_t(width) * height);
    GetPixelsFromImage(blocks, width, height, format, 0, 0, width, height, colors.data());
}
} // namespace texturedecodefuzz
