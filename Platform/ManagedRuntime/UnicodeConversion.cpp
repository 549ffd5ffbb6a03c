/*
 * Converts between UTF-8 and UTF-16, with a measuring and a converting function for each direction
 * that follow the same rules, so a buffer sized by the one fits what the other writes. Short ASCII
 * texts are finished at once; other texts have their leading ASCII blocks taken by AsciiBlocks,
 * and the rest goes through DecodeUtf8 or EncodeUtf8. Those two loops keep the output position
 * themselves and hand each piece to a sink that either drops it (measuring) or stores it
 * (converting). Ill-formed input does not fail but turns into U+FFFD, and no terminator is
 * written.
 */
#include "Platform/ManagedRuntime/UnicodeConversion.h"

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Nakri
{
namespace
{
constexpr char32_t kReplacement = 0xFFFD;

// Words of ASCII bytes (or units) have none of these bits.
constexpr uint64_t kHighBytes = 0x8080808080808080ull;
// Each 16-bit lane is 0xFF80, so U+00E9 is caught by bit 7 and U+0100 by the upper byte. All lanes
// are equal, so byte order does not matter.
constexpr uint64_t kNonAsciiUnits = 0xFF80FF80FF80FF80ull;

// The copy allows any alignment and element type. Eight bytes must be readable at p.
inline uint64_t Load8(const void* p)
{
    uint64_t word;
    std::memcpy(&word, p, sizeof(word));
    return word;
}

// ASCII runs are taken in blocks of 16 bytes (or units), four at a time
// while they last, each group tested for anything outside ASCII before it is
// widened (or narrowed) whole.
constexpr std::size_t kBlock = 16;
constexpr std::size_t kGroup = 4;

#if defined(__SSE2__)
inline __m128i LoadBlock(const void* p)
{
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}

// ORing the blocks keeps any top bit that was set in one of them, so a single movemask answers for
// the whole group.
template <std::size_t blocks> inline bool AllAscii(const unsigned char* bytes)
{
    __m128i any = _mm_setzero_si128();
    for (std::size_t b = 0; b < blocks; ++b)
        any = _mm_or_si128(any, LoadBlock(bytes + b * kBlock));
    return _mm_movemask_epi8(any) == 0;
}

// Interleaving with zero puts each byte in the low half of a unit: 0x41 becomes 0x0041. The low
// eight bytes of a block give units 0-7, the high eight give units 8-15.
template <std::size_t blocks> inline void Convert(const unsigned char* bytes, char16_t* out)
{
    const __m128i zero = _mm_setzero_si128();
    for (std::size_t b = 0; b < blocks; ++b)
    {
        const __m128i block = LoadBlock(bytes + b * kBlock);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + b * kBlock), _mm_unpacklo_epi8(block, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + b * kBlock + 8), _mm_unpackhi_epi8(block, zero));
    }
}

// Whether the OR of some units is below 0x80.
inline bool AsciiUnits(__m128i any)
{
    // The test masks and compares with zero because SSE2 compares 16-bit lanes as signed: a plain
    // "greater than 0x7F" would miss units from 0x8000 up. All 16 mask bits are set only if all
    // eight lanes were zero.
    const __m128i outside = _mm_and_si128(any, _mm_set1_epi16(int16_t(0xFF80)));
    return _mm_movemask_epi8(_mm_cmpeq_epi16(outside, _mm_setzero_si128())) == 0xFFFF;
}

template <std::size_t blocks> inline bool AllAscii(const char16_t* units)
{
    __m128i any = _mm_setzero_si128();
    // A block is 16 units, which is 32 bytes, hence two registers per block.
    for (std::size_t b = 0; b < 2 * blocks; ++b)
        any = _mm_or_si128(any, LoadBlock(units + b * 8));
    return AsciiUnits(any);
}

