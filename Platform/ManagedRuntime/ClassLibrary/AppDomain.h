#pragma once

#include "Platform/ManagedRuntime/ClassLibrary/Delegate.h"
#include "Platform/ManagedRuntime/Object.h"

namespace System
{
class Exception;

class UnhandledExceptionEventArgs : public Object
{
    NAKRI_CLASS(UnhandledExceptionEventArgs, Object)

public:
    static UnhandledExceptionEventArgs* New(Object* exception, bool isTerminating);

    Object* get_ExceptionObject() const { return m_Exception; }
    bool get_IsTerminating() const { return m_IsTerminating; }

private:
    Object* m_Exception = nullptr;
    bool m_IsTerminating = false;
};

// (object sender, UnhandledExceptionEventArgs e)
class UnhandledExceptionEventHandler : public MulticastDelegate
{
    NAKRI_CLASS(UnhandledExceptionEventHandler, MulticastDelegate)

public:
    using Function = void (*)(Object* target, Object* sender, UnhandledExceptionEventArgs* args);

    static UnhandledExceptionEventHandler* New(Object* target, Function function)
    {
        return static_cast<UnhandledExceptionEventHandler*>(
            NewWithFunction(&s_Class, target, reinterpret_cast<void*>(function)));
    }

    // Calls every member in order; what a member raises goes on to the caller.
    void Invoke(Object* sender, UnhandledExceptionEventArgs* args) const;
};

// The runtime's one domain as managed code sees it.
class AppDomain : public Object
{
    NAKRI_CLASS(AppDomain, Object)

public:
    // Made on first request; lives as long as the process.
    static AppDomain* get_CurrentDomain();

    // The handlers receive the exceptions of the runtime's unhandled
    // notice, with the domain as sender.
    void add_UnhandledException(UnhandledExceptionEventHandler* handler);
    void remove_UnhandledException(UnhandledExceptionEventHandler* handler);

private:
    static void OnUnhandledException(Exception* exception, void* domain);

    UnhandledExceptionEventHandler* m_UnhandledException = nullptr;
};
} // namespace System
