/*
 * Collects the text helpers of the runtime: formatting, number conversion, comparison, splitting,
 * hex and GUID text, and markup escaping. The number-to-text functions and FormatByteSize go
 * through FormatString, which shares one bounded buffer routine with Format. Placeholder
 * formatting has its own two-pass expander and no such length limit. The functions keep no state
 * between calls.
 */
#include "Runtime/Core/Utilities/Word.h"

#include "Runtime/Services/Logging/LogAssert.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/random.h>

core::string FormatStringVA(const char* format, va_list args)
{
    char buffer[10240];
    int written = std::vsnprintf(buffer, sizeof(buffer), format, args);
    if (written < 0)
        return core::string();
    // vsnprintf returns the length the whole text would have had, not what fitted. A result of
    // 12000 is therefore cut to the 10239 characters that the buffer holds before its terminator.
    size_t length = static_cast<size_t>(written) < sizeof(buffer) ? static_cast<size_t>(written) : sizeof(buffer) - 1;
    return core::string(buffer, length);
}

core::string FormatString(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    core::string result = FormatStringVA(format, args);
    va_end(args);
    return result;
}

core::string Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    core::string result = FormatStringVA(format, args);
    va_end(args);
    return result;
}

core::string FormatByteSize(int64_t size)
{
    if (size < 0)
        return core::string("Unknown");
    // Each unit takes over at half of its size: 511 gives "511 B", while 512 gives "0.5 KB".
    if (size <= 511)
        return FormatString("%lld B", static_cast<long long>(size));
    if (size <= 524287)
        return FormatString("%01.1f KB", static_cast<double>(size) / 1024.0);
    // The integer division drops the odd bytes before the value becomes a double; 524288 gives 512
    // / 1024, shown as "0.5 MB".
    if (size <= 536870911)
        return FormatString("%01.1f MB", static_cast<double>(size / 1024) / 1024.0);
    return FormatString("%01.2f GB", static_cast<double>(size / 1048576) / 1024.0);
}

namespace
{
// Walks the format once; with out null it only measures.
size_t ExpandPlaceholders(const char* format, const char* const* texts, int count, char* out)
{
    size_t length = 0;
    auto put = [&](const char* text, size_t n)
    {
        // The measuring pass advances length without copying. Both passes must take the same path
        // through the format, because the buffer of the second is sized by the first.
        if (out != nullptr)
            std::memcpy(out + length, text, n);
        length += n;
    };
    const char* p = format;
    while (*p != '\0')
    {
        // Doubled braces are tested before placeholders, so "{{0}}" comes out as the literal text
        // {0}.
        if (p[0] == '{' && p[1] == '{')
        {
            put("{", 1);
            p += 2;
            continue;
        }
        if (p[0] == '}' && p[1] == '}')
        {
            put("}", 1);
            p += 2;
            continue;
        }
        if (p[0] != '{')
        {
            put(p, 1);
            ++p;
            continue;
        }
        // The placeholder reaches to the next closing brace, and the character after the opening
        // brace selects the text. If that is no digit, the placeholder is dropped from the output.
        const char* close = std::strchr(p, '}');
        if (close == nullptr)
            break; // an unclosed brace ends the output
        char digit = p[1];
        if (digit >= '0' && digit <= '9')
        {
            int index = digit - '0';
            // An index without a text keeps its placeholder: with two texts, {3} is written as
            // {3}.
            if (index < count)
                put(texts[index], std::strlen(texts[index]));
            else
                put(p, static_cast<size_t>(close - p) + 1);
        }
        p = close + 1;
    }
    return length;
}
} // namespace

core::string FormatWithPlaceholders(const char* format, ...)
{
    const char* texts[10];
    int count = 0;
    va_list args;
    va_start(args, format);
    // Reading must stop at the null pointer, since va_arg cannot tell how many arguments were
    // passed.
    while (count < 10)
    {
        const char* text = va_arg(args, const char*);
        if (text == nullptr)
            break;
        texts[count++] = text;
    }
    va_end(args);
    // Without texts the format is returned as it is, so doubled braces stay doubled here.
    if (count == 0)
        return core::string(format);

    size_t length = ExpandPlaceholders(format, texts, count, nullptr);
    char stackBuffer[2000];
    char* buffer = stackBuffer;
    // A text of up to 1999 bytes uses the stack buffer. The heap buffer of a longer one is freed
    // only after the result has been built from it.
    if (length >= sizeof(stackBuffer))
        buffer = static_cast<char*>(CORVA_MALLOC(kMemTempAlloc, length + 1));
    ExpandPlaceholders(format, texts, count, buffer);
    core::string result(buffer, length);
    if (buffer != stackBuffer)
        CORVA_FREE(kMemTempAlloc, buffer);
    return result;
}

