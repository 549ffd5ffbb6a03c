#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Serialization/BinaryStreamReader.h"
#include "Runtime/Serialization/BinaryStreamWriter.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBuilder.h"
#include "Runtime/Serialization/TypeTreeConvertingReader.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

// Outside bytes as stored lightmap settings, read through the binary, the
// swapped and the converting readers (under the current layout and under
// older versions of the settings, their GI settings and their lightmap
// records), then used: whatever the bytes, the settings read to a defined
// state with no list longer than the input could hold, every lookup of the
// scene mapping answers inside its arrays or its absent value, the
// lightmaps append to and are removed from active settings as one scene's,
// the mapping appends to itself as a second scene's and that scene's range
// is removed again, the shared data has a record per lightmap, and what the
// settings write reads back to the same bytes.
namespace lightmapsettingsfuzz
{
inline void Check(bool condition)
{
    if (!condition)
        std::abort();
}

inline LightmapSettings* NewSettings()
{
    LightmapSettings* settings = static_cast<LightmapSettings*>(
        CreateObjectFromType(&TypeRecords::LightmapSettings, 0, kMemBaseObject, kCreateObjectDefault));
    settings->Reset();
    return settings;
}

inline dynamic_array<uint8_t> Write(LightmapSettings& settings)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter cacher(bytes);
    BinaryStreamWriter writer(kNoTransferOptions);
    writer.GetCacheWriter().Begin(cacher);
    settings.VirtualTransfer(writer);
    writer.GetCacheWriter().CompleteWriting();
    return bytes;
}

template <class Reader> void Read(LightmapSettings& settings, const dynamic_array<uint8_t>& bytes)
{
    MemoryCacheReader cacher(const_cast<dynamic_array<uint8_t>&>(bytes));
    Reader reader(kNoTransferOptions, settings.GetInstanceID());
    reader.GetCacheReader().Begin(cacher, 0, bytes.size());
    settings.VirtualTransfer(reader);
    reader.GetCacheReader().End();
}

inline void ReadConverting(LightmapSettings& settings, const TypeTree& tree, const dynamic_array<uint8_t>& bytes,
                           TransferOptionFlags flags)
{
    MemoryCacheReader cacher(const_cast<dynamic_array<uint8_t>&>(bytes));
    TypeTreeConvertingReader reader;
    reader.SetupRead(tree.Root(), 0, bytes.size(), flags, settings.GetInstanceID()).Begin(cacher, 0, bytes.size());
    settings.VirtualTransfer(reader);
    reader.End();
}

// The current layout under other versions: of the settings (9 with
// "m_ShadowMaskMode" after the fields, 10 with the former "m_UseShadowMask"),
// of the GI settings and of the lightmap records.
struct OldLayout
{
    uint16_t version;
    uint16_t giVersion;
    uint16_t lightmapVersion;
    const char* extraField;
    const char* extraType;
    int32_t extraSize;
};

inline std::unique_ptr<TypeTree> SettingsTree(const OldLayout* old)
{
    auto tree = std::make_unique<TypeTree>();
    LightmapSettings* settings = NewSettings();
    TypeTreeBuilder builder(*tree, kNoTransferOptions);
    settings->VirtualTransfer(builder);
    DestroySingleObject(settings);
    if (old == nullptr)
        return tree;
    tree->GetNode(tree->Root()).m_Version = old->version;
    tree->GetNode(tree->Root().FindByPath("m_GISettings")).m_Version = old->giVersion;
    tree->GetNode(tree->Root().FindByPath("m_Lightmaps.Array.data")).m_Version = old->lightmapVersion;
    if (old->extraField != nullptr)
    {
        const TypeTreeCursor extra = tree->AddChildNode(tree->Root());
        tree->SetFieldName(extra, old->extraField);
        tree->SetTypeName(extra, old->extraType);
        tree->GetNode(extra).m_ByteSize = old->extraSize;
    }
    return tree;
}

// A record pointer from a lookup: null or one of the array's.
template <class T> void CheckInside(const T* found, const dynamic_array<T>& array)
{
    Check(found == nullptr || (found >= array.data() && found < array.data() + array.size()));
}

inline void RunLookups(const EnlightenSceneMapping& mapping)
{
    const dynamic_array<EnlightenRendererInformation>& renderers = mapping.GetRenderers();
    const dynamic_array<EnlightenSystemInformation>& systems = mapping.GetSystems();
    for (int32_t s = -1; s <= int32_t(systems.size()); ++s)
    {
        CheckInside(mapping.GetRendererOfSystem(s), renderers);
        (void)mapping.GetRendererCountOfSystem(s);
    }
    for (const EnlightenSystemInformation& system : systems)
    {
        const int32_t index = mapping.FindSystemIndex(system.inputSystemHash);
        Check(index >= 0 && size_t(index) < systems.size());
        CheckInside(mapping.FindSystem(system.inputSystemHash), systems);
        CheckInside(mapping.GetSystemAtlas(&system), mapping.GetSystemAtlases());
        CheckInside(mapping.FindSystemAtlas(system.inputSystemHash), mapping.GetSystemAtlases());
        int32_t x = 0, y = 0;
        (void)mapping.GetTerrainChunkCounts(system.inputSystemHash, x, y);
    }
    for (const EnlightenRendererInformation& renderer : renderers)
    {
        const int32_t id = renderer.renderer.GetInstanceID();
        const EnlightenRendererInformation* found = mapping.FindRenderer(id);
        Check(found != nullptr);
        CheckInside(found, renderers);
        (void)mapping.GetInputSystemHashOfRenderer(id);
        int32_t first = 0, x = 0, y = 0;
        (void)mapping.FindTerrainChunks(id, first, &x, &y);
        Vector4f scaleOffset;
        for (const EnlightenSystemInformation& system : systems)
            (void)mapping.GetTerrainChunkScaleOffset(id, system.inputSystemHash, scaleOffset);
    }
    dynamic_array<Hash128> hashes(kMemTempAlloc);
    mapping.GetRadiositySystemHashes(hashes);
    mapping.GetProbesetHashes(hashes);
}

