/*
 * Checks the textures that receive the output of the lighting systems: how they are created, how
 * systems share them through an atlas, and how the kit gets a pointer into them. The fixture
 * describes atlases and systems in LightmapSettings; acquiring an output for a system hash looks
 * up that placement, creates or reuses the atlas's texture set, adds a reference and returns the
 * address of the system's rectangle. A set can be released once its references are gone. The tests
 * therefore follow placement, acquisition, writing and release, and compare addresses and bytes in
 * the CPU image.
 */
#include "Runtime/GI/GISystemTextures.h"

#include "Platform/GIKit/GeoRGBXTexture.h"
#include "Runtime/GI/Enlighten/CorvaGPUTexture.h"
#include "Runtime/GI/Enlighten/GIDataStreams.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "Runtime/VirtualFileSystem/FileEntry.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/MemoryFileSystem.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tools/DataBuilder/GIDataWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Starts with RGB9e5 support switched on, whatever the machine offers, and restores the original
// capability at the end, since the caps are global to the process.
class GISystemTextures : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Settings = NewTestObject<LightmapSettings>();
        SetGameManager(kManagerLightmapSettings, m_Settings);
        m_HadRGB9e5 = GetGraphicsCaps().supportsTextureFormat[kTexFormatRGB9e5Float];
        SetRGB9e5(true);
    }
    void TearDown() override
    {
        for (auto& entry : m_Sets)
        {
            // Tests may end with references still held, and a set in use refuses to be released,
            // so the count is forced to 0 first.
            entry.second->referenceCount.store(0);
            ReleaseAtlasTextureSet(entry.second);
        }
        SetRGB9e5(m_HadRGB9e5);
        SetGameManager(kManagerLightmapSettings, nullptr);
        DestroySingleObject(m_Settings);
    }

    // Changes the capability and then raises the event, so that whatever derives its format choice
    // from the caps on that event sees the new value.
    static void SetRGB9e5(bool supported)
    {
        GetGraphicsCaps().supportsTextureFormat[kTexFormatRGB9e5Float] = supported;
        EngineCallbacks::Get().graphicsCapabilitiesKnown.Invoke();
    }

    // An atlas of the size and a system at the origin in it.
    Hash128 Place(int32_t atlasSize, const Hash128& atlasHash, int32_t x, int32_t y, uint64_t id)
    {
        // Atlases are matched by hash: a second call with the same hash adds its system to the
        // existing atlas and ignores the size it was given.
        EnlightenSceneMapping& mapping = m_Settings->GetEnlightenSceneMapping();
        int32_t atlasIndex = -1;
        for (size_t i = 0; i < mapping.GetSystemAtlases().size(); ++i)
            if (mapping.GetSystemAtlases()[i].atlasHash == atlasHash)
                atlasIndex = int32_t(i);
        if (atlasIndex < 0)
        {
            EnlightenSystemAtlasInformation atlas;
            atlas.atlasSize = atlasSize;
            atlas.atlasHash = atlasHash;
            mapping.GetSystemAtlases().push_back(atlas);
            atlasIndex = int32_t(mapping.GetSystemAtlases().size() - 1);
        }
        EnlightenSystemInformation system;
        system.atlasIndex = atlasIndex;
        system.atlasOffsetX = x;
        system.atlasOffsetY = y;
        // The id makes the system hash unique, so ids must not repeat within a test, or a lookup
        // by hash would be ambiguous.
        system.inputSystemHash = Hash128(id, 0x5151);
        mapping.GetSystems().push_back(system);
        return system.inputSystemHash;
    }

    LightmapSettings* m_Settings = nullptr;
    AtlasTextureSetMap m_Sets;
    LogCapture m_Log;
    bool m_HadRGB9e5 = false;
};

// Resolves an instance ID to its texture and yields null once the texture has been destroyed,
// which is how the tests see that a release took effect.
Texture2D* GITextureOf(int32_t id)
{
    return static_cast<Texture2D*>(PPtr<Texture2D>(id));
}