core::string IntToString(int32_t value)
{
    return FormatString("%i", value);
}

core::string UnsignedIntToString(uint32_t value)
{
    return FormatString("%u", value);
}

core::string Int64ToString(int64_t value)
{
    return FormatString("%lli", static_cast<long long>(value));
}

core::string UInt64ToString(uint64_t value)
{
    return FormatString("%llu", static_cast<unsigned long long>(value));
}

core::string DoubleToString(double value)
{
    // Six decimals are written whatever the value: 0.1 becomes "0.100000".
    return FormatString("%f", value);
}

int StringToInt(const char* text)
{
    return static_cast<int>(std::atol(text));
}

uint64_t StringToUInt64(const char* text)
{
    // Digits only: strtoull would wrap "-1" to the largest value and clamp
    // an overlong number to it, both read back as real stored values.
    uint64_t value = 0;
    for (const char* c = text; *c >= '0' && *c <= '9'; ++c)
    {
        const uint64_t digit = static_cast<uint64_t>(*c - '0');
        // Tests for overflow before multiplying, as the product itself could wrap. With
        // 1844674407370955161 read so far, a next digit 5 still fits and gives the largest value,
        // while 6 returns 0.
        if (value > (UINT64_MAX - digit) / 10)
            return 0;
        value = value * 10 + digit;
    }
    return value;
}

int StrCmp(const char* a, const char* b)
{
    // Compared as unsigned bytes, so that characters above 127 sort after ASCII even where char is
    // signed.
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
    while (*x != 0 && *x == *y)
        ++x, ++y;
    return static_cast<int>(*x) - static_cast<int>(*y);
}

int StrNICmp(const char* a, const char* b, size_t n)
{
    for (size_t i = 0; i < n; ++i)
    {
        unsigned char x = static_cast<unsigned char>(ToLower(a[i]));
        unsigned char y = static_cast<unsigned char>(ToLower(b[i]));
        // Equal characters that are both zero end the comparison, so n may be larger than the
        // texts.
        if (x != y || x == 0)
            return static_cast<int>(x) - static_cast<int>(y);
    }
    return 0;
}

int StrICmp(const char* a, const char* b)
{
    // The largest possible count leaves a difference or the terminator as the stop.
    return StrNICmp(a, b, static_cast<size_t>(-1));
}

bool BeginsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool BeginsWithCaseInsensitive(const char* text, const char* prefix)
{
    return StrNICmp(text, prefix, std::strlen(prefix)) == 0;
}

bool EndsWith(const char* text, size_t length, const char* suffix, size_t suffixLength)
{
    // Must come before the subtraction below: the lengths are unsigned, and a longer suffix would
    // wrap to a huge offset.
    if (suffixLength > length)
        return false;
    return std::memcmp(text + length - suffixLength, suffix, suffixLength) == 0;
}

bool EndsWithCaseInsensitive(const char* text, size_t length, const char* suffix, size_t suffixLength)
{
    if (suffixLength > length)
        return false;
    const char* tail = text + length - suffixLength;
    for (size_t i = 0; i < suffixLength; ++i)
        if (ToLower(tail[i]) != ToLower(suffix[i]))
            return false;
    return true;
}

core::string ConcatStrings(const core::string& a, const core::string& b)
{
    return a + b;
}

core::string JoinWithSeparator(const core::string& a, const char* separator, const core::string& b)
{
    size_t separatorLength = std::strlen(separator);
    // The separator goes in only between two non-empty texts; joining "a" with an empty text gives
    // plain "a".
    bool both = !a.empty() && !b.empty();
    core::string result;
    result.reserve(a.size() + b.size() + (both ? separatorLength : 0));
    result.append(a);
    if (both)
        result.append(separator, separatorLength);
    result.append(b);
    return result;
}

core::string Trim(const core::string& text, const char* characters)
{
    // A text made up wholly of the given characters, or an empty one, has no first position and
    // yields an empty string with the label of the input. For "  ab " and a space, first is 2 and
    // last is 3, so two characters are kept.
    size_t first = text.find_first_not_of(characters);
    if (first == core::string::npos)
        return core::string(text.get_memory_label());
    size_t last = text.find_last_not_of(characters);
    return text.substr(first, last - first + 1);
}

