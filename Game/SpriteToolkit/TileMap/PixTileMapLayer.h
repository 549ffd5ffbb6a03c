#pragma once

#include "Game/SpriteToolkit/TileMap/PixTileMapData.h"
#include "Managed/CorvaEngine/Collider.h"
#include "Managed/CorvaEngine/Collider2D.h"
#include "Managed/CorvaEngine/GameObject.h"
#include "Managed/CorvaEngine/Mesh.h"
#include "Managed/CorvaEngine/Ref.h"
#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>

namespace Nakri
{
class ImageBuilder;
}

namespace PixToolkit
{
class PixTileMap;

// One block of cells of a layer, with the objects built for it.
class PixTileMapChunk : public System::Object
{
    NAKRI_CLASS(PixTileMapChunk, System::Object)

public:
    using EdgeColliderList = System::Collections::Generic::List<CorvaEngine::EdgeCollider2D*>;

    bool get_Dirty() const { return dirty; }
    void set_Dirty(bool value) { dirty = value; }
    bool IsEmpty() const { return Nakri::Array<int32_t>::LengthOf(tileIds) == 0; }
    bool HasGameData();
    void DestroyGameData(PixTileMap* tileMap);
    void DestroyColliderData(PixTileMap* tileMap);
    // A stored tile array of any length but 0 and cellCount (a damaged
    // scene) becomes empty, logged once; true when tiles remain.
    bool CheckTiles(int32_t cellCount);

    bool dirty = false;
    Nakri::Array<int32_t>* tileIds = Nakri::Array<int32_t>::New(0);
    CorvaEngine::Ref<CorvaEngine::GameObject> chunkObject;
    CorvaEngine::Ref<CorvaEngine::Mesh> mesh;
    CorvaEngine::Ref<CorvaEngine::MeshCollider> meshCollider;
    CorvaEngine::Ref<CorvaEngine::Mesh> colliderMesh;
    EdgeColliderList* edgeColliders = EdgeColliderList::New();
};

class PixTileMapChunkGrid : public System::Object
{
    NAKRI_CLASS(PixTileMapChunkGrid, System::Object)

public:
    Nakri::Array<PixTileMapChunk*>* chunks = Nakri::Array<PixTileMapChunk*>::New(0);
};

// One layer of cells, split into chunks; cell and chunk coordinates outside
// the layer read as empty and write nothing.
class PixTileMapLayer : public System::Object
{
    NAKRI_CLASS(PixTileMapLayer, System::Object)

public:
    // Sizes past this many chunks (or negative ones) make an empty layer. A
    // build walks every chunk slot several times, so a small damaged file
    // naming a million chunks kept the build busy for seconds; 65,536
    // chunks of 32 x 32 tiles is a map of 8,192 x 8,192.
    static constexpr int64_t kMaxChunkCount = int64_t(1) << 16;
    static constexpr int64_t kMaxCellsPerChunk = int64_t(1) << 24;

    static PixTileMapLayer* New(int32_t layerHash, int32_t width, int32_t height, int32_t chunkWidth,
                                int32_t chunkHeight);
    void InitLayer(int32_t layerHash, int32_t width, int32_t height, int32_t chunkWidth, int32_t chunkHeight);
    // A loaded layer whose counts name more chunk slots than it holds is
    // logged and left empty.
    void CheckLoadedGrid();
    bool IsEmpty() const;
    // Null outside [0, numColumns) x [0, numRows) or past the stored chunks.
    PixTileMapChunk* GetChunk(int32_t cx, int32_t cy);
    Nakri::Array<int32_t>* GetChunkData(int32_t cx, int32_t cy);
    // Null for a cell outside the layer.
    PixTileMapChunk* FindChunkAndCoordinate(int32_t x, int32_t y, int32_t& offset);
    // Cells per chunk; 0 for chunk sizes no chunk can have.
    int32_t CellCount() const
    {
        const int64_t count = int64_t(chunkWidth) * chunkHeight;
        return chunkWidth > 0 && chunkHeight > 0 && count <= kMaxCellsPerChunk ? int32_t(count) : 0;
    }

    bool GetRawTileValue(int32_t x, int32_t y, int32_t& value);
    void SetRawTileValue(int32_t x, int32_t y, int32_t value);
    int32_t GetTile(int32_t x, int32_t y);
    int32_t GetTileFlags(int32_t x, int32_t y);
    int32_t GetRawTile(int32_t x, int32_t y);
    void SetTile(int32_t x, int32_t y, int32_t spriteId);
    void ClearTile(int32_t x, int32_t y) { SetTile(x, y, -1); }
    void SetRawTile(int32_t x, int32_t y, int32_t raw) { SetRawTileValue(x, y, raw); }
    void SetTileFlags(int32_t x, int32_t y, int32_t flags);

    void OptimizeChunk(PixTileMapChunk* chunk);
    void Optimize();
    void OptimizeIncremental();
    void ClearDirtyFlag();
    int32_t NumActiveChunks();
    void DestroyGameData(PixTileMap* tileMap);

    int32_t ChunkCount() const { return Nakri::Array<PixTileMapChunk*>::LengthOf(chunkGrid->chunks); }

    int32_t layerHash = 0;
    PixTileMapChunkGrid* chunkGrid = PixTileMapNew<PixTileMapChunkGrid>();
    int32_t width = 0;
    int32_t height = 0;
    int32_t numColumns = 0;
    int32_t numRows = 0;
    int32_t chunkWidth = 0;
    int32_t chunkHeight = 0;
    CorvaEngine::Ref<CorvaEngine::GameObject> layerObject;

private:
    PixTileMapChunk* InitChunk(PixTileMapChunk* chunk);
};

void RegisterTileMapLayer(Nakri::ImageBuilder& image);
} // namespace PixToolkit
