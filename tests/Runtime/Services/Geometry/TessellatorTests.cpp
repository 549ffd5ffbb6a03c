/*
 * Tests the triangle tessellator by the area its output covers, which stays the same however the
 * triangles are chosen. The tests cover the winding rules on overlapping contours, the vertex
 * created where edges cross, points read at a stride, and an empty input.
 */
#include "Runtime/Services/Geometry/Tessellator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Adds up the triangles named by each three indices. Areas are taken as absolute values, so
// orientation does not matter, and a region covered twice is counted twice.
float CoveredArea(const Tessellator& tess)
{
    const dynamic_array<Vector2f>& v = tess.GetVertices();
    const dynamic_array<int32_t>& e = tess.GetElements();
    float area = 0.0f;
    for (size_t t = 0; t + 2 < e.size(); t += 3)
    {
        const Vector2f& a = v[e[t]];
        const Vector2f& b = v[e[t + 1]];
        const Vector2f& c = v[e[t + 2]];
        area += 0.5f * std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y));
    }
    return area;
}
} // namespace

TEST(Tessellator, WindingRulesOverOverlappingContours)
{
    // Two 2x2 squares, the same way round, overlapping in a 1x2 strip.
    const Vector2f first[] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
    const Vector2f second[] = {{1, 0}, {3, 0}, {3, 2}, {1, 2}};
    struct Case
    {
        Tessellator::WindingRule rule;
        float area;
    };
    // Each square has area 4 and the shared strip has area 2. The non-zero rule gives the union, 4
    // + 4 - 2 = 6; the odd rule drops the strip, leaving 4; the last rule keeps just the strip,
    // where the winding number is 2.
    const Case cases[] = {
        {Tessellator::kWindingNonZero, 6.0f},
        {Tessellator::kWindingOdd, 4.0f},
        {Tessellator::kWindingAbsGeqTwo, 2.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.rule);
        // A new tessellator for each rule, so it holds nothing but the two contours added here.
        Tessellator tess;
        tess.AddContour(first, sizeof(Vector2f), 4);
        tess.AddContour(second, sizeof(Vector2f), 4);
        ASSERT_TRUE(tess.Tessellate(c.rule));
        EXPECT_EQ(tess.GetElements().size() % 3, 0u);
        EXPECT_NEAR(CoveredArea(tess), c.area, 1e-4f);
        for (int32_t index : tess.GetElements())
        {
            ASSERT_GE(index, 0);
            ASSERT_LT(static_cast<size_t>(index), tess.GetVertices().size());
        }
    }
}

TEST(Tessellator, CrossingEdgesMakeNewVertices)
{
    // A bow tie: its edges cross at (1, 1).
    const Vector2f bowTie[] = {{0, 0}, {2, 2}, {2, 0}, {0, 2}};
    Tessellator tess;
    tess.AddContour(bowTie, sizeof(Vector2f), 4);
    ASSERT_TRUE(tess.Tessellate(Tessellator::kWindingNonZero));
    // Four input points plus the crossing. The new vertex comes after the input ones, which is why
    // index 4 is checked next.
    ASSERT_EQ(tess.GetVertices().size(), 5u);
    EXPECT_NEAR(tess.GetVertices()[4].x, 1.0f, 1e-6f);
    EXPECT_NEAR(tess.GetVertices()[4].y, 1.0f, 1e-6f);
    EXPECT_EQ(tess.GetTriangleCount(), 2u);
    EXPECT_NEAR(CoveredArea(tess), 2.0f, 1e-5f);

    // Points read at a stride, as from larger records.
    struct Record
    {
        float x, y, extra[6];
    };
    // Each record is eight floats, of which the first two are the point. Stepping by the size of a
    // Vector2f would read the zeros in extra as points; the correct stride gives a right triangle
    // of area 4 * 3 / 2 = 6.
    const Record records[] = {{0, 0, {}}, {4, 0, {}}, {0, 3, {}}};
    Tessellator strided;
    strided.AddContour(records, sizeof(Record), 3);
    ASSERT_TRUE(strided.Tessellate(Tessellator::kWindingNonZero));
    EXPECT_EQ(strided.GetTriangleCount(), 1u);
    EXPECT_NEAR(CoveredArea(strided), 6.0f, 1e-5f);

    Tessellator empty;
    // No contour is not an error: the call succeeds and yields no triangles.
    EXPECT_TRUE(empty.Tessellate(Tessellator::kWindingNonZero));
    EXPECT_EQ(empty.GetTriangleCount(), 0u);
}
