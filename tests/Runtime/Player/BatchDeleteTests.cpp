/*
 * Drives the batch deletion queue, in which objects are committed in groups, directly or by
 * instance ID, and destroyed on a thread that reads a ring buffer, or on the committing thread
 * when that thread is not running. A DeletionProbe reports its own destruction: its destructor
 * writes a record into the fixture's log through g_Log, and the tests compare those records after
 * waiting for a count or after a call that has to finish the work itself. The fixture sets g_Log
 * before a test makes probes and stops the thread before clearing it, because the destructor uses
 * the pointer unchecked. Reader positions in the records show which message a probe travelled in.
 */
#include "Runtime/Core/Object.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Player/BatchDelete.h"
#include "Runtime/Services/Threads/Thread.h"
#include "Runtime/Services/Threads/ThreadedStreamBuffer.h"
#include "tests/Runtime/Core/ObjectModelTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace
{
// Filled in by SetUp. Probes and the factory call refer to it by address, so it has to outlive
// them.
TypeRecord g_DeletionProbeType;

// What a probe's destructor saw: where it ran and how far the deletion
// thread had read its ring at that moment (the end of the probe's batch).
struct Deletion
{
    int tag;
    pthread_t thread;
    MemLabel label;
    int32_t instanceID;
    // Stays 0 for a probe destroyed on another thread, so it tells batches apart only for records
    // made on the deletion thread.
    uint32_t readPosition;
    std::string kernelName;
};

// Destructors append from whichever thread runs them while the test thread waits or copies, hence
// the mutex around the vector.
struct DeletionLog
{
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Deletion> deletions;

    // Waits for the deletions themselves; false after a generous time-out.
    bool WaitForCount(size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate is tested before the first sleep, so deletions that finished earlier are
        // not missed. It accepts more than count entries; a test that must rule out extras has to
        // compare the size or contents itself.
        return changed.wait_for(lock, std::chrono::seconds(20), [&] { return deletions.size() >= count; });
    }
    // Copies the entries and leaves them in place. A test that needs a fresh start clears
    // deletions itself.
    std::vector<Deletion> Take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return deletions;
    }
};

// A destructor takes no arguments, so the running fixture's log has to be reachable from here.
DeletionLog* g_Log = nullptr;

class DeletionProbe : public Object
{
public:
    static const TypeRecord* GetTypeStatic() { return &g_DeletionProbeType; }
    const TypeRecord* GetType() const override { return &g_DeletionProbeType; }
    DeletionProbe(MemLabel label, ObjectCreationMode) : Object(label) {}
    ~DeletionProbe() override
    {
        // Only the ring's reader position: destructors here must not touch
        // the object model.
        const ThreadedStreamBuffer* stream = GetBatchDeleteStream();
        // The null test comes first so that the thread is not dereferenced when there is no
        // stream. The label and ID are read here because the base part of the object is still
        // alive in this body.
        Deletion deletion{tag,
                          pthread_self(),
                          GetMemoryLabel(),
                          GetInstanceID(),
                          stream != nullptr && pthread_equal(pthread_self(), GetBatchDeleteThread()->GetHandle())
                              ? stream->GetReadPosition()
                              : 0,
                          ""};
        char kernelName[32] = {};
        if (pthread_getname_np(pthread_self(), kernelName, sizeof(kernelName)) == 0)
            deletion.kernelName = kernelName;
        // Held to the end of the body, so a waiter cannot act on the new count before notify_all
        // has returned. The base destructor runs after that, so a counted probe may still be
        // finishing.
        std::lock_guard<std::mutex> lock(g_Log->mutex);
        g_Log->deletions.push_back(deletion);
        g_Log->changed.notify_all();
    }
    int tag = 0;
};

