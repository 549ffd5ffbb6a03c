/*
 * Tests the box and ray queries of s2World, and the ray cast of its broad-phase tree directly.
 * Recorder callbacks store what a query reports, and their return values steer it: a bool
 * continues or stops a box query, a float ignores a hit, ends the ray or sets its new length. Box
 * queries work on the fattened bounds in the tree, while world ray casts go on to the exact
 * shapes. The order of reports depends on how the tree was built, so tests that do not pin the
 * tree's shape sort or count the results.
 */
#include "Runtime/Physics2D/Solver/s2World.h"

#include "Runtime/Physics2D/Solver/s2ChainShape.h"
#include "tests/Runtime/Physics2D/Solver/s2ShapeTestSupport.h"
#include "tests/Runtime/Physics2D/Solver/s2WorldTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <vector>

namespace
{
using s2scenes::AddBody;
using s2scenes::AddShape;
using s2scenes::MakeBox;

// Takes the lower corner, then the upper one, and does not swap them, so callers pass x0 <= x1 and
// y0 <= y1.
s2AABB Aabb(float x0, float y0, float x1, float y1)
{
    s2AABB box;
    box.lowerBound.Set(x0, y0);
    box.upperBound.Set(x1, y1);
    return box;
}

class FixtureRecorder : public s2QueryCallback
{
public:
    bool ReportFixture(s2Fixture* fixture) override
    {
        fixtures.push_back(fixture);
        // Returning false ends the query. With stopAfter = 2 the first report gives 1 < 2 and goes
        // on, the second gives 2 < 2 and stops, so two fixtures are recorded.
        return static_cast<int>(fixtures.size()) < stopAfter;
    }

    std::vector<s2Fixture*> fixtures;
    int stopAfter = 1 << 30;
};

// Keeps the proxies rather than their fixtures, which tells the children of one chain apart. It
// never stops the query.
class ProxyRecorder : public s2QueryProxyCallback
{
public:
    bool ReportFixtureProxy(s2FixtureProxy* proxy) override
    {
        proxies.push_back(proxy);
        return true;
    }

    std::vector<s2FixtureProxy*> proxies;
};

// Holds the point and normal by value, so a hit can be examined after the references given to the
// callback are gone.
struct RayHit
{
    s2Fixture* fixture;
    s2Vec2 point;
    s2Vec2 normal;
    float fraction;
};

// Records every hit and answers with what answer() makes of it.
class RayRecorder : public s2RayCastCallback
{
public:
    explicit RayRecorder(std::function<float(const RayHit&)> answerFunction) : answer(std::move(answerFunction)) {}

    float ReportFixture(s2Fixture* fixture, const s2Vec2& point, const s2Vec2& normal, float fraction) override
    {
        hits.push_back(RayHit{fixture, point, normal, fraction});
        // The hit is stored before it is answered, so hits also includes those whose answer is to
        // ignore them or to end the ray. The returned value goes straight back to the world as the
        // ray's new limit.
        return answer(hits.back());
    }

    std::function<float(const RayHit&)> answer;
    std::vector<RayHit> hits;
};

class s2WorldQueryTest : public testing::Test
{
protected:
    // Puts the position in the body and leaves the circle centred on it, so x and y are the world
    // centre.
    s2Fixture* CircleAt(float x, float y, float radius = 0.5f)
    {
        s2Body* body = AddBody(m_world.get(), s2_staticBody, s2Vec2(x, y));
        return AddShape(body, s2test::Circle(s2Vec2(), radius), 0.0f);
    }

    s2Fixture* BoxAt(float x, float y, float halfWidth = 0.5f, float halfHeight = 0.5f, float angle = 0.0f)
    {
        s2Body* body = AddBody(m_world.get(), s2_staticBody, s2Vec2(x, y), angle);
        return AddShape(body, MakeBox(halfWidth, halfHeight), 0.0f);
    }

    // Reaches past the world's query functions to the tree itself, for tests that check node
    // layout, fat bounds or the leaves a ray visits.
    const s2DynamicTree& Tree() const { return m_world->m_contactManager.m_broadPhase.m_tree; }