template <std::size_t blocks> inline void Convert(const char16_t* units, char* out)
{
    for (std::size_t b = 0; b < blocks; ++b)
    {
        const __m128i low = LoadBlock(units + b * kBlock);
        const __m128i high = LoadBlock(units + b * kBlock + 8);
        // Packing saturates instead of truncating, so the result is right only for units already
        // known to be ASCII.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + b * kBlock), _mm_packus_epi16(low, high));
    }
}
#else
template <std::size_t blocks> inline bool AllAscii(const unsigned char* bytes)
{
    uint64_t any = 0;
    for (std::size_t k = 0; k < blocks * kBlock; k += 8)
        any |= Load8(bytes + k);
    return (any & kHighBytes) == 0;
}

template <std::size_t blocks> inline void Convert(const unsigned char* bytes, char16_t* out)
{
    for (std::size_t k = 0; k < blocks * kBlock; ++k)
        out[k] = bytes[k];
}

template <std::size_t blocks> inline bool AllAscii(const char16_t* units)
{
    uint64_t any = 0;
    // Four units fill one 8-byte word, so the index moves by 4 here and by 8 in the byte version.
    for (std::size_t k = 0; k < blocks * kBlock; k += 4)
        any |= Load8(units + k);
    return (any & kNonAsciiUnits) == 0;
}

template <std::size_t blocks> inline void Convert(const char16_t* units, char* out)
{
    for (std::size_t k = 0; k < blocks * kBlock; ++k)
        out[k] = char(units[k]);
}
#endif

// A text of up to one block is tested whole (with overlapping words) and,
// when it is all ASCII, converted whole: short texts pay nothing of the
// general loops' set-up.
constexpr std::size_t kShort = kBlock;

inline bool ShortAscii(const unsigned char* bytes, std::size_t count)
{
    // Two words cover 8 to 16 bytes by overlapping: for 11 bytes they are bytes 0-7 and 3-10.
    // Beyond 16 bytes the middle would go untested, so the caller's kShort limit matters.
    if (count >= 8)
        return ((Load8(bytes) | Load8(bytes + count - 8)) & kHighBytes) == 0;
    unsigned char any = 0;
    for (std::size_t k = 0; k < count; ++k)
        any |= bytes[k];
    return any < 0x80;
}

inline bool ShortAscii(const char16_t* units, std::size_t count)
{
    if (count < 4)
    {
        // An empty text leaves this at 0 and counts as ASCII.
        char16_t any = 0;
        for (std::size_t k = 0; k < count; ++k)
            any |= units[k];
        return any < 0x80;
    }
    // The last word is loaded first to cover what the whole words leave over: for 10 units it
    // holds units 6-9, and the loop adds 0-3 and 4-7.
    uint64_t any = Load8(units + count - 4);
    for (std::size_t k = 0; k + 4 <= count; k += 4)
        any |= Load8(units + k);
    return (any & kNonAsciiUnits) == 0;
}

inline void ConvertShort(const unsigned char* bytes, std::size_t count, char16_t* out)
{
#if defined(__SSE2__)
    // The same overlap as in the test: for 11 bytes, units 0-7 are written and then 3-10. Units
    // 3-7 are written twice with equal values, and nothing past count is touched.
    if (count >= 8)
    {
        const __m128i zero = _mm_setzero_si128();
        const __m128i head = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes));
        const __m128i tail = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes + count - 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(head, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + count - 8), _mm_unpacklo_epi8(tail, zero));
        return;
    }
#endif
    for (std::size_t k = 0; k < count; ++k)
        out[k] = bytes[k];
}

inline void ConvertShort(const char16_t* units, std::size_t count, char* out)
{
#if defined(__SSE2__)
    if (count >= 8)
    {
        const __m128i head = LoadBlock(units);
        const __m128i tail = LoadBlock(units + count - 8);
        // Packing the register with itself only fills the upper half; the low eight bytes are what
        // is stored.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(head, head));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + count - 8), _mm_packus_epi16(tail, tail));
        return;
    }
#endif
    for (std::size_t k = 0; k < count; ++k)
        out[k] = char(units[k]);
}

// Converts the ASCII group at text, or answers false.
template <std::size_t blocks, class In, class Out> inline bool ConvertAscii(const In* text, Out* out)
{
    if (!AllAscii<blocks>(text))
        return false;
    // A null out asks for the test alone, which is how the measuring functions use it.
    if (out != nullptr)
        Convert<blocks>(text, out);
    return true;
}

