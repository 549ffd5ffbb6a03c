#include "tests/Platform/ManagedRuntime/ManagedTestSupport.h"

#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/BoehmGC.h"
#include "Platform/ManagedRuntime/String.h"

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <mutex>
#include <thread>

TEST(ManagedThread, MainThreadIsAttachedFirstThenTheFinalizerThread)
{
    System::Threading::Thread* main = Nakri::GetCurrentThread();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->GetManagedThreadId(), 1);
    // The start waits for the finalizer thread, so any other thread comes later.
    std::thread([] { EXPECT_GT(Nakri::AttachCurrentThread(Nakri::GetRootDomain())->GetManagedThreadId(), 2); }).join();
    EXPECT_EQ(main->GetClass()->GetFullName(), "System.Threading.Thread");
    EXPECT_EQ(Nakri::AttachCurrentThread(Nakri::GetRootDomain()), main);
}

TEST(ManagedThread, NoThreadObjectBeforeAttachingAndOneAttachOnly)
{
    std::thread(
        []
        {
            EXPECT_EQ(Nakri::GetCurrentThread(), nullptr);
            System::Threading::Thread* first = Nakri::AttachCurrentThread(Nakri::GetRootDomain());
            ASSERT_NE(first, nullptr);
            EXPECT_GT(first->GetManagedThreadId(), 1);
            EXPECT_EQ(Nakri::GetCurrentThread(), first);
            EXPECT_EQ(Nakri::AttachCurrentThread(Nakri::GetRootDomain()), first);
            EXPECT_EQ(Nakri::GetCurrentThread()->GetManagedThreadId(), first->GetManagedThreadId());
        })
        .join();
}

TEST(ManagedThread, AttachRefusesAnotherDomain)
{
    Nakri::Domain other("Other Domain");
    std::thread(
        [&]
        {
            ManagedTests::ReportCapture reports;
            EXPECT_EQ(Nakri::AttachCurrentThread(&other), nullptr);
            EXPECT_EQ(Nakri::AttachCurrentThread(nullptr), nullptr);
            EXPECT_EQ(Nakri::GetCurrentThread(), nullptr);
            EXPECT_EQ(reports.Errors().size(), 2u);
        })
        .join();
}

TEST(ManagedThread, DetachingEndsTheAttachment)
{
    std::thread(
        []
        {
            System::Threading::Thread* first = Nakri::AttachCurrentThread(Nakri::GetRootDomain());
            ASSERT_NE(first, nullptr);
            const int32_t firstId = first->GetManagedThreadId();
            Nakri::DetachCurrentThread();
            EXPECT_EQ(Nakri::GetCurrentThread(), nullptr);
            Nakri::DetachCurrentThread();
            System::Threading::Thread* second = Nakri::AttachCurrentThread(Nakri::GetRootDomain());
            ASSERT_NE(second, nullptr);
            EXPECT_GT(second->GetManagedThreadId(), firstId);
        })
        .join();

    ManagedTests::ReportCapture reports;
    Nakri::DetachCurrentThread();
    EXPECT_TRUE(reports.HasError("main thread stays attached"));
    EXPECT_NE(Nakri::GetCurrentThread(), nullptr);
}

namespace
{
// The worker's side: the object's only reference is on this frame while the
// main thread collects.
__attribute__((noinline)) void HoldOnStackDuringCollections(Nakri::GCHandle* weak, std::mutex& mutex,
                                                            std::condition_variable& changed, int& step)
{
    ManagedTests::Point* volatile point = static_cast<ManagedTests::Point*>(ManagedTests::Point::s_Class.New());
    point->x = 99;
    *weak = Nakri::NewWeakGCHandle(point);
    std::unique_lock<std::mutex> lock(mutex);
    step = 1;
    changed.notify_all();
    changed.wait(lock, [&] { return step == 2; });
    EXPECT_EQ(point->x, 99);
    EXPECT_EQ(Nakri::GetGCHandleTarget(*weak), point);
}
} // namespace

TEST(ManagedThread, ObjectHeldOnlyByAnAttachedWorkersStackSurvives)
{
    std::mutex mutex;
    std::condition_variable changed;
    int step = 0;
    Nakri::GCHandle weak = Nakri::kNullGCHandle;
    std::thread worker(
        [&]
        {
            ASSERT_NE(Nakri::AttachCurrentThread(Nakri::GetRootDomain()), nullptr);
            HoldOnStackDuringCollections(&weak, mutex, changed, step);
        });
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return step == 1; }));
    }
    for (int i = 0; i < 5; ++i)
        Nakri::CollectGarbage();
    EXPECT_TRUE(ManagedTests::IsAlive(weak));
    {
        std::lock_guard<std::mutex> lock(mutex);
        step = 2;
    }
    changed.notify_all();
    worker.join();
    Nakri::FreeGCHandle(weak);
}

