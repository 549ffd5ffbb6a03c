/*
 * Turns PNG or JPEG bytes into the pixels of an existing texture. The first byte picks a decoder,
 * then TryLoad sizes the texture from what the decoder found and has it write straight into level
 * 0, leaving a reason in the caller's buffer on failure. LoadImageIntoTexture logs that reason and
 * replaces whatever the failed attempt left behind with a small built-in picture. Both outcomes go
 * through the same upload at the end, so the storage must be settled before it.
 */
#include "Runtime/Graphics/Image/ImageLoading.h"

#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/ImageDecoder.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <cstdio>
#include <cstring>

namespace
{
constexpr int32_t kFallbackSide = 8;

// 'X' red, '.' white; row 0 is the bottom row.
constexpr const char* kFallbackRows[kFallbackSide] = {
    "...XX...", "...XX...", "........", "...XX...", "....XX..", ".XX..XX.", ".XX..XX.", "..XXXX..",
};

// The fallback picture expanded at compile time into packed RGB24 rows of 8 x 3 = 24 bytes, ready
// to be copied a row at a time.
struct FallbackPixels
{
    uint8_t bytes[kFallbackSide * kFallbackSide * 3];
    constexpr FallbackPixels() : bytes()
    {
        for (int y = 0; y < kFallbackSide; ++y)
            for (int x = 0; x < kFallbackSide; ++x)
            {
                const bool red = kFallbackRows[y][x] == 'X';
                // Pixel x = 3 of row 0 starts at byte (0 x 8 + 3) x 3 = 9 and is an 'X', so it
                // becomes 255, 0, 0.
                uint8_t* pixel = bytes + (y * kFallbackSide + x) * 3;
                pixel[0] = 255;
                pixel[1] = red ? 0 : 255;
                pixel[2] = red ? 0 : 255;
            }
    }
};
constexpr FallbackPixels kFallback;

// Gives the texture storage of the image's size in the format unless it
// already has exactly that; decoded pixels overwrite every byte, so new
// storage is left unfilled.
bool PrepareTextureForImage(Texture2D& texture, uint32_t width, uint32_t height, TextureFormat format)
{
    // Read before InitTexture replaces the storage, so a texture that had or asked for mips asks
    // for them again at the new size.
    const bool mipmaps = (texture.GetCreationFlags() & kTexture2DMipMaps) != 0 || texture.HasMipMap();
    const SharedTextureData* data = texture.GetTextureData();
    if (data != nullptr && !data->GetData().empty() && uint32_t(data->GetWidth()) == width &&
        uint32_t(data->GetHeight()) == height && data->GetFormat() == format)
        return true;
    return texture.InitTexture(int32_t(width), int32_t(height), format,
                               (mipmaps ? uint32_t(kTexture2DMipMaps) : 0u) | kTexture2DDontFill, 1, -1, 0);
}

// On false, why holds the reason, cut to whySize. A failure after PrepareTextureForImage leaves
// the texture resized and perhaps partly written, so the caller has to refill it.
template <class Decoder>
bool TryLoad(Texture2D& texture, const uint8_t* data, size_t size, TextureFormat format, char* why, size_t whySize)
{
    Decoder decoder(data, size);
    if (decoder.IsFailed())
    {
        std::snprintf(why, whySize, "%s", decoder.GetFailure());
        return false;
    }
    if (!PrepareTextureForImage(texture, decoder.GetWidth(), decoder.GetHeight(), format))
    {
        std::snprintf(why, whySize, "the texture refused a %u x %u image", decoder.GetWidth(), decoder.GetHeight());
        return false;
    }
    ImageReference level;
    if (!texture.GetImageReference(level, 0, 0) || level.GetImageData() == nullptr)
    {
        std::snprintf(why, whySize, "the texture has no pixels to decode into");
        return false;
    }
    decoder.Decode(level.GetImageData(), level.GetRowBytes(), true, level.GetFormat());
    // Checked a second time because the size can be readable while the pixel data is broken.
    if (decoder.IsFailed())
    {
        std::snprintf(why, whySize, "%s", decoder.GetFailure());
        return false;
    }
    return true;
}
} // namespace

bool LoadImageIntoTexture(Texture2D& texture, const uint8_t* data, size_t size, uint32_t flags, bool markNonReadable)
{
    (void)flags;
    texture.UnshareTextureData();

    char why[256] = "no data";
    const char* kind = "image";
    bool loaded = false;
    if (data != nullptr && size > 0)
    {
        if (data[0] == 0xFF)
        {
            kind = "JPEG";
            loaded = TryLoad<JpegDecoder>(texture, data, size, kTexFormatRGB24, why, sizeof(why));
        }
        else if (data[0] == 0x89)
        {
            kind = "PNG";
            loaded = TryLoad<PngDecoder>(texture, data, size, kTexFormatARGB32, why, sizeof(why));
        }
        else
            std::snprintf(why, sizeof(why), "neither PNG nor JPEG (first byte 0x%02X)", data[0]);
    }

    if (!loaded)
    {
        LogReportFormat(kLogModeWarning, texture.GetInstanceID(),
                        "LoadImage: the %s data could not be decoded (%s); the texture shows a question mark instead",
                        kind, why);
        // Flags of 0 ask for no mips, whatever the texture had before. A refusal returns here,
        // before the readable state changes and before the upload.
        if (!texture.InitTexture(kFallbackSide, kFallbackSide, kTexFormatRGB24, 0, 1, -1, 0))
            return false;
        ImageReference level;
        if (texture.GetImageReference(level, 0, 0) && level.GetImageData() != nullptr)
            for (int32_t y = 0; y < kFallbackSide; ++y)
                std::memcpy(level.GetRowPtr(y), kFallback.bytes + y * kFallbackSide * 3, kFallbackSide * 3);
    }

    if (markNonReadable)
    {
        // Set ahead of UpdateImageData, so that the upload already runs with both settings.
        texture.SetIsReadable(false);
        texture.SetKeepOnDevice(true);
    }
    texture.UpdateImageData();
    return true;
}
