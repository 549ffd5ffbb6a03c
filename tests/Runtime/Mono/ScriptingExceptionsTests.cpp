/*
 * Runs native helpers that raise managed exceptions and checks the class and the text of what
 * comes out. Each raising call is wrapped in a lambda and given to Raised, which runs it guarded
 * and hands back the exception object; MessageOf then turns its managed message into UTF-8 for
 * comparison. The class that RaiseCorvaException picks depends on the script manager that exists
 * at that moment, so the order in which managers are made matters in these tests.
 */
#include "Managed/CorvaEngine/CorvaException.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "tests/Runtime/Mono/ScriptingTestSupport.h"

#include "Platform/ManagedRuntime/ClassInfo.h"
#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <type_traits>

namespace ScriptingTests
{
namespace
{
// A format is a literal checked when compiled: text from elsewhere cannot be one.
static_assert(!std::is_constructible_v<ScriptingFormatString<>, const char*>);
// A two-character literal such as "%s" is an array of three chars with its terminator, so this is
// the shape of argument that must be accepted.
static_assert(std::is_constructible_v<ScriptingFormatString<const char*>, const char (&)[3]>);

System::Exception* Raised(const std::function<void()>& raise)
{
    // The tests take a null result to mean that the callable raised nothing.
    return Nakri::RunGuarded(raise);
}

std::string MessageOf(const System::Exception* exception)
{
    return System::String::ToUtf8(exception->GetMessage());
}

TEST(ScriptingExceptions, EachRaiserRaisesItsClassWithTheFormattedText)
{
    LogEntries log;
    LoadedMonoManager loaded(AllTestAssemblies());
    // Passed through %s, this text must come out unchanged: only the format literal is
    // interpreted, so the percent signs and braces in an argument stay plain characters.
    const std::string outside = "100% %s %n {0}";
    // The class is compared by identity, so raising a subclass or a base class would fail the
    // case. The last two rows have no text of their own: a null object gives an empty message, a
    // null argument gives "(null)".
    struct Case
    {
        std::function<void()> raise;
        const Nakri::ClassInfo* klass;
        std::string message;
    } cases[] = {
        {[] { RaiseCorvaException("Transform child out of bounds %d", 3); }, CorvaEngine::CorvaException::StaticClass(),
         "Transform child out of bounds 3"},
        {[] { RaiseNullReferenceException("%s", "GetRef"); }, System::NullReferenceException::StaticClass(), "GetRef"},
        {[&] { RaiseArgumentException("Invalid %s: %s", "name", outside.c_str()); },
         System::ArgumentException::StaticClass(), "Invalid name: " + outside},
        {[] { RaiseInvalidOperationException("%.2f %zu %c", 1.5, size_t(9), 'x'); },
         System::InvalidOperationException::StaticClass(), "1.50 9 x"},
        {[] { RaiseArgumentNullException("target"); }, System::ArgumentNullException::StaticClass(),
         "Value cannot be null.\nParameter name: target"},
        {[] { RaiseNullReferenceExceptionForObject(nullptr); }, System::NullReferenceException::StaticClass(), ""},
        {[] { RequireNonNullArgument(static_cast<int*>(nullptr)); }, System::NullReferenceException::StaticClass(),
         "(null)"},
    };
    for (const Case& c : cases)
    {
        System::Exception* exception = Raised(c.raise);
        ASSERT_NE(exception, nullptr) << c.message;
        EXPECT_EQ(exception->GetClass(), c.klass) << c.message;
        EXPECT_EQ(MessageOf(exception), c.message);
    }
    // A pointer that is not null comes back as it was, so the check can be used inside an
    // expression.
    int value = 1;
    EXPECT_EQ(RequireNonNullArgument(&value), &value);
}

TEST(ScriptingExceptions, LongMessagesAreCutAt5119Bytes)
{
    // 6000 bytes are 881 more than fit; the surplus is dropped from the end and the exception is
    // still raised.
    const std::string text(6000, 'm');
    System::Exception* exception = Raised([&] { RaiseArgumentException("%s", text.c_str()); });
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(MessageOf(exception), std::string(5119, 'm'));
    exception = Raised([&] { RaiseCorvaException("%s", text.c_str()); });
    EXPECT_EQ(MessageOf(exception).size(), 5119u);
}

TEST(ScriptingExceptions, CorvaExceptionComesFromTheFirstScriptAssembly)
{
    LogEntries log;
    // Without a script manager: the engine assembly's class.
    System::Exception* exception = Raised([] { RaiseCorvaException("early"); });
    EXPECT_EQ(exception->GetClass(), CorvaEngine::CorvaException::StaticClass());

    LoadedMonoManager loaded(AllTestAssemblies());
    exception = Raised([] { RaiseCorvaException("loaded"); });
    // The image check shows that the class came from the assembly at index 0 of the manager's
    // list.
    EXPECT_EQ(exception->GetClass()->GetImage(), loaded.manager->GetAssemblyImage(0));
    EXPECT_EQ(exception->GetClass(), CorvaEngine::CorvaException::StaticClass());
    EXPECT_EQ(MessageOf(exception), "loaded");

    // An image 0 without the class still raises the text.
    LoadedMonoManager other({"Game.dll"});
    exception = Raised([] { RaiseCorvaException("fallback"); });
    // The second manager is made while the first is still in scope, and the raiser follows the
    // newer one. Its list holds just Game.dll, so the class falls back to System::Exception.
    EXPECT_EQ(exception->GetClass(), System::Exception::StaticClass());
    EXPECT_EQ(MessageOf(exception), "fallback");
}

TEST(ScriptingExceptions, CorlibExceptionsAreMadeByName)
{
    // This helper returns the exception instead of raising it, so no guarded run is needed.
    System::Exception* exception = CreateCorlibException("System", "FormatException", "bad %s", "format");
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(exception->GetClass(), System::FormatException::StaticClass());
    EXPECT_EQ(MessageOf(exception), "bad format");
}
} // namespace
} // namespace ScriptingTests
