/*
 * Sends managed text to the process's standard output, or to whatever writer has been installed
 * instead. Console keeps the current writer in one atomic pointer: the first get_Out creates the
 * default writer, later calls read the pointer without locking, and SetOut replaces it. Both
 * places that store the pointer do so under the same mutex. Register gives the image builder the
 * classes and the methods they expose.
 */
#include "Platform/ManagedRuntime/ClassLibrary/TextWriter.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"
#include "Platform/ManagedRuntime/UnicodeConversion.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

namespace System::IO
{
namespace
{
// The console's writer before SetOut: UTF-8 to the process's standard
// output.
class StandardOutputWriter : public TextWriter
{
    NAKRI_CLASS(StandardOutputWriter, TextWriter)

public:
    void Write(char16_t value) override { WriteUnits(&value, 1); }
    void Write(String* value) override
    {
        if (value != nullptr)
            WriteUnits(value->GetChars(), size_t(value->GetLength()));
    }

private:
    static void WriteUnits(const char16_t* units, size_t count)
    {
        // The converter gets a bare pointer with no capacity, so the buffer must have its full
        // size first; a single U+20AC unit needs three bytes.
        std::string utf8(Nakri::Utf8LengthOfUtf16(units, count), '\0');
        Nakri::ConvertUtf16ToUtf8(units, count, utf8.data());
        // The size is passed explicitly, so a U+0000 inside the text is written too rather than
        // ending it.
        std::fwrite(utf8.data(), 1, utf8.size(), stdout);
        std::fflush(stdout);
    }
};
} // namespace

constinit Nakri::ClassInfo TextWriter::s_Class{Nakri::DescribeClass<TextWriter>("System.IO", "TextWriter")};
constinit Nakri::ClassInfo StandardOutputWriter::s_Class{
    Nakri::DescribeClass<StandardOutputWriter>("System.IO", "StandardOutputWriter")};

void TextWriter::Write(char16_t) {}

void TextWriter::Write(String* value)
{
    if (value == nullptr)
        return;
    for (int32_t i = 0; i < value->GetLength(); ++i)
        Write(value->GetChars()[i]);
}
} // namespace System::IO

namespace System
{
constinit Nakri::ClassInfo Console::s_Class{Nakri::DescribeClass<Console>("System", "Console")};

namespace
{
// A static: the collector sees the writer through it.
std::atomic<IO::TextWriter*> s_Out{nullptr};
std::mutex s_OutCreation;
} // namespace

IO::TextWriter* Console::get_Out()
{
    // Pairs with the release stores below: a thread that sees the pointer also sees the finished
    // writer behind it.
    IO::TextWriter* out = s_Out.load(std::memory_order_acquire);
    if (out != nullptr)
        return out;
    std::lock_guard<std::mutex> lock(s_OutCreation);
    // Another thread may have created or installed a writer while this one waited for the lock;
    // without the second load it would be overwritten.
    out = s_Out.load(std::memory_order_acquire);
    if (out == nullptr)
    {
        out = static_cast<IO::TextWriter*>(IO::StandardOutputWriter::s_Class.New());
        if (out == nullptr)
            Nakri::Raise(nullptr);
        s_Out.store(out, std::memory_order_release);
    }
    return out;
}

void Console::SetOut(IO::TextWriter* newOut)
{
    // Null in s_Out means that no writer exists yet, so storing it would make get_Out bring the
    // default back.
    if (newOut == nullptr)
        Nakri::RaiseArgumentNullException("newOut");
    // Without the lock, a writer installed between get_Out's second load and its store would be
    // replaced by the default one.
    std::lock_guard<std::mutex> lock(s_OutCreation);
    s_Out.store(newOut, std::memory_order_release);
}

} // namespace System

namespace System::IO
{
void TextWriter::Register(Nakri::ImageBuilder& image)
{
    using namespace Nakri;
    image.Class<TextWriter>()
        .TypeAttributes(kTypePublic | kTypeAbstract | kTypeSerializable)
        .Method<static_cast<void (TextWriter::*)(char16_t)>(&TextWriter::Write)>("Write",
                                                                                 kMethodPublic | kMethodVirtual)
        .Method<static_cast<void (TextWriter::*)(String*)>(&TextWriter::Write)>("Write",
                                                                                kMethodPublic | kMethodVirtual);
    image.Class<StandardOutputWriter>().TypeAttributes(kTypeSealed);
    // Abstract and sealed together are how metadata marks a static class.
    image.Class<Console>()
        .TypeAttributes(kTypePublic | kTypeAbstract | kTypeSealed)
        .Method<&Console::get_Out>("get_Out")
        .Method<&Console::SetOut>("SetOut");
}
} // namespace System::IO