// A collection must stop a worker that waits for a lock the collecting thread
// holds (the handle table's lock is held around a page allocation, say).
TEST(ManagedThread, AWorkerWaitingForALockTheCollectorHoldsIsStopped)
{
    std::mutex held;
    std::atomic<bool> waiting{false};
    std::unique_lock<std::mutex> lock(held);
    std::thread worker(
        [&]
        {
            ASSERT_NE(Nakri::AttachCurrentThread(Nakri::GetRootDomain()), nullptr);
            waiting.store(true);
            std::lock_guard<std::mutex> wait(held);
        });
    while (!waiting.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Long enough for the worker to be queued on the lock.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (int i = 0; i < 3; ++i)
        Nakri::CollectGarbage();
    lock.unlock();
    worker.join();
}

// A worker that is busy (not waiting) when collections stop it must come back
// able to receive the collector's signals, or a later collection hangs.
TEST(ManagedThread, ABusyWorkerStopsAndKeepsTheCollectorsSignals)
{
    std::atomic<bool> running{false};
    std::atomic<bool> stop{false};
    bool suspendBlocked = true;
    bool restartBlocked = true;
    std::thread worker(
        [&]
        {
            ASSERT_NE(Nakri::AttachCurrentThread(Nakri::GetRootDomain()), nullptr);
            std::mutex uncontended;
            running.store(true);
            while (!stop.load())
            {
                if (uncontended.try_lock())
                    uncontended.unlock();
            }
            sigset_t blocked;
            pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
            suspendBlocked = sigismember(&blocked, GC_get_suspend_signal()) == 1;
            restartBlocked = sigismember(&blocked, GC_get_thr_restart_signal()) == 1;
        });
    while (!running.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (int i = 0; i < 20; ++i)
        Nakri::CollectGarbage();
    stop.store(true);
    worker.join();
    EXPECT_FALSE(suspendBlocked);
    EXPECT_FALSE(restartBlocked);
}

TEST(ManagedThread, AnEndedThreadIsUnregistered)
{
    Nakri::GCHandle threadObject = Nakri::kNullGCHandle;
    for (int i = 0; i < 8; ++i)
    {
        ManagedTests::RunOnShortLivedThread(
            [&]
            {
                if (i == 0)
                    threadObject = Nakri::NewWeakGCHandle(Nakri::GetCurrentThread());
                // Garbage that the collections below walk over.
                for (int k = 0; k < 100; ++k)
                    ManagedTests::Point::s_Class.New();
            });
    }
    // Collections after the threads ended find no stale stacks, and the
    // thread object is no longer held by the runtime.
    EXPECT_TRUE(ManagedTests::CollectUntil([&] { return !ManagedTests::IsAlive(threadObject); }));
    Nakri::FreeGCHandle(threadObject);
}

// A thread that never attached allocates: the allocation attaches it, so
// that a collection it starts (any allocation may start one) finds it
// registered, and the object it holds only on its stack is scanned. Each
// kind goes its own way to the collector; each case runs on a fresh thread.
TEST(ManagedThread, AFirstAllocationAttachesTheThreadBeforeItCanCollect)
{
    const struct
    {
        const char* kind;
        std::function<System::Object*()> allocate;
    } cases[] = {
        {"small object", [] { return ManagedTests::Point::s_Class.New(); }},
        {"large array", [] { return Nakri::Array<System::Object*>::New(4096); }},
        {"string", [] { return System::String::New("made on a worker"); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.kind);
        bool attachedBefore = true;
        bool attachedAfter = false;
        bool registered = false;
        bool survived = false;
        std::thread(
            [&]
            {
                attachedBefore = Nakri::GetCurrentThread() != nullptr;
                System::Object* volatile made = c.allocate();
                attachedAfter = Nakri::GetCurrentThread() != nullptr;
                // From a thread the collector does not know, a collection
                // aborts the process.
                registered = GC_thread_is_registered() != 0;
                if (!registered)
                    return;
                const Nakri::GCHandle weak = Nakri::NewWeakGCHandle(made);
                GC_gcollect();
                survived = Nakri::GetGCHandleTarget(weak) == made;
                Nakri::FreeGCHandle(weak);
            })
            .join();
        EXPECT_FALSE(attachedBefore);
        EXPECT_TRUE(attachedAfter);
        ASSERT_TRUE(registered);
        EXPECT_TRUE(survived);
    }
}

// A handle made before any allocation attaches too: its table's first page
// comes from the collector.
TEST(ManagedThread, AHandleMadeByAnUnattachedThreadAttachesIt)
{
    bool attached = false;
    bool registered = false;
    std::thread(
        [&]
        {
            Nakri::FreeGCHandle(Nakri::NewWeakGCHandle(nullptr));
            attached = Nakri::GetCurrentThread() != nullptr;
            registered = GC_thread_is_registered() != 0;
        })
        .join();
    EXPECT_TRUE(attached);
    EXPECT_TRUE(registered);
}
