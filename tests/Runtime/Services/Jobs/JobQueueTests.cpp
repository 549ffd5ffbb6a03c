/*
 * Exercises the job system from outside: for-each jobs with their combine step, waiting and group
 * reuse, dependencies, worker counts and the background queue. A typical test creates a queue,
 * schedules static functions with a pointer to a probe on its own stack, waits, then reads the
 * probe's atomics. Several tests first park the single worker inside a gate, which makes it
 * predictable which thread runs the next job and what is still queued. Probes are shared between
 * threads, so a wait or a finished poll on the handle has to come before the final checks and
 * before the probe leaves scope.
 */
#include "tests/Runtime/Services/Jobs/JobTestSupport.h"

#include "Runtime/Services/Jobs/JobBatchDispatcher.h"
#include "Runtime/Services/Threads/Thread.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <mutex>
#include <string>
#include <vector>

namespace
{
// ---------------------------------------------------------------------------
// For-each and combine

struct CombineProbe
{
    // Index of the item that stays behind until the others are done. A test with another item
    // count has to set it to count - 1 before scheduling; the default fits five items.
    uint32_t lastIndex = 4;
    // Written by the test after the schedule call returns, since the group is not known earlier.
    // An item may already be running by then, so null means "not published yet" and the spin goes
    // on.
    std::atomic<JobGroup*> group{nullptr};
    std::atomic<int> itemsDone{0};
    std::atomic<int> combineRuns{0};
    // Starts at -1 so that a combine that never ran differs from one that ran before any item had
    // counted itself.
    std::atomic<int> itemsDoneAtCombine{-1};
    // The two thread ids are plain fields: one item and the combine write them, and the test reads
    // them only after WaitForJobs has returned.
    pthread_t lastItemThread{};
    pthread_t combineThread{};

    static void Item(void* self, uint32_t index)
    {
        CombineProbe* probe = static_cast<CombineProbe*>(self);
        if (index == probe->lastIndex)
        {
            // Indices are handed out in order, so every other job of the
            // group can finish (its decrement included) and this item is
            // surely the last one.
            SpinUntil(
                [probe]
                {
                    JobGroup* group = probe->group.load();
                    // The count is compared with exactly 2 while this last item is still running,
                    // so the item records its thread only when no sibling job has a decrement left
                    // to make. Without this wait a slower sibling could finish later and run the
                    // combine on another thread.
                    return group != nullptr && group->count.load() == 2;
                });
            probe->lastItemThread = pthread_self();
        }
        // Counted after the spin, as the item's last step, so the total seen by the combine
        // includes the last item too.
        probe->itemsDone.fetch_add(1);
    }
    static void Combine(void* self)
    {
        CombineProbe* probe = static_cast<CombineProbe*>(self);
        probe->itemsDoneAtCombine.store(probe->itemsDone.load());
        probe->combineThread = pthread_self();
        probe->combineRuns.fetch_add(1);
    }
};

TEST_F(JobSystemTest, ForEachOverZeroItemsGivesTheEmptyHandleAndNoCombine)
{
    // With zero items there is no group to finish, so the combine is not run even once. A caller
    // that relies on the combine for its result must handle a count of zero itself.
    CreateQueue(2);
    CombineProbe probe;
    JobWaitHandle handle;
    const JobWaitHandle result = ScheduleJobForEach(handle, CombineProbe::Item, &probe, 0, CombineProbe::Combine);
    EXPECT_TRUE(result.IsEmpty());
    EXPECT_TRUE(handle.IsEmpty());
    EXPECT_TRUE(IsJobDone(handle));
    WaitForJobs(handle);
    // Anything scheduled afterwards runs after the group would have: the
    // combine function is not among it.
    JobWaitHandle later;
    // The same probe is used with no combine function, so a non-zero combineRuns at the end could
    // only come from the zero-item call. Index 0 differs from lastIndex 4, so the item does not
    // spin on the group pointer, which this test leaves null.
    ScheduleJobForEach(later, CombineProbe::Item, &probe, 1, nullptr);
    WaitForJobs(later);
    EXPECT_EQ(0, probe.combineRuns.load());
}

struct CombineCase
{
    uint32_t flags;
    uint32_t count;
};

class ForEachCombineTest : public JobSystemTest, public testing::WithParamInterface<CombineCase>
{
};

TEST_P(ForEachCombineTest, CombineRunsOnceAfterTheLastItemOnItsThread)
{
    CreateQueue(2);
    CombineProbe probe;
    // Has to be set before scheduling, because an item may run before the schedule call returns.
    // For 1001 items it is 1000, and for a single item it is 0, so that item is itself the last
    // one.
    probe.lastIndex = GetParam().count - 1;
    JobWaitHandle handle;
    ScheduleJobForEach(handle, CombineProbe::Item, &probe, GetParam().count, CombineProbe::Combine, GetParam().flags);
    // Releases the last item, which spins until it sees this pointer. It must come before
    // WaitForJobs: this thread may pick up that item during the wait and could then no longer
    // publish the group.
    probe.group.store(handle.group);
    WaitForJobs(handle);

    EXPECT_EQ(static_cast<int>(GetParam().count), probe.itemsDone.load());
    EXPECT_EQ(1, probe.combineRuns.load());
    // Equal to the full count only if the combine started after the last item had counted itself;
    // a combine that ran too early would have stored a smaller number.
    EXPECT_EQ(static_cast<int>(GetParam().count), probe.itemsDoneAtCombine.load());
    EXPECT_TRUE(pthread_equal(probe.lastItemThread, probe.combineThread));
}

// One item, as many as the threads that run them, and more (runs of
// several indices).
INSTANTIATE_TEST_SUITE_P(Modes, ForEachCombineTest,
                         testing::Values(CombineCase{kJobScheduleQueued, 5}, CombineCase{kJobScheduleQueued, 1},
                                         CombineCase{kJobScheduleQueued, 3}, CombineCase{kJobScheduleQueued, 1001},
                                         CombineCase{kJobScheduleStartImmediately, 5},
                                         CombineCase{kJobScheduleStartImmediately, 1001},
                                         CombineCase{kJobScheduleNoDependency | kJobScheduleStartImmediately, 5}),
                         [](const testing::TestParamInfo<CombineCase>& info)
                         {
                             const uint32_t flags = info.param.flags;
                             // Any flags other than exactly kJobScheduleQueued are named
                             // Immediate, so the last case becomes ImmediateNoDependency5. Names
                             // within a suite must be unique and made of letters, digits and
                             // underscores, so a new mode with an existing count needs its own
                             // word here.
                             return std::string(flags == kJobScheduleQueued ? "Queued" : "Immediate") +
                                    ((flags & kJobScheduleNoDependency) != 0 ? "NoDependency" : "") +
                                    std::to_string(info.param.count);
                         });

// Each index's own counter, so that a lost or repeated index shows.
struct IndexTally
{
    // The vector gets its full size here and is not resized later: atomics can be neither copied
    // nor moved, so growing it would not compile.
    explicit IndexTally(uint32_t count) : runs(count) {}
    std::vector<std::atomic<uint8_t>> runs;
    std::atomic<int> combineRuns{0};
    // Set by the combine and read by the test after the wait. The combine records what it sees
    // instead of asserting, as it may run on a worker thread.
    std::atomic<bool> incompleteAtCombine{false};

