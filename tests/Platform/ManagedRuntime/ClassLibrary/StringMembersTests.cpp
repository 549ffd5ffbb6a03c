/*
 * Checks the string operations behind System.String in two ways: by calling StringMembers
 * directly, and by finding registered methods and invoking them as managed code would. Calls that
 * give text share one parameterized table, while searches, equality, splitting and bad arguments
 * have tests of their own. Text is compared as UTF-8, but lengths and indexes count UTF-16 units.
 * A raised exception is handed back as an object by RunGuarded or Invoke, and its class is
 * compared by address with the expected ClassInfo.
 */
#include "tests/Platform/ManagedRuntime/ManagedTestSupport.h"

#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ClassLibrary/StringMembers.h"
#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Platform/ManagedRuntime/ClassLibrary/ValueEquality.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/MethodInfo.h"

#include <functional>
#include <string>
#include <vector>

using Nakri::StringMembers;
using System::String;

namespace
{
// The argument is UTF-8, so escapes in the tables are bytes and not characters: "\xC2\xA0" becomes
// the single unit U+00A0.
String* S(const char* utf8)
{
    return String::New(utf8);
}

// Null turns into visible text, so a row that expects "" fails when a call gives null, and the
// failure message shows the difference.
std::string U(const String* string)
{
    return string != nullptr ? String::ToUtf8(string) : std::string("(null)");
}

// A call that raised nothing gives null here, which then fails the comparison with the expected
// class instead of being dereferenced.
const Nakri::ClassInfo* ClassOfRaised(System::Exception* raised)
{
    return raised != nullptr ? raised->GetClass() : nullptr;
}

// The view's size sets the length, so a literal's terminator is left out. An empty view gives an
// array of length 0, which is a different argument from a null array.
Nakri::Array<char16_t>* Chars(std::u16string_view units)
{
    auto* array = Nakri::Array<char16_t>::New(int32_t(units.size()));
    for (size_t i = 0; i < units.size(); ++i)
        array->GetData()[i] = units[i];
    return array;
}

// A registered method of System.String by name and parameter classes.
const Nakri::MethodInfo* StringMethod(const char* name, std::vector<const Nakri::ClassInfo*> parameters, bool isStatic)
{
    // Overloads share a name, so the parameter classes decide between them: {int32, int32} picks
    // the Substring that takes a start and a length. The count is compared first, which keeps
    // every index passed to GetParameter within the method's own parameters.
    for (const Nakri::MethodInfo* method : String::StaticClass()->GetMethods())
    {
        if (std::string(method->GetName()) != name || method->IsStatic() != isStatic ||
            method->GetParameterCount() != int32_t(parameters.size()))
            continue;
        bool same = true;
        // Classes are compared by address. An empty list leaves same true, so a method without
        // parameters matches on its name and static flag.
        for (size_t i = 0; i < parameters.size(); ++i)
            same = same && method->GetParameter(int32_t(i)).type == parameters[i];
        if (same)
            return method;
    }
    // Callers assert on this null before they invoke, so a missing registration ends the test
    // there.
    return nullptr;
}

struct TextCase
{
    const char* what;
    // Deferred, because the table is built when the suite is registered; the managed strings are
    // then allocated inside the running test.
    std::function<String*()> call;
    const char* expected;
};

class StringTexts : public testing::TestWithParam<TextCase>
{
};
} // namespace

TEST_P(StringTexts, GiveTheLibrarysText)
{
    EXPECT_EQ(U(GetParam().call()), GetParam().expected);
}