void Split(const core::string& text, char separator, std::vector<core::string>& parts, size_t maxParts)
{
    if (maxParts == 1)
    {
        parts.push_back(text);
        return;
    }
    const char* p = text.c_str();
    const char* end = p + text.size();
    while (p < end)
    {
        // Skipping whole runs of separators is what keeps empty parts out: ",,a,,b," gives "a" and
        // "b".
        while (p < end && *p == separator)
            ++p;
        if (p == end)
            break;
        // The count includes what parts held on entry, since Split appends and does not clear.
        // Starting empty with a limit of 2, "a,b,c" gives "a" and "b,c".
        if (maxParts > 1 && parts.size() + 1 == maxParts)
        {
            parts.push_back(core::string(p, static_cast<size_t>(end - p)));
            break;
        }
        const char* partEnd = p;
        while (partEnd < end && *partEnd != separator)
            ++partEnd;
        parts.push_back(core::string(p, static_cast<size_t>(partEnd - p)));
        p = partEnd;
    }
}

std::vector<core::string> SplitString(const char* text, size_t length, char separator)
{
    std::vector<core::string> parts;
    Split(core::string(text, length), separator, parts);
    return parts;
}

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool HexStringToBytes(const char* text, size_t count, void* out)
{
    uint8_t* bytes = static_cast<uint8_t*>(out);
    for (size_t i = 0; i < count; ++i)
    {
        // The high digit is checked before the low one is read, so a terminated text that is too
        // short stops at its terminator.
        int high = HexDigitValue(text[2 * i]);
        if (high < 0)
            return false;
        int low = HexDigitValue(text[2 * i + 1]);
        if (low < 0)
            return false;
        bytes[i] = static_cast<uint8_t>(high * 16 + low);
    }
    return true;
}

namespace
{
const char kHexDigits[] = "0123456789abcdef";
}

void BytesToHexString(const void* bytes, size_t count, core::string& out)
{
    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    out.resize(count * 2);
    char* digits = out.mutable_data();
    for (size_t i = 0; i < count; ++i)
    {
        // High half first, the order that HexStringToBytes reads: 0xA7 becomes "a7".
        digits[2 * i] = kHexDigits[in[i] >> 4];
        digits[2 * i + 1] = kHexDigits[in[i] & 15];
    }
}

core::string BytesToHexString(const void* bytes, size_t count)
{
    core::string result;
    BytesToHexString(bytes, count, result);
    return result;
}

int64_t UnixTimeToTicks(int64_t seconds)
{
    // A second has ten million ticks, and the constant is the tick count at 1970-01-01, so 0
    // seconds gives the constant itself.
    return seconds * 10000000LL + 621355968000000000LL;
}

GUID CreateGUID()
{
    uint8_t bytes[16];
    size_t filled = 0;
    while (filled < sizeof(bytes))
    {
        // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
        // goes on from what is filled.
        ssize_t n = getrandom(bytes + filled, sizeof(bytes) - filled, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            LogReport(kLogModeError, "CreateGUID: the system's random source failed");
            return GUID();
        }
        filled += static_cast<size_t>(n);
    }
    // A version-4 UUID, as the system's generator makes them.
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);
    // The top two bits become 10, the UUID variant, and the low six stay random: 0xFF becomes
    // 0xBF.
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
    GUID guid;
    std::memcpy(guid.data, bytes, sizeof(bytes));
    return guid;
}

core::string GUIDToString(const GUID& guid)
{
    core::string result;
    result.resize(32);
    char* out = result.mutable_data();
    // The shift starts at the lowest four bits, so the word 0x12345678 is written as "87654321".
    for (int word = 0; word < 4; ++word)
        for (int digit = 0; digit < 8; ++digit)
            out[word * 8 + digit] = kHexDigits[(guid.data[word] >> (4 * digit)) & 15];
    return result;
}

uint32_t GetGUIDHashCode(const GUID& guid)
{
    return guid.data[0] ^ guid.data[1] ^ guid.data[2] ^ guid.data[3];
}

core::string Hash128ToString(const Hash128& hash)
{
    uint8_t bytes[16];
    // Works on the bytes as they lie in memory, so the digit order differs from that of
    // GUIDToString.
    std::memcpy(bytes, hash.u64, sizeof(bytes));
    return BytesToHexString(bytes, sizeof(bytes));
}

std::string EscapeMarkupText(const std::string& text)
{
    std::string escaped;
    escaped.reserve(text.size());
    // Each input character is looked at once, so the ampersand of an inserted entity is not
    // escaped again. Text that already holds entities has their ampersands escaped a second time.
    for (char c : text)
    {
        switch (c)
        {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&#39;";
            break;
        default:
            escaped += c;
            break;
        }
    }
    return escaped;
}
