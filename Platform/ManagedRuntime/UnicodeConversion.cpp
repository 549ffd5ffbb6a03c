#include "Platform/ManagedRuntime/UnicodeConversion.h"

#include <cstdint>
#include <cstring>

namespace Nakri
{
namespace
{
constexpr char32_t kReplacement = 0xFFFD;

// Eight bytes (or four units) at a time while the text is ASCII.
constexpr uint64_t kHighBytes = 0x8080808080808080ull;
constexpr uint64_t kNonAsciiUnits = 0xFF80FF80FF80FF80ull;

inline uint64_t Load8(const void* p)
{
    uint64_t word;
    std::memcpy(&word, p, sizeof(word));
    return word;
}

// Decodes one code point starting at bytes[i] (not ASCII, i < count), with
// the ranges of the well-formed sequences; advances i past what it used.
char32_t DecodeSequence(const unsigned char* bytes, std::size_t count, std::size_t& i)
{
    const unsigned char lead = bytes[i++];
    std::size_t continuations;
    unsigned char secondLow = 0x80;
    unsigned char secondHigh = 0xBF;
    char32_t codePoint;
    if (lead >= 0xC2 && lead <= 0xDF)
    {
        continuations = 1;
        codePoint = lead & 0x1F;
    }
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        continuations = 2;
        codePoint = lead & 0x0F;
        if (lead == 0xE0)
            secondLow = 0xA0; // no overlong forms
        else if (lead == 0xED)
            secondHigh = 0x9F; // no surrogates
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        continuations = 3;
        codePoint = lead & 0x07;
        if (lead == 0xF0)
            secondLow = 0x90; // no overlong forms
        else if (lead == 0xF4)
            secondHigh = 0x8F; // nothing above U+10FFFF
    }
    else
    {
        return kReplacement; // a continuation byte, C0, C1 or F5-FF
    }

    for (std::size_t k = 0; k < continuations; ++k)
    {
        if (i >= count)
            return kReplacement;
        const unsigned char next = bytes[i];
        const unsigned char low = k == 0 ? secondLow : 0x80;
        const unsigned char high = k == 0 ? secondHigh : 0xBF;
        if (next < low || next > high)
            return kReplacement; // the byte that broke the sequence starts the next one
        codePoint = (codePoint << 6) | (next & 0x3F);
        ++i;
    }
    return codePoint;
}

template <class Sink> std::size_t DecodeUtf8(const char* text, std::size_t count, Sink sink)
{
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    std::size_t i = 0;
    std::size_t units = 0;
    while (i < count)
    {
        while (i + 8 <= count && (Load8(bytes + i) & kHighBytes) == 0)
        {
            sink.Ascii8(bytes + i, units);
            i += 8;
            units += 8;
        }
        if (i >= count)
            break;
        if (bytes[i] < 0x80)
        {
            sink.Unit(bytes[i++], units++);
            continue;
        }
        const char32_t codePoint = DecodeSequence(bytes, count, i);
        if (codePoint >= 0x10000)
        {
            sink.Unit(char16_t(0xD800 + ((codePoint - 0x10000) >> 10)), units++);
            sink.Unit(char16_t(0xDC00 + ((codePoint - 0x10000) & 0x3FF)), units++);
        }
        else
        {
            sink.Unit(char16_t(codePoint), units++);
        }
    }
    return units;
}

struct CountUnits
{
    void Ascii8(const unsigned char*, std::size_t) {}
    void Unit(char16_t, std::size_t) {}
};

struct WriteUnits
{
    char16_t* out;
    void Ascii8(const unsigned char* bytes, std::size_t at)
    {
        for (std::size_t k = 0; k < 8; ++k)
            out[at + k] = bytes[k];
    }
    void Unit(char16_t unit, std::size_t at) { out[at] = unit; }
};

template <class Sink> std::size_t EncodeUtf8(const char16_t* units, std::size_t count, Sink sink)
{
    std::size_t i = 0;
    std::size_t bytes = 0;
    while (i < count)
    {
        while (i + 4 <= count && (Load8(units + i) & kNonAsciiUnits) == 0)
        {
            sink.Ascii4(units + i, bytes);
            i += 4;
            bytes += 4;
        }
        if (i >= count)
            break;
        const char16_t unit = units[i++];
        char32_t codePoint = unit;
        if (unit >= 0xD800 && unit <= 0xDFFF)
        {
            if (unit <= 0xDBFF && i < count && units[i] >= 0xDC00 && units[i] <= 0xDFFF)
                codePoint = 0x10000 + ((char32_t(unit - 0xD800) << 10) | char32_t(units[i++] - 0xDC00));
            else
                codePoint = kReplacement;
        }
        if (codePoint < 0x80)
        {
            sink.Byte(char(codePoint), bytes++);
        }
        else if (codePoint < 0x800)
        {
            sink.Byte(char(0xC0 | (codePoint >> 6)), bytes++);
            sink.Byte(char(0x80 | (codePoint & 0x3F)), bytes++);
        }
        else if (codePoint < 0x10000)
        {
            sink.Byte(char(0xE0 | (codePoint >> 12)), bytes++);
            sink.Byte(char(0x80 | ((codePoint >> 6) & 0x3F)), bytes++);
            sink.Byte(char(0x80 | (codePoint & 0x3F)), bytes++);
        }
        else
        {
            sink.Byte(char(0xF0 | (codePoint >> 18)), bytes++);
            sink.Byte(char(0x80 | ((codePoint >> 12) & 0x3F)), bytes++);
            sink.Byte(char(0x80 | ((codePoint >> 6) & 0x3F)), bytes++);
            sink.Byte(char(0x80 | (codePoint & 0x3F)), bytes++);
        }
    }
    return bytes;
}

struct CountBytes
{
    void Ascii4(const char16_t*, std::size_t) {}
    void Byte(char, std::size_t) {}
};

struct WriteBytes
{
    char* out;
    void Ascii4(const char16_t* units, std::size_t at)
    {
        for (std::size_t k = 0; k < 4; ++k)
            out[at + k] = char(units[k]);
    }
    void Byte(char byte, std::size_t at) { out[at] = byte; }
};
} // namespace

std::size_t Utf16LengthOfUtf8(const char* bytes, std::size_t count)
{
    return DecodeUtf8(bytes, count, CountUnits{});
}

std::size_t ConvertUtf8ToUtf16(const char* bytes, std::size_t count, char16_t* out)
{
    return DecodeUtf8(bytes, count, WriteUnits{out});
}

std::size_t Utf8LengthOfUtf16(const char16_t* units, std::size_t count)
{
    return EncodeUtf8(units, count, CountBytes{});
}

std::size_t ConvertUtf16ToUtf8(const char16_t* units, std::size_t count, char* out)
{
    return EncodeUtf8(units, count, WriteBytes{out});
}
} // namespace Nakri
