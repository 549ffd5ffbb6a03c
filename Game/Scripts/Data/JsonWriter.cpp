/*
 * Turns a tree of managed values into JSON text by walking it recursively and appending to one
 * UTF-16 buffer. Serialize starts the walk at WriteValue, which picks a writer by the value's
 * exact class; the list, array and dictionary writers call WriteValue again for whatever they
 * hold. The text therefore comes out in tree order, and the managed string is made from the buffer
 * only once the whole walk has returned.
 */
#include "Game/Scripts/Data/JsonWriter.h"

#include "Game/Scripts/Data/JsonLiterals.h"
#include "Game/Scripts/Data/JsonNumbers.h"
#include "Game/Scripts/Data/JsonReader.h"

#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ClassLibrary/StringFormatter.h"

#include <cstdint>
#include <string>

namespace Game
{
namespace
{
using namespace JsonLiterals;

// Compares class identity, so a boxed enumeration does not match its underlying integer type. The
// value must not be null; WriteValue deals with null before any call.
template <class T> bool Is(const System::Object* value)
{
    return value->GetClass() == &Nakri::ValueTypeClass<T>::s_Class;
}
// The cast is unchecked: call it only once Is has held for the same T.
template <class T> T ValueOf(System::Object* value)
{
    return static_cast<Nakri::Box<T>*>(value)->GetValue();
}

class Writer
{
public:
    void WriteValue(System::Object* value)
    {
        if (value == nullptr)
        {
            Append(kNullWord);
            return;
        }
        // The tests are for exact classes. A list of another element type, or an array of value
        // types such as int32_t, matches none of them and ends in WriteOther as a string.
        const Nakri::ClassInfo* klass = value->GetClass();
        if (klass == System::String::StaticClass())
            WriteString(static_cast<System::String*>(value));
        else if (Is<bool>(value))
            Append(ValueOf<bool>(value) ? kTrueWord : kFalseWord);
        else if (klass == JsonList::StaticClass())
            WriteArray(static_cast<JsonList*>(value));
        else if (klass->IsArray() && !klass->GetElementClass()->IsValueType())
            WriteArray(static_cast<Nakri::Array<System::Object*>*>(value));
        else if (klass == JsonDictionary::StaticClass())
            WriteObject(static_cast<JsonDictionary*>(value));
        else if (Is<char16_t>(value))
        {
            const char16_t c = ValueOf<char16_t>(value);
            // A character becomes a string of one code unit. The view points at the local c, which
            // outlives the call.
            WriteString(std::u16string_view(&c, 1));
        }
        else
            WriteOther(value);
    }

    std::u16string& Text() { return m_Text; }

private:
    void Append(std::u16string_view text) { m_Text.append(text); }
    // Widens byte by byte, which is right for ASCII only; text that may hold anything else has to
    // go through WriteString.
    void AppendAscii(const std::string& text) { m_Text.append(text.begin(), text.end()); }

    void WriteString(const System::String* s)
    {
        WriteString(std::u16string_view(s->GetChars(), size_t(s->GetLength())));
    }
    void WriteString(std::u16string_view s)
    {
        static constexpr char16_t kHexDigits[] = u"0123456789abcdef";
        m_Text.push_back(u'"');
        for (const char16_t c : s)
        {
            // Each continue here belongs to the for loop, so an escaped character never reaches
            // the range test below.
            switch (c)
            {
            case u'"':
                Append(kQuoteEscape);
                continue;
            case u'\\':
                Append(kBackslashEscape);
                continue;
            case u'\b':
                Append(kBackspaceEscape);
                continue;
            case u'\f':
                Append(kFormFeedEscape);
                continue;
            case u'\n':
                Append(kLineFeedEscape);
                continue;
            case u'\r':
                Append(kCarriageReturnEscape);
                continue;
            case u'\t':
                Append(kTabEscape);
                continue;
            default:
                break;
            }
            // The quotation mark and backslash lie in this range too, but the switch has already
            // taken them. U+007F falls outside and is escaped.
            if (c >= 0x0020 && c <= 0x007E)
            {
                m_Text.push_back(c);
                continue;
            }
            // Four lower-case hex digits, each surrogate half on its own.
            Append(kUnicodeEscapePrefix);
            // Highest digit first: for U+00E9 the shifts 12, 8, 4 and 0 pick 0, 0, e and 9.
            for (int shift = 12; shift >= 0; shift -= 4)
                m_Text.push_back(kHexDigits[(c >> shift) & 0xF]);
        }
        m_Text.push_back(u'"');
    }

