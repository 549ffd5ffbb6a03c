/*
 * Checks how work is cut into batches and how those batches reach the job queue. The count and
 * split tests are tables of cases, each creating a queue first because the results depend on its
 * worker count. The bucket tests drive plain arrays, first on one thread and then from jobs that
 * take ranges concurrently. The dispatcher and dependency list tests count callback runs in
 * atomics, which lets them tell a job that is merely collected from one that has been handed over,
 * and a finished group from one still running.
 */
#include "tests/Runtime/Services/Jobs/JobTestSupport.h"

#include "Runtime/Services/Jobs/JobBatchDispatcher.h"
#include "Runtime/Services/Jobs/JobBatching.h"
#include "Runtime/Services/Jobs/JobDependencyList.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// ---------------------------------------------------------------------------
// Batch counts and ranges

struct BatchCountCase
{
    // The expected counts fit the smaller of two limits: items divided by minimum, rounded up, and
    // a ceiling that grows with the workers. For 100 items and a minimum of 10 the first limit is
    // 10, so 1 worker gives 4 and 6 workers give 10.
    int32_t workers;
    int32_t items;
    int32_t minimum;
    int32_t expected;
};

class BatchCountTest : public JobSystemTest, public testing::WithParamInterface<BatchCountCase>
{
};

TEST_P(BatchCountTest, FollowsTheWorkerCount)
{
    const BatchCountCase& param = GetParam();
    CreateQueue(param.workers);
    // A queue with another worker count would make the expected value meaningless, so the case
    // stops here.
    ASSERT_EQ(param.workers, GetJobQueueWorkerCount());
    EXPECT_EQ(param.expected, ComputeJobBatchCount(param.items, param.minimum));
}

// The last case uses the largest int32_t: rounding up by adding minimum - 1 in 32 bits would
// overflow there. The case with 5 items and a minimum of 10 shows that fewer items than the
// minimum still make one batch, while 0 items make none.
INSTANTIATE_TEST_SUITE_P(Cases, BatchCountTest,
                         testing::Values(BatchCountCase{1, 100, 10, 4}, BatchCountCase{6, 100, 10, 10},
                                         BatchCountCase{8, 1000, 1, 16}, BatchCountCase{2, 0, 10, 0},
                                         BatchCountCase{2, 5, 10, 1}, BatchCountCase{3, 0x7FFFFFFF, 2, 8}),
                         [](const testing::TestParamInfo<BatchCountCase>& info)
                         {
                             // The test framework accepts letters, digits and underscores in these
                             // names and needs them to be unique, so two cases must not share all
                             // three numbers, and a negative number would bring in a forbidden
                             // minus sign.
                             return "Workers" + std::to_string(info.param.workers) + "Items" +
                                    std::to_string(info.param.items) + "Minimum" + std::to_string(info.param.minimum);
                         });

TEST(JobBatchCount, IsOneWithoutAJobQueue)
{
    // Uses no fixture and creates no queue; a queue left behind by another test would change the
    // count, so its absence is asserted first.
    ASSERT_EQ(nullptr, GetJobQueue());
    EXPECT_EQ(1, ComputeJobBatchCount(1000, 1));
}

TEST_F(JobSystemTest, BatchCountTakesAMinimumBelowOneAsOne)
{
    CreateQueue(8);
    LogCapture capture;
    // With the minimum raised to 1, 1000 items would allow 1000 batches, and the ceiling for 8
    // workers brings that down to 16, the same as the table's case with an explicit 1.
    EXPECT_EQ(16, ComputeJobBatchCount(1000, 0));
    EXPECT_NE(std::string::npos, capture.Text().find("taken as 1")) << capture.Text();
}

struct SplitCase
{
    int32_t workers;
    int32_t items;
    int32_t minimum;
    // Expected start and item count of each range, in order; an empty vector means that no range
    // is produced.
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
};

class SplitBatchesTest : public JobSystemTest, public testing::WithParamInterface<SplitCase>
{
};

