/*
 * Checks the colliders that a tile map builds for its chunks: closed edge chains for 2D physics
 * and one mesh collider for 3D. Tiles are set on a map, Build or ForceBuild turns them into
 * collider components, and the tests read the native objects back or cast rays at them. The
 * welding of points and the removal of shared sides, which join neighbouring tiles into one
 * outline, are also tested directly on small lists. The fixture starts a physics module of its own
 * and puts the previous one back afterwards.
 */
#include "Managed/CorvaEngine/Collider.h"
#include "Managed/CorvaEngine/Collider2D.h"
#include "Game/SpriteToolkit/TileMap/PixTileMapEdgeColliderBuilder.h"
#include "Game/SpriteToolkit/TileMap/PixTileMapMeshColliderBuilder.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/PhysicsQuery.h"
#include "Runtime/Player/GlobalCallbacks.h"
#include "Runtime/Physics2D/PhysicsQuery2D.h"
#include "tests/Game/SpriteToolkit/TileMapTestSupport.h"

#include <algorithm>
#include <cmath>

namespace SpriteToolkitTests
{
namespace
{
using PixToolkit::PixTileMapEdgeColliderBuilder;
using PixToolkit::PixTileMapMeshColliderBuilder;

class TileColliderTest : public TileMapTest
{
protected:
    // The physics module as the player starts it, so that mesh colliders cook.
    TileColliderTest()
    {
        // The running interfaces are saved and cleared before the module is registered, so that
        // the new one starts from an empty state and the old one can be restored.
        m_Running = GetIPhysics();
        m_RunningRaycast = GetIRaycast();
        SetIPhysics(nullptr);
        SetIRaycast(nullptr);
        RegisterPhysicsModule(m_Callbacks);
        // Registering just fills the hooks; invoking them is what starts the module, and it must
        // happen before a test makes colliders.
        m_Callbacks.moduleInitializeHooks.Invoke();
    }
    ~TileColliderTest() override
    {
        // The order is fixed: objects with colliders go while their physics still runs, then the
        // module shuts down, and the old interfaces return last. Left to the base destructor, the
        // objects would outlive the module.
        DestroyMade();
        m_Callbacks.moduleCleanupHooks.Invoke();
        SetIPhysics(m_Running);
        SetIRaycast(m_RunningRaycast);
    }

