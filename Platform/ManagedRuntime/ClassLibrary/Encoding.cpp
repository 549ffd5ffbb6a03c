#include "Platform/ManagedRuntime/ClassLibrary/Encoding.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/ArrayAllocation.h"
#include "Platform/ManagedRuntime/ClassLibrary/StringMembers.h"
#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"
#include "Platform/ManagedRuntime/UnicodeConversion.h"

#include <atomic>
#include <mutex>
#include <string>

namespace System::Text
{
constinit Nakri::ClassInfo Encoding::s_Class{Nakri::DescribeClass<Encoding>("System.Text", "Encoding")};
constinit Nakri::ClassInfo UTF8Encoding::s_Class{Nakri::DescribeClass<UTF8Encoding>("System.Text", "UTF8Encoding")};
constinit Nakri::ClassInfo ASCIIEncoding::s_Class{Nakri::DescribeClass<ASCIIEncoding>("System.Text", "ASCIIEncoding")};

namespace
{
// Statics: the collector sees the two objects through them.
std::atomic<Encoding*> s_Utf8{nullptr};
std::atomic<Encoding*> s_Ascii{nullptr};
std::mutex s_Creation;

Encoding* Shared(std::atomic<Encoding*>& slot, const Nakri::ClassInfo* klass)
{
    Encoding* encoding = slot.load(std::memory_order_acquire);
    if (encoding != nullptr)
        return encoding;
    std::lock_guard<std::mutex> lock(s_Creation);
    encoding = slot.load(std::memory_order_acquire);
    if (encoding == nullptr)
    {
        encoding = static_cast<Encoding*>(klass->New());
        if (encoding == nullptr)
            Nakri::Raise(nullptr);
        slot.store(encoding, std::memory_order_release);
    }
    return encoding;
}

Nakri::Array<uint8_t>* NewBytes(size_t count)
{
    if (count > size_t(INT32_MAX))
        Nakri::RaiseOverflowException();
    return Nakri::NewArrayOrRaise<uint8_t>(int32_t(count));
}

bool IsHighSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(char16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}
} // namespace

Encoding* Encoding::get_UTF8()
{
    return Shared(s_Utf8, &UTF8Encoding::s_Class);
}

Encoding* Encoding::get_ASCII()
{
    return Shared(s_Ascii, &ASCIIEncoding::s_Class);
}

String* Encoding::GetAllAsString(Nakri::Array<uint8_t>* bytes)
{
    if (bytes == nullptr)
        Nakri::RaiseArgumentNullException("bytes");
    return GetString(bytes, 0, bytes->GetLength());
}

void Encoding::CheckRange(const Nakri::Array<uint8_t>* bytes, int32_t index, int32_t count)
{
    if (bytes == nullptr)
        Nakri::RaiseArgumentNullException("bytes");
    if (index < 0)
        Nakri::RaiseArgumentOutOfRangeException("index");
    if (count < 0 || count > bytes->GetLength() - index)
        Nakri::RaiseArgumentOutOfRangeException(index > bytes->GetLength() ? "index" : "count");
}

Nakri::Array<uint8_t>* UTF8Encoding::GetBytes(String* s)
{
    if (s == nullptr)
        Nakri::RaiseArgumentNullException("s");
    const size_t count = size_t(s->GetLength());
    Nakri::Array<uint8_t>* bytes = NewBytes(Nakri::Utf8LengthOfUtf16(s->GetChars(), count));
    Nakri::ConvertUtf16ToUtf8(s->GetChars(), count, reinterpret_cast<char*>(bytes->GetData()));
    return bytes;
}

String* UTF8Encoding::GetString(Nakri::Array<uint8_t>* bytes, int32_t index, int32_t count)
{
    CheckRange(bytes, index, count);
    if (count == 0)
        return Nakri::StringMembers::Make({});
    String* string = String::New(reinterpret_cast<const char*>(bytes->GetData() + index), size_t(count));
    if (string == nullptr)
        Nakri::Raise(nullptr);
    return string;
}

Nakri::Array<uint8_t>* ASCIIEncoding::GetBytes(String* s)
{
    if (s == nullptr)
        Nakri::RaiseArgumentNullException("s");
    std::string ascii;
    ascii.reserve(size_t(s->GetLength()));
    const char16_t* units = s->GetChars();
    for (int32_t i = 0; i < s->GetLength(); ++i)
    {
        const char16_t unit = units[i];
        // A surrogate pair is one character: one '?'.
        if (IsHighSurrogate(unit) && i + 1 < s->GetLength() && IsLowSurrogate(units[i + 1]))
            ++i;
        ascii += unit < 0x80 ? char(unit) : '?';
    }
    Nakri::Array<uint8_t>* bytes = NewBytes(ascii.size());
    ascii.copy(reinterpret_cast<char*>(bytes->GetData()), ascii.size());
    return bytes;
}

String* ASCIIEncoding::GetString(Nakri::Array<uint8_t>* bytes, int32_t index, int32_t count)
{
    CheckRange(bytes, index, count);
    std::u16string units(size_t(count), u'?');
    const uint8_t* data = bytes->GetData() + index;
    for (int32_t i = 0; i < count; ++i)
    {
        if (data[i] < 0x80)
            units[size_t(i)] = char16_t(data[i]);
    }
    return Nakri::StringMembers::Make(units);
}

void Encoding::Register(Nakri::ImageBuilder& image)
{
    using namespace Nakri;
    image.Class<Encoding>()
        .TypeAttributes(kTypePublic | kTypeAbstract | kTypeSerializable)
        .Method<&Encoding::get_UTF8>("get_UTF8")
        .Method<&Encoding::get_ASCII>("get_ASCII")
        .Method<&Encoding::GetBytes>("GetBytes", kMethodPublic | kMethodVirtual)
        .Method<&Encoding::GetString>("GetString", kMethodPublic | kMethodVirtual)
        .Method<&Encoding::GetAllAsString>("GetString", kMethodPublic | kMethodVirtual);
    image.Class<UTF8Encoding>().TypeAttributes(kTypePublic | kTypeSerializable);
    image.Class<ASCIIEncoding>().TypeAttributes(kTypePublic | kTypeSerializable);
}
} // namespace System::Text
