/*
 * Gives managed code a single AppDomain object whose UnhandledException event is fed by the
 * runtime's unhandled-exception notice. The first get_CurrentDomain call creates the domain and
 * hooks OnUnhandledException into the runtime, so nothing reaches the event before that. The add
 * and remove methods replace the stored handler under s_DomainMutex; the notice reads it under the
 * same lock but calls it with the lock released. With no handler stored, the exception is reported
 * as an error instead.
 */
#include "Platform/ManagedRuntime/ClassLibrary/AppDomain.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/MethodInfo.h"
#include "Platform/ManagedRuntime/Report.h"
#include "Platform/ManagedRuntime/String.h"

#include <mutex>
#include <string>

namespace System
{
constinit Nakri::ClassInfo UnhandledExceptionEventArgs::s_Class{
    Nakri::DescribeClass<UnhandledExceptionEventArgs>("System", "UnhandledExceptionEventArgs")};
constinit Nakri::ClassInfo UnhandledExceptionEventHandler::s_Class{
    Nakri::DescribeClass<UnhandledExceptionEventHandler>("System", "UnhandledExceptionEventHandler")};
constinit Nakri::ClassInfo AppDomain::s_Class{Nakri::DescribeClass<AppDomain>("System", "AppDomain")};

namespace
{
// Guards the domain's creation and its event's handler list.
std::mutex s_DomainMutex;
// A static: the collector sees it, so the domain is never collected.
AppDomain* s_CurrentDomain = nullptr;
} // namespace

UnhandledExceptionEventArgs* UnhandledExceptionEventArgs::New(Object* exception, bool isTerminating)
{
    auto* args = static_cast<UnhandledExceptionEventArgs*>(s_Class.New());
    if (args == nullptr)
        Nakri::Raise(nullptr);
    args->m_Exception = exception;
    args->m_IsTerminating = isTerminating;
    return args;
}

// An entry runs through its native function pointer when it has one, otherwise through
// Nakri::Invoke on its method. With no entries the loop does nothing.
void UnhandledExceptionEventHandler::Invoke(Object* sender, UnhandledExceptionEventArgs* args) const
{
    for (int32_t i = 0; i < GetInvocationCount(); ++i)
    {
        const MulticastDelegate* call = GetInvocation(i);
        if (call->GetFunction() != nullptr)
            reinterpret_cast<Function>(call->GetFunction())(call->GetTarget(), sender, args);
        else
        {
            // The target is passed separately, so the array holds just the two declared
            // parameters, in their order.
            void* arguments[] = {sender, args};
            System::Exception* raised = nullptr;
            Nakri::Invoke(call->GetMethod(), call->GetTarget(), arguments, &raised);
            // Nakri::Invoke hands the exception back through raised; raising it again here ends
            // the loop, so the entries after this one don't run.
            if (raised != nullptr)
                Nakri::Raise(raised);
        }
    }
}

AppDomain* AppDomain::get_CurrentDomain()
{
    std::lock_guard<std::mutex> lock(s_DomainMutex);
    // Checked under the lock, so two threads that ask first can't both create a domain and hook
    // the notice twice.
    if (s_CurrentDomain == nullptr)
    {
        AppDomain* domain = static_cast<AppDomain*>(s_Class.New());
        if (domain == nullptr)
            Nakri::Raise(nullptr);
        // A failed hook is reported but the domain is still stored, so later calls return it
        // without trying to hook again.
        if (!Nakri::AddUnhandledExceptionHandler(&OnUnhandledException, nullptr))
            NAKRI_REPORT_ERROR("The domain's UnhandledException event will not be raised");
        s_CurrentDomain = domain;
    }
    return s_CurrentDomain;
}

void AppDomain::add_UnhandledException(UnhandledExceptionEventHandler* handler)
{
    std::lock_guard<std::mutex> lock(s_DomainMutex);
    m_UnhandledException =
        static_cast<UnhandledExceptionEventHandler*>(MulticastDelegate::Combine(m_UnhandledException, handler));
}

void AppDomain::remove_UnhandledException(UnhandledExceptionEventHandler* handler)
{
    std::lock_guard<std::mutex> lock(s_DomainMutex);
    m_UnhandledException =
        static_cast<UnhandledExceptionEventHandler*>(MulticastDelegate::Remove(m_UnhandledException, handler));
}

void AppDomain::OnUnhandledException(Exception* exception, void*)
{
    UnhandledExceptionEventHandler* handlers = nullptr;
    AppDomain* domain = nullptr;
    {
        // std::mutex isn't recursive: copying the pointers here and calling the handlers after the
        // block lets a handler add or remove handlers without deadlocking.
        std::lock_guard<std::mutex> lock(s_DomainMutex);
        domain = s_CurrentDomain;
        handlers = domain != nullptr ? domain->m_UnhandledException : nullptr;
    }
    if (handlers == nullptr)
    {
        // What the runtime reports when nothing listens.
        const std::string className = exception != nullptr ? exception->GetClass()->GetFullName() : "null";
        const std::string message = exception != nullptr ? String::ToUtf8(exception->GetMessage()) : "";
        NAKRI_REPORT_ERROR("Unhandled exception %s: %s", className.c_str(), message.c_str());
        return;
    }
    // The process goes on after the notice.
    System::Exception* raised = Nakri::RunGuarded(
        [&] { handlers->Invoke(domain, UnhandledExceptionEventArgs::New(exception, false)); });
    // RunGuarded hands back what was raised inside the lambda, so a failure in a handler, or in
    // creating its arguments, ends as a report.
    if (raised != nullptr)
    {
        const std::string message = String::ToUtf8(raised->GetMessage());
        NAKRI_REPORT_ERROR("An UnhandledException handler raised %s: %s", raised->GetClass()->GetFullName().c_str(),
                           message.c_str());
    }
}
} // namespace System
