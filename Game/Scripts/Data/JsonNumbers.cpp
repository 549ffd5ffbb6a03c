/*
 * Converts between JSON number texts and values without depending on the locale. Integer parsing
 * checks for overflow at each digit. Floating parsing first tries a cheap exact route for plain
 * decimals, then rebuilds the text in the strict form that std::from_chars takes. Writing goes the
 * other way: the shortest digits and their exponent are taken from std::to_chars and laid out
 * again as plain or exponent text. Malformed input gives an empty optional, except in the
 * hexadecimal parser, which raises.
 */
#include "Game/Scripts/Data/JsonNumbers.h"

#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <system_error>

namespace Game::JsonNumbers
{
namespace
{
bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

bool IsSpace(char16_t c)
{
    // The range covers tab, line feed, vertical tab, form feed and carriage return. Other Unicode
    // spaces, such as the no-break space, do not count.
    return c == u' ' || (c >= 0x0009 && c <= 0x000D);
}

int HexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// The plain form "-12.75" (a sign, digits, a point, digits, nothing else);
// anything else is left to the full conversion.
std::optional<double> ParsePlainDecimal(std::u16string_view text)
{
    size_t i = 0;
    const bool negative = !text.empty() && text[0] == u'-';
    if (negative)
        ++i;
    const size_t integerStart = i;
    uint64_t digits = 0;
    // Stopping at 19 digits keeps the sum inside uint64_t, as 9999999999999999999 is below 2^64. A
    // longer run leaves a digit unread, and the checks below then pass the text to the full
    // conversion.
    for (; i < text.size() && IsDigit(text[i]) && i - integerStart < kMaxExactDigits; ++i)
        digits = digits * 10 + uint64_t(text[i] - u'0');
    const size_t integerDigits = i - integerStart;
    // A text without a point, such as "12", is also declined here and takes the full route.
    if (integerDigits == 0 || i == text.size() || text[i] != u'.')
        return std::nullopt;
    // The fraction's digits continue the same integer. "-12.75" gives digits 1275 with 2 fraction
    // digits, so 1275 / 100, negated.
    const size_t fractionStart = ++i;
    for (; i < text.size() && IsDigit(text[i]) && integerDigits + (i - fractionStart) < kMaxExactDigits; ++i)
        digits = digits * 10 + uint64_t(text[i] - u'0');
    double value = 0.0;
    if (i != text.size() || !ExactDecimal(digits, i - fractionStart, negative, value))
        return std::nullopt;
    return value;
}

// digits: the shortest significant digits; exponent: of the first digit.
std::string Compose(bool negative, std::string_view digits, int exponent, int fixedLimit)
{
    std::string text = negative ? "-" : "";
    const int count = int(digits.size());
    // Here exponent is the power of ten of the first digit. Values from 0.0001 up to, but not
    // including, 10^fixedLimit are written without an exponent.
    if (exponent > -5 && exponent < fixedLimit)
    {
        if (exponent >= count - 1)
        {
            // Whole number: digits "125" with exponent 4 get two zeros and become "12500".
            text += digits;
            text.append(size_t(exponent - (count - 1)), '0');
        }
        else if (exponent >= 0)
        {
            // The point falls inside the digits: "1275" with exponent 1 becomes "12.75".
            text += digits.substr(0, size_t(exponent + 1));
            text += '.';
            text += digits.substr(size_t(exponent + 1));
        }
        else
        {
            text += "0.";
            // Below one, zeros fill the gap after the point: "5" with exponent -3 gets two and
            // becomes "0.005".
            text.append(size_t(-exponent - 1), '0');
            text += digits;
        }
        return text;
    }
    text += digits[0];
    text += '.';
    // A lone digit gets ".0", and the exponent below has at least two digits, so 0.00005 becomes
    // "5.0E-05".
    text += count > 1 ? std::string(digits.substr(1)) : std::string("0");
    text += exponent < 0 ? "E-" : "E+";
    const int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude < 10)
        text += '0';
    text += std::to_string(magnitude);
    return text;
}

template <class T> std::string Format(T value, int fixedLimit)
{
    if (!std::isfinite(value))
        return std::string();
    // Negative zero compares equal too and is written without its sign. Zero has no first
    // significant digit, so it is handled before the digits are taken apart.
    if (value == T(0))
        return "0";
    char buffer[64];
    // Without a precision argument to_chars gives the shortest digits that read back to the same
    // value of type T, so the float 0.1f yields "1e-01" and not the longer digits of its double
    // value.
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), std::fabs(value), std::chars_format::scientific);
    const std::string_view scientific(buffer, size_t(result.ptr - buffer));
    const size_t e = scientific.find('e');
    std::string digits;
    for (char c : scientific.substr(0, e))
        if (c != '.')
            digits += c;
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    int exponent = 0;
    const std::string_view exponentText = scientific.substr(e + 1);
    // std::from_chars accepts a leading minus but not a plus, so a plus is stepped over.
    std::from_chars(exponentText.data() + (exponentText[0] == '+' ? 1 : 0), exponentText.data() + exponentText.size(),
                    exponent);
    return Compose(std::signbit(value), digits, exponent, fixedLimit);
}
} // namespace