TEST_P(SplitBatchesTest, CoversTheItemsInEqualBatches)
{
    const SplitCase& param = GetParam();
    CreateQueue(param.workers);
    // Sized for the largest possible batch count, since the split call is given no array length.
    JobBatchRange ranges[kMaxJobBatchCount] = {};
    const int32_t count = SplitJobBatches(ranges, param.items, param.minimum);
    // Must be fatal: the loop below indexes param.ranges by count and would read past its end if
    // the sizes differed.
    ASSERT_EQ(param.ranges.size(), size_t(count));
    for (int32_t i = 0; i < count; ++i)
    {
        EXPECT_EQ(param.ranges[i].first, ranges[i].start) << i;
        EXPECT_EQ(param.ranges[i].second, ranges[i].count) << i;
        // Each range also carries the total number of batches, not just its own bounds.
        EXPECT_EQ(uint64_t(count), ranges[i].batchCount) << i;
    }
}

// In the first case 10 items with a minimum of 4 need 3 batches; 10 / 3 rounded up gives 4 items
// each, leaving 2 for the last.
INSTANTIATE_TEST_SUITE_P(Cases, SplitBatchesTest,
                         testing::Values(SplitCase{1, 10, 4, {{0, 4}, {4, 4}, {8, 2}}}, SplitCase{2, 0, 4, {}},
                                         SplitCase{1, 7, 100, {{0, 7}}},
                                         // 6 batches of 2 cover 11 items as 6 ranges.
                                         SplitCase{2, 11, 2, {{0, 2}, {2, 2}, {4, 2}, {6, 2}, {8, 2}, {10, 1}}}),
                         [](const testing::TestParamInfo<SplitCase>& info)
                         {
                             return "Workers" + std::to_string(info.param.workers) + "Items" +
                                    std::to_string(info.param.items) + "Minimum" + std::to_string(info.param.minimum);
                         });

// ---------------------------------------------------------------------------
// Batched ranges

TEST(BatchedRanges, FillBucketsAcrossCalls)
{
    BatchedRangeBucket buckets[8] = {};
    BatchedRanges batched;
    InitializeBatchedRanges(batched, buckets, 100);
    dynamic_array<BatchedRange> ranges;
    dynamic_array<uint32_t> owners;

    // Buckets hold 100 items, so 250 items become ranges of 100, 100 and 50, and the third bucket
    // stays half full.
    const BatchedRangesAdded first = AddBatchedRanges(batched, 250, ranges, owners);
    EXPECT_EQ(0u, first.firstRange);
    EXPECT_EQ(3u, first.rangeCount);
    // The 80 new items first top up the third bucket with 50, then open a fourth with 30, hence
    // two ranges numbered from 3.
    const BatchedRangesAdded second = AddBatchedRanges(batched, 80, ranges, owners);
    EXPECT_EQ(3u, second.firstRange);
    EXPECT_EQ(2u, second.rangeCount);

    // Starts count from the beginning of the call that added the items, so the fourth range starts
    // at 0 again. The owner index is what tells the two calls apart.
    const std::vector<std::pair<uint64_t, uint64_t>> expected = {{0, 100}, {100, 100}, {200, 50}, {0, 50}, {50, 30}};
    ASSERT_EQ(expected.size(), ranges.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(expected[i].first, ranges[i].start) << i;
        EXPECT_EQ(expected[i].second, ranges[i].count) << i;
    }
    EXPECT_EQ(std::vector<uint32_t>({0, 0, 0, 1, 1}), std::vector<uint32_t>(owners.begin(), owners.end()));

    // The third bucket holds the last range of the first call and the first
    // of the second; the fourth the rest.
    const std::vector<std::pair<uint64_t, uint64_t>> bucketRanges = {{0, 1}, {1, 1}, {2, 2}, {4, 1}};
    for (size_t i = 0; i < bucketRanges.size(); ++i)
    {
        EXPECT_EQ(bucketRanges[i].first, buckets[i].firstRange) << i;
        EXPECT_EQ(bucketRanges[i].second, buckets[i].rangeCount) << i;
    }
    EXPECT_EQ(3u, batched.currentBucket);
    EXPECT_EQ(30u, batched.itemsInBucket);
    EXPECT_EQ(2u, batched.addCount);
    // The end is the last used bucket's first range plus its count, 4 + 1; the four untouched
    // buckets at the tail don't lower it.
    EXPECT_EQ(5u, GetBatchedRangesEnd(buckets, 8));
}

