/*
 * Pins down the random generator's exact sequence and the ranges drawn from it. Seeds are fixed,
 * so each run sees the same values. Bounds are checked over many draws, and two generators with
 * equal seeds let different methods be compared on the same draw.
 */
#include "Runtime/Core/Math/RandomGenerator.h"

#include <gtest/gtest.h>

#include <bit>

namespace
{
TEST(RandomGenerator, SeedZeroStateAndFirstValue)
{
    RandomGenerator r(0);
    EXPECT_EQ(r.x, 0u);
    EXPECT_EQ(r.y, 1u);
    EXPECT_EQ(r.z, 1812433254u);
    EXPECT_EQ(r.w, 1900727103u);
    // With x at 0 this equals w ^ (w >> 19): 1900727103 >> 19 is 3625, and the exclusive or gives
    // 1900725526.
    EXPECT_EQ(r.NextUInt(), 1900725526u);
}

TEST(RandomGenerator, RangeIntBounds)
{
    RandomGenerator r(12345);
    const RandomGenerator before = r;
    EXPECT_EQ(r.RangeInt(5, 5), 5);
    EXPECT_EQ(r.w, before.w) << "equal bounds draw nothing";
    EXPECT_EQ(r.x, before.x);

    bool seen[11] = {};
    for (int i = 0; i < 2000; ++i)
    {
        // The first bound is included and the second excluded in either direction, so (10, 3)
        // gives 4 to 10. The asserts come first so that a bad value cannot index outside seen.
        const int down = r.RangeInt(10, 3);
        ASSERT_GE(down, 4);
        ASSERT_LE(down, 10);
        seen[down] = true;
        const int up = r.RangeInt(-2, 3);
        ASSERT_GE(up, -2);
        ASSERT_LE(up, 2);
    }
    for (int v = 4; v <= 10; ++v)
        EXPECT_TRUE(seen[v]) << v;

    // The full span does not overflow.
    for (int i = 0; i < 100; ++i)
    {
        // INT32_MAX - INT32_MIN is 4294967295, too large for int32_t but within uint32_t.
        const int32_t v = r.RangeInt(INT32_MIN, INT32_MAX);
        EXPECT_LT(v, INT32_MAX);
    }
}

TEST(RandomGenerator, FloatsCoverBothEnds)
{
    // 0x7FFFFF times the float nearest 1 / 8388607 rounds to exactly 1.
    EXPECT_EQ(float(0x7FFFFF) * std::bit_cast<float>(0x34000001u), 1.0f);

    RandomGenerator r(7);
    for (int i = 0; i < 1000; ++i)
    {
        const float f = r.NextFloat01();
        ASSERT_GE(f, 0.0f);
        ASSERT_LE(f, 1.0f);
        const float g = r.RangeFloat(-3.0f, 5.0f);
        ASSERT_GE(g, -3.0f);
        ASSERT_LE(g, 5.0f);
        const Vector2f p = r.InsideUnitCircle();
        ASSERT_LE(SqrMagnitude(p), 1.0001f);
    }

    // RangeFloat is t * min + (1 - t) * max for one draw.
    RandomGenerator a(99), b(99);
    const float t = a.NextFloat01();
    // t weights the minimum, so t = 0 gives 10 and t = 1 gives 2.
    EXPECT_EQ(b.RangeFloat(2.0f, 10.0f), t * 2.0f + (1.0f - t) * 10.0f);
}

TEST(RandomGenerator, GlobalGeneratorIsOneInstance)
{
    EXPECT_EQ(&GetGlobalRandomGenerator(), &GetGlobalRandomGenerator());
}
} // namespace