    std::unique_ptr<s2World> m_world = s2test::MakeWorld();
};

TEST_F(s2WorldQueryTest, LeavesComeDepthFirstChild2First)
{
    // C lands next to B: the root keeps A as child1 and gets (B, C) as
    // child2, so the query meets C, then B, then A.
    s2Fixture* a = CircleAt(0.0f, 0.0f);
    s2Fixture* b = CircleAt(10.0f, 0.0f);
    s2Fixture* c = CircleAt(11.0f, 0.0f);
    const s2DynamicTree& tree = Tree();
    const s2TreeNode& root = tree.GetNode(tree.GetRoot());
    // The expected order below holds only for this tree shape, so a change in how leaves are
    // inserted fails here first and not as a puzzling wrong order.
    ASSERT_EQ(root.child1, a->GetProxy(0)->proxyId);
    const s2TreeNode& inner = tree.GetNode(root.child2);
    ASSERT_EQ(inner.child1, b->GetProxy(0)->proxyId);
    ASSERT_EQ(inner.child2, c->GetProxy(0)->proxyId);

    FixtureRecorder recorder;
    m_world->QueryAABB(&recorder, Aabb(-5.0f, -5.0f, 20.0f, 5.0f));
    EXPECT_EQ(recorder.fixtures, (std::vector<s2Fixture*>{c, b, a}));

    ProxyRecorder proxies;
    m_world->QueryAABBProxies(&proxies, Aabb(-5.0f, -5.0f, 20.0f, 5.0f));
    ASSERT_EQ(proxies.proxies.size(), 3u);
    EXPECT_EQ(proxies.proxies[0], c->GetProxy(0));

    FixtureRecorder stopping;
    stopping.stopAfter = 2;
    m_world->QueryAABB(&stopping, Aabb(-5.0f, -5.0f, 20.0f, 5.0f));
    EXPECT_EQ(stopping.fixtures, (std::vector<s2Fixture*>{c, b}));
}

TEST_F(s2WorldQueryTest, BoxQueriesSeeFatBoxesThatOnlyTouch)
{
    // The circle's fat box reaches to 0.6; a box starting there touches it.
    s2Fixture* circle = CircleAt(0.0f, 0.0f);
    FixtureRecorder touching;
    // The circle itself ends at 0.5 and its bounds are fattened by 0.1. A box query therefore
    // reports a fixture whose shape is still 0.1 away, and a caller that needs exact overlap has
    // to test the shape itself.
    m_world->QueryAABB(&touching, Aabb(0.6f, 0.0f, 1.0f, 1.0f));
    EXPECT_EQ(touching.fixtures, std::vector<s2Fixture*>{circle});
    FixtureRecorder apart;
    m_world->QueryAABB(&apart, Aabb(0.61f, 0.0f, 1.0f, 1.0f));
    EXPECT_TRUE(apart.fixtures.empty());
}

TEST_F(s2WorldQueryTest, AChainIsReportedOncePerOverlappingChild)
{
    s2Body* ground = AddBody(m_world.get(), s2_staticBody, s2Vec2());
    s2ChainShape chain;
    // A zig-zag: children 0 to 2 span x 0 to 2, 2 to 4 and 4 to 6.
    s2test::MakeChain(&chain, {{0.0f, 0.0f}, {2.0f, 1.0f}, {4.0f, 0.0f}, {6.0f, 1.0f}},
                      s2_solverSettings.polygonRadius);
    s2Fixture* fixture = AddShape(ground, chain, 0.0f);

    // Children 0 and 1 overlap the box, child 2 does not.
    FixtureRecorder fixtures;
    m_world->QueryAABB(&fixtures, Aabb(1.0f, -1.0f, 3.0f, 1.0f));
    // The fixture appears twice because QueryAABB reports once per proxy and does not merge the
    // children of one fixture.
    EXPECT_EQ(fixtures.fixtures, (std::vector<s2Fixture*>{fixture, fixture}));

    ProxyRecorder proxies;
    m_world->QueryAABBProxies(&proxies, Aabb(1.0f, -1.0f, 3.0f, 1.0f));
    std::vector<int32_t> children;
    for (const s2FixtureProxy* proxy : proxies.proxies)
    {
        EXPECT_EQ(proxy->fixture, fixture);
        children.push_back(proxy->childIndex);
    }
    // The order of the two children depends on the tree, so only the set is compared.
    std::sort(children.begin(), children.end());
    EXPECT_EQ(children, (std::vector<int32_t>{0, 1}));

    // A ray along y = 0.5 crosses every child once, each reported apart.
    RayRecorder rays([](const RayHit&) { return -1.0f; });
    m_world->RayCast(&rays, s2Vec2(-1.0f, 0.5f), s2Vec2(7.0f, 0.5f));
    std::vector<float> crossings;
    for (const RayHit& hit : rays.hits)
    {
        EXPECT_EQ(hit.fixture, fixture);
        crossings.push_back(hit.point.x);
    }
    std::sort(crossings.begin(), crossings.end());
    ASSERT_EQ(crossings.size(), 3u);
    // Each segment rises or falls by 1 over a width of 2, so y = 0.5 is met at its middle: x = 1,
    // 3 and 5.
    EXPECT_NEAR(crossings[0], 1.0f, 1e-5f);
    EXPECT_NEAR(crossings[1], 3.0f, 1e-5f);
    EXPECT_NEAR(crossings[2], 5.0f, 1e-5f);
}

TEST_F(s2WorldQueryTest, RayCallbackContract)
{
    // Three boxes along the x axis, faces at 1.5, 3.5 and 5.5.
    const s2Fixture* boxes[3] = {BoxAt(2.0f, 0.0f), BoxAt(4.0f, 0.0f), BoxAt(6.0f, 0.0f)};
    struct Case
    {
        const char* name;
        std::function<float(const RayHit&)> answer;
        // Bounds instead of one count, because the number of hits under clipping depends on the
        // visiting order: one if the nearest box comes first, three if they come from far to near.
        size_t minHits;
        size_t maxHits;
    };
    const Case cases[] = {
        {"negative ignores", [](const RayHit&) { return -1.0f; }, 3, 3},
        {"one keeps the full length", [](const RayHit&) { return 1.0f; }, 3, 3},
        {"zero ends", [](const RayHit&) { return 0.0f; }, 1, 1},
        {"the fraction clips", [](const RayHit& hit) { return hit.fraction; }, 1, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RayRecorder recorder(c.answer);
        m_world->RayCast(&recorder, s2Vec2(0.0f, 0.0f), s2Vec2(10.0f, 0.0f));
        ASSERT_GE(recorder.hits.size(), c.minHits);
        ASSERT_LE(recorder.hits.size(), c.maxHits);
        for (const RayHit& hit : recorder.hits)
        {
            // The ray runs towards +x and enters each box through its left face.
            EXPECT_EQ(hit.normal, s2Vec2(-1.0f, 0.0f));
            // The fraction is measured over the whole ray from p1 to p2, even after earlier hits
            // have clipped it. With a start at 0 and a length of 10, a fraction of 0.35 is x =
            // 3.5.
            EXPECT_FLOAT_EQ(hit.point.x, 10.0f * hit.fraction);
        }
    }

    // Clipping by the fraction: every hit is closer than the one before and
    // the last is the nearest box.
    RayRecorder clipping([](const RayHit& hit) { return hit.fraction; });
    m_world->RayCast(&clipping, s2Vec2(0.0f, 0.0f), s2Vec2(10.0f, 0.0f));
    for (size_t i = 1; i < clipping.hits.size(); ++i)
        EXPECT_LT(clipping.hits[i].fraction, clipping.hits[i - 1].fraction);
    EXPECT_EQ(clipping.hits.back().fixture, boxes[0]);
    // The near face of the first box is at 1.5 on a ray of length 10, hence 0.15.
    EXPECT_FLOAT_EQ(clipping.hits.back().fraction, 0.15f);
}

TEST_F(s2WorldQueryTest, TheNearestHitHasTheExactFractionAndNormal)
{
    struct Case
    {
        const char* name;
        s2Vec2 position;
        float angle;
        s2Vec2 halfExtents;
        s2Vec2 p1;
        s2Vec2 p2;
        float fraction;
        s2Vec2 point;
    };
    // The fractions are the drop to the top face over the ray's length: (10 - 1.5) / 20 = 0.425
    // and (5 - 0.25) / 10 = 0.475.
    const Case cases[] = {
        // Straight down onto a box whose top face is at y = 1.5.
        {"box", {3.0f, 1.0f}, 0.0f, {0.5f, 0.5f}, {3.2f, 10.0f}, {3.2f, -10.0f}, 0.425f, {3.2f, 1.5f}},
        // A body turned a quarter: its local x half extent 0.25 becomes the
        // height, so the top face is at y = 0.25.
        {"rotated body", {0.0f, 0.0f}, 0.5f * s2_pi, {0.25f, 2.0f}, {0.5f, 5.0f}, {0.5f, -5.0f}, 0.475f, {0.5f, 0.25f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A world of its own for each case keeps the boxes of one case out of the next.
        auto world = s2test::MakeWorld();
        s2Body* target = AddBody(world.get(), s2_staticBody, c.position, c.angle);
        s2Fixture* fixture = AddShape(target, MakeBox(c.halfExtents.x, c.halfExtents.y), 0.0f);
        // A farther box under the first.
        s2Body* below = AddBody(world.get(), s2_staticBody, c.position - s2Vec2(0.0f, 3.0f));
        AddShape(below, MakeBox(2.0f, 0.5f), 0.0f);

        RayRecorder recorder([](const RayHit& hit) { return hit.fraction; });
        world->RayCast(&recorder, c.p1, c.p2);
        ASSERT_FALSE(recorder.hits.empty());
        const RayHit& nearest = recorder.hits.back();
        EXPECT_EQ(nearest.fixture, fixture);
        EXPECT_FLOAT_EQ(nearest.fraction, c.fraction);
        // The quarter turn leaves a rounding error in the rotated normal, so its zero component is
        // compared with a tolerance.
        EXPECT_NEAR(nearest.normal.x, 0.0f, 1e-6f);
        EXPECT_FLOAT_EQ(nearest.normal.y, 1.0f);
        EXPECT_FLOAT_EQ(nearest.point.x, c.point.x);
        EXPECT_FLOAT_EQ(nearest.point.y, c.point.y);
    }
}

// Counts the tree leaves a ray visits.
struct LeafVisits
{
    // There is no base class here: the tree's RayCast accepts any visitor with a member of this
    // name and signature.
    float RayCastCallback(const s2RayCastInput& input, int32_t proxyId)
    {
        leaves.push_back(proxyId);
        // Returning the current limit neither shortens nor stretches the segment, so the visits
        // depend on the bounds alone.
        return input.maxFraction;
    }

    std::vector<int32_t> leaves;
};

// Answers each leaf with the next of its answers, the last one repeated.
struct ScriptedLeaves
{
    float RayCastCallback(const s2RayCastInput& input, int32_t proxyId)
    {
        leaves.push_back(proxyId);
        maxFractions.push_back(input.maxFraction);
        // The leaf was pushed first, so its count is at least 1. With two answers, calls 1, 2 and
        // 3 use indices 0, 1 and 1. answers must not be empty, or the subtraction would wrap below
        // zero.
        const size_t next = std::min(leaves.size(), answers.size()) - 1;
        return answers[next];
    }

    std::vector<float> answers;
    std::vector<int32_t> leaves;
    std::vector<float> maxFractions;
};

// The tree of the depth-first case, cast from x = 12 to x = -2: C and B lie
// near the start, A far. Clipping at x = 9 after C leaves B in reach and A
// out; a later answer of 1 stretches the segment to its full length again.
TEST_F(s2WorldQueryTest, ARayIsClippedAndStretchedByEachAnswer)
{
    const int32_t a = CircleAt(0.0f, 0.0f)->GetProxy(0)->proxyId;
    const int32_t b = CircleAt(10.0f, 0.0f)->GetProxy(0)->proxyId;
    const int32_t c = CircleAt(11.0f, 0.0f)->GetProxy(0)->proxyId;
    // From x = 12 to x = 9 is 3 of the ray's 14 units, a fraction of about 0.214. B's fat box
    // starts at x = 10.6, fraction 0.1, and A's at x = 0.6, fraction about 0.81.
    const float toNine = 3.0f / 14.0f;
    struct Case
    {
        const char* name;
        std::vector<float> answers;
        std::vector<int32_t> leaves;
    };
    const Case cases[] = {
        {"clipped", {toNine, -1.0f}, {c, b}},
        {"clipped, then stretched", {toNine, 1.0f}, {c, b, a}},
    };
    for (const Case& testCase : cases)
    {
        SCOPED_TRACE(testCase.name);
        s2RayCastInput input;
        input.p1.Set(12.0f, 0.0f);
        input.p2.Set(-2.0f, 0.0f);
        input.maxFraction = 1.0f;
        ScriptedLeaves visits;
        visits.answers = testCase.answers;
        Tree().RayCast(&visits, input);
        EXPECT_EQ(visits.leaves, testCase.leaves);
        ASSERT_GE(visits.maxFractions.size(), 2u);
        EXPECT_EQ(visits.maxFractions[0], 1.0f);
        // Compared exactly, since the limit has to reach the next leaf as the very value the
        // callback returned.
        EXPECT_EQ(visits.maxFractions[1], toNine);
    }
}

TEST_F(s2WorldQueryTest, AZeroLengthRayVisitsTheBoxesHoldingThePoint)
{
    s2Fixture* holding = BoxAt(0.0f, 0.0f, 1.0f, 1.0f);
    s2Fixture* alsoHolding = CircleAt(0.5f, 0.5f, 0.5f);
    BoxAt(5.0f, 0.0f);
    CircleAt(0.0f, 5.0f);

    s2RayCastInput input;
    input.p1.Set(0.3f, 0.4f);
    // Equal end points give the segment no direction, so just the bounds that contain the point
    // can match. (0.3, 0.4) lies inside the first box and about 0.22 from the centre of the circle
    // at (0.5, 0.5).
    input.p2 = input.p1;
    input.maxFraction = 1.0f;
    LeafVisits visits;
    Tree().RayCast(&visits, input);
    std::sort(visits.leaves.begin(), visits.leaves.end());
    std::vector<int32_t> expected = {holding->GetProxy(0)->proxyId, alsoHolding->GetProxy(0)->proxyId};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(visits.leaves, expected);

    // The shapes decide: neither counts a point as a hit.
    RayRecorder recorder([](const RayHit&) { return -1.0f; });
    m_world->RayCast(&recorder, input.p1, input.p2);
    EXPECT_TRUE(recorder.hits.empty());
}

TEST_F(s2WorldQueryTest, ManyProxiesAreReportedExactlyOnce)
{
    s2scenes::BuildContainer(m_world.get(), 3000, 60.0f, 60.0f);
    std::vector<const s2FixtureProxy*> all;
    for (s2Body* body = m_world->GetBodyList(); body != nullptr; body = body->GetNext())
    {
        for (s2Fixture* f = body->GetFixtureList(); f != nullptr; f = f->GetNext())
        {
            for (int32_t i = 0; i < f->GetProxyCount(); ++i)
                all.push_back(f->GetProxy(i));
        }
    }
    // Three more than the 3000 passed to BuildContainer. The exact count guards the comparison
    // below, which would also succeed on an empty world.
    ASSERT_EQ(all.size(), 3003u);

    // The fixed seed repeats the same engine output on each run. The distributions may differ
    // between standard libraries, which does no harm because the expected result is worked out
    // from the box actually drawn.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-35.0f, 95.0f);
    std::uniform_real_distribution<float> size(0.0f, 40.0f);
    for (int query = 0; query < 20; ++query)
    {
        const float x = coordinate(random) - 30.0f;
        const float y = coordinate(random);
        // The sizes are never negative, so the corners stay in order.
        const s2AABB box = Aabb(x, y, x + size(random), y + size(random));
        std::map<const s2FixtureProxy*, int> expected;
        for (const s2FixtureProxy* proxy : all)
        {
            // Brute force over every proxy with the same fat bounds that the tree uses. Comparing
            // with the exact shape bounds instead would miss proxies that the query rightly
            // reports.
            if (s2TestOverlap(Tree().GetFatAABB(proxy->proxyId), box))
                expected[proxy] = 1;
        }
        ProxyRecorder recorder;
        m_world->QueryAABBProxies(&recorder, box);
        // Counts reports per proxy, so a duplicate shows up as 2 against 1 and a missed proxy as
        // an absent key.
        std::map<const s2FixtureProxy*, int> seen;
        for (const s2FixtureProxy* proxy : recorder.proxies)
            ++seen[proxy];
        EXPECT_EQ(seen, expected) << "query " << query;
    }
}

TEST_F(s2WorldQueryTest, AnEmptyWorldReportsNothing)
{
    FixtureRecorder fixtures;
    m_world->QueryAABB(&fixtures, Aabb(-100.0f, -100.0f, 100.0f, 100.0f));
    RayRecorder rays([](const RayHit&) { return -1.0f; });
    m_world->RayCast(&rays, s2Vec2(-100.0f, 0.0f), s2Vec2(100.0f, 0.0f));
    EXPECT_TRUE(fixtures.fixtures.empty());
    EXPECT_TRUE(rays.hits.empty());
}
// Bad coordinates from a caller or a body flung to NaN: the queries finish
// and report no hits.
TEST_F(s2WorldQueryTest, NonFiniteRaysAndBodiesHitNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // One shape of each kind stands in a row along the x axis: box, circle, edge, capsule, chain
    // and rounded box. Each has its own ray test, so each has to cope with the bad values.
    BoxAt(2.0f, 0.0f);
    CircleAt(4.0f, 0.0f);
    s2Body* ground = AddBody(m_world.get(), s2_staticBody, s2Vec2());
    AddShape(ground, s2test::Edge(s2Vec2(5.0f, -1.0f), s2Vec2(5.0f, 1.0f)), 0.0f);
    AddShape(ground, s2test::Capsule(s2Vec2(6.0f, -1.0f), s2Vec2(6.0f, 1.0f), 0.25f), 0.0f);
    s2ChainShape chain;
    s2test::MakeChain(&chain, {{7.0f, -1.0f}, {7.0f, 1.0f}}, s2_solverSettings.polygonRadius);
    AddShape(ground, chain, 0.0f);
    s2PolygonShape rounded = MakeBox(0.5f, 0.5f, s2Vec2(9.0f, 0.0f));
    // A radius set after the box is built, so that the ray also meets a polygon with a radius of
    // 0.1.
    rounded.m_radius = 0.1f;
    AddShape(ground, rounded, 0.0f);

    const s2Vec2 starts[] = {{nan, 0.0f}, {-inf, 0.0f}, {0.0f, nan}};
    for (const s2Vec2& start : starts)
    {
        RayRecorder recorder([](const RayHit&) { return -1.0f; });
        m_world->RayCast(&recorder, start, s2Vec2(20.0f, 0.0f));
        // The bad point also serves as the end of the ray, since it spoils the direction as well
        // as the origin. Comparisons with NaN are false, so a test that rejects misses by
        // comparing can let such a ray through.
        m_world->RayCast(&recorder, s2Vec2(-1.0f, 0.0f), start);
        EXPECT_TRUE(recorder.hits.empty());
    }

    // A body moved to NaN keeps proxies the tree can hold, and the finite
    // ray still finds the others.
    s2Body* lost = AddBody(m_world.get(), s2_dynamicBody, s2Vec2(3.0f, 0.0f));
    AddShape(lost, MakeBox(0.5f, 0.5f));
    // At x = 3 the box stood in the path of the ray, so a stale position would show up as an extra
    // hit on it.
    lost->SetTransform(s2Vec2(nan, nan), 0.0f);
    RayRecorder recorder([](const RayHit&) { return -1.0f; });
    m_world->RayCast(&recorder, s2Vec2(-1.0f, 0.0f), s2Vec2(20.0f, 0.0f));
    for (const RayHit& hit : recorder.hits)
        EXPECT_NE(hit.fixture->GetBody(), lost);
    // The six finite shapes, each hit once because the answer of -1 never shortens the ray. A
    // smaller count would mean that the lost body hid a neighbour in the tree.
    EXPECT_EQ(recorder.hits.size(), 6u);
}
} // namespace
