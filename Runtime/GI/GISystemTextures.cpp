/*
 * Makes the textures realtime GI writes into and gives each system the address of its own
 * rectangle in a shared atlas. AcquireSystemOutputTexture looks up the system's placement in the
 * lightmap settings, finds or creates the atlas set in the caller's map, builds missing textures
 * through BuildSystemTexture and stores the set in the system's binding. Sets hold textures by
 * instance ID and resolve them on use. ReleaseAtlasTextureSet destroys a set only when its
 * reference count is no longer positive.
 */
#include "Runtime/GI/GISystemTextures.h"

#include "Platform/GIKit/GeoRGBXTexture.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Graphics/Texture/TextureFormatRules.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
struct GITextureKindInfo
{
    int32_t kind;
    const char* suffix;
    TextureFormat format;
    int32_t usage;      // lightmap format: 2 RGBM
    int32_t colorSpace; // 1 sRGB, 0 linear
    bool point;
};

// Kind 3 is chosen by the device's capabilities (GIKindInfoOf).
const GITextureKindInfo kGITextureKinds[] = {
    {kGITextureCharting, " Charting", kTexFormatRGBA32, 0, 1, true},
    {kGITextureAlbedo, " Albedo", kTexFormatRGBA32, 0, 1, true},
    {kGITextureEmissive, " Emissive RGBM", kTexFormatRGBA32, 2, 0, true},
    {kGITextureDirectionality, " Directionality RGBM", kTexFormatRGBA32, 2, 0, false},
    {kGITextureBaked, " Baked", kTexFormatRGBA32, 2, 1, false},
    {kGITextureBakedDirectional, " Baked Dir", kTexFormatRGBA32, 0, 1, false},
    {kGITextureInputWorkspace, " Input Workspace", kTexFormatRGBA32, 0, 1, true},
    {kGITextureBakedAlbedo, " Baked Albedo", kTexFormatARGB32, 0, 1, true},
    {kGITextureBakedEmissive, " Baked Emissive", kTexFormatARGB32, 0, 1, true},
    {kGITextureBakedCharting, " Baked Charting", kTexFormatRGBA32, 0, 1, true},
    {kGITextureBakedTexelValidity, " Baked Texel Validity", kTexFormatRGBA32, 0, 1, true},
};

// Output formats; irradiance is fixed once the capabilities are known.
TextureFormat s_GIOutputFormats[3] = {kTexFormatRGB9e5Float, kTexFormatRGBA32, kTexFormatRGBA32};

// Tests the same capability as GIKindInfoOf, and the two must agree: GetSystemOutputRowBytes takes
// its stride from this array, while the texture is created in the format GIKindInfoOf returns.
void UpdateGIOutputFormats()
{
    s_GIOutputFormats[0] =
        GetGraphicsCaps().supportsTextureFormat[kTexFormatRGB9e5Float] ? kTexFormatRGB9e5Float : kTexFormatRGBA32;
}

void InitializeGIOutputFormats(void*)
{
    EngineCallbacks::Get().graphicsCapabilitiesKnown.Register(&UpdateGIOutputFormats);
}

void CleanupGIOutputFormats(void*)
{
    EngineCallbacks::Get().graphicsCapabilitiesKnown.Unregister(&UpdateGIOutputFormats);
}

RegisterRuntimeInitializeAndCleanup s_GIOutputFormatsRegistration(&InitializeGIOutputFormats, &CleanupGIOutputFormats);

// False leaves out untouched, so the caller must supply its own fallback. Irradiance is decided
// per call: with RGB9e5 support it gets that format and usage 0, otherwise RGBA32 with usage 2
// (RGBM).
bool GIKindInfoOf(int32_t kind, GITextureKindInfo& out)
{
    if (kind == kGITextureIrradiance)
    {
        const bool rgb9e5 = GetGraphicsCaps().supportsTextureFormat[kTexFormatRGB9e5Float];
        out = {kind,
               rgb9e5 ? " Irradiance RGB9e5" : " Irradiance RGBM",
               rgb9e5 ? kTexFormatRGB9e5Float : kTexFormatRGBA32,
               rgb9e5 ? 0 : 2,
               0,
               false};
        return true;
    }
    for (const GITextureKindInfo& info : kGITextureKinds)
    {
        if (info.kind == kind)
        {
            out = info;
            return true;
        }
    }
    return false;
}

Texture2D* GIOutputTextureOf(int32_t instanceID)
{
    return instanceID != 0 ? static_cast<Texture2D*>(PPtr<Texture2D>(instanceID)) : nullptr;
}
} // namespace

