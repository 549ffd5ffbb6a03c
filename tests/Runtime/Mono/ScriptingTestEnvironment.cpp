// One started scripting runtime per test program, as the start without
// graphics leaves it, with the test images beside the engine assembly.
// Script exceptions are not fatal here, so that tests see them; a death test
// turns the switch on in its child.

#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "tests/Runtime/Mono/Bindings/BindingTestImage.h"
#include "tests/Runtime/Mono/CoroutineTestImage.h"
#include "tests/Runtime/Mono/PersistentEventTestImage.h"
#include "tests/Runtime/Mono/ScriptBehaviourTestImage.h"
#include "tests/Runtime/Mono/ScriptFieldTestImage.h"
#include "tests/Runtime/Mono/ScriptTreeTestImage.h"
#include "tests/Runtime/Mono/ScriptingTestImage.h"
#include "tests/Runtime/Mono/ScriptingTestSupport.h"

#include "Platform/ManagedRuntime/Image.h"
#include "Platform/ManagedRuntime/InternalCalls.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

#include <gtest/gtest.h>

namespace ScriptingTests
{
namespace
{
// Filled by the registration callback during the start and read by the tests through
// GetStartRecord.
StartRecord s_StartRecord;

int32_t AnswerCall()
{
    return 42;
}

void RegisterTestInternalCalls()
{
    // Counted before the early return, so a repeated run shows in the record while the values of
    // the first run stay untouched.
    ++s_StartRecord.registrationRuns;
    if (s_StartRecord.registrationRuns > 1)
        return;
    s_StartRecord.runtimeStartedAtRegistration = Nakri::GetRuntimeState() != Nakri::RuntimeState::NotStarted;
    s_StartRecord.configFolderAtRegistration = Nakri::GetConfigFolder();
    // Internal calls are stored under one common function type, hence the cast. The name is the
    // key for the lookup and includes the parentheses.
    Nakri::AddInternalCall("Tests.Mono::Answer()", reinterpret_cast<Nakri::InternalCallFunction>(&AnswerCall));
}

class ScriptingEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        // Order matters from here on: classes, images and the registration callback are all handed
        // over before InitializeScriptingRuntime. The callback is only stored at this point and
        // runs later, as part of the start.
        EnsureObjectModelStarted();
        SetScriptingExceptionsFatal(false);
        AddInternalCallRegistration(&RegisterTestInternalCalls);
        AddCorvaEngineClasses(&RegisterEngineTestClasses);
        AddCorvaEngineClasses(&EventTests::RegisterEventEngineClasses);
        // A failed ASSERT_TRUE returns from SetUp at once, so the runtime is not started with an
        // image lacking.
        ASSERT_TRUE(Nakri::AddImage(kTestImageName, &RegisterScriptTestImage));
        ASSERT_TRUE(Nakri::AddImage("Game.dll", &RegisterGameImage));
        ASSERT_TRUE(Nakri::AddImage("Game.exe", &RegisterGameExeImage));
        ASSERT_TRUE(
            Nakri::AddImage(ScriptBehaviourTests::kScriptImageName, &ScriptBehaviourTests::RegisterScriptImage));
        ASSERT_TRUE(Nakri::AddImage(ScriptFieldTests::kFieldImageName, &ScriptFieldTests::RegisterScriptFieldImage));
        ASSERT_TRUE(Nakri::AddImage(ScriptTreeTests::kTreeImageName, &ScriptTreeTests::RegisterScriptTreeImage));
        ASSERT_TRUE(Nakri::AddImage(CoroutineTests::kCoroutineImageName, &CoroutineTests::RegisterCoroutineImage));
        ASSERT_TRUE(Nakri::AddImage(BindingTests::kBindingImageName, &BindingTests::RegisterBindingImage));
        ASSERT_TRUE(Nakri::AddImage(EventTests::kEventImageName, &EventTests::RegisterEventTestImage));
        // The count passed below must match the number of entries in this array, which is 1.
        const char* const arguments[] = {""};
        ASSERT_TRUE(InitializeScriptingRuntime(kManagedFolder, kManagedFolder, 1, arguments));
    }
};

// The initializer runs before main, so the environment is registered by the time the tests run.
// GoogleTest takes ownership of the object, and the variable exists only to make the call happen.
[[maybe_unused]] testing::Environment* const s_Environment =
    testing::AddGlobalTestEnvironment(new ScriptingEnvironment);
} // namespace

const StartRecord& GetStartRecord()
{
    return s_StartRecord;
}

std::vector<std::string> AllTestAssemblies()
{
    // Names the engine assembly and three of the images added in SetUp. The images for behaviours,
    // fields, trees, coroutines, bindings and events are registered with the runtime but are not
    // in this list, so a manager loaded from it is not told of them.
    return {kCorvaEngineImageName, kTestImageName, "Game.dll", "Game.exe"};
}
} // namespace ScriptingTests
