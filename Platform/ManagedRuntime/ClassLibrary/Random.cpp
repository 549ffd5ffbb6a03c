/*
 * Expands one seed into a table, then draws each number by subtracting two entries 21 places apart
 * and storing the result over the first. The public draws all reach InternalSample, directly or
 * through Sample, and each moves both indexes on by one. ConstructWithSeed must run before a draw
 * because it allocates the table; both New overloads and Construct go through it.
 */
#include "Platform/ManagedRuntime/ClassLibrary/Random.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/ArrayAllocation.h"
#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/ManagedException.h"

#include <chrono>
#include <climits>
#include <cstdlib>

namespace System
{
namespace
{
// Slot 0 takes no part in the draws; the indexes cycle through 1 to 55.
constexpr int32_t kSeedCount = 56;
constexpr int32_t kMSeed = 161803398;
constexpr int32_t kMBig = INT32_MAX;

// The generator's arithmetic wraps in 32 bits: large seeds start it from
// negative values.
int32_t Subtract(int32_t a, int32_t b)
{
    return int32_t(uint32_t(a) - uint32_t(b));
}

int32_t ClockSeed()
{
    // The mask keeps the seed non-negative. Two generators seeded within the same millisecond
    // produce the same sequence.
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return int32_t(std::chrono::duration_cast<std::chrono::milliseconds>(now).count() & 0x7FFFFFFF);
}
} // namespace

constinit Nakri::ClassInfo Random::s_Class{Nakri::DescribeClass<Random>("System", "Random")};

Random* Random::New()
{
    return New(ClockSeed());
}

Random* Random::New(int32_t seed)
{
    Random* random = static_cast<Random*>(s_Class.New());
    if (random == nullptr)
        Nakri::Raise(nullptr);
    random->ConstructWithSeed(seed);
    return random;
}

void Random::Construct()
{
    ConstructWithSeed(ClockSeed());
}

void Random::ConstructWithSeed(int32_t seed)
{
    m_SeedArray = Nakri::NewArrayOrRaise<int32_t>(kSeedCount);
    int32_t* seeds = m_SeedArray->GetData();
    // INT32_MIN has no absolute value in 32 bits.
    const int32_t subtraction = seed == INT32_MIN ? INT32_MAX : std::abs(seed);
    // Seeds 5 and -5 give the same table, since only the absolute value counts.
    int32_t mj = Subtract(kMSeed, subtraction);
    seeds[55] = mj;
    int32_t mk = 1;
    for (int32_t i = 1; i < 55; ++i)
    {
        // 21 and 55 share no factor, so the 54 steps fill slots 1 to 54 once each, in the order
        // 21, 42, 8 and so on.
        const int32_t ii = (21 * i) % 55;
        seeds[ii] = mk;
        mk = Subtract(mj, mk);
        if (mk < 0)
            mk += kMBig;
        mj = seeds[ii];
    }
    for (int32_t k = 1; k < 5; ++k)
        for (int32_t i = 1; i < 56; ++i)
        {
            // The partner is 31 places ahead, wrapping within 1 to 55: slot 1 uses 32, slot 25
            // uses 1.
            seeds[i] = Subtract(seeds[i], seeds[1 + (i + 30) % 55]);
            if (seeds[i] < 0)
                seeds[i] += kMBig;
        }
    m_Next = 0;
    m_NextPrevious = 21;
}

int32_t Random::InternalSample()
{
    int32_t next = m_Next + 1;
    if (next >= kSeedCount)
        next = 1;
    int32_t previous = m_NextPrevious + 1;
    if (previous >= kSeedCount)
        previous = 1;
    int32_t* seeds = m_SeedArray->GetData();
    int32_t result = Subtract(seeds[next], seeds[previous]);
    // A result of kMBig would make Sample return 1.0, so it is lowered by one. Negative results
    // are shifted up, -1 becoming 2147483646, which keeps every result in [0, kMBig).
    if (result == kMBig)
        --result;
    if (result < 0)
        result = int32_t(uint32_t(result) + uint32_t(kMBig));
    seeds[next] = result;
    m_Next = next;
    m_NextPrevious = previous;
    return result;
}

double Random::Sample()
{
    return double(InternalSample()) * (1.0 / double(kMBig));
}

int32_t Random::Next()
{
    return InternalSample();
}

int32_t Random::Next(int32_t maxValue)
{
    if (maxValue < 0)
        Nakri::RaiseArgumentOutOfRangeException("maxValue", "'maxValue' must be greater than zero.");
    return int32_t(Sample() * double(maxValue));
}

int32_t Random::Next(int32_t minValue, int32_t maxValue)
{
    if (minValue > maxValue)
        Nakri::RaiseArgumentOutOfRangeException("minValue", "'minValue' cannot be greater than maxValue.");
    // The width can exceed 32 bits: from INT32_MIN to INT32_MAX it is 4294967295.
    const int64_t range = int64_t(maxValue) - int64_t(minValue);
    return int32_t(int64_t(Sample() * double(range)) + int64_t(minValue));
}

double Random::NextDouble()
{
    return Sample();
}

void Random::Register(Nakri::ImageBuilder& image)
{
    // The casts each select one overload of Next, which the bare name could not do.
    image.Class<Random>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSerializable)
        .Field("SeedArray", &Random::m_SeedArray, Nakri::kFieldPrivate)
        .Field("inext", &Random::m_Next, Nakri::kFieldPrivate)
        .Field("inextp", &Random::m_NextPrevious, Nakri::kFieldPrivate)
        .Constructor<&Random::Construct>()
        .Constructor<&Random::ConstructWithSeed>()
        .Method<static_cast<int32_t (Random::*)()>(&Random::Next)>("Next")
        .Method<static_cast<int32_t (Random::*)(int32_t)>(&Random::Next)>("Next")
        .Method<static_cast<int32_t (Random::*)(int32_t, int32_t)>(&Random::Next)>("Next")
        .Method<&Random::NextDouble>("NextDouble");
}
} // namespace System