    static void Item(void* self, uint32_t index) { static_cast<IndexTally*>(self)->runs[index].fetch_add(1); }
    static void Combine(void* self)
    {
        IndexTally* tally = static_cast<IndexTally*>(self);
        for (const std::atomic<uint8_t>& run : tally->runs)
        {
            // Looks at each index at the moment the combine runs. CountNotRunOnce repeats the
            // check after the wait, which also catches an index that ran a second time after the
            // combine.
            if (run.load() != 1)
                tally->incompleteAtCombine.store(true);
        }
        tally->combineRuns.fetch_add(1);
    }
    // Counts both lost indices (0 runs) and repeated ones (2 or more). With runs of 1, 0, 2, 1 it
    // returns 2, whereas a plain sum would give 4 and hide both errors.
    uint32_t CountNotRunOnce() const
    {
        uint32_t wrong = 0;
        for (const std::atomic<uint8_t>& run : runs)
            wrong += run.load() != 1 ? 1 : 0;
        return wrong;
    }
};

struct IndexCase
{
    int32_t workers;
    uint32_t count;
};

class ForEachIndexTest : public JobSystemTest, public testing::WithParamInterface<IndexCase>
{
};

TEST_P(ForEachIndexTest, EveryIndexRunsOnceAndTheCombineAfterAll)
{
    CreateQueue(GetParam().workers);
    IndexTally tally(GetParam().count);
    // The casts give the list one element type, which the range-for needs to deduce its
    // initializer list. The modes run one after another on the same queue and tally, so each also
    // starts with whatever groups the previous one left for reuse.
    for (uint32_t flags : {uint32_t(kJobScheduleQueued), uint32_t(kJobScheduleStartImmediately),
                           uint32_t(kJobScheduleWorkerAffinity),
                           uint32_t(kJobScheduleWorkerAffinity | kJobScheduleStartImmediately)})
    {
        // Back to zero for each mode; otherwise the second mode would leave every counter at 2 and
        // be reported as wrong. It is done before scheduling, while no item can touch the
        // counters.
        for (std::atomic<uint8_t>& run : tally.runs)
            run.store(0);
        tally.combineRuns.store(0);
        JobWaitHandle handle;
        ScheduleJobForEach(handle, IndexTally::Item, &tally, GetParam().count, IndexTally::Combine, flags);
        WaitForJobs(handle);
        EXPECT_EQ(0u, tally.CountNotRunOnce()) << flags;
        EXPECT_EQ(1, tally.combineRuns.load()) << flags;
        EXPECT_FALSE(tally.incompleteAtCombine.load()) << flags;
    }
}

// Fewer items than threads, exactly as many, and counts that split into
// uneven runs (primes among them).
INSTANTIATE_TEST_SUITE_P(Counts, ForEachIndexTest,
                         testing::Values(IndexCase{1, 1}, IndexCase{1, 2}, IndexCase{1, 3}, IndexCase{3, 2},
                                         IndexCase{3, 4}, IndexCase{3, 17}, IndexCase{3, 1000}, IndexCase{3, 65537},
                                         IndexCase{7, 999983}),
                         [](const testing::TestParamInfo<IndexCase>& info)
                         {
                             return std::to_string(info.param.workers) + "Workers" + std::to_string(info.param.count) +
                                    "Items";
                         });

// Notes the first index each thread runs, then holds it until every thread
// that can take part has come in: nobody can run out of its own indices and
// take another's before its owner arrives.
struct AffinityProbe
{
    // The number of threads expected to arrive: the workers plus the thread that waits. If one of
    // them stays away, the others hold until the timeout.
    explicit AffinityProbe(int32_t threads) : threads(threads) {}
    const int32_t threads;
    std::mutex mutex;
    struct First
    {
        pthread_t thread;
        int32_t slot;
        uint32_t index;
    };
    std::vector<First> firsts;
    std::atomic<int32_t> arrived{0};
    std::atomic<bool> timedOut{false};

