#pragma once

#include "Platform/ManagedRuntime/Object.h"

namespace System::Threading
{
// Per-object locks, re-entrant on the owning thread.
class Monitor : public Object
{
    NAKRI_CLASS(Monitor, Object)

public:
    // Waits until no other thread holds the object's lock. A null object
    // raises ArgumentNullException.
    static void Enter(Object* object);
    // Leaves one level of the calling thread's hold. Raises
    // ArgumentNullException for null, InvalidOperationException when the
    // calling thread does not hold the lock.
    static void Exit(Object* object);
    static bool IsEntered(Object* object);
};
} // namespace System::Threading
