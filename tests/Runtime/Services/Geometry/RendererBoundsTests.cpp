/*
 * Covers the bounds computed from a game object's renderer, in world space and in the space of its
 * bounds transform, and the polygons generated from a sprite. The bounds tests place one sprite
 * with known numbers and compare boxes worked out by hand, including objects that have no sprite
 * or no renderer. The polygon tests show that a sprite's physics shape is used if it has one, that
 * its texture is traced otherwise, and what remains when the texture cannot be read.
 */
#include "Runtime/Services/Geometry/Intersection.h"
#include "Runtime/Services/Geometry/Polygon2D.h"
#include "Runtime/Services/Geometry/RendererBounds.h"
#include "tests/Runtime/Graphics/RendererTestSupport.h"

#include <string>

namespace
{
// Local bounds of the sprite built by MakePlacedRenderer: 200 x 100 pixels at 100 per unit is 2 x
// 1 units, so the half sizes are 1 and 0.5. The centre is zero because the pivot is in the middle.
const AABB kSpriteBox(Vector3f(0, 0, 0), Vector3f(1, 0.5f, 0.1f));

bool IsZeroBox(const AABB& box)
{
    return box.m_Center == Vector3f(0, 0, 0) && box.m_Extent == Vector3f(0, 0, 0);
}

class RendererBoundsTest : public RendererTest
{
protected:
    // A 200 x 100 pixel sprite at 100 pixels per unit, at (1, 2, 3) scaled by 2.
    SpriteRenderer& MakePlacedRenderer(const char* name)
    {
        SpriteRenderer& renderer =
            MakeSpriteRenderer(name, &MakeSprite(Rectf(0, 0, 200, 100), Vector2f(0.5f, 0.5f), 100.0f));
        Transform& transform = TransformOf(renderer.GetGameObject());
        transform.SetLocalPositionAndNotify(Vector3f(1, 2, 3));
        transform.SetLocalScaleAndNotify(Vector3f(2, 2, 2));
        return renderer;
    }
};

TEST_F(RendererBoundsTest, WorldBoundsOfTheFirstRenderer)
{
    struct Case
    {
        const char* name;
        bool renderer;
        bool sprite;
        bool expected;
        AABB box;
    };
    // The world box is the local one moved and scaled: the centre lands on the position (1, 2, 3),
    // and the extent (1, 0.5, 0.1) doubles to (2, 1, 0.2). Without a sprite or without a renderer
    // the result is false and a zero box.
    const Case cases[] = {
        {"sprite renderer", true, true, true, AABB(Vector3f(1, 2, 3), Vector3f(2, 1, 0.2f))},
        {"renderer without extent", true, false, false, kZeroAABB},
        {"no renderer", false, false, false, kZeroAABB},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GameObject* gameObject = nullptr;
        if (c.renderer)
        {
            SpriteRenderer& renderer = MakePlacedRenderer(c.name);
            if (!c.sprite)
                renderer.SetSprite(nullptr);
            gameObject = &renderer.GetGameObject();
        }
        else
            gameObject = &Make(c.name);
        // Starts with values no case expects, so a function that returned false without writing to
        // the box would be noticed.
        AABB box(Vector3f(9, 9, 9), Vector3f(9, 9, 9));
        EXPECT_EQ(GetRendererWorldBounds(*gameObject, box), c.expected);
        EXPECT_TRUE(SameBox(box, c.box));
        // The overload that returns the box has no success flag, so a failure shows there just as
        // a zero box.
        EXPECT_TRUE(SameBox(GetRendererWorldBounds(*gameObject), c.box));
        if (!c.expected)
        {
            EXPECT_TRUE(IsZeroBox(box));
        }
    }
}

TEST_F(RendererBoundsTest, LocalMeshBoundsInTheBoundsTransformsSpace)
{
    SpriteRenderer& renderer = MakePlacedRenderer("r");
    AABB box;
    // The renderer's own transform: its local bounds come back.
    EXPECT_TRUE(CalculateLocalMeshBounds(renderer.GetGameObject(), box));
    EXPECT_TRUE(SameBox(box, kSpriteBox));

    // Statically batched under a root at (10, 0, 0): the world box in the root's space.
    GameObject& root = Make("root");
    // The root is moved but neither rotated nor scaled, so going into its space just subtracts its
    // position: the centre's x becomes 1 - 10 = -9 and the extent stays the same.
    TransformOf(root).SetLocalPositionAndNotify(Vector3f(10, 0, 0));
    renderer.SetStaticBatchRoot(&TransformOf(root));
    renderer.SetStaticBatchInfo(0, 1);
    EXPECT_TRUE(CalculateLocalMeshBounds(renderer.GetGameObject(), box));
    EXPECT_TRUE(SameBox(box, AABB(Vector3f(-9, 2, 3), Vector3f(2, 1, 0.2f))));

    // The root gone: the identity transform, so the world box.
    DestroyObjectChecked(&root);
    // Nothing on the renderer is reset after the root is destroyed, so the calculation itself has
    // to cope with a batch root that no longer exists.
    EXPECT_TRUE(CalculateLocalMeshBounds(renderer.GetGameObject(), box));
    EXPECT_TRUE(SameBox(box, AABB(Vector3f(1, 2, 3), Vector3f(2, 1, 0.2f))));
}

TEST_F(RendererBoundsTest, LocalMeshBoundsWithoutExtentOrRenderer)
{
    SpriteRenderer& renderer = MakeSpriteRenderer("no sprite", nullptr);
    GameObject& bare = Make("bare");
    // Two different ways to have no bounds: a renderer with nothing to draw, and an object without
    // any renderer. Both must return false and overwrite the box with zeros.
    for (GameObject* gameObject : {&renderer.GetGameObject(), &bare})
    {
        SCOPED_TRACE(gameObject->GetName());
        AABB box(Vector3f(9, 9, 9), Vector3f(9, 9, 9));
        EXPECT_FALSE(CalculateLocalMeshBounds(*gameObject, box));
        EXPECT_TRUE(IsZeroBox(box));
    }
}

class PolygonFromSpriteTest : public RendererTest
{
protected:
    // A 4 x 4 texture with an opaque 2 x 2 centre, pivot in the middle, 2 pixels per unit.
    Sprite& MakeTracedSprite()
    {
        Sprite& sprite = MakeSprite(Rectf(0, 0, 4, 4), Vector2f(0.5f, 0.5f), 2.0f);
        std::vector<ColorRGBA32> pixels(16, ColorRGBA32(255, 255, 255, 0));
        // Pixels are stored row by row, four to a row, so 5 and 6 are the middle of the second row
        // and 9 and 10 the middle of the third. The others keep alpha 0, and since the colour is
        // white throughout, alpha alone marks the shape.
        for (int i : {5, 6, 9, 10})
            pixels[i].a = 255;
        m_Sprites.SetTexturePixels(sprite, pixels.data(), 4, 4);
        return sprite;
    }
};

TEST_F(PolygonFromSpriteTest, PhysicsShapeWinsOverTheTexture)
{
    Sprite& sprite = MakeTracedSprite();
    // Two paths of two points and one point, which cannot be mistaken for the traced outline,
    // since this texture traces to a single path of at least four points.
    Sprite::PhysicsShape shape(kMemDefault);
    shape.resize(2, dynamic_array<Vector2f>(kMemDefault), true);
    shape[0].push_back(Vector2f(1, 2));
    shape[0].push_back(Vector2f(3, 4));
    shape[1].push_back(Vector2f(-1, 0));
    sprite.SetPhysicsShape(shape);

    Polygon2D polygon(kMemPhysics2D);
    // The box gives the polygon a path beforehand, so the count of two below also shows that
    // generating replaces old paths rather than adding to them.
    polygon.AppendUnitBox();
    polygon.GenerateFromSprite(sprite, Vector2f(0.5f, -1), 200, 1, 0.25f);
    ASSERT_EQ(polygon.GetPathCount(), 2u);
    EXPECT_EQ(polygon.GetPath(0).size(), 2u);
    // The offset (0.5, -1) is added to each point: (3, 4) becomes (3.5, 3) and (-1, 0) becomes
    // (-0.5, -1).
    EXPECT_EQ(polygon.GetPath(0)[1], Vector2f(3.5f, 3));
    EXPECT_EQ(polygon.GetPath(1)[0], Vector2f(-0.5f, -1));
    for (size_t i = 0; i < polygon.GetPathCount(); ++i)
        EXPECT_EQ(polygon.GetPath(i).get_memory_label(), kMemPhysics2D);
    // The sprite's own shape is left as it was.
    EXPECT_EQ(sprite.GetPhysicsShape()[0][1], Vector2f(3, 4));
}

TEST_F(PolygonFromSpriteTest, WithoutPhysicsShapeTheTracedOutlineIsOffset)
{
    Sprite& sprite = MakeTracedSprite();
    Polygon2D plain(kMemPhysics2D);
    // Traced with a zero offset to serve as the reference. The exact points are not fixed by the
    // test; it requires that the second polygon has the same ones, shifted by its offset.
    plain.GenerateFromSprite(sprite, Vector2f(0, 0), 0, 0, 1.0f);
    Polygon2D moved(kMemPhysics2D);
    moved.AppendUnitBox();
    moved.GenerateFromSprite(sprite, Vector2f(10, 20), 0, 0, 1.0f);
    ASSERT_EQ(plain.GetPathCount(), 1u);
    ASSERT_GE(plain.GetPath(0).size(), 4u);
    ASSERT_EQ(moved.GetPathCount(), 1u);
    // Equal sizes are asserted before the loop, which reads both paths with one index.
    ASSERT_EQ(moved.GetPath(0).size(), plain.GetPath(0).size());
    for (size_t k = 0; k < plain.GetPath(0).size(); ++k)
    {
        const Vector2f p = plain.GetPath(0)[k];
        // Around the pivot: within the texture's half size of one unit.
        EXPECT_LE(std::fabs(p.x), 1.0f);
        EXPECT_LE(std::fabs(p.y), 1.0f);
        EXPECT_EQ(moved.GetPath(0)[k], Vector2f(p.x + 10, p.y + 20));
    }
    EXPECT_EQ(moved.GetPath(0).get_memory_label(), kMemPhysics2D);

    // An unreadable texture: reported, and the polygon is left without paths.
    sprite.GetRenderData().texture = PPtr<Texture2D>(&m_Sprites.MakeUnreadableTexture(4, 4));
    LogCapture log;
    moved.GenerateFromSprite(sprite, Vector2f(10, 20), 0, 0, 1.0f);
    // The outline from the earlier successful call must not survive the failure; callers can tell
    // from the path count of zero that nothing was generated.
    EXPECT_EQ(moved.GetPathCount(), 0u);
    EXPECT_NE(log.Text().find("Sprite outline generation failed - could not read texture pixel data."),
              std::string::npos);
}
} // namespace
