/*
 * Swaps a managed reference in one atomic step, provided the location still holds the expected
 * one.
 */
#include "Platform/ManagedRuntime/ClassLibrary/Interlocked.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ManagedException.h"

namespace System::Threading
{
constinit Nakri::ClassInfo Interlocked::s_Class{
    Nakri::DescribeClass<Interlocked>("System.Threading", "Interlocked")};

Object* Interlocked::CompareExchange(Object** location, Object* value, Object* comparand)
{
    if (location == nullptr)
        Nakri::RaiseNullReferenceException();
    // A failed exchange overwrites expected with the value found; a successful one leaves
    // comparand there, so both return the old value.
    Object* expected = comparand;
    __atomic_compare_exchange_n(location, &expected, value, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return expected;
}
} // namespace System::Threading
