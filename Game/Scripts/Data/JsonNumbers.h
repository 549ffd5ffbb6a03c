#pragma once

// Number texts of the game's JSON, in the invariant culture: decimal point
// U+002E, no group separators.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Game::JsonNumbers
{
// An optional sign and decimal digits; nothing else, nothing out of range.
std::optional<int64_t> ParseInt64(std::u16string_view text);
// A floating number: white space around it, an optional sign, digits with an
// optional decimal point (or a point and digits), an optional exponent. A
// value beyond the double range fails, and sets outOfRange when given.
std::optional<double> ParseDouble(std::u16string_view text, bool* outOfRange = nullptr);

// The value of digits / 10^fractionDigits, negated when asked, when both are
// exact doubles (digits at most 2^53, fractionDigits at most 22): what the
// floating parse gives for the same digits. False otherwise.
bool ExactDecimal(uint64_t digits, size_t fractionDigits, bool negative, double& value);
// Digits that always fit the integer of ExactDecimal's test.
inline constexpr size_t kMaxExactDigits = 19;

// What the reader makes of a number's text.
inline int64_t ParseInt64OrZero(std::u16string_view text)
{
    return ParseInt64(text).value_or(0);
}
inline double ParseDoubleOrZero(std::u16string_view text)
{
    return ParseDouble(text).value_or(0.0);
}

// Four hexadecimal digits (an "0x" prefix allowed, as the class library's
// base-16 conversion takes it); anything else raises FormatException.
int32_t ParseHex16(std::u16string_view digits);

// The shortest text that reads back to the same value: plain digits for a
// whole number below 10^15 (10^7 for a float), else a decimal point, and
// always one in the exponent form ("1.0E+20"). Non-finite values have no
// text: the caller writes the null word.
std::string FormatRoundTrip(double value);
std::string FormatRoundTrip(float value);
} // namespace Game::JsonNumbers