    static void Item(void* self, uint32_t index)
    {
        // The first call on a thread records it and blocks; later calls on the same thread return
        // at once. With 8 indices and 4 threads, four calls wait for one another and the other
        // four fall through.
        AffinityProbe* probe = static_cast<AffinityProbe*>(self);
        {
            // The lock covers only the lookup and the insertion. Holding it during the spin below
            // would keep the other threads from recording themselves, and the arrival count could
            // not reach its target.
            std::lock_guard<std::mutex> lock(probe->mutex);
            for (const First& first : probe->firsts)
                if (pthread_equal(first.thread, pthread_self()))
                    return;
            probe->firsts.push_back(First{pthread_self(), GetJobQueue()->GetCurrentWorkerSlot(), index});
        }
        probe->arrived.fetch_add(1);
        // A bounded wait, so a thread that never joins shows up as a failed assertion in the test
        // and not as a hang.
        if (!SpinUntil([probe] { return probe->arrived.load() == probe->threads; }, std::chrono::seconds(20)))
            probe->timedOut.store(true);
    }
};

TEST_F(JobSystemTest, AffinityForEachHandsEachThreadItsOwnIndexFirstEveryTime)
{
    constexpr int32_t kWorkers = 3;
    CreateQueue(kWorkers);
    // Two indices per thread slot (the three workers and this thread).
    constexpr uint32_t kCount = 2 * (kWorkers + 1);
    std::vector<std::vector<AffinityProbe::First>> rounds;
    for (int round = 0; round < 3; ++round)
    {
        AffinityProbe probe(kWorkers + 1);
        JobWaitHandle handle;
        ScheduleJobForEach(handle, AffinityProbe::Item, &probe, kCount, nullptr, kJobScheduleWorkerAffinity);
        WaitForJobs(handle);
        ASSERT_FALSE(probe.timedOut.load()) << "a thread never took part";
        ASSERT_EQ(size_t(kWorkers + 1), probe.firsts.size());
        for (const AffinityProbe::First& first : probe.firsts)
        {
            // Slots are numbered from 0, and the first index a thread gets equals its slot: slot 2
            // begins with index 2, and the waiting thread, in slot 3, with index 3.
            EXPECT_EQ(uint32_t(first.slot), first.index);
            if (pthread_equal(first.thread, pthread_self()))
            {
                EXPECT_EQ(kWorkers, first.slot) << "a thread outside the workers has the last slot";
            }
        }
        rounds.push_back(probe.firsts);
    }
    // The same thread for the same index each round.
    for (const AffinityProbe::First& first : rounds[0])
        for (size_t round = 1; round < rounds.size(); ++round)
            for (const AffinityProbe::First& later : rounds[round])
                if (later.index == first.index)
                {
                    EXPECT_TRUE(pthread_equal(first.thread, later.thread)) << "index " << first.index;
                }
}

TEST_F(JobSystemTest, ForEachQueuesAJobPerThreadNotPerIndex)
{
    CreateQueue(1);
    JobGate gate;
    JobWaitHandle held;
    ScheduleJob(held, JobGate::Hold, &gate, kJobScheduleStartImmediately);
    // The held job has to be taken by the worker before anything else is queued. Otherwise it
    // could still be pending and add to the count checked below, or the worker could start on the
    // for-each.
    ASSERT_TRUE(SpinUntil([&] { return gate.entered.load(); }));

    IndexTally tally(1000);
    JobWaitHandle handle;
    ScheduleJobForEach(handle, IndexTally::Item, &tally, 1000, nullptr);
    // The worker and a waiting thread.
    EXPECT_EQ(2, GetJobQueue()->GetPendingJobCount());
    gate.open.store(true);
    WaitForJobs(handle);
    WaitForJobs(held);
    EXPECT_EQ(0u, tally.CountNotRunOnce());
    EXPECT_EQ(0, GetJobQueue()->GetPendingJobCount());
}

// Items that each run a for-each of their own and wait for it, so that the
// waiting threads take up jobs of both levels.
struct NestedForEach
{
    static constexpr uint32_t kOuter = 48;
    static constexpr uint32_t kInner = 37;
    // One flat tally for both levels, 48 * 37 = 1776 counters. Outer item 2 with inner index 5
    // lands on 2 * 37 + 5 = 79, so no two pairs share a counter.
    IndexTally inner{kOuter * kInner};
    std::atomic<int> innerCombines{0};
    std::atomic<int> outerCombines{0};
    std::atomic<int> innerCombinesAtOuterCombine{-1};

    struct Slice
    {
        NestedForEach* owner;
        uint32_t outer;
    };
    // Context for the inner jobs, one slot per outer item. It lives in the owner, and each outer
    // item writes only its own slot, so no lock is needed.
    Slice slices[kOuter];

