#include "Platform/ManagedRuntime/FinalizerThread.h"

#include "Platform/ManagedRuntime/BoehmGC.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Platform/ManagedRuntime/Report.h"
#include "Platform/ManagedRuntime/Thread.h"

#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <pthread.h>

namespace Nakri::FinalizerThread
{
const char* const kName = "GC Finalizer";

namespace
{
// Counts the collector's notices; the thread waits for it to change.
struct Wakeup
{
    std::mutex mutex;
    std::condition_variable changed;
    uint64_t requests = 0;
    bool stopping = false;
    // Set once the thread has attached itself (or failed to).
    bool ready = false;
    bool attached = false;
};

// Never destroyed: without Shutdown the thread still waits on it while the
// process exits.
Wakeup& GetWakeup()
{
    static Wakeup* wakeup = new Wakeup;
    return *wakeup;
}

pthread_t s_Thread;
bool s_Started = false;

void GC_CALLBACK NotifyFinalizerThread()
{
    // Runs inside whichever thread's allocation triggered the collection:
    // nothing here allocates or calls into the collector.
    Wakeup& wakeup = GetWakeup();
    {
        std::lock_guard<std::mutex> lock(wakeup.mutex);
        ++wakeup.requests;
    }
    wakeup.changed.notify_all();
}

void GC_CALLBACK RunFinalizer(void* object, void* finalizer)
{
    RunReportingUnhandled("a finalizer", [&]
                          { reinterpret_cast<FinalizerFunction>(finalizer)(static_cast<System::Object*>(object)); });
}

struct Wait
{
    Wakeup* wakeup;
    std::unique_lock<std::mutex>* lock;
    uint64_t seen;
};

// Runs as a blocked section: the collector scans the thread's stack as it
// was on entry and sends it no stop-the-world signals, so an idle finalizer
// thread costs a collection nothing. Touches no managed memory.
void* GC_CALLBACK WaitForNotice(void* data)
{
    Wait& wait = *static_cast<Wait*>(data);
    wait.wakeup->changed.wait(*wait.lock, [&] { return wait.wakeup->requests != wait.seen || wait.wakeup->stopping; });
    return nullptr;
}

void* Run(void*)
{
    pthread_setname_np(pthread_self(), kName);
    const bool attached = AttachCurrentThread(GetRootDomain()) != nullptr;
    Wakeup& wakeup = GetWakeup();
    std::unique_lock<std::mutex> lock(wakeup.mutex);
    wakeup.ready = true;
    wakeup.attached = attached;
    wakeup.changed.notify_all();
    if (!attached)
        return nullptr;
    uint64_t seen = wakeup.requests;
    while (!wakeup.stopping)
    {
        lock.unlock();
        GC_invoke_finalizers();
        lock.lock();
        Wait wait{&wakeup, &lock, seen};
        GC_do_blocking(&WaitForNotice, &wait);
        seen = wakeup.requests;
    }
    lock.unlock();
    DetachCurrentThread();
    return nullptr;
}
} // namespace

bool Start()
{
    GetWakeup();
    GC_set_finalize_on_demand(1);
    GC_set_finalizer_notifier(&NotifyFinalizerThread);
    const int error = pthread_create(&s_Thread, nullptr, &Run, nullptr);
    if (error != 0)
        NAKRI_ERROR_RETURN(false, "Cannot start the \"%s\" thread: %s", kName, std::strerror(error));
    s_Started = true;
    // The runtime is ready once the thread is attached: its thread object and
    // handle are made before anything else runs.
    Wakeup& wakeup = GetWakeup();
    std::unique_lock<std::mutex> lock(wakeup.mutex);
    wakeup.changed.wait(lock, [&] { return wakeup.ready; });
    return wakeup.attached;
}

void Stop()
{
    if (!s_Started)
        return;
    Wakeup& wakeup = GetWakeup();
    {
        std::lock_guard<std::mutex> lock(wakeup.mutex);
        wakeup.stopping = true;
    }
    wakeup.changed.notify_all();
    pthread_join(s_Thread, nullptr);
    s_Started = false;
}

void RegisterFinalizer(System::Object* object, FinalizerFunction finalizer)
{
    GC_REGISTER_FINALIZER_NO_ORDER(object, &RunFinalizer, reinterpret_cast<void*>(finalizer), nullptr, nullptr);
}

void SuppressFinalize(System::Object* object)
{
    if (object != nullptr)
        GC_REGISTER_FINALIZER_NO_ORDER(object, nullptr, nullptr, nullptr, nullptr);
}
} // namespace Nakri::FinalizerThread
