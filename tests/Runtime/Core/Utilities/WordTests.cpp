/*
 * Checks the core text helpers by calling them directly and comparing with literal results:
 * formatting, placeholder substitution, comparison, joining, splitting, and number and hexadecimal
 * conversion. The tests share no state, so their order does not matter. Where boundaries count, a
 * table lists inputs on both sides of each one, and the row's input is streamed into the failure
 * message.
 */
#include "Runtime/Core/Utilities/Word.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

TEST(Word, FormatByteSize)
{
    // The rows sit on both sides of each change of unit. A unit starts at half its size: 512 /
    // 1024 gives "0.5 KB", while 524287 / 1024 = 511.999 still rounds to "512.0 KB". Gigabytes
    // have two decimals, the smaller units one.
    struct Case
    {
        int64_t size;
        const char* expected;
    } cases[] = {
        {-1, "Unknown"},         {0, "0 B"},
        {511, "511 B"},          {512, "0.5 KB"},
        {524287, "512.0 KB"},    {524288, "0.5 MB"},
        {268435456, "256.0 MB"}, {536870911, "512.0 MB"},
        {536870912, "0.50 GB"},  {5368709120LL, "5.00 GB"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.expected, FormatByteSize(c.size).c_str()) << c.size;
}

TEST(Word, FormatWithPlaceholders)
{
    // The nullptr ends the list of texts. A number beyond the list stays as written, so "{2}"
    // survives with two texts.
    EXPECT_STREQ("a-b-{2}", FormatWithPlaceholders("{0}-{1}-{2}", "a", "b", nullptr).c_str());
    EXPECT_STREQ("{x} a", FormatWithPlaceholders("{{x}} {0}", "a", nullptr).c_str());
    EXPECT_STREQ("{{0}}", FormatWithPlaceholders("{{0}}", nullptr).c_str()); // no texts: unchanged
    // The digit decides and the rest up to the brace is skipped; braces without a number vanish.
    EXPECT_STREQ("a!", FormatWithPlaceholders("{0xyz}{name}!", "a", nullptr).c_str());
    // An unclosed placeholder is dropped, not filled in: the result is "ab", not "aba".
    EXPECT_STREQ("ab", FormatWithPlaceholders("ab{0", "a", nullptr).c_str());
    EXPECT_STREQ("j", FormatWithPlaceholders("{9}", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", nullptr).c_str());

    // Long results leave the stack buffer.
    std::string format(3000, 'x');
    format += "{0}";
    core::string result = FormatWithPlaceholders(format.c_str(), "end", nullptr);
    // 3000 characters plus the three of "end"; the placeholder's own three are gone.
    EXPECT_EQ(3003u, result.size());
    EXPECT_STREQ("end", result.c_str() + 3000);
}

TEST(Word, FormatStringCutsLongResults)
{
    std::string longText(20000, 'y');
    core::string result = FormatString("%s", longText.c_str());
    // The 20000 characters come back as 10239, so a caller cannot rely on FormatString for long
    // texts.
    EXPECT_EQ(10239u, result.size());
    EXPECT_STREQ("7 -3 4294967295", FormatString("%d %i %u", 7, -3, 4294967295u).c_str());
}

TEST(Word, NumberTexts)
{
    EXPECT_STREQ("-12", IntToString(-12).c_str());
    EXPECT_STREQ("4000000000", UnsignedIntToString(4000000000u).c_str());
    EXPECT_STREQ("-9000000000", Int64ToString(-9000000000LL).c_str());
    EXPECT_STREQ("18446744073709551615", UInt64ToString(18446744073709551615ULL).c_str());
    EXPECT_STREQ("1.500000", DoubleToString(1.5).c_str());
    EXPECT_EQ(42, StringToInt("42abc"));
    EXPECT_EQ(18446744073709551615ULL, StringToUInt64("18446744073709551615"));
    // Signs and leading spaces are refused and trailing text is ignored. One past the largest
    // value, 18446744073709551616, gives 0 instead of wrapping, so a result of 0 does not tell "0"
    // from a failure.
    struct
    {
        const char* text;
        uint64_t value;
    } uint64Cases[] = {{"", 0},
                       {"abc", 0},
                       {"-1", 0},
                       {"+5", 0},
                       {" 5", 0},
                       {"12abc", 12},
                       {"18446744073709551616", 0},
                       {"99999999999999999999", 0},
                       {"0042", 42}};
    for (const auto& c : uint64Cases)
        EXPECT_EQ(c.value, StringToUInt64(c.text)) << c.text;
    EXPECT_EQ(621355968000000000LL, UnixTimeToTicks(0));
    // One second adds 10000000 ticks, which makes a tick 100 ns.
    EXPECT_EQ(621355968010000000LL, UnixTimeToTicks(1));
}

TEST(Word, Comparisons)
{
    EXPECT_EQ(0, StrCmp("abc", "abc"));
    EXPECT_GT(StrCmp("\xff", "a"), 0); // bytes compare unsigned
    EXPECT_EQ(0, StrICmp("HeLLo", "hello"));
    // The result is the difference of the lowered letters, -1 here; the raw bytes would give 'A' -
    // 'b' = -33.
    EXPECT_EQ('a' - 'b', StrICmp("A", "b"));
    EXPECT_EQ(0, StrNICmp("ABCx", "abcy", 3));
    EXPECT_NE(0, StrNICmp("ABCx", "abcy", 4));
    EXPECT_TRUE(BeginsWith("prefix.txt", "prefix"));
    EXPECT_FALSE(BeginsWith("pre", "prefix"));
    EXPECT_TRUE(BeginsWithCaseInsensitive("PREfix", "pref"));
    EXPECT_TRUE(EndsWith("file.txt", 8, ".txt", 4));
    // A suffix longer than the text must fail before a start offset is computed, as 3 - 5 would
    // lie in front of the text.
    EXPECT_FALSE(EndsWith("txt", 3, "a.txt", 5));
    EXPECT_TRUE(EndsWithCaseInsensitive("FILE.TXT", 8, ".txt", 4));
}

TEST(Word, JoinTrimAndSplit)
{
    EXPECT_STREQ("a, b", JoinWithSeparator("a", ", ", "b").c_str());
    // The separator appears just between two texts that are both non-empty.
    EXPECT_STREQ("a", JoinWithSeparator("a", ", ", "").c_str());
    EXPECT_STREQ("b", JoinWithSeparator("", ", ", "b").c_str());
    EXPECT_STREQ("ab", ConcatStrings("a", "b").c_str());
    EXPECT_STREQ("x y", Trim("  x y \t", " \t").c_str());
    EXPECT_STREQ("", Trim("   ", " ").c_str());

    // Empty parts are dropped and do not count towards maxParts, where 0 means no limit. The last
    // allowed part keeps the rest unsplit: "a,b,c,d" with 2 gives "a" and "b,c,d".
    struct Case
    {
        const char* text;
        size_t maxParts;
        std::vector<std::string> expected;
    } cases[] = {
        {",a,,b,c,", 0, {"a", "b", "c"}},
        {"a,b,c,d", 2, {"a", "b,c,d"}},
        {"a,,b,c", 3, {"a", "b", "c"}},
        {"a,b", 1, {"a,b"}},
        {"", 0, {}},
        {",,,", 0, {}},
    };
    for (const Case& c : cases)
    {
        std::vector<core::string> parts;
        Split(c.text, ',', parts, c.maxParts);
        ASSERT_EQ(c.expected.size(), parts.size()) << c.text << " max " << c.maxParts;
        for (size_t i = 0; i < parts.size(); ++i)
            EXPECT_EQ(c.expected[i], parts[i].c_str());
    }
    // The length 5 covers "x/y/z", so the rest of the literal must not reach the last part.
    std::vector<core::string> parts = SplitString("x/y/z-ignored", 5, '/');
    ASSERT_EQ(3u, parts.size());
    EXPECT_STREQ("z", parts[2].c_str());
}

TEST(Word, HexTexts)
{
    const uint8_t bytes[] = {0x00, 0x1f, 0xab, 0xff};
    EXPECT_STREQ("001fabff", BytesToHexString(bytes, 4).c_str());
    // Starts out longer than the result, to show that the old text is replaced and not appended
    // to.
    core::string text("a longer text that the digits replace");
    BytesToHexString(bytes + 2, 2, text);
    EXPECT_STREQ("abff", text.c_str());
    uint8_t out[4] = {};
    // The count is in bytes written, so 4 stands for eight digits; both cases of letters are
    // accepted.
    EXPECT_TRUE(HexStringToBytes("001FabFF", 4, out));
    EXPECT_EQ(0, std::memcmp(bytes, out, 4));
    EXPECT_FALSE(HexStringToBytes("0g", 1, out));

    // The edges of each digit range and the characters just beside them.
    const struct
    {
        char c;
        int value;
    } digits[] = {{'0', 0},  {'9', 9},  {'a', 10}, {'f', 15}, {'A', 10}, {'F', 15}, {'/', -1},
                  {':', -1}, {'`', -1}, {'g', -1}, {'@', -1}, {'G', -1}, {'\0', -1}};
    for (const auto& d : digits)
        EXPECT_EQ(d.value, HexDigitValue(d.c)) << d.c;
}

} // namespace
