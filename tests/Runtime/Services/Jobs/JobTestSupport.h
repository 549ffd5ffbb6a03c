#pragma once

#include "Platform/UIKit/SystemInfo.h"
#include "Runtime/Services/Jobs/BackgroundJobQueue.h"
#include "Runtime/Services/Jobs/Jobs.h"
#include "tests/TestSupport/SpinUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

// Aborts the test program when a test does not finish in time, so that a
// lost wake-up fails instead of hanging.
class HangGuard
{
public:
    explicit HangGuard(std::chrono::seconds limit = std::chrono::seconds(60))
        : m_Thread(
              [this, limit]
              {
                  std::unique_lock<std::mutex> lock(m_Mutex);
                  if (!m_Done.wait_for(lock, limit, [this] { return m_Finished; }))
                  {
                      std::fprintf(stderr, "test timed out after %lld s\n", static_cast<long long>(limit.count()));
                      std::abort();
                  }
              })
    {
    }
    ~HangGuard()
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Finished = true;
        }
        m_Done.notify_one();
        m_Thread.join();
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Done;
    bool m_Finished = false;
    std::thread m_Thread;
};

// A job that holds its worker until the test opens it.
struct JobGate
{
    std::atomic<bool> entered{false};
    std::atomic<bool> open{false};

    static void Hold(void* self)
    {
        JobGate* gate = static_cast<JobGate*>(self);
        gate->entered.store(true);
        SpinUntil([gate] { return gate->open.load(); });
    }
};

inline uint32_t GroupVersion(const JobWaitHandle& handle)
{
    return static_cast<uint32_t>(AtomicPair::TagOf(handle.group->jobs.LoadWord()));
}

inline bool IsUnstarted(const JobWaitHandle& handle)
{
    return GroupVersion(handle) == handle.version - 2;
}

// Each test gets its own main queue and free lists.
class JobSystemTest : public testing::Test
{
protected:
    void CreateQueue(int32_t workers) { CreateJobQueue("Corva Job System", "Worker Thread", workers); }
    void TearDown() override
    {
        DestroyBackgroundJobQueue();
        DestroyJobQueue();
        DestroyJobFreeLists();
        systeminfo::SetProcessorCountOverride(0);
    }

    HangGuard m_Guard;
};
