/*
 * Follows managed exceptions from the place they are raised to the guard that returns them or the
 * handlers that hear of them. RunGuarded turns whatever leaves its callable into an exception
 * object, or null when nothing was raised, and most tests then compare the class and message of
 * that object. The later tests cover exceptions with no one to catch them, which go to registered
 * handlers or, failing those, to the error report. Handlers are shared by the whole process, so
 * those tests compare counts before and after or run in a process of their own.
 */
#include "tests/Platform/ManagedRuntime/ManagedTestSupport.h"
#include "tests/Runtime/Core/Memory/ChildProcess.h"

#include "Platform/ManagedRuntime/ManagedException.h"

#include <stdexcept>

namespace
{
// The fallback text makes a missing exception show up as a failed comparison instead of a null
// dereference.
std::string MessageOf(System::Exception* exception)
{
    return exception != nullptr ? System::String::ToUtf8(exception->GetMessage()) : "(no exception)";
}

// Raises from the given depth of nested frames (none for a negative depth).
__attribute__((noinline)) int RaiseThroughFrames(int depth, const char* message)
{
    if (depth < 0)
        return 0;
    if (depth == 0)
        Nakri::Raise(System::Exception::New(&ManagedTests::TestException::s_Class, message));
    // The addition leaves work to do after the call, so this is no plain tail call. A depth of 10
    // makes eleven nested calls, from 10 down to 0, that the exception has to leave.
    return RaiseThroughFrames(depth - 1, message) + 1;
}
} // namespace

TEST(ManagedException, TheCallGuardHandsBackWhatWasRaised)
{
    EXPECT_EQ(Nakri::RunGuarded([] {}), nullptr);
    System::Exception* raised = Nakri::RunGuarded([] { RaiseThroughFrames(10, "deep"); });
    ASSERT_NE(raised, nullptr);
    EXPECT_EQ(raised->GetClass(), &ManagedTests::TestException::s_Class);
    EXPECT_EQ(MessageOf(raised), "deep");
}

TEST(ManagedException, InFlightExceptionSurvivesCollectionsDuringUnwinding)
{
    // Its destructor runs between the raise and the guard's catch, when no local of the test
    // refers to the exception yet. If the runtime did not keep the exception reachable in that
    // gap, these collections could reclaim it and the message check would fail.
    struct CollectOnUnwind
    {
        ~CollectOnUnwind()
        {
            for (int i = 0; i < 3; ++i)
                Nakri::CollectGarbage();
        }
    };
    System::Exception* raised = Nakri::RunGuarded(
        []
        {
            // It must be constructed before the raise, or there would be nothing to destroy on the
            // way out.
            CollectOnUnwind collect;
            RaiseThroughFrames(3, "still here");
        });
    EXPECT_EQ(MessageOf(raised), "still here");
}

TEST(ManagedException, RaisingNullRaisesNullReference)
{
    System::Exception* raised = Nakri::RunGuarded([] { Nakri::Raise(nullptr); });
    ASSERT_NE(raised, nullptr);
    EXPECT_EQ(raised->GetClass(), &System::NullReferenceException::s_Class);
    EXPECT_EQ(MessageOf(raised), "Object reference not set to an instance of an object.");
}

TEST(ManagedException, NativeFailuresComeBackAsExceptions)
{
    // A C++ exception is no managed object, so the guard makes a plain System::Exception and
    // carries the what() text over as its message.
    System::Exception* raised = Nakri::RunGuarded([] { throw std::runtime_error("native trouble"); });
    ASSERT_NE(raised, nullptr);
    EXPECT_EQ(raised->GetClass(), &System::Exception::s_Class);
    EXPECT_EQ(MessageOf(raised), "native trouble");
}

TEST(ManagedException, RuntimeExceptionsHaveTheirClassesAndTexts)
{
    struct Case
    {
        std::function<void()> raise;
        const Nakri::ClassInfo* klass;
        const char* name;
        const char* message;
    };
    // The rows cover both forms of a null reference: without an argument the standard text is
    // used, with one the caller's text replaces it.
    const Case cases[] = {
        {[] { Nakri::RaiseNullReferenceException(); }, &System::NullReferenceException::s_Class,
         "NullReferenceException", "Object reference not set to an instance of an object."},
        {[] { Nakri::RaiseNullReferenceException("GetRef"); }, &System::NullReferenceException::s_Class,
         "NullReferenceException", "GetRef"},
        {[] { Nakri::RaiseNullReferenceException(""); }, &System::NullReferenceException::s_Class,
         "NullReferenceException", ""},
        {[] { Nakri::RaiseIndexOutOfRangeException(); }, &System::IndexOutOfRangeException::s_Class,
         "IndexOutOfRangeException", "Index was outside the bounds of the array."},
        {[] { Nakri::RaiseArrayTypeMismatchException(); }, &System::ArrayTypeMismatchException::s_Class,
         "ArrayTypeMismatchException", "Attempted to access an element as a type incompatible with the array."},
        {[] { Nakri::RaiseOverflowException(); }, &System::OverflowException::s_Class, "OverflowException",
         "Arithmetic operation resulted in an overflow."},
        {[] { Nakri::RaiseArgumentException("bad value"); }, &System::ArgumentException::s_Class, "ArgumentException",
         "bad value"},
        {[] { Nakri::RaiseArgumentNullException("target"); }, &System::ArgumentNullException::s_Class,
         "ArgumentNullException", "Value cannot be null.\nParameter name: target"},
    };
    for (const Case& c : cases)
    {
        // Names the row in a failure, as all rows share the assertions below.
        SCOPED_TRACE(c.name);
        System::Exception* raised = Nakri::RunGuarded(c.raise);
        ASSERT_NE(raised, nullptr);
        EXPECT_EQ(raised->GetClass(), c.klass);
        EXPECT_EQ(raised->GetClass()->GetFullName(), std::string("System.") + c.name);
        EXPECT_EQ(MessageOf(raised), c.message);
        EXPECT_TRUE(raised->GetClass()->IsSubclassOf(&System::Exception::s_Class));
    }
    // The parent matters to callers: code that handles ArgumentException also receives the null
    // variant.
    EXPECT_EQ(System::ArgumentNullException::s_Class.GetParent(), &System::ArgumentException::s_Class);
}

