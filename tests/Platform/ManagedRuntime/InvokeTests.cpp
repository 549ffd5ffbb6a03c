#include "tests/Platform/ManagedRuntime/MetadataTestImage.h"

#include "Platform/ManagedRuntime/CallStack.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/Image.h"
#include "Platform/ManagedRuntime/MethodInfo.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
using namespace ManagedTests;

const Nakri::MethodInfo* CallsMethod(const char* name)
{
    const Nakri::MethodInfo* method = Nakri::FindMethod(&Calls::s_Class, name, -1);
    EXPECT_NE(method, nullptr) << name;
    return method;
}

System::Object* InvokeStatic(const char* name, void** args, System::Exception** exception)
{
    return Nakri::Invoke(CallsMethod(name), nullptr, args, exception);
}

std::string MessageOf(System::Exception* exception)
{
    return exception != nullptr ? System::String::ToUtf8(exception->GetMessage()) : std::string("(none)");
}
} // namespace

TEST(ManagedInvoke, ValueArgumentsFromTheirCells)
{
    System::Exception* exception = nullptr;

    int32_t a = 40, b = 2;
    void* addArgs[] = {&a, &b};
    EXPECT_EQ(Nakri::Unbox<int32_t>(InvokeStatic("Add", addArgs, &exception)), 42);

    // A bool is one byte: the cell's other bytes do not matter.
    uint64_t boolCell = 0xffffff00u;
    void* notArgs[] = {&boolCell};
    System::Object* negated = InvokeStatic("Not", notArgs, &exception);
    ASSERT_NE(negated, nullptr);
    EXPECT_EQ(negated->GetClass(), &Nakri::ValueTypeClass<bool>::s_Class);
    EXPECT_TRUE(Nakri::Unbox<bool>(negated));

    float value = 5.0f;
    void* halfArgs[] = {&value};
    EXPECT_EQ(Nakri::Unbox<float>(InvokeStatic("Half", halfArgs, &exception)), 2.5f);

    int32_t mode = 1;
    void* flipArgs[] = {&mode};
    System::Object* flipped = InvokeStatic("Flip", flipArgs, &exception);
    EXPECT_EQ(flipped->GetClass(), &Nakri::ValueTypeClass<Mode>::s_Class);
    EXPECT_EQ(Nakri::Unbox<Mode>(flipped), Mode::Closed);

    int64_t wide = int64_t(1) << 40;
    void* wideArgs[] = {&wide};
    EXPECT_EQ(Nakri::Unbox<int64_t>(InvokeStatic("Wide", wideArgs, &exception)), int64_t(1) << 41);

    char buffer[2];
    void* pointer = buffer;
    void* pointerArgs[] = {&pointer};
    EXPECT_EQ(Nakri::Unbox<System::IntPtr>(InvokeStatic("Pointer", pointerArgs, &exception)).value, buffer + 1);

    Vector3 vector{1, 2, 3};
    void* sumArgs[] = {&vector};
    EXPECT_EQ(Nakri::Unbox<float>(InvokeStatic("SumOf", sumArgs, &exception)), 6.0f);
    EXPECT_EQ(exception, nullptr);
}

TEST(ManagedInvoke, ReferencesAreTheArgumentsThemselves)
{
    System::Exception* exception = nullptr;
    System::String* text = System::String::New("hello");
    void* echoArgs[] = {text};
    EXPECT_EQ(InvokeStatic("Echo", echoArgs, &exception), text);

    System::Object* point = Point::s_Class.New();
    void* sameArgs[] = {point};
    EXPECT_EQ(InvokeStatic("Same", sameArgs, &exception), point);
    void* nullArgs[] = {nullptr};
    EXPECT_EQ(InvokeStatic("Same", nullArgs, &exception), nullptr);
    EXPECT_EQ(exception, nullptr);

    Nakri::Array<int32_t>* array = Nakri::Array<int32_t>::New(7);
    void* lengthArgs[] = {array};
    EXPECT_EQ(Nakri::Unbox<int32_t>(InvokeStatic("Length", lengthArgs, &exception)), 7);
}

