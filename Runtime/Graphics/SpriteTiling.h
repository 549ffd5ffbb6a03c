#pragma once

#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Services/Jobs/JobQueue.h"

#include <cstdint>

class Polygon2D;
class Sprite;
struct SharedMeshData;

// How a sprite renderer tiles its sprite: the sprite's border, pivot and
// size, the size drawn and the draw mode (0 draws the sprite once).
struct SpriteTilingProperty
{
    Vector4f border;
    Vector2f pivot;
    Vector2f oldSize;
    Vector2f newSize;
    int32_t drawMode = 0;
    bool adaptiveTiling = false;
    float adaptiveTilingThreshold = 0.0f;

    static const char* GetTypeString() { return "SpriteTilingProperty"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(border, "border");
        transfer.Transfer(pivot, "pivot");
        transfer.Transfer(oldSize, "oldSize");
        transfer.Transfer(newSize, "newSize");
        transfer.Transfer(adaptiveTilingThreshold, "adaptiveTilingThreshold");
        transfer.Transfer(drawMode, "drawMode");
        transfer.Transfer(adaptiveTiling, "adaptiveTiling");
        transfer.Align();
    }
};

// Any field differs: every float exactly, except the thresholds, which count
// as equal within 1e-6.
bool SpriteTilingPropertyDiffers(const SpriteTilingProperty& a, const SpriteTilingProperty& b);

// The tiled outlines that colliders follow, made by the sprite mesh module.
// Each call schedules a job that fills output, waited for with WaitForJobs.
class ISpriteTilingGenerator
{
public:
    virtual ~ISpriteTilingGenerator() {}
    // Four-point paths, one per piece of the tiled box from minimum to maximum.
    virtual void ScheduleBoxColliderTiling(JobWaitHandle& job, const SpriteTilingProperty& property,
                                           const Vector2f& minimum, const Vector2f& maximum, Polygon2D& output,
                                           float detail) = 0;
    // The tiled outline of the source's paths.
    virtual void SchedulePolygonColliderTiling(JobWaitHandle& job, const SpriteTilingProperty& property,
                                               int32_t tilingMode, const Polygon2D& source, Polygon2D& output,
                                               float detail) = 0;
};

// Null until the sprite mesh module installs its generator.
ISpriteTilingGenerator* GetSpriteTilingGenerator();
void SetSpriteTilingGenerator(ISpriteTilingGenerator* generator);

// One of the nine slices of a sprite: index row * 3 + column from the
// bottom-left; where it lies in the sprite (units, from the sprite
// rectangle's bottom-left) and where in the generated mesh (local space).
struct SpriteSlice
{
    int32_t index;
    Vector2f sourcePosition;
    Vector2f sourceSize;
    Vector2f destinationPosition;
    Vector2f destinationSize;
};

constexpr uint32_t kMaxSpriteSlices = 9;
// The limits of a generated mesh: within 16-bit indices.
constexpr uint32_t kMaxSpriteTilingVertices = 65534;
constexpr uint32_t kMaxSpriteTilingIndices = 196604;

// The slices of a sprite of spriteSize (units) with border (left, bottom,
// right, top) laid out over size from offset; a negative size mirrors.
void ComputeSpriteSlices(const Vector4f& border, const Vector2f& offset, const Vector2f& size,
                         const Vector2f& spriteSize, SpriteSlice* slices, uint32_t& count);
// Vertex and index totals of the slices in draw mode 1 (one quad each) or 2
// (one quad per tile).
void CountSpriteTilingGeometry(float threshold, int32_t drawMode, bool adaptive, const SpriteSlice* slices,
                               uint32_t count, uint32_t& indexCount, uint32_t& vertexCount);
// Tiles along one axis of a tiled slice: adaptive whole tiles, or the
// fractional count of source-sized tiles.
float SpriteTileCount(float destination, float source, bool adaptive, float threshold);

// Fills meshData with the sliced or tiled mesh of sprite at size. The
// reference on meshData passes to this call. 1 when a fill job was scheduled
// on job; 0 when the mesh got the stretched fallback quad at once (too many
// or no vertices).
int32_t Generate9SliceMesh(JobWaitHandle& job, SharedMeshData* meshData, const Vector2f& size, int32_t drawMode,
                           bool adaptive, const Sprite& sprite, float threshold);

// The tiled outlines of the box from minimum to maximum (one rectangle per
// piece) and of a polygon's paths, in the renderer's local space. The caller
// waits on job before reading output.
void GenerateTiledBoxPaths(JobWaitHandle& job, const SpriteTilingProperty& property, const Vector2f& minimum,
                           const Vector2f& maximum, Polygon2D& output, float tolerance);
void GenerateTiledPolygonPaths(JobWaitHandle& job, const SpriteTilingProperty& property, int32_t minimumPointCount,
                               const Polygon2D& input, Polygon2D& output, float tolerance);
// The paths of input cut into the nine regions at the border lines, each
// region's points relative to its origin; what the polygon tiling starts from.
void SplitPathsIntoRegions(const SpriteTilingProperty& property, const Polygon2D& input, Polygon2D* regions);

// The generator above behind the colliders' seam.
void InstallSpriteTilingGenerator();
