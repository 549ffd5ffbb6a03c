/*
 * Runs the queries every shape offers (point test, ray cast, bounds, mass and clone) on circles,
 * capsules, edges, polygons and chains. A recurring theme is the contact offset,
 * s2_solverSettings.polygonRadius: a polygon, edge or chain whose radius does not exceed it counts
 * as plain, and one with a larger radius is rounded by the difference. Circles and capsules use
 * their whole radius. The offset is global state read during each query, so tests that change it
 * use a fixture that restores it. Clones come from a block allocator and must go back to it.
 */
#include "Runtime/Physics2D/Solver/s2Shape.h"

#include "Runtime/Physics2D/Solver/s2Collision.h"
#include "tests/Runtime/Physics2D/Solver/s2ShapeTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using namespace s2test;

struct PointCase
{
    s2Vec2 point;
    bool inside;
};

// Points are in world space. EXPECT lets the remaining points run after a failure, and the message
// names the failing one.
void ExpectPoints(const s2Shape& shape, const s2Transform& xf, const std::vector<PointCase>& cases)
{
    for (const PointCase& c : cases)
        EXPECT_EQ(shape.TestPoint(xf, c.point), c.inside) << "(" << c.point.x << ", " << c.point.y << ")";
}

TEST(s2ShapeTestPoint, CircleBoundaryIsInside)
{
    // The local centre (1, 0) under the transform (1, 1) lies at (2, 1) in the world. The point
    // (3, 1) is exactly one radius away and counts as inside.
    const s2CircleShape circle = Circle(s2Vec2(1.0f, 0.0f), 1.0f);
    ExpectPoints(circle, At(1.0f, 1.0f),
                 {{{2.0f, 1.0f}, true},
                  {{3.0f, 1.0f}, true},
                  {{2.0f, 2.0f}, true},
                  {{3.001f, 1.0f}, false},
                  {{1.0f, 0.0f}, false}});
}

TEST(s2ShapeTestPoint, CapsuleHoldsItsFullRadius)
{
    // The ends are round: (-1.3, 0.3) is about 0.42 from the end point and inside, while (1.4,
    // 0.4) is about 0.57 away and outside, although it lies within the bounding box.
    const s2CapsuleShape capsule = Capsule(s2Vec2(-1.0f, 0.0f), s2Vec2(1.0f, 0.0f), 0.5f);
    ExpectPoints(capsule, Identity(),
                 {{{0.0f, 0.5f}, true},
                  {{0.0f, -0.5f}, true},
                  {{1.5f, 0.0f}, true},
                  {{-1.3f, 0.3f}, true},
                  {{0.0f, 0.51f}, false},
                  {{1.4f, 0.4f}, false}});
    // Rotated a quarter turn about (2, 0): the segment runs from (2, -1) to (2, 1).
    ExpectPoints(capsule, At(2.0f, 0.0f, 1.5707964f), {{{2.4f, 1.0f}, true}, {{2.0f, 1.6f}, false}});
}

TEST(s2ShapeTestPoint, EdgeHoldsPointsWithinItsWholeSkin)
{
    // The radius is the default offset of 0.01, and for an edge all of it counts in the point
    // test. A point at exactly 0.01 is still inside.
    const s2EdgeShape edge = Edge(s2Vec2(-1.0f, 0.0f), s2Vec2(1.0f, 0.0f));
    ExpectPoints(edge, Identity(),
                 {{{0.0f, 0.01f}, true}, {{0.0f, -0.01f}, true}, {{1.0f, 0.0f}, true}, {{0.0f, 0.0101f}, false}});
}

TEST(s2ShapeTestPoint, APlainChainHoldsOnlyPointsOnItsSegments)
{
    s2ChainShape chain;
    // The radius equals the offset, so no rounding is left and a point 0.001 off the line is
    // outside, unlike for a single edge of the same radius. The chain is not filled either: (0.5,
    // 0.5) is outside.
    MakeChain(&chain, {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}}, s2_solverSettings.polygonRadius);
    ExpectPoints(chain, Identity(),
                 {{{0.5f, 0.0f}, true},
                  {{1.0f, 0.5f}, true},
                  {{0.0f, 0.0f}, true},
                  {{0.5f, 0.001f}, false},
                  {{0.5f, -0.005f}, false},
                  {{0.5f, 0.5f}, false}});

    s2ChainShape rounded;
    // The rounding is the radius minus the offset, 0.1. A point at 0.09 is inside and one at 0.11
    // is not.
    MakeChain(&rounded, {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}}, s2_solverSettings.polygonRadius + 0.1f);
    ExpectPoints(rounded, Identity(), {{{0.5f, 0.09f}, true}, {{1.09f, 0.5f}, true}, {{0.5f, 0.11f}, false}});
}

