// The sprite toolkit's test program: the object model and one scripting
// runtime started as the engine starts them, with the game's script image.

#include "Game/Scripts/GameScriptsImage.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "tests/Runtime/Core/ObjectModelTestSupport.h"

#include <gtest/gtest.h>

namespace
{
class SpriteToolkitTestEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        EnsureObjectModelStarted();
        SetScriptingExceptionsFatal(false);
        ASSERT_TRUE(AddGameScriptsImage());
        const char* const arguments[] = {""};
        ASSERT_TRUE(InitializeScriptingRuntime("/bundle/Data/Managed", "/bundle/Data/Managed", 1, arguments));
    }
};

[[maybe_unused]] testing::Environment* const s_Environment =
    testing::AddGlobalTestEnvironment(new SpriteToolkitTestEnvironment);
} // namespace
