#pragma once

#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>

namespace Nakri
{
class ImageBuilder;
}

namespace PixToolkit
{
class PixTileMap;
class PixTileMapChunk;
class PixTileMapColorChunk;
class PixTileMapLayer;

// The render mesh of each chunk: the tiles' sprite geometry flipped,
// rotated and placed at their cells, coloured from the colour grid, one
// submesh per collection material the chunk uses.
class PixTileMapMeshBuilder : public System::Object
{
    NAKRI_CLASS(PixTileMapMeshBuilder, System::Object)

public:
    static void Build(PixTileMap* tileMap, bool editMode, bool forceBuild);
    // baseY: the map row of the chunk's bottom row, for the stagger.
    static void BuildForChunk(PixTileMap* tileMap, PixTileMapLayer* layer, PixTileMapChunk* chunk,
                              PixTileMapColorChunk* colorChunk, bool useColor, bool skipPrefabTiles, int32_t baseY);

    static void Register(Nakri::ImageBuilder& image);
};
} // namespace PixToolkit
