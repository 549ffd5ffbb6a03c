/*
 * Builds the smaller levels of a mip chain in place, each from the level just before it.
 * CreateMipMap walks the chain with one pointer for the source level and one for the level
 * directly behind it. ScaleSlice halves a 2D slice through the blitter, and for volumes
 * AverageSlices merges two scaled slices into one. The buffer must already have room for the whole
 * chain, since nothing here allocates or checks it.
 */
#include "Runtime/Graphics/Image/ImageMipMap.h"

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Math/Half.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/ImageBlit.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Graphics/Texture/TextureFormatRules.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>
#include <cstring>

namespace
{
void ScaleSlice(const uint8_t* src, int32_t w, int32_t h, uint8_t* dst, int32_t w2, int32_t h2, TextureFormat format,
                int32_t pixelBytes)
{
    // The cast only satisfies ImageReference, which takes a writable pointer; this side serves as
    // the blit's source.
    const ImageReference from(w, h, w * pixelBytes, format, const_cast<uint8_t*>(src));
    const ImageReference to(w2, h2, w2 * pixelBytes, format, dst);
    // Formats without a bilinear sampler (YUY2, RGB9E5, RG16, R8) take the
    // nearest one rather than no levels at all.
    const bool bilinear = GetPixelConverter(format, format, kPixelRowBilinear) != nullptr;
    BlitImage(to, from, bilinear ? kImageBlitBilinear : kImageBlitNearest);
}

// Writes the mean of both slices over dst. Values go through memcpy because the byte pointers need
// not be aligned for the wider types.
void AverageSlices(uint8_t* dst, const uint8_t* other, size_t bytes, TextureFormat format)
{
    if (IsHalfFloatTextureFormat(format))
    {
        for (size_t i = 0; i + 2 <= bytes; i += 2)
        {
            uint16_t a, b;
            std::memcpy(&a, dst + i, 2);
            std::memcpy(&b, other + i, 2);
            const uint16_t h = FloatToHalf((HalfToFloat(a) + HalfToFloat(b)) * 0.5f);
            std::memcpy(dst + i, &h, 2);
        }
    }
    else if (IsSingleFloatTextureFormat(format))
    {
        for (size_t i = 0; i + 4 <= bytes; i += 4)
        {
            float a, b;
            std::memcpy(&a, dst + i, 4);
            std::memcpy(&b, other + i, 4);
            const float f = (a + b) * 0.5f;
            std::memcpy(dst + i, &f, 4);
        }
    }
    else
        for (size_t i = 0; i < bytes; ++i)
            dst[i] = uint8_t((dst[i] + other[i]) >> 1);
}
} // namespace

void CreateMipMap(uint8_t* data, int32_t width, int32_t height, int32_t depth, TextureFormat format)
{
    if (width == 0 || height == 0)
    {
        LogReportFormat(kLogModeWarning, 0, "Invalid width (%d) or height (%d) used for creating mipmaps.", width,
                        height);
        return;
    }
    if (data == nullptr || width < 0 || height < 0 || depth < 1)
        return;
    const int32_t count = MipLevelCount(width, height, depth);
    if (count < 2)
        return;
    // Compressed levels stay as they are; plain ones are scaled.
    const int32_t pixelBytes = GetBytesFromTextureFormat(format);
    if (!IsPlainTextureFormat(format) || pixelBytes == 0)
        return;

    dynamic_array<uint8_t> scratch(kMemTempAlloc);
    int32_t w = width, h = height, d = depth;
    uint8_t* src = data;
    // Each pass makes one level, hence count - 1 passes. A 4 x 4 RGBA32 image takes 64 bytes, so
    // level 1 starts at byte 64 and, being 16 bytes long, puts level 2 at byte 80.
    for (int32_t level = 0; level < count - 1; ++level)
    {
        // Sides halve rounding down but stay at 1 or more: 5 x 3 becomes 2 x 1, then 1 x 1.
        const int32_t w2 = std::max(w / 2, 1), h2 = std::max(h / 2, 1), d2 = std::max(d / 2, 1);
        const size_t sliceBytes = size_t(w) * h * pixelBytes;
        const size_t sliceBytes2 = size_t(w2) * h2 * pixelBytes;
        uint8_t* dst = src + sliceBytes * d;
        if (d < 2)
            ScaleSlice(src, w, h, dst, w2, h2, format, pixelBytes);
        else
        {
            // Sized once, at the first volume level; later slices are no larger, so they fit too.
            if (scratch.empty())
                scratch.resize(sliceBytes2 + pixelBytes);
            // Output slice j comes from input slices 2j and 2j + 1. With d = 5, d2 is 2, and
            // slices 0 to 3 are used in two pairs.
            for (int32_t j = 0; j < d2; ++j)
            {
                uint8_t* out = dst + sliceBytes2 * j;
                ScaleSlice(src + sliceBytes * (2 * j), w, h, out, w2, h2, format, pixelBytes);
                ScaleSlice(src + sliceBytes * (2 * j + 1), w, h, scratch.data(), w2, h2, format, pixelBytes);
                AverageSlices(out, scratch.data(), sliceBytes2, format);
            }
        }
        src = dst;
        w = w2;
        h = h2;
        d = d2;
    }
}
