#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <pthread.h>
#include <sched.h>

typedef pthread_t ThreadID;

ThreadID GetCurrentThreadID();
// Records the calling thread as the main thread (a static initialiser does it
// first; the engine's start-up steps do it again).
void SetCurrentThreadAsMainThread();
ThreadID GetMainThreadID();
bool CurrentThreadIsMainThread();

void ThreadSleep(double seconds);
// The interval ThreadSleep hands to nanosleep: one-microsecond resolution.
timespec ThreadSleepInterval(double seconds);

// The platform calls through which threads are created and priorities
// applied. Tests replace them: the default Linux policy has no priority
// range to observe, and creation failures cannot be provoked.
struct ThreadPlatform
{
    int (*createThread)(pthread_t* thread, const pthread_attr_t* attributes, void* (*entry)(void*), void* argument);
    int (*getSchedParam)(pthread_t thread, int* policy, sched_param* param);
    int (*setSchedParam)(pthread_t thread, int policy, const sched_param* param);
    int (*priorityMin)(int policy);
    int (*priorityMax)(int policy);
};
// Null restores the platform's own calls.
void SetThreadPlatform(const ThreadPlatform* platform);

enum ThreadPriority
{
    kLowPriority = 0,
    kBelowNormalPriority = 1,
    kNormalPriority = 2,
    kHighPriority = 4,
};

class Thread
{
public:
    typedef void* (*EntryFunction)(void* userData);

    Thread();
    // Neither joins nor releases the platform thread: owners call
    // WaitForExit first.
    ~Thread() {}
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // stackSize 0 keeps the platform's default. The processor mask is stored
    // only: affinity is not supported here.
    void Run(EntryFunction entry, void* userData, uint32_t stackSize = 0, int32_t processorMask = -1);
    void SignalQuit();
    void WaitForExit(bool signalQuit = true);
    void SetPriority(int32_t priority);

    bool IsRunning() const { return m_Running.load(std::memory_order_relaxed); }
    bool IsQuitSignaled() const { return m_QuitSignaled.load(std::memory_order_relaxed); }
    int32_t GetPriority() const { return m_Priority; }
    int32_t GetDefaultPriority() const { return m_DefaultPriority; }
    int32_t GetProcessorMask() const { return m_ProcessorMask; }
    pthread_t GetHandle() const { return m_Handle; }

    // Set by the owner before Run. The name is not copied; the kernel gets
    // its first 15 characters.
    void SetName(const char* name) { m_Name = name; }
    const char* GetName() const { return m_Name; }
    void SetTemporaryAllocatorSize(uint64_t size) { m_TemporaryAllocatorSize = size; }
    uint64_t GetTemporaryAllocatorSize() const { return m_TemporaryAllocatorSize; }

private:
    static void* ThreadEntry(void* self);
    void ApplyPriority();
    void Join();

    pthread_t m_Handle;
    int32_t m_DefaultPriority;
    int32_t m_ProcessorMask;
    void* m_UserData;
    EntryFunction m_Entry;
    std::atomic<bool> m_Running;
    std::atomic<bool> m_QuitSignaled;
    int32_t m_Priority;
    uint64_t m_TemporaryAllocatorSize;
    const char* m_Name;
};
