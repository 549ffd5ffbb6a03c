/*
 * Checks which methods a managed stack trace lists, and how it is written as text. Traces come
 * from three sources: captured while methods run through Nakri::Invoke, built by hand from frames,
 * or kept by an exception when it is raised. The int argument given to Base.Outer steers the first
 * and last source: it is the number of frames to skip, or -1 to make Outer call Throws. Frames run
 * from the innermost method outwards, and code outside any managed method adds none.
 */
#include "tests/Platform/ManagedRuntime/ClassLibrary/ReflectionTestImage.h"
#include "tests/Platform/ManagedRuntime/ManagedTestSupport.h"

#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/CallStack.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"
#include "Platform/ManagedRuntime/ClassLibrary/Reflection.h"
#include "Platform/ManagedRuntime/ClassLibrary/StackTrace.h"
#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/MethodInfo.h"
#include "Platform/ManagedRuntime/Type.h"

#include <string>
#include <vector>

using ReflectionTest::Base;
using System::Diagnostics::StackFrame;
using System::Diagnostics::StackTrace;

namespace
{
// Base.Outer (skip) calls Base.Capture (skip) through the runtime: the trace
// that Capture makes.
StackTrace* CaptureThroughTwoMethods(int32_t skip)
{
    Base* target = static_cast<Base*>(Base::s_Class.New());
    // Value type arguments are passed by address, so skip has to live until Invoke returns.
    void* args[] = {&skip};
    System::Exception* raised = nullptr;
    System::Object* trace = Nakri::Invoke(Nakri::FindMethod(&Base::s_Class, "Outer", 1), target, args, &raised);
    // Does not stop the helper, so a caller must check the returned trace for null before using
    // it.
    EXPECT_EQ(raised, nullptr);
    return static_cast<StackTrace*>(trace);
}

// Keeps the order of the frames, with index 0 the innermost method.
std::vector<std::string> MethodNames(const StackTrace* trace)
{
    std::vector<std::string> names;
    for (int32_t i = 0; i < trace->get_FrameCount(); ++i)
        names.push_back(System::String::ToUtf8(trace->GetFrame(i)->GetMethod()->get_Name()));
    return names;
}

struct SkipCase
{
    int32_t skip;
    std::vector<std::string> methods;
};

// Holds no state of its own; it ties the parameter type to the test body and to the list of cases.
class StackTraceSkip : public testing::TestWithParam<SkipCase>
{
};
} // namespace

TEST_P(StackTraceSkip, FramesInnermostFirstAfterTheSkipped)
{
    StackTrace* trace = CaptureThroughTwoMethods(GetParam().skip);
    ASSERT_NE(trace, nullptr);
    EXPECT_EQ(MethodNames(trace), GetParam().methods);
}

// The full trace has two frames. Skipping 1 drops Capture, skipping 2 leaves nothing, and skipping
// 100 also gives an empty trace instead of raising.
INSTANTIATE_TEST_SUITE_P(StackTrace, StackTraceSkip,
                         testing::Values(SkipCase{0, {"Capture", "Outer"}}, SkipCase{1, {"Outer"}}, SkipCase{2, {}},
                                         SkipCase{100, {}}));

TEST(StackTrace, AFrameNamesItsMethodButNoFile)
{
    StackTrace* trace = CaptureThroughTwoMethods(0);
    ASSERT_EQ(trace->get_FrameCount(), 2);
    StackFrame* frame = trace->GetFrame(0);
    System::Reflection::MethodBase* method = frame->GetMethod();
    // Compares pointers, so this also relies on a class handing out the same Type object each
    // time.
    EXPECT_EQ(method->get_DeclaringType(), Base::s_Class.GetSystemType());
    Nakri::Array<System::Reflection::ParameterInfo*>* parameters = method->GetParameters();
    ASSERT_EQ(parameters->GetLength(), 1);
    EXPECT_EQ(parameters->GetData()[0]->get_ParameterType(), Nakri::ClassOf<int32_t>::Get()->GetSystemType());
    EXPECT_EQ(frame->GetFileName(), nullptr);
    EXPECT_EQ(frame->GetFileLineNumber(), 0);
    // With two frames the valid indexes are 0 and 1. One past the end and a negative index both
    // give null and raise nothing.
    EXPECT_EQ(trace->GetFrame(2), nullptr);
    EXPECT_EQ(trace->GetFrame(-1), nullptr);
}