    // One cell to fill: position, sprite id and flip flags.
    struct Tile
    {
        int32_t x, y, id, flags;
    };
    // Sets all tiles on layer 0 and builds once at the end, so that the colliders come from the
    // finished arrangement.
    PixTileMap* MapOf(const std::vector<Tile>& tiles, PixSpritePhysicsKind physics = PixSpritePhysicsKind::Physics2D,
                      int32_t ids = 2)
    {
        PixTileMap* map = NewMap(TileCollection(ids, physics), NewData(), 8, 8, 8, 8);
        for (const Tile& t : tiles)
        {
            map->SetTile(t.x, t.y, 0, t.id);
            map->SetTileFlags(t.x, t.y, 0, t.flags);
        }
        map->Build();
        return map;
    }
    template <class T> CorvaEngine::Object* NewPhysicsMaterial(const TypeRecord* type)
    {
        // Makes the native object first and then its managed wrapper. The wrapper is adopted,
        // which leaves the clean-up to the fixture.
        Object* material = CreateObjectFromType(type, 0, kMemBaseObject, kCreateObjectDefault);
        auto* wrapper = static_cast<CorvaEngine::Object*>(GetOrCreateScriptingWrapper(material));
        Adopt(wrapper);
        return wrapper;
    }

private:
    // Hooks of this fixture alone. The destructor invokes the clean-up from the same object that
    // started the module.
    GlobalCallbacks m_Callbacks{};
    IPhysics* m_Running = nullptr;
    IRaycast* m_RunningRaycast = nullptr;
};

TEST_F(TileColliderTest, BoxTilesJoinIntoClosedChainsWithoutSharedSides)
{
    struct Case
    {
        const char* what;
        std::vector<Tile> tiles;
        size_t chains;
        std::vector<std::vector<Vector2>> exact; // in order, when known
        std::vector<size_t> pointCounts;
    };
    // Two boxes have eight sides. The shared one is met twice and goes, leaving six. The corners
    // at (1, 0) and (1, 1) then lie on straight lines and are dropped, so four corners and the
    // repeated start make 5 points. A flipped tile winds the other way round, yet must join just
    // the same. The L has 12 sides, loses 4, and ends with 8 points including its start.
    const std::vector<Case> cases = {
        {"a single box", {{0, 0, 0, 0}}, 1, {{{0, 1}, {0, 0}, {1, 0}, {1, 1}, {0, 1}}}, {5}},
        {"two boxes side by side", {{0, 0, 0, 0}, {1, 0, 0, 0}}, 1, {{{0, 1}, {0, 0}, {2, 0}, {2, 1}, {0, 1}}}, {5}},
        {"the right one mirrored", {{0, 0, 0, 0}, {1, 0, 0, kTileFlipX}}, 1,
         {{{0, 1}, {0, 0}, {2, 0}, {2, 1}, {0, 1}}}, {5}},
        {"the right one flipped on y", {{0, 0, 0, 0}, {1, 0, 0, kTileFlipY}}, 1,
         {{{0, 1}, {0, 0}, {2, 0}, {2, 1}, {0, 1}}}, {5}},
        // The chain starts halfway up the left side, which it keeps.
        {"an L of three", {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}}, 1,
         {{{0, 1}, {0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}, {0, 1}}}, {8}},
        {"two apart", {{0, 0, 0, 0}, {3, 0, 0, 0}}, 2, {}, {5, 5}},
    };
    for (const Case& c : cases)
        Guarded(
            [&]
            {
                PixTileMap* map = MapOf(c.tiles);
                PixTileMapChunk* chunk = Chunk(map, 0, 0, 0);
                const std::vector<EdgeCollider2D*> edges = NativeEdges(chunk);
                // A failed ASSERT leaves the lambda alone, so the remaining cases still run. It
                // also protects the lookups in pointCounts and exact below.
                ASSERT_EQ(edges.size(), c.chains) << c.what;
                EXPECT_FALSE(chunk->meshCollider) << c.what;
                for (size_t k = 0; k < edges.size(); ++k)
                {
                    const std::vector<Vector2> chain = ChainOf(edges[k]);
                    ASSERT_EQ(chain.size(), c.pointCounts[k]) << c.what << " chain " << k;
                    EXPECT_TRUE(chain.front() == chain.back()) << c.what << ": a closed chain ends where it starts";
                    if (!c.exact.empty())
                        for (size_t i = 0; i < chain.size(); ++i)
                            EXPECT_TRUE(TileNear(chain[i].x, c.exact[k][i].x) && TileNear(chain[i].y, c.exact[k][i].y))
                                << c.what << " point " << i << ": " << chain[i].x << ", " << chain[i].y;
                }
            });
}

// Sides met an even number of times go, of an odd number the last copy
// stays in its own direction; the rest come out by smaller then larger index.
TEST_F(TileColliderTest, SharedSidesAreDropped)
{
    // Edges are a flat list of index pairs, from and to: {0, 1, 1, 2} is the side 0 to 1 and the
    // side 1 to 2.
    struct Case
    {
        const char* what;
        std::vector<int32_t> edges, kept;
    };
    // In the third row the side between 2 and 3 comes three times; an odd count keeps the last
    // copy, 3 to 2, and 0 to 9 sorts before it. In the last row 4 to 1 sorts as (1, 4), so it
    // follows 1 to 2 but keeps its direction.
    const std::vector<Case> cases = {
        {"nothing", {}, {}},
        {"a side two tiles share, each way once", {0, 1, 1, 2, 2, 1, 3, 4}, {0, 1, 3, 4}},
        {"three copies leave the last", {3, 2, 2, 3, 0, 9, 3, 2}, {0, 9, 3, 2}},
        {"four copies leave none", {1, 2, 2, 1, 1, 2, 2, 1}, {}},
        {"by the smaller index, then the larger, not by position", {4, 1, 0, 7, 1, 2}, {0, 7, 1, 2, 4, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PixTileMapEdgeColliderBuilder::RemoveDuplicateEdges(c.edges), c.kept) << c.what;
}

TEST_F(TileColliderTest, PointsWeldWithinTheTolerance)
{
    struct Case
    {
        const char* what;
        std::vector<Vector2> points;
        std::vector<int32_t> mapped; // each input point's survivor
        size_t survivors;
    };
    // Survivors are numbered by rising x, not by input order, which is why the infinite points map
    // to 3, 4, 2, 0, 1. Points are compared with survivors, not with points already merged: 0.008
    // joins 0, but 0.016 is too far from 0 and starts its own survivor, which its copy then joins.
    // NaN fails every closeness test, and infinity minus infinity is NaN, so those copies do not
    // weld.
    const std::vector<Case> cases = {
        {"0.005 apart on both axes weld", {{0, 0}, {0.005f, 0.005f}}, {0, 0}, 1},
        {"0.02 apart on x stay", {{0, 0}, {0.02f, 0}}, {0, 1}, 2},
        {"0.02 apart on y stay", {{0, 0}, {0, 0.02f}}, {0, 1}, 2},
        {"a point between two others on x still finds its twin",
         {{1.009f, 0.004f}, {1.005f, 1.0f}, {1.0f, 0.0f}}, {0, 1, 0}, 2},
        {"equal points", {{3, 3}, {3, 3}, {3, 3}}, {0, 0, 0}, 1},
        {"exact copies follow their first copy around a near point",
         {{1, 1}, {1.004f, 1}, {1, 1}, {2, 2}, {1.004f, 1}}, {0, 0, 0, 1, 0}, 2},
        {"a copy of a point that began a survivor joins that one, not the earlier",
         {{0, 0}, {0.008f, 0}, {0.016f, 0}, {0.016f, 0}}, {0, 0, 1, 1}, 2},
        {"NaN points, copies or not, each stay apart",
         {{std::nanf(""), 0}, {std::nanf(""), 0}, {1, 1}}, {1, 2, 0}, 3},
        {"copies at an infinite x stay apart too",
         {{INFINITY, 0}, {INFINITY, 0}, {1, 1}, {-INFINITY, 2}, {-INFINITY, 2}}, {3, 4, 2, 0, 1}, 5},
    };
    for (const Case& c : cases)
    {
        // Each index starts out pointing at its own point. WeldVertices rewrites the list in
        // place, so afterwards it reads as the map from input point to survivor.
        std::vector<int32_t> indices(c.points.size());
        for (size_t i = 0; i < indices.size(); ++i)
            indices[i] = int32_t(i);
        const std::vector<Vector2> survivors = PixTileMapEdgeColliderBuilder::WeldVertices(c.points, indices);
        EXPECT_EQ(survivors.size(), c.survivors) << c.what;
        EXPECT_EQ(indices, c.mapped) << c.what;
        std::vector<CorvaEngine::Vector3> points3;
        // The second coordinate goes to z and y stays 0, so the same cases also test the third
        // axis of the 3D version.
        for (const Vector2& p : c.points)
            points3.emplace_back(p.x, 0.0f, p.y);
        std::vector<int32_t> indices3(c.points.size());
        for (size_t i = 0; i < indices3.size(); ++i)
            indices3[i] = int32_t(i);
        EXPECT_EQ(PixTileMapMeshColliderBuilder::WeldVertices(points3, indices3).size(), c.survivors) << c.what;
        EXPECT_EQ(indices3, c.mapped) << c.what << " (3D)";
    }

    // Two tiles whose shared side is 0.005 off still make one outline.
    Guarded(
        [&]
        {
            PixSpriteCollectionData* collection = TileCollection(2);
            // The first vector is the box's centre and the second its half size. Moving the centre
            // from 0.5 to 0.505 puts the left side of the tile at x 1.005, while its neighbour
            // ends at 1.
            collection->definitions->GetData()[1]->colliderPoints =
                ArrayOf<Vector3>({{0.505f, 0.5f, 0.0f}, {0.5f, 0.5f, 0.5f}});
            PixTileMap* map = NewMap(collection, NewData(), 8, 8, 8, 8);
            map->SetTile(0, 0, 0, 0);
            map->SetTile(1, 0, 0, 1);
            map->Build();
            EXPECT_EQ(NativeEdges(Chunk(map, 0, 0, 0)).size(), 1u);
            collection->definitions->GetData()[1]->colliderPoints =
                ArrayOf<Vector3>({{0.52f, 0.5f, 0.0f}, {0.5f, 0.5f, 0.5f}});
            // The definition changed and no tile did, so the chunk is rebuilt by force.
            map->ForceBuild();
            EXPECT_EQ(NativeEdges(Chunk(map, 0, 0, 0)).size(), 2u) << "0.02 apart: two outlines";
        });
}

TEST_F(TileColliderTest, EdgeCollidersFollowTheChainsTheChunkNeeds)
{
    Guarded(
        [&]
        {
            PixSpriteCollectionData* collection = TileCollection(4);
            // Ids 2 and 3 can be placed as tiles but give no shape, the one by an explicit None
            // and the other by being left Unset.
            collection->definitions->GetData()[2]->colliderKind = PixSpriteColliderKind::None;
            collection->definitions->GetData()[3]->colliderKind = PixSpriteColliderKind::Unset;
            PixTileMapData* data = NewData();
            PixTileMap* map = NewMap(collection, data, 8, 8, 8, 8);
            auto* material = NewPhysicsMaterial<PhysicsMaterial2D>(&TypeRecords::PhysicsMaterial2D);
            (*data->layerSettings)[0]->physicsMaterial2D = static_cast<CorvaEngine::PhysicsMaterial2D*>(material);
            // Three empty cells lie between the two tiles, so they cannot join and need two
            // colliders.
            map->SetTile(0, 0, 0, 0);
            map->SetTile(4, 0, 0, 0);
            map->Build();
            PixTileMapChunk* chunk = Chunk(map, 0, 0, 0);
            std::vector<EdgeCollider2D*> edges = NativeEdges(chunk);
            ASSERT_EQ(edges.size(), 2u);
            for (EdgeCollider2D* edge : edges)
                EXPECT_EQ(edge->GetSharedMaterial().GetInstanceID(), GetCachedNativePointer(material)->GetInstanceID());
            // The id is noted now because the collider is about to be destroyed; after that the
            // pointer must not be used, but the id can still be looked up.
            const int32_t second = edges[1]->GetInstanceID();

            // A 2D ray from inside the outline meets its border; a point
            // inside is in no shape (a chain has no inside).
            const PhysicsQuery2D& query = GetPhysicsManager2D()->GetPhysicsQuery();
            RaycastHit2D hit;
            ASSERT_EQ(query.Raycast(Vector2f(0.5f, 0.5f), Vector2f(1, 0), ContactFilter2D(), nullptr, false, &hit, 1,
                                    10.0f),
                      1);
            // From x 0.5 to the right, the ray meets the right side of the first tile at x 1.
            EXPECT_NEAR(hit.point.x, 1.0f, 1e-4f);
            EXPECT_EQ(hit.collider, edges[0]);
            EXPECT_FALSE(edges[0]->OverlapPoint(Vector2f(0.5f, 0.5f)));

            // Joined: one chain; the surplus collider is destroyed.
            for (int32_t x = 1; x < 4; ++x)
                map->SetTile(x, 0, 0, 0);
            map->Build();
            EXPECT_EQ(NativeEdges(chunk).size(), 1u);
            EXPECT_EQ(GetObjectTable()->Find(second), nullptr);

            // Prefab tiles and tiles of other collider kinds give no shape: none is needed.
            data->tilePrefabs->GetData()[0] = Managed(MakeObject("Prop"));
            map->SetTile(5, 5, 0, 2);
            map->SetTile(6, 5, 0, 3);
            // Id 0 now stands for a prefab, so the row that gave the outline a moment ago no
            // longer counts.
            map->Build();
            // Looks at both sides: the chunk's own list must be empty, and no collider may be left
            // behind on its object.
            EXPECT_EQ(chunk->edgeColliders->Count(), 0);
            EXPECT_TRUE(Natives<EdgeCollider2D>(NativeObject(chunk->chunkObject.Get())).empty());
            EXPECT_TRUE(Errors().empty());
        });
}

TEST_F(TileColliderTest, MeshColliderOverWeldedVerticesWithoutSharedFaces)
{
    Guarded(
        [&]
        {
            PixSpriteCollectionData* collection = TileCollection(2, PixSpritePhysicsKind::Physics3D);
            collection->definitions->GetData()[1]->colliderKind = PixSpriteColliderKind::None;
            PixTileMapData* data = NewData();
            PixTileMap* map = NewMap(collection, data, 8, 8, 8, 8);
            auto* material = NewPhysicsMaterial<PhysicMaterial>(&TypeRecords::PhysicMaterial);
            (*data->layerSettings)[0]->physicMaterial = static_cast<CorvaEngine::PhysicMaterial*>(material);
            map->SetTile(0, 0, 0, 0);
            map->SetTile(1, 0, 0, 0);
            map->Build();
            PixTileMapChunk* chunk = Chunk(map, 0, 0, 0);
            ASSERT_TRUE(chunk->meshCollider);
            ASSERT_TRUE(chunk->colliderMesh);
            EXPECT_EQ(chunk->edgeColliders->Count(), 0);
            // 16 corners weld to 12; of 16 side triangles the shared face's 4 go.
            EXPECT_EQ(NativeMesh(chunk->colliderMesh.Get()).GetVertexCount(), 12u);
            // The list counts indices: 16 side triangles less 4 are 12, and 12 × 3 = 36. There are
            // no faces for front and back.
            EXPECT_EQ(Triangles(chunk->colliderMesh.Get()).size(), 36u);
            auto& native = *static_cast<MeshCollider*>(GetCachedNativePointer(chunk->meshCollider.Get()));
            EXPECT_EQ(native.GetSharedMeshID(), GetCachedNativePointer(chunk->colliderMesh.Get())->GetInstanceID());
            EXPECT_EQ(native.GetMaterialID(), GetCachedNativePointer(material)->GetInstanceID());

            // A ray down onto the chunk meets the tiles' top face.
            ASSERT_NE(native.GetShape(), nullptr);
            // The ray starts at y 3 above the second tile, whose top lies at y 1, hence the
            // distance of 2.
            RaycastHit hit;
            ASSERT_TRUE(GetPhysicsQueryPtr()->RaycastClosest(Vector3f(1.5f, 3.0f, 0.0f), Vector3f(0, -1, 0), -1,
                                                             kQueryTriggerUseGlobal, hit, 10.0f));
            EXPECT_EQ(hit.collider, &native);
            EXPECT_NEAR(hit.distance, 2.0f, 1e-3f);

            // A collider the chunk lost track of is found, not doubled.
            chunk->meshCollider = nullptr;
            // Setting a tile gives the chunk a reason to rebuild. The new one touches neither of
            // the others, so it adds its full 8 corners: 12 + 8 = 20.
            map->SetTile(3, 3, 0, 0);
            map->Build();
            GameObject& object = NativeObject(chunk->chunkObject.Get());
            EXPECT_EQ(Natives<MeshCollider>(object).size(), 1u);
            EXPECT_EQ(NativeMesh(chunk->colliderMesh.Get()).GetVertexCount(), 20u);

            // Without shapes the collider and its mesh are dropped.
            const int32_t meshID = GetCachedNativePointer(chunk->colliderMesh.Get())->GetInstanceID();
            for (auto [x, y] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{3, 3}})
                map->SetTile(x, y, 0, 1);
            map->Build();
            EXPECT_FALSE(chunk->meshCollider);
            EXPECT_FALSE(chunk->colliderMesh);
            EXPECT_TRUE(Natives<MeshCollider>(object).empty());
            // Clearing the chunk's reference would not be enough; the mesh itself has to be
            // destroyed or it would leak.
            EXPECT_EQ(GetObjectTable()->Find(meshID), nullptr);
            EXPECT_TRUE(Errors().empty());
        });
}

TEST_F(TileColliderTest, ChangingThePhysicsKindConvertsTheChunksColliders)
{
    Guarded(
        [&]
        {
            PixTileMap* map = MapOf({{0, 0, 0, 0}}, PixSpritePhysicsKind::Physics3D);
            PixTileMapChunk* chunk = Chunk(map, 0, 0, 0);
            ASSERT_TRUE(chunk->meshCollider);
            // Changes the definition the map is already using, so the same chunk has to drop its
            // 3D collider and mesh and make an edge chain in their place.
            map->get_SpriteCollectionInst()->definitions->GetData()[0]->physicsKind = PixSpritePhysicsKind::Physics2D;
            map->ForceBuild();
            EXPECT_FALSE(chunk->meshCollider);
            EXPECT_FALSE(chunk->colliderMesh);
            EXPECT_EQ(chunk->edgeColliders->Count(), 1);
        });
}
} // namespace
} // namespace SpriteToolkitTests
