/*
 * Pins down the conventions that native bindings follow when managed code calls them: the order of
 * checks, the exceptions raised, and how booleans, arrays and results are handed back. Small Test_
 * functions use the engine's binding helpers, and the tests run them inside RunGuarded, which
 * gives back the raised exception or null. Several cases use the wrapper of a destroyed engine
 * object, which remains while its native pointer reads as null. The fixture loads the test
 * assemblies first, since the classes and wrappers depend on them.
 */
#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Managed/CorvaEngine/CorvaException.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingThreads.h"
#include "tests/Runtime/Mono/ScriptingTestImage.h"
#include "tests/Runtime/Mono/ScriptingTestSupport.h"

#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

namespace ScriptingTests
{
namespace
{
// Small calls written the way the engine's bindings are.

// An engine-object receiver with a required engine-object argument.
int32_t Test_Attach(System::Object* self, System::Object* target)
{
    // Called only for its check, so the result is dropped. It must stay ahead of the argument's
    // check, because the two raise different messages.
    GetNativeObjectOrThrow(self);
    // The cached pointer is null both for a null reference and for a destroyed object, so one
    // check covers the two.
    Object* targetObject = RequireNonNullArgument(GetCachedNativePointer(target));
    return targetObject->GetInstanceID();
}

// An optional engine-object argument and one the engine keeps by ID.
struct OptionalSeen
{
    Object* pointer;
    int32_t instanceID;
};
OptionalSeen Test_Optional(System::Object* self, System::Object* optional)
{
    GetNativeObjectOrThrow(self);
    // Neither call raises: a null or destroyed argument comes through as a null pointer and ID 0.
    return {GetCachedNativePointer(optional), ScriptingObjectToInstanceID(optional)};
}

// A plain struct rather than an engine object; the managed receiver reaches it through the address
// in its m_Ptr field.
struct NativeRecord
{
    int32_t value;
};
int32_t Test_RecordValue(System::Object* self)
{
    return GetNativeRecordOrThrow<NativeRecord>(self)->value;
}

ScriptingBool Test_Not(ScriptingBool value)
{
    // IsTrue looks at the whole 32-bit value, and the bool result is turned back into a
    // ScriptingBool of 0 or 1.
    return !value.IsTrue();
}

// A fast-path getter: the receiver's own wrapper.
System::Object* Test_GetSelfFastPath(System::Object* self, void* slotEnd)
{
    // The receiver is read without the throwing helper, because the result slot has to be cleared
    // before anything is raised.
    Object* object = GetCachedNativePointer(self);
    if (object == nullptr)
    {
        // Nothing after the raise runs, so this has to come first; otherwise the caller's slot
        // would keep an earlier result.
        SetFastPathResult(slotEnd, nullptr);
        RaiseNullReferenceExceptionForObject(self);
    }
    System::Object* result = GetOrCreateScriptingWrapper(object);
    SetFastPathResult(slotEnd, result);
    return result;
}

// Makes the engine object of a managed object under construction; a
// negative layer is refused.
int32_t s_LastCreatedID = 0;
void Test_Internal_Create(System::Object* self, int32_t layer)
{
    // Until Keep is called the pending holder owns the new object and destroys it when the
    // function is left, also by a raise.
    PendingEngineObject pending(NewTestObject<GameObject>());
    s_LastCreatedID = pending.Get()->GetInstanceID();
    if (layer < 0)
        RaiseArgumentException("Invalid layer %d", layer);
    // Keep ties the object to self and ends the holder's ownership. The cast to unsigned is exact,
    // since negative layers have been refused above.
    static_cast<GameObject*>(pending.Keep(self))->SetLayer(uint32_t(layer));
}

std::string MessageOf(const System::Exception* exception)
{
    // The marker text keeps "no exception" apart from an exception with an empty message, which
    // some cases expect.
    return exception == nullptr ? "<nothing raised>" : System::String::ToUtf8(exception->GetMessage());
}

class BindingConventionTest : public testing::Test
{
protected:
    const Nakri::ClassInfo* GameObjectClass() const
    {
        return FindScriptingClassInAssembly(kCorvaEngineImageName, "CorvaEngine", "GameObject");
    }

