#include "Runtime/Physics2D/Solver/s2Manifold.h"

#include "tests/Runtime/Physics2D/Solver/s2ShapeTestSupport.h"
#include "tests/TestSupport/s2Scenes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using s2scenes::MakeBox;
using s2test::At;
using s2test::Circle;
using s2test::Identity;

constexpr float kManifoldTolerance = 1e-5f;

// A manifold full of leftovers, so a routine that forgets to empty it shows.
s2Manifold Stale()
{
    s2Manifold manifold{};
    manifold.pointCount = 2;
    manifold.type = s2Manifold::e_faceB;
    return manifold;
}

void ExpectNear(const s2Vec2& actual, const s2Vec2& expected, float tolerance = kManifoldTolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

s2ContactID Id(int indexA, int indexB, int typeA, int typeB)
{
    s2ContactID id;
    id.cf.indexA = static_cast<uint8_t>(indexA);
    id.cf.indexB = static_cast<uint8_t>(indexB);
    id.cf.typeA = static_cast<uint8_t>(typeA);
    id.cf.typeB = static_cast<uint8_t>(typeB);
    return id;
}

s2PolygonShape Segment(const s2Vec2& a, const s2Vec2& b, float radius)
{
    s2PolygonShape segment;
    segment.SetAsSegment(a, b);
    segment.m_radius = radius;
    return segment;
}

// A capsule of radius 0.5 around (-1, 0) to (1, 0), as the contacts pass it.
s2PolygonShape UnitCapsule()
{
    return Segment(s2Vec2(-1.0f, 0.0f), s2Vec2(1.0f, 0.0f), 0.5f);
}

TEST(s2ContactID, TheKeyIsTheFourFeatureBytes)
{
    s2ContactID id = Id(1, 2, s2ContactFeature::e_face, s2ContactFeature::e_vertex);
    s2ContactID same = Id(1, 2, s2ContactFeature::e_face, s2ContactFeature::e_vertex);
    s2ContactID other = Id(2, 1, s2ContactFeature::e_face, s2ContactFeature::e_vertex);
    EXPECT_EQ(id.GetKey(), same.GetKey());
    EXPECT_NE(id.GetKey(), other.GetKey());

    s2ContactID copy;
    copy.SetKey(id.GetKey());
    EXPECT_EQ(copy.cf.indexA, 1);
    EXPECT_EQ(copy.cf.indexB, 2);
    EXPECT_EQ(copy.cf.typeA, s2ContactFeature::e_face);
    EXPECT_EQ(copy.cf.typeB, s2ContactFeature::e_vertex);
}

TEST(s2ClipSegmentToLine, KeepsTheInnerSideAndNamesTheCut)
{
    s2ClipVertex in[2];
    in[0].v.Set(-1.0f, 0.0f);
    in[0].id = Id(0, 5, s2ContactFeature::e_face, s2ContactFeature::e_vertex);
    in[1].v.Set(3.0f, 0.0f);
    in[1].id = Id(0, 6, s2ContactFeature::e_face, s2ContactFeature::e_vertex);

    s2ClipVertex out[2];
    // Keep x <= 1.
    ASSERT_EQ(s2ClipSegmentToLine(out, in, s2Vec2(1.0f, 0.0f), 1.0f, 7), 2);
    EXPECT_EQ(out[0].v, in[0].v);
    EXPECT_EQ(out[0].id.GetKey(), in[0].id.GetKey());
    EXPECT_EQ(out[1].v, s2Vec2(1.0f, 0.0f));
    EXPECT_EQ(out[1].id.GetKey(), Id(7, 5, s2ContactFeature::e_vertex, s2ContactFeature::e_face).GetKey());

    // Both beyond the line.
    EXPECT_EQ(s2ClipSegmentToLine(out, in, s2Vec2(1.0f, 0.0f), -2.0f, 7), 0);
    // Both inside.
    EXPECT_EQ(s2ClipSegmentToLine(out, in, s2Vec2(1.0f, 0.0f), 4.0f, 7), 2);
    EXPECT_EQ(out[1].id.GetKey(), in[1].id.GetKey());
}

TEST(s2CollideCircles, TouchUpToTheSumOfTheRadii)
{
    struct Case
    {
        float x;
        bool touching;
    };
    // r = 0.5 + 1 = 1.5; 1.5 squared is exact.
    const Case cases[] = {{1.5f, true}, {1.4f, true}, {1.5001f, false}, {0.0f, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.x);
        const s2CircleShape a = Circle(s2Vec2(), 0.5f);
        const s2CircleShape b = Circle(s2Vec2(), 1.0f);
        s2Manifold manifold = Stale();
        s2CollideCircles(&manifold, &a, Identity(), &b, At(c.x, 0.0f));
        EXPECT_EQ(manifold.pointCount, c.touching ? 1 : 0);
    }
}

TEST(s2CollideCircles, KeepsBothCentresInTheirOwnFrames)
{
    const s2CircleShape a = Circle(s2Vec2(0.25f, 0.5f), 1.0f);
    const s2CircleShape b = Circle(s2Vec2(-0.5f, 0.0f), 1.0f);
    s2Manifold manifold = Stale();
    s2CollideCircles(&manifold, &a, At(1.0f, 2.0f, 0.3f), &b, At(2.0f, 2.5f, -1.0f));
    ASSERT_EQ(manifold.pointCount, 1);
    EXPECT_EQ(manifold.type, s2Manifold::e_circles);
    EXPECT_EQ(manifold.localPoint, a.m_p);
    EXPECT_EQ(manifold.localNormal, s2Vec2());
    EXPECT_EQ(manifold.points[0].localPoint, b.m_p);
    EXPECT_EQ(manifold.points[0].id.GetKey(), 0u);
}

TEST(s2CollidePolygonAndCircle, RegionsOfTheCentre)
{
    struct Case
    {
        const char* name;
        s2Vec2 center;
        float radius;
        bool touching;
        s2Vec2 localNormal;
        s2Vec2 localPoint;
    };
    // The 2 × 2 box with its contact offset 0.01; r = 0.61 for radius 0.6.
    const Case cases[] = {
        // The centre inside: the face of greatest separation (the top, -0.5)
        // with its centre.
        {"inside", {0.2f, 0.5f}, 0.6f, true, {0.0f, 1.0f}, {0.0f, 1.0f}},
        {"face", {0.3f, 1.5f}, 0.6f, true, {0.0f, 1.0f}, {0.0f, 1.0f}},
        {"face, too far", {0.3f, 1.7f}, 0.6f, false, {}, {}},
        {"corner after the face", {1.3f, 1.4f}, 0.6f, true, {0.6f, 0.8f}, {1.0f, 1.0f}},
        {"corner before the face", {-1.3f, 1.4f}, 0.6f, true, {-0.6f, 0.8f}, {-1.0f, 1.0f}},
        {"corner, too far", {1.4f, 1.5f}, 0.6f, false, {}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const s2PolygonShape box = s2test::Box();
        // Placed by the transforms only, so the local results stay local.
        const s2Transform xfA = At(5.0f, -3.0f, 0.7f);
        const s2CircleShape circle = Circle(s2Vec2(0.5f, 0.0f), c.radius);
        const s2Vec2 world = s2Mul(xfA, c.center);
        s2Transform xfB = At(0.0f, 0.0f, 0.0f);
        xfB.p = world - circle.m_p;

        s2Manifold manifold = Stale();
        s2CollidePolygonAndCircle(&manifold, &box, xfA, &circle, xfB);
        ASSERT_EQ(manifold.pointCount, c.touching ? 1 : 0);
        if (!c.touching)
            continue;
        EXPECT_EQ(manifold.type, s2Manifold::e_faceA);
        ExpectNear(manifold.localNormal, c.localNormal);
        ExpectNear(manifold.localPoint, c.localPoint);
        EXPECT_EQ(manifold.points[0].localPoint, circle.m_p);
        EXPECT_EQ(manifold.points[0].id.GetKey(), 0u);
    }
}

TEST(s2CollideEdgeAndCircle, RegionsAndGhostVertices)
{
    struct Case
    {
        const char* name;
        s2Vec2 center;
        bool hasVertex0;
        s2Vec2 vertex0;
        bool hasVertex3;
        s2Vec2 vertex3;
        bool touching;
        s2Manifold::Type type;
        s2Vec2 localPoint;
        s2Vec2 localNormal;
        s2ContactID id;
    };
    const uint8_t vertex = s2ContactFeature::e_vertex;
    const uint8_t face = s2ContactFeature::e_face;
    // The edge (0, 0) to (2, 0) with its contact offset; circle radius 0.6.
    const Case cases[] = {
        {"region A",
         {-0.3f, 0.4f},
         false,
         {},
         false,
         {},
         true,
         s2Manifold::e_circles,
         {0, 0},
         {},
         Id(0, 0, vertex, vertex)},
        {"region A, in the previous edge's region",
         {-0.3f, 0.4f},
         true,
         {-2.0f, 0.0f},
         false,
         {},
         false,
         s2Manifold::e_circles,
         {},
         {},
         {}},
        {"region A, previous edge rising to A",
         {-0.3f, 0.4f},
         true,
         {-1.0f, -2.0f},
         false,
         {},
         true,
         s2Manifold::e_circles,
         {0, 0},
         {},
         Id(0, 0, vertex, vertex)},
        {"region B",
         {2.3f, 0.4f},
         false,
         {},
         false,
         {},
         true,
         s2Manifold::e_circles,
         {2, 0},
         {},
         Id(1, 0, vertex, vertex)},
        {"region B, in the next edge's region",
         {2.3f, 0.4f},
         false,
         {},
         true,
         {4.0f, 0.0f},
         false,
         s2Manifold::e_circles,
         {},
         {},
         {}},
        {"face above",
         {1.0f, 0.5f},
         true,
         {-2.0f, 0.0f},
         true,
         {4.0f, 0.0f},
         true,
         s2Manifold::e_faceA,
         {0, 0},
         {0, 1},
         Id(0, 0, face, vertex)},
        {"face below",
         {1.0f, -0.5f},
         false,
         {},
         false,
         {},
         true,
         s2Manifold::e_faceA,
         {0, 0},
         {0, -1},
         Id(0, 0, face, vertex)},
        {"face, too far", {1.0f, 0.7f}, false, {}, false, {}, false, s2Manifold::e_faceA, {}, {}, {}},
        {"region A, too far", {-0.4f, 0.5f}, false, {}, false, {}, false, s2Manifold::e_circles, {}, {}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        s2EdgeShape edge = s2test::Edge(s2Vec2(0.0f, 0.0f), s2Vec2(2.0f, 0.0f));
        edge.m_hasVertex0 = c.hasVertex0;
        edge.m_vertex0 = c.vertex0;
        edge.m_hasVertex3 = c.hasVertex3;
        edge.m_vertex3 = c.vertex3;
        const s2CircleShape circle = Circle(s2Vec2(), 0.6f);

        const s2Transform xfA = At(-4.0f, 1.0f, 2.0f);
        s2Manifold manifold = Stale();
        s2CollideEdgeAndCircle(&manifold, &edge, xfA, &circle, s2Transform(s2Mul(xfA, c.center), s2Rot()));
        ASSERT_EQ(manifold.pointCount, c.touching ? 1 : 0);
        if (!c.touching)
            continue;
        EXPECT_EQ(manifold.type, c.type);
        EXPECT_EQ(manifold.localPoint, c.localPoint);
        ExpectNear(manifold.localNormal, c.localNormal);
        EXPECT_EQ(manifold.points[0].localPoint, circle.m_p);
        EXPECT_EQ(manifold.points[0].id.GetKey(), c.id.GetKey());
    }
}

// A box turned by 0.7 radians whose lowest corner hangs 0.3 below the edge's
// line just before the edge's start (0, 0), so that its lower-right face
// overlaps the start only a little. On its own the edge pushes the box away
// along that face's normal; a neighbour before the start decides whether that
// normal is admissible.
TEST(s2CollideEdgeAndPolygon, NeighboursLimitThePolygonNormals)
{
    struct Case
    {
        const char* name;
        bool hasVertex0;
        s2Vec2 vertex0;
        s2Manifold::Type type;
        s2Vec2 localNormal;
    };
    const Case cases[] = {
        // The box's bottom face (in its own frame).
        {"no neighbour", false, {}, s2Manifold::e_faceB, {0.0f, -1.0f}},
        // Rising to the start: the corner is convex seen from the box, whose
        // face normal stays admissible.
        {"concave neighbour", true, {-1.0f, -1.0f}, s2Manifold::e_faceB, {0.0f, -1.0f}},
        // Falling to the start: a valley, in which only the edge's normal may
        // separate.
        {"convex neighbour", true, {-2.0f, 1.0f}, s2Manifold::e_faceA, {0.0f, 1.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        s2EdgeShape edge = s2test::Edge(s2Vec2(0.0f, 0.0f), s2Vec2(2.0f, 0.0f));
        edge.m_hasVertex0 = c.hasVertex0;
        edge.m_vertex0 = c.vertex0;
        const s2PolygonShape box = MakeBox(0.5f, 0.5f);
        const s2Transform xfB = At(-0.2f, 0.4f, 0.7f);

        s2Manifold manifold = Stale();
        s2CollideEdgeAndPolygon(&manifold, &edge, Identity(), &box, xfB);
        ASSERT_GT(manifold.pointCount, 0);
        EXPECT_EQ(manifold.type, c.type);
        ExpectNear(manifold.localNormal, c.localNormal);
        if (manifold.type != s2Manifold::e_faceB)
            continue;
        // Seen from the box: its reference face against the edge's points.
        int32_t face = -1;
        for (int32_t i = 0; i < box.m_count; ++i)
        {
            if (s2DistanceSquared(box.m_normals[i], c.localNormal) < 1e-8f)
                face = i;
        }
        ASSERT_GE(face, 0);
        EXPECT_EQ(manifold.localPoint, box.m_vertices[face]);
        for (int32_t i = 0; i < manifold.pointCount; ++i)
        {
            EXPECT_EQ(manifold.points[i].id.cf.indexA, face);
            EXPECT_EQ(manifold.points[i].id.cf.typeA, s2ContactFeature::e_face);
            EXPECT_EQ(manifold.points[i].id.cf.typeB, s2ContactFeature::e_vertex);
        }
    }
}

// The scene above under its four mirror images, with a second neighbour far
// beyond the other end that changes nothing. Mirroring across the edge puts
// the box on the edge's other side, and mirroring along it makes the near
// neighbour the next one instead of the previous one, so every row of the
// neighbour table is met from both sides; each must give the mirror image of
// the plain scene's answer.
TEST(s2CollideEdgeAndPolygon, MirrorImagesOfTheNeighbourCasesAgree)
{
    struct Neighbour
    {
        const char* name;
        bool present;
        s2Vec2 vertex;
    };
    struct Near
    {
        Neighbour neighbour;
        s2Manifold::Type type;
        // The unmirrored scene's normal: the box's frame for e_faceB, the
        // edge's for e_faceA.
        s2Vec2 localNormal;
    };
    const Near nearCases[] = {
        {{"no near neighbour", false, {}}, s2Manifold::e_faceB, {0.0f, -1.0f}},
        {{"concave near neighbour", true, {-1.0f, -1.0f}}, s2Manifold::e_faceB, {0.0f, -1.0f}},
        {{"convex near neighbour", true, {-2.0f, 1.0f}}, s2Manifold::e_faceA, {0.0f, 1.0f}},
    };
    const Neighbour farCases[] = {
        {"no far neighbour", false, {}},
        {"far neighbour rising", true, {4.0f, 1.0f}},
        {"far neighbour falling", true, {4.0f, -1.0f}},
    };
    const float signs[] = {1.0f, -1.0f};
    for (const float sx : signs)
        for (const float sy : signs)
            for (const Near& nearCase : nearCases)
                for (const Neighbour& farCase : farCases)
                {
                    SCOPED_TRACE(::testing::Message() << "mirror x " << sx << ", mirror y " << sy << ", "
                                                      << nearCase.neighbour.name << ", " << farCase.name);
                    // Mirrors about the edge's middle (1, 0).
                    auto mirror = [sx, sy](const s2Vec2& p) { return s2Vec2(1.0f + sx * (p.x - 1.0f), sy * p.y); };

                    // Mirrored along the edge the chain runs the other way;
                    // it is reversed so the edge keeps its direction, and the
                    // neighbours trade places.
                    s2EdgeShape edge = s2test::Edge(s2Vec2(0.0f, 0.0f), s2Vec2(2.0f, 0.0f));
                    const Neighbour& before = sx > 0.0f ? nearCase.neighbour : farCase;
                    const Neighbour& after = sx > 0.0f ? farCase : nearCase.neighbour;
                    edge.m_hasVertex0 = before.present;
                    edge.m_vertex0 = mirror(before.vertex);
                    edge.m_hasVertex3 = after.present;
                    edge.m_vertex3 = mirror(after.vertex);

                    const s2PolygonShape box = MakeBox(0.5f, 0.5f);
                    const s2Vec2 center = mirror(s2Vec2(-0.2f, 0.4f));
                    // One mirror turns the other way; both are a half turn.
                    const s2Transform xfB = At(center.x, center.y, 0.7f * sx * sy);

                    s2Manifold manifold = Stale();
                    s2CollideEdgeAndPolygon(&manifold, &edge, Identity(), &box, xfB);
                    ASSERT_GT(manifold.pointCount, 0);
                    EXPECT_EQ(manifold.type, nearCase.type);
                    ExpectNear(manifold.localNormal, s2Vec2(sx * nearCase.localNormal.x, sy * nearCase.localNormal.y));
                }
}

// A box sunk 0.01 into the edge (1, 0) to (0, 0), whose left side the edge's
// end pokes into. The edge's normal separates by -0.01; the box's left face
// by minus the poke's depth. The left face becomes the axis only when it beats
// 0.98 × -0.01 + 0.001 = -0.0088, so a slightly better face does not flip the
// manifold.
TEST(s2CollideEdgeAndPolygon, APolygonFaceMustClearlyBeatTheEdgeNormal)
{
    struct Case
    {
        const char* name;
        float leftFaceSeparation;
        s2Manifold::Type type;
        s2Vec2 localNormal;
    };
    const Case cases[] = {
        {"no better than the edge", -0.012f, s2Manifold::e_faceA, {0.0f, 1.0f}},
        {"better, within the absolute margin", -0.0095f, s2Manifold::e_faceA, {0.0f, 1.0f}},
        {"better, within the relative margin", -0.0089f, s2Manifold::e_faceA, {0.0f, 1.0f}},
        {"just past the margin", -0.0087f, s2Manifold::e_faceB, {-1.0f, 0.0f}},
        {"clearly better", -0.005f, s2Manifold::e_faceB, {-1.0f, 0.0f}},
    };
    const s2EdgeShape edge = s2test::Edge(s2Vec2(1.0f, 0.0f), s2Vec2(0.0f, 0.0f));
    const s2PolygonShape box = MakeBox(0.5f, 0.5f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const float left = 1.0f + c.leftFaceSeparation;
        s2Manifold manifold = Stale();
        s2CollideEdgeAndPolygon(&manifold, &edge, Identity(), &box, At(left + 0.5f, 0.49f));
        ASSERT_GT(manifold.pointCount, 0);
        EXPECT_EQ(manifold.type, c.type);
        ExpectNear(manifold.localNormal, c.localNormal);
    }
}

TEST(s2CollideEdgeAndPolygon, ABoxRestingOnTheEdgeGetsTwoFacePoints)
{
    // The edge at (0, 0)-(4, 0), the box's bottom 0.005 into it (radii 0.01
    // each), seen from a transformed edge frame.
    const s2Transform xfA = At(1.0f, 2.0f, 0.5f);
    const s2EdgeShape edge = s2test::Edge(s2Vec2(0.0f, 0.0f), s2Vec2(4.0f, 0.0f));
    const s2PolygonShape box = MakeBox(0.5f, 0.5f);
    const s2Transform xfB(s2Mul(xfA, s2Vec2(2.0f, 0.515f)), xfA.q);

    s2Manifold manifold = Stale();
    s2CollideEdgeAndPolygon(&manifold, &edge, xfA, &box, xfB);
    ASSERT_EQ(manifold.pointCount, 2);
    EXPECT_EQ(manifold.type, s2Manifold::e_faceA);
    ExpectNear(manifold.localNormal, s2Vec2(0.0f, 1.0f));
    // The clip points are the box's bottom corners in the box's frame.
    ExpectNear(manifold.points[0].localPoint, s2Vec2(-0.5f, -0.5f), 1e-4f);
    ExpectNear(manifold.points[1].localPoint, s2Vec2(0.5f, -0.5f), 1e-4f);
    EXPECT_NE(manifold.points[0].id.GetKey(), manifold.points[1].id.GetKey());
}

// A small box turned a little on a large one: the large box's top face
// separates slightly better, but only by more than 0.0005 does it become the
// reference face.
TEST(s2CollidePolygons, TheReferenceFaceNeedsAClearMargin)
{
    struct Case
    {
        float angle;
        s2Manifold::Type type;
    };
    // The gain of B's face over A's is about 9.5 times the angle.
    const Case cases[] = {{0.0f, s2Manifold::e_faceA}, {3e-5f, s2Manifold::e_faceA}, {1e-4f, s2Manifold::e_faceB}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.angle);
        const s2PolygonShape small = MakeBox(0.5f, 0.5f);
        const s2PolygonShape large = MakeBox(10.0f, 10.0f);
        s2Manifold manifold = Stale();
        s2CollidePolygons(&manifold, &small, At(0.0f, 0.49f, c.angle), &large, At(0.0f, -10.0f));
        ASSERT_GT(manifold.pointCount, 0);
        EXPECT_EQ(manifold.type, c.type);
    }
}

// When B holds the reference face, the manifold is the one of the other order
// seen from A: the same face and points, each id with its two sides
// exchanged, so that the ids still name the same features from step to step.
TEST(s2CollidePolygons, ReferenceFacesOnBGiveTheOtherOrdersManifoldWithIdsExchanged)
{
    using Routine =
        void (*)(s2Manifold*, const s2PolygonShape*, const s2Transform&, const s2PolygonShape*, const s2Transform&);
    struct Case
    {
        const char* name;
        Routine collide;
        s2PolygonShape a;
        s2Transform xfA;
        s2PolygonShape b;
        s2Transform xfB;
    };
    s2PolygonShape roundedSmall = MakeBox(0.5f, 0.5f);
    roundedSmall.m_radius = 0.1f;
    s2PolygonShape roundedLarge = MakeBox(10.0f, 10.0f);
    roundedLarge.m_radius = 0.1f;
    const Case cases[] = {
        // The scene above, where the large box's face wins by the margin.
        {"plain boxes", s2CollidePolygons, MakeBox(0.5f, 0.5f), At(0.0f, 0.49f, 1e-4f), MakeBox(10.0f, 10.0f),
         At(0.0f, -10.0f)},
        {"rounded boxes", s2CollideRoundedPolygons, roundedSmall, At(0.3f, 0.65f, 0.01f), roundedLarge,
         At(0.0f, -10.0f)},
        {"capsule across a box", s2CollideRoundedPolygons, UnitCapsule(), At(0.2f, 1.45f, 0.02f), MakeBox(2.0f, 1.0f),
         Identity()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        s2Manifold onB = Stale();
        c.collide(&onB, &c.a, c.xfA, &c.b, c.xfB);
        s2Manifold onA = Stale();
        c.collide(&onA, &c.b, c.xfB, &c.a, c.xfA);

        ASSERT_EQ(onB.type, s2Manifold::e_faceB);
        ASSERT_EQ(onA.type, s2Manifold::e_faceA);
        ASSERT_EQ(onB.pointCount, 2);
        ASSERT_EQ(onA.pointCount, onB.pointCount);
        ExpectNear(onB.localNormal, onA.localNormal);
        ExpectNear(onB.localPoint, onA.localPoint);
        for (int32_t i = 0; i < onB.pointCount; ++i)
        {
            SCOPED_TRACE(i);
            ExpectNear(onB.points[i].localPoint, onA.points[i].localPoint);
            const s2ContactFeature& flipped = onB.points[i].id.cf;
            const s2ContactFeature& plain = onA.points[i].id.cf;
            EXPECT_EQ(flipped.indexA, plain.indexB);
            EXPECT_EQ(flipped.indexB, plain.indexA);
            EXPECT_EQ(flipped.typeA, plain.typeB);
            EXPECT_EQ(flipped.typeB, plain.typeA);
        }
        EXPECT_NE(onB.points[0].id.GetKey(), onB.points[1].id.GetKey());
    }
}

// Corner on corner, 0.01 deep both ways: A's right and top faces separate
// exactly alike, and so do B's. A stays the reference and the first of its
// two faces in its own order is the reference face.
TEST(s2CollidePolygons, TiedFacesKeepTheFirstInTheReferencePolygonsOrder)
{
    const s2PolygonShape a = MakeBox(1.0f, 1.0f);
    const s2PolygonShape b = MakeBox(1.0f, 1.0f);
    int32_t right = -1;
    int32_t top = -1;
    for (int32_t i = 0; i < a.m_count; ++i)
    {
        if (a.m_normals[i] == s2Vec2(1.0f, 0.0f))
            right = i;
        if (a.m_normals[i] == s2Vec2(0.0f, 1.0f))
            top = i;
    }
    ASSERT_GE(right, 0);
    ASSERT_GE(top, 0);

    s2Manifold manifold = Stale();
    s2CollidePolygons(&manifold, &a, Identity(), &b, At(1.99f, 1.99f));
    ASSERT_EQ(manifold.pointCount, 2);
    EXPECT_EQ(manifold.type, s2Manifold::e_faceA);
    EXPECT_EQ(manifold.localNormal, a.m_normals[s2Min(right, top)]);
}

TEST(s2CollidePolygons, EqualIncidentNormalsPickTheLaterEdge)
{
    // B's two bottom faces form a shallow V whose normals meet A's top face
    // normal at the same angle; the later one (from the bottom vertex to the
    // right) is the incident edge, so both points lie right of the V's tip.
    const s2PolygonShape a = MakeBox(1.0f, 1.0f);
    const s2PolygonShape b =
        s2test::Polygon({{0.0f, -0.01f}, {2.0f, 0.0f}, {2.0f, 1.0f}, {-2.0f, 1.0f}, {-2.0f, 0.0f}});
    ASSERT_EQ(b.m_vertices[4], s2Vec2(0.0f, -0.01f));
    ASSERT_EQ(b.m_normals[3].y, b.m_normals[4].y);

    s2Manifold manifold = Stale();
    s2CollidePolygons(&manifold, &a, Identity(), &b, At(0.0f, 1.0f));
    ASSERT_EQ(manifold.pointCount, 2);
    EXPECT_EQ(manifold.type, s2Manifold::e_faceA);
    ExpectNear(manifold.points[0].localPoint, s2Vec2(0.0f, -0.01f));
    EXPECT_NEAR(manifold.points[1].localPoint.x, 1.02f, kManifoldTolerance);
    EXPECT_EQ(manifold.points[0].id.cf.indexB, 4);
}

// A polygon of 3 to 8 sides resting on a large box by one face: that face,
// wherever it sits in the polygon's list, is the reference face.
TEST(s2CollidePolygons, TheRestingFaceOfAnyPolygonIsTheReferenceFace)
{
    struct Case
    {
        int sides;
        int face;
    };
    const Case cases[] = {{3, 0}, {3, 2}, {4, 3}, {5, 4}, {6, 1}, {6, 5}, {7, 6}, {8, 0}, {8, 5}, {8, 7}};
    const s2PolygonShape ground = MakeBox(10.0f, 10.0f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.sides << " sides, face " << c.face);
        std::vector<s2Vec2> points;
        for (int i = 0; i < c.sides; ++i)
        {
            const float angle = 2.0f * s2_pi * static_cast<float>(i) / static_cast<float>(c.sides) + 0.3f;
            points.emplace_back(std::cos(angle), std::sin(angle));
        }
        s2PolygonShape polygon;
        polygon.Set(points.data(), c.sides);
        ASSERT_EQ(polygon.m_count, c.sides);

        // Turned so that the face's normal points down, 0.002 into the ground.
        const s2Vec2 normal = polygon.m_normals[c.face];
        const float turn = -0.5f * s2_pi - std::atan2(normal.y, normal.x);
        const float apothem = s2Dot(normal, polygon.m_vertices[c.face]);
        s2Manifold manifold = Stale();
        s2CollidePolygons(&manifold, &polygon, At(0.0f, apothem - 0.002f, turn), &ground, At(0.0f, -10.0f));
        ASSERT_GT(manifold.pointCount, 0);
        EXPECT_EQ(manifold.type, s2Manifold::e_faceA);
        ExpectNear(manifold.localNormal, normal, 1e-4f);
    }
}

TEST(s2CollidePolygons, SeparatedOrDegenerateGiveNothing)
{
    const s2PolygonShape box = MakeBox(1.0f, 1.0f);
    s2Manifold manifold = Stale();
    s2CollidePolygons(&manifold, &box, Identity(), &box, At(2.03f, 0.0f));
    EXPECT_EQ(manifold.pointCount, 0);
    s2CollidePolygons(&manifold, &box, Identity(), &box, At(2.0f, 2.0f, 0.3f));
    EXPECT_EQ(manifold.pointCount, 0);
}

// A polygon that was never Set has no vertices: no routine may wrap an index
// around its zero count or report a contact.
TEST(s2Manifold, APolygonWithoutVerticesTouchesNothing)
{
    const s2PolygonShape empty;
    ASSERT_EQ(empty.m_count, 0);
    const s2PolygonShape box = MakeBox(1.0f, 1.0f);
    const s2CircleShape circle = Circle(s2Vec2(), 1.0f);
    const s2EdgeShape edge = s2test::Edge(s2Vec2(-1.0f, 0.0f), s2Vec2(1.0f, 0.0f));

    s2Manifold manifold = Stale();
    s2CollidePolygonAndCircle(&manifold, &empty, Identity(), &circle, Identity());
    EXPECT_EQ(manifold.pointCount, 0);
    manifold = Stale();
    s2CollideEdgeAndPolygon(&manifold, &edge, Identity(), &empty, Identity());
    EXPECT_EQ(manifold.pointCount, 0);
    for (int order = 0; order < 2; ++order)
    {
        const s2PolygonShape* a = order == 0 ? &empty : &box;
        const s2PolygonShape* b = order == 0 ? &box : &empty;
        manifold = Stale();
        s2CollidePolygons(&manifold, a, Identity(), b, Identity());
        EXPECT_EQ(manifold.pointCount, 0);
        manifold = Stale();
        s2CollideRoundedPolygons(&manifold, a, Identity(), b, Identity());
        EXPECT_EQ(manifold.pointCount, 0);
    }
}

TEST(s2CollideRoundedPolygons, CapsulesEndToEndMeetAtTheirNearestEnds)
{
    struct Case
    {
        const char* name;
        float offset;
        s2Vec2 cornerA;
        s2Vec2 cornerB;
    };
    // Ends 0.8 apart: B's near end meets A's far end of its reference face
    // on the right, its near end on the left.
    const Case cases[] = {
        {"B to the right", 2.8f, {1.0f, 0.0f}, {-1.0f, 0.0f}},
        {"B to the left", -2.8f, {-1.0f, 0.0f}, {1.0f, 0.0f}},
    };
    const s2PolygonShape a = UnitCapsule();
    const s2PolygonShape b = UnitCapsule();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        s2Manifold manifold = Stale();
        s2CollideRoundedPolygons(&manifold, &a, Identity(), &b, At(c.offset, 0.0f));
        ASSERT_EQ(manifold.pointCount, 1);
        EXPECT_EQ(manifold.type, s2Manifold::e_circles);
        EXPECT_EQ(manifold.localPoint, c.cornerA);
        EXPECT_EQ(manifold.points[0].localPoint, c.cornerB);
        EXPECT_EQ(manifold.points[0].id.GetKey(), 0u);

        const float side = c.offset > 0.0f ? 1.0f : -1.0f;
        s2WorldManifold world;
        world.Initialize(&manifold, Identity(), a.m_radius, At(c.offset, 0.0f), b.m_radius);
        ExpectNear(world.normal, s2Vec2(side, 0.0f));
        EXPECT_NEAR(world.separations[0], -0.2f, kManifoldTolerance);
        ExpectNear(world.points[0], s2Vec2(side * 1.4f, 0.0f));

        // Beyond the radii.
        s2CollideRoundedPolygons(&manifold, &a, Identity(), &b, At(side * 3.01f, 0.0f));
        EXPECT_EQ(manifold.pointCount, 0);
    }
}

TEST(s2CollideRoundedPolygons, ParallelCapsulesClipToTheReferenceSegment)
{
    const s2PolygonShape a = UnitCapsule();
    const s2PolygonShape b = UnitCapsule();
    s2Manifold manifold = Stale();
    s2CollideRoundedPolygons(&manifold, &a, Identity(), &b, At(1.0f, 0.9f));
    ASSERT_EQ(manifold.pointCount, 2);
    EXPECT_EQ(manifold.type, s2Manifold::e_faceA);
    ExpectNear(manifold.localNormal, s2Vec2(0.0f, 1.0f));
    // B's part over A's segment: x from 0 to 1 in the world, -1 to 0 in B.
    ExpectNear(manifold.points[0].localPoint, s2Vec2(-1.0f, 0.0f));
    ExpectNear(manifold.points[1].localPoint, s2Vec2(0.0f, 0.0f));
}

TEST(s2CollideRoundedPolygons, APolygonAgainstACapsuleEndBeyondItsFaceTakesTheCorners)
{
    struct Case
    {
        const char* name;
        bool capsuleFirst;
    };
    const Case cases[] = {{"polygon first", false}, {"capsule first (flipped)", true}};
    // The box's corner (1, 1) and the capsule's end (1.3, 1.2), 0.36 apart
    // within 0.51.
    const s2PolygonShape box = MakeBox(1.0f, 1.0f);
    const s2PolygonShape capsule = Segment(s2Vec2(1.3f, 1.2f), s2Vec2(3.3f, 1.2f), 0.5f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        s2Manifold manifold = Stale();
        if (c.capsuleFirst)
            s2CollideRoundedPolygons(&manifold, &capsule, Identity(), &box, Identity());
        else
            s2CollideRoundedPolygons(&manifold, &box, Identity(), &capsule, Identity());
        ASSERT_EQ(manifold.pointCount, 1);
        EXPECT_EQ(manifold.type, s2Manifold::e_circles);
        const s2Vec2 onA = c.capsuleFirst ? s2Vec2(1.3f, 1.2f) : s2Vec2(1.0f, 1.0f);
        const s2Vec2 onB = c.capsuleFirst ? s2Vec2(1.0f, 1.0f) : s2Vec2(1.3f, 1.2f);
        EXPECT_EQ(manifold.localPoint, onA);
        EXPECT_EQ(manifold.points[0].localPoint, onB);
    }

    // The plain routine clips with the radii instead and keeps a face point.
    s2Manifold plain = Stale();
    s2CollidePolygons(&plain, &box, Identity(), &capsule, Identity());
    ASSERT_EQ(plain.pointCount, 1);
    EXPECT_EQ(plain.type, s2Manifold::e_faceA);
}

TEST(s2WorldManifold, NormalsPointFromAToBAndPenetrationIsNegative)
{
    // A box resting 0.01 into another, radii 0.01 each: the surfaces overlap
    // by 0.03.
    const s2PolygonShape box = MakeBox(1.0f, 1.0f);
    struct Case
    {
        const char* name;
        s2Transform xfA;
        s2Transform xfB;
        s2Vec2 normal;
    };
    const Case cases[] = {
        {"A below", Identity(), At(0.0f, 1.99f), {0.0f, 1.0f}},
        {"A above", At(0.0f, 1.99f), Identity(), {0.0f, -1.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        s2Manifold manifold = Stale();
        s2CollidePolygons(&manifold, &box, c.xfA, &box, c.xfB);
        ASSERT_EQ(manifold.pointCount, 2);
        s2WorldManifold world;
        world.Initialize(&manifold, c.xfA, box.m_radius, c.xfB, box.m_radius);
        ExpectNear(world.normal, c.normal);
        for (int i = 0; i < 2; ++i)
        {
            EXPECT_NEAR(world.separations[i], -0.03f, kManifoldTolerance);
            EXPECT_NEAR(world.points[i].y, 0.995f, kManifoldTolerance);
            EXPECT_NEAR(std::fabs(world.points[i].x), 1.0f, kManifoldTolerance);
        }
    }

    // B's face as the reference: the normal still points from A to B.
    const s2PolygonShape small = MakeBox(0.5f, 0.5f);
    const s2PolygonShape large = MakeBox(10.0f, 10.0f);
    const s2Transform xfA = At(0.0f, 0.49f, 1e-4f);
    const s2Transform xfB = At(0.0f, -10.0f);
    s2Manifold manifold = Stale();
    s2CollidePolygons(&manifold, &small, xfA, &large, xfB);
    ASSERT_EQ(manifold.type, s2Manifold::e_faceB);
    ASSERT_EQ(manifold.pointCount, 2);
    s2WorldManifold world;
    world.Initialize(&manifold, xfA, small.m_radius, xfB, large.m_radius);
    ExpectNear(world.normal, s2Vec2(0.0f, -1.0f));
    EXPECT_LT(world.separations[0], 0.0f);
    EXPECT_LT(world.separations[1], 0.0f);

    // Circles: from A's centre to B's; coincident centres fall back to x.
    const s2CircleShape circle = Circle(s2Vec2(), 1.0f);
    s2CollideCircles(&manifold, &circle, Identity(), &circle, At(0.0f, 1.5f));
    world.Initialize(&manifold, Identity(), 1.0f, At(0.0f, 1.5f), 1.0f);
    ExpectNear(world.normal, s2Vec2(0.0f, 1.0f));
    EXPECT_NEAR(world.separations[0], -0.5f, kManifoldTolerance);
    ExpectNear(world.points[0], s2Vec2(0.0f, 0.75f));
    s2CollideCircles(&manifold, &circle, Identity(), &circle, Identity());
    world.Initialize(&manifold, Identity(), 1.0f, Identity(), 1.0f);
    EXPECT_EQ(world.normal, s2Vec2(1.0f, 0.0f));
    EXPECT_EQ(world.separations[0], -2.0f);
    // So do centres closer than the normalisation's limit.
    s2CollideCircles(&manifold, &circle, Identity(), &circle, At(0.0f, 1e-8f));
    world.Initialize(&manifold, Identity(), 1.0f, At(0.0f, 1e-8f), 1.0f);
    EXPECT_EQ(world.normal, s2Vec2(1.0f, 0.0f));
}
} // namespace
