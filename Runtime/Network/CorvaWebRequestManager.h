#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Services/Threads/Mutex.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

class CorvaWebRequest;

// The registry of live web requests. Requests can be made only between the
// engine's initialisation and its cleanup; the cleanup aborts the running
// ones and lets their runs end.
class CorvaWebRequestManager
{
public:
    CorvaWebRequestManager() : m_Requests(kMemWebRequest) {}
    virtual ~CorvaWebRequestManager() = default;
    CorvaWebRequestManager(const CorvaWebRequestManager&) = delete;
    CorvaWebRequestManager& operator=(const CorvaWebRequestManager&) = delete;

    // The platform's hooks, with null at initialisation and shutdown and
    // with each request as it comes and goes; this platform has none.
    virtual void PlatformInitialize(CorvaWebRequest* /*request*/) {}
    virtual void PlatformShutdown(CorvaWebRequest* /*request*/) {}

    // Null, with an error, before the engine is initialised.
    CorvaWebRequest* CreateRequest();
    void Unregister(CorvaWebRequest* request);

    void InitializeEngine();
    // Main thread, before the job queues go.
    void CleanupEngine();
    bool IsInitialized() const { return m_Initialized.load(std::memory_order_acquire); }

    size_t GetLiveRequestCount();
    CorvaWebRequest* GetLiveRequest(size_t index);

    // Begin and the end of a request's last runner job.
    void OnRunStarted() { m_LiveRuns.fetch_add(1); }
    void OnRunEnded() { m_LiveRuns.fetch_sub(1); }
    int32_t GetLiveRunCount() const { return m_LiveRuns.load(); }

    // How long the cleanup drains the main-thread callbacks at most.
    static constexpr double kCleanupDrainSeconds = 10.0;

private:
    void Register(CorvaWebRequest* request);

    std::atomic<bool> m_Initialized{false};
    dynamic_array<CorvaWebRequest*> m_Requests;
    Mutex m_Mutex;
    std::atomic<int32_t> m_LiveRuns{0};
};

// Made and freed by the runtime's initialise and cleanup registration.
CorvaWebRequestManager* GetWebRequestManager();
