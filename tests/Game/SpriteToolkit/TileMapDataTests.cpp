/*
 * Checks how tile maps store their data, from a single packed cell up to a whole component. Cells
 * pack a sprite id and flags into one integer, layers keep those integers in chunks that are
 * allocated on first write, and a separate grid keeps corner colours with copies along chunk
 * borders. The layer accepts whatever its chunks can hold, while the component narrows that to the
 * map's real size and refuses ids that do not fit. Most tests run a table of cases inside a guard
 * and read the collected error log afterwards, since bad input is either ignored or logged rather
 * than raised.
 */
#include "Game/Scripts/GameLiterals.h"
#include "tests/Game/SpriteToolkit/TileMapTestSupport.h"

namespace SpriteToolkitTests
{
namespace
{
using PixToolkit::PixTileMapColorChunk;
using PixToolkit::PixTileMapSortOrder;
using CorvaEngine::Color;

// Matches on part of a message, so the tests do not depend on its full wording. An empty list
// gives false.
bool TileDataHasError(const std::vector<std::string>& errors, const std::string& part)
{
    for (const std::string& error : errors)
        if (error.find(part) != std::string::npos)
            return true;
    return false;
}

TEST_F(TileMapTest, RawTileEncodingAndFlagOperations)
{
    // Each row: what the cell held, one operation, what it holds after.
    struct Case
    {
        const char* what;
        int32_t before;
        std::function<void(PixTileMapLayer*)> operation;
        int32_t after;
    };
    // A cell keeps the sprite id in its low 24 bits and the flags in the top byte; -1 as a whole
    // means empty. SetTile swaps the id and keeps the flags, so 3 with FlipX becomes 5 with FlipX.
    // In the last row the 0x42 lies in the id bits and is dropped.
    const std::vector<Case> cases = {
        {"SetTile keeps the old flags", 3 | kTileFlipX, [](PixTileMapLayer* l) { l->SetTile(1, 1, 5); },
         5 | kTileFlipX},
        {"SetTile on an empty cell writes the id alone", -1, [](PixTileMapLayer* l) { l->SetTile(1, 1, 5); }, 5},
        {"SetTile -1 empties a flagged cell", 3 | kTileRotate, [](PixTileMapLayer* l) { l->SetTile(1, 1, -1); },
         -1},
        {"ClearTile gives -1, not a flagged -1", 3 | kTileFlipY, [](PixTileMapLayer* l) { l->ClearTile(1, 1); },
         -1},
        {"SetTileFlags on an empty cell leaves it empty", -1,
         [](PixTileMapLayer* l) { l->SetTileFlags(1, 1, kTileFlipX); }, -1},
        {"SetTileFlags replaces the top byte", 9 | kTileFlipX,
         [](PixTileMapLayer* l) { l->SetTileFlags(1, 1, kTileFlipY | kTileRotate); }, 9 | kTileFlipY | kTileRotate},
        {"SetTileFlags never reaches the sprite id", 9,
         [](PixTileMapLayer* l) { l->SetTileFlags(1, 1, kTileFlipX | 0x42); }, 9 | kTileFlipX},
    };
    for (const Case& c : cases)
        Guarded(
            [&]
            {
                PixTileMapLayer* layer = PixTileMapLayer::New(1, 8, 8, 4, 4);
                // The raw setter stores the value as it is, flags included, which puts the cell in
                // the exact starting state without going through the operation under test.
                layer->SetRawTile(1, 1, c.before);
                c.operation(layer);
                EXPECT_EQ(layer->GetRawTile(1, 1), c.after) << c.what;
                // Empty has to be tested before masking: -1 & 0xFFFFFF would give the id 0xFFFFFF,
                // and masking the top byte would report every flag as set.
                EXPECT_EQ(layer->GetTile(1, 1), c.after == -1 ? -1 : (c.after & 0xFFFFFF)) << c.what;
                EXPECT_EQ(layer->GetTileFlags(1, 1), c.after == -1 ? 0 : int32_t(c.after & 0xFF000000u)) << c.what;
            });

    // The static raw operations: -1 carries no flag and takes none.
    struct RawCase
    {
        const char* what;
        int32_t raw;
        std::function<void(int32_t&)> operation;
        int32_t after;
    };
    // These operations change an integer in place and need no layer. Setting a flag on -1 would
    // leave it unchanged anyway, but clearing or inverting one would turn the empty marker into a
    // tile, so -1 must be skipped.
    const std::vector<RawCase> raws = {
        {"set on -1", -1, [](int32_t& r) { PixTileMapBuilder::SetRawTileFlag(r, PixTileFlags::FlipX, true); }, -1},
        {"set", 4, [](int32_t& r) { PixTileMapBuilder::SetRawTileFlag(r, PixTileFlags::FlipX, true); },
         4 | kTileFlipX},
        {"clear", 4 | kTileFlipX | kTileFlipY,
         [](int32_t& r) { PixTileMapBuilder::SetRawTileFlag(r, PixTileFlags::FlipX, false); }, 4 | kTileFlipY},
        {"invert on -1", -1, [](int32_t& r) { PixTileMapBuilder::InvertRawTileFlag(r, PixTileFlags::Rotate90); }, -1},
        {"invert sets a clear flag", 4,
         [](int32_t& r) { PixTileMapBuilder::InvertRawTileFlag(r, PixTileFlags::Rotate90); }, 4 | kTileRotate},
        {"invert clears a set flag", 4 | kTileRotate,
         [](int32_t& r) { PixTileMapBuilder::InvertRawTileFlag(r, PixTileFlags::Rotate90); }, 4},
    };
    for (const RawCase& c : raws)
    {
        int32_t raw = c.raw;
        c.operation(raw);
        EXPECT_EQ(raw, c.after) << c.what;
    }
    EXPECT_EQ(PixTileMapBuilder::GetTileFromRawTile(-1), -1);
    // The largest id with one flag is still a tile: not all bits of the top byte are set, so it
    // differs from -1.
    EXPECT_EQ(PixTileMapBuilder::GetTileFromRawTile(0x00FFFFFF | kTileFlipY), 0x00FFFFFF);
    // A plain bit test would answer true here, as -1 has every bit set.
    EXPECT_FALSE(PixTileMapBuilder::IsRawTileFlagSet(-1, PixTileFlags::FlipX));
    EXPECT_TRUE(PixTileMapBuilder::IsRawTileFlagSet(kTileFlipX, PixTileFlags::FlipX));
}

TEST_F(TileMapTest, ChunksAllocateOnFirstWriteAndCountByCeilingDivision)
{
    struct Case
    {
        int32_t width, height, chunkWidth, chunkHeight, columns, rows;
    };
    // A partly covered chunk counts as a whole one: 100 cells in chunks of 32 need 4 columns, as 3
    // reach just 96, and 70 cells need 3 rows. An exact fit such as 64 adds no spare chunk, and a
    // map of size 0 has none.
    for (const Case& c : {Case{100, 70, 32, 32, 4, 3}, Case{128, 128, 32, 32, 4, 4}, Case{1, 1, 32, 32, 1, 1},
                          Case{33, 64, 32, 32, 2, 2}, Case{0, 0, 32, 32, 0, 0}})
        Guarded(
            [&]
            {
                PixTileMapLayer* layer = PixTileMapLayer::New(1, c.width, c.height, c.chunkWidth, c.chunkHeight);
                EXPECT_EQ(layer->numColumns, c.columns) << c.width << " x " << c.height;
                EXPECT_EQ(layer->numRows, c.rows) << c.width << " x " << c.height;
                EXPECT_EQ(layer->ChunkCount(), c.columns * c.rows);
                EXPECT_EQ(layer->IsEmpty(), c.columns == 0);
            });
    Guarded(
        [&]
        {
            PixTileMapLayer* layer = PixTileMapLayer::New(1, 100, 70, 32, 32);
            // Reading must not allocate, so after these three calls the count of active chunks is
            // still 0.
            EXPECT_EQ(layer->GetTile(40, 40), -1);
            EXPECT_EQ(layer->GetTileFlags(40, 40), 0);
            EXPECT_EQ(layer->GetRawTile(40, 40), -1);
            EXPECT_EQ(layer->NumActiveChunks(), 0);
            layer->SetTile(40, 40, 2);
            // Cell 40 divided by 32 gives chunk 1 on both axes. The write allocates the full 32 x
            // 32 array even though one cell is used.
            PixTileMapChunk* chunk = layer->GetChunk(1, 1);
            ASSERT_EQ(chunk->tileIds->GetLength(), 32 * 32);
            EXPECT_TRUE(chunk->dirty);
            // Every other cell must have been filled with -1, because 0 is a valid sprite id and a
            // zeroed array would show sprite 0 everywhere.
            int32_t written = 0;
            for (int32_t i = 0; i < chunk->tileIds->GetLength(); ++i)
                written += chunk->tileIds->GetData()[i] != -1 ? 1 : 0;
            EXPECT_EQ(written, 1);
            // Cells are stored row by row: local cell (8, 8) is at 8 * 32 + 8 = 264.
            EXPECT_EQ(chunk->tileIds->GetData()[(40 - 32) * 32 + (40 - 32)], 2);
            EXPECT_EQ(layer->NumActiveChunks(), 1);
            // The last chunks reach past the map edge: those cells exist and read -1.
            layer->SetTile(99, 69, 1);
            EXPECT_EQ(layer->GetTile(99, 69), 1);
            EXPECT_EQ(layer->GetTile(127, 95), -1);
            layer->SetTile(127, 95, 4);
            EXPECT_EQ(layer->GetTile(127, 95), 4);
            // Past the last chunk nothing exists: reads empty, writes nothing.
            for (auto [x, y] : {std::pair{128, 0}, std::pair{0, 96}, std::pair{-1, 0}, std::pair{0, -1},
                                std::pair{1 << 30, 1 << 30}})
            {
                // Without a check on each axis these could land in a real chunk. Column 4 of row 0
                // has the flat index 4, which is chunk (0, 1), and -1 / 32 truncates to chunk 0.
                layer->SetTile(x, y, 3);
                EXPECT_EQ(layer->GetTile(x, y), -1) << x << ", " << y;
            }
            // The two active chunks are (1, 1) and (3, 2); the refused writes added none and, at
            // this level, logged nothing.
            EXPECT_EQ(layer->NumActiveChunks(), 2);
            EXPECT_TRUE(Errors().empty());
        });
}

TEST_F(TileMapTest, OptimizeReturnsEmptiedChunksToNoTiles)
{
    Guarded(
        [&]
        {
            struct Case
            {
                const char* what;
                std::function<void(PixTileMapLayer*)> optimize;
                bool dirtyEmptied, cleanEmptied;
            };
            // The full pass looks at clean chunks as well, while the incremental one skips them
            // and so misses a chunk emptied behind its back.
            const std::vector<Case> cases = {
                {"Optimize", [](PixTileMapLayer* l) { l->Optimize(); }, true, true},
                {"OptimizeIncremental", [](PixTileMapLayer* l) { l->OptimizeIncremental(); }, true, false},
            };
            for (const Case& c : cases)
            {
                PixTileMapLayer* layer = PixTileMapLayer::New(1, 8, 8, 4, 4);
                layer->SetTile(0, 0, 1);
                layer->SetTile(4, 0, 1);
                layer->SetTile(0, 4, 1);
                // The setup writes marked all three chunks dirty. Resetting the flags here leaves
                // the ClearTile below as the one cause of a dirty chunk.
                layer->ClearDirtyFlag();
                layer->ClearTile(0, 0);  // chunk (0, 0): dirty, no tile left
                // Writing straight into the array bypasses the setter, so the chunk loses its last
                // tile without becoming dirty.
                layer->GetChunk(1, 0)->tileIds->GetData()[0] = -1; // chunk (1, 0): clean, no tile left
                c.optimize(layer);
                EXPECT_EQ(layer->GetChunk(0, 0)->IsEmpty(), c.dirtyEmptied) << c.what;
                EXPECT_EQ(layer->GetChunk(1, 0)->IsEmpty(), c.cleanEmptied) << c.what;
                EXPECT_FALSE(layer->GetChunk(0, 1)->IsEmpty()) << c.what << ": a chunk with a tile stays";
            }
        });
}

TEST_F(TileMapTest, ColourGridCopiesBorderCornersAndFallsBackToTheClearColour)
{
    // One expected copy of the colour: the chunk's column and row, then the corner's position
    // inside that chunk.
    struct Holder
    {
        int32_t cx, cy, lx, ly;
    };
    struct Case
    {
        const char* what;
        int32_t x, y;
        std::vector<Holder> holders;
    };
    // A 64 x 64 map in 32 x 32 chunks: 2 x 2 colour chunks of 33 x 33 corners.
    const std::vector<Case> cases = {
        {"corner (0, 0) only in the first chunk", 0, 0, {{0, 0, 0, 0}}},
        {"corner (32, 0) on a column border", 32, 0, {{0, 0, 32, 0}, {1, 0, 0, 0}}},
        {"corner (5, 32) on a row border", 5, 32, {{0, 0, 5, 32}, {0, 1, 5, 0}}},
        {"corner (32, 32) in four chunks", 32, 32, {{0, 0, 32, 32}, {1, 0, 0, 32}, {0, 1, 32, 0}, {1, 1, 0, 0}}},
        {"corner (64, 64) only in the last chunk", 64, 64, {{1, 1, 32, 32}}},
        {"corner (40, 10) inside one chunk", 40, 10, {{1, 0, 8, 10}}},
    };
    const Color red(1.0f, 0.0f, 0.0f, 1.0f);
    const CorvaEngine::Color32 red32(255, 0, 0, 255);
    for (const Case& c : cases)
        Guarded(
            [&]
            {
                PixTileMapColorGrid* grid = PixTileMapColorGrid::New(64, 64, 32, 32);
                EXPECT_TRUE(grid->IsEmpty());
                grid->SetColor(c.x, c.y, red);
                // The first colour creates the chunk objects for the whole grid, but just the
                // chunks that hold the corner get a colour array; the others are skipped below as
                // empty.
                ASSERT_EQ(grid->ChunkCount(), 4) << c.what;
                int32_t holding = 0;
                for (int32_t cy = 0; cy < 2; ++cy)
                    for (int32_t cx = 0; cx < 2; ++cx)
                    {
                        PixTileMapColorChunk* chunk = grid->GetChunk(cx, cy);
                        if (chunk->IsEmpty())
                            continue;
                        ASSERT_EQ(chunk->colors->GetLength(), 33 * 33);
                        for (int32_t i = 0; i < chunk->colors->GetLength(); ++i)
                        {
                            const CorvaEngine::Color32 v = chunk->colors->GetData()[i];
                            // Both channels are compared because red alone would also match a
                            // white entry.
                            if (v.r != red32.r || v.g != red32.g)
                                continue;
                            ++holding;
                            bool expected = false;
                            // A row has 33 corners, one more than its cells. Corner (32, 0) is
                            // therefore entry 32 of chunk (0, 0) and entry 0 of chunk (1, 0).
                            for (const Holder& h : c.holders)
                                expected |= h.cx == cx && h.cy == cy && h.lx + h.ly * 33 == i;
                            EXPECT_TRUE(expected) << c.what << ": chunk " << cx << ", " << cy << " at " << i;
                        }
                        EXPECT_FALSE(chunk->dirty) << "setting a colour marks nothing dirty";
                    }
                // The loop catches copies in the wrong place; this count catches missing ones.
                EXPECT_EQ(holding, int32_t(c.holders.size())) << c.what;
                EXPECT_TRUE(grid->GetColor(c.x, c.y) == red) << c.what;
            });

    Guarded(
        [&]
        {
            PixTileMapColorGrid* grid = PixTileMapColorGrid::New(64, 64, 32, 32);
            const Color grey(0.5f, 0.5f, 0.5f, 1.0f);
            grid->clearColor = grey;
            EXPECT_TRUE(grid->GetColor(3, 3) == grey) << "no chunks at all";
            grid->SetColor(40, 40, red);
            EXPECT_TRUE(grid->GetColor(3, 3) == grey) << "a chunk without colours";
            // Corner (40, 40) is local corner (8, 8) of chunk (1, 1), away from any border, so a
            // single chunk gets colours.
            EXPECT_EQ(grid->NumActiveChunks(), 1);
            const Color blue(0.0f, 0.0f, 1.0f, 1.0f);
            // Clearing drops the colour arrays and replaces the clear colour, so the red corner
            // and untouched corners all read blue through the fallback.
            grid->Clear(blue);
            EXPECT_EQ(grid->NumActiveChunks(), 0);
            for (auto [x, y] : {std::pair{40, 40}, std::pair{0, 0}, std::pair{64, 64}})
                EXPECT_TRUE(grid->GetColor(x, y) == blue) << x << ", " << y;
            // Corners past the grid are refused, not written elsewhere.
            grid->SetColor(65, 0, red);
            // 64 cells have corners 0 to 64, so 65 and -1 are the nearest positions outside. A
            // write there would allocate a chunk, which the count would show.
            grid->SetColor(-1, 3, red);
            EXPECT_EQ(grid->NumActiveChunks(), 0);
        });
}

TEST_F(TileMapTest, AssetLayersAndTileSettings)
{
    Guarded(
        [&]
        {
            PixTileMapData* data = NewData({});
            // An asset made with an empty list of layer hashes still reports one layer, with the
            // default name, hash and settings checked below.
            EXPECT_EQ(data->GetLayerCount(), 1);
            Nakri::Array<PixTileMapLayerSettings*>* settings = data->GetLayerSettings();
            ASSERT_EQ(settings->GetLength(), 1);
            EXPECT_EQ(settings->GetData()[0]->layerHash, 0x70D32B98);
            EXPECT_EQ(settings->GetData()[0]->depth, 0.0f);
            EXPECT_EQ(System::String::ToUtf8(settings->GetData()[0]->layerName),
                      GameLiterals::TileMapDefaultLayerName);
            EXPECT_TRUE(settings->GetData()[0]->useColor);
            EXPECT_TRUE(settings->GetData()[0]->generateCollider);
            EXPECT_NE(data->GetLayerSettings(), settings) << "a new copy every call";

            data->tileSettings = nullptr;
            // An asset without a settings array answers with null instead of failing, so callers
            // must be ready for null.
            EXPECT_EQ(data->GetTileSettingsForSprite(0), nullptr);
            Nakri::Array<PixToolkit::PixTileMapTileSettings*>* tiles = data->ResizeTileSettings(3);
            ASSERT_EQ(tiles->GetLength(), 3);
            PixToolkit::PixTileMapTileSettings* first = tiles->GetData()[0];
            ASSERT_NE(first, nullptr);
            // This hole shows the difference between the two paths: a call with the same length
            // returns the same array and leaves the hole, while a call with a new length fills it.
            tiles->GetData()[2] = nullptr;
            EXPECT_EQ(data->ResizeTileSettings(3), tiles) << "the same length: unchanged";
            EXPECT_EQ(tiles->GetData()[2], nullptr) << "empty entries included";
            Nakri::Array<PixToolkit::PixTileMapTileSettings*>* grown = data->ResizeTileSettings(5);
            ASSERT_EQ(grown->GetLength(), 5);
            EXPECT_EQ(grown->GetData()[0], first) << "leading entries kept";
            // Entry 2 was the hole and entries 3 and 4 are new; all three must have been given
            // objects.
            for (int32_t i = 0; i < 5; ++i)
                EXPECT_NE(grown->GetData()[i], nullptr) << i;
            EXPECT_EQ(data->GetTileSettingsForSprite(4), grown->GetData()[4]);
            // Ids on either side of the array give null, so a sprite without settings is an
            // ordinary result.
            EXPECT_EQ(data->GetTileSettingsForSprite(5), nullptr);
            EXPECT_EQ(data->GetTileSettingsForSprite(-1), nullptr);
            // Shrinking also keeps the leading entries as the same objects, not as copies.
            EXPECT_EQ(data->ResizeTileSettings(1)->GetData()[0], first);
        });
}

TEST_F(TileMapTest, LoopOrdersOfTheFourSortOrders)
{
    struct Case
    {
        int32_t sortOrder;
        std::vector<std::pair<int32_t, int32_t>> visits;
        bool logged;
    };
    // Rows are always the outer loop. Orders 1 and 3 run the rows backwards, orders 2 and 3 the
    // columns. Values outside 0 to 3 are logged and fall back to order 0.
    const std::vector<Case> cases = {
        {0, {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}, false},
        {1, {{0, 1}, {1, 1}, {2, 1}, {0, 0}, {1, 0}, {2, 0}}, false},
        {2, {{2, 0}, {1, 0}, {0, 0}, {2, 1}, {1, 1}, {0, 1}}, false},
        {3, {{2, 1}, {1, 1}, {0, 1}, {2, 0}, {1, 0}, {0, 0}}, false},
        {4, {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}, true},
        {-1, {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}, true},
    };
    for (const Case& c : cases)
        Guarded(
            [&]
            {
                const PixToolkit::PixTileMapLoopOrder order =
                    PixTileMapBuilder::GetLoopOrder(PixTileMapSortOrder(c.sortOrder), 3, 2);
                std::vector<std::pair<int32_t, int32_t>> visits;
                // The end value is exclusive and is compared with !=, so the step must hit it
                // exactly. Two rows walked backwards start at 1, step by -1 and stop at -1.
                for (int32_t y = order.y0; y != order.y1; y += order.dy)
                    for (int32_t x = order.x0; x != order.x1; x += order.dx)
                        visits.emplace_back(x, y);
                EXPECT_EQ(visits, c.visits) << c.sortOrder;
                // Taking the errors also empties the log, so a message from one case cannot count
                // for the next.
                EXPECT_EQ(TileDataHasError(TakeErrors(), "sort order"), c.logged) << c.sortOrder;
            });
}

TEST_F(TileMapTest, ComponentTileOperationsRefuseCellsLayersAndIdsOutsideTheMap)
{
    Guarded(
        [&]
        {
            // 10 x 6 cells in 4 x 4 chunks: the chunk rows reach x 11 and y 7.
            PixTileMap* map = NewMap(TileCollection(2), NewData({1, 2}), 10, 6, 4, 4);
            struct Case
            {
                int32_t x, y, layer;
            };
            // The component checks against the map's size, not the reach of its chunks: (11, 5)
            // has storage in chunk (2, 1) but lies beyond width 10. The last two cases name layers
            // outside 0 and 1.
            for (const Case& c : {Case{10, 0, 0}, Case{11, 5, 0}, Case{0, 6, 1}, Case{-1, 0, 0}, Case{0, -1, 0},
                                  Case{1 << 30, 2, 0}, Case{0, 0, 2}, Case{0, 0, -1}})
            {
                map->SetTile(c.x, c.y, c.layer, 1);
                map->SetTileFlags(c.x, c.y, c.layer, kTileFlipX);
                map->ClearTile(c.x, c.y, c.layer);
                EXPECT_EQ(map->GetTile(c.x, c.y, c.layer), -1) << c.x << ", " << c.y << " layer " << c.layer;
                EXPECT_EQ(map->GetTileFlags(c.x, c.y, c.layer), 0) << c.x << ", " << c.y;
            }
            for (int32_t layer = 0; layer < 2; ++layer)
                EXPECT_EQ(map->LayerAt(layer)->NumActiveChunks(), 0) << "nothing landed in another chunk";
            // Coordinates and layers out of range are ignored silently, unlike the bad ids further
            // down, which are logged.
            EXPECT_TRUE(Errors().empty());

            map->SetTile(9, 5, 1, 1);
            map->SetTileFlags(9, 5, 1, kTileFlipY);
            EXPECT_EQ(map->GetTile(9, 5, 1), 1);
            EXPECT_EQ(map->GetTileFlags(9, 5, 1), kTileFlipY);

            // Ids that would reach the flag byte are refused with an error.
            for (int32_t id : {0x1000000, 0x7FFFFFFF, -2, int32_t(0x80000000u)})
            {
                map->SetTile(9, 5, 1, id);
                EXPECT_EQ(map->GetTile(9, 5, 1), 1) << id;
                EXPECT_EQ(map->GetTileFlags(9, 5, 1), kTileFlipY) << id;
                EXPECT_TRUE(TileDataHasError(TakeErrors(), "sprite id")) << id;
            }
            // The largest id that fits is accepted although the collection has two sprites: the
            // range check concerns the storage, not the collection.
            map->SetTile(9, 5, 1, 0xFFFFFF);
            EXPECT_EQ(map->GetTile(9, 5, 1), 0xFFFFFF);
            map->SetTile(9, 5, 1, -1);
            EXPECT_EQ(map->GetTile(9, 5, 1), -1);
            EXPECT_TRUE(Errors().empty());
        });
}

TEST_F(TileMapTest, DamagedStoredArraysReadAsEmptyAndAreLoggedOnce)
{
    Guarded(
        [&]
        {
            PixTileMap* map = NewMap(TileCollection(2), NewData(), 8, 8, 4, 4);
            PixTileMapLayer* layer = map->LayerAt(0);
            layer->SetTile(1, 1, 1);
            // Building first gives the chunk its generated objects, so the check after the second
            // build shows that they were removed.
            map->Build();
            // A scene with a short tile array, a missing chunk and a short colour array.
            PixTileMapChunk* damaged = layer->chunkGrid->chunks->GetData()[0];
            // Three entries where a 4 x 4 chunk needs 16. Even a cell whose index would fit, such
            // as (0, 0), must then read as empty.
            damaged->tileIds = ArrayOf<int32_t>({1, 1, 1});
            damaged->dirty = true;
            // Index 3 of the 2 x 2 grid is chunk (1, 1), which holds cell (7, 7).
            layer->chunkGrid->chunks->GetData()[3] = nullptr;
            map->colorGrid->SetColor(1, 1, Color(1, 0, 0, 1));
            map->colorGrid->GetChunk(0, 0)->colors = ArrayOf<CorvaEngine::Color32>({{1, 2, 3, 4}});
            // Messages from the setup are dropped here, so the count below covers just the reads
            // and the rebuild.
            log.entries.clear();
            EXPECT_EQ(map->GetTile(1, 1, 0), -1);
            EXPECT_EQ(map->GetTile(0, 0, 0), -1);
            EXPECT_EQ(map->GetTile(7, 7, 0), -1);
            EXPECT_TRUE(map->GetInterpolatedColorAtPosition(Vector3(1.5f, 1.5f, 0)) == map->colorGrid->clearColor);
            map->ForceBuild();
            const std::vector<std::string> errors = TakeErrors();
            // The bad tile array is met by two reads and by the rebuild, yet it is reported once.
            // The null chunk is not reported at all.
            EXPECT_EQ(errors.size(), 2u) << "one for the tiles, one for the colours";
            EXPECT_TRUE(TileDataHasError(errors, "3 tiles where 16"));
            EXPECT_TRUE(TileDataHasError(errors, "1 colours where 25"));
            EXPECT_FALSE(Chunk(map, 0, 0, 0)->HasGameData()) << "a chunk read as empty keeps no objects";
            map->SetTile(7, 7, 0, 1);
            EXPECT_EQ(map->GetTile(7, 7, 0), 1) << "a missing chunk is a new empty one";

            // Sizes no chunk can have make an empty layer, logged.
            struct Size
            {
                int32_t width, height, chunkWidth, chunkHeight;
            };
            // A chunk width of 0 would divide by zero, a negative map width has no cells, the
            // third size needs 2^60 chunks, and the last needs 2^32 tiles in one chunk, more than
            // 32 bits can count.
            for (const Size& s : {Size{8, 8, 0, 4}, Size{-3, 8, 4, 4}, Size{1 << 30, 1 << 30, 1, 1},
                                  Size{8, 8, 1 << 16, 1 << 16}})
            {
                PixTileMapLayer* bad = PixTileMapLayer::New(1, s.width, s.height, s.chunkWidth, s.chunkHeight);
                EXPECT_TRUE(bad->IsEmpty());
                // The rejected layer remains usable: writes are ignored and reads give -1, so
                // callers need no null check.
                bad->SetTile(0, 0, 1);
                EXPECT_EQ(bad->GetTile(0, 0), -1);
                EXPECT_TRUE(TileDataHasError(TakeErrors(), "cannot be made")) << s.width << " " << s.chunkWidth;
            }
        });
}
} // namespace
} // namespace SpriteToolkitTests
