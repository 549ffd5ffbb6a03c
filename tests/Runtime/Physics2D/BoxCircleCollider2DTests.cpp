/*
 * Checks how box and circle colliders turn their stored values into solver fixtures. The scene
 * tests add a collider to a new game object, drive it through a setter, a stored field, a message
 * or a sprite renderer, then compare the property and the shape on the fixture. Setters rebuild by
 * themselves, while a value put in with ReadStoredField is followed by CheckConsistency or
 * RecreateFixtures. One test stands apart and calls IsValidPolygonShape directly on lists of
 * points.
 */
#include "Runtime/Physics2D/Solver/s2Body.h"
#include "Runtime/Physics2D/Solver/s2CircleShape.h"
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

using BoxCollider2DTest = Physics2DTest;
using CircleCollider2DTest = Physics2DTest;

// The cast is unchecked, so the fixture must come from a collider that builds polygons, as the
// boxes here do.
const s2PolygonShape& PolygonOf(const s2Fixture* fixture)
{
    return *static_cast<const s2PolygonShape*>(fixture->GetShape());
}

const s2CircleShape& CircleOf(const s2Fixture* fixture)
{
    return *static_cast<const s2CircleShape*>(fixture->GetShape());
}

TEST_F(BoxCollider2DTest, SizesFromScriptsStayAtLeastTheMinimum)
{
    // Each component is limited on its own: (NaN, 2) is stored as (1e-4, 2), so a bad width leaves
    // a good height alone.
    const struct
    {
        Vector2f size;
        Vector2f stored;
        bool builds;
    } cases[] = {
        {Vector2f(0.0f, 0.0f), Vector2f(1e-4f, 1e-4f), false},
        {Vector2f(kNaN, 2.0f), Vector2f(1e-4f, 2.0f), false},
        {Vector2f(-3.0f, 0.5f), Vector2f(1e-4f, 0.5f), false},
        {Vector2f(2.0f, 0.5f), Vector2f(2.0f, 0.5f), true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.size.x << ", " << c.size.y);
        BoxCollider2D& box = AddCollider<BoxCollider2D>(MakeObject("Box"));
        box.SetSize(c.size);
        EXPECT_EQ(box.GetSize(), c.stored);
        // A quad of 1e-4 across fails the polygon test: no fixture.
        EXPECT_EQ(!box.GetFixtures().empty(), c.builds);
    }

    // A change within the tolerance is ignored.
    BoxCollider2D& box = AddCollider<BoxCollider2D>(MakeObject("Box"));
    // The width is about 9e-6 away from the 1 the box starts with; the exact comparison shows that
    // the old value stayed.
    box.SetSize(Vector2f(1.000009f, 1.0f));
    EXPECT_EQ(box.GetSize(), Vector2f(1.0f, 1.0f));
}

TEST_F(BoxCollider2DTest, TheCornersAreRoundedByTheEdgeRadiusPlusTheContactOffset)
{
    BoxCollider2D& box = AddCollider<BoxCollider2D>(MakeObject("Box", Vector3f(1.0f, 2.0f, 0.0f)));
    // The stored field goes past the setter, so the test rebuilds the fixture itself to bring the
    // new radius into the shape.
    ReadStoredField(box, "m_EdgeRadius", 0.25f, 2);
    box.RecreateFixtures(nullptr);
    ASSERT_EQ(box.GetFixtures().size(), 1u);
    // Here that is 0.25 + 0.01 = 0.26. The rounding lives in the radius, so the polygon keeps its
    // four corners.
    EXPECT_FLOAT_EQ(PolygonOf(box.GetFixtures()[0]).m_radius, 0.25f + settings->GetDefaultContactOffset());
    EXPECT_FLOAT_EQ(settings->GetDefaultContactOffset(), 0.01f);
    EXPECT_EQ(PolygonOf(box.GetFixtures()[0]).m_count, 4);
}

TEST_F(BoxCollider2DTest, CheckConsistencyRepairsStoredSizes)
{
    // One NaN component replaces the whole size: (NaN, 2) becomes (1, 1), where SetSize would
    // store (1e-4, 2). Zero and negative parts rise to 1e-4, and the edge radius is held between 0
    // and 1e6.
    const struct
    {
        Vector2f size;
        float edgeRadius;
        Vector2f repairedSize;
        float repairedRadius;
    } cases[] = {
        {Vector2f(kNaN, 2.0f), kNaN, Vector2f(1.0f, 1.0f), 0.0f},
        {Vector2f(0.0f, -1.0f), -2.0f, Vector2f(1e-4f, 1e-4f), 0.0f},
        {Vector2f(3.0f, 4.0f), 2e6f, Vector2f(3.0f, 4.0f), 1e6f},
    };
    for (const auto& c : cases)
    {
        BoxCollider2D& box = AddCollider<BoxCollider2D>(MakeObject("Box"));
        ReadStoredField(box, "m_Size", c.size, 2);
        ReadStoredField(box, "m_EdgeRadius", c.edgeRadius, 2);
        box.CheckConsistency();
        EXPECT_EQ(box.GetSize(), c.repairedSize);
        EXPECT_EQ(box.GetEdgeRadius(), c.repairedRadius);
    }
}