    static void InnerItem(void* self, uint32_t index)
    {
        Slice* slice = static_cast<Slice*>(self);
        slice->owner->inner.runs[slice->outer * kInner + index].fetch_add(1);
    }
    static void InnerCombine(void* self) { static_cast<Slice*>(self)->owner->innerCombines.fetch_add(1); }
    static void OuterItem(void* self, uint32_t index)
    {
        NestedForEach* owner = static_cast<NestedForEach*>(self);
        owner->slices[index] = {owner, index};
        JobWaitHandle handle;
        // Even outer items queue their inner group and odd ones start it at once, so both ways of
        // scheduling from inside a running job are mixed in one run.
        ScheduleJobForEach(handle, InnerItem, &owner->slices[index], kInner, InnerCombine,
                           index % 2 == 0 ? kJobScheduleQueued : kJobScheduleStartImmediately);
        // The outer item does not return before its inner group, combine included, is done. That
        // is why the outer combine can expect all 48 inner combines to be counted already.
        WaitForJobs(handle);
    }
    static void OuterCombine(void* self)
    {
        NestedForEach* owner = static_cast<NestedForEach*>(self);
        owner->innerCombinesAtOuterCombine.store(owner->innerCombines.load());
        owner->outerCombines.fetch_add(1);
    }
};

TEST_F(JobSystemTest, ForEachFromInsideAForEachItemRunsEveryIndexOfBoth)
{
    CreateQueue(3);
    NestedForEach nested;
    JobWaitHandle handle;
    ScheduleJobForEach(handle, NestedForEach::OuterItem, &nested, NestedForEach::kOuter, NestedForEach::OuterCombine);
    WaitForJobs(handle);
    EXPECT_EQ(0u, nested.inner.CountNotRunOnce());
    EXPECT_EQ(static_cast<int>(NestedForEach::kOuter), nested.innerCombines.load());
    EXPECT_EQ(1, nested.outerCombines.load());
    // A value below 48 would mean the outer combine ran while some outer item was still waiting
    // for its inner group.
    EXPECT_EQ(static_cast<int>(NestedForEach::kOuter), nested.innerCombinesAtOuterCombine.load());
    EXPECT_EQ(0, GetJobQueue()->GetPendingJobCount());
}

TEST_F(JobSystemTest, ForEachOfTwoToTheThirtyItemsOrMoreIsRefused)
{
    CreateQueue(1);
    CombineProbe probe;
    // The smallest refused count, 1073741824, and the largest value a uint32_t holds. The second
    // guards against a limit check that wraps around when something is added to the count.
    for (uint32_t count : {1u << 30, 0xFFFFFFFFu})
    {
        // A fresh capture for each count, so the message from the first refusal cannot satisfy the
        // check for the second.
        LogCapture capture;
        JobWaitHandle handle;
        const JobWaitHandle result =
            ScheduleJobForEach(handle, CombineProbe::Item, &probe, count, CombineProbe::Combine);
        EXPECT_TRUE(result.IsEmpty()) << count;
        EXPECT_NE(std::string::npos, capture.Text().find("too many")) << capture.Text();
    }
    EXPECT_EQ(0, probe.itemsDone.load());
    EXPECT_EQ(0, probe.combineRuns.load());
}

// ---------------------------------------------------------------------------
// Waiting

struct Counter
{
    std::atomic<int> value{0};
    static void Increment(void* self) { static_cast<Counter*>(self)->value.fetch_add(1); }
    static void IncrementItem(void* self, uint32_t) { static_cast<Counter*>(self)->value.fetch_add(1); }
};

TEST_F(JobSystemTest, WaitingTwiceOnOneHandleReturnsAtOnceTheSecondTime)
{
    CreateQueue(2);
    Counter counter;
    JobWaitHandle handle;
    ScheduleJobForEach(handle, Counter::IncrementItem, &counter, 8, nullptr);
    WaitForJobsWithoutClearing(handle);
    EXPECT_EQ(8, counter.value.load());
    EXPECT_TRUE(IsJobDone(handle));
    // The version is read after the group has finished and compared again after the second wait,
    // which shows that waiting on a finished group leaves it untouched. The handle stays non-empty
    // until WaitForJobs clears it.
    const uint32_t version = GroupVersion(handle);
    WaitForJobsWithoutClearing(handle);
    EXPECT_EQ(version, GroupVersion(handle));
    EXPECT_FALSE(handle.IsEmpty());
    WaitForJobs(handle);
    EXPECT_TRUE(handle.IsEmpty());
}

TEST_F(JobSystemTest, OldHandleStaysFinishedWhenItsGroupIsReused)
{
    CreateQueue(1);
    // The one worker is held: the main thread runs and recycles the first
    // group itself, and the next schedule takes that group again.
    JobGate gate;
    JobWaitHandle held;
    ScheduleJob(held, JobGate::Hold, &gate, kJobScheduleStartImmediately);
    ASSERT_TRUE(SpinUntil([&] { return gate.entered.load(); }));

    Counter counter;
    JobWaitHandle first;
    ScheduleJob(first, Counter::Increment, &counter, kJobScheduleStartImmediately);
    // The copy keeps the group pointer and version of the first life, because WaitForJobs clears
    // the handle it is given.
    const JobWaitHandle old = first;
    WaitForJobs(first);
    EXPECT_EQ(1, counter.value.load());

    JobWaitHandle next;
    ScheduleJob(next, Counter::Increment, &counter);
    ASSERT_EQ(old.group, next.group);
    // Both handles now point to the same group, so only the version tells them apart. One complete
    // life moves it on by 2: a handle made at version v is followed by one at v + 2.
    EXPECT_EQ(old.version + 2, next.version);
    EXPECT_TRUE(IsUnstarted(next));
    EXPECT_TRUE(IsJobDone(old));
    // Waiting on the old handle must not run the new job. The counter staying at 1 and not
    // reaching 2 shows that the wait did not mistake the new life for its own.
    WaitForJobsWithoutClearing(old);
    EXPECT_EQ(1, counter.value.load());

    gate.open.store(true);
    WaitForJobs(next);
    WaitForJobs(held);
    EXPECT_EQ(2, counter.value.load());
}

// How the group's next life is made while the token of its last life still
// waits in the group queue, behind a live one, with the worker held.
enum class NextLife
{
    Queued,
    StartedImmediately,
    CollectedNotKicked,
};

class GroupReuseTest : public JobSystemTest, public testing::WithParamInterface<NextLife>
{
};

TEST_P(GroupReuseTest, FinishedGroupIsReusedWhileItsTokenStillWaitsInTheQueue)
{
    CreateQueue(1);
    JobGate gate;
    JobWaitHandle held;
    ScheduleJob(held, JobGate::Hold, &gate, kJobScheduleStartImmediately);
    ASSERT_TRUE(SpinUntil([&] { return gate.entered.load(); }));

    // A queued group nobody waits on keeps the front of the queue.
    Counter front;
    JobWaitHandle frontHandle;
    ScheduleJob(frontHandle, Counter::Increment, &front);

    // Queued, then run by the waiter itself: its token stays in the queue.
    Counter first;
    JobWaitHandle old;
    ScheduleJob(old, Counter::Increment, &first);
    const JobWaitHandle oldCopy = old;
    // The worker is held, so this thread has to run the job itself. The group is finished and free
    // for reuse although the worker has not yet come to its token.
    WaitForJobs(old);
    ASSERT_EQ(1, first.value.load());

    Counter second;
    JobWaitHandle next;
    // Set to kick manually, so the job in the CollectedNotKicked case stays back until KickJobs is
    // called. The other two cases leave the dispatcher empty.
    JobBatchDispatcher dispatcher(0, JobBatchDispatcher::kKickManually);
    switch (GetParam())
    {
        case NextLife::Queued: ScheduleJob(next, Counter::Increment, &second); break;
        case NextLife::StartedImmediately:
            ScheduleJob(next, Counter::Increment, &second, kJobScheduleStartImmediately);
            break;
        case NextLife::CollectedNotKicked: dispatcher.ScheduleJob(next, Counter::Increment, &second); break;
    }
    ASSERT_EQ(oldCopy.group, next.group);
    EXPECT_EQ(oldCopy.version + 2, next.version);

    // The worker now dequeues the front, the stale token, then the marker.
    gate.open.store(true);
    Counter marker;
    JobWaitHandle markerHandle;
    ScheduleJob(markerHandle, Counter::Increment, &marker);
    // Polls instead of waiting: WaitForJobs would let this thread run the marker itself, and its
    // completion would then say nothing about the worker having passed the stale token.
    ASSERT_TRUE(SpinUntil([&] { return IsJobDone(markerHandle); }));
    WaitForJobs(markerHandle);
    // The stale token neither ran the last life again nor started a life
    // that was not handed to the workers yet.
    EXPECT_EQ(1, first.value.load());
    EXPECT_EQ(1, front.value.load());
    if (GetParam() == NextLife::CollectedNotKicked)
    {
        // Had the stale token been taken for the group's present life, the worker would have
        // started this job already. It is kicked only after these checks.
        EXPECT_EQ(0, second.value.load());
        EXPECT_TRUE(IsUnstarted(next));
        dispatcher.KickJobs();
    }
    WaitForJobs(next);
    WaitForJobs(held);
    WaitForJobs(frontHandle);
    EXPECT_EQ(1, second.value.load());
    EXPECT_EQ(1, first.value.load());
}

INSTANTIATE_TEST_SUITE_P(Lives, GroupReuseTest,
                         testing::Values(NextLife::Queued, NextLife::StartedImmediately, NextLife::CollectedNotKicked));

TEST_F(JobSystemTest, MainThreadRunningQueuedJobsItselfKeepsReusingOneGroup)
{
    CreateQueue(1);
    JobGate gate;
    JobWaitHandle held;
    ScheduleJob(held, JobGate::Hold, &gate, kJobScheduleStartImmediately);
    ASSERT_TRUE(SpinUntil([&] { return gate.entered.load(); }));

    // A steady frame: the worker never gets to the queue, yet no new group
    // is made after the first.
    Counter counter;
    JobGroup* group = nullptr;
    for (int frame = 0; frame < 64; ++frame)
    {
        JobWaitHandle handle;
        ScheduleJob(handle, Counter::Increment, &counter);
        if (group == nullptr)
            group = handle.group;
        // Checked before the wait, while the group is in its new life. The first frame picks the
        // group and the other 63 must get the same one, even though their old tokens pile up in
        // the queue.
        ASSERT_EQ(group, handle.group) << "frame " << frame;
        WaitForJobs(handle);
    }
    EXPECT_EQ(64, counter.value.load());
    gate.open.store(true);
    WaitForJobs(held);
    // Draining the 64 stale tokens runs nothing.
    Counter marker;
    JobWaitHandle markerHandle;
    ScheduleJob(markerHandle, Counter::Increment, &marker);
    // The marker is queued behind the stale tokens, so once the worker has finished it, the tokens
    // before it have been dealt with. Waiting on it here would let this thread run it first and
    // skip that proof.
    ASSERT_TRUE(SpinUntil([&] { return IsJobDone(markerHandle); }));
    EXPECT_EQ(64, counter.value.load());
}

struct WaiterProbe
{
    std::atomic<JobGroup*> group{nullptr};
    std::atomic<bool> started{false};
    std::atomic<bool> sawWaiter{false};

