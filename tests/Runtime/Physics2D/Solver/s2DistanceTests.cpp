/*
 * Checks the closest-distance query, the overlap test and the time-of-impact solver on shapes
 * whose answers can be worked out by hand. Small helpers set up proxies, fill an input struct,
 * call the solver and return its output, so that a test states little more than poses and expected
 * numbers. The simplex cache is the one piece of state carried from call to call, and the tests
 * that examine it supply their own. Sweeps hold a start and an end pose, and impact times are
 * fractions of that motion. With NaN or infinity the tests ask for termination and a bounded
 * result, not for a particular answer.
 */
#include "Runtime/Physics2D/Solver/s2Distance.h"

#include "Runtime/Physics2D/Solver/s2TimeOfImpact.h"
#include "tests/Runtime/Physics2D/Solver/s2ShapeTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using namespace s2test;

// The cache is both read and written: passing the same one again warm-starts the query from the
// simplex the last call left in it.
s2DistanceOutput Distance(const s2Shape& a, const s2Transform& xfA, const s2Shape& b, const s2Transform& xfB,
                          bool useRadii, s2SimplexCache* cache)
{
    s2DistanceInput input;
    input.proxyA.Set(&a, 0);
    input.proxyB.Set(&b, 0);
    input.transformA = xfA;
    input.transformB = xfB;
    input.useRadii = useRadii;
    s2DistanceOutput output;
    s2Distance(&output, cache, input);
    return output;
}

// Uses a new cache for each call, so no result depends on an earlier query.
s2DistanceOutput Distance(const s2Shape& a, const s2Transform& xfA, const s2Shape& b, const s2Transform& xfB,
                          bool useRadii)
{
    s2SimplexCache cache;
    return Distance(a, xfA, b, xfB, useRadii, &cache);
}

TEST(s2DistanceProxy, TakesEachKindsVertices)
{
    s2DistanceProxy proxy;
    const s2CircleShape circle = Circle(s2Vec2(1.0f, 2.0f), 0.5f);
    proxy.Set(&circle, 0);
    EXPECT_EQ(proxy.m_count, 1);
    EXPECT_EQ(proxy.m_radius, 0.5f);
    ExpectVec(proxy.GetVertex(0), 1.0f, 2.0f);

    const s2CapsuleShape capsule = Capsule(s2Vec2(1.0f, 0.0f), s2Vec2(3.0f, 0.0f), 0.25f);
    proxy.Set(&capsule, 0);
    EXPECT_EQ(proxy.m_count, 2);
    EXPECT_EQ(proxy.m_radius, 0.25f);
    ExpectVec(proxy.GetVertex(1), 3.0f, 0.0f);

    s2ChainShape chain;
    MakeChain(&chain, {{0.0f, 0.0f}, {1.0f, 0.0f}, {2.0f, 1.0f}}, 0.01f);
    // Child 1 of a chain is the edge from vertex 1 to vertex 2, here (1, 0) to (2, 1).
    proxy.Set(&chain, 1);
    EXPECT_EQ(proxy.m_count, 2);
    ExpectVec(proxy.GetVertex(0), 1.0f, 0.0f);
    ExpectVec(proxy.GetVertex(1), 2.0f, 1.0f);
    // A copy reads its own buffer.
    const s2DistanceProxy copy = proxy;
    // For an edge the vertex pointer aims into the proxy itself. A plain member-wise copy would go
    // on pointing into the source, which the next Set overwrites.
    EXPECT_EQ(copy.m_vertices, copy.m_buffer);
    ExpectVec(copy.GetVertex(1), 2.0f, 1.0f);

    const s2PolygonShape box = Box();
    proxy.Set(&box, 0);
    EXPECT_EQ(proxy.m_count, 4);
    // A polygon's vertices are referenced and not copied, so the shape has to outlive the proxy.
    EXPECT_EQ(proxy.m_vertices, box.m_vertices);
    EXPECT_EQ(proxy.m_radius, 0.01f);
}

TEST(s2DistanceProxy, SupportKeepsTheFirstMaximum)
{
    const s2PolygonShape box = Box();
    s2DistanceProxy proxy;
    proxy.Set(&box, 0);
    // The hull runs (1, -1), (1, 1), (-1, 1), (-1, -1): along +x and +y two
    // vertices tie.
    EXPECT_EQ(proxy.GetSupport(s2Vec2(1.0f, 0.0f)), 0);
    EXPECT_EQ(proxy.GetSupport(s2Vec2(0.0f, 1.0f)), 1);
    // No tie here: the dot products are 0, -2, 0 and 2, so the search has to get as far as the
    // last vertex.
    EXPECT_EQ(proxy.GetSupport(s2Vec2(-1.0f, -1.0f)), 3);
}

