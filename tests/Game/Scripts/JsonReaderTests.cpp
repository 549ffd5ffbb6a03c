#include "Game/Scripts/Data/JsonReader.h"

#include "tests/Game/Scripts/GameScriptsTestSupport.h"

#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"

#include <gtest/gtest.h>

#include <string>

namespace GameScriptsTests
{
namespace
{
using Game::JsonReader;

std::string Parsed(std::u16string_view text)
{
    return Dump(JsonReader::Parse(S16(text)));
}

TEST(JsonReaderTest, LenientTextsGiveTheirTreesOrNullWhereTheStructureBreaks)
{
    const struct Case
    {
        const char16_t* text;
        const char* expected;
    } cases[] = {
        {u"  \t\r\n ", "null"},
        {u"\u00a0\u2028\u3000", "null"},
        {u"[1,2 ", "null"},
        {u"[1,,2]", "[i:1,i:2]"},
        {u"[,1,2,]", "[i:1,i:2]"},
        {u"{,\"a\":1}", "{a:i:1}"},
        {u"{\"a\":1,,\"b\":2}", "{a:i:1,b:i:2}"},
        {u"{\"a\":1 \"b\":2}", "{a:i:1,b:i:2}"},
        // The last value wins; the member stays where it first stood.
        {u"{\"a\":1,\"b\":2,\"a\":3}", "{a:i:3,b:i:2}"},
        {u"[1e5, -, 1.5e3, 2.50, -0.5, 1E2]", "[i:0,i:0,d:1500,d:2.5,d:-0.5,i:0]"},
        {u"[9223372036854775807,-9223372036854775808]", "[i:9223372036854775807,i:-9223372036854775808]"},
        {u"[9223372036854775808, -9223372036854775809]", "[i:0,i:0]"},
        {u"[1.5.5, 1.e5, 5., 1.7976931348623157e309, 1.0e-400]", "[d:0,d:100000,d:5,d:0,d:0]"},
        // Neither a point nor a plus sign starts a number.
        {u".5", "null"},
        {u"[+5]", "null"},
        {u"[12abc, 3.5x]", "[i:0,d:0]"},
        {u"[\"\\q\\x!\"]", "[\"!\"]"},
        {u"\"a\\\"\\\\\\/\\b\\f\\n\\r\\t\"", "\"a\"\\/\b\f\n\r\t\""},
        {u"\"\\u00e9\\u0041\\uD83D\\uDE00\"", "\"\xc3\xa9"
                                              "A\xf0\x9f\x98\x80\""},
        {u"\"ab\\", "\"ab\""},
        {u"\"unterminated", "\"unterminated\""},
        {u"{\"a\":1}{\"b\":2}", "{a:i:1}"},
        {u"1 2", "i:1"},
        {u"true false", "true"},
        {u"[true,false,null]", "[true,false,null]"},
        {u"[truth, nil]", "null"},
        {u"[1,}]", "[i:1,null]"},
        {u"[1,]]", "[i:1]"},
        {u"}", "null"},
        {u"]", "null"},
        {u",", "null"},
        {u":", "null"},
        {u"word", "null"},
        {u"{\"a\" 1}", "null"},
        {u"{\"a\":[1,{\"b\":}}]} ", "{a:[i:1,{b:null}]}"},
        // A colon where an item belongs ends the array with null.
        {u"[1:2]", "null"},
        {u"[[1:2],3]", "null"},
        // Any first character of a member name is taken as its quote.
        {u"{5ab\":1}", "{ab:i:1}"},
        {u"{]ax\":2}", "{x:i:2}"},
        {u"{\"\":{}}", "{:{}}"},
        {u"[[],{}]", "[[],{}]"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(Utf8(S16(c.text)));
        std::string parsed;
        const Nakri::ClassInfo* raised = RaisedBy([&] { parsed = Parsed(c.text); });
        EXPECT_EQ(raised, nullptr) << ClassName(raised);
        EXPECT_EQ(parsed, c.expected);
    }
    EXPECT_EQ(JsonReader::Parse(nullptr), nullptr);
}

TEST(JsonReaderTest, TheEndOfTheTextWhereACharacterIsNeededAndBadHexDigitsRaise)
{
    const struct Case
    {
        const char16_t* text;
        const Nakri::ClassInfo* raised;
    } cases[] = {
        {u"", System::OverflowException::StaticClass()},
        {u"[1,2", System::OverflowException::StaticClass()},
        {u"{\"a\":1", System::OverflowException::StaticClass()},
        {u"{\"a\":true", System::OverflowException::StaticClass()},
        {u"[\"a\"", System::OverflowException::StaticClass()},
        {u"\"\\u12", System::OverflowException::StaticClass()},
        {u"\"\\u12G4\"", System::FormatException::StaticClass()},
        {u"\"\\u-123\"", System::FormatException::StaticClass()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(Utf8(S16(c.text)));
        EXPECT_EQ(ClassName(RaisedBy([&] { JsonReader::Parse(S16(c.text)); })), ClassName(c.raised));
    }
}

TEST(JsonReaderTest, NestingBeyondTheCapGivesNullWithoutExhaustingTheStack)
{
    const auto nested = [](int depth, char16_t open, char16_t close)
    {
        std::u16string text(size_t(depth), open);
        text += u"1";
        text.append(size_t(depth), close);
        return text;
    };
    EXPECT_EQ(Dump(JsonReader::Parse(S16(nested(JsonReader::kMaxDepth, u'[', u']')))).substr(0, 3), "[[[");
    EXPECT_EQ(Parsed(nested(JsonReader::kMaxDepth + 1, u'[', u']')), "null");
    EXPECT_EQ(Parsed(nested(200000, u'[', u']')), "null");
    std::u16string objects;
    for (int i = 0; i < 100000; ++i)
        objects += u"{\"a\":";
    objects += u"1";
    objects.append(100000, u'}');
    EXPECT_EQ(Parsed(objects), "null");
    // The cap counts open levels, not every level met.
    std::u16string wide = u"[";
    for (int i = 0; i < 1000; ++i)
        wide += u"[1],";
    wide += u"[]]";
    EXPECT_NE(Parsed(wide), "null");
}
} // namespace
} // namespace GameScriptsTests
