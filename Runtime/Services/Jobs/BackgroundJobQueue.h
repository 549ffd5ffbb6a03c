#pragma once

#include "Runtime/Services/Jobs/JobQueue.h"

// Long-running work on 16 low-priority workers, and the callbacks such work
// posts for the main thread.
class BackgroundJobQueue
{
public:
    BackgroundJobQueue();
    // Finishes the queued work first; callbacks still queued are dropped.
    ~BackgroundJobQueue();
    BackgroundJobQueue(const BackgroundJobQueue&) = delete;
    BackgroundJobQueue& operator=(const BackgroundJobQueue&) = delete;

    JobQueue& GetQueue() { return m_Queue; }
    JobWaitHandle ScheduleJob(JobFunc function, void* userData, const JobWaitHandle& dependency);
    void ScheduleMainThreadCallback(JobFunc function, void* userData);
    void RunMainThreadCallbacks();

private:
    JobQueue m_Queue;
    LockFreeQueue* m_MainThreadCallbacks;
    LockFreeStack* m_FreeCallbackNodes;
};

// Created after the main queue (it shares its free lists), destroyed first.
void CreateBackgroundJobQueue();
void DestroyBackgroundJobQueue();
// Null when there is none.
BackgroundJobQueue* GetBackgroundJobQueue();

// Any thread; the function runs on the main thread at the next
// RunMainThreadCallbacks.
void ScheduleMainThreadCallback(JobFunc function, void* userData);
// Once per frame on the main thread: runs every posted callback.
void RunMainThreadCallbacks();
JobWaitHandle ScheduleBackgroundJob(JobFunc function, void* userData,
                                    const JobWaitHandle& dependency = JobWaitHandle());
