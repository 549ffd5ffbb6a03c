/*
 * Checks how a polygon is built from a point cloud and what is left behind when the points span no
 * area. Set welds close points, wraps a counter-clockwise hull around the rest and derives the
 * normals and centroid from it. Input without a usable hull yields a 2 × 2 box instead, so callers
 * get a valid polygon from it. SetAsSegment bypasses the hull and stores two vertices as given.
 * Most comparisons are exact, because the inputs are chosen to give results without rounding.
 */
#include "Runtime/Physics2D/Solver/s2PolygonShape.h"

#include "tests/Runtime/Physics2D/Solver/s2ShapeTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
using namespace s2test;

// The vertex order is part of the check: this box starts at its lower-left corner, whereas a hull
// from Set starts at the largest x. A failed ASSERT leaves this helper but not the calling test,
// so later cases still run.
void ExpectDefaultBox(const s2PolygonShape& polygon)
{
    ASSERT_EQ(polygon.m_count, 4);
    ExpectVec(polygon.m_vertices[0], -1.0f, -1.0f);
    ExpectVec(polygon.m_vertices[1], 1.0f, -1.0f);
    ExpectVec(polygon.m_vertices[2], 1.0f, 1.0f);
    ExpectVec(polygon.m_vertices[3], -1.0f, 1.0f);
    ExpectVec(polygon.m_normals[0], 0.0f, -1.0f);
    ExpectVec(polygon.m_normals[1], 1.0f, 0.0f);
    ExpectVec(polygon.m_normals[2], 0.0f, 1.0f);
    ExpectVec(polygon.m_normals[3], -1.0f, 0.0f);
    ExpectVec(polygon.m_centroid, 0.0f, 0.0f);
}

TEST(s2PolygonShape, StartsEmptyWithTheContactOffset)
{
    s2PolygonShape polygon;
    EXPECT_EQ(polygon.m_type, s2Shape::e_polygon);
    EXPECT_EQ(polygon.m_radius, 0.01f);
    EXPECT_EQ(polygon.m_count, 0);
    ExpectVec(polygon.m_centroid, 0.0f, 0.0f);
}

// Covers too few points, too few after welding, points on one line, and non-finite coordinates
// that spoil the hull.
TEST(s2PolygonShape, InputWithoutAHullGivesTheDefaultBox)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        std::vector<s2Vec2> points;
    };
    // In the third case (0.002, 0) merges with (0, 0), which leaves two points. In the fourth all
    // points lie within 0.0015 of each other and become one.
    const Case cases[] = {
        {"no points", {}},
        {"two points", {{0.0f, 0.0f}, {3.0f, 0.0f}}},
        {"two left after welding", {{0.0f, 0.0f}, {3.0f, 0.0f}, {0.002f, 0.0f}}},
        {"all welded", {{5.0f, 5.0f}, {5.001f, 5.0f}, {5.0f, 5.001f}, {5.001f, 5.001f}}},
        {"collinear", {{0.0f, 0.0f}, {1.0f, 0.0f}, {2.0f, 0.0f}, {3.0f, 0.0f}}},
        {"collinear slanted", {{0.0f, 0.0f}, {3.0f, 3.0f}, {1.0f, 1.0f}}},
        {"a NaN point first", {{nan, nan}, {0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}}},
        {"all NaN", {{nan, 0.0f}, {nan, nan}, {0.0f, nan}}},
        {"an infinite point", {{inf, 0.0f}, {0.0f, 1.0f}, {0.0f, -1.0f}}},
        {"infinities only", {{inf, inf}, {-inf, inf}, {inf, -inf}, {-inf, -inf}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        s2PolygonShape polygon;
        // A value that differs from the default shows that Set keeps the radius, even when it
        // falls back to the box.
        polygon.m_radius = 0.25f;
        // For the empty case data() may be a null pointer, passed together with a count of 0.
        polygon.Set(c.points.data(), static_cast<int32_t>(c.points.size()));
        ExpectDefaultBox(polygon);
        EXPECT_EQ(polygon.m_radius, 0.25f);
    }
}

TEST(s2PolygonShape, NonFiniteInputNeverLeavesNonFiniteGeometry)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    // Each list starts with a finite point and holds at least three finite points that span an
    // area. The tests above show that a leading NaN gives the default box; here the exact hull is
    // left open and just its soundness is checked.
    const std::vector<std::vector<s2Vec2>> inputs = {
        {{0.0f, 0.0f}, {1.0f, 0.0f}, {nan, nan}, {0.0f, 1.0f}},
        {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {nan, 0.5f}, {0.0f, 1.0f}, {0.5f, inf}},
        {{0.0f, 0.0f}, {-inf, 0.0f}, {1.0f, 1.0f}, {0.0f, nan}, {2.0f, -1.0f}, {inf, inf}, {0.5f, 3.0f}, {9.0f, 9.0f}},
    };
    for (const std::vector<s2Vec2>& points : inputs)
    {
        s2PolygonShape polygon;
        polygon.Set(points.data(), static_cast<int32_t>(points.size()));
        // The count is asserted first, since it bounds the indexing in the loop below.
        ASSERT_GE(polygon.m_count, 3);
        ASSERT_LE(polygon.m_count, s2_maxPolygonVertices);
        for (int i = 0; i < polygon.m_count; ++i)
        {
            EXPECT_TRUE(std::isfinite(polygon.m_vertices[i].x) && std::isfinite(polygon.m_vertices[i].y));
            EXPECT_TRUE(std::isfinite(polygon.m_normals[i].x) && std::isfinite(polygon.m_normals[i].y));
        }
        EXPECT_TRUE(std::isfinite(polygon.m_centroid.x) && std::isfinite(polygon.m_centroid.y));
    }
}

