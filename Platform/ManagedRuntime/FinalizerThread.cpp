#include "Platform/ManagedRuntime/FinalizerThread.h"

#include "Platform/ManagedRuntime/BoehmGC.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Platform/ManagedRuntime/Report.h"
#include "Platform/ManagedRuntime/Thread.h"

#include <atomic>
#include <cstring>
#include <pthread.h>

namespace Nakri::FinalizerThread
{
const char* const kName = "GC Finalizer";

namespace
{
// Counts the collector's notices; the thread waits for it to change.
std::atomic<uint32_t> s_Requests{0};
std::atomic<bool> s_Stopping{false};
pthread_t s_Thread;
bool s_Started = false;

void GC_CALLBACK NotifyFinalizerThread()
{
    // Runs inside whichever thread's allocation triggered the collection: no
    // lock, no allocation.
    s_Requests.fetch_add(1, std::memory_order_release);
    s_Requests.notify_one();
}

void GC_CALLBACK RunFinalizer(void* object, void* finalizer)
{
    RunReportingUnhandled("a finalizer", [&]
                          { reinterpret_cast<FinalizerFunction>(finalizer)(static_cast<System::Object*>(object)); });
}

void* Run(void*)
{
    pthread_setname_np(pthread_self(), kName);
    if (AttachCurrentThread(GetRootDomain()) == nullptr)
        return nullptr;
    uint32_t seen = s_Requests.load(std::memory_order_acquire);
    while (!s_Stopping.load(std::memory_order_acquire))
    {
        GC_invoke_finalizers();
        // Atomic waits retry on the EINTR of the collector's signals.
        s_Requests.wait(seen, std::memory_order_acquire);
        seen = s_Requests.load(std::memory_order_acquire);
    }
    DetachCurrentThread();
    return nullptr;
}
} // namespace

bool Start()
{
    GC_set_finalize_on_demand(1);
    GC_set_finalizer_notifier(&NotifyFinalizerThread);
    const int error = pthread_create(&s_Thread, nullptr, &Run, nullptr);
    if (error != 0)
        NAKRI_ERROR_RETURN(false, "Cannot start the \"%s\" thread: %s", kName, std::strerror(error));
    s_Started = true;
    return true;
}

void Stop()
{
    if (!s_Started)
        return;
    s_Stopping.store(true, std::memory_order_release);
    s_Requests.fetch_add(1, std::memory_order_release);
    s_Requests.notify_one();
    pthread_join(s_Thread, nullptr);
    s_Started = false;
}

void RegisterFinalizer(System::Object* object, FinalizerFunction finalizer)
{
    GC_REGISTER_FINALIZER_NO_ORDER(object, &RunFinalizer, reinterpret_cast<void*>(finalizer), nullptr, nullptr);
}
} // namespace Nakri::FinalizerThread
