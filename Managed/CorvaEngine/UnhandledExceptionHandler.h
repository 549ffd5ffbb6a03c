#pragma once

#include "Platform/ManagedRuntime/Object.h"

namespace Nakri
{
class ImageBuilder;
}

namespace System
{
class Exception;
class String;
class UnhandledExceptionEventArgs;
} // namespace System

namespace CorvaEngine
{
// Catches the exceptions no script handled: logs them, then hands their
// texts to the engine, which ends the program when that happens on the main
// thread.
class UnhandledExceptionHandler : public System::Object
{
    NAKRI_CLASS(UnhandledExceptionHandler, System::Object)

public:
    // Subscribes the one handler to the domain's UnhandledException event;
    // each call subscribes it again.
    static void RegisterUECatcher();
    static void HandleUnhandledException(System::Object* sender, System::UnhandledExceptionEventArgs* args);
    // The exception, then each inner exception, outermost first.
    static void PrintException(System::Exception* exception);
    static void NativeUnhandledExceptionHandler(System::String* managedExceptionType,
                                                System::String* managedExceptionMessage,
                                                System::String* managedExceptionStack);

    static void Register(Nakri::ImageBuilder& image);
};
} // namespace CorvaEngine
