/*
 * Builds immutable strings from text that has passed a check: ASCII when the caller gives a
 * length, well-formed UTF-8 when the text ends in a NUL. The public factories validate first and
 * answer nil on bad input, so Make copies accepted bytes only. The copy belongs to the string and
 * goes with it, so the caller's buffer may be reused once a factory returns.
 */
#include "Platform/Metal/NSString.h"

#include <cstring>

namespace metal
{
METAL_DEFINE_CLASS(NSString, NSObject, false, nullptr)

namespace
{
// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsUTF8(const unsigned char* text, size_t length)
{
    size_t i = 0;
    while (i < length)
    {
        const unsigned char lead = text[i];
        size_t count;
        uint32_t minimum;
        uint32_t code;
        if (lead < 0x80)
        {
            ++i;
            continue;
        }
        if ((lead & 0xE0) == 0xC0)
            count = 1, minimum = 0x80, code = lead & 0x1F;
        else if ((lead & 0xF0) == 0xE0)
            count = 2, minimum = 0x800, code = lead & 0x0F;
        else if ((lead & 0xF8) == 0xF0)
            count = 3, minimum = 0x10000, code = lead & 0x07;
        else
            return false;
        // A sequence takes count + 1 bytes: with two bytes left and count 2 it is cut short, and
        // the check keeps the loop below inside the text.
        if (length - i <= count)
            return false;
        for (size_t k = 1; k <= count; ++k)
        {
            if ((text[i + k] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (text[i + k] & 0x3F);
        }
        // C0 80 decodes to 0, under its minimum of 0x80, and ED A0 80 to 0xD800, a surrogate: both
        // are refused.
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += count + 1;
    }
    return true;
}
} // namespace

StrongRef<NSString> NSString::Make(const char* bytes, size_t length)
{
    StrongRef<NSString> string = StrongRef<NSString>::Adopt(detail::NewObject<NSString>());
    // The extra byte holds the NUL, so even an empty string has a buffer.
    string->m_Text = static_cast<char*>(CORVA_MALLOC(kMemGfxDevice, length + 1));
    if (length > 0)
        std::memcpy(string->m_Text, bytes, length);
    string->m_Text[length] = '\0';
    string->m_Length = length;
    return string;
}

NSString::~NSString()
{
    CORVA_FREE(kMemGfxDevice, m_Text);
}

StrongRef<NSString> NSString::allocInitWithBytes(const void* bytes, NSUInteger length, NSStringEncoding encoding)
{
    if (encoding != NSASCIIStringEncoding || (bytes == nullptr && length > 0))
        return nullptr;
    const unsigned char* text = static_cast<const unsigned char*>(bytes);
    for (NSUInteger i = 0; i < length; ++i)
        if (text[i] > 0x7F)
            return nullptr;
    return Make(static_cast<const char*>(bytes), size_t(length));
}

StrongRef<NSString> NSString::allocInitWithUTF8String(const char* text)
{
    if (text == nullptr)
        return nullptr;
    const size_t length = std::strlen(text);
    if (!IsUTF8(reinterpret_cast<const unsigned char*>(text), length))
        return nullptr;
    return Make(text, length);
}

NSString* NSString::stringWithUTF8String(const char* text)
{
    return Autorelease(allocInitWithUTF8String(text).Detach());
}

bool NSString::isEqualToString(const NSString* other) const
{
    // Equal lengths come first, so memcmp stays inside both buffers.
    return other != nullptr && other->m_Length == m_Length && std::memcmp(other->m_Text, m_Text, m_Length) == 0;
}
} // namespace metal