std::optional<int64_t> ParseInt64(std::u16string_view text)
{
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    if (i == text.size())
        return std::nullopt;
    // Accumulated negatively: the range's low end has no positive twin.
    int64_t value = 0;
    for (; i < text.size(); ++i)
    {
        if (!IsDigit(text[i]))
            return std::nullopt;
        const int digit = text[i] - u'0';
        // Tests whether the next step would pass the low end, before it is taken. At
        // -922337203685477580 a digit 8 is accepted and gives exactly INT64_MIN, while a 9 is
        // refused.
        if (value < (INT64_MIN + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative)
    {
        // The text was 9223372036854775808 without a minus, one more than int64_t can hold;
        // negating it would overflow.
        if (value == INT64_MIN)
            return std::nullopt;
        value = -value;
    }
    return value;
}

bool ExactDecimal(uint64_t digits, size_t fractionDigits, bool negative, double& value)
{
    // Both exact doubles: one division rounds the quotient as the full
    // conversion rounds the text.
    static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                              1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    // Integers up to 2^53 and powers of ten up to 10^22 are exact doubles. Past either limit an
    // operand could already be rounded, and the quotient would be rounded a second time.
    if (digits > (uint64_t(1) << 53) || fractionDigits >= std::size(kPowersOfTen))
        return false;
    const double quotient = double(digits) / kPowersOfTen[fractionDigits];
    value = negative ? -quotient : quotient;
    return true;
}

std::optional<double> ParseDouble(std::u16string_view text, bool* outOfRange)
{
    if (const std::optional<double> plain = ParsePlainDecimal(text))
        return plain;
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsSpace(text[begin]))
        ++begin;
    while (end > begin && IsSpace(text[end - 1]))
        --end;
    // Checked here, then handed to from_chars in its own form.
    std::string canonical;
    size_t i = begin;
    if (i < end && (text[i] == u'+' || text[i] == u'-'))
    {
        // A plus is dropped because from_chars does not take one in front. Together with the zeros
        // added below, " +.5e3 " is handed on as "0.5e3" and "5." as "5.0".
        if (text[i] == u'-')
            canonical += '-';
        ++i;
    }
    size_t digits = 0;
    for (; i < end && IsDigit(text[i]); ++i, ++digits)
        canonical += char(text[i]);
    if (digits == 0)
        canonical += '0';
    if (i < end && text[i] == u'.')
    {
        canonical += '.';
        size_t fraction = 0;
        for (++i; i < end && IsDigit(text[i]); ++i, ++fraction)
            canonical += char(text[i]);
        if (fraction == 0)
            canonical += '0';
        digits += fraction;
    }
    // The count covers both sides of the point, so "5." and ".5" pass while "." and "-" fail.
    if (digits == 0)
        return std::nullopt;
    if (i < end && (text[i] == u'e' || text[i] == u'E'))
    {
        canonical += 'e';
        ++i;
        if (i < end && (text[i] == u'+' || text[i] == u'-'))
            canonical += char(text[i++]);
        size_t exponentDigits = 0;
        for (; i < end && IsDigit(text[i]); ++i, ++exponentDigits)
            canonical += char(text[i]);
        if (exponentDigits == 0)
            return std::nullopt;
    }
    // Text left over after the number, as in "12px", makes the whole text invalid.
    if (i != end)
        return std::nullopt;
    double value = 0.0;
    const auto result = std::from_chars(canonical.data(), canonical.data() + canonical.size(), value);
    if (result.ec == std::errc::result_out_of_range)
    {
        // Too small a value is zero; too large a one is refused.
        const size_t e = canonical.find('e');
        if (e != std::string::npos && canonical[e + 1] == '-')
            return canonical[0] == '-' ? -0.0 : 0.0;
        // Too large and malformed both return an empty optional; this flag lets
        // JsonObject::ToSingle raise an overflow for the first and a format error for the second.
        if (outOfRange != nullptr)
            *outOfRange = true;
        return std::nullopt;
    }
    if (result.ec != std::errc() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

int32_t ParseHex16(std::u16string_view digits)
{
    // The prefix is removed only when something follows it. A bare "0x" keeps its x, which is no
    // hexadecimal digit and raises below.
    if (digits.size() > 2 && digits[0] == u'0' && (digits[1] == u'x' || digits[1] == u'X'))
        digits.remove_prefix(2);
    int32_t value = 0;
    for (char16_t c : digits)
    {
        const int digit = HexValue(c);
        if (digit < 0)
            Nakri::RaiseFormatException("Could not find any recognizable digits.");
        // "00e9" gives 14 * 16 + 9 = 233. The length is not checked here: up to seven digits fit
        // int32_t, and callers are expected to pass four.
        value = value * 16 + digit;
    }
    return value;
}

std::string FormatRoundTrip(double value)
{
    // 10^14 is still written in plain digits, and 10^15 becomes "1.0E+15".
    return Format(value, 15);
}

std::string FormatRoundTrip(float value)
{
    return Format(value, 7);
}
} // namespace Game::JsonNumbers