    LogEntries log;
    LoadedMonoManager loaded{AllTestAssemblies()};
};

TEST_F(BindingConventionTest, ReceiverIsTestedBeforeAnyArgument)
{
    GameObject* live = NewTestObject<GameObject>();
    GameObject* gone = NewTestObject<GameObject>();
    System::Object* liveWrapper = GetOrCreateScriptingWrapper(live);
    System::Object* goneWrapper = GetOrCreateScriptingWrapper(gone);
    DestroySingleObject(gone);

    // The message tells which check raised: empty for the receiver, "(null)" for the argument.
    // With both null the empty message shows that the receiver was tested first.
    struct Case
    {
        const char* name;
        System::Object* self;
        System::Object* target;
        const char* message;
    } cases[] = {
        {"null receiver, null argument", nullptr, nullptr, ""},
        {"destroyed receiver, live argument", goneWrapper, liveWrapper, ""},
        {"live receiver, null argument", liveWrapper, nullptr, "(null)"},
        {"live receiver, destroyed argument", liveWrapper, goneWrapper, "(null)"},
    };
    for (const Case& c : cases)
    {
        System::Exception* raised = Nakri::RunGuarded([&] { Test_Attach(c.self, c.target); });
        ASSERT_NE(raised, nullptr) << c.name;
        EXPECT_EQ(raised->GetClass(), System::NullReferenceException::StaticClass()) << c.name;
        EXPECT_EQ(MessageOf(raised), c.message) << c.name;
    }
    int32_t result = 0;
    // The receiver may also be its own argument; no exception is raised and its instance ID comes
    // back.
    EXPECT_EQ(Nakri::RunGuarded([&] { result = Test_Attach(liveWrapper, liveWrapper); }), nullptr);
    EXPECT_EQ(result, live->GetInstanceID());
    DestroySingleObject(live);
}

TEST_F(BindingConventionTest, OptionalArgumentsPassNullOnAndKeptReferencesBecomeZero)
{
    GameObject* self = NewTestObject<GameObject>();
    GameObject* other = NewTestObject<GameObject>();
    GameObject* gone = NewTestObject<GameObject>();
    System::Object* selfWrapper = GetOrCreateScriptingWrapper(self);
    System::Object* otherWrapper = GetOrCreateScriptingWrapper(other);
    System::Object* goneWrapper = GetOrCreateScriptingWrapper(gone);
    DestroySingleObject(gone);

    // A destroyed argument must look just like a null one, in the pointer and in the ID alike.
    struct Case
    {
        System::Object* argument;
        Object* pointer;
        int32_t instanceID;
    } cases[] = {
        {nullptr, nullptr, 0},
        {goneWrapper, nullptr, 0},
        {otherWrapper, other, other->GetInstanceID()},
    };
    for (const Case& c : cases)
    {
        OptionalSeen seen{};
        EXPECT_EQ(Nakri::RunGuarded([&] { seen = Test_Optional(selfWrapper, c.argument); }), nullptr);
        EXPECT_EQ(seen.pointer, c.pointer);
        EXPECT_EQ(seen.instanceID, c.instanceID);
    }
    DestroySingleObject(other);
    DestroySingleObject(self);
}

TEST_F(BindingConventionTest, PointerHoldingReceiverWithoutRecordRaisesGetRef)
{
    NativeRecord record{42};
    auto* holder = static_cast<RecordHolder*>(NewScriptingObject(RecordHolder::StaticClass()));
    // Its m_Ptr is left unset, so this receiver exists but leads to no record.
    auto* empty = static_cast<RecordHolder*>(NewScriptingObject(RecordHolder::StaticClass()));
    // The record lives on this test's stack, so the holder may be read only while the test runs.
    holder->m_Ptr = System::IntPtr{&record};

    int32_t value = 0;
    EXPECT_EQ(Nakri::RunGuarded([&] { value = Test_RecordValue(holder); }), nullptr);
    EXPECT_EQ(value, 42);
    // A null receiver and one without a record can't be told apart by the exception: both give the
    // same class and message.
    for (System::Object* receiver : {static_cast<System::Object*>(nullptr), static_cast<System::Object*>(empty)})
    {
        System::Exception* raised = Nakri::RunGuarded([&] { Test_RecordValue(receiver); });
        ASSERT_NE(raised, nullptr);
        EXPECT_EQ(raised->GetClass(), System::NullReferenceException::StaticClass());
        EXPECT_EQ(MessageOf(raised), "GetRef");
    }
}

TEST_F(BindingConventionTest, AnyNonzeroBoolIsTrueAndBoolsGoBackAsZeroOrOne)
{
    // The answer is the negation: bits 2 count as true and give 0. 0x100 has a zero low byte, so a
    // test of that byte alone would wrongly give 1.
    const struct
    {
        int32_t bits;
        int32_t answer;
    } cases[] = {{0, 1}, {1, 0}, {2, 0}, {-1, 0}, {0x100, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(Test_Not(ScriptingBool::FromBits(c.bits)).value, c.answer) << c.bits;
}

TEST_F(BindingConventionTest, ReturnedArraysHoldExactlyTheWrappersInOrder)
{
    GameObject* objects[3] = {NewTestObject<GameObject>(), NewTestObject<GameObject>(), NewTestObject<GameObject>()};
    System::Array* array = CreateScriptingWrapperArray(GameObjectClass(), objects, 3);
    ASSERT_EQ(ScriptingArrayLength(array), 3);
    EXPECT_EQ(array->GetClass()->GetElementClass(), GameObjectClass());
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(GetScriptingArrayElementPointer(array, i), GetOrCreateScriptingWrapper(objects[i]));

    // With a count of 0 the result is an empty array and not null, although the source pointer is
    // valid.
    System::Array* none = CreateScriptingWrapperArray(GameObjectClass(), objects, 0);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(ScriptingArrayLength(none), 0);
    for (GameObject* object : objects)
        DestroySingleObject(object);
}

TEST_F(BindingConventionTest, FastPathGetterClearsItsSlotBeforeRaising)
{
    GameObject* object = NewTestObject<GameObject>();
    System::Object* wrapper = GetOrCreateScriptingWrapper(object);
    // The managed holder record: the result field, then the pointer-sized
    // field whose address the getter receives.
    struct Holder
    {
        System::Object* result;
        void* next;
    } holder{reinterpret_cast<System::Object*>(0x1), nullptr};

    EXPECT_EQ(Nakri::RunGuarded([&] { Test_GetSelfFastPath(wrapper, &holder.next); }), nullptr);
    EXPECT_EQ(holder.result, wrapper);

    // The slot still holds the wrapper from the first call, so the null expected below can only
    // come from the getter's clearing.
    DestroySingleObject(object);
    System::Exception* raised = Nakri::RunGuarded([&] { Test_GetSelfFastPath(wrapper, &holder.next); });
    ASSERT_NE(raised, nullptr);
    EXPECT_EQ(raised->GetClass(), System::NullReferenceException::StaticClass());
    EXPECT_EQ(holder.result, nullptr);
}

TEST_F(BindingConventionTest, MainThreadOnlyCallsRaiseOnOtherThreads)
{
    EXPECT_EQ(Nakri::RunGuarded([] { EnsureRunningOnMainThread(); }), nullptr);

    std::string message;
    const Nakri::ClassInfo* raisedClass = nullptr;
    std::thread worker(
        [&]
        {
            // The thread has to be attached before it touches managed code, as the failed check
            // below creates an exception object on it.
            AttachCurrentThreadToScripting(Nakri::GetRootDomain());
            System::Exception* raised = Nakri::RunGuarded([] { EnsureRunningOnMainThread(); });
            raisedClass = raised == nullptr ? nullptr : raised->GetClass();
            // The text is copied into a std::string on the worker, and the join below orders these
            // writes before the main thread's reads.
            message = MessageOf(raised);
        });
    worker.join();
    EXPECT_EQ(raisedClass, CorvaEngine::CorvaException::StaticClass());
    EXPECT_EQ(message, "EnsureRunningOnMainThread can only be called from the main thread");
}

TEST_F(BindingConventionTest, HalfMadeObjectOfARefusedCreateIsDestroyedBeforeTheRaise)
{
    System::Object* managed = NewScriptingObject(GameObjectClass());
    System::Exception* raised = Nakri::RunGuarded([&] { Test_Internal_Create(managed, -1); });
    ASSERT_NE(raised, nullptr);
    EXPECT_EQ(MessageOf(raised), "Invalid layer -1");
    // The raise left the function before Keep: the engine object is gone, and the managed one was
    // never tied to it.
    EXPECT_FALSE(IsObjectAvailable(s_LastCreatedID));
    EXPECT_EQ(GetCachedNativePointer(managed), nullptr);

    // The same managed object can be used again after the refusal, since it still has no engine
    // object.
    EXPECT_EQ(Nakri::RunGuarded([&] { Test_Internal_Create(managed, 3); }), nullptr);
    auto* made = static_cast<GameObject*>(GetCachedNativePointer(managed));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetInstanceID(), s_LastCreatedID);
    EXPECT_EQ(made->GetLayer(), 3u);
    // The managed object passed in is itself the wrapper, so asking for one makes no second
    // object.
    EXPECT_EQ(GetOrCreateScriptingWrapper(made), managed);
    DestroySingleObject(made);
}
} // namespace
} // namespace ScriptingTests
