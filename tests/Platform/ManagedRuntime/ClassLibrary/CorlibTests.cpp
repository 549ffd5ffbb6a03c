/*
 * Looks up core library classes, methods and an array class by name, and checks the exceptions
 * that the library builds. A parameterised test takes each entry of kCommonClasses through
 * FindClass and compares the names that the class reports about itself. The exception tests create
 * objects directly, without raising them, and compare class, message, result code and inner
 * exception with fixed values.
 */
#include "tests/Platform/ManagedRuntime/ManagedTestSupport.h"

#include "Platform/ManagedRuntime/ClassLibrary/DateTime.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"
#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Platform/ManagedRuntime/FieldInfo.h"
#include "Platform/ManagedRuntime/Image.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/MethodInfo.h"

#include <string>

namespace
{
// Both parts serve twice: as the key for the lookup and as the names the found class must report.
// A generic class is listed with its number of type parameters at the end of the name.
struct CorlibName
{
    const char* nameSpace;
    const char* name;
};

// What the engine's common classes look up at every start.
const CorlibName kCommonClasses[] = {
    {"System.Collections", "IEnumerator"},
    {"System", "Object"},
    {"System", "Type"},
    {"System", "ValueType"},
    {"System", "Attribute"},
    {"System", "String"},
    {"System", "Int32"},
    {"System", "Single"},
    {"System", "Double"},
    {"System", "SByte"},
    {"System", "Byte"},
    {"System", "Char"},
    {"System", "IntPtr"},
    {"System", "UInt16"},
    {"System", "UInt32"},
    {"System", "UInt64"},
    {"System", "Int16"},
    {"System", "Int64"},
    {"System", "Boolean"},
    {"System", "MulticastDelegate"},
    {"System", "Delegate"},
    {"System", "AttributeUsageAttribute"},
    {"System.Collections", "Hashtable"},
    {"System.Collections", "ArrayList"},
    {"System.Collections", "IList"},
    {"System.Collections", "IDictionary"},
    {"System", "DateTime"},
    {"System.Runtime.CompilerServices", "FixedBufferAttribute"},
    {"System", "IDisposable"},
    {"System", "Enum"},
    {"System", "Exception"},
    {"System", "ArgumentOutOfRangeException"},
    {"System", "InvalidOperationException"},
    {"System", "MissingMethodException"},
    {"System", "FormatException"},
    {"System.Collections.Generic", "KeyNotFoundException"},
    {"System.Reflection", "TargetInvocationException"},
    {"System.Collections.Generic", "List`1"},
};

class CorlibClassNames : public testing::TestWithParam<CorlibName>
{
};

// A null exception gives a placeholder text, so a comparison fails with a readable message instead
// of a crash.
std::string MessageOf(System::Exception* exception)
{
    return exception != nullptr ? System::String::ToUtf8(exception->GetMessage()) : "(no exception)";
}
} // namespace

TEST_P(CorlibClassNames, AreFoundInTheCoreLibrary)
{
    const Nakri::ClassInfo* klass = Nakri::GetCorlibImage()->FindClass(GetParam().nameSpace, GetParam().name);
    // Stops this case before the name checks use the pointer.
    ASSERT_NE(klass, nullptr);
    EXPECT_STREQ(klass->GetNamespace(), GetParam().nameSpace);
    EXPECT_STREQ(klass->GetName(), GetParam().name);
}

// Makes one test for each table entry, so a class that is not found fails alone and the others
// still run. A new name needs only a new row.
INSTANTIATE_TEST_SUITE_P(Corlib, CorlibClassNames, testing::ValuesIn(kCommonClasses));