// Substring at 5 of "hello" is the very end and gives "", while 6 raises in BadArgumentsRaise.
// Remove(1, 3) drops "ell" and leaves "ho". Replace goes on after each match, so "aaa" with "aa"
// turned into "b" gives "b" and the left-over "a". Null operands of Concat add nothing, and a null
// replacement deletes the matches. Trim without a character set also removes U+00A0.
INSTANTIATE_TEST_SUITE_P(
    StringMembers, StringTexts,
    testing::Values(
        TextCase{"Concat nulls", [] { return StringMembers::Concat(nullptr, S("b"), nullptr); }, "b"},
        TextCase{"Concat four", [] { return StringMembers::Concat(S("a"), S("b"), S("c"), S("d")); }, "abcd"},
        TextCase{"Concat objects", [] { return StringMembers::ConcatObjects(S("n="), Nakri::Box<int32_t>::New(2)); },
                 "n=2"},
        TextCase{"Concat float", [] { return StringMembers::ConcatObjects(Nakri::Box<float>::New(0.1f), nullptr); },
                 "0.1"},
        TextCase{"Substring tail", [] { return StringMembers::Substring(S("hello"), 3); }, "lo"},
        TextCase{"Substring end", [] { return StringMembers::Substring(S("hello"), 5); }, ""},
        TextCase{"Substring middle", [] { return StringMembers::Substring(S("hello"), 1, 3); }, "ell"},
        TextCase{"Remove tail", [] { return StringMembers::Remove(S("hello"), 2); }, "he"},
        TextCase{"Remove middle", [] { return StringMembers::Remove(S("hello"), 1, 3); }, "ho"},
        TextCase{"Insert", [] { return StringMembers::Insert(S("held"), 3, S("lo worl")); }, "hello world"},
        TextCase{"Insert end", [] { return StringMembers::Insert(S("ab"), 2, S("c")); }, "abc"},
        TextCase{"Replace all", [] { return StringMembers::Replace(S("a.b.c"), S("."), S("::")); }, "a::b::c"},
        TextCase{"Replace no overlap", [] { return StringMembers::Replace(S("aaa"), S("aa"), S("b")); }, "ba"},
        TextCase{"Replace by null", [] { return StringMembers::Replace(S("a\\b"), S("\\"), nullptr); }, "ab"},
        TextCase{"Replace char", [] { return StringMembers::Replace(S("a\\b\\c"), u'\\', u'/'); }, "a/b/c"},
        TextCase{"Trim white space", [] { return StringMembers::Trim(S(" \t\r\n x y \xC2\xA0")); }, "x y"},
        TextCase{"Trim all", [] { return StringMembers::Trim(S("   ")); }, ""},
        TextCase{"Trim characters", [] { return StringMembers::Trim(S("--x-y--"), Chars(u"-")); }, "x-y"},
        TextCase{"Format one", [] { return StringMembers::Format(S("[{0}]"), S("a")); }, "[a]"},
        TextCase{"Format three",
                 [] { return StringMembers::Format(S("{2}{1}{0}"), S("a"), S("b"), Nakri::Box<int32_t>::New(3)); },
                 "3ba"},
        TextCase{"Int32 ToString",
                 []
                 {
                     // The value is passed by address and unboxed, so it needs a local that lives
                     // until the call returns.
                     const int32_t value = -42;
                     return StringMembers::ValueToString(&value);
                 },
                 "-42"},
        TextCase{"Int32 X8",
                 []
                 {
                     // X8 shows the bits of the 32-bit value: -1 has all of them set, hence eight
                     // F digits.
                     const int32_t value = -1;
                     return StringMembers::NumberToString(&value, S("X8"));
                 },
                 "FFFFFFFF"},
        TextCase{"Single F2",
                 []
                 {
                     // F2 fixes two decimals, so 1.5 is padded to "1.50".
                     const float value = 1.5f;
                     return StringMembers::NumberToString(&value, S("F2"));
                 },
                 "1.50"},
        TextCase{"Boolean",
                 []
                 {
                     const bool value = true;
                     return StringMembers::ValueToString(&value);
                 },
                 "True"}));

