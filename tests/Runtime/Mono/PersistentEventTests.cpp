/*
 * Checks how listeners stored with an event are resolved to methods, built into callable listeners
 * and raised. NewEvent constructs an event, AddStored fills in a stored listener and runs the
 * event's load callback, and the fixture supplies a scene with Receiver scripts as targets. A test
 * then raises the event, typed or through an argument array, and compares the log in Calls() with
 * the expected lines. The log is shared by the whole process, so it is cleared before a raise that
 * is to be judged alone. Managed exceptions are caught with RunGuarded and compared as text
 * through ExceptionText.
 */
#include "Managed/CorvaEngine/CorvaEvent.h"
#include "Managed/CorvaEngine/MethodListener.h"
#include "Managed/CorvaEngine/StoredListener.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "tests/Runtime/Mono/PersistentEventTestImage.h"
#include "tests/Runtime/Mono/ScriptBehaviourTestSupport.h"

#include "Platform/ManagedRuntime/CallStack.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/ManagedException.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace EventTests
{
using namespace CorvaEngine::Events;
using Strings = std::vector<std::string>;

namespace
{
// Allocation and construction are two steps here. The constructor has to run before the event is
// used, as AddStored reaches through m_StoredListeners to its list without a null check.
template <class T> T* NewEvent()
{
    T* event = static_cast<T*>(NewScriptingObject(T::StaticClass()));
    RunScriptingObjectDefaultConstructor(event);
    return event;
}

// The defaults describe a switched-on listener that takes the event's own argument. Tests name
// just the fields they care about, and designated initializers must follow the order of
// declaration here.
struct StoredListenerSetup
{
    CorvaEngine::Object* target = nullptr;
    const char* method = "";
    ListenerMode mode = ListenerMode::FromEvent;
    int32_t state = kCallStateNew;
    int32_t intArgument = 0;
    float floatArgument = 0.0f;
    // Null stores a null reference, which differs from storing an empty string; objectTypeName
    // below works the same way.
    const char* stringArgument = nullptr;
    bool boolArgument = false;
    CorvaEngine::Object* objectArgument = nullptr;
    const char* objectTypeName = nullptr;
};

// Every argument slot is filled whatever the mode is, so the mode alone decides which one reaches
// the method: with IntArgument and intArgument 7 the method gets 7. Repeated calls on one event
// append, and the order of the calls here is the order in which the listeners run.
StoredListener* AddStored(CorvaEventBase& event, const StoredListenerSetup& setup)
{
    StoredListener* stored = StoredListener::New();
    stored->m_Target = setup.target;
    stored->m_MethodName = System::String::New(setup.method);
    stored->m_Mode = setup.mode;
    stored->m_ActiveState = setup.state;
    ListenerArgument* arguments = stored->m_Arguments;
    arguments->m_IntArgument = setup.intArgument;
    arguments->m_FloatArgument = setup.floatArgument;
    arguments->m_StringArgument = setup.stringArgument != nullptr ? System::String::New(setup.stringArgument) : nullptr;
    arguments->m_BoolArgument = setup.boolArgument;
    arguments->m_ObjectArgument = setup.objectArgument;
    arguments->m_ObjectArgumentTypeName =
        setup.objectTypeName != nullptr ? System::String::New(setup.objectTypeName) : nullptr;
    // The entry has to be in the list before the load callback runs, as the event's listeners are
    // built from what the list holds.
    event.m_StoredListeners->m_Calls->Add(stored);
    // What a load does once the stored listeners are read.
    event.OnAfterDeserialize();
    return stored;
}

// Gives one comparable string for success and failure alike: none without an exception, otherwise
// the class name, followed by the parameter name if an argument exception carries one. An
// ArgumentNullException for target becomes "ArgumentNullException target".
std::string ExceptionText(System::Exception* raised)
{
    if (raised == nullptr)
        return "none";
    std::string text = raised->GetClass()->GetName();
    if (const auto* argument = Nakri::TryCast<System::ArgumentException>(raised))
        if (argument->GetParamName() != nullptr)
            text += " " + argument->GetParamName()->ToUtf8();
    return text;
}

// A missing exception gives empty text, so a search in the message fails its expectation instead
// of reading through null.
std::string Message(System::Exception* raised)
{
    return raised != nullptr ? System::String::ToUtf8(raised->GetMessage()) : "";
}

// Loads the engine image along with the test image, since the test classes derive from engine
// classes. The log is cleared on both ends because it outlives the fixture, and lines left by one
// test would otherwise show up in the next.
class PersistentEventTest : public ScriptBehaviourTests::ScriptSceneTest
{
protected:
    PersistentEventTest() : ScriptSceneTest(std::vector<std::string>{kCorvaEngineImageName, kEventImageName})
    {
        Calls().clear();
    }
    ~PersistentEventTest() override { Calls().clear(); }

    // The tag is what tells receivers apart in the log, as the number after the @. The owner is
    // handed out for tests that destroy the game object or need its transform.
    Receiver* NewReceiver(int32_t tag, GameObject** owner = nullptr)
    {
        GameObject* gameObject = NewGameObject("Receiver");
        Receiver* receiver = static_cast<Receiver*>(AddScript(*gameObject, Receiver::StaticClass())->GetInstance());
        receiver->tag = tag;
        if (owner != nullptr)
            *owner = gameObject;
        return receiver;
    }
};
} // namespace

// Each mode finds its method with its own parameter list and calls it with
// the event's argument (mode 0) or the one stored with it (the others); an
// unknown mode and call state 0 build nothing. Raised typed and through the
// argument array, the calls are the same.
TEST_F(PersistentEventTest, EveryModeCallsItsMethodWithItsArgument)
{
    Receiver* receiver = NewReceiver(1);
    struct Case
    {
        const char* name;
        StoredListenerSetup setup;
        Strings expected;
    };
    // Both raises pass 5, so a 5 in the log came from the event and any other value from the
    // stored argument. An empty expected list means that the raise succeeds silently: a listener
    // that cannot be built is left out and raises nothing.
    const Case cases[] = {
        {"from event", {.target = receiver, .method = "OnInt", .mode = ListenerMode::FromEvent}, {"OnInt 5 @1"}},
        {"no argument", {.target = receiver, .method = "OnPlain", .mode = ListenerMode::NoArgument}, {"OnPlain @1"}},
        {"object",
         {.target = receiver, .method = "OnObject", .mode = ListenerMode::ObjectArgument, .objectArgument = receiver},
         {"OnObject receiver1 @1"}},
        // The stored integer, not the raised one.
        {"int",
         {.target = receiver, .method = "OnInt", .mode = ListenerMode::IntArgument, .intArgument = 7},
         {"OnInt 7 @1"}},
        {"float",
         {.target = receiver, .method = "OnFloat", .mode = ListenerMode::FloatArgument, .floatArgument = 2.5f},
         {"OnFloat 2.500000 @1"}},
        {"string",
         {.target = receiver, .method = "OnText", .mode = ListenerMode::StringArgument, .stringArgument = "hi"},
         {"OnText 'hi' @1"}},
        {"bool",
         {.target = receiver, .method = "OnFlag", .mode = ListenerMode::BoolArgument, .boolArgument = true},
         {"OnFlag true @1"}},
        {"unknown mode", {.target = receiver, .method = "OnPlain", .mode = ListenerMode(7)}, {}},
        {"negative mode", {.target = receiver, .method = "OnPlain", .mode = ListenerMode(-1)}, {}},
        {"switched off",
         {.target = receiver, .method = "OnPlain", .mode = ListenerMode::NoArgument, .state = kCallStateOff},
         {}},
        {"any other state is on",
         {.target = receiver, .method = "OnPlain", .mode = ListenerMode::NoArgument, .state = 1},
         {"OnPlain @1"}},
        {"missing method", {.target = receiver, .method = "Absent", .mode = ListenerMode::NoArgument}, {}},
        {"no target", {.target = nullptr, .method = "OnPlain", .mode = ListenerMode::NoArgument}, {}},
        {"no method name", {.target = receiver, .method = "", .mode = ListenerMode::NoArgument}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh event for each case keeps the listeners of earlier cases out of the comparison.
        IntEvent* typed = NewEvent<IntEvent>();
        AddStored(*typed, c.setup);
        Calls().clear();
        typed->Invoke(5);
        EXPECT_EQ(Calls(), c.expected);

        // A second event makes the raise by array build its own listener instead of reusing the
        // one the typed raise has already built.
        IntEvent* byArray = NewEvent<IntEvent>();
        AddStored(*byArray, c.setup);
        Calls().clear();
        Nakri::Array<System::Object*>* arguments = Nakri::Array<System::Object*>::New(1);
        // The array holds object references, so the integer has to be boxed to travel in it.
        arguments->GetData()[0] = Nakri::Box<int32_t>::New(5);
        // The qualified name picks the raise that takes an argument array rather than the typed
        // one used above.
        byArray->CorvaEventBase::Invoke(arguments);
        EXPECT_EQ(Calls(), c.expected);
    }
}

// The method search: parameters must agree with the requested types on being
// primitive; non-public methods of base classes are found; a reference-typed
// event's own argument goes typed to its listeners of that type, stored
// strings to theirs.
TEST_F(PersistentEventTest, MethodSearchWalksBaseClassesAndKeepsPrimitivesApart)
{
    Receiver* receiver = NewReceiver(2);
    struct Case
    {
        const char* name;
        StoredListenerSetup setup;
        Strings expected;
    };
    // A string fits an object parameter because both are references, while an integer does not. In
    // the last case OnObject is found because its parameter accepts a Transform, but the stored
    // object is a Receiver and no Transform, so the method is called with null.
    const Case cases[] = {
        // An int asked for, only an object parameter there: no listener.
        {"primitive against object",
         {.target = receiver, .method = "TakesObject", .mode = ListenerMode::IntArgument, .intArgument = 3},
         {}},
        {"string into object parameter",
         {.target = receiver, .method = "TakesObject", .mode = ListenerMode::StringArgument, .stringArgument = "s"},
         {"TakesObject 's' @2"}},
        {"base-class private method",
         {.target = receiver, .method = "Hidden", .mode = ListenerMode::NoArgument},
         {"Hidden @2"}},
        // Mode 2 without a type name looks for a CorvaEngine.Object parameter.
        {"object argument without type name",
         {.target = receiver, .method = "OnObject", .mode = ListenerMode::ObjectArgument, .objectArgument = receiver},
         {"OnObject receiver2 @2"}},
        {"object argument of a type the parameter takes",
         {.target = receiver,
          .method = "OnObject",
          .mode = ListenerMode::ObjectArgument,
          .objectArgument = receiver,
          .objectTypeName = "CorvaEngine.Transform"},
         {"OnObject null @2"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CorvaEvent<>* event = NewEvent<CorvaEvent<>>();
        AddStored(*event, c.setup);
        Calls().clear();
        // The event has no arguments, so there is no array to pass; what the methods receive comes
        // from the stored listener.
        event->Invoke(nullptr);
        EXPECT_EQ(Calls(), c.expected);
    }

    // Three listeners on one method search and one event: the first gets the raised string, the
    // second its stored string, the third nothing. A mix-up of the two strings would show in the
    // log.
    TextEvent* text = NewEvent<TextEvent>();
    AddStored(*text, {.target = receiver, .method = "OnText", .mode = ListenerMode::FromEvent});
    AddStored(
        *text,
        {.target = receiver, .method = "OnText", .mode = ListenerMode::StringArgument, .stringArgument = "stored"});
    AddStored(*text, {.target = receiver, .method = "OnPlain", .mode = ListenerMode::NoArgument});
    Calls().clear();
    text->Invoke(System::String::New("raised"));
    EXPECT_EQ(Calls(), (Strings{"OnText 'raised' @2", "OnText 'stored' @2", "OnPlain @2"}));
}

// Stored type names: without an assembly tried in the engine's first, then
// as stored; what names nothing, or nothing at all, is CorvaEngine.Object.
// Stored names lose their version, culture and key, as a load or save trims
// them.
TEST_F(PersistentEventTest, StoredTypeNamesResolveWithFallbacksAndAreTrimmed)
{
    struct Case
    {
        const char* stored;
        const Nakri::ClassInfo* expected;
    };
    // EventTests.Receiver without an assembly is not in the engine's, so the second attempt finds
    // it. With CorvaEngine named as its assembly the search stays there, finds nothing and falls
    // back to CorvaEngine.Object.
    const Case cases[] = {
        {"", CorvaEngine::Object::StaticClass()},
        {"CorvaEngine.Transform", CorvaEngine::Transform::StaticClass()},
        {"CorvaEngine.Transform, CorvaEngine", CorvaEngine::Transform::StaticClass()},
        {"EventTests.Receiver", Receiver::StaticClass()},
        {"EventTests.Receiver, PersistentEvents", Receiver::StaticClass()},
        {"EventTests.Receiver, CorvaEngine", CorvaEngine::Object::StaticClass()},
        {"No.Such.Type", CorvaEngine::Object::StaticClass()},
        {"not a type name!", CorvaEngine::Object::StaticClass()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(FindStoredArgumentType(System::String::New(c.stored)), c.expected);
    }
    // Checked apart from the table because its entries are all turned into strings, which cannot
    // express a null name.
    EXPECT_EQ(FindStoredArgumentType(nullptr), CorvaEngine::Object::StaticClass());

    // The name is cut at whichever part comes first, in any order: with PublicKeyToken=abc before
    // Version=1 both go. The part is recognised with the comma and the space before it, so
    // "A.B,Version=1" stays whole.
    const std::pair<const char*, const char*> trims[] = {
        {"A.B, Asm, Version=1.2.3.4, Culture=neutral, PublicKeyToken=null", "A.B, Asm"},
        {"A.B, Asm, PublicKeyToken=abc, Version=1", "A.B, Asm"},
        {"A.B, Asm, Culture=neutral", "A.B, Asm"},
        {"A.B, Asm", "A.B, Asm"},
        {"A.B,Version=1", "A.B,Version=1"},
        {"", ""},
    };
    for (const auto& [stored, trimmed] : trims)
    {
        SCOPED_TRACE(stored);
        ListenerArgument* argument =
            static_cast<ListenerArgument*>(NewScriptingObject(ListenerArgument::StaticClass()));
        argument->m_ObjectArgumentTypeName = System::String::New(stored);
        argument->OnAfterDeserialize();
        EXPECT_EQ(System::String::ToUtf8(argument->m_ObjectArgumentTypeName), trimmed);
        // Put back to the untrimmed text, as the load callback has just shortened it and the check
        // of the save callback would pass without any trimming.
        argument->m_ObjectArgumentTypeName = System::String::New(stored);
        argument->OnBeforeSerialize();
        EXPECT_EQ(System::String::ToUtf8(argument->m_ObjectArgumentTypeName), trimmed);
    }

    // A new event already carries the full name of its own class, and this one is not trimmed like
    // the names stored for arguments.
    IntEvent* event = NewEvent<IntEvent>();
    EXPECT_EQ(System::String::ToUtf8(event->m_TypeName),
              "EventTests.IntEvent, PersistentEvents, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null");
    EXPECT_EQ(System::String::ToUtf8(event->ToString()), "EventTests.IntEvent EventTests.IntEvent");
    // With the name gone, as in data that never held one, the load callback has to fill it in
    // again.
    event->m_TypeName = nullptr;
    event->OnAfterDeserialize();
    EXPECT_EQ(System::String::ToUtf8(event->m_TypeName),
              "EventTests.IntEvent, PersistentEvents, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null");
}

// An object argument of another type than the stored one goes as null and
// the listener is still called; a destroyed one goes as it is.
TEST_F(PersistentEventTest, AnObjectArgumentOfTheWrongTypeIsPassedAsNull)
{
    GameObject* owner = nullptr;
    Receiver* receiver = NewReceiver(3, &owner);
    // The wrapper is the managed object for the native transform. It is described by its class
    // name, so it appears as Transform in the log.
    CorvaEngine::Object* transform =
        static_cast<CorvaEngine::Object*>(GetOrCreateScriptingWrapper(owner->GetTransformPtr()));
    GameObject* doomedOwner = nullptr;
    Receiver* doomed = NewReceiver(4, &doomedOwner);
    // Destroying the game object takes its script along. The managed Receiver can still be read
    // afterwards, which is why the log can show its tag as receiver4.
    DestroyObjectChecked(doomedOwner);
    // The case with the destroyed argument would prove nothing with a live object, so the test
    // stops here if the script survived.
    ASSERT_FALSE(CorvaEngine::Object::IsAlive(doomed));

    struct Case
    {
        const char* name;
        CorvaEngine::Object* argument;
        const char* typeName;
        const char* method;
        Strings expected;
    };
    // The target is the live receiver with tag 3 throughout; only the argument changes. The check
    // looks at the type and not at whether the object is alive, so the destroyed Receiver passes
    // as a Receiver. With System.Int32 the stored object is no integer, so OnInt gets 0.
    const Case cases[] = {
        {"fitting", transform, "CorvaEngine.Transform", "OnTransform", {"OnTransform Transform @3"}},
        {"wrong type", receiver, "CorvaEngine.Transform", "OnTransform", {"OnTransform null @3"}},
        {"destroyed goes unchanged",
         doomed,
         "EventTests.Receiver, PersistentEvents",
         "OnObject",
         {"OnObject receiver4 @3"}},
        {"null", nullptr, "CorvaEngine.Transform", "OnTransform", {"OnTransform null @3"}},
        // A stored type name naming a value type: its default value where
        // that type has a stored-argument call, else no listener.
        {"int type", receiver, "System.Int32", "OnInt", {"OnInt 0 @3"}},
        {"value type without a call", receiver, "CorvaEngine.Vector3", "OnObject", {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CorvaEvent<>* event = NewEvent<CorvaEvent<>>();
        AddStored(*event, {.target = receiver,
                           .method = c.method,
                           .mode = ListenerMode::ObjectArgument,
                           .objectArgument = c.argument,
                           .objectTypeName = c.typeName});
        Calls().clear();
        event->Invoke(nullptr);
        EXPECT_EQ(Calls(), c.expected);
    }
}

// Listeners run in stored order, each once per raise, typed or not; a target
// destroyed between raises is skipped without error; a second load rebuilds
// rather than adds.
TEST_F(PersistentEventTest, RaiseOrderDestroyedTargetsAndReloads)
{
    GameObject* firstOwner = nullptr;
    Receiver* first = NewReceiver(5, &firstOwner);
    Receiver* second = NewReceiver(6);
    IntEvent* event = NewEvent<IntEvent>();
    // The first receiver is stored on both sides of the second, so a raise that grouped its calls
    // by target would give another order.
    AddStored(*event, {.target = first, .method = "OnPlain", .mode = ListenerMode::NoArgument});
    AddStored(*event, {.target = second, .method = "OnInt", .mode = ListenerMode::FromEvent});
    AddStored(*event, {.target = first, .method = "OnInt", .mode = ListenerMode::IntArgument, .intArgument = 9});

    event->Invoke(1);
    EXPECT_EQ(Calls(), (Strings{"OnPlain @5", "OnInt 1 @6", "OnInt 9 @5"}));

    // If a load added listeners instead of rebuilding them, each raise would log more than three
    // lines and the count below would exceed 3.
    for (int load = 0; load < 2; ++load)
        event->OnAfterDeserialize();
    Calls().clear();
    event->Invoke(2);
    event->Invoke(3);
    EXPECT_EQ(Calls(), (Strings{"OnPlain @5", "OnInt 2 @6", "OnInt 9 @5", "OnPlain @5", "OnInt 3 @6", "OnInt 9 @5"}));
    EXPECT_EQ(event->BuildRaiseList()->Count(), 3);
    // Two requests in a row return the same list object, so it is kept between raises and not made
    // anew for each.
    EXPECT_EQ(event->BuildRaiseList(), event->BuildRaiseList());

    // Callbacks combined into a listener run in the order they were added.
    System::Reflection::MethodInfo* onPlain =
        System::Reflection::MethodInfo::Of(Nakri::FindMethod(Receiver::StaticClass(), "OnPlain", 0));
    // A listener made outside an event, to look at its callback alone. It starts with one
    // callback, on the first receiver.
    MethodListener<>* both = MethodListener<>::New(MethodListener<>::StaticClass(), first, onPlain);
    ListenerCallback* added = ListenerCallback::Bind(second, onPlain->GetMethodRecord());
    both->add_Callback(added);
    Calls().clear();
    both->Invoke(nullptr);
    EXPECT_EQ(Calls(), (Strings{"OnPlain @5", "OnPlain @6"}));
    // Takes away the callback added above and leaves the one the listener was made with.
    both->remove_Callback(added);
    Calls().clear();
    both->Invoke(nullptr);
    EXPECT_EQ(Calls(), (Strings{"OnPlain @5"}));

    // Wraps the object in a throwaway callback, as the question is put to a callback and answered
    // from its target. The function is never run, and the plus sign turns the lambda into a plain
    // function pointer.
    auto alive = [](System::Object* target)
    {
        return ListenerBase::IsTargetAlive(ListenerCallback::New(
            target, +[](System::Object*) {}));
    };
    // Only an engine object can count as dead: a null target and a managed object such as an event
    // both pass.
    EXPECT_TRUE(alive(nullptr));
    EXPECT_TRUE(alive(event));
    EXPECT_TRUE(alive(first));

    // The listeners were built while the target was alive, so this raise has to notice the
    // destruction itself. Both entries of the first receiver are skipped and the one between them
    // still runs.
    DestroyObjectChecked(firstOwner);
    EXPECT_FALSE(alive(first));
    Calls().clear();
    event->Invoke(4);
    EXPECT_EQ(Calls(), (Strings{"OnInt 4 @6"}));
    // Built again after a load, the dead target has no listener at all.
    event->OnAfterDeserialize();
    // Two of the three stored entries point at the destroyed receiver, so one listener is left.
    EXPECT_EQ(event->BuildRaiseList()->Count(), 1);
}

// Listener constructors refuse a missing target or method, the target
// first; the argument array must fit the listener; what a listener raises
// leaves the raise, and later listeners are not called.
TEST_F(PersistentEventTest, ConstructorAndArgumentExceptions)
{
    Receiver* receiver = NewReceiver(7);
    System::Reflection::MethodInfo* onInt =
        System::Reflection::MethodInfo::Of(Nakri::FindMethod(Receiver::StaticClass(), "OnInt", 1));
    System::Reflection::MethodInfo* onPair =
        System::Reflection::MethodInfo::Of(Nakri::FindMethod(Receiver::StaticClass(), "OnPair", 2));
    ASSERT_NE(onInt, nullptr);
    ASSERT_NE(onPair, nullptr);
    // Hands back what the constructor raised, or null if it succeeded, so one line can check
    // either outcome.
    auto construct = [](System::Object* target, System::Reflection::MethodInfo* method)
    {
        return Nakri::RunGuarded(
            [&] { MethodListener<int32_t>::New(MethodListener<int32_t>::StaticClass(), target, method); });
    };
    EXPECT_EQ(ExceptionText(construct(nullptr, onInt)), "ArgumentNullException target");
    // With both missing, the exception names the target, which fixes the order of the two checks.
    EXPECT_EQ(ExceptionText(construct(nullptr, nullptr)), "ArgumentNullException target");
    EXPECT_EQ(ExceptionText(construct(receiver, nullptr)), "ArgumentNullException method");
    EXPECT_EQ(ExceptionText(construct(receiver, onInt)), "none");
    // A listener with a stored argument makes the same check of its target as one that takes the
    // event's argument.
    EXPECT_EQ(ExceptionText(Nakri::RunGuarded([&] { StoredArgumentCall<int32_t>::New(nullptr, onInt, 1); })),
              "ArgumentNullException target");

    auto* intListener = MethodListener<int32_t>::New(MethodListener<int32_t>::StaticClass(), receiver, onInt);
    // The event makes the listener from its own argument types, here two strings, so the test need
    // not name the listener's class.
    ListenerBase* pairListener = NewEvent<PairEvent>()->CreateMethodListener(receiver, onPair);
    // Builds an argument array of exactly the given length, which the cases with too few and too
    // many arguments depend on. Elements may be null.
    auto array = [](std::initializer_list<System::Object*> elements)
    {
        auto* made = Nakri::Array<System::Object*>::New(int32_t(elements.size()));
        int32_t i = 0;
        for (System::Object* element : elements)
            made->GetData()[i++] = element;
        return made;
    };
    struct Case
    {
        const char* name;
        ListenerBase* listener;
        Nakri::Array<System::Object*>* arguments;
        const char* raised;
        Strings calls;
    };
    // Null is a valid string, so the pair listener passes it on, but it cannot become an integer
    // and raises NullReferenceException instead. Where an exception is expected the call list is
    // empty, as the arguments are checked before the method is entered.
    const Case cases[] = {
        {"fits", intListener, array({Nakri::Box<int32_t>::New(4)}), "none", {"OnInt 4 @7"}},
        {"too few", intListener, array({}), "ArgumentException", {}},
        {"too many", intListener, array({Nakri::Box<int32_t>::New(4), nullptr}), "ArgumentException", {}},
        {"no array", intListener, nullptr, "ArgumentException", {}},
        {"wrong type", intListener, array({System::String::New("x")}), "ArgumentException", {}},
        {"null value", intListener, array({nullptr}), "NullReferenceException", {}},
        {"pair", pairListener, array({System::String::New("a"), nullptr}), "none", {"OnPair 'a' null @7"}},
        {"pair wrong type",
         pairListener,
         array({System::String::New("a"), Nakri::Box<int32_t>::New(1)}),
         "ArgumentException",
         {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Calls().clear();
        System::Exception* raised = Nakri::RunGuarded([&] { c.listener->Invoke(c.arguments); });
        EXPECT_EQ(ExceptionText(raised), c.raised);
        EXPECT_EQ(Calls(), c.calls);
    }
    // The message has to name both the type that was passed and the type that was wanted.
    // Searching for the names leaves the rest of the wording free.
    System::Exception* wrongType = Nakri::RunGuarded([&] { intListener->Invoke(array({System::String::New("x")})); });
    EXPECT_NE(Message(wrongType).find("System.String"), std::string::npos) << Message(wrongType);
    EXPECT_NE(Message(wrongType).find("System.Int32"), std::string::npos) << Message(wrongType);

    // The raising listener stands between two good ones, so the log shows both that the earlier
    // one ran and that the later one did not.
    IntEvent* event = NewEvent<IntEvent>();
    AddStored(*event, {.target = receiver, .method = "OnPlain", .mode = ListenerMode::NoArgument});
    AddStored(*event, {.target = receiver, .method = "Throws", .mode = ListenerMode::NoArgument});
    AddStored(*event, {.target = receiver, .method = "OnInt", .mode = ListenerMode::FromEvent});
    Calls().clear();
    EXPECT_EQ(ExceptionText(Nakri::RunGuarded([&] { event->Invoke(1); })), "InvalidOperationException");
    EXPECT_EQ(Calls(), (Strings{"OnPlain @7", "Throws @7"}));
}
// A listener's callback is made only over a method of its target's class
// that takes exactly its arguments; the search finds methods that merely
// widen them, whose listeners are then refused when built, as the call could
// not pass them.
TEST_F(PersistentEventTest, AMethodTheListenerCannotCallIsRefusedWhenItIsBuilt)
{
    Receiver* receiver = NewReceiver(7);
    // The count is the number of parameters the method takes, which is part of the lookup along
    // with its name.
    auto method = [](const char* name, int32_t count)
    { return System::Reflection::MethodInfo::Of(Nakri::FindMethod(Receiver::StaticClass(), name, count)); };
    // In each entry an int or float is asked for and the method takes a long or double. The last
    // entry takes its type from the event itself, which is an event of int.
    const struct
    {
        const char* name;
        ListenerMode mode;
    } stored[] = {
        {"OnLong", ListenerMode::IntArgument},
        {"OnDouble", ListenerMode::IntArgument},
        {"OnDouble", ListenerMode::FloatArgument},
        {"OnLong", ListenerMode::FromEvent},
    };
    for (const auto& each : stored)
    {
        SCOPED_TRACE(each.name);
        IntEvent* event = NewEvent<IntEvent>();
        // A valid listener placed first. It must not run either, because the refusal comes while
        // the list is being built and so before anything is called.
        AddStored(*event, {.target = receiver, .method = "OnPlain", .mode = ListenerMode::NoArgument});
        AddStored(*event, {.target = receiver, .method = each.name, .mode = each.mode, .intArgument = 9});
        // Shows that the search does find the method. If it did not, the listener would be left
        // out silently and no exception would follow.
        ASSERT_NE(event->FindMethod(System::String::New(each.name), receiver, each.mode, nullptr), nullptr);
        Calls().clear();
        EXPECT_EQ(ExceptionText(Nakri::RunGuarded([&] { event->Invoke(1); })), "ArgumentException");
        EXPECT_TRUE(Calls().empty());
    }

    // Looks up the listener classes for reference arguments at run time, which
    // ReferenceMethodListener::New below takes as its class.
    const Nakri::ClassInfo* textListener = MethodListenerClassFor(System::String::StaticClass());
    const Nakri::ClassInfo* transformListener = MethodListenerClassFor(CorvaEngine::Transform::StaticClass());
    ASSERT_NE(textListener, nullptr);
    ASSERT_NE(transformListener, nullptr);
    // Each construction is kept in a function so that it runs later, inside RunGuarded. A
    // reference may go to a parameter of a base type, so a Transform listener over OnObject is
    // accepted. An int is refused for a long, for an object, for two strings and for no parameter
    // alike.
    const struct
    {
        const char* what;
        std::function<void()> construct;
        const char* raised;
    } made[] = {
        {"int over long",
         [&] { MethodListener<int32_t>::New(MethodListener<int32_t>::StaticClass(), receiver, method("OnLong", 1)); },
         "ArgumentException"},
        {"none over int", [&] { MethodListener<>::New(MethodListener<>::StaticClass(), receiver, method("OnInt", 1)); },
         "ArgumentException"},
        {"int over two",
         [&] { MethodListener<int32_t>::New(MethodListener<int32_t>::StaticClass(), receiver, method("OnPair", 2)); },
         "ArgumentException"},
        {"int over object",
         [&]
         { MethodListener<int32_t>::New(MethodListener<int32_t>::StaticClass(), receiver, method("TakesObject", 1)); },
         "ArgumentException"},
        {"string over transform",
         [&] { ReferenceMethodListener::New(textListener, receiver, method("OnTransform", 1)); }, "ArgumentException"},
        {"transform over object",
         [&] { ReferenceMethodListener::New(transformListener, receiver, method("OnObject", 1)); }, "none"},
        {"stored float over double", [&] { StoredArgumentCall<float>::New(receiver, method("OnDouble", 1), 1.0f); },
         "ArgumentException"},
        {"target of another class",
         [&] {
             // The method fits the listener exactly here; the refusal comes from the target, an
             // IntEvent, which is not of the class that declares OnInt.
             MethodListener<int32_t>::New(MethodListener<int32_t>::StaticClass(), NewEvent<IntEvent>(),
                                          method("OnInt", 1));
         },
         "ArgumentException"},
        {"target of a derived class",
         [&]
         {
             // The method is taken from the base class and the target is a Receiver, which
             // inherits it, so the listener is accepted even though the method is private.
             MethodListener<>::New(
                 MethodListener<>::StaticClass(), receiver,
                 System::Reflection::MethodInfo::Of(Nakri::FindMethod(ReceiverBase::StaticClass(), "Hidden", 0)));
         },
         "none"},
    };
    for (const auto& each : made)
        EXPECT_EQ(ExceptionText(Nakri::RunGuarded(each.construct)), each.raised) << each.what;
}

// A listener calls the same methods in the same order whatever its callback
// holds: the callback it was made with, callbacks combined into it (bound or
// static), the first one again after removals. A callback removed down to
// nothing raises NullReferenceException on every form of raise.
TEST_F(PersistentEventTest, ListenerCallsFollowTheirCallbackThroughChanges)
{
    Receiver* first = NewReceiver(1);
    Receiver* second = NewReceiver(2);
    System::Reflection::MethodInfo* onInt =
        System::Reflection::MethodInfo::Of(Nakri::FindMethod(Receiver::StaticClass(), "OnInt", 1));
    ASSERT_NE(onInt, nullptr);
    using IntCallback = MethodListener<int32_t>::Callback;
    auto* listener = MethodListener<int32_t>::New(MethodListener<int32_t>::StaticClass(), first, onInt);
    // Keeps 8 as its argument and passes that on, whatever value it is raised with.
    auto* stored = StoredArgumentCall<int32_t>::New(first, onInt, 8);
    // The two kinds of callback that can be combined: this one is bound to a method of the second
    // receiver, the next one is a plain function that ignores its target and logs without a tag.
    IntCallback* bound = IntCallback::Bind(second, onInt->GetMethodRecord());
    IntCallback* function = IntCallback::New(
        first, +[](System::Object*, int32_t value) { Calls().push_back("function " + std::to_string(value)); });
    // Kept to check later that removals lead back to this very object.
    IntCallback* original = listener->m_Callback;
    // Raises typed with 3, by array with 4, and the stored listener with 3, which logs 8. The
    // different numbers tell the three raises apart in one log. The log is returned by value, so
    // clearing it later does not change the result.
    auto raiseAll = [&]
    {
        Calls().clear();
        listener->InvokeTyped(3);
        Nakri::Array<System::Object*>* arguments = Nakri::Array<System::Object*>::New(1);
        arguments->GetData()[0] = Nakri::Box<int32_t>::New(4);
        listener->Invoke(arguments);
        stored->InvokeTyped(3);
        return Calls();
    };
    EXPECT_EQ(raiseAll(), (Strings{"OnInt 3 @1", "OnInt 4 @1", "OnInt 8 @1"}));

    listener->add_Callback(bound);
    listener->add_Callback(function);
    stored->add_Callback(bound);
    // Within each raise the callbacks run in the order they were added, after the original one.
    // The stored listener passes its 8 to the added callback too.
    EXPECT_EQ(raiseAll(), (Strings{"OnInt 3 @1", "OnInt 3 @2", "function 3", "OnInt 4 @1", "OnInt 4 @2", "function 4",
                                   "OnInt 8 @1", "OnInt 8 @2"}));

    listener->remove_Callback(bound);
    listener->remove_Callback(function);
    stored->remove_Callback(bound);
    // Compares the pointers: once the others are removed, the listener holds the original callback
    // itself and not a copy of it.
    EXPECT_EQ(listener->m_Callback, original);
    EXPECT_EQ(raiseAll(), (Strings{"OnInt 3 @1", "OnInt 4 @1", "OnInt 8 @1"}));

    // Only the other callbacks left: the first target is no longer called.
    listener->add_Callback(bound);
    // The added callback goes in before the original is taken out, so the listener never stands
    // empty in between.
    listener->remove_Callback(original);
    Calls().clear();
    listener->InvokeTyped(5);
    EXPECT_EQ(Calls(), (Strings{"OnInt 5 @2"}));

    listener->remove_Callback(bound);
    stored->remove_Callback(stored->m_Callback);
    // Removing the last callback leaves null and not an empty list, and that null is what the
    // raises below run into.
    ASSERT_EQ(listener->m_Callback, nullptr);
    auto* plain = MethodListener<>::New(
        MethodListener<>::StaticClass(), first,
        System::Reflection::MethodInfo::Of(Nakri::FindMethod(Receiver::StaticClass(), "OnPlain", 0)));
    plain->remove_Callback(plain->m_Callback);
    // Holds a fitting boxed integer, so a wrong argument cannot be the reason for the exceptions
    // below.
    Nakri::Array<System::Object*>* one = Nakri::Array<System::Object*>::New(1);
    one->GetData()[0] = Nakri::Box<int32_t>::New(4);
    const struct
    {
        const char* name;
        std::function<void()> raise;
    } emptied[] = {
        {"typed", [&] { listener->InvokeTyped(1); }},
        {"array", [&] { listener->Invoke(one); }},
        {"stored", [&] { stored->InvokeTyped(1); }},
        {"stored by array", [&] { stored->Invoke(one); }},
        {"no arguments", [&] { plain->Invoke(nullptr); }},
    };
    for (const auto& c : emptied)
    {
        SCOPED_TRACE(c.name);
        Calls().clear();
        // An emptied callback is an error and not a silent no-op, unlike a destroyed target, which
        // is skipped.
        EXPECT_EQ(ExceptionText(Nakri::RunGuarded(c.raise)), "NullReferenceException");
        EXPECT_TRUE(Calls().empty());
    }
}

// Whether a listener's callback may run is asked of the target the callback
// holds now: one without a target, or whose target is no engine object, is
// always called, also when the listener was made over an engine object.
TEST_F(PersistentEventTest, ACallbackWithoutAnEngineTargetIsAlwaysCalled)
{
    Receiver* receiver = NewReceiver(1);
    System::Reflection::MethodInfo* onInt =
        System::Reflection::MethodInfo::Of(Nakri::FindMethod(Receiver::StaticClass(), "OnInt", 1));
    ASSERT_NE(onInt, nullptr);
    using IntCallback = MethodListener<int32_t>::Callback;
    // Neither target is an engine object, so the check for a destroyed object must not apply to
    // them, although both listeners are first made over a live receiver.
    const struct
    {
        const char* what;
        System::Object* target;
    } cases[] = {
        {"no target", nullptr},
        // Its first field reads as a cleared engine pointer would.
        {"a boxed zero", Nakri::Box<int64_t>::New(0)},
    };
    for (const auto& each : cases)
    {
        SCOPED_TRACE(each.what);
        auto* listener = MethodListener<int32_t>::New(MethodListener<int32_t>::StaticClass(), receiver, onInt);
        auto* stored = StoredArgumentCall<int32_t>::New(receiver, onInt, 8);
        IntCallback* function = IntCallback::New(
            each.target,
            +[](System::Object*, int32_t value) { Calls().push_back("function " + std::to_string(value)); });
        // The two listeners are handled as their common base class so that one loop can swap the
        // callback of both. The new callback is added before the original is removed, which leaves
        // the function alone with its own target.
        for (MethodListener<int32_t>* made :
             {static_cast<MethodListener<int32_t>*>(listener), static_cast<MethodListener<int32_t>*>(stored)})
        {
            IntCallback* original = made->m_Callback;
            made->add_Callback(function);
            made->remove_Callback(original);
        }
        Calls().clear();
        listener->InvokeTyped(3);
        Nakri::Array<System::Object*>* arguments = Nakri::Array<System::Object*>::New(1);
        arguments->GetData()[0] = Nakri::Box<int32_t>::New(4);
        listener->Invoke(arguments);
        stored->InvokeTyped(3);
        stored->Invoke(arguments);
        // The first listener passes on the raised 3 and the boxed 4; the stored one gives its 8
        // both times.
        EXPECT_EQ(Calls(), (Strings{"function 3", "function 4", "function 8", "function 8"}));
    }
}
} // namespace EventTests

namespace EventTests
{
// Raised through the event, listeners follow their callbacks as their own
// raises do: callbacks combined into them and removed again, a stored
// argument changed after the load, a destroyed target, a callback removed
// down to nothing.
TEST_F(PersistentEventTest, EventRaisesFollowListenerCallbackChanges)
{
    GameObject* firstOwner = nullptr;
    Receiver* first = NewReceiver(1, &firstOwner);
    Receiver* second = NewReceiver(2);
    IntEvent* event = NewEvent<IntEvent>();
    AddStored(*event, {.target = first, .method = "OnInt", .mode = ListenerMode::FromEvent});
    AddStored(*event, {.target = second, .method = "OnInt", .mode = ListenerMode::IntArgument, .intArgument = 9});
    auto raise = [&](int32_t value)
    {
        Calls().clear();
        event->Invoke(value);
        return Calls();
    };
    EXPECT_EQ(raise(3), (Strings{"OnInt 3 @1", "OnInt 9 @2"}));

    // The positions follow the order in which the listeners were stored, and the mode decides the
    // class: FromEvent gives a plain method listener, IntArgument one with a stored argument. The
    // casts are not checked, so they must be kept in step with the two AddStored calls above.
    auto* fromEvent = static_cast<MethodListener<int32_t>*>((*event->BuildRaiseList())[0]);
    auto* stored = static_cast<StoredArgumentCall<int32_t>*>((*event->BuildRaiseList())[1]);
    using IntCallback = MethodListener<int32_t>::Callback;
    System::Reflection::MethodInfo* onInt =
        System::Reflection::MethodInfo::Of(Nakri::FindMethod(Receiver::StaticClass(), "OnInt", 1));
    ASSERT_NE(onInt, nullptr);
    // The event keeps its built list between raises, so callbacks added to these listeners take
    // part in its next raise. No load may come in between, as that would build new listeners.
    IntCallback* toSecond = IntCallback::Bind(second, onInt->GetMethodRecord());
    IntCallback* function = IntCallback::New(
        first, +[](System::Object*, int32_t value) { Calls().push_back("function " + std::to_string(value)); });
    fromEvent->add_Callback(toSecond);
    fromEvent->add_Callback(function);
    stored->add_Callback(toSecond);
    // The line with 9 comes twice because the stored listener already targets the second receiver
    // and the added callback does so again, with the same stored argument.
    EXPECT_EQ(raise(4), (Strings{"OnInt 4 @1", "OnInt 4 @2", "function 4", "OnInt 9 @2", "OnInt 9 @2"}));
    fromEvent->remove_Callback(toSecond);
    fromEvent->remove_Callback(function);
    stored->remove_Callback(toSecond);
    EXPECT_EQ(raise(5), (Strings{"OnInt 5 @1", "OnInt 9 @2"}));

    // The argument is read at the time of the raise, so the new value counts without a rebuild: 11
    // replaces 9.
    stored->m_StoredArgument = 11;
    EXPECT_EQ(raise(6), (Strings{"OnInt 6 @1", "OnInt 11 @2"}));

    // Only another target's callback left in the first listener.
    IntCallback* original = fromEvent->m_Callback;
    // Swaps the target of the first listener from the first receiver to the second, so the raised
    // 7 arrives at tag 2.
    fromEvent->add_Callback(toSecond);
    fromEvent->remove_Callback(original);
    EXPECT_EQ(raise(7), (Strings{"OnInt 7 @2", "OnInt 11 @2"}));
    // Brings the first receiver back as the target. Without this its destruction would not touch
    // the listener, and the next raise would still log a call for it.
    fromEvent->add_Callback(original);
    fromEvent->remove_Callback(toSecond);

    DestroyObjectChecked(firstOwner);
    EXPECT_EQ(raise(8), (Strings{"OnInt 11 @2"}));

    // The other listener is still skipped for its destroyed target, so nothing is logged before
    // the emptied callback raises.
    stored->remove_Callback(stored->m_Callback);
    Calls().clear();
    EXPECT_EQ(ExceptionText(Nakri::RunGuarded([&] { event->Invoke(9); })), "NullReferenceException");
    EXPECT_TRUE(Calls().empty());
}
// Each listener runs in a frame of its own method over the raise's caller,
// whichever way the raise calls it: traces taken in it, and the one a raised
// exception keeps, end in it. A listener that raises stops the raise; the
// call stack is left as found. Frames past the capacity are counted, not
// recorded.
TEST_F(PersistentEventTest, ListenersRunInTheirOwnFrameOverTheCaller)
{
    Receiver* first = NewReceiver(1);
    Receiver* second = NewReceiver(2);
    IntEvent* event = NewEvent<IntEvent>();
    // The first two listeners report the stack from inside a call, once with the raised 3 and once
    // with the stored 9. The third raises, and the fourth is there to show that it is not reached.
    AddStored(*event, {.target = first, .method = "OnIntFrames", .mode = ListenerMode::FromEvent});
    AddStored(*event, {.target = second, .method = "OnIntFrames", .mode = ListenerMode::IntArgument, .intArgument = 9});
    AddStored(*event, {.target = first, .method = "OnIntThrows", .mode = ListenerMode::FromEvent});
    AddStored(*event, {.target = second, .method = "OnIntFrames", .mode = ListenerMode::FromEvent});
    // Bound listeners around one whose callback was combined with another.
    IntEvent* mixed = NewEvent<IntEvent>();
    // Three equal listeners, on the receivers tagged 1, 2 and 1. The middle one then gets a
    // further callback on the first receiver, so its calls are @2 and @1, and the whole order
    // becomes 1, 2, 1, 1.
    for (Receiver* target : {first, second, first})
        AddStored(*mixed, {.target = target, .method = "OnIntFrames", .mode = ListenerMode::FromEvent});
    auto* combined = static_cast<MethodListener<int32_t>*>((*mixed->BuildRaiseList())[1]);
    combined->add_Callback(MethodListener<int32_t>::Callback::Bind(
        first, Nakri::FindMethod(Receiver::StaticClass(), "OnIntFrames", 1)));
    // Serves purely as a frame to push for the caller; the method itself is never run here.
    const Nakri::MethodInfo* outer = Nakri::FindMethod(Receiver::StaticClass(), "OnPlain", 0);
    ASSERT_NE(outer, nullptr);

    struct Case
    {
        // The number of frames pushed before the raise. The frames text is what each listener
        // should report from inside, one deeper than this. A null trace leaves the stack trace
        // unchecked.
        uint32_t depth;
        const char* frames;
        const char* trace;
    };
    // The last two cases sit on either side of the limit of 256. With 255 frames pushed the
    // listener's own is the 256th and is still recorded. With 256 pushed the depth becomes 257,
    // but the record is full, so the innermost recorded method stays OnPlain.
    const Case cases[] = {
        {0, "depth 1 recorded 1 innermost OnIntFrames", "  at EventTests.Receiver.OnIntThrows (System.Int32)"},
        {1, "depth 2 recorded 2 innermost OnIntFrames",
         "  at EventTests.Receiver.OnIntThrows (System.Int32)\n  at EventTests.Receiver.OnPlain ()"},
        {Nakri::CallStack::kCapacity - 1, "depth 256 recorded 256 innermost OnIntFrames", nullptr},
        {Nakri::CallStack::kCapacity, "depth 257 recorded 256 innermost OnPlain", nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.depth);
        const std::string frames = c.frames;
        for (uint32_t i = 0; i < c.depth; ++i)
            Nakri::CallStack::Push(outer);
        Calls().clear();
        System::Exception* raised = Nakri::RunGuarded([&] { event->Invoke(3); });
        // For depth 1 the first line reads "OnIntFrames 3 depth 2 recorded 2 innermost OnIntFrames
        // @1". The second listener reports the same depth, so the frame of the first was gone by
        // then.
        EXPECT_EQ(Calls(), (Strings{"OnIntFrames 3 " + frames + " @1", "OnIntFrames 9 " + frames + " @2",
                                    "OnIntThrows 3 @1"}));
        EXPECT_EQ(ExceptionText(raised), "InvalidOperationException");
        EXPECT_EQ(Message(raised), "listener failed");
        // The expectations above do not stop the test, so a missing exception has to be kept from
        // being read here.
        if (c.trace != nullptr && raised != nullptr)
        {
            EXPECT_EQ(System::String::ToUtf8(raised->GetStackTrace()), c.trace);
        }
        // The third listener left by raising and not by returning, and its frame has to be taken
        // off all the same.
        EXPECT_EQ(Nakri::CallStack::GetDepth(), c.depth);
        // The frames beneath are untouched.
        EXPECT_EQ(Nakri::CallStack::GetEnteredMethods(),
                  std::vector<const Nakri::MethodInfo*>(std::min(c.depth, Nakri::CallStack::kCapacity), outer));

        Calls().clear();
        EXPECT_EQ(ExceptionText(Nakri::RunGuarded([&] { mixed->Invoke(4); })), "none");
        const std::string call = "OnIntFrames 4 " + frames;
        // The single callbacks and the combined one report the same depth, so neither way of
        // calling adds a frame of its own or drops one.
        EXPECT_EQ(Calls(), (Strings{call + " @1", call + " @2", call + " @1", call + " @1"}));
        EXPECT_EQ(Nakri::CallStack::GetDepth(), c.depth);
        // Takes off as many frames as were pushed, including one beyond the capacity, since that
        // one was counted as well. The next case relies on starting from an empty stack.
        for (uint32_t i = 0; i < c.depth; ++i)
            Nakri::CallStack::Pop();
    }
}
} // namespace EventTests
