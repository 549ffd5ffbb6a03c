#include "Runtime/Graphics/Sprite.h"

#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "tests/Runtime/Core/ObjectModelTestSupport.h"

#include <gtest/gtest.h>

namespace
{
TEST(Sprite, BoundsFollowThePivotOffsetAndFlips)
{
    EnsureObjectModelStarted();
    Sprite* sprite =
        static_cast<Sprite*>(CreateObjectFromType(&TypeRecords::Sprite, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(nullptr, sprite);
    EXPECT_FLOAT_EQ(100.0f, sprite->GetPixelsToUnits());
    // 200 x 100 pixels at 100 per unit: 2 x 1 units, pivot a quarter in from the left, at the bottom.
    sprite->Initialize(Rectf(10.0f, 20.0f, 200.0f, 100.0f), Vector2f(0.25f, 0.0f), 100.0f);
    EXPECT_EQ(Vector2f(-50.0f, -50.0f), sprite->GetOffset());

    struct Case
    {
        Vector2f offset;
        bool flipX;
        bool flipY;
        Vector3f min;
        Vector3f max;
    } cases[] = {
        {{0.0f, 0.0f}, false, false, {-0.5f, 0.0f, -0.1f}, {1.5f, 1.0f, 0.1f}},
        {{1.0f, -1.0f}, false, false, {0.5f, -1.0f, -0.1f}, {2.5f, 0.0f, 0.1f}},
        {{0.0f, 0.0f}, true, false, {-1.5f, 0.0f, -0.1f}, {0.5f, 1.0f, 0.1f}},
        {{0.0f, 0.0f}, false, true, {-0.5f, -1.0f, -0.1f}, {1.5f, 0.0f, 0.1f}},
    };
    for (const Case& c : cases)
    {
        const AABB bounds = sprite->GetBounds(c.offset, c.flipX, c.flipY);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_NEAR(c.min[i], bounds.GetMin()[i], 1e-6f) << c.flipX << c.flipY << " axis " << i;
            EXPECT_NEAR(c.max[i], bounds.GetMax()[i], 1e-6f) << c.flipX << c.flipY << " axis " << i;
        }
    }
    DestroySingleObject(sprite);
}
} // namespace
