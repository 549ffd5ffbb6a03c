/*
 * Builds small tile maps in memory and checks the native meshes and renderers that Build leaves in
 * each chunk: vertex positions and colours, index lists, submeshes, materials and sorting order. A
 * case makes a collection and map data, wakes a map over them with NewMap, edits cells, calls
 * Build and then reads the chunk back through Chunk. Edits reach the mesh only in a later build,
 * so the order of edit, build and read matters. Table-driven cases make a new map for each row, so
 * no row sees the cells or flags of another.
 */
#include "tests/Game/SpriteToolkit/TileMapTestSupport.h"

namespace SpriteToolkitTests
{
namespace
{
using CorvaEngine::Color;

class TileMeshTest : public TileMapTest
{
protected:
    // Copies the native array into a std::vector so that it can be compared with a literal list.
    // The indices count from the start of the whole mesh, not of the submesh: the second tile
    // drawn starts at 4 wherever its submesh stands.
    static std::vector<int32_t> SubmeshTriangles(CorvaEngine::Mesh* mesh, uint32_t submesh)
    {
        dynamic_array<int32_t> triangles;
        NativeMesh(mesh).GetTriangles(submesh, triangles);
        return std::vector<int32_t>(triangles.begin(), triangles.end());
    }
    // Allows one step per channel, since a blend that lands on a half can round either way: 0.5 *
    // 255 is 127.5, which may be stored as 127 or 128. The lambda takes ints, so the difference
    // can go below zero before abs.
    static bool SameColour(ColorRGBA32 got, ColorRGBA32 want)
    {
        auto near = [](int a, int b) { return std::abs(a - b) <= 1; };
        return near(got.r, want.r) && near(got.g, want.g) && near(got.b, want.b) && near(got.a, want.a);
    }
};

// Vertices are laid down in the order the cells are visited, while submeshes follow the material
// index. The cells use materials 2, 0, 2 so that the two orders differ and a mix-up shows in the
// index lists.
TEST_F(TileMeshTest, OneSubmeshPerUsedMaterialInMaterialOrder)
{
    Guarded(
        [&]
        {
            // Three pages give three materials, but only 0 and 2 get used. Definition 1 is moved
            // to page 2 by setting both its material and its materialIndex, which have to agree.
            PixSpriteCollectionData* collection = TileCollection(2, PixSpritePhysicsKind::Physics2D, 3);
            PixSpriteDefinition* onPage2 = collection->definitions->GetData()[1];
            onPage2->material = collection->materials->GetData()[2];
            onPage2->materialIndex = 2;
            PixTileMap* map = NewMap(collection, NewData(), 4, 4, 4, 4);
            // Visiting order: material 2, 0, 2.
            map->SetTile(0, 0, 0, 1);
            map->SetTile(1, 0, 0, 0);
            map->SetTile(2, 0, 0, 1);
            map->Build();
            PixTileMapChunk* chunk = Chunk(map, 0, 0, 0);
            CorvaEngine::Mesh* mesh = chunk->mesh.Get();
            ASSERT_EQ(NativeMesh(mesh).GetVertexCount(), 12u);
            ASSERT_EQ(NativeMesh(mesh).GetSubMeshCount(), 2u);
            // Submesh 0 is material 0, used by the second cell visited. Its vertices are 4 to 7,
            // so each index of the quad list 0, 3, 1, 2, 3, 0 is raised by 4.
            EXPECT_EQ(SubmeshTriangles(mesh, 0), (std::vector<int32_t>{4, 7, 5, 6, 7, 4}));
            // Submesh 1 joins both tiles of material 2, the first and third visited, with their
            // quad lists raised by 0 and by 8.
            EXPECT_EQ(SubmeshTriangles(mesh, 1), (std::vector<int32_t>{0, 3, 1, 2, 3, 0, 8, 11, 9, 10, 11, 8}));
            // The renderer is given the material instances of the resolved collection, so the
            // comparison is with materialInstances and not with the materials array. Unused
            // material 1 takes no slot: slot 1 holds instance 2.
            PixSpriteCollectionData* resolved = collection->get_ResolvedInstance();
            Renderer& renderer = NativeRenderer(chunk);
            ASSERT_EQ(renderer.GetMaterialCount(), 2);
            EXPECT_EQ(renderer.GetMaterial(0), GetCachedNativePointer(resolved->materialInstances->GetData()[0]));
            EXPECT_EQ(renderer.GetMaterial(1), GetCachedNativePointer(resolved->materialInstances->GetData()[2]));

            // One material: one submesh.
            map->ClearTile(0, 0, 0);
            map->ClearTile(2, 0, 0);
            map->SetTile(3, 3, 0, 0);
            map->Build();
            // Cells (1, 0) and (3, 3) remain, both with sprite 0: 2 * 4 vertices in one submesh.
            // The mesh pointer taken before the second build is still used here, so a build has to
            // refill the chunk's mesh and not replace it.
            EXPECT_EQ(NativeMesh(mesh).GetVertexCount(), 8u);
            EXPECT_EQ(NativeMesh(mesh).GetSubMeshCount(), 1u);
            EXPECT_EQ(renderer.GetMaterialCount(), 1);
            EXPECT_TRUE(Errors().empty());
        });
}

// Covers three ways for an occupied cell to draw nothing: a null definition, an index past the
// last definition, and a tile that has a prefab. None of them may log an error or stop the build.
TEST_F(TileMeshTest, TilesWithNothingDrawableLeaveAnEmptyMesh)
{
    Guarded(
        [&]
        {
            PixSpriteCollectionData* collection = TileCollection(3);
            // A stored collection whose second definition is missing.
            collection->definitions->GetData()[1] = nullptr;
            PixTileMapData* data = NewData();
            PixTileMap* map = NewMap(collection, data, 4, 4, 4, 4);
            GameObject* prefab = MakeObject("Prop");
            map->SetTile(0, 0, 0, 0);
            map->Build();
            PixTileMapChunk* chunk = Chunk(map, 0, 0, 0);
            // A drawn tile comes first, so that the zero further down proves the old geometry was
            // removed and not merely that none was ever made.
            ASSERT_EQ(NativeMesh(chunk->mesh.Get()).GetVertexCount(), 4u);
            data->tilePrefabs->GetData()[2] = Managed(prefab);
            map->SetTile(0, 0, 0, 1); // no definition
            map->SetTile(1, 0, 0, 9); // past the definitions
            map->SetTile(2, 0, 0, 2); // drawn by its prefab outside edit mode
            map->Build();
            EXPECT_EQ(NativeMesh(chunk->mesh.Get()).GetVertexCount(), 0u);
            // With no vertices there is no material list to assign, so the renderer keeps the one
            // material from the first build.
            EXPECT_EQ(NativeRenderer(chunk).GetMaterialCount(), 1) << "no material change";
            EXPECT_EQ(map->GetPrefabInstanceCount(), 1);
            EXPECT_TRUE(Errors().empty());
        });
}

// The rotation takes a point (x, y) of the unit cell to (y, 1 - x), and the flips follow. For
// rotate and flip x, corner (0, 0) goes to (0, 1) and then to (1, 1), which in cell (1, 0) is (2,
// 1). Flipping first would end at (1, 0) instead, so these rows also pin the order.
TEST_F(TileMeshTest, FlagsRotateThenFlipAboutTheCellCentreAndOneFlipReversesTheIndices)
{
    struct Case
    {
        const char* what;
        int32_t flags;
        // Expected map positions of vertices 0 and 1. Two neighbouring corners are enough to tell
        // the turned and mirrored forms of a square apart.
        Vector3 first, second;
        // True for exactly one flip. A single mirror turns the winding round, so the indices must
        // run backwards to keep the face on the same side; two flips amount to a half turn and
        // leave the winding alone.
        bool reversed;
    };
    // The tile at cell (1, 0); its quad's first two corners (0, 0) and (1, 0).
    const std::vector<Case> cases = {
        {"none", 0, {1, 0, 0}, {2, 0, 0}, false},
        {"flip x", kTileFlipX, {2, 0, 0}, {1, 0, 0}, true},
        {"flip y", kTileFlipY, {1, 1, 0}, {2, 1, 0}, true},
        {"both flips: a half turn", kTileFlipX | kTileFlipY, {2, 1, 0}, {1, 1, 0}, false},
        {"rotate", kTileRotate, {1, 1, 0}, {1, 0, 0}, false},
        {"rotate, then flip x", kTileRotate | kTileFlipX, {2, 1, 0}, {2, 0, 0}, true},
        {"rotate, then both", kTileRotate | kTileFlipX | kTileFlipY, {2, 0, 0}, {2, 1, 0}, false},
    };
    for (const Case& c : cases)
        Guarded(
            [&]
            {
                PixTileMap* map = NewMap(TileCollection(1), NewData(), 4, 4, 4, 4);
                map->SetTile(1, 0, 0, 0);
                map->SetTileFlags(1, 0, 0, c.flags);
                map->Build();
                CorvaEngine::Mesh* mesh = Chunk(map, 0, 0, 0)->mesh.Get();
                const std::vector<Vector3f> vertices = Vertices(mesh);
                ASSERT_EQ(vertices.size(), 4u) << c.what;
                EXPECT_TRUE(TileNear(vertices[0].x, c.first.x) && TileNear(vertices[0].y, c.first.y))
                    << c.what << ": " << vertices[0].x << ", " << vertices[0].y;
                EXPECT_TRUE(TileNear(vertices[1].x, c.second.x) && TileNear(vertices[1].y, c.second.y))
                    << c.what << ": " << vertices[1].x << ", " << vertices[1].y;
                const std::vector<int32_t> forward{0, 3, 1, 2, 3, 0};
                // The forward list read from its end.
                const std::vector<int32_t> backward{0, 3, 2, 1, 3, 0};
                EXPECT_EQ(Triangles(mesh), c.reversed ? backward : forward) << c.what;
            });
}

// Odd rows are shifted by half a cell, and the row that counts is that of the whole map. With
// chunks of an odd height, the local row and the map row differ in parity from the second chunk
// row on.
TEST_F(TileMeshTest, StaggeredRowsFollowTheMapRow)
{
    Guarded(
        [&]
        {
            PixTileMapData* data = NewData();
            data->tileShape = PixToolkit::PixTileMapTileShape::Staggered;
            // Chunks of 3 rows: the second chunk row starts at map row 3, odd.
            PixTileMap* map = NewMap(TileCollection(1), data, 3, 9, 3, 3);
            map->SetTile(0, 1, 0, 0);
            map->SetTile(0, 3, 0, 0);
            map->SetTile(0, 4, 0, 0);
            map->Build();
            struct Case
            {
                int32_t chunkRow;
                std::vector<float> firstX; // each tile's first corner, in visiting order
            };
            // Chunk row 1 holds map rows 3 and 4, which are its local rows 0 and 1. Map row 3 is
            // odd and starts at 0.5, row 4 at 0. Going by the local row would give the same two
            // numbers swapped.
            for (const Case& c : {Case{0, {0.5f}}, Case{1, {0.5f, 0.0f}}})
            {
                const std::vector<Vector3f> vertices = Vertices(Chunk(map, 0, 0, c.chunkRow)->mesh.Get());
                ASSERT_EQ(vertices.size(), 4 * c.firstX.size()) << c.chunkRow;
                for (size_t t = 0; t < c.firstX.size(); ++t)
                    EXPECT_TRUE(TileNear(vertices[4 * t].x, c.firstX[t]))
                        << "chunk row " << c.chunkRow << " tile " << t << ": " << vertices[4 * t].x;
            }
        });
}

// Colours belong to cell corners, so one cell reads four grid entries: its own, the one to the
// right, the one above and the one diagonally above. The table covers which source wins, the part
// after it the blend.
TEST_F(TileMeshTest, VertexColoursFromTheGrid)
{
    const ColorRGBA32 white(255, 255, 255, 255), grey(128, 128, 128, 255);
    const Color red(1, 0, 0, 1), green(0, 1, 0, 1), blue(0, 0, 1, 1), whiteC(1, 1, 1, 1);
    struct Case
    {
        const char* what;
        bool useColor;
        bool writeCell;   // corners of cell (0, 0)
        bool writeOther;  // one corner of the other chunk only
        // One colour for each vertex of the big quad, in the order lower left, lower right, upper
        // left, upper right.
        std::vector<ColorRGBA32> expected;
    };
    // The sprite is larger than its cell: its corners take the nearest cell corners.
    const std::vector<Case> cases = {
        {"a grid never written draws white", true, false, false, {white, white, white, white}},
        {"a chunk without colours draws the clear colour", true, false, true, {grey, grey, grey, grey}},
        {"bilinear, clamped", true, true, false,
         {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 255, 0, 255), ColorRGBA32(0, 0, 255, 255), white}},
        {"a layer without colour draws white", false, true, false, {white, white, white, white}},
    };
    for (const Case& c : cases)
        Guarded(
            [&]
            {
                PixSpriteCollectionData* collection = NewCollection(
                    {QuadDefinition("big", 2.0f, 2.0f, 0.5f, 0.5f),
                     [] {
                         // A triangle in place of the quad, so that the mesh holds tiles with
                         // different vertex counts. Positions, coordinates and indices are
                         // replaced together because they describe the same three vertices.
                         PixSpriteDefinition* d = QuadDefinition("inner", 1.0f, 1.0f, 0.5f, 0.5f);
                         d->vertexPositions = ArrayOf<Vector3>({{0.25f, 0.5f, 0}, {0.75f, 0, 0}, {0, 1, 0}});
                         d->vertexUvs = ArrayOf<Vector2>({{0, 0}, {1, 0}, {0, 1}});
                         d->triangleIndices = ArrayOf<int32_t>({0, 1, 2});
                         return d;
                     }()},
                    1, "Tiles");
                PixTileMapData* data = NewData();
                // Eight cells across in chunks of four give two chunks. The entry at (6, 1) falls
                // in the second, so the grid has been written while the first chunk has no colours
                // of its own.
                PixTileMap* map = NewMap(collection, data, 8, 4, 4, 4);
                (*data->layerSettings)[0]->useColor = c.useColor;
                // A grey clear colour can be told from the white of an unwritten grid or a layer
                // without colour.
                map->colorGrid->clearColor = Color(128 / 255.0f, 128 / 255.0f, 128 / 255.0f, 1);
                if (c.writeCell)
                {
                    map->colorGrid->SetColor(0, 0, red);
                    map->colorGrid->SetColor(1, 0, green);
                    map->colorGrid->SetColor(0, 1, blue);
                    map->colorGrid->SetColor(1, 1, whiteC);
                }
                if (c.writeOther)
                    map->colorGrid->SetColor(6, 1, red);
                map->SetTile(0, 0, 0, 0);
                map->SetTile(1, 1, 0, 1);
                map->Build();
                const std::vector<ColorRGBA32> colours = Colours(Chunk(map, 0, 0, 0)->mesh.Get());
                // Four vertices of the big tile and three of the triangle. The loop below checks
                // only the first four, which belong to the tile visited first.
                ASSERT_EQ(colours.size(), 7u) << c.what;
                for (size_t i = 0; i < 4; ++i)
                    EXPECT_TRUE(SameColour(colours[i], c.expected[i]))
                        << c.what << " vertex " << i << ": " << int(colours[i].r) << " " << int(colours[i].g) << " "
                        << int(colours[i].b);
            });

