/*
 * Loads the job system from several threads at once and compares what ran with what was scheduled.
 * In the first test each producer schedules groups of items, some depending on the group before,
 * while the jobs count themselves in shared atomic totals and record a violation when they see an
 * order broken. In the second, one thread schedules and waits in a loop while the test creates and
 * destroys the background queue. The totals are compared only after the producing threads have
 * been waited for, so the plain counters need no lock.
 */
#include "tests/Runtime/Services/Jobs/JobTestSupport.h"

#include "Runtime/Services/Threads/Thread.h"

#include <memory>
#include <vector>

namespace
{
struct StressTotals
{
    std::atomic<int64_t> items{0};
    std::atomic<int64_t> nestedItems{0};
    std::atomic<int64_t> combines{0};
    std::atomic<int64_t> violations{0};
};

struct StressGroup
{
    StressTotals* totals;
    const StressGroup* dependsOn;
    int32_t count;
    std::atomic<int32_t> done{0};
    uint32_t nestedFlags;

    static void NestedItem(void* self, uint32_t) { static_cast<StressGroup*>(self)->totals->nestedItems.fetch_add(1); }
    static void Item(void* self, uint32_t index)
    {
        StressGroup* group = static_cast<StressGroup*>(self);
        // No item may start before the last item of the group it depends on has finished, so the
        // count must already be full here.
        if (group->dependsOn != nullptr && group->dependsOn->done.load() != group->dependsOn->count)
            group->totals->violations.fetch_add(1);
        if (index % 4 == 0)
        {
            // A job that waits on jobs of its own: the waiter runs jobs meanwhile.
            JobWaitHandle nested;
            ScheduleJobForEach(nested, NestedItem, group, 3, nullptr, group->nestedFlags);
            WaitForJobs(nested);
        }
        group->totals->items.fetch_add(1);
        // Raised last, after the nested wait, so that done == count also means the nested items of
        // this group have finished.
        group->done.fetch_add(1);
    }
    // Runs once per group, after its last item; a lower done count here means it came too early.
    static void Combine(void* self)
    {
        StressGroup* group = static_cast<StressGroup*>(self);
        if (group->done.load() != group->count)
            group->totals->violations.fetch_add(1);
        group->totals->combines.fetch_add(1);
    }
};

struct Producer
{
    int32_t id;
    int32_t groupCount;
    StressTotals* totals;
    std::vector<std::unique_ptr<StressGroup>> groups;
    // Written only by the thread that runs Produce and read by the test after that thread has
    // ended.
    int64_t expectedItems = 0;

    static void* Run(void* self)
    {
        static_cast<Producer*>(self)->Produce();
        return nullptr;
    }