    static void Job(void* self)
    {
        WaiterProbe* probe = static_cast<WaiterProbe*>(self);
        probe->started.store(true);
        // Finish only once the main thread has put itself on the release list.
        probe->sawWaiter.store(SpinUntil(
            [probe]
            {
                JobGroup* group = probe->group.load();
                if (group == nullptr)
                    return false;
                // The head of the group's job list is a record packed into an atomic word. A
                // record whose group field points back to this same group is taken as the
                // waiter's; null means nobody has put one there yet.
                JobInfo* record = static_cast<JobInfo*>(AtomicPair::PointerOf(group->jobs.LoadWord()));
                return record != nullptr && record->group == group;
            }));
    }
};

TEST_F(JobSystemTest, MainThreadWaitSleepsUntilTheGroupCompletes)
{
    ASSERT_TRUE(CurrentThreadIsMainThread());
    CreateQueue(2);
    WaiterProbe probe;
    JobWaitHandle handle;
    ScheduleJob(handle, WaiterProbe::Job, &probe, kJobScheduleStartImmediately);
    probe.group.store(handle.group);
    // A worker must have the job before the main thread waits. Otherwise the main thread could run
    // it itself and would spin for a waiter that cannot appear, as it is the very thread that
    // should be waiting.
    ASSERT_TRUE(SpinUntil([&] { return probe.started.load(); }));

    WaitForJobs(handle);
    EXPECT_TRUE(probe.sawWaiter.load());
    EXPECT_TRUE(handle.IsEmpty());
}

// ---------------------------------------------------------------------------
// Dependencies

struct OrderLog
{
    // Guards entries, because items of one group may append from several threads. Tests read the
    // list without it once the groups that write to it are finished.
    std::mutex mutex;
    std::vector<char> entries;

