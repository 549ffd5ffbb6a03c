/*
 * Places sprite renderers through their game object's transform and compares the world box, local
 * box, matrix and transform type they report with worked values. No update step stands between a
 * change and a read, so a getter that returned an older cached result would fail here. The last
 * test follows the transform used for bounds as a static batch root is set, takes effect and is
 * destroyed.
 */
#include "tests/Runtime/Graphics/RendererTestSupport.h"

#include <cmath>

namespace
{
TEST_F(RendererTest, WorldBoundsFollowTheTransform)
{
    // With s the sine and cosine of 45 degrees, the quaternion (0, 0, s, s) is a 90 degree turn
    // about z. It swaps the x and y extents, (1, 0.5) to (0.5, 1).
    const float s = std::sqrt(0.5f);
    struct Case
    {
        const char* name;
        Vector3f position;
        Quaternionf rotation;
        Vector3f scale;
        AABB expected;
        uint32_t transformType;
    };
    // A 200 x 100 pixel sprite at 100 pixels per unit: extent (1, 0.5, 0.1).
    const Case cases[] = {
        {"moved", Vector3f(1, 2, 3), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1),
         AABB(Vector3f(1, 2, 3), Vector3f(1, 0.5f, 0.1f)), kNoScaleTransform},
        {"scaled", Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(2, 2, 2),
         AABB(Vector3f(0, 0, 0), Vector3f(2, 1, 0.2f)), kUniformScaleTransform},
        {"quarter turn about z", Vector3f(0, 1, 0), Quaternionf(0, 0, s, s), Vector3f(1, 1, 1),
         AABB(Vector3f(0, 1, 0), Vector3f(0.5f, 1, 0.1f)), kNoScaleTransform},
        // The odd-negative-scale bit is not kept for sprites.
        {"mirrored", Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(-1, 1, 1),
         AABB(Vector3f(0, 0, 0), Vector3f(1, 0.5f, 0.1f)), kNonUniformScaleTransform},
    };
    // The pivot (0.5, 0.5) is the middle of the rectangle, so the local box is centred on the
    // origin and the expected world centre equals the position.
    Sprite& sprite = MakeSprite(Rectf(0, 0, 200, 100), Vector2f(0.5f, 0.5f), 100.0f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SpriteRenderer& renderer = MakeSpriteRenderer(c.name, &sprite);
        Transform& transform = TransformOf(renderer.GetGameObject());
        transform.SetLocalPositionAndNotify(c.position);
        transform.SetLocalRotationAndNotify(c.rotation);
        transform.SetLocalScaleAndNotify(c.scale);

        EXPECT_TRUE(SameBox(renderer.GetWorldAABB(), c.expected));
        const TransformInfo& info = renderer.GetTransformInfo();
        const Matrix4x4f world = transform.GetLocalToWorldMatrix();
        for (int i = 0; i < 16; ++i)
            EXPECT_FLOAT_EQ(info.worldMatrix.m_Data[i], world.m_Data[i]) << "element " << i;
        // The local box is the same in each case, because position, rotation and scale go into the
        // world box alone.
        EXPECT_TRUE(SameBox(info.localAABB, AABB(Vector3f(0, 0, 0), Vector3f(1, 0.5f, 0.1f))));
        EXPECT_EQ(info.transformType, c.transformType);
    }
}

TEST_F(RendererTest, EveryReadTakesTheTransformsLatestState)
{
    // A pivot of (0, 0) puts the sprite's corner at the origin, so its one-unit square is centred
    // on (0.5, 0.5).
    Sprite& sprite = MakeSprite(Rectf(0, 0, 100, 100), Vector2f(0, 0), 100.0f);
    SpriteRenderer& renderer = MakeSpriteRenderer("r", &sprite);
    EXPECT_TRUE(SameBox(renderer.GetWorldAABB(), AABB(Vector3f(0.5f, 0.5f, 0), Vector3f(0.5f, 0.5f, 0.1f))));
    Transform& parent = TransformOf(Make("parent"));
    parent.SetLocalPositionAndNotify(Vector3f(10, 0, 0));
    // Passing false keeps the local position, so the parent's offset is added: 0.5 + 10 = 10.5.
    TransformOf(renderer.GetGameObject()).SetParent(&parent, false);
    EXPECT_TRUE(SameBox(renderer.GetWorldAABB(), AABB(Vector3f(10.5f, 0.5f, 0), Vector3f(0.5f, 0.5f, 0.1f))));

    // Without a sprite the renderer has no extent anywhere.
    renderer.SetSprite(nullptr);
    EXPECT_TRUE(SameBox(renderer.GetWorldAABB(), AABB(Vector3f(10, 0, 0), Vector3f(0, 0, 0))));
}

TEST_F(RendererTest, BoundsTransformOfPlainAndStaticBatchedRenderers)
{
    SpriteRenderer& renderer = MakeSpriteRenderer("r", nullptr);
    Transform& own = TransformOf(renderer.GetGameObject());
    EXPECT_EQ(renderer.GetEffectiveTransform(), &own);

    GameObject& root = Make("batch root");
    renderer.SetStaticBatchRoot(&TransformOf(root));
    // The root only counts for batched geometry.
    EXPECT_EQ(renderer.GetEffectiveTransform(), &own);
    renderer.SetStaticBatchInfo(0, 1);
    EXPECT_EQ(renderer.GetEffectiveTransform(), &TransformOf(root));

    // The renderer still names the destroyed root as its batch root and stays batched, so it falls
    // back to the shared identity transform and not to its own.
    DestroyObjectChecked(&root);
    Transform* fallback = renderer.GetEffectiveTransform();
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fallback, GetIdentityTransform());
    EXPECT_STREQ(fallback->GetGameObject().GetName(), "InternalIdentityTransform");
    EXPECT_EQ(fallback->GetGameObject().GetHideFlags(), 125u);
    EXPECT_TRUE(Near(fallback->GetPosition(), Vector3f(0, 0, 0)));
}
} // namespace
