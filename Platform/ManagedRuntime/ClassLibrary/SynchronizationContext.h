#pragma once

#include "Platform/ManagedRuntime/ClassLibrary/Delegate.h"
#include "Platform/ManagedRuntime/Object.h"

namespace Nakri
{
class ImageBuilder;
}

namespace System::Threading
{
// (object state)
class SendOrPostCallback : public MulticastDelegate
{
    NAKRI_CLASS(SendOrPostCallback, MulticastDelegate)

public:
    using Function = void (*)(Object* target, Object* state);

    static SendOrPostCallback* New(Object* target, Function function)
    {
        return static_cast<SendOrPostCallback*>(NewWithFunction(&s_Class, target, reinterpret_cast<void*>(function)));
    }

    // Calls every member in order; what a member raises goes on to the caller
    // and the later members do not run.
    void Invoke(Object* state) const;
};

// The base of the contexts that decide where queued work runs. The library
// keeps one current context per thread; subclasses (the engine's main-thread
// context) add the queue.
class SynchronizationContext : public Object
{
    NAKRI_CLASS(SynchronizationContext, Object)

public:
    static SynchronizationContext* New();
    // The managed constructor: the base holds no state.
    void Construct() {}

    // The calling thread's context; null until one is set on that thread.
    static SynchronizationContext* get_Current();
    // Installs the context for the calling thread only; null clears it.
    static void SetSynchronizationContext(SynchronizationContext* context);

    static void Register(Nakri::ImageBuilder& image);
};
} // namespace System::Threading
