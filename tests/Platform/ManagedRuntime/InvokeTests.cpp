/*
 * Calls methods of the test image through Nakri::Invoke and through the typed entries, and
 * compares results, exceptions and the thread's stack of entered methods. Invoke takes a receiver,
 * an array of argument slots and a location for the exception, and hands back a boxed result or
 * null. Typed entries take the arguments as native values with the method last. The stack is
 * shared by the tests on a thread, so each one that enters methods has to leave the depth at 0 for
 * those after it.
 */
#include "tests/Platform/ManagedRuntime/MetadataTestImage.h"

#include "Platform/ManagedRuntime/CallStack.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/Image.h"
#include "Platform/ManagedRuntime/MethodInfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>
#include <vector>

namespace
{
using namespace ManagedTests;

// The count of -1 leaves the number of parameters open, so the same helper finds Add with two and
// Not with one. A misspelt name fails here with the name in the message.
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

// A missing exception gives a text of its own, so a comparison fails readably and no null pointer
// is followed.
std::string MessageOf(System::Exception* exception)
{
    return exception != nullptr ? System::String::ToUtf8(exception->GetMessage()) : std::string("(none)");
}
} // namespace

TEST(ManagedInvoke, ValueArgumentsFromTheirCells)
{
    System::Exception* exception = nullptr;

    // Each slot holds the address of a value, not the value, so the variables have to outlive the
    // call.
    int32_t a = 40, b = 2;
    void* addArgs[] = {&a, &b};
    EXPECT_EQ(Nakri::Unbox<int32_t>(InvokeStatic("Add", addArgs, &exception)), 42);

    // A bool is one byte: the cell's other bytes do not matter.
    uint64_t boolCell = 0xffffff00u;
    // On a little-endian machine the byte at the cell's address is 0, so the argument is false and
    // Not gives true. Reading the whole cell would see a nonzero value and give false.
    void* notArgs[] = {&boolCell};
    System::Object* negated = InvokeStatic("Not", notArgs, &exception);
    ASSERT_NE(negated, nullptr);
    EXPECT_EQ(negated->GetClass(), &Nakri::ValueTypeClass<bool>::s_Class);
    EXPECT_TRUE(Nakri::Unbox<bool>(negated));

    float value = 5.0f;
    void* halfArgs[] = {&value};
    EXPECT_EQ(Nakri::Unbox<float>(InvokeStatic("Half", halfArgs, &exception)), 2.5f);

    // An enum argument travels as a cell of its underlying integer, but the result is boxed as the
    // enum's own class and not as int32_t.
    int32_t mode = 1;
    void* flipArgs[] = {&mode};
    System::Object* flipped = InvokeStatic("Flip", flipArgs, &exception);
    EXPECT_EQ(flipped->GetClass(), &Nakri::ValueTypeClass<Mode>::s_Class);
    EXPECT_EQ(Nakri::Unbox<Mode>(flipped), Mode::Closed);

    // The value needs more than 32 bits: cut to an int32_t it would be 0, so the doubled result
    // proves that the full width went in and came out.
    int64_t wide = int64_t(1) << 40;
    void* wideArgs[] = {&wide};
    EXPECT_EQ(Nakri::Unbox<int64_t>(InvokeStatic("Wide", wideArgs, &exception)), int64_t(1) << 41);

    char buffer[2];
    // A native pointer counts as a value here, so the slot holds the address of the variable that
    // holds the pointer. Passing buffer itself would make the callee read the buffer's bytes as an
    // address.
    void* pointer = buffer;
    void* pointerArgs[] = {&pointer};
    EXPECT_EQ(Nakri::Unbox<System::IntPtr>(InvokeStatic("Pointer", pointerArgs, &exception)).value, buffer + 1);

    // A struct is passed by its address like any other value: 1 + 2 + 3 gives 6.
    Vector3 vector{1, 2, 3};
    void* sumArgs[] = {&vector};
    EXPECT_EQ(Nakri::Unbox<float>(InvokeStatic("SumOf", sumArgs, &exception)), 6.0f);
    EXPECT_EQ(exception, nullptr);
}

