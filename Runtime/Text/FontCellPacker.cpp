#include "Runtime/Text/FontCellPacker.h"

#include <algorithm>
#include <iterator>

namespace TextRendering
{
namespace
{
bool FontCornerLess(const std::pair<int32_t, int32_t>& a, const std::pair<int32_t, int32_t>& b)
{
    const int64_t sa = int64_t(a.first) + a.second, sb = int64_t(b.first) + b.second;
    return sa != sb ? sa < sb : a.first < b.first;
}

// The last pixel a span covers; an empty span counts as its start, which
// the overlap test below treats as inside a span that strictly contains it.
int32_t FontSpanLast(int32_t start, int32_t size)
{
    return size > 0 ? start + size - 1 : start;
}
} // namespace

FontCellPacker::FontCellPacker()
{
    Reset();
}

void FontCellPacker::Reset()
{
    m_Cells.clear();
    m_Corners.clear();
    m_Corners.push_back({0, 0});
    m_Resume = 0;
    m_Entries.clear();
    m_GridBlock = 0;
    std::fill(std::begin(m_SquareHeads), std::end(m_SquareHeads), -1);
}

void FontCellPacker::RebuildGrid(uint32_t blockSize)
{
    m_GridBlock = blockSize;
    m_Shift = 0;
    while (((blockSize - 1) >> m_Shift) >= uint32_t(kGridSize))
        ++m_Shift;
    m_Squares = int32_t((blockSize - 1) >> m_Shift) + 1;
    std::fill(std::begin(m_SquareHeads), std::end(m_SquareHeads), -1);
    m_Entries.clear();
    for (uint32_t i = 0; i < m_Cells.size(); ++i)
        AddToGrid(i);
}

void FontCellPacker::AddToGrid(uint32_t cell)
{
    const Cell& c = m_Cells[cell];
    const int32_t gx0 = GridIndex(c.x), gx1 = GridIndex(FontSpanLast(c.x, c.width));
    const int32_t gy0 = GridIndex(c.y), gy1 = GridIndex(FontSpanLast(c.y, c.height));
    for (int32_t gy = gy0; gy <= gy1; ++gy)
        for (int32_t gx = gx0; gx <= gx1; ++gx)
        {
            int32_t& head = m_SquareHeads[gy * kGridSize + gx];
            m_Entries.push_back({cell, head});
            head = int32_t(m_Entries.size() - 1);
        }
}

bool FontCellPacker::Fits(int32_t x, int32_t y, int32_t width, int32_t height) const
{
    const int64_t B = m_GridBlock;
    if (x < 0 || y < 0 || int64_t(x) + width > B || int64_t(y) + height > B)
        return false;
    const int32_t gx0 = GridIndex(x), gx1 = GridIndex(FontSpanLast(x, width));
    const int32_t gy0 = GridIndex(y), gy1 = GridIndex(FontSpanLast(y, height));
    for (int32_t gy = gy0; gy <= gy1; ++gy)
        for (int32_t gx = gx0; gx <= gx1; ++gx)
            for (int32_t e = m_SquareHeads[gy * kGridSize + gx]; e >= 0; e = m_Entries[size_t(e)].next)
            {
                const Cell& cell = m_Cells[m_Entries[size_t(e)].cell];
                if (x < cell.x + cell.width && y < cell.y + cell.height && cell.x < x + width &&
                    cell.y < y + height)
                    return false;
            }
    return true;
}

// Sliding left (kUp false) or up (kUp true): the nearest far edge at or
// before the cell's position along the slide, among the cells it spans
// across the slide, or 0. Squares are searched from the cell backwards: a
// square's cells end at most at its far border, so a stop past it ends the
// search.
template <bool kUp> int32_t FontCellPacker::SlideStop(int32_t x, int32_t y, int32_t width, int32_t height) const
{
    const int32_t along = kUp ? y : x;
    const int32_t across = kUp ? x : y;
    const int32_t span = kUp ? width : height;
    int32_t stop = 0;
    const int32_t g0 = GridIndex(across), g1 = GridIndex(FontSpanLast(across, span));
    for (int32_t ga = GridIndex(along); ga >= 0; --ga)
    {
        if (ga < m_Squares - 1 && stop >= ((ga + 1) << m_Shift))
            break;
        for (int32_t gc = g0; gc <= g1; ++gc)
        {
            const int32_t square = kUp ? ga * kGridSize + gc : gc * kGridSize + ga;
            for (int32_t e = m_SquareHeads[square]; e >= 0; e = m_Entries[size_t(e)].next)
            {
                const Cell& cell = m_Cells[m_Entries[size_t(e)].cell];
                const int32_t cellAlong = kUp ? cell.y : cell.x;
                const int32_t cellLength = kUp ? cell.height : cell.width;
                const int32_t cellAcross = kUp ? cell.x : cell.y;
                const int32_t cellSpan = kUp ? cell.width : cell.height;
                if (cellAcross < across + span && across < cellAcross + cellSpan && cellAlong + cellLength <= along)
                    stop = std::max(stop, cellAlong + cellLength);
            }
        }
    }
    return stop;
}

void FontCellPacker::AddCorner(int32_t x, int32_t y)
{
    const std::pair<int32_t, int32_t> corner{x, y};
    const auto at = std::lower_bound(m_Corners.begin(), m_Corners.end(), corner, FontCornerLess);
    if (at != m_Corners.end() && !FontCornerLess(corner, *at))
        return;
    const size_t index = size_t(at - m_Corners.begin());
    m_Corners.insert(at, corner);
    // The next search still starts at the same corner.
    if (index <= m_Resume)
        ++m_Resume;
}

bool FontCellPacker::Place(uint32_t blockSize, int32_t width, int32_t height, int32_t& x, int32_t& y)
{
    if (blockSize == 0)
        return false;
    if (blockSize != m_GridBlock)
        RebuildGrid(blockSize);
    // From the resume point to the end, then the corners before it (those
    // after it were just tried).
    size_t found = m_Corners.size();
    for (size_t i = m_Resume; i < m_Corners.size() && found == m_Corners.size(); ++i)
        if (Fits(m_Corners[i].first, m_Corners[i].second, width, height))
            found = i;
    for (size_t i = 0; i < m_Resume && found == m_Corners.size(); ++i)
        if (Fits(m_Corners[i].first, m_Corners[i].second, width, height))
            found = i;
    if (found == m_Corners.size())
    {
        m_Resume = 0;
        return false;
    }

    int32_t cx = m_Corners[found].first, cy = m_Corners[found].second;
    cx = SlideStop<false>(cx, cy, width, height);
    cy = SlideStop<true>(cx, cy, width, height);
    m_Cells.push_back({cx, cy, width, height});
    AddToGrid(uint32_t(m_Cells.size() - 1));
    m_Corners.erase(m_Corners.begin() + ptrdiff_t(found));
    m_Resume = found;
    if (uint32_t(cx + width) < blockSize)
        AddCorner(cx + width, cy);
    if (uint32_t(cy + height) < blockSize)
        AddCorner(cx, cy + height);
    x = cx;
    y = cy;
    return true;
}
} // namespace TextRendering
