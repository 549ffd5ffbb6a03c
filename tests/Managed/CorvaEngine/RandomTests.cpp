/*
 * Checks that the script-facing random calls take their numbers from the engine's global
 * generator, by seeding it with 0 before a draw and comparing with known results.
 */
#include "Managed/CorvaEngine/Random.h"
#include "Runtime/Core/Math/RandomGenerator.h"

#include <gtest/gtest.h>

namespace CorvaEngineTests
{
namespace
{
using CorvaEngine::Random;

TEST(Random, MembersDrawFromTheEnginesGenerator)
{
    RandomGenerator& generator = GetGlobalRandomGenerator();
    generator.SetSeed(0);
    EXPECT_EQ(Random::get_value(), 0.584139645f);
    generator.SetSeed(0);
    EXPECT_EQ(Random::Range(0, 10), 6);
    generator.SetSeed(0);
    // The same draw counted down from the first bound: 10 - 6 = 4.
    EXPECT_EQ(Random::Range(10, 0), 4);
    generator.SetSeed(0);
    // The draw weighs the first bound: 2 * 0.584 + 5 * 0.416 is about 3.25.
    EXPECT_EQ(Random::Range(2.0f, 5.0f), 0.584139645f * 2.0f + (1.0f - 0.584139645f) * 5.0f);

    // Equal bounds draw nothing.
    generator.SetSeed(0);
    EXPECT_EQ(Random::Range(5, 5), 5);
    EXPECT_EQ(Random::get_value(), 0.584139645f);

    for (int i = 0; i < 200; ++i)
    {
        const int32_t drawn = Random::Range(3, 7);
        ASSERT_GE(drawn, 3);
        ASSERT_LT(drawn, 7);
        ASSERT_LE(Random::get_insideUnitCircle().get_sqrMagnitude(), 1.0001f);
    }
}
} // namespace
} // namespace CorvaEngineTests
