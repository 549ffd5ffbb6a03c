#pragma once

#include "Game/SpriteToolkit/TileMap/PixTileMapData.h"
#include "Managed/CorvaEngine/Color.h"
#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>

namespace Nakri
{
class ImageBuilder;
}

namespace PixToolkit
{
class PixTileMapColorChunk : public System::Object
{
    NAKRI_CLASS(PixTileMapColorChunk, System::Object)

public:
    bool get_Dirty() const { return dirty; }
    void set_Dirty(bool value) { dirty = value; }
    bool IsEmpty() const { return Nakri::Array<CorvaEngine::Color32>::LengthOf(colors) == 0; }
    // A stored colour array of any length but 0 and cornerCount becomes
    // empty, logged once; true when colours remain.
    bool CheckColors(int32_t cornerCount);

    bool dirty = false;
    Nakri::Array<CorvaEngine::Color32>* colors = Nakri::Array<CorvaEngine::Color32>::New(0);
};

// The map's vertex colours on cell corners, chunked like the layers: a map
// of W x H cells has (W + 1) x (H + 1) corners, and corners on a shared
// chunk border are stored in both chunks.
class PixTileMapColorGrid : public System::Object
{
    NAKRI_CLASS(PixTileMapColorGrid, System::Object)

public:
    static PixTileMapColorGrid* New(int32_t width, int32_t height, int32_t chunkWidth, int32_t chunkHeight);
    void CreateGrid(int32_t width, int32_t height, int32_t chunkWidth, int32_t chunkHeight);
    bool IsEmpty() const { return ChunkCount() == 0; }
    void InitColorGrid();
    void Delete();
    // Null without chunks or with unusable sizes; corner W and row H fall
    // into the last chunk.
    PixTileMapColorChunk* FindChunkAndCoordinate(int32_t x, int32_t y, int32_t& offset);
    PixTileMapColorChunk* GetChunk(int32_t cx, int32_t cy);
    PixTileMapColorChunk* GetChunk(int32_t cx, int32_t cy, bool init);
    void InitChunk(PixTileMapColorChunk* chunk);
    CorvaEngine::Color GetColor(int32_t x, int32_t y);
    void SetColor(int32_t x, int32_t y, CorvaEngine::Color color);
    void ClearChunk(PixTileMapColorChunk* chunk);
    void Clear(CorvaEngine::Color color);
    void OptimizeChunk(PixTileMapColorChunk* chunk);
    void Optimize();
    void ClearDirtyFlag();
    int32_t NumActiveChunks();

    int32_t ChunkCount() const { return Nakri::Array<PixTileMapColorChunk*>::LengthOf(chunks); }
    int32_t CornerCount() const { return (chunkWidth + 1) * (chunkHeight + 1); }
    // Sizes the grid's arithmetic can use.
    bool HasUsableSizes() const;

    CorvaEngine::Color clearColor{1.0f, 1.0f, 1.0f, 1.0f};
    Nakri::Array<PixTileMapColorChunk*>* chunks = Nakri::Array<PixTileMapColorChunk*>::New(0);
    int32_t numColumns = 0;
    int32_t numRows = 0;
    int32_t chunkWidth = 0;
    int32_t chunkHeight = 0;
};

void RegisterTileMapColorGrid(Nakri::ImageBuilder& image);
} // namespace PixToolkit
