/*
 * Builds a fixed set of small textures on the CPU, uploads them and hands them to the graphics
 * device. Initialisation runs pixel functions for the 2D textures and clears or copies bytes for
 * the others, then keeps the pointers in one static set that the getters read. It also records a
 * default texture ID per dimension, copies those IDs into the default slots and binds the device
 * properties from the set. The order counts, because slots and bindings take what the IDs and
 * pointers hold at that moment. A callback after the destruction of all objects empties the set
 * and the IDs again.
 */
#include "Runtime/Graphics/Texture/BuiltinTextures.h"

#include "Runtime/Core/Object.h"
#include "Runtime/GI/ForwardLightSetup.h"
#include "Runtime/GI/LightmapSetup.h"
#include "Runtime/GI/TexEnvData.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/RenderTexture/Cubemap.h"
#include "Runtime/Graphics/RenderTexture/CubemapArray.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Graphics/Texture/Texture2DArray.h"
#include "Runtime/Graphics/Texture/Texture3D.h"
#include "Runtime/Graphics/Texture/TextureFormatRules.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace
{
// Textures from CreateTexture2D get the first value, everything else the second. The 2D dither
// mask is among the latter because it is built outside that helper.
constexpr uint32_t kHideFlags2D = 125;
constexpr uint32_t kHideFlagsOther = 61;
constexpr int32_t kWrapClamp = 1;
constexpr int32_t kFilterPoint = 0;
// Property p is named by this number plus p, so property 16 has the name 0xC0000010.
constexpr int32_t kFirstBuiltinTextureName = int32_t(0xC0000000u);
// Must match the entries listed in BindBuiltinTextureProperties: a shorter list still compiles and
// leaves null entries at the end, which bind as no texture.
constexpr int32_t kBoundBuiltinTextureCount = 21;

// A null member means the texture does not exist now: initialisation has not run, clean-up has
// happened, or the device lacks that kind. The set only points at the objects and never destroys
// them.
struct BuiltinTextureSet
{
    Texture2D* normalMap = nullptr;
    Texture2D* white = nullptr;
    Texture2D* black = nullptr;
    Texture2D* randomRotation = nullptr;
    Texture2D* red = nullptr;
    Texture2D* grey = nullptr;
    Texture2D* grayscaleRamp = nullptr;
    Texture2D* halo = nullptr;
    Texture2D* attenuation = nullptr;
    Cubemap* blackCube = nullptr;
    Texture2D* default2D = nullptr;
    Texture3D* default3D = nullptr;
    Texture2DArray* default2DArray = nullptr;
    CubemapArray* defaultCubeArray = nullptr;
    Cubemap* defaultCube = nullptr;
    Texture2D* ditherMask2D = nullptr;
    Texture3D* ditherMask3D = nullptr;
    Texture2D* nhxRoughness = nullptr;
};

// Constant initialisation makes the set and the flag valid before any static constructor runs, so
// the getters answer null even that early.
constinit BuiltinTextureSet s_Textures;
constinit bool s_Initialized = false;
// xorshift128 seeded with s0 = 0, s(k+1) = 1812433253 s(k) + 1: the same
// rotations on every run.
constinit uint32_t s_RandomState[4] = {0u, 1u, 1812433254u, 1900727103u};

// Draws from shared state, so the order of the calls decides which texel gets which number.
// Clean-up does not reset the state: a second initialisation in the same run continues the
// sequence.
uint32_t NextRandom()
{
    uint32_t t = s_RandomState[0] ^ (s_RandomState[0] << 11);
    t ^= t >> 8;
    const uint32_t next = t ^ s_RandomState[3] ^ (s_RandomState[3] >> 19);
    s_RandomState[0] = s_RandomState[1];
    s_RandomState[1] = s_RandomState[2];
    s_RandomState[2] = s_RandomState[3];
    s_RandomState[3] = next;
    return next;
}

// Clamps first, then rounds to nearest by adding a half before the truncating cast: 0.5 gives
// 127.5 + 0.5 = 128, and 1 gives 255.
uint8_t ToByte(float value)
{
    return uint8_t(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
}

float LinearToSRGB(float v)
{
    if (v <= 0.0f)
        return 0.0f;
    if (v <= 0.0031308f)
        return v * 12.92f;
    if (v < 1.0f)
        return 1.055f * std::pow(v, 0.41666669f) - 0.055f;
    return 1.0f;
}

// One value of the specular table, between 0 and 1: the column gives the base of a power, the row
// its exponent. The result is already sRGB-encoded, which is why the texture itself is made with
// colour space 0.
float SpecularLookup(int32_t x, int32_t y, int32_t width, int32_t height)
{
    const float n = std::pow(float(x) / float(width - 1), 0.25f);
    // Dividing by height - 0.5 keeps r below 1 in the last row: with 64 rows, row 63 gives 63 /
    // 63.5 = 0.992.
    const float r = float(y) / (float(height) - 0.5f);
    // The logarithm's argument runs from 0.998 in row 0 down towards 0.03. It never reaches 1, so
    // the divisor is never zero; it is always negative, and squaring root removes the sign.
    const float root = 10.0f / std::log2((1.0f - r) * 0.968f + 0.03f);
    const float power = root * root * 0.25f;
    float v = std::clamp(std::pow(n, power) * ((power + 2.0f) / 6.2831855f) / 445.72195f, 0.0f, 1.0f);
    v = LinearToSRGB(v);
    // Fades the last column out towards row 0, where n is 1 and the huge exponent would otherwise
    // leave a single full-bright texel. With 64 rows this touches rows 0 to 3: row 0 becomes 0 and
    // row 3 is scaled by about 0.94.
    if (x == width - 1 && r <= 0.05f)
        v *= r / 0.05f;
    return v;
}

// One texel of a 2D built-in: its address (pixel-size bytes), column, row and
// the texture's size.
typedef void (*PixelFunction)(uint8_t* texel, int32_t x, int32_t y, int32_t width, int32_t height);
typedef void (*PixelFunction16)(uint16_t* texel, int32_t x, int32_t y, int32_t width, int32_t height);

// The colour is a template argument because a PixelFunction carries no user data: each colour
// becomes a function of its own.
template <uint8_t R, uint8_t G, uint8_t B, uint8_t A>
void SolidColor(uint8_t* texel, int32_t, int32_t, int32_t, int32_t)
{
    texel[0] = R;
    texel[1] = G;
    texel[2] = B;
    texel[3] = A;
}

// Stores a 2 x 2 rotation matrix as cos, -sin, sin, cos, each mapped from -1..1 to 0..1. An angle
// of 0 gives the bytes 255, 128, 128, 255.
void RandomRotation(uint8_t* texel, int32_t, int32_t, int32_t, int32_t)
{
    // Keeps 23 random bits and scales them by 2 to the power -23, which gives a fraction in 0 to
    // just below 1, then by two pi. A float holds 23 bits exactly.
    const float angle = float(NextRandom() & 0x7FFFFFu) * 1.1920929e-7f * 6.2831855f;
    const float c = std::cos(angle) * 0.5f + 0.5f;
    const float s = std::sin(angle) * 0.5f;
    texel[0] = ToByte(c);
    texel[1] = ToByte(0.5f - s);
    texel[2] = ToByte(s + 0.5f);
    texel[3] = texel[0];
}

// Writes the column number to all four channels, so the texture has to be 256 wide to cover each
// byte value once.
void GrayscaleRamp(uint8_t* texel, int32_t x, int32_t, int32_t, int32_t)
{
    std::memset(texel, x, 4);
}

// Brightness falls with the squared distance from the centre and is 0 from the inscribed circle
// outwards. The half-texel offset makes the picture symmetric: at width 64, columns 31 and 32 lie
// at -1/64 and +1/64.
void Halo(uint8_t* texel, int32_t x, int32_t y, int32_t width, int32_t height)
{
    const int32_t halfWidth = width / 2;
    const int32_t halfHeight = height / 2;
    const float dx = (float(x - halfWidth) + 0.5f) / float(halfWidth);
    const float dy = (float(y - halfHeight) + 0.5f) / float(halfHeight);
    texel[0] = uint8_t((1.0f - std::min(dx * dx + dy * dy, 1.0f)) * 255.0f + 0.5f);
}

// The last texel is forced to 0 whatever the curve gives there. With the clamp set by
// CreateScalarTexture2D, lookups past the right edge then read 0 as well.
void Attenuation8(uint8_t* texel, int32_t x, int32_t, int32_t width, int32_t)
{
    texel[0] = x < width - 1 ? uint8_t(LightAttenuation(float(x) / float(width)).x * 255.0f + 0.5f) : 0;
}

void Attenuation16(uint16_t* texel, int32_t x, int32_t, int32_t width, int32_t)
{
    *texel = x < width - 1 ? uint16_t(LightAttenuation(float(x) / float(width)).x * 65535.0f + 0.5f) : 0;
}

void NHxRoughness8(uint8_t* texel, int32_t x, int32_t y, int32_t width, int32_t height)
{
    // Needs no clamp of its own, since SpecularLookup ends within 0 to 1; the 16-bit variant
    // relies on the same range.
    texel[0] = uint8_t(SpecularLookup(x, y, width, height) * 255.0f + 0.5f);
}

void NHxRoughness16(uint16_t* texel, int32_t x, int32_t y, int32_t width, int32_t height)
{
    *texel = uint16_t(SpecularLookup(x, y, width, height) * 65535.0f + 0.5f);
}

// Creates the object and resets it to its defaults, but gives it no size or pixels: the caller
// must still call InitTexture. CubemapArray goes through its own Create function instead of the
// type lookup.
template <class T> T* NewTexture(uint32_t hideFlags)
{
    Object* object = nullptr;
    if constexpr (std::is_same_v<T, CubemapArray>)
        object = CubemapArray::Create(kMemBaseObject);
    else
        object = CreateObjectFromType(T::GetTypeStatic(), 0, kMemBaseObject, kCreateObjectDefault);
    T* texture = static_cast<T*>(object);
    texture->Reset();
    texture->SetHideFlags(hideFlags);
    return texture;
}

// Callers run this after the upload, so the changed wrap modes are passed on with ApplySettings
// instead of waiting for another upload.
void SetClamp(Texture& texture)
{
    GLTextureSettings& settings = texture.GetSettings();
    settings.m_WrapU = settings.m_WrapV = settings.m_WrapW = kWrapClamp;
    texture.ApplySettings();
}

// The common creator: the texture is initialised, named and filled row by
// row, then uploaded (with a rebuilt mip chain when it has mips).
template <class Texel, class Function>
Texture2D* CreateTexture2D(const char* name, int32_t width, int32_t height, TextureFormat format, Function pixel,
                           int32_t colorSpace, bool mips)
{
    Texture2D* texture = NewTexture<Texture2D>(kHideFlags2D);
    texture->InitTexture(width, height, format, mips ? kTexture2DMipMaps : 0u, 1, -1, 0);
    texture->SetStoredColorSpace(colorSpace);
    texture->SetName(name);
    texture->GetSettings().m_Aniso = 0;
    // Has to come before the data pointer is taken, since the loop below writes straight into this
    // texture's pixels.
    texture->UnshareTextureData();
    // The pointer moves on by the format's byte size and never skips at a row end, so the rows
    // must lie back to back. Texel must match the format: uint16_t for Alpha16, bytes for the
    // others.
    uint8_t* texel = texture->GetTextureData()->GetDataPtr();
    const int32_t step = GetBytesFromTextureFormat(format);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x, texel += step)
            pixel(reinterpret_cast<Texel*>(texel), x, y, width, height);
    if (mips)
        texture->UpdateImageData();
    else
        texture->UpdateImageDataDontTouchMipmap();
    return texture;
}

Texture2D* CreateTexture2D(const char* name, int32_t width, int32_t height, PixelFunction pixel, int32_t colorSpace,
                           bool mips = false)
{
    return CreateTexture2D<uint8_t>(name, width, height, kTexFormatRGBA32, pixel, colorSpace, mips);
}

// Format 9 when the device samples it, else one byte per texel.
Texture2D* CreateScalarTexture2D(const char* name, int32_t width, int32_t height, PixelFunction16 pixel16,
                                 PixelFunction pixel8)
{
    // Both functions must compute the same value at different scales, because which one runs
    // depends on the device.
    Texture2D* texture = GetGraphicsCaps().supportsTextureFormat[kTexFormatAlpha16]
                             ? CreateTexture2D<uint16_t>(name, width, height, kTexFormatAlpha16, pixel16, 0, false)
                             : CreateTexture2D<uint8_t>(name, width, height, kTexFormatAlpha8, pixel8, 0, false);
    SetClamp(*texture);
    return texture;
}

// The same grey that default2D gets through its SolidColor arguments; change both together so the
// defaults of all dimensions agree.
constexpr ColorRGBA32 kDefaultGrey{128, 128, 128, 128};

Cubemap* CreateCubemap(const char* name, const ColorRGBA32& value)
{
    Cubemap* cube = NewTexture<Cubemap>(kHideFlagsOther);
    cube->InitTexture(1, 1, kTexFormatRGBA32, 0, Cubemap::kFaceCount, -1, 0);
    cube->SetStoredColorSpace(1);
    cube->SetName(name);
    for (int32_t face = 0; face < Cubemap::kFaceCount; ++face)
    {
        // A face whose image can't be obtained is skipped and keeps the content InitTexture gave
        // it.
        ImageReference image;
        if (cube->GetImageReference(image, face, 0))
            image.ClearImage(value, ImageReference::kClearAll);
    }
    cube->UpdateImageDataDontTouchMipmap();
    SetClamp(*cube);
    return cube;
}

// The 3D, array and cube-array defaults: one grey texel per slice or face.
template <class T> void ClearAndApply(T& texture, const char* name, int32_t texelCount)
{
    // Treats the whole buffer as an image one texel wide with 4-byte rows. This works because the
    // slices are 1 x 1 without mips, so a cube array of one cube is 6 rows, 24 bytes.
    texture.SetStoredColorSpace(1);
    texture.SetName(name);
    if (uint8_t* pixels = texture.GetPixelData())
        ImageReference(1, texelCount, 4, kTexFormatRGBA32, pixels).ClearImage(kDefaultGrey, ImageReference::kClearAll);
    texture.Apply(false);
}

Texture3D* CreateDefault3D()
{
    Texture3D* texture = NewTexture<Texture3D>(kHideFlagsOther);
    texture->InitTexture(1, 1, 1, kTexFormatRGBA32, false);
    ClearAndApply(*texture, "CorvaDefault3D", 1);
    return texture;
}

Texture2DArray* CreateDefault2DArray()
{
    Texture2DArray* texture = NewTexture<Texture2DArray>(kHideFlagsOther);
    texture->InitTexture(1, 1, 1, kTexFormatRGBA32, false);
    ClearAndApply(*texture, "CorvaDefault2DArray", 1);
    return texture;
}

CubemapArray* CreateDefaultCubeArray()
{
    CubemapArray* texture = NewTexture<CubemapArray>(kHideFlagsOther);
    texture->InitTexture(1, 1, 1, kTexFormatRGBA32, false);
    ClearAndApply(*texture, "CorvaDefaultCubeArray", 6);
    return texture;
}

// Sixteen levels of 4 x 4 texels, level L in rows 4L to 4L + 3: levels 0-7
// light 0-7 texels, levels 8-15 light 9-16.
void FillDitherLevels(uint8_t (&bytes)[256])
{
    // The rank at which each texel of the 4 x 4 tile lights up. Ranks 0 to 7 occur once each; the
    // eight texels marked 9 stay dark through level 7.
    static constexpr uint8_t kOrder[16] = {0, 9, 3, 9, 9, 4, 9, 7, 2, 9, 1, 9, 9, 6, 9, 5};
    for (int level = 0; level < 16; ++level)
        for (int j = 0; j < 16; ++j)
        {
            // Level 3 lights the ranks 0, 1 and 2. From level 8 on the pattern is the inverse of
            // level 15 - L: level 8 lights rank 7 and all the nines, which are the texels level 7
            // leaves dark.
            const bool lit = level < 8 ? kOrder[j] < level : kOrder[j] >= 15 - level;
            bytes[level * 16 + j] = lit ? 255 : 0;
        }
}

template <class T> void SetDitherSettings(T& texture, const char* name)
{
    texture.SetName(name);
    GLTextureSettings& settings = texture.GetSettings();
    // Linear filtering would blend neighbouring texels, and in the 2D mask neighbouring levels,
    // into values other than 0 and 255.
    settings.m_FilterMode = kFilterPoint;
    settings.m_Aniso = 0;
}

// The 2D mask is made first and uploaded last, after the 3D mask that holds
// the same bytes.
void CreateDitherMasks(bool with3D)
{
    // One layout serves both masks: 4 x 64 and 4 x 4 x 16 are both 256 one-byte texels, and slice
    // L of the volume is rows 4L to 4L + 3 of the 2D mask.
    uint8_t levels[256];
    FillDitherLevels(levels);

    Texture2D* mask = NewTexture<Texture2D>(kHideFlagsOther);
    mask->InitTexture(4, 64, kTexFormatAlpha8, 0, 1, -1, 0);
    SetDitherSettings(*mask, "CorvaDitherMask2D");
    mask->UnshareTextureData();
    std::memcpy(mask->GetTextureData()->GetDataPtr(), levels, sizeof(levels));
    s_Textures.ditherMask2D = mask;

    if (with3D)
    {
        Texture3D* mask3D = NewTexture<Texture3D>(kHideFlagsOther);
        mask3D->InitTexture(4, 4, 16, kTexFormatAlpha8, false);
        SetDitherSettings(*mask3D, "CorvaDitherMask3D");
        if (uint8_t* pixels = mask3D->GetPixelData())
            std::memcpy(pixels, levels, sizeof(levels));
        mask3D->Apply(false);
        s_Textures.ditherMask3D = mask3D;
    }

    mask->UpdateImageDataDontTouchMipmap();
}

TextureID IDOf(const Texture* texture)
{
    return texture != nullptr ? texture->GetTextureID() : TextureID();
}

void BindBuiltinTextureProperties(GfxDevice& device)
{
    // The position in this table is the property number, so the order is fixed and repeated
    // textures are intended. Without 3D textures entry 16 is null and binds an empty ID with
    // kTexDimNone.
    const BuiltinTextureSet& t = s_Textures;
    const Texture* const bound[kBoundBuiltinTextureCount] = {
        t.white,     t.black,     t.red,          t.grey,         t.grey,           t.grayscaleRamp, t.grayscaleRamp,
        t.normalMap, t.blackCube, t.black,        t.black,        t.black,          t.white,         t.black,
        t.black,     t.black,     t.ditherMask3D, t.ditherMask2D, t.randomRotation, t.nhxRoughness,  t.blackCube,
    };
    static_assert(kBoundBuiltinTextureCount <= kBuiltinTextureCount);
    for (int32_t property = 0; property < kBoundBuiltinTextureCount; ++property)
    {
        device.SetBuiltinParamsChanged();
        static_assert(sizeof(BuiltinTextureSlot) == sizeof(TexEnvData));
        BuiltinTextureSlot& stored = device.GetBuiltinTextureSlot(property);
        TexEnvData slot;
        // The device's slot and TexEnvData are different types of equal size, so the slot is
        // copied out, changed and copied back instead of being accessed through a cast.
        std::memcpy(&slot, &stored, sizeof(slot));
        const Texture* texture = bound[property];
        slot.SetTexture(IDOf(texture), texture != nullptr ? texture->GetDimension() : kTexDimNone, 0,
                        FastPropertyName{kFirstBuiltinTextureName + property});
        std::memcpy(&stored, &slot, sizeof(slot));
    }
}
void FillDefaultTexEnvs()
{
    // Copies the current default IDs into the slots, so it must run again whenever those IDs
    // change, as clean-up does after emptying them.
    FastPropertyName slotName;
    slotName.Init("default TexEnvs");
    for (int32_t dimension = 0; dimension < builtintex::kDefaultTexEnvCount; ++dimension)
        builtintex::GetDefaultTexEnv(dimension)->SetTexture(builtintex::GetDefaultTextureID(dimension), dimension, 0,
                                                            slotName);
}

// Engine clean-up destroys every object, these among them: the getters then
// answer null, the defaults name no texture, and the next initialisation
// makes them anew.
void ForgetBuiltinTextures()
{
    // The callback stays registered after its first run, so it can fire again when no textures
    // have been made since.
    if (!s_Initialized)
        return;
    s_Textures = BuiltinTextureSet();
    s_Initialized = false;
    for (int32_t dimension = 0; dimension < builtintex::kDefaultTexEnvCount; ++dimension)
        builtintex::SetDefaultTextureID(dimension, TextureID());
    FillDefaultTexEnvs();
    SetBuiltinWhiteTexture(TextureID());
}
} // namespace

