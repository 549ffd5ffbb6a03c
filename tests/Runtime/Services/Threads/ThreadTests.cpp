/*
 * Tests the sleep interval conversion, main-thread detection, the thread wrapper, the recursive
 * mutex and the semaphore. Bodies on other threads are held at known points by promises and
 * semaphores, and the test thread bounds its waits on futures so that a hang turns into a failure.
 * The later tests install a table of platform functions that creates real threads but keeps
 * priorities in a plain variable, or that delays or refuses creation. That table is global, so the
 * fixture sets it before each of its tests and takes it away afterwards.
 */
#include "Runtime/Services/Threads/Mutex.h"
#include "Runtime/Services/Threads/Semaphore.h"
#include "Runtime/Services/Threads/Thread.h"
#include "tests/TestSupport/Sanitizers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>

namespace
{
constexpr auto kTimeout = std::chrono::seconds(20);

TEST(ThreadSleep, IntervalHasMicrosecondResolution)
{
    struct Case
    {
        double seconds;
        long wholeSeconds;
        long nanoseconds;
    };
    // Half a microsecond gives 0 and not 500 ns, while a whole one gives 1000 ns. 1.25 s splits
    // into 1 s and 250000000 ns.
    const Case cases[] = {
        {0.0000005, 0, 0}, {1.25, 1, 250000000}, {0.000001, 0, 1000}, {2.0, 2, 0}, {0.0, 0, 0},
    };
    for (const Case& c : cases)
    {
        const timespec interval = ThreadSleepInterval(c.seconds);
        EXPECT_EQ(interval.tv_sec, c.wholeSeconds) << c.seconds;
        EXPECT_EQ(interval.tv_nsec, c.nanoseconds) << c.seconds;
    }
}

TEST(ThreadSleep, NegativeValuesRoundTheWholeSecondsDown)
{
    // A valid tv_nsec lies between 0 and 999999999, so -0.5 s is written as -1 s plus 500000000
    // ns.
    const timespec interval = ThreadSleepInterval(-0.5);
    EXPECT_EQ(interval.tv_sec, -1);
    EXPECT_EQ(interval.tv_nsec, 500000000);
}

TEST(MainThread, StaticInitialiserRecordsTheMainThread)
{
    EXPECT_TRUE(CurrentThreadIsMainThread());
    // std::launch::async forces a second thread; a deferred call would run in get() on this one,
    // and wait_for would never report ready.
    std::future<bool> other = std::async(std::launch::async, [] { return CurrentThreadIsMainThread(); });
    ASSERT_EQ(other.wait_for(kTimeout), std::future_status::ready);
    EXPECT_FALSE(other.get());
}

struct BodyRecord
{
    std::promise<void> started;
    Semaphore release;
    std::atomic<bool> isMainThread{true};
};

void* RecordingBody(void* userData)
{
    BodyRecord* record = static_cast<BodyRecord*>(userData);
    record->isMainThread = CurrentThreadIsMainThread();
    // The flag is stored before started is set, so whoever has waited for started reads the body's
    // value. The body then stays alive until release is signalled, which keeps its handle and name
    // readable.
    record->started.set_value();
    record->release.Wait();
    return nullptr;
}

TEST(Thread, RunsTheBodyAndClearsRunningWhenItReturns)
{
    BodyRecord record;
    Thread thread;
    EXPECT_FALSE(thread.IsRunning());
    thread.SetName("BackgroundWorker");
    thread.Run(RecordingBody, &record);
    EXPECT_TRUE(thread.IsRunning());
    ASSERT_EQ(record.started.get_future().wait_for(kTimeout), std::future_status::ready);
    EXPECT_FALSE(record.isMainThread);

    // The kernel holds the first 15 characters; the Thread the whole name.
    char kernelName[32] = "";
    ASSERT_EQ(pthread_getname_np(thread.GetHandle(), kernelName, sizeof(kernelName)), 0);
    EXPECT_STREQ(kernelName, "BackgroundWorke");
    EXPECT_STREQ(thread.GetName(), "BackgroundWorker");

    record.release.Signal();
    // With false no quit is signalled: the body has to be released first, or this wait would not
    // return.
    thread.WaitForExit(false);
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(thread.GetHandle(), pthread_t(0));
}

void* QuitPollingBody(void* userData)
{
    Thread* self = static_cast<Thread*>(userData);
    while (!self->IsQuitSignaled())
    {
    }
    return nullptr;
}

TEST(Thread, WaitForExitSignalsQuitAndCanRunAgain)
{
    Thread thread;
    for (int round = 0; round < 2; ++round)
    {
        thread.Run(QuitPollingBody, &thread);
        // In the second round this shows that Run clears the quit flag left set by the first.
        EXPECT_FALSE(thread.IsQuitSignaled());
        thread.WaitForExit(true);
        EXPECT_TRUE(thread.IsQuitSignaled());
        EXPECT_FALSE(thread.IsRunning());
    }
}

TEST(Thread, WaitForExitOnAThreadThatNeverRan)
{
    Thread thread;
    thread.WaitForExit(false);
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_FALSE(thread.IsQuitSignaled());
    EXPECT_EQ(thread.GetHandle(), pthread_t(0));
}

TEST(Mutex, RecursiveLockNeedsAsManyUnlocks)
{
    Mutex mutex;
    mutex.Lock();
    mutex.Lock();
    // The mutex is recursive, so its owner could lock it again at will; only another thread can
    // tell whether it is held. Two locks take two unlocks: the attempt fails at depth 2 and at
    // depth 1 and succeeds at 0.
    auto tryFromOtherThread = [&mutex]
    {
        std::future<bool> acquired = std::async(std::launch::async,
                                                [&mutex]
                                                {
                                                    const bool locked = mutex.TryLock();
                                                    if (locked)
                                                        mutex.Unlock();
                                                    return locked;
                                                });
        EXPECT_EQ(acquired.wait_for(kTimeout), std::future_status::ready);
        return acquired.get();
    };
    EXPECT_FALSE(tryFromOtherThread());
    mutex.Unlock();
    EXPECT_FALSE(tryFromOtherThread());
    mutex.Unlock();
    EXPECT_TRUE(tryFromOtherThread());
}

TEST(Mutex, ScopedLockReleasesOnEveryWayOut)
{
    Mutex mutex;
    auto lockedWork = [&mutex](bool leaveEarly)
    {
        // The destructor unlocks after either return. A lock left behind by the first call would
        // not stop the second, as the mutex is recursive, so another thread makes the check below.
        ScopedLock lock(mutex);
        if (leaveEarly)
            return 1;
        return 2;
    };
    EXPECT_EQ(lockedWork(true), 1);
    EXPECT_EQ(lockedWork(false), 2);
    std::future<bool> acquired = std::async(std::launch::async,
                                            [&mutex]
                                            {
                                                const bool locked = mutex.TryLock();
                                                if (locked)
                                                    mutex.Unlock();
                                                return locked;
                                            });
    ASSERT_EQ(acquired.wait_for(kTimeout), std::future_status::ready);
    EXPECT_TRUE(acquired.get());
}

TEST(Semaphore, CountsSignals)
{
    Semaphore semaphore;
    semaphore.Signal();
    semaphore.Signal();
    semaphore.Wait();
    semaphore.Wait();

    std::atomic<bool> passed{false};
    std::future<void> waiter = std::async(std::launch::async,
                                          [&]
                                          {
                                              semaphore.Wait();
                                              passed = true;
                                          });
    // Both earlier signals are used up, so the third wait has to block until the signal below.
    EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    semaphore.Signal();
    ASSERT_EQ(waiter.wait_for(kTimeout), std::future_status::ready);
    EXPECT_TRUE(passed);
}

TEST(Semaphore, ResetDropsPendingSignals)
{
    Semaphore semaphore;
    semaphore.Signal();
    semaphore.Signal();
    semaphore.Reset();
    std::future<void> waiter = std::async(std::launch::async, [&] { semaphore.Wait(); });
    // One signal releases the waiter: none of the earlier two survived.
    semaphore.Signal();
    ASSERT_EQ(waiter.wait_for(kTimeout), std::future_status::ready);
    std::future<void> second = std::async(std::launch::async, [&] { semaphore.Wait(); });
    // A signal that outlived Reset would let this second waiter through.
    EXPECT_EQ(second.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    // Needed even after the check: a future from std::async waits for its task when destroyed, so
    // an unreleased waiter would hang the test.
    semaphore.Signal();
    ASSERT_EQ(second.wait_for(kTimeout), std::future_status::ready);
}
} // namespace

namespace
{
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// A scheduler with a real priority range: min 1, max 99, threads start at 40.
struct FakeScheduler
{
    // Get and Set ignore the thread handle, so this one value serves as the priority of whichever
    // thread is asked about. Being static, it outlives a test, and SetUp puts it back.
    static inline int current = 40;
    static inline int setCalls = 0;
    static inline int createResult = 0;

