/*
 * Declares the static steps that build a chunk's 3D collider mesh. Build and BuildForChunk change
 * the chunk, while the other steps work on plain vectors and can be called separately.
 */
#pragma once

#include "Managed/CorvaEngine/Vector3.h"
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

// One 3D mesh collider per chunk over its tiles' collider shapes, welded,
// without the faces two tiles share.
class PixTileMapMeshColliderBuilder : public System::Object
{
    NAKRI_CLASS(PixTileMapMeshColliderBuilder, System::Object)

public:
    // Applied to each axis separately, not to the distance between points.
    static constexpr float kWeldTolerance = 0.01f;

    static void Build(PixTileMap* tileMap, bool forceBuild);
    // baseX has no effect on the result; baseY is passed on to the tile walk.
    static void BuildForChunk(PixTileMap* tileMap, PixTileMapLayer* layer, PixTileMapChunk* chunk, int32_t baseX,
                              int32_t baseY);
    static void BuildLocalMeshForChunk(PixTileMap* tileMap, PixTileMapLayer* layer, PixTileMapChunk* chunk,
                                       int32_t baseY, std::vector<CorvaEngine::Vector3>& vertices,
                                       std::vector<int32_t>& triangleIndices);
    // Returns the surviving points and rewrites indices in place to refer to them.
    static std::vector<CorvaEngine::Vector3> WeldVertices(const std::vector<CorvaEngine::Vector3>& points,
                                                          std::vector<int32_t>& indices);
    static std::vector<int32_t> RemoveDuplicateFaces(const std::vector<int32_t>& triangleIndices);
    static int32_t ComparePoints(CorvaEngine::Vector3 a, CorvaEngine::Vector3 b);

    static void Register(Nakri::ImageBuilder& image);
};
} // namespace PixToolkit