namespace builtintex
{
void InitializeBuiltinTextures()
{
    GfxDevice* device = GetUncheckedGfxDevice();
    if (s_Initialized || device == nullptr)
        return;
    s_Initialized = true;
    CallbackArray<>& destroyed = EngineCallbacks::Get().afterDestroyAllObjects;
    // A repeated initialisation finds the callback still registered from the first one and must
    // not add it twice.
    if (!destroyed.IsRegistered(&ForgetBuiltinTextures))
        destroyed.Register(&ForgetBuiltinTextures);
    const GraphicsCaps& caps = GetGraphicsCaps();
    BuiltinTextureSet& t = s_Textures;

    t.normalMap = CreateTexture2D("CorvaNormalMap", 4, 4, SolidColor<127, 127, 255, 127>, 0);
    t.white = CreateTexture2D("CorvaWhite", 4, 4, SolidColor<255, 255, 255, 255>, 1);
    t.black = CreateTexture2D("CorvaBlack", 4, 4, SolidColor<0, 0, 0, 0>, 1);
    t.randomRotation = CreateTexture2D("CorvaRandomRotation", 16, 16, RandomRotation, 0);
    t.red = CreateTexture2D("CorvaRed", 4, 4, SolidColor<255, 0, 0, 0>, 1, true);
    t.grey = CreateTexture2D("CorvaGrey", 4, 4, SolidColor<127, 127, 127, 127>, 1);
    t.grayscaleRamp = CreateTexture2D("CorvaGrayscaleRamp", 256, 2, GrayscaleRamp, 0);
    SetClamp(*t.grayscaleRamp);
    t.halo = CreateTexture2D<uint8_t>("CorvaHalo", 64, 64, kTexFormatAlpha8, Halo, 0, false);
    SetClamp(*t.halo);
    t.attenuation = CreateScalarTexture2D("CorvaAttenuation", 1024, 1, Attenuation16, Attenuation8);
    t.blackCube = CreateCubemap("CorvaBlackCube", ColorRGBA32{0, 0, 0, 0});

    t.default2D = CreateTexture2D("CorvaDefault2D", 16, 16, SolidColor<128, 128, 128, 128>, 1);
    SetDefaultTextureID(kTexDim2D, t.default2D->GetTextureID());
    // When the device lacks a dimension, the member stays null and no default ID is set for it;
    // the same goes for the two array kinds below.
    if (caps.has3DTextures)
    {
        t.default3D = CreateDefault3D();
        SetDefaultTextureID(kTexDim3D, t.default3D->GetTextureID());
    }
    if ((caps.shaderCaps & kShaderCaps2DArray) != 0)
    {
        t.default2DArray = CreateDefault2DArray();
        SetDefaultTextureID(kTexDim2DArray, t.default2DArray->GetTextureID());
    }
    if ((caps.shaderCaps & kShaderCapsCubeArray) != 0)
    {
        t.defaultCubeArray = CreateDefaultCubeArray();
        SetDefaultTextureID(kTexDimCubeArray, t.defaultCubeArray->GetTextureID());
    }
    t.defaultCube = CreateCubemap("CorvaDefaultCube", kDefaultGrey);
    SetDefaultTextureID(kTexDimCUBE, t.defaultCube->GetTextureID());

    // Entry 1 (any) is still empty here, so slot 1 holds no texture.
    FillDefaultTexEnvs();

    CreateDitherMasks(caps.has3DTextures);
    t.nhxRoughness = CreateScalarTexture2D("CorvaNHxRoughness", 256, 64, NHxRoughness16, NHxRoughness8);
    // Set after the slots are filled: lookups by ID then find the 2D default for any dimension,
    // while the slot itself stays empty.
    SetDefaultTextureID(kTexDimAny, GetDefaultTextureID(kTexDim2D));

    // Comes after all creation because the binding table reads the pointers once; a texture made
    // later would not be bound.
    BindBuiltinTextureProperties(*device);
    SetBuiltinWhiteTexture(t.white->GetTextureID());
}

bool AreBuiltinTexturesInitialized()
{
    return s_Initialized;
}

Texture2D* GetWhiteTexture()
{
    return s_Textures.white;
}

Texture2D* GetBlackTexture()
{
    return s_Textures.black;
}

Texture2D* GetAttenuationTexture()
{
    return s_Textures.attenuation;
}

Texture2D* GetHaloTexture()
{
    return s_Textures.halo;
}

Cubemap* GetBlackCubeTexture()
{
    return s_Textures.blackCube;
}

TextureID GetBlackTextureID()
{
    return IDOf(s_Textures.black);
}

TextureID GetBlackCubeTextureID()
{
    return IDOf(s_Textures.blackCube);
}

// The new texture is not entered in the static set, so clean-up does not clear the caller's
// pointer to it. The wrap mode is left alone, unlike for the halo and attenuation textures.
Texture2D* CreateAlpha8Texture(const char* name, int32_t width, int32_t height, TexelFunction fill)
{
    return CreateTexture2D<uint8_t>(name, width, height, kTexFormatAlpha8, fill, 0, false);
}
} // namespace builtintex
