/*
 * Serializes managed values to JSON and checks the text, both against exact literals and by
 * reading it back. Inputs come from three sources: trees parsed from a literal, containers filled
 * by hand, and single native values boxed as an exact type. The literals pin the format, such as
 * where exponents begin and which characters are escaped. The round trips cover values whose
 * digits are not spelled out, and pass when the reader returns the same value or the same code
 * units.
 */
#include "Game/Scripts/Data/JsonWriter.h"

#include "Game/Scripts/Data/JsonReader.h"
#include "tests/Game/Scripts/GameScriptsTestImage.h"
#include "tests/Game/Scripts/GameScriptsTestSupport.h"

#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Box.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

namespace GameScriptsTests
{
namespace
{
using Game::JsonDictionary;
using Game::JsonList;
using Game::JsonReader;
using Game::JsonWriter;

std::string Written(System::Object* value)
{
    return Utf8(JsonWriter::Serialize(value));
}

// The type argument matters as much as the value, because the writer formats by the boxed class:
// 1e7 gets an exponent as a float, while a double stays plain up to fifteen digits.
template <class T> System::Object* Boxed(T value)
{
    return Nakri::Box<T>::New(value);
}

// The number a text reads back as.
double ReadBack(const std::string& text)
{
    System::Object* value = JsonReader::Parse(S(text.c_str()));
    // Unboxing needs the exact type, and a whole double is written without a point (3.0 as 3), so
    // the number may come back as int64_t instead of double.
    if (value != nullptr && value->GetClass() == &Nakri::ValueTypeClass<int64_t>::s_Class)
        return double(Nakri::Unbox<int64_t>(value));
    return Nakri::Unbox<double>(value);
}

TEST(JsonWriterTest, TreesAreWrittenCompactlyInOrderWithNullsAndEmptyContainers)
{
    EXPECT_EQ(Written(JsonReader::Parse(S(" { \"b\" : [ 1 , 2.5 , true ] ,\n \"a\" : { } , \"c\" : null } "))),
              "{\"b\":[1,2.5,true],\"a\":{},\"c\":null}");
    JsonDictionary* dictionary = JsonDictionary::New();
    dictionary->Set(S("none"), nullptr);
    dictionary->Set(S("list"), JsonList::New());
    JsonList* nested = JsonList::New();
    nested->Add(JsonList::New());
    nested->Add(JsonDictionary::New());
    dictionary->Set(S("nested"), nested);
    dictionary->Set(S("object"), JsonDictionary::New());
    EXPECT_EQ(Written(dictionary), "{\"none\":null,\"list\":[],\"nested\":[[],{}],\"object\":{}}");
    // A removed key's place goes to the next key added.
    dictionary->Remove(S("list"));
    dictionary->Set(S("later"), Boxed<bool>(false));
    // The key list was second, so later is written second, between none and nested, and not at the
    // end.
    EXPECT_EQ(Written(dictionary), "{\"none\":null,\"later\":false,\"nested\":[[],{}],\"object\":{}}");
    EXPECT_EQ(Written(nullptr), "null");
    EXPECT_EQ(Written(Boxed<char16_t>(u'\n')), "\"\\n\"");
    auto* array = Nakri::Array<System::Object*>::New(2);
    array->GetData()[0] = S("x");
    array->GetData()[1] = nullptr;
    EXPECT_EQ(Written(array), "[\"x\",null]");
}

TEST(JsonWriterTest, EveryUnitOutsidePrintableAsciiIsEscapedAndReadsBackToTheSameUnits)
{
    // Pairs UTF-16 input with the exact text. A slash stays as it is, 0x0b has no short escape and
    // takes the four-digit form, and U+1F600 becomes its two surrogates, d83d and de00.
    const struct Case
    {
        const char16_t* text;
        const char* written;
    } cases[] = {
        {u"plain / text ~", "\"plain / text ~\""},
        {u"\"\\\b\f\n\r\t", "\"\\\"\\\\\\b\\f\\n\\r\\t\""},
        {u"\u000b\u0001\u001f\u007f", "\"\\u000b\\u0001\\u001f\\u007f\""},
        {u"\u00e9\u20ac", "\"\\u00e9\\u20ac\""},
        {u"\U0001F600", "\"\\ud83d\\ude00\""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.written);
        EXPECT_EQ(Written(S16(c.text)), c.written);
    }
    // Every code unit, lone surrogate halves included.
    std::u16string all;
    // The counter is wider than 16 bits because a uint16_t would wrap to 0 after 0xFFFF and the
    // loop would not end.
    for (uint32_t unit = 0; unit <= 0xFFFF; ++unit)
        all.push_back(char16_t(unit));
    const std::string written = Written(S16(all));
    for (const char c : written)
        ASSERT_TRUE(c >= 0x20 && c <= 0x7E) << int(c);
    EXPECT_NE(written.find("\\u001f !\\\"#"), std::string::npos) << "the space is the first unit written as itself";
    System::Object* read = JsonReader::Parse(S(written.c_str()));
    ASSERT_NE(read, nullptr);
    // Compared as UTF-16 units, since lone surrogate halves have no valid UTF-8 form.
    EXPECT_TRUE(Units(static_cast<System::String*>(read)) == all);
}

TEST(JsonWriterTest, IntegersOfEveryTypeAndEnumerationValuesHaveTheirTexts)
{
    EXPECT_EQ(Written(Boxed<int8_t>(-128)), "-128");
    EXPECT_EQ(Written(Boxed<uint8_t>(255)), "255");
    EXPECT_EQ(Written(Boxed<int16_t>(-32768)), "-32768");
    EXPECT_EQ(Written(Boxed<uint16_t>(65535)), "65535");
    EXPECT_EQ(Written(Boxed<int32_t>(INT32_MIN)), "-2147483648");
    EXPECT_EQ(Written(Boxed<uint32_t>(UINT32_MAX)), "4294967295");
    EXPECT_EQ(Written(Boxed<int64_t>(INT64_MIN)), "-9223372036854775808");
    // Above INT64_MAX, so it comes out right only if formatted as unsigned.
    EXPECT_EQ(Written(Boxed<uint64_t>(UINT64_MAX)), "18446744073709551615");
    EXPECT_EQ(Written(Boxed<Mood>(Mood::Tense)), "\"Tense\"");
    EXPECT_EQ(Written(Boxed<Mood>(Mood::Calm)), "\"Calm\"");
}

TEST(JsonWriterTest, FloatsAndDoublesReadBackToTheSameValueAndNonFiniteOnesAreNull)
{
    // Rows on both sides of each switch to exponent form: 0.0001 is plain and 1e-5 is not, fifteen
    // digits are plain and 1e15 is not.
    const struct TextCase
    {
        double value;
        const char* written;
    } texts[] = {
        {0.1, "0.1"},         {3.0, "3"},        {-2.5, "-2.5"},
        {0.0001, "0.0001"},   {1e-5, "1.0E-05"}, {123456789012345.0, "123456789012345"},
        {1e15, "1.0E+15"},    {1e20, "1.0E+20"}, {1.5e300, "1.5E+300"},
        {5e-324, "5.0E-324"},
    };
    for (const TextCase& c : texts)
    {
        SCOPED_TRACE(c.written);
        EXPECT_EQ(Written(Boxed<double>(c.value)), c.written);
    }
    EXPECT_EQ(Written(Boxed<float>(1e7f)), "1.0E+07");
    EXPECT_EQ(Written(Boxed<float>(0.1f)), "0.1");
    EXPECT_EQ(Written(Boxed<float>(16.0f)), "16");

    // Includes the smallest normal and denormal values, and 2^63, which is one past the largest
    // int64_t. The comparison is by value, under which -0.0 equals 0.0.
    const double doubles[] = {0.1,     1.0 / 3.0, 2.0 / 3.0 * 1e-7, 1e20,       -1e21, 9.2233720368547758e18,
                              DBL_MAX, DBL_MIN,   5e-324,           123456.789, 4.35,  1e15 + 0.5,
                              -0.0,    0.0};
    for (const double value : doubles)
    {
        const std::string text = Written(Boxed<double>(value));
        SCOPED_TRACE(text);
        EXPECT_EQ(ReadBack(text), value);
    }
    const float floats[] = {0.1f, 1.0f / 3.0f, 1e7f, 16777216.0f, 3.4e38f, FLT_MIN, 1e-45f, 2.5f, -7.0f, 1e10f};
    for (const float value : floats)
    {
        const std::string text = Written(Boxed<float>(value));
        SCOPED_TRACE(text);
        // Narrowed before comparing: the text 0.1 reads back as the double 0.1, which differs from
        // 0.1f until it is rounded to float.
        EXPECT_EQ(float(ReadBack(text)), value);
    }
    // JSON has no notation for NaN or the infinities, and the cast to float keeps them as they
    // are.
    for (const double value : {std::nan(""), HUGE_VAL, -HUGE_VAL})
    {
        EXPECT_EQ(Written(Boxed<double>(value)), "null");
        EXPECT_EQ(Written(Boxed<float>(float(value))), "null");
    }
}
} // namespace
} // namespace GameScriptsTests
