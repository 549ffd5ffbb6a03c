/*
 * Exercises the typed wrappers that find a registered native function by name on first call and
 * keep it in a slot. The early tests look at one wrapper at a time: the signature text it builds,
 * how the slot is filled, and what happens on a missing name or on first calls from several
 * threads. The later ones go through the members of Wrapped and a finalizer, whose native side
 * notes what it was given in one shared CallRecord. Because that record outlives a test, fields
 * are seeded or cleared before the calls that are checked.
 */
#include "Managed/CorvaEngine/Debug.h"
#include "Managed/CorvaEngine/InternalCall.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "tests/Managed/CorvaEngine/EngineApiTestSupport.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"

#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/ManagedException.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace EngineApiTests
{
namespace
{
using CorvaEngine::InternalCall;
using CorvaEngine::InternalMethodCall;
using CorvaEngine::LogType;
using CorvaEngine::Vector3;

// Dereferences the exception without a check, so callers first make sure that one was raised.
std::string MessageOf(const System::Exception* exception)
{
    return System::String::ToUtf8(exception->GetMessage());
}

TEST(InternalCallWrappers, SignatureNamesTheManagedParameterTypes)
{
    // With constinit the wrapper must be constant-initialized, so declaring it cannot run a
    // lookup.
    static constinit InternalMethodCall<int32_t(Wrapped*, System::String*, LogType)> play(
        "CorvaEngine.Animation::Play");
    static constinit InternalCall<void(Wrapped*)> stop("CorvaEngine.Animation::INTERNAL_CALL_Stop");
    // A pointer to a value type is a by-reference parameter and is written with a trailing "&":
    // Vector3* becomes CorvaEngine.Vector3&.
    static constinit InternalMethodCall<void(Wrapped*, Vector3*)> setter(
        "CorvaEngine.AnchoredJoint2D::INTERNAL_set_connectedAnchor");
    // Covers the pointer cases side by side: an array becomes "System.Single[]", an object pointer
    // is the plain class name, and a pointer to an object pointer gains the "&".
    static constinit InternalCall<void(Nakri::Array<float>*, uint32_t, uint64_t, double, ScriptingBool, System::Object*,
                                       System::Object**, CorvaEngine::Object*)>
        mixed("Tests.Types::All");
    static constinit InternalMethodCall<System::String*(Wrapped*)> getter("CorvaEngine.Animation::get_clip");
    static constinit InternalCall<void(Vector3*, Vector3*, CorvaEngine::Color*, float, ScriptingBool)> line(
        "CorvaEngine.Debug::INTERNAL_CALL_DrawLine");

    // InternalMethodCall leaves its first parameter, the receiver, out of the text, while
    // InternalCall lists it, as the Tests.Wrapped in the next expectation shows.
    EXPECT_EQ(play.GetSignature(), "CorvaEngine.Animation::Play(System.String,CorvaEngine.LogType)");
    EXPECT_EQ(stop.GetSignature(), "CorvaEngine.Animation::INTERNAL_CALL_Stop(Tests.Wrapped)");
    EXPECT_EQ(setter.GetSignature(), "CorvaEngine.AnchoredJoint2D::INTERNAL_set_connectedAnchor(CorvaEngine.Vector3&)");
    EXPECT_EQ(mixed.GetSignature(), "Tests.Types::All(System.Single[],System.UInt32,System.UInt64,System.Double,"
                                    "System.Boolean,System.Object,System.Object&,CorvaEngine.Object)");
    // With the receiver left out no parameter remains, but the parentheses stay.
    EXPECT_EQ(getter.GetSignature(), "CorvaEngine.Animation::get_clip()");
    EXPECT_EQ(line.GetSignature(), "CorvaEngine.Debug::INTERNAL_CALL_DrawLine(CorvaEngine.Vector3&,"
                                   "CorvaEngine.Vector3&,CorvaEngine.Color&,System.Single,System.Boolean)");
}

// The wrapper's own text would end in "()", as for the getter above, yet the function is
// registered under the bare name. The lookup has to succeed all the same.
TEST(InternalCallWrappers, AFunctionRegisteredWithoutParametersIsFoundAndKept)
{
    static constinit InternalMethodCall<int32_t(System::Object*)> call("Tests.Wrapped::GetID");
    // The slot is empty until the first call, which does the lookup.
    EXPECT_EQ(call.GetSlot(), nullptr);
    GameObject* gameObject = NewTestObject<GameObject>();
    System::Object* wrapper = NewScriptingObject(Wrapped::StaticClass());
    BindScriptingWrapper(wrapper, gameObject);

    EXPECT_EQ(call(wrapper), gameObject->GetInstanceID());
    const auto found = call.GetSlot();
    ASSERT_NE(found, nullptr);
    // The slot has the wrapper's typed function pointer, so it is cast to the generic type before
    // the two addresses are compared.
    EXPECT_EQ(reinterpret_cast<Nakri::InternalCallFunction>(found), Nakri::LookupInternalCall("Tests.Wrapped::GetID"));
    EXPECT_EQ(call(wrapper), gameObject->GetInstanceID());
    // The second call must leave the address found by the first one in place.
    EXPECT_EQ(call.GetSlot(), found);
    DestroySingleObject(gameObject);
}

TEST(InternalCallWrappers, AnUnregisteredNameRaisesMissingMethodOnEveryCallAndLeavesTheSlotEmpty)
{
    static constinit InternalCall<int32_t(int32_t, System::String*)> call("Tests.Nowhere::Missing");
    // The second attempt shows that a failed lookup is not remembered as a result: the slot is
    // still null and the same exception is raised again.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        System::Exception* exception = Nakri::RunGuarded([&] { call(1, nullptr); });
        ASSERT_NE(exception, nullptr);
        EXPECT_EQ(exception->GetClass(), System::MissingMethodException::StaticClass());
        // The message is the full signature with parameter types, not just the name given to the
        // constructor.
        EXPECT_EQ(MessageOf(exception), "Tests.Nowhere::Missing(System.Int32,System.String)");
        EXPECT_EQ(call.GetSlot(), nullptr);
    }
}

TEST(InternalCallWrappers, FirstCallsOnSeveralThreadsAtOnceAllFindTheFunction)
{
    // One static wrapper is shared by the threads, so they all compete to fill the same slot.
    static constinit InternalCall<int32_t(int32_t)> call("Tests.Wrapped::Twice");
    constexpr int kThreads = 4;
    std::atomic<int> ready{0};
    // Each thread writes its own element and the elements are read after the joins, so no lock is
    // needed.
    int32_t results[kThreads] = {};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back(
            [&, i]
            {
                ready.fetch_add(1);
                // Holds each thread until all four have arrived, so that the first calls overlap
                // instead of running one after another on a filled slot.
                while (ready.load() < kThreads)
                    std::this_thread::yield();
                // The argument differs per thread: thread 0 expects 2 and thread 3 expects 8, so
                // an element left at zero would fail.
                results[i] = call(i + 1);
            });
    for (std::thread& thread : threads)
        thread.join();
    for (int i = 0; i < kThreads; ++i)
        EXPECT_EQ(results[i], 2 * (i + 1));
    EXPECT_EQ(reinterpret_cast<Nakri::InternalCallFunction>(call.GetSlot()),
              Nakri::LookupInternalCall("Tests.Wrapped::Twice"));
}

TEST(InternalCallWrappers, NullAndDestroyedReceiversReachTheNativeFunction)
{
    // What an instance member passes for its receiver: null, or a wrapper
    // whose engine object is gone.
    static constinit InternalMethodCall<int32_t(System::Object*)> call("Tests.Wrapped::GetID");
    CallRecord& record = GetCallRecord();
    // The count is checked at the end, so calls made by earlier tests must not be in it.
    record.idCalls = 0;
    GameObject* gameObject = NewTestObject<GameObject>();
    Wrapped* destroyed = static_cast<Wrapped*>(NewScriptingObject(Wrapped::StaticClass()));
    BindScriptingWrapper(destroyed, gameObject);
    // The wrapper stays alive while the engine object it was bound to is destroyed.
    DestroySingleObject(gameObject);
    for (Wrapped* receiver : {static_cast<Wrapped*>(nullptr), destroyed})
    {
        // Seeds the field with the other receiver, so the check below passes only if the native
        // function itself stored the one it got.
        record.idReceiver = receiver == nullptr ? destroyed : nullptr;
        System::Exception* exception = Nakri::RunGuarded([&] { call(receiver); });
        ASSERT_NE(exception, nullptr);
        EXPECT_EQ(exception->GetClass(), System::NullReferenceException::StaticClass());
        EXPECT_EQ(MessageOf(exception), "");
        EXPECT_EQ(record.idReceiver, receiver);
    }
    EXPECT_EQ(Nakri::RunGuarded([&] { destroyed->GetID(); })->GetClass(),
              System::NullReferenceException::StaticClass());
    // Two calls through the wrapper in the loop and one through the member GetID.
    EXPECT_EQ(record.idCalls, 3);
}

TEST(InternalCallWrappers, ValuePropertyExplicitReceiverAndDefaultedOverloadForms)
{
    CallRecord& record = GetCallRecord();
    GameObject* gameObject = NewTestObject<GameObject>();
    Wrapped* wrapped = static_cast<Wrapped*>(NewScriptingObject(Wrapped::StaticClass()));
    BindScriptingWrapper(wrapped, gameObject);

    record.position = Vector3(1.0f, 2.0f, 3.0f);
    // Non-zero values, so that the zeros expected below prove the getter handed the native
    // function a cleared result to fill.
    record.seenBeforeWrite = Vector3(9.0f, 9.0f, 9.0f);
    const Vector3 position = wrapped->get_position();
    EXPECT_EQ(record.seenBeforeWrite.x, 0.0f);
    EXPECT_EQ(record.seenBeforeWrite.z, 0.0f);
    EXPECT_EQ(position.y, 2.0f);
    wrapped->set_position(Vector3(4.0f, 5.0f, 6.0f));
    EXPECT_EQ(record.position.z, 6.0f);

    record.stopped = nullptr;
    wrapped->Stop();
    EXPECT_EQ(record.stopped, wrapped);

    // Without a layer argument the native side receives -1.
    EXPECT_EQ(wrapped->Play(System::String::New("walk")), 1);
    EXPECT_EQ(record.playName, "walk");
    EXPECT_EQ(record.playLayer, -1);
    wrapped->Play(System::String::New("run"), 2);
    EXPECT_EQ(record.playLayer, 2);
    DestroySingleObject(gameObject);
}

TEST(InternalCallWrappers, AFinalizerWhoseFreeingCallRaisesRunsTheBaseFinalizerFirst)
{
    CallRecord& record = GetCallRecord();
    RecordOwner* owner = static_cast<RecordOwner*>(RecordOwner::StaticClass()->New());
    for (bool raises : {false, true})
    {
        record.finalizerSteps.clear();
        record.cleanupRaises = raises;
        System::Exception* exception = Nakri::RunGuarded([&] { RecordOwner::Finalize(owner); });
        // Both steps run in this order whether or not the cleanup raises. When it does, the
        // exception leaves Finalize after the base step, not instead of it.
        EXPECT_EQ(record.finalizerSteps, (std::vector<std::string>{"cleanup", "base"})) << raises;
        ASSERT_EQ(exception != nullptr, raises);
        if (exception != nullptr)
        {
            EXPECT_EQ(exception->GetClass(), System::InvalidOperationException::StaticClass());
            EXPECT_EQ(MessageOf(exception), "cleanup failed");
        }
    }
    // The flag is in the shared record and would make later cleanups raise too.
    record.cleanupRaises = false;
}
} // namespace
} // namespace EngineApiTests
