#pragma once

#include "Runtime/Core/Memory/MemoryManager.h"

#include <cstdint>

typedef uint16_t UTF16;

// Lenient conversions. UTF-8 to UTF-16: the output holds one unit per input
// byte; code points above U+FFFF and surrogates become U+FFFD; malformed input
// fails with a count of 0; a sequence cut by the end of the input ends the
// conversion successfully with the units before it.
bool ConvertUTF8toUTF16(const char* text, int32_t length, UTF16* output, int32_t& outCount);
// UTF-16 to UTF-8: the output holds 4 bytes per unit; surrogate pairs are
// combined, unpaired surrogates are encoded as they are.
bool ConvertUTF16toUTF8(const UTF16* units, int32_t count, char* output, int32_t& outByteCount);

class UTF16String
{
public:
    explicit UTF16String(MemLabel label = kMemUTF16String) : m_Text(nullptr), m_Length(0), m_Owns(false), m_Label(label)
    {
    }
    UTF16String(const char* utf8, MemLabel label);
    UTF16String(const UTF16String& other, MemLabel label);
    UTF16String(const UTF16String& other) : UTF16String(other, other.m_Label) {}
    UTF16String& operator=(const UTF16String&) = delete;
    ~UTF16String() { FreeOwned(); }

    // Refers to characters it does not own (a managed string's); null or empty
    // characters give the empty string.
    void AssignNonOwned(const UTF16* characters, int32_t length);

    const UTF16* GetText() const { return m_Text; }
    int32_t GetLength() const { return m_Length; }
    bool OwnsText() const { return m_Owns; }
    MemLabel GetMemoryLabel() const { return m_Label; }

private:
    void FreeOwned();

    UTF16* m_Text;
    int32_t m_Length;
    bool m_Owns;
    MemLabel m_Label;
};
