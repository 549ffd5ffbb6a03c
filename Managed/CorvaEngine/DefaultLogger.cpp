/*
 * Decides which log messages get through and passes them to a sink that is known only as a managed
 * object. Log turns a message object into text and sends it as the single argument of a fixed
 * format, while LogFormat forwards the caller's own format and arguments. Both ask Allows first;
 * LogException looks at the enabled flag alone. What passes ends in CallSink, which finds the
 * sink's method through the ILogSink interface, so any class implementing it can be the handler.
 */
#include "Managed/CorvaEngine/DefaultLogger.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/StringFormatter.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/MethodInfo.h"
#include "Platform/ManagedRuntime/String.h"

#include <string>

namespace CorvaEngine
{
constinit Nakri::ClassInfo DefaultLogger::s_Class{Nakri::DescribeClass<DefaultLogger>("CorvaEngine", "DefaultLogger")};

namespace
{
const char16_t kMessageFormat[] = u"{0}";
const char kNullMessage[] = "Null";

// Calls the sink's implementation of an ILogSink method; a null sink raises
// NullReferenceException, what the call raises goes on to the caller.
void CallSink(System::Object* sink, const char* name, int32_t parameterCount, void** args)
{
    if (sink == nullptr)
        Nakri::RaiseNullReferenceException();
    // Two steps: the interface's method is found by name and parameter count, then resolved to the
    // version that the sink's own class supplies.
    const Nakri::MethodInfo* method =
        Nakri::GetVirtualMethod(sink, Nakri::FindMethod(ILogSink::StaticClass(), name, parameterCount));
    // A sink for which no callable method is found raises the same exception as a null sink.
    if (method == nullptr || method->GetInvoker() == nullptr)
        Nakri::RaiseNullReferenceException();
    method->GetInvoker()(method, sink, args);
}
} // namespace

DefaultLogger* DefaultLogger::New(System::Object* logHandler)
{
    auto* logger = static_cast<DefaultLogger*>(s_Class.New());
    if (logger == nullptr)
        Nakri::Raise(nullptr);
    // The field defaults leave a logger disabled with its filter at Error, so one that skipped
    // Construct would drop everything.
    logger->Construct(logHandler);
    return logger;
}

void DefaultLogger::Construct(System::Object* logHandler)
{
    handler = logHandler;
    enabled = true;
    filterType = LogType::Log;
}

bool DefaultLogger::Allows(LogType type) const
{
    if (!enabled)
        return false;
    // Exceptions pass whatever the filter is, as long as the logger is enabled.
    if (type == LogType::Exception)
        return true;
    // Exception has the highest number, 4, so the comparison below would let every type through;
    // as a filter it means exceptions only.
    if (filterType == LogType::Exception)
        return false;
    // A lower number is more severe. With the filter at Warning (2), Error (0), Assert (1) and
    // Warning pass, and Log (3) is dropped.
    return int32_t(type) <= int32_t(filterType);
}

void DefaultLogger::Log(LogType type, System::Object* message)
{
    Log(type, message, nullptr);
}

void DefaultLogger::Log(LogType type, System::Object* message, Object* context)
{
    // Tested before anything is allocated, so a dropped message is never turned into text.
    if (!Allows(type))
        return;
    Nakri::Array<System::Object*>* args = Nakri::Array<System::Object*>::New(1);
    if (args == nullptr)
        Nakri::Raise(nullptr);
    // The text is an argument and not the format, so braces in a message are not read as
    // placeholders: "{1}" is logged as "{1}".
    args->GetData()[0] = MessageText(message);
    System::String* format =
        System::String::NewUtf16(kMessageFormat, int32_t(std::char_traits<char16_t>::length(kMessageFormat)));
    // The invoker takes one pointer per parameter: the address of a value such as the log type,
    // but the object pointer itself for a reference. The order is that of ILogSink's LogFormat,
    // with the context before the format.
    void* values[] = {&type, context, format, args};
    CallSink(handler, "LogFormat", 4, values);
}

void DefaultLogger::LogFormat(LogType type, Object* context, System::String* format,
                              Nakri::Array<System::Object*>* args)
{
    if (!Allows(type))
        return;
    void* values[] = {&type, context, format, args};
    CallSink(handler, "LogFormat", 4, values);
}

void DefaultLogger::LogException(System::Exception* exception, Object* context)
{
    // The same answer Allows would give for LogType::Exception.
    if (!enabled)
        return;
    void* values[] = {exception, context};
    CallSink(handler, "LogException", 2, values);
}

System::String* DefaultLogger::MessageText(System::Object* message)
{
    if (message == nullptr)
        return System::String::New(kNullMessage);
    // A string is returned as the same object, with no conversion.
    if (message->GetClass() == System::String::StaticClass())
        return static_cast<System::String*>(message);
    const std::u16string text = Nakri::StringFormatter::ToString(message);
    return System::String::NewUtf16(text.data(), int32_t(text.size()));
}

void DefaultLogger::Register(Nakri::ImageBuilder& image)
{
    using Nakri::kMethodPublic;
    using Nakri::kMethodVirtual;
    using LogMessage = void (DefaultLogger::*)(LogType, System::Object*);
    using LogWithContext = void (DefaultLogger::*)(LogType, System::Object*, Object*);
    // IEngineLogger includes ILogSink, so a DefaultLogger can itself be the handler of another
    // logger. LogFormat and LogException are virtual for that reason: CallSink resolves them
    // through the interface.
    image.Class<DefaultLogger>()
        .TypeAttributes(Nakri::kTypePublic)
        .Interface<IEngineLogger>()
        .Field("handler", &DefaultLogger::handler, Nakri::kFieldPrivate)
        .Field("enabled", &DefaultLogger::enabled, Nakri::kFieldPrivate)
        .Field("filterType", &DefaultLogger::filterType, Nakri::kFieldPrivate)
        .Constructor<&DefaultLogger::Construct>()
        .Method<&DefaultLogger::get_handler>("get_handler")
        .Method<&DefaultLogger::set_handler>("set_handler")
        .Method<&DefaultLogger::get_enabled>("get_enabled")
        .Method<&DefaultLogger::set_enabled>("set_enabled")
        .Method<&DefaultLogger::get_filterType>("get_filterType")
        .Method<&DefaultLogger::set_filterType>("set_filterType")
        .Method<&DefaultLogger::Allows>("Allows")
        .Method<static_cast<LogMessage>(&DefaultLogger::Log)>("Log", kMethodPublic | kMethodVirtual)
        .Method<static_cast<LogWithContext>(&DefaultLogger::Log)>("Log", kMethodPublic | kMethodVirtual)
        .Method<&DefaultLogger::LogFormat>("LogFormat", kMethodPublic | kMethodVirtual)
        .Method<&DefaultLogger::LogException>("LogException", kMethodPublic | kMethodVirtual)
        .Method<&DefaultLogger::MessageText>("MessageText", Nakri::kMethodPrivate);
}
} // namespace CorvaEngine
