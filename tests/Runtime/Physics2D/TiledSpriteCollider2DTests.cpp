/*
 * Checks that box and polygon colliders with auto tiling take on the layout of a tiled sprite
 * renderer. Each collider is measured through its solver fixtures, whose polygons are reduced to a
 * total area and a bounding range. The box collider sees the renderer's size change after tiling
 * is switched on, while the polygon collider also sees the draw mode change, in both directions.
 */
#include "Runtime/Physics2D/Solver/s2Fixture.h"
#include "Runtime/Physics2D/Solver/s2PolygonShape.h"
#include "tests/Runtime/Physics2D/Physics2DTestSupport.h"

#include <algorithm>
#include <cmath>

namespace
{
using TiledSpriteColliderTest = Physics2DTest;

struct FixtureSpan
{
    float area = 0.0f;
    // The ranges start inverted so that the first vertex replaces them; a collider without
    // fixtures keeps an area of 0 and a minimum above its maximum.
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
};

FixtureSpan SpanOf(const Collider2D& collider)
{
    FixtureSpan span;
    for (const s2Fixture* fixture : collider.GetFixtures())
    {
        // The cast is unchecked, so this helper is only for colliders whose fixtures all hold
        // polygon shapes.
        const s2PolygonShape& polygon = *static_cast<const s2PolygonShape*>(fixture->GetShape());
        for (int32_t i = 0; i < polygon.m_count; ++i)
        {
            const s2Vec2& a = polygon.m_vertices[i];
            const s2Vec2& b = polygon.m_vertices[(i + 1) % polygon.m_count];
            // The shoelace formula, positive for counterclockwise vertices. Areas add up over the
            // fixtures, so overlapping pieces would count twice and gaps would be missing: an area
            // of 3 within a 3 x 1 range means neither occurs.
            span.area += 0.5f * (a.x * b.y - b.x * a.y);
            span.minX = std::min(span.minX, a.x);
            span.maxX = std::max(span.maxX, a.x);
            span.minY = std::min(span.minY, a.y);
            span.maxY = std::max(span.maxY, a.y);
        }
    }
    return span;
}

// A 1 x 1 unit sprite (its physics shape the square) drawn tiled over 3 x 1:
// the engine's own generator lays both colliders out like the mesh.
TEST_F(TiledSpriteColliderTest, BoxAndPolygonCollidersFollowATiledRenderer)
{
    TilingGeneratorScope scope(GetSpriteTilingGenerator());
    ASSERT_NE(nullptr, GetSpriteTilingGenerator());
    // 100 pixels at 100 pixels per unit make one unit, and the pivot in the middle puts the edges
    // at -0.5 and 0.5.
    Sprite& sprite = MakeSprite(Rectf(0.0f, 0.0f, 100.0f, 100.0f), Vector2f(0.5f, 0.5f), 100.0f);
    Sprite::PhysicsShape shape(kMemTempAlloc);
    shape.push_back(dynamic_array<Vector2f>(kMemTempAlloc));
    for (const Vector2f& p :
         {Vector2f(-0.5f, -0.5f), Vector2f(0.5f, -0.5f), Vector2f(0.5f, 0.5f), Vector2f(-0.5f, 0.5f)})
        shape[0].push_back(p);
    sprite.SetPhysicsShape(shape);

    GameObject& boxObject = MakeObject("Box");
    SpriteRenderer& boxRenderer = AddSpriteRenderer(boxObject, &sprite);
    boxRenderer.SetDrawMode(kSpriteDrawModeTiled);
    BoxCollider2D& box = AddCollider<BoxCollider2D>(boxObject);
    EXPECT_EQ(box.GetSize(), Vector2f(1.0f, 1.0f)) << "fitted to the sprite itself";
    box.SetAutoTiling(true);
    boxRenderer.SetSize(Vector2f(3.0f, 1.0f));
    ASSERT_TRUE(box.IsAutoTilingActive());
    const FixtureSpan boxSpan = SpanOf(box);
    EXPECT_NEAR(boxSpan.area, 3.0f, 1e-3f);
    EXPECT_NEAR(boxSpan.minX, -1.5f, 1e-3f);
    EXPECT_NEAR(boxSpan.maxX, 1.5f, 1e-3f);

    GameObject& polygonObject = MakeObject("Polygon");
    SpriteRenderer& polygonRenderer = AddSpriteRenderer(polygonObject, &sprite);
    PolygonCollider2D& polygon = AddCollider<PolygonCollider2D>(polygonObject);
    polygon.SetAutoTiling(true);
    // The layout changes after the collider exists: the notice rebuilds it.
    polygonRenderer.SetDrawMode(kSpriteDrawModeTiled);
    polygonRenderer.SetSize(Vector2f(3.0f, 1.0f));
    ASSERT_TRUE(polygon.IsAutoTilingActive());
    const FixtureSpan polygonSpan = SpanOf(polygon);
    EXPECT_NEAR(polygonSpan.area, 3.0f, 1e-3f);
    EXPECT_NEAR(polygonSpan.minX, -1.5f, 1e-3f);
    EXPECT_NEAR(polygonSpan.maxX, 1.5f, 1e-3f);
    // 1.4 lies outside the single square, which ends at 0.5, but inside the tiled range, which
    // ends at 1.5.
    EXPECT_TRUE(polygon.OverlapPoint(Vector2f(1.4f, 0.0f)));

    // Back to simple: the sprite's own square.
    polygonRenderer.SetDrawMode(kSpriteDrawModeSimple);
    EXPECT_NEAR(SpanOf(polygon).area, 1.0f, 1e-3f);
}
} // namespace
