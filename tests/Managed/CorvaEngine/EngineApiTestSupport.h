#pragma once

// The engine API's test program: one started scripting runtime, the build's
// internal calls with a few test calls beside them, and test classes in
// their own image.

#include "Managed/CorvaEngine/Color.h"
#include "Managed/CorvaEngine/InternalCall.h"
#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Vector3.h"
#include "Managed/CorvaEngine/YieldInstructions.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/String.h"

#include <cstdint>
#include <string>
#include <vector>

namespace EngineApiTests
{
inline constexpr const char* kTestImageName = "EngineApiTests.dll";

// An engine-object class whose members take the forms of natively
// implemented members; its internal calls are the test calls below.
class Wrapped : public CorvaEngine::Object
{
    NAKRI_CLASS(Wrapped, CorvaEngine::Object)

public:
    // Value property: a zeroed local out, a copy in.
    CorvaEngine::Vector3 get_position();
    void set_position(CorvaEngine::Vector3 value);
    // Explicit receiver.
    void Stop();
    // The full overload and the one with a default.
    int32_t Play(System::String* name, int32_t layer);
    int32_t Play(System::String* name) { return Play(name, -1); }
    // An instance wrapper: the receiver goes first, unchanged.
    int32_t GetID();
};

// A class owning a native record, freed by its finalizer, and its base,
// whose finalizer records that it ran.
class RecordOwnerBase : public System::Object
{
    NAKRI_CLASS(RecordOwnerBase, System::Object)

public:
    static void Finalize(System::Object* object);
};
class RecordOwner : public RecordOwnerBase
{
    NAKRI_CLASS(RecordOwner, RecordOwnerBase)

public:
    static void Finalize(System::Object* object);
    void Cleanup();

    System::IntPtr m_Ptr = {};
};

// What the test calls saw.
struct CallRecord
{
    CorvaEngine::Vector3 position{1.0f, 2.0f, 3.0f};
    CorvaEngine::Vector3 seenBeforeWrite{};
    System::Object* stopped = nullptr;
    std::string playName;
    int32_t playLayer = 0;
    System::Object* idReceiver = nullptr;
    int32_t idCalls = 0;
    std::vector<std::string> finalizerSteps;
    bool cleanupRaises = false;
    // The depth-test flag and duration of the last line drawn.
    ScriptingBool depthTest;
    float duration = 0.0f;
    int32_t lines = 0;
};
CallRecord& GetCallRecord();

// A wait object that waits for a number of frames.
class FrameWait : public CorvaEngine::CustomWaitObject
{
    NAKRI_CLASS(FrameWait, CorvaEngine::CustomWaitObject)

public:
    bool get_isStillWaiting() override { return m_Frames-- > 0; }

    int32_t m_Frames = 2;
};
void RegisterYieldTestClasses(Nakri::ImageBuilder& image);
// The pipeline classes of the runtime-handle tests.
void RegisterRuntimeHandleTestClasses(Nakri::ImageBuilder& image);
// The targets of the native entry-point tests.
void RegisterEntryPointTestClasses(Nakri::ImageBuilder& image);

void RegisterEngineApiTestImage(Nakri::ImageBuilder& image);
void RegisterEngineApiTestCalls();
} // namespace EngineApiTests
