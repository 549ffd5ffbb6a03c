/*
 * Tests the runtime's text types: the growing string builder, the writer behind console output,
 * and the UTF-8 and ASCII encodings. Two small writer classes get runtime descriptions of their
 * own and collect what reaches them in a StringBuilder, which shows which Write overload ran.
 * Encoded text is compared byte by byte, including what replaces characters that cannot be held.
 * The console writer is shared state, so the test that swaps it puts the previous one back.
 */
#include "tests/Platform/ManagedRuntime/ManagedTestSupport.h"

#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/Encoding.h"
#include "Platform/ManagedRuntime/ClassLibrary/StringBuilder.h"
#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Platform/ManagedRuntime/ClassLibrary/TextWriter.h"
#include "Platform/ManagedRuntime/Image.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/MethodInfo.h"

#include <string>
#include <vector>

using System::String;
using System::Text::Encoding;
using System::Text::StringBuilder;

namespace
{
// Null when nothing was raised, so a missing exception shows up as a mismatch.
const Nakri::ClassInfo* ClassOfRaised(System::Exception* raised)
{
    return raised != nullptr ? raised->GetClass() : nullptr;
}

std::string U(const String* string)
{
    return String::ToUtf8(string);
}

// A writer like the engine's log writer: it overrides both writes and
// records which one each piece of text came through.
class RecordingWriter : public System::IO::TextWriter
{
    NAKRI_CLASS(RecordingWriter, System::IO::TextWriter)

public:
    void Write(char16_t value) override
    {
        // The tag names the overload and the bar ends the entry: writing "hi" and then '!' gives
        // "s:hi|c:!|".
        Text()->Append(String::New("c:"));
        Text()->AppendChar(value);
        Text()->AppendChar(u'|');
    }
    void Write(String* value) override
    {
        Text()->Append(String::New("s:"));
        Text()->Append(value);
        Text()->AppendChar(u'|');
    }
    StringBuilder* Text()
    {
        // Created on first use, so a writer that has received nothing still gives an empty builder
        // and not null.
        if (m_Text == nullptr)
            m_Text = StringBuilder::New();
        return m_Text;
    }

private:
    StringBuilder* m_Text = nullptr;
};

// Only Write(char): the base's Write(string) feeds it.
class CharWriter : public System::IO::TextWriter
{
    NAKRI_CLASS(CharWriter, System::IO::TextWriter)

public:
    // Declaring one Write hides the base's other overloads from name lookup. The using-declaration
    // below brings them back, so that Write(String*) can be called on a CharWriter.
    void Write(char16_t value) override
    {
        if (m_Text == nullptr)
            m_Text = StringBuilder::New();
        m_Text->AppendChar(value);
        // The dot marks the end of each call, so "ab" passed one unit at a time shows as "a.b.".
        m_Text->AppendChar(u'.');
    }
    using TextWriter::Write;

    StringBuilder* m_Text = nullptr;
};

// constinit demands constant initialization, so both descriptions are complete before any dynamic
// initializer or test runs.
constinit Nakri::ClassInfo RecordingWriter::s_Class{Nakri::DescribeClass<RecordingWriter>("Test", "RecordingWriter")};
constinit Nakri::ClassInfo CharWriter::s_Class{Nakri::DescribeClass<CharWriter>("Test", "CharWriter")};

Nakri::Array<uint8_t>* Bytes(std::initializer_list<uint8_t> values)
{
    auto* bytes = Nakri::Array<uint8_t>::New(int32_t(values.size()));
    std::copy(values.begin(), values.end(), bytes->GetData());
    return bytes;
}

// A vector compares length and contents in one step, and the test framework can print its bytes on
// a mismatch.
std::vector<uint8_t> Vector(const Nakri::Array<uint8_t>* bytes)
{
    return std::vector<uint8_t>(bytes->GetData(), bytes->GetData() + bytes->GetLength());
}
} // namespace

