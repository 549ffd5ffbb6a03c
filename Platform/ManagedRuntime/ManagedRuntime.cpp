#include "Platform/ManagedRuntime/ManagedRuntime.h"

#include "Platform/ManagedRuntime/BoehmGC.h"
#include "Platform/ManagedRuntime/FinalizerThread.h"
#include "Platform/ManagedRuntime/GCHandle.h"
#include "Platform/ManagedRuntime/Image.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/ManagedHeap.h"
#include "Platform/ManagedRuntime/Report.h"
#include "Platform/ManagedRuntime/StaticRoots.h"
#include "Platform/ManagedRuntime/Thread.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer's switch for moving stack frames to its fake stacks.
extern "C" int __asan_option_detect_stack_use_after_return __attribute__((weak));
#endif

namespace Nakri
{
namespace
{
// The heap the collector starts with and fills before its first collection.
// Much smaller and the fixed cost of a collection (roots, every block's
// marks) comes every few thousand allocations; at 8 MB a program that keeps
// little wrote through megabytes of memory not touched since the last
// collection, and its time rose and fell with the machine's other loads.
constexpr std::size_t kInitialHeapSize = 4 << 20;
// Marker threads, the collecting one included. The collecting thread marks
// alone: on heaps of the size managed code here keeps, waking a helper and
// sharing the mark stack with it made each collection about a third dearer,
// and on a few tens of megabytes it gained nothing on a loaded machine.
constexpr unsigned kMarkers = 1;

std::atomic<RuntimeState> s_State{RuntimeState::NotStarted};
std::atomic<bool> s_InitializeCalled{false};

struct Settings
{
    std::vector<std::string> arguments;
    std::string configFolder;
    std::string dataFolder;
    std::string configurationName;
    Domain* rootDomain = nullptr;
};

Settings& GetSettings()
{
    static Settings settings;
    return settings;
}

void GC_CALLBACK ReportCollectorWarning(char* format, GC_word value)
{
    char message[512];
    int length = std::snprintf(message, sizeof(message), format, (unsigned long)value);
    length = length < 0 ? 0 : std::min(length, int(sizeof(message)) - 1);
    while (length > 0 && message[length - 1] == '\n')
        message[--length] = '\0';
    NAKRI_REPORT_WARNING("%s", message);
}

// The collector finds references only in the stacks it scans. With
// AddressSanitizer's stack-use-after-return detection on, frames live on
// fake stacks elsewhere, where a reference held only by a local would be
// missed: frames made from here on stay on the real stacks.
void KeepFramesOnRealStacks()
{
#if defined(__SANITIZE_ADDRESS__)
    if (&__asan_option_detect_stack_use_after_return != nullptr)
        __asan_option_detect_stack_use_after_return = 0;
#endif
}
} // namespace

void SetCommandLineArguments(int count, const char* const* arguments)
{
    std::vector<std::string>& list = GetSettings().arguments;
    list.clear();
    for (int i = 0; i < count; ++i)
        list.emplace_back(arguments[i] != nullptr ? arguments[i] : "");
}

void SetConfigFolder(const char* folder)
{
    GetSettings().configFolder = folder != nullptr ? folder : "";
}

void SetDataFolder(const char* folder)
{
    GetSettings().dataFolder = folder != nullptr ? folder : "";
}

void SetConfigurationName(const char* name)
{
    GetSettings().configurationName = name != nullptr ? name : "";
}

bool Initialize(const char* rootDomainName)
{
    if (s_InitializeCalled.exchange(true, std::memory_order_acq_rel))
        NAKRI_ERROR_RETURN(false, "The managed runtime starts once per process; it was started before");

    KeepFramesOnRealStacks();
    GC_set_all_interior_pointers(1);
    GC_set_markers_count(kMarkers);
    GC_set_warn_proc(&ReportCollectorWarning);
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer holds an asynchronous signal back and replays it at the
    // thread's next intercepted call. A restart signal replayed inside the
    // replay of the suspend signal overwrites the signal mask saved by the
    // outer one, and the thread is left with every signal blocked: the next
    // collection can never stop it. Signals it counts as synchronous are
    // handled at once. The restart handler only wakes the suspended thread,
    // and abort() still ends the process after a handler returns.
    GC_set_thr_restart_signal(SIGABRT);
#endif
    GC_INIT();
    GC_allow_register_threads();
    Detail::StartClearingWeakHandles();
    const bool rootsFound = Detail::RegisterStaticRoots();
    const bool kindsMade = Detail::CreateObjectKinds();
    if (GC_get_heap_size() < kInitialHeapSize)
        GC_expand_hp(kInitialHeapSize - GC_get_heap_size());

    Settings& settings = GetSettings();
    settings.rootDomain = new Domain(rootDomainName);
    if (!kindsMade || !Detail::LoadRegisteredImages())
    {
        NAKRI_REPORT_ERROR("The managed runtime could not start: its class registrations are not sound");
        s_State.store(RuntimeState::Stopped, std::memory_order_release);
        return false;
    }
    s_State.store(RuntimeState::Running, std::memory_order_release);

    if (!rootsFound || !Detail::AttachMainThread(settings.rootDomain) || !Detail::PreallocateOutOfMemoryException() ||
        !FinalizerThread::Start())
    {
        NAKRI_REPORT_ERROR("The managed runtime could not start");
        s_State.store(RuntimeState::Stopped, std::memory_order_release);
        return false;
    }
    return true;
}

void Shutdown()
{
    if (s_State.load(std::memory_order_acquire) != RuntimeState::Running)
        return;
    FinalizerThread::Stop();
    s_State.store(RuntimeState::Stopped, std::memory_order_release);
}

RuntimeState GetRuntimeState()
{
    return s_State.load(std::memory_order_acquire);
}

const std::vector<std::string>& GetCommandLineArguments()
{
    return GetSettings().arguments;
}

const std::string& GetConfigFolder()
{
    return GetSettings().configFolder;
}

const std::string& GetDataFolder()
{
    return GetSettings().dataFolder;
}

const std::string& GetConfigurationName()
{
    return GetSettings().configurationName;
}

Domain* GetRootDomain()
{
    return GetSettings().rootDomain;
}

void CollectGarbage()
{
    if (s_State.load(std::memory_order_acquire) != RuntimeState::NotStarted)
        GC_gcollect();
}

std::size_t GetTotalAllocatedBytes()
{
    if (s_State.load(std::memory_order_acquire) == RuntimeState::NotStarted)
        return 0;
    return GC_get_total_bytes();
}
} // namespace Nakri