    void Add(char name)
    {
        std::lock_guard<std::mutex> lock(mutex);
        entries.push_back(name);
    }
};

struct Stage
{
    OrderLog* log;
    char name;
    // The index is ignored: items of one stage log the same letter, so their order within the
    // group does not matter and only the order between stages shows.
    static void Item(void* self, uint32_t)
    {
        Stage* stage = static_cast<Stage*>(self);
        stage->log->Add(stage->name);
    }
};

class DependencyChainTest : public JobSystemTest, public testing::WithParamInterface<bool>
{
};

TEST_P(DependencyChainTest, UnstartedChainRunsOldestFirst)
{
    const bool mainThreadWaits = GetParam();
    CreateQueue(1);
    JobGate gate;
    JobWaitHandle held;
    ScheduleJob(held, JobGate::Hold, &gate, kJobScheduleStartImmediately);
    ASSERT_TRUE(SpinUntil([&] { return gate.entered.load(); }));

    OrderLog log;
    Stage a{&log, 'A'}, b{&log, 'B'}, c{&log, 'C'};
    JobWaitHandle ha, hb, hc;
    // Each stage depends on the handle of the one before. With the worker held, none of the three
    // can start, which the IsUnstarted checks confirm before either branch goes on.
    ScheduleJobForEach(ha, Stage::Item, &a, 3, nullptr);
    ScheduleJobForEachDepends(hb, Stage::Item, &b, 3, ha, nullptr);
    ScheduleJobForEachDepends(hc, Stage::Item, &c, 3, hb, nullptr);
    EXPECT_TRUE(IsUnstarted(ha));
    EXPECT_TRUE(IsUnstarted(hb));
    EXPECT_TRUE(IsUnstarted(hc));

    if (mainThreadWaits)
    {
        // Waiting on the newest starts the whole chain here.
        WaitForJobs(hc);
        // Opened only after the wait, so the nine items ran on this thread while the worker was
        // still held.
        gate.open.store(true);
    }
    else
    {
        gate.open.store(true);
        // Polling keeps this thread out of the work, so the worker has to run the chain. The last
        // group being done implies the two before it are done too.
        ASSERT_TRUE(SpinUntil([&] { return IsJobDone(hc); }));
    }
    WaitForJobs(held);

    const std::vector<char> expected = {'A', 'A', 'A', 'B', 'B', 'B', 'C', 'C', 'C'};
    EXPECT_EQ(expected, log.entries);
}

INSTANTIATE_TEST_SUITE_P(Waiters, DependencyChainTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info)
                         { return info.param ? "MainThreadWaits" : "WorkerRunsThem"; });

struct DependencyCase
{
    const char* name;
    uint32_t dependencyFlags;
    bool dependencyRunning;
};

class DependencyStateTest : public JobSystemTest, public testing::WithParamInterface<DependencyCase>
{
};

TEST_P(DependencyStateTest, DependentJobRunsAfterItsDependency)
{
    const DependencyCase& param = GetParam();
    CreateQueue(2);
    OrderLog log;
    Stage first{&log, 'D'}, second{&log, 'J'};
    JobGate gate;
    JobWaitHandle held;
    JobWaitHandle dependency;
    if (param.dependencyRunning)
    {
        // The dependency holds a worker until its dependent has been chained.
        ScheduleJob(held, JobGate::Hold, &gate, kJobScheduleStartImmediately);
        ASSERT_TRUE(SpinUntil([&] { return gate.entered.load(); }));
        // The dependent is chained to a copy of the held handle, so the original can still be
        // waited on and cleared at the end.
        dependency = held;
        first.name = 'H';
    }
    else
    {
        ScheduleJobForEach(dependency, Stage::Item, &first, 2, nullptr, param.dependencyFlags);
        // Keeps the handle non-empty, so the dependent is scheduled against a real group that has
        // finished and not against an empty handle, which would mean no dependency at all.
        WaitForJobsWithoutClearing(dependency);
    }
    JobWaitHandle dependent;
    ScheduleJobForEachDepends(dependent, Stage::Item, &second, 2, dependency, nullptr, kJobScheduleStartImmediately);
    if (param.dependencyRunning)
    {
        // The dependent was scheduled to start immediately, and a second worker is free, so only
        // the running dependency can be holding it back.
        EXPECT_FALSE(IsJobDone(dependent));
        // Logged before the gate opens. The held job writes nothing to the log, so this entry
        // marks its end; added after the opening, it could land behind the dependent's entries.
        log.Add('H');
        gate.open.store(true);
    }
    WaitForJobs(dependent);
    WaitForJobs(held);
    const std::vector<char> expected =
        param.dependencyRunning ? std::vector<char>{'H', 'J', 'J'} : std::vector<char>{'D', 'D', 'J', 'J'};
    EXPECT_EQ(expected, log.entries);
}

INSTANTIATE_TEST_SUITE_P(States, DependencyStateTest,
                         testing::Values(DependencyCase{"Finished", kJobScheduleQueued, false},
                                         DependencyCase{"FinishedImmediate", kJobScheduleStartImmediately, false},
                                         DependencyCase{"Running", 0, true}),
                         [](const testing::TestParamInfo<DependencyCase>& info) { return info.param.name; });