TEST(BatchedRanges, AddIntoBucketsOfNoCapacityIsRefused)
{
    BatchedRangeBucket buckets[2] = {};
    BatchedRanges batched;
    InitializeBatchedRanges(batched, buckets, 0);
    dynamic_array<BatchedRange> ranges;
    dynamic_array<uint32_t> owners;
    LogCapture capture;

    const BatchedRangesAdded added = AddBatchedRanges(batched, 5, ranges, owners);
    EXPECT_EQ(0u, added.rangeCount);
    EXPECT_TRUE(ranges.empty());
    EXPECT_TRUE(owners.empty());
    // All bits set is the index expected while no bucket has been opened, so the refused call must
    // leave it as it was.
    EXPECT_EQ(~uint64_t(0), batched.currentBucket);
    EXPECT_EQ(0u, GetBatchedRangesEnd(buckets, 2));
    EXPECT_NE(std::string::npos, capture.Text().find("capacity 0")) << capture.Text();
}

TEST(BatchedRanges, TakeFromTheEndStopsAboveTheFloor)
{
    // The buckets cover ranges 0-1, 2 and 3-4, and the last one is empty, so taking has to step
    // back over it before it finds range 4.
    BatchedRangeBucket buckets[4] = {{0, 2, 0}, {2, 1, 0}, {3, 2, 0}, {5, 0, 0}};
    EXPECT_EQ(4, TakeBatchedRangeFromEnd(buckets, 4, 0));
    EXPECT_EQ(3, TakeBatchedRangeFromEnd(buckets, 4, 0));
    // Ranges 3 and 4 are gone and bucket 1 is itself the floor here, so nothing is left above it.
    // Lowering the floor to 0 on the next call frees range 2.
    EXPECT_EQ(-1, TakeBatchedRangeFromEnd(buckets, 4, 1));
    EXPECT_EQ(2, TakeBatchedRangeFromEnd(buckets, 4, 0));
    EXPECT_EQ(-1, TakeBatchedRangeFromEnd(buckets, 4, 0));
    // The floor bucket keeps its own ranges.
    EXPECT_EQ(2u, buckets[0].rangeCount);
    EXPECT_EQ(2u, GetBatchedRangesEnd(buckets, 4));

    BatchedRangeBucket empty[3] = {};
    EXPECT_EQ(0u, GetBatchedRangesEnd(empty, 3));
    EXPECT_EQ(-1, TakeBatchedRangeFromEnd(empty, 3, 0));
}

struct TakeShared
{
    BatchedRangeBucket* buckets;
    // One counter per range index, 8 buckets of 8 ranges; a range handed out twice shows as 2 and
    // a lost one as 0.
    std::atomic<int> taken[64];
    static void Take(void* self, uint32_t)
    {
        TakeShared* shared = static_cast<TakeShared*>(self);
        // Each job keeps taking until it gets -1, so the result must be signed. How many ranges
        // one job gets depends on timing; the total does not.
        for (int64_t range; (range = TakeBatchedRangeFromEnd(shared->buckets, 8, 0)) >= 0;)
            shared->taken[range].fetch_add(1);
    }
};

TEST_F(JobSystemTest, JobsTakingFromTheEndTakeEachRangeOnce)
{
    CreateQueue(4);
    BatchedRangeBucket buckets[8];
    for (uint64_t i = 0; i < 8; ++i)
        buckets[i] = {i * 8, 8, 0};
    // The empty braces zero the counters, which have no initializer of their own.
    TakeShared shared{buckets, {}};
    JobWaitHandle handle;
    ScheduleJobForEach(handle, TakeShared::Take, &shared, 16, nullptr, kJobScheduleStartImmediately);
    WaitForJobs(handle);
    // Bucket 0 is the floor, so ranges 0 to 7 stay untaken and the other 56 are each taken once.
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(i < 8 ? 0 : 1, shared.taken[i].load()) << i;
}

// ---------------------------------------------------------------------------
// Dispatcher

struct Counter
{
    // Shared by both callbacks, so the tests can add up single jobs and for-each items in one
    // number.
    std::atomic<int> value{0};
    static void Increment(void* self) { static_cast<Counter*>(self)->value.fetch_add(1); }
    static void IncrementItem(void* self, uint32_t) { static_cast<Counter*>(self)->value.fetch_add(1); }
};

