#include "tests/Platform/ManagedRuntime/ManagedTestSupport.h"

#include "Platform/ManagedRuntime/ClassLibrary/Random.h"
#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Platform/ManagedRuntime/ManagedException.h"

#include <climits>
#include <vector>

namespace
{
std::vector<int32_t> Draws(System::Random* random, int32_t count, int32_t bound)
{
    std::vector<int32_t> draws;
    for (int32_t i = 0; i < count; ++i)
        draws.push_back(random->Next(bound));
    return draws;
}

TEST(Random, OneSeedGivesOneSequenceAndOtherSeedsOthers)
{
    const std::vector<int32_t> first = Draws(System::Random::New(1234), 64, 1000);
    EXPECT_EQ(Draws(System::Random::New(1234), 64, 1000), first);
    EXPECT_NE(Draws(System::Random::New(1235), 64, 1000), first);
    // A seed and its negation start alike; the most negative seed works too.
    EXPECT_EQ(Draws(System::Random::New(-1234), 64, 1000), first);
    EXPECT_EQ(Draws(System::Random::New(INT32_MIN), 4, 10), Draws(System::Random::New(INT32_MAX), 4, 10));
}

TEST(Random, DrawsStayInTheirRangesAndCoverThem)
{
    System::Random* random = System::Random::New(7);
    std::vector<int32_t> buckets(10);
    for (int32_t i = 0; i < 20000; ++i)
    {
        const int32_t n = random->Next(10);
        ASSERT_GE(n, 0);
        ASSERT_LT(n, 10);
        ++buckets[size_t(n)];
        const int32_t any = random->Next();
        ASSERT_GE(any, 0);
        ASSERT_LT(any, INT32_MAX);
        const double d = random->NextDouble();
        ASSERT_GE(d, 0.0);
        ASSERT_LT(d, 1.0);
        const int32_t wide = random->Next(INT32_MIN, INT32_MAX);
        ASSERT_LT(wide, INT32_MAX);
        const int32_t shifted = random->Next(-5, 5);
        ASSERT_GE(shifted, -5);
        ASSERT_LT(shifted, 5);
    }
    for (int32_t count : buckets)
        EXPECT_GT(count, 1700);
    EXPECT_EQ(random->Next(0), 0);
    EXPECT_EQ(random->Next(3, 3), 3);
}

TEST(Random, BadBoundsRaise)
{
    System::Random* random = System::Random::New(1);
    for (auto draw : {+[](System::Random* r) { r->Next(-1); }, +[](System::Random* r) { r->Next(5, 4); }})
    {
        System::Exception* raised = Nakri::RunGuarded([&] { draw(random); });
        ASSERT_NE(raised, nullptr);
        EXPECT_EQ(raised->GetClass(), System::ArgumentOutOfRangeException::StaticClass());
    }
}

TEST(Random, AClockSeededGeneratorDrawsInRange)
{
    System::Random* random = System::Random::New();
    for (int32_t i = 0; i < 1000; ++i)
    {
        const int32_t n = random->Next(7);
        ASSERT_GE(n, 0);
        ASSERT_LT(n, 7);
    }
}
} // namespace
