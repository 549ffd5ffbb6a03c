#include "Runtime/Core/Utilities/ReportLogEntryOnce.h"
#include "Runtime/Physics2D/Solver/s2Body.h"
#include "Runtime/Physics2D/Solver/s2ChainShape.h"
#include "Runtime/Physics2D/Solver/s2Fixture.h"
#include "Runtime/Physics2D/Solver/s2PolygonShape.h"
#include "tests/Runtime/Physics2D/Physics2DTestSupport.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
const float kNaN = std::numeric_limits<float>::quiet_NaN();

using EdgeCollider2DTest = Physics2DTest;
using PolygonCollider2DTest = Physics2DTest;

float PolygonArea(const s2PolygonShape& polygon)
{
    float area = 0.0f;
    for (int32_t i = 0; i < polygon.m_count; ++i)
    {
        const s2Vec2& a = polygon.m_vertices[i];
        const s2Vec2& b = polygon.m_vertices[(i + 1) % polygon.m_count];
        area += 0.5f * (a.x * b.y - b.x * a.y);
    }
    return area;
}

// The area the collider's polygon fixtures cover (they never overlap).
float CoveredArea(const Collider2D& collider)
{
    float area = 0.0f;
    for (const s2Fixture* fixture : collider.GetFixtures())
    {
        EXPECT_EQ(fixture->GetType(), s2Shape::e_polygon);
        const s2PolygonShape& polygon = *static_cast<const s2PolygonShape*>(fixture->GetShape());
        EXPECT_FLOAT_EQ(polygon.m_radius, 0.01f);
        area += PolygonArea(polygon);
    }
    return area;
}

std::vector<Vector2f> Square(float minimum, float maximum)
{
    return {{minimum, minimum}, {maximum, minimum}, {maximum, maximum}, {minimum, maximum}};
}

TEST_F(EdgeCollider2DTest, SetPointsRefusesOnePointAndBuildsOneChain)
{
    EdgeCollider2D& edge = AddCollider<EdgeCollider2D>(MakeObject("Edge", Vector3f(0.0f, 1.0f, 0.0f)));
    ASSERT_EQ(edge.GetPoints().size(), 2u);
    EXPECT_EQ(edge.GetPoints()[0], Vector2f(-0.5f, 0.0f));
    ASSERT_EQ(edge.GetFixtures().size(), 1u);

    const Vector2f one[] = {{3.0f, 3.0f}};
    EXPECT_FALSE(edge.SetPoints(one, 1));
    EXPECT_EQ(edge.GetPoints().size(), 2u);

    ReadStoredField(edge, "m_EdgeRadius", 0.5f);
    edge.SetOffset(Vector2f(1.0f, 0.0f));
    const Vector2f path[] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {kNaN, 5.0f}, {1.0f, 0.0f}};
    ASSERT_TRUE(edge.SetPoints(path, 4));
    EXPECT_EQ(edge.GetPoints()[2], Vector2f(0.0f, 0.0f));
    ASSERT_EQ(edge.GetFixtures().size(), 1u);
    const s2ChainShape& chain = *static_cast<const s2ChainShape*>(edge.GetFixtures()[0]->GetShape());
    EXPECT_FLOAT_EQ(chain.m_radius, 0.51f);
    ASSERT_EQ(chain.m_count, 4);
    EXPECT_EQ(chain.m_vertices[0].x, 1.0f);
    EXPECT_EQ(chain.m_vertices[0].y, 1.0f);
    EXPECT_EQ(chain.m_vertices[1].x, 2.0f);
    EXPECT_FALSE(chain.m_hasPrevVertex);

    // Two points closer than the weld distance make no chain.
    const Vector2f close[] = {{0.0f, 0.0f}, {0.0f, 0.001f}};
    ASSERT_TRUE(edge.SetPoints(close, 2));
    EXPECT_TRUE(edge.GetFixtures().empty());
}

