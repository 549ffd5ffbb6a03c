#include "Game/Tween/TweenUtils.h"

#include <gtest/gtest.h>

using CorvaEngine::Color;
using CorvaEngine::Vector3;
using CorvaEngine::Vector4;
using TweenEngine::TweenUtils;

namespace
{
struct LerpCase
{
    float fraction;
    Vector4 expected;
};

// start (1, 2, 3, 4), change (4, -8, 2, -1): exact in float.
constexpr LerpCase kCases[] = {
    {0.0f, {1.0f, 2.0f, 3.0f, 4.0f}},   {1.0f, {5.0f, -6.0f, 5.0f, 3.0f}},   {0.5f, {3.0f, -2.0f, 4.0f, 3.5f}},
    {1.5f, {7.0f, -10.0f, 6.0f, 2.5f}}, {-0.25f, {0.0f, 4.0f, 2.5f, 4.25f}},
};
} // namespace

TEST(TweenUtils, UnclampedLerpPassesOvershootThrough)
{
    for (const LerpCase& c : kCases)
    {
        SCOPED_TRACE(c.fraction);
        const Vector4 v4 = TweenUtils::UnclampedLerp(Vector4(1, 2, 3, 4), Vector4(4, -8, 2, -1), c.fraction);
        EXPECT_TRUE(v4.x == c.expected.x && v4.y == c.expected.y && v4.z == c.expected.z && v4.w == c.expected.w);
        const Vector3 v3 = TweenUtils::UnclampedLerp(Vector3(1, 2, 3), Vector3(4, -8, 2), c.fraction);
        EXPECT_TRUE(v3.ComponentsEqual(Vector3(c.expected.x, c.expected.y, c.expected.z)));
        const Color color = TweenUtils::UnclampedLerp(Color(1, 2, 3, 4), Color(4, -8, 2, -1), c.fraction);
        EXPECT_TRUE(color.r == c.expected.x && color.g == c.expected.y && color.b == c.expected.z &&
                    color.a == c.expected.w);
    }
}
