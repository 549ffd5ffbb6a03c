#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Hashing/Hash128.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Serialization/SerializeTraits.h"

#include <cstdint>
#include <utility>

class BaseRenderer;
class Renderer;

// The records of the realtime GI's scene mapping, in the field order and
// widths the lightmap settings store them in.

// One object (renderer or terrain) lit by a system.
struct EnlightenRendererInformation
{
    PPtr<Object> renderer;
    // Where the object's lightmap UVs lie in its system's output: scale x,
    // scale y, offset x, offset y.
    Vector4f dynamicLightmapSTInSystem;
    // Index into the systems.
    int32_t systemId = 0;
    Hash128 instanceHash;

    static const char* GetTypeString() { return "EnlightenRendererInformation"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(renderer, "renderer");
        transfer.Transfer(dynamicLightmapSTInSystem, "dynamicLightmapSTInSystem");
        transfer.Transfer(systemId, "systemId", 4);
        transfer.Transfer(instanceHash, "instanceHash");
    }
};

struct EnlightenSystemInformation
{
    // The system's records in the renderers: rendererSize from rendererIndex.
    uint32_t rendererIndex = 0;
    uint32_t rendererSize = 0;
    // Index into the atlases, and the system's place in its atlas.
    int32_t atlasIndex = 0;
    int32_t atlasOffsetX = 0;
    int32_t atlasOffsetY = 0;
    // The key of the lookups by hash.
    Hash128 inputSystemHash;
    Hash128 radiositySystemHash;

    static const char* GetTypeString() { return "EnlightenSystemInformation"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(rendererIndex, "rendererIndex");
        transfer.Transfer(rendererSize, "rendererSize");
        transfer.Transfer(atlasIndex, "atlasIndex");
        transfer.Transfer(atlasOffsetX, "atlasOffsetX");
        transfer.Transfer(atlasOffsetY, "atlasOffsetY");
        transfer.Transfer(inputSystemHash, "inputSystemHash");
        transfer.Transfer(radiositySystemHash, "radiositySystemHash");
    }
};

struct EnlightenSystemAtlasInformation
{
    int32_t atlasSize = 0;
    Hash128 atlasHash;
    int32_t firstSystemId = 0;

    static const char* GetTypeString() { return "EnlightenSystemAtlasInformation"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(atlasSize, "atlasSize", 4);
        transfer.Transfer(atlasHash, "atlasHash");
        transfer.Transfer(firstSystemId, "firstSystemId", 4);
    }
};

// A terrain lit as a grid of numChunksInX x numChunksInY systems, consecutive
// from firstSystemId row by row; its terrain object is the renderer of the
// first record of the first chunk system.
struct EnlightenTerrainChunksInformation
{
    int32_t firstSystemId = 0;
    int32_t numChunksInX = 0;
    int32_t numChunksInY = 0;

    static const char* GetTypeString() { return "EnlightenTerrainChunksInformation"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(firstSystemId, "firstSystemId");
        transfer.Transfer(numChunksInX, "numChunksInX");
        transfer.Transfer(numChunksInY, "numChunksInY");
    }
};

// The indices one scene brought into a list (systems here, lightmaps in the
// lightmap settings).
struct SceneIndexRange
{
    int32_t sceneHandle = 0;
    int32_t firstIndex = 0;
    int32_t count = 0;
};

typedef dynamic_array<SceneIndexRange> SceneIndexRanges;

// The position of the first range of the scene; -1 when there is none.
int32_t FindSceneIndexRange(const SceneIndexRanges& ranges, int32_t sceneHandle);
// A count of 0 leaves the list as it is; otherwise the list becomes exactly
// (sceneHandle, 0, count).
void SetSingleSceneIndexRange(int32_t sceneHandle, int32_t count, SceneIndexRanges& ranges);
void AddSceneIndexRange(int32_t sceneHandle, int32_t firstIndex, int32_t count, SceneIndexRanges& ranges);

// Ties the renderers and terrains of the loaded scenes to the systems of the
// GI precomputation and to the realtime lightmap atlases. Lookups by instance
// ID are binary searches in the index map, the others linear scans giving the
// first match. The indices stored in the records come from scene files: every
// lookup checks the ones it follows and answers its absent value for one
// outside its array.
class EnlightenSceneMapping
{
public:
    typedef std::pair<int32_t, int32_t> RendererIndexPair;

    EnlightenSceneMapping();