TEST_F(JobSystemTest, SchedulingThroughABusyHandleWaitsForItsWorkFirst)
{
    CreateQueue(2);
    OrderLog log;
    Stage first{&log, '1'}, second{&log, '2'};
    JobWaitHandle handle;
    ScheduleJobForEach(handle, Stage::Item, &first, 4, nullptr);
    ScheduleJobForEach(handle, Stage::Item, &second, 1, nullptr);
    // The first group had finished before the second was scheduled.
    {
        // The second group may be appending on a worker right now, so the log is read under its
        // lock. Taking four entries is valid because reusing the handle waited for the first
        // group.
        std::lock_guard<std::mutex> lock(log.mutex);
        EXPECT_EQ(std::vector<char>({'1', '1', '1', '1'}),
                  std::vector<char>(log.entries.begin(), log.entries.begin() + 4));
    }
    WaitForJobs(handle);
    EXPECT_EQ(5u, log.entries.size());
}

TEST_F(JobSystemTest, MultipleJobsRunEachWithItsOwnData)
{
    CreateQueue(2);
    Counter counters[3];
    JobDescriptor jobs[3] = {
        {Counter::Increment, &counters[0]}, {Counter::Increment, &counters[1]}, {Counter::Increment, &counters[2]}};
    JobWaitHandle handle;
    // Zero jobs give back an empty handle, as a for-each over zero items does. The
    // default-constructed last argument stands for no dependency.
    EXPECT_TRUE(ScheduleMultipleJobs(handle, jobs, 0, JobWaitHandle()).IsEmpty());
    ScheduleMultipleJobs(handle, jobs, 3, JobWaitHandle());
    EXPECT_FALSE(handle.IsEmpty());
    WaitForJobs(handle);
    for (Counter& counter : counters)
        EXPECT_EQ(1, counter.value.load());
}

TEST_F(JobSystemTest, ExecuteJobFromQueueStartsAQueuedGroupHere)
{
    CreateQueue(1);
    JobGate gate;
    JobWaitHandle held;
    ScheduleJob(held, JobGate::Hold, &gate, kJobScheduleStartImmediately);
    ASSERT_TRUE(SpinUntil([&] { return gate.entered.load(); }));

    Counter counter;
    JobWaitHandle handle;
    ScheduleJob(handle, Counter::Increment, &counter);
    // The worker is held, so only this thread can run the job. The first call returns true after
    // running it, and the second returns false because nothing is left to take.
    EXPECT_TRUE(ExecuteJobFromQueue());
    EXPECT_EQ(1, counter.value.load());
    EXPECT_TRUE(IsJobDone(handle));
    EXPECT_FALSE(ExecuteJobFromQueue());

    gate.open.store(true);
    WaitForJobs(held);
}

// ---------------------------------------------------------------------------
// Queue creation

struct WorkerCountCase
{
    int32_t processors;
    int32_t requested;
    int32_t expected;
};

class WorkerCountTest : public JobSystemTest, public testing::WithParamInterface<WorkerCountCase>
{
};

TEST_P(WorkerCountTest, CreateJobQueueSizesItsWorkers)
{
    const WorkerCountCase& param = GetParam();
    // Has to be in place before CreateQueue, since the worker count is worked out when the queue
    // is made.
    systeminfo::SetProcessorCountOverride(param.processors);
    EXPECT_EQ(param.processors, systeminfo::GetProcessorCount());
    CreateQueue(param.requested);
    EXPECT_EQ(param.expected, GetJobQueueWorkerCount());

    // Every worker is alive: as many held jobs as workers all start.
    std::vector<JobGate> gates(param.expected);
    std::vector<JobWaitHandle> handles(param.expected);
    for (int32_t i = 0; i < param.expected; ++i)
        ScheduleJob(handles[i], JobGate::Hold, &gates[i], kJobScheduleStartImmediately);
    // Each held job occupies its worker, so all gates can be entered only if as many workers exist
    // as expected. The gates are opened in a separate loop; opening one early would let a worker
    // take a second job and hide a missing one.
    for (JobGate& gate : gates)
        ASSERT_TRUE(SpinUntil([&] { return gate.entered.load(); }));
    for (JobGate& gate : gates)
        gate.open.store(true);
    for (JobWaitHandle& handle : handles)
        WaitForJobs(handle);
}

INSTANTIATE_TEST_SUITE_P(Processors, WorkerCountTest,
                         testing::Values(WorkerCountCase{128, -1, 127}, WorkerCountCase{200, -1, 128},
                                         WorkerCountCase{1, -1, 1}, WorkerCountCase{4, 0, 1},
                                         WorkerCountCase{4, 300, 128}, WorkerCountCase{4, 3, 3}),
                         [](const testing::TestParamInfo<WorkerCountCase>& info)
                         {
                             const WorkerCountCase& c = info.param;
                             // A minus sign is not allowed in a test name, so -1 is spelled
                             // Minus1, as in Processors128RequestedMinus1.
                             return "Processors" + std::to_string(c.processors) + "Requested" +
                                    (c.requested < 0 ? "Minus" + std::to_string(-c.requested)
                                                     : std::to_string(c.requested));
                         });

TEST(JobWorkerCount, ClampsToTheRange)
{
    // Requesting -1 takes one less than the processors: 128 gives 127, 200 gives 199 and is cut to
    // 128, and 1 gives 0 and is raised to 1. Other negative values are not offsets: -5 with 8
    // processors gives 1, not 3.
    const WorkerCountCase cases[] = {{128, -1, 127}, {200, -1, 128}, {1, -1, 1}, {8, -5, 1}, {8, 129, 128}};
    for (const WorkerCountCase& c : cases)
        EXPECT_EQ(c.expected, ComputeJobWorkerCount(c.requested, c.processors)) << c.processors << " " << c.requested;
}

