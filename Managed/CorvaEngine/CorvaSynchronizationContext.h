#pragma once

#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ClassLibrary/Queue.h"
#include "Platform/ManagedRuntime/ClassLibrary/SynchronizationContext.h"

#include <cstdint>

namespace Nakri
{
class ImageBuilder;
}

namespace System::Threading
{
class ManualResetEvent;
}

namespace CorvaEngine
{
class CorvaSynchronizationContext;

// One queued callback with its state, and the event to set once it ran (null
// when nobody waits for it).
struct CorvaSynchronizationContextWorkRequest
{
    System::Threading::SendOrPostCallback* m_Callback = nullptr;
    System::Object* m_State = nullptr;
    System::Threading::ManualResetEvent* m_WaitHandle = nullptr;

    // What the callback raises goes on to the caller; the event is then not
    // set.
    void Invoke();
};

// The main thread's context: work queued from any thread runs on the main
// thread when the player loop drains the queue, once per fixed step.
class CorvaSynchronizationContext : public System::Threading::SynchronizationContext
{
    NAKRI_CLASS(CorvaSynchronizationContext, System::Threading::SynchronizationContext)

public:
    using WorkRequest = CorvaSynchronizationContextWorkRequest;
    using WorkQueue = System::Collections::Generic::Queue<WorkRequest>;

    static constexpr int32_t kInitialQueueCapacity = 20;

    // The queue, and the calling thread as the main thread.
    void Construct();

    // Installs a new context on the calling thread unless it has one.
    static void InitializeSynchronizationContext();
    // Drains the calling thread's context when that is exactly this class.
    static void ExecuteTasks();

    // Runs the queued work in order under the queue's lock. Work queued by
    // a callback on this thread runs in the same drain; a callback that
    // raises ends the drain, and the items after it wait for the next one.
    void Exec();

    // Queues the callback from any thread; it runs in the next drain.
    void Post(System::Threading::SendOrPostCallback* callback, System::Object* state);

    static void Register(Nakri::ImageBuilder& image);

    // Also the queue's lock.
    WorkQueue* asyncWorkQueue = nullptr;
    int32_t mainThreadID = 0;
};
} // namespace CorvaEngine

NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::CorvaSynchronizationContextWorkRequest);