TEST(ManagedInvoke, ReferencesAreTheArgumentsThemselves)
{
    System::Exception* exception = nullptr;
    System::String* text = System::String::New("hello");
    // A reference goes into the slot as the object pointer itself, without a further address. The
    // result is compared by identity, so a copy with the same text would fail.
    void* echoArgs[] = {text};
    EXPECT_EQ(InvokeStatic("Echo", echoArgs, &exception), text);

    System::Object* point = Point::s_Class.New();
    void* sameArgs[] = {point};
    EXPECT_EQ(InvokeStatic("Same", sameArgs, &exception), point);
    // For a reference parameter a null slot is an ordinary null argument, and no exception
    // follows. The same slot for a value parameter raises NullReferenceException, as
    // NullAddressesRaiseNullReference shows.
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
    // A by-reference struct has the same slot as one passed by value, its address, but here the
    // callee's writes reach the caller's variable: z goes from 3 to 3 * 2 = 6.
    void* scaleArgs[] = {&vector, &by};
    EXPECT_EQ(InvokeStatic("Scale", scaleArgs, &exception), nullptr); // void
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(vector.z, 6.0f);

    // For a reference passed by reference the slot is the address of the variable holding it. It
    // starts as null, so a non-null value afterwards must have been written by the callee.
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
    // The method is looked up on Animal and run on a Dog, which works because a subclass instance
    // is a valid receiver for its parent's methods.
    EXPECT_EQ(Nakri::Unbox<int32_t>(Nakri::Invoke(Nakri::FindMethod(&Animal::s_Class, "Legs", 0), dog, nullptr,
                                                  &exception)),
              3);
    // Invoke runs the body of the method it is given. To reach the override, the caller first
    // resolves the method against the receiver with GetVirtualMethod.
    const Nakri::MethodInfo* speak = Nakri::GetVirtualMethod(dog, Nakri::FindMethod(&Animal::s_Class, "Speak", 0));
    EXPECT_EQ(Nakri::Unbox<int32_t>(Nakri::Invoke(speak, dog, nullptr, &exception)), 2);

    // The unboxed value's address, changed in place.
    Counter counter{5};
    int32_t by = 3;
    void* args[] = {&by};
    const Nakri::MethodInfo* bump = Nakri::FindMethod(&Nakri::ValueTypeClass<Counter>::s_Class, "Bump", 1);
    // 5 + 3 gives 8 both as the result and in the caller's variable, so the method worked on the
    // variable itself and not on a copy.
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
        // The first slot is null and the second valid, so in Add the null first argument alone
        // causes the exception. SumOf and Increment take one parameter and use just the null slot.
        void* args[] = {nullptr, &one};
        // Declared anew for each case, so an exception from the case before cannot satisfy the
        // checks.
        System::Exception* exception = nullptr;
        EXPECT_EQ(InvokeStatic(c.method, c.nullArgs ? nullptr : args, &exception), nullptr);
        ASSERT_NE(exception, nullptr);
        EXPECT_EQ(exception->GetClass(), &System::NullReferenceException::s_Class);
    }
    System::Exception* exception = nullptr;
    // An instance method without a receiver ends the same way as a missing value argument: null
    // result, NullReferenceException in the location.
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
    // The location still holds the exception from the first Throw, since the call without a
    // location could not touch it. A successful call must therefore write null, or callers that
    // reuse the variable would see an old failure.
    InvokeStatic("Add", addArgs, &exception);
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(Nakri::CallStack::GetDepth(), 0u);
}

TEST(ManagedInvoke, NestedCallsThroughNativeCode)
{
    // managed -> native -> managed: the inner call's exception stays inside.
    System::Exception* exception = nullptr;
    // The argument is the name of the method that CallThrough is to call from native code. That
    // inner call raises, yet the outer one returns normally with 1.
    void* args[] = {System::String::New("Throw")};
    System::Object* result = InvokeStatic("CallThrough", args, &exception);
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(Nakri::Unbox<int32_t>(result), 1);

    // ... or is raised again and reaches the outer caller.
    EXPECT_EQ(InvokeStatic("RaiseThrough", nullptr, &exception), nullptr);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(MessageOf(exception), "passed on");
    // Both levels, outer and inner, have been left, also on the path where the exception crossed
    // native code.
    EXPECT_EQ(Nakri::CallStack::GetDepth(), 0u);
}

