/*
 * Holds JsonReader::Parse to its lenient behaviour: malformed text mostly yields a partial tree or
 * null, while a few kinds of bad text raise. Trees are compared as the text that Dump makes of
 * them, with i: before integers and d: before doubles. Numbers are also checked bit by bit against
 * std::from_chars, and parsed collections against ones built item by item, down to their buckets.
 * The last test keeps deep nesting within a fixed cap.
 */
#include "Game/Scripts/Data/JsonReader.h"

#include "tests/Game/Scripts/GameScriptsTestSupport.h"

#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace GameScriptsTests
{
namespace
{
using Game::JsonReader;

// A null tree dumps as "null", just as a null item does, so an expected "null" for a whole text
// means that Parse returned no tree.
std::string Parsed(std::u16string_view text)
{
    return Dump(JsonReader::Parse(S16(text)));
}

TEST(JsonReaderTest, LenientTextsGiveTheirTreesOrNullWhereTheStructureBreaks)
{
    // A point in the word decides its type before the conversion is tried: 1.5e3 is the double
    // 1500, but 1e5 has no point, is read as an integer, fails there and gives i:0. Failed or
    // out-of-range numbers become zero of their type and do not end the list. Structural breaks,
    // such as a missing colon, give null for the value being read, which may be an inner one.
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
        // A number ends at any word break, white space beyond ASCII too;
        // anything else makes the word no number.
        {u"[1\u00a0,2\u2028,3.5\u3000,-4\u0085]", "[i:1,i:2,d:3.5,i:-4]"},
        {u"[12\u00e9,1.5\u00e9,7-,1.5-2,--1,0x10]", "[i:0,d:0,i:0,d:0,i:0,i:0]"},
        {u"{\"a\":1\"b\":2.5}", "{a:i:1,b:d:2.5}"},
        // Neither a point nor a plus sign starts a number.
        {u".5", "null"},
        {u"[+5]", "null"},
        {u"[12abc, 3.5x]", "[i:0,d:0]"},
        {u"[\"\\q\\x!\"]", "[\"!\"]"},
        {u"\"a\\\"\\\\\\/\\b\\f\\n\\r\\t\"", "\"a\"\\/\b\f\n\r\t\""},
        {u"\"\\u00e9\\u0041\\uD83D\\uDE00\"", "\"\xc3\xa9"
                                              "A\xf0\x9f\x98\x80\""},
        {u"\"ab\\", "\"ab\""},
        // Escapes at either end, side by side and between plain runs.
        {u"[\"\\nab\",\"ab\\n\",\"\\t\\\\\\/x\",\"a\\u0042c\\qd\\\"e\"]", "[\"\nab\",\"ab\n\",\"\t\\/x\",\"aBcd\"e\"]"},
        {u"\"run \\u00e9 and an unterminated rest", "\"run \xc3\xa9 and an unterminated rest\""},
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
        // None of these texts may raise. Catching here lets a failing case report its exception
        // class and lets the remaining cases run.
        const Nakri::ClassInfo* raised = RaisedBy([&] { parsed = Parsed(c.text); });
        EXPECT_EQ(raised, nullptr) << ClassName(raised);
        EXPECT_EQ(parsed, c.expected);
    }
    // A null string is accepted and gives null, whereas an empty one raises, as a later test
    // shows.
    EXPECT_EQ(JsonReader::Parse(nullptr), nullptr);
}

// The value the whole word gives, as the class library's conversions read
// it: std::from_chars on the same ASCII text.
struct WordValue
{
    bool isDouble;
    int64_t integer;
    double real;
};

// Works out the expected number without the reader: a point selects double, else a 64-bit integer,
// and a word that is not consumed to its end counts as zero.
WordValue ValueOfWord(const std::string& word)
{
    // The starting zeros are needed. When a number is out of range, from_chars leaves the value
    // untouched and still moves ptr past the digits, so 9223372036854775808 gets its 0 from here
    // and not from the check on ptr.
    WordValue value{word.find('.') != std::string::npos, 0, 0.0};
    const char* end = word.data() + word.size();
    if (value.isDouble)
    {
        std::string canonical = word;
        // A word such as "5." becomes "5.0", so that a digit follows the point.
        if (canonical.back() == '.')
            canonical += '0';
        if (std::from_chars(canonical.data(), canonical.data() + canonical.size(), value.real).ptr !=
            canonical.data() + canonical.size())
            value.real = 0.0;
    }
    else if (std::from_chars(word.data(), end, value.integer).ptr != end)
        value.integer = 0;
    return value;
}

TEST(JsonReaderTest, NumbersReadAsTheirWholeWordsDo)
{
    // Lengths on both sides of what one pass reads (18 digits, 2^53, 22
    // fraction digits), signs, leading zeros, values near 2^53 and the
    // 64-bit ends.
    std::vector<std::string> words = {"0",
                                      "-0",
                                      "-0.0",
                                      "007",
                                      "007.50",
                                      "5.",
                                      "-5.",
                                      "9007199254740992.0",
                                      "9007199254740993.0",
                                      "9007199254740993",
                                      "0.9007199254740993",
                                      "123456789012345678",
                                      "-123456789012345678",
                                      "1234567890123456789",
                                      "-1234567890123456789",
                                      "9223372036854775807",
                                      "-9223372036854775808",
                                      "9223372036854775808",
                                      "0.0000000000000000000001",
                                      "0.00000000000000000000001",
                                      "1.2345678901234567890123",
                                      "17976931348623157.0",
                                      "0.1",
                                      "0.3",
                                      "2.675"};
    // The seed is fixed and the raw generator output is used without a library distribution, so
    // each run tests the same 4000 words and a failure can be repeated.
    std::mt19937_64 random(141);
    for (int i = 0; i < 4000; ++i)
    {
        std::string word = random() % 4 == 0 ? "-" : "";
        // One to 20 digits reach past the 19 digits of the largest 64-bit integer, so some words
        // overflow and must read as zero. Leading zeros occur as well, since each digit is drawn
        // alike.
        const int integerDigits = 1 + int(random() % 20);
        for (int d = 0; d < integerDigits; ++d)
            word += char('0' + random() % 10);
        if (random() % 3 != 0)
        {
            word += '.';
            // Zero digits is a wanted outcome: it leaves a word that ends in its point, like
            // "12.".
            const int fractionDigits = int(random() % 25);
            for (int d = 0; d < fractionDigits; ++d)
                word += char('0' + random() % 10);
        }
        words.push_back(word);
    }
    // All words go into one array, each followed by a comma. The comma after the last word adds no
    // item, so the count must equal the number of words.
    std::u16string text = u"[";
    for (const std::string& word : words)
        text += std::u16string(word.begin(), word.end()) + u",";
    text += u"]";
    auto* list = static_cast<Game::JsonList*>(JsonReader::Parse(S16(text)));
    ASSERT_NE(list, nullptr);
    // Must hold before the loop, which pairs item i with word i; one lost or extra item would
    // shift every later comparison.
    ASSERT_EQ(list->Count(), int32_t(words.size()));
    for (size_t i = 0; i < words.size(); ++i)
    {
        SCOPED_TRACE(words[i]);
        const WordValue expected = ValueOfWord(words[i]);
        System::Object* item = (*list)[int32_t(i)];
        ASSERT_NE(item, nullptr);
        if (expected.isDouble)
        {
            // The exact class is asserted first because the static_cast on the next line does not
            // check it.
            ASSERT_EQ(item->GetClass(), Nakri::ClassOf<double>::Get());
            // Comparing bits is stricter than comparing doubles: 0.0 == -0.0 holds, but here
            // "-0.0" must keep its sign, and an error in the last bit fails too.
            EXPECT_EQ(std::bit_cast<uint64_t>(static_cast<Nakri::Box<double>*>(item)->GetValue()),
                      std::bit_cast<uint64_t>(expected.real));
        }
        else
        {
            ASSERT_EQ(item->GetClass(), Nakri::ClassOf<int64_t>::Get());
            EXPECT_EQ(static_cast<Nakri::Box<int64_t>*>(item)->GetValue(), expected.integer);
        }
    }
}

// A parsed list or dictionary has the storage, count and version of one
// filled item by item, whatever its length and however many names repeat.
TEST(JsonReaderTest, ParsedCollectionsAreTheOnesFilledOneByOne)
{
    // Each length from 0 to 40 is tried, so a capacity that grows at the wrong length shows up at
    // that length.
    for (int count = 0; count <= 40; ++count)
    {
        SCOPED_TRACE(count);
        std::u16string listText = u"[";
        Game::JsonList* expectedList = Game::JsonList::New();
        for (int i = 0; i < count; ++i)
        {
            listText += u"[],";
            // Null stands in for the empty lists of the text. Only count, capacity and version are
            // compared, so the items need not match.
            expectedList->Add(nullptr);
        }
        auto* list = static_cast<Game::JsonList*>(JsonReader::Parse(S16(listText + u"]")));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->Count(), expectedList->Count());
        EXPECT_EQ(list->Capacity(), expectedList->Capacity());
        EXPECT_EQ(list->GetVersion(), expectedList->GetVersion());

        // Every third count repeats names: fewer entries than members.
        for (const int distinct : {count, count / 3 + 1})
        {
            SCOPED_TRACE(distinct);
            std::u16string objectText = u"{";
            Game::JsonDictionary* expected = Game::JsonDictionary::New();
            for (int i = 0; i < count; ++i)
            {
                // With 40 members and 14 distinct names, member 14 is "k0" again. When count is 0
                // the first distinct is 0 as well, but then the loop does not run and nothing is
                // divided by zero.
                const std::string digits = std::to_string(i % distinct);
                const std::u16string name = u"k" + std::u16string(digits.begin(), digits.end());
                objectText += u"\"" + name + u"\":" + std::u16string(1, char16_t(u'0' + i % 10)) + u",";
                // Members are set in the order of the text, so a repeated name overwrites its
                // earlier value just as it must when parsed.
                expected->Set(S16(name), Nakri::Box<int64_t>::New(i % 10));
            }
            auto* dictionary = static_cast<Game::JsonDictionary*>(JsonReader::Parse(S16(objectText + u"}")));
            ASSERT_NE(dictionary, nullptr);
            EXPECT_EQ(dictionary->Count(), expected->Count());
            EXPECT_EQ(dictionary->EntryCount(), expected->EntryCount());
            EXPECT_EQ(dictionary->GetVersion(), expected->GetVersion());
            EXPECT_EQ(Nakri::Array<int32_t>::LengthOf(dictionary->_buckets),
                      Nakri::Array<int32_t>::LengthOf(expected->_buckets));
            EXPECT_EQ(dictionary->_shift, expected->_shift);
            // Equal dumps would not reveal a different hash layout, so the bucket heads and the
            // chain links are compared slot by slot. Both arrays are walked by the bucket count.
            for (int32_t i = 0; i < Nakri::Array<int32_t>::LengthOf(expected->_buckets); ++i)
            {
                EXPECT_EQ(dictionary->_buckets->GetData()[i], expected->_buckets->GetData()[i]) << i;
                EXPECT_EQ(dictionary->_next->GetData()[i], expected->_next->GetData()[i]) << i;
            }
            EXPECT_EQ(Dump(dictionary), Dump(expected));
        }
    }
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
    // Wraps a single 1 in depth pairs of brackets: a depth of 2 with square brackets gives
    // "[[1]]".
    const auto nested = [](int depth, char16_t open, char16_t close)
    {
        std::u16string text(size_t(depth), open);
        text += u"1";
        text.append(size_t(depth), close);
        return text;
    };
    // Exactly kMaxDepth levels are still accepted. The first three brackets are enough to tell a
    // tree from "null".
    EXPECT_EQ(Dump(JsonReader::Parse(S16(nested(JsonReader::kMaxDepth, u'[', u']')))).substr(0, 3), "[[[");
    // One level more makes the whole result null, not a tree cut off at the cap.
    EXPECT_EQ(Parsed(nested(JsonReader::kMaxDepth + 1, u'[', u']')), "null");
    // Far deeper than the cap: the reader must give up and return normally instead of recursing to
    // the end of the text.
    EXPECT_EQ(Parsed(nested(200000, u'[', u']')), "null");
    std::u16string objects;
    // Objects count towards the cap as arrays do; this text is 100000 objects, each the "a" member
    // of the one around it.
    for (int i = 0; i < 100000; ++i)
        objects += u"{\"a\":";
    objects += u"1";
    objects.append(100000, u'}');
    EXPECT_EQ(Parsed(objects), "null");
    // The cap counts open levels, not every level met.
    std::u16string wide = u"[";
    // A thousand siblings, each closed before the next opens, so no more than two levels are open
    // at once. A depth counter that is not lowered on closing would climb with each sibling.
    for (int i = 0; i < 1000; ++i)
        wide += u"[1],";
    wide += u"[]]";
    EXPECT_NE(Parsed(wide), "null");
}
} // namespace
} // namespace GameScriptsTests
