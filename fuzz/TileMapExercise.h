/*
 * Fills a tile map and its data asset from the input, then drives the map through building,
 * editing and teardown. ExerciseTileMap splits the bytes, reads the asset through ReadObjectFields
 * and the map through its component, and then attaches a known sprite collection. GiveColliders
 * rewrites that collection's sprites before the first build and again before the last, so the same
 * map is built under both physics kinds. CheckChunkMeshes runs after those two builds. The asset,
 * collection and texture must outlive the map that uses them.
 */
#pragma once

#include "Game/SpriteToolkit/TileMap/PixTileMap.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "fuzz/RuntimeSpriteExercise.h"
#include "fuzz/SpriteToolkitExercise.h"

#include "Platform/ManagedRuntime/ManagedException.h"

#include <cstdint>
#include <cstring>

// Outside bytes in the tile map: a stored map component and its data asset,
// as scenes and assets store their script fields. The first two bytes
// (little-endian) are the length of the asset's fields, which follow; the
// rest are the map's. The map is built over a collection made from a fixed
// packer text, its tiles with box and outline colliders, once with 2D
// colliders and once with 3D ones, then queried, edited, rebuilt and
// destroyed. Nothing raises and every chunk mesh stays inside the mesh's
// limits. Needs what the runtime sprite exercise needs.
namespace tilemapfuzz
{
using spritetoolkitfuzz::Check;

// Maps past this many cells are left alone: what damaged sizes do is
// bounded by the layers themselves, this only keeps a run quick.
constexpr int64_t kMaxFuzzedCells = int64_t(1) << 16;
// Compared with the asset's layer settings: eight are built, nine are skipped.
constexpr int32_t kMaxFuzzedLayers = 8;

// Overwrites the fields of an existing object; its class decides how the bytes are read.
inline void ReadObjectFields(System::Object* instance, const uint8_t* data, size_t size)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(data, data + size);
    MemoryCacheReader cacher(bytes);
    BinaryStreamReader reader(kTransferFileData);
    reader.GetCacheReader().Begin(cacher, 0, bytes.size());
    TransferScriptFields(kCommandKeyStreamReader, &reader, instance, instance->GetClass(),
                         spritetoolkitfuzz::CacheOf(instance->GetClass()));
    reader.GetCacheReader().End();
}

// The counterpart of ReadObjectFields: it uses the same transfer flag and class cache, so its
// result has the form that function reads.
inline dynamic_array<uint8_t> WriteObjectFields(System::Object* instance)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter cacher(bytes);
    BinaryStreamWriter writer(kTransferFileData);
    writer.GetCacheWriter().Begin(cacher);
    TransferScriptFields(kCommandKeyStreamWriter, &writer, instance, instance->GetClass(),
                         spritetoolkitfuzz::CacheOf(instance->GetClass()));
    // The cached write has to be completed before the array is returned.
    writer.GetCacheWriter().CompleteWriting();
    return bytes;
}