TextureFormat GetGIOutputTextureFormat(int32_t output)
{
    return output >= 0 && output < 3 ? s_GIOutputFormats[output] : kTexFormatRGBA32;
}

Texture2D* BuildSystemTexture(int32_t width, int32_t height, int32_t kind)
{
    GITextureKindInfo info;
    if (!GIKindInfoOf(kind, info))
    {
        LogReport(kLogModeError, "Explicitly handle all the GI texture types in BuildSystemTexture.");
        // An unknown kind still yields a texture, with the settings of the Baked row and no
        // suffix.
        info = {kind, "", kTexFormatRGBA32, 2, 1, false};
    }
    char name[128];
    std::snprintf(name, sizeof(name), "Corva GI (%dx%d)%s", width, height, info.suffix);

    Texture2D* texture = static_cast<Texture2D*>(
        CreateObjectFromType(Texture2D::GetTypeStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    texture->SetHideFlags(61);
    texture->InitTexture(width, height, info.format, 0, 1, -1, 0);
    texture->SetName(name);
    texture->SetLightmapFormat(info.usage);
    texture->SetWrapMode(kTexWrapClamp);
    texture->SetStoredColorSpace(info.colorSpace);
    // The pixels are made private before they are zeroed, so the memset cannot reach shared data.
    // The upload follows so that it carries the zeroes.
    texture->UnshareTextureData();
    if (SharedTextureData* data = texture->GetTextureData())
        std::memset(data->GetDataPtr(), 0, size_t(data->GetImageSize()));
    texture->UpdateImageDataDontTouchMipmap();
    if (info.point)
        texture->SetFilterMode(kTexFilterNearest);
    return texture;
}

// The system entry gives the rectangle's offsets, the atlas its size and hash. A system without an
// atlas returns null with system still set, so callers test the return value.
static const EnlightenSystemAtlasInformation* FindGISystemPlacement(const Hash128& systemHash,
                                                                    const EnlightenSystemInformation*& system)
{
    const LightmapSettings* settings = GetLightmapSettings();
    system = nullptr;
    if (settings == nullptr)
        return nullptr;
    const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    system = mapping.FindSystem(systemHash);
    return system != nullptr ? mapping.GetSystemAtlas(system) : nullptr;
}

int32_t GetSystemOutputRowBytes(const Hash128& systemHash, int32_t output)
{
    const EnlightenSystemInformation* system = nullptr;
    const EnlightenSystemAtlasInformation* atlas = FindGISystemPlacement(systemHash, system);
    if (atlas == nullptr)
        return 0;
    // The stride covers the whole atlas width, because consecutive rows of one system lie a full
    // atlas row apart.
    return GetRowBytesFromWidthAndFormat(atlas->atlasSize, GetGIOutputTextureFormat(output));
}

// The RGBX texels into the RGBA32 slot at the origin, clipped to the atlas.
static void CopyGIRGBXIntoAtlas(const Geo::GeoRGBXTexture& rgbx, Texture2D& slot, int32_t atlasSize, int32_t x0,
                                int32_t y0)
{
    SharedTextureData* data = slot.GetTextureData();
    if (data == nullptr)
        return;
    // Only the right and bottom edges are clipped, so the origin must not be negative. In a 512
    // atlas with x0 = 508, a 16-texel-wide source copies 4 columns; an origin past the edge copies
    // nothing.
    const int32_t width = std::min(rgbx.GetWidth(), atlasSize - x0);
    const int32_t height = std::min(rgbx.GetHeight(), atlasSize - y0);
    const int32_t rowBytes = GetRowBytesFromWidthAndFormat(atlasSize, kTexFormatRGBA32);
    for (int32_t y = 0; y < height; ++y)
    {
        const uint8_t* from = rgbx.GetTexels() + size_t(y) * size_t(rgbx.GetWidth()) * 4;
        uint8_t* to = data->GetDataPtr() + size_t(y0 + y) * size_t(rowBytes) + size_t(x0) * 4;
        for (int32_t x = 0; x < width; ++x, from += 4, to += 4)
        {
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
            to[3] = 255;
        }
    }
}

// Placement and bounds are checked before the map is touched, so a refused system adds no entry
// and takes no reference. Each call that passes them counts one reference, whichever output it
// asks for.
uint8_t* AcquireSystemOutputTexture(AtlasTextureSetMap& sets, const Hash128& systemHash, int32_t width, int32_t height,
                                    const Geo::GeoRGBXTexture* rgbx, GISystemAtlasBinding& system, int32_t output)
{
    const EnlightenSystemInformation* placement = nullptr;
    const EnlightenSystemAtlasInformation* atlas = FindGISystemPlacement(systemHash, placement);
    if (atlas == nullptr || output < 0 || output > 1)
    {
        system.atlasSet = nullptr;
        return nullptr;
    }
    const int32_t size = atlas->atlasSize;
    // The 64-bit origins keep x0 + width from overflowing in the bounds test. In a 512 atlas, x0 =
    // 496 with width 16 ends at 512 and fits; x0 = 500 ends at 516 and is refused.
    const int64_t x0 = placement->atlasOffsetX;
    const int64_t y0 = placement->atlasOffsetY;
    // The kit writes width × height texels from the address on: a rectangle
    // that leaves the atlas would write past the image.
    if (size <= 0 || width <= 0 || height <= 0 || x0 < 0 || y0 < 0 || x0 + width > size || y0 + height > size)
    {
        LogReportFormat(kLogModeError, 0,
                        "GI system %s (%dx%d at %lld, %lld) does not fit its %dx%d atlas; it gets no output.",
                        Hash128ToString(systemHash).c_str(), width, height, (long long)x0, (long long)y0, size, size);
        system.atlasSet = nullptr;
        return nullptr;
    }

    // Indexing the map inserts a null entry for a new hash, which is filled at once. A new set
    // already starts with a count of 1, so only an existing one is incremented.
    AtlasTextureSet*& slotInMap = sets[atlas->atlasHash];
    if (slotInMap == nullptr)
        slotInMap = CORVA_NEW(AtlasTextureSet, kMemGI)();
    else
        slotInMap->referenceCount.fetch_add(1, std::memory_order_acq_rel);
    AtlasTextureSet& set = *slotInMap;

    Texture2D* texture = GIOutputTextureOf(set.textures[output]);
    // Reached for a new set, whose IDs are 0, and for an ID that no longer resolves. The new
    // texture is all zero, so it needs an upload but has no content yet.
    if (texture == nullptr)
    {
        texture = BuildSystemTexture(size, size, output == 0 ? kGITextureIrradiance : kGITextureDirectionality);
        set.textures[output] = texture->GetInstanceID();
        set.needsUpload[output].store(1);
        set.contentWritten[output].store(0);
    }
    // Slot 2 is filled along with output 1, since the check above admits only outputs 0 and 1.
    if (output == 1)
    {
        Texture2D* slot2 = GIOutputTextureOf(set.textures[2]);
        if (slot2 == nullptr)
        {
            slot2 = BuildSystemTexture(size, size, kGITextureDirectionality);
            set.textures[2] = slot2->GetInstanceID();
        }
        if (rgbx != nullptr && rgbx->GetTexels() != nullptr)
        {
            slot2->UnshareTextureData();
            CopyGIRGBXIntoAtlas(*rgbx, *slot2, size, int32_t(x0), int32_t(y0));
        }
        set.needsUpload[2].store(1);
        set.contentWritten[2].store(1);
    }
    system.atlasSet = &set;
    texture->UnshareTextureData();
    SharedTextureData* data = texture->GetTextureData();
    if (data == nullptr)
        return nullptr;
    const TextureFormat format = texture->GetTextureFormat();
    // With 2048-byte rows and 4-byte texels, an origin of (16, 4) lies 4 * 2048 + 16 * 4 = 8256
    // bytes into the image.
    return data->GetDataPtr() + size_t(y0) * size_t(GetRowBytesFromWidthAndFormat(size, format)) +
           size_t(x0) * size_t(GetBytesFromTextureFormat(format));
}

bool ReleaseAtlasTextureSet(AtlasTextureSet* set)
{
    if (set == nullptr)
        return true;
    // RemoveReference only lowers the count and never frees. This acquire load pairs with its
    // decrement, so the writes of threads that let go are visible before the set is destroyed.
    if (set->referenceCount.load(std::memory_order_acquire) > 0)
    {
        LogReport(kLogModeError, "Attempting to release atlas texture that is in use. Cannot release texture.");
        return false;
    }
    for (int32_t id : set->textures)
    {
        if (Texture2D* texture = GIOutputTextureOf(id))
            DestroySingleObject(texture);
    }
    // No map is updated here: the map's owner must drop the entry too, or a later acquire for the
    // same atlas would use freed memory.
    CORVA_DELETE(set, kMemGI);
    return true;
}
