#pragma once

#include <cstddef>
#include <string>

// UTF-8 and UTF-16 conversion for managed strings. Input is never read past
// the given count. Each ill-formed UTF-8 sequence (its maximal subpart: a
// bad lead byte, or a lead and the continuation bytes that fit it before the
// sequence breaks) becomes one U+FFFD; so does each lone UTF-16 surrogate.
namespace Nakri
{
// UTF-16 units that the bytes convert to.
std::size_t Utf16LengthOfUtf8(const char* bytes, std::size_t count);
// Writes Utf16LengthOfUtf8(bytes, count) units to out and returns that count.
std::size_t ConvertUtf8ToUtf16(const char* bytes, std::size_t count, char16_t* out);

// UTF-8 bytes that the units convert to (at most 3 per unit).
std::size_t Utf8LengthOfUtf16(const char16_t* units, std::size_t count);
// Writes Utf8LengthOfUtf16(units, count) bytes to out and returns that count.
std::size_t ConvertUtf16ToUtf8(const char16_t* units, std::size_t count, char* out);

// The bytes as well-formed UTF-8: each ill-formed sequence becomes U+FFFD.
std::string WellFormedUtf8(const char* bytes, std::size_t count);
} // namespace Nakri
