#include "tests/Platform/ManagedRuntime/ManagedTestSupport.h"

#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/UnicodeConversion.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
std::u16string Units(const System::String* string)
{
    return std::u16string(string->GetChars(), size_t(string->GetLength()));
}

// A string made from exactly these bytes, in a block of exactly their size,
// so that the sanitizer sees any read past them.
System::String* FromExactBytes(const std::string& bytes)
{
    std::unique_ptr<char[]> block(new char[bytes.size() == 0 ? 1 : bytes.size()]);
    std::memcpy(block.get(), bytes.data(), bytes.size());
    return System::String::New(block.get(), bytes.size());
}

struct Utf8Case
{
    std::string name;
    std::string utf8;
    std::u16string utf16;
};

// Each case's bytes give its units; well-formed ones also come back as the
// same bytes.
void ExpectConversions(const std::vector<Utf8Case>& cases, bool wellFormed)
{
    for (const Utf8Case& c : cases)
    {
        SCOPED_TRACE(c.name + " of " + std::to_string(c.utf8.size()) + " bytes");
        System::String* string = FromExactBytes(c.utf8);
        ASSERT_NE(string, nullptr);
        EXPECT_EQ(Units(string), c.utf16);
        EXPECT_EQ(string->GetChars()[string->GetLength()], u'\0');
        if (!wellFormed)
            continue;
        EXPECT_EQ(string->ToUtf8(), c.utf8);
        EXPECT_EQ(System::String::New(c.utf8.c_str())->ToUtf8(), c.utf8);
    }
}
} // namespace

TEST(ManagedString, LayoutIsLengthThenUnitsThenATerminator)
{
    System::String* string = System::String::New("abc");
    ASSERT_NE(string, nullptr);
    int32_t length;
    std::memcpy(&length, reinterpret_cast<const std::byte*>(string) + 16, sizeof(length));
    EXPECT_EQ(length, 3);
    const char16_t* units = reinterpret_cast<const char16_t*>(reinterpret_cast<const std::byte*>(string) + 20);
    EXPECT_EQ(units, string->GetChars());
    EXPECT_EQ(std::u16string(units, 4), std::u16string(u"abc\0", 4));
    EXPECT_EQ(string->GetClass(), &System::String::s_Class);
}

TEST(ManagedString, Utf8RoundTrips)
{
    std::vector<Utf8Case> cases = {
        {"empty", "", u""},
        {"ASCII", "Hello, world", u"Hello, world"},
        {"two-byte forms", "caf\xC3\xA9 \xC3\xB1", u"caf\u00E9 \u00F1"},
        {"three-byte forms", "\xE2\x82\xAC 5 \xE6\x97\xA5", u"\u20AC 5 \u65E5"},
        {"beyond the BMP", "a\xF0\x9F\x98\x80z", u"a\xD83D\xDE00z"},
        {"long ASCII runs around a non-ASCII unit", "abcdefghijklmnop\xC3\xA9qrstuvwxyz01234567",
         u"abcdefghijklmnop\u00E9qrstuvwxyz01234567"},
    };
    // ASCII runs of every length around 64, where whole blocks give way to
    // single units, before and after a non-BMP character.
    for (size_t run = 60; run <= 100; ++run)
    {
        const std::string ascii(run, 'q');
        const std::u16string units(run, u'q');
        cases.push_back({"ASCII run", ascii + "\xF0\x9F\x98\x80" + ascii, units + u"\xD83D\xDE00" + units});
        cases.push_back({"ASCII run alone", ascii, units});
    }
    ExpectConversions(cases, true);
}

TEST(ManagedString, ByteCountKeepsEmbeddedNulsWhereTheTerminatedFormStops)
{
    const char text[] = "ab\0cd";
    EXPECT_EQ(Units(System::String::New(text, 5)), std::u16string(u"ab\0cd", 5));
    EXPECT_EQ(Units(System::String::New(text)), u"ab");
}

TEST(ManagedString, IllFormedUtf8BecomesOneReplacementPerBadSequence)
{
    const std::vector<Utf8Case> cases = {
        {"lone continuation", "a\x80z", u"a\uFFFDz"},
        {"two continuations", "\x80\xBF", u"\uFFFD\uFFFD"},
        {"lead without its continuation", "\xC3z", u"\uFFFDz"},
        {"truncated three-byte sequence at the end", "a\xE2\x82", u"a\uFFFD"},
        {"truncated four-byte sequence", "\xF0\x9F\x98z", u"\uFFFDz"},
        {"overlong two-byte form", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"overlong three-byte form", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"invalid lead bytes", "\xF5\xFE\xFF", u"\uFFFD\uFFFD\uFFFD"},
        {"sequence broken by ASCII", "\xE2\x82z", u"\uFFFDz"},
        {"largest code point", "\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},
    };
    ExpectConversions(cases, false);
}

TEST(ManagedString, ByteCountCutsASequenceWithoutReadingOn)
{
    // The bytes after the count would complete the sequence.
    const char text[] = "x\xE2\x82\xAC";
    EXPECT_EQ(Units(System::String::New(text, 3)), u"x\uFFFD");
    EXPECT_EQ(Units(System::String::New(text, 4)), u"x\u20AC");
}

TEST(ManagedString, LoneSurrogatesBecomeReplacementsInUtf8)
{
    struct Case
    {
        const char* name;
        std::u16string utf16;
        std::string utf8;
    };
    const Case cases[] = {
        {"high surrogate at the end", u"a\xD83D", "a\xEF\xBF\xBD"},
        {"low surrogate alone", u"\xDE00z", "\xEF\xBF\xBDz"},
        {"high surrogate before a non-surrogate", u"\xD83Dz", "\xEF\xBF\xBDz"},
        {"two high surrogates then a low one", u"\xD83D\xD83D\xDE00", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        System::String* string = System::String::NewUtf16(c.utf16.data(), int32_t(c.utf16.size()));
        ASSERT_NE(string, nullptr);
        EXPECT_EQ(string->ToUtf8(), c.utf8);
        EXPECT_EQ(Nakri::Utf8LengthOfUtf16(c.utf16.data(), c.utf16.size()), c.utf8.size());
    }
}

TEST(ManagedString, NullAndEmpty)
{
    EXPECT_EQ(System::String::New(nullptr), nullptr);
    EXPECT_EQ(System::String::New(nullptr, 3), nullptr);
    EXPECT_EQ(System::String::LengthOf(nullptr), 0);
    EXPECT_EQ(System::String::ToUtf8(nullptr), "");
    System::String* empty = System::String::New("");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetLength(), 0);
    EXPECT_EQ(empty->GetChars()[0], u'\0');
    System::String* fromUnits = System::String::NewUtf16(u"", 0);
    ASSERT_NE(fromUnits, nullptr);
    EXPECT_EQ(fromUnits->GetLength(), 0);
}

TEST(ManagedString, NegativeUnitCountRaisesOverflow)
{
    System::Exception* raised = Nakri::RunGuarded([] { System::String::NewUtf16(u"ab", -1); });
    ASSERT_NE(raised, nullptr);
    EXPECT_EQ(raised->GetClass(), &System::OverflowException::s_Class);
}
