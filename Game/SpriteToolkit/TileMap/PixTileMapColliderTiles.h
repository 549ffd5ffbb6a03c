#pragma once

// The walk both tile-map collider builders make over a chunk: every tile
// that takes part in a collider (not empty, not spawned as a prefab, with a
// definition), with its offset in the chunk and its flip and turn flags.

#include "Game/SpriteToolkit/TileMap/PixTileMap.h"
#include "Game/SpriteToolkit/TileMap/PixTileMapBuilder.h"

#include <cstdint>

namespace PixToolkit
{
// visit(definition, offsetX, offsetY, flipX, flipY, rotate)
template <class Visit>
void PixTileMapForEachColliderTile(PixTileMap* tileMap, PixTileMapLayer* layer, PixTileMapChunk* chunk, int32_t baseY,
                                   Visit visit)
{
    PixTileMapData* data = tileMap->data.Get();
    PixSpriteCollectionData* collection = tileMap->get_SpriteCollectionInst();
    const int32_t definitionCount = collection != nullptr ? collection->DefinitionCount() : 0;
    const int32_t cw = layer->chunkWidth, ch = layer->chunkHeight;
    const int32_t* tiles = chunk->tileIds->GetData();
    for (int32_t y = 0; y < ch; ++y)
        for (int32_t x = 0; x < cw; ++x)
        {
            const int32_t raw = tiles[y * cw + x];
            if (raw == PixTileMapBuilder::kEmptyTile)
                continue;
            const int32_t id = PixTileMapBuilder::GetTileFromRawTile(raw);
            if (id >= definitionCount || data->PrefabFor(id) != nullptr)
                continue;
            PixSpriteDefinition* definition = collection->definitions->GetData()[id];
            if (definition == nullptr)
                continue;
            const float s = data->tileShape == PixTileMapTileShape::Staggered && ((y + baseY) & 1) != 0 ? 0.5f : 0.0f;
            visit(definition, data->tileSize.x * (float(x) + s), data->tileSize.y * float(y),
                  PixTileMapBuilder::IsRawTileFlagSet(raw, PixTileFlags::FlipX),
                  PixTileMapBuilder::IsRawTileFlagSet(raw, PixTileFlags::FlipY),
                  PixTileMapBuilder::IsRawTileFlagSet(raw, PixTileFlags::Rotate90));
        }
}
} // namespace PixToolkit
