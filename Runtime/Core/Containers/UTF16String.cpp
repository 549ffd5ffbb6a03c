/*
 * Converts text between UTF-8 and UTF-16 and implements a string that either owns its UTF-16
 * buffer or points at characters held elsewhere. The converters write into buffers the caller has
 * already sized and report the units or bytes written through a reference. The UTF-8 constructor
 * allocates for the worst case and lets the converter set the length. The ownership flag then
 * decides in FreeOwned whether the buffer is freed under the string's label.
 */
#include "Runtime/Core/Containers/UTF16String.h"

#include <cstring>

namespace
{
// Trailing bytes after a lead byte, from the standard lead-byte table.
int TrailingBytes(uint8_t lead)
{
    // Continuation bytes, 0x80 to 0xBF, get 0 here as well; IsWellFormed rejects them as leads.
    if (lead < 0xC0)
        return 0;
    if (lead < 0xE0)
        return 1;
    if (lead < 0xF0)
        return 2;
    if (lead < 0xF8)
        return 3;
    if (lead < 0xFC)
        return 4;
    return 5;
}

// Reads s[0] to s[trailing], so the caller must first check that the whole sequence lies inside
// the input.
bool IsWellFormed(const uint8_t* s, int trailing)
{
    uint8_t lead = s[0];
    if ((lead >= 0x80 && lead <= 0xC1) || lead >= 0xF5)
        return false;
    for (int i = 1; i <= trailing; ++i)
        if (s[i] < 0x80 || s[i] > 0xBF)
            return false;
    if (trailing >= 1)
    {
        uint8_t second = s[1];
        // After E0 or F0 a low second byte would be an overlong form, after ED a high one a
        // surrogate, after F4 a high one a value above U+10FFFF.
        if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) || (lead == 0xF0 && second < 0x90) ||
            (lead == 0xF4 && second > 0x8F))
            return false;
    }
    return true;
}
} // namespace

bool ConvertUTF8toUTF16(const char* text, int32_t length, UTF16* output, int32_t& outCount)
{
    const uint8_t* s = reinterpret_cast<const uint8_t*>(text);
    int32_t count = 0;
    int32_t i = 0;
    while (i < length)
    {
        int trailing = TrailingBytes(s[i]);
        if (i + trailing >= length)
            break; // cut by the end of the input: keep what we have
        if (!IsWellFormed(s + i, trailing))
        {
            outCount = 0;
            return false;
        }
        // The mask keeps the lead's payload bits. E2 82 AC has trailing 2 and mask 0x0F, so 0x2
        // grows to 0x82 and then to 0x20AC.
        uint32_t codePoint = trailing == 0 ? s[i] : (s[i] & (0x3F >> trailing));
        for (int k = 1; k <= trailing; ++k)
            codePoint = (codePoint << 6) | (s[i + k] & 0x3F);
        // One replacement unit, not a surrogate pair, so the output never needs more units than
        // the input has bytes.
        if (codePoint > 0xFFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            codePoint = 0xFFFD;
        output[count++] = static_cast<UTF16>(codePoint);
        i += trailing + 1;
    }
    outCount = count;
    return true;
}

bool ConvertUTF16toUTF8(const UTF16* units, int32_t count, char* output, int32_t& outByteCount)
{
    uint8_t* out = reinterpret_cast<uint8_t*>(output);
    int32_t bytes = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        uint32_t c = units[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF)
        {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; the extra increment skips
            // the low surrogate.
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        }
        if (c < 0x80)
            out[bytes++] = static_cast<uint8_t>(c);
        else if (c < 0x800)
        {
            out[bytes++] = static_cast<uint8_t>(0xC0 | (c >> 6));
            out[bytes++] = static_cast<uint8_t>(0x80 | (c & 0x3F));
        }
        else if (c < 0x10000)
        {
            out[bytes++] = static_cast<uint8_t>(0xE0 | (c >> 12));
            out[bytes++] = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
            out[bytes++] = static_cast<uint8_t>(0x80 | (c & 0x3F));
        }
        else
        {
            out[bytes++] = static_cast<uint8_t>(0xF0 | (c >> 18));
            out[bytes++] = static_cast<uint8_t>(0x80 | ((c >> 12) & 0x3F));
            out[bytes++] = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
            out[bytes++] = static_cast<uint8_t>(0x80 | (c & 0x3F));
        }
    }
    outByteCount = bytes;
    return true;
}

UTF16String::UTF16String(const char* utf8, MemLabel label) : m_Text(nullptr), m_Length(0), m_Owns(false), m_Label(label)
{
    int32_t length = utf8 != nullptr ? static_cast<int32_t>(std::strlen(utf8)) : 0;
    if (length == 0)
        return;
    m_Text = static_cast<UTF16*>(AllocateWithLabel(length * sizeof(UTF16), kDefaultMemoryAlignment, label, 0, "", 0));
    // Set before converting: malformed text leaves the length at 0, but the buffer must still be
    // freed.
    m_Owns = true;
    ConvertUTF8toUTF16(utf8, length, m_Text, m_Length);
}

// The copy owns its characters even when other only refers to its own.
UTF16String::UTF16String(const UTF16String& other, MemLabel label)
    : m_Text(nullptr), m_Length(other.m_Length), m_Owns(false), m_Label(label)
{
    if (m_Length == 0)
        return;
    m_Text = static_cast<UTF16*>(AllocateWithLabel(m_Length * sizeof(UTF16), kDefaultMemoryAlignment, label, 0, "", 0));
    std::memcpy(m_Text, other.m_Text, m_Length * sizeof(UTF16));
    m_Owns = true;
}

void UTF16String::AssignNonOwned(const UTF16* characters, int32_t length)
{
    FreeOwned();
    if (characters == nullptr || length <= 0)
        return;
    // m_Owns stays false after FreeOwned, so these characters are never freed here; they must
    // outlive their use through this string.
    m_Text = const_cast<UTF16*>(characters);
    m_Length = length;
}

void UTF16String::FreeOwned()
{
    if (m_Owns)
        FreeWithLabel(m_Text, m_Label);
    m_Text = nullptr;
    m_Length = 0;
    m_Owns = false;
}