TEST(ManagedInvoke, ByReferenceArgumentsAreWrittenThrough)
{
    System::Exception* exception = nullptr;
    Vector3 vector{1, 2, 3};
    float by = 2;
    void* scaleArgs[] = {&vector, &by};
    EXPECT_EQ(InvokeStatic("Scale", scaleArgs, &exception), nullptr); // void
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(vector.z, 6.0f);

    System::Object* result = nullptr;
    void* outArgs[] = {&result};
    InvokeStatic("MakePoint", outArgs, &exception);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->GetClass(), &Point::s_Class);
    EXPECT_EQ(static_cast<Point*>(result)->x, 42);

    int32_t counter = 9;
    void* incrementArgs[] = {&counter};
    InvokeStatic("Increment", incrementArgs, &exception);
    EXPECT_EQ(counter, 10);
}

TEST(ManagedInvoke, InstanceAndValueTypeReceivers)
{
    System::Exception* exception = nullptr;
    auto* dog = static_cast<Dog*>(Dog::s_Class.New());
    dog->legs = 3;
    EXPECT_EQ(Nakri::Unbox<int32_t>(Nakri::Invoke(Nakri::FindMethod(&Animal::s_Class, "Legs", 0), dog, nullptr,
                                                  &exception)),
              3);
    const Nakri::MethodInfo* speak = Nakri::GetVirtualMethod(dog, Nakri::FindMethod(&Animal::s_Class, "Speak", 0));
    EXPECT_EQ(Nakri::Unbox<int32_t>(Nakri::Invoke(speak, dog, nullptr, &exception)), 2);

    // The unboxed value's address, changed in place.
    Counter counter{5};
    int32_t by = 3;
    void* args[] = {&by};
    const Nakri::MethodInfo* bump = Nakri::FindMethod(&Nakri::ValueTypeClass<Counter>::s_Class, "Bump", 1);
    EXPECT_EQ(Nakri::Unbox<int32_t>(Nakri::Invoke(bump, &counter, args, &exception)), 8);
    EXPECT_EQ(counter.value, 8);
    EXPECT_EQ(exception, nullptr);
}

TEST(ManagedInvoke, NullAddressesRaiseNullReference)
{
    struct Case
    {
        const char* method;
        void* receiver;
        bool nullArgs;
    } cases[] = {
        {"Add", nullptr, false},  // a null value argument
        {"SumOf", nullptr, false}, // a null struct address
        {"Increment", nullptr, false},
        {"Add", nullptr, true},    // no argument array at all
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.method);
        int32_t one = 1;
        void* args[] = {nullptr, &one};
        System::Exception* exception = nullptr;
        EXPECT_EQ(InvokeStatic(c.method, c.nullArgs ? nullptr : args, &exception), nullptr);
        ASSERT_NE(exception, nullptr);
        EXPECT_EQ(exception->GetClass(), &System::NullReferenceException::s_Class);
    }
    System::Exception* exception = nullptr;
    EXPECT_EQ(Nakri::Invoke(Nakri::FindMethod(&Animal::s_Class, "Legs", 0), nullptr, nullptr, &exception), nullptr);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(exception->GetClass(), &System::NullReferenceException::s_Class);
    // A null by-reference pointer reaches the callee, which owns the test.
    EXPECT_EQ(Nakri::CallStack::GetDepth(), 0u);
}

TEST(ManagedInvoke, RaisedExceptionsComeBackWithANullResult)
{
    System::Exception* exception = nullptr;
    void* args[] = {System::String::New("boom")};
    EXPECT_EQ(InvokeStatic("Throw", args, &exception), nullptr);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(exception->GetClass(), &TestException::s_Class);
    EXPECT_EQ(MessageOf(exception), "boom");
    // Without a location the exception is dropped, the result still null.
    EXPECT_EQ(InvokeStatic("Throw", args, nullptr), nullptr);

    // A later call clears the location.
    int32_t a = 1, b = 2;
    void* addArgs[] = {&a, &b};
    InvokeStatic("Add", addArgs, &exception);
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(Nakri::CallStack::GetDepth(), 0u);
}

TEST(ManagedInvoke, NestedCallsThroughNativeCode)
{
    // managed -> native -> managed: the inner call's exception stays inside.
    System::Exception* exception = nullptr;
    void* args[] = {System::String::New("Throw")};
    System::Object* result = InvokeStatic("CallThrough", args, &exception);
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(Nakri::Unbox<int32_t>(result), 1);

    // ... or is raised again and reaches the outer caller.
    EXPECT_EQ(InvokeStatic("RaiseThrough", nullptr, &exception), nullptr);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(MessageOf(exception), "passed on");
    EXPECT_EQ(Nakri::CallStack::GetDepth(), 0u);
}