    // Inside a cell: (0.25, 0.5) of cell (1, 1) between its four corners.
    Guarded(
        [&]
        {
            PixSpriteDefinition* inner = QuadDefinition("inner", 1.0f, 1.0f, 0.5f, 0.5f);
            inner->vertexPositions = ArrayOf<Vector3>({{0.25f, 0.5f, 0}, {0.75f, 0, 0}, {0, 1, 0}});
            inner->vertexUvs = ArrayOf<Vector2>({{0, 0}, {1, 0}, {0, 1}});
            inner->triangleIndices = ArrayOf<int32_t>({0, 1, 2});
            PixTileMap* map = NewMap(NewCollection({inner}, 1, "Tiles"), NewData(), 4, 4, 4, 4);
            map->colorGrid->SetColor(1, 1, red);
            map->colorGrid->SetColor(2, 1, green);
            map->colorGrid->SetColor(1, 2, blue);
            map->colorGrid->SetColor(2, 2, whiteC);
            map->SetTile(1, 1, 0, 0);
            map->Build();
            const std::vector<ColorRGBA32> colours = Colours(Chunk(map, 0, 0, 0)->mesh.Get());
            ASSERT_EQ(colours.size(), 3u);
            // At a quarter of the width the lower edge is (0.75, 0.25, 0) between red and green,
            // the upper edge (0.25, 0.25, 1) between blue and white. Halfway up that makes (0.5,
            // 0.25, 0.5), or about 128, 64, 128.
            EXPECT_TRUE(SameColour(colours[0], ColorRGBA32(128, 64, 128, 255)))
                << int(colours[0].r) << " " << int(colours[0].g) << " " << int(colours[0].b);
        });
}

TEST_F(TileMeshTest, OnlyDirtyChunksAreRebuiltUnlessForced)
{
    Guarded(
        [&]
        {
            PixTileMap* map = NewMap(TileCollection(1), NewData(), 8, 4, 4, 4);
            map->SetTile(0, 0, 0, 0);
            map->SetTile(4, 0, 0, 0);
            map->Build();
            PixTileMapChunk* a = Chunk(map, 0, 0, 0);
            PixTileMapChunk* b = Chunk(map, 0, 1, 0);
            EXPECT_FALSE(a->dirty || b->dirty) << "the build clears the dirty flags";
            // Writes a tile id straight into the chunk's array and so leaves the dirty flag unset,
            // unlike SetTile. The hidden tile appears in the mesh only when something else causes
            // a rebuild, which makes the vertex count show whether one happened.
            auto silentlyAddTo = [](PixTileMapChunk* chunk, int32_t cell) { chunk->tileIds->GetData()[cell] = 0; };
            silentlyAddTo(b, 1);
            map->SetTile(1, 0, 0, 0);
            map->Build();
            EXPECT_EQ(NativeMesh(a->mesh.Get()).GetVertexCount(), 8u);
            // Eight here would mean that chunk b was rebuilt along with a.
            EXPECT_EQ(NativeMesh(b->mesh.Get()).GetVertexCount(), 4u) << "a clean chunk keeps its mesh";

            // A dirty colour chunk rebuilds its chunk.
            map->colorGrid->SetColor(5, 1, Color(1, 0, 0, 1));
            // Cell (5, 1) lies in colour chunk (1, 0), the one over tile chunk b. Setting its flag
            // by hand makes the case independent of whether SetColor marks it.
            map->colorGrid->GetChunk(1, 0)->dirty = true;
            map->Build();
            // The rebuild picks up the tile hidden in b earlier: two tiles, eight vertices.
            EXPECT_EQ(NativeMesh(b->mesh.Get()).GetVertexCount(), 8u);
            EXPECT_FALSE(map->colorGrid->GetChunk(1, 0)->dirty);

            silentlyAddTo(b, 2);
            map->Build();
            EXPECT_EQ(NativeMesh(b->mesh.Get()).GetVertexCount(), 8u);
            // No flag is set at this point, as the plain Build before it showed by staying at
            // eight. Only the forced build reaches the third tile.
            map->ForceBuild();
            EXPECT_EQ(NativeMesh(b->mesh.Get()).GetVertexCount(), 12u);
        });
}

// The layer's sorting order reaches the renderer only when the data asks for sorting layers;
// otherwise the renderer stays at 0. The settings are filled in before NewMap, so the build on
// waking already sees them.
TEST_F(TileMeshTest, SortingLayerAndOrderWithSortingLayersOn)
{
    for (bool on : {false, true})
        Guarded(
            [&]
            {
                PixTileMapData* data = NewData();
                data->useSortingLayers = on;
                (*data->layerSettings)[0]->sortingOrder = 7;
                (*data->layerSettings)[0]->sortingLayerName = Text("Default");
                PixTileMap* map = NewMap(TileCollection(1), data, 4, 4, 4, 4);
                map->SetTile(0, 0, 0, 0);
                map->Build();
                EXPECT_EQ(NativeRenderer(Chunk(map, 0, 0, 0)).GetSortingOrder(), on ? 7 : 0);
            });
}
} // namespace
} // namespace SpriteToolkitTests
