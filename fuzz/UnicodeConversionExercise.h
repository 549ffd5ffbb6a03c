#pragma once

#include "Platform/ManagedRuntime/UnicodeConversion.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

// Converts outside bytes as the managed runtime does: as UTF-8 to UTF-16 and
// back, and as UTF-16 units to UTF-8 and back. Every count must match what
// was written, nothing may be written past it, and what comes out must be
// well-formed: converting it again changes nothing.
inline void ExerciseUnicodeConversion(const uint8_t* data, size_t size)
{
    auto check = [](bool holds)
    {
        if (!holds)
            std::abort();
    };
    constexpr char16_t kGuardUnit = 0xABCD;
    constexpr char kGuardByte = '\x5A';

    // The input as UTF-8, in a block of exactly its size.
    std::vector<char> bytes(data, data + size);
    const size_t units = Nakri::Utf16LengthOfUtf8(bytes.data(), size);
    check(units <= size);
    std::vector<char16_t> utf16(units + 1, kGuardUnit);
    check(Nakri::ConvertUtf8ToUtf16(bytes.data(), size, utf16.data()) == units);
    check(utf16[units] == kGuardUnit);

    const size_t encoded = Nakri::Utf8LengthOfUtf16(utf16.data(), units);
    check(encoded <= 3 * units);
    std::vector<char> utf8(encoded + 1, kGuardByte);
    check(Nakri::ConvertUtf16ToUtf8(utf16.data(), units, utf8.data()) == encoded);
    check(utf8[encoded] == kGuardByte);

    // Well-formed UTF-8 comes back unchanged.
    std::vector<char16_t> again(units + 1, kGuardUnit);
    check(Nakri::Utf16LengthOfUtf8(utf8.data(), encoded) == units);
    check(Nakri::ConvertUtf8ToUtf16(utf8.data(), encoded, again.data()) == units);
    check(std::memcmp(again.data(), utf16.data(), units * sizeof(char16_t)) == 0);

    // The input as UTF-16 units: lone surrogates become U+FFFD, and the
    // result converts back to the same units except for those.
    const size_t unitCount = size / sizeof(char16_t);
    std::vector<char16_t> raw(unitCount);
    if (unitCount > 0)
        std::memcpy(raw.data(), data, unitCount * sizeof(char16_t));
    const size_t rawEncoded = Nakri::Utf8LengthOfUtf16(raw.data(), unitCount);
    std::vector<char> rawUtf8(rawEncoded + 1, kGuardByte);
    check(Nakri::ConvertUtf16ToUtf8(raw.data(), unitCount, rawUtf8.data()) == rawEncoded);
    check(rawUtf8[rawEncoded] == kGuardByte);
    const size_t back = Nakri::Utf16LengthOfUtf8(rawUtf8.data(), rawEncoded);
    check(back == unitCount);
    std::vector<char16_t> rawAgain(back + 1, kGuardUnit);
    check(Nakri::ConvertUtf8ToUtf16(rawUtf8.data(), rawEncoded, rawAgain.data()) == back);
    auto isHigh = [](char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; };
    auto isLow = [](char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; };
    for (size_t i = 0; i < unitCount; ++i)
    {
        const char16_t unit = raw[i];
        if (isHigh(unit))
            check(rawAgain[i] == (i + 1 < unitCount && isLow(raw[i + 1]) ? unit : 0xFFFD));
        else if (isLow(unit))
            check(rawAgain[i] == (i > 0 && isHigh(raw[i - 1]) ? unit : 0xFFFD));
        else
            check(rawAgain[i] == unit);
    }
}