TEST(StringBuilder, GrowsPastItsCapacityAndKeepsTheText)
{
    StringBuilder* builder = StringBuilder::New(255);
    EXPECT_EQ(builder->get_Capacity(), 255);
    EXPECT_EQ(builder->get_Length(), 0);
    EXPECT_EQ(U(builder->ToString()), "");
    std::string expected;
    // Each round adds "line ", the digits and a newline: 10 * 7 + 90 * 8 = 790 units, well past
    // 255, so the buffer has to grow while it holds text.
    for (int i = 0; i < 100; ++i)
    {
        builder->Append(String::New("line "))->AppendInt32(i)->AppendChar(u'\n');
        expected += "line " + std::to_string(i) + "\n";
    }
    // The text is ASCII, so its UTF-8 byte count equals the number of UTF-16 units.
    EXPECT_EQ(builder->get_Length(), int32_t(expected.size()));
    EXPECT_GE(builder->get_Capacity(), builder->get_Length());
    EXPECT_EQ(U(builder->ToString()), expected);

    // A capacity of 0 is allowed and must still grow. A null string and a null object add nothing,
    // so the text starts with the float.
    StringBuilder* small = StringBuilder::New(0);
    small->Append(nullptr)->AppendObject(nullptr)->AppendSingle(0.1f)->AppendObject(Nakri::Box<bool>::New(true));
    EXPECT_EQ(U(small->ToString()), "0.1True");
    EXPECT_EQ(StringBuilder::New()->get_Capacity(), 16);
}

TEST(StringBuilder, LengthCutsOrPads)
{
    StringBuilder* builder = StringBuilder::New();
    builder->Append(String::New("abcdef"));
    builder->set_Length(3);
    EXPECT_EQ(U(builder->ToString()), "abc");
    // Growing must pad with zero units and not bring back the letters that were cut. Index 4 is
    // checked because 'e' stood there before.
    builder->set_Length(5);
    const String* padded = builder->ToString();
    ASSERT_EQ(padded->GetLength(), 5);
    EXPECT_EQ(padded->GetChars()[4], u'\0');
    // After clearing, the next append starts at index 0, with nothing left of the old text.
    builder->set_Length(0);
    builder->AppendChar(u'z');
    EXPECT_EQ(U(builder->ToString()), "z");
    EXPECT_EQ(ClassOfRaised(Nakri::RunGuarded([&] { builder->set_Length(-1); })),
              &System::ArgumentOutOfRangeException::s_Class);
    EXPECT_EQ(ClassOfRaised(Nakri::RunGuarded([] { StringBuilder::New(-1); })),
              &System::ArgumentOutOfRangeException::s_Class);
    // An extreme length is refused with the same exception as a negative one.
    EXPECT_EQ(ClassOfRaised(Nakri::RunGuarded([&] { builder->set_Length(INT32_MAX); })),
              &System::ArgumentOutOfRangeException::s_Class);
}

TEST(StringBuilder, ManagedConstructorsAndAppends)
{
    const Nakri::ClassInfo* klass = Nakri::GetCorlibImage()->FindClass("System.Text", "StringBuilder");
    ASSERT_EQ(klass, StringBuilder::StaticClass());
    System::Object* object = klass->New();
    const Nakri::MethodInfo* withCapacity = nullptr;
    for (const Nakri::MethodInfo* method : klass->GetMethods())
    {
        // The constructor is chosen by parameter count alone and the last match is kept, so a
        // second constructor with one parameter would make this choice unclear.
        if (std::string(method->GetName()) == ".ctor" && method->GetParameterCount() == 1)
            withCapacity = method;
    }
    ASSERT_NE(withCapacity, nullptr);
    int32_t capacity = 512;
    void* args[] = {&capacity};
    System::Exception* raised = nullptr;
    // The existing object is passed as the receiver, so the constructor sets the capacity on it
    // and the result is read from the same object.
    Nakri::Invoke(withCapacity, object, args, &raised);
    ASSERT_EQ(raised, nullptr);
    EXPECT_EQ(static_cast<StringBuilder*>(object)->get_Capacity(), 512);

    int appends = 0;
    // Each method named Append adds 1, so a change in the number of managed overloads must be
    // matched in the count below.
    for (const Nakri::MethodInfo* method : klass->GetMethods())
        appends += std::string(method->GetName()) == "Append";
    EXPECT_EQ(appends, 5);
}