TEST(s2ShapeTestPoint, PlainPolygonIgnoresItsSkin)
{
    // The point (1.005, 0) lies within the 0.01 skin and is still outside.
    const s2PolygonShape box = Box();
    ExpectPoints(box, Identity(),
                 {{{0.0f, 0.0f}, true}, {{1.0f, 1.0f}, true}, {{-1.0f, 0.3f}, true}, {{1.005f, 0.0f}, false}});
    // Turned by 45 degrees, the box has a corner about 1.414 above its centre, so 1.4 is inside.
    // For (5.9, 0.9) the offsets add up to 1.8, more than 1.414, which puts it outside.
    ExpectPoints(box, At(5.0f, 0.0f, 0.7853982f), {{{5.0f, 1.4f}, true}, {{5.9f, 0.9f}, false}});
}

TEST(s2ShapeTestPoint, RoundedPolygonHasRoundCorners)
{
    // The rounding is 0.5. From the corner (1, 1), the point (1.3, 1.3) is about 0.42 away and
    // inside; (1.4, 1.4) is about 0.57 away and outside, where a square corner would have held it.
    const s2PolygonShape box = Box(s2_solverSettings.polygonRadius + 0.5f);
    ExpectPoints(box, Identity(),
                 {{{0.0f, 0.0f}, true},
                  {{1.45f, 0.0f}, true},
                  {{1.3f, 1.3f}, true},
                  {{-1.3f, -1.3f}, true},
                  {{1.55f, 0.0f}, false},
                  {{1.4f, 1.4f}, false}});
}

// The fraction is measured along p1 to p2, whatever maxFraction is. For a miss, fraction and
// normal are fillers that are not compared.
struct RayCase
{
    const char* name;
    s2Vec2 p1;
    s2Vec2 p2;
    float maxFraction;
    bool hit;
    float fraction;
    s2Vec2 normal;
};

void ExpectRays(const s2Shape& shape, const s2Transform& xf, const std::vector<RayCase>& cases, int32_t child = 0)
{
    for (const RayCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        s2RayCastInput input;
        input.p1 = c.p1;
        input.p2 = c.p2;
        input.maxFraction = c.maxFraction;
        s2RayCastOutput output;
        // ASSERT ends this helper at the first wrong answer, because the output of an unexpected
        // miss has no meaning to compare.
        ASSERT_EQ(shape.RayCast(&output, input, xf, child), c.hit);
        if (!c.hit)
            continue;
        EXPECT_FLOAT_EQ(output.fraction, c.fraction);
        EXPECT_NEAR(output.normal.x, c.normal.x, 1e-6f);
        EXPECT_NEAR(output.normal.y, c.normal.y, 1e-6f);
    }
}

TEST(s2ShapeRayCast, PlainBoxExactly)
{
    const s2PolygonShape box = Box();
    s2RayCastInput input;
    // The ray is 4 long and meets the side x = -1 after 1, so the fraction is 0.25 without
    // rounding. The 0.01 skin does not bring the hit forward.
    input.p1 = s2Vec2(-2.0f, 0.0f);
    input.p2 = s2Vec2(2.0f, 0.0f);
    input.maxFraction = 1.0f;
    s2RayCastOutput output;
    ASSERT_TRUE(box.RayCast(&output, input, Identity(), 0));
    EXPECT_EQ(output.fraction, 0.25f);
    ExpectVec(output.normal, -1.0f, 0.0f);

    // A ray that starts inside reports no hit. With a limit of 0.2 the ray ends at x = -1.2, short
    // of the side. From above, the top is reached after 2 of 6 units, a fraction of 1/3.
    ExpectRays(box, Identity(),
               {{"from inside", {0.0f, 0.0f}, {2.0f, 0.0f}, 1.0f, false, 0.0f, {}},
                {"short of the box", {-2.0f, 0.0f}, {2.0f, 0.0f}, 0.2f, false, 0.0f, {}},
                {"away from the box", {-2.0f, 0.0f}, {-4.0f, 0.0f}, 1.0f, false, 0.0f, {}},
                {"parallel outside", {-2.0f, 1.5f}, {2.0f, 1.5f}, 1.0f, false, 0.0f, {}},
                {"from above", {0.5f, 3.0f}, {0.5f, -3.0f}, 1.0f, true, 1.0f / 3.0f, {0.0f, 1.0f}}});
    // Moved to (10, 0) and turned a quarter: the hit side's normal turns too.
    ExpectRays(box, At(10.0f, 0.0f, 1.5707964f),
               {{"turned", {10.5f, -3.0f}, {10.5f, 3.0f}, 1.0f, true, 1.0f / 3.0f, {0.0f, -1.0f}}});
}