// The repeated half of "abcabc" makes first and last matches differ: 'c' sits at 2 and 5, "ab" at
// 0 and 3. A search that finds nothing gives -1 and does not raise, and an empty pattern matches
// at the start.
TEST(StringMembers, SearchesAreOrdinal)
{
    String* text = S("abcabc");
    EXPECT_EQ(StringMembers::IndexOf(text, u'c'), 2);
    // The result counts from the start of the text and not from the start index: searching from 3
    // gives 5, not 2.
    EXPECT_EQ(StringMembers::IndexOf(text, u'c', 3), 5);
    // A start equal to the length is accepted and finds nothing; one further raises, as
    // BadArgumentsRaise checks.
    EXPECT_EQ(StringMembers::IndexOf(text, u'c', 6), -1);
    EXPECT_EQ(StringMembers::IndexOf(text, S("bc")), 1);
    // The match at 1 lies before the start, so the next one, at 4, is returned.
    EXPECT_EQ(StringMembers::IndexOf(text, S("bc"), 2), 4);
    EXPECT_EQ(StringMembers::IndexOf(text, S("")), 0);
    EXPECT_EQ(StringMembers::IndexOf(text, S("x")), -1);
    EXPECT_EQ(StringMembers::LastIndexOf(text, u'a'), 3);
    EXPECT_EQ(StringMembers::LastIndexOf(text, S("ab")), 3);
    EXPECT_EQ(StringMembers::LastIndexOf(text, S("x")), -1);
    EXPECT_EQ(StringMembers::LastIndexOf(S(""), S("")), 0);
    EXPECT_TRUE(StringMembers::StartsWith(text, S("abc")));
    EXPECT_TRUE(StringMembers::StartsWith(text, S("")));
    // A prefix longer than the text is a plain false and not an error.
    EXPECT_FALSE(StringMembers::StartsWith(S("ab"), S("abc")));
    EXPECT_TRUE(StringMembers::EndsWith(text, S("cabc")));
    EXPECT_FALSE(StringMembers::EndsWith(text, S("ab")));
    EXPECT_TRUE(StringMembers::Contains(text, S("ca")));
    EXPECT_FALSE(StringMembers::Contains(text, S("cb")));
    // Case matters: no culture folds letters.
    EXPECT_FALSE(StringMembers::StartsWith(text, S("ABC")));
}

// Equality goes by contents and case, and accepts null: two nulls are equal, "a" and null are not.
TEST(StringMembers, EqualityLengthAndHash)
{
    EXPECT_TRUE(StringMembers::Equals(S("same"), S("same")));
    EXPECT_FALSE(StringMembers::Equals(S("same"), S("Same")));
    EXPECT_FALSE(StringMembers::Equals(S("a"), nullptr));
    EXPECT_TRUE(StringMembers::Equals(nullptr, nullptr));
    EXPECT_TRUE(StringMembers::op_Inequality(S("a"), S("b")));
    EXPECT_TRUE(StringMembers::IsNullOrEmpty(nullptr));
    EXPECT_TRUE(StringMembers::IsNullOrEmpty(S("")));
    EXPECT_FALSE(StringMembers::IsNullOrEmpty(S(" ")));
    EXPECT_EQ(StringMembers::GetHashCode(S("key")), StringMembers::GetHashCode(S("key")));
    // Both routes to a hash must agree, or a key stored through one would not be found through the
    // other.
    EXPECT_EQ(StringMembers::GetHashCode(S("key")), Nakri::ObjectHashCode(S("key")));
    // Different texts may share a hash in general; this pair differs in its last unit alone, which
    // shows that the last unit takes part.
    EXPECT_NE(StringMembers::GetHashCode(S("key")), StringMembers::GetHashCode(S("kez")));
    // Length and indexer count UTF-16 units.
    String* text = S("a\xF0\x9F\x98\x80");
    // The text is 'a' and U+1F600, which needs a surrogate pair, so 1 + 2 = 3 units. Index 1 gives
    // the high half: 0x1F600 - 0x10000 = 0xF600, whose upper ten bits are 0x3D, and 0xD800 + 0x3D
    // = 0xD83D.
    EXPECT_EQ(StringMembers::get_Length(text), 3);
    EXPECT_EQ(StringMembers::get_Chars(text, 1), char16_t(0xD83D));
}

// A text with n separators gives n + 1 parts, so neighbouring and trailing separators leave empty
// strings: "a,b,,c" has three commas and four parts, and "" has one empty part.
TEST(StringMembers, SplitKeepsEmptyParts)
{
    struct Case
    {
        const char* text;
        // Each unit separates by itself, not as a sequence: u",;" cuts at a comma and at a
        // semicolon. An empty set means white space, so "a b\tc" breaks at the space and at the
        // tab.
        std::u16string separators;
        std::vector<std::string> parts;
    };
    const Case cases[] = {
        {"a,b,,c", u",", {"a", "b", "", "c"}},
        {"a,b;c", u",;", {"a", "b", "c"}},
        {"", u",", {""}},
        {",", u",", {"", ""}},
        {"line1\nline2\n", u"\n", {"line1", "line2", ""}},
        {"a b\tc", u"", {"a", "b", "c"}},
    };
    for (const Case& c : cases)
    {
        Nakri::Array<String*>* parts = StringMembers::Split(S(c.text), Chars(c.separators));
        std::vector<std::string> got;
        for (int32_t i = 0; i < parts->GetLength(); ++i)
            got.push_back(U(parts->GetData()[i]));
        EXPECT_EQ(got, c.parts) << c.text;
    }
    // A null separator array acts like the empty one, so "x y" breaks at its space.
    EXPECT_EQ(StringMembers::Split(S("x y"), nullptr)->GetLength(), 2);
}

