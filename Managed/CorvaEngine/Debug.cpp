/*
 * Carries script log calls to the engine log. A call on Debug picks a log type and hands the
 * message to one shared DefaultLogger, which filters it, turns it into text and calls back into
 * DebugLogHandler through the ILogSink interface; the handler formats the text and makes the
 * native call. The logger is reached through get_logger, which first runs the static initializer.
 * Line drawing skips the logger and goes straight to the engine. The Register functions give the
 * runtime the names and signatures by which these methods are found.
 */
#include "Managed/CorvaEngine/Debug.h"

#include "Managed/CorvaEngine/DefaultLogger.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/StaticInitializer.h"
#include "Platform/ManagedRuntime/ClassLibrary/StringFormatter.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

// Stands outside CorvaEngine because C++ allows an explicit specialization only in a namespace
// that encloses the template, here Nakri or the global one.
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::LogType>::s_Class{
    Nakri::DescribeEnum<CorvaEngine::LogType>("CorvaEngine", "LogType")};

namespace CorvaEngine
{
// constinit makes the compiler reject a description that needs run-time code, so these class
// records are ready before any dynamic initializer runs.
constinit Nakri::ClassInfo ILogSink::s_Class{Nakri::DescribeInterface("CorvaEngine", "ILogSink")};
constinit Nakri::ClassInfo IEngineLogger::s_Class{Nakri::DescribeInterface("CorvaEngine", "IEngineLogger")};
constinit Nakri::ClassInfo DebugLogHandler::s_Class{
    Nakri::DescribeClass<DebugLogHandler>("CorvaEngine", "DebugLogHandler")};
constinit Nakri::ClassInfo Debug::s_Class{Nakri::DescribeClass<Debug>("CorvaEngine", "Debug")};

namespace
{
// Debug's one static field; the collector sees the logger through it.
DefaultLogger* s_Logger = nullptr;

void InitializeDebugStatics()
{
    // The handler is made first because the logger takes its sink at construction. The new logger
    // starts enabled with its filter at Log.
    s_Logger = DefaultLogger::New(DebugLogHandler::New());
}

// Holds the initializer until Ensure is called; until then s_Logger is still null.
Nakri::StaticInitializer s_DebugStatics{&InitializeDebugStatics};
} // namespace

DebugLogHandler* DebugLogHandler::New()
{
    auto* handler = static_cast<DebugLogHandler*>(s_Class.New());
    if (handler == nullptr)
        Nakri::Raise(nullptr);
    return handler;
}

void DebugLogHandler::Internal_Log(LogType type, System::String* message, Object* context)
{
    // The native side takes the engine object, not the root class that the
    // name Object finds in this class.
    static constinit InternalCall<void(LogType, System::String*, CorvaEngine::Object*)> call(
        "CorvaEngine.DebugLogHandler::Internal_Log");
    // static_cast checks nothing at run time, so the context must be null or really an engine
    // object; a null stays null.
    call(type, message, static_cast<CorvaEngine::Object*>(context));
}

void DebugLogHandler::Internal_LogException(System::Exception* exception, Object* context)
{
    static constinit InternalCall<void(System::Exception*, CorvaEngine::Object*)> call(
        "CorvaEngine.DebugLogHandler::Internal_LogException");
    call(exception, static_cast<CorvaEngine::Object*>(context));
}

void DebugLogHandler::LogFormat(LogType type, Object* context, System::String* format,
                                Nakri::Array<System::Object*>* args)
{
    // GetData may only be called on a real array, so a null args becomes a null pointer. For a
    // message logged through Debug, args holds one text and the format is "{0}", so the formatted
    // result is that text itself.
    System::Object* const* values = args != nullptr ? args->GetData() : nullptr;
    Internal_Log(type, Nakri::StringFormatter::Format(format, values, System::Array::LengthOf(args)), context);
}

void DebugLogHandler::LogException(System::Exception* exception, Object* context)
{
    Internal_LogException(exception, context);
}

DefaultLogger* Debug::get_logger()
{
    // Must come before the read of s_Logger, or the first log call would use a null logger.
    s_DebugStatics.Ensure();
    return s_Logger;
}

void Debug::Log(System::Object* message)
{
    get_logger()->Log(LogType::Log, message);
}

void Debug::LogError(System::Object* message)
{
    get_logger()->Log(LogType::Error, message);
}

void Debug::LogError(System::Object* message, Object* context)
{
    // The context travels unchanged through the logger to Internal_Log, where it is cast to the
    // engine's Object.
    get_logger()->Log(LogType::Error, message, context);
}

void Debug::LogWarning(System::Object* message)
{
    get_logger()->Log(LogType::Warning, message);
}

void Debug::LogWarning(System::Object* message, Object* context)
{
    get_logger()->Log(LogType::Warning, message, context);
}

void Debug::LogException(System::Exception* exception)
{
    // No context is offered here, so the sink gets null. The logger's type filter does not hold
    // exceptions back.
    get_logger()->LogException(exception, nullptr);
}

void Debug::DrawLine(Vector3 start, Vector3 end, Color color, float duration)
{
    // The addresses are those of this function's own by-value copies, so they are valid only until
    // the call returns.
    INTERNAL_CALL_DrawLine(&start, &end, &color, duration, true);
}

void Debug::INTERNAL_CALL_DrawLine(Vector3* start, Vector3* end, Color* color, float duration, bool depthTest)
{
    static constinit InternalCall<void(Vector3*, Vector3*, Color*, float, ScriptingBool)> call(
        "CorvaEngine.Debug::INTERNAL_CALL_DrawLine");
    call(start, end, color, duration, ScriptingBool(depthTest));
}

void DebugLogHandler::Register(Nakri::ImageBuilder& image)
{
    using Nakri::kMethodPublic;
    using Nakri::kMethodVirtual;
    image.Class<LogType>().TypeAttributes(Nakri::kTypePublic);
    // DefaultLogger finds these two methods by name and parameter count: "LogFormat" with 4 and
    // "LogException" with 2. Renaming one or changing its parameters here must be matched in
    // DefaultLogger's calls and in the classes that implement the interface.
    image.Class<ILogSink>()
        .TypeAttributes(Nakri::kTypePublic)
        .AbstractMethod<void(LogType, Object*, System::String*, Nakri::Array<System::Object*>*)>("LogFormat")
        .AbstractMethod<void(System::Exception*, Object*)>("LogException");
    image.Class<IEngineLogger>()
        .TypeAttributes(Nakri::kTypePublic)
        .Interface<ILogSink>()
        .AbstractMethod<void(LogType, System::Object*)>("Log")
        .AbstractMethod<void(LogType, System::Object*, Object*)>("Log");
    image.Class<DebugLogHandler>()
        .TypeAttributes(Nakri::kTypeNotPublic | Nakri::kTypeSealed)
        .Interface<ILogSink>()
        .Method<&DebugLogHandler::Internal_Log>("Internal_Log", Nakri::kMethodPrivate)
        .Method<&DebugLogHandler::Internal_LogException>("Internal_LogException", Nakri::kMethodPrivate)
        .Method<&DebugLogHandler::LogFormat>("LogFormat", kMethodPublic | kMethodVirtual)
        .Method<&DebugLogHandler::LogException>("LogException", kMethodPublic | kMethodVirtual);
}

void Debug::Register(Nakri::ImageBuilder& image)
{
    using Message = void (*)(System::Object*);
    using MessageWithContext = void (*)(System::Object*, Object*);
    // LogError and LogWarning each have two overloads, so the cast picks which function a
    // registration means. Both go under the same name and differ only in their parameters.
    image.Class<Debug>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Method<&Debug::get_logger>("get_logger")
        .Method<static_cast<Message>(&Debug::Log)>("Log")
        .Method<static_cast<Message>(&Debug::LogError)>("LogError")
        .Method<static_cast<MessageWithContext>(&Debug::LogError)>("LogError")
        .Method<static_cast<Message>(&Debug::LogWarning)>("LogWarning")
        .Method<static_cast<MessageWithContext>(&Debug::LogWarning)>("LogWarning")
        .Method<&Debug::LogException>("LogException")
        .Method<&Debug::DrawLine>("DrawLine")
        .Method<&Debug::INTERNAL_CALL_DrawLine>("INTERNAL_CALL_DrawLine", Nakri::kMethodPrivate);
}
} // namespace CorvaEngine