// Runs through the texture kinds. Kind 3 appears twice because its format depends on RGB9e5
// support. Kind 8 is the one without its own handling: it still yields an RGBA32 texture, but with
// no name suffix and with a logged message.
TEST_F(GISystemTextures, KindsMakeTheirTextures)
{
    const struct
    {
        int32_t kind;
        bool rgb9e5;
        const char* suffix;
        TextureFormat format;
        int32_t usage;
        int32_t colorSpace;
        int32_t filter; // -1: left as made
        bool message;
    } cases[] = {
        {0, true, " Charting", kTexFormatRGBA32, 0, 1, kTexFilterNearest, false},
        {1, true, " Albedo", kTexFormatRGBA32, 0, 1, kTexFilterNearest, false},
        {2, true, " Emissive RGBM", kTexFormatRGBA32, 2, 0, kTexFilterNearest, false},
        {3, true, " Irradiance RGB9e5", kTexFormatRGB9e5Float, 0, 0, -1, false},
        {3, false, " Irradiance RGBM", kTexFormatRGBA32, 2, 0, -1, false},
        {4, true, " Directionality RGBM", kTexFormatRGBA32, 2, 0, -1, false},
        {5, true, " Baked", kTexFormatRGBA32, 2, 1, -1, false},
        {6, true, " Baked Dir", kTexFormatRGBA32, 0, 1, -1, false},
        {7, true, " Input Workspace", kTexFormatRGBA32, 0, 1, kTexFilterNearest, false},
        {8, true, "", kTexFormatRGBA32, 2, 1, -1, true},
        {9, true, " Baked Albedo", kTexFormatARGB32, 0, 1, kTexFilterNearest, false},
        {10, true, " Baked Emissive", kTexFormatARGB32, 0, 1, kTexFilterNearest, false},
        {11, true, " Baked Charting", kTexFormatRGBA32, 0, 1, kTexFilterNearest, false},
        {12, true, " Baked Texel Validity", kTexFormatRGBA32, 0, 1, kTexFilterNearest, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.kind);
        SetRGB9e5(c.rgb9e5);
        // Emptied per case, so that the message from kind 8 is not counted again for the kinds
        // after it.
        m_Log.lines.clear();
        Texture2D* texture = BuildSystemTexture(256, 128, c.kind);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(std::string(texture->GetName()), std::string("Corva GI (256x128)") + c.suffix);
        EXPECT_EQ(texture->GetTextureFormat(), c.format);
        EXPECT_EQ(texture->GetLightmapFormat(), c.usage);
        EXPECT_EQ(texture->GetStoredColorSpace(), c.colorSpace);
        EXPECT_EQ(texture->GetHideFlags(), 61u);
        EXPECT_EQ(texture->GetSettings().m_WrapU, kTexWrapClamp);
        EXPECT_EQ(texture->GetSettings().m_WrapW, kTexWrapClamp);
        if (c.filter >= 0)
        {
            EXPECT_EQ(texture->GetSettings().m_FilterMode, c.filter);
        }
        EXPECT_EQ(m_Log.Count("Explicitly handle all the GI texture types in BuildSystemTexture."),
                  c.message ? 1u : 0u);
        const SharedTextureData* data = texture->GetTextureData();
        ASSERT_NE(data, nullptr);
        const uint8_t* pixels = const_cast<SharedTextureData*>(data)->GetDataPtr();
        // A new texture must be black all over, since a system may be shown before anything has
        // been written to it.
        EXPECT_TRUE(std::all_of(pixels, pixels + data->GetImageSize(), [](uint8_t b) { return b == 0; }));
        DestroySingleObject(texture);
    }
}

// Output 0 switches between the packed float format and RGBA32 with the capability, while outputs
// 1 and 2 stay RGBA32 even when RGB9e5 is supported.
TEST_F(GISystemTextures, IrradianceFormatFollowsTheCapabilities)
{
    SetRGB9e5(false);
    EXPECT_EQ(GetGIOutputTextureFormat(0), kTexFormatRGBA32);
    SetRGB9e5(true);
    EXPECT_EQ(GetGIOutputTextureFormat(0), kTexFormatRGB9e5Float);
    EXPECT_EQ(GetGIOutputTextureFormat(1), kTexFormatRGBA32);
    EXPECT_EQ(GetGIOutputTextureFormat(2), kTexFormatRGBA32);
}

