#pragma once

#include "Managed/CorvaEngine/Debug.h"
#include "Managed/CorvaEngine/Object.h"
#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Object.h"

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
// The logger (an IEngineLogger) between Debug and its log sink: it lets a
// message through by log type and turns message objects into text.
class DefaultLogger : public System::Object
{
    NAKRI_CLASS(DefaultLogger, System::Object)

public:
    // Enabled, with the filter at Log: every log type passes.
    static DefaultLogger* New(System::Object* logHandler);
    void Construct(System::Object* logHandler);

    System::Object* get_handler() const { return handler; }
    void set_handler(System::Object* value) { handler = value; }
    bool get_enabled() const { return enabled; }
    void set_enabled(bool value) { enabled = value; }
    LogType get_filterType() const { return filterType; }
    void set_filterType(LogType value) { filterType = value; }

    // Enabled, and an exception or, unless the filter is Exception, a type
    // at or below the filter.
    bool Allows(LogType type) const;

    void Log(LogType type, System::Object* message);
    void Log(LogType type, System::Object* message, Object* context);
    void LogFormat(LogType type, Object* context, System::String* format, Nakri::Array<System::Object*>* args);
    // The filter does not apply; only the enabled flag.
    void LogException(System::Exception* exception, Object* context);

    // "Null" for null, else the object's text.
    static System::String* MessageText(System::Object* message);

    static void Register(Nakri::ImageBuilder& image);

    // Any ILogSink.
    System::Object* handler = nullptr;
    bool enabled = false;
    LogType filterType = LogType::Error;
};
} // namespace CorvaEngine
