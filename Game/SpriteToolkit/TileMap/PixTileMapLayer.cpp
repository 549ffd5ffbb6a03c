/*
 * Keeps the cells of a tile layer in a grid of chunks whose tile arrays are allocated on the first
 * write and dropped again once all their cells are empty. Cell reads and writes go through
 * FindChunkAndCoordinate to GetChunk, which checks bounds, fills null slots and checks the array
 * length. Writes set a chunk's dirty flag, which OptimizeIncremental reads, so ClearDirtyFlag has
 * to come after it. Chunks also hold the objects, meshes and colliders built for them, which the
 * destroy methods release.
 */
#include "Game/SpriteToolkit/TileMap/PixTileMapLayer.h"

#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/SerializedList.h"
#include "Game/SpriteToolkit/PixUtil.h"
#include "Game/SpriteToolkit/TileMap/PixTileMap.h"
#include "Game/SpriteToolkit/TileMap/PixTileMapBuilder.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

namespace PixToolkit
{
// constinit fixes these at compile time, so they do not depend on the order in which source files
// initialise their statics.
constinit Nakri::ClassInfo PixTileMapChunk::s_Class{Nakri::DescribeClass<PixTileMapChunk>("", "PixTileMapChunk")};
constinit Nakri::ClassInfo PixTileMapChunkGrid::s_Class{
    Nakri::DescribeClass<PixTileMapChunkGrid>("", "PixTileMapChunkGrid")};
constinit Nakri::ClassInfo PixTileMapLayer::s_Class{Nakri::DescribeClass<PixTileMapLayer>("", "PixTileMapLayer")};

// ---- chunk

bool PixTileMapChunk::HasGameData()
{
    // Colliders alone are enough: the layer's DestroyGameData skips chunks that return false here,
    // so anything left out would stay undestroyed.
    return chunkObject || mesh || meshCollider || colliderMesh ||
           (edgeColliders != nullptr && edgeColliders->Count() > 0);
}

// The references are nulled after destruction, so a second call finds nothing left to destroy.
void PixTileMapChunk::DestroyGameData(PixTileMap* tileMap)
{
    if (mesh)
        tileMap->DestroyMesh(mesh.Get());
    if (chunkObject)
        PixUtil::DestroyImmediate(chunkObject.Get());
    mesh = nullptr;
    chunkObject = nullptr;
    DestroyColliderData(tileMap);
}

// Removes colliders only and leaves the chunk object and render mesh in place.
void PixTileMapChunk::DestroyColliderData(PixTileMap* tileMap)
{
    if (colliderMesh)
        tileMap->DestroyMesh(colliderMesh.Get());
    if (meshCollider)
    {
        // The collider may hold a mesh other than colliderMesh, which is then destroyed as well.
        // The comparison keeps one mesh from being destroyed twice, and it is the reason
        // colliderMesh is nulled only further down.
        CorvaEngine::Mesh* shared = meshCollider->get_sharedMesh();
        if (CorvaEngine::Object::IsAlive(shared) && !CorvaEngine::Object::op_Equality(shared, colliderMesh.Get()))
            tileMap->DestroyMesh(shared);
        PixUtil::DestroyImmediate(meshCollider.Get());
    }
    meshCollider = nullptr;
    colliderMesh = nullptr;
    // A null list is replaced, so the chunk leaves here with an empty list instead of none.
    if (edgeColliders == nullptr)
        edgeColliders = EdgeColliderList::New();
    if (edgeColliders->Count() > 0)
    {
        for (int32_t i = 0; i < edgeColliders->Count(); ++i)
            PixUtil::DestroyImmediate((*edgeColliders)[i]);
        edgeColliders->Clear();
    }
}

bool PixTileMapChunk::CheckTiles(int32_t cellCount)
{
    const int32_t length = Nakri::Array<int32_t>::LengthOf(tileIds);
    if (length == 0)
        return false;
    if (length == cellCount)
        return true;
    PixTileMapLogError(PixTileMapFormat(GameLiterals::TileMapDamagedTilesError, length, cellCount));
    // Offsets into the array assume exactly cellCount entries, so a wrong length cannot be mapped
    // to cells: with 32 x 32 chunks, 1,000 entries instead of 1,024 are all dropped. The new
    // length of 0 makes the next call return at the first test, without another log line.
    tileIds = Nakri::Array<int32_t>::New(0);
    return false;
}

// ---- layer

PixTileMapLayer* PixTileMapLayer::New(int32_t layerHash, int32_t width, int32_t height, int32_t chunkWidth,
                                      int32_t chunkHeight)
{
    auto* layer = PixTileMapNew<PixTileMapLayer>();
    layer->InitLayer(layerHash, width, height, chunkWidth, chunkHeight);
    return layer;
}

// Replaces all chunks with new empty ones. Objects built for the old chunks are not destroyed
// here; DestroyGameData does that.
void PixTileMapLayer::InitLayer(int32_t hash, int32_t w, int32_t h, int32_t cw, int32_t ch)
{
    layerHash = hash;
    width = w;
    height = h;
    chunkWidth = cw;
    chunkHeight = ch;
    // Zeroed first, so the error path below leaves a 0 x 0 grid for which GetChunk returns null.
    numColumns = numRows = 0;
    if (chunkGrid == nullptr)
        chunkGrid = PixTileMapNew<PixTileMapChunkGrid>();
    const bool usable = w >= 0 && h >= 0 && cw > 0 && ch > 0 && int64_t(cw) * ch <= kMaxCellsPerChunk;
    // Rounds up so that a partial chunk covers the rest: width 100 with 32-wide chunks gives (100
    // + 31) / 32 = 4 columns. The 64-bit sum cannot overflow near the int32 limit, and a width of
    // 0 gives no columns and no error.
    const int64_t columns = usable ? (int64_t(w) + cw - 1) / cw : 0;
    const int64_t rows = usable ? (int64_t(h) + ch - 1) / ch : 0;
    // This bound also lets the 32-bit product of the counts below fit.
    if (!usable || columns * rows > kMaxChunkCount)
    {
        PixTileMapLogError(PixTileMapFormat(GameLiterals::TileMapDamagedSizeError, w, h, cw, ch));
        chunkGrid->chunks = Nakri::Array<PixTileMapChunk*>::New(0);
        return;
    }
    numColumns = int32_t(columns);
    numRows = int32_t(rows);
    const int32_t count = numColumns * numRows;
    chunkGrid->chunks = Nakri::Array<PixTileMapChunk*>::New(count);
    for (int32_t i = 0; i < count; ++i)
        chunkGrid->chunks->GetData()[i] = PixTileMapNew<PixTileMapChunk>();
}

// Surplus chunks are accepted: 4 columns by 3 rows pass with 12 or more stored chunks, while 11
// empty the whole layer.
void PixTileMapLayer::CheckLoadedGrid()
{
    // A stored grid names its own counts: more slots than it holds chunks
    // would have every build pass walk them all.
    const int32_t chunks = chunkGrid != nullptr ? ChunkCount() : 0;
    // Each count is bounded too: a product of 0 would let the other be huge.
    if (numColumns >= 0 && numRows >= 0 && numColumns <= kMaxChunkCount && numRows <= kMaxChunkCount &&
        int64_t(numColumns) * numRows <= chunks)
        return;
    PixTileMapLogError(PixTileMapFormat(GameLiterals::TileMapDamagedSizeError, width, height, chunkWidth, chunkHeight));
    numColumns = numRows = 0;
    if (chunkGrid != nullptr)
        chunkGrid->chunks = Nakri::Array<PixTileMapChunk*>::New(0);
}

bool PixTileMapLayer::IsEmpty() const
{
    // The null test must come first, because ChunkCount reads through chunkGrid.
    return chunkGrid == nullptr || ChunkCount() == 0;
}

// More than a lookup: it can store a new chunk in the grid and drop a tile array of the wrong
// length.
PixTileMapChunk* PixTileMapLayer::GetChunk(int32_t cx, int32_t cy)
{
    if (chunkGrid == nullptr || cx < 0 || cy < 0 || cx >= numColumns || cy >= numRows)
        return nullptr;
    // Chunks lie row by row: with 5 columns, chunk (2, 3) is at 3 * 5 + 2 = 17.
    const int64_t index = int64_t(cy) * numColumns + cx;
    if (index >= ChunkCount())
        return nullptr;
    // Taken by reference, so a chunk made below stays in the grid and later calls return the same
    // one.
    PixTileMapChunk*& chunk = chunkGrid->chunks->GetData()[index];
    // A missing element of a damaged scene becomes an empty chunk.
    if (chunk == nullptr)
        chunk = PixTileMapNew<PixTileMapChunk>();
    // The result is not needed, only the effect: a returned chunk has either no tiles or exactly
    // CellCount() of them, which the indexing in callers relies on.
    chunk->CheckTiles(CellCount());
    return chunk;
}

Nakri::Array<int32_t>* PixTileMapLayer::GetChunkData(int32_t cx, int32_t cy)
{
    PixTileMapChunk* chunk = GetChunk(cx, cy);
    return chunk != nullptr ? chunk->tileIds : nullptr;
}

PixTileMapChunk* PixTileMapLayer::FindChunkAndCoordinate(int32_t x, int32_t y, int32_t& offset)
{
    offset = 0;
    // Negative cells must be refused before dividing, since -1 / 32 is 0 and would land in the
    // first chunk. A cell count of 0 covers chunk sizes of 0, which would divide by zero.
    if (x < 0 || y < 0 || CellCount() == 0)
        return nullptr;
    const int32_t cx = x / chunkWidth, cy = y / chunkHeight;
    PixTileMapChunk* chunk = GetChunk(cx, cy);
    // The offset is row by row inside the chunk: with 32 x 32 chunks, cell (70, 40) is in chunk
    // (2, 1) at 8 * 32 + 6 = 262.
    if (chunk != nullptr)
        offset = (y - cy * chunkHeight) * chunkWidth + (x - cx * chunkWidth);
    return chunk;
}

PixTileMapChunk* PixTileMapLayer::InitChunk(PixTileMapChunk* chunk)
{
    // Cells not yet written must read as empty, hence the fill. An array already present is kept.
    if (chunk->IsEmpty())
    {
        const int32_t count = CellCount();
        chunk->tileIds = Nakri::Array<int32_t>::New(count);
        for (int32_t i = 0; i < count; ++i)
            chunk->tileIds->GetData()[i] = PixTileMapBuilder::kEmptyTile;
    }
    return chunk;
}

bool PixTileMapLayer::GetRawTileValue(int32_t x, int32_t y, int32_t& value)
{
    int32_t offset = 0;
    PixTileMapChunk* chunk = FindChunkAndCoordinate(x, y, offset);
    // On false, value is left as the caller set it.
    if (chunk == nullptr || chunk->IsEmpty())
        return false;
    value = chunk->tileIds->GetData()[offset];
    return true;
}

void PixTileMapLayer::SetRawTileValue(int32_t x, int32_t y, int32_t value)
{
    int32_t offset = 0;
    PixTileMapChunk* chunk = FindChunkAndCoordinate(x, y, offset);
    if (chunk == nullptr)
        return;
    // Writing the empty value also allocates the array; OptimizeChunk can release it later.
    InitChunk(chunk)->tileIds->GetData()[offset] = value;
    // Set on every write, even if the value is unchanged, and makes the mesh builder redo this
    // chunk.
    chunk->dirty = true;
}

int32_t PixTileMapLayer::GetTile(int32_t x, int32_t y)
{
    return PixTileMapBuilder::GetTileFromRawTile(GetRawTile(x, y));
}

int32_t PixTileMapLayer::GetTileFlags(int32_t x, int32_t y)
{
    return PixTileMapBuilder::GetTileFlagsFromRawTile(GetRawTile(x, y));
}

int32_t PixTileMapLayer::GetRawTile(int32_t x, int32_t y)
{
    int32_t value = PixTileMapBuilder::kEmptyTile;
    // An empty cell, a chunk without tiles and a cell with no chunk all give the same result.
    return GetRawTileValue(x, y, value) ? value : PixTileMapBuilder::kEmptyTile;
}

void PixTileMapLayer::SetTile(int32_t x, int32_t y, int32_t spriteId)
{
    int32_t old = PixTileMapBuilder::kEmptyTile;
    // Flags carry over only from a real tile, as the bits of the empty value are not flags.
    // ClearTile still works on a flagged tile: it passes -1, which has every bit set, so OR-ing
    // flags in leaves -1.
    const bool held = GetRawTileValue(x, y, old) && old != PixTileMapBuilder::kEmptyTile;
    SetRawTileValue(x, y, held ? (spriteId | (old & PixTileMapBuilder::kFlagMask)) : spriteId);
}

void PixTileMapLayer::SetTileFlags(int32_t x, int32_t y, int32_t flags)
{
    int32_t old = PixTileMapBuilder::kEmptyTile;
    // An empty cell has no tile to flag, and mixing flags into its value could make it look like
    // one.
    if (!GetRawTileValue(x, y, old) || old == PixTileMapBuilder::kEmptyTile)
        return;
    // The flags replace the top byte only: the sprite id stays.
    SetRawTileValue(x, y, (flags & PixTileMapBuilder::kFlagMask) | (old & PixTileMapBuilder::kSpriteIdMask));
}

void PixTileMapLayer::OptimizeChunk(PixTileMapChunk* chunk)
{
    // One cell in use keeps the whole array. The dirty flag is left alone, so the mesh builder
    // still clears the old mesh of a chunk emptied here.
    if (chunk == nullptr || chunk->IsEmpty())
        return;
    const int32_t* tiles = chunk->tileIds->GetData();
    for (int32_t i = 0; i < chunk->tileIds->GetLength(); ++i)
        if (tiles[i] != PixTileMapBuilder::kEmptyTile)
            return;
    chunk->tileIds = Nakri::Array<int32_t>::New(0);
}

void PixTileMapLayer::Optimize()
{
    for (int32_t cy = 0; cy < numRows; ++cy)
        for (int32_t cx = 0; cx < numColumns; ++cx)
            OptimizeChunk(GetChunk(cx, cy));
}

void PixTileMapLayer::OptimizeIncremental()
{
    // Visits dirty chunks only, so after ClearDirtyFlag it has nothing to do.
    for (int32_t cy = 0; cy < numRows; ++cy)
        for (int32_t cx = 0; cx < numColumns; ++cx)
            if (PixTileMapChunk* chunk = GetChunk(cx, cy); chunk != nullptr && chunk->dirty)
                OptimizeChunk(chunk);
}

void PixTileMapLayer::ClearDirtyFlag()
{
    // Reads the slots directly instead of through GetChunk, so null slots stay null. ChunkCount
    // needs a non-null chunkGrid.
    for (int32_t i = 0; i < ChunkCount(); ++i)
        if (PixTileMapChunk* chunk = chunkGrid->chunks->GetData()[i])
            chunk->dirty = false;
}

// Counts chunks that hold a tile array; one whose cells were all cleared still counts until it is
// optimized.
int32_t PixTileMapLayer::NumActiveChunks()
{
    int32_t count = 0;
    for (int32_t cy = 0; cy < numRows; ++cy)
        for (int32_t cx = 0; cx < numColumns; ++cx)
            if (PixTileMapChunk* chunk = GetChunk(cx, cy); chunk != nullptr && !chunk->IsEmpty())
                ++count;
    return count;
}

void PixTileMapLayer::DestroyGameData(PixTileMap* tileMap)
{
    for (int32_t i = 0; i < ChunkCount(); ++i)
        if (PixTileMapChunk* chunk = chunkGrid->chunks->GetData()[i]; chunk != nullptr && chunk->HasGameData())
        {
            // Colliders go while the chunk object still exists. DestroyGameData repeats this step,
            // but then finds null references and an empty list.
            chunk->DestroyColliderData(tileMap);
            chunk->DestroyGameData(tileMap);
        }
}

void RegisterTileMapLayer(Nakri::ImageBuilder& image)
{
    constexpr uint32_t kPublicSerializable = Nakri::kTypePublic | Nakri::kTypeSerializable;
    Game::RegisterSerializedList<CorvaEngine::EdgeCollider2D*>(image);
    image.Class<PixTileMapChunk>()
        .TypeAttributes(kPublicSerializable)
        .Field("dirty", &PixTileMapChunk::dirty)
        .Field("tileIds", &PixTileMapChunk::tileIds)
        .Field("chunkObject", &PixTileMapChunk::chunkObject)
        .Field("mesh", &PixTileMapChunk::mesh)
        .Field("meshCollider", &PixTileMapChunk::meshCollider)
        .Field("colliderMesh", &PixTileMapChunk::colliderMesh)
        .Field("edgeColliders", &PixTileMapChunk::edgeColliders);
    image.Class<PixTileMapChunkGrid>()
        .TypeAttributes(kPublicSerializable)
        .Field("chunks", &PixTileMapChunkGrid::chunks);
    image.Class<PixTileMapLayer>()
        .TypeAttributes(kPublicSerializable)
        .Field("layerHash", &PixTileMapLayer::layerHash)
        .Field("chunkGrid", &PixTileMapLayer::chunkGrid)
        .Field("width", &PixTileMapLayer::width)
        .Field("height", &PixTileMapLayer::height)
        .Field("numColumns", &PixTileMapLayer::numColumns)
        .Field("numRows", &PixTileMapLayer::numRows)
        .Field("chunkWidth", &PixTileMapLayer::chunkWidth)
        .Field("chunkHeight", &PixTileMapLayer::chunkHeight)
        .Field("layerObject", &PixTileMapLayer::layerObject);
}
} // namespace PixToolkit
