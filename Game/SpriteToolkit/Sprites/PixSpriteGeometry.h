#pragma once

#include "Game/SpriteToolkit/Sprites/PixSpriteCollectionData.h"
#include "Managed/CorvaEngine/Color.h"
#include "Managed/CorvaEngine/Matrix4x4.h"
#include "Managed/CorvaEngine/Vector2.h"
#include "Managed/CorvaEngine/Vector3.h"
#include "Managed/CorvaEngine/Vector4.h"
#include "Platform/ManagedRuntime/Array.h"

#include <cstdint>

namespace PixToolkit
{
// Where the origin of a sized shape lies: columns left, centre, right;
// rows lower, middle, upper. Other values act as lower left.
enum class PixSpriteAnchor : int32_t
{
    LowerLeft = 0,
    LowerCenter = 1,
    LowerRight = 2,
    MiddleLeft = 3,
    MiddleCenter = 4,
    MiddleRight = 5,
    UpperLeft = 6,
    UpperCenter = 7,
    UpperRight = 8,
};

// Mesh writers for every sprite kind. Each kind has a count, a geometry
// writer and an index writer; the writers fill arrays the caller owns and
// sized with the count, from an offset, so one call can fill a sprite's own
// mesh or a slot of a batched one. A call whose arrays are missing or too
// short, or whose definition lacks what the shape reads, logs one error and
// writes nothing; the geometry writers then return false. Sizes that would
// divide by zero or give no finite tile count are refused the same way.
// Main thread only: boxTransform is shared scratch.
class PixSpriteGeometry
{
public:
    using Vector2 = CorvaEngine::Vector2;
    using Vector3 = CorvaEngine::Vector3;
    using Vector4 = CorvaEngine::Vector4;

    static constexpr int32_t kSlicedVertexCount = 16;
    static constexpr int32_t kSlicedIndexCount = 54;
    static constexpr int32_t kSlicedBorderIndexCount = 48;
    static constexpr int32_t kBoxVertexCount = 8;
    static constexpr int32_t kBoxIndexCount = 36;

    // Nine cells over the 4 x 4 grid (vertex 4 * row + column), each wound
    // like the quad (0, 3, 1), (2, 3, 0); the centre cell comes last.
    static const int32_t slicedIndexTable[kSlicedIndexCount];
    // Outward-facing box triangles over boxUnitVertices, and the same
    // triangles reversed for mirrored transforms.
    static const int32_t boxIndicesForward[kBoxIndexCount];
    static const int32_t boxIndicesBackward[kBoxIndexCount];
    static const Vector3 boxUnitVertices[kBoxVertexCount];
    // Scratch: overwritten on every WriteBoxColliderMesh call.
    static CorvaEngine::Matrix4x4 boxTransform;

    static bool WriteSpriteColors(Nakri::Array<CorvaEngine::Color32>* colors, int32_t offset, int32_t count,
                                  CorvaEngine::Color color, float alphaMultiplier, bool premultiplied);
    static Vector2 AnchorPixelOffset(int32_t anchor, float width, float height);

    static void CountSimpleGeometry(int32_t& vertices, int32_t& indices, PixSpriteDefinition* definition);
    static bool WriteSimpleGeometry(Nakri::Array<Vector3>* positions, Nakri::Array<Vector2>* uvs,
                                    Nakri::Array<Vector3>* normals, Nakri::Array<Vector4>* tangents, int32_t offset,
                                    PixSpriteDefinition* definition, Vector3 scale);
    static bool WriteSimpleIndices(Nakri::Array<int32_t>* indices, int32_t offset, int32_t firstVertex,
                                   PixSpriteDefinition* definition);

    static void CountClippedGeometry(int32_t& vertices, int32_t& indices, PixSpriteDefinition* definition);
    static bool WriteClippedGeometry(Nakri::Array<Vector3>* positions, Nakri::Array<Vector2>* uvs, int32_t offset,
                                     Vector3& boundsCenter, Vector3& boundsExtents, PixSpriteDefinition* definition,
                                     Vector3 scale, Vector2 clipBottomLeft, Vector2 clipTopRight, float colliderOffsetZ,
                                     float colliderExtentZ);
    static bool WriteClippedIndices(Nakri::Array<int32_t>* indices, int32_t offset, int32_t firstVertex,
                                    PixSpriteDefinition* definition);

    static void CountSlicedGeometry(int32_t& vertices, int32_t& indices, PixSpriteDefinition* definition,
                                    bool borderOnly);
    static bool WriteSlicedGeometry(Nakri::Array<Vector3>* positions, Nakri::Array<Vector2>* uvs, int32_t offset,
                                    Vector3& boundsCenter, Vector3& boundsExtents, PixSpriteDefinition* definition,
                                    int32_t anchor, Vector3 scale, Vector2 dimensions, Vector2 borderBottomLeft,
                                    Vector2 borderTopRight, float colliderOffsetZ, float colliderExtentZ);
    static bool WriteSlicedIndices(Nakri::Array<int32_t>* indices, int32_t offset, int32_t firstVertex,
                                   PixSpriteDefinition* definition, bool borderOnly);

    static void CountTiledGeometry(int32_t& vertices, int32_t& indices, PixSpriteDefinition* definition,
                                   Vector2 dimensions);
    static bool WriteTiledGeometry(Nakri::Array<Vector3>* positions, Nakri::Array<Vector2>* uvs, int32_t offset,
                                   Vector3& boundsCenter, Vector3& boundsExtents, PixSpriteDefinition* definition,
                                   int32_t anchor, Vector3 scale, Vector2 dimensions, float colliderOffsetZ,
                                   float colliderExtentZ);
    static bool WriteTiledIndices(Nakri::Array<int32_t>* indices, int32_t offset, int32_t firstVertex,
                                  PixSpriteDefinition* definition, Vector2 dimensions);

    static bool InterpolateCornerNormals(Nakri::Array<Vector3>* positions, Nakri::Array<Vector3>* cornerNormals,
                                         Nakri::Array<Vector4>* cornerTangents, Nakri::Array<Vector3>* normals,
                                         Nakri::Array<Vector4>* tangents, Vector3 min, Vector3 max);

    static bool WriteBoxColliderMesh(Nakri::Array<Vector3>* positions, Nakri::Array<int32_t>* indices,
                                     int32_t vertexOffset, int32_t indexOffset, int32_t firstVertex, Vector3 centre,
                                     Vector3 halfSize, CorvaEngine::Matrix4x4& matrix, Vector3 extraScale);
    static bool WriteDefinitionColliderMesh(Nakri::Array<Vector3>* positions, Nakri::Array<int32_t>* indices,
                                            int32_t vertexOffset, int32_t indexOffset, int32_t firstVertex,
                                            PixSpriteDefinition* definition, CorvaEngine::Matrix4x4& matrix,
                                            Vector3 extraScale);
};
} // namespace PixToolkit