TEST(TextWriter, ConsoleOutputIsTheInstalledWriter)
{
    System::IO::TextWriter* previous = System::Console::get_Out();
    ASSERT_NE(previous, nullptr);
    // Asking twice must give the same object, not a new writer each time.
    EXPECT_EQ(System::Console::get_Out(), previous);

    auto* writer = static_cast<RecordingWriter*>(RecordingWriter::s_Class.New());
    System::Console::SetOut(writer);
    EXPECT_EQ(System::Console::get_Out(), writer);
    System::Console::get_Out()->Write(String::New("hi"));
    System::Console::get_Out()->Write(u'!');
    // Put back before the checks. The empty write that follows goes to the previous writer; had it
    // reached the recorder, the log would end in another "s:|".
    System::Console::SetOut(previous);
    System::Console::get_Out()->Write(String::New(""));
    EXPECT_EQ(U(writer->Text()->ToString()), "s:hi|c:!|");

    // Null is refused and leaves the installed writer in place, as the last check confirms.
    EXPECT_EQ(ClassOfRaised(Nakri::RunGuarded([] { System::Console::SetOut(nullptr); })),
              &System::ArgumentNullException::s_Class);
    EXPECT_EQ(System::Console::get_Out(), previous);
}

TEST(TextWriter, BaseWriteOfAStringGoesThroughWriteOfAChar)
{
    auto* writer = static_cast<CharWriter*>(CharWriter::s_Class.New());
    writer->Write(String::New("ab"));
    // A null string writes nothing and does not raise, so the text stays "a.b.".
    writer->Write(static_cast<String*>(nullptr));
    ASSERT_NE(writer->m_Text, nullptr);
    EXPECT_EQ(U(writer->m_Text->ToString()), "a.b.");

    // Through the managed method: the call reaches the override.
    const Nakri::MethodInfo* write = nullptr;
    for (const Nakri::MethodInfo* method : System::IO::TextWriter::StaticClass()->GetMethods())
    {
        // The name is tested first, so GetParameter(0) is asked of methods called Write alone; the
        // type then picks the overload for a single unit.
        if (std::string(method->GetName()) == "Write" &&
            method->GetParameter(0).type == Nakri::ClassOf<char16_t>::Get())
            write = method;
    }
    ASSERT_NE(write, nullptr);
    char16_t unit = u'z';
    void* args[] = {&unit};
    // The method was found on TextWriter but the receiver is a CharWriter, so the dot after 'z' is
    // the sign that the override ran.
    Nakri::Invoke(write, writer, args, nullptr);
    EXPECT_EQ(U(writer->m_Text->ToString()), "a.b.z.");
}

TEST(Encoding, Utf8RoundTripsAndReplacesWhatItCannotHold)
{
    Encoding* utf8 = Encoding::get_UTF8();
    ASSERT_NE(utf8, nullptr);
    // The getter gives one shared instance, which lets encodings be compared by address.
    EXPECT_EQ(Encoding::get_UTF8(), utf8);
    EXPECT_EQ(utf8->GetClass(), &System::Text::UTF8Encoding::s_Class);

    // Holds a character of each UTF-8 length: 'h' takes one byte, U+00E9 two, U+20AC three and
    // U+1F600 four.
    String* text = String::New("h\xC3\xA9llo \xE2\x82\xAC \xF0\x9F\x98\x80");
    Nakri::Array<uint8_t>* bytes = utf8->GetBytes(text);
    EXPECT_EQ(Vector(bytes), (std::vector<uint8_t>{'h', 0xC3, 0xA9, 'l', 'l', 'o', ' ', 0xE2, 0x82, 0xAC, ' ', 0xF0,
                                                   0x9F, 0x98, 0x80}));
    EXPECT_EQ(U(utf8->GetAllAsString(bytes)), U(text));
    // Index and count are in bytes: the two bytes from 1 are C3 A9, which decode to one character.
    EXPECT_EQ(U(utf8->GetString(bytes, 1, 2)), "\xC3\xA9");

    // No byte-order mark, and a lone surrogate becomes U+FFFD.
    const char16_t lone[] = {u'a', char16_t(0xD800), u'b'};
    // D800 is a high surrogate and 'b' cannot complete it. It becomes EF BF BD, the UTF-8 form of
    // U+FFFD, and 'b' is still encoded by itself.
    EXPECT_EQ(Vector(utf8->GetBytes(String::NewUtf16(lone, 3))), (std::vector<uint8_t>{'a', 0xEF, 0xBF, 0xBD, 'b'}));
    // 0xFF occurs in no valid UTF-8 sequence. The one bad byte becomes one U+FFFD and its
    // neighbours survive, so three bytes give three units.
    const String* malformed = utf8->GetAllAsString(Bytes({'x', 0xFF, 'y'}));
    ASSERT_EQ(malformed->GetLength(), 3);
    EXPECT_EQ(malformed->GetChars()[1], char16_t(0xFFFD));
    EXPECT_EQ(utf8->GetAllAsString(Bytes({}))->GetLength(), 0);
}

