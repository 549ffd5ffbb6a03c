/*
 * Makes the exception objects behind the header's raising templates and throws them into the
 * managed caller. The message arrives already formatted in a stack buffer, the exception is made
 * by class name from a loaded image, and the runtime's raise does not return. CorvaException comes
 * from an image chosen at the time of the raise, the other named classes from the core library.
 */
#include "Runtime/Mono/ScriptingExceptions.h"

#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Runtime/Mono/MonoManager.h"

#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/Image.h"
#include "Platform/ManagedRuntime/ManagedException.h"

#include <cstdarg>
#include <cstdio>

namespace scripting_detail
{
namespace
{
const Nakri::Image* FindLoadedImage(const char* fileName)
{
    for (const Nakri::Image* image : Nakri::GetLoadedImages())
        if (image->GetName() == fileName)
            return image;
    return nullptr;
}

// The first script assembly's image; the engine assembly's before the
// script manager has loaded.
const Nakri::Image* GetCorvaExceptionImage()
{
    // A manager without an image for its first assembly falls through to the search by name too.
    if (const MonoManager* manager = GetMonoManager())
        if (const Nakri::Image* image = manager->GetAssemblyImage(0))
            return image;
    return FindLoadedImage(kCorvaEngineImageName);
}
} // namespace

void FormatMessage(char* buffer, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // A 6000-character message keeps its first 5119 characters and the terminating zero, so the
    // buffer must have the full kScriptingExceptionMessageSize bytes.
    std::vsnprintf(buffer, kScriptingExceptionMessageSize, format, args);
    va_end(args);
}

System::Exception* NewCorlibException(const char* nameSpace, const char* name, const char* message)
{
    return Nakri::NewExceptionByName(Nakri::GetCorlibImage(), nameSpace, name, message);
}

System::Exception* NewCorvaException(const char* message)
{
    // With no image at all, the plain System.Exception below is used as well.
    if (const Nakri::Image* image = GetCorvaExceptionImage())
        if (System::Exception* exception = Nakri::NewExceptionByName(image, "CorvaEngine", "CorvaException", message))
            return exception;
    // An image without the class (reported above) still raises the message.
    return System::Exception::New(System::Exception::StaticClass(), message);
}

void RaiseNew(System::Exception* exception)
{
    Nakri::Raise(exception);
}
} // namespace scripting_detail

void RaiseArgumentNullException(const char* parameterName)
{
    Nakri::RaiseArgumentNullException(parameterName);
}

void RaiseNullReferenceExceptionForObject(const void*)
{
    RaiseNullReferenceException("");
}