    // The stored lists in their order; the scene ranges and the index map
    // are not stored (the owner rebuilds the map after a read).
    static const char* GetTypeString() { return "EnlightenSceneMapping"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Renderers, "m_Renderers");
        transfer.Align();
        transfer.Transfer(m_Systems, "m_Systems");
        transfer.Align();
        transfer.Transfer(m_Probesets, "m_Probesets");
        transfer.Align();
        transfer.Transfer(m_SystemAtlases, "m_SystemAtlases");
        transfer.Align();
        transfer.Transfer(m_TerrainChunks, "m_TerrainChunks");
        transfer.Align();
    }

    // Lookups; none changes the mapping.
    const EnlightenRendererInformation* GetRendererOfSystem(int32_t systemIndex) const;
    uint32_t GetRendererCountOfSystem(int32_t systemIndex) const;
    const EnlightenRendererInformation* FindRenderer(int32_t instanceID) const;
    // The all-zero hash when the object is not mapped.
    Hash128 GetInputSystemHashOfRenderer(int32_t instanceID) const;
    void GetRadiositySystemHashes(dynamic_array<Hash128>& out) const;
    void GetProbesetHashes(dynamic_array<Hash128>& out) const;
    int32_t FindSystemIndex(const Hash128& inputSystemHash) const;
    const EnlightenSystemInformation* FindSystem(const Hash128& inputSystemHash) const;
    const EnlightenSystemAtlasInformation* GetSystemAtlas(const EnlightenSystemInformation* system) const;
    const EnlightenSystemAtlasInformation* FindSystemAtlas(const Hash128& inputSystemHash) const;
    // The first terrain of the object; the optional outputs are written only
    // when given, nothing is written when it answers false.
    bool FindTerrainChunks(int32_t instanceID, int32_t& firstSystemId, int32_t* numChunksInX = nullptr,
                           int32_t* numChunksInY = nullptr) const;
    // (1/X, 1/Y, column/X, row/Y) of the chunk of the object's terrains whose
    // system has the hash.
    bool GetTerrainChunkScaleOffset(int32_t instanceID, const Hash128& inputSystemHash, Vector4f& scaleOffset) const;
    // The grid of the first terrain whose first chunk system has the hash.
    bool GetTerrainChunkCounts(const Hash128& inputSystemHash, int32_t& numChunksInX, int32_t& numChunksInY) const;
    int32_t FindSceneRange(int32_t sceneHandle) const;

    // Maintenance, by the lightmap settings as scenes load and unload.
    // One pair per distinct instance ID, its lowest record index.
    void BuildRendererIndexMap();
    // One range over all systems, none without systems.
    void ResetSceneRanges(int32_t sceneHandle);
    // Appends another scene's records with their indices moved behind this
    // mapping's; the other mapping must bring at least one system.
    void AppendSceneMapping(int32_t sceneHandle, const EnlightenSceneMapping& other);
    // Removes one scene's systems with their renderer and atlas blocks;
    // (threshold, delta) for the realtime lightmap indices of the renderers
    // that stay: (-1, 0) when the range was the last, else (end of the removed
    // atlas block, -its atlas count). A range whose blocks do not fit the
    // arrays is refused with an error: nothing changes and it answers (-1, 0).
    std::pair<int32_t, int32_t> RemoveSceneRange(int32_t rangeIndex);

    dynamic_array<EnlightenRendererInformation>& GetRenderers() { return m_Renderers; }
    const dynamic_array<EnlightenRendererInformation>& GetRenderers() const { return m_Renderers; }
    dynamic_array<EnlightenSystemInformation>& GetSystems() { return m_Systems; }
    const dynamic_array<EnlightenSystemInformation>& GetSystems() const { return m_Systems; }
    dynamic_array<Hash128>& GetProbesets() { return m_Probesets; }
    const dynamic_array<Hash128>& GetProbesets() const { return m_Probesets; }
    SceneIndexRanges& GetSceneRanges() { return m_SceneRanges; }
    const SceneIndexRanges& GetSceneRanges() const { return m_SceneRanges; }
    dynamic_array<EnlightenSystemAtlasInformation>& GetSystemAtlases() { return m_SystemAtlases; }
    const dynamic_array<EnlightenSystemAtlasInformation>& GetSystemAtlases() const { return m_SystemAtlases; }
    dynamic_array<EnlightenTerrainChunksInformation>& GetTerrainChunks() { return m_TerrainChunks; }
    const dynamic_array<EnlightenTerrainChunksInformation>& GetTerrainChunks() const { return m_TerrainChunks; }
    const dynamic_array<RendererIndexPair>& GetRendererIndexMap() const { return m_RendererIndexMap; }

private:
    // Whether the object is the terrain's; false when the terrain's indices
    // lead nowhere.
    bool IsTerrainOf(const EnlightenTerrainChunksInformation& terrain, int32_t instanceID) const;

    dynamic_array<EnlightenRendererInformation> m_Renderers;
    dynamic_array<EnlightenSystemInformation> m_Systems;
    dynamic_array<Hash128> m_Probesets;
    SceneIndexRanges m_SceneRanges;
    dynamic_array<EnlightenSystemAtlasInformation> m_SystemAtlases;
    dynamic_array<EnlightenTerrainChunksInformation> m_TerrainChunks;
    // (renderer instance ID, index into m_Renderers), sorted by instance ID.
    dynamic_array<RendererIndexPair> m_RendererIndexMap;
};

// Appends every live renderer whose object is not persistent, in the order
// found.
void CollectNonPersistentRenderers(dynamic_array<Renderer*>& out);

// The realtime lightmap scale-offset with which the renderer samples its
// system's output: the record's as it is for no renderer or one that is not
// statically batched, else composed with the inverse of the renderer's own
// tiling (left as it is when that tiling has a zero scale).
Vector4f CalculateDynamicLightmapScaleOffset(const BaseRenderer* renderer, const EnlightenRendererInformation& record);
