/*
 * Declares the static steps that turn chunk tiles into 2D edge colliders. Geometry passes between
 * steps as a point list plus a flat index list into it, and the last step turns the pair into
 * separate point chains. No step has an object to keep results in, so the caller carries both
 * lists along and must keep them matched.
 */
#pragma once

#include "Managed/CorvaEngine/Vector2.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>
#include <vector>

namespace Nakri
{
class ImageBuilder;
}

namespace PixToolkit
{
class PixTileMap;
class PixTileMapChunk;
class PixTileMapLayer;

// 2D colliders of each chunk: the union outline of its tiles' collider
// shapes, welded, without shared sides, joined into chains.
class PixTileMapEdgeColliderBuilder : public System::Object
{
    NAKRI_CLASS(PixTileMapEdgeColliderBuilder, System::Object)

public:
    // Welding tolerance on every axis.
    static constexpr float kWeldTolerance = 0.01f;

    static void Build(PixTileMap* tileMap, bool forceBuild);
    static void BuildForChunk(PixTileMap* tileMap, PixTileMapLayer* layer, PixTileMapChunk* chunk, int32_t baseX,
                              int32_t baseY);
    static void BuildLocalEdgesForChunk(PixTileMap* tileMap, PixTileMapLayer* layer, PixTileMapChunk* chunk,
                                        int32_t baseY, std::vector<CorvaEngine::Vector2>& points,
                                        std::vector<int32_t>& edgeIndices);
    // The indices are changed in place while the points come back as a new list. Afterwards the
    // indices belong to the returned list, not to the one passed in.
    static std::vector<CorvaEngine::Vector2> WeldVertices(const std::vector<CorvaEngine::Vector2>& points,
                                                          std::vector<int32_t>& indices);
    static std::vector<int32_t> RemoveDuplicateEdges(const std::vector<int32_t>& edgeIndices);
    static std::vector<std::vector<CorvaEngine::Vector2>> MergeEdgesIntoChains(
        const std::vector<CorvaEngine::Vector2>& points, const std::vector<int32_t>& edgeIndices);
    static int32_t ComparePoints(CorvaEngine::Vector2 a, CorvaEngine::Vector2 b);

    static void Register(Nakri::ImageBuilder& image);
};
} // namespace PixToolkit