TEST(s2Distance, CirclesWithAndWithoutRadii)
{
    const s2CircleShape circle = Circle(s2Vec2(), 0.5f);
    const s2DistanceOutput withRadii = Distance(circle, At(0.0f, 0.0f), circle, At(1.5f, 0.0f), true);
    // The centres are 1.5 apart and the radii take 0.5 each, which leaves 0.5; the witness points
    // move from the centres to the rims.
    EXPECT_FLOAT_EQ(withRadii.distance, 0.5f);
    ExpectVec(withRadii.pointA, 0.5f, 0.0f);
    ExpectVec(withRadii.pointB, 1.0f, 0.0f);

    const s2DistanceOutput without = Distance(circle, At(0.0f, 0.0f), circle, At(1.5f, 0.0f), false);
    EXPECT_FLOAT_EQ(without.distance, 1.5f);
    ExpectVec(without.pointA, 0.0f, 0.0f);
    ExpectVec(without.pointB, 1.5f, 0.0f);

    // Overlapping radii: distance 0 at the midpoint.
    const s2DistanceOutput overlapping = Distance(circle, At(0.0f, 0.0f), circle, At(0.8f, 0.0f), true);
    EXPECT_EQ(overlapping.distance, 0.0f);
    ExpectVec(overlapping.pointA, 0.4f, 0.0f);
    ExpectVec(overlapping.pointB, 0.4f, 0.0f);
}

TEST(s2Distance, PolygonsAndSegments)
{
    const s2PolygonShape box = Box();
    // Corner (1, 1) to the other box's face at x = 3.
    const s2DistanceOutput boxes = Distance(box, At(0.0f, 0.0f), box, At(4.0f, 1.5f), false);
    EXPECT_FLOAT_EQ(boxes.distance, 2.0f);
    // The second box spans y from 0.5 to 2.5, so the two faces run side by side for y from 0.5 to
    // 1. Every y in that stretch is equally close, and x alone is determined.
    EXPECT_FLOAT_EQ(boxes.pointA.x, 1.0f);
    EXPECT_FLOAT_EQ(boxes.pointB.x, 3.0f);

    // A turned box reaches sqrt(2) towards the capsule's segment at y = 3.
    const s2CapsuleShape capsule = Capsule(s2Vec2(-5.0f, 3.0f), s2Vec2(5.0f, 3.0f), 0.5f);
    const s2DistanceOutput turned = Distance(box, At(0.0f, 0.0f, 0.7853982f), capsule, Identity(), true);
    // With useRadii set, the box's 0.01 skin and the capsule's 0.5 both come off the gap between
    // the cores, and pointB drops from y = 3 to 2.5.
    EXPECT_NEAR(turned.distance, 3.0f - 1.4142135f - 0.01f - 0.5f, 1e-5f);
    EXPECT_NEAR(turned.pointB.y, 2.5f, 1e-5f);
}

TEST(s2Distance, APointInsideAPolygonEndsWithThreeVertices)
{
    const s2PolygonShape box = Box();
    const s2CircleShape point = Circle(s2Vec2(), 0.0f);
    s2SimplexCache cache;
    const s2DistanceOutput output = Distance(box, Identity(), point, At(0.2f, 0.3f), false, &cache);
    EXPECT_EQ(output.distance, 0.0f);
    // The three cached vertices are the triangle that encloses the point; one or two would mean
    // that the search ended on a corner or an edge.
    EXPECT_EQ(cache.count, 3);
}

TEST(s2Distance, AWarmStartFromOneCachedVertexKeepsItsWitness)
{
    const s2CircleShape circle = Circle(s2Vec2(), 0.5f);
    const s2PolygonShape box = Box();
    s2SimplexCache cache;
    const s2DistanceOutput cold = Distance(box, Identity(), circle, At(3.0f, 3.0f), false, &cache);
    // The second call is a warm start from one vertex only if this holds, so the test stops here
    // otherwise. The corner (1, 1) and the centre (3, 3) differ by (2, 2), a distance of 2 *
    // sqrt(2).
    ASSERT_EQ(cache.count, 1);
    EXPECT_FLOAT_EQ(cold.distance, 2.0f * 1.4142135f);

    // The cached corner is still the closest point: the answer must not change.
    const s2DistanceOutput warm = Distance(box, Identity(), circle, At(3.0f, 3.0f), false, &cache);
    EXPECT_FLOAT_EQ(warm.distance, cold.distance);
    ExpectVec(warm.pointA, 1.0f, 1.0f);
    ExpectVec(warm.pointB, 3.0f, 3.0f);
}

