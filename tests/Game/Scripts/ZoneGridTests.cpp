/*
 * Checks the grid that files sound zones under square cells of 30 units, so that a ray can find
 * the zones at its position by one key. Two formulas give a cell index: IndexOf divides and then
 * adds the centre, while RayIndexOf adds first and then divides. They round differently close to
 * cell borders, and the central rule tested here is that a ray still finds a zone that holds it
 * there. The remaining tests cover key packing, the cells an entry is listed in and the rectangles
 * that Add refuses.
 */
#include "Game/Scripts/Echo/LevelZones.h"
#include "Game/Scripts/Echo/SoundZone.h"
#include "Game/Scripts/Echo/ZoneGrid.h"
#include "tests/Game/Scripts/EchoSceneTestSupport.h"
#include "tests/Game/Scripts/GameScriptsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <set>

namespace GameScriptsTests
{
namespace
{
using CorvaEngine::Rect;
using Game::SoundZoneEntry;
using Game::ZoneGrid;

// The index of the cell that starts at coordinate 0. The offset in the rays' formula is the same
// centre in units, 32767 * 30 = 983010.
constexpr uint32_t kCentre = 32767;

// The two formulas written out again, in single precision: a change of
// either in the code shows here.
uint32_t GridIndexAsWritten(float v)
{
    // The volatile store forces the result to be rounded to a float, so wider registers or a fused
    // multiply-add cannot change the index.
    volatile float index = v / 30.0f + 32767.0f;
    const float f = index;
    // NaN and negative values fail the comparison and give 0; converting a negative float of -1 or
    // below to an unsigned integer would be undefined.
    return f > 0.0f ? uint32_t(f) : 0u;
}
int32_t RayIndexAsWritten(float v)
{
    // Near 983010 floats lie 1/16 apart, so the sum rounds v to a multiple of 0.0625 before the
    // division.
    volatile float index = (v + 983010.0f) / 30.0f;
    return int32_t(float(index));
}

// The cells that hold the entry.
std::set<uint32_t> CellsOf(ZoneGrid* grid, SoundZoneEntry* entry)
{
    // A set keeps a key once even if the entry were listed twice in a cell; the Count of 2 checked
    // for a shared cell in the test below covers that.
    std::set<uint32_t> cells;
    System::Collections::Generic::KeyValuePair<uint32_t, ZoneGrid::EntryList*> pair{};
    for (int32_t i = 0; i < grid->cells->EntryCount(); ++i)
        if (grid->cells->GetEntry(i, &pair))
            for (int32_t k = 0; k < pair.value->Count(); ++k)
                if ((*pair.value)[k] == entry)
                    cells.insert(pair.key);
    return cells;
}

TEST(ZoneGrid, KeysOfPointsAndCells)
{
    const struct Case
    {
        float x;
        float y;
        uint32_t i;
        uint32_t j;
    } cases[] = {
        {0.0f, 0.0f, kCentre, kCentre},
        {-30.0f, 0.0f, kCentre - 1, kCentre},
        {29.5f, -0.5f, kCentre, kCentre - 1},
        {30.0f, 60.0f, kCentre + 1, kCentre + 2},
        // x / 30 + 32767 below 1: index 0.
        {-983010.0f, 5.0f, 0, kCentre},
        {-983000.0f, -1.0e9f, 0, 0},
        {-std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(), 0, 0},
    };
    // For example 29.5 / 30 + 32767 is about 32767.98 and truncates to 32767, while -0.5 gives
    // about 32766.98 and so the cell before.
    for (const Case& c : cases)
    {
        EXPECT_EQ(ZoneGrid::IndexOf(c.x), c.i) << c.x;
        EXPECT_EQ(ZoneGrid::IndexOf(c.y), c.j) << c.y;
        EXPECT_EQ(ZoneGrid::KeyOf(c.x, c.y), c.i | (c.j << 16)) << c.x << ", " << c.y;
    }
    EXPECT_EQ(ZoneGrid::KeyOf(0.0f, 0.0f), 32767u | (32767u << 16));
    // i is not masked: past 16 bits it reaches into j's.
    EXPECT_EQ(ZoneGrid::Key(70000u, 1u), 70000u | 65536u);
}

TEST(ZoneGrid, AnEntryIsListedInEveryCellItTouchesOnce)
{
    Guarded(
        []
        {
            ZoneGrid* grid = ZoneGrid::New();
            // x 0 to 60: the right edge lies on a cell border and that cell counts.
            SoundZoneEntry* wide = SoundZoneEntry::New(Rect(0.0f, 0.0f, 60.0f, 10.0f), nullptr);
            grid->Add(wide);
            const std::set<uint32_t> expected = {ZoneGrid::Key(kCentre, kCentre), ZoneGrid::Key(kCentre + 1, kCentre),
                                                 ZoneGrid::Key(kCentre + 2, kCentre)};
            EXPECT_EQ(CellsOf(grid, wide), expected);
            // A second entry in a shared cell is appended after the first.
            SoundZoneEntry* small = SoundZoneEntry::New(Rect(35.0f, 5.0f, 1.0f, 1.0f), nullptr);
            // x from 35 to 36 and y from 5 to 6 lie wholly in the cell after the centre, which the
            // wide entry also covers.
            grid->Add(small);
            ZoneGrid::EntryList* cell = grid->GetCell(ZoneGrid::Key(kCentre + 1, kCentre));
            ASSERT_NE(cell, nullptr);
            ASSERT_EQ(cell->Count(), 2);
            EXPECT_EQ((*cell)[0], wide);
            EXPECT_EQ((*cell)[1], small);
            EXPECT_EQ(grid->GetCell(ZoneGrid::Key(kCentre, kCentre + 1)), nullptr);
            // Negative neighbours: -30 to -0.5 is cell 32766 alone.
            SoundZoneEntry* left = SoundZoneEntry::New(Rect(-30.0f, -20.0f, 29.5f, 1.0f), nullptr);
            grid->Add(left);
            // In y the entry runs from -20 to -19, so its row is 32766 as well.
            EXPECT_EQ(CellsOf(grid, left), std::set<uint32_t>{ZoneGrid::Key(kCentre - 1, kCentre - 1)});
        });
}

TEST(ZoneGrid, TheRaysFormulaAgreesWithTheGridsAwayFromCellBorders)
{
    // The level's range, in steps of 1/100 unit; within a tenth of a unit
    // of a border single precision may put a point on either side.
    for (int32_t step = -300000; step <= 300000; ++step)
    {
        // Each point is computed from the integer step, so no rounding error builds up over the
        // 600001 points.
        const float x = float(step) * 0.01f;
        ASSERT_EQ(ZoneGrid::IndexOf(x), GridIndexAsWritten(x)) << x;
        ASSERT_EQ(ZoneGrid::RayIndexOf(x), RayIndexAsWritten(x)) << x;
        const float border = std::round(x / 30.0f) * 30.0f;
        // Above index 32768 floats are 1/256 apart, about 0.12 unit. The rays' form can be off by
        // half of that and by 1/32 from its sum, together about 0.09, which stays below this
        // margin.
        if (std::fabs(x - border) > 0.1f)
        {
            // One index is unsigned and the other signed; widening both to 64 bits compares their
            // values without a sign conversion.
            ASSERT_EQ(int64_t(ZoneGrid::IndexOf(x)), int64_t(ZoneGrid::RayIndexOf(x))) << x;
        }
    }
    // Just below a border the two forms part: 29.97 is cell 32767 to the
    // grid and 32768 to the rays.
    EXPECT_EQ(GridIndexAsWritten(29.97f), kCentre);
    EXPECT_EQ(RayIndexAsWritten(29.97f), int32_t(kCentre + 1));
    EXPECT_EQ(ZoneGrid::RayKeyOf(29.97f, 0.0f), int32_t((kCentre + 1) | (kCentre << 16)));
}

TEST(ZoneGrid, ARayFindsEveryZoneThatHoldsItEvenWhereTheFormulasPart)
{
    Guarded(
        []
        {
            // Zone edges close to cell borders, where the two forms may
            // part, and points inside by those edges and borders.
            std::mt19937 random(130);
            // The seed fixes the generator's numbers, but the distributions are left to the
            // standard library, so the rectangles can differ between platforms.
            std::uniform_int_distribution<int32_t> cell(-60, 60);
            std::uniform_int_distribution<int32_t> cells(0, 3);
            std::uniform_real_distribution<float> near(-0.05f, 0.05f);
            int32_t points = 0;
            for (int32_t round = 0; round < 2000; ++round)
            {
                const float x0 = float(cell(random)) * 30.0f + near(random);
                const float y0 = float(cell(random)) * 30.0f + near(random);
                // The added 0.06 outweighs the lowest jitter of -0.05, so the width stays
                // positive, at least about 0.01, even when no whole cell is added.
                const float x1 = x0 + float(cells(random)) * 30.0f + 0.06f + near(random);
                const float y1 = y0 + float(cells(random)) * 30.0f + 0.06f + near(random);
                const Rect rect = Rect::MinMaxRect(x0, y0, x1, y1);
                ZoneGrid* grid = ZoneGrid::New();
                SoundZoneEntry* entry = SoundZoneEntry::New(rect, nullptr);
                // A point at 29.97 is looked up in cell 32768 although the grid's formula says
                // 32767, so a zone that ends just past it has to be listed in 32768 as well.
                grid->Add(entry);
                std::vector<float> xs, ys;
                for (float d : {0.0f, 0.001f, 0.01f, 0.03f})
                {
                    xs.push_back(x0 + d);
                    // Contains leaves out the right and upper edges, so the nearest float below
                    // the edge is the last point that can lie inside.
                    xs.push_back(std::nextafter(x1 - d, -1.0e9f));
                    ys.push_back(y0 + d);
                    ys.push_back(std::nextafter(y1 - d, -1.0e9f));
                }
                for (float x : xs)
                    for (float y : ys)
                    {
                        // In the thinnest rectangles an offset of 0.03 already passes the opposite
                        // edge.
                        if (!rect.Contains(CorvaEngine::Vector2(x, y)))
                            continue;
                        ++points;
                        ZoneGrid::EntryList* found = grid->GetCell(uint32_t(ZoneGrid::RayKeyOf(x, y)));
                        ASSERT_TRUE(found != nullptr && found->Contains(entry))
                            << "(" << x << ", " << y << ") in " << x0 << ".." << x1 << " x " << y0 << ".." << y1;
                    }
            }
            // Guards against a test that checks nothing because too many points were skipped.
            EXPECT_GT(points, 20000);
            // Zones of level files (whole level units times the scale 0.2)
            // keep the grid's own cells: the rays' form adds none.
            std::uniform_int_distribution<int32_t> unit(-5000, 5000);
            std::uniform_int_distribution<int32_t> size(1, 400);
            for (int32_t round = 0; round < 200; ++round)
            {
                // Multiples of 0.2 lie on a border or at least 0.2 from it, for example 29.8,
                // which is outside the range where the formulas part.
                const Rect rect(float(unit(random)) * 0.2f, float(unit(random)) * 0.2f, float(size(random)) * 0.2f,
                                float(size(random)) * 0.2f);
                ZoneGrid* grid = ZoneGrid::New();
                SoundZoneEntry* level = SoundZoneEntry::New(rect, nullptr);
                grid->Add(level);
                std::set<uint32_t> expected;
                // Both ends are included, since a zone is also listed in the cell its right or
                // upper edge lies on.
                for (uint32_t i = ZoneGrid::IndexOf(rect.get_xMin()); i <= ZoneGrid::IndexOf(rect.get_xMax()); ++i)
                    for (uint32_t j = ZoneGrid::IndexOf(rect.get_yMin()); j <= ZoneGrid::IndexOf(rect.get_yMax()); ++j)
                        expected.insert(ZoneGrid::Key(i, j));
                ASSERT_EQ(CellsOf(grid, level), expected) << rect.x << ", " << rect.y;
            }
        });
}

TEST(ZoneGrid, RectanglesThatCannotBeZonesAreRefusedWithAnError)
{
    ScriptingTests::LogEntries log;
    Guarded(
        []
        {
            ZoneGrid* grid = ZoneGrid::New();
            const float infinity = std::numeric_limits<float>::infinity();
            // A side of 1e7 units would span about 333333 cells, over 10^11 for the square, and
            // infinity or NaN gives no usable range at all.
            for (const Rect& rect : {Rect(0.0f, 0.0f, 1.0e7f, 1.0e7f), Rect(0.0f, 0.0f, infinity, 1.0f),
                                     Rect(std::numeric_limits<float>::quiet_NaN(), 0.0f, 1.0f, 1.0f)})
                grid->Add(SoundZoneEntry::New(rect, nullptr));
            EXPECT_EQ(grid->cells->Count(), 0);
        });
    ASSERT_EQ(log.entries.size(), 3u);
    for (const auto& entry : log.entries)
        EXPECT_NE(entry.message.find("spans too many cells and is not entered"), std::string::npos) << entry.message;
    // A null entry raises an exception instead of being logged and skipped like a bad rectangle.
    EXPECT_EQ(ClassName(RaisedBy([] { ZoneGrid::New()->Add(nullptr); })), "System.NullReferenceException");
}
} // namespace
} // namespace GameScriptsTests
