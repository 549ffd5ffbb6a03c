/*
 * Exercises PixTileMap end to end: each test fills in a map's data, sets tiles, builds, and reads
 * back the generated objects, meshes, colliders, prefab instances or position queries. SetTile
 * only changes data, so Build or ForceBuild must run before meshes and objects are compared.
 * Several tests write a tile id straight into a chunk's array, so that the vertex count reveals
 * whether that chunk was rebuilt. Object ids and pointers recorded before a build are compared
 * afterwards to tell reused objects from new ones.
 */
#include "Game/Scripts/GameLiterals.h"
#include "Managed/CorvaEngine/Quaternion.h"
#include "tests/Game/SpriteToolkit/TileMapTestSupport.h"

namespace SpriteToolkitTests
{
namespace
{
using CorvaEngine::Color;
using PixToolkit::PixTileMapTileShape;

// Holds the small read-back helpers the tests share; it has no state of its own, so everything a
// test depends on is created inside that test.
class TileComponentTest : public TileMapTest
{
protected:
    // A destroyed or null object gives 0 instead of a crash. Two dead objects therefore compare
    // equal, so a comparison of ids proves reuse only when the object is known to be alive.
    static int32_t IdOf(CorvaEngine::Object* object)
    {
        return CorvaEngine::Object::IsAlive(object) ? GetCachedNativePointer(object)->GetInstanceID() : 0;
    }
    // Unlike IdOf, this has no liveness check: the object must exist.
    static std::string NameOf(CorvaEngine::Object* object) { return System::String::ToUtf8(object->get_name()); }
    // The chunk's tiles changed behind the map's back: only a rebuild shows them.
    static void Silently(PixTileMapChunk* chunk, int32_t cell, int32_t raw) { chunk->tileIds->GetData()[cell] = raw; }
    // A drawn tile adds four vertices, so the counts in the tests read as tiles: 4 is one tile, 8
    // is two, 12 is three. A tile with a prefab adds none.
    static uint32_t VertexCount(PixTileMapChunk* chunk) { return NativeMesh(chunk->mesh.Get()).GetVertexCount(); }
    // Gives the points of the chunk's first edge collider, or an empty vector if it has none, so a
    // missing collider shows up as a failed comparison and not as an out-of-range access.
    static std::vector<Vector2> FirstChain(PixTileMapChunk* chunk)
    {
        const std::vector<EdgeCollider2D*> edges = NativeEdges(chunk);
        return edges.empty() ? std::vector<Vector2>{} : ChainOf(edges[0]);
    }
};

TEST_F(TileComponentTest, ANewMapIsChunkedAndGetsOneObjectPerLayer)
{
    Guarded(
        [&]
        {
            // Created inactive so that the defaults can be read, and the collection and data
            // assigned, before SetActive(true) triggers the first build.
            GameObject* gameObject = MakeObject("Map", false);
            auto* map = Script<PixTileMap>(*gameObject);
            EXPECT_EQ(map->width, 128);
            EXPECT_EQ(map->height, 128);
            EXPECT_EQ(map->chunkSizeX, 32);
            EXPECT_EQ(map->chunkSizeY, 32);
            EXPECT_EQ(map->layers, nullptr);
            map->spriteCollection = TileCollection(1);
            map->data = NewData({11, 22, 33});
            gameObject->SetActive(true);
            // ASSERT returns from the enclosing lambda only. It is used where later lines would
            // dereference what was just checked; EXPECT lets the test go on.
            ASSERT_TRUE(map->renderRoot);
            Adopt(map->renderRoot.Get());
            EXPECT_EQ(NameOf(map->renderRoot.Get()), std::string("Map") + GameLiterals::TileMapRenderRootSuffix);
            ASSERT_EQ(map->LayerCount(), 3);
            CorvaEngine::Transform* root = map->renderRoot->get_transform();
            EXPECT_EQ(root->get_childCount(), 3);
            for (int32_t i = 0; i < 3; ++i)
            {
                PixTileMapLayer* layer = map->LayerAt(i);
                // 128 cells in chunks of 32 make 4 columns and 4 rows.
                EXPECT_EQ(layer->numColumns, 4);
                EXPECT_EQ(layer->numRows, 4);
                // The hashes are the values given to NewData: 11, 22 and 33 for layers 0, 1 and 2.
                // The layer object's name is built from the hash, not from the index.
                EXPECT_EQ(layer->layerHash, (i + 1) * 11);
                ASSERT_TRUE(layer->layerObject);
                EXPECT_EQ(NameOf(layer->layerObject.Get()), "layer" + std::to_string((i + 1) * 11));
                EXPECT_EQ(layer->layerObject->get_transform()->get_parent(), root);
            }
            ASSERT_NE(map->colorGrid, nullptr);
            EXPECT_EQ(map->colorGrid->numColumns, 4);

            // Layers are matched by hash: reordered settings keep their layers.
            PixTileMapLayer* second = map->LayerAt(1);
            // Dropping the first setting leaves hashes 22 and 33. The layer with hash 22 moves
            // from index 1 to index 0, and the pointer check shows that it is the same object and
            // not a fresh one with its tiles lost.
            map->data->layerSettings->RemoveAt(0);
            map->Build();
            ASSERT_EQ(map->LayerCount(), 2);
            EXPECT_EQ(map->LayerAt(0), second);

            // A map of no cells has empty layers and no layer objects.
            PixTileMap* none = NewMap(TileCollection(1), NewData({1, 2}), 0, 0, 32, 32);
            EXPECT_TRUE(none->LayerAt(0)->IsEmpty());
            EXPECT_EQ(none->renderRoot->get_transform()->get_childCount(), 0);
            EXPECT_TRUE(Errors().empty());
        });
}

// Depth is applied as negative z at two levels: layer objects are spaced by their settings, and
// chunk objects within a layer by tiny steps that follow the sort order.
TEST_F(TileComponentTest, LayerAndChunkDepths)
{
    struct Case
    {
        bool fixed;
        std::vector<float> z;
    };
    // With depths 0.1, 0.5 and 0.2, the relative mode starts at 0 and subtracts each later layer's
    // depth from the one before: 0, then -0.5, then -0.5 - 0.2 = -0.7. The first layer's own depth
    // is not used there. In the fixed mode each layer sits at its own negated depth, whatever its
    // neighbours have.
    for (const Case& c : {Case{false, {0.0f, -0.5f, -0.7f}}, Case{true, {-0.1f, -0.5f, -0.2f}}})
        Guarded(
            [&]
            {
                PixTileMapData* data = NewData({1, 2, 3}, Vector3(2.0f, 1.0f, 0.0f));
                const float depths[] = {0.1f, 0.5f, 0.2f};
                for (int32_t i = 0; i < 3; ++i)
                    (*data->layerSettings)[i]->depth = depths[i];
                data->fixedLayerDepth = c.fixed;
                PixTileMap* map = NewMap(TileCollection(1), data, 8, 8, 4, 4);
                for (int32_t i = 0; i < 3; ++i)
                    EXPECT_TRUE(TileNear(LocalPosition(map->LayerAt(i)->layerObject.Get()).z, c.z[size_t(i)]))
                        << "fixed " << c.fixed << " layer " << i << ": "
                        << LocalPosition(map->LayerAt(i)->layerObject.Get()).z;
            });

    struct Order
    {
        int32_t sortOrder;
        int32_t steps[4]; // chunks (0, 0), (1, 0), (0, 1), (1, 1): steps of 1e-6 down
    };
    // Order 0 counts along a row and then up, so chunk (1, 1) is 1 * 2 + 1 = 3 steps down. Order 3
    // is the exact reverse. Order 1 flips only the rows: chunk (0, 0) gets 2 and chunk (0, 1) gets
    // 0.
    for (const Order& o : {Order{0, {0, 1, 2, 3}}, Order{3, {3, 2, 1, 0}}, Order{1, {2, 3, 0, 1}}})
        Guarded(
            [&]
            {
                PixTileMapData* data = NewData({1}, Vector3(2.0f, 1.0f, 0.0f));
                data->sortOrder = PixToolkit::PixTileMapSortOrder(o.sortOrder);
                PixTileMap* map = NewMap(TileCollection(1), data, 8, 8, 4, 4);
                // SetTile takes column, row, layer and tile id. With chunks of 4 by 4 these four
                // cells fall into four different chunks, so each has content when its object is
                // looked up.
                for (auto [x, y] : {std::pair{0, 0}, std::pair{4, 0}, std::pair{0, 4}, std::pair{4, 4}})
                    map->SetTile(x, y, 0, 0);
                map->Build();
                for (int32_t k = 0; k < 4; ++k)
                {
                    const int32_t cx = k % 2, cy = k / 2;
                    const Vector3 at = LocalPosition(Chunk(map, 0, cx, cy)->chunkObject.Get());
                    // The explicit tolerance is a hundredth of one step; a chunk that is off by a
                    // single step of 1e-6 fails.
                    EXPECT_TRUE(TileNear(at.z, -1e-6f * float(o.steps[k]), 1e-8f))
                        << "order " << o.sortOrder << " chunk " << cx << ", " << cy << ": " << at.z;
                    // Tiles are 2 wide and 1 high, so a chunk of 4 by 4 cells spans 8 by 4 units.
                    EXPECT_TRUE(TileNear(at.x, 8.0f * float(cx)) && TileNear(at.y, 4.0f * float(cy)));
                    // The row comes before the column in the name: chunk (1, 0) has "0", the
                    // separator, then "1".
                    EXPECT_EQ(NameOf(Chunk(map, 0, cx, cy)->chunkObject.Get()),
                              GameLiterals::TileMapChunkPrefix + std::to_string(cy) +
                                  GameLiterals::TileMapChunkSeparator + std::to_string(cx));
                }
            });
}

// Works on two chunks side by side, a at columns 0 to 3 and b at columns 4 to 7. Each starts with
// one drawn tile and one prefab tile.
TEST_F(TileComponentTest, APartialBuildRebuildsOnlyTheTouchedChunk)
{
    Guarded(
        [&]
        {
            PixTileMapData* data = NewData();
            PixTileMap* map = NewMap(TileCollection(2), data, 8, 4, 4, 4);
            // Tile id 1 now stands for a prefab: it spawns an instance and is not drawn. The tiles
            // at x 2 and 6 use it.
            data->tilePrefabs->GetData()[1] = Managed(MakeObject("Prop"));
            for (auto [x, id] : {std::pair{0, 0}, std::pair{2, 1}, std::pair{4, 0}, std::pair{6, 1}})
                map->SetTile(x, 0, 0, id);
            map->Build();
            PixTileMapChunk* a = Chunk(map, 0, 0, 0);
            PixTileMapChunk* b = Chunk(map, 0, 1, 0);
            ASSERT_EQ(map->GetPrefabInstanceCount(), 2);
            int32_t x = 0, y = 0, layer = 0;
            CorvaEngine::GameObject* propA = nullptr;
            CorvaEngine::GameObject* propB = nullptr;
            map->GetPrefabInstance(0, x, y, layer, propA);
            map->GetPrefabInstance(1, x, y, layer, propB);
            // x still holds the result of the second call, so instance 1 is the one in chunk b at
            // column 6. The later lookups by index 0 and 1 rely on this order.
            EXPECT_EQ(x, 6);
            const int32_t edgeB = IdOf((*b->edgeColliders)[0]);
            const std::vector<Vector2> chainB = FirstChain(b);

            // Cell 3 of chunk b is map column 7. If the next build touched b, its count would go
            // from 4 to 8; staying at 4 proves it was skipped.
            Silently(b, 3, 0);
            map->SetTile(1, 0, 0, 0);
            map->Build();
            EXPECT_EQ(VertexCount(a), 8u) << "the touched chunk's mesh";
            EXPECT_EQ(FirstChain(a).size(), 5u) << "its colliders: two boxes in one chain";
            EXPECT_EQ(VertexCount(b), 4u) << "the other chunk's mesh stays";
            // An equal id means the collider component itself was kept, not replaced by one with
            // the same points.
            EXPECT_EQ(IdOf((*b->edgeColliders)[0]), edgeB);
            EXPECT_EQ(FirstChain(b), chainB) << "and its colliders";
            // The touched chunk's prefab is found again; the other one's stays, and stays listed.
            ASSERT_EQ(map->GetPrefabInstanceCount(), 2);
            CorvaEngine::GameObject* again = nullptr;
            CorvaEngine::GameObject* still = nullptr;
            map->GetPrefabInstance(0, x, y, layer, again);
            map->GetPrefabInstance(1, x, y, layer, still);
            EXPECT_EQ(again, propA);
            EXPECT_EQ(still, propB);
            EXPECT_EQ(propB->get_transform()->get_parent(), b->chunkObject->get_transform());
            // So touching that chunk later reuses it instead of adding a second one.
            map->SetTile(5, 0, 0, 0);
            map->Build();
            EXPECT_EQ(map->prefabInstances->Count(), 2);
            // The instance is the chunk object's only child. A second copy that was spawned but
            // not listed would be missed by the count above and caught here.
            EXPECT_EQ(b->chunkObject->get_transform()->get_childCount(), 1);

            // A forced build clears the chunks' children but the kept prefabs.
            GameObject* stray = MakeObject("Stray");
            // The id is saved first because the forced build destroys the object; afterwards it
            // can only be looked up by id, not through the pointer.
            const int32_t strayID = stray->GetInstanceID();
            Managed(stray)->get_transform()->set_parent(a->chunkObject->get_transform());
            map->ForceBuild();
            EXPECT_EQ(GetObjectTable()->Find(strayID), nullptr);
            // Chunk b now draws cells 0, 1 and 3, which is 3 * 4 = 12 vertices. Cell 2 is the
            // prefab tile.
            EXPECT_EQ(VertexCount(b), 12u);
            ASSERT_EQ(map->GetPrefabInstanceCount(), 2);
            CorvaEngine::GameObject* keptA = nullptr;
            CorvaEngine::GameObject* keptB = nullptr;
            map->GetPrefabInstance(0, x, y, layer, keptA);
            map->GetPrefabInstance(1, x, y, layer, keptB);
            EXPECT_EQ(keptA, propA);
            EXPECT_EQ(keptB, propB);
            EXPECT_EQ(keptA->get_transform()->get_parent(), a->chunkObject->get_transform());
            EXPECT_TRUE(map->prefabHolder) << "the holder the kept instances waited in";
            EXPECT_TRUE(Errors().empty());
        });
}

// The map remembers the collection stamp it was last built with. A different stamp turns an
// ordinary Build into a full one, after which the new stamp is stored.
TEST_F(TileComponentTest, AChangedBuildStampForcesOneFullBuild)
{
    Guarded(
        [&]
        {
            PixSpriteCollectionData* collection = TileCollection(1);
            PixTileMap* map = NewMap(collection, NewData(), 8, 4, 4, 4);
            EXPECT_EQ(map->builtCollectionKey, 1);
            map->SetTile(4, 0, 0, 0);
            map->Build();
            PixTileMapChunk* b = Chunk(map, 0, 1, 0);
            // No SetTile follows, so b counts as untouched, and only a full build can pick up the
            // second tile and raise its count from 4 to 8.
            Silently(b, 1, 0);
            collection->buildStamp = 5;
            map->Build();
            EXPECT_EQ(VertexCount(b), 8u);
            EXPECT_EQ(map->builtCollectionKey, 5);
            // The stamp now matches the stored key, so this third tile must stay undrawn. A map
            // that failed to store the key would rebuild every time and show 12.
            Silently(b, 2, 0);
            map->Build();
            EXPECT_EQ(VertexCount(b), 8u) << "once";
        });
}

TEST_F(TileComponentTest, PrefabInstancesAreNamedCountedPlacedAndReused)
{
    for (bool staggered : {false, true})
        Guarded(
            [&]
            {
                PixTileMapData* data = NewData({1}, Vector3(1.0f, 2.0f, 0.0f));
                if (staggered)
                    data->tileShape = PixTileMapTileShape::Staggered;
                PixTileMap* map = NewMap(TileCollection(3), data, 8, 8, 4, 4);
                GameObject* prop = MakeObject("Prop");
                GameObject* lamp = MakeObject("Lamp");
                Managed(lamp)->get_transform()->set_position(Vector3(0.25f, 0.5f, 0.0f));
                data->tilePrefabs->GetData()[1] = Managed(prop);
                data->tilePrefabs->GetData()[2] = Managed(lamp);
                // Only tile 2 adds the prefab's own position to the cell's. The lamp stands at
                // (0.25, 0.5), so in cell (3, 0) it lands at (3.25, 0.5).
                data->ResizeTileSettings(3)->GetData()[2]->addPrefabPosition = true;
                map->SetTile(1, 0, 0, 1);
                map->SetTile(2, 1, 0, 1);
                map->SetTile(3, 0, 0, 2);
                map->SetTile(5, 5, 0, 1);
                map->Build();
                struct Expected
                {
                    int32_t x, y;
                    std::string name;
                    Vector3 local;
                };
                // A staggered map shifts odd rows right by half a tile. Rows 1 and 5 get the extra
                // 0.5; row 0 stays as it is.
                const float s = staggered ? 0.5f : 0.0f;
                // Instances are listed chunk by chunk, and within a chunk by row and then column,
                // so (3, 0) comes before (2, 1) although it was set later. The number in the name
                // counts per prefab: Lamp starts again at 1. Positions are relative to the chunk:
                // cell (5, 5) is column 1, row 1 of chunk (1, 1), giving x 1 and, with tiles 2
                // high, y 2.
                const std::vector<Expected> expected = {
                    {1, 0, "Prop" + std::string(GameLiterals::TileMapPrefabInstanceSeparator) + "1", {1, 0, 0}},
                    {3, 0, "Lamp" + std::string(GameLiterals::TileMapPrefabInstanceSeparator) + "1", {3.25f, 0.5f, 0}},
                    {2, 1, "Prop" + std::string(GameLiterals::TileMapPrefabInstanceSeparator) + "2", {2 + s, 2, 0}},
                    {5, 5, "Prop" + std::string(GameLiterals::TileMapPrefabInstanceSeparator) + "3", {1 + s, 2, 0}},
                };
                ASSERT_EQ(map->GetPrefabInstanceCount(), 4);
                std::vector<int32_t> ids;
                for (int32_t i = 0; i < 4; ++i)
                {
                    int32_t x = 0, y = 0, layer = -1;
                    CorvaEngine::GameObject* instance = nullptr;
                    map->GetPrefabInstance(i, x, y, layer, instance);
                    const Expected& e = expected[size_t(i)];
                    EXPECT_EQ(x, e.x);
                    EXPECT_EQ(y, e.y);
                    EXPECT_EQ(layer, 0);
                    ASSERT_TRUE(CorvaEngine::Object::IsAlive(instance));
                    EXPECT_EQ(NameOf(instance), e.name);
                    const Vector3 local = LocalPosition(instance);
                    EXPECT_TRUE(TileNear(local.x, e.local.x) && TileNear(local.y, e.local.y))
                        << staggered << " " << e.name << ": " << local.x << ", " << local.y;
                    ids.push_back(IdOf(instance));
                }
                // The tiles stay: a forced build finds the same instances by cell and layer.
                map->ForceBuild();
                ASSERT_EQ(map->GetPrefabInstanceCount(), 4);
                for (int32_t i = 0; i < 4; ++i)
                {
                    int32_t x = 0, y = 0, layer = -1;
                    CorvaEngine::GameObject* instance = nullptr;
                    map->GetPrefabInstance(i, x, y, layer, instance);
                    EXPECT_EQ(IdOf(instance), ids[size_t(i)]);
                    EXPECT_EQ(NameOf(instance), expected[size_t(i)].name) << "not renamed";
                }
                int32_t x = 9, y = 9, layer = 9;
                // Starts as a live object so that the check proves the call overwrites it with
                // null for an index equal to the count.
                CorvaEngine::GameObject* none = Managed(prop);
                map->GetPrefabInstance(4, x, y, layer, none);
                EXPECT_EQ(none, nullptr) << "an index past the list";
            });
}

TEST_F(TileComponentTest, AMapSavedInEditModeLogsOnceInAPlayerAndIsFullyBuilt)
{
    Guarded(
        [&]
        {
            PixTileMapData* data = NewData();
            GameObject* prop = MakeObject("Prop");
            // The callback sets up the map as if it had been saved while editing: edit mode on,
            // with a layer that already holds tiles, before the first build sees it.
            PixTileMap* map = NewMap(TileCollection(2), data, 8, 8, 4, 4,
                                     [&](PixTileMap* m)
                                     {
                                         m->editMode = true;
                                         auto* layer = PixTileMapLayer::New(7, 8, 8, 4, 4);
                                         layer->SetTile(0, 0, 0);
                                         layer->SetTile(1, 0, 1);
                                         m->layers = ArrayOf<PixTileMapLayer*>({layer});
                                         m->data->tilePrefabs = ArrayOf<CorvaEngine::GameObject*>(
                                             {nullptr, Managed(prop)});
                                     });
            // Taking the errors also empties the list, so the last check of this test proves that
            // the forced build did not log again.
            const std::vector<std::string> errors = TakeErrors();
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_NE(errors[0].find("'Map'"), std::string::npos) << errors[0];
            EXPECT_FALSE(map->editMode);
            PixTileMapChunk* chunk = Chunk(map, 0, 0, 0);
            EXPECT_EQ(VertexCount(chunk), 4u) << "the prefab's tile is not drawn";
            EXPECT_EQ(chunk->edgeColliders->Count(), 1);
            EXPECT_EQ(map->GetPrefabInstanceCount(), 1);
            // A holder appears only when a build has existing instances to keep, as in the partial
            // build test; a first build has none.
            EXPECT_FALSE(map->prefabHolder);
            map->ForceBuild();
            EXPECT_TRUE(Errors().empty());
        });
}

// Maps a point to a cell for both tile shapes. The coordinates are written even when the answer is
// false, so callers must look at the returned flag before using them.
TEST_F(TileComponentTest, PositionQueries)
{
    struct Case
    {
        const char* what;
        PixTileMapTileShape shape;
        Vector3 origin;
        Vector3 point;
        bool inside;
        int32_t x, y;
    };
    // Coordinates are cut towards zero for rectangles: x 0.2 with origin 0.25 is -0.05 and reports
    // column 0, yet counts as outside. The far edge is exclusive, as 8.25 - 0.25 = 8 is one past
    // column 7. Staggered cells have slanted borders, so a point low in row 0 can belong to the
    // row below and report -1.
    const std::vector<Case> cases = {
        {"rectangle, inside", PixTileMapTileShape::Rectangle, {0.25f, 0, 0}, {2.5f, 3.5f, 0}, true, 2, 3},
        {"rectangle, left of the origin", PixTileMapTileShape::Rectangle, {0.25f, 0, 0}, {0.2f, 1, 0}, false, 0, 1},
        {"rectangle, at the far edge", PixTileMapTileShape::Rectangle, {0.25f, 0, 0}, {8.25f, 1, 0}, false, 8, 1},
        {"rectangle, below", PixTileMapTileShape::Rectangle, {0, 0, 0}, {1.5f, -0.5f, 0}, false, 1, 0},
        {"staggered, a cell's middle", PixTileMapTileShape::Staggered, {0, 0, 0}, {0.5f, 0.5f, 0}, true, 0, 0},
        {"staggered, below the slanted border", PixTileMapTileShape::Staggered, {0, 0, 0}, {0.75f, 0.25f, 0}, false,
         0, -1},
        {"staggered, the shifted row's cell", PixTileMapTileShape::Staggered, {0, 0, 0}, {1.0f, 1.25f, 0}, true, 0,
         1},
        {"staggered, the upper right corner of an even cell", PixTileMapTileShape::Staggered, {0, 0, 0},
         {1.9f, 1.95f, 0}, true, 1, 1},
    };
    for (const Case& c : cases)
        Guarded(
            [&]
            {
                PixTileMapData* data = NewData();
                data->tileShape = c.shape;
                data->tileOrigin = c.origin;
                PixTileMap* map = NewMap(TileCollection(1), data, 8, 8, 4, 4);
                // Values no case expects, so an output left unwritten fails.
                int32_t x = -9, y = -9;
                EXPECT_EQ(map->GetTileAtPosition(c.point, x, y), c.inside) << c.what;
                EXPECT_EQ(x, c.x) << c.what;
                EXPECT_EQ(y, c.y) << c.what;
                // Negative coordinates are raised to 0 to give a cell that can hold a tile. For
                // the points left of and below the map this puts a tile exactly where the query
                // might wrongly look, and the id must still be -1.
                map->SetTile(std::max(c.x, 0), std::max(c.y, 0), 0, 0);
                EXPECT_EQ(map->GetTileIdAtPosition(c.point, 0), c.inside ? 0 : -1) << c.what;
                EXPECT_EQ(map->GetTileIdAtPosition(c.point, 1), -1) << c.what;
            });

    Guarded(
        [&]
        {
            PixTileMapData* data = NewData();
            data->tileShape = PixTileMapTileShape::Staggered;
            data->tileOrigin = Vector3(0.5f, 0.25f, 0);
            PixTileMap* map = NewMap(TileCollection(1), data, 8, 8, 4, 4);
            // Odd row: 0.5 + 2 + 0.5 of stagger = 3 and 0.25 + 3 = 3.25. Even row: no stagger, so
            // 2.5 and 2.25.
            const Vector3 odd = map->GetTilePosition(2, 3), even = map->GetTilePosition(2, 2);
            EXPECT_TRUE(TileNear(odd.x, 3.0f) && TileNear(odd.y, 3.25f)) << odd.x << ", " << odd.y;
            EXPECT_TRUE(TileNear(even.x, 2.5f) && TileNear(even.y, 2.25f));

            // No tile size: nothing to pick, no colour to interpolate.
            data->tileSize = Vector3(0, 0, 0);
            // A grid without any written colour answers white before anything else, as the next
            // test shows. One colour has to be set to get as far as the tile size.
            map->colorGrid->SetColor(1, 1, Color(1, 0, 0, 1));
            for (PixTileMapTileShape shape : {PixTileMapTileShape::Rectangle, PixTileMapTileShape::Staggered})
            {
                data->tileShape = shape;
                int32_t x = -9, y = -9;
                EXPECT_FALSE(map->GetTileAtPosition(Vector3(1, 1, 0), x, y));
                EXPECT_EQ(x, 0);
                EXPECT_EQ(y, 0);
            }
            EXPECT_TRUE(map->GetInterpolatedColorAtPosition(Vector3(1, 1, 0)) == map->colorGrid->clearColor);
        });
}

TEST_F(TileComponentTest, InterpolatedColourAtAPosition)
{
    Guarded(
        [&]
        {
            PixTileMap* map = NewMap(TileCollection(1), NewData(), 8, 8, 4, 4);
            const Color grey(0.5f, 0.5f, 0.5f, 1.0f);
            // Grey, so that the clear colour can't be mistaken for the white of an unwritten grid.
            map->colorGrid->clearColor = grey;
            EXPECT_TRUE(map->GetInterpolatedColorAtPosition(Vector3(1, 1, 0)) == Color(1, 1, 1, 1))
                << "a grid never written is white";
            map->colorGrid->SetColor(5, 5, Color(1, 0, 0, 1));
            map->colorGrid->SetColor(6, 5, Color(0, 1, 0, 1));
            map->colorGrid->SetColor(5, 6, Color(0, 0, 1, 1));
            map->colorGrid->SetColor(6, 6, Color(1, 1, 1, 1));
            // The point lies 0.25 across and 0.5 up between four cells, giving weights of 0.375
            // red, 0.125 green, 0.375 blue and 0.125 white. Red is 0.375 + 0.125 = 0.5, green
            // 0.125 + 0.125 = 0.25, and blue 0.5.
            const Color mid = map->GetInterpolatedColorAtPosition(Vector3(5.25f, 5.5f, 0));
            EXPECT_TRUE(TileNear(mid.r, 0.5f, 0.01f) && TileNear(mid.g, 0.25f, 0.01f) && TileNear(mid.b, 0.5f, 0.01f))
                << mid.r << " " << mid.g << " " << mid.b;
            for (const Vector3& outside : {Vector3(-1.5f, 1, 0), Vector3(8.0f, 1, 0), Vector3(1, 9, 0)})
                EXPECT_TRUE(map->GetInterpolatedColorAtPosition(outside) == grey) << outside.x << ", " << outside.y;
            // The colours written above all lie in chunk (1, 1). Cell (1, 1) is in chunk (0, 0),
            // which has none, and once the grid has been written to that means the clear colour,
            // no longer white.
            EXPECT_TRUE(map->GetInterpolatedColorAtPosition(Vector3(1, 1, 0)) == grey)
                << "a colour chunk without colours";
        });
}

// The render root takes over the map's position but not its rotation or scale, while
// GetTilePosition and the queries go through the map's full transform.
TEST_F(TileComponentTest, ARotatedScaledMapDrawsUnrotatedWhileQueriesUseItsTransform)
{
    Guarded(
        [&]
        {
            PixTileMap* map = NewMap(TileCollection(1), NewData(), 8, 8, 4, 4,
                                     [&](PixTileMap* m)
                                     {
                                         CorvaEngine::Transform* t = m->get_transform();
                                         t->set_position(Vector3(10, 5, 0));
                                         t->set_rotation(CorvaEngine::Quaternion::Euler(0, 0, 90));
                                         t->set_localScale(Vector3(2, 2, 2));
                                     });
            map->SetTile(1, 0, 0, 0);
            map->Build();
            CorvaEngine::Transform* root = map->renderRoot->get_transform();
            const Vector3 at = root->get_position();
            EXPECT_TRUE(TileNear(at.x, 10) && TileNear(at.y, 5));
            const CorvaEngine::Quaternion q = root->get_rotation();
            // A quaternion and its negative are the same rotation, so w may be 1 or -1 for no
            // rotation.
            EXPECT_TRUE(TileNear(q.w, 1.0f) || TileNear(q.w, -1.0f));
            EXPECT_TRUE(TileNear(root->get_localScale().x, 1.0f));
            // The local corner (1, 0) is scaled to (2, 0), turned by 90 degrees to (0, 2) and
            // moved by (10, 5) to (10, 7).
            const Vector3 corner = map->GetTilePosition(1, 0);
            EXPECT_TRUE(TileNear(corner.x, 10.0f, 1e-3f) && TileNear(corner.y, 7.0f, 1e-3f))
                << corner.x << ", " << corner.y;
            int32_t x = -1, y = -1;
            EXPECT_TRUE(map->GetTileAtPosition(map->get_transform()->TransformPoint(Vector3(1.5f, 0.5f, 0)), x, y));
            EXPECT_EQ(x, 1);
            EXPECT_EQ(y, 0);
            // Taken back into the map's space, this world point is about (-2.25, 4.25), left of
            // column 0.
            EXPECT_EQ(map->GetTileIdAtPosition(Vector3(1.5f, 0.5f, 0), 0), -1) << "the untransformed point is off the map";
        });
}

// Runs with both physics kinds, since the generated colliders differ, and compares the object and
// mesh counts before the map exists with those after it is destroyed.
TEST_F(TileComponentTest, DestroyingTheMapLeavesNoGeneratedObject)
{
    for (PixSpritePhysicsKind physics : {PixSpritePhysicsKind::Physics2D, PixSpritePhysicsKind::Physics3D})
        Guarded(
            [&]
            {
                PixSpriteCollectionData* collection = TileCollection(2, physics);
                PixTileMapData* data = NewData({1, 2});
                GameObject* prop = MakeObject("Prop");
                // Counted after the prefab is made and before the map is, so the prefab itself
                // belongs to the baseline and must outlive the map.
                const size_t objects = CountOf(&TypeRecords::GameObject), meshes = CountOf(&TypeRecords::Mesh);
                PixTileMap* map = NewMap(collection, data, 8, 8, 4, 4);
                data->tilePrefabs->GetData()[1] = Managed(prop);
                for (int32_t layer = 0; layer < 2; ++layer)
                    for (auto [x, y] : {std::pair{0, 0}, std::pair{5, 5}, std::pair{6, 5}})
                        map->SetTile(x, y, layer, x == 6 ? 1 : 0);
                map->Build();
                // The map, its render root and its two layer objects make four. More than that
                // shows that chunks or prefab instances were really generated, without which the
                // checks below would prove little.
                EXPECT_GT(CountOf(&TypeRecords::GameObject), objects + 4);
                CorvaEngine::Object::DestroyImmediate(map->get_gameObject());
                EXPECT_EQ(CountOf(&TypeRecords::GameObject), objects);
                EXPECT_EQ(CountOf(&TypeRecords::Mesh), meshes);
            });
}
} // namespace
} // namespace SpriteToolkitTests