TEST_F(BoxCollider2DTest, ShapesFromPathsTakeTheirBoundingBox)
{
    BoxCollider2D& box = AddCollider<BoxCollider2D>(MakeObject("Box"));
    Polygon2D paths(kMemTempAlloc);
    // All points count together, even the path with a single point: x runs from 1 to 3 and y from
    // -1 to 2, which gives the centre (2, 0.5) and the size (2, 3).
    SetPaths(paths, {{{1.0f, 1.0f}, {3.0f, 2.0f}}, {{2.0f, -1.0f}}});
    MessageData data;
    data.SetData(static_cast<const Polygon2D*>(&paths), &TypeRecords::Polygon2D);
    box.GetGameObject().SendMessage(kOnSetPolygon2D, data);
    EXPECT_EQ(box.GetOffset(), Vector2f(2.0f, 0.5f));
    EXPECT_EQ(box.GetSize(), Vector2f(2.0f, 3.0f));
}

TEST_F(BoxCollider2DTest, ResetFromContextTakesTheSpriteBoundsElseTheMeshBounds)
{
    // 64 x 32 pixels at 32 per unit, pivot at the bottom left: 2 x 1 about (1, 0.5).
    Sprite& sprite = MakeSprite(Rectf(0.0f, 0.0f, 64.0f, 32.0f), Vector2f(0.0f, 0.0f), 32.0f);
    GameObject& drawn = MakeObject("Drawn");
    // The renderer must be there before the collider, which takes its size from the sprite while
    // it is being added.
    AddSpriteRenderer(drawn, &sprite);
    BoxCollider2D& box = AddCollider<BoxCollider2D>(drawn);
    EXPECT_EQ(box.GetSize(), Vector2f(2.0f, 1.0f));
    EXPECT_EQ(box.GetOffset(), Vector2f(1.0f, 0.5f));
    ASSERT_EQ(box.GetFixtures().size(), 1u);

    // A renderer without a sprite: a box of no size, and no fixture until a size is set.
    GameObject& empty = MakeObject("Empty");
    AddSpriteRenderer(empty, nullptr);
    BoxCollider2D& none = AddCollider<BoxCollider2D>(empty);
    // The reset stores the empty bounds as they are; the minimum of 1e-4 is applied by SetSize,
    // not here.
    EXPECT_EQ(none.GetSize(), Vector2f(0.0f, 0.0f));
    EXPECT_EQ(none.GetOffset(), Vector2f(0.0f, 0.0f));
    EXPECT_TRUE(none.GetFixtures().empty());
    none.SetSize(Vector2f(1.0f, 1.0f));
    EXPECT_EQ(none.GetFixtures().size(), 1u);

    // Nothing drawn: the reset size stays.
    BoxCollider2D& plain = AddCollider<BoxCollider2D>(MakeObject("Plain"));
    EXPECT_EQ(plain.GetSize(), Vector2f(1.0f, 1.0f));
}