TEST(StackTrace, OutsideManagedMethodsItIsEmptyAndANegativeSkipRaises)
{
    // The test body is native code and has entered no managed method, so there is no frame to
    // record even with nothing skipped.
    EXPECT_EQ(StackTrace::New(0, true)->get_FrameCount(), 0);
    System::Exception* raised = Nakri::RunGuarded([] { StackTrace::New(-1, true); });
    ASSERT_NE(raised, nullptr);
    EXPECT_EQ(raised->GetClass(), &System::ArgumentOutOfRangeException::s_Class);
}

TEST(StackTrace, AHandMadeTraceKeepsItsFramesFilesAndLines)
{
    const Nakri::MethodInfo* outer = Nakri::FindMethod(&Base::s_Class, "Outer", 1);
    const Nakri::MethodInfo* fill = Nakri::FindMethod(&Base::s_Class, "Fill", 1);
    auto* frames = Nakri::Array<StackFrame*>::New(2);
    // The array order is taken as it stands: element 0 becomes frame 0, although these two methods
    // never called each other.
    frames->GetData()[0] = StackFrame::New(fill, System::String::New("Assets/Game.cs"), 12);
    frames->GetData()[1] = StackFrame::New(outer, nullptr, 0);
    StackTrace* trace = StackTrace::New(frames);
    EXPECT_EQ(MethodNames(trace), (std::vector<std::string>{"Fill", "Outer"}));
    EXPECT_EQ(System::String::ToUtf8(trace->GetFrame(0)->GetFileName()), "Assets/Game.cs");
    EXPECT_EQ(trace->GetFrame(0)->GetFileLineNumber(), 12);
    // An unknown place has no file name at all.
    EXPECT_EQ(trace->GetFrame(1)->GetFileName(), nullptr);
    // A null array is accepted and counts as a trace without frames.
    EXPECT_EQ(StackTrace::New(nullptr)->get_FrameCount(), 0);
}

TEST(StackTrace, TheManagedConstructorIsNotAFrame)
{
    // Called as a managed constructor from outside any method, the trace is
    // empty: the constructor's own frame does not count.
    const Nakri::MethodInfo* constructor = Nakri::FindMethod(&StackTrace::s_Class, ".ctor", 2);
    ASSERT_NE(constructor, nullptr);
    // Makes the object first; the constructor is then run on it through Invoke, the way managed
    // code would reach it.
    StackTrace* trace = static_cast<StackTrace*>(StackTrace::s_Class.New());
    int32_t skip = 0;
    bool fileInfo = true;
    void* args[] = {&skip, &fileInfo};
    System::Exception* raised = nullptr;
    Nakri::Invoke(constructor, trace, args, &raised);
    ASSERT_EQ(raised, nullptr);
    EXPECT_EQ(trace->get_FrameCount(), 0);
}

TEST(StackTrace, ARaisedExceptionKeepsTheStackWhereItWasRaised)
{
    Base* target = static_cast<Base*>(Base::s_Class.New());
    int32_t skip = -1; // Outer calls Throws
    void* args[] = {&skip};
    System::Exception* raised = nullptr;
    Nakri::Invoke(Nakri::FindMethod(&Base::s_Class, "Outer", 1), target, args, &raised);
    ASSERT_NE(raised, nullptr);
    EXPECT_EQ(raised->GetClass(), &System::InvalidOperationException::s_Class);
    // Outer raised it again: the first trace stays.
    EXPECT_EQ(System::String::ToUtf8(raised->GetStackTrace()),
              "  at ReflectionTest.Base.Throws ()\n  at ReflectionTest.Base.Outer (System.Int32)");

    // With no managed method entered, the trace is null and not an empty string.
    System::Exception* outside = Nakri::RunGuarded([] { Nakri::RaiseInvalidOperationException("outside"); });
    ASSERT_NE(outside, nullptr);
    EXPECT_EQ(outside->GetStackTrace(), nullptr);
}