// Two systems placed in one atlas must get addresses inside the same images, and the set must live
// until the references of both are gone.
TEST_F(GISystemTextures, SystemsOfOneAtlasShareOneSet)
{
    const Hash128 atlas(0xa71a5, 1);
    const Hash128 first = Place(256, atlas, 0, 0, 1);
    const Hash128 second = Place(256, atlas, 64, 32, 2);
    const Hash128 unplaced(99, 99);

    GISystemAtlasBinding a, b, none;
    uint8_t* a0 = AcquireSystemOutputTexture(m_Sets, first, 64, 64, nullptr, a, 0);
    uint8_t* a1 = AcquireSystemOutputTexture(m_Sets, first, 64, 64, nullptr, a, 1);
    uint8_t* b0 = AcquireSystemOutputTexture(m_Sets, second, 32, 32, nullptr, b, 0);
    uint8_t* b1 = AcquireSystemOutputTexture(m_Sets, second, 32, 32, nullptr, b, 1);
    ASSERT_TRUE(a0 && a1 && b0 && b1);
    ASSERT_EQ(m_Sets.size(), 1u);
    AtlasTextureSet* set = m_Sets.begin()->second;
    EXPECT_EQ(a.atlasSet, set);
    EXPECT_EQ(b.atlasSet, set);
    // One reference is taken per acquired output and not per system: two systems with two outputs
    // make 4.
    EXPECT_EQ(set->referenceCount.load(), 4);
    // 256 texels of 4 bytes a row in either output's format.
    EXPECT_EQ(GetSystemOutputRowBytes(first, 0), 1024);
    EXPECT_EQ(GetSystemOutputRowBytes(second, 1), 1024);
    EXPECT_EQ(GetSystemOutputRowBytes(unplaced, 0), 0);
    // The second system sits at (64, 32), so its address lies 32 rows of 1024 bytes plus 64 texels
    // of 4 bytes further on, 33024 bytes in all. The first sits at the origin and gets the first
    // byte of the image.
    EXPECT_EQ(b0 - a0, 32 * 1024 + 64 * 4);
    EXPECT_EQ(b1 - a1, 32 * 1024 + 64 * 4);
    Texture2D* irradiance = GITextureOf(set->textures[0]);
    ASSERT_NE(irradiance, nullptr);
    EXPECT_EQ(irradiance->GetTextureFormat(), kTexFormatRGB9e5Float);
    EXPECT_EQ(irradiance->GetDataWidth(), 256);
    EXPECT_EQ(a0, irradiance->GetTextureData()->GetDataPtr());
    // Acquiring marks the texture for upload but not as written, because the caller has only
    // received the memory so far. Slot 2 is marked too, although no RGBX texture was passed.
    EXPECT_EQ(set->needsUpload[0].load(), 1);
    EXPECT_EQ(set->contentWritten[0].load(), 0);
    EXPECT_EQ(set->needsUpload[2].load(), 1);

    // No placement: no memory and no set.
    none.atlasSet = set;
    EXPECT_EQ(AcquireSystemOutputTexture(m_Sets, unplaced, 8, 8, nullptr, none, 0), nullptr);
    EXPECT_EQ(none.atlasSet, nullptr);

    // In use: refused with the message; both systems gone: released.
    EXPECT_FALSE(ReleaseAtlasTextureSet(set));
    EXPECT_EQ(m_Log.Count("Attempting to release atlas texture that is in use. Cannot release texture."), 1u);
    EXPECT_NE(GITextureOf(set->textures[0]), nullptr);
    // The IDs are copied while the set is still held, because they are needed after its release.
    const int32_t ids[3] = {set->textures[0], set->textures[1], set->textures[2]};
    for (int i = 0; i < 4; ++i)
        set->RemoveReference();
    EXPECT_TRUE(ReleaseAtlasTextureSet(set));
    // The map still has the entry of the released set; without this, TearDown would touch and
    // release it a second time.
    m_Sets.clear();
    for (int32_t id : ids)
        EXPECT_EQ(GITextureOf(id), nullptr);
}