class BatchDeletion : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelStarted();
        // The initialiser of a local static runs once per process, so later tests reuse the same
        // type record.
        static const bool typed = []
        {
            // Starts from a complete record and replaces three fields. Everything else, the
            // persistent type ID included, stays that of TextAsset.
            g_DeletionProbeType = TypeRecords::TextAsset;
            g_DeletionProbeType.className = "DeletionProbe";
            g_DeletionProbeType.factory = &ProduceObject<DeletionProbe>;
            g_DeletionProbeType.isAbstract = false;
            return true;
        }();
        (void)typed;
        g_Log = &m_Log;
    }
    void TearDown() override
    {
        // Batches still queued are deleted during the stop, and their destructors still need the
        // log. This also runs after tests that never started the thread or have already stopped
        // it.
        StopBatchDeleteThread();
        g_Log = nullptr;
    }

    DeletionProbe& NewProbe(int tag, MemLabel label = kMemBaseObject)
    {
        DeletionProbe* probe =
            static_cast<DeletionProbe*>(CreateObjectFromType(&g_DeletionProbeType, 0, label, kCreateObjectDefault));
        // The constructor receives only a label and a creation mode, so the tag has to be set
        // afterwards.
        probe->tag = tag;
        return *probe;
    }
    // Tags run from 0 to count - 1; a test that mixes these with probes of its own needs other
    // tags, such as 10 and 11.
    std::vector<int32_t> NewProbeIDs(int count)
    {
        std::vector<int32_t> ids;
        for (int i = 0; i < count; ++i)
            ids.push_back(NewProbe(i).GetInstanceID());
        return ids;
    }

    DeletionLog m_Log;
};

TEST_F(BatchDeletion, ThreadIsNamedPrioritisedAndReadsAOneMebibyteRing)
{
    CreateBatchDeleteThread();
    ASSERT_TRUE(IsBatchDeleteThreadRunning());
    const Thread& thread = *GetBatchDeleteThread();
    EXPECT_STREQ(thread.GetName(), "BatchDeleteObjects");
    EXPECT_EQ(thread.GetPriority(), kBelowNormalPriority);
    EXPECT_EQ(thread.GetProcessorMask(), -1);
    const ThreadedStreamBuffer& stream = *GetBatchDeleteStream();
    EXPECT_EQ(stream.GetMode(), ThreadedStreamBuffer::kModeThreaded);
    EXPECT_EQ(stream.GetWriterSize(), 0x100000u);

    // One message: the count, padding to 8 bytes, the slots.
    DeletionProbe& probe = NewProbe(1);
    BatchDelete batch = PrepareBatchDelete(3);
    ASSERT_TRUE(batch.inStream);
    EXPECT_EQ(batch.reservedCount, 3u);
    EXPECT_EQ(batch.filledCount, 0u);
    // Nothing has been read yet, so the read buffer starts where this first message starts. The
    // count is already there before the commit, since PrepareBatchDelete writes it when it
    // reserves the slots.
    const uint8_t* ring = static_cast<const uint8_t*>(stream.GetReadBuffer());
    uint32_t count;
    std::memcpy(&count, ring, sizeof(count));
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(batch.objects), ring + 8);
    batch.objects[0] = &probe;
    batch.filledCount = 1;
    CommitBatchDelete(batch);
    // The length follows the reserved slots, not the filled ones: 8 + 3 × 8 = 32 bytes, although
    // one slot was used.
    EXPECT_EQ(stream.GetPublishedWritePosition(), 8u + 3 * 8);
    ASSERT_TRUE(m_Log.WaitForCount(1));
    // The kernel keeps 15 characters of the name.
    EXPECT_EQ(m_Log.Take()[0].kernelName, "BatchDeleteObje");
}

TEST_F(BatchDeletion, CommittedObjectsLeaveTheMapAndAreFreedOnTheThreadWithTheirLabels)
{
    CreateBatchDeleteThread();
    DeletionProbe& first = NewProbe(1, kMemBaseObject);
    DeletionProbe& second = NewProbe(2, kMemDefault);
    const int32_t firstID = first.GetInstanceID();
    const int32_t secondID = second.GetInstanceID();

    BatchDelete batch = PrepareBatchDelete(2);
    batch.objects[0] = &first;
    batch.objects[1] = &second;
    batch.filledCount = 2;
    CommitBatchDelete(batch);
    // Checked without waiting: the commit itself takes the objects out of the table, whether or
    // not their destructors have run.
    EXPECT_EQ(GetObjectTable()->Find(firstID), nullptr);
    EXPECT_EQ(GetObjectTable()->Find(secondID), nullptr);

    ASSERT_TRUE(m_Log.WaitForCount(2));
    // Keyed by tag so that the checks do not depend on the order of deletion.
    std::map<int, Deletion> byTag;
    for (const Deletion& deletion : m_Log.Take())
        byTag[deletion.tag] = deletion;
    for (const auto& [tag, deletion] : byTag)
    {
        EXPECT_TRUE(pthread_equal(deletion.thread, GetBatchDeleteThread()->GetHandle())) << tag;
        EXPECT_EQ(deletion.instanceID, 0) << tag;
    }
    EXPECT_EQ(byTag[1].label, kMemBaseObject);
    EXPECT_EQ(byTag[2].label, kMemDefault);
}

