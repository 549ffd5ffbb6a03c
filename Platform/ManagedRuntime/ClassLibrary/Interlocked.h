#pragma once

#include "Platform/ManagedRuntime/Object.h"

namespace System::Threading
{
class Interlocked : public Object
{
    NAKRI_CLASS(Interlocked, Object)

public:
    // Stores value at location when it holds comparand; gives what it held.
    // A null location raises NullReferenceException.
    static Object* CompareExchange(Object** location, Object* value, Object* comparand);
};
} // namespace System::Threading