TEST_F(EdgeCollider2DTest, CheckConsistencyAndPathsFromMessages)
{
    EdgeCollider2D& edge = AddCollider<EdgeCollider2D>(MakeObject("Edge"));
    ReadStoredField(edge, "m_EdgeRadius", kNaN);
    std::vector<Vector2f> stored = {{1.0f, kNaN}, {2.0f, 2.0f}};
    dynamic_array<Vector2f> points(kMemTempAlloc);
    points.assign(stored.data(), stored.data() + stored.size());
    ReadStoredField(edge, "m_Points", points);
    edge.CheckConsistency();
    EXPECT_EQ(edge.GetEdgeRadius(), 0.0f);
    EXPECT_EQ(edge.GetPoints()[0], Vector2f(0.0f, 0.0f));
    ReadStoredField(edge, "m_EdgeRadius", 5e6f);
    edge.CheckConsistency();
    EXPECT_EQ(edge.GetEdgeRadius(), 1e6f);

    Polygon2D paths(kMemTempAlloc);
    SetPaths(paths, {{{0.0f, 0.0f}, {4.0f, 0.0f}, {4.0f, 4.0f}}, {{9.0f, 9.0f}, {8.0f, 8.0f}}});
    MessageData data;
    data.SetData(static_cast<const Polygon2D*>(&paths), &TypeRecords::Polygon2D);
    edge.GetGameObject().SendMessage(kOnSetPolygon2D, data);
    ASSERT_EQ(edge.GetPoints().size(), 3u);
    EXPECT_EQ(edge.GetPoints()[1], Vector2f(4.0f, 0.0f));
    // No path at all is refused.
    paths.SetPathCount(0);
    edge.GetGameObject().SendMessage(kOnSetPolygon2D, data);
    EXPECT_EQ(edge.GetPoints().size(), 3u);
}

TEST_F(EdgeCollider2DTest, ResetFromContextSpansTheMeshBounds)
{
    Sprite& sprite = MakeSprite(Rectf(0.0f, 0.0f, 64.0f, 32.0f), Vector2f(0.0f, 0.0f), 32.0f);
    GameObject& drawn = MakeObject("Drawn");
    AddSpriteRenderer(drawn, &sprite);
    EdgeCollider2D& edge = AddCollider<EdgeCollider2D>(drawn);
    ASSERT_EQ(edge.GetPoints().size(), 2u);
    EXPECT_EQ(edge.GetPoints()[0], Vector2f(0.0f, 0.5f));
    EXPECT_EQ(edge.GetPoints()[1], Vector2f(2.0f, 0.5f));

    // No width: the default line.
    GameObject& empty = MakeObject("Empty");
    AddSpriteRenderer(empty, nullptr);
    EdgeCollider2D& line = AddCollider<EdgeCollider2D>(empty);
    EXPECT_EQ(line.GetPoints()[0], Vector2f(-0.5f, 0.0f));
    EXPECT_EQ(line.GetPoints()[1], Vector2f(0.5f, 0.0f));
}

TEST_F(PolygonCollider2DTest, AHoleBecomesConvexPiecesCoveringExactlyTheRing)
{
    PolygonCollider2D& polygon = AddCollider<PolygonCollider2D>(MakeObject("Ring"));
    SetPaths(polygon.GetPolygon(), {Square(-2.0f, 2.0f), Square(-1.0f, 1.0f)});
    polygon.SanitizeAndRecreate();
    ASSERT_GE(polygon.GetFixtures().size(), 2u);
    EXPECT_NEAR(CoveredArea(polygon), 12.0f, 1e-4f);
    EXPECT_FALSE(polygon.OverlapPoint(Vector2f(0.0f, 0.0f)));
    EXPECT_FALSE(polygon.OverlapPoint(Vector2f(0.9f, -0.9f)));
    EXPECT_TRUE(polygon.OverlapPoint(Vector2f(1.5f, 0.0f)));
    EXPECT_TRUE(polygon.OverlapPoint(Vector2f(-1.9f, 1.9f)));
}

TEST_F(PolygonCollider2DTest, OverlappingAndCrossingPathsFollowTheOddRule)
{
    PolygonCollider2D& polygon = AddCollider<PolygonCollider2D>(MakeObject("Odd"));
    // Two squares overlapping in a 1 x 1 square: that square is outside.
    SetPaths(polygon.GetPolygon(), {Square(0.0f, 2.0f), Square(1.0f, 3.0f)});
    polygon.SanitizeAndRecreate();
    EXPECT_NEAR(CoveredArea(polygon), 6.0f, 1e-4f);
    EXPECT_FALSE(polygon.OverlapPoint(Vector2f(1.5f, 1.5f)));
    EXPECT_TRUE(polygon.OverlapPoint(Vector2f(0.5f, 0.5f)));
    EXPECT_TRUE(polygon.OverlapPoint(Vector2f(2.5f, 2.5f)));

    // A bow tie: two triangles meeting where the path crosses itself.
    SetPaths(polygon.GetPolygon(), {{{0.0f, 0.0f}, {2.0f, 2.0f}, {2.0f, 0.0f}, {0.0f, 2.0f}}});
    polygon.SanitizeAndRecreate();
    EXPECT_NEAR(CoveredArea(polygon), 2.0f, 1e-4f);
    EXPECT_TRUE(polygon.OverlapPoint(Vector2f(0.25f, 1.0f)));
    EXPECT_FALSE(polygon.OverlapPoint(Vector2f(1.0f, 0.25f)));
}

