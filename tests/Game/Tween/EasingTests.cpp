/*
 * Compares the easing equations with a table of expected bit patterns, then checks their end
 * points, their overshoot and the lookup that returns function objects. Ease goes through that
 * lookup, so the table covers the choice of function as well as its arithmetic; some static
 * equations are also called directly. The lookup tests compare pointers, since a type has to give
 * the same object on each call and keep it through garbage collections.
 */
#include "Game/Tween/Easing.h"

#include "Platform/ManagedRuntime/GCHandle.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Platform/ManagedRuntime/Thread.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <set>
#include <thread>

using TweenEngine::EaseFunction;
using TweenEngine::EaseType;
using TweenEngine::Easing;
using TweenEngine::kEaseTypeCount;

namespace
{
// Inputs and result are kept as float bits, so reading the table brings in no decimal rounding.
struct ReferenceRow
{
    int32_t easeType;
    uint32_t t, b, c, d;
    uint32_t result;
};

// Bits from the independent reference script beside this file.
constexpr ReferenceRow kReference[] = {
#include "tests/Game/Tween/EaseReferenceTable.inc"
};

float FromBits(uint32_t bits)
{
    return std::bit_cast<float>(bits);
}

float Ease(int32_t easeType, float t, float b, float c, float d)
{
    return Easing::lookupEaseFunction(EaseType(easeType))->Invoke(t, b, c, d);
}

// An ease goes from b at time 0 to b + c at time d, except Punch.
struct Parameters
{
    float b, c, d;
};
constexpr Parameters kParameterSets[] = {
    {0.0f, 1.0f, 1.0f}, {2.5f, -4.0f, 2.0f}, {-10.0f, 0.5f, 0.3f}, {3.0f, 7.0f, 0.7f}, {-1.0f, -2.0f, 5.0f}};
} // namespace

TEST(Easing, EveryEquationMatchesTheReferenceBitForBit)
{
    std::set<int32_t> covered;
    for (const ReferenceRow& row : kReference)
    {
        const float t = FromBits(row.t), b = FromBits(row.b), c = FromBits(row.c), d = FromBits(row.d);
        SCOPED_TRACE(testing::Message() << "ease " << row.easeType << " t=" << t << " b=" << b << " c=" << c
                                        << " d=" << d << " expected " << FromBits(row.result));
        // Comparing bits is stricter than comparing floats: it tells -0 from 0.
        EXPECT_EQ(std::bit_cast<uint32_t>(Ease(row.easeType, t, b, c, d)), row.result);
        covered.insert(row.easeType);
    }
    // Fails when an ease has no row, which the loop alone would let pass.
    EXPECT_EQ(covered.size(), size_t(kEaseTypeCount));
}

TEST(Easing, EveryEquationStartsAtTheStartAndEndsAtTheEnd)
{
    for (int32_t easeType = 0; easeType < kEaseTypeCount; ++easeType)
    {
        for (const Parameters& p : kParameterSets)
        {
            SCOPED_TRACE(testing::Message() << "ease " << easeType << " b=" << p.b << " c=" << p.c << " d=" << p.d);
            // Punch swings around 0 and comes back to it, whatever the start.
            const bool punch = EaseType(easeType) == EaseType::Punch;
            EXPECT_EQ(Ease(easeType, 0.0f, p.b, p.c, p.d), punch ? 0.0f : p.b);
            EXPECT_EQ(Ease(easeType, p.d, p.b, p.c, p.d), punch ? 0.0f : p.b + p.c);
        }
    }
}

TEST(Easing, ExponentialInStartsExactlyAtTheStartValue)
{
    // The formula alone gives b + c / 1024 at t = 0.
    EXPECT_EQ(Easing::ExpoIn(0.0f, 5.0f, 1024.0f, 2.0f), 5.0f);
    // A time just above 0 follows the formula, however small it is: 5 + 1024 / 1024 = 6.
    EXPECT_EQ(Easing::ExpoIn(1e-30f, 5.0f, 1024.0f, 2.0f), 6.0f);
}