// Rectangles that leave the atlas would have the kit write past the image:
// refused, logged, no reference taken.
TEST_F(GISystemTextures, RectanglesOutsideTheAtlasAreRefused)
{
    const Hash128 atlas(0xa71a5, 2);
    // The atlas is 128 wide and high. 64 + 64 = 128 and 127 + 1 = 128 just fit, while 65 + 64 and
    // 100 + 29 reach 129 and do not. A negative offset and an empty width are refused as well.
    const struct
    {
        int32_t x, y, width, height;
        bool fits;
    } cases[] = {
        {0, 0, 128, 128, true}, {64, 64, 64, 64, true}, {65, 0, 64, 8, false},  {0, 100, 8, 29, false},
        {-1, 0, 8, 8, false},   {0, 0, 0, 8, false},    {127, 127, 1, 1, true},
    };
    uint64_t id = 10;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.width << "x" << c.height);
        m_Log.lines.clear();
        const Hash128 system = Place(128, atlas, c.x, c.y, id++);
        GISystemAtlasBinding binding;
        // Before the first successful case there may be no set yet, which counts as zero
        // references. Comparing the difference keeps the cases independent of the references that
        // earlier ones left behind.
        const int32_t before = m_Sets.empty() ? 0 : m_Sets.begin()->second->referenceCount.load();
        uint8_t* texels = AcquireSystemOutputTexture(m_Sets, system, c.width, c.height, nullptr, binding, 0);
        EXPECT_EQ(texels != nullptr, c.fits);
        EXPECT_EQ(binding.atlasSet != nullptr, c.fits);
        EXPECT_EQ(m_Log.Count("does not fit its 128x128 atlas"), c.fits ? 0u : 1u) << m_Log.Text();
        const int32_t after = m_Sets.empty() ? 0 : m_Sets.begin()->second->referenceCount.load();
        EXPECT_EQ(after - before, c.fits ? 1 : 0);
    }
}

// Slot 2 takes the system's RGBX texels at its origin, clipped to the atlas.
TEST_F(GISystemTextures, RGBXTextureFillsSlotTwo)
{
    const Hash128 atlas(0xa71a5, 3);
    const Hash128 system = Place(8, atlas, 6, 5, 30);
    CreateFileSystem();
    GetFileSystem()->Mount(GetFileSystem()->GetMemoryHandler());
    std::vector<uint32_t> texels;
    // Steps the lowest byte from 0x01 to 0xf1 without a carry, so the 16 texels all differ in red
    // while green stays 2 and blue 3. A wrong row or column therefore shows in red.
    for (uint32_t i = 0; i < 4 * 4; ++i)
        texels.push_back(0x00030201u + i * 0x10);
    const std::vector<uint8_t> bytes = gidata::WriteRGBXTexture(4, 4, texels);
    {
        // The block closes the file before it is opened again for reading.
        FileAccessor file;
        ASSERT_TRUE(file.Open("mem:/rgbx", kFilePermissionWrite, 0));
        uint64_t written = 0;
        file.Write(bytes.size(), bytes.data(), &written);
    }
    Geo::GeoRGBXTexture* rgbx = Geo::GeoRGBXTexture::Create();
    {
        FileAccessor file;
        ASSERT_TRUE(file.Open("mem:/rgbx", kFilePermissionRead, 0));
        // The stream reads through the accessor, so the load has to finish inside this block.
        CorvaGeoStream stream(file);
        ASSERT_TRUE(rgbx->Load(stream));
    }
    GetFileSystem()->Unmount(GetFileSystem()->GetMemoryHandler());
    DestroyFileSystem();

    GISystemAtlasBinding binding;
    // The requested rectangle of 2 by 3 at (6, 5) ends exactly at the edge of the 8 by 8 atlas,
    // but the RGBX texture is 4 by 4 and would run past it.
    ASSERT_NE(AcquireSystemOutputTexture(m_Sets, system, 2, 3, rgbx, binding, 1), nullptr);
    // Can be released at once, because the call has already copied its texels into slot 2.
    rgbx->Release();
    AtlasTextureSet* set = binding.atlasSet;
    EXPECT_EQ(set->contentWritten[2].load(), 1);
    const uint8_t* slot = GITextureOf(set->textures[2])->GetTextureData()->GetDataPtr();
    for (int32_t y = 0; y < 8; ++y)
    {
        for (int32_t x = 0; x < 8; ++x)
        {
            const uint8_t* texel = slot + (y * 8 + x) * 4;
            const bool inside = x >= 6 && y >= 5; // clipped to 2 × 3 of the 4 × 4
            SCOPED_TRACE(testing::Message() << x << "," << y);
            if (!inside)
            {
                EXPECT_EQ(texel[0] | texel[1] | texel[2] | texel[3], 0);
                continue;
            }
            // The source keeps its own row length of 4. Atlas texel (7, 6) is source texel (1, 1),
            // index 5, with the value 0x00030251. The top byte of the source is 0, yet alpha must
            // come out as 255.
            const uint32_t source = texels[size_t((y - 5) * 4 + (x - 6))];
            EXPECT_EQ(texel[0], source & 0xff);
            EXPECT_EQ(texel[1], (source >> 8) & 0xff);
            EXPECT_EQ(texel[2], (source >> 16) & 0xff);
            EXPECT_EQ(texel[3], 255);
        }
    }
}

