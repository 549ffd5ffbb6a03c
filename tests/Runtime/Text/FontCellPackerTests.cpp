#include "Runtime/Text/FontCellPacker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{
using TextRendering::FontCellPacker;

// The packing rules written as plainly as possible: every search scans all
// cells, corners sit in an ordered set, and the resume point is an iterator.
class PlainCellPacker
{
public:
    PlainCellPacker() { Reset(); }

    void Reset()
    {
        m_Cells.clear();
        m_Corners.clear();
        m_Corners.insert({0, 0});
        m_Resume = m_Corners.begin();
    }

    bool Place(int32_t B, int32_t w, int32_t h, int32_t& outX, int32_t& outY)
    {
        for (;;)
        {
            const bool fromFirst = m_Resume == m_Corners.begin();
            for (auto corner = m_Resume; corner != m_Corners.end(); ++corner)
            {
                int32_t x = corner->first, y = corner->second;
                if (!Fits(B, x, y, w, h))
                    continue;
                int32_t stop = 0;
                for (const Cell& c : m_Cells)
                    if (c.y < y + h && y < c.y + c.h && c.x + c.w <= x)
                        stop = std::max(stop, c.x + c.w);
                x = stop;
                stop = 0;
                for (const Cell& c : m_Cells)
                    if (c.x < x + w && x < c.x + c.w && c.y + c.h <= y)
                        stop = std::max(stop, c.y + c.h);
                y = stop;
                m_Cells.push_back({x, y, w, h});
                m_Resume = std::next(corner);
                m_Corners.erase(corner);
                if (x + w < B)
                    m_Corners.insert({x + w, y});
                if (y + h < B)
                    m_Corners.insert({x, y + h});
                outX = x;
                outY = y;
                return true;
            }
            if (fromFirst)
                return false;
            m_Resume = m_Corners.begin();
        }
    }

private:
    struct Cell
    {
        int32_t x, y, w, h;
    };
    struct Less
    {
        bool operator()(const std::pair<int32_t, int32_t>& a, const std::pair<int32_t, int32_t>& b) const
        {
            const int64_t sa = int64_t(a.first) + a.second, sb = int64_t(b.first) + b.second;
            return sa != sb ? sa < sb : a.first < b.first;
        }
    };

    bool Fits(int32_t B, int32_t x, int32_t y, int32_t w, int32_t h) const
    {
        if (x < 0 || y < 0 || x + w > B || y + h > B)
            return false;
        for (const Cell& c : m_Cells)
            if (x < c.x + c.w && y < c.y + c.h && c.x < x + w && c.y < y + h)
                return false;
        return true;
    }

    std::vector<Cell> m_Cells;
    std::set<std::pair<int32_t, int32_t>, Less> m_Corners;
    std::set<std::pair<int32_t, int32_t>, Less>::iterator m_Resume;
};

// Both packers get the same cells, block by block as the font does: a
// refused cell moves to a fresh block. Every answer must be the same.
void ExpectSamePlacements(uint32_t blockSize, const std::vector<std::pair<int32_t, int32_t>>& sizes)
{
    FontCellPacker packer;
    PlainCellPacker plain;
    int blocks = 0;
    for (size_t i = 0; i < sizes.size(); ++i)
    {
        SCOPED_TRACE("cell " + std::to_string(i) + " in block " + std::to_string(blocks));
        int32_t x = -1, y = -1, px = -1, py = -1;
        const bool placed = packer.Place(blockSize, sizes[i].first, sizes[i].second, x, y);
        const bool plainPlaced = plain.Place(int32_t(blockSize), sizes[i].first, sizes[i].second, px, py);
        ASSERT_EQ(plainPlaced, placed);
        if (!placed)
        {
            packer.Reset();
            plain.Reset();
            ++blocks;
            const bool again = packer.Place(blockSize, sizes[i].first, sizes[i].second, x, y);
            ASSERT_EQ(plain.Place(int32_t(blockSize), sizes[i].first, sizes[i].second, px, py), again);
            if (!again)
                continue;
        }
        ASSERT_EQ(px, x);
        ASSERT_EQ(py, y);
    }
}

TEST(FontCellPackerTest, PlacesEveryCellWhereThePlainScanDoes)
{
    // Glyph-like cells, tall and wide ones, empty ones (no padding) and
    // cells as large as the block; small blocks fill and move on often.
    struct Case
    {
        uint32_t blockSize;
        int32_t minSize, maxSize;
        int zeroEvery;
        size_t count;
    } cases[] = {
        {256, 4, 40, 0, 600}, {256, 0, 12, 5, 800}, {512, 8, 90, 0, 400},  {64, 1, 64, 0, 300},
        {100, 3, 30, 7, 500}, {1, 0, 1, 2, 50},     {4096, 20, 600, 0, 200}, {16, 0, 16, 3, 300},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("block " + std::to_string(c.blockSize));
        std::mt19937 random(c.blockSize * 7919u + uint32_t(c.maxSize));
        std::uniform_int_distribution<int32_t> side(c.minSize, c.maxSize);
        std::vector<std::pair<int32_t, int32_t>> sizes;
        for (size_t i = 0; i < c.count; ++i)
        {
            int32_t w = side(random), h = side(random);
            if (c.zeroEvery != 0 && i % size_t(c.zeroEvery) == 0)
                (i % 2 == 0 ? w : h) = 0;
            sizes.push_back({w, h});
        }
        ExpectSamePlacements(c.blockSize, sizes);
    }
}

TEST(FontCellPackerTest, RefusedCellsLeaveTheBlockAndSearchFromTheFirstCorner)
{
    FontCellPacker packer;
    int32_t x = 0, y = 0;
    ASSERT_TRUE(packer.Place(64, 40, 10, x, y));
    EXPECT_EQ(0, x);
    EXPECT_EQ(0, y);
    // Too large for any corner: refused, nothing placed.
    EXPECT_FALSE(packer.Place(64, 30, 60, x, y));
    EXPECT_FALSE(packer.Place(64, 65, 1, x, y));
    // The next search starts at the first corner again: (0, 10) before (40, 0).
    ASSERT_TRUE(packer.Place(64, 20, 20, x, y));
    EXPECT_EQ(0, x);
    EXPECT_EQ(10, y);
    // The search goes on after the corner taken last: (40, 0) before (0, 30).
    ASSERT_TRUE(packer.Place(64, 10, 10, x, y));
    EXPECT_EQ(40, x);
    EXPECT_EQ(0, y);
    EXPECT_FALSE(packer.Place(0, 1, 1, x, y));
}

TEST(FontCellPackerTest, AChangedBlockSizeKeepsThePlacedCells)
{
    FontCellPacker packer;
    int32_t x = 0, y = 0;
    ASSERT_TRUE(packer.Place(256, 200, 200, x, y));
    // The same cells, seen in a larger block, still stand in the way.
    ASSERT_TRUE(packer.Place(1024, 100, 100, x, y));
    EXPECT_TRUE(x >= 200 || y >= 200) << x << " " << y;
}
} // namespace