#if defined(__SSE2__)
// Narrows as it tests, so that each unit is loaded once. The output holds at
// least a byte per unit, so a group that turns out not to be ASCII has only
// been written where the general path writes it again.
template <std::size_t blocks> inline bool ConvertAscii(const char16_t* units, char* out)
{
    // Being the more specialised overload, this one is chosen for units to bytes; the generic one
    // above serves bytes to units.
    if (out == nullptr)
        return AllAscii<blocks>(units);
    __m128i any = _mm_setzero_si128();
    for (std::size_t b = 0; b < blocks; ++b)
    {
        const __m128i low = LoadBlock(units + b * kBlock);
        const __m128i high = LoadBlock(units + b * kBlock + 8);
        any = _mm_or_si128(any, _mm_or_si128(low, high));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + b * kBlock), _mm_packus_epi16(low, high));
    }
    return AsciiUnits(any);
}
#endif

// How many leading bytes (or units) are in whole ASCII blocks; with out,
// they are converted there as well.
template <class In, class Out> std::size_t AsciiBlocks(const In* text, std::size_t count, Out* out)
{
    // 150 ASCII bytes go as two groups of 64 and one block of 16, leaving 6 to the caller. With a
    // non-ASCII byte at index 40 the group fails, two single blocks pass, and the answer is 32.
    std::size_t i = 0;
    while (i + kGroup * kBlock <= count && ConvertAscii<kGroup>(text + i, out != nullptr ? out + i : nullptr))
        i += kGroup * kBlock;
    while (i + kBlock <= count && ConvertAscii<1>(text + i, out != nullptr ? out + i : nullptr))
        i += kBlock;
    return i;
}

