#pragma once

#include "Platform/ManagedRuntime/ClassLibrary/Delegate.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/MethodInfo.h"

#include <atomic>
#include <cstdint>

namespace CorvaEngine
{
// Calls every member in order with the arguments; what a member raises goes
// on to the caller.
template <class Thunk> void InvokeEachCall(const System::MulticastDelegate& callback, void** arguments, Thunk thunk)
{
    for (int32_t i = 0; i < callback.GetInvocationCount(); ++i)
    {
        const System::MulticastDelegate* call = callback.GetInvocation(i);
        if (call->GetFunction() != nullptr)
        {
            thunk(call->GetFunction(), call->GetTarget());
            continue;
        }
        System::Exception* raised = nullptr;
        Nakri::Invoke(call->GetMethod(), call->GetTarget(), arguments, &raised);
        if (raised != nullptr)
            Nakri::Raise(raised);
    }
}

// An event's add (or remove): the field swapped with an atomic
// compare-and-swap loop, retried until the field still held what was read.
template <class Handler> void SwapDelegate(Handler*& slot, Handler* handler, bool add)
{
    std::atomic_ref field(slot);
    Handler* current = field.load();
    while (!field.compare_exchange_weak(
        current, static_cast<Handler*>(add ? System::MulticastDelegate::Combine(current, handler)
                                           : System::MulticastDelegate::Remove(current, handler))))
    {
    }
}
} // namespace CorvaEngine
