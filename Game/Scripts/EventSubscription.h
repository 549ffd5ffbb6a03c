#pragma once

// Adding and removing a handler of a game event: the combine or remove is
// retried until the field still held what it read, so that a handler added
// from another thread is never lost.

#include "Platform/ManagedRuntime/ClassLibrary/Delegate.h"

#include <atomic>

namespace Game
{
template <class Handler> void SwapHandler(Handler*& field, Handler* handler, bool add)
{
    std::atomic_ref<Handler*> slot(field);
    Handler* seen = slot.load();
    for (;;)
    {
        auto* next = static_cast<Handler*>(add ? System::MulticastDelegate::Combine(seen, handler)
                                               : System::MulticastDelegate::Remove(seen, handler));
        if (slot.compare_exchange_weak(seen, next))
            return;
    }
}
} // namespace Game