TEST(s2ShapeRayCast, RoundedPolygonCastsItsEdgesAsCapsules)
{
    const s2PolygonShape box = Box(s2_solverSettings.polygonRadius + 0.5f);
    // Each edge is a capsule of radius 0.5. From outside, the surface x = -1.5 is met after 1.5 of
    // 6. From the centre, the ray meets the inner face of the right-hand capsule at x = 0.5, so
    // the normal points back to the left. The start at x = 1.2 is already within that capsule,
    // which gives no hit.
    ExpectRays(box, Identity(),
               {{"from outside", {-3.0f, 0.0f}, {3.0f, 0.0f}, 1.0f, true, 0.25f, {-1.0f, 0.0f}},
                {"from the core", {0.0f, 0.0f}, {3.0f, 0.0f}, 1.0f, true, 1.0f / 6.0f, {-1.0f, 0.0f}},
                {"from the skin", {1.2f, 0.0f}, {3.0f, 0.0f}, 1.0f, false, 0.0f, {}}});

    // A ray at a corner hits the circle of radius 0.5 about it.
    s2RayCastInput input;
    input.p1 = s2Vec2(-3.0f, -3.0f);
    input.p2 = s2Vec2(0.0f, 0.0f);
    input.maxFraction = 1.0f;
    s2RayCastOutput output;
    ASSERT_TRUE(box.RayCast(&output, input, Identity(), 0));
    // The fraction is turned back into a point, which must lie 0.5 from the corner (-1, -1). By
    // symmetry the normal is the diagonal.
    const s2Vec2 point = input.p1 + output.fraction * (input.p2 - input.p1);
    EXPECT_NEAR(s2Distance(point, s2Vec2(-1.0f, -1.0f)), 0.5f, 1e-5f);
    EXPECT_NEAR(output.normal.x, -0.70710677f, 1e-5f);
    EXPECT_NEAR(output.normal.y, -0.70710677f, 1e-5f);
}

TEST(s2ShapeRayCast, Circle)
{
    // The centre lies at (1, 0) in the world. The head-on ray reaches x = 0.5 after 1.5 of 4, a
    // fraction of 0.375, so a limit of 0.3 misses. The ray of zero length has no direction and
    // must miss as well.
    const s2CircleShape circle = Circle(s2Vec2(0.0f, 0.0f), 0.5f);
    ExpectRays(circle, At(1.0f, 0.0f),
               {{"head on", {-1.0f, 0.0f}, {3.0f, 0.0f}, 1.0f, true, 0.375f, {-1.0f, 0.0f}},
                {"too short", {-1.0f, 0.0f}, {3.0f, 0.0f}, 0.3f, false, 0.0f, {}},
                {"past it", {-1.0f, 0.6f}, {3.0f, 0.6f}, 1.0f, false, 0.0f, {}},
                {"zero length", {1.0f, 0.0f}, {1.0f, 0.0f}, 1.0f, false, 0.0f, {}}});
}

TEST(s2ShapeRayCast, Capsule)
{
    // Onto the cap at x = 1.3 the ray is 0.3 off the end point, so it hits at y = sqrt(0.25 -
    // 0.09) = 0.4. The fraction is (2 - 0.4) / 4 = 0.4 and the normal (0.3, 0.4) / 0.5 = (0.6,
    // 0.8). A start inside or on the boundary gives no hit.
    const s2CapsuleShape capsule = Capsule(s2Vec2(-1.0f, 0.0f), s2Vec2(1.0f, 0.0f), 0.5f);
    ExpectRays(capsule, Identity(),
               {{"end cap", {-3.0f, 0.0f}, {3.0f, 0.0f}, 1.0f, true, 0.25f, {-1.0f, 0.0f}},
                {"other end cap", {3.0f, 0.0f}, {-3.0f, 0.0f}, 1.0f, true, 0.25f, {1.0f, 0.0f}},
                {"upper side", {0.0f, 2.0f}, {0.0f, -2.0f}, 1.0f, true, 0.375f, {0.0f, 1.0f}},
                {"lower side", {0.5f, -2.0f}, {0.5f, 2.0f}, 1.0f, true, 0.375f, {0.0f, -1.0f}},
                {"beyond the side, onto the cap", {1.3f, 2.0f}, {1.3f, -2.0f}, 1.0f, true, 0.4f, {0.6f, 0.8f}},
                {"from inside", {0.0f, 0.0f}, {0.0f, 3.0f}, 1.0f, false, 0.0f, {}},
                {"from its boundary", {0.0f, 0.5f}, {0.0f, 3.0f}, 1.0f, false, 0.0f, {}},
                {"misses", {-3.0f, 0.6f}, {3.0f, 0.6f}, 1.0f, false, 0.0f, {}}});
}

