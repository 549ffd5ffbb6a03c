#pragma once

// The dynamic font's cell packer for one square block of the font texture.
// A cell takes the first free corner, in order of x + y then x, from where
// the last search stopped (then from the first corner), where it fits
// inside the block without overlapping a placed cell. It then slides left
// and up while it still fits, and leaves free corners at its right and at
// its bottom when they lie inside the block.

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace TextRendering
{
class FontCellPacker
{
public:
    struct Cell
    {
        int32_t x, y, width, height;
    };

    FontCellPacker();

    // Empties the block: one free corner at (0, 0).
    void Reset();
    // Places a cell of the given size in a block of blockSize pixels. False
    // when no free corner holds it: the next search starts at the first one.
    bool Place(uint32_t blockSize, int32_t width, int32_t height, int32_t& x, int32_t& y);

private:
    bool Fits(int32_t x, int32_t y, int32_t width, int32_t height) const;
    template <bool kUp> int32_t SlideStop(int32_t x, int32_t y, int32_t width, int32_t height) const;
    void AddCorner(int32_t x, int32_t y);

    // The placed cells are listed in a coarse grid over the block, each in
    // every grid square its extent touches, so a search looks only at the
    // cells near it. Squares are 2^m_Shift pixels.
    int32_t GridIndex(int32_t v) const { return std::min(std::max(v, 0) >> m_Shift, m_Squares - 1); }
    void RebuildGrid(uint32_t blockSize);
    void AddToGrid(uint32_t cell);

    std::vector<Cell> m_Cells;
    // Sorted by x + y, then x.
    std::vector<std::pair<int32_t, int32_t>> m_Corners;
    size_t m_Resume = 0;

    static constexpr int32_t kGridSize = 16;
    struct GridEntry
    {
        uint32_t cell;
        int32_t next;
    };
    uint32_t m_GridBlock = 0;
    int32_t m_Shift = 0;
    int32_t m_Squares = 1;
    // First entry of each square (-1: none), row by row.
    int32_t m_SquareHeads[kGridSize * kGridSize];
    std::vector<GridEntry> m_Entries;
};
} // namespace TextRendering
