/*
 * Holds the size, block and support rules for texture formats. Some answers depend on the format
 * number alone, while others also consult the graphics caps, so the same texture can get different
 * GPU sizes or filtering on different devices. Range checks guard the lookup tables, because
 * format numbers may come from files.
 */
#include "Runtime/Graphics/Texture/TextureFormatRules.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <climits>

namespace
{
// clang-format off
constexpr uint8_t kBytesPerPixel[64] = {
    0, 1, 2, 3, 4, 4, 16, 2, 3, 2,          // 0-9
    0, 0, 0, 2, 4, 2, 4, 8, 4, 8,           // 10-19
    16, 2, 4, 12, 0, 0, 0, 0, 0, 0,         // 20-29
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,           // 30-39
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,           // 40-49
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,           // 50-59
    0, 0, 2, 1,                             // 60-63
};
// clang-format on
constexpr uint8_t kImageOnlyBytesPerPixel[3] = {4, 1, 2}; // 1000-1002

bool InRange(TextureFormat f, int first, int last)
{
    return f >= first && f <= last;
}

// The smallest power of two not below n; 0 stays 0.
int64_t NextPowerOfTwo(int64_t n)
{
    if (n <= 0)
        return 0;
    // Kept in 64 bits because the largest int rounds up to 2^31. For 5 the steps are 1, 2, 4, 8.
    int64_t p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

// Rounds up before taking the logarithm: 5 becomes 8 and gives 3. Both 0 and 1 give 0.
int32_t Log2OfNextPowerOfTwo(int32_t n)
{
    const int64_t p = NextPowerOfTwo(n);
    int32_t log = 0;
    while ((int64_t(1) << log) < p)
        ++log;
    return log;
}
} // namespace

int32_t GetBytesFromTextureFormat(TextureFormat f)
{
    // Compressed formats have a 0 in the table, as no whole number of bytes belongs to one pixel.
    if (InRange(f, 0, 63))
        return kBytesPerPixel[f];
    if (InRange(f, 1000, 1002))
        return kImageOnlyBytesPerPixel[f - 1000];
    return 0;
}

int32_t GetRowBytesFromWidthAndFormat(int32_t width, TextureFormat f)
{
    // A 32-bit product that wraps rather than overflows.
    return int32_t(uint32_t(width) * uint32_t(GetBytesFromTextureFormat(f)));
}

int32_t GetTextureFormatPadding(TextureFormat f)
{
    return IsCompressedTextureFormat(f) ? 0 : GetBytesFromTextureFormat(f);
}

bool IsCompressedTextureFormat(TextureFormat f)
{
    return InRange(f, 10, 12) || InRange(f, 24, 29) || InRange(f, 30, 36) || InRange(f, 41, 47) || InRange(f, 48, 59);
}

bool IsValidTextureFormat(TextureFormat f)
{
    // Refuses 28, 29 and the unassigned 37 to 40, besides anything outside 1 to 63.
    return InRange(f, 1, 27) || InRange(f, 30, 36) || InRange(f, 41, 47) || InRange(f, 48, 59) || InRange(f, 60, 63);
}

int32_t GetTextureFormatBlockSize(TextureFormat f)
{
    return InRange(f, 10, 12) || InRange(f, 24, 29) || InRange(f, 34, 36) || InRange(f, 41, 47) ? 4 : 1;
}

bool IsHalfFloatTextureFormat(TextureFormat f)
{
    return InRange(f, 15, 17);
}

bool IsSingleFloatTextureFormat(TextureFormat f)
{
    return f == 6 || InRange(f, 18, 20) || f == 23;
}

// Rounds up to whole blocks first, then to a power of two where the device requires it. An RGBA32
// width of 100 stays 100 if such sizes are allowed and becomes 128 if not.
int32_t GetGPUTextureSize(int32_t size, bool hasMipMap, TextureFormat f)
{
    if (size <= 0)
        return 0;
    const int64_t block = GetTextureFormatBlockSize(f);
    // The 64-bit sum cannot overflow for sizes near the int limit; the return line clamps the
    // result back into range.
    int64_t result = (int64_t(size) + block - 1) / block * block;
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (IsCompressedTextureFormat(f) && caps.npot != 2 && caps.roundTextureSizesToPowerOfTwo)
        result = NextPowerOfTwo(result);
    if (!IsNPOTTextureAllowed(hasMipMap))
        result = NextPowerOfTwo(result);
    return result > INT_MAX ? INT_MAX : int32_t(result);
}

bool IsNPOTTextureAllowed(bool hasMipMap)
{
    const int npot = GetGraphicsCaps().npot;
    // An npot value of 1 permits other sizes only without mip maps, and 2 permits them with mip
    // maps as well.
    return hasMipMap ? npot == 2 : npot > 0;
}

// Compares sizes rounded up to powers of two and takes the larger drop. From 1024x512 to 200x200,
// width gives 10 - 8 = 2 and height 9 - 8 = 1, so level 2 is chosen. Enlarging gives level 0.
int32_t ChooseSourceMipLevel(int32_t sourceWidth, int32_t sourceHeight, int32_t destinationWidth,
                             int32_t destinationHeight)
{
    const int32_t byWidth = Log2OfNextPowerOfTwo(sourceWidth) - Log2OfNextPowerOfTwo(destinationWidth);
    const int32_t byHeight = Log2OfNextPowerOfTwo(sourceHeight) - Log2OfNextPowerOfTwo(destinationHeight);
    const int32_t level = byWidth > byHeight ? byWidth : byHeight;
    return level > 0 ? level : 0;
}

void ClampFilteringToCaps(int32_t& filterMode, TextureFormat f)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Mode 0 is forced only when the matching filter support is absent; otherwise the caller's
    // mode is left unchanged.
    if ((IsHalfFloatTextureFormat(f) && !caps.hasHalfFloatFilter) ||
        (IsSingleFloatTextureFormat(f) && !caps.hasFloatFilter))
        filterMode = 0;
}

