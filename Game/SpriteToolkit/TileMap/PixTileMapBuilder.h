#pragma once

#include "Game/SpriteToolkit/TileMap/PixTileMapData.h"
#include "Managed/CorvaEngine/Vector2.h"
#include "Managed/CorvaEngine/Vector3.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace Nakri
{
class ImageBuilder;
}

namespace PixToolkit
{
class PixTileMap;
class PixTileMapLayer;

// Start, end (exclusive) and step of the two loops over chunks or cells:
// y outer, x inner.
struct PixTileMapLoopOrder
{
    int32_t x0, x1, dx;
    int32_t y0, y1, dy;
};

// The prefab instances one prefab pass collects.
struct PixTileMapPrefabRecords
{
    std::vector<int32_t> xs, ys, layers;
    std::vector<CorvaEngine::GameObject*> instances;
};

// The tile map's shared steps: raw tile values, visiting order, tile flags
// on sprite vertices, layer sync, the generated objects and the prefabs.
class PixTileMapBuilder : public System::Object
{
    NAKRI_CLASS(PixTileMapBuilder, System::Object)

public:
    static constexpr int32_t kEmptyTile = -1;
    static constexpr int32_t kSpriteIdMask = 0x00FFFFFF;
    static constexpr int32_t kFlagMask = int32_t(0xFF000000u);

    static int32_t GetTileFromRawTile(int32_t raw) { return raw == kEmptyTile ? -1 : raw & kSpriteIdMask; }
    static int32_t GetTileFlagsFromRawTile(int32_t raw) { return raw == kEmptyTile ? 0 : raw & kFlagMask; }
    static bool IsRawTileFlagSet(int32_t raw, PixTileFlags flag)
    {
        return raw != kEmptyTile && (raw & int32_t(flag)) != 0;
    }
    static void SetRawTileFlag(int32_t& raw, PixTileFlags flag, bool set);
    static void InvertRawTileFlag(int32_t& raw, PixTileFlags flag);

    // A sort order outside 0-3 is logged and visited as BottomLeft.
    static PixTileMapLoopOrder GetLoopOrder(PixTileMapSortOrder sortOrder, int32_t numX, int32_t numY);

    // The cell centre the flags turn and mirror about, read once for a
    // whole chunk; Apply is ApplySpriteVertexTileFlags without the lookup.
    struct TileFlagCentre
    {
        float cx, cy;
        CorvaEngine::Vector2 Apply(CorvaEngine::Vector2 v, bool flipX, bool flipY, bool rotate) const
        {
            float dx = v.x - cx, dy = v.y - cy;
            if (rotate)
            {
                const float t = dx;
                dx = dy;
                dy = -t;
            }
            if (flipX)
                dx = -dx;
            if (flipY)
                dy = -dy;
            return CorvaEngine::Vector2(cx + dx, cy + dy);
        }
    };
    static TileFlagCentre GetTileFlagCentre(PixTileMap* tileMap);

    // Rotation first, then the flips, both about the cell centre; z untouched.
    static CorvaEngine::Vector3 ApplySpriteVertexTileFlags(PixTileMap* tileMap, CorvaEngine::Vector3 v, bool flipX,
                                                           bool flipY, bool rotate);
    static CorvaEngine::Vector2 ApplySpriteVertexTileFlags(PixTileMap* tileMap, CorvaEngine::Vector2 v, bool flipX,
                                                           bool flipY, bool rotate);

    // One layer per settings record, matched by hash; true when the number
    // of non-empty layers changed.
    static bool SyncLayers(PixTileMap* tileMap);
    using LayerStates = std::vector<std::pair<PixTileMapLayer*, bool>>;
    static void CreateRenderData(PixTileMap* tileMap, bool editMode, const LayerStates& states);
    static void SavePrefabInstances(PixTileMap* tileMap);
    static void SpawnPrefabs(PixTileMap* tileMap, bool forceBuild);

    static void Register(Nakri::ImageBuilder& image);

private:
    static void SpawnPrefabsForChunk(PixTileMap* tileMap, PixTileMapLayer* layer, int32_t chunkIndex, int32_t baseX,
                                     int32_t baseY, int32_t layerIndex, std::vector<int32_t>& counts,
                                     PixTileMapPrefabRecords& records);
};
} // namespace PixToolkit