TEST_F(PolygonCollider2DTest, BadPathsGiveNoFixtures)
{
    const struct
    {
        const char* name;
        std::vector<std::vector<Vector2f>> paths;
        Vector3f position;
    } cases[] = {
        {"no path", {}, Vector3f(0.0f, 0.0f, 0.0f)},
        {"two points", {{{0, 0}, {1, 1}}}, Vector3f(0.0f, 0.0f, 0.0f)},
        {"collinear", {{{0, 0}, {1, 0}, {2, 0}, {3, 0}}}, Vector3f(0.0f, 0.0f, 0.0f)},
        {"one spot", {{{1, 1}, {1, 1}, {1, 1}, {1.001f, 1}}}, Vector3f(0.0f, 0.0f, 0.0f)},
        {"beyond 1e6", {{{2e6f, 0}, {2e6f + 1, 0}, {2e6f + 1, 1}, {2e6f, 1}}}, Vector3f(0.0f, 0.0f, 0.0f)},
        {"huge", {{{-1e30f, -1e30f}, {1e30f, -1e30f}, {1e30f, 1e30f}}}, Vector3f(0.0f, 0.0f, 0.0f)},
        {"infinite", {{{0, 0}, {std::numeric_limits<float>::infinity(), 0}, {1, 1}}}, Vector3f(0.0f, 0.0f, 0.0f)},
        {"moved beyond 1e6", {Square(0.0f, 1.0f)}, Vector3f(0.0f, 1.5e6f, 0.0f)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        PolygonCollider2D& polygon = AddCollider<PolygonCollider2D>(MakeObject("Bad", c.position));
        SetPaths(polygon.GetPolygon(), c.paths);
        // Straight into the build, past the clean-up of non-finite points.
        polygon.RecreateFixtures(nullptr);
        EXPECT_TRUE(polygon.GetFixtures().empty());
    }
}

TEST(TransformPolygonPathTest, SnapsNearZeroCoordinatesAndDropsWeldedOrFarPaths)
{
    Matrix4x4f identity;
    identity.SetIdentity();
    const float weld = 0.0025f * 0.0025f;
    Vector2f out[8];

    dynamic_array<Vector2f> path(kMemTempAlloc);
    for (const Vector2f& p :
         {Vector2f(1e-6f, -1.1e-6f), Vector2f(2e-6f, 1.0f), Vector2f(2e-6f, 1.001f), Vector2f(1.0f, 1.0f)})
        path.push_back(p);
    ASSERT_EQ(TransformPolygonPath(path, identity, Vector2f(0.0f, 0.0f), weld, out), 3u);
    EXPECT_EQ(out[0], Vector2f(0.0f, 0.0f));
    EXPECT_EQ(out[1], Vector2f(2e-6f, 1.0f));
    EXPECT_EQ(out[2], Vector2f(1.0f, 1.0f));

    // The offset goes in before the matrix.
    Matrix4x4f moved = identity;
    moved.Get(0, 3) = 10.0f;
    ASSERT_EQ(TransformPolygonPath(path, moved, Vector2f(-10.0f, 0.0f), weld, out), 3u);
    EXPECT_EQ(out[0], Vector2f(0.0f, 0.0f));

    // The z row counts towards the distance too.
    Matrix4x4f deep = identity;
    deep.Get(2, 3) = 1.1e6f;
    EXPECT_EQ(TransformPolygonPath(path, deep, Vector2f(0.0f, 0.0f), weld, out), 0u);
    path.push_back(Vector2f(kNaN, 0.0f));
    EXPECT_EQ(TransformPolygonPath(path, identity, Vector2f(0.0f, 0.0f), weld, out), 0u);
}

TEST_F(PolygonCollider2DTest, SetPointsReplacesEveryPath)
{
    PolygonCollider2D& polygon = AddCollider<PolygonCollider2D>(MakeObject("Polygon"));
    SetPaths(polygon.GetPolygon(), {Square(0.0f, 1.0f), Square(2.0f, 3.0f)});
    polygon.SanitizeAndRecreate();
    EXPECT_EQ(polygon.GetFixtures().size(), 2u);
    const Vector2f points[] = {{0.0f, 0.0f}, {4.0f, 0.0f}, {0.0f, 4.0f}, {kNaN, 1.0f}};
    polygon.SetPoints(points, 4);
    ASSERT_EQ(polygon.GetPolygon().GetPathCount(), 1u);
    EXPECT_EQ(polygon.GetPolygon().GetPath(0)[3], Vector2f(0.0f, 0.0f));
    EXPECT_NEAR(CoveredArea(polygon), 8.0f, 1e-4f);

    // From the message, only path 0 is replaced.
    SetPaths(polygon.GetPolygon(), {Square(0.0f, 1.0f), Square(2.0f, 3.0f)});
    Polygon2D paths(kMemTempAlloc);
    SetPaths(paths, {Square(5.0f, 6.0f), Square(7.0f, 8.0f)});
    MessageData data;
    data.SetData(static_cast<const Polygon2D*>(&paths), &TypeRecords::Polygon2D);
    polygon.GetGameObject().SendMessage(kOnSetPolygon2D, data);
    ASSERT_EQ(polygon.GetPolygon().GetPathCount(), 2u);
    EXPECT_EQ(polygon.GetPolygon().GetPath(0)[0], Vector2f(5.0f, 5.0f));
    EXPECT_EQ(polygon.GetPolygon().GetPath(1)[0], Vector2f(2.0f, 2.0f));
}

TEST_F(PolygonCollider2DTest, ResetFromContextTakesTheSpriteOutlineElseAPentagon)
{
    Sprite& shaped = MakeSprite(Rectf(0.0f, 0.0f, 64.0f, 32.0f), Vector2f(0.0f, 0.0f), 32.0f);
    Sprite::PhysicsShape shape(kMemDefault);
    shape.resize(1, dynamic_array<Vector2f>(kMemDefault), true);
    for (const Vector2f& p : Square(0.0f, 1.0f))
        shape[0].push_back(p);
    shaped.SetPhysicsShape(shape);
    GameObject& drawn = MakeObject("Drawn");
    AddSpriteRenderer(drawn, &shaped);
    PolygonCollider2D& outlined = AddCollider<PolygonCollider2D>(drawn);
    ASSERT_EQ(outlined.GetPolygon().GetPathCount(), 1u);
    EXPECT_EQ(outlined.GetPolygon().GetPath(0)[2], Vector2f(1.0f, 1.0f));
    EXPECT_NEAR(CoveredArea(outlined), 1.0f, 1e-4f);

    // Without an outline the pentagon sits on the mesh bounds: centre (1, 0.5), radius 1.
    Sprite& blank = MakeSprite(Rectf(0.0f, 0.0f, 64.0f, 32.0f), Vector2f(0.0f, 0.0f), 32.0f);
    GameObject& plain = MakeObject("Plain");
    AddSpriteRenderer(plain, &blank);
    const struct
    {
        GameObject* gameObject;
        Vector2f center;
    } cases[] = {{&plain, Vector2f(1.0f, 0.5f)}, {&MakeObject("Nothing drawn"), Vector2f(0.0f, 0.0f)}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.gameObject->GetName());
        PolygonCollider2D& pentagon = AddCollider<PolygonCollider2D>(*c.gameObject);
        ASSERT_EQ(pentagon.GetPolygon().GetPathCount(), 1u);
        const Polygon2D::TPath& path = pentagon.GetPolygon().GetPath(0);
        ASSERT_EQ(path.size(), 5u);
        for (int i = 0; i < 5; ++i)
        {
            const float angle = 6.2831855f * static_cast<float>(i) / 5.0f;
            EXPECT_NEAR(path[i].x, c.center.x - std::sin(angle), 1e-5f);
            EXPECT_NEAR(path[i].y, c.center.y + std::cos(angle), 1e-5f);
        }
        EXPECT_FALSE(pentagon.GetFixtures().empty());
    }
}

