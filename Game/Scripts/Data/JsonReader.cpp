#include "Game/Scripts/Data/JsonReader.h"

#include "Game/Scripts/Data/JsonLiterals.h"
#include "Game/Scripts/Data/JsonNumbers.h"

#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Platform/ManagedRuntime/ManagedException.h"

#include <string>

namespace Game
{
namespace
{
using namespace JsonLiterals;

// The class library's white-space test.
bool IsWhiteSpace(char16_t c)
{
    if (c <= 0x00FF)
        return c == u' ' || (c >= 0x0009 && c <= 0x000D) || c == 0x0085 || c == 0x00A0;
    return c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

bool IsWordBreak(char16_t c)
{
    return IsWhiteSpace(c) || kWordBreakCharacters.find(c) != std::u16string_view::npos;
}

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

    void SkipWhiteSpace()
    {
        while (IsWhiteSpace(PeekChar()))
        {
            ++m_Position;
            if (Peek() == -1)
                return;
        }
    }

    std::u16string_view NextWord()
    {
        const int32_t start = m_Position;
        while (!IsWordBreak(PeekChar()))
        {
            ++m_Position;
            if (Peek() == -1)
                break;
        }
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

    System::Object* ParseObject()
    {
        Read();
        const DepthScope scope(*this);
        if (!Enter())
            return nullptr;
        JsonDictionary* dictionary = JsonDictionary::New();
        for (;;)
        {
            const JsonToken token = NextToken();
            if (token == JsonToken::None)
                return nullptr;
            if (token == JsonToken::CurlyClose)
                return dictionary;
            if (token == JsonToken::Comma)
                continue;
            System::String* name = ParseString();
            if (NextToken() != JsonToken::Colon)
                return nullptr;
            Read();
            System::Object* value = ParseValue();
            if (m_TooDeep)
                return nullptr;
            dictionary->Set(name, value);
        }
    }

    System::Object* ParseArray()
    {
        Read();
        const DepthScope scope(*this);
        if (!Enter())
            return nullptr;
        JsonList* list = JsonList::New();
        for (;;)
        {
            const JsonToken token = NextToken();
            if (token == JsonToken::None)
                return nullptr;
            if (token == JsonToken::SquareClose)
                return list;
            if (token == JsonToken::Comma)
                continue;
            // Nothing would ever consume a colon here.
            if (token == JsonToken::Colon)
                return nullptr;
            System::Object* item = ParseByToken(token);
            if (m_TooDeep)
                return nullptr;
            list->Add(item);
        }
    }

    System::String* ParseString()
    {
        m_Text.clear();
        // Whatever stands here is taken as the opening quotation mark.
        Read();
        for (;;)
        {
            if (Peek() == -1)
                break;
            const char16_t c = NextChar();
            if (c == u'"')
                break;
            if (c != u'\\')
            {
                m_Text.push_back(c);
                continue;
            }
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
        }
        return System::String::NewUtf16(m_Text.data(), int32_t(m_Text.size()));
    }

    System::Object* ParseNumber()
    {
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