// Box colliders on even ids, an outline (2D) and a two-triangle mesh (3D)
// on odd ones.
inline void GiveColliders(PixToolkit::PixSpriteCollectionData* collection, PixToolkit::PixSpritePhysicsKind kind)
{
    using CorvaEngine::Vector2;
    using CorvaEngine::Vector3;
    for (int32_t i = 0; i < collection->DefinitionCount(); ++i)
    {
        PixToolkit::PixSpriteDefinition* d = collection->DefinitionAt(i);
        // Replaces the kind on every definition, so a second call moves the whole collection from
        // 2D to 3D. The collider data is filled in the same way for both kinds.
        d->physicsKind = kind;
        d->colliderCheck = 0;
        if (i % 2 == 0)
        {
            d->colliderKind = PixToolkit::PixSpriteColliderKind::Box;
            const Vector3 box[2] = {{0.5f, 0.5f, 0}, {0.5f, 0.5f, 0.5f}};
            d->colliderPoints = Nakri::Array<Vector3>::NewCopying(2, box, 2);
            continue;
        }
        d->colliderKind = PixToolkit::PixSpriteColliderKind::Mesh;
        const Vector3 points[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        // Taken in this order the corners are (0,0), (0,1), (1,0), which runs clockwise with x to
        // the right and y up.
        const int32_t triangles[3] = {0, 2, 1};
        d->colliderPoints = Nakri::Array<Vector3>::NewCopying(3, points, 3);
        d->colliderTrianglesFront = Nakri::Array<int32_t>::NewCopying(3, triangles, 3);
        d->colliderTrianglesBack = Nakri::Array<int32_t>::New(0);
        auto* path = static_cast<PixToolkit::PixSpriteColliderPath*>(PixToolkit::PixSpriteColliderPath::StaticClass()->New());
        const Vector2 outline[3] = {{0, 0}, {1, 0}, {0, 1}};
        path->points = Nakri::Array<Vector2>::NewCopying(3, outline, 3);
        // The polygon and edge lists share one path object, so a change to its points shows in
        // both.
        d->polygonShapes2D = Nakri::Array<PixToolkit::PixSpriteColliderPath*>::NewCopying(1, &path, 1);
        d->edgeShapes2D = Nakri::Array<PixToolkit::PixSpriteColliderPath*>::NewCopying(1, &path, 1);
    }
}

inline void CheckChunkMeshes(PixToolkit::PixTileMap* map)
{
    for (int32_t i = 0; i < map->LayerCount(); ++i)
    {
        PixToolkit::PixTileMapLayer* layer = map->LayerAt(i);
        // A layer can be null, so it is tested before its chunk count is read. Empty chunk slots
        // and chunks without a mesh are passed over.
        for (int32_t c = 0; layer != nullptr && c < layer->ChunkCount(); ++c)
            if (PixToolkit::PixTileMapChunk* chunk = layer->chunkGrid->chunks->GetData()[c]; chunk != nullptr &&
                                                                                          chunk->mesh)
                Check(static_cast<::Mesh*>(GetCachedNativePointer(chunk->mesh.Get()))->GetVertexCount() <=
                      ::Mesh::kMaxVertexCount);
    }
}

inline void ExerciseTileMap(const uint8_t* data, size_t size)
{
    if (size < 2)
        return;
    if (size > 1u << 16)
        size = 1u << 16;
    // The stated length is cut to the bytes present. The prefix 01 02 means 513; in a 100-byte
    // input the asset gets 98 bytes and the map none.
    const size_t assetSize = std::min<size_t>(size_t(data[0]) | size_t(data[1]) << 8, size - 2);
    const uint8_t* assetBytes = data + 2;
    const uint8_t* mapBytes = assetBytes + assetSize;
    const size_t mapSize = size - 2 - assetSize;

    CorvaEngine::Texture2D* texture = runtimespritefuzz::SmallTexture();
    PixToolkit::PixSpriteCollectionData* collection = PixToolkit::PixRuntimeCollectionBuilder::CreateFromPackerText(
        PixToolkit::PixSpriteSizing::ForUnitPixels(),
        System::String::New("w 4\nh 4\n~\nn a\ns 0 0 1 1\n~\nn b\ns 1 0 1 1\n~\nn c\ns 0 1 2 2\n~\n"), texture);
    Check(collection != nullptr);
    PixToolkit::PixTileMapData* asset = nullptr;
    // Creating and reading the asset is guarded separately from the map work, so something raised
    // by damaged asset fields aborts here, before the map exists.
    Check(Nakri::RunGuarded(
              [&]
              {
                  asset = CorvaEngine::ScriptableObject::CreateInstance<PixToolkit::PixTileMapData>();
                  ReadObjectFields(asset, assetBytes, assetSize);
              }) == nullptr);

    GameObject* holder = CreateGameObject("FuzzedMap", "Transform", nullptr);
    MonoBehaviour* native = nullptr;
    auto* map = spritetoolkitfuzz::AddScript<PixToolkit::PixTileMap>(*holder, &native);
    spritetoolkitfuzz::ReadFields(*native, mapBytes, mapSize);
    Check(Nakri::RunGuarded(
              [&]
              {
                  // Widening to 64 bits comes before the multiplication: 65536 by 65536 would wrap
                  // to zero in 32 bits and pass. A product with one negative side does pass, so
                  // such sizes reach the build. The return leaves just this lambda, and teardown
                  // still runs.
                  if (int64_t(map->width) * map->height > kMaxFuzzedCells ||
                      (map->chunkSizeX > 0 && map->chunkSizeY > 0 &&
                       int64_t(map->chunkSizeX) * map->chunkSizeY > kMaxFuzzedCells) ||
                      (asset->layerSettings != nullptr && asset->layerSettings->Count() > kMaxFuzzedLayers))
                      return;
                  // Set after the stored fields are read, so these replace whatever references the
                  // bytes gave the map.
                  map->spriteCollection = collection;
                  map->data = asset;
                  GiveColliders(collection->get_ResolvedInstance(), PixToolkit::PixSpritePhysicsKind::Physics2D);
                  map->Awake();
                  map->Build();
                  CheckChunkMeshes(map);
                  for (int32_t k = 0; k < 8; ++k)
                  {
                      // The lower bound of 1 avoids dividing by zero on an empty or negative size.
                      // With a width of 5, k = 3 gives x = 21 % 5 = 1. With a width of 0, x is 0,
                      // which lies outside the map, so out-of-range edits are tried too.
                      const int32_t x = int32_t(k * 7) % std::max(map->width, 1), y = k % std::max(map->height, 1);
                      map->SetTile(x, y, k % 3, k % 4);
                      // Puts k in the top byte of the flags, up to 0x07000000 for k = 7.
                      map->SetTileFlags(x, y, k % 3, k << 24);
                      (void)map->GetTile(x, y, k % 3);
                      int32_t cx = 0, cy = 0;
                      (void)map->GetTileAtPosition(map->GetTilePosition(x, y), cx, cy);
                      (void)map->GetTileIdAtPosition(CorvaEngine::Vector3(float(x), float(y), 0), k % 3);
                      (void)map->GetInterpolatedColorAtPosition(CorvaEngine::Vector3(float(x), float(y), 0));
                      // The map can lack a colour grid, in which case the colour edit is skipped.
                      if (map->colorGrid != nullptr)
                          map->colorGrid->SetColor(x, y, CorvaEngine::Color(0.5f, 0.25f, 1, 1));
                  }
                  map->Build();
                  // The sprites change kind behind the map's back, so ForceBuild follows instead
                  // of another Build.
                  GiveColliders(collection->get_ResolvedInstance(), PixToolkit::PixSpritePhysicsKind::Physics3D);
                  map->ForceBuild();
                  CheckChunkMeshes(map);
                  map->LeaveEditMode();
              }) == nullptr);
    // The map goes first, then the asset and collection it points to, and last the texture the
    // collection was made from.
    DestroyObjectChecked(holder);
    // The asset is tested first because it may no longer be alive once the map is gone.
    if (CorvaEngine::Object::IsAlive(asset))
        CorvaEngine::Object::DestroyImmediate(asset);
    runtimespritefuzz::DestroyCollection(collection);
    CorvaEngine::Object::DestroyImmediate(texture);
}
} // namespace tilemapfuzz