    static int Create(pthread_t* thread, const pthread_attr_t* attributes, void* (*entry)(void*), void* argument)
    {
        // A non-zero createResult is returned as the error and no thread starts; otherwise the
        // thread is real and only its priority is simulated.
        if (createResult != 0)
            return createResult;
        return pthread_create(thread, attributes, entry, argument);
    }
    static int Get(pthread_t, int* policy, sched_param* param)
    {
        *policy = SCHED_RR;
        param->sched_priority = current;
        return 0;
    }
    static int Set(pthread_t, int, const sched_param* param)
    {
        setCalls++;
        current = param->sched_priority;
        return 0;
    }
    static int Min(int) { return 1; }
    static int Max(int) { return 99; }

    static constexpr ThreadPlatform kPlatform = {Create, Get, Set, Min, Max};
};

class ThreadPlatformTest : public testing::Test
{
protected:
    void SetUp() override
    {
        FakeScheduler::current = 40;
        FakeScheduler::setCalls = 0;
        FakeScheduler::createResult = 0;
        SetThreadPlatform(&FakeScheduler::kPlatform);
    }
    void TearDown() override { SetThreadPlatform(nullptr); }
};

void* WaitForSemaphore(void* userData)
{
    static_cast<Semaphore*>(userData)->Wait();
    return nullptr;
}

TEST_F(ThreadPlatformTest, PriorityMapsOntoThePolicysRange)
{
    Semaphore release;
    Thread thread;
    thread.Run(WaitForSemaphore, &release);
    EXPECT_EQ(thread.GetDefaultPriority(), 40);
    EXPECT_EQ(FakeScheduler::setCalls, 0);

    // With a range of 1 to 99 and a default of 40, below normal lies halfway between minimum and
    // default: 1 + 39 / 2 = 20 in integer arithmetic. Neighbouring entries have different
    // priorities, because setting the stored one again applies nothing, and the list ends on high
    // for the check after the loop.
    const struct
    {
        int priority;
        int target;
    } cases[] = {
        {kHighPriority, 99}, {kBelowNormalPriority, 1 + (40 - 1) / 2}, {kNormalPriority, 40}, {kLowPriority, 1}, {3, 1},
        {kHighPriority, 99}};
    for (const auto& c : cases)
    {
        // 77 is none of the targets, so the expected value can only come from a Set call.
        FakeScheduler::current = 77;
        thread.SetPriority(c.priority);
        EXPECT_EQ(FakeScheduler::current, c.target) << c.priority;
    }
    // The stored value again: nothing is applied, whatever the thread has.
    FakeScheduler::current = 5;
    const int calls = FakeScheduler::setCalls;
    thread.SetPriority(kHighPriority);
    EXPECT_EQ(FakeScheduler::setCalls, calls);
    EXPECT_EQ(FakeScheduler::current, 5);
    // A target equal to the current priority is not written.
    FakeScheduler::current = 1;
    thread.SetPriority(kLowPriority);
    EXPECT_EQ(FakeScheduler::setCalls, calls);

    release.Signal();
    thread.WaitForExit(false);
}

TEST_F(ThreadPlatformTest, PrioritySetBeforeRunIsAppliedAtCreation)
{
    Semaphore release;
    Thread thread;
    thread.SetPriority(kHighPriority);
    EXPECT_EQ(FakeScheduler::setCalls, 0);
    thread.Run(WaitForSemaphore, &release);
    EXPECT_EQ(FakeScheduler::current, 99);
    // The default is the priority the thread had before 99 was applied; reading it afterwards
    // would lose the 40 that normal priority maps to.
    EXPECT_EQ(thread.GetDefaultPriority(), 40);
    release.Signal();
    thread.WaitForExit(false);
}

TEST_F(ThreadPlatformTest, CreationFailureIsReportedAndLeavesTheThreadStopped)
{
    FakeScheduler::createResult = EAGAIN;
    Thread thread;
    thread.SetName("Loader");
    CaptureStdout();
    // Creation fails, so the body never runs and its null argument is never used.
    thread.Run(WaitForSemaphore, nullptr);
    const std::string output = GetCapturedStdout();
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(thread.GetHandle(), pthread_t(0));
    EXPECT_NE(output.find("Could not create thread 'Loader'"), std::string::npos) << output;
    // Owners that wait for it return at once.
    thread.WaitForExit(true);
    EXPECT_FALSE(thread.IsRunning());
}

// Creation that returns only once the body has run: the body sees what Run
// stored before the platform call, nothing after it.
struct EarlyBody
{
    Thread thread;
    std::atomic<bool> sawOwnHandle{false};
    std::promise<void> ran;
    // The platform's creation function is a plain function pointer without user data, so the
    // future reaches CreateAfterBody through a static that has to be set before Run.
    static inline std::future<void>* ranFuture = nullptr;

