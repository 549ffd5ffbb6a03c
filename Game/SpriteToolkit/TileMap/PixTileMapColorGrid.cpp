/*
 * Keeps one colour for each cell corner of a tile map, split into chunks whose colour arrays can
 * be left out while they would hold nothing but the clear colour. SetColor makes the chunk records
 * and a chunk's array on first use, then copies a border corner into the other chunks that share
 * it. GetColor looks in one chunk and falls back to clearColor when that chunk has no array. Both
 * pass through GetChunk, which checks the sizes, fills empty slots and drops arrays of the wrong
 * length. Clear and Optimize give arrays back once they are uniform.
 */
#include "Game/SpriteToolkit/TileMap/PixTileMapColorGrid.h"

#include "Game/Scripts/GameLiterals.h"
#include "Game/SpriteToolkit/TileMap/PixTileMapLayer.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

#include <algorithm>

namespace PixToolkit
{
constinit Nakri::ClassInfo PixTileMapColorChunk::s_Class{
    Nakri::DescribeClass<PixTileMapColorChunk>("", "PixTileMapColorChunk")};
constinit Nakri::ClassInfo PixTileMapColorGrid::s_Class{
    Nakri::DescribeClass<PixTileMapColorGrid>("", "PixTileMapColorGrid")};

using CorvaEngine::Color;
using CorvaEngine::Color32;

namespace
{
bool ColorGridSame(Color32 a, Color32 b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}
} // namespace

bool PixTileMapColorChunk::CheckColors(int32_t cornerCount)
{
    const int32_t length = Nakri::Array<Color32>::LengthOf(colors);
    if (length == 0)
        return false;
    if (length == cornerCount)
        return true;
    // Corner offsets are worked out from the chunk sizes, not from the array's length, so an array
    // of another length cannot be indexed and is given up whole.
    PixTileMapLogError(PixTileMapFormat(GameLiterals::TileMapDamagedColorsError, length, cornerCount));
    colors = Nakri::Array<Color32>::New(0);
    return false;
}

PixTileMapColorGrid* PixTileMapColorGrid::New(int32_t width, int32_t height, int32_t chunkWidth, int32_t chunkHeight)
{
    auto* grid = PixTileMapNew<PixTileMapColorGrid>();
    grid->CreateGrid(width, height, chunkWidth, chunkHeight);
    return grid;
}

void PixTileMapColorGrid::CreateGrid(int32_t width, int32_t height, int32_t cw, int32_t ch)
{
    chunkWidth = cw;
    chunkHeight = ch;
    numColumns = numRows = 0;
    if (width >= 0 && height >= 0 && cw > 0 && ch > 0)
    {
        // Rounds up so that a partly filled last chunk still counts: 10 cells in chunks of 4 give
        // (10 + 3) / 4 = 3 columns. The sum is taken in 64 bits because a width near the int32
        // limit would overflow.
        numColumns = int32_t((int64_t(width) + cw - 1) / cw);
        numRows = int32_t((int64_t(height) + ch - 1) / ch);
    }
    // No chunk records are made yet. The grid stays empty, and reads as clearColor throughout,
    // until the first SetColor calls InitColorGrid.
    chunks = Nakri::Array<PixTileMapColorChunk*>::New(0);
}

bool PixTileMapColorGrid::HasUsableSizes() const
{
    // Both products are formed in 64 bits, so damaged sizes cannot wrap round to a small number
    // and pass the limits. The positive checks also guard the divisions by chunk size in
    // FindChunkAndCoordinate and SetColor.
    return chunkWidth > 0 && chunkHeight > 0 && numColumns > 0 && numRows > 0 &&
           (int64_t(chunkWidth) + 1) * (int64_t(chunkHeight) + 1) <= PixTileMapLayer::kMaxCellsPerChunk &&
           int64_t(numColumns) * numRows <= PixTileMapLayer::kMaxChunkCount;
}

void PixTileMapColorGrid::InitColorGrid()
{
    const int32_t count = HasUsableSizes() ? numColumns * numRows : 0;
    chunks = Nakri::Array<PixTileMapColorChunk*>::New(count);
    for (int32_t i = 0; i < count; ++i)
        chunks->GetData()[i] = PixTileMapNew<PixTileMapColorChunk>();
}

void PixTileMapColorGrid::Delete()
{
    chunks = Nakri::Array<PixTileMapColorChunk*>::New(0);
}

PixTileMapColorChunk* PixTileMapColorGrid::GetChunk(int32_t cx, int32_t cy)
{
    if (IsEmpty() || !HasUsableSizes() || cx < 0 || cy < 0 || cx >= numColumns || cy >= numRows)
        return nullptr;
    const int64_t index = int64_t(cy) * numColumns + cx;
    // The array may be shorter than numColumns * numRows, so the index is checked against its real
    // length as well.
    if (index >= ChunkCount())
        return nullptr;
    // A reference to the slot itself, so that a record made for a null slot is stored in the grid
    // and found again by the next call.
    PixTileMapColorChunk*& chunk = chunks->GetData()[index];
    if (chunk == nullptr)
        chunk = PixTileMapNew<PixTileMapColorChunk>();
    // The result is not needed: afterwards the chunk has either no colours or exactly
    // CornerCount() of them, which is what callers rely on when they index.
    chunk->CheckColors(CornerCount());
    return chunk;
}

PixTileMapColorChunk* PixTileMapColorGrid::GetChunk(int32_t cx, int32_t cy, bool init)
{
    PixTileMapColorChunk* chunk = GetChunk(cx, cy);
    if (init && chunk != nullptr)
        InitChunk(chunk);
    return chunk;
}

void PixTileMapColorGrid::InitChunk(PixTileMapColorChunk* chunk)
{
    // Existing colours are kept, so asking for an initialised chunk twice does not wipe it.
    if (!chunk->IsEmpty())
        return;
    const int32_t count = CornerCount();
    const Color32 clear = Color32::FromColor(clearColor);
    chunk->colors = Nakri::Array<Color32>::New(count);
    std::fill_n(chunk->colors->GetData(), count, clear);
}

PixTileMapColorChunk* PixTileMapColorGrid::FindChunkAndCoordinate(int32_t x, int32_t y, int32_t& offset)
{
    offset = 0;
    if (x < 0 || y < 0 || !HasUsableSizes())
        return nullptr;
    // A corner on an inner border resolves to the chunk on its right or above, at local 0. The
    // clamp matters for the far edge: with 3 columns of 4 cells, x = 12 gives 12 / 4 = 3, clamped
    // to column 2, and lx = 12 - 8 = 4, the last corner of that chunk.
    const int32_t cx = std::clamp(x / chunkWidth, 0, numColumns - 1);
    const int32_t cy = std::clamp(y / chunkHeight, 0, numRows - 1);
    const int32_t lx = x - cx * chunkWidth, ly = y - cy * chunkHeight;
    // Past the last chunk's far corners.
    if (lx > chunkWidth || ly > chunkHeight)
        return nullptr;
    PixTileMapColorChunk* chunk = GetChunk(cx, cy);
    // Rows are chunkWidth + 1 corners long, one more than the cells in a row.
    if (chunk != nullptr)
        offset = lx + ly * (chunkWidth + 1);
    return chunk;
}

Color PixTileMapColorGrid::GetColor(int32_t x, int32_t y)
{
    int32_t offset = 0;
    PixTileMapColorChunk* chunk = FindChunkAndCoordinate(x, y, offset);
    if (chunk == nullptr || chunk->IsEmpty())
        return clearColor;
    return chunk->colors->GetData()[offset].ToColor();
}

void PixTileMapColorGrid::SetColor(int32_t x, int32_t y, Color color)
{
    // The far corner is allowed, hence > and not >=. The bound is the chunked extent rather than
    // the map's own width: 3 columns of 4 accept x up to 12 even for a map 10 cells wide.
    if (x < 0 || y < 0 || !HasUsableSizes() || int64_t(x) > int64_t(numColumns) * chunkWidth ||
        int64_t(y) > int64_t(numRows) * chunkHeight)
        return;
    if (IsEmpty())
        InitColorGrid();
    // A corner on a chunk border belongs first to the chunk below and left of it.
    const int32_t cx = std::min(std::max(x - 1, 0) / chunkWidth, numColumns - 1);
    const int32_t cy = std::min(std::max(y - 1, 0) / chunkHeight, numRows - 1);
    const int32_t lx = x - cx * chunkWidth, ly = y - cy * chunkHeight;
    const Color32 value = Color32::FromColor(color);
    auto write = [&](int32_t chunkX, int32_t chunkY, int32_t localX, int32_t localY)
    {
        if (PixTileMapColorChunk* chunk = GetChunk(chunkX, chunkY, true))
            chunk->colors->GetData()[localX + (chunkWidth + 1) * localY] = value;
    };
    write(cx, cy, lx, ly);
    // With chunks of 4, x = 4 is written to column 0 at local 4 and again to column 1 at local 0,
    // where GetColor will look for it. The x != 0 test is needed because 0 % 4 is also 0, and
    // corner 0 has no second owner on this axis.
    const bool onX = x != 0 && x % chunkWidth == 0 && cx + 1 < numColumns;
    const bool onY = y != 0 && y % chunkHeight == 0 && cy + 1 < numRows;
    if (onX)
        write(cx + 1, cy, 0, ly);
    if (onY)
        write(cx, cy + 1, lx, 0);
    // A corner where four chunks meet has a fourth copy in the diagonal chunk.
    if (onX && onY)
        write(cx + 1, cy + 1, 0, 0);
}

void PixTileMapColorGrid::ClearChunk(PixTileMapColorChunk* chunk)
{
    if (chunk == nullptr || chunk->IsEmpty())
        return;
    std::fill_n(chunk->colors->GetData(), chunk->colors->GetLength(), Color32::FromColor(clearColor));
}

void PixTileMapColorGrid::Clear(Color color)
{
    // Must come first, since ClearChunk and Optimize both read clearColor. The fill makes each
    // stored array uniform, and Optimize can then release it.
    clearColor = color;
    for (int32_t cy = 0; cy < numRows; ++cy)
        for (int32_t cx = 0; cx < numColumns; ++cx)
            ClearChunk(GetChunk(cx, cy));
    Optimize();
}

void PixTileMapColorGrid::OptimizeChunk(PixTileMapColorChunk* chunk)
{
    if (chunk == nullptr || chunk->IsEmpty())
        return;
    // Compared in the stored Color32 form, the same conversion InitChunk uses, so an untouched
    // chunk matches exactly.
    const Color32 clear = Color32::FromColor(clearColor);
    const Color32* colours = chunk->colors->GetData();
    for (int32_t i = 0; i < chunk->colors->GetLength(); ++i)
        if (!ColorGridSame(colours[i], clear))
            return;
    chunk->colors = Nakri::Array<Color32>::New(0);
}

void PixTileMapColorGrid::Optimize()
{
    for (int32_t cy = 0; cy < numRows; ++cy)
        for (int32_t cx = 0; cx < numColumns; ++cx)
            OptimizeChunk(GetChunk(cx, cy));
}

void PixTileMapColorGrid::ClearDirtyFlag()
{
    // Walks the array directly instead of using GetChunk, so clearing flags creates no records for
    // null slots.
    for (int32_t i = 0; i < ChunkCount(); ++i)
        if (PixTileMapColorChunk* chunk = chunks->GetData()[i])
            chunk->dirty = false;
}

int32_t PixTileMapColorGrid::NumActiveChunks()
{
    int32_t count = 0;
    for (int32_t cy = 0; cy < numRows; ++cy)
        for (int32_t cx = 0; cx < numColumns; ++cx)
            if (PixTileMapColorChunk* chunk = GetChunk(cx, cy); chunk != nullptr && !chunk->IsEmpty())
                ++count;
    return count;
}

void RegisterTileMapColorGrid(Nakri::ImageBuilder& image)
{
    constexpr uint32_t kPublicSerializable = Nakri::kTypePublic | Nakri::kTypeSerializable;
    image.Class<PixTileMapColorChunk>()
        .TypeAttributes(kPublicSerializable)
        .Field("dirty", &PixTileMapColorChunk::dirty)
        .Field("colors", &PixTileMapColorChunk::colors);
    image.Class<PixTileMapColorGrid>()
        .TypeAttributes(kPublicSerializable)
        .Field("clearColor", &PixTileMapColorGrid::clearColor)
        .Field("chunks", &PixTileMapColorGrid::chunks)
        .Field("numColumns", &PixTileMapColorGrid::numColumns)
        .Field("numRows", &PixTileMapColorGrid::numRows)
        .Field("chunkWidth", &PixTileMapColorGrid::chunkWidth)
        .Field("chunkHeight", &PixTileMapColorGrid::chunkHeight);
}
} // namespace PixToolkit
