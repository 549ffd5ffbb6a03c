/*
 * Runs a caller's function on a POSIX thread and tracks its state, name and priority, and also
 * offers thread IDs and sleeping. Run fills in the members, then creates the thread in
 * ThreadEntry, which sets up the thread's memory before the body and cleans it up after. Quitting
 * is cooperative: SignalQuit only raises a flag, and WaitForExit then joins. Creation and
 * scheduling calls go through a replaceable table of functions.
 */
#include "Runtime/Services/Threads/Thread.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <cerrno>
#include <cstring>
#include <dlfcn.h>

namespace
{
// Constant-initialised, so an ID stored by an earlier static initialiser is not reset to 0 when
// this file's own initialisers run.
constinit pthread_t s_MainThreadID = 0;

// The thread that runs the static initialisers is the main thread.
const bool s_MainThreadRecorded = (SetCurrentThreadAsMainThread(), true);

const ThreadPlatform kPosixPlatform = {
    pthread_create, pthread_getschedparam, pthread_setschedparam, sched_get_priority_min, sched_get_priority_max,
};
const ThreadPlatform* s_Platform = &kPosixPlatform;

// Linux keeps at most 15 characters of a thread name.
constexpr size_t kMaxKernelThreadName = 15;
} // namespace

ThreadID GetCurrentThreadID()
{
    return pthread_self();
}

void SetCurrentThreadAsMainThread()
{
    s_MainThreadID = pthread_self();
}

ThreadID GetMainThreadID()
{
    return s_MainThreadID;
}

bool CurrentThreadIsMainThread()
{
    return pthread_equal(pthread_self(), s_MainThreadID) != 0;
}

// Splits seconds into whole seconds and nanoseconds, cut to whole microseconds: 1.5 gives 1 s and
// 500000000 ns. The subtraction makes the cast round down for negative input, so that the
// remainder is not negative: -0.25 gives -1 s and 750000000 ns.
timespec ThreadSleepInterval(double seconds)
{
    float value = static_cast<float>(seconds);
    if (value < 0.0f)
        value -= 0.99999994f;
    const long whole = static_cast<long>(value);
    timespec interval;
    interval.tv_sec = whole;
    interval.tv_nsec = static_cast<long>((seconds - static_cast<double>(whole)) * 1000000.0) * 1000;
    return interval;
}

void ThreadSleep(double seconds)
{
    const timespec interval = ThreadSleepInterval(seconds);
    nanosleep(&interval, nullptr);
}

// Null restores the POSIX table. Only the pointer is kept, so the table must outlive its use.
void SetThreadPlatform(const ThreadPlatform* platform)
{
    s_Platform = platform ? platform : &kPosixPlatform;
}

Thread::Thread()
    : m_Handle(0), m_DefaultPriority(0), m_ProcessorMask(-1), m_UserData(nullptr), m_Entry(nullptr), m_Running(false),
      m_QuitSignaled(false), m_Priority(kNormalPriority), m_TemporaryAllocatorSize(0x10000), m_Name(nullptr)
{
}

void* Thread::ThreadEntry(void* self)
{
    Thread* thread = static_cast<Thread*>(self);
    // Must come before the body, which may allocate from this thread's temporary allocator.
    GetMemoryManager().ThreadInitialize(thread->m_TemporaryAllocatorSize);

    if (thread->m_Name != nullptr)
    {
        typedef int (*SetNameFunction)(pthread_t, const char*);
        // Looked up at run time, so a C library without this function just leaves the thread
        // unnamed.
        SetNameFunction setName = reinterpret_cast<SetNameFunction>(dlsym(RTLD_DEFAULT, "pthread_setname_np"));
        if (setName != nullptr)
        {
            char kernelName[kMaxKernelThreadName + 1];
            // strncpy adds no terminator when the name fills the limit, hence the explicit one
            // below. "BackgroundWorker" has 16 characters and is shown as "BackgroundWorke".
            strncpy(kernelName, thread->m_Name, kMaxKernelThreadName);
            kernelName[kMaxKernelThreadName] = '\0';
            setName(pthread_self(), kernelName);
        }
    }

    void* result = thread->m_Entry(thread->m_UserData);

    // The Thread object is not touched after this store, but the cleanup below is still to come;
    // only a join shows that the thread has ended.
    thread->m_Running.store(false, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_seq_cst);

    GetMemoryManager().ThreadCleanup();
    return result;
}