TEST(ManagedInvoke, EnteredMethodsAreOnTheThreadsStack)
{
    System::Exception* exception = nullptr;
    // Depth reports the stack size as seen from inside, so a call from an empty stack counts
    // itself and gives 1. It is taken off again before Invoke returns.
    EXPECT_EQ(Nakri::Unbox<int32_t>(InvokeStatic("Depth", nullptr, &exception)), 1);
    EXPECT_EQ(Nakri::CallStack::GetDepth(), 0u);

    const Nakri::MethodInfo* raiseThrough = CallsMethod("RaiseThrough");
    InvokeStatic("RaiseThrough", nullptr, &exception);
    EXPECT_EQ(Nakri::CallStack::GetDepth(), 0u);
    // The list of methods is checked as well as the number, because the two are kept apart once
    // the stack is past its capacity.
    EXPECT_TRUE(Nakri::CallStack::GetEnteredMethods().empty());

    {
        // EnteredMethod pushes in its constructor and pops at the end of its scope, so the
        // brackets around these lines decide how long the entries last.
        Nakri::EnteredMethod outer(raiseThrough);
        Nakri::EnteredMethod inner(CallsMethod("Depth"));
        const std::vector<const Nakri::MethodInfo*> stack = Nakri::CallStack::GetEnteredMethods();
        ASSERT_EQ(stack.size(), 2u);
        // The outermost method comes first in the list and the latest last.
        EXPECT_EQ(stack[0], raiseThrough);
        EXPECT_STREQ(stack[1]->GetName(), "Depth");
        // Two entries by hand and the invoked method itself make 3.
        EXPECT_EQ(Nakri::Unbox<int32_t>(InvokeStatic("Depth", nullptr, &exception)), 3);
    }
    EXPECT_EQ(Nakri::CallStack::GetDepth(), 0u);
}

TEST(ManagedInvoke, UncallableMethodsAreReported)
{
    ReportCapture reports;
    System::Exception* exception = nullptr;
    // A call that cannot be made is an error report and a null result. The exception location
    // stays null, so a caller that looks just at the exception cannot tell this from a void call.
    EXPECT_EQ(Nakri::Invoke(nullptr, nullptr, nullptr, &exception), nullptr);
    EXPECT_TRUE(reports.HasError("Cannot invoke a null method"));
    // An interface method has no body, so it must first be resolved to an implementation. The
    // receiver is not null here, so the report is about the method alone.
    const Nakri::MethodInfo* open = Nakri::FindMethod(&IOpenable::s_Class, "Open", 0);
    EXPECT_EQ(Nakri::Invoke(open, Animal::s_Class.New(), nullptr, &exception), nullptr);
    EXPECT_TRUE(reports.HasError("Test.IOpenable::Open"));
    EXPECT_EQ(exception, nullptr);
}

TEST(ManagedConstructor, RunsAfterNewAndHandsBackItsException)
{
    auto* constructed = static_cast<Constructed*>(Constructed::s_Class.New());
    // New allocates and runs the field initialisers but not the managed constructor, which is a
    // separate step and moves state from 1 to 2.
    EXPECT_EQ(constructed->state, 1); // the field initialiser only
    EXPECT_EQ(Nakri::RunDefaultConstructor(constructed), nullptr);
    EXPECT_EQ(constructed->state, 2);

    // Inherited: the nearest parent's constructor.
    auto* derived = static_cast<DerivedConstructed*>(DerivedConstructed::s_Class.New());
    EXPECT_EQ(Nakri::RunDefaultConstructor(derived), nullptr);
    EXPECT_EQ(derived->state, 2);

    // There is no location argument here: the exception is the return value, and null means that
    // nothing was raised.
    System::Exception* raised = Nakri::RunDefaultConstructor(FailingConstructed::s_Class.New());
    ASSERT_NE(raised, nullptr);
    EXPECT_EQ(MessageOf(raised), "constructor failed");

    auto* plain = static_cast<Unconstructed*>(Unconstructed::s_Class.New());
    // Without a constructor nothing runs and state keeps its 1, but the result is null just as
    // after success. FindDefaultConstructor tells the two apart.
    EXPECT_EQ(Nakri::RunDefaultConstructor(plain), nullptr);
    EXPECT_EQ(plain->state, 1);
    EXPECT_EQ(Nakri::RunDefaultConstructor(nullptr), nullptr);
    EXPECT_EQ(Nakri::FindDefaultConstructor(&Unconstructed::s_Class), nullptr);
}

TEST(ManagedException, MadeByImageNamespaceAndName)
{
    Nakri::Image* corlib = Nakri::GetCorlibImage();
    // The three parts choose the class and the last argument becomes the message. A class found
    // this way is the same one the native type carries, so the pointers can be compared.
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
    // The class exists, but it does not derive from an exception, so finding the name is not
    // enough to get an object.
    EXPECT_EQ(Nakri::NewExceptionByName(test, "Test", "Animal", "x"), nullptr); // not an exception class
    EXPECT_EQ(Nakri::NewExceptionByName(nullptr, "System", "Exception", "x"), nullptr);
    // Null for the image or for the names gives null back, so callers have to check the result
    // before raising it.
    EXPECT_EQ(Nakri::NewExceptionByName(corlib, nullptr, nullptr, "x"), nullptr);
}