TEST_F(JobSystemTest, DispatcherKicksAfterAsManyJobsAsWorkers)
{
    CreateQueue(3);
    Counter counter;
    // Declared outside the dispatcher's scope, so the handles can still be waited on after its
    // destructor has run.
    JobWaitHandle handles[6];
    {
        JobBatchDispatcher dispatcher(0, JobBatchDispatcher::kKickPerWorkerCount);
        EXPECT_EQ(3, dispatcher.GetMaxJobsPerKick());
        dispatcher.ScheduleJob(handles[0], Counter::Increment, &counter);
        dispatcher.ScheduleJob(handles[1], Counter::Increment, &counter);
        EXPECT_EQ(2, dispatcher.GetCollectedJobCount());
        // Not handed to the queue yet: nothing can have started them.
        EXPECT_TRUE(IsUnstarted(handles[0]));
        EXPECT_TRUE(IsUnstarted(handles[1]));
        dispatcher.ScheduleJob(handles[2], Counter::Increment, &counter);
        EXPECT_EQ(0, dispatcher.GetCollectedJobCount());
        // Kicked: the workers run them without anyone waiting.
        ASSERT_TRUE(SpinUntil([&] { return counter.value.load() == 3; }));

        // A for-each job counts by its items, here 2, so the single job after it makes 3 and
        // triggers the kick, even though it depends on that for-each.
        dispatcher.ScheduleJobForEach(handles[3], Counter::IncrementItem, &counter, 2, nullptr);
        EXPECT_EQ(2, dispatcher.GetCollectedJobCount());
        dispatcher.ScheduleJob(handles[4], Counter::Increment, &counter, handles[3]);
        EXPECT_EQ(0, dispatcher.GetCollectedJobCount());
        dispatcher.ScheduleJob(handles[5], Counter::Increment, &counter);
        EXPECT_EQ(1, dispatcher.GetCollectedJobCount());
    }
    // Destruction kicked the last one.
    ASSERT_TRUE(SpinUntil([&] { return counter.value.load() == 7; }));
    for (JobWaitHandle& handle : handles)
        WaitForJobs(handle);
    EXPECT_EQ(0, GetJobQueue()->GetPendingJobCount());
}

TEST_F(JobSystemTest, ManualDispatcherKicksOnlyWhenAsked)
{
    CreateQueue(2);
    Counter counter;
    JobWaitHandle handles[3];
    JobBatchDispatcher dispatcher(kJobScheduleNoDependency, JobBatchDispatcher::kKickManually);
    for (JobWaitHandle& handle : handles)
        dispatcher.ScheduleJobForEach(handle, Counter::IncrementItem, &counter, 4, nullptr);
    EXPECT_EQ(12, dispatcher.GetCollectedJobCount());
    for (JobWaitHandle& handle : handles)
        EXPECT_TRUE(IsUnstarted(handle));
    dispatcher.KickJobs();
    EXPECT_EQ(0, dispatcher.GetCollectedJobCount());
    ASSERT_TRUE(SpinUntil([&] { return counter.value.load() == 12; }));
    // The counter reaches 12 inside the last callback, before its group is necessarily marked
    // done, so completion is polled separately. Nothing here waits on a handle, which leaves the
    // work to the workers.
    for (JobWaitHandle& handle : handles)
        ASSERT_TRUE(SpinUntil([&] { return IsJobDone(handle); }));
    // A kick with nothing collected must be harmless, as the destructor may follow it at once.
    dispatcher.KickJobs();
}

TEST_F(JobSystemTest, GroupWaitedOnBeforeTheKickLeavesThePendingCountRight)
{
    CreateQueue(2);
    Counter counter;
    JobWaitHandle handle;
    {
        JobBatchDispatcher dispatcher(0, JobBatchDispatcher::kKickManually);
        dispatcher.ScheduleJobForEach(handle, Counter::IncrementItem, &counter, 5, Counter::Increment);
        // Nothing has been kicked, so the waiting thread has to run the work itself: 5 items plus
        // the completion callback make 6. The handle is kept, and the dispatcher still has its
        // jobs to kick when the scope ends.
        WaitForJobsWithoutClearing(handle);
        EXPECT_EQ(6, counter.value.load());
    }
    // The kicked token finds the group done and recycles it.
    ASSERT_TRUE(SpinUntil([&] { return GetJobQueue()->GetPendingJobCount() == 0; }));
    // A fresh counter shows that a job scheduled after the recycling runs exactly once and leaves
    // the pending count at 0.
    Counter later;
    JobWaitHandle next;
    ScheduleJob(next, Counter::Increment, &later);
    WaitForJobs(next);
    EXPECT_EQ(1, later.value.load());
    EXPECT_EQ(0, GetJobQueue()->GetPendingJobCount());
}