TEST(s2ShapeRayCast, PlainEdgeNormalFacesTheRayStart)
{
    // A plain edge is hit from both sides on the line itself, at 0.5, without its skin. A ray
    // parallel to the edge misses even when it runs along it.
    const s2EdgeShape edge = Edge(s2Vec2(0.0f, -1.0f), s2Vec2(0.0f, 1.0f));
    ExpectRays(edge, Identity(),
               {{"from the left", {-2.0f, 0.0f}, {2.0f, 0.0f}, 1.0f, true, 0.5f, {-1.0f, 0.0f}},
                {"from the right", {2.0f, 0.0f}, {-2.0f, 0.0f}, 1.0f, true, 0.5f, {1.0f, 0.0f}},
                {"beyond the limit", {-2.0f, 0.0f}, {2.0f, 0.0f}, 0.4f, false, 0.0f, {}},
                {"past its end", {-2.0f, 1.5f}, {2.0f, 1.5f}, 1.0f, false, 0.0f, {}},
                {"stops short", {-2.0f, 0.0f}, {-1.0f, 0.0f}, 1.0f, false, 0.0f, {}},
                {"along it", {0.0f, -3.0f}, {0.0f, 3.0f}, 1.0f, false, 0.0f, {}}});
    ExpectRays(edge, At(0.0f, 0.0f, 1.5707964f),
               {{"turned", {0.0f, 2.0f}, {0.0f, -2.0f}, 1.0f, true, 0.5f, {0.0f, 1.0f}}});

    // The rounding of 0.2 moves the surface to x = -0.2, so the hit comes after 1.8 of 4, a
    // fraction of 0.45.
    const s2EdgeShape rounded = Edge(s2Vec2(0.0f, -1.0f), s2Vec2(0.0f, 1.0f), s2_solverSettings.polygonRadius + 0.2f);
    ExpectRays(rounded, Identity(), {{"rounded", {-2.0f, 0.0f}, {2.0f, 0.0f}, 1.0f, true, 0.45f, {-1.0f, 0.0f}}});
}

TEST(s2ShapeRayCast, OneSidedSegmentSlop)
{
    // Seen from the side of (e.y, -e.x): the left for a segment running down.
    const s2Vec2 a(0.0f, 1.0f);
    const s2Vec2 b(0.0f, -1.0f);
    struct Case
    {
        float y;
        bool hit;
    };
    // The ends at y = 1 and y = -1 have a small tolerance, so rays aimed at a joint between
    // segments are not lost: an overshoot of 0.00001 still hits and one of 0.00005 does not.
    for (const Case& c :
         {Case{0.0f, true}, Case{1.00001f, true}, Case{-1.00001f, true}, Case{1.00005f, false}, Case{-1.00005f, false}})
    {
        s2RayCastInput input;
        input.p1 = s2Vec2(-2.0f, c.y);
        input.p2 = s2Vec2(2.0f, c.y);
        input.maxFraction = 1.0f;
        s2RayCastOutput output;
        EXPECT_EQ(s2RayCastOneSidedSegment(&output, input, a, b), c.hit) << c.y;
        // The other side does not see it.
        std::swap(input.p1, input.p2);
        // Swapping the ends sends the ray in from the back, which must miss at each height,
        // including those that hit from the front.
        EXPECT_FALSE(s2RayCastOneSidedSegment(&output, input, a, b)) << c.y;
    }
}

TEST(s2ShapeRayCast, ChainChildrenAreEdges)
{
    s2ChainShape chain;
    MakeChain(&chain, {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}}, s2_solverSettings.polygonRadius);
    // Child i is the segment from vertex i to vertex i + 1, and a cast tests that segment alone.
    // The same ray hits child 0 here and misses child 1 below.
    ExpectRays(chain, Identity(), {{"first child", {0.5f, 1.0f}, {0.5f, -1.0f}, 1.0f, true, 0.5f, {0.0f, 1.0f}}}, 0);
    ExpectRays(chain, Identity(),
               {{"second child", {2.0f, 0.5f}, {0.0f, 0.5f}, 1.0f, true, 0.5f, {1.0f, 0.0f}},
                {"the other child's ray", {0.5f, 1.0f}, {0.5f, -1.0f}, 1.0f, false, 0.0f, {}}},
               1);
}