TEST(s2Distance, TerminatesOnNonFiniteInput)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    const s2PolygonShape box = Box();
    s2SimplexCache cache;
    const s2DistanceOutput output = Distance(box, At(nan, 0.0f), box, At(1.0f, nan), true, &cache);
    // Comparisons with NaN are false, so a loop cannot count on its progress tests to leave. The
    // iteration count and the cache size must stay bounded all the same.
    EXPECT_LE(output.iterations, 20);
    EXPECT_LE(cache.count, 3);
}

TEST(s2TestOverlap, SkinsCount)
{
    // Both boxes carry the 0.01 skin: cores 0.019 apart overlap, 0.021 not.
    const s2PolygonShape box = Box();
    EXPECT_TRUE(s2TestOverlap(&box, 0, &box, 0, Identity(), At(2.019f, 0.0f)));
    EXPECT_FALSE(s2TestOverlap(&box, 0, &box, 0, Identity(), At(2.021f, 0.0f)));
    EXPECT_TRUE(s2TestOverlap(&box, 0, &box, 0, Identity(), At(0.5f, 0.5f)));

    const s2CircleShape circle = Circle(s2Vec2(), 0.5f);
    // The box's face with its skin is at 1.01 and the circle adds 0.5, so the limit is a centre at
    // 1.51, between the two positions tried.
    EXPECT_TRUE(s2TestOverlap(&box, 0, &circle, 0, Identity(), At(1.5f, 0.0f)));
    EXPECT_FALSE(s2TestOverlap(&box, 0, &circle, 0, Identity(), At(1.52f, 0.0f)));
}

// Start and end pose are equal, so the body has the same pose at every time of the sweep.
s2Sweep Still(const s2Vec2& at, float angle = 0.0f)
{
    s2Sweep sweep;
    sweep.c0 = sweep.c = at;
    sweep.a0 = sweep.a = angle;
    return sweep;
}

s2Sweep Moving(const s2Vec2& from, const s2Vec2& to, float a0 = 0.0f, float a = 0.0f)
{
    s2Sweep sweep;
    sweep.c0 = from;
    sweep.c = to;
    sweep.a0 = a0;
    sweep.a = a;
    return sweep;
}

// tMax is the fraction of the sweeps at which the search ends; the default covers the whole
// motion.
s2TOIOutput TimeOfImpact(const s2Shape& a, const s2Sweep& sweepA, const s2Shape& b, const s2Sweep& sweepB,
                         float tMax = 1.0f)
{
    s2TOIInput input;
    input.proxyA.Set(&a, 0);
    input.proxyB.Set(&b, 0);
    input.sweepA = sweepA;
    input.sweepB = sweepB;
    input.tMax = tMax;
    s2TOIOutput output;
    s2TimeOfImpact(&output, input);
    return output;
}

TEST(s2TimeOfImpact, OverlappedAtTheStart)
{
    const s2PolygonShape box = Box();
    // At time 0 the boxes share x from 0 to 1. That they part later does not matter.
    const s2TOIOutput output = TimeOfImpact(box, Still(s2Vec2()), box, Moving(s2Vec2(1.0f, 0.0f), s2Vec2(5.0f, 0.0f)));
    EXPECT_EQ(output.state, s2TOIOutput::e_overlapped);
    EXPECT_EQ(output.t, 0.0f);
}

TEST(s2TimeOfImpact, SeparatedThroughoutGivesTMax)
{
    const s2PolygonShape box = Box();
    const s2TOIOutput output =
        TimeOfImpact(box, Still(s2Vec2()), box, Moving(s2Vec2(5.0f, 0.0f), s2Vec2(5.0f, 10.0f)), 0.75f);
    // The second box slides along y at x = 5, so the gap of 3 between the faces never closes, and
    // the time returned is the 0.75 passed in, not 1.
    EXPECT_EQ(output.state, s2TOIOutput::e_separated);
    EXPECT_EQ(output.t, 0.75f);
}

