/*
 * Checks the pool that lends out PortStorage records by size class, with its counters of allocated
 * and in-use records. Acquire takes a free record or makes one, Release clears it and puts it
 * back, Grow swaps it for a larger one, and Refill adds spare records after a class ran dry. The
 * tests share the global pool and expect its counters to be zero when they start, so a test gives
 * back every record it takes. The last one repeats the traffic from four threads.
 */
#include "tests/Runtime/Director/DirectorTestSupport.h"

#include <atomic>
#include <thread>

namespace DirectorTests
{
namespace
{
using PortStoragePoolTest = DirectorTest;

// Fetches the global pool on each call instead of keeping a reference in the tests.
PortStoragePool& Pool()
{
    return GetPortStoragePool();
}

// The capacity is 4 shifted left by the class: 4, 8, 16, 32 and 64 for classes 0 to 4, the same
// for inputs and outputs.
TEST_F(PortStoragePoolTest, RecordsOfEachClassHoldFourShiftedByTheClass)
{
    for (int32_t sizeClass = 0; sizeClass < PortStoragePool::kSizeClassCount; ++sizeClass)
    {
        PortStorage* record = Pool().Acquire(sizeClass);
        EXPECT_EQ(sizeClass, record->sizeClass);
        EXPECT_EQ(size_t(4) << sizeClass, record->inputs.capacity()) << sizeClass;
        EXPECT_EQ(size_t(4) << sizeClass, record->outputs.capacity()) << sizeClass;
        EXPECT_TRUE(record->inputs.empty());
        EXPECT_TRUE(record->outputs.empty());
        EXPECT_EQ(kMemDynamicArray, record->inputs.get_memory_label());
        Pool().Release(record);
    }
}

TEST_F(PortStoragePoolTest, AnEmptyClassCreatesCountsAndRequestsARefill)
{
    EXPECT_FALSE(Pool().IsRefillRequested());
    PortStorage* record = Pool().Acquire(2);
    EXPECT_EQ(1, Pool().GetAllocatedCount(2));
    EXPECT_EQ(1, Pool().GetInUseCount(2));
    // The request is only noted here; spare records appear when Refill is called.
    EXPECT_TRUE(Pool().IsRefillRequested());
    for (int32_t other : {0, 1, 3, 4})
        EXPECT_EQ(0, Pool().GetAllocatedCount(other));

    // Released, it keeps its capacity and comes back empty, without a new record.
    record->inputs.resize(20, PlayablePort{0.5f, nullptr});
    record->outputs.push_back(PlayablePort{0.5f, nullptr});
    // Twenty ports exceed the 16 of class 2, so the array has grown. The larger capacity must
    // survive the release, while the ports must not.
    const size_t capacity = record->inputs.capacity();
    Pool().Release(record);
    EXPECT_EQ(0, Pool().GetInUseCount(2));
    EXPECT_EQ(1, Pool().GetAllocatedCount(2));
    PortStorage* again = Pool().Acquire(2);
    // The freed record is handed out again, so the allocated count below stays at one.
    EXPECT_EQ(record, again);
    EXPECT_EQ(capacity, again->inputs.capacity());
    EXPECT_TRUE(again->inputs.empty());
    EXPECT_TRUE(again->outputs.empty());
    EXPECT_EQ(1, Pool().GetAllocatedCount(2));
    EXPECT_EQ(1, Pool().GetInUseCount(2));
    Pool().Release(again);
}

// Grow takes over the old record: below the largest class it moves the ports to a record of the
// next class and releases the old one, so a caller must go on with the returned pointer. In the
// largest class the same record comes back with its room doubled from 64 to 128.
TEST_F(PortStoragePoolTest, GrowMovesToTheNextClassBelowFourAndDoublesInPlaceAtFour)
{
    for (int32_t sizeClass = 0; sizeClass < PortStoragePool::kSizeClassCount; ++sizeClass)
    {
        PortStorage* record = Pool().Acquire(sizeClass);
        // Invented addresses, good only for comparison: they show that the pointers are carried
        // over and must never be dereferenced.
        Playable* a = reinterpret_cast<Playable*>(uintptr_t(0x100));
        Playable* b = reinterpret_cast<Playable*>(uintptr_t(0x200));
        record->inputs.push_back(PlayablePort{0.25f, a});
        record->inputs.push_back(PlayablePort{0.75f, nullptr});
        record->inputs.push_back(PlayablePort{1.0f, b});
        record->outputs.push_back(PlayablePort{0.0f, GraphOutputMarker()});
        const int32_t inUseBefore = Pool().GetInUseCount(sizeClass);

        PortStorage* grown = Pool().Grow(record);
        SCOPED_TRACE(sizeClass);
        if (sizeClass < PortStoragePool::kLargestSizeClass)
        {
            EXPECT_NE(record, grown);
            EXPECT_EQ(sizeClass + 1, grown->sizeClass);
            EXPECT_EQ(size_t(4) << (sizeClass + 1), grown->inputs.capacity());
            // Grow itself gave the old record back, so releasing it again in the caller would be a
            // double release.
            EXPECT_EQ(inUseBefore - 1, Pool().GetInUseCount(sizeClass));
            // The old record is free again: the next of its class.
            PortStorage* old = Pool().Acquire(sizeClass);
            EXPECT_EQ(record, old);
            Pool().Release(old);
        }
        else
        {
            EXPECT_EQ(record, grown);
            EXPECT_EQ(size_t(128), grown->inputs.capacity());
            EXPECT_EQ(size_t(128), grown->outputs.capacity());
        }
        // Sizes, order, weights, empty ports and the output marker must come through the move
        // unchanged.
        ASSERT_EQ(size_t(3), grown->inputs.size());
        EXPECT_EQ(0.25f, grown->inputs[0].weight);
        EXPECT_EQ(a, grown->inputs[0].playable);
        EXPECT_EQ(0.75f, grown->inputs[1].weight);
        EXPECT_EQ(nullptr, grown->inputs[1].playable);
        EXPECT_EQ(b, grown->inputs[2].playable);
        ASSERT_EQ(size_t(1), grown->outputs.size());
        EXPECT_EQ(GraphOutputMarker(), grown->outputs[0].playable);
        Pool().Release(grown);
    }
}

// Refill adds as many records as a class already has, at the growth factor of 1.0, and only to
// classes with no free record. Class 0 goes from 5 to 10, and later from 11 to 22.
TEST_F(PortStoragePoolTest, RefillTopsUpOnlyExhaustedClassesAndOnlyWhenAsked)
{
    // Class 0 exhausted with five records in use; class 3 with one of its
    // two records free again.
    std::vector<PortStorage*> zero;
    for (int i = 0; i < 5; ++i)
        zero.push_back(Pool().Acquire(0));
    PortStorage* three = Pool().Acquire(3);
    // Makes a second record of class 3 and frees it at once. That one spare is enough for Refill
    // to leave the class at two.
    Pool().Release(Pool().Acquire(3));
    ASSERT_TRUE(Pool().IsRefillRequested());

    Pool().Refill();
    EXPECT_FALSE(Pool().IsRefillRequested());
    EXPECT_EQ(10, Pool().GetAllocatedCount(0));
    EXPECT_EQ(5, Pool().GetInUseCount(0));
    EXPECT_EQ(2, Pool().GetAllocatedCount(3));
    EXPECT_EQ(1, Pool().GetInUseCount(3));
    for (int32_t untouched : {1, 2, 4})
        EXPECT_EQ(0, Pool().GetAllocatedCount(untouched));

    // Taking the five new ones empties class 0 again without a request, and
    // an unrequested refill adds nothing.
    for (int i = 0; i < 5; ++i)
        zero.push_back(Pool().Acquire(0));
    // Emptying the stack is not a request; only an Acquire that finds it already empty makes one.
    EXPECT_FALSE(Pool().IsRefillRequested());
    Pool().Refill();
    EXPECT_EQ(10, Pool().GetAllocatedCount(0));

    // One more asks for a refill: the class doubles again.
    zero.push_back(Pool().Acquire(0));
    // The eleventh record was made on the spot by Acquire, before any refill.
    EXPECT_EQ(11, Pool().GetAllocatedCount(0));
    Pool().Refill();
    EXPECT_EQ(22, Pool().GetAllocatedCount(0));
    EXPECT_EQ(11, Pool().GetInUseCount(0));

    for (PortStorage* record : zero)
        Pool().Release(record);
    Pool().Release(three);
    EXPECT_EQ(0, Pool().GetInUseCount(0));
}

TEST_F(PortStoragePoolTest, ResetAndShutdown)
{
    // Taking from an empty class leaves a count of one and a refill request behind, both of which
    // must be gone after Reset.
    Pool().Release(Pool().Acquire(1));
    EXPECT_EQ(1, Pool().GetAllocatedCount(1));
    EXPECT_EQ(1.0f, Pool().GetGrowthFactor());

    Pool().Shutdown();
    EXPECT_FALSE(Pool().HasFreeStacks());
    // A second shutdown must be harmless, as the stacks are already gone.
    Pool().Shutdown();
    EXPECT_FALSE(Pool().HasFreeStacks());
    // Without stacks a record is made on request and freed on release.
    PortStorage* loose = Pool().Acquire(0);
    Pool().Release(loose);

    // Reset brings the stacks back after a shutdown and starts every class from zero, so the pool
    // can be used again.
    Pool().Reset();
    EXPECT_TRUE(Pool().HasFreeStacks());
    EXPECT_FALSE(Pool().IsRefillRequested());
    for (int32_t sizeClass = 0; sizeClass < PortStoragePool::kSizeClassCount; ++sizeClass)
    {
        EXPECT_EQ(0, Pool().GetAllocatedCount(sizeClass));
        EXPECT_EQ(0, Pool().GetInUseCount(sizeClass));
    }
    EXPECT_EQ(1.0f, Pool().GetGrowthFactor());
}

// Four threads taking and giving back records of every class: the counters
// end exact, and every record made can be taken again without making one.
TEST_F(PortStoragePoolTest, FourThreadsLeaveTheCountersExactAndLoseNoRecord)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 10000;
    // Workers only count bad records here; the check is made once, after they are joined.
    std::atomic<int> dirty{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                // Each thread keeps up to three records at a time, so takes and returns of
                // different classes overlap.
                PortStorage* held[3] = {};
                for (int i = 0; i < kRounds; ++i)
                {
                    // The offset t sends the threads to different classes in the same round, and
                    // they meet as their rounds drift apart. For thread 1, round 4 asks for class
                    // (4 + 1) % 5 = 0 and uses slot 4 % 3 = 1.
                    const int32_t sizeClass = (i + t) % PortStoragePool::kSizeClassCount;
                    PortStorage*& slot = held[i % 3];
                    if (slot != nullptr)
                        Pool().Release(slot);
                    slot = Pool().Acquire(sizeClass);
                    if (!slot->inputs.empty() || slot->sizeClass != sizeClass)
                        dirty.fetch_add(1);
                    // Leaves a port in the record, so one returned without clearing, or lent to
                    // two threads at once, can show up as not empty.
                    slot->inputs.push_back(PlayablePort{1.0f, nullptr});
                }
                // After 10000 rounds all three slots are filled, so no null check is needed here.
                for (PortStorage* record : held)
                    Pool().Release(record);
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, dirty.load());

    for (int32_t sizeClass = 0; sizeClass < PortStoragePool::kSizeClassCount; ++sizeClass)
    {
        EXPECT_EQ(0, Pool().GetInUseCount(sizeClass)) << sizeClass;
        // Read once before the loop: if a record were lost, the last Acquire would have to make a
        // new one and the count would rise above this value.
        const int32_t allocated = Pool().GetAllocatedCount(sizeClass);
        EXPECT_GE(allocated, 1);
        std::vector<PortStorage*> taken;
        for (int32_t i = 0; i < allocated; ++i)
            taken.push_back(Pool().Acquire(sizeClass));
        EXPECT_EQ(allocated, Pool().GetAllocatedCount(sizeClass)) << "a record went missing in class " << sizeClass;
        EXPECT_EQ(allocated, Pool().GetInUseCount(sizeClass));
        for (PortStorage* record : taken)
            Pool().Release(record);
    }
}
} // namespace
} // namespace DirectorTests