TEST(s2ShapeBounds, BoxesWithAndWithoutRadius)
{
    struct Case
    {
        const char* name;
        const s2Shape* shape;
        int32_t child;
        bool includeRadius;
        s2AABB expected;
    };
    const s2PolygonShape plain = Box();
    // The bounds grow by 0.25 here, the radius without the offset. The plain polygon grows by its
    // full radius of 0.01, and just when includeRadius is set.
    const s2PolygonShape rounded = Box(s2_solverSettings.polygonRadius + 0.25f);
    const s2CircleShape circle = Circle(s2Vec2(1.0f, 0.0f), 0.5f);
    const s2CapsuleShape capsule = Capsule(s2Vec2(0.0f, 0.0f), s2Vec2(2.0f, 0.0f), 0.5f);
    const s2EdgeShape edge = Edge(s2Vec2(0.0f, 0.0f), s2Vec2(2.0f, 1.0f));
    s2ChainShape chain;
    MakeChain(&chain, {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 2.0f}}, s2_solverSettings.polygonRadius);
    const float r = s2_solverSettings.polygonRadius;
    // The table stores pointers to the shapes above, which have to outlive it. The circle gives
    // the same box with the flag on or off, since its radius is its real extent.
    const Case cases[] = {
        {"plain polygon", &plain, 0, false, {{-1.0f, -1.0f}, {1.0f, 1.0f}}},
        {"plain polygon with radius", &plain, 0, true, {{-1.0f - r, -1.0f - r}, {1.0f + r, 1.0f + r}}},
        {"rounded polygon", &rounded, 0, true, {{-1.25f, -1.25f}, {1.25f, 1.25f}}},
        {"circle", &circle, 0, false, {{0.5f, -0.5f}, {1.5f, 0.5f}}},
        {"circle with radius", &circle, 0, true, {{0.5f, -0.5f}, {1.5f, 0.5f}}},
        {"capsule", &capsule, 0, false, {{-0.5f, -0.5f}, {2.5f, 0.5f}}},
        {"edge", &edge, 0, false, {{0.0f, 0.0f}, {2.0f, 1.0f}}},
        {"edge with radius", &edge, 0, true, {{-r, -r}, {2.0f + r, 1.0f + r}}},
        {"chain child", &chain, 1, false, {{1.0f, 0.0f}, {1.0f, 2.0f}}},
        {"chain child with radius", &chain, 1, true, {{1.0f - r, -r}, {1.0f + r, 2.0f + r}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        s2AABB box;
        c.shape->ComputeAABB(&box, At(0.0f, 0.0f), c.child, c.includeRadius);
        EXPECT_FLOAT_EQ(box.lowerBound.x, c.expected.lowerBound.x);
        EXPECT_FLOAT_EQ(box.lowerBound.y, c.expected.lowerBound.y);
        EXPECT_FLOAT_EQ(box.upperBound.x, c.expected.upperBound.x);
        EXPECT_FLOAT_EQ(box.upperBound.y, c.expected.upperBound.y);
    }

    // Boxes follow the transform.
    s2AABB box;
    // The quarter turn and the move put the segment at (1, 1) to (1, 3). Grown by 0.5 it spans
    // (0.5, 0.5) to (1.5, 3.5).
    capsule.ComputeAABB(&box, At(1.0f, 1.0f, 1.5707964f), 0, false);
    EXPECT_NEAR(box.lowerBound.x, 0.5f, 1e-6f);
    EXPECT_NEAR(box.lowerBound.y, 0.5f, 1e-6f);
    EXPECT_NEAR(box.upperBound.x, 1.5f, 1e-6f);
    EXPECT_NEAR(box.upperBound.y, 3.5f, 1e-6f);
}

TEST(s2ShapeBounds, BoundsRadius)
{
    // A plain shape returns its whole radius, here the offset itself. A rounded one returns the
    // radius less the offset, for example 0.11 - 0.01 = 0.1.
    EXPECT_EQ(Box().GetBoundsRadius(), 0.01f);
    EXPECT_FLOAT_EQ(Box(0.11f).GetBoundsRadius(), 0.1f);
    EXPECT_FLOAT_EQ(Edge({}, {1.0f, 0.0f}, 0.31f).GetBoundsRadius(), 0.3f);
    EXPECT_EQ(Edge({}, {1.0f, 0.0f}).GetBoundsRadius(), 0.01f);
    EXPECT_EQ(Circle({}, 0.75f).GetBoundsRadius(), 0.75f);
    // A capsule's radius is all rounding.
    EXPECT_EQ(Capsule({}, {1.0f, 0.0f}, 0.25f).GetBoundsRadius(), 0.25f);
    // Chains follow the same rule: 0.06 - 0.01 = 0.05.
    s2ChainShape chain;
    MakeChain(&chain, {{0.0f, 0.0f}, {1.0f, 0.0f}}, 0.06f);
    EXPECT_FLOAT_EQ(chain.GetBoundsRadius(), 0.05f);
}

TEST(s2ShapeMass, KnownShapes)
{
    s2MassData mass;
    Box().ComputeMass(&mass, 1.0f);
    EXPECT_FLOAT_EQ(mass.mass, 4.0f);
    EXPECT_FLOAT_EQ(mass.area, 4.0f);
    // For a 2 × 2 box of mass 4 the inertia is 4 * (4 + 4) / 12 = 2.667. The skin adds nothing to
    // area or mass.
    EXPECT_FLOAT_EQ(mass.I, 2.6666667f);
    EXPECT_NEAR(mass.center.x, 0.0f, 1e-7f);
    EXPECT_NEAR(mass.center.y, 0.0f, 1e-7f);

    // Off the origin, the inertia about the origin adds mass × |centre|^2.
    const s2PolygonShape offset = Polygon({{0.0f, 0.0f}, {2.0f, 0.0f}, {2.0f, 2.0f}, {0.0f, 2.0f}});
    offset.ComputeMass(&mass, 2.0f);
    EXPECT_FLOAT_EQ(mass.mass, 8.0f);
    EXPECT_FLOAT_EQ(mass.center.x, 1.0f);
    EXPECT_FLOAT_EQ(mass.center.y, 1.0f);
    // Mass 8 gives 8 * 2 / 3 about the box's own centre. The centre (1, 1) has a squared distance
    // of 2 from the origin, which adds 16.
    EXPECT_FLOAT_EQ(mass.I, 8.0f * 2.0f / 3.0f + 8.0f * 2.0f);

    const s2CircleShape circle = Circle(s2Vec2(1.0f, 0.0f), 2.0f);
    circle.ComputeMass(&mass, 0.5f);
    EXPECT_FLOAT_EQ(mass.area, s2_pi * 4.0f);
    EXPECT_FLOAT_EQ(mass.mass, 2.0f * s2_pi);
    // The inertia per unit of mass is r^2 / 2 = 2 about the centre, plus 1 for the centre's
    // distance from the origin.
    EXPECT_FLOAT_EQ(mass.I, 2.0f * s2_pi * (2.0f + 1.0f));
    ExpectVec(mass.center, 1.0f, 0.0f);

    // A capsule of zero length is a disc.
    const s2CapsuleShape dot = Capsule(s2Vec2(3.0f, 4.0f), s2Vec2(3.0f, 4.0f), 0.5f);
    // The segment's length is 0, so any division by it has to be avoided. Per unit of mass, r^2 /
    // 2 = 0.125 and |(3, 4)|^2 = 25.
    dot.ComputeMass(&mass, 2.0f);
    EXPECT_FLOAT_EQ(mass.mass, s2_pi * 0.25f * 2.0f);
    EXPECT_FLOAT_EQ(mass.I, mass.mass * (0.125f + 25.0f));
    ExpectVec(mass.center, 3.0f, 4.0f);

    const s2CapsuleShape capsule = Capsule(s2Vec2(-1.0f, 0.0f), s2Vec2(1.0f, 0.0f), 0.5f);
    capsule.ComputeMass(&mass, 1.0f);
    // A rectangle of 2 × 1 between the end points, plus two half discs of radius 0.5 that make up
    // one full disc.
    EXPECT_FLOAT_EQ(mass.area, 2.0f + s2_pi * 0.25f);
    EXPECT_FLOAT_EQ(mass.I, 2.0f * (4.0f + 0.25f) / 12.0f + s2_pi * 0.25f * (1.0f + 0.125f));
    ExpectVec(mass.center, 0.0f, 0.0f);
}

TEST(s2ShapeMass, ShapesWithoutAreaWeighNothing)
{
    s2MassData mass;
    // The density of 3 has no effect on an edge, but the centre is still reported as the midpoint.
    // The chain below reports the origin instead.
    Edge(s2Vec2(0.0f, 0.0f), s2Vec2(2.0f, 4.0f)).ComputeMass(&mass, 3.0f);
    EXPECT_EQ(mass.mass, 0.0f);
    EXPECT_EQ(mass.I, 0.0f);
    ExpectVec(mass.center, 1.0f, 2.0f);

    s2ChainShape chain;
    MakeChain(&chain, {{1.0f, 1.0f}, {2.0f, 1.0f}}, 0.01f);
    chain.ComputeMass(&mass, 3.0f);
    EXPECT_EQ(mass.mass, 0.0f);
    ExpectVec(mass.center, 0.0f, 0.0f);

    // A two-vertex polygon, and one never set: no area, never NaN.
    s2PolygonShape segment;
    segment.SetAsSegment(s2Vec2(1.0f, 1.0f), s2Vec2(3.0f, 1.0f));
    segment.ComputeMass(&mass, 3.0f);
    EXPECT_EQ(mass.mass, 0.0f);
    EXPECT_EQ(mass.area, 0.0f);
    EXPECT_EQ(mass.I, 0.0f);
    ExpectVec(mass.center, 2.0f, 1.0f);

    // With no vertices there is no area to divide by. NaN compares unequal to everything, so the
    // checks below would catch it.
    s2PolygonShape empty;
    empty.ComputeMass(&mass, 3.0f);
    EXPECT_EQ(mass.mass, 0.0f);
    EXPECT_EQ(mass.I, 0.0f);
    ExpectVec(mass.center, 0.0f, 0.0f);
}

// Tests on this fixture may change s2_solverSettings freely, since the base class puts it back
// afterwards.
class s2ShapeContactOffset : public SettingsTest
{
};

TEST_F(s2ShapeContactOffset, IsReadAtEveryUse)
{
    // The radius is given explicitly, so it stays 0.11 when the offset changes. Whether that
    // counts as rounded is decided at each call and not stored with the shape.
    const s2PolygonShape box = Box(0.11f);
    EXPECT_TRUE(box.IsRounded());
    EXPECT_FLOAT_EQ(box.GetBoundsRadius(), 0.1f);

    // A larger offset makes the same polygon plain.
    s2_solverSettings.polygonRadius = 0.2f;
    EXPECT_FALSE(box.IsRounded());
    EXPECT_FLOAT_EQ(box.GetBoundsRadius(), 0.11f);
    // The point is about 0.07 from the corner (1, 1), so the former rounding of 0.1 would have
    // held it. As a plain polygon the box excludes it.
    EXPECT_FALSE(box.TestPoint(Identity(), s2Vec2(1.05f, 1.05f)));

    // New shapes take the current offset.
    EXPECT_EQ(s2PolygonShape().m_radius, 0.2f);
    EXPECT_EQ(s2EdgeShape().m_radius, 0.2f);
    EXPECT_EQ(s2ChainShape().m_radius, 0.2f);
    EXPECT_EQ(s2CapsuleShape().m_radius, 0.2f);
    // A circle has no skin and starts with radius 0.
    EXPECT_EQ(s2CircleShape().m_radius, 0.0f);
}

TEST_F(s2ShapeContactOffset, AChainBelowTheOffsetIsPlain)
{
    s2ChainShape chain;
    MakeChain(&chain, {{0.0f, 0.0f}, {1.0f, 0.0f}}, 0.01f);
    // The offset raised after the chain was built: no negative rounding.
    s2_solverSettings.polygonRadius = 0.05f;
    EXPECT_TRUE(chain.TestPoint(Identity(), s2Vec2(0.5f, 0.0f)));
    // The rounding would be 0.01 - 0.05 = -0.04. Squared, that would act like 0.04 and let in this
    // point at 0.03, so the difference has to be cut off at zero.
    EXPECT_FALSE(chain.TestPoint(Identity(), s2Vec2(0.5f, 0.03f)));
}

TEST(s2ChainShape, ChildEdgesCarryTheirNeighboursAsGhosts)
{
    s2ChainShape chain;
    MakeChain(&chain, {{0.0f, 0.0f}, {1.0f, 0.0f}, {2.0f, 1.0f}, {3.0f, 1.0f}}, 0.02f);
    EXPECT_EQ(chain.GetChildCount(), 3);
    EXPECT_FALSE(chain.m_hasPrevVertex);
    EXPECT_FALSE(chain.m_hasNextVertex);
    // A new chain has no outer neighbours, so they are set after it has been built. The flag has
    // to be raised along with the vertex.
    chain.m_prevVertex = s2Vec2(-1.0f, -1.0f);
    chain.m_hasPrevVertex = true;

    s2EdgeShape edge;
    // Child 0 takes its previous vertex from the chain's own m_prevVertex and its next one from
    // vertex 2.
    chain.GetChildEdge(&edge, 0);
    EXPECT_EQ(edge.m_type, s2Shape::e_edge);
    EXPECT_EQ(edge.m_radius, 0.02f);
    ExpectVec(edge.m_vertex1, 0.0f, 0.0f);
    ExpectVec(edge.m_vertex2, 1.0f, 0.0f);
    ExpectVec(edge.m_vertex0, -1.0f, -1.0f);
    EXPECT_TRUE(edge.m_hasVertex0);
    ExpectVec(edge.m_vertex3, 2.0f, 1.0f);
    EXPECT_TRUE(edge.m_hasVertex3);

    // The last child takes vertex 1 as its previous vertex and has no next one. The edge object is
    // reused, so the flag left true by the first call must be cleared.
    chain.GetChildEdge(&edge, 2);
    ExpectVec(edge.m_vertex0, 1.0f, 0.0f);
    EXPECT_TRUE(edge.m_hasVertex0);
    EXPECT_FALSE(edge.m_hasVertex3);

    s2ChainShape single;
    MakeChain(&single, {{0.0f, 0.0f}}, 0.01f);
    // One vertex makes no segment. The test asks for a count below 1 and not for exactly 0, so
    // loops over the children should compare with less-than.
    EXPECT_LT(single.GetChildCount(), 1);
    s2ChainShape none;
    MakeChain(&none, {}, 0.01f);
    EXPECT_EQ(none.m_vertices, nullptr);
    EXPECT_LT(none.GetChildCount(), 1);
    // The vertex pointer is null here, so the point test has to finish without reading it.
    EXPECT_FALSE(none.TestPoint(Identity(), s2Vec2()));
}

TEST(s2ShapeClone, CopiesEveryField)
{
    // Declared first, so it outlives the clones made from it; each clone is handed back before the
    // test ends.
    s2BlockAllocator allocator;
    const s2PolygonShape box = Box(0.3f);
    s2Shape* clone = box.Clone(&allocator);
    ASSERT_EQ(clone->GetType(), s2Shape::e_polygon);
    // The cast relies on the type asserted just above, which is why that check is an ASSERT.
    const s2PolygonShape* polygon = static_cast<const s2PolygonShape*>(clone);
    EXPECT_EQ(polygon->m_radius, 0.3f);
    EXPECT_EQ(polygon->m_count, 4);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_TRUE(polygon->m_vertices[i] == box.m_vertices[i]);
        EXPECT_TRUE(polygon->m_normals[i] == box.m_normals[i]);
    }
    Destroy<s2PolygonShape>(&allocator, clone);

    const s2CapsuleShape capsule = Capsule(s2Vec2(1.0f, 2.0f), s2Vec2(3.0f, 4.0f), 0.5f);
    s2Shape* capsuleClone = capsule.Clone(&allocator);
    EXPECT_EQ(capsuleClone->GetType(), s2Shape::e_capsule);
    ExpectVec(static_cast<s2CapsuleShape*>(capsuleClone)->m_vertex2, 3.0f, 4.0f);
    Destroy<s2CapsuleShape>(&allocator, capsuleClone);

    const s2CircleShape circle = Circle(s2Vec2(1.0f, 2.0f), 0.5f);
    s2Shape* circleClone = circle.Clone(&allocator);
    EXPECT_EQ(circleClone->m_radius, 0.5f);
    Destroy<s2CircleShape>(&allocator, circleClone);

    s2EdgeShape edge = Edge(s2Vec2(1.0f, 2.0f), s2Vec2(3.0f, 4.0f));
    // The neighbouring vertex and its flag are set apart from the edge's end points, so they need
    // their own check in the copy.
    edge.m_vertex3 = s2Vec2(5.0f, 6.0f);
    edge.m_hasVertex3 = true;
    s2Shape* edgeClone = edge.Clone(&allocator);
    EXPECT_TRUE(static_cast<s2EdgeShape*>(edgeClone)->m_hasVertex3);
    ExpectVec(static_cast<s2EdgeShape*>(edgeClone)->m_vertex3, 5.0f, 6.0f);
    Destroy<s2EdgeShape>(&allocator, edgeClone);
}