    // Object arrays do not come here: for them the overload below fits equally well, and a
    // non-template wins over a template.
    template <class List> void WriteArray(List* list)
    {
        m_Text.push_back(u'[');
        const int32_t count = list->Count();
        for (int32_t i = 0; i < count; ++i)
        {
            if (i > 0)
                m_Text.push_back(u',');
            WriteValue((*list)[i]);
        }
        m_Text.push_back(u']');
    }
    void WriteArray(Nakri::Array<System::Object*>* array)
    {
        m_Text.push_back(u'[');
        const int32_t count = Nakri::Array<System::Object*>::LengthOf(array);
        for (int32_t i = 0; i < count; ++i)
        {
            if (i > 0)
                m_Text.push_back(u',');
            WriteValue(array->GetData()[i]);
        }
        m_Text.push_back(u']');
    }

    void WriteObject(JsonDictionary* dictionary)
    {
        m_Text.push_back(u'{');
        bool first = true;
        // Reused for every entry; its contents count only after GetEntry has returned true.
        System::Collections::Generic::KeyValuePair<System::String*, System::Object*> pair{};
        // Walks entry slots, some of which may yield nothing. The comma thus hangs on first and
        // not on i: with slot 0 skipped and 1 and 2 filled, only slot 2 gets one before it.
        for (int32_t i = 0; i < dictionary->EntryCount(); ++i)
        {
            if (!dictionary->GetEntry(i, &pair))
                continue;
            if (!first)
                m_Text.push_back(u',');
            first = false;
            WriteString(pair.key);
            m_Text.push_back(u':');
            WriteValue(pair.value);
        }
        m_Text.push_back(u'}');
    }

    void WriteFloating(const std::string& text)
    {
        // Empty text is how a non-finite number arrives here.
        if (text.empty())
            Append(kNullWord);
        else
            AppendAscii(text);
    }

    // std::to_string promotes the 8-bit types to int, so an int8_t of -5 gives the digits -5 and
    // not a character. Numbers go out unquoted; only the last branch quotes and escapes.
    void WriteOther(System::Object* value)
    {
        if (Is<float>(value))
            WriteFloating(JsonNumbers::FormatRoundTrip(ValueOf<float>(value)));
        else if (Is<double>(value))
            WriteFloating(JsonNumbers::FormatRoundTrip(ValueOf<double>(value)));
        else if (Is<int8_t>(value))
            AppendAscii(std::to_string(ValueOf<int8_t>(value)));
        else if (Is<uint8_t>(value))
            AppendAscii(std::to_string(ValueOf<uint8_t>(value)));
        else if (Is<int16_t>(value))
            AppendAscii(std::to_string(ValueOf<int16_t>(value)));
        else if (Is<uint16_t>(value))
            AppendAscii(std::to_string(ValueOf<uint16_t>(value)));
        else if (Is<int32_t>(value))
            AppendAscii(std::to_string(ValueOf<int32_t>(value)));
        else if (Is<uint32_t>(value))
            AppendAscii(std::to_string(ValueOf<uint32_t>(value)));
        else if (Is<int64_t>(value))
            AppendAscii(std::to_string(ValueOf<int64_t>(value)));
        else if (Is<uint64_t>(value))
            AppendAscii(std::to_string(ValueOf<uint64_t>(value)));
        else
            WriteString(Nakri::StringFormatter::ToString(value));
    }

    std::u16string m_Text;
};
} // namespace

// A null value gives the null word as text, not a null string.
System::String* JsonWriter::Serialize(System::Object* value)
{
    Writer writer;
    writer.WriteValue(value);
    return System::String::NewUtf16(writer.Text().data(), int32_t(writer.Text().size()));
}
} // namespace Game
