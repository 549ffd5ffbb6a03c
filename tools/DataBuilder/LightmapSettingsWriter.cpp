/*
 * Builds named byte images of LightmapSettings objects: one with its defaults, one filled with
 * consistent lightmap data and one whose indices point outside their arrays.
 * BuildLightmapSettingsSeeds creates each object, lets FillMapped change it where needed, and has
 * WriteLightmapSettingsSeed serialize it in both byte orders.
 */
#include "tools/DataBuilder/LightmapSettingsWriter.h"

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Serialization/BinaryStreamWriter.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBuilder.h"
#include "tools/DataBuilder/SerializedFileWriter.h"

namespace
{
std::vector<uint8_t> WriteLightmapSettingsSeed(LightmapSettings& settings, bool bigEndian)
{
    // The inner scope finishes the writers before the bytes are copied; CompleteWriting must run
    // first so that no cached output is missing.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    {
        MemoryCacheWriter cacher(bytes);
        BinaryStreamWriter writer(kNoTransferOptions);
        writer.GetCacheWriter().Begin(cacher);
        settings.VirtualTransfer(writer);
        writer.GetCacheWriter().CompleteWriting();
    }
    std::vector<uint8_t> out(bytes.begin(), bytes.end());
    if (bigEndian)
    {
        // The swap needs the layout of the data, so a type tree is built from the same object with
        // the same transfer options as the bytes.
        TypeTree tree;
        TypeTreeBuilder builder(tree, kNoTransferOptions);
        settings.VirtualTransfer(builder);
        SwapObjectDataByteOrder(tree, out);
    }
    return out;
}

// The second half is the complement of the first, so different values give different hashes and
// even 0 does not give an all-zero one.
Hash128 SeedHash(uint64_t value)
{
    return Hash128(value, ~value);
}

// Three lightmaps (references by fixed instance IDs, never resolved here),
// non-directional, without shadowmask, realtime GI off; two systems of the
// three renderers, each system in the one atlas, a terrain of 1 x 2 chunks
// over both systems. With outOfRange the records point past every array.
void FillMapped(LightmapSettings& settings, bool outOfRange)
{
    for (int32_t i = 0; i < 3; ++i)
    {
        LightmapData& data = settings.GetLightmaps().emplace_back();
        // The lightmap IDs are 2001, 2003 and 2005; the directional ones are 2002, 0 and 2006, so
        // the middle entry has no directional map.
        data.m_Lightmap = PPtr<Texture2D>(2001 + 2 * i);
        data.m_DirLightmap = PPtr<Texture2D>(i == 1 ? 0 : 2002 + 2 * i);
    }
    settings.SetLightmapsMode(0);
    settings.SetUseShadowmask(false);
    GISettings& gi = settings.GetGISettings();
    gi.m_EnableRealtimeLightmaps = false;
    gi.m_EnvironmentLightingMode = 1;
    gi.m_BounceScale = 1.5f;

    EnlightenSceneMapping& mapping = settings.GetEnlightenSceneMapping();
    for (int32_t i = 0; i < 3; ++i)
    {
        EnlightenRendererInformation& renderer = mapping.GetRenderers().emplace_back();
        renderer.renderer = PPtr<Object>(3001 + i);
        renderer.dynamicLightmapSTInSystem = Vector4f(0.5f, 0.5f, 0.5f * float(i % 2), 0.0f);
        // In range, the renderers belong to systems 0, 1 and 1. Out of range they name 7, 8 and 9,
        // although only two systems exist.
        renderer.systemId = outOfRange ? 7 + i : (i == 0 ? 0 : 1);
        renderer.instanceHash = SeedHash(40 + uint64_t(i));
    }
    for (int32_t i = 0; i < 2; ++i)
    {
        EnlightenSystemInformation& system = mapping.GetSystems().emplace_back();
        // System 0 covers renderer 0, and system 1 covers renderers 1 and 2, matching the system
        // IDs above. Out of range, start plus size also wraps in 32 bits: 50 + 0xFFFFFFFF gives
        // 49.
        system.rendererIndex = outOfRange ? 50u + uint32_t(i) : uint32_t(i == 0 ? 0 : 1);
        system.rendererSize = outOfRange ? 0xFFFFFFFFu : uint32_t(i == 0 ? 1 : 2);
        system.atlasIndex = outOfRange ? -3 : 0;
        system.atlasOffsetX = 16 * i;
        system.inputSystemHash = SeedHash(10 + uint64_t(i));
        system.radiositySystemHash = SeedHash(20 + uint64_t(i));
    }
    mapping.GetProbesets().push_back(SeedHash(30));
    mapping.GetProbesets().push_back(SeedHash(31));
    EnlightenSystemAtlasInformation& atlas = mapping.GetSystemAtlases().emplace_back();
    atlas.atlasSize = 64;
    atlas.atlasHash = SeedHash(50);
    atlas.firstSystemId = outOfRange ? 12 : 0;
    EnlightenTerrainChunksInformation& terrain = mapping.GetTerrainChunks().emplace_back();
    // The 1 x 2 chunks starting at system 0 take in systems 0 and 1. The other variant starts at
    // 100 and has a negative chunk count.
    terrain.firstSystemId = outOfRange ? 100 : 0;
    terrain.numChunksInX = 1;
    terrain.numChunksInY = outOfRange ? -2 : 2;
}
} // namespace

// Returns six entries, each name in plain form followed by its "-big-endian" form, such as
// "mapped" and "mapped-big-endian".
std::vector<std::pair<std::string, std::vector<uint8_t>>> BuildLightmapSettingsSeeds()
{
    std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
    for (const char* name : {"scene-defaults", "mapped", "mapped-out-of-range"})
    {
        LightmapSettings* settings = static_cast<LightmapSettings*>(
            CreateObjectFromType(&TypeRecords::LightmapSettings, 0, kMemBaseObject, kCreateObjectDefault));
        // Sets the defaults first, so fields that FillMapped leaves alone have defined values in
        // every image.
        settings->Reset();
        const std::string seed = name;
        if (seed != "scene-defaults")
            FillMapped(*settings, seed == "mapped-out-of-range");
        for (bool bigEndian : {false, true})
            out.emplace_back(seed + (bigEndian ? "-big-endian" : ""), WriteLightmapSettingsSeed(*settings, bigEndian));
        DestroySingleObject(settings);
    }
    return out;
}
