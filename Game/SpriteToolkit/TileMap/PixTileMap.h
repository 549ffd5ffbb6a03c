/*
 * Declares the tile map component and the entry that ties a spawned prefab instance to its cell.
 * The component keeps its layers, colour grid, generated objects and instance list in public
 * fields, which the static steps of PixTileMapBuilder read and replace. A stored tile shares one
 * int between a sprite id in the low 24 bits and flags in the top eight, hence the upper limit on
 * ids in SetTile.
 */
#pragma once

#include "Game/SpriteToolkit/Sprites/PixSpriteCollectionData.h"
#include "Game/SpriteToolkit/TileMap/PixTileMapColorGrid.h"
#include "Game/SpriteToolkit/TileMap/PixTileMapData.h"
#include "Game/SpriteToolkit/TileMap/PixTileMapLayer.h"
#include "Managed/CorvaEngine/Color.h"
#include "Managed/CorvaEngine/GameObject.h"
#include "Managed/CorvaEngine/Mesh.h"
#include "Managed/CorvaEngine/Ref.h"
#include "Managed/CorvaEngine/Vector3.h"
#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"
#include "Platform/ManagedRuntime/Object.h"
#include "Platform/ManagedRuntime/String.h"

#include <cstdint>
#include <vector>

namespace Nakri
{
class ImageBuilder;
}

namespace PixToolkit
{
// x and y count cells over the whole map, not inside a chunk: cell 3 of a chunk that starts at 32
// is stored as 35. The prefab pass looks up an instance to reuse by x, y and layer.
class PixTileMapPrefabInstance : public System::Object
{
    NAKRI_CLASS(PixTileMapPrefabInstance, System::Object)

public:
    int32_t x = 0;
    int32_t y = 0;
    int32_t layer = 0;
    // Can be gone while the entry is still listed; a prefab pass that meets the cell then makes a
    // new instance.
    CorvaEngine::Ref<CorvaEngine::GameObject> instance;
};

// A grid of sprites of one collection in layers, built into one object per
// layer and one per chunk (mesh, colliders, prefab instances); only dirty
// chunks are rebuilt unless the build is forced.
class PixTileMap : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(PixTileMap, CorvaEngine::MonoBehaviour)

public:
    using PrefabInstanceList = System::Collections::Generic::List<PixTileMapPrefabInstance*>;
    static constexpr int32_t kForceBuild = 2;

    PixSpriteCollectionData* get_SpriteCollection() const { return spriteCollection.Get(); }
    void set_SpriteCollection(PixSpriteCollectionData* value) { spriteCollection = value; }
    // The resolved instance of the collection, or null.
    PixSpriteCollectionData* get_SpriteCollectionInst();
    bool get_EditMode() const { return editMode; }

    void Build() { Build(0); }
    void ForceBuild() { Build(kForceBuild); }
    void Build(int32_t flags);

    // Cells outside [0, width) x [0, height) and layers outside the list
    // read -1 (or 0 flags) and write nothing.
    int32_t GetTile(int32_t x, int32_t y, int32_t layer);
    int32_t GetTileFlags(int32_t x, int32_t y, int32_t layer);
    // Ids of 0x1000000 or more, and negatives but -1, are refused (logged).
    void SetTile(int32_t x, int32_t y, int32_t layer, int32_t spriteId);
    void SetTileFlags(int32_t x, int32_t y, int32_t layer, int32_t flags);
    void ClearTile(int32_t x, int32_t y, int32_t layer);

    bool GetTileAtPosition(CorvaEngine::Vector3 position, int32_t& x, int32_t& y);
    bool GetTileFracAtPosition(CorvaEngine::Vector3 position, float& fx, float& fy);
    CorvaEngine::Vector3 GetTilePosition(int32_t x, int32_t y);
    int32_t GetTileIdAtPosition(CorvaEngine::Vector3 position, int32_t layer);
    CorvaEngine::Color GetInterpolatedColorAtPosition(CorvaEngine::Vector3 position);

    PixTileMapTileSettings* GetTileSettingsForTileId(int32_t spriteId);
    bool UsesSpriteCollection(PixSpriteCollectionData* collection);
    void ClearSpawnedInstances();
    void SetPrefabHolderActive(bool active);
    void LeaveEditMode();
    void DestroyMesh(CorvaEngine::Mesh* mesh);

    int32_t GetPrefabInstanceCount() const { return prefabInstances != nullptr ? prefabInstances->Count() : 0; }
    void GetPrefabInstance(int32_t index, int32_t& x, int32_t& y, int32_t& layer, CorvaEngine::GameObject*& instance);
    // The four vectors run in parallel: element k of each describes the same instance.
    void SetPrefabInstances(const std::vector<int32_t>& xs, const std::vector<int32_t>& ys,
                            const std::vector<int32_t>& layerIndices,
                            const std::vector<CorvaEngine::GameObject*>& instances);

    void Awake();
    void OnDestroy();

    // The layer at index, or null outside the layers.
    PixTileMapLayer* LayerAt(int32_t index);
    int32_t LayerCount() const { return Nakri::Array<PixTileMapLayer*>::LengthOf(layers); }

    static void Register(Nakri::ImageBuilder& image);

    System::String* storedText = System::String::New("");
    CorvaEngine::Ref<PixTileMapData> data;
    // Created without a parent, so it does not follow the map by itself; CreateRenderData copies
    // the map's position to it.
    CorvaEngine::Ref<CorvaEngine::GameObject> renderRoot;
    CorvaEngine::Ref<PixSpriteCollectionData> spriteCollection;
    int32_t builtCollectionKey = 0;
    int32_t width = 128;
    int32_t height = 128;
    // In cells. SyncLayers hands the map and chunk sizes only to layers it creates; a layer
    // matched by hash is taken over as it is.
    int32_t chunkSizeX = 32;
    int32_t chunkSizeY = 32;
    // Null until the first SyncLayers, which puts the layer of settings record i at index i. Code
    // that walks both arrays relies on that pairing.
    Nakri::Array<PixTileMapLayer*>* layers = nullptr;
    PixTileMapColorGrid* colorGrid = nullptr;
    // Child of renderRoot where SavePrefabInstances parks instances, so that they do not go down
    // with a chunk or layer object that is destroyed.
    CorvaEngine::Ref<CorvaEngine::GameObject> prefabHolder;
    PrefabInstanceList* prefabInstances = PrefabInstanceList::New();
    bool editMode = false;

private:
    bool InsideMap(int32_t x, int32_t y) const { return x >= 0 && x < width && y >= 0 && y < height; }
    PixTileMapLayer* TileLayer(int32_t x, int32_t y, int32_t layer);
};
} // namespace PixToolkit