TEST_F(BoxCollider2DTest, AutoTilingBuildsTheGeneratorsQuadsOnlyWhileTheDrawModeTiles)
{
    GivenPathsTilingGenerator generator;
    // Declared after the generator, so the scope ends first and the generator outlives its use.
    TilingGeneratorScope scope(generator);
    // Two good quads, a triangle and a quad with no area.
    SetPaths(generator.result, {{{-1.5f, -0.5f}, {-0.5f, -0.5f}, {-0.5f, 0.5f}, {-1.5f, 0.5f}},
                                {{-0.5f, -0.5f}, {1.5f, -0.5f}, {1.5f, 0.5f}, {-0.5f, 0.5f}},
                                {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}},
                                {{0.0f, 0.0f}, {1.0f, 0.0f}, {2.0f, 0.0f}, {3.0f, 0.0f}}});

    GameObject& gameObject = MakeObject("Tiled");
    SpriteRenderer& renderer = AddSpriteRenderer(gameObject, nullptr);
    BoxCollider2D& box = AddCollider<BoxCollider2D>(gameObject);
    box.SetSize(Vector2f(3.0f, 1.0f));
    box.SetAutoTiling(true);
    // Auto tiling is on, but the draw mode does not tile yet, so the box is still one quad and the
    // generator is not asked.
    ASSERT_EQ(box.GetFixtures().size(), 1u);
    EXPECT_EQ(generator.boxCalls, 0);

    // The renderer's change reaches the collider, which rebuilds from the tiles.
    SendTilingProperty(renderer, TiledProperty());
    EXPECT_EQ(box.GetStoredTilingProperty().drawMode, 2);
    EXPECT_EQ(generator.boxCalls, 1);
    // The corners are the offset (0, 0) minus and plus half the size (3, 1).
    EXPECT_EQ(generator.lastMinimum, Vector2f(-1.5f, -0.5f));
    EXPECT_EQ(generator.lastMaximum, Vector2f(1.5f, 0.5f));
    EXPECT_FLOAT_EQ(generator.lastDetail, 0.0025f);
    EXPECT_EQ(generator.lastProperty.newSize, Vector2f(3.0f, 1.0f));
    // Four paths went in and two fixtures came out. The triangle is left out although
    // IsValidPolygonShape accepts the same three points, so a tile must be a quad as well as
    // valid.
    EXPECT_EQ(box.GetFixtures().size(), 2u);

    // The same property again changes nothing.
    SendTilingProperty(renderer, TiledProperty());
    EXPECT_EQ(generator.boxCalls, 1);

    // Draw mode 0: the plain quad.
    SpriteTilingProperty simple = TiledProperty();
    simple.drawMode = 0;
    SendTilingProperty(renderer, simple);
    EXPECT_EQ(generator.boxCalls, 1);
    ASSERT_EQ(box.GetFixtures().size(), 1u);
    EXPECT_EQ(PolygonOf(box.GetFixtures()[0]).m_count, 4);
}

TEST_F(BoxCollider2DTest, WithoutAGeneratorAnAutoTiledBoxIsThePlainQuad)
{
    TilingGeneratorScope scope(nullptr);
    GameObject& gameObject = MakeObject("Tiled");
    SpriteRenderer& renderer = AddSpriteRenderer(gameObject, nullptr);
    // Without a sprite only the draw mode reaches the collider.
    renderer.SetDrawMode(kSpriteDrawModeTiled);
    BoxCollider2D& box = AddCollider<BoxCollider2D>(gameObject);
    EXPECT_EQ(box.GetStoredTilingProperty().drawMode, 2);
    box.SetAutoTiling(true);
    box.SetSize(Vector2f(3.0f, 1.0f));
    // Without this check the plain quad could simply mean that tiling was never active.
    ASSERT_TRUE(box.IsAutoTilingActive());
    ASSERT_EQ(box.GetFixtures().size(), 1u);
    EXPECT_EQ(PolygonOf(box.GetFixtures()[0]).m_count, 4);
}

