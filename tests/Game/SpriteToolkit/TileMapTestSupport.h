/*
 * Makes the collections, layer data and maps that tile map tests work on, and leads from managed
 * chunk objects to the native renderers, colliders and components behind them. A test passes a
 * collection and its data to NewMap, which fills in the fields of an inactive map and then
 * activates it, so waking sees the finished setup. Results are then read through Chunk and the
 * Native helpers, whose casts are unchecked and rely on the object being there.
 */
#pragma once

// Tile maps over collections built in the test: unit tiles (a 1 x 1 quad
// over its cell, a box collider over it), data assets and maps configured
// before they wake.

#include "Game/SpriteToolkit/TileMap/PixTileMap.h"
#include "Game/SpriteToolkit/TileMap/PixTileMapBuilder.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics2D/EdgeCollider2D.h"
#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include "tests/Game/SpriteToolkit/SpriteToolkitTestSupport.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace SpriteToolkitTests
{
using PixToolkit::PixSpriteColliderKind;
using PixToolkit::PixSpritePhysicsKind;
using PixToolkit::PixTileFlags;
using PixToolkit::PixTileMap;
using PixToolkit::PixTileMapBuilder;
using PixToolkit::PixTileMapChunk;
using PixToolkit::PixTileMapColorGrid;
using PixToolkit::PixTileMapData;
using PixToolkit::PixTileMapLayer;
using PixToolkit::PixTileMapLayerSettings;

// The flags as plain integers, so that tests can join them with | and pass the result on as one
// int32_t.
inline constexpr int32_t kTileFlipX = int32_t(PixTileFlags::FlipX);
inline constexpr int32_t kTileFlipY = int32_t(PixTileFlags::FlipY);
inline constexpr int32_t kTileRotate = int32_t(PixTileFlags::Rotate90);

// The tolerance is absolute, which suits coordinates of a few units. A NaN on either side compares
// as not near.
inline bool TileNear(float a, float b, float tolerance = 1e-4f)
{
    return std::fabs(a - b) <= tolerance;
}

class TileMapTest : public SpriteSceneTest
{
protected:
    // A unit quad over its cell, u from u0, with a box collider over it.
    static PixSpriteDefinition* TileDefinition(const char* name, float u0 = 0.0f,
                                               PixSpriteColliderKind kind = PixSpriteColliderKind::Box,
                                               PixSpritePhysicsKind physics = PixSpritePhysicsKind::Physics2D)
    {
        PixSpriteDefinition* definition = QuadDefinition(name, 1.0f, 1.0f, 0.5f, 0.5f, u0);
        definition->physicsKind = physics;
        definition->colliderKind = kind;
        // Centre and half extents: 0.5 plus and minus 0.5 covers the cell from 0 to 1. The same
        // two points are set whatever kind is passed.
        definition->colliderPoints = ArrayOf<Vector3>({{0.5f, 0.5f, 0.0f}, {0.5f, 0.5f, 0.5f}});
        return definition;
    }
    // count unit tiles "t0" .. on one page, their colliders of one kind.
    PixSpriteCollectionData* TileCollection(int32_t count,
                                            PixSpritePhysicsKind physics = PixSpritePhysicsKind::Physics2D,
                                            int32_t pages = 1)
    {
        std::vector<PixSpriteDefinition*> definitions;
        // The place in the list is the tile id that SetTile takes, so id 1 is "t1". The buffer
        // behind each name lasts only until the end of the statement.
        for (int32_t i = 0; i < count; ++i)
            definitions.push_back(TileDefinition(("t" + std::to_string(i)).c_str(), 0.0f,
                                                 PixSpriteColliderKind::Box, physics));
        PixSpriteCollectionData* collection = NewCollection(definitions, pages, "Tiles");
        collection->buildStamp = 1;
        return collection;
    }
    // Unit cells; one layer per hash, each 0.1 deep.
    PixTileMapData* NewData(std::vector<int32_t> hashes = {7}, Vector3 tileSize = Vector3(1.0f, 1.0f, 0.0f))
    {
        auto* data = CorvaEngine::ScriptableObject::CreateInstance<PixTileMapData>();
        Adopt(data);
        data->tileSize = tileSize;
        // Settings keep the order of the hashes: the first hash becomes layerSettings[0], by
        // default "layer7" with hash 7. An empty list gives data without layers.
        for (int32_t hash : hashes)
        {
            auto* settings = PixToolkit::PixTileMapNew<PixTileMapLayerSettings>();
            settings->layerName = Text(("layer" + std::to_string(hash)).c_str());
            settings->layerHash = hash;
            data->layerSettings->Add(settings);
        }
        return data;
    }
    // A map woken with these fields (the awake builds it once).
    PixTileMap* NewMap(PixSpriteCollectionData* collection, PixTileMapData* data, int32_t width = 8,
                       int32_t height = 8, int32_t chunkWidth = 4, int32_t chunkHeight = 4,
                       const std::function<void(PixTileMap*)>& configure = {})
    {
        // Created inactive so that adding the script does not wake it yet. Were it active, the map
        // would wake before its collection, data and sizes are set.
        GameObject* gameObject = MakeObject("Map", false);
        auto* map = Script<PixTileMap>(*gameObject);
        map->spriteCollection = collection;
        map->data = data;
        map->width = width;
        map->height = height;
        map->chunkSizeX = chunkWidth;
        map->chunkSizeY = chunkHeight;
        // Runs after the fields above and before waking, so it can override any of them. An empty
        // function counts as false and is skipped.
        if (configure)
            configure(map);
        gameObject->SetActive(true);
        // The render root exists only once the map has woken, so it can be adopted only after
        // SetActive. A map that made none is returned as it is.
        if (map->renderRoot)
            Adopt(map->renderRoot.Get());
        return map;
    }
    // Takes chunk coordinates, not cells: with chunks of 4 by 4, cell (5, 1) is in chunk (1, 0).
    // The layer and the chunk must exist.
    static PixTileMapChunk* Chunk(PixTileMap* map, int32_t layer, int32_t cx, int32_t cy)
    {
        return map->LayerAt(layer)->GetChunk(cx, cy);
    }
    // Needs a MeshRenderer on the chunk's object, since the pointer is dereferenced without a
    // check.
    static Renderer& NativeRenderer(PixTileMapChunk* chunk)
    {
        return *static_cast<Renderer*>(
            GetCachedNativePointer(chunk->chunkObject->GetComponent<CorvaEngine::MeshRenderer>()));
    }
    // Keeps the order of the chunk's own list, so an index means the same collider in both.
    static std::vector<EdgeCollider2D*> NativeEdges(PixTileMapChunk* chunk)
    {
        std::vector<EdgeCollider2D*> edges;
        for (int32_t i = 0; i < chunk->edgeColliders->Count(); ++i)
            edges.push_back(static_cast<EdgeCollider2D*>(GetCachedNativePointer((*chunk->edgeColliders)[i])));
        return edges;
    }
    // Turns the native points into managed vectors, in chain order, for comparison with literal
    // lists.
    static std::vector<Vector2> ChainOf(EdgeCollider2D* edge)
    {
        std::vector<Vector2> points;
        for (const Vector2f& p : edge->GetPoints())
            points.emplace_back(p.x, p.y);
        return points;
    }
    // Counts by type and not by map, so objects that other parts of the scene hold are included.
    static size_t CountOf(const TypeRecord* type)
    {
        dynamic_array<Object*> found;
        FindObjectsOfType(type, found, false);
        return found.size();
    }
    // The dynamic_cast also accepts classes derived from T, so a base type finds all its kinds, in
    // component order. No match gives an empty list.
    template <class T> static std::vector<T*> Natives(GameObject& gameObject)
    {
        std::vector<T*> found;
        for (int32_t i = 0; i < gameObject.GetComponentCount(); ++i)
            if (auto* component = dynamic_cast<T*>(&gameObject.GetComponentAtIndex(i)))
                found.push_back(component);
        return found;
    }
    static GameObject& NativeObject(CorvaEngine::GameObject* gameObject)
    {
        return *static_cast<GameObject*>(GetCachedNativePointer(gameObject));
    }
    // Relative to the parent, so the place of the map itself does not enter into it.
    static Vector3 LocalPosition(CorvaEngine::GameObject* gameObject)
    {
        return gameObject->get_transform()->get_localPosition();
    }
};
} // namespace SpriteToolkitTests