TEST(StringMembers, BadArgumentsRaise)
{
    String* text = S("hello");
    struct Case
    {
        const char* what;
        std::function<void()> call;
        // Compared by address, so the exact class counts: an empty pattern for Replace must raise
        // ArgumentException itself, and a derived class would fail the row.
        const Nakri::ClassInfo* raised;
    };
    const auto* outOfRange = &System::ArgumentOutOfRangeException::s_Class;
    const auto* nullArgument = &System::ArgumentNullException::s_Class;
    // The text has 5 units, so Substring(2, 4) and Remove(3, 3) both end at 6, one too far.
    // Substring(1, INT32_MAX) has an end that does not fit in int32_t and must still be refused.
    // Limits differ by member: Remove at 5 raises, while Substring at 5 gives "". The cast in the
    // Format row gives null an array type, which selects the overload that takes an array.
    const Case cases[] = {
        {"Substring negative", [&] { StringMembers::Substring(text, -1); }, outOfRange},
        {"Substring past end", [&] { StringMembers::Substring(text, 6); }, outOfRange},
        {"Substring long", [&] { StringMembers::Substring(text, 2, 4); }, outOfRange},
        {"Substring negative length", [&] { StringMembers::Substring(text, 0, -1); }, outOfRange},
        {"Substring huge", [&] { StringMembers::Substring(text, 1, INT32_MAX); }, outOfRange},
        {"Remove at end", [&] { StringMembers::Remove(text, 5); }, outOfRange},
        {"Remove count", [&] { StringMembers::Remove(text, 3, 3); }, outOfRange},
        {"Insert past end", [&] { StringMembers::Insert(text, 6, S("x")); }, outOfRange},
        {"Insert null", [&] { StringMembers::Insert(text, 0, nullptr); }, nullArgument},
        {"IndexOf start", [&] { StringMembers::IndexOf(text, u'h', 6); }, outOfRange},
        {"IndexOf null", [&] { StringMembers::IndexOf(text, nullptr); }, nullArgument},
        {"LastIndexOf null", [&] { StringMembers::LastIndexOf(text, nullptr); }, nullArgument},
        {"StartsWith null", [&] { StringMembers::StartsWith(text, nullptr); }, nullArgument},
        {"EndsWith null", [&] { StringMembers::EndsWith(text, nullptr); }, nullArgument},
        {"Contains null", [&] { StringMembers::Contains(text, nullptr); }, nullArgument},
        {"Replace null", [&] { StringMembers::Replace(text, nullptr, S("x")); }, nullArgument},
        {"Replace empty", [&] { StringMembers::Replace(text, S(""), S("x")); }, &System::ArgumentException::s_Class},
        {"indexer", [&] { StringMembers::get_Chars(text, 5); }, &System::IndexOutOfRangeException::s_Class},
        {"Format null args",
         [&] { StringMembers::Format(S("{0}"), static_cast<Nakri::Array<System::Object*>*>(nullptr)); }, nullArgument},
        {"Format past args", [&] { StringMembers::Format(S("{1}"), S("a")); }, &System::FormatException::s_Class},
        {"Concat null array", [&] { StringMembers::ConcatArray(nullptr); }, nullArgument},
        {"ToString bad format",
         []
         {
             // An unknown format letter counts as malformed format text, hence a FormatException
             // and not one of the argument exceptions.
             const int32_t value = 1;
             StringMembers::NumberToString(&value, S("Q"));
         },
         &System::FormatException::s_Class},
    };
    // RunGuarded turns a raise into a return value, so the loop goes on to the next row, and what
    // names the row that failed.
    for (const Case& c : cases)
        EXPECT_EQ(ClassOfRaised(Nakri::RunGuarded(c.call)), c.raised) << c.what;
}