TEST_F(BatchDeletion, IDsGoInBatchesOfAtMost256AndUnknownOnesLeaveNullSlots)
{
    CreateBatchDeleteThread();
    std::vector<int32_t> ids = NewProbeIDs(600);
    // Two that are gone already: their slots stay, empty.
    DestroySingleObject(GetObjectTable()->Find(ids[300]));
    DestroySingleObject(GetObjectTable()->Find(ids[599]));
    ASSERT_TRUE(m_Log.WaitForCount(2));
    // The two early deletions would otherwise count towards the 598 and show up in the totals per
    // batch.
    m_Log.deletions.clear();

    BatchDeleteObjectsFromIDs(ids.data(), static_cast<uint32_t>(ids.size()));
    ASSERT_TRUE(m_Log.WaitForCount(598));
    // Probes of one message share a reader position, so it serves as the batch's key. 600 IDs
    // split into 256, 256 and 88 slots, ending at 2056, 4112 and 4112 + 8 + 88 × 8 = 4824. Index
    // 300 lies in the second batch and 599 in the third, which leaves 255 and 87 deletions there.
    std::map<uint32_t, int> perBatchEnd;
    for (const Deletion& deletion : m_Log.Take())
        ++perBatchEnd[deletion.readPosition];
    // Each batch ends 8 + 8 × slots bytes after the previous one.
    const std::map<uint32_t, int> expected{{2056, 256}, {4112, 255}, {4824, 87}};
    EXPECT_EQ(perBatchEnd, expected);
    EXPECT_EQ(GetBatchDeleteStream()->GetPublishedWritePosition(), 4824u);
}

// Every message is a count and its slots, reserved one after the other;
// when the count takes the last bytes of a lap, the slots start the next one
// and the reader has to follow them there.
TEST_F(BatchDeletion, SlotsThatDoNotFitAtTheEndOfTheRingStartItsNextLap)
{
    CreateBatchDeleteThread();
    // 509 full messages and two of 128 slots end 8 bytes before the end.
    for (int i = 0; i < 511; ++i)
    {
        // Nothing is filled in, so these messages only move the write position: 509 × 2056 + 2 ×
        // 1032 = 1048568, which is 8 short of the ring's 1048576 bytes.
        BatchDelete empty = PrepareBatchDelete(i < 509 ? 256 : 128);
        CommitBatchDelete(empty);
    }
    ASSERT_EQ(GetBatchDeleteStream()->GetWritePosition(), 0x100000u - 8);

    DeletionProbe& first = NewProbe(10);
    DeletionProbe& last = NewProbe(11);
    BatchDelete batch = PrepareBatchDelete(4);
    batch.objects[0] = &first;
    // Slots 1 and 2 stay as PrepareBatchDelete left them although filledCount covers them; only
    // the two probes may appear in the log.
    batch.objects[3] = &last;
    batch.filledCount = 4;
    CommitBatchDelete(batch);
    std::vector<int32_t> ids = NewProbeIDs(2);
    BatchDeleteObjectsFromIDs(ids.data(), 2);
    ASSERT_TRUE(m_Log.WaitForCount(4));
    const pthread_t deletionThread = GetBatchDeleteThread()->GetHandle();
    // Positions restart with the lap: the four slots take bytes 0 to 32, and the two-ID message
    // ends at 32 + 8 + 2 × 8 = 56.
    std::map<int, uint32_t> endByTag;
    for (const Deletion& deletion : m_Log.Take())
    {
        EXPECT_TRUE(pthread_equal(deletion.thread, deletionThread)) << deletion.tag;
        endByTag[deletion.tag] = deletion.readPosition;
    }
    // The wrapped slots end 32 bytes into the lap; the next message after them.
    EXPECT_EQ(endByTag, (std::map<int, uint32_t>{{10, 32}, {11, 32}, {0, 56}, {1, 56}}));
}

TEST_F(BatchDeletion, StopDeletesTheBatchesQueuedBeforeIt)
{
    CreateBatchDeleteThread();
    const pthread_t deletionThread = GetBatchDeleteThread()->GetHandle();
    std::vector<int32_t> ids = NewProbeIDs(1000);
    BatchDeleteObjectsFromIDs(ids.data(), static_cast<uint32_t>(ids.size()));
    StopBatchDeleteThread();
    EXPECT_FALSE(IsBatchDeleteThreadRunning());
    // There is deliberately no wait here: the stop must not return before the queue is drained,
    // and a shortfall would show in this copy.
    const std::vector<Deletion> deletions = m_Log.Take();
    ASSERT_EQ(deletions.size(), 1000u);
    for (const Deletion& deletion : deletions)
        EXPECT_TRUE(pthread_equal(deletion.thread, deletionThread));
}

