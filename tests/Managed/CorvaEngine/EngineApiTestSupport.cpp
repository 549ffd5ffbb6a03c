/*
 * Builds the world the engine API tests run in: managed test classes, the native functions behind
 * them and the started runtime. A call on Wrapped or RecordOwner goes through a static call object
 * holding a name, reaches the native function registered under that name, and leaves its traces in
 * the CallRecord returned by GetCallRecord. Tests set up and read that same record. The
 * environment at the end of the anonymous namespace adds the calls and the test image before it
 * starts the runtime.
 */
#include "tests/Managed/CorvaEngine/EngineApiTestSupport.h"
#include "tests/Managed/CorvaEngine/EngineServiceTestCalls.h"

#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/RegistrationLists.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "tests/Runtime/Core/ObjectModelTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/FinalizerChain.h"
#include "Platform/ManagedRuntime/Image.h"
#include "Platform/ManagedRuntime/InternalCalls.h"

#include <gtest/gtest.h>

namespace EngineApiTests
{
constinit Nakri::ClassInfo Wrapped::s_Class{Nakri::DescribeClass<Wrapped>("Tests", "Wrapped")};
// A class with a finalizer names it in its description. Wrapped has none, so its description stops
// at the names.
constinit Nakri::ClassInfo RecordOwnerBase::s_Class{Nakri::DescribeClass<RecordOwnerBase>(
    "Tests", "RecordOwnerBase", Nakri::kClassNoFlags, &RecordOwnerBase::Finalize)};
constinit Nakri::ClassInfo RecordOwner::s_Class{
    Nakri::DescribeClass<RecordOwner>("Tests", "RecordOwner", Nakri::kClassNoFlags, &RecordOwner::Finalize)};

namespace
{
// --- The native side of the test calls --------------------------------------

void GetPosition(System::Object* self, CorvaEngine::Vector3* value)
{
    // The receiver is checked before the record or the out value is touched, so a failed check
    // leaves both as they were.
    GetNativeObjectOrThrow(self);
    // Keeps what the out slot held on arrival, which lets a test see that the managed wrapper
    // zeroed it.
    GetCallRecord().seenBeforeWrite = *value;
    *value = GetCallRecord().position;
}

void SetPosition(System::Object* self, CorvaEngine::Vector3* value)
{
    GetNativeObjectOrThrow(self);
    GetCallRecord().position = *value;
}

void StopCall(Wrapped* self)
{
    // Unlike its neighbours, this call does not ask for the native object; it stores the
    // receiver's pointer and nothing else.
    GetCallRecord().stopped = self;
}

int32_t PlayCall(System::Object* self, System::String* name, int32_t layer)
{
    GetNativeObjectOrThrow(self);
    // The name is copied into a std::string, so the record holds no reference to the managed
    // string. Going through c_str() ends the copy at the first zero byte.
    GetCallRecord().playName = ScriptingStringToCoreString(name).c_str();
    GetCallRecord().playLayer = layer;
    return 1;
}

int32_t GetIDCall(System::Object* self)
{
    // Count and receiver are stored before the check on the next line, so a call that fails there
    // is still seen to have arrived.
    ++GetCallRecord().idCalls;
    GetCallRecord().idReceiver = self;
    return GetNativeObjectOrThrow(self)->GetInstanceID();
}

void CleanupCall(RecordOwner* self)
{
    // The step is noted before the possible raise. With cleanupRaises set, "cleanup" is in the
    // list but m_Ptr keeps its value, because the raise skips the last line.
    GetCallRecord().finalizerSteps.push_back("cleanup");
    if (GetCallRecord().cleanupRaises)
        RaiseInvalidOperationException("cleanup failed");
    self->m_Ptr.value = nullptr;
}

int32_t TwiceCall(int32_t value)
{
    return value * 2;
}

// The two points and the colour are ignored; flag, duration and the number of calls are what the
// drawing test reads.
void DrawLineRecorder(CorvaEngine::Vector3*, CorvaEngine::Vector3*, CorvaEngine::Color*, float duration,
                      ScriptingBool depthTest)
{
    GetCallRecord().depthTest = depthTest;
    GetCallRecord().duration = duration;
    ++GetCallRecord().lines;
}

// Casts a function of any signature to the one type the registry takes. The compiler no longer
// compares signatures after this, so the function and the call object of the same name must be
// kept in step by hand.
template <class Function> Nakri::InternalCallFunction Native(Function* function)
{
    return reinterpret_cast<Nakri::InternalCallFunction>(function);
}

class EngineApiEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        EnsureObjectModelStarted();
        // Tests raise exceptions on purpose, so these must not end the program.
        SetScriptingExceptionsFatal(false);
        // The calls and the image are handed over ahead of the runtime's start, which needs them
        // in place.
        AddInternalCallRegistration(&RegisterEngineApiTestCalls);
        ASSERT_TRUE(Nakri::AddImage(kTestImageName, &RegisterEngineApiTestImage));
        const char* const arguments[] = {""};
        ASSERT_TRUE(InitializeScriptingRuntime("/bundle/Data/Managed", "/bundle/Data/Managed", 1, arguments));
        // The core class cache fills on first use and reports the engine
        // methods this build does not have yet; the tests' logs start after.
        LogCapture quiet;
        GetCoreScriptingClasses();
    }
};

