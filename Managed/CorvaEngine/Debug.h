#pragma once

#include "Managed/CorvaEngine/Color.h"
#include "Managed/CorvaEngine/InternalCall.h"
#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Vector3.h"
#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>

namespace Nakri
{
class ImageBuilder;
}

namespace System
{
class Exception;
class String;
} // namespace System

namespace CorvaEngine
{
class DefaultLogger;

enum class LogType : int32_t
{
    Error = 0,
    Assert = 1,
    Warning = 2,
    Log = 3,
    Exception = 4,
};

// Where a logger writes: LogFormat (log type, context, format, arguments),
// then LogException (exception, context).
struct ILogSink
{
    static Nakri::ClassInfo s_Class;
    static const Nakri::ClassInfo* StaticClass() { return &s_Class; }
};

// A logger: an ILogSink with Log (log type, message) and Log (log type,
// message, context).
struct IEngineLogger
{
    static Nakri::ClassInfo s_Class;
    static const Nakri::ClassInfo* StaticClass() { return &s_Class; }
};

// The log sink that writes to the engine log.
class DebugLogHandler : public System::Object
{
    NAKRI_CLASS(DebugLogHandler, System::Object)

public:
    static DebugLogHandler* New();

    static void Internal_Log(LogType type, System::String* message, Object* context);
    static void Internal_LogException(System::Exception* exception, Object* context);

    // The format filled from the arguments by composite formatting; a format
    // that does not match them raises FormatException.
    void LogFormat(LogType type, Object* context, System::String* format, Nakri::Array<System::Object*>* args);
    void LogException(System::Exception* exception, Object* context);

    static void Register(Nakri::ImageBuilder& image);
};

// What scripts log through: one logger over a DebugLogHandler, made by the
// class's static initializer.
class Debug : public System::Object
{
    NAKRI_CLASS(Debug, System::Object)

public:
    static DefaultLogger* get_logger();

    static void Log(System::Object* message);
    static void LogError(System::Object* message);
    static void LogError(System::Object* message, Object* context);
    static void LogWarning(System::Object* message);
    static void LogWarning(System::Object* message, Object* context);
    static void LogException(System::Exception* exception);

    // Always with the depth test on.
    static void DrawLine(Vector3 start, Vector3 end, Color color, float duration);
    static void INTERNAL_CALL_DrawLine(Vector3* start, Vector3* end, Color* color, float duration, bool depthTest);

    static void Register(Nakri::ImageBuilder& image);
};
} // namespace CorvaEngine

NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::LogType);
