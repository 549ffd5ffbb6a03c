/*
 * Runs real operations on an OperationQueue and checks how many threads it starts, which idle
 * thread it takes next and what a worker keeps between operations. Operations and the test thread
 * meet through Latch, whose waits end after ten seconds so that a failure cannot hang the run.
 * Each test first sets the processor count to 1, which makes the queue's limit equal to the factor
 * given to its constructor, and waits for the threads to be idle before it joins them.
 */
#include "Platform/Network/OperationQueue.h"

#include "Platform/UIKit/SystemInfo.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <pthread.h>
#include <set>
#include <string>
#include <thread>

namespace
{
// Holds two separate signals under one mutex: a count of arrivals and a gate that stays open once
// opened. WaitFor tells whether the count was reached, but WaitOpen returns nothing, so after a
// timeout its caller simply goes on.
struct Latch
{
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;
    bool open = false;

    void Arrive()
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++count;
        changed.notify_all();
    }
    bool WaitFor(int expected)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return count >= expected; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        changed.notify_all();
    }
    void WaitOpen()
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(10), [&] { return open; });
    }
};

// Polls a count that only other threads change, with a deadline.
bool WaitUntilIdle(network::OperationQueue& queue, int count)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (queue.GetIdleThreadCount() != count)
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

class OperationQueueTest : public testing::Test
{
protected:
    // Runs after a failed assertion too, so the processor count of 1 does not carry over to the
    // next test.
    void TearDown() override { systeminfo::SetProcessorCountOverride(0); }
};

TEST_F(OperationQueueTest, RunsAtMostFactorTimesProcessorsAndQueuesTheRest)
{
    systeminfo::SetProcessorCountOverride(1);
    network::OperationQueue queue("test operations", "TestOperation", 2);
    EXPECT_EQ(2, queue.GetMaxConcurrentOperationCount());
    Latch started;
    Latch finished;
    for (int i = 0; i < 3; ++i)
        queue.AddOperation([&](network::OperationWorker&) {
            started.Arrive();
            started.WaitOpen();
            finished.Arrive();
        });
    // Both threads are now held at the gate, so the third operation has none to run on and the
    // count must still be 2.
    ASSERT_TRUE(started.WaitFor(2));
    EXPECT_EQ(2, queue.GetThreadCount());
    {
        std::unique_lock<std::mutex> lock(started.mutex);
        EXPECT_EQ(2, started.count);
    }
    started.Open();
    ASSERT_TRUE(finished.WaitFor(3));
    EXPECT_EQ(2, queue.GetThreadCount());
    // An operation signals from inside its body, so its thread may still be busy here. Waiting for
    // idle also keeps the latches alive until the operations have finished with them, since they
    // are destroyed before the queue.
    ASSERT_TRUE(WaitUntilIdle(queue, 2));
    queue.JoinIdleThreads();
}

TEST_F(OperationQueueTest, TakesTheMostRecentlyIdleThreadAndNamesIt)
{
    systeminfo::SetProcessorCountOverride(1);
    network::OperationQueue queue("test operations", "TestOperation", 2);
    Latch both;
    Latch firstDone;
    pthread_t first{};
    pthread_t second{};
    queue.AddOperation([&](network::OperationWorker&) {
        first = pthread_self();
        both.Arrive();
        // Holds the first thread until the second operation is running; otherwise one thread could
        // serve both and there would be no order to test.
        both.WaitFor(2);
        firstDone.Arrive();
    });
    queue.AddOperation([&](network::OperationWorker&) {
        second = pthread_self();
        both.Arrive();
        firstDone.WaitFor(1);
        // Ends only once the first thread is idle, so it is idle last.
        WaitUntilIdle(queue, 1);
    });
    ASSERT_TRUE(WaitUntilIdle(queue, 2));
    Latch third;
    pthread_t taken{};
    std::string name;
    queue.AddOperation([&](network::OperationWorker&) {
        taken = pthread_self();
        char buffer[32] = {};
        pthread_getname_np(pthread_self(), buffer, sizeof(buffer));
        name = buffer;
        third.Arrive();
    });
    ASSERT_TRUE(third.WaitFor(1));
    EXPECT_TRUE(pthread_equal(second, taken));
    EXPECT_FALSE(pthread_equal(first, taken));
    EXPECT_EQ("TestOperation", name);
    ASSERT_TRUE(WaitUntilIdle(queue, 2));
    queue.JoinIdleThreads();
    EXPECT_EQ(0, queue.GetThreadCount());
}

// With a limit of one, all three operations share a thread, so a set of the handle addresses must
// end up with a single entry.
TEST_F(OperationQueueTest, KeepsOneLibcurlHandlePerThread)
{
    systeminfo::SetProcessorCountOverride(1);
    network::OperationQueue queue("test operations", "TestOperation", 1);
    Latch done;
    std::mutex mutex;
    std::set<void*> handles;
    for (int i = 0; i < 3; ++i)
        queue.AddOperation([&](network::OperationWorker& worker) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                handles.insert(worker.GetEasyHandle());
                EXPECT_NE(nullptr, worker.GetMultiHandle());
            }
            done.Arrive();
        });
    ASSERT_TRUE(done.WaitFor(3));
    EXPECT_EQ(1u, handles.size());
    EXPECT_NE(nullptr, *handles.begin());
    ASSERT_TRUE(WaitUntilIdle(queue, 1));
    queue.JoinIdleThreads();
    EXPECT_EQ(0, queue.GetThreadCount());
}
} // namespace