TEST(JobWaitHandle, EmptyHandleCountsAsFinished)
{
    // Runs without the queue fixture, so an empty handle must be accepted by both calls without a
    // queue having been created here.
    JobWaitHandle handle;
    EXPECT_TRUE(handle.IsEmpty());
    EXPECT_TRUE(IsJobDone(handle));
    WaitForJobs(handle);
}

// ---------------------------------------------------------------------------
// Background queue

struct BackgroundProbe
{
    // Starts as true, so a job that never ran fails the check for a background thread just as one
    // on the main thread would.
    std::atomic<bool> ranOnMainThread{true};
    std::atomic<int> callbacks{0};
    pthread_t callbackThread{};

    static void Callback(void* self)
    {
        BackgroundProbe* probe = static_cast<BackgroundProbe*>(self);
        probe->callbackThread = pthread_self();
        probe->callbacks.fetch_add(1);
    }
    static void Job(void* self)
    {
        BackgroundProbe* probe = static_cast<BackgroundProbe*>(self);
        probe->ranOnMainThread.store(CurrentThreadIsMainThread());
        // The job only posts the callback. It runs later, when the main thread calls
        // RunMainThreadCallbacks, so the probe must live until then and not just until the job is
        // done.
        ScheduleMainThreadCallback(Callback, probe);
    }
};

TEST_F(JobSystemTest, BackgroundJobPostsACallbackThatRunsOnTheMainThread)
{
    CreateQueue(1);
    CreateBackgroundJobQueue();
    ASSERT_NE(nullptr, GetBackgroundJobQueue());
    EXPECT_EQ(16, GetBackgroundJobQueue()->GetQueue().GetWorkerCount());
    EXPECT_EQ(kLowPriority, GetBackgroundJobQueue()->GetQueue().GetWorker(0).GetPriority());

    BackgroundProbe probe;
    const JobWaitHandle handle = ScheduleBackgroundJob(BackgroundProbe::Job, &probe);
    ASSERT_TRUE(SpinUntil([&] { return IsJobDone(handle); }));
    EXPECT_FALSE(probe.ranOnMainThread.load());
    // The job is finished but its callback has not run: completion of the handle does not include
    // the callback. The second RunMainThreadCallbacks below shows that a callback is removed once
    // it has run.
    EXPECT_EQ(0, probe.callbacks.load());

    RunMainThreadCallbacks();
    EXPECT_EQ(1, probe.callbacks.load());
    EXPECT_TRUE(pthread_equal(probe.callbackThread, pthread_self()));
    RunMainThreadCallbacks();
    EXPECT_EQ(1, probe.callbacks.load());
}

TEST_F(JobSystemTest, BackgroundJobWaitsForAMainQueueDependency)
{
    CreateQueue(1);
    CreateBackgroundJobQueue();
    OrderLog log;
    Stage first{&log, 'M'}, second{&log, 'B'};
    JobGate gate;
    JobWaitHandle held;
    ScheduleJob(held, JobGate::Hold, &gate, kJobScheduleStartImmediately);
    ASSERT_TRUE(SpinUntil([&] { return gate.entered.load(); }));
    JobWaitHandle mainWork;
    // Builds a chain across both queues: the held job, then two items on the main queue, then the
    // background job. While the gate is shut, the background job cannot be done.
    ScheduleJobForEachDepends(mainWork, Stage::Item, &first, 2, held, nullptr);

    BackgroundProbe probe;
    struct Both
    {
        Stage* stage;
        BackgroundProbe* probe;
        static void Job(void* self)
        {
            Both* both = static_cast<Both*>(self);
            Stage::Item(both->stage, 0);
            both->probe->ranOnMainThread.store(CurrentThreadIsMainThread());
        }
    } both{&second, &probe};
    const JobWaitHandle background = ScheduleBackgroundJob(Both::Job, &both, mainWork);
    EXPECT_FALSE(IsJobDone(background));
    gate.open.store(true);
    ASSERT_TRUE(SpinUntil([&] { return IsJobDone(background); }));
    WaitForJobs(mainWork);
    WaitForJobs(held);
    // Both M entries come first only if the background job waited for the whole main-queue group
    // and not just for its first item.
    EXPECT_EQ(std::vector<char>({'M', 'M', 'B'}), log.entries);
    EXPECT_FALSE(probe.ranOnMainThread.load());
}

TEST_F(JobSystemTest, DestroyingTheBackgroundQueueDropsPendingCallbacks)
{
    CreateQueue(1);
    CreateBackgroundJobQueue();
    BackgroundProbe probe;
    // Posted straight from the test without a job, so the callback is surely still pending when
    // the queue is destroyed. The later RunMainThreadCallbacks finds nothing and must also work
    // with the queue gone.
    ScheduleMainThreadCallback(BackgroundProbe::Callback, &probe);
    DestroyBackgroundJobQueue();
    EXPECT_EQ(nullptr, GetBackgroundJobQueue());
    RunMainThreadCallbacks();
    EXPECT_EQ(0, probe.callbacks.load());
}

TEST_F(JobSystemTest, BackgroundQueueFinishesQueuedWorkWhenDestroyed)
{
    CreateQueue(1);
    CreateBackgroundJobQueue();
    Counter counter;
    // The returned handles are dropped, so destroying the queue is the only thing that waits for
    // these 40 jobs. The counter is on the stack, and a job left running after that call would
    // write to it too late.
    for (int i = 0; i < 40; ++i)
        ScheduleBackgroundJob(Counter::Increment, &counter);
    DestroyBackgroundJobQueue();
    EXPECT_EQ(40, counter.value.load());
}
} // namespace