TEST_F(BatchDeletion, AnEmptyRequestWritesNothingAndKeepsTheThread)
{
    CreateBatchDeleteThread();
    const ThreadedStreamBuffer& stream = *GetBatchDeleteStream();
    BatchDelete empty = PrepareBatchDelete(0);
    EXPECT_EQ(empty.reservedCount, 0u);
    CommitBatchDelete(empty);
    EXPECT_EQ(stream.GetWritePosition(), 0u);
    EXPECT_EQ(stream.GetPublishedWritePosition(), 0u);

    // Real deletions after the empty request show that the thread is still reading.
    std::vector<int32_t> ids = NewProbeIDs(3);
    BatchDeleteObjectsFromIDs(ids.data(), 3);
    ASSERT_TRUE(m_Log.WaitForCount(3));
    EXPECT_TRUE(IsBatchDeleteThreadRunning());
}

// Without the thread nothing would ever read the ring.
TEST_F(BatchDeletion, WithoutTheThreadObjectsAreDeletedWhereTheyAreCommitted)
{
    for (const bool startedAndStopped : {false, true})
    {
        if (startedAndStopped)
        {
            CreateBatchDeleteThread();
            StopBatchDeleteThread();
        }
        m_Log.deletions.clear();
        std::vector<int32_t> ids = NewProbeIDs(300);
        // 300 IDs are more than one batch of 256, so splitting is covered on this path too.
        BatchDeleteObjectsFromIDs(ids.data(), static_cast<uint32_t>(ids.size()));
        // No wait is needed, because the destructors run inside the call above.
        const std::vector<Deletion> deletions = m_Log.Take();
        ASSERT_EQ(deletions.size(), 300u) << startedAndStopped;
        for (const Deletion& deletion : deletions)
        {
            EXPECT_TRUE(pthread_equal(deletion.thread, pthread_self()));
            EXPECT_EQ(deletion.instanceID, 0);
        }
        for (int32_t id : ids)
            EXPECT_EQ(GetObjectTable()->Find(id), nullptr);
    }
}

// A destroy notification that deletes more while a batch is being committed
// must not write into that batch's open message.
TEST_F(BatchDeletion, DeletionsFromADestroyNotificationFollowTheOpenBatch)
{
    for (const bool withThread : {true, false})
    {
        if (withThread)
            CreateBatchDeleteThread();
        m_Log.deletions.clear();
        DeletionProbe& outer = NewProbe(1);
        DeletionProbe& last = NewProbe(2);
        // The callback captures nothing, so the victim's ID has to reach it through static
        // storage. It is assigned afresh in each round.
        static int32_t s_VictimID;
        s_VictimID = NewProbe(3).GetInstanceID();
        AddObjectEventCallback(
            &outer,
            [](void*, Object*, int32_t eventType)
            {
                // Runs inside the commit of the outer batch, whose message is reserved but not yet
                // published.
                if (eventType == kObjectEventWillDestroy)
                    BatchDeleteObjectsFromIDs(&s_VictimID, 1);
            },
            nullptr);

        BatchDelete batch = PrepareBatchDelete(2);
        batch.objects[0] = &outer;
        batch.objects[1] = &last;
        batch.filledCount = 2;
        CommitBatchDelete(batch);
        ASSERT_TRUE(m_Log.WaitForCount(3)) << withThread;
        EXPECT_EQ(GetObjectTable()->Find(s_VictimID), nullptr);
        if (withThread)
        {
            // The outer message, then the victim's own after it.
            std::map<int, uint32_t> endByTag;
            for (const Deletion& deletion : m_Log.Take())
                endByTag[deletion.tag] = deletion.readPosition;
            // The outer message is 8 + 2 × 8 = 24 bytes long and the victim's 8 + 8 = 16, so the
            // second ends at 40. A victim written into the open message would break these ends.
            EXPECT_EQ(endByTag[1], 24u);
            EXPECT_EQ(endByTag[2], 24u);
            EXPECT_EQ(endByTag[3], 40u);
            // The next round needs the thread gone, to take the path that deletes on the spot.
            StopBatchDeleteThread();
        }
    }
}
} // namespace