TEST(Encoding, AsciiUsesAQuestionMarkBothWays)
{
    Encoding* ascii = Encoding::get_ASCII();
    EXPECT_EQ(ascii->GetClass(), &System::Text::ASCIIEncoding::s_Class);
    EXPECT_NE(ascii, Encoding::get_UTF8());
    // One question mark stands for each character, not for each UTF-16 unit: U+1F600 is a
    // surrogate pair and still gives a single '?'.
    EXPECT_EQ(Vector(ascii->GetBytes(String::New("a\xC3\xA9\xF0\x9F\x98\x80z"))),
              (std::vector<uint8_t>{'a', '?', '?', 'z'}));
    // Decoding goes byte by byte, and 0x80 and 0xFF both lie outside the 7-bit range, so each
    // gives its own '?'.
    EXPECT_EQ(U(ascii->GetAllAsString(Bytes({'o', 'k', 0x80, 0xFF}))), "ok??");
}

TEST(Encoding, BadArgumentsRaise)
{
    Nakri::Array<uint8_t>* bytes = Bytes({1, 2, 3});
    // Both encodings must refuse the same arguments in the same way.
    for (Encoding* encoding : {Encoding::get_UTF8(), Encoding::get_ASCII()})
    {
        struct Case
        {
            int32_t index;
            int32_t count;
        };
        // The array holds 3 bytes. {2, 2} would end at 4, {4, 0} starts past the end even though
        // it reads nothing, and {1, INT32_MAX} has an end that does not fit in int32_t.
        for (const Case c : {Case{-1, 1}, Case{0, 4}, Case{2, 2}, Case{4, 0}, Case{0, -1}, Case{1, INT32_MAX}})
            EXPECT_EQ(ClassOfRaised(Nakri::RunGuarded([&] { encoding->GetString(bytes, c.index, c.count); })),
                      &System::ArgumentOutOfRangeException::s_Class)
                << c.index << " " << c.count;
        // An index equal to the length is in range as long as the count is 0.
        EXPECT_EQ(U(encoding->GetString(bytes, 3, 0)), "");
        EXPECT_EQ(ClassOfRaised(Nakri::RunGuarded([&] { encoding->GetBytes(nullptr); })),
                  &System::ArgumentNullException::s_Class);
        EXPECT_EQ(ClassOfRaised(Nakri::RunGuarded([&] { encoding->GetAllAsString(nullptr); })),
                  &System::ArgumentNullException::s_Class);
    }
}

TEST(Encoding, ManagedGettersAndVirtualCalls)
{
    const Nakri::ClassInfo* klass = Nakri::GetCorlibImage()->FindClass("System.Text", "Encoding");
    ASSERT_EQ(klass, Encoding::StaticClass());
    const Nakri::MethodInfo* getAscii = Nakri::FindMethod(klass, "get_ASCII", 0);
    const Nakri::MethodInfo* getBytes = Nakri::FindMethod(klass, "GetBytes", 1);
    ASSERT_NE(getAscii, nullptr);
    ASSERT_NE(getBytes, nullptr);
    // The getter is static and takes no receiver, and the managed route must reach the same shared
    // instance as the C++ call.
    System::Object* ascii = Nakri::Invoke(getAscii, nullptr, nullptr, nullptr);
    ASSERT_EQ(ascii, Encoding::get_ASCII());
    void* args[] = {String::New("\xC3\xA9")};
    // GetBytes was looked up on Encoding, while the receiver is the ASCII encoding. A '?' instead
    // of C3 A9 shows that the call reached the ASCII version.
    auto* bytes = static_cast<Nakri::Array<uint8_t>*>(Nakri::Invoke(getBytes, ascii, args, nullptr));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(Vector(bytes), (std::vector<uint8_t>{'?'}));
}