TEST(ManagedInvoke, EnteredMethodsAreOnTheThreadsStack)
{
    System::Exception* exception = nullptr;
    EXPECT_EQ(Nakri::Unbox<int32_t>(InvokeStatic("Depth", nullptr, &exception)), 1);
    EXPECT_EQ(Nakri::CallStack::GetDepth(), 0u);

    const Nakri::MethodInfo* raiseThrough = CallsMethod("RaiseThrough");
    InvokeStatic("RaiseThrough", nullptr, &exception);
    EXPECT_EQ(Nakri::CallStack::GetDepth(), 0u);
    EXPECT_TRUE(Nakri::CallStack::GetEnteredMethods().empty());

    {
        Nakri::EnteredMethod outer(raiseThrough);
        Nakri::EnteredMethod inner(CallsMethod("Depth"));
        const std::vector<const Nakri::MethodInfo*> stack = Nakri::CallStack::GetEnteredMethods();
        ASSERT_EQ(stack.size(), 2u);
        EXPECT_EQ(stack[0], raiseThrough);
        EXPECT_STREQ(stack[1]->GetName(), "Depth");
        EXPECT_EQ(Nakri::Unbox<int32_t>(InvokeStatic("Depth", nullptr, &exception)), 3);
    }
    EXPECT_EQ(Nakri::CallStack::GetDepth(), 0u);
}

TEST(ManagedInvoke, UncallableMethodsAreReported)
{
    ReportCapture reports;
    System::Exception* exception = nullptr;
    EXPECT_EQ(Nakri::Invoke(nullptr, nullptr, nullptr, &exception), nullptr);
    EXPECT_TRUE(reports.HasError("Cannot invoke a null method"));
    const Nakri::MethodInfo* open = Nakri::FindMethod(&IOpenable::s_Class, "Open", 0);
    EXPECT_EQ(Nakri::Invoke(open, Animal::s_Class.New(), nullptr, &exception), nullptr);
    EXPECT_TRUE(reports.HasError("Test.IOpenable::Open"));
    EXPECT_EQ(exception, nullptr);
}

TEST(ManagedConstructor, RunsAfterNewAndHandsBackItsException)
{
    auto* constructed = static_cast<Constructed*>(Constructed::s_Class.New());
    EXPECT_EQ(constructed->state, 1); // the field initialiser only
    EXPECT_EQ(Nakri::RunDefaultConstructor(constructed), nullptr);
    EXPECT_EQ(constructed->state, 2);

    // Inherited: the nearest parent's constructor.
    auto* derived = static_cast<DerivedConstructed*>(DerivedConstructed::s_Class.New());
    EXPECT_EQ(Nakri::RunDefaultConstructor(derived), nullptr);
    EXPECT_EQ(derived->state, 2);

    System::Exception* raised = Nakri::RunDefaultConstructor(FailingConstructed::s_Class.New());
    ASSERT_NE(raised, nullptr);
    EXPECT_EQ(MessageOf(raised), "constructor failed");

    auto* plain = static_cast<Unconstructed*>(Unconstructed::s_Class.New());
    EXPECT_EQ(Nakri::RunDefaultConstructor(plain), nullptr);
    EXPECT_EQ(plain->state, 1);
    EXPECT_EQ(Nakri::RunDefaultConstructor(nullptr), nullptr);
    EXPECT_EQ(Nakri::FindDefaultConstructor(&Unconstructed::s_Class), nullptr);
}

TEST(ManagedException, MadeByImageNamespaceAndName)
{
    Nakri::Image* corlib = Nakri::GetCorlibImage();
    System::Exception* exception = Nakri::NewExceptionByName(corlib, "System", "ArgumentException", "bad value");
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(exception->GetClass(), &System::ArgumentException::s_Class);
    EXPECT_EQ(MessageOf(exception), "bad value");

    const Nakri::Image* test = TestDllImage();
    System::Exception* own = Nakri::NewExceptionByName(test, "Test", "TestException", "own");
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->GetClass(), &TestException::s_Class);

    ReportCapture reports;
    EXPECT_EQ(Nakri::NewExceptionByName(test, "Test", "Missing", "x"), nullptr);
    EXPECT_TRUE(reports.HasError("Test.Missing"));
    EXPECT_EQ(Nakri::NewExceptionByName(test, "Test", "Animal", "x"), nullptr); // not an exception class
    EXPECT_EQ(Nakri::NewExceptionByName(nullptr, "System", "Exception", "x"), nullptr);
    EXPECT_EQ(Nakri::NewExceptionByName(corlib, nullptr, nullptr, "x"), nullptr);
}