TEST(StackTrace, TheTextShowsNestedClassesAndByReferenceParameters)
{
    const Nakri::MethodInfo* fill = Nakri::FindMethod(&Base::s_Class, "Fill", 1);
    const Nakri::MethodInfo* moveNext =
        Nakri::FindMethod(&System::Collections::Generic::ListEnumerator<int32_t>::s_Class, "MoveNext", 0);
    ASSERT_NE(moveNext, nullptr);
    // The order of these two declarations is the order of the calls: the method entered last is
    // described first. Both objects must stay in scope until the text has been made.
    Nakri::EnteredMethod outer(fill);
    Nakri::EnteredMethod inner(moveNext);
    // A nested class is joined to its outer class by a plus sign, type arguments stand in square
    // brackets, and a by-reference parameter ends in an ampersand.
    EXPECT_EQ(Nakri::DescribeCallStack(),
              "  at System.Collections.Generic.List`1[System.Int32]+Enumerator.MoveNext ()\n"
              "  at ReflectionTest.Base.Fill (System.Int32&)");
}

TEST(StackTrace, ExceptionMembersAreReachableThroughReflection)
{
    // Throws raises InvalidOperationException("thrown"); Invoke wraps it.
    Base* target = static_cast<Base*>(Base::s_Class.New());
    System::Reflection::MethodInfo* throws =
        Base::s_Class.GetSystemType()->GetMethodByName(System::String::New("Throws"));
    ASSERT_NE(throws, nullptr);
    System::Exception* raised = Nakri::RunGuarded([&] { throws->Invoke(target, nullptr); });
    ASSERT_NE(raised, nullptr);
    ASSERT_EQ(raised->GetClass(), &System::Reflection::TargetInvocationException::s_Class);

    System::Type* exceptionType = System::Exception::s_Class.GetSystemType();
    // Reads a property through its reflected getter. Null can mean a missing property, a missing
    // getter or a null value, so a null result proves something just where the same property has
    // already been read successfully.
    auto property = [&](const char* name, System::Object* exception) -> System::Object*
    {
        System::Reflection::PropertyInfo* info = exceptionType->GetPropertyByName(System::String::New(name));
        if (info == nullptr || info->GetGetMethod() == nullptr)
            return nullptr;
        return info->GetGetMethod()->Invoke(exception, nullptr);
    };
    auto* inner = static_cast<System::Exception*>(property("InnerException", raised));
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->GetClass(), &System::InvalidOperationException::s_Class);
    // The read above returned an object, so the property exists and null here means that there is
    // no inner exception.
    EXPECT_EQ(property("InnerException", inner), nullptr);
    EXPECT_EQ(System::String::ToUtf8(static_cast<System::String*>(property("Message", inner))), "thrown");
    // Throws was invoked directly this time, so no line for Outer follows.
    EXPECT_EQ(System::String::ToUtf8(static_cast<System::String*>(property("StackTrace", inner))),
              "  at ReflectionTest.Base.Throws ()");
    // The getter returns a boxed int. The constant is above the int32 maximum, so the cast turns
    // it into the negative number with the same bits, -2146233079.
    EXPECT_EQ(Nakri::Unbox<int32_t>(property("HResult", inner)), int32_t(0x80131509u));
    EXPECT_EQ(Nakri::Unbox<int32_t>(property("HResult", System::Exception::New(&System::Exception::s_Class, "x"))),
              System::Exception::kDefaultResult);
}
