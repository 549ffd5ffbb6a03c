/*
 * Answers yes-or-no questions about format numbers by fixed lists, without consulting the device.
 */
#include "Runtime/Graphics/Texture/TextureFormat.h"

namespace
{
// Texture formats 1, 2, 4, 5, 6, 9, 11-14, 17, 20, 25, 31, 33, 36, 46, 47, 54-59 and 61.
constexpr uint64_t kFormatsWithAlpha = 0x2fc0c01282127a76ull;
} // namespace

bool TextureFormatHasAlpha(TextureFormat textureFormat)
{
    // The range test must precede the shift, which is undefined for negative counts or counts of
    // 64 and above. Formats 1000 and 1002 therefore answer false.
    return textureFormat >= 0 && textureFormat < 64 && ((kFormatsWithAlpha >> textureFormat) & 1) != 0;
}

bool IsFloatTextureFormat(TextureFormat f)
{
    return f == 6 || (f >= 15 && f <= 20) || f == 22 || f == 23 || f == 24;
}

bool IsPlainTextureFormat(TextureFormat f)
{
    return (f >= 1 && f <= 8) || (f >= 13 && f <= 23) || f == 62 || f == 63 || f == 1000 || f == 1002;
}

bool IsDepthRenderTextureFormat(RenderTextureFormat f)
{
    return f == 1 || f == 3;
}

bool IsHalfRenderTextureFormat(RenderTextureFormat f)
{
    return f == 2 || f == 13 || f == 15;
}

bool IsFloatRenderTextureFormat(RenderTextureFormat f)
{
    return f == 11 || f == 12 || f == 14;
}

bool IsHDRRenderTextureFormat(RenderTextureFormat f)
{
    // Format 22 is neither in the half nor in the float list, so it is added here.
    return IsHalfRenderTextureFormat(f) || IsFloatRenderTextureFormat(f) || f == 22;
}
