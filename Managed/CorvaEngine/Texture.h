#pragma once

#include "Managed/CorvaEngine/Object.h"
#include "Platform/ManagedRuntime/Box.h"

#include <cstdint>

namespace CorvaEngine
{
// The pixel formats of textures, numbered as the engine stores them.
enum class TextureFormat : int32_t
{
    Alpha8 = 1,
    ARGB4444 = 2,
    RGB24 = 3,
    RGBA32 = 4,
    ARGB32 = 5,
    ARGBFloat = 6,
    RGB565 = 7,
    BGR24 = 8,
    Alpha16 = 9,
    DXT1 = 10,
    DXT3 = 11,
    DXT5 = 12,
    RGBA4444 = 13,
    BGRA32 = 14,
    RHalf = 15,
    RGHalf = 16,
    RGBAHalf = 17,
    RFloat = 18,
    RGFloat = 19,
    RGBAFloat = 20,
    YUY2 = 21,
    RGB9e5Float = 22,
    RGBFloat = 23,
    BC6H = 24,
    BC7 = 25,
    BC4 = 26,
    BC5 = 27,
    DXT1Crunched = 28,
    DXT5Crunched = 29,
    PVRTC_RGB2 = 30,
    PVRTC_RGBA2 = 31,
    PVRTC_RGB4 = 32,
    PVRTC_RGBA4 = 33,
    ETC_RGB4 = 34,
    ATC_RGB4 = 35,
    ATC_RGBA8 = 36,
    EAC_R = 41,
    EAC_R_SIGNED = 42,
    EAC_RG = 43,
    EAC_RG_SIGNED = 44,
    ETC2_RGB = 45,
    ETC2_RGBA1 = 46,
    ETC2_RGBA8 = 47,
    ASTC_RGB_4x4 = 48,
    ASTC_RGB_5x5 = 49,
    ASTC_RGB_6x6 = 50,
    ASTC_RGB_8x8 = 51,
    ASTC_RGB_10x10 = 52,
    ASTC_RGB_12x12 = 53,
    ASTC_RGBA_4x4 = 54,
    ASTC_RGBA_5x5 = 55,
    ASTC_RGBA_6x6 = 56,
    ASTC_RGBA_8x8 = 57,
    ASTC_RGBA_10x10 = 58,
    ASTC_RGBA_12x12 = 59,
    ETC_RGB4Crunched = 60,
    ETC2_RGBA8Crunched = 61,
    RG16 = 62,
    R8 = 63,
};

// How a texture is sampled between texels.
enum class FilterMode : int32_t
{
    Point = 0,
    Bilinear = 1,
    Trilinear = 2,
};

// The base of the scripts' textures.
class Texture : public Object
{
    NAKRI_CLASS(Texture, Object)

public:
    static void Register(Nakri::ImageBuilder& image);

    // Pixels; render textures answer their own.
    virtual int32_t get_width() { return Internal_GetWidth(this); }
    virtual int32_t get_height() { return Internal_GetHeight(this); }
    static int32_t Internal_GetWidth(Texture* texture);
    static int32_t Internal_GetHeight(Texture* texture);
    void set_filterMode(FilterMode value);
};

// A two-dimensional texture that scripts create and fill. A texture made
// from a script is readable until Apply gives up its CPU copy.
class Texture2D : public Texture
{
    NAKRI_CLASS(Texture2D, Texture)

public:
    static void Register(Nakri::ImageBuilder& image);

    // RGBA32 with mip maps.
    void Construct(int32_t width, int32_t height)
    {
        Internal_Create(this, width, height, TextureFormat::RGBA32, true, false, System::IntPtr{nullptr});
    }
    void Construct(int32_t width, int32_t height, TextureFormat format, bool mipmap)
    {
        Internal_Create(this, width, height, format, mipmap, false, System::IntPtr{nullptr});
    }
    void Construct(int32_t width, int32_t height, TextureFormat format, bool mipmap, bool linear)
    {
        Internal_Create(this, width, height, format, mipmap, linear, System::IntPtr{nullptr});
    }
    // Raises when the engine refuses the parameters.
    static void Internal_Create(Texture2D* self, int32_t width, int32_t height, TextureFormat format, bool mipmap,
                                bool linear, System::IntPtr nativeTexture);

    // Sends the pixels to the device; raises for a texture that is not readable.
    void Apply(bool updateMipmaps, bool makeNoLongerReadable);
    void Apply(bool updateMipmaps) { Apply(updateMipmaps, false); }
    void Apply() { Apply(true, false); }
};

// A texture that cameras and blits draw into.
class RenderTexture : public Texture
{
    NAKRI_CLASS(RenderTexture, Texture)

public:
    static void Register(Nakri::ImageBuilder& image);

    int32_t get_width() override { return Internal_GetWidth(this); }
    int32_t get_height() override { return Internal_GetHeight(this); }
    static int32_t Internal_GetWidth(RenderTexture* texture);
    static int32_t Internal_GetHeight(RenderTexture* texture);
};
} // namespace CorvaEngine

NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::TextureFormat);
NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::FilterMode);
