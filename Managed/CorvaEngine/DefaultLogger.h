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
    static DefaultLogger* New(System::Object* handler);
    void Construct(System::Object* handler);

    // Enabled, and an exception or, unless the filter is Exception, a type
    // at or below the filter.
    bool IsLogTypeAllowed(LogType type) const;

    void Log(LogType type, System::Object* message);
    void Log(LogType type, System::Object* message, Object* context);
    void LogFormat(LogType type, Object* context, System::String* format, Nakri::Array<System::Object*>* args);
    // The filter does not apply; only the enabled flag.
    void LogException(System::Exception* exception, Object* context);

    // "Null" for null, else the object's text.
    static System::String* MessageText(System::Object* message);

    static void Register(Nakri::ImageBuilder& image);

    // Any ILogSink.
    System::Object* m_Handler = nullptr;
    bool m_Enabled = false;
    LogType m_FilterType = LogType::Error;
};
} // namespace CorvaEngine
