/*
 * Checks the conversions between UTF-8 and UTF-16 and the string class built on them. The
 * conversion tests are tables of input and expected output, including malformed sequences, cut-off
 * tails and unpaired surrogates. The string test then follows ownership: converted text is owned
 * and copied deeply, while assigned external characters are only pointed to.
 */
#include "Runtime/Core/Containers/UTF16String.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

TEST(UnicodeConversion, Utf8ToUtf16)
{
    // A four-byte sequence becomes the single unit 0xFFFD instead of a surrogate pair. A sequence
    // cut off by the end of the input is dropped and still counts as success, while a malformed
    // one fails with a count of 0, even after a good 'a'.
    struct Case
    {
        const char* name;
        std::string input;
        bool ok;
        std::vector<UTF16> units;
    } cases[] = {
        {"ascii", "ab", true, {'a', 'b'}},
        {"two and three bytes", "\xC3\xA9\xE2\x82\xAC", true, {0xE9, 0x20AC}},
        {"above U+FFFF", "\xF0\x9F\x98\x80", true, {0xFFFD}},
        {"overlong C0 80", "\xC0\x80", false, {}},
        {"stray trailing byte", "a\x80", false, {}},
        {"bad trailing byte", "\xC3\x41", false, {}},
        {"overlong E0 80 80", "\xE0\x80\x80", false, {}},
        {"surrogate ED A0 80", "\xED\xA0\x80", false, {}},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false, {}},
        {"lead F5", "\xF5\x80\x80\x80", false, {}},
        {"truncated tail", "ab\xE2\x82", true, {'a', 'b'}},
        {"empty", "", true, {}},
    };
    for (const Case& c : cases)
    {
        std::vector<UTF16> out(c.input.size() + 1, 0x1234);
        // Starts at an impossible value, so the converter has to store a count on failure too.
        int32_t count = -1;
        bool ok = ConvertUTF8toUTF16(c.input.data(), static_cast<int32_t>(c.input.size()), out.data(), count);
        EXPECT_EQ(c.ok, ok) << c.name;
        ASSERT_EQ(static_cast<int32_t>(c.units.size()), count) << c.name;
        for (size_t i = 0; i < c.units.size(); ++i)
            EXPECT_EQ(c.units[i], out[i]) << c.name;
    }
}

TEST(UnicodeConversion, Utf16ToUtf8)
{
    struct Case
    {
        const char* name;
        std::vector<UTF16> units;
        std::string expected;
    } cases[] = {
        {"ascii", {'h', 'i'}, "hi"},
        {"two and three bytes", {0xE9, 0x20AC}, "\xC3\xA9\xE2\x82\xAC"},
        {"surrogate pair", {0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
        {"unpaired high surrogate",
         {0xD83D, 'x'},
         "\xED\xA0\xBD"
         "x"},
        {"unpaired low surrogate", {0xDE00}, "\xED\xB8\x80"},
    };
    for (const Case& c : cases)
    {
        // Four bytes per unit is ample: a single unit takes at most three, and a surrogate pair
        // takes four for two units.
        std::vector<char> out(c.units.size() * 4);
        int32_t bytes = -1;
        EXPECT_TRUE(ConvertUTF16toUTF8(c.units.data(), static_cast<int32_t>(c.units.size()), out.data(), bytes));
        // Unpaired surrogates are written as three bytes of their own, a form that the opposite
        // conversion rejects, so such text does not make the round trip.
        EXPECT_EQ(c.expected, std::string(out.data(), bytes)) << c.name;
    }
}

TEST(UTF16String, OwnsConvertedTextAndRefersToExternalCharacters)
{
    UTF16String s("h\xC3\xA9", kMemDefault);
    EXPECT_TRUE(s.OwnsText());
    // Three input bytes give two units, since C3 A9 is one character.
    ASSERT_EQ(2, s.GetLength());
    EXPECT_EQ(0xE9, s.GetText()[1]);

    UTF16String copy(s, kMemTempAlloc);
    EXPECT_NE(s.GetText(), copy.GetText());
    EXPECT_EQ(kMemTempAlloc, copy.GetMemoryLabel());
    EXPECT_EQ(0xE9, copy.GetText()[1]);

    UTF16String malformed("\xC0\x80", kMemDefault);
    EXPECT_EQ(0, malformed.GetLength());

    UTF16String empty("", kMemDefault);
    EXPECT_EQ(nullptr, empty.GetText());
    EXPECT_FALSE(empty.OwnsText());

    const UTF16 managed[] = {'m', 'o'};
    // From here copy only points at the array, which must stay alive as long as it is used.
    copy.AssignNonOwned(managed, 2);
    EXPECT_EQ(managed, copy.GetText());
    EXPECT_FALSE(copy.OwnsText());
    // A null pointer wins over the length of 5 and leaves the string empty.
    copy.AssignNonOwned(nullptr, 5);
    EXPECT_EQ(0, copy.GetLength());
}

} // namespace
