#pragma once

#include "Runtime/Services/Jobs/JobQueue.h"
#include "Runtime/Services/Threads/Mutex.h"

#include <atomic>

namespace CorvaEngine
{
namespace CloudWebService
{
// Where a cloud service handler runs its background work: one job at a
// time, in the order scheduled.
class ICloudJobScheduler
{
public:
    virtual bool Start() = 0;
    virtual bool Stop() = 0;
    // False when the scheduler is not running: the job will not run and the
    // caller still owns its data.
    virtual bool ScheduleJob(JobFunc function, void* userData) = 0;
    virtual ~ICloudJobScheduler() = default;
};

// A private job queue with one worker thread, "CloudJobScheduler".
class CloudJobScheduler : public ICloudJobScheduler
{
public:
    static constexpr uint64_t kTemporaryAllocatorSize = 32 * 1024;

    CloudJobScheduler() = default;
    ~CloudJobScheduler() override { Stop(); }
    CloudJobScheduler(const CloudJobScheduler&) = delete;
    CloudJobScheduler& operator=(const CloudJobScheduler&) = delete;

    // False when already running.
    bool Start() override;
    // Runs what is queued, then joins the worker; false when not running.
    // Not from a job of this scheduler.
    bool Stop() override;
    bool ScheduleJob(JobFunc function, void* userData) override;

    bool IsRunning() const { return m_Running.load(std::memory_order_acquire); }
    // The worker thread while running, else null.
    const Thread* GetWorker();

private:
    Mutex m_Mutex;
    std::atomic<bool> m_Running{false};
    JobQueue* m_Queue = nullptr;
};
} // namespace CloudWebService
} // namespace CorvaEngine
