// One started scripting runtime per test program, with the engine assembly
// registered, as the start without graphics leaves it: boxes, strings and
// exceptions of the API's value types need it.

#include "Runtime/Mono/ScriptingRuntime.h"

#include <gtest/gtest.h>

namespace
{
class CorvaEngineEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        const char* const arguments[] = {""};
        ASSERT_TRUE(InitializeScriptingRuntime("/bundle/Data/Managed", "/bundle/Data/Managed", 1, arguments));
    }
};

[[maybe_unused]] testing::Environment* const s_Environment =
    testing::AddGlobalTestEnvironment(new CorvaEngineEnvironment);
} // namespace