// The members as managed code reaches them: by name and parameter types.
TEST(StringMembers, AreRegisteredOnSystemString)
{
    const Nakri::ClassInfo* string = String::StaticClass();
    const Nakri::ClassInfo* int32 = Nakri::ClassOf<int32_t>::Get();
    const Nakri::ClassInfo* object = System::Object::StaticClass();

    const Nakri::MethodInfo* substring = StringMethod("Substring", {int32, int32}, false);
    ASSERT_NE(substring, nullptr);
    // Value arguments are passed to Invoke as addresses, so these locals must live until the call
    // returns. The receiver is passed apart from the array.
    int32_t start = 1;
    int32_t length = 2;
    void* args[] = {&start, &length};
    System::Exception* raised = nullptr;
    System::Object* result = Nakri::Invoke(substring, S("abcd"), args, &raised);
    ASSERT_EQ(raised, nullptr);
    EXPECT_EQ(U(static_cast<String*>(result)), "bc");

    const Nakri::MethodInfo* format = StringMethod("Format", {string, object, object}, true);
    ASSERT_NE(format, nullptr);
    // Reference arguments go in as the object pointers themselves. The number has to be boxed,
    // because this parameter is declared as object.
    void* formatArgs[] = {S("{0} {1}"), S("a"), Nakri::Box<int32_t>::New(2)};
    // Format is static, so null stands in the receiver's place.
    result = Nakri::Invoke(format, nullptr, formatArgs, &raised);
    ASSERT_EQ(raised, nullptr);
    EXPECT_EQ(U(static_cast<String*>(result)), "a 2");

    const Nakri::MethodInfo* length0 = StringMethod("get_Length", {}, false);
    ASSERT_NE(length0, nullptr);
    result = Nakri::Invoke(length0, S("four"), nullptr, &raised);
    ASSERT_NE(result, nullptr);
    // A value result comes back boxed, so the length is read through Box<int32_t>.
    EXPECT_EQ(static_cast<Nakri::Box<int32_t>*>(result)->GetValue(), 4);
    // A null receiver raises NullReferenceException, as a call on null does.
    Nakri::Invoke(length0, nullptr, nullptr, &raised);
    EXPECT_EQ(ClassOfRaised(raised), &System::NullReferenceException::s_Class);

    // Presence by name is enough for these; the count is -1 because no particular overload is
    // meant.
    for (const char* name :
         {"Concat", "IndexOf", "LastIndexOf", "StartsWith", "EndsWith", "Contains", "Replace", "Remove", "Insert",
          "Split", "Trim", "IsNullOrEmpty", "GetHashCode", "Equals", "op_Equality", "get_Chars"})
        EXPECT_NE(Nakri::FindMethod(string, name, -1), nullptr) << name;
}

// The formatting overload is registered on the primitive's own class, so the search goes through
// the methods of float and not those of System.String.
TEST(StringMembers, PrimitivesHaveToStringWithAFormat)
{
    const Nakri::ClassInfo* single = Nakri::ClassOf<float>::Get();
    const Nakri::MethodInfo* withFormat = nullptr;
    for (const Nakri::MethodInfo* method : single->GetMethods())
    {
        if (std::string(method->GetName()) == "ToString" && method->GetParameterCount() == 1)
            withFormat = method;
    }
    ASSERT_NE(withFormat, nullptr);
    // 2.25 is exact in binary, so rounding it to one decimal is a true tie and tells the two
    // rounding rules apart. A value such as 2.35 is stored slightly off and would prove nothing.
    float value = 2.25f;
    void* args[] = {S("F1")};
    System::Exception* raised = nullptr;
    // The receiver is the address of the raw float and not a box, whereas the format string goes
    // in as an object pointer.
    System::Object* text = Nakri::Invoke(withFormat, &value, args, &raised);
    ASSERT_EQ(raised, nullptr);
    // Round half to even is not the library's rule: 2.25 shows as 2.3.
    EXPECT_EQ(U(static_cast<String*>(text)), "2.3");
    for (const Nakri::ClassInfo* klass : {Nakri::ClassOf<bool>::Get(), Nakri::ClassOf<char16_t>::Get(),
                                          Nakri::ClassOf<int64_t>::Get(), Nakri::ClassOf<double>::Get()})
        EXPECT_NE(Nakri::FindMethod(klass, "ToString", 0), nullptr) << klass->GetName();
}
