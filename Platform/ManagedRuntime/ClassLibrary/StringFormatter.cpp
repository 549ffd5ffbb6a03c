/*
 * Turns values into text in two layers. The lower one parses a format such as "F2" into a letter
 * and a precision, and produces integer, hexadecimal, fixed, grouped or scientific text from
 * decimal digits rather than from printf, so the rounding rules are decided here. ToString picks
 * the path for an object by its exact class: string, boxed primitive, enum, a ToString method
 * found on the class, and last the type name. The composite Format scans the format once, passes
 * each item's argument and item format to ToString, and pads the result. Malformed formats leave
 * by a raised FormatException, not by a return value.
 */
#include "Platform/ManagedRuntime/ClassLibrary/StringFormatter.h"

#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Platform/ManagedRuntime/FieldInfo.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/MethodInfo.h"
#include "Platform/ManagedRuntime/String.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

namespace Nakri
{
namespace
{
constexpr const char* kBadComposite = "Input string was not in a correct format.";
constexpr const char* kBadSpecifier = "Format specifier was invalid.";
// Index and width stop here, as the managed formatter's do.
constexpr int32_t kLimit = 1'000'000;

// A parsed numeric format. The default member values are what an empty format means: general form,
// upper case, no stated precision.
struct NumberFormat
{
    // Held in upper case, so the switches on it need one case per letter; upper remembers how it
    // was written, which matters for hexadecimal digits and the exponent letter.
    char letter = 'G';
    bool upper = true;
    // -1: the letter's default.
    int32_t precision = -1;
};

// Accepts one ASCII letter followed by at most two digits, so the precision is between 0 and 99
// when given. "F2" gives letter F and precision 2, "x" gives letter X with upper false, and "0.00"
// or "D100" raises. Whether the letter suits the type is left to the caller.
NumberFormat ParseNumberFormat(std::string_view format)
{
    NumberFormat parsed;
    if (format.empty())
        return parsed;
    const char letter = format[0];
    if (!((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z')))
        RaiseFormatException(kBadSpecifier);
    parsed.upper = letter >= 'A' && letter <= 'Z';
    parsed.letter = char(parsed.upper ? letter : letter - 'a' + 'A');
    if (format.size() > 1)
    {
        if (format.size() > 3)
            RaiseFormatException(kBadSpecifier);
        int32_t precision = 0;
        for (char digit : format.substr(1))
        {
            if (digit < '0' || digit > '9')
                RaiseFormatException(kBadSpecifier);
            precision = precision * 10 + (digit - '0');
        }
        parsed.precision = precision;
    }
    return parsed;
}

// Locale-free, unlike printf.
std::string Chars(double value, std::chars_format form, int precision)
{
    char buffer[512];
    const std::to_chars_result written = std::to_chars(buffer, buffer + sizeof buffer, value, form, precision);
    // A conversion that does not fit the buffer gives an empty text instead of a partial one.
    return written.ec == std::errc() ? std::string(buffer, written.ptr) : std::string();
}

// Thousands separators in the integer digits of a plain number text.
std::string Group(const std::string& text)
{
    // The sign is kept out of the count, so "-123456" becomes "-123,456".
    const size_t start = !text.empty() && text[0] == '-' ? 1 : 0;
    size_t end = text.find('.');
    if (end == std::string::npos)
        end = text.size();
    std::string grouped = text.substr(0, start);
    for (size_t i = start; i < end; ++i)
    {
        grouped += text[i];
        // Counts the integer digits still to come; a comma goes in whenever that is a nonzero
        // multiple of three. For "1234567.89" it is 6 after the 1 and 3 after the 4, which gives
        // "1,234,567.89".
        const size_t left = end - i - 1;
        if (left > 0 && left % 3 == 0)
            grouped += ',';
    }
    return grouped + text.substr(end);
}

// Pads with zeros on the left and never shortens. The minimum excludes the sign, which the caller
// puts in front: -42 under "D4" is "-0042". A minimum of -1 means no padding.
std::string Digits(uint64_t magnitude, int32_t minimumDigits)
{
    std::string digits = std::to_string(magnitude);
    if (int32_t(digits.size()) < minimumDigits)
        digits.insert(0, size_t(minimumDigits) - digits.size(), '0');
    return digits;
}

std::string Hex(uint64_t bits, bool upper, int32_t minimumDigits)
{
    static constexpr char kUpper[] = "0123456789ABCDEF";
    static constexpr char kLower[] = "0123456789abcdef";
    std::string digits;
    // The body runs before the test so that zero still yields one digit. Digits come out lowest
    // first, hence the insertion at the front: 255 gives "FF", and "00FF" with a minimum of four.
    do
    {
        digits.insert(digits.begin(), (upper ? kUpper : kLower)[bits & 0xf]);
        bits >>= 4;
    } while (bits != 0);
    if (int32_t(digits.size()) < minimumDigits)
        digits.insert(0, size_t(minimumDigits) - digits.size(), '0');
    return digits;
}

std::string IntegerGeneralText(uint64_t magnitude, int precision, char exponentLetter);

// Takes the number twice: sign and magnitude for the decimal forms, and the raw bits for
// hexadecimal, which shows no sign. The caller has already cut bits to the width it wants shown.
std::string IntegerText(bool negative, uint64_t magnitude, uint64_t bits, std::string_view format)
{
    const NumberFormat parsed = ParseNumberFormat(format);
    const std::string sign = negative ? "-" : "";
    switch (parsed.letter)
    {
    case 'G':
        // Fewer significant digits than the value has: scientific, as for
        // floating values ("G3" of 12345 is "1.23E+04").
        if (parsed.precision > 0 && std::to_string(magnitude).size() > size_t(parsed.precision))
            return sign + IntegerGeneralText(magnitude, parsed.precision, parsed.upper ? 'E' : 'e');
        return sign + Digits(magnitude, -1);
    case 'D':
        return sign + Digits(magnitude, parsed.precision);
    case 'X':
        return Hex(bits, parsed.upper, parsed.precision);
    case 'F':
    case 'N': {
        // An integer has no fraction, so the decimals are just zeros: 1234 under "N" is
        // "1,234.00", and under "F0" it is "1234" without a point.
        const int32_t decimals = parsed.precision < 0 ? 2 : parsed.precision;
        std::string text = sign + std::to_string(magnitude);
        if (decimals > 0)
        {
            text += '.';
            text.append(size_t(decimals), '0');
        }
        return parsed.letter == 'N' ? Group(text) : text;
    }
    default:
        RaiseFormatException(kBadSpecifier);
    }
}

// A value's decimal digits (no leading zeros, "0" for zero) and the power
// of ten of the first: 1.5 is {"15", 0}, 0.05 is {"5", -2}.
struct DecimalDigits
{
    std::string digits;
    int exponent = 0;
};

// Lets the scientific conversion round to the wanted number of digits, then takes its text apart.
// 1.5 with seven digits is "1.500000e+00"; dropping the point and the trailing zeros leaves "15"
// with exponent 0.
DecimalDigits ToDecimal(double magnitude, int significant)
{
    const std::string text = Chars(magnitude, std::chars_format::scientific, significant - 1);
    DecimalDigits decimal;
    const size_t e = text.find('e');
    for (size_t i = 0; i < e; ++i)
    {
        if (text[i] != '.')
            decimal.digits += text[i];
    }
    // std::from_chars does not accept a leading plus sign, so it is stepped over; a minus sign is
    // left for it to read.
    std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), decimal.exponent);
    while (decimal.digits.size() > 1 && decimal.digits.back() == '0')
        decimal.digits.pop_back();
    if (decimal.digits == "0")
        decimal.exponent = 0;
    return decimal;
}

// Keeps count digits, rounding half away from zero as the managed formatter
// does (2.25 to one decimal is 2.3), not to even.
void RoundDigits(DecimalDigits& decimal, int count)
{
    if (decimal.digits == "0" || count >= int(decimal.digits.size()))
        return;
    // A negative count means the first digit lies more than one place below the last one kept, so
    // the value rounds to zero whatever its digits are. A count of 0 still goes on, because the
    // first digit may round up into the kept place.
    if (count < 0)
    {
        decimal = DecimalDigits{"0", 0};
        return;
    }
    const bool up = decimal.digits[size_t(count)] >= '5';
    decimal.digits.resize(size_t(count));
    if (up)
    {
        // Carries through trailing nines, which turn into zeros and are therefore dropped. "996"
        // with exponent 0 kept to two digits loses both nines and becomes "1" with exponent 1,
        // that is 10.
        int i = count - 1;
        for (; i >= 0 && decimal.digits[size_t(i)] == '9'; --i)
            decimal.digits.pop_back();
        if (i >= 0)
            ++decimal.digits[size_t(i)];
        else
        {
            decimal.digits = "1";
            ++decimal.exponent;
        }
    }
    while (decimal.digits.size() > 1 && decimal.digits.back() == '0')
        decimal.digits.pop_back();
    // Nothing was kept and nothing rounded up, as with 0.04 to one decimal. The digits must not
    // stay empty, since the text builders read the first one.
    if (decimal.digits.empty())
        decimal = DecimalDigits{"0", 0};
}

// The fixed-point text of a non-negative value with the given decimals.
std::string FixedText(double magnitude, int significant, int decimals)
{
    DecimalDigits decimal = ToDecimal(magnitude, significant);
    // The digits before the point number exponent + 1, so this count ends at the last decimal
    // shown. 0.05 to one decimal is {"5", -2} with a count of 0, which rounds up to {"1", -1} and
    // prints as "0.1".
    RoundDigits(decimal, decimal.exponent + 1 + decimals);
    // Gives the digit at a power of ten, and zero where the stored digits do not reach. This
    // supplies both the zeros after a point and those that fill out a whole number.
    auto digitAt = [&](int power) -> char
    {
        const int index = decimal.exponent - power;
        return index >= 0 && index < int(decimal.digits.size()) ? decimal.digits[size_t(index)] : '0';
    };
    std::string text;
    // Starting no lower than power 0 gives values below one their leading zero.
    for (int power = std::max(decimal.exponent, 0); power >= 0; --power)
        text += digitAt(power);
    if (decimals > 0)
    {
        text += '.';
        for (int power = -1; power >= -decimals; --power)
            text += digitAt(power);
    }
    return text;
}

// The general text of a non-negative value with at most precision
// significant digits: fixed while the exponent lies in [-5, precision),
// else scientific with a signed exponent of at least two digits.
std::string GeneralDigitsText(DecimalDigits decimal, int precision, char exponentLetter)
{
    RoundDigits(decimal, precision);
    const std::string& digits = decimal.digits;
    // Read after rounding, which can raise it: 999.6 to three digits turns from exponent 2 into
    // "1" with exponent 3, and so prints as "1E+03".
    const int exponent = decimal.exponent;
    // The smallest exponent shown in fixed form is -4: 0.0001 prints as "0.0001", while 0.00001
    // prints as "1E-05".
    if (exponent > -5 && exponent < precision)
    {
        // Three fixed layouts follow: {"5", -2} becomes "0.05", {"12", 3} is filled with zeros to
        // "1200", and {"1234", 1} is split into "12.34".
        if (exponent < 0)
            return "0." + std::string(size_t(-exponent - 1), '0') + digits;
        if (int(digits.size()) <= exponent + 1)
            return digits + std::string(size_t(exponent + 1) - digits.size(), '0');
        return digits.substr(0, size_t(exponent) + 1) + "." + digits.substr(size_t(exponent) + 1);
    }
    std::string text = digits.substr(0, 1);
    if (digits.size() > 1)
        text += "." + digits.substr(1);
    const int shown = exponent < 0 ? -exponent : exponent;
    text += exponentLetter;
    text += exponent < 0 ? '-' : '+';
    if (shown < 10)
        text += '0';
    return text + std::to_string(shown);
}

std::string GeneralText(double magnitude, int significant, int precision, char exponentLetter)
{
    return GeneralDigitsText(ToDecimal(magnitude, significant), precision, exponentLetter);
}

// Works on the decimal digits of the integer itself rather than through a double, so values of
// more than 15 digits lose nothing before they are rounded to the precision.
std::string IntegerGeneralText(uint64_t magnitude, int precision, char exponentLetter)
{
    DecimalDigits decimal{std::to_string(magnitude), 0};
    decimal.exponent = int(decimal.digits.size()) - 1;
    while (decimal.digits.size() > 1 && decimal.digits.back() == '0')
        decimal.digits.pop_back();
    return GeneralDigitsText(decimal, precision, exponentLetter);
}

// A floating value in the letter's form; significant is the type's
// precision (7 for Single, 15 for Double), to which the value is rounded
// first so that a Single prints as written (0.1f as "0.1").
std::string FloatingText(double value, int significant, std::string_view format)
{
    const NumberFormat parsed = ParseNumberFormat(format);
    // These return ahead of the letter check, so NaN under "X" is still "NaN". The format has been
    // parsed by then, so a malformed one raises even here.
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value < 0 ? "-Infinity" : "Infinity";
    if (parsed.letter == 'D' || parsed.letter == 'X')
        RaiseFormatException(kBadSpecifier);
    // Rounds to the type's precision by writing the value out and reading it back. 0.1f widened to
    // double is about 0.10000000149; at seven digits it is "1.000000e-01", which reads back as
    // 0.1.
    const std::string scientific = Chars(value, std::chars_format::scientific, significant - 1);
    double rounded = value;
    std::from_chars(scientific.data(), scientific.data() + scientific.size(), rounded);
    std::string text;
    switch (parsed.letter)
    {
    case 'G': {
        // "G0" means the same as "G". The cap of 17 is the number of significant digits that tells
        // any two doubles apart.
        const int precision = parsed.precision <= 0 ? significant : std::min<int>(parsed.precision, 17);
        if (precision > significant)
        {
            // More digits than the type's precision show the value's own
            // digits: 0.1f as "G9" is "0.100000001".
            text = Chars(value, std::chars_format::general, precision);
            // "1e+10" is "1E+10".
            for (char& c : text)
                if (c == 'e')
                    c = parsed.upper ? 'E' : 'e';
            break;
        }
        // The digit helpers work on non-negative values only, so the sign is taken off here and
        // put back from the sign bit.
        text = GeneralText(std::fabs(rounded), significant, precision, parsed.upper ? 'E' : 'e');
        if (std::signbit(rounded))
            text.insert(0, 1, '-');
        break;
    }
    case 'F':
    case 'N':
        text = FixedText(std::fabs(rounded), significant, parsed.precision < 0 ? 2 : parsed.precision);
        if (std::signbit(rounded))
            text.insert(0, 1, '-');
        if (parsed.letter == 'N')
            text = Group(text);
        break;
    default:
        RaiseFormatException(kBadSpecifier);
    }
    // No negative zero in the text.
    if (text[0] == '-' && text.find_first_not_of("-0.,") == std::string::npos)
        text.erase(0, 1);
    return text;
}

std::u16string Widen(const std::string& ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

// Replaces units outside ASCII with '?', which is neither a letter nor a digit, so a number format
// that holds one is rejected by ParseNumberFormat.
std::string Narrow(std::u16string_view text)
{
    std::string narrow;
    for (char16_t c : text)
        narrow += c < 0x80 ? char(c) : '?';
    return narrow;
}

// Compares the class exactly, so a boxed enum does not match the box of its underlying type and
// goes on to the enum branch of ToString.
template <class T> bool IsBoxOf(const System::Object* value)
{
    return value->GetClass() == &ValueTypeClass<T>::s_Class;
}
template <class T> T ValueOf(const System::Object* value)
{
    // The cast is unchecked; call this only after IsBoxOf has returned true for the same T.
    return static_cast<const Box<T>*>(value)->GetValue();
}

// The name of the enum's constant (a literal static field of the enum's own
// type) that holds the value; null when none does.
const char* EnumConstantName(const ClassInfo* enumClass, int64_t value)
{
    const uint32_t size = enumClass->GetEnumUnderlyingClass()->GetElementSize();
    for (const FieldInfo* field : enumClass->GetFields())
    {
        if (!field->IsStatic() || (field->GetFlags() & kFieldLiteral) == 0 || field->GetType() != enumClass ||
            field->GetStaticAddress() == nullptr)
            continue;
        // The constant is read with the same sign extension that ToString uses for the boxed
        // value. The two sides therefore agree bit for bit, and the first field that matches gives
        // the name.
        int64_t constant = 0;
        switch (size)
        {
        case 1:
            constant = *static_cast<const int8_t*>(field->GetStaticAddress());
            break;
        case 2:
            constant = *static_cast<const int16_t*>(field->GetStaticAddress());
            break;
        case 4:
            constant = *static_cast<const int32_t*>(field->GetStaticAddress());
            break;
        default:
            constant = *static_cast<const int64_t*>(field->GetStaticAddress());
            break;
        }
        if (constant == value)
            return field->GetName();
    }
    return nullptr;
}

// The nearest parameterless ToString along the class chain: what the
// virtual call would run.
const MethodInfo* FindOwnToString(const ClassInfo* klass)
{
    // Starts at the object's own class and moves towards the root, so an override is found before
    // the method it replaces.
    for (const ClassInfo* at = klass; at != nullptr; at = at->GetParent())
        if (const MethodInfo* method = FindMethod(at, "ToString", 0))
            return method;
    return nullptr;
}
} // namespace

std::string StringFormatter::FormatInteger(int64_t value, std::string_view format)
{
    // Negating in unsigned arithmetic keeps the lowest int64_t valid: its magnitude,
    // 9223372036854775808, has no signed form.
    const uint64_t magnitude = value < 0 ? uint64_t(0) - uint64_t(value) : uint64_t(value);
    return IntegerText(value < 0, magnitude, uint64_t(value), format);
}

std::string StringFormatter::FormatUnsigned(uint64_t value, int byteWidth, std::string_view format)
{
    // Shifting a 64-bit value by 64 is undefined, so a width of eight bytes gets its mask
    // separately. For one byte the mask is 0xFF, so a sign-extended -1 shows as "FF".
    const uint64_t mask = byteWidth >= 8 ? ~uint64_t(0) : (uint64_t(1) << (byteWidth * 8)) - 1;
    return IntegerText(false, value & mask, value & mask, format);
}

std::string StringFormatter::FormatSingle(float value, std::string_view format)
{
    return FloatingText(value, 7, format);
}

std::string StringFormatter::FormatDouble(double value, std::string_view format)
{
    return FloatingText(value, 15, format);
}

std::u16string StringFormatter::ToString(const System::Object* value, std::u16string_view format)
{
    if (value == nullptr)
        return {};
    const std::string numberFormat = Narrow(format);
    // Signed values show their two's complement in hexadecimal.
    auto integer = [&](int64_t number, int width) {
        if (!numberFormat.empty() && (numberFormat[0] == 'X' || numberFormat[0] == 'x'))
            return Widen(FormatUnsigned(uint64_t(number), width, numberFormat));
        return Widen(FormatInteger(number, numberFormat));
    };
    // The format has no effect on strings, nor on bool and char below.
    if (value->GetClass() == System::String::StaticClass())
    {
        const auto* string = static_cast<const System::String*>(value);
        return std::u16string(string->GetChars(), size_t(string->GetLength()));
    }
    if (IsBoxOf<int32_t>(value))
        return integer(ValueOf<int32_t>(value), 4);
    if (IsBoxOf<float>(value))
        return Widen(FormatSingle(ValueOf<float>(value), numberFormat));
    if (IsBoxOf<double>(value))
        return Widen(FormatDouble(ValueOf<double>(value), numberFormat));
    if (IsBoxOf<bool>(value))
        return ValueOf<bool>(value) ? u"True" : u"False";
    if (IsBoxOf<char16_t>(value))
        return std::u16string(1, ValueOf<char16_t>(value));
    if (IsBoxOf<int64_t>(value))
        return integer(ValueOf<int64_t>(value), 8);
    if (IsBoxOf<int16_t>(value))
        return integer(ValueOf<int16_t>(value), 2);
    if (IsBoxOf<int8_t>(value))
        return integer(ValueOf<int8_t>(value), 1);
    if (IsBoxOf<uint8_t>(value))
        return Widen(FormatUnsigned(ValueOf<uint8_t>(value), 1, numberFormat));
    if (IsBoxOf<uint16_t>(value))
        return Widen(FormatUnsigned(ValueOf<uint16_t>(value), 2, numberFormat));
    if (IsBoxOf<uint32_t>(value))
        return Widen(FormatUnsigned(ValueOf<uint32_t>(value), 4, numberFormat));
    if (IsBoxOf<uint64_t>(value))
        return Widen(FormatUnsigned(ValueOf<uint64_t>(value), 8, numberFormat));
    const ClassInfo* klass = value->GetClass();
    if (klass->IsEnum())
    {
        const ClassInfo* underlying = klass->GetEnumUnderlyingClass();
        const void* bits = UnboxValue(const_cast<System::Object*>(value));
        int64_t number = 0;
        switch (underlying->GetElementSize())
        {
        case 1: number = *static_cast<const int8_t*>(bits); break;
        case 2: number = *static_cast<const int16_t*>(bits); break;
        case 4: number = *static_cast<const int32_t*>(bits); break;
        default: number = *static_cast<const int64_t*>(bits); break;
        }
        // A constant's name unless a number format asks for the number.
        if (numberFormat.empty() || numberFormat == "G" || numberFormat == "g")
            if (const char* name = EnumConstantName(klass, number))
                return Widen(name);
        return integer(number, int(underlying->GetElementSize()));
    }
    if (const MethodInfo* toString = FindOwnToString(klass))
    {
        System::Object* self = const_cast<System::Object*>(value);
        // A method of a value type works on the bare value, so the receiver is the address inside
        // the box; other classes get the object itself.
        void* receiver = klass->IsValueType() ? UnboxValue(self) : static_cast<void*>(self);
        System::Exception* raised = nullptr;
        System::Object* text = Invoke(toString, receiver, nullptr, &raised);
        if (raised != nullptr)
            Raise(raised);
        // Checked before the cast below; a null result or one that is not a string counts as empty
        // text.
        if (text == nullptr || text->GetClass() != System::String::StaticClass())
            return {};
        const auto* string = static_cast<const System::String*>(text);
        return std::u16string(string->GetChars(), size_t(string->GetLength()));
    }
    return Widen(klass->GetTypeName());
}

std::u16string StringFormatter::Format(std::u16string_view format, System::Object* const* args, int32_t count)
{
    // With no argument array, a format without items still works, while any item fails the index
    // check further down.
    if (args == nullptr)
        count = 0;
    std::u16string result;
    const size_t length = format.size();
    size_t i = 0;
    // Reads as a null unit past the end, so looking ahead needs no bounds check and a format that
    // ends too early fails the next comparison.
    auto at = [&](size_t index) -> char16_t { return index < length ? format[index] : u'\0'; };
    auto readNumber = [&](int32_t& number) {
        if (i >= length || format[i] < u'0' || format[i] > u'9')
            RaiseFormatException(kBadComposite);
        number = 0;
        while (i < length && format[i] >= u'0' && format[i] <= u'9')
        {
            number = number * 10 + (format[i] - u'0');
            ++i;
            // Tested after each digit, so number is below 1,000,000 before it is multiplied and
            // cannot overflow however many digits follow.
            if (number >= kLimit)
                RaiseFormatException(kBadComposite);
        }
    };
    auto skipSpaces = [&] {
        while (i < length && format[i] == u' ')
            ++i;
    };
    while (i < length)
    {
        const char16_t c = format[i++];
        if (c == u'}')
        {
            if (at(i) != u'}')
                RaiseFormatException(kBadComposite);
            ++i;
            result += u'}';
            continue;
        }
        if (c != u'{')
        {
            result += c;
            continue;
        }
        if (at(i) == u'{')
        {
            ++i;
            result += u'{';
            continue;
        }
        int32_t index = 0;
        readNumber(index);
        skipSpaces();
        int32_t width = 0;
        bool left = false;
        if (at(i) == u',')
        {
            ++i;
            skipSpaces();
            if (at(i) == u'-')
            {
                left = true;
                ++i;
            }
            readNumber(width);
            skipSpaces();
        }
        std::u16string itemFormat;
        if (at(i) == u':')
        {
            ++i;
            // "}}" inside an item format is a literal brace.
            while (true)
            {
                if (i >= length)
                    RaiseFormatException(kBadComposite);
                // The pair is tested before the single brace, so in "{0:D2}}}" the first two
                // closing braces become part of the item format and the third closes the item.
                if (format[i] == u'}' && at(i + 1) == u'}')
                {
                    itemFormat += u'}';
                    i += 2;
                }
                else if (format[i] == u'}')
                    break;
                else if (format[i] == u'{')
                {
                    if (at(i + 1) != u'{')
                        RaiseFormatException(kBadComposite);
                    itemFormat += u'{';
                    i += 2;
                }
                else
                    itemFormat += format[i++];
            }
        }
        if (at(i) != u'}')
            RaiseFormatException(kBadComposite);
        ++i;
        // The index has no sign, because readNumber accepts digits only, so the upper bound is the
        // one check needed.
        if (index >= count)
            RaiseFormatException("Index (zero based) must be greater than or equal to zero and less than the size of the argument list.");
        const std::u16string text = ToString(args[index], itemFormat);
        // Text longer than the width is kept whole. The comparison comes first because the sizes
        // are unsigned and the difference would wrap.
        const size_t pad = size_t(width) > text.size() ? size_t(width) - text.size() : 0;
        if (!left)
            result.append(pad, u' ');
        result += text;
        if (left)
            result.append(pad, u' ');
    }
    return result;
}

System::String* StringFormatter::Format(const System::String* format, System::Object* const* args, int32_t count)
{
    if (format == nullptr)
        RaiseArgumentNullException("format");
    const std::u16string text =
        Format(std::u16string_view(format->GetChars(), size_t(format->GetLength())), args, count);
    return System::String::NewUtf16(text.data(), int32_t(text.size()));
}
} // namespace Nakri