// This runs during static initialization, before main. googletest takes ownership of the
// environment and calls its SetUp once before the first test.
[[maybe_unused]] testing::Environment* const s_Environment =
    testing::AddGlobalTestEnvironment(new EngineApiEnvironment);
} // namespace

// --- The managed side ---------------------------------------------------------

CorvaEngine::Vector3 Wrapped::get_position()
{
    // One call object serves all invocations of the method. Being constinit, it needs no run-time
    // construction on first use.
    static constinit CorvaEngine::InternalMethodCall<void(System::Object*, CorvaEngine::Vector3*)> call(
        "Tests.Wrapped::INTERNAL_get_position");
    // Zeroed because the native side gets its address and reads it before writing; GetPosition
    // stores what it finds.
    CorvaEngine::Vector3 value{};
    call(this, &value);
    return value;
}

void Wrapped::set_position(CorvaEngine::Vector3 value)
{
    static constinit CorvaEngine::InternalMethodCall<void(System::Object*, CorvaEngine::Vector3*)> call(
        "Tests.Wrapped::INTERNAL_set_position");
    CorvaEngine::Vector3 local = value;
    call(this, &local);
}

void Wrapped::Stop()
{
    static constinit CorvaEngine::InternalCall<void(Wrapped*)> call("Tests.Wrapped::INTERNAL_CALL_Stop");
    call(this);
}

int32_t Wrapped::Play(System::String* name, int32_t layer)
{
    // The overload with one argument also ends up here, with layer set to -1.
    static constinit CorvaEngine::InternalMethodCall<int32_t(System::Object*, System::String*, int32_t)> call(
        "Tests.Wrapped::Play");
    return call(this, name, layer);
}

int32_t Wrapped::GetID()
{
    static constinit CorvaEngine::InternalMethodCall<int32_t(System::Object*)> call("Tests.Wrapped::GetID");
    return call(this);
}

void RecordOwnerBase::Finalize(System::Object*)
{
    GetCallRecord().finalizerSteps.push_back("base");
}

void RecordOwner::Cleanup()
{
    static constinit CorvaEngine::InternalCall<void(RecordOwner*)> call("Tests.RecordOwner::Cleanup");
    call(this);
}

// Hands the chain this class's own step and the base class to go on with. Each step adds its name
// to finalizerSteps, so a test can check which ran and in what order, also when the cleanup
// raises.
void RecordOwner::Finalize(System::Object* object)
{
    Nakri::RunFinalizerChain(object, &RecordOwnerBase::s_Class,
                             [](System::Object* self) { static_cast<RecordOwner*>(self)->Cleanup(); });
}

CallRecord& GetCallRecord()
{
    // Built on the first call and kept until the program ends. Values therefore carry over from
    // one test to the next, and a test must reset the members it depends on.
    static CallRecord record;
    return record;
}

void RegisterEngineApiTestImage(Nakri::ImageBuilder& image)
{
    using PlayFull = int32_t (Wrapped::*)(System::String*, int32_t);
    using PlayDefault = int32_t (Wrapped::*)(System::String*);
    // Play is overloaded, so each address needs a cast to say which one is meant. Both are
    // registered under the same name and differ in their parameters.
    image.Class<Wrapped>()
        .Method<&Wrapped::get_position>("get_position")
        .Method<&Wrapped::set_position>("set_position")
        .Method<&Wrapped::Stop>("Stop")
        .Method<static_cast<PlayFull>(&Wrapped::Play)>("Play")
        .Method<static_cast<PlayDefault>(&Wrapped::Play)>("Play")
        .Method<&Wrapped::GetID>("GetID");
    image.Class<RecordOwnerBase>();
    image.Class<RecordOwner>()
        .Field("m_Ptr", &RecordOwner::m_Ptr, Nakri::kFieldPrivate)
        .Method<&RecordOwner::Cleanup>("Cleanup");
    RegisterYieldTestClasses(image);
    RegisterRuntimeHandleTestClasses(image);
    RegisterEntryPointTestClasses(image);
}

void RegisterEngineApiTestCalls()
{
    // Each name must match the one in the call object above letter for letter, since the name is
    // all that links the two.
    RegisterInternalCall("Tests.Wrapped::INTERNAL_get_position", Native(&GetPosition));
    RegisterInternalCall("Tests.Wrapped::INTERNAL_set_position", Native(&SetPosition));
    RegisterInternalCall("Tests.Wrapped::INTERNAL_CALL_Stop", Native(&StopCall));
    RegisterInternalCall("Tests.Wrapped::Play", Native(&PlayCall));
    RegisterInternalCall("Tests.Wrapped::GetID", Native(&GetIDCall));
    RegisterInternalCall("Tests.RecordOwner::Cleanup", Native(&CleanupCall));
    // No member declared by Wrapped uses this name; the call can be reached by looking it up.
    RegisterInternalCall("Tests.Wrapped::Twice", Native(&TwiceCall));
    // Replaces the player's (which draws nothing) to see what Debug passes.
    RegisterInternalCall("CorvaEngine.Debug::INTERNAL_CALL_DrawLine", Native(&DrawLineRecorder));
    RegisterEngineServiceTestCalls();
}
} // namespace EngineApiTests
