/*
 * Carries an exception that no script handled from the domain's UnhandledException event to the
 * log and then to the engine. RegisterUECatcher subscribes a delegate held in s_Handler; when the
 * event fires, the delegate runs OnUnhandledException, which forwards to HandleUnhandledException.
 * That method logs the whole chain of exceptions first and then passes three strings through an
 * internal call.
 */
#include "Managed/CorvaEngine/UnhandledExceptionHandler.h"

#include "Managed/CorvaEngine/Debug.h"
#include "Managed/CorvaEngine/InternalCall.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/AppDomain.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

namespace CorvaEngine
{
constinit Nakri::ClassInfo UnhandledExceptionHandler::s_Class{
    Nakri::DescribeClass<UnhandledExceptionHandler>("CorvaEngine", "UnhandledExceptionHandler")};

namespace
{
// Made on the first registration; a static, so the collector keeps it.
System::UnhandledExceptionEventHandler* s_Handler = nullptr;

// The delegate is made with a null target, which arrives as the unnamed first parameter and is
// dropped here. The other two are the event's own arguments.
void OnUnhandledException(System::Object*, System::Object* sender, System::UnhandledExceptionEventArgs* args)
{
    UnhandledExceptionHandler::HandleUnhandledException(sender, args);
}
} // namespace

void UnhandledExceptionHandler::RegisterUECatcher()
{
    if (s_Handler == nullptr)
    {
        s_Handler = System::UnhandledExceptionEventHandler::New(nullptr, &OnUnhandledException);
        // Raising here leaves s_Handler null and nothing subscribed, so a later call tries to make
        // the delegate again.
        if (s_Handler == nullptr)
            Nakri::Raise(nullptr);
    }
    System::AppDomain::get_CurrentDomain()->add_UnhandledException(s_Handler);
}

void UnhandledExceptionHandler::HandleUnhandledException(System::Object*, System::UnhandledExceptionEventArgs* args)
{
    System::Object* thrown = args != nullptr ? args->get_ExceptionObject() : nullptr;
    // Guards the static_cast below. An object that is not an exception has no message or stack
    // trace to read, so the engine gets three nulls and nothing is logged.
    if (thrown == nullptr || !thrown->GetClass()->IsSubclassOf(System::Exception::StaticClass()))
    {
        NativeUnhandledExceptionHandler(nullptr, nullptr, nullptr);
        return;
    }
    auto* exception = static_cast<System::Exception*>(thrown);
    // Logged before the engine call, because that call may end the program.
    PrintException(exception);
    // These texts describe the outermost exception; inner ones reach the log alone.
    NativeUnhandledExceptionHandler(System::String::New(exception->GetClass()->GetName()), exception->GetMessage(),
                                    exception->GetStackTrace());
}

void UnhandledExceptionHandler::PrintException(System::Exception* exception)
{
    // For A wrapping B wrapping C this logs A, B, C; a null exception logs nothing.
    for (System::Exception* level = exception; level != nullptr; level = level->GetInnerException())
        Debug::LogException(level);
}

void UnhandledExceptionHandler::NativeUnhandledExceptionHandler(System::String* managedExceptionType,
                                                                System::String* managedExceptionMessage,
                                                                System::String* managedExceptionStack)
{
    static constinit InternalCall<void(System::String*, System::String*, System::String*)> call(
        "CorvaEngine.UnhandledExceptionHandler::NativeUnhandledExceptionHandler");
    call(managedExceptionType, managedExceptionMessage, managedExceptionStack);
}

void UnhandledExceptionHandler::Register(Nakri::ImageBuilder& image)
{
    using Nakri::kMethodPrivate;
    // Abstract and sealed together are how the runtime's metadata marks a static class.
    image.Class<UnhandledExceptionHandler>()
        .TypeAttributes(Nakri::kTypeNotPublic | Nakri::kTypeAbstract | Nakri::kTypeSealed)
        .Method<&UnhandledExceptionHandler::RegisterUECatcher>("RegisterUECatcher", kMethodPrivate)
        .Method<&UnhandledExceptionHandler::HandleUnhandledException>("HandleUnhandledException", kMethodPrivate)
        .Method<&UnhandledExceptionHandler::PrintException>("PrintException", kMethodPrivate)
        .Method<&UnhandledExceptionHandler::NativeUnhandledExceptionHandler>("NativeUnhandledExceptionHandler",
                                                                             kMethodPrivate);
}
} // namespace CorvaEngine
