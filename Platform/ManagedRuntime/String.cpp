/*
 * Builds managed strings by measuring first and filling second: the number of UTF-16 units is
 * settled, a block of that size is allocated, and the units are written into it. The factories all
 * go through Allocate, which checks the length, attaches the calling thread when needed and writes
 * the header, length and terminator. Going back to UTF-8 follows the same order of measuring, then
 * converting.
 */
#include "Platform/ManagedRuntime/String.h"

#include "Platform/ManagedRuntime/BoehmGC.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Platform/ManagedRuntime/Report.h"
#include "Platform/ManagedRuntime/Thread.h"
#include "Platform/ManagedRuntime/UnicodeConversion.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace System
{
constinit Nakri::ClassInfo String::s_Class{
    Nakri::DescribeClass<String>("System", "String", Nakri::kClassReferenceFree)};

String* String::Allocate(std::size_t length)
{
    // The whole object, terminator included, stays within 32 bits.
    constexpr std::size_t kMaxLength =
        (std::size_t(std::numeric_limits<int32_t>::max()) - kCharsOffset) / sizeof(char16_t) - 1;
    // The limit is (2147483647 - 20) / 2 - 1 = 1073741812 units, which take 20 + 1073741813 * 2 =
    // 2147483646 bytes. Checking before the size is computed also keeps the cast to int32_t below
    // exact.
    if (length > kMaxLength)
        Nakri::RaiseOverflowException();
    if (Nakri::GetRuntimeState() == Nakri::RuntimeState::NotStarted)
        NAKRI_ERROR_RETURN(nullptr, "Cannot create a string: the managed runtime has not started");
    // An empty text needs only 20 + 2 = 22 bytes, which can be less than the padded object that
    // the constructor is run on.
    const std::size_t size = std::max(kCharsOffset + (length + 1) * sizeof(char16_t), sizeof(String));
    void* memory = Nakri::Detail::AttachBeforeAllocation() ? GC_MALLOC_ATOMIC(size) : nullptr;
    if (memory == nullptr)
        return nullptr;
    // Pointer-free blocks come uncleared: the header is constructed, then the
    // units and the terminator are written.
    String* string = ::new (memory) String();
    string->m_Length = int32_t(length);
    string->GetMutableChars()[length] = 0;
    return string;
}

String* String::New(const char* utf8)
{
    return utf8 != nullptr ? New(utf8, std::strlen(utf8)) : nullptr;
}

String* String::New(const char* utf8, std::size_t byteCount)
{
    if (utf8 == nullptr)
        return nullptr;
    // Measuring and converting decode alike, so the units written are exactly those counted and
    // the terminator survives.
    String* string = Allocate(Nakri::Utf16LengthOfUtf8(utf8, byteCount));
    if (string != nullptr)
        Nakri::ConvertUtf8ToUtf16(utf8, byteCount, string->GetMutableChars());
    return string;
}

String* String::NewUtf16(const char16_t* units, int32_t length)
{
    if (units == nullptr)
        return nullptr;
    if (length < 0)
        Nakri::RaiseOverflowException();
    String* string = Allocate(std::size_t(length));
    if (string != nullptr && length > 0)
        std::memcpy(string->GetMutableChars(), units, std::size_t(length) * sizeof(char16_t));
    return string;
}

std::string String::ToUtf8() const
{
    std::string text(Nakri::Utf8LengthOfUtf16(GetChars(), std::size_t(m_Length)), '\0');
    Nakri::ConvertUtf16ToUtf8(GetChars(), std::size_t(m_Length), text.data());
    return text;
}
} // namespace System
