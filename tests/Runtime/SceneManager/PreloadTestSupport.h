#pragma once

#include "Runtime/SceneManager/PreloadManager.h"
#include "tests/TestSupport/SpinUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// A one-shot signal between the loading thread and the test, with a
// generous time limit that fails instead of hanging.
class TestEvent
{
public:
    void Set()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Set = true;
        m_Condition.notify_all();
    }
    bool Wait(std::chrono::seconds limit = std::chrono::seconds(30))
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        return m_Condition.wait_for(lock, limit, [this] { return m_Set; });
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Condition;
    bool m_Set = false;
};

// What a run of test operations did, in order, from both threads.
class OperationLog
{
public:
    void Add(const std::string& entry)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Entries.push_back(entry);
    }
    std::vector<std::string> Entries()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Entries;
    }
    size_t Count(const std::string& prefix)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        size_t count = 0;
        for (const std::string& entry : m_Entries)
            count += entry.compare(0, prefix.size(), prefix) == 0;
        return count;
    }

private:
    std::mutex m_Mutex;
    std::vector<std::string> m_Entries;
};

// An operation that logs "perform <name>" and "complete <name>"; its Perform
// may wait for a go from the test after signalling its start.
class TestOperation : public PreloadManagerOperation
{
public:
    TestOperation(OperationLog& log, const char* name) : PreloadManagerOperation(kMemDefault), m_Log(log), m_Name(name)
    {
    }
    ~TestOperation() override
    {
        if (destroyed != nullptr)
            destroyed->store(true);
    }

    void Perform() override
    {
        m_Log.Add("perform " + m_Name);
        if (waitForGo)
        {
            started.Set();
            go.Wait();
        }
        if (duringPerform)
            duringPerform(*this);
    }
    bool IntegrateTimeSliced(int32_t budget) override
    {
        budgets.push_back(budget);
        if (duringIntegrate)
            duringIntegrate(*this);
        return integrated;
    }
    void IntegrateMainThread() override { m_Log.Add("complete " + m_Name); }
    bool MustCompleteNextFrame() override { return mustCompleteNextFrame; }
    bool AllowParallelLoading() override { return parallel; }
    bool GetAllowSceneActivation() const override { return allowActivation.load(); }
    void SetAllowSceneActivation(bool allow) override { allowActivation.store(allow); }

    bool waitForGo = false;
    TestEvent started;
    TestEvent go;
    std::function<void(TestOperation&)> duringPerform;
    std::function<void(TestOperation&)> duringIntegrate;
    std::vector<int32_t> budgets;
    bool integrated = true;
    bool mustCompleteNextFrame = false;
    bool parallel = true;
    std::atomic<bool> allowActivation{true};
    std::atomic<bool>* destroyed = nullptr;

private:
    OperationLog& m_Log;
    std::string m_Name;
};

// Runs frames until the operation is done or the time limit passes.
inline bool UpdateUntilDone(PreloadManager& manager, const AsyncOperation& operation)
{
    return SpinUntil(
        [&]
        {
            manager.UpdateMainThread();
            return operation.IsDone();
        });
}

inline bool WaitUntilPerformed(const PreloadManagerOperation& operation)
{
    return SpinUntil([&] { return operation.GetState() != PreloadManagerOperation::kQueued; });
}
