/*
 * Checks rounding to whole pixels, for rectangles and for points under a matrix; halves go up,
 * also for negative values.
 */
#include "Runtime/Camera/GUIPixelGrid.h"

#include <gtest/gtest.h>

namespace
{
Matrix4x4f Identity()
{
    Matrix4x4f m;
    m.SetIdentity();
    return m;
}

TEST(GUIPixelGridTest, RectanglesRoundHalfUpAtBothEdges)
{
    struct Case
    {
        Rectf rect;
        RectInt rounded;
    };
    // Edges are rounded and the size is their difference. In the third case x 2.4 to 2.6 becomes 2
    // to 3, width 1, while y 2.6 to 3.4 becomes 3 to 3, height 0.
    const Case cases[] = {
        {Rectf(0.5f, 1.49f, 10.0f, 3.0f), RectInt(1, 1, 10, 3)},
        {Rectf(-0.5f, -1.5f, 2.0f, 2.0f), RectInt(0, -1, 2, 2)},
        {Rectf(2.4f, 2.6f, 0.2f, 0.8f), RectInt(2, 3, 1, 0)},
        {Rectf(0.0f, 0.0f, 800.0f, 600.0f), RectInt(0, 0, 800, 600)},
    };
    for (const Case& c : cases)
    {
        const RectInt r = RoundRectToInt(c.rect);
        EXPECT_EQ(c.rounded.x, r.x) << c.rect.x;
        EXPECT_EQ(c.rounded.y, r.y) << c.rect.y;
        EXPECT_EQ(c.rounded.width, r.width) << c.rect.x;
        EXPECT_EQ(c.rounded.height, r.height) << c.rect.y;
    }
}

TEST(GUIPixelGridTest, SnappingRoundsInScreenSpace)
{
    EXPECT_EQ(Vector2f(10.0f, -2.0f), SnapToPixelGrid(Vector2f(10.4f, -2.5f), Identity()));
    EXPECT_EQ(Rectf(10.0f, 21.0f, 51.0f, 30.0f), SnapToPixelGrid(Rectf(10.4f, 20.6f, 50.5f, 30.0f), Identity()));

    // Under a scale of 2 a point lands on half points.
    Matrix4x4f scale = Identity();
    scale.Get(0, 0) = 2.0f;
    scale.Get(1, 1) = 2.0f;
    // 3.3 scales to 6.6, rounds to 7 and returns as 3.5; 1.1 goes through 2.2 and 2 back to 1.
    const Vector2f snapped = SnapToPixelGrid(Vector2f(3.3f, 1.1f), scale);
    EXPECT_FLOAT_EQ(3.5f, snapped.x);
    EXPECT_FLOAT_EQ(1.0f, snapped.y);
}
} // namespace
