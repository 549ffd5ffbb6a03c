/*
 * Turns managed stack traces and exceptions into log text, and tidies trace text that already
 * exists. FormatFrames writes one line per frame and serves both the plain stack extraction and
 * the exception path, which joins the traces of nested exceptions and adds the current stack.
 * PostprocessStacktrace works on text alone, line by line, and shares the separators and the
 * location format with FormatFrames. Both shorten paths by the project folder, an atomic static
 * that SetProjectFolder replaces and that is kept with forward slashes, so paths must be converted
 * before they are compared with it.
 */
#include "Managed/CorvaEngine/StackTraceUtility.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassInfo.h"
#include "Platform/ManagedRuntime/ClassLibrary/Reflection.h"
#include "Platform/ManagedRuntime/ClassLibrary/StackTrace.h"
#include "Platform/ManagedRuntime/ClassLibrary/StaticInitializer.h"
#include "Platform/ManagedRuntime/ClassLibrary/StringMembers.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/MethodInfo.h"
#include "Platform/ManagedRuntime/String.h"

#include <atomic>
#include <cstring>
#include <vector>

namespace CorvaEngine
{
constinit Nakri::ClassInfo StackTraceUtility::s_Class{
    Nakri::DescribeClass<StackTraceUtility>("CorvaEngine", "StackTraceUtility")};

namespace
{
using Text = std::u16string;
using View = std::u16string_view;

// Frames of these show no location: the logging machinery itself.
struct ClassName
{
    const char* nameSpace;
    const char* name;
};
// Frames of these classes still get a line with class, method and parameters; only the "(at
// path:line)" part is left out.
constexpr ClassName kClassesWithoutLocation[] = {
    {"CorvaEngine", "Debug"},
    {"CorvaEngine", "DefaultLogger"},
    {"CorvaEngine", "DebugLogHandler"},
    {"CorvaEngine", "StackTraceUtility"},
};
// Here a single method is exempt; other methods of the class keep their location.
constexpr ClassName kMethodWithoutLocationClass = {"CorvaEngine", "UnhandledExceptionHandler"};
constexpr const char* kMethodWithoutLocation = "PrintException";

// The closing dot limits a match to whole namespace names: "System.IO.File:Open ()" matches,
// "Systematic:Run ()" does not.
constexpr View kSystemPrefixes[] = {u"CorvaEngine.", u"CorvaEditor.", u"System.", u"Mono.", u"Nakri.", u"Microsoft."};

// The clean-up's markers.
constexpr View kDroppedLinePrefix = u"---";                                // separator lines
constexpr View kStopPrefix = u"CorvaEngine.SetupCoroutine:InvokeMoveNext"; // the coroutine driver
constexpr View kSystemLineCut = StackTraceUtility::kLocationPrefix;        // a system frame's location
// Searched for anywhere in a line, and dropped whether or not the caller asks for stripping.
constexpr View kDroppedLineParts[] = {u"(wrapper ", u"<unknown method>", u"CorvaEngine.StackTraceUtility:"};
constexpr View kNativeLocationOpen = u"["; // "[File.cpp line 12]"
constexpr View kNativeLocationClose = u"]";
constexpr View kFramePrefix = u"at ";
constexpr View kOffsetOpen = u" [0x"; // " [0x0004f]", closed by "]"
constexpr View kUnknownLocation = u" in <filename unknown>:0";
constexpr View kLocationMarker = u" in: ";
static_assert(kFramePrefix.size() == 3 && kLocationMarker.size() == 5);

const char kNullExceptionMessage[] = "The exception to describe is null.";
const char kNotAnExceptionMessage[] = "The object to describe is not an exception.";

// Set once at start-up, read by whichever thread logs.
std::atomic<System::String*> s_ProjectFolder{nullptr};

void InitializeStatics()
{
    // The release store pairs with the acquire load in ProjectFolder: a thread that sees the new
    // pointer also sees the finished string behind it.
    s_ProjectFolder.store(Nakri::StringMembers::Make(u""), std::memory_order_release);
}
Nakri::StaticInitializer s_Statics{&InitializeStatics};

View ProjectFolder()
{
    s_Statics.Ensure();
    return Nakri::StringMembers::View(s_ProjectFolder.load(std::memory_order_acquire));
}

Text Widen(const char* ascii)
{
    // Each char becomes one UTF-16 unit without any decoding, so the text has to be plain ASCII.
    return Text(ascii, ascii + std::strlen(ascii));
}

bool StartsWith(View text, View prefix)
{
    // substr stops at the end of the text, so a text shorter than the prefix simply compares
    // unequal.
    return text.substr(0, prefix.size()) == prefix;
}

bool EndsWith(View text, View suffix)
{
    // The size test comes first because the subtraction would wrap around for a text shorter than
    // the suffix.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The text to find must not be empty: an empty match does not advance the position, and the loop
// would never end.
Text ReplaceAll(View text, View from, View to)
{
    Text result;
    size_t at = 0;
    for (size_t found = text.find(from); found != View::npos; found = text.find(from, at))
    {
        result.append(text.substr(at, found - at));
        result.append(to);
        // The search resumes behind the match, so inserted text is never searched itself.
        at = found + from.size();
    }
    result.append(text.substr(at));
    return result;
}

Text ReplacePathSeparators(View path)
{
    return ReplaceAll(path, StackTraceUtility::kPathSeparator, StackTraceUtility::kPathSeparatorReplacement);
}

View Trim(View text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && Nakri::StringMembers::IsWhiteSpace(text[begin]))
        ++begin;
    while (end > begin && Nakri::StringMembers::IsWhiteSpace(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

bool IsSystemLine(View line)
{
    for (View prefix : kSystemPrefixes)
        if (StartsWith(line, prefix))
            return true;
    return false;
}

bool Is(const Nakri::ClassInfo* klass, const ClassName& name)
{
    // Name and namespace must both match, so a project's own class named Debug in another
    // namespace keeps its locations.
    return std::strcmp(klass->GetName(), name.name) == 0 && std::strcmp(klass->GetNamespace(), name.nameSpace) == 0;
}

bool ShowsLocation(const Nakri::MethodInfo* method)
{
    const Nakri::ClassInfo* klass = method->GetClass();
    for (const ClassName& name : kClassesWithoutLocation)
        if (Is(klass, name))
            return false;
    return !(Is(klass, kMethodWithoutLocationClass) && std::strcmp(method->GetName(), kMethodWithoutLocation) == 0);
}

System::String* Make(View text)
{
    return Nakri::StringMembers::Make(text);
}
} // namespace

void StackTraceUtility::SetProjectFolder(System::String* folder)
{
    if (folder == nullptr)
        Nakri::RaiseNullReferenceException();
    // The initialiser has to run before the store. Otherwise the first read could trigger it later
    // and replace this folder with the starting value.
    s_Statics.Ensure();
    s_ProjectFolder.store(Make(ReplacePathSeparators(Nakri::StringMembers::View(folder))), std::memory_order_release);
}

System::String* StackTraceUtility::ExtractStackTrace()
{
    // The 1 skips this method's own frame and true asks for file names and line numbers. Creating
    // the trace in a helper instead would change which frame is skipped.
    return ExtractFormattedStackTrace(System::Diagnostics::StackTrace::New(1, true));
}

Text StackTraceUtility::FormatFrames(System::Diagnostics::StackTrace* trace)
{
    if (trace == nullptr)
        Nakri::RaiseNullReferenceException();
    Text text;
    text.reserve(255);
    // The count is read again after every frame.
    for (int32_t i = 0; i < trace->get_FrameCount(); ++i)
    {
        const System::Diagnostics::StackFrame* frame = trace->GetFrame(i);
        const System::Reflection::MethodBase* methodObject = frame != nullptr ? frame->GetMethod() : nullptr;
        const Nakri::MethodInfo* method = methodObject != nullptr ? methodObject->GetMethodRecord() : nullptr;
        // A frame without a known method or class gives no line at all, so the text can have fewer
        // lines than the trace has frames.
        if (method == nullptr || method->GetClass() == nullptr)
            continue;
        const Nakri::ClassInfo* klass = method->GetClass();
        // A class outside any namespace starts directly with its name, without a leading dot.
        if (klass->GetNamespace() != nullptr && klass->GetNamespace()[0] != '\0')
        {
            text += Widen(klass->GetNamespace());
            text += kNamespaceSeparator;
        }
        text += Widen(klass->GetName());
        text += kMemberSeparator;
        text += Widen(method->GetName());
        text += kParameterListOpen;
        for (int32_t p = 0; p < method->GetParameterCount(); ++p)
        {
            if (p > 0)
                text += kParameterSeparator;
            const Nakri::ClassInfo* type = method->GetParameter(p).type;
            text += type != nullptr ? Widen(type->GetName()) : Text();
        }
        text += kListClose;
        const System::String* fileName = frame->GetFileName();
        if (fileName != nullptr && ShowsLocation(method))
        {
            text += kLocationPrefix;
            Text path = ReplacePathSeparators(Nakri::StringMembers::View(fileName));
            const View folder = ProjectFolder();
            // With the folder "C:/Game/", the file "C:\Game\Assets\A.cs" is first turned to
            // forward slashes and then shown as "Assets/A.cs". If the folder lacks its final
            // slash, the path keeps one in front.
            if (StartsWith(path, folder))
                path.erase(0, folder.size());
            text += path;
            text += kMemberSeparator;
            text += Widen(std::to_string(frame->GetFileLineNumber()).c_str());
            text += kListClose;
        }
        text += kLineBreak;
    }
    return text;
}

System::String* StackTraceUtility::ExtractFormattedStackTrace(System::Diagnostics::StackTrace* trace)
{
    return Make(FormatFrames(trace));
}

bool StackTraceUtility::IsSystemStacktraceType(System::Object* name)
{
    // A null passes the type check, as in a C# cast, and raises NullReferenceException below
    // instead of InvalidCastException.
    if (name != nullptr && name->GetClass() != System::String::StaticClass())
        Nakri::RaiseInvalidCastException(name->GetClass(), System::String::StaticClass());
    if (name == nullptr)
        Nakri::RaiseNullReferenceException();
    return IsSystemLine(Nakri::StringMembers::View(static_cast<System::String*>(name)));
}

void StackTraceUtility::ExtractStringFromExceptionInternal(System::Object* exceptionObject, System::String** message,
                                                           System::String** stackTrace)
{
    if (exceptionObject == nullptr)
        Nakri::RaiseArgumentException(kNullExceptionMessage);
    if (!exceptionObject->GetClass()->IsSubclassOf(System::Exception::StaticClass()))
        Nakri::RaiseArgumentException(kNotAnExceptionMessage);
    auto* exception = static_cast<System::Exception*>(exceptionObject);

    Text builder;
    const View ownTrace = Nakri::StringMembers::View(exception->GetStackTrace());
    // Only a guess at the final size, which spares reallocations; the text may grow past it.
    builder.reserve(ownTrace.empty() ? 512 : ownTrace.size() * 2);
    Text name;
    Text traceText;
    // Walks from the outer exception inwards and puts each deeper trace in front of the text so
    // far. For an outer B with message "y" around an inner A with message "x", the first pass
    // gives "Rethrow as B: y" and B's trace, the second puts A's trace above that. name is
    // overwritten on each pass and ends as "A: x".
    for (System::Exception* level = exception; level != nullptr; level = level->GetInnerException())
    {
        Text levelTrace(Nakri::StringMembers::View(level->GetStackTrace()));
        if (!traceText.empty())
        {
            levelTrace += kLineBreak;
            levelTrace += traceText;
        }
        traceText = std::move(levelTrace);

        name = Widen(level->GetClass()->GetName());
        const View levelMessage = Nakri::StringMembers::View(level->GetMessage());
        // A missing or blank message leaves the class name alone, without a dangling colon.
        if (level->GetMessage() != nullptr && !Trim(levelMessage).empty())
        {
            name += kMessageSeparator;
            name += levelMessage;
        }
        // Runs for every level but the innermost, whose name is returned through message instead.
        if (level->GetInnerException() != nullptr)
            traceText = Text(kRethrowPrefix) + name + Text(kLineBreak) + traceText;
    }
    builder += traceText;
    builder += kLineBreak;
    // Adds the stack at the place of this call, without this method's own frame, below the traces
    // of the exceptions.
    builder += FormatFrames(System::Diagnostics::StackTrace::New(1, true));
    *message = Make(name);
    *stackTrace = Make(builder);
}

System::String* StackTraceUtility::PostprocessStacktrace(System::String* oldString, bool strip)
{
    if (oldString == nullptr)
        return Make(u"");
    const View old = Nakri::StringMembers::View(oldString);
    std::vector<View> lines;
    // Text that ends in a line break yields a last empty line, which the loop below skips. The
    // views point into old and copy nothing.
    for (size_t begin = 0;;)
    {
        const size_t end = old.find(u'\n', begin);
        lines.push_back(Trim(old.substr(begin, end == View::npos ? View::npos : end - begin)));
        if (end == View::npos)
            break;
        begin = end + 1;
    }
    const View folder = ProjectFolder();

    Text result;
    result.reserve(old.size());
    for (size_t j = 0; j < lines.size(); ++j)
    {
        // Edits go to a copy, so the look at the following line below sees that line's trimmed but
        // otherwise untouched text.
        Text line(lines[j]);
        if (line.empty() || line[0] == u'\n' || StartsWith(line, kDroppedLinePrefix))
            continue;
        if (strip)
        {
            // Drops the driver's own line as well as everything after it.
            if (StartsWith(line, kStopPrefix))
                break;
            // From a run of system frames only the last survives, without its location.
            // "System.A:F ()", "System.B:G () (at b.cs:3)", "Game:Run ()" becomes "System.B:G ()",
            // "Game:Run ()". The very last line has no successor to test and is left as it is.
            if (j + 1 < lines.size() && IsSystemLine(line))
            {
                if (IsSystemLine(lines[j + 1]))
                    continue;
                const size_t cut = line.find(kSystemLineCut);
                if (cut != Text::npos)
                    line.erase(cut);
            }
        }
        // Bracketed native locations go only when stripping; the fixed parts tested next go in
        // either case.
        bool dropped = strip && StartsWith(line, kNativeLocationOpen) && EndsWith(line, kNativeLocationClose);
        for (View part : kDroppedLineParts)
            dropped = dropped || line.find(part) != Text::npos;
        if (dropped)
            continue;
        if (StartsWith(line, kFramePrefix))
            line.erase(0, kFramePrefix.size());
        // Removes the offset with its leading space: "Game:Run () [0x0004f] in <filename
        // unknown>:0" becomes "Game:Run () in <filename unknown>:0", and the next replacement
        // leaves "Game:Run ()".
        const size_t offset = line.find(kOffsetOpen);
        if (offset != Text::npos)
        {
            const size_t close = line.find(kNativeLocationClose, offset);
            if (close != Text::npos && close > offset)
                line.erase(offset, close - offset + 1);
        }
        line = ReplaceAll(line, kUnknownLocation, u"");
        // Must come before the folder is removed, because the stored folder has forward slashes
        // and would not match a path with backslashes.
        line = ReplacePathSeparators(line);
        // An empty folder would match everywhere.
        if (!folder.empty())
            line = ReplaceAll(line, folder, u"");
        line = ReplaceAll(line, u"\\", u"/");
        // Takes the last marker, so an earlier one in the line stays as text. "Game:Run () in:
        // Assets/A.cs:12" becomes "Game:Run () (at Assets/A.cs:12)", the form FormatFrames writes.
        const size_t location = line.rfind(kLocationMarker);
        if (location != Text::npos)
        {
            line.replace(location, kLocationMarker.size(), kLocationPrefix);
            line += kListClose;
        }
        result += line;
        result += kLineBreak;
    }
    return Make(result);
}

void StackTraceUtility::Register(Nakri::ImageBuilder& image)
{
    // Managed code outside the class can call only ExtractStackTrace; the other registered methods
    // are private. FormatFrames is not registered, as it returns a C++ string.
    image.Class<StackTraceUtility>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeAbstract | Nakri::kTypeSealed)
        .Method<&StackTraceUtility::SetProjectFolder>("SetProjectFolder", Nakri::kMethodPrivate)
        .Method<&StackTraceUtility::ExtractStackTrace>("ExtractStackTrace")
        .Method<&StackTraceUtility::ExtractFormattedStackTrace>("ExtractFormattedStackTrace", Nakri::kMethodPrivate)
        .Method<&StackTraceUtility::IsSystemStacktraceType>("IsSystemStacktraceType", Nakri::kMethodPrivate)
        .Method<&StackTraceUtility::ExtractStringFromExceptionInternal>("ExtractStringFromExceptionInternal",
                                                                        Nakri::kMethodPrivate)
        .Method<&StackTraceUtility::PostprocessStacktrace>("PostprocessStacktrace", Nakri::kMethodPrivate);
}
} // namespace CorvaEngine
