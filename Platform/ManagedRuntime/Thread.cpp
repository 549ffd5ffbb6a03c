#include "Platform/ManagedRuntime/Thread.h"

#include "Platform/ManagedRuntime/BoehmGC.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/GCHandle.h"
#include "Platform/ManagedRuntime/ManagedHeap.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Platform/ManagedRuntime/Report.h"
#include "Platform/ManagedRuntime/StoppableLockWait.h"

#include <atomic>
#include <new>
#include <pthread.h>

namespace System::Threading
{
constinit Nakri::ClassInfo Thread::s_Class{Nakri::DescribeClass<Thread>("System.Threading", "Thread")};

namespace
{
// What the runtime keeps for an attached thread. The thread object is held
// by a strong handle: a thread_local pointer is not a root the collector
// reliably scans, and this record lives in the ordinary heap.
struct ThreadRecord
{
    Nakri::GCHandle object = Nakri::kNullGCHandle;
    bool isMain = false;
    // The collector already knew the thread (the main thread, registered by
    // the collector's start): it is not ours to unregister.
    bool unregisterFromCollector = false;
};

thread_local ThreadRecord* t_Record = nullptr;

pthread_key_t s_DetachKey;
std::atomic<int32_t> s_NextManagedThreadId{1};

void DetachRecord(ThreadRecord* record)
{
    Nakri::FreeGCHandle(record->object);
    t_Record = nullptr;
    Nakri::Detail::t_ThreadAttached = false;
    pthread_setspecific(s_DetachKey, nullptr);
    Nakri::Detail::ReleaseThreadCache();
    if (record->unregisterFromCollector)
    {
        GC_unregister_my_thread();
        Nakri::Detail::SetLockWaitsStoppable(false);
    }
    delete record;
}

// The thread-key destructor: runs on the ending thread while its stack is
// still there.
void DetachAtThreadEnd(void* record)
{
    DetachRecord(static_cast<ThreadRecord*>(record));
}
} // namespace

class ThreadRegistry
{
public:
    static Thread* Attach(Nakri::Domain* domain, bool isMain)
    {
        if (t_Record != nullptr)
            return static_cast<Thread*>(Nakri::GetGCHandleTarget(t_Record->object));
        if (Nakri::GetRuntimeState() == Nakri::RuntimeState::NotStarted)
            NAKRI_ERROR_RETURN(nullptr, "Cannot attach a thread: the managed runtime has not started");
        if (domain == nullptr || domain != Nakri::GetRootDomain())
            NAKRI_ERROR_RETURN(nullptr, "Cannot attach a thread: %s is not the runtime's domain",
                               domain != nullptr ? domain->GetName().c_str() : "null");

        // Thread entries are C frames: nothing may throw on the way here.
        ThreadRecord* record = new (std::nothrow) ThreadRecord;
        if (record == nullptr)
            NAKRI_ERROR_RETURN(nullptr, "Cannot attach a thread: out of memory for its record");
        record->isMain = isMain;
        GC_stack_base stackBase;
        if (GC_get_stack_base(&stackBase) != GC_SUCCESS)
        {
            delete record;
            NAKRI_ERROR_RETURN(nullptr, "Cannot attach a thread: its stack is unknown");
        }
        record->unregisterFromCollector = GC_register_my_thread(&stackBase) == GC_SUCCESS;
        // Registered now, or by the collector's start (the main thread).
        Nakri::Detail::SetLockWaitsStoppable(true);
        // The thread object's own allocation must not attach again.
        t_Record = record;
        Nakri::Detail::t_ThreadAttached = true;

        Thread* thread = static_cast<Thread*>(Thread::s_Class.New());
        if (thread != nullptr)
        {
            thread->m_ManagedThreadId = s_NextManagedThreadId.fetch_add(1, std::memory_order_relaxed);
            record->object = Nakri::NewStrongGCHandle(thread);
        }
        if (record->object == Nakri::kNullGCHandle)
        {
            t_Record = nullptr;
            Nakri::Detail::t_ThreadAttached = false;
            // The cache that allocation made belongs to a registered thread.
            Nakri::Detail::ReleaseThreadCache();
            if (record->unregisterFromCollector)
            {
                GC_unregister_my_thread();
                Nakri::Detail::SetLockWaitsStoppable(false);
            }
            delete record;
            NAKRI_ERROR_RETURN(nullptr, "Cannot attach a thread: out of memory for its thread object");
        }
        if (!isMain)
            pthread_setspecific(s_DetachKey, record);
        return thread;
    }
};
} // namespace System::Threading

namespace Nakri
{
System::Threading::Thread* GetCurrentThread()
{
    System::Threading::ThreadRecord* record = System::Threading::t_Record;
    return record != nullptr ? static_cast<System::Threading::Thread*>(GetGCHandleTarget(record->object)) : nullptr;
}

System::Threading::Thread* AttachCurrentThread(Domain* domain)
{
    return System::Threading::ThreadRegistry::Attach(domain, false);
}

void DetachCurrentThread()
{
    System::Threading::ThreadRecord* record = System::Threading::t_Record;
    if (record == nullptr)
        return;
    if (record->isMain)
        NAKRI_ERROR_RETURN(, "The runtime's main thread stays attached");
    System::Threading::DetachRecord(record);
}

constinit thread_local bool Detail::t_ThreadAttached = false;

bool Detail::AttachForAllocation()
{
    // The runtime's start allocates on the main thread before attaching it.
    if (GetRuntimeState() == RuntimeState::NotStarted)
        return true;
    return System::Threading::ThreadRegistry::Attach(GetRootDomain(), false) != nullptr;
}

bool Detail::AttachMainThread(Domain* domain)
{
    if (pthread_key_create(&System::Threading::s_DetachKey, &System::Threading::DetachAtThreadEnd) != 0)
        NAKRI_ERROR_RETURN(false, "Cannot create the key that detaches ending threads");
    return System::Threading::ThreadRegistry::Attach(domain, true) != nullptr;
}
} // namespace Nakri