TEST_F(PolygonCollider2DTest, AnAutoTiledPolygonIsTheUnionOfTheTiledPaths)
{
    GivenPathsTilingGenerator generator;
    TilingGeneratorScope scope(generator);
    // Two tiles overlapping in a 1 x 1 square: 7 square units together.
    SetPaths(generator.result, {Square(0.0f, 2.0f), Square(1.0f, 3.0f)});

    GameObject& gameObject = MakeObject("Tiled");
    SpriteRenderer& renderer = AddSpriteRenderer(gameObject, nullptr);
    PolygonCollider2D& polygon = AddCollider<PolygonCollider2D>(gameObject);
    polygon.SetAutoTiling(true);
    SendTilingProperty(renderer, TiledProperty());
    EXPECT_EQ(generator.polygonCalls, 1);
    EXPECT_EQ(generator.lastMode, 3);
    EXPECT_EQ(generator.lastSourcePathCount, 1u);
    EXPECT_FLOAT_EQ(generator.lastDetail, 0.0025f);
    EXPECT_NEAR(CoveredArea(polygon), 7.0f, 1e-3f);
    EXPECT_TRUE(polygon.OverlapPoint(Vector2f(1.5f, 1.5f)));
    // The stored polygon is left as it was: the pentagon.
    EXPECT_EQ(polygon.GetPolygon().GetPath(0).size(), 5u);

    // Tiles that unite into nothing give no fixtures.
    generator.result.SetPathCount(0);
    polygon.RecreateFixtures(nullptr);
    EXPECT_TRUE(polygon.GetFixtures().empty());
}