TEST(s2ShapeClone, AChainCloneOwnsItsVertices)
{
    s2BlockAllocator allocator;
    // Declared outside the block so that the clone outlives the chain it was made from.
    s2Shape* clone;
    {
        s2ChainShape chain;
        MakeChain(&chain, {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}}, 0.05f);
        chain.m_nextVertex = s2Vec2(2.0f, 2.0f);
        chain.m_hasNextVertex = true;
        clone = chain.Clone(&allocator);
        EXPECT_NE(static_cast<s2ChainShape*>(clone)->m_vertices, chain.m_vertices);
        // Writing to the original shows sharing at once: with a common array the clone's first
        // vertex would read (9, 9) below.
        chain.m_vertices[0] = s2Vec2(9.0f, 9.0f);
    }
    // The original and its array are gone; the clone's are intact.
    const s2ChainShape* chain = static_cast<const s2ChainShape*>(clone);
    EXPECT_EQ(chain->m_count, 3);
    EXPECT_EQ(chain->m_radius, 0.05f);
    ExpectVec(chain->m_vertices[0], 0.0f, 0.0f);
    ExpectVec(chain->m_vertices[2], 1.0f, 1.0f);
    EXPECT_TRUE(chain->m_hasNextVertex);
    ExpectVec(chain->m_nextVertex, 2.0f, 2.0f);
    // The clone's own destructor runs before its block is freed, which gives the chain the chance
    // to release its separate vertex array.
    Destroy<s2ChainShape>(&allocator, clone);
}
} // namespace