// ---------------------------------------------------------------------------
// Dependency lists

struct ListProbe
{
    std::atomic<int> items{0};
    // Starts at -1, a value no item count can have, so a callback that never ran is
    // distinguishable from one that saw 0 items.
    std::atomic<int> itemsAtWait{-1};
    static void Item(void* self, uint32_t) { static_cast<ListProbe*>(self)->items.fetch_add(1); }
    static void AfterAll(void* self)
    {
        ListProbe* probe = static_cast<ListProbe*>(self);
        probe->itemsAtWait.store(probe->items.load());
    }
};

TEST_F(JobSystemTest, DependencyListJobFinishesAfterEveryEntry)
{
    CreateQueue(3);
    ListProbe probe;
    JobDependencyListHandle holder;
    CreateJobDependencyList(holder, 3);
    ASSERT_NE(nullptr, holder.list);
    // The entry with 0 items still takes up a place in the list, so the count becomes 3 and the
    // combined handle must not stall on it.
    for (uint32_t count : {4u, 0u, 7u})
        AddJobDependency(holder, ListProbe::Item, &probe, count, JobWaitHandle(), nullptr);
    EXPECT_EQ(3u, holder.list->count);
    const JobWaitHandle combined = ScheduleJobDependencyList(holder);
    // Scheduling takes the list out of the holder, which keeps its handle for the wait at the end.
    EXPECT_EQ(nullptr, holder.list);
    EXPECT_FALSE(combined.IsEmpty());

    JobWaitHandle after;
    ScheduleJobDepends(after, ListProbe::AfterAll, &probe, combined);
    WaitForJobs(after);
    // 4 + 0 + 7 items; a smaller number would mean that the combined handle was done before one of
    // its entries.
    EXPECT_EQ(11, probe.itemsAtWait.load());
    WaitForJobs(holder.handle);
}

TEST_F(JobSystemTest, DependencyListRefusesAdditionsPastItsCapacity)
{
    CreateQueue(2);
    ListProbe probe;
    JobDependencyListHandle holder;
    CreateJobDependencyList(holder, 1);
    EXPECT_FALSE(AddJobDependency(holder, ListProbe::Item, &probe, 2, JobWaitHandle(), nullptr).IsEmpty());
    {
        LogCapture capture;
        // The refusal is reported through an empty handle and a log message, and the list stays
        // usable: it is scheduled below with its first entry.
        EXPECT_TRUE(AddJobDependency(holder, ListProbe::Item, &probe, 2, JobWaitHandle(), nullptr).IsEmpty());
        EXPECT_NE(std::string::npos, capture.Text().find("full")) << capture.Text();
    }
    EXPECT_EQ(1u, holder.list->count);
    ScheduleJobDependencyList(holder);
    WaitForJobs(holder.handle);
    // The 2 items come from the accepted entry; 4 would mean that the refused one ran as well.
    EXPECT_EQ(2, probe.items.load());
}

TEST_F(JobSystemTest, EmptyDependencyListGivesTheEmptyHandle)
{
    CreateQueue(1);
    // Two ways to have nothing to run: capacity 0 creates no list at all, capacity 4 creates one
    // that gets no entries. Scheduling must end the same way for both.
    for (uint32_t capacity : {0u, 4u})
    {
        JobDependencyListHandle holder;
        CreateJobDependencyList(holder, capacity);
        EXPECT_EQ(capacity == 0, holder.list == nullptr);
        if (capacity == 0)
        {
            LogCapture capture;
            // The null data pointer is never used, because the entry is refused and its callback
            // doesn't run.
            EXPECT_TRUE(AddJobDependency(holder, ListProbe::Item, nullptr, 1, JobWaitHandle(), nullptr).IsEmpty());
            EXPECT_NE(std::string::npos, capture.Text().find("not created")) << capture.Text();
        }
        EXPECT_TRUE(ScheduleJobDependencyList(holder).IsEmpty());
        EXPECT_TRUE(holder.handle.IsEmpty());
        EXPECT_EQ(nullptr, holder.list);
    }
}
} // namespace