TEST_F(PolygonCollider2DTest, TiledPathsOutOfTheClippingRangeFailCleanlyAndReportOnce)
{
    GivenPathsTilingGenerator generator;
    TilingGeneratorScope scope(generator);
    SetPaths(generator.result, {{{0.0f, 0.0f}, {1e12f, 0.0f}, {1e12f, 1.0f}}, Square(0.0f, 1.0f)});

    GameObject& gameObject = MakeObject("Tiled");
    SpriteRenderer& renderer = AddSpriteRenderer(gameObject, nullptr);
    PolygonCollider2D& polygon = AddCollider<PolygonCollider2D>(gameObject);
    polygon.SetAutoTiling(true);
    ClearReportedMessages();
    reports.clear();
    SendTilingProperty(renderer, TiledProperty());
    polygon.RecreateFixtures(nullptr);
    EXPECT_TRUE(polygon.GetFixtures().empty());
    int failures = 0;
    for (const Physics2DReport& report : reports)
        failures += report.message.find("PolygonCollider2D") != std::string::npos ? 1 : 0;
    EXPECT_EQ(failures, 1);
    EXPECT_TRUE(Reported(
        "PolygonCollider2D: the tiled outline has a point too far out or not finite; the collider has no shape.",
        polygon.GetInstanceID()));
    ClearReportedMessages();
}

TEST(UnitePathsTest, UnitesWithinTheClippingRangeAndFailsOutsideIt)
{
    const float kInfinity = std::numeric_limits<float>::infinity();
    const struct
    {
        const char* name;
        std::vector<std::vector<Vector2f>> paths;
        UnitePathsResult result;
        size_t pathCount;
    } cases[] = {
        {"overlapping squares", {Square(0.0f, 2.0f), Square(1.0f, 3.0f)}, kPathsUnited, 1},
        {"apart", {Square(0.0f, 1.0f), Square(2.0f, 3.0f)}, kPathsUnited, 2},
        {"nothing", {}, kPathsUniteEmpty, 0},
        {"no area", {{{0, 0}, {1, 0}, {2, 0}}}, kPathsUniteEmpty, 0},
        // 4e11 scales to 4e18, inside 2^62.
        {"far but in range", {{{0, 0}, {4e11f, 0}, {4e11f, 1}}}, kPathsUnited, 1},
        {"beyond 2^62 once scaled", {{{0, 0}, {5e11f, 0}, {5e11f, 1}}}, kPathsUniteFailed, 0},
        {"beyond 64 bits", {{{0, 0}, {-1e30f, 0}, {0, 1}}}, kPathsUniteFailed, 0},
        {"infinite", {{{0, 0}, {kInfinity, 0}, {0, 1}}}, kPathsUniteFailed, 0},
        {"not a number", {{{0, 0}, {kNaN, 0}, {0, 1}}}, kPathsUniteFailed, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Polygon2D paths(kMemTempAlloc);
        SetPaths(paths, c.paths);
        Polygon2D united(kMemTempAlloc);
        SetPaths(united, {Square(9.0f, 10.0f)});
        EXPECT_EQ(UnitePaths(paths, united), c.result);
        EXPECT_EQ(united.GetPathCount(), c.pathCount);
    }

    Polygon2D paths(kMemTempAlloc);
    SetPaths(paths, {Square(0.0f, 2.0f), Square(1.0f, 3.0f)});
    Polygon2D united(kMemTempAlloc);
    ASSERT_EQ(UnitePaths(paths, united), kPathsUnited);
    float area = 0.0f;
    const Polygon2D::TPath& outline = united.GetPath(0);
    for (size_t i = 0; i < outline.size(); ++i)
    {
        const Vector2f& a = outline[i];
        const Vector2f& b = outline[(i + 1) % outline.size()];
        area += 0.5f * (a.x * b.y - b.x * a.y);
    }
    EXPECT_NEAR(std::fabs(area), 7.0f, 1e-4f);
    EXPECT_EQ(outline.size(), 8u);
}
} // namespace
