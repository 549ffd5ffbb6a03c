#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/SceneManager/AsyncOperation.h"
#include "Runtime/Services/Threads/Mutex.h"
#include "Runtime/Services/Threads/Semaphore.h"
#include "Runtime/Services/Threads/Thread.h"

#include <atomic>
#include <cstdint>

// An operation of the preload manager: Perform runs on the loading thread,
// the integration and completion on the main thread.
class PreloadManagerOperation : public AsyncOperation
{
public:
    enum State : int32_t
    {
        kQueued = 0,
        kPerformed = 1,
        kDone = 2,
    };

    explicit PreloadManagerOperation(MemLabel label) : AsyncOperation(label) {}

    bool IsDone() const override { return GetState() == kDone; }
    float GetProgress() const override { return m_Progress.load(std::memory_order_relaxed); }
    int32_t GetPriority() const override { return m_Priority.load(std::memory_order_relaxed); }
    void SetPriority(int32_t priority) override { m_Priority.store(priority, std::memory_order_relaxed); }

    // Times in milliseconds.
    virtual void ReportTimings(float /*perform*/, float /*completion*/, float /*integration*/, float /*total*/) {}
    virtual void Perform() = 0;
    // False while there is more to integrate.
    virtual bool IntegrateTimeSliced(int32_t budgetMilliseconds) = 0;
    virtual void IntegrateMainThread() = 0;
    virtual bool MustCompleteNextFrame() { return false; }
    // False holds the loading thread until the main thread completed this one.
    virtual bool AllowParallelLoading() { return true; }
    virtual core::string GetDebugName() { return core::string(); }

    // Published with release and read with acquire: whoever sees a state
    // also sees what led to it.
    int32_t GetState() const { return m_State.load(std::memory_order_acquire); }
    void SetState(int32_t state) { m_State.store(state, std::memory_order_release); }
    void SetProgress(float progress) { m_Progress.store(progress, std::memory_order_relaxed); }
    std::atomic<float>& GetProgressField() { return m_Progress; }

    uint64_t GetPerformStart() const { return m_PerformStart; }
    uint64_t GetIntegrationTime() const { return m_IntegrationTime; }
    uint64_t GetPerformDuration() const { return m_PerformDuration; }

private:
    friend class PreloadManager;

    std::atomic<int32_t> m_State{kQueued};
    uint64_t m_PerformStart = 0;
    uint64_t m_IntegrationTime = 0;
    uint64_t m_PerformDuration = 0;
    std::atomic<int32_t> m_Priority{0};
    std::atomic<float> m_Progress{0.0f};
};

// Runs preload operations: Perform on the "CorvaPreload" thread, started at
// the first integration step that finds work; completion on the main thread
// within a per-frame budget by the loading priority, head first. Each queue
// holds a reference on its operations.
//
// Lock order: the queue mutex is held around operations' virtuals only for
// MustCompleteNextFrame, GetPriority and the cancellation at Stop.
class PreloadManager
{
public:
    enum IntegrateFlags : int32_t
    {
        kIntegrateStopping = 1 << 0,
        kIntegrateWaitingForAll = 1 << 1,
    };

    static constexpr uint32_t kStackSize = 131072;
    static constexpr uint64_t kTemporaryAllocatorSize = 262144;
    static constexpr int32_t kWaitStepBudget = 16;

    PreloadManager();
    ~PreloadManager();
    PreloadManager(const PreloadManager&) = delete;
    PreloadManager& operator=(const PreloadManager&) = delete;

    // A null operation is refused with an error.
    void AddOperation(PreloadManagerOperation* operation);
    void UpdateMainThread();
    void WaitForAllAndIntegrate();
    bool IntegrateStep(int32_t flags, int32_t budgetMilliseconds);
    bool HasWork();
    // Completes what the thread has taken, releases what it has not.
    void Stop();

    // The per-frame integration budget for a loading-thread priority.
    static int32_t GetBudgetForPriority(int32_t priority);

    // On a fixed clock (the player's replays) a frame takes no time however
    // long it ran, and loading takes none either: the frame's step waits
    // for the loading thread's operations and integrates them without a
    // budget, so that a replay loads in the same frames on any machine and
    // under any load. An operation whose activation is held back waits as
    // before. Off unless set; main thread.
    static void SetLoadingTakesNoTime(bool noTime);

    Thread& GetThread() { return m_Thread; }
    // The thread's priority doubles as the background-loading priority.
    void SetThreadPriority(int32_t priority) { m_Thread.SetPriority(priority); }
    int32_t GetThreadPriority() const { return m_Thread.GetPriority(); }

    // Lets another thread hold the loading thread between operations.
    Mutex& GetGateMutex() { return m_GateMutex; }

    // Calls function(operation, taken) for every operation of both queues,
    // under the queue mutex; taken is true for those the loading thread has
    // taken (their Perform may be running).
    template <class Function> void ForEachQueuedOperation(Function function)
    {
        ScopedLock lock(m_QueueMutex);
        for (PreloadManagerOperation* operation : m_PendingQueue)
            function(*operation, false);
        for (PreloadManagerOperation* operation : m_IntegrationQueue)
            function(*operation, true);
    }

private:
    static void* LoadingThreadMain(void* self);
    void StartThreadIfNeeded(bool stopping);
    void PerformNext();
    void IntegrateWithoutTime();

    Thread m_Thread;
    Semaphore m_WorkSemaphore;
    Semaphore m_IntegratedSemaphore;
    Mutex m_QueueMutex;
    Mutex m_GateMutex;
    dynamic_array<PreloadManagerOperation*> m_PendingQueue;
    dynamic_array<PreloadManagerOperation*> m_IntegrationQueue;
    void* m_ScriptingDomain;
};

// The process-wide manager, created on first use.
PreloadManager& GetPreloadManager();
// Null while none was created.
PreloadManager* GetPreloadManagerIfExists();
// Stops and destroys the process-wide manager; nothing when none exists.
void DestroyPreloadManager();

// Monotonic ticks and their conversion with the clock's time base, read once
// and cached; 0 for a zero denominator.
uint64_t GetTicks();
uint64_t TicksToNanoseconds(uint64_t ticks);
// Tests that change the platform's time base read it again.
void ForgetCachedTimebase();
