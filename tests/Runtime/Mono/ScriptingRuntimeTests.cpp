/*
 * Checks what starting the scripting runtime leaves behind: the internal calls registered
 * beforehand, the folders and names handed over, and the functions installed for the player. The
 * start itself happens once, in the test environment, and the ordinary tests only look at its
 * result. Starting again and shutting down are tried in the child process of a death test, so the
 * runtime of the other tests keeps running.
 */
#include "Runtime/Mono/ManagedAttributeManager.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Platform/iOS/CorvaInitApplication.h"
#include "Runtime/Player/PlayerScripting.h"
#include "tests/Runtime/Mono/ScriptingTestImage.h"
#include "tests/Runtime/Mono/ScriptingTestSupport.h"

#include "Platform/ManagedRuntime/InternalCalls.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace ScriptingTests
{
namespace
{
TEST(ScriptingRuntimeStart, RegistersInternalCallsBeforeTheRuntimeStarts)
{
    const StartRecord& start = GetStartRecord();
    // Registration must run exactly once, and while the runtime is still not started. The values
    // were recorded during that run, as the state can no longer be seen now.
    EXPECT_EQ(start.registrationRuns, 1);
    EXPECT_FALSE(start.runtimeStartedAtRegistration);
    EXPECT_EQ(start.configFolderAtRegistration, "");
    EXPECT_NE(Nakri::LookupInternalCall("Tests.Mono::Answer()"), nullptr);
}

TEST(ScriptingRuntimeStart, HandsOverArgumentsFoldersDomainAndConfiguration)
{
    EXPECT_EQ(Nakri::GetRuntimeState(), Nakri::RuntimeState::Running);
    EXPECT_TRUE(IsScriptingRuntimeInitialized());
    EXPECT_EQ(Nakri::GetCommandLineArguments(), std::vector<std::string>{""});
    EXPECT_EQ(Nakri::GetConfigFolder(), kManagedFolder);
    EXPECT_EQ(Nakri::GetDataFolder(), kManagedFolder);
    ASSERT_NE(Nakri::GetRootDomain(), nullptr);
    EXPECT_EQ(Nakri::GetRootDomain()->GetName(), "Nakri Root Domain");
    EXPECT_EQ(Nakri::GetConfigurationName(), "unused_application_configuration");
}

TEST(ScriptingRuntimeStart, InstallsTheAttributeManagerAndShutdownForTheEngine)
{
    const PlayerScriptingInterface& scripting = GetPlayerScriptingInterface();
    ASSERT_NE(scripting.createAttributeAllocator, nullptr);
    ASSERT_NE(scripting.destroyAttributeAllocator, nullptr);
    // Compared by address, since calling it here would stop the runtime for the tests that follow.
    EXPECT_EQ(scripting.shutdownRuntime, &ShutdownScriptingRuntime);

    EXPECT_EQ(GetManagedAttributeManager(), nullptr);
    // The manager exists only between these two calls, and the test leaves none behind.
    scripting.createAttributeAllocator();
    EXPECT_NE(GetManagedAttributeManager(), nullptr);
    scripting.destroyAttributeAllocator();
    EXPECT_EQ(GetManagedAttributeManager(), nullptr);
}

// The runtime of this program is already running, so a second start fails.
TEST(ScriptingRuntimeStartDeathTest, FailedStartPrintsAndExitsWithStatusOne)
{
    // EXPECT_EXIT matches its pattern against standard error only, so the child first sends the
    // engine's printed output there. The hook is set in the child and does not touch this process.
    EXPECT_EXIT(
        {
            SetPrintfConsoleHook(&ToStandardError);
            CorvaInitApplicationNoGraphics("/bundle");
        },
        testing::ExitedWithCode(1), "   Nakri intialization failed\n");
}

TEST(ScriptingRuntimeStartDeathTest, ShutdownStopsTheRuntimeForGood)
{
    // The child reports through its exit status: 0 if the runtime stopped and also refused a
    // second start, 3 if either failed.
    EXPECT_EXIT(
        {
            ShutdownScriptingRuntime();
            const bool stopped = Nakri::GetRuntimeState() == Nakri::RuntimeState::Stopped;
            const char* const arguments[] = {""};
            const bool restarted = InitializeScriptingRuntime(kManagedFolder, kManagedFolder, 1, arguments);
            std::exit(stopped && !restarted ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
}
} // namespace
} // namespace ScriptingTests