    static int CreateAfterBody(pthread_t* thread, const pthread_attr_t* attributes, void* (*entry)(void*),
                               void* argument)
    {
        const int result = pthread_create(thread, attributes, entry, argument);
        // wait_for does not consume the result, so the test can wait on the same future again. The
        // time limit lets creation return even if the body never finishes.
        if (result == 0)
            ranFuture->wait_for(kTimeout);
        return result;
    }
    static constexpr ThreadPlatform kPlatform = {CreateAfterBody, FakeScheduler::Get, FakeScheduler::Set,
                                                 FakeScheduler::Min, FakeScheduler::Max};
};

TEST_F(ThreadPlatformTest, BodySeesItsOwnHandleAtOnce)
{
    EarlyBody early;
    std::future<void> ran = early.ran.get_future();
    EarlyBody::ranFuture = &ran;
    SetThreadPlatform(&EarlyBody::kPlatform);
    early.thread.Run(
        [](void* userData) -> void*
        {
            EarlyBody* self = static_cast<EarlyBody*>(userData);
            // Run has not returned yet at this point; a handle stored only after the platform call
            // would not match here.
            self->sawOwnHandle = pthread_equal(self->thread.GetHandle(), pthread_self()) != 0;
            self->ran.set_value();
            return nullptr;
        },
        &early);
    ASSERT_EQ(ran.wait_for(kTimeout), std::future_status::ready);
    early.thread.WaitForExit(false);
    EXPECT_TRUE(early.sawOwnHandle);
}

struct SelfJoin
{
    Thread thread;
    std::promise<void> started;
    std::promise<void> done;
};

TEST(Thread, JoiningItselfIsReportedAndDoesNotBlock)
{
    CORVA_SKIP_UNDER_THREAD_SANITIZER("its thread records cannot follow a thread that tries to join itself");
    SelfJoin selfJoin;
    selfJoin.thread.SetName("Selfish");
    CaptureStdout();
    selfJoin.thread.Run(
        [](void* userData) -> void*
        {
            SelfJoin* self = static_cast<SelfJoin*>(userData);
            // The owner reads the handle first: the self-join clears it.
            self->started.get_future().wait();
            // A thread waiting for its own end would wait forever, so this has to come back with
            // an error, which is what the two expected messages report.
            self->thread.WaitForExit(false);
            self->done.set_value();
            return nullptr;
        },
        &selfJoin);
    const pthread_t handle = selfJoin.thread.GetHandle();
    selfJoin.started.set_value();
    // The body sets done after its self-join, so both messages are already in the captured output.
    ASSERT_EQ(selfJoin.done.get_future().wait_for(kTimeout), std::future_status::ready);
    const std::string output = GetCapturedStdout();
    EXPECT_NE(output.find("***Thread 'Selfish' tried to join itself!***"), std::string::npos) << output;
    EXPECT_NE(output.find("Error joining threads: "), std::string::npos) << output;
    // The self-join cleared the handle; release the thread here.
    pthread_join(handle, nullptr);
    EXPECT_EQ(selfJoin.thread.GetHandle(), pthread_t(0));
}
} // namespace
