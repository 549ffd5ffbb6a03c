#pragma once

#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>

namespace Nakri
{
class Domain;
}

namespace System::Threading
{
// The runtime's object for an attached thread.
class Thread : public Object
{
    NAKRI_CLASS(Thread, Object)

public:
    // 1 for the runtime's main thread, then counting up in attach order.
    int32_t GetManagedThreadId() const { return m_ManagedThreadId; }

private:
    friend class ThreadRegistry;

    int32_t m_ManagedThreadId = 0;
};
} // namespace System::Threading

namespace Nakri
{
// Every thread that touches managed memory attaches first, so that the
// collector scans its stack and registers; a thread that attached is
// detached when it ends (before its stack goes away). Blocking waits on
// attached threads see EINTR from the collector's stop-the-world signals.
// A thread that allocates managed memory before attaching is attached by
// that allocation: any allocation may start a collection, and the collector
// aborts the process when one starts on a thread it does not know.

// Null when the calling thread is not attached.
System::Threading::Thread* GetCurrentThread();

// Attaches the calling thread to the domain (once: a second call gives the
// same thread object). Null, reported, before the runtime starts or for
// another domain than the root domain.
System::Threading::Thread* AttachCurrentThread(Domain* domain);

// Detaches the calling thread; nothing when it is not attached. The main
// thread stays attached (reported).
void DetachCurrentThread();

namespace Detail
{
// Initialize: the calling thread becomes the runtime's main thread.
bool AttachMainThread(Domain* domain);

// Whether the calling thread is attached (from its registration with the
// collector on).
extern constinit thread_local bool t_ThreadAttached;

// Attaches the calling thread on its first allocation; false when it cannot
// (reported).
bool AttachForAllocation();

// Every path that asks the collector for memory calls this first. False when
// the thread cannot be attached; the allocation then fails.
inline bool AttachBeforeAllocation()
{
    return t_ThreadAttached || AttachForAllocation();
}
} // namespace Detail
} // namespace Nakri