inline void CheckDefined(LightmapSettings& settings, size_t inputSize)
{
    // The readers size no list past what the remaining input could hold.
    Check(settings.GetLightmaps().size() <= inputSize);
    const EnlightenSceneMapping& mapping = settings.GetEnlightenSceneMapping();
    Check(mapping.GetRenderers().size() <= inputSize);
    Check(mapping.GetSystems().size() <= inputSize);
    Check(mapping.GetProbesets().size() <= inputSize);
    Check(mapping.GetSystemAtlases().size() <= inputSize);
    Check(mapping.GetTerrainChunks().size() <= inputSize);
    RunLookups(mapping);
    (void)settings.GetLightmapDecodeValues();
    (void)settings.HasLightProbes();
}

// The read lightmaps as scene 2's of active settings that hold them as
// scene 1's already, then scene 2's removed; the mapping likewise.
inline void AppendAndRemove(LightmapSettings& settings)
{
    const dynamic_array<LightmapData>& lightmaps = settings.GetLightmaps();
    LightmapSettings* active = NewSettings();
    Check(active->AppendLightmaps(1, lightmaps) && active->AppendLightmaps(2, lightmaps));
    Check(active->GetLightmaps().size() == 2 * lightmaps.size());
    Check(active->RemoveSceneLightmaps(2) == std::nullopt);
    Check(active->GetLightmaps().size() == lightmaps.size());
    Check(active->AppendLightmaps(2, lightmaps));
    const auto removed = active->RemoveSceneLightmaps(1);
    Check(lightmaps.empty() || (removed && removed->first == int32_t(lightmaps.size()) &&
                                removed->second == int32_t(lightmaps.size())));
    Check(active->GetLightmaps().size() == lightmaps.size());

    const EnlightenSceneMapping& read = settings.GetEnlightenSceneMapping();
    EnlightenSceneMapping& mapping = active->GetEnlightenSceneMapping();
    mapping = read;
    mapping.ResetSceneRanges(1);
    if (!read.GetSystems().empty())
    {
        mapping.AppendSceneMapping(2, read);
        Check(mapping.GetSystems().size() == 2 * read.GetSystems().size());
        RunLookups(mapping);
        const int32_t range = mapping.FindSceneRange(2);
        Check(range == 1);
        (void)mapping.RemoveSceneRange(range);
        RunLookups(mapping);
    }
    active->UpdateSharedData();
    SharedLightmapSettingsData* shared = active->AcquireSharedData();
    Check(shared->lightmaps.size() == active->GetLightmaps().size());
    (void)shared->GetLightmapSet();
    shared->Release();
    DestroySingleObject(active);
}

inline void RoundTrip(LightmapSettings& settings)
{
    const dynamic_array<uint8_t> first = Write(settings);
    LightmapSettings* copy = NewSettings();
    Read<BinaryStreamReader>(*copy, first);
    const dynamic_array<uint8_t> second = Write(*copy);
    Check(first.size() == second.size() && std::memcmp(first.data(), second.data(), first.size()) == 0);
    DestroySingleObject(copy);
}

inline void Use(LightmapSettings& settings, size_t inputSize)
{
    CheckDefined(settings, inputSize);
    AppendAndRemove(settings);
    RoundTrip(settings);
}

template <class Reader> void ExerciseReader(const dynamic_array<uint8_t>& bytes)
{
    LightmapSettings* settings = NewSettings();
    Read<Reader>(*settings, bytes);
    Use(*settings, bytes.size());
    DestroySingleObject(settings);
}

inline void ExerciseLightmapSettings(const uint8_t* input, size_t size)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(input, input + size);
    ExerciseReader<BinaryStreamReader>(bytes);
    ExerciseReader<BinaryStreamReaderSwapped>(bytes);
    static const OldLayout olds[] = {
        {1, 1, 1, nullptr, nullptr, 0},
        {3, 2, 2, nullptr, nullptr, 0},
        {8, 2, 2, nullptr, nullptr, 0},
        {9, 2, 2, "m_ShadowMaskMode", "int", 4},
        {10, 2, 2, "m_UseShadowMask", "bool", 1},
    };
    static const std::vector<std::shared_ptr<TypeTree>> trees = []
    {
        std::vector<std::shared_ptr<TypeTree>> made;
        made.push_back(SettingsTree(nullptr));
        for (const OldLayout& old : olds)
            made.push_back(SettingsTree(&old));
        return made;
    }();
    for (const std::shared_ptr<TypeTree>& tree : trees)
        for (TransferOptionFlags flags : {kNoTransferOptions, kTransferSwapEndianness})
        {
            LightmapSettings* settings = NewSettings();
            ReadConverting(*settings, *tree, bytes, flags);
            Use(*settings, bytes.size());
            DestroySingleObject(settings);
        }
}
} // namespace lightmapsettingsfuzz
