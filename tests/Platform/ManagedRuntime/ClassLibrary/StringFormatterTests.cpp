/*
 * Checks how values become text, from composite format strings with numbered items down to single
 * numbers. Tables of inputs and expected texts drive the tests: composite cases share one argument
 * list and pick from it by index, while number cases call the formatter for their type directly.
 * Malformed input is checked separately and must raise a FormatException, or an
 * ArgumentNullException for a null format.
 */
#include "tests/Platform/ManagedRuntime/ManagedTestSupport.h"

#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ClassLibrary/StringFormatter.h"
#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Platform/ManagedRuntime/ManagedException.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using Nakri::StringFormatter;

namespace
{
std::string Utf8(const std::u16string& text)
{
    return System::String::ToUtf8(System::String::NewUtf16(text.data(), int32_t(text.size())));
}

// Widens each byte to one UTF-16 unit without decoding, so the text must be ASCII.
std::u16string Wide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

struct FormatCase
{
    const char* format;
    std::string expected;
};

class CompositeFormat : public testing::TestWithParam<FormatCase>
{
};

// The arguments every case may use: "a", 2, 7, 1.5f, 0.1f, -3, true, null.
std::vector<System::Object*> Arguments()
{
    return {System::String::New("a"),   Nakri::Box<int32_t>::New(2), Nakri::Box<int32_t>::New(7),
            Nakri::Box<float>::New(1.5f), Nakri::Box<float>::New(0.1f), Nakri::Box<int32_t>::New(-3),
            Nakri::Box<bool>::New(true), nullptr};
}
} // namespace

TEST_P(CompositeFormat, ReplacesItems)
{
    std::vector<System::Object*> args = Arguments();
    // The formatter takes a pointer and a count, so the vector must outlive the call.
    System::Object* const* data = args.data();
    const System::String* format = System::String::New(GetParam().format);
    System::String* result = nullptr;
    System::Exception* raised =
        Nakri::RunGuarded([&] { result = StringFormatter::Format(format, data, int32_t(args.size())); });
    // The message part is evaluated when the assertion fails, so raised is not dereferenced while
    // it is null.
    ASSERT_EQ(raised, nullptr) << System::String::ToUtf8(raised->GetMessage());
    EXPECT_EQ(System::String::ToUtf8(result), GetParam().expected);
}

// A positive width pads on the left and a negative one on the right: 7 becomes three spaces and 7
// with width 4, or 7 and three spaces with width -4. D3 counts digits without the sign, so -3
// gives -003. In hexadecimal the boxed int32 -3 has eight digits. A null argument leaves nothing,
// and a string ignores its format.
INSTANTIATE_TEST_SUITE_P(
    StringFormatter, CompositeFormat,
    testing::Values(FormatCase{"{0} {1}", "a 2"}, FormatCase{"{{0}}", "{0}"}, FormatCase{"{2,4}", "   7"},
                    FormatCase{"{2,-4}|", "7   |"}, FormatCase{"{3:F2}", "1.50"}, FormatCase{"{4}", "0.1"},
                    FormatCase{"{3}", "1.5"}, FormatCase{"{5:D3}", "-003"}, FormatCase{"{1:X}", "2"},
                    FormatCase{"{5:X}", "FFFFFFFD"}, FormatCase{"{5:x8}", "fffffffd"}, FormatCase{"{6}", "True"},
                    FormatCase{"[{7}]", "[]"}, FormatCase{"{0}{0}{1}", "aa2"}, FormatCase{"", ""},
                    FormatCase{"no items", "no items"}, FormatCase{"{1 , 3 }", "  2"}, FormatCase{"}}{{", "}{"},
                    FormatCase{"{0,3:G}", "  a"}, FormatCase{"{2:N2}", "7.00"}));

struct NumberCase
{
    double value;
    // Chooses the float formatter. The value is narrowed to float first, so 0.1 then has the
    // digits of the nearest float.
    bool single;
    const char* format;
    const char* expected;
};

class NumberFormats : public testing::TestWithParam<NumberCase>
{
};

TEST_P(NumberFormats, FollowTheInvariantCulture)
{
    const NumberCase& c = GetParam();
    const std::string text =
        c.single ? StringFormatter::FormatSingle(float(c.value), c.format) : StringFormatter::FormatDouble(c.value, c.format);
    EXPECT_EQ(text, c.expected);
}