    void Produce()
    {
        // Sized once, so handles[g] keeps its address while later groups are scheduled.
        std::vector<JobWaitHandle> handles(groupCount);
        for (int32_t g = 0; g < groupCount; ++g)
        {
            // Breaks the groups into short chains. With id 0 the groups 0, 3, 6 start a chain and
            // 1, 2, 4, 5 depend on the one before; another id shifts the breaks.
            const bool chained = g > 0 && (g + id) % 3 != 0;
            StressGroup* group = new StressGroup();
            group->totals = totals;
            // Must be read before this group is added below, while back() is still group g - 1,
            // the same one whose handle becomes the dependency.
            group->dependsOn = chained ? groups.back().get() : nullptr;
            // Gives 1 to 12 items: g = 0 with id 0 gives 1, g = 5 gives 1 + 35 % 12 = 12.
            group->count = 1 + (g * 7 + id) % 12;
            group->nestedFlags = (g % 2) != 0 ? kJobScheduleStartImmediately : kJobScheduleQueued;
            groups.emplace_back(group);
            expectedItems += group->count;

            const uint32_t flags = (g % 5 == 0) ? kJobScheduleStartImmediately : kJobScheduleQueued;
            const JobWaitHandle dependency = chained ? handles[g - 1] : JobWaitHandle();
            ScheduleJobForEachDepends(handles[g], StressGroup::Item, group, group->count, dependency,
                                      StressGroup::Combine, flags);
            // Now and then wait on something older, finished or not.
            if (g % 7 == 6)
                WaitForJobsWithoutClearing(handles[g - 3]);
        }
        // The jobs hold raw pointers to the groups and totals, so none may be left running when
        // Produce returns.
        for (JobWaitHandle& handle : handles)
            WaitForJobs(handle);
    }
};

TEST_F(JobSystemTest, ManyProducersWithDependenciesAndNestedWaits)
{
    CreateQueue(3);
    StressTotals totals;
    constexpr int32_t kProducers = 5;
    std::vector<std::unique_ptr<Producer>> producers;
    for (int32_t i = 0; i < kProducers; ++i)
        producers.emplace_back(new Producer{i, 600, &totals, {}});

    // Four engine threads and the main thread, which alone may sleep.
    std::vector<std::unique_ptr<Thread>> threads;
    for (int32_t i = 1; i < kProducers; ++i)
    {
        threads.emplace_back(new Thread());
        threads.back()->SetName("JobProducer");
        threads.back()->Run(Producer::Run, producers[i].get());
    }
    producers[0]->Produce();
    for (std::unique_ptr<Thread>& thread : threads)
        thread->WaitForExit(false);

    int64_t expectedItems = 0;
    int64_t expectedNested = 0;
    int64_t groupCount = 0;
    for (const std::unique_ptr<Producer>& producer : producers)
    {
        expectedItems += producer->expectedItems;
        for (const std::unique_ptr<StressGroup>& group : producer->groups)
        {
            EXPECT_EQ(group->count, group->done.load());
            // Every fourth index, from 0 on, schedules 3 nested items, so the quotient rounds up:
            // 5 items use indexes 0 and 4, (5 + 3) / 4 = 2, which makes 6.
            expectedNested += 3 * ((group->count + 3) / 4);
            ++groupCount;
        }
    }
    EXPECT_EQ(expectedItems, totals.items.load());
    EXPECT_EQ(expectedNested, totals.nestedItems.load());
    EXPECT_EQ(groupCount, totals.combines.load());
    EXPECT_EQ(0, totals.violations.load());
    EXPECT_EQ(0, GetJobQueue()->GetPendingJobCount());
}
} // namespace

namespace
{
struct ChurnTotals
{
    std::atomic<bool> stop{false};
    std::atomic<int64_t> items{0};
    // Not atomic: only the churn thread changes it, and the test reads it after WaitForExit.
    int64_t scheduled = 0;

    static void Item(void* self, uint32_t) { static_cast<ChurnTotals*>(self)->items.fetch_add(1); }
    static void* Run(void* self)
    {
        ChurnTotals* totals = static_cast<ChurnTotals*>(self);
        // The flag is tested between batches only, so the last batch is waited for and counted
        // before the thread ends.
        while (!totals->stop.load())
        {
            JobWaitHandle handle;
            ScheduleJobForEach(handle, Item, totals, 8, nullptr);
            WaitForJobs(handle);
            totals->scheduled += 8;
        }
        return nullptr;
    }
};

void BackgroundItem(void* self)
{
    static_cast<std::atomic<int32_t>*>(self)->fetch_add(1);
}
} // namespace

// The free lists are shared by both queues: the background queue going away
// while the main queue keeps taking and returning records must leave the
// records to the lists' own end (a record freed there could still be read
// by a pop on the main queue's side).
TEST_F(JobSystemTest, TheBackgroundQueueGoesWhileTheMainQueueRecyclesRecords)
{
    CreateQueue(3);
    ChurnTotals churn;
    Thread producer;
    producer.SetName("JobProducer");
    producer.Run(ChurnTotals::Run, &churn);

    std::atomic<int32_t> backgroundItems{0};
    constexpr int32_t kRounds = 40;
    for (int32_t round = 0; round < kRounds; ++round)
    {
        CreateBackgroundJobQueue();
        for (int32_t i = 0; i < 4; ++i)
            GetBackgroundJobQueue()->ScheduleJob(BackgroundItem, &backgroundItems, JobWaitHandle());
        // Nothing waits for the four jobs first. The final count of 160 therefore holds only if
        // the queue runs what it still has before it goes.
        DestroyBackgroundJobQueue();
    }
    churn.stop.store(true);
    producer.WaitForExit(false);

    EXPECT_EQ(4 * kRounds, backgroundItems.load());
    EXPECT_EQ(churn.scheduled, churn.items.load());
    EXPECT_EQ(0, GetJobQueue()->GetPendingJobCount());
}