TEST(s2TimeOfImpact, ACircleReachesAWallAtTheAnalyticTime)
{
    // A wall without skin, its face at x = 1; a circle of radius 0.5 moving
    // from x = -5 to x = 5. Contact is held at the target separation of the
    // radii less three linear slops: the centre at 1 - 0.485.
    s2PolygonShape wall = Polygon({{1.0f, -5.0f}, {2.0f, -5.0f}, {2.0f, 5.0f}, {1.0f, 5.0f}});
    // Without this the skin would add to the total radius and shift the expected contact.
    wall.m_radius = 0.0f;
    const s2CircleShape circle = Circle(s2Vec2(), 0.5f);
    const s2TOIOutput output =
        TimeOfImpact(wall, Still(s2Vec2()), circle, Moving(s2Vec2(-5.0f, 0.0f), s2Vec2(5.0f, 0.0f)));
    EXPECT_EQ(output.state, s2TOIOutput::e_touching);
    const float contactX = 1.0f - (0.5f - 3.0f * s2_linearSlop);
    // With a contact at x = 0.515 the time is 5.515 / 10 = 0.5515. The tolerance is a quarter slop
    // of distance divided by the 10 units covered per unit of time.
    EXPECT_NEAR(output.t, (contactX + 5.0f) / 10.0f, 0.25f * s2_linearSlop / 10.0f);

    // Already within the target: touching at once.
    const s2TOIOutput near =
        TimeOfImpact(wall, Still(s2Vec2()), circle, Moving(s2Vec2(0.515f, 0.0f), s2Vec2(5.0f, 0.0f)));
    EXPECT_EQ(near.state, s2TOIOutput::e_touching);
    EXPECT_EQ(near.t, 0.0f);
}

TEST(s2TimeOfImpact, WholeTurnsOfTheSweepsGiveTheSameResult)
{
    const s2PolygonShape box = Box();
    const s2CapsuleShape bar = Capsule(s2Vec2(-2.0f, 0.0f), s2Vec2(2.0f, 0.0f), 0.1f);
    const s2TOIOutput base = TimeOfImpact(box, Moving(s2Vec2(-6.0f, 0.0f), s2Vec2(2.0f, 0.5f), 0.3f, 1.8f), bar,
                                          Moving(s2Vec2(3.0f, 0.0f), s2Vec2(1.0f, 0.0f), 0.2f, -0.4f));
    // Two separated results would agree without testing anything, so a real contact is required
    // first.
    ASSERT_EQ(base.state, s2TOIOutput::e_touching);
    for (float turns : {1.0f, -1.0f, 4.0f, 25.0f})
    {
        // Both ends of a sweep shift by the same whole turns, which keeps the rotation between
        // them. The two bodies shift in opposite directions, so their angles also drift apart by
        // twice that amount.
        const float shift = 6.2831855f * turns;
        const s2TOIOutput turned =
            TimeOfImpact(box, Moving(s2Vec2(-6.0f, 0.0f), s2Vec2(2.0f, 0.5f), 0.3f + shift, 1.8f + shift), bar,
                         Moving(s2Vec2(3.0f, 0.0f), s2Vec2(1.0f, 0.0f), 0.2f - shift, -0.4f - shift));
        EXPECT_EQ(turned.state, base.state) << turns;
        // At 25 turns the angles are near 157, where neighbouring floats are about 1.5e-5 apart,
        // so the times cannot match exactly.
        EXPECT_NEAR(turned.t, base.t, 1e-4f) << turns;
    }
}

TEST(s2TimeOfImpact, TerminatesOnNonFiniteSweeps)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    const s2PolygonShape box = Box();
    for (const s2Sweep& sweep :
         {Moving(s2Vec2(nan, 0.0f), s2Vec2(5.0f, 0.0f)), Moving(s2Vec2(-5.0f, 0.0f), s2Vec2(inf, 0.0f)),
          Moving(s2Vec2(-5.0f, 0.0f), s2Vec2(5.0f, 0.0f), 0.0f, inf)})
    {
        const s2TOIOutput output = TimeOfImpact(box, Still(s2Vec2()), box, sweep);
        // Any definite state will do; e_unknown would mean that the solver returned without
        // reaching a verdict.
        EXPECT_NE(output.state, s2TOIOutput::e_unknown);
    }
}
} // namespace