// Without a precision a float shows up to 7 significant digits and a double up to 15, as the two
// cases of one third show. A result that rounds to zero loses its sign, so -0.001 with F2 gives
// 0.00. Rounding may also add a digit: 9.96 at two digits becomes 10, not 9.9 or 10.0.
INSTANTIATE_TEST_SUITE_P(
    StringFormatter, NumberFormats,
    testing::Values(NumberCase{0.1, true, "", "0.1"}, NumberCase{0.1, false, "", "0.1"},
                    NumberCase{1.0 / 3.0, true, "", "0.3333333"}, NumberCase{1.0 / 3.0, false, "", "0.333333333333333"},
                    NumberCase{1e10, true, "", "1E+10"}, NumberCase{1e-5, false, "G", "1E-05"},
                    NumberCase{123.456, false, "F1", "123.5"}, NumberCase{1234567.891, false, "N2", "1,234,567.89"},
                    NumberCase{-1234.5, false, "N0", "-1,235"}, NumberCase{-0.0, false, "F2", "0.00"},
                    NumberCase{-0.001, false, "F2", "0.00"}, NumberCase{2.5, false, "G3", "2.5"},
                    NumberCase{std::nan(""), true, "F2", "NaN"},
                    NumberCase{-std::numeric_limits<double>::infinity(), false, "", "-Infinity"},
                    NumberCase{0.1, true, "F10", "0.1000000000"},
                    // Midpoints of the decimal digits round away from zero.
                    NumberCase{2.25, true, "F1", "2.3"}, NumberCase{0.5, false, "F0", "1"},
                    NumberCase{-2.5, false, "F0", "-3"}, NumberCase{9.995, false, "F2", "10.00"},
                    NumberCase{0.05, true, "F1", "0.1"}, NumberCase{0.004, false, "F2", "0.00"},
                    NumberCase{1e20, false, "F1", "100000000000000000000.0"},
                    NumberCase{99999.95, false, "N1", "100,000.0"}, NumberCase{2.5, false, "G1", "3"},
                    NumberCase{0.125, false, "G2", "0.13"}, NumberCase{1234.5, true, "G4", "1235"},
                    NumberCase{-9.96, false, "G2", "-10"}, NumberCase{123456789.0, true, "", "1.234568E+08"},
                    NumberCase{0.0001234, false, "g", "0.0001234"}, NumberCase{0.00001234, false, "g3", "1.23e-05"},
                    NumberCase{1e100, false, "", "1E+100"}, NumberCase{0.0, true, "G", "0"},
                    // A precision past the type's shows the stored value's digits.
                    NumberCase{0.1, true, "G9", "0.100000001"}, NumberCase{0.1, false, "G17", "0.10000000000000001"},
                    NumberCase{1e10, true, "G9", "1E+10"}, NumberCase{0.1, true, "G8", "0.1"}));

TEST(StringFormatter, IntegersTakeTheirFormats)
{
    struct Case
    {
        int64_t value;
        const char* format;
        const char* expected;
    };
    // For G the exponent is judged after rounding. 999 at two digits becomes 1000, whose exponent
    // 3 is not below the precision 2, so it is written 1e+03. 100 has exponent 2: G3 keeps it
    // plain and G2 does not. The values are 64 bits wide, which is why -1 gives sixteen
    // hexadecimal digits.
    const Case cases[] = {{42, "", "42"},
                          {42, "D5", "00042"},
                          {-42, "D", "-42"},
                          {255, "X", "FF"},
                          {255, "x4", "00ff"},
                          {1234567, "N", "1,234,567.00"},
                          {1234, "N0", "1,234"},
                          {7, "F1", "7.0"},
                          {INT64_MIN, "", "-9223372036854775808"},
                          {-1, "X", "FFFFFFFFFFFFFFFF"},
                          // A precision below the digit count gives the scientific form.
                          {12345, "G3", "1.23E+04"},
                          {-12345, "G2", "-1.2E+04"},
                          {999, "g2", "1e+03"},
                          {100, "G2", "1E+02"},
                          {100, "G3", "100"},
                          {42, "G5", "42"}};
    for (const Case& c : cases)
        EXPECT_EQ(StringFormatter::FormatInteger(c.value, c.format), c.expected) << c.format;
    // All 64 bits are set, yet a second argument of 1 leaves two hexadecimal digits, so that
    // argument and not the parameter's type decides how much of the value is shown.
    EXPECT_EQ(StringFormatter::FormatUnsigned(uint64_t(-1), 1, "X"), "FF");
    EXPECT_EQ(StringFormatter::FormatUnsigned(65535, 2, ""), "65535");
}

TEST(StringFormatter, FormatsThatDoNotFitRaiseFormatException)
{
    // Covers unclosed and stray braces, indexes that are negative, not numeric or past the single
    // argument, and bad widths. 99999999999 does not fit in an int32, so it must be refused rather
    // than wrap round to an index that might exist. The last groups hold an unknown format letter
    // and a precision of four digits.
    const char* formats[] = {"{0",     "{",         "}",       "{1}",      "{-1}",      "{a}",        "{0,}",
                             "{0,x}",  "{0:F2",     "{1000000}", "{0,1000000}", "{0,-1000000}", "{99999999999}",
                             "{0 x}",  "{0:Q}",     "{0:F1234}", "{0:{}",  "text {"};
    for (const char* format : formats)
    {
        System::Object* args[] = {Nakri::Box<int32_t>::New(1)};
        const System::String* text = System::String::New(format);
        System::Exception* raised = Nakri::RunGuarded([&] { StringFormatter::Format(text, args, 1); });
        ASSERT_NE(raised, nullptr) << format;
        EXPECT_EQ(raised->GetClass(), &System::FormatException::s_Class) << format;
    }
    // D is accepted for integers above but refused for floating-point values.
    EXPECT_EQ(Nakri::RunGuarded([] { StringFormatter::FormatSingle(1.0f, "D"); })->GetClass(),
              &System::FormatException::s_Class);
    // A bare nullptr could also start a UTF-16 string, so the cast selects the overload that takes
    // a managed string.
    EXPECT_EQ(Nakri::RunGuarded([] { StringFormatter::Format(static_cast<const System::String*>(nullptr), nullptr, 0); })
                  ->GetClass(),
              &System::ArgumentNullException::s_Class);
}

TEST(StringFormatter, WidthCountsUtf16UnitsAndKeepsOtherText)
{
    // These two UTF-8 bytes are one character and one UTF-16 unit. Width 3 therefore adds two
    // spaces; counting bytes would add one.
    System::Object* args[] = {System::String::New("\xc3\xa9")};
    EXPECT_EQ(Utf8(StringFormatter::Format(Wide("{0,3}!"), args, 1)), "  \xc3\xa9!");
    // An object with no text of its own is shown as its namespace and class name.
    EXPECT_EQ(Utf8(StringFormatter::ToString(ManagedTests::Point::s_Class.New())), "Test.Point");
}
