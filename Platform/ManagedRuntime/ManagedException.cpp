/*
 * Carries managed exceptions through C++ frames and passes those nobody caught to registered
 * handlers. The Raise functions create an exception object and go through Throw, which falls back
 * on a preallocated exception when creation failed. PreallocateOutOfMemoryException therefore has
 * to succeed first, or such a failure aborts the process. The handler table is separate state
 * under its own mutex.
 */
#include "Platform/ManagedRuntime/ManagedException.h"

#include "Platform/ManagedRuntime/ClassInfo.h"
#include "Platform/ManagedRuntime/ClassLibrary/StackTrace.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/Report.h"
#include "Platform/ManagedRuntime/String.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>

namespace Nakri
{
namespace
{
// Stored with release and loaded with acquire, so a thread that sees the pointer also sees the
// finished object behind it.
std::atomic<System::Exception*> s_OutOfMemory{nullptr};

constexpr int kMaxUnhandledExceptionHandlers = 16;

// The handler and user data at the same index belong together, and the entries below count are the
// ones in use.
struct UnhandledExceptionHandlers
{
    std::mutex mutex;
    int count = 0;
    UnhandledExceptionHandler handlers[kMaxUnhandledExceptionHandlers] = {};
    void* userData[kMaxUnhandledExceptionHandlers] = {};
};

// Initialized at compile time, so a handler can be registered even from another file's static
// initializer.
constinit UnhandledExceptionHandlers s_Unhandled;

[[noreturn]] void Throw(System::Exception* exception)
{
    Detail::RecordStackTrace(exception);
    if (exception == nullptr)
        exception = s_OutOfMemory.load(std::memory_order_acquire);
    if (exception == nullptr)
    {
        NAKRI_REPORT_ERROR("A managed exception was raised before the managed runtime started");
        std::abort();
    }
    throw ManagedException(exception);
}
} // namespace

ManagedException::ManagedException(System::Exception* exception) noexcept
    : m_Exception(exception), m_Handle(NewStrongGCHandle(exception))
{
}

// Takes a handle of its own, since each carrier frees its handle on destruction and a shared one
// would be freed twice.
ManagedException::ManagedException(const ManagedException& other) noexcept
    : m_Exception(other.m_Exception), m_Handle(NewStrongGCHandle(other.m_Exception))
{
}

ManagedException& ManagedException::operator=(const ManagedException& other) noexcept
{
    if (this != &other)
    {
        const GCHandle handle = NewStrongGCHandle(other.m_Exception);
        FreeGCHandle(m_Handle);
        m_Exception = other.m_Exception;
        m_Handle = handle;
    }
    return *this;
}

// Afterwards the exception lives only through other references, such as the pointer RunGuarded
// returns from its catch block.
ManagedException::~ManagedException()
{
    FreeGCHandle(m_Handle);
}

bool Detail::PreallocateOutOfMemoryException()
{
    System::Exception* exception = System::Exception::New(&System::Exception::s_Class, "Out of memory.");
    // The handle is not kept anywhere, so it is never freed and holds the object for the life of
    // the process.
    if (exception == nullptr || NewStrongGCHandle(exception) == kNullGCHandle)
        return false;
    s_OutOfMemory.store(exception, std::memory_order_release);
    return true;
}

void Raise(System::Exception* exception)
{
    Throw(exception != nullptr ? exception : System::NullReferenceException::New());
}

void RaiseNullReferenceException(const char* message)
{
    Throw(System::NullReferenceException::New(message));
}

void RaiseIndexOutOfRangeException()
{
    Throw(System::IndexOutOfRangeException::New());
}

void RaiseArrayTypeMismatchException()
{
    Throw(System::ArrayTypeMismatchException::New());
}

// Both classes are dereferenced for their names and must not be null.
void RaiseInvalidCastException(const ClassInfo* from, const ClassInfo* to)
{
    const std::string message =
        "Unable to cast object of type '" + from->GetFullName() + "' to type '" + to->GetFullName() + "'.";
    Throw(System::InvalidCastException::New(message.c_str()));
}

void RaiseOverflowException()
{
    Throw(System::OverflowException::New());
}

void RaiseArgumentException(const char* message)
{
    Throw(System::ArgumentException::New(message));
}

void RaiseArgumentNullException(const char* parameterName)
{
    Throw(System::ArgumentNullException::New(parameterName));
}

// Returns the exception instead of throwing it, because RunGuarded calls this inside a catch block
// and hands the result to its caller.
System::Exception* NewNativeFailureException(const char* what)
{
    System::Exception* exception = System::Exception::New(&System::Exception::s_Class, what);
    return exception != nullptr ? exception : s_OutOfMemory.load(std::memory_order_acquire);
}

bool AddUnhandledExceptionHandler(UnhandledExceptionHandler handler, void* userData)
{
    std::lock_guard<std::mutex> lock(s_Unhandled.mutex);
    // Slots are never given back: after 16 registrations the 17th is refused. The same handler
    // registered twice takes two slots and is called twice.
    if (s_Unhandled.count == kMaxUnhandledExceptionHandlers)
        NAKRI_ERROR_RETURN(false, "No room for another unhandled-exception handler (%d registered)",
                           kMaxUnhandledExceptionHandlers);
    s_Unhandled.handlers[s_Unhandled.count] = handler;
    s_Unhandled.userData[s_Unhandled.count] = userData;
    ++s_Unhandled.count;
    return true;
}

// Copies the table under the lock and then calls the handlers in order of registration. One added
// during these calls sees later exceptions only.
void ReportUnhandledException(System::Exception* exception)
{
    UnhandledExceptionHandler handlers[kMaxUnhandledExceptionHandlers];
    void* userData[kMaxUnhandledExceptionHandlers];
    int count;
    {
        std::lock_guard<std::mutex> lock(s_Unhandled.mutex);
        count = s_Unhandled.count;
        for (int i = 0; i < count; ++i)
        {
            handlers[i] = s_Unhandled.handlers[i];
            userData[i] = s_Unhandled.userData[i];
        }
    }
    if (count == 0)
    {
        const std::string className = exception != nullptr ? exception->GetClass()->GetFullName() : "null";
        const std::string message = exception != nullptr ? System::String::ToUtf8(exception->GetMessage()) : "";
        NAKRI_REPORT_ERROR("Unhandled exception %s: %s", className.c_str(), message.c_str());
        return;
    }
    // Outside the lock: a handler may add another.
    for (int i = 0; i < count; ++i)
        handlers[i](exception, userData[i]);
}

// Reached from the catch-all in RunReportingUnhandled, where nothing is known about what was
// thrown, so only the place can be named. That includes whatever an unhandled-exception handler
// throws itself.
void ReportUnknownNativeFailure(const char* where)
{
    NAKRI_REPORT_ERROR("An unknown native exception left %s", where);
}
} // namespace Nakri