// ---------------------------------------------------------------------------
// Typed entries

namespace
{
// Builds the slot that Invoke expects: an object pointer goes in as it is, any other value by its
// address. The parameter is a reference so that the address is that of the caller's argument,
// which lives through the call, and not of a local copy.
template <class T> void* SlotOf(T& value)
{
    if constexpr (std::is_pointer_v<T>)
        return value;
    else
        return &value;
}

// The typed entry and the invoker on the same receiver and arguments give
// the same result.
template <class R, class... A>
void ExpectTypedEntryAsInvoker(const char* name, const Nakri::MethodInfo* method, void* self, A... args)
{
    // The method runs three times in here: through Invoke, the direct entry and the unframed one.
    // It therefore suits methods whose result depends on nothing that a call changes.
    SCOPED_TRACE(name);
    ASSERT_NE(method, nullptr);
    const auto direct = method->GetDirectEntry<R(A...)>();
    ASSERT_NE(direct, nullptr);
    const auto unframed = method->GetUnframedEntry<R(A...)>();
    ASSERT_NE(unframed, nullptr);
    // The closing null keeps the array from having zero length when the method takes no arguments.
    void* addresses[] = {SlotOf(args)..., nullptr};
    System::Exception* exception = nullptr;
    System::Object* boxed = Nakri::Invoke(method, self, addresses, &exception);
    ASSERT_EQ(exception, nullptr) << MessageOf(exception);
    // Both entries have the same function type and are called alike, with the receiver first and
    // the method last, so one loop covers them.
    for (const auto entry : {direct, unframed})
    {
        if constexpr (std::is_void_v<R>)
        {
            EXPECT_EQ(boxed, nullptr);
            entry(self, args..., method);
        }
        else if constexpr (std::is_pointer_v<R>)
            EXPECT_EQ(entry(self, args..., method), boxed);
        else
            EXPECT_EQ(entry(self, args..., method), Nakri::Unbox<R>(boxed));
        // The direct entry has left what it entered, and the unframed one entered nothing, so both
        // end at 0.
        EXPECT_EQ(Nakri::CallStack::GetDepth(), 0u);
    }
}
} // namespace

TEST(ManagedDirectEntry, GivesWhatTheInvokerGives)
{
    System::String* text = System::String::New("hello");
    System::Object* point = Point::s_Class.New();
    System::Object* array = Nakri::Array<int32_t>::New(7);
    // Just the result type is spelled out, and the argument types are deduced. The casts on the
    // arguments therefore decide the signature that is looked up.
    ExpectTypedEntryAsInvoker<int32_t>("Add", CallsMethod("Add"), nullptr, int32_t(40), int32_t(2));
    ExpectTypedEntryAsInvoker<int32_t>("Add negative", CallsMethod("Add"), nullptr, int32_t(-40), int32_t(-2));
    ExpectTypedEntryAsInvoker<bool>("Not true", CallsMethod("Not"), nullptr, true);
    ExpectTypedEntryAsInvoker<bool>("Not false", CallsMethod("Not"), nullptr, false);
    ExpectTypedEntryAsInvoker<float>("Half", CallsMethod("Half"), nullptr, 5.0f);
    ExpectTypedEntryAsInvoker<Mode>("Flip", CallsMethod("Flip"), nullptr, Mode::Open);
    ExpectTypedEntryAsInvoker<int64_t>("Wide", CallsMethod("Wide"), nullptr, int64_t(1) << 40);
    ExpectTypedEntryAsInvoker<float>("SumOf", CallsMethod("SumOf"), nullptr, Vector3{1, 2, 3});
    ExpectTypedEntryAsInvoker<void>("Nothing", CallsMethod("Nothing"), nullptr);
    // References of every class travel as System::Object*.
    ExpectTypedEntryAsInvoker<System::Object*>("Echo", CallsMethod("Echo"), nullptr, static_cast<System::Object*>(text));
    ExpectTypedEntryAsInvoker<System::Object*>("Echo null", CallsMethod("Echo"), nullptr,
                                               static_cast<System::Object*>(nullptr));
    ExpectTypedEntryAsInvoker<System::Object*>("Same", CallsMethod("Same"), nullptr, point);
    ExpectTypedEntryAsInvoker<int32_t>("Length", CallsMethod("Length"), nullptr, array);

    // Instance methods, const ones, and the method's own body on a subclass.
    auto* dog = static_cast<Dog*>(Dog::s_Class.New());
    dog->legs = 3;
    ExpectTypedEntryAsInvoker<int32_t>("Legs", Nakri::FindMethod(&Animal::s_Class, "Legs", 0), dog);
    // The receiver is a Dog, but the method asked for is Animal's, so its body runs without
    // dispatch to the override. The next line asks for Dog's own.
    ExpectTypedEntryAsInvoker<int32_t>("Animal.Speak", Nakri::FindMethod(&Animal::s_Class, "Speak", 0), dog);
    ExpectTypedEntryAsInvoker<int32_t>("Dog.Speak", Nakri::FindMethod(&Dog::s_Class, "Speak", 0), dog);

    // A value type's receiver is the unboxed value, changed in place.
    Counter counter{5};
    const Nakri::MethodInfo* bump = Nakri::FindMethod(&Nakri::ValueTypeClass<Counter>::s_Class, "Bump", 1);
    // Bump adds to its receiver, so the shared helper would see 8, 11 and 14 from its three calls.
    // It is called once here instead.
    const auto bumpDirectly = bump->GetDirectEntry<int32_t(int32_t)>();
    ASSERT_NE(bumpDirectly, nullptr);
    EXPECT_EQ(bumpDirectly(&counter, 3, bump), 8);
    EXPECT_EQ(counter.value, 8);
}

