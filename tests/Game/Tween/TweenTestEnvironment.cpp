// The tween engine's test program: the object model and one started
// scripting runtime, as the engine's start-up leaves them.

#include "Platform/ManagedRuntime/Image.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "tests/Game/Tween/TweenSceneTestImage.h"
#include "tests/Game/Tween/TweenTestImage.h"
#include "tests/Runtime/Core/ObjectModelTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Runs once before the first test of the program, so every fixture finds the runtime started.
class TweenTestEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        EnsureObjectModelStarted();
        SetScriptingExceptionsFatal(false);
        // Both images are added before the runtime is initialized. If a step fails, the assertion
        // leaves SetUp and the later ones are not attempted.
        ASSERT_TRUE(Nakri::AddImage(TweenTests::kTweenTestImageName, &TweenTests::RegisterTweenTestImage));
        ASSERT_TRUE(Nakri::AddImage(TweenTests::kTweenSceneImageName, &TweenTests::RegisterTweenSceneImage));
        const char* const arguments[] = {""};
        ASSERT_TRUE(InitializeScriptingRuntime("/bundle/Data/Managed", "/bundle/Data/Managed", 1, arguments));
    }
};

// Initialized before main, so the environment is registered by the time the tests run. GoogleTest
// takes ownership and deletes it.
[[maybe_unused]] testing::Environment* const s_Environment =
    testing::AddGlobalTestEnvironment(new TweenTestEnvironment);
} // namespace