// Everything the new thread reads is set before it is created, since it may run at once. An
// earlier run must be joined first, because its handle is overwritten here.
void Thread::Run(EntryFunction entry, void* userData, uint32_t stackSize, int32_t processorMask)
{
    m_QuitSignaled.store(false, std::memory_order_relaxed);
    m_Entry = entry;
    m_UserData = userData;
    m_ProcessorMask = processorMask;
    m_Running.store(true, std::memory_order_relaxed);

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // Zero keeps the system's default stack size.
    if (stackSize != 0)
        pthread_attr_setstacksize(&attributes, stackSize);
    // The handle is stored before the new thread starts, so a body that
    // joins or re-prioritises its own Thread finds it.
    const int error = s_Platform->createThread(&m_Handle, &attributes, ThreadEntry, this);
    pthread_attr_destroy(&attributes);
    if (error != 0)
    {
        // Leave the thread stopped, so that owners do not wait for a body
        // that never runs.
        m_Running.store(false, std::memory_order_relaxed);
        // pthread_create leaves the handle undefined on failure; 0 makes Join and ApplyPriority
        // skip it.
        m_Handle = 0;
        LogReportFormat(0x1, 0, "Could not create thread '%s': %s", m_Name ? m_Name : "", strerror(error));
        return;
    }

    int policy;
    sched_param param;
    // The priority the thread was created with is what kNormalPriority later goes back to. A
    // priority set before Run had no thread to act on, so it is applied now.
    if (s_Platform->getSchedParam(m_Handle, &policy, &param) == 0)
        m_DefaultPriority = param.sched_priority;
    if (m_Priority != kNormalPriority)
        ApplyPriority();
}

void Thread::SignalQuit()
{
    m_QuitSignaled.store(true, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

void Thread::WaitForExit(bool signalQuit)
{
    if (IsRunning() && signalQuit)
        SignalQuit();
    // Joins even if the body has already finished, as the handle still has to be released.
    Join();
    m_Running.store(false, std::memory_order_relaxed);
}

void Thread::Join()
{
    if (m_Handle != 0 && pthread_equal(pthread_self(), m_Handle))
        LogReportFormat(0x1, 0, "***Thread '%s' tried to join itself!***", m_Name ? m_Name : "");
    if (m_Handle != 0)
    {
        const int error = pthread_join(m_Handle, nullptr);
        if (error != 0)
            LogReportFormat(0x1, 0, "Error joining threads: %d", error);
    }
    // A second Join then does nothing, and neither does one on a thread that was never started.
    m_Handle = 0;
}

void Thread::SetPriority(int32_t priority)
{
    if (priority == m_Priority)
        return;
    // Remembered even while stopped, for the next Run to apply.
    m_Priority = priority;
    if (IsRunning())
        ApplyPriority();
}

// Maps the engine's priority onto the range of the thread's current policy, which stays as it is.
// Where that range is a single value, as with Linux's default policy, all choices give the same
// target.
void Thread::ApplyPriority()
{
    if (m_Handle == 0)
        return;
    int policy;
    sched_param param;
    if (s_Platform->getSchedParam(m_Handle, &policy, &param) != 0)
        return;
    const int minimum = s_Platform->priorityMin(policy);
    const int maximum = s_Platform->priorityMax(policy);
    int target;
    switch (m_Priority)
    {
    case kHighPriority:
        target = maximum;
        break;
    case kNormalPriority:
        target = m_DefaultPriority;
        break;
    case kBelowNormalPriority:
        // Halfway between the minimum and the default: with 1 and 41 this gives 1 + 40 / 2 = 21.
        target = minimum + (m_DefaultPriority - minimum) / 2;
        break;
    default:
        target = minimum;
        break;
    }
    if (target != param.sched_priority)
    {
        param.sched_priority = target;
        s_Platform->setSchedParam(m_Handle, policy, &param);
    }
}
