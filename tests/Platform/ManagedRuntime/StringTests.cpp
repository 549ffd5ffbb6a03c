/*
 * Tests how managed strings are laid out and how text is converted between UTF-8 and UTF-16, for
 * well-formed, ill-formed, null and empty input. The string tests go through System::String and
 * mostly feed tables of cases to ExpectConversions, which builds each string from an exactly sized
 * block. The last two tests call the conversion functions directly, asking for the length first
 * and then converting into a buffer of that length, so the two functions have to agree.
 */
#include "tests/Platform/ManagedRuntime/ManagedTestSupport.h"

#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/UnicodeConversion.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Copies by length and not up to a terminator, so embedded NULs survive the comparison. The string
// must not be null.
std::u16string Units(const System::String* string)
{
    return std::u16string(string->GetChars(), size_t(string->GetLength()));
}

// A string made from exactly these bytes, in a block of exactly their size,
// so that the sanitizer sees any read past them.
System::String* FromExactBytes(const std::string& bytes)
{
    // Empty text still gets a block of one byte, but the count passed on stays 0, so that byte
    // must not be read.
    std::unique_ptr<char[]> block(new char[bytes.size() == 0 ? 1 : bytes.size()]);
    std::memcpy(block.get(), bytes.data(), bytes.size());
    return System::String::New(block.get(), bytes.size());
}

// The texts are built from plain literals, which end at the first NUL; a case with an embedded NUL
// would be cut short here and needs a test of its own.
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
        // ASSERT leaves only this helper: the remaining cases are skipped, but the calling test
        // goes on.
        ASSERT_NE(string, nullptr);
        EXPECT_EQ(Units(string), c.utf16);
        EXPECT_EQ(string->GetChars()[string->GetLength()], u'\0');
        // Ill-formed bytes cannot come back: a lone 80 is stored as U+FFFD, which encodes as EF BF
        // BD.
        if (!wellFormed)
            continue;
        EXPECT_EQ(string->ToUtf8(), c.utf8);
        // The same text once more through the overload that finds the end itself, which works
        // because no well-formed case contains a NUL.
        EXPECT_EQ(System::String::New(c.utf8.c_str())->ToUtf8(), c.utf8);
    }
}
} // namespace

TEST(ManagedString, LayoutIsLengthThenUnitsThenATerminator)
{
    System::String* string = System::String::New("abc");
    ASSERT_NE(string, nullptr);
    int32_t length;
    // The length is read at byte 16, right behind the object header, without going through the
    // class's own accessors.
    std::memcpy(&length, reinterpret_cast<const std::byte*>(string) + 16, sizeof(length));
    EXPECT_EQ(length, 3);
    // The units follow the 4-byte length without padding, at 16 + 4 = 20. For "abc" they fill
    // bytes 20 to 25 and the terminator bytes 26 and 27, which is why four units are compared
    // below.
    const char16_t* units = reinterpret_cast<const char16_t*>(reinterpret_cast<const std::byte*>(string) + 20);
    EXPECT_EQ(units, string->GetChars());
    EXPECT_EQ(std::u16string(units, 4), std::u16string(u"abc\0", 4));
    EXPECT_EQ(string->GetClass(), &System::String::s_Class);
}

TEST(ManagedString, Utf8RoundTrips)
{
    // A hex escape takes in every hex digit that follows it, so the characters right after one are
    // chosen outside 0-9 and a-f, such as z, q or a space.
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
        // The character between the runs is U+1F600: four bytes become two units. With a run of
        // 60, 124 bytes give 122 units.
        cases.push_back({"ASCII run", ascii + "\xF0\x9F\x98\x80" + ascii, units + u"\xD83D\xDE00" + units});
        cases.push_back({"ASCII run alone", ascii, units});
    }
    ExpectConversions(cases, true);
}

TEST(ManagedString, ByteCountKeepsEmbeddedNulsWhereTheTerminatedFormStops)
{
    const char text[] = "ab\0cd";
    // A count of 5 takes the NUL as an ordinary unit, while the call without a count ends at it
    // and yields two units.
    EXPECT_EQ(Units(System::String::New(text, 5)), std::u16string(u"ab\0cd", 5));
    EXPECT_EQ(Units(System::String::New(text)), u"ab");
}

TEST(ManagedString, IllFormedUtf8BecomesOneReplacementPerBadSequence)
{
    // Bytes that form a valid beginning of a sequence are replaced together, so E2 82 gives one
    // U+FFFD. A byte that cannot continue the one before it starts anew: in E0 80 AF, 80 is not
    // allowed after E0, so all three bytes are replaced singly. The last row is the highest valid
    // code point, just below the refused F4 90.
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
    // Passing false leaves out the way back to bytes, since replaced input does not return to its
    // original form.
    ExpectConversions(cases, false);
}

TEST(ManagedString, ByteCountCutsASequenceWithoutReadingOn)
{
    // The bytes after the count would complete the sequence.
    const char text[] = "x\xE2\x82\xAC";
    // Three bytes are x and the unfinished E2 82, hence a single replacement. A decoder that
    // looked past the count would find AC and produce the euro sign instead.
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
    // In the last row the first high surrogate has no partner and is replaced, while the second
    // pairs with the low one: 3 + 4 = 7 bytes.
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
        // The length function must count a replacement as three bytes, just as the encoder writes
        // it: a and a lone surrogate make 4.
        EXPECT_EQ(Nakri::Utf8LengthOfUtf16(c.utf16.data(), c.utf16.size()), c.utf8.size());
    }
}