TEST(s2PolygonShape, HullOfARectangle)
{
    // Both right-hand corners share the largest x: the hull starts at the
    // lower one and runs counter-clockwise, whatever the input order.
    const s2PolygonShape polygon = Polygon({{0.0f, 2.0f}, {4.0f, 2.0f}, {0.0f, 0.0f}, {4.0f, 0.0f}});
    ASSERT_EQ(polygon.m_count, 4);
    ExpectVec(polygon.m_vertices[0], 4.0f, 0.0f);
    ExpectVec(polygon.m_vertices[1], 4.0f, 2.0f);
    ExpectVec(polygon.m_vertices[2], 0.0f, 2.0f);
    ExpectVec(polygon.m_vertices[3], 0.0f, 0.0f);
    // Normal i belongs to the edge from vertex i to vertex i + 1 and points outwards: the edge (4,
    // 0) to (4, 2) faces (1, 0).
    ExpectVec(polygon.m_normals[0], 1.0f, 0.0f);
    ExpectVec(polygon.m_normals[1], 0.0f, 1.0f);
    ExpectVec(polygon.m_normals[2], -1.0f, 0.0f);
    ExpectVec(polygon.m_normals[3], 0.0f, -1.0f);
    ExpectVec(polygon.m_centroid, 2.0f, 1.0f);
}

TEST(s2PolygonShape, HullOfATrapezoid)
{
    const s2PolygonShape slanted = Polygon({{0.0f, 0.0f}, {6.0f, 0.0f}, {3.0f, 4.0f}, {0.0f, 4.0f}});
    ASSERT_EQ(slanted.m_count, 4);
    ExpectVec(slanted.m_vertices[0], 6.0f, 0.0f);
    ExpectVec(slanted.m_vertices[1], 3.0f, 4.0f);
    // Edge (6, 0) to (3, 4): e = (-3, 4), normal (4, 3) / 5.
    ExpectVec(slanted.m_normals[0], 0.8f, 0.6f);
    ExpectVec(slanted.m_normals[1], 0.0f, 1.0f);
    ExpectVec(slanted.m_normals[2], -1.0f, 0.0f);
    ExpectVec(slanted.m_normals[3], 0.0f, -1.0f);
    // Area 18: a 3 × 4 rectangle and a triangle of 6.
    EXPECT_FLOAT_EQ(slanted.m_centroid.x, 7.0f / 3.0f);
    // The rectangle's centre (1.5, 2) weighs 12 and the triangle's (4, 4/3) weighs 6: x = (18 +
    // 24) / 18 = 7/3 and y = (24 + 8) / 18 = 16/9.
    EXPECT_FLOAT_EQ(slanted.m_centroid.y, 16.0f / 9.0f);
}

