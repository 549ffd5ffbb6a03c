#pragma once

#include "Runtime/Graphics/Texture/TextureFormat.h"
#include "Runtime/Serialization/TransferBase.h"

#include <cstdint>

// The size, mip count and format of a procedural texture's pixels.
struct TextureParameters
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t mipLevels = 0;
    int32_t textureFormat = 64;

    bool operator==(const TextureParameters&) const = default;

    static const char* GetTypeString() { return "TextureParameters"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(width);
        TRANSFER(height);
        TRANSFER(mipLevels);
        TRANSFER(textureFormat);
    }
};

// Bits of an output info's run-time flags.
enum SubstanceOutputFlags : uint32_t
{
    kSubstanceOutputUploaded = 0x2,
    // The owner material's properties are re-pointed at the texture when its
    // next output arrives.
    kSubstanceOutputRebind = 0x4,
};

// Upload states of a procedural texture.
enum SubstanceUploadState : int32_t
{
    kSubstanceUploadNone = 0,
    kSubstanceUploadPlaceholder = 1,
    kSubstanceUploadBaked = 3,
    kSubstanceUploadGenerated = 4,
};

// One output of a procedural material as its texture describes it; the
// material keeps a copy per texture for the generation side.
struct SubstanceOutputInfo
{
    int32_t textureInstanceID = 0;
    // The output's role, compared with other outputs' alpha source.
    int32_t type = 0;
    uint32_t runtimeFlags = 0;
    // The type of the output whose channel gives this one's alpha; 0 none.
    int32_t alphaSource = 0;
    // The output's linked UID before formatting.
    uint32_t sourceUID = 0;
    // The texture format to generate, from format.
    int32_t targetFormat = 0;
    // 0 to 3.
    int32_t format = 0;
    bool alphaSourceIsGrayscale = true;
    bool alphaSourceIsInverted = false;
    // Mip levels asked of the kit; 0 the full chain.
    int32_t mipmaps = 0;
    // Upper 32 bits: the UID in the package; lower: the UID after linking.
    uint64_t textureUID = 0;
    uint64_t alphaSourceUID = 0;
    int32_t uploadState = kSubstanceUploadNone;
    bool present = false;
    // The texture's usage mode.
    int32_t usageMode = 0;
};

inline uint32_t SubstancePackageUID(uint64_t uid)
{
    return uint32_t(uid >> 32);
}

// The texture format generated for a stored Format: 0 PVRTC 4-bit with
// alpha, 2 without, 1 (raw) and 3 RGBA32.
inline int32_t SubstanceTargetFormat(int32_t format)
{
    if (format == 0)
        return kTexFormatPVRTC_RGBA4;
    if (format == 2)
        return kTexFormatPVRTC_RGB4;
    return kTexFormatRGBA32;
}

// A finished image of the kit: its pixels (owned by whoever holds the
// output) and its packed description.
struct SubstanceOutput
{
    uint8_t* pixels = nullptr;
    uint64_t description = 0;

    int32_t GetWidth() const { return int32_t(description & 0xFFFF); }
    int32_t GetHeight() const { return int32_t((description >> 16) & 0xFFFF); }
    int32_t GetPixelFormat() const { return int32_t((description >> 32) & 0xFF); }
    // 0: the full chain down to 1 x 1.
    int32_t GetMipCount() const { return int32_t((description >> 48) & 0xFF); }
    void SetMipCount(int32_t count)
    {
        description = (description & ~(uint64_t(0xFF) << 48)) | (uint64_t(uint32_t(count) & 0xFF) << 48);
    }
    static uint64_t Describe(int32_t width, int32_t height, int32_t pixelFormat, int32_t mipCount)
    {
        return uint64_t(uint32_t(width) & 0xFFFF) | uint64_t(uint32_t(height) & 0xFFFF) << 16 |
               uint64_t(uint32_t(pixelFormat) & 0xFF) << 32 | uint64_t(uint32_t(mipCount) & 0xFF) << 48;
    }
};