TEST(ManagedException, ArgumentNullExceptionForAParameterName)
{
    System::ArgumentNullException* exception = System::ArgumentNullException::New("value");
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(System::String::ToUtf8(exception->GetParamName()), "value");
    EXPECT_EQ(MessageOf(exception), "Value cannot be null.\nParameter name: value");
    // Without a parameter name the second line of the message is left out altogether.
    EXPECT_EQ(MessageOf(System::ArgumentNullException::New(nullptr)), "Value cannot be null.");
}

TEST(ManagedException, NewRefusesClassesThatAreNotExceptions)
{
    // The capture has to exist before the refused calls, whose two errors it counts.
    ManagedTests::ReportCapture reports;
    EXPECT_EQ(System::Exception::New(&ManagedTests::Point::s_Class, "no"), nullptr);
    EXPECT_EQ(System::Exception::New(nullptr, "no"), nullptr);
    EXPECT_EQ(reports.Errors().size(), 2u);
    // A null message is no reason to refuse: the exception is made and its message stays null,
    // with no default text put in.
    System::Exception* exception = System::Exception::New(&ManagedTests::TestException::s_Class, nullptr);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(exception->GetMessage(), nullptr);
}

TEST(ManagedException, UnhandledNoticeReachesEveryHandler)
{
    ManagedTests::UnhandledLog& log = ManagedTests::UnhandledLog::Get();
    // The registered handler outlives this test, so what it writes to must be static. The static
    // flag below also registers it just once if the test is repeated in one process; a second
    // registration would raise the count by two for each report.
    static int calls = 0;
    static System::Exception* seen = nullptr;
    static const bool added = Nakri::AddUnhandledExceptionHandler(
        [](System::Exception* exception, void* userData)
        {
            ++*static_cast<int*>(userData);
            seen = exception;
        },
        &calls);
    ASSERT_TRUE(added);
    // Earlier reports in the same process may already have been counted, so only the increase is
    // checked.
    const int callsBefore = calls;
    const size_t loggedBefore = log.CountOf("to every handler");
    System::Exception* exception = System::Exception::New(&ManagedTests::TestException::s_Class, "to every handler");
    Nakri::ReportUnhandledException(exception);
    EXPECT_EQ(log.CountOf("to every handler"), loggedBefore + 1);
    EXPECT_EQ(calls, callsBefore + 1);
    EXPECT_EQ(seen, exception);
}

// The test above leaves its handler registered for the rest of the process, which would hide the
// case wanted here. The body therefore runs only where DelegateToChild returns false.
TEST(ManagedException, UnhandledNoticeWithoutHandlersIsReported)
{
    // A fresh process: no handler registered there.
    if (testing_child::DelegateToChild({}))
        return;
    ManagedTests::ReportCapture reports;
    Nakri::ReportUnhandledException(System::Exception::New(&ManagedTests::TestException::s_Class, "nobody listens"));
    EXPECT_TRUE(reports.HasError("Unhandled exception Test.TestException: nobody listens"));
}

TEST(ManagedException, ThreadEntriesReportWhatTheyRaiseAsUnhandled)
{
    ManagedTests::UnhandledLog& log = ManagedTests::UnhandledLog::Get();
    const size_t before = log.CountOf("left a thread");
    ManagedTests::ReportCapture reports;
    // Both entries run on the same thread one after the other, so the first must return normally
    // after reporting or the second error would never appear.
    ManagedTests::RunOnShortLivedThread(
        []
        {
            Nakri::RunReportingUnhandled("a test thread", [] { RaiseThroughFrames(2, "left a thread"); });
            // An int carries no message and is no std::exception, so the report can only name the
            // entry it left.
            Nakri::RunReportingUnhandled("a test thread", [] { throw 42; });
        });
    EXPECT_EQ(log.CountOf("left a thread"), before + 1);
    EXPECT_TRUE(reports.HasError("An unknown native exception left a test thread"));
}