TEST(Corlib, CommonMethodsAndTheSingleArrayClassAreFound)
{
    const Nakri::Image* corlib = Nakri::GetCorlibImage();
    const Nakri::ClassInfo* enumerator = corlib->FindClass("System.Collections", "IEnumerator");
    const Nakri::ClassInfo* disposable = corlib->FindClass("System", "IDisposable");
    ASSERT_NE(enumerator, nullptr);
    ASSERT_NE(disposable, nullptr);
    EXPECT_NE(Nakri::FindMethod(enumerator, "MoveNext", 0), nullptr);
    EXPECT_NE(Nakri::FindMethod(enumerator, "get_Current", 0), nullptr);
    EXPECT_NE(Nakri::FindMethod(disposable, "Dispose", 0), nullptr);

    const Nakri::ClassInfo* single = corlib->FindClass("System", "Single");
    const Nakri::ClassInfo* singleArray = single->GetArrayClass();
    ASSERT_NE(singleArray, nullptr);
    EXPECT_EQ(singleArray->GetElementClass(), single);
    // Asking again must give the same pointer, because classes are compared by address throughout
    // these tests.
    EXPECT_EQ(singleArray, single->GetArrayClass());
}

TEST(CorlibExceptions, CarryTheirClassMessageResultAndInnerException)
{
    struct Case
    {
        System::Exception* exception;
        const Nakri::ClassInfo* klass;
        const char* message;
        uint32_t result;
    };
    // Created ahead of the table because the last row wraps it; its address is compared again
    // after the loop.
    System::Exception* inner = System::InvalidOperationException::New("inner");
    // The messages come about in three ways. ArgumentOutOfRangeException takes a parameter name
    // and adds it on a second line, MissingMethodException shows the given text as it is, and the
    // rows built without a text get the default message of their class.
    const Case cases[] = {
        {System::ArgumentOutOfRangeException::New("index"), &System::ArgumentOutOfRangeException::s_Class,
         "Specified argument was out of the range of valid values.\nParameter name: index", 0x80131502u},
        {System::InvalidOperationException::New(), &System::InvalidOperationException::s_Class,
         "Operation is not valid due to the current state of the object.", 0x80131509u},
        {System::MissingMethodException::New("Game.Door::Open"), &System::MissingMethodException::s_Class,
         "Game.Door::Open", 0x80131513u},
        {System::FormatException::New(), &System::FormatException::s_Class, "Invalid format.", 0x80131537u},
        {System::Collections::Generic::KeyNotFoundException::New(),
         &System::Collections::Generic::KeyNotFoundException::s_Class,
         "The given key was not present in the dictionary.", 0x80131577u},
        {System::Reflection::TargetInvocationException::New(inner),
         &System::Reflection::TargetInvocationException::s_Class,
         "Exception has been thrown by the target of an invocation.", 0x80131604u},
    };
    for (const Case& c : cases)
    {
        ASSERT_NE(c.exception, nullptr);
        EXPECT_EQ(c.exception->GetClass(), c.klass);
        EXPECT_TRUE(c.exception->GetClass()->IsSubclassOf(&System::Exception::s_Class));
        EXPECT_EQ(MessageOf(c.exception), c.message);
        // The codes have their top bit set, so 0x80131502 is negative as a signed 32-bit number.
        // The cast to unsigned lets it match the hexadecimal constant.
        EXPECT_EQ(uint32_t(c.exception->GetResult()), c.result);
    }
    // The indices follow the order of the table: 5 is the TargetInvocationException and 0 the
    // ArgumentOutOfRangeException. A row inserted before them would shift these checks, so new
    // rows belong at the end.
    EXPECT_EQ(cases[5].exception->GetInnerException(), inner);
    EXPECT_EQ(cases[0].exception->GetInnerException(), nullptr);
    // The exception was built with New and not raised, so it has no stack trace.
    EXPECT_EQ(cases[0].exception->GetStackTrace(), nullptr);
    EXPECT_TRUE(System::ArgumentOutOfRangeException::s_Class.IsSubclassOf(&System::ArgumentException::s_Class));
    // The downcast relies on the class relation checked just above. GetParamName gives the bare
    // name, without the text that surrounds it in the message.
    EXPECT_EQ(System::String::ToUtf8(static_cast<System::ArgumentException*>(cases[0].exception)->GetParamName()),
              "index");
}

TEST(CorlibExceptions, PlainExceptionsHaveTheDefaultResult)
{
    // The class is passed explicitly here, and the base class has a code of its own, different
    // from those of the derived classes above.
    System::Exception* exception = System::Exception::New(&System::Exception::s_Class, "plain");
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(uint32_t(exception->GetResult()), 0x80131500u);
}
