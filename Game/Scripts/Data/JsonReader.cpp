#include "Game/Scripts/Data/JsonReader.h"

#include "Game/Scripts/Data/JsonLiterals.h"
#include "Game/Scripts/Data/JsonNumbers.h"

#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ClassLibrary/ArrayAllocation.h"
#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Platform/ManagedRuntime/ManagedException.h"

#include <string>

namespace Game
{
namespace
{
using namespace JsonLiterals;

// The class library's white-space test; printable ASCII, what the texts
// are mostly made of, is told by one compare.
bool IsWhiteSpace(char16_t c)
{
    if (c > u' ' && c < 0x0085) [[likely]]
        return false;
    if (c <= 0x00FF)
        return c == u' ' || (c >= 0x0009 && c <= 0x000D) || c == 0x0085 || c == 0x00A0;
    return c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// The word breaks below 128 (white space and the break characters), one bit
// each, so that a word's end is found without a search per character.
struct AsciiBreaks
{
    uint64_t bits[2] = {};

    constexpr AsciiBreaks()
    {
        for (char16_t c = 0; c < 128; ++c)
            if (c == u' ' || (c >= 0x0009 && c <= 0x000D) || kWordBreakCharacters.find(c) != std::u16string_view::npos)
                bits[c >> 6] |= uint64_t(1) << (c & 63);
    }
    constexpr bool Has(char16_t c) const { return (bits[c >> 6] >> (c & 63)) & 1; }
};
constexpr AsciiBreaks kAsciiBreaks;

bool IsWordBreak(char16_t c)
{
    if (c < 128) [[likely]]
        return kAsciiBreaks.Has(c);
    return IsWhiteSpace(c) || kWordBreakCharacters.find(c) != std::u16string_view::npos;
}

bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// Sign and digits read in one pass: 18 digits always fit a 64-bit integer
// (and with a point, within JsonNumbers::kMaxExactDigits).
constexpr int32_t kMaxPlainDigits = 18;

// The first store of collected values; it doubles when a text needs more.
constexpr int32_t kFirstCollectedLength = 64;

// One parse: the text and the position in it.
class Parser
{
public:
    explicit Parser(const System::String* text) : m_Chars(text->GetChars()), m_Length(text->GetLength()) {}

    System::Object* ParseValue() { return ParseByToken(NextToken()); }

private:
    int32_t Peek() const { return m_Position < m_Length ? int32_t(m_Chars[m_Position]) : -1; }
    int32_t Read() { return m_Position < m_Length ? int32_t(m_Chars[m_Position++]) : -1; }
    // The end of the text does not fit a character.
    char16_t PeekChar() const
    {
        if (m_Position >= m_Length)
            Nakri::RaiseOverflowException();
        return m_Chars[m_Position];
    }
    char16_t NextChar()
    {
        if (m_Position >= m_Length)
            Nakri::RaiseOverflowException();
        return m_Chars[m_Position++];
    }

    // Only the first look raises at the end of the text.
    void SkipWhiteSpace()
    {
        if (m_Position >= m_Length)
            Nakri::RaiseOverflowException();
        while (m_Position < m_Length && IsWhiteSpace(m_Chars[m_Position]))
            ++m_Position;
    }

    // Called with a character ahead, so no look at it raises.
    std::u16string_view NextWord()
    {
        const int32_t start = m_Position;
        while (m_Position < m_Length && !IsWordBreak(m_Chars[m_Position]))
            ++m_Position;
        return std::u16string_view(m_Chars + start, size_t(m_Position - start));
    }

    JsonToken NextToken()
    {
        SkipWhiteSpace();
        if (Peek() == -1)
            return JsonToken::None;
        const char16_t c = PeekChar();
        switch (c)
        {
        case u'{':
            return JsonToken::CurlyOpen;
        case u'}':
            ++m_Position;
            return JsonToken::CurlyClose;
        case u'[':
            return JsonToken::SquareOpen;
        case u']':
            ++m_Position;
            return JsonToken::SquareClose;
        case u',':
            ++m_Position;
            return JsonToken::Comma;
        case u':':
            return JsonToken::Colon;
        case u'"':
            return JsonToken::String;
        default:
            break;
        }
        if (c == u'-' || (c >= u'0' && c <= u'9'))
            return JsonToken::Number;
        const std::u16string_view word = NextWord();
        if (word == kTrueWord)
            return JsonToken::True;
        if (word == kFalseWord)
            return JsonToken::False;
        if (word == kNullWord)
            return JsonToken::Null;
        return JsonToken::None;
    }

    System::Object* ParseByToken(JsonToken token)
    {
        switch (token)
        {
        case JsonToken::String:
            return ParseString();
        case JsonToken::Number:
            return ParseNumber();
        case JsonToken::CurlyOpen:
            return ParseObject();
        case JsonToken::SquareOpen:
            return ParseArray();
        case JsonToken::True:
            return Nakri::Box<bool>::New(true);
        case JsonToken::False:
            return Nakri::Box<bool>::New(false);
        default:
            return nullptr;
        }
    }

    // Too deep a text gives null as a whole: every open level gives up as
    // soon as it sees the flag, so nothing recurses past the cap.
    bool Enter()
    {
        if (m_Depth >= JsonReader::kMaxDepth)
            m_TooDeep = true;
        ++m_Depth;
        return !m_TooDeep;
    }

    // The members of an object and the items of an array are collected
    // first, and the collection is made once they are all known, at the
    // capacity that adding them one by one would have grown it to: the same
    // dictionary or list, without the storage of each size on the way.
    System::Object* ParseObject()
    {
        Read();
        const DepthScope scope(*this);
        if (!Enter())
            return nullptr;
        const Collected collected(*this);
        for (;;)
        {
            const JsonToken token = NextToken();
            if (token == JsonToken::None)
                return nullptr;
            if (token == JsonToken::CurlyClose)
                return MakeDictionary(collected.base);
            if (token == JsonToken::Comma)
                continue;
            Collect(ParseString());
            if (NextToken() != JsonToken::Colon)
                return nullptr;
            Read();
            System::Object* value = ParseValue();
            if (m_TooDeep)
                return nullptr;
            Collect(value);
        }
    }

    System::Object* ParseArray()
    {
        Read();
        const DepthScope scope(*this);
        if (!Enter())
            return nullptr;
        const Collected collected(*this);
        for (;;)
        {
            const JsonToken token = NextToken();
            if (token == JsonToken::None)
                return nullptr;
            if (token == JsonToken::SquareClose)
                return MakeList(collected.base);
            if (token == JsonToken::Comma)
                continue;
            // Nothing would ever consume a colon here.
            if (token == JsonToken::Colon)
                return nullptr;
            System::Object* item = ParseByToken(token);
            if (m_TooDeep)
                return nullptr;
            Collect(item);
        }
    }

    // The collected values live in a managed array that the parser's frame
    // holds, so that the collector sees them until their collection exists.
    void Collect(System::Object* value)
    {
        if (m_Collected == nullptr || m_CollectedCount == m_Collected->GetLength())
            GrowCollected();
        m_Collected->GetData()[m_CollectedCount++] = value;
    }

    [[gnu::noinline]] void GrowCollected()
    {
        const int32_t length = m_Collected == nullptr ? kFirstCollectedLength : m_Collected->GetLength() * 2;
        m_Collected = Nakri::NewArrayCopyingOrRaise<System::Object*>(
            length, m_Collected != nullptr ? m_Collected->GetData() : nullptr, m_CollectedCount);
    }

    // Names and values from base on, in pairs.
    JsonDictionary* MakeDictionary(int32_t base)
    {
        System::Object* const* members = m_Collected != nullptr ? m_Collected->GetData() + base : nullptr;
        const int32_t count = (m_CollectedCount - base) / 2;
        JsonDictionary* dictionary = FillDictionary(JsonDictionary::New(count), members, count);
        // A repeated name leaves fewer entries than members: a dictionary
        // sized for the members may be larger than the grown one.
        if (dictionary->Count() != count)
            dictionary = FillDictionary(JsonDictionary::New(), members, count);
        return dictionary;
    }

    static JsonDictionary* FillDictionary(JsonDictionary* dictionary, System::Object* const* members, int32_t count)
    {
        for (int32_t i = 0; i < count; ++i)
            dictionary->Set(static_cast<System::String*>(members[2 * i]), members[2 * i + 1]);
        return dictionary;
    }

    JsonList* MakeList(int32_t base)
    {
        const int32_t count = m_CollectedCount - base;
        int32_t capacity = count > 0 ? JsonList::kDefaultCapacity : 0;
        while (capacity < count)
            capacity *= 2;
        JsonList* list = JsonList::New(capacity);
        for (int32_t i = 0; i < count; ++i)
            list->Add(m_Collected->GetData()[base + i]);
        return list;
    }

    // What a collection collected is given up when it is made or dropped.
    struct Collected
    {
        explicit Collected(Parser& parser) : parser(parser), base(parser.m_CollectedCount) {}
        ~Collected() { parser.m_CollectedCount = base; }
        Parser& parser;
        const int32_t base;
    };

    System::String* ParseString()
    {
        // Whatever stands here is taken as the opening quotation mark.
        Read();
        // A text without escapes, the usual one, is made from the input.
        const int32_t start = m_Position;
        SkipPlainRun();
        if (m_Position == m_Length || m_Chars[m_Position] == u'"')
        {
            System::String* text = System::String::NewUtf16(m_Chars + start, m_Position - start);
            if (m_Position < m_Length)
                ++m_Position;
            return text;
        }
        m_Text.assign(m_Chars + start, size_t(m_Position - start));
        for (;;)
        {
            if (Peek() == -1)
                break;
            // A quotation mark or a backslash.
            if (NextChar() == u'"')
                break;
            if (Peek() == -1)
                break;
            const char16_t e = NextChar();
            switch (e)
            {
            case u'"':
            case u'\\':
            case u'/':
                m_Text.push_back(e);
                break;
            case u'b':
                m_Text.push_back(u'\b');
                break;
            case u'f':
                m_Text.push_back(u'\f');
                break;
            case u'n':
                m_Text.push_back(u'\n');
                break;
            case u'r':
                m_Text.push_back(u'\r');
                break;
            case u't':
                m_Text.push_back(u'\t');
                break;
            case u'u':
            {
                char16_t digits[4];
                for (char16_t& digit : digits)
                    digit = NextChar();
                m_Text.push_back(char16_t(JsonNumbers::ParseHex16(std::u16string_view(digits, 4))));
                break;
            }
            default:
                break;
            }
            const int32_t run = m_Position;
            SkipPlainRun();
            m_Text.append(m_Chars + run, size_t(m_Position - run));
        }
        return System::String::NewUtf16(m_Text.data(), int32_t(m_Text.size()));
    }

    // Up to the next quotation mark or backslash, or the end.
    void SkipPlainRun()
    {
        while (m_Position < m_Length && m_Chars[m_Position] != u'"' && m_Chars[m_Position] != u'\\')
            ++m_Position;
    }

    // The usual words, digits with a sign and maybe a point and more digits,
    // are read in one pass; any other goes the word's way.
    System::Object* ParseNumber()
    {
        const int32_t start = m_Position;
        int32_t i = start;
        const bool negative = m_Chars[i] == u'-';
        if (negative)
            ++i;
        uint64_t digits = 0;
        while (i < m_Length && IsDigit(m_Chars[i]) && i - start < kMaxPlainDigits)
            digits = digits * 10 + uint64_t(m_Chars[i++] - u'0');
        const int32_t integerDigits = i - start - (negative ? 1 : 0);
        if (integerDigits > 0 && (i == m_Length || IsWordBreak(m_Chars[i])))
        {
            m_Position = i;
            const int64_t value = int64_t(digits);
            return Nakri::Box<int64_t>::New(negative ? -value : value);
        }
        if (integerDigits > 0 && i < m_Length && m_Chars[i] == u'.')
        {
            const int32_t fractionStart = ++i;
            while (i < m_Length && IsDigit(m_Chars[i]) && i - start < kMaxPlainDigits + 1)
                digits = digits * 10 + uint64_t(m_Chars[i++] - u'0');
            double value = 0.0;
            if ((i == m_Length || IsWordBreak(m_Chars[i])) &&
                JsonNumbers::ExactDecimal(digits, size_t(i - fractionStart), negative, value))
            {
                m_Position = i;
                return Nakri::Box<double>::New(value);
            }
        }
        const std::u16string_view word = NextWord();
        if (word.find(u'.') == std::u16string_view::npos)
            return Nakri::Box<int64_t>::New(JsonNumbers::ParseInt64OrZero(word));
        return Nakri::Box<double>::New(JsonNumbers::ParseDoubleOrZero(word));
    }

    struct DepthScope
    {
        explicit DepthScope(Parser& parser) : parser(parser) {}
        ~DepthScope() { --parser.m_Depth; }
        Parser& parser;
    };

    const char16_t* m_Chars;
    int32_t m_Length;
    int32_t m_Position = 0;
    int32_t m_Depth = 0;
    bool m_TooDeep = false;
    std::u16string m_Text;
    Nakri::Array<System::Object*>* m_Collected = nullptr;
    int32_t m_CollectedCount = 0;
};
} // namespace

System::Object* JsonReader::Parse(const System::String* text)
{
    if (text == nullptr)
        return nullptr;
    Parser parser(text);
    return parser.ParseValue();
}
} // namespace Game
