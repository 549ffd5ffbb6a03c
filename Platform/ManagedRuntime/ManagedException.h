#pragma once

#include "Platform/ManagedRuntime/GCHandle.h"

#include <exception>

namespace System
{
class Exception;
}

namespace Nakri
{
class ClassInfo;

// A raised managed exception on its way through C++ frames. The C++ runtime
// keeps the thrown copy in memory the collector does not scan, so the carrier
// holds its exception object through a strong handle.
class ManagedException
{
public:
    explicit ManagedException(System::Exception* exception) noexcept;
    ManagedException(const ManagedException& other) noexcept;
    ManagedException& operator=(const ManagedException& other) noexcept;
    ~ManagedException();

    System::Exception* GetException() const { return m_Exception; }

private:
    System::Exception* m_Exception;
    GCHandle m_Handle;
};

// Raises the exception into the managed caller; null raises a
// NullReferenceException, as throwing null does. When an exception object
// cannot be allocated, the runtime's preallocated out-of-memory exception is
// raised instead.
[[noreturn]] void Raise(System::Exception* exception);

// The exceptions the runtime raises itself; a null message takes the class's
// default text.
[[noreturn]] void RaiseNullReferenceException(const char* message = nullptr);
[[noreturn]] void RaiseIndexOutOfRangeException();
[[noreturn]] void RaiseArrayTypeMismatchException();
// "Unable to cast object of type 'from' to type 'to'."
[[noreturn]] void RaiseInvalidCastException(const ClassInfo* from, const ClassInfo* to);
// "Arithmetic operation resulted in an overflow."
[[noreturn]] void RaiseOverflowException();
[[noreturn]] void RaiseArgumentException(const char* message);
[[noreturn]] void RaiseArgumentNullException(const char* parameterName);

// What a native failure that reached a managed boundary becomes.
System::Exception* NewNativeFailureException(const char* what);

// The call guard: runs body and hands back the managed exception it raised,
// or null. Native failures (std::exception) come back as exceptions too.
template <class Body> [[gnu::always_inline]] inline System::Exception* RunGuardedInPlace(Body&& body);
template <class Body> System::Exception* RunGuarded(Body&& body)
{
    return RunGuardedInPlace(body);
}

// RunGuarded always inlined, for the hottest calls, where the guard's own
// frame would cost as much as the call it guards.
template <class Body> [[gnu::always_inline]] inline System::Exception* RunGuardedInPlace(Body&& body)
{
    try
    {
        body();
        return nullptr;
    }
    catch (const ManagedException& raised)
    {
        return raised.GetException();
    }
    catch (const std::exception& failure)
    {
        return NewNativeFailureException(failure.what());
    }
}

// The unhandled-exception notice: every registered handler receives the
// exception; with none registered the exception is reported as an error.
using UnhandledExceptionHandler = void (*)(System::Exception* exception, void* userData);
// False, reported, when the handler table is full.
bool AddUnhandledExceptionHandler(UnhandledExceptionHandler handler, void* userData);
void ReportUnhandledException(System::Exception* exception);

void ReportUnknownNativeFailure(const char* where);

namespace Detail
{
// Made when the runtime starts: what Raise falls back on when no exception
// object can be allocated.
bool PreallocateOutOfMemoryException();
} // namespace Detail

// For entry points of attached threads and for finalizers, where no C++
// exception may leave: whatever body raises goes to the unhandled notice.
template <class Body> void RunReportingUnhandled(const char* where, Body&& body) noexcept
{
    try
    {
        if (System::Exception* raised = RunGuarded(body))
            ReportUnhandledException(raised);
    }
    catch (...)
    {
        ReportUnknownNativeFailure(where);
    }
}
} // namespace Nakri
