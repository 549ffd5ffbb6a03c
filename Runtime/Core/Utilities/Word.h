#pragma once

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Hashing/GUID.h"
#include "Runtime/Core/Hashing/Hash128.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// printf-style text through a 10,240-byte buffer; longer results are cut.
core::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
core::string FormatStringVA(const char* format, va_list args);
core::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

core::string FormatByteSize(int64_t size);

// Replaces {0} .. {9} with the texts, which end with a null pointer (at most 10).
core::string FormatWithPlaceholders(const char* format, ...) __attribute__((sentinel));

core::string IntToString(int32_t value);
core::string UnsignedIntToString(uint32_t value);
core::string Int64ToString(int64_t value);
core::string UInt64ToString(uint64_t value);
core::string DoubleToString(double value);
int StringToInt(const char* text);
// The leading decimal digits; 0 without any, for a sign, and for a number
// beyond 64 bits.
uint64_t StringToUInt64(const char* text);

int StrCmp(const char* a, const char* b);
int StrICmp(const char* a, const char* b);
int StrNICmp(const char* a, const char* b, size_t n);
bool BeginsWith(const char* text, const char* prefix);
bool BeginsWithCaseInsensitive(const char* text, const char* prefix);
bool EndsWith(const char* text, size_t length, const char* suffix, size_t suffixLength);
bool EndsWithCaseInsensitive(const char* text, size_t length, const char* suffix, size_t suffixLength);

core::string ConcatStrings(const core::string& a, const core::string& b);
core::string JoinWithSeparator(const core::string& a, const char* separator, const core::string& b);
core::string Trim(const core::string& text, const char* characters);

// Non-empty parts; with maxParts n > 1 the n-th part holds the rest of the
// text, maxParts 1 gives the whole text and 0 sets no limit.
void Split(const core::string& text, char separator, std::vector<core::string>& parts, size_t maxParts = 0);
std::vector<core::string> SplitString(const char* text, size_t length, char separator);

// 0..15 for a hex digit of either case, -1 for any other character.
int HexDigitValue(char c);
// Two hex digits per byte, either case; false (out partly written) on a non-hex digit.
bool HexStringToBytes(const char* text, size_t count, void* out);
void BytesToHexString(const void* bytes, size_t count, core::string& out);
core::string BytesToHexString(const void* bytes, size_t count);

// 32 lower-case hex digits, byte by byte.
core::string Hash128ToString(const Hash128& hash);

// Text placed in HTML or XML: & < > " and ' become their entities.
std::string EscapeMarkupText(const std::string& text);

// 16 bytes from the system's random UUID generator.
GUID CreateGUID();
// Each word as 8 lower-case hex digits, least significant digit first.
core::string GUIDToString(const GUID& guid);
uint32_t GetGUIDHashCode(const GUID& guid);

// 100-nanosecond ticks since 0001-01-01.
int64_t UnixTimeToTicks(int64_t seconds);

inline char ToLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}