TEST(ManagedDirectEntry, OnlyTheExactSignatureHasOne)
{
    const Nakri::MethodInfo* add = CallsMethod("Add");
    // The signature is a template argument and cannot be read from a table at run time, so each
    // row holds the outcome of its lookup.
    const struct
    {
        const char* name;
        bool found;
        bool expected;
    } cases[] = {
        {"int(int, int)", add->GetDirectEntry<int32_t(int32_t, int32_t)>() != nullptr, true},
        {"one argument short", add->GetDirectEntry<int32_t(int32_t)>() != nullptr, false},
        {"another result", add->GetDirectEntry<int64_t(int32_t, int32_t)>() != nullptr, false},
        {"no result", add->GetDirectEntry<void(int32_t, int32_t)>() != nullptr, false},
        {"another argument", add->GetDirectEntry<int32_t(int32_t, float)>() != nullptr, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.found, c.expected) << c.name;
    // A reference keeps its own class out of the signature.
    EXPECT_EQ(CallsMethod("Echo")->GetDirectEntry<System::String*(System::String*)>(), nullptr);
    // The same method does have an entry under System::Object*, so the null above is due to the
    // parameter and result types and not to the method.
    EXPECT_NE(CallsMethod("Echo")->GetDirectEntry<System::Object*(System::Object*)>(), nullptr);
    // By-reference parameters and methods without a body have none at all.
    for (const char* byReference : {"Scale", "MakePoint", "Increment"})
        EXPECT_EQ(CallsMethod(byReference)->GetDirectSignature(), nullptr) << byReference;
    EXPECT_EQ(Nakri::FindMethod(&IOpenable::s_Class, "Open", 0)->GetDirectSignature(), nullptr);
}

TEST(ManagedDirectEntry, RaisesAndEntersLikeTheInvoker)
{
    // The callee's exception goes on to the caller, the stack left as found.
    const Nakri::MethodInfo* throwing = CallsMethod("Throw");
    // The signature lists neither the receiver nor the method, though both are passed in the call.
    const auto raise = throwing->GetDirectEntry<void(System::Object*)>();
    ASSERT_NE(raise, nullptr);
    // A typed entry has no exception location, so a raise travels on through the native caller.
    // RunGuarded catches it and returns it.
    System::Exception* raised = Nakri::RunGuarded([&] { raise(nullptr, System::String::New("boom"), throwing); });
    ASSERT_NE(raised, nullptr);
    EXPECT_EQ(raised->GetClass(), &TestException::s_Class);
    EXPECT_EQ(MessageOf(raised), "boom");
    EXPECT_EQ(Nakri::CallStack::GetDepth(), 0u);

    // A null receiver raises NullReferenceException inside the entered method.
    const Nakri::MethodInfo* legs = Nakri::FindMethod(&Animal::s_Class, "Legs", 0);
    const auto count = legs->GetDirectEntry<int32_t()>();
    ASSERT_NE(count, nullptr);
    raised = Nakri::RunGuarded([&] { count(nullptr, legs); });
    ASSERT_NE(raised, nullptr);
    EXPECT_EQ(raised->GetClass(), &System::NullReferenceException::s_Class);
    EXPECT_EQ(Nakri::CallStack::GetDepth(), 0u);

    // The callee runs with its method entered.
    const Nakri::MethodInfo* depth = CallsMethod("Depth");
    // The first argument is the receiver, null for a static method. The result is 1 as with
    // Invoke, so the entry pushes its method itself.
    EXPECT_EQ(depth->GetDirectEntry<int32_t()>()(nullptr, depth), 1);
    EXPECT_EQ(Nakri::CallStack::GetDepth(), 0u);
}

// The unframed entry leaves entering to its caller: through a run of calls
// the callee sees the frames a push and pop around each call would give,
// beneath the caller's, also past the capacity; a raise leaves the depth as
// the run found it.
TEST(ManagedDirectEntry, UnframedEntriesRunInTheCallersRun)
{
    const Nakri::MethodInfo* depth = CallsMethod("Depth");
    const auto measure = depth->GetUnframedEntry<int32_t()>();
    ASSERT_NE(measure, nullptr);
    // The same body gives 0 here and 1 through the direct entry, because nobody has entered the
    // method.
    EXPECT_EQ(measure(nullptr, depth), 0);
    const Nakri::MethodInfo* throwing = CallsMethod("Throw");
    const auto raise = throwing->GetUnframedEntry<void(System::Object*)>();
    ASSERT_NE(raise, nullptr);
    const Nakri::MethodInfo* legs = Nakri::FindMethod(&Animal::s_Class, "Legs", 0);
    const auto count = legs->GetUnframedEntry<int32_t()>();
    ASSERT_NE(count, nullptr);

    // The last two values lie on either side of the limit. With kCapacity - 1 beneath, the run's
    // method takes the last free place; with kCapacity beneath, the depth still rises by one but
    // the list of methods stays as it was.
    for (const uint32_t beneath : {0u, 3u, Nakri::CallStack::kCapacity - 1, Nakri::CallStack::kCapacity})
    {
        SCOPED_TRACE(beneath);
        for (uint32_t i = 0; i < beneath; ++i)
            Nakri::CallStack::Push(legs);
        const std::vector<const Nakri::MethodInfo*> before = Nakri::CallStack::GetEnteredMethods();
        {
            // Each Enter replaces the run's previous method, left or not.
            Nakri::EnteredMethodRun run;
            // The order covers both ways on: after throwing the run is left and entered again,
            // while after depth the next Enter replaces the method without a Leave. The last one
            // is not left, so the end of the scope has to do it.
            for (const Nakri::MethodInfo* entered : {throwing, depth, throwing, depth})
            {
                run.Enter(entered);
                std::vector<const Nakri::MethodInfo*> inside = before;
                if (inside.size() < Nakri::CallStack::kCapacity)
                    inside.push_back(entered);
                // The depth grows by one and not by one per Enter, since the run holds a single
                // frame.
                EXPECT_EQ(measure(nullptr, depth), int32_t(beneath + 1));
                EXPECT_EQ(Nakri::CallStack::GetEnteredMethods(), inside);
                if (entered == throwing)
                {
                    run.Leave();
                    EXPECT_EQ(Nakri::CallStack::GetDepth(), beneath);
                }
            }
        }
        EXPECT_EQ(Nakri::CallStack::GetDepth(), beneath);
        System::Exception* raised = Nakri::RunGuarded(
            [&]
            {
                Nakri::EnteredMethodRun run;
                run.Enter(throwing);
                // The raise skips the Leave below, so the depth checked after both guarded calls
                // shows that the frame is removed without it.
                raise(nullptr, System::String::New("boom"), throwing);
                run.Leave();
            });
        ASSERT_NE(raised, nullptr);
        EXPECT_EQ(MessageOf(raised), "boom");
        raised = Nakri::RunGuarded(
            [&]
            {
                Nakri::EnteredMethodRun run;
                run.Enter(legs);
                count(nullptr, legs);
            });
        ASSERT_NE(raised, nullptr);
        EXPECT_EQ(raised->GetClass(), &System::NullReferenceException::s_Class);
        EXPECT_EQ(Nakri::CallStack::GetDepth(), beneath);
        EXPECT_EQ(Nakri::CallStack::GetEnteredMethods(), before);
        // Takes off the methods pushed by hand, so the next round starts from an empty stack
        // again.
        for (uint32_t i = 0; i < beneath; ++i)
            Nakri::CallStack::Pop();
    }
}