// Decodes one code point starting at bytes[i] (not ASCII, i < count), with
// the ranges of the well-formed sequences; advances i past what it used.
char32_t DecodeSequence(const unsigned char* bytes, std::size_t count, std::size_t& i)
{
    // The lead is consumed whatever follows, so each call advances and the caller's loop ends even
    // on garbage.
    const unsigned char lead = bytes[i++];
    std::size_t continuations;
    // Only the second byte has a range that depends on the lead; later ones take 80-BF.
    unsigned char secondLow = 0x80;
    unsigned char secondHigh = 0xBF;
    char32_t codePoint;
    // C0 and C1 are left out because they could only spell code points below 0x80, which have a
    // one-byte form.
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
        // A sequence cut off by the end of the text gives one U+FFFD for all its bytes: E2 82 at
        // the end is one replacement, not two.
        if (i >= count)
            return kReplacement;
        const unsigned char next = bytes[i];
        const unsigned char low = k == 0 ? secondLow : 0x80;
        const unsigned char high = k == 0 ? secondHigh : 0xBF;
        // i still points at the offending byte, so E2 41 gives U+FFFD and then "A". ED A0 80, an
        // encoded surrogate, gives three replacements, since A0 and 80 are then each read as a
        // lead.
        if (next < low || next > high)
            return kReplacement; // the byte that broke the sequence starts the next one
        // Each continuation adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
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
        // Rechecked after each code point, so the fast path resumes as soon as eight ASCII bytes
        // follow. ASCII bytes in a mixed word are taken singly below.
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
            // Above U+FFFF a surrogate pair is needed: for U+1F600 the offset is 0xF600, its upper
            // ten bits 0x3D give D83D and its lower ten bits 0x200 give DE00.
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

// The methods are empty because DecodeUtf8 does the counting; measuring and writing therefore
// share one count.
struct CountUnits
{
    void Ascii8(const unsigned char*, std::size_t) {}
    void Unit(char16_t, std::size_t) {}
};

struct WriteUnits
{
    // Positions given to the sink start at 0 for the part being decoded, so out must already point
    // past the units written before it.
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
            // The bound is tested before units[i] is read, and the low surrogate is consumed only
            // when it completes a pair. D83D DE00 gives 0x10000 + (0xF400 | 0x200) = U+1F600; D83D
            // 0041 gives U+FFFD, and "A" is read next on its own.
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
            // U+20AC becomes E2 82 AC. A lone surrogate also ends here, as EF BF BD, so one unit
            // can take three bytes.
            sink.Byte(char(0xE0 | (codePoint >> 12)), bytes++);
            sink.Byte(char(0x80 | ((codePoint >> 6) & 0x3F)), bytes++);
            sink.Byte(char(0x80 | (codePoint & 0x3F)), bytes++);
        }
        else
        {
            // Only surrogate pairs reach this: U+1F600 becomes F0 9F 98 80, four bytes for two
            // units.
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

// The general paths, kept out of line so that the short ASCII one needs no
// frame.
__attribute__((noinline)) std::size_t Utf16LengthOfAnyUtf8(const unsigned char* bytes, std::size_t count)
{
    // The null pointer's type selects the direction of conversion, and its value turns the
    // conversion off.
    const std::size_t ascii = AsciiBlocks(bytes, count, static_cast<char16_t*>(nullptr));
    return ascii + DecodeUtf8(reinterpret_cast<const char*>(bytes) + ascii, count - ascii, CountUnits{});
}

__attribute__((noinline)) std::size_t ConvertAnyUtf8ToUtf16(const unsigned char* bytes, std::size_t count,
                                                            char16_t* out)
{
    const std::size_t ascii = AsciiBlocks(bytes, count, out);
    // The sink starts at out + ascii, and the ASCII prefix is added to the result because
    // DecodeUtf8 counts only its own units.
    return ascii + DecodeUtf8(reinterpret_cast<const char*>(bytes) + ascii, count - ascii, WriteUnits{out + ascii});
}

__attribute__((noinline)) std::size_t Utf8LengthOfAnyUtf16(const char16_t* units, std::size_t count)
{
    const std::size_t ascii = AsciiBlocks(units, count, static_cast<char*>(nullptr));
    return ascii + EncodeUtf8(units + ascii, count - ascii, CountBytes{});
}

__attribute__((noinline)) std::size_t ConvertAnyUtf16ToUtf8(const char16_t* units, std::size_t count, char* out)
{
    const std::size_t ascii = AsciiBlocks(units, count, out);
    return ascii + EncodeUtf8(units + ascii, count - ascii, WriteBytes{out + ascii});
}
} // namespace

std::size_t Utf16LengthOfUtf8(const char* bytes, std::size_t count)
{
    const unsigned char* text = reinterpret_cast<const unsigned char*>(bytes);
    // In ASCII each byte is one unit, so the count is already the answer.
    if (count <= kShort && ShortAscii(text, count))
        return count;
    return Utf16LengthOfAnyUtf8(text, count);
}

std::size_t ConvertUtf8ToUtf16(const char* bytes, std::size_t count, char16_t* out)
{
    const unsigned char* text = reinterpret_cast<const unsigned char*>(bytes);
    // A count of 0 takes this path and touches neither buffer.
    if (count <= kShort && ShortAscii(text, count))
    {
        ConvertShort(text, count, out);
        return count;
    }
    return ConvertAnyUtf8ToUtf16(text, count, out);
}

std::size_t Utf8LengthOfUtf16(const char16_t* units, std::size_t count)
{
    if (count <= kShort && ShortAscii(units, count))
        return count;
    return Utf8LengthOfAnyUtf16(units, count);
}

std::size_t ConvertUtf16ToUtf8(const char16_t* units, std::size_t count, char* out)
{
    if (count <= kShort && ShortAscii(units, count))
    {
        ConvertShort(units, count, out);
        return count;
    }
    return ConvertAnyUtf16ToUtf8(units, count, out);
}

std::string WellFormedUtf8(const char* bytes, std::size_t count)
{
    // The round trip through UTF-16 does the repair: well-formed text comes back unchanged, and
    // broken parts come back as U+FFFD. The result can be longer than the input: 61 FF 62 becomes
    // 61 EF BF BD 62.
    std::vector<char16_t> units(Utf16LengthOfUtf8(bytes, count));
    ConvertUtf8ToUtf16(bytes, count, units.data());
    std::string result(Utf8LengthOfUtf16(units.data(), units.size()), '\0');
    ConvertUtf16ToUtf8(units.data(), units.size(), result.data());
    return result;
}
} // namespace Nakri