TEST(IsValidPolygonShapeTest, AcceptsOnlyWhatTheSolverBuildsAsAProperConvexPolygon)
{
    // Compared with squared distances: the pairs in "welded to two" are about 0.0014 apart, 2e-6
    // when squared, and so fall together.
    const float weld = 6.25e-6f;
    const struct
    {
        const char* name;
        // Winding and inner points do not matter, because the hull is what counts. The number of
        // points given does: in "nine points", (1, 0) and (0, 2) lie on hull edges, leaving seven
        // corners, yet the row is refused. In "huge" a side is 6e38 long, which overflows a float.
        std::vector<Vector2f> points;
        bool valid;
    } cases[] = {
        {"unit square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true},
        {"clockwise square", {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, true},
        {"triangle", {{0, 0}, {1, 0}, {0, 1}}, true},
        {"two points", {{0, 0}, {1, 0}}, false},
        {"nine points", {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {3, 2}, {2, 3}, {1, 3}, {0, 2}, {-1, 1}}, false},
        {"collinear", {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, false},
        {"welded to two", {{0, 0}, {1, 0}, {1.001f, 0.001f}, {0.001f, 0.001f}}, false},
        {"tiny area", {{0, 0}, {1e-4f, 0}, {1e-4f, 1e-4f}, {0, 1e-4f}}, false},
        // A NaN point is never kept by the weld; the rest still make a triangle.
        {"one point not finite", {{0, 0}, {kNaN, 0}, {1, 1}, {0, 1}}, true},
        {"not finite", {{kNaN, 0}, {kNaN, 1}, {1, kNaN}, {kNaN, kNaN}}, false},
        {"huge", {{-3e38f, -3e38f}, {3e38f, -3e38f}, {3e38f, 3e38f}, {-3e38f, 3e38f}}, false},
        {"concave point inside the hull", {{0, 0}, {2, 0}, {1, 0.5f}, {2, 2}, {0, 2}}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsValidPolygonShape(c.points.data(), static_cast<int32_t>(c.points.size()), weld), c.valid) << c.name;
}

TEST_F(CircleCollider2DTest, TheRadiusScalesWithTheLargerPartOfTheWorldScale)
{
    // The default radius 0.5 is multiplied by the larger of |x| and |y|: -3 gives 1.5. The third
    // row gives 0.5 * 0.5 = 0.25, so the z scale of 1 plays no part. A zero scale ends at the
    // minimum radius.
    const struct
    {
        Vector3f scale;
        float radius;
    } cases[] = {
        {Vector3f(2.0f, 0.5f, 1.0f), 1.0f},
        {Vector3f(-3.0f, 1.0f, 1.0f), 1.5f},
        {Vector3f(0.5f, -0.25f, 1.0f), 0.25f},
        {Vector3f(0.0f, 0.0f, 1.0f), 1e-4f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.scale.x << ", " << c.scale.y);
        GameObject& gameObject = MakeObject("Circle", Vector3f(1.0f, 2.0f, 0.0f));
        gameObject.GetTransformPtr()->SetLocalScale(c.scale);
        CircleCollider2D& circle = AddCollider<CircleCollider2D>(gameObject);
        circle.SetOffset(Vector2f(1.0f, 0.0f));
        ASSERT_EQ(circle.GetFixtures().size(), 1u);
        const s2CircleShape& shape = CircleOf(circle.GetFixtures()[0]);
        // No contact offset on circles.
        EXPECT_FLOAT_EQ(shape.m_radius, c.radius);
        // Unlike the radius, the centre uses the signed scale of its own axis: with x = -3 the
        // offset of 1 puts it at 1 - 3 = -2.
        EXPECT_NEAR(shape.m_p.x, 1.0f + c.scale.x, 1e-6f);
        EXPECT_NEAR(shape.m_p.y, 2.0f, 1e-6f);
    }
}

TEST_F(CircleCollider2DTest, SetRadiusIgnoresTinyChangesAndKeepsTheLimits)
{
    CircleCollider2D& circle = AddCollider<CircleCollider2D>(MakeObject("Circle"));
    ASSERT_EQ(circle.GetRadius(), 0.5f);
    circle.SetRadius(0.5000009f);
    EXPECT_EQ(circle.GetRadius(), 0.5f);
    EXPECT_FLOAT_EQ(CircleOf(circle.GetFixtures()[0]).m_radius, 0.5f);

    // The rows run on one circle in this order, so the -1 row starts from the 1e-4 that the NaN
    // row left and must keep it.
    const struct
    {
        float radius;
        float stored;
    } cases[] = {{0.75f, 0.75f}, {kNaN, 1e-4f}, {-1.0f, 1e-4f}, {2e6f, 1e6f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.radius);
        circle.SetRadius(c.radius);
        EXPECT_EQ(circle.GetRadius(), c.stored);
        ASSERT_EQ(circle.GetFixtures().size(), 1u);
        EXPECT_FLOAT_EQ(CircleOf(circle.GetFixtures()[0]).m_radius, c.stored);
    }

    // A NaN from data becomes the minimum too.
    ReadStoredField(circle, "m_Radius", kNaN, 2);
    // The last row left 1e6, so the minimum read below can only come from this repair.
    circle.CheckConsistency();
    EXPECT_EQ(circle.GetRadius(), 1e-4f);
}

TEST_F(CircleCollider2DTest, ResetFromContextTakesTheLargerHalfExtentOfTheMeshBounds)
{
    Sprite& sprite = MakeSprite(Rectf(0.0f, 0.0f, 64.0f, 32.0f), Vector2f(0.0f, 0.0f), 32.0f);
    GameObject& drawn = MakeObject("Drawn");
    AddSpriteRenderer(drawn, &sprite);
    CircleCollider2D& circle = AddCollider<CircleCollider2D>(drawn);
    // The sprite is 2 x 1 units, so the half extents are 1 and 0.5 and the circle takes 1.
    EXPECT_EQ(circle.GetRadius(), 1.0f);
    EXPECT_EQ(circle.GetOffset(), Vector2f(1.0f, 0.5f));

    CircleCollider2D& plain = AddCollider<CircleCollider2D>(MakeObject("Plain"));
    EXPECT_EQ(plain.GetRadius(), 0.5f);
    EXPECT_EQ(plain.GetOffset(), Vector2f(0.0f, 0.0f));
}
} // namespace