TEST(s2PolygonShape, InteriorAndEdgePointsLeaveTheHull)
{
    // (2, 0) lies on the bottom edge, (1, 1) inside: neither is a vertex.
    const s2PolygonShape polygon =
        Polygon({{0.0f, 0.0f}, {2.0f, 0.0f}, {4.0f, 0.0f}, {1.0f, 1.0f}, {4.0f, 2.0f}, {0.0f, 2.0f}});
    // Six points go in and the four corners remain. A vertex in the middle of an edge would give
    // two neighbouring edges with the same normal.
    ASSERT_EQ(polygon.m_count, 4);
    for (int i = 0; i < polygon.m_count; ++i)
    {
        EXPECT_FALSE(polygon.m_vertices[i] == s2Vec2(2.0f, 0.0f));
        EXPECT_FALSE(polygon.m_vertices[i] == s2Vec2(1.0f, 1.0f));
    }
}

TEST(s2PolygonShape, WeldsPointsCloserThanAQuarterOfACentimetre)
{
    // 0.002 apart: one point. 0.003 apart: two.
    const s2PolygonShape welded = Polygon({{0.0f, 0.0f}, {2.0f, 0.0f}, {2.002f, 0.0f}, {1.0f, 1.0f}});
    EXPECT_EQ(welded.m_count, 3);
    // All four points are extreme, so the count drops to 3 if the close pair is merged.
    const s2PolygonShape kept = Polygon({{0.0f, 0.0f}, {2.0f, 0.0f}, {2.0f, 0.003f}, {1.0f, 1.0f}});
    EXPECT_EQ(kept.m_count, 4);
}

TEST(s2PolygonShape, OnlyTheFirstEightPointsCount)
{
    std::vector<s2Vec2> points;
    // Steps of 45 degrees around the unit circle give an octagon in which each point is a corner.
    for (int i = 0; i < 8; ++i)
    {
        const float angle = 0.7853982f * i;
        points.push_back(s2Vec2(std::cos(angle), std::sin(angle)));
    }
    // Far outside the octagon, so it would become a vertex if it were read. The others have x of
    // at most 1, which the limit of 2 below tells apart.
    points.push_back(s2Vec2(10.0f, 10.0f));
    s2PolygonShape polygon;
    polygon.Set(points.data(), 9);
    ASSERT_EQ(polygon.m_count, 8);
    for (int i = 0; i < polygon.m_count; ++i)
        EXPECT_LT(polygon.m_vertices[i].x, 2.0f);
}

TEST(s2PolygonShape, HullsAreCounterClockwise)
{
    // Given in clockwise order, so the hull has to reverse the direction.
    const s2PolygonShape clockwise = Polygon({{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {1.5f, 0.0f}});
    ASSERT_EQ(clockwise.m_count, 4);
    for (int i = 0; i < clockwise.m_count; ++i)
    {
        const s2Vec2 e1 = clockwise.m_vertices[(i + 1) % 4] - clockwise.m_vertices[i];
        const s2Vec2 e2 = clockwise.m_vertices[(i + 2) % 4] - clockwise.m_vertices[(i + 1) % 4];
        // A positive cross product is a left turn. For (1.5, 0), (1, 1), (0, 1) the edges are
        // (-0.5, 1) and (-1, 0), which gives 1.
        EXPECT_GT(s2Cross(e1, e2), 0.0f) << i;
        EXPECT_NEAR(clockwise.m_normals[i].Length(), 1.0f, 1e-6f);
        EXPECT_NEAR(s2Dot(clockwise.m_normals[i], e1), 0.0f, 1e-6f);
    }
}

TEST(s2PolygonShape, SetAsSegment)
{
    s2PolygonShape segment;
    // Set would replace two points by the default box. Here they are kept, with the midpoint as
    // centroid and one normal for each side: e = (0, 2) gives (2, 0), normalised to (1, 0), and
    // its opposite.
    segment.SetAsSegment(s2Vec2(1.0f, 1.0f), s2Vec2(1.0f, 3.0f));
    ASSERT_EQ(segment.m_count, 2);
    ExpectVec(segment.m_vertices[0], 1.0f, 1.0f);
    ExpectVec(segment.m_vertices[1], 1.0f, 3.0f);
    ExpectVec(segment.m_centroid, 1.0f, 2.0f);
    ExpectVec(segment.m_normals[0], 1.0f, 0.0f);
    ExpectVec(segment.m_normals[1], -1.0f, 0.0f);

    // A degenerate segment keeps its (zero) normal unnormalised.
    segment.SetAsSegment(s2Vec2(2.0f, 2.0f), s2Vec2(2.0f, 2.0f));
    ExpectVec(segment.m_normals[0], 0.0f, 0.0f);
}
} // namespace
