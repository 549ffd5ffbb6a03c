#pragma once

#include "Platform/ManagedRuntime/Object.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace System
{
// A managed string: the 32-bit length at +16, then the UTF-16 units and a
// terminating 0. Strings hold no references, so the collector does not scan
// them.
class String : public Object
{
    NAKRI_CLASS(String, Object)

public:
    static constexpr std::size_t kCharsOffset = 20;

    // From UTF-8, NUL-terminated or with a byte count (embedded NULs kept);
    // ill-formed sequences become U+FFFD. Null text gives null, as does a
    // failed allocation; a text longer than a string may be raises
    // OverflowException.
    static String* New(const char* utf8);
    static String* New(const char* utf8, std::size_t byteCount);
    // From UTF-16 units as they are; a negative length raises OverflowException.
    static String* NewUtf16(const char16_t* units, int32_t length);

    int32_t GetLength() const { return m_Length; }
    // 0 for null.
    static int32_t LengthOf(const String* string) { return string != nullptr ? string->m_Length : 0; }

    const char16_t* GetChars() const
    {
        return reinterpret_cast<const char16_t*>(reinterpret_cast<const std::byte*>(this) + kCharsOffset);
    }

    // UTF-8, lone surrogates as U+FFFD; the empty text for null.
    std::string ToUtf8() const;
    static std::string ToUtf8(const String* string) { return string != nullptr ? string->ToUtf8() : std::string(); }

private:
    static String* Allocate(std::size_t length);
    char16_t* GetMutableChars() { return const_cast<char16_t*>(GetChars()); }

    int32_t m_Length = 0;
};
} // namespace System