TEST(Easing, ExponentialInOutCalledDirectlyMatchesItsFunctionObject)
{
    int32_t rows = 0;
    for (const ReferenceRow& row : kReference)
    {
        if (EaseType(row.easeType) != EaseType::ExpoInOut)
            continue;
        ++rows;
        const float value = Easing::ExpoInOut(FromBits(row.t), FromBits(row.b), FromBits(row.c), FromBits(row.d));
        EXPECT_EQ(std::bit_cast<uint32_t>(value), row.result) << "t=" << FromBits(row.t);
    }
    // Without a matching row the loop would check nothing and still pass.
    EXPECT_GT(rows, 0);
    // Halfway is exactly halfway; the ends are exact.
    EXPECT_EQ(Easing::ExpoInOut(1.5f, 10.0f, -6.0f, 3.0f), 7.0f);
    EXPECT_EQ(Easing::ExpoInOut(3.0f, 10.0f, -6.0f, 3.0f), 4.0f);
}

TEST(Easing, OvershootingEasesLeaveTheRange)
{
    // With b 0 and c 1 the end points are 0 and 1, so a value outside them is overshoot.
    EXPECT_LT(Easing::BackIn(0.5f, 0.0f, 1.0f, 1.0f), 0.0f);
    EXPECT_GT(Easing::BackOut(0.5f, 0.0f, 1.0f, 1.0f), 1.0f);
    EXPECT_GT(Easing::ElasticOut(0.15f, 0.0f, 1.0f, 1.0f), 1.0f);
    EXPECT_LT(Easing::Punch(0.225f, 0.0f, 1.0f, 1.0f), 0.0f);
}

TEST(EaseLookup, EachTypeHasOneSharedObject)
{
    std::set<const EaseFunction*> objects;
    for (int32_t easeType = 0; easeType < kEaseTypeCount; ++easeType)
    {
        EaseFunction* first = Easing::lookupEaseFunction(EaseType(easeType));
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->GetClass(), &EaseFunction::s_Class);
        EXPECT_EQ(Easing::lookupEaseFunction(EaseType(easeType)), first);
        objects.insert(first);
    }
    // A smaller set would mean that two types share an object.
    EXPECT_EQ(objects.size(), size_t(kEaseTypeCount));
}

TEST(EaseLookup, ValuesOutOfRangeShareOneLinearObject)
{
    EaseFunction* shared = Easing::lookupEaseFunction(EaseType(40));
    ASSERT_NE(shared, nullptr);
    for (int32_t value : {kEaseTypeCount, -1, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()})
        EXPECT_EQ(Easing::lookupEaseFunction(EaseType(value)), shared) << value;
    for (int32_t easeType = 0; easeType < kEaseTypeCount; ++easeType)
        EXPECT_NE(Easing::lookupEaseFunction(EaseType(easeType)), shared) << easeType;
    // Linear is b + c * t / d: 1 + 2 * 0.25 / 1 = 1.5, and below -2 + 8 * 3 / 4 = 4.
    EXPECT_EQ(shared->Invoke(0.25f, 1.0f, 2.0f, 1.0f), 1.5f);
    EXPECT_EQ(shared->Invoke(3.0f, -2.0f, 8.0f, 4.0f), 4.0f);
}

namespace
{
// Makes the object on a thread whose stack is gone afterwards, so that only
// its static slot can keep it.
Nakri::GCHandle WeakHandleMadeElsewhere(EaseType easeType)
{
    Nakri::GCHandle handle = Nakri::kNullGCHandle;
    std::thread thread(
        [&]
        {
            // The new thread has to be attached before it touches managed objects. A failed
            // assertion leaves only the lambda, so the handle stays null and the caller's own
            // check stops the test.
            ASSERT_NE(Nakri::AttachCurrentThread(Nakri::GetRootDomain()), nullptr);
            handle = Nakri::NewWeakGCHandle(Easing::lookupEaseFunction(easeType));
        });
    thread.join();
    return handle;
}
} // namespace

TEST(EaseLookup, SharedObjectsOutliveCollections)
{
    const Nakri::GCHandle handle = WeakHandleMadeElsewhere(EaseType::QuartInOut);
    ASSERT_NE(handle, Nakri::kNullGCHandle);
    for (int32_t i = 0; i < 3; ++i)
        Nakri::CollectGarbage();
    // A weak handle doesn't keep its target alive, so the target still being the looked-up object
    // shows that it was neither collected nor made anew.
    EXPECT_EQ(Nakri::GetGCHandleTarget(handle), Easing::lookupEaseFunction(EaseType::QuartInOut));
    EXPECT_EQ(Easing::lookupEaseFunction(EaseType::QuartInOut)->Invoke(0.5f, 0.0f, 1.0f, 1.0f), 0.5f);
    Nakri::FreeGCHandle(handle);
}
