/*
 * Checks the conversions between managed and engine strings, the layout of managed arrays and the
 * attaching of threads, all against a scripting runtime that must already be running. Text goes
 * from UTF-16 units to UTF-8 through both the object form and the reference form of the
 * conversion, and from UTF-8 back into managed strings. Array element addresses are compared with
 * plain pointer arithmetic. The thread checks run on a worker that only sets flags, and the test
 * reads them after the join.
 */
#include "Runtime/Mono/ScriptingArrays.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Mono/ScriptingThreads.h"
#include "tests/Runtime/Mono/ScriptingTestImage.h"

#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Platform/ManagedRuntime/String.h"
#include "Platform/ManagedRuntime/Thread.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace ScriptingTests
{
namespace
{
// The length counts UTF-16 units, not characters, so a surrogate pair counts as two.
System::String* Utf16(const std::u16string& units)
{
    return System::String::NewUtf16(units.data(), int32_t(units.size()));
}

TEST(ScriptingStrings, ManagedTextBecomesUtf8AtEveryLength)
{
    // One character outside the basic plane: two UTF-16 units, four UTF-8 bytes.
    const std::u16string pair = u"\U0001F600";
    struct Case
    {
        std::u16string units;
        std::string utf8;
    } cases[] = {
        {u"", ""},
        {u"abc", "abc"},
        {u"\u00e9\u20ac", "\xc3\xa9\xe2\x82\xac"},
        // Around the stack buffer's end: 499 units fit, 500 take a heap block.
        {std::u16string(499, u'x'), std::string(499, 'x')},
        {std::u16string(500, u'x'), std::string(500, 'x')},
        {std::u16string(499, u'\u20ac'),
         []
         {
             // Three bytes per unit is the most UTF-8 can need, so 499 units become 1497 bytes
             // while the unit count still fits the buffer.
             std::string s;
             for (int i = 0; i < 499; ++i)
                 s += "\xe2\x82\xac";
             return s;
         }()},
        {[&]
         {
             // 250 pairs make exactly 500 units and 1000 bytes.
             std::u16string s;
             for (int i = 0; i < 250; ++i)
                 s += pair;
             return s;
         }(),
         []
         {
             std::string s;
             for (int i = 0; i < 250; ++i)
                 s += "\xf0\x9f\x98\x80";
             return s;
         }()},
        {[&]
         {
             // One plain unit and 249 pairs make 1 + 498 = 499 units and 1 + 996 = 997 bytes, with
             // each pair starting at an odd index.
             std::u16string s(1, u'a');
             for (int i = 0; i < 249; ++i)
                 s += pair;
             return s;
         }(),
         []
         {
             std::string s(1, 'a');
             for (int i = 0; i < 249; ++i)
                 s += "\xf0\x9f\x98\x80";
             return s;
         }()},
        // Lone surrogates.
        {u"a\xd800"
         u"b\xdc00",
         "a\xef\xbf\xbd"
         "b\xef\xbf\xbd"},
    };
    for (const Case& c : cases)
    {
        System::String* string = Utf16(c.units);
        const core::string text = ScriptingStringToCoreString(string);
        // Built from pointer and size, so that a wrong length fails as well as wrong bytes. The
        // unit count printed on failure helps to find the case.
        EXPECT_EQ(std::string(text.c_str(), text.size()), c.utf8) << c.units.size();
        EXPECT_EQ(text.get_memory_label(), kMemString);
        EXPECT_EQ(ScriptingStringRefToCoreString(&string), text);
    }
    EXPECT_TRUE(ScriptingStringToCoreString(nullptr).empty());
    // The reference form has two nulls to handle: a reference to a null string, and no reference
    // at all. Both give empty text.
    System::String* none = nullptr;
    EXPECT_TRUE(ScriptingStringRefToCoreString(&none).empty());
    EXPECT_TRUE(ScriptingStringRefToCoreString(nullptr).empty());
}

TEST(ScriptingStrings, EngineTextBecomesAManagedString)
{
    EXPECT_EQ(System::String::ToUtf8(CreateScriptingString("caf\xc3\xa9")), "caf\xc3\xa9");
    // The explicit length carries the text past the embedded NUL, where a conversion that looks
    // for the terminator would stop after one character.
    System::String* withNul = CreateScriptingStringWithLength("a\0b", 3);
    ASSERT_EQ(withNul->GetLength(), 3);
    EXPECT_EQ(withNul->GetChars()[1], u'\0');
    EXPECT_EQ(ScriptingStringToObject(&withNul), withNul);
}

TEST(ScriptingArrays, ElementsFollowThe32ByteHeader)
{
    const Nakri::ClassInfo* int32Class = Nakri::ClassOf<int32_t>::Get();
    System::Array* numbers = NewScriptingArray(int32Class, 4, 3);
    ASSERT_NE(numbers, nullptr);
    EXPECT_EQ(ScriptingArrayLength(numbers), 3);
    EXPECT_EQ(numbers->GetClass(), GetScriptingArrayClass(int32Class, 1));
    // With 4-byte elements the three addresses are 32, 36 and 40 bytes from the start of the array
    // object.
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(ScriptingArrayElementPtr(numbers, i, 4), reinterpret_cast<std::byte*>(numbers) + 32 + i * 4);
    EXPECT_EQ(ScriptingArrayLength(nullptr), 0);
    EXPECT_EQ(GetScriptingArrayClass(int32Class, 2), nullptr);

    // Reference elements are pointers, so the element size is that of a pointer. Slot 0 is never
    // stored to and must read as null.
    System::Array* objects = NewScriptingArray(System::Object::StaticClass(), sizeof(void*), 2);
    System::Object* element = Calls::StaticClass()->New();
    SetScriptingArrayElementPointer(objects, 1, element);
    EXPECT_EQ(GetScriptingArrayElementPointer(objects, 1), element);
    EXPECT_EQ(GetScriptingArrayElementPointer(objects, 0), nullptr);
    // 32 + 1 * 8 = 40, which takes pointers to be 8 bytes wide.
    EXPECT_EQ(ScriptingArrayElementPtr(objects, 1, sizeof(void*)), reinterpret_cast<std::byte*>(objects) + 40);
}

TEST(ScriptingThreads, OtherThreadsAttachOnceAndStayAttached)
{
    System::Threading::Thread* main = Nakri::GetCurrentThread();
    // Attaching a thread that is already attached must keep its thread object.
    AttachCurrentThreadToScripting(Nakri::GetRootDomain());
    EXPECT_EQ(Nakri::GetCurrentThread(), main);

    bool unattachedAtFirst = false;
    bool sameAfterSecondAttach = false;
    bool attachedAfterDetach = false;
    std::thread worker(
        [&]
        {
            unattachedAtFirst = Nakri::GetCurrentThread() == nullptr;
            AttachCurrentThreadToScripting(Nakri::GetRootDomain());
            System::Threading::Thread* attached = Nakri::GetCurrentThread();
            AttachCurrentThreadToScripting(Nakri::GetRootDomain());
            sameAfterSecondAttach = attached != nullptr && Nakri::GetCurrentThread() == attached;
            DetachCurrentThreadFromScripting();
            // Detaching leaves the thread object in place. Two nulls would also compare equal
            // here, but the null check in sameAfterSecondAttach rules that out.
            attachedAfterDetach = Nakri::GetCurrentThread() == attached;
        });
    worker.join();
    EXPECT_TRUE(unattachedAtFirst);
    EXPECT_TRUE(sameAfterSecondAttach);
    EXPECT_TRUE(attachedAfterDetach);
}
} // namespace
} // namespace ScriptingTests
