#pragma once

#include "Platform/ManagedRuntime/Object.h"

#include <string>
#include <string_view>

namespace Nakri
{
class ImageBuilder;
}

namespace System
{
class String;
}

namespace System::Diagnostics
{
class StackTrace;
}

namespace CorvaEngine
{
// The texts of managed stack traces and exceptions as the engine log shows
// them. A frame reads "Namespace.Class:Method (Type, Type) (at path:line)".
class StackTraceUtility : public System::Object
{
    NAKRI_CLASS(StackTraceUtility, System::Object)

public:
    // The pieces of a trace line, shared by the formats and the clean-up.
    static constexpr std::u16string_view kNamespaceSeparator = u".";
    static constexpr std::u16string_view kMemberSeparator = u":";
    static constexpr std::u16string_view kParameterListOpen = u" (";
    static constexpr std::u16string_view kParameterSeparator = u", ";
    static constexpr std::u16string_view kListClose = u")";
    static constexpr std::u16string_view kLocationPrefix = u" (at ";
    static constexpr std::u16string_view kLineBreak = u"\n";
    static constexpr std::u16string_view kMessageSeparator = u": ";
    static constexpr std::u16string_view kRethrowPrefix = u"Rethrow as ";
    // Paths are shown with forward slashes.
    static constexpr std::u16string_view kPathSeparator = u"\\";
    static constexpr std::u16string_view kPathSeparatorReplacement = u"/";

    // Paths below the folder are shown relative to it. A null folder raises
    // NullReferenceException.
    static void SetProjectFolder(System::String* folder);

    // The calling thread's managed stack, without this method's frame.
    static System::String* ExtractStackTrace();
    static System::String* ExtractFormattedStackTrace(System::Diagnostics::StackTrace* trace);
    // The name must be a string (else InvalidCastException): whether it
    // names a class of the runtime or the engine.
    static bool IsSystemStacktraceType(System::Object* name);
    // message names the innermost exception; stackTrace holds each level's
    // trace, innermost first, each outer level after a rethrow line, then the
    // current managed stack. Null or a non-exception raises
    // ArgumentException.
    static void ExtractStringFromExceptionInternal(System::Object* exception, System::String** message,
                                                   System::String** stackTrace);
    // Raw trace text made readable: runtime and engine frames condensed,
    // offsets and unknown locations dropped, paths shortened. With strip,
    // nothing after the coroutine driver's frame. Null gives "".
    static System::String* PostprocessStacktrace(System::String* oldString, bool stripEngineInternalInformation);

    static void Register(Nakri::ImageBuilder& image);

private:
    static std::u16string FormatFrames(System::Diagnostics::StackTrace* trace);
};
} // namespace CorvaEngine