// Wraps an acquired rectangle in the updater the kit writes through, checks that such writes stay
// inside the rectangle, and checks who frees the wrapper objects.
TEST_F(GISystemTextures, GpuTextureUpdaterPointsAtTheRectangle)
{
    const Hash128 atlas(0xa71a5, 4);
    const Hash128 system = Place(64, atlas, 8, 4, 40);
    GISystemAtlasBinding binding;
    uint8_t* texels = AcquireSystemOutputTexture(m_Sets, system, 16, 16, nullptr, binding, 0);
    ASSERT_NE(texels, nullptr);
    Geo::AnsiAllocator counted;
    // Installed after the acquisition, so that the live count covers the updater and the texture
    // alone, which makes 2.
    Geo::SetMemoryAllocator(&counted);
    CorvaGPUTextureUpdater* updater = CorvaGPUTextureUpdater::Create(
        Enlighten::kGpuTextureFormatRGB9E5, GetSystemOutputRowBytes(system, 0), 16, 16, texels, 1, 0);
    CorvaGPUTexture* texture = CorvaGPUTexture::Create(updater);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(counted.GetLiveAllocations(), 2);
    Enlighten::IGpuTextureUpdater* kitView = texture->GetUpdater();
    EXPECT_TRUE(kitView->IsFormatCompatible(11));
    EXPECT_FALSE(kitView->IsFormatCompatible(3));
    // The stride is that of the whole atlas, 64 texels of 4 bytes, and not the 64 bytes that the
    // 16 texels of the rectangle take.
    EXPECT_EQ(kitView->GetRowBytes(), 256);
    // The kit writes row y at address + y × row bytes: inside the rectangle.
    for (int32_t y = 0; y < 16; ++y)
        std::memset(kitView->GetTexelAddress() + y * kitView->GetRowBytes(), 0xee, 16 * 4);
    const uint8_t* image = GITextureOf(binding.atlasSet->textures[0])->GetTextureData()->GetDataPtr();
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x)
        {
            // The rectangle at (8, 4) covers columns 8 to 23 and rows 4 to 19. A stride or offset
            // error would leave marks outside it or gaps inside.
            const bool inside = x >= 8 && x < 24 && y >= 4 && y < 20;
            ASSERT_EQ(image[(y * 64 + x) * 4], inside ? 0xee : 0) << x << "," << y;
        }
    // Releasing the texture releases its updater once.
    texture->Release();
    EXPECT_EQ(counted.GetLiveAllocations(), 0);
    EXPECT_EQ(CorvaGPUTexture::Create(nullptr), nullptr);
    CorvaGPUTextureUpdater* rgbm = CorvaGPUTextureUpdater::Create(3, 256, 16, 16, texels, 0, 1);
    EXPECT_TRUE(rgbm->IsFormatCompatible(3));
    EXPECT_FALSE(rgbm->IsFormatCompatible(11));
    // This updater was not handed to a texture, so it is released directly.
    rgbm->Release();
    EXPECT_EQ(counted.GetLiveAllocations(), 0);
    // The counting allocator is a local variable and must be uninstalled before it goes out of
    // scope.
    Geo::SetMemoryAllocator(nullptr);
}
} // namespace
