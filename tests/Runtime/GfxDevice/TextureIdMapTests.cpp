/*
 * Exercises the process-wide table from texture IDs to native objects: storing, replacing and
 * removing entries, the rebuilds that grow and shrink it, and its reader/writer lock. The fixture
 * remakes the map around each test because the table is static state that all tests share.
 * Single-threaded tests pin down the counts and bucket sizes. The threaded ones run lookups
 * against a writer, first under the read lock and then with no lock at all.
 */
#include "Runtime/GfxDevice/TextureIdMap.h"

#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/TestSupport/RecordingGfxDevice.h"
#include "tests/TestSupport/SpinUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace
{
// A fresh map for every test; none is left behind.
class TextureIdMapTest : public testing::Test
{
protected:
    // Devices made here need the capability record.
    static void SetUpTestSuite() { RunRuntimeInitializations(); }
    // An earlier test elsewhere may have left a map, so it is dropped first; Initialize then
    // starts from the smallest table. Uninitialize must therefore also accept that there is no
    // map.
    void SetUp() override
    {
        TextureIdMap::Uninitialize();
        TextureIdMap::Initialize();
    }
    void TearDown() override { TextureIdMap::Uninitialize(); }

    // Made-up addresses that are only compared, never dereferenced. They are 16 apart and never
    // null for the IDs used here, for example 0x10010 for ID 1, so an object returned for the
    // wrong ID shows up as a mismatch.
    static void* ObjectFor(uint32_t id) { return reinterpret_cast<void*>(uintptr_t(0x10000) + id * 16); }
    // Both ends are included: SetRange(1, 5) stores five entries.
    static void SetRange(uint32_t first, uint32_t last)
    {
        for (uint32_t id = first; id <= last; ++id)
            TextureIdMap::Set(TextureID(id), ObjectFor(id));
    }
    // Looks up under the read lock. The lock-free tests further down call TextureIdMap::Find
    // directly instead.
    static void* Find(uint32_t id)
    {
        TextureIdMap::ReadScope lock;
        return TextureIdMap::Find(TextureID(id));
    }
};

TEST_F(TextureIdMapTest, AFreshMapHasThirtyTwoEmptyBucketsAndAFreeLock)
{
    EXPECT_TRUE(TextureIdMap::IsInitialized());
    EXPECT_EQ(32u, TextureIdMap::GetBucketCount());
    EXPECT_EQ(0u, TextureIdMap::GetElementCount());
    EXPECT_EQ(0u, TextureIdMap::GetDeletedCount());
    EXPECT_EQ(0u, TextureIdMap::GetLockWord());
    EXPECT_EQ(nullptr, Find(1));
}

TEST_F(TextureIdMapTest, SettingAPresentIDReplacesItsObjectAndKeepsTheCount)
{
    SetRange(1, 5);
    TextureIdMap::Set(TextureID(3), ObjectFor(300));
    EXPECT_EQ(5u, TextureIdMap::GetElementCount());
    EXPECT_EQ(ObjectFor(300), Find(3));
    EXPECT_EQ(ObjectFor(2), Find(2));
    // A null object is a valid value: the entry stays and is still counted, although Find then
    // gives the same answer as for an absent ID.
    TextureIdMap::Set(TextureID(3), nullptr);
    EXPECT_EQ(5u, TextureIdMap::GetElementCount());
    EXPECT_EQ(nullptr, Find(3));
}

TEST_F(TextureIdMapTest, RemovingThenSettingAgainReusesTheDeletedBucket)
{
    SetRange(1, 5);
    // Removal only marks the bucket as deleted. The element count includes such buckets, so it
    // stays at 5 while the deleted count goes to 1.
    EXPECT_TRUE(TextureIdMap::Remove(TextureID(4)));
    EXPECT_EQ(nullptr, Find(4));
    EXPECT_EQ(1u, TextureIdMap::GetDeletedCount());
    EXPECT_EQ(5u, TextureIdMap::GetElementCount()) << "a deleted bucket is still in use";
    EXPECT_EQ(32u, TextureIdMap::GetBucketCount()) << "Remove never rebuilds";

    // The insertion takes over the marked bucket: the deleted count falls back to 0 and the
    // element count does not rise to 6.
    TextureIdMap::Set(TextureID(4), ObjectFor(40));
    EXPECT_EQ(0u, TextureIdMap::GetDeletedCount());
    EXPECT_EQ(5u, TextureIdMap::GetElementCount());
    EXPECT_EQ(ObjectFor(40), Find(4));
}

TEST_F(TextureIdMapTest, ASecondRemoveAndARemoveOfAnAbsentIDAnswerFalse)
{
    SetRange(1, 3);
    EXPECT_TRUE(TextureIdMap::Remove(TextureID(2)));
    // The bucket is already marked, so this must not raise the deleted count a second time.
    EXPECT_FALSE(TextureIdMap::Remove(TextureID(2)));
    EXPECT_FALSE(TextureIdMap::Remove(TextureID(99)));
    EXPECT_EQ(1u, TextureIdMap::GetDeletedCount());
    EXPECT_EQ(ObjectFor(1), Find(1));
    EXPECT_EQ(ObjectFor(3), Find(3));
}

// A number of insertions into a fresh map and the bucket count they must end with.
struct GrowthCase
{
    uint32_t inserted;
    size_t buckets;
};

class TextureIdMapGrowthTest : public TextureIdMapTest, public testing::WithParamInterface<GrowthCase>
{
};

// The table grows before it would hold more than half its buckets.
TEST_P(TextureIdMapGrowthTest, GrowsToTheNextPowerOfTwoPastHalfFull)
{
    const GrowthCase& c = GetParam();
    SetRange(1, c.inserted);
    EXPECT_EQ(c.buckets, TextureIdMap::GetBucketCount());
    EXPECT_EQ(c.inserted, TextureIdMap::GetElementCount());
    // Each growth moves the entries to a new array, so every ID is looked up again at the end.
    for (uint32_t id = 1; id <= c.inserted; ++id)
        ASSERT_EQ(ObjectFor(id), Find(id)) << id;
}

// The pairs sit on both sides of a limit: 16 entries are exactly half of 32 buckets and stay, the
// 17th doubles the table to 64. Likewise 32 stay in 64 and the 33rd brings 128. 4096 fill exactly
// half of 8192.
INSTANTIATE_TEST_SUITE_P(Counts, TextureIdMapGrowthTest,
                         testing::Values(GrowthCase{1, 32}, GrowthCase{16, 32}, GrowthCase{17, 64}, GrowthCase{32, 64},
                                         GrowthCase{33, 128}, GrowthCase{4096, 8192}),
                         [](const testing::TestParamInfo<GrowthCase>& info)
                         { return "Insert" + std::to_string(info.param.inserted); });

// Insertions, then removals of the lowest IDs, then the bucket count after one more insertion.
struct ShrinkCase
{
    uint32_t inserted;
    uint32_t removed;
    size_t bucketsAfterNextSet;
};

class TextureIdMapShrinkTest : public TextureIdMapTest, public testing::WithParamInterface<ShrinkCase>
{
};

// Removals shrink the table at the next insertion, never below 32 buckets,
// and the rebuild drops the deleted entries.
TEST_P(TextureIdMapShrinkTest, TheInsertionAfterRemovalsShrinksTheTable)
{
    const ShrinkCase& c = GetParam();
    SetRange(1, c.inserted);
    const size_t before = TextureIdMap::GetBucketCount();
    for (uint32_t id = 1; id <= c.removed; ++id)
        ASSERT_TRUE(TextureIdMap::Remove(TextureID(id)));
    EXPECT_EQ(before, TextureIdMap::GetBucketCount());

    // This ID lies above every inserted range, so it is a new key and not a replacement.
    TextureIdMap::Set(TextureID(100000), ObjectFor(7));
    EXPECT_EQ(c.bucketsAfterNextSet, TextureIdMap::GetBucketCount());
    // The extra one is the entry with ID 100000.
    const uint32_t live = c.inserted - c.removed + 1;
    // Without a rebuild, deleted buckets may remain and are counted as elements, so exact counts
    // are known only when the size changed.
    if (c.bucketsAfterNextSet != before)
    {
        EXPECT_EQ(0u, TextureIdMap::GetDeletedCount());
        EXPECT_EQ(live, TextureIdMap::GetElementCount());
    }
    // Removed IDs must stay gone after the rebuild; a deleted entry carried over would bring its
    // object back.
    for (uint32_t id = 1; id <= c.inserted; ++id)
        ASSERT_EQ(id <= c.removed ? nullptr : ObjectFor(id), Find(id)) << id;
    EXPECT_EQ(ObjectFor(7), Find(100000));
}

// 33 insertions make 128 buckets. With 31 removed, the next insertion leaves 3 live entries and
// the table drops straight to 32; with 13 removed, 21 live entries give 64. With 8 removed there
// are 26, which would fit in half of 64, yet the table stays at 128: shrinking asks for more room
// than growing does. The 16/16 case shows the floor of 32.
INSTANTIATE_TEST_SUITE_P(Counts, TextureIdMapShrinkTest,
                         testing::Values(ShrinkCase{33, 31, 32}, ShrinkCase{33, 13, 64}, ShrinkCase{33, 8, 128},
                                         ShrinkCase{16, 16, 32}, ShrinkCase{200, 199, 32}),
                         [](const testing::TestParamInfo<ShrinkCase>& info) {
                             // Both numbers go into the name because three cases insert 33, and
                             // test names must be unique.
                             return "Insert" + std::to_string(info.param.inserted) + "Remove" +
                                    std::to_string(info.param.removed);
                         });

TEST_F(TextureIdMapTest, ManyIDsSurviveEveryRebuildWithTheirObjects)
{
    SetRange(1, 3000);
    // Removes the odd IDs, leaving 1500 deleted buckets among the live ones, before the next range
    // is inserted on top.
    for (uint32_t id = 1; id <= 3000; id += 2)
        ASSERT_TRUE(TextureIdMap::Remove(TextureID(id)));
    SetRange(5000, 5999);
    for (uint32_t id = 1; id <= 3000; ++id)
        ASSERT_EQ(id % 2 == 1 ? nullptr : ObjectFor(id), Find(id)) << id;
    for (uint32_t id = 5000; id <= 5999; ++id)
        ASSERT_EQ(ObjectFor(id), Find(id)) << id;
    // Two ordinary keys that were never stored; they must end the search with no result.
    EXPECT_EQ(nullptr, Find(0));
    EXPECT_EQ(nullptr, Find(0x7FFFFFFF));
}

// The two keys that mark empty and deleted buckets cannot be stored: they
// would read as a free bucket and lose their entry.
TEST_F(TextureIdMapTest, TheMarkerKeysAreRefusedWithAnError)
{
    SetRange(1, 3);
    for (uint32_t id : {0xFFFFFFFFu, 0xFFFFFFFEu})
    {
        // A new capture for each ID, so the message for the first cannot satisfy the check for the
        // second.
        LogCapture capture;
        TextureIdMap::Set(TextureID(id), ObjectFor(1));
        EXPECT_NE(std::string::npos,
                  capture.Text().find("TextureIdMap: texture ID " + std::to_string(id) + " cannot be stored"))
            << capture.Text();
        // Free buckets carry these very keys, so a lookup that merely compared keys would match
        // one. Find must answer null and Remove must answer false without marking anything.
        EXPECT_EQ(nullptr, Find(id));
        EXPECT_FALSE(TextureIdMap::Remove(TextureID(id)));
    }
    EXPECT_EQ(3u, TextureIdMap::GetElementCount());
    EXPECT_EQ(0u, TextureIdMap::GetDeletedCount());
    EXPECT_EQ(ObjectFor(2), Find(2));
}

TEST_F(TextureIdMapTest, WithoutAMapNothingIsFoundAndASetIsReported)
{
    // Drops the map that SetUp made; TearDown will call this once more with no map.
    TextureIdMap::Uninitialize();
    EXPECT_FALSE(TextureIdMap::IsInitialized());
    LogCapture capture;
    TextureIdMap::Set(TextureID(5), ObjectFor(5));
    EXPECT_NE(std::string::npos, capture.Text().find("TextureIdMap: texture ID 5 set before the device exists"));
    EXPECT_EQ(nullptr, Find(5));
    EXPECT_FALSE(TextureIdMap::Remove(TextureID(5)));
    EXPECT_EQ(0u, TextureIdMap::GetBucketCount());
    // The refused calls must leave the lock free as well.
    EXPECT_EQ(0u, TextureIdMap::GetLockWord());
}

TEST_F(TextureIdMapTest, TheBaseDeviceRegistersAndUnregistersThroughTheMap)
{
    // This device is not installed as the current one; registration goes through the static map
    // that SetUp made.
    RecordingGfxDevice device;
    device.RegisterNativeTexture(TextureID(12), intptr_t(0xABC0), kTexDim2D);
    EXPECT_EQ(reinterpret_cast<void*>(intptr_t(0xABC0)), Find(12));
    EXPECT_TRUE(device.UnregisterNativeTexture(TextureID(12)));
    // The first call removed the entry, so the device passes on the map's answer that nothing was
    // there.
    EXPECT_FALSE(device.UnregisterNativeTexture(TextureID(12)));
    EXPECT_EQ(nullptr, Find(12));
}

TEST_F(TextureIdMapTest, DestroyingTheDeviceDestroysTheMap)
{
    SetRange(1, 3);
    // Installed as the current device, so that DestroyGfxDevice has one to destroy and takes the
    // map down with it.
    SetGfxDevice(CORVA_NEW(RecordingGfxDevice, kMemGfxDevice)());
    DestroyGfxDevice();
    EXPECT_FALSE(TextureIdMap::IsInitialized());
    EXPECT_EQ(nullptr, Find(1));
}

// --- The lock ----------------------------------------------------------------------------------------------

TEST_F(TextureIdMapTest, TwoReadersHoldTheLockTogether)
{
    // With readers only, the lock word is their number: 1 here, 2 once the other thread is in.
    TextureIdMap::LockForRead();
    std::atomic<bool> otherHolds{false};
    std::atomic<bool> release{false};
    std::thread other(
        [&]
        {
            TextureIdMap::LockForRead();
            otherHolds = true;
            // Keeps the second read lock held until the main thread has seen both; otherwise the
            // two might never overlap.
            while (!release)
                std::this_thread::yield();
            TextureIdMap::UnlockRead();
        });
    ASSERT_TRUE(SpinUntil([&] { return otherHolds.load(); }));
    EXPECT_EQ(2u, TextureIdMap::GetLockWord());
    release = true;
    other.join();
    // The join guarantees that the other thread has unlocked, so only this thread's hold is left.
    EXPECT_EQ(1u, TextureIdMap::GetLockWord());
    TextureIdMap::UnlockRead();
    EXPECT_EQ(0u, TextureIdMap::GetLockWord());
}

TEST_F(TextureIdMapTest, AReaderWaitsWhileTheWriterValueIsStored)
{
    TextureIdMap::LockForWrite();
    EXPECT_EQ(0xFFFFFFF1u, TextureIdMap::GetLockWord()) << "-15 zero-extended, not sign-extended";
    // Sampled before the reader starts, so any rise is caused by that reader's waiting.
    const uint64_t waitsBefore = TextureIdMap::GetReaderWaitCount();
    std::atomic<bool> readerHolds{false};
    std::thread reader(
        [&]
        {
            TextureIdMap::LockForRead();
            readerHolds = true;
            TextureIdMap::UnlockRead();
        });
    // The reader has found the writer's value and yields instead of taking the lock.
    ASSERT_TRUE(SpinUntil([&] { return TextureIdMap::GetReaderWaitCount() > waitsBefore; }));
    EXPECT_FALSE(readerHolds.load());
    // A waiting reader must leave the word alone. Had it added itself to the count, the writer's
    // value would be disturbed.
    EXPECT_EQ(TextureIdMap::kWriterLockValue, TextureIdMap::GetLockWord());
    TextureIdMap::UnlockWrite();
    reader.join();
    EXPECT_TRUE(readerHolds.load());
    EXPECT_EQ(0u, TextureIdMap::GetLockWord());
}

// Readers on other threads look up IDs that stay while this thread keeps
// rebuilding the table around them.
TEST_F(TextureIdMapTest, ReadersFindStableIDsWhileAWriterRebuildsTheTable)
{
    // These 64 IDs are never touched again, so at every moment each has exactly one right answer.
    SetRange(1, 64);
    std::atomic<bool> stop{false};
    // The readers count mismatches in an atomic, and the main thread checks the total after
    // joining them.
    std::atomic<uint32_t> wrong{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 2; ++r)
        readers.emplace_back(
            [&]
            {
                while (!stop)
                    for (uint32_t id = 1; id <= 64; ++id)
                        if (Find(id) != ObjectFor(id))
                            ++wrong;
            });
    for (int round = 0; round < 20; ++round)
    {
        // 401 more entries beside the 64 stable ones make 465, more than half of 512, so the table
        // must grow to hold them. Once they are removed, the next round's first insertion can
        // shrink it again.
        SetRange(1000, 1400);
        for (uint32_t id = 1000; id <= 1400; ++id)
            TextureIdMap::Remove(TextureID(id));
    }
    stop = true;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(0u, wrong.load());
    EXPECT_EQ(0u, TextureIdMap::GetLockWord());
}

// Lookups take no lock: while one thread grows and shrinks the table (every
// rebuild swaps the bucket array), replaces objects and reuses deleted
// buckets, readers must still find each stable ID with its own object, never
// another ID's, and never find a removed one.
TEST_F(TextureIdMapTest, LockFreeLookupsStayRightWhileTheTableIsRebuiltAndReused)
{
    SetRange(1, 64);
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> wrong{0};
    // Each reader adds its own total once, at its end, so the counter is not contended during the
    // lookups.
    std::atomic<uint64_t> lookups{0};
    std::atomic<int> readersLooking{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r)
        readers.emplace_back(
            [&]
            {
                // Counted locally; one pass makes 66 lookups: the 64 stable IDs, 999 and 1001.
                uint64_t done = 0;
                while (!stop.load(std::memory_order_relaxed))
                {
                    // True exactly once for each reader, at the start of its second pass, so
                    // readersLooking reaches 3 only when all three have finished a full pass.
                    if (done == 66)
                        ++readersLooking;
                    for (uint32_t id = 1; id <= 64; ++id)
                        if (TextureIdMap::Find(TextureID(id)) != ObjectFor(id))
                            ++wrong;
                    // Never present, though its neighbours come and go.
                    if (TextureIdMap::Find(TextureID(999)) != nullptr)
                        ++wrong;
                    // Either absent or its own object or its replacement.
                    void* churn = TextureIdMap::Find(TextureID(1001));
                    // Any other pointer would belong to a different ID, for instance one whose
                    // entry took over the same bucket or a reused array.
                    if (churn != nullptr && churn != ObjectFor(1001) && churn != ObjectFor(5001))
                        ++wrong;
                    done += 66;
                }
                lookups += done;
            });
    // On a busy machine the rounds could end before a reader first runs.
    EXPECT_TRUE(SpinUntil([&] { return readersLooking.load() == 3; }));
    for (int round = 0; round < 30; ++round)
    {
        SetRange(1000, 1500);
        // Replaces an object while readers are looking at its ID; they may see the old or the new
        // one.
        TextureIdMap::Set(TextureID(1001), ObjectFor(5001));
        for (uint32_t id = 1000; id <= 1500; ++id)
            TextureIdMap::Remove(TextureID(id));
        // Shrinks, then refills the same sizes: rebuilds reuse replaced arrays.
        TextureIdMap::Set(TextureID(2000), ObjectFor(2000));
        // Leaves only the stable IDs live, so every round starts from the same contents.
        TextureIdMap::Remove(TextureID(2000));
    }
    stop = true;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(0u, wrong.load());
    EXPECT_GT(lookups.load(), 0u);
    for (uint32_t id = 1; id <= 64; ++id)
        ASSERT_EQ(ObjectFor(id), TextureIdMap::Find(TextureID(id))) << id;
    EXPECT_EQ(0u, TextureIdMap::GetLockWord()) << "lookups never touch the lock";
}

// A lookup made while this thread holds the write lock (as a get-or-create
// does) answers at once instead of waiting for the lock.
TEST_F(TextureIdMapTest, ALookupUnderTheWriteLockAnswers)
{
    SetRange(1, 3);
    // If Find took the read lock, it would wait here for a lock that its own thread holds and
    // never return.
    TextureIdMap::LockForWrite();
    EXPECT_EQ(ObjectFor(2), TextureIdMap::Find(TextureID(2)));
    // An absent ID must also be answered without waiting.
    EXPECT_EQ(nullptr, TextureIdMap::Find(TextureID(9)));
    TextureIdMap::UnlockWrite();
}
} // namespace
