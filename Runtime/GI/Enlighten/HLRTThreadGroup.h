#pragma once

#include "Platform/GIKit/EnlightenUpdateManager.h"
#include "Runtime/Core/Containers/DynamicArray.h"

#include <cstdint>

class Thread;
class Semaphore;

// The engine's threads for the GI kit's parallel phases: one
// "EnlightenWorker" thread per slot, below normal priority, asleep on its
// start semaphore between tasks. A task goes over with the start semaphore
// and comes back with the done semaphore; each thread touches only its own
// record.
class HLRTThreadGroup : public Enlighten::IThreadGroup
{
public:
    struct ThreadRecord
    {
        Thread* thread = nullptr;
        const Enlighten::ThreadGroupTask* task = nullptr;
        Semaphore* start = nullptr;
        Semaphore* done = nullptr;
    };

    explicit HLRTThreadGroup(int32_t threadCount);
    ~HLRTThreadGroup() override;

    // Destroys the group (label GI).
    void Release() override;
    // Stops running threads, then makes and starts GetNumThreads threads.
    void Start() override;
    // Wakes every thread with its quit flag set, joins it, frees it all.
    void Stop() override;
    int32_t GetNumThreads() override { return m_ThreadCount; }
    // Hands task i to thread i and returns when every thread is done.
    void Execute(const Enlighten::ThreadGroupTask* tasks, const char* phaseName) override;

    size_t GetRunningThreadCount() const { return m_Threads.size(); }

private:
    static void* ThreadBody(void* record);
    // Replaces the semaphore by a fresh one of count 0.
    static void ResetSemaphore(Semaphore*& semaphore);

    int32_t m_ThreadCount;
    dynamic_array<Thread*> m_Threads{kMemDynamicArray};
    dynamic_array<ThreadRecord*> m_Records{kMemDynamicArray};
};