void ClampRenderTextureFilteringToCaps(int32_t& filterMode, RenderTextureFormat f)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Depth has its own capability flag, and the shadow map format is not affected by it.
    if ((IsHalfRenderTextureFormat(f) && !caps.hasHalfFloatFilter) ||
        (IsFloatRenderTextureFormat(f) && !caps.hasFloatFilter) || (f == kRTFormatDepth && !caps.hasFormat1Filter))
        filterMode = 0;
}

bool IsValidReadPixelsFormat(TextureFormat f, int renderer)
{
    if (f == 3 || f == 4 || f == 5 || f == 6 || f == 17 || f == 20)
        return true;
    // Format 1 can be read back only on the listed renderers, while the formats above do not
    // depend on the renderer.
    return f == 1 && (renderer == kRendererOpenGLES20 || renderer == kRendererOpenGLES3x || renderer == kRendererMetal);
}

// Gives the smallest side for decoding: 16 for the 2-bit PVRTC formats, 8 for the 4-bit ones and
// crunched ETC. ASTC falls through to 1, like uncompressed formats.
int32_t GetMinimumDecodeSize(TextureFormat f)
{
    if (f == 30 || f == 31)
        return 16;
    if (f == 32 || f == 33 || f == 60 || f == 61)
        return 8;
    if (InRange(f, 10, 12) || InRange(f, 24, 27) || InRange(f, 34, 36) || InRange(f, 41, 47))
        return 4;
    return 1;
}

bool NeedsSoftwareDecompression(TextureFormat f)
{
    // The compressed test comes first and limits the table index to 10 to 59, so arbitrary format
    // numbers never reach the lookup.
    return IsCompressedTextureFormat(f) && !GetGraphicsCaps().supportsTextureFormat[f];
}