TEST(ManagedString, NullAndEmpty)
{
    // Null text gives a null string, even with a count that is not zero, whereas empty text gives
    // a real object of length 0 that still has its terminator.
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
    // RunGuarded hands back the exception raised inside the function, so a null result would mean
    // that the negative count was accepted.
    System::Exception* raised = Nakri::RunGuarded([] { System::String::NewUtf16(u"ab", -1); });
    ASSERT_NE(raised, nullptr);
    EXPECT_EQ(raised->GetClass(), &System::OverflowException::s_Class);
}

// Texts of up to 16 bytes (or units) are tested for ASCII whole, with
// overlapping words: one character outside ASCII anywhere in them, the last
// position included, must send them down the general path.
TEST(UnicodeConversion, ShortTextsWithOneCharacterOutsideAsciiAnywhere)
{
    // `utf8` is the input for decoding and `unit` the input for encoding, with `encoded` as the
    // bytes expected from it. They differ only in the last row, where each direction gets its own
    // kind of ill-formed input.
    struct Character
    {
        const char* name;
        std::string utf8;
        char16_t unit;
        std::string encoded;
    };
    const Character characters[] = {
        {"U+0080", "\xC2\x80", u'\x80', "\xC2\x80"},
        {"U+0100", "\xC4\x80", u'\u0100', "\xC4\x80"},
        {"U+20AC", "\xE2\x82\xAC", u'\u20AC', "\xE2\x82\xAC"},
        {"a lone continuation byte or surrogate", "\x80", u'\xD800', "\xEF\xBF\xBD"},
    };
    for (const Character& c : characters)
    {
        // The lone byte decodes to U+FFFD and not to the row's surrogate, which is used only on
        // the way back.
        const char16_t decoded = c.utf8 == "\x80" ? u'\uFFFD' : c.unit;
        // Sizes run to 17, one past the 16 that are tested whole, so the step to longer texts is
        // covered as well.
        for (std::size_t size = c.utf8.size(); size <= 17; ++size)
        {
            for (std::size_t at = 0; at + c.utf8.size() <= size; ++at)
            {
                SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(at) + " of " + std::to_string(size));
                std::string utf8(size, 'a');
                utf8.replace(at, c.utf8.size(), c.utf8);
                // The character's bytes become one unit: 17 bytes with a three-byte character give
                // 17 - 3 + 1 = 15 units. Since only ASCII stands before it, `at` is its index in
                // both forms.
                const std::size_t unitCount = size - c.utf8.size() + 1;
                std::u16string utf16(unitCount, u'a');
                utf16[at] = decoded;

                // Blocks of exactly the text's size, so that the sanitizer
                // sees any read or write past them.
                std::unique_ptr<char[]> bytes(new char[size]);
                std::memcpy(bytes.get(), utf8.data(), size);
                ASSERT_EQ(Nakri::Utf16LengthOfUtf8(bytes.get(), size), unitCount);
                std::unique_ptr<char16_t[]> units(new char16_t[unitCount]);
                ASSERT_EQ(Nakri::ConvertUtf8ToUtf16(bytes.get(), size, units.get()), unitCount);
                EXPECT_EQ(std::u16string(units.get(), unitCount), utf16);

                // Puts in the unit to be encoded. This changes something only in the last row,
                // where D800 replaces U+FFFD and must itself encode as EF BF BD, two bytes more
                // than the single byte decoded before.
                utf16[at] = c.unit;
                std::string encoded(unitCount, 'a');
                encoded.replace(at, 1, c.encoded);
                std::memcpy(units.get(), utf16.data(), unitCount * sizeof(char16_t));
                ASSERT_EQ(Nakri::Utf8LengthOfUtf16(units.get(), unitCount), encoded.size());
                std::unique_ptr<char[]> out(new char[encoded.size()]);
                ASSERT_EQ(Nakri::ConvertUtf16ToUtf8(units.get(), unitCount, out.get()), encoded.size());
                EXPECT_EQ(std::string(out.get(), encoded.size()), encoded);
            }
        }
    }
}

TEST(UnicodeConversion, ShortAsciiTextsOfEverySize)
{
    for (std::size_t size = 0; size <= 17; ++size)
    {
        SCOPED_TRACE(size);
        std::string text(size, ' ');
        // Values fall from 0x7F, the highest ASCII code, to 0x6F at size 17. Each position holds a
        // different one, so a unit written to the wrong place shows.
        for (std::size_t i = 0; i < size; ++i)
            text[i] = char(0x7F - i);
        std::unique_ptr<char[]> bytes(new char[size + 1]);
        std::memcpy(bytes.get(), text.data(), size);
        std::unique_ptr<char16_t[]> units(new char16_t[size + 1]);
        // The extra element is a guard: the conversion is told only `size` and must leave it
        // alone. At size 0 the guard is the first element, so nothing at all may be written.
        units[size] = u'!';
        ASSERT_EQ(Nakri::Utf16LengthOfUtf8(bytes.get(), size), size);
        ASSERT_EQ(Nakri::ConvertUtf8ToUtf16(bytes.get(), size, units.get()), size);
        EXPECT_EQ(units[size], u'!');
        for (std::size_t i = 0; i < size; ++i)
            EXPECT_EQ(units[i], char16_t(0x7F - i));
        // The byte block gets its guard only now, as it becomes the output of the way back.
        bytes[size] = '!';
        ASSERT_EQ(Nakri::Utf8LengthOfUtf16(units.get(), size), size);
        ASSERT_EQ(Nakri::ConvertUtf16ToUtf8(units.get(), size, bytes.get()), size);
        EXPECT_EQ(bytes[size], '!');
        EXPECT_EQ(std::string(bytes.get(), size), text);
    }
}
