/*
 * Turns the collider shapes of a chunk's tiles into one triangle mesh and attaches it to the
 * chunk's game object. Build picks the chunks and BuildForChunk handles one:
 * BuildLocalMeshForChunk collects raw vertices and indices, WeldVertices merges corners that
 * coincide, and RemoveDuplicateFaces drops faces that occur in pairs. The weld has to come first,
 * because faces are matched by vertex index and not by position. Nothing is kept here between
 * calls; the results live on the chunk as colliderMesh and meshCollider.
 */
#include "Game/SpriteToolkit/TileMap/PixTileMapMeshColliderBuilder.h"

#include "Game/SpriteToolkit/PixUtil.h"
#include "Game/SpriteToolkit/Sprites/PixSpriteGeometry.h"
#include "Game/SpriteToolkit/TileMap/PixTileMap.h"
#include "Game/SpriteToolkit/TileMap/PixTileMapBuilder.h"
#include "Game/SpriteToolkit/TileMap/PixTileMapColliderTiles.h"
#include "Game/SpriteToolkit/TileMap/PixTileMapWeld.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace PixToolkit
{
constinit Nakri::ClassInfo PixTileMapMeshColliderBuilder::s_Class{
    Nakri::DescribeClass<PixTileMapMeshColliderBuilder>("", "PixTileMapMeshColliderBuilder")};

using CorvaEngine::Vector3;

namespace
{
// The box's four side faces (parallel to z): the toolkit box table's first
// four faces, over the same corner order.
constexpr int32_t kMeshColliderSideIndexCount = 24;

// A float's bits as an unsigned value that sorts as the float does.
uint32_t MeshColliderOrderedBits(float value)
{
    // Negative floats grow in magnitude as their bits grow, so all their bits are inverted; the
    // others only get the top bit set, which puts them above every negative. So -1.0f (0xBF800000)
    // gives 0x407FFFFF and 1.0f (0x3F800000) gives 0xBF800000. -0.0f lands just below 0.0f.
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
}

template <class T> Nakri::Array<T>* MeshColliderArray(const std::vector<T>& values)
{
    return Nakri::Array<T>::NewCopying(int32_t(values.size()), values.data(), int32_t(values.size()));
}
} // namespace

int32_t PixTileMapMeshColliderBuilder::ComparePoints(Vector3 a, Vector3 b)
{
    // Compares axis by axis, x first, and a difference of up to the tolerance counts as equal.
    // This is not transitive: 0 equals 0.008 and 0.008 equals 0.016, yet 0 is below 0.016. It
    // therefore serves to match points in the weld, not to sort them. A NaN difference also passes
    // as equal on its axis.
    const float d[3] = {a.x - b.x, a.y - b.y, a.z - b.z};
    for (float value : d)
        if (std::fabs(value) > kWeldTolerance)
            return value > 0.0f ? 1 : -1;
    return 0;
}

void PixTileMapMeshColliderBuilder::Build(PixTileMap* tileMap, bool forceBuild)
{
    PixTileMapData* data = tileMap->data.Get();
    for (int32_t i = 0; i < tileMap->LayerCount(); ++i)
    {
        PixTileMapLayer* layer = tileMap->LayerAt(i);
        PixTileMapLayerSettings* settings = data->LayerSettingsAt(i);
        if (layer == nullptr || layer->IsEmpty() || settings == nullptr || !settings->generateCollider)
            continue;
        for (int32_t cy = 0; cy < layer->numRows; ++cy)
            for (int32_t cx = 0; cx < layer->numColumns; ++cx)
            {
                // forceBuild overrides only the dirty flag; an empty chunk is passed over either
                // way.
                PixTileMapChunk* chunk = layer->GetChunk(cx, cy);
                if (chunk == nullptr || !(forceBuild || chunk->dirty) || chunk->IsEmpty())
                    continue;
                BuildForChunk(tileMap, layer, chunk, cx * layer->chunkWidth, cy * layer->chunkHeight);
                // Set after the build, which may have just created the collider or left the chunk
                // without one.
                if (chunk->meshCollider)
                    chunk->meshCollider->set_sharedMaterial(settings->physicMaterial.Get());
            }
    }
}

void PixTileMapMeshColliderBuilder::BuildLocalMeshForChunk(PixTileMap* tileMap, PixTileMapLayer* layer,
                                                           PixTileMapChunk* chunk, int32_t baseY,
                                                           std::vector<Vector3>& vertices,
                                                           std::vector<int32_t>& triangleIndices)
{
    vertices.clear();
    triangleIndices.clear();
    PixTileMapForEachColliderTile(
        tileMap, layer, chunk, baseY,
        [&](PixSpriteDefinition* definition, float ox, float oy, bool flipX, bool flipY, bool rotate)
        {
            const Vector3 offset(ox, oy, 0.0f);
            // A single flip mirrors the shape and turns its triangles inside out, while two flips
            // cancel out as a half turn. Only the mirrored case has its indices emitted backwards
            // below, so 0 1 2 becomes 2 1 0.
            const bool reversed = flipX != flipY;
            // Taken before this tile adds its points, to shift the table's local indices into the
            // shared list: with 8 vertices already present, local index 3 becomes 11.
            const int32_t first = int32_t(vertices.size());
            auto add = [&](Vector3 p) {
                vertices.push_back(PixTileMapBuilder::ApplySpriteVertexTileFlags(tileMap, p, flipX, flipY, rotate) +
                                   offset);
            };
            const int32_t* table = nullptr;
            int32_t tableCount = 0;
            if (definition->colliderKind == PixSpriteColliderKind::Mesh && definition->HasUsableCollider() &&
                definition->colliderPoints != nullptr)
            {
                for (int32_t k = 0; k < definition->colliderPoints->GetLength(); ++k)
                    add(definition->colliderPoints->GetData()[k]);
                // Without front triangles the count stays 0 and the null table is never read.
                tableCount = Nakri::Array<int32_t>::LengthOf(definition->colliderTrianglesFront);
                table = tableCount > 0 ? definition->colliderTrianglesFront->GetData() : nullptr;
            }
            else if (definition->colliderKind == PixSpriteColliderKind::Box &&
                     Nakri::Array<Vector3>::LengthOf(definition->colliderPoints) >= 2)
            {
                // A box stores its centre in the first point and its half extents in the second.
                const Vector3 c = definition->colliderPoints->GetData()[0];
                const Vector3 e = definition->colliderPoints->GetData()[1];
                const Vector3 lo = c - e, hi = c + e;
                // The bits of k choose the corner: 1 for z, 2 for x, 4 for y. Corner 3 is thus
                // (hi.x, lo.y, hi.z). The index table depends on this order.
                for (int32_t k = 0; k < 8; ++k)
                    add(Vector3((k & 2) != 0 ? hi.x : lo.x, (k & 4) != 0 ? hi.y : lo.y, (k & 1) != 0 ? hi.z : lo.z));
                table = PixSpriteGeometry::boxIndicesForward;
                tableCount = kMeshColliderSideIndexCount;
            }
            if (reversed)
                for (int32_t k = tableCount - 1; k >= 0; --k)
                    triangleIndices.push_back(table[k] + first);
            else
                for (int32_t k = 0; k < tableCount; ++k)
                    triangleIndices.push_back(table[k] + first);
        });
}

std::vector<Vector3> PixTileMapMeshColliderBuilder::WeldVertices(const std::vector<Vector3>& points,
                                                                 std::vector<int32_t>& indices)
{
    // As the 2D weld: an exact order on the coordinates' bits made to sort
    // as the floats do (a strict order even with NaN), ties by position;
    // then each point joins an earlier survivor within the tolerance.
    struct Entry
    {
        // x fills the upper half and y the lower, so one integer comparison orders by x and then
        // y.
        uint64_t xy;
        uint32_t z;
        int32_t position;
    };
    std::vector<Entry> order(points.size());
    for (size_t i = 0; i < points.size(); ++i)
        order[i] = {uint64_t(MeshColliderOrderedBits(points[i].x)) << 32 | MeshColliderOrderedBits(points[i].y),
                    MeshColliderOrderedBits(points[i].z), int32_t(i)};
    std::sort(order.begin(), order.end(),
              [](const Entry& a, const Entry& b)
              {
                  if (a.xy != b.xy)
                      return a.xy < b.xy;
                  if (a.z != b.z)
                      return a.z < b.z;
                  return a.position < b.position;
              });
    // The search for a survivor walks back only while x is within the tolerance, which relies on
    // the x-first order above. Points at x 0, 0.008 and 0.016 with equal y and z leave survivors 0
    // and 0.016, since matching is against survivors and not neighbours.
    return PixTileMapWeldSorted(order, points, indices, kWeldTolerance, &ComparePoints);
}

std::vector<int32_t> PixTileMapMeshColliderBuilder::RemoveDuplicateFaces(const std::vector<int32_t>& triangleIndices)
{
    struct Face
    {
        std::array<int32_t, 3> key, original;
    };
    std::vector<Face> faces;
    for (size_t k = 0; k + 2 < triangleIndices.size(); k += 3)
    {
        Face face{{triangleIndices[k], triangleIndices[k + 1], triangleIndices[k + 2]},
                  {triangleIndices[k], triangleIndices[k + 1], triangleIndices[k + 2]}};
        // Sorting the key makes the match independent of winding: 4 7 5 and 5 7 4 both get key 4 5
        // 7. The original order is kept for output.
        std::sort(face.key.begin(), face.key.end());
        faces.push_back(face);
    }
    // Ties keep their collected order.
    std::stable_sort(faces.begin(), faces.end(), [](const Face& a, const Face& b) { return a.key < b.key; });
    std::vector<int32_t> result;
    for (size_t k = 0; k < faces.size(); ++k)
    {
        // Both faces of an equal pair go, because a wall between two touching tiles lies inside
        // the solid. Of three equal faces the third remains.
        if (k + 1 < faces.size() && faces[k].key == faces[k + 1].key)
        {
            ++k;
            continue;
        }
        result.insert(result.end(), faces[k].original.begin(), faces[k].original.end());
    }
    return result;
}

void PixTileMapMeshColliderBuilder::BuildForChunk(PixTileMap* tileMap, PixTileMapLayer* layer, PixTileMapChunk* chunk,
                                                  int32_t baseX, int32_t baseY)
{
    (void)baseX;
    std::vector<Vector3> vertices;
    std::vector<int32_t> indices;
    BuildLocalMeshForChunk(tileMap, layer, chunk, baseY, vertices, indices);
    // Up to two triangles (6 indices) are used as collected.
    if (indices.size() >= 7)
    {
        vertices = WeldVertices(vertices, indices);
        indices = RemoveDuplicateFaces(indices);
    }
    // The list is created if need be, then its colliders are destroyed and it is emptied, even
    // when no mesh follows.
    if (chunk->edgeColliders == nullptr)
        chunk->edgeColliders = PixTileMapChunk::EdgeColliderList::New();
    for (int32_t k = 0; k < chunk->edgeColliders->Count(); ++k)
        PixUtil::DestroyImmediate((*chunk->edgeColliders)[k]);
    chunk->edgeColliders->Clear();
    if (vertices.empty() || !chunk->chunkObject)
    {
        chunk->DestroyColliderData(tileMap);
        return;
    }
    // The previous mesh is destroyed through the tile map and the reference cleared before a new
    // one takes its place.
    if (chunk->colliderMesh)
    {
        tileMap->DestroyMesh(chunk->colliderMesh.Get());
        chunk->colliderMesh = nullptr;
    }
    if (!chunk->meshCollider)
    {
        // A MeshCollider already on the chunk object is adopted, so a lost reference does not lead
        // to a second component.
        CorvaEngine::GameObject* owner = chunk->chunkObject.Get();
        CorvaEngine::MeshCollider* found = owner->GetComponent<CorvaEngine::MeshCollider>();
        chunk->meshCollider = found != nullptr ? found : owner->AddComponent<CorvaEngine::MeshCollider>();
    }
    CorvaEngine::Mesh* mesh = PixUtil::CreateMesh();
    chunk->colliderMesh = mesh;
    mesh->set_vertices(MeshColliderArray(vertices));
    mesh->set_triangles(MeshColliderArray(indices));
    mesh->RecalculateBounds();
    // Assigned last, once the mesh has its vertices, triangles and bounds.
    if (chunk->meshCollider)
        chunk->meshCollider->set_sharedMesh(mesh);
}

void PixTileMapMeshColliderBuilder::Register(Nakri::ImageBuilder& image)
{
    image.Class<PixTileMapMeshColliderBuilder>().TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed);
}
} // namespace PixToolkit
