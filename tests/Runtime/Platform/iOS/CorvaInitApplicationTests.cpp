/*
 * Drives the calls an iOS shell makes into the engine, from start-up through frames, pause and
 * input to cleanup, and checks what comes out. Engine state is process-wide, so tests that bring
 * the runtime up do it in a child process: either through EXPECT_EXIT, or through DelegateToChild,
 * after which the parent just returns. Where ScopedRecordingEngineSeams is in place, device,
 * sensor, touch and splash calls are noted as strings in one record, and tests compare that list
 * in order. The last tests run the whole sequence on a built data folder: start-up time, runtime,
 * no-graphics start, graphics start, first scene, frames, cleanup.
 */
#include "Runtime/Platform/iOS/CorvaInitApplication.h"

#include "Classes/Corva/KeyboardDelegate.h"
#include "Platform/UIKit/PlayerPrefs.h"
#include "Platform/UIKit/ScreenState.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/Core/Utilities/File.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/SplashScreen.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Platform/iOS/ApplicationNotices.h"
#include "Runtime/Platform/iOS/CorvaPlatformGlue.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerPause.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/SceneManager/AsyncOperation.h"
#include "Runtime/SceneManager/PreloadManager.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Services/Input/InputManager.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Threads/Thread.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/MemoryFileSystem.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Core/Memory/ChildProcess.h"
#include "tests/Runtime/Platform/iOS/ShellGlueTestSupport.h"
#include "tests/TestSupport/RecordingEngineSeams.h"
#include "tests/TestSupport/ShellTouches.h"
#include "tests/TestSupport/TestPaths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
using testing_child::DelegateToChild;

// Holds an ordered list of noted calls. It serves both for the seam record and for the messages
// delivered to scripts, so one vector comparison checks names, order and count together.
typedef std::vector<std::string> Calls;

// --- The rendering APIs of the build settings --------------------------------

struct RenderingAPICase
{
    const char* name;
    bool hasBuildSettings;
    // Raw values as the build settings store them. The table below maps 8 to shell id 2, 11 to 3
    // and 16 to 4; the other values it uses map to nothing.
    std::vector<int32_t> graphicsAPIs;
    // Limits how many entries of the list are looked at, not just how many ids come out: {16, 7,
    // 9, 11} with 3 gives {4}, because the 11 sits in the fourth place.
    int32_t maxCount;
    std::vector<int32_t> expected;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const RenderingAPICase& apiCase, std::ostream* out)
{
    *out << apiCase.name;
}

// Id 2 is the default, written when there is room but no usable entry was found. Unknown values
// are skipped without leaving a gap: {5, 16, 0, 8} with a maximum of 4 gives {4, 2}. Order follows
// the settings list and is not sorted, as {16, 8} giving {4, 2} shows.
const RenderingAPICase kRenderingAPICases[] = {
    {"NoBuildSettings", false, {}, 3, {2}},
    {"EmptyList", true, {}, 3, {2}},
    {"MetalThenES2", true, {16, 8}, 3, {4, 2}},
    {"EachKindOnce", true, {8, 11, 16}, 3, {2, 3, 4}},
    {"FourValidWithAMaximumOfThree", true, {16, 11, 8, 8}, 3, {4, 3, 2}},
    {"OtherValuesTakeNoSlot", true, {5, 16, 0, 8}, 4, {4, 2}},
    {"OnlyTheMaximumIsLookedAt", true, {16, 7, 9, 11}, 3, {4}},
    {"GarbageGivesTheDefault", true, {0, -1, 99, 12}, 3, {2}},
    {"InvalidWithinTheMaximumGivesTheDefault", true, {1, 11}, 1, {2}},
    {"MaximumOfOne", true, {11, 8}, 1, {3}},
    // No room: nothing is written, not even the default.
    {"NoRoom", true, {16}, 0, {}},
    {"NegativeRoom", true, {16}, -4, {}},
};

class RenderingAPITest : public testing::TestWithParam<RenderingAPICase>
{
protected:
    ManagerTableScope m_Managers;
};

// Installs a settings object for the case, or leaves the slot as the fixture has it, then checks
// the returned count, the ids written and that nothing behind them was touched.
TEST_P(RenderingAPITest, MapsTheBuildSettingsListToShellIds)
{
    const RenderingAPICase& apiCase = GetParam();
    BuildSettings* build = nullptr;
    if (apiCase.hasBuildSettings)
    {
        build = NewTestObject<BuildSettings>();
        build->m_GraphicsAPIs.assign(apiCase.graphicsAPIs.begin(), apiCase.graphicsAPIs.end());
        SetGameManager(kManagerBuildSettings, build);
    }
    // The value -7 is no shell id in the table, so a slot that still holds it was not written.
    // Eight slots are more than the largest maximum used, 4, which leaves room to notice a write
    // past the count.
    int32_t apis[8] = {-7, -7, -7, -7, -7, -7, -7, -7};
    const int32_t count = CorvaGetRenderingAPIs(apiCase.maxCount, apis);
    // An ASSERT, because count then serves as the end of a range and as a loop start; going on
    // with a wrong value could read outside the array.
    ASSERT_EQ(static_cast<int32_t>(apiCase.expected.size()), count);
    EXPECT_EQ(apiCase.expected, std::vector<int32_t>(apis, apis + count));
    for (int32_t i = count; i < 8; ++i)
        EXPECT_EQ(-7, apis[i]) << "slot " << i << " was written";
    if (build != nullptr)
    {
        // The slot is emptied before the object is destroyed, so the manager table does not keep a
        // pointer to a dead object for the next case.
        SetGameManager(kManagerBuildSettings, nullptr);
        DestroySingleObject(build);
    }
}

// The case name becomes part of the test name, so names in the table must be unique and consist of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, RenderingAPITest, testing::ValuesIn(kRenderingAPICases),
                         [](const testing::TestParamInfo<RenderingAPICase>& info) { return info.param.name; });

TEST(RenderingAPI, ANullOutputIsRefused)
{
    EXPECT_EQ(0, CorvaGetRenderingAPIs(3, nullptr));
}

// --- Start-up failures ---------------------------------------------------------

TEST(CorvaStartupDeathTest, AScriptingRuntimeThatDoesNotStartIsFatal)
{
    // EXPECT_EXIT runs the block in a child process and matches the pattern against that child's
    // standard error. The log handler is therefore installed first, so that the engine's text can
    // be matched, and the exit does not end the test program.
    EXPECT_EXIT(
        {
            CorvaSetLogEntryHandler(&WriteEngineTextToStandardError);
            PlayerInitRuntime();
            const char* const arguments[] = {""};
            InitializeScriptingRuntime("", "", 1, arguments);
            // The second start of the runtime fails.
            CorvaInitApplicationNoGraphics("/no/such/bundle");
        },
        testing::ExitedWithCode(1), "\n   Nakri intialization failed\n$");
}

struct EngineFailureCase
{
    // Doubles as the test name and as part of the temporary folder's name, so it must suit both.
    const char* name;
    // Makes the bundle's Data folder (or not) and gives the bundle path.
    std::string (*prepare)(const std::string& bundle);
};

void PrintTo(const EngineFailureCase& failure, std::ostream* out)
{
    *out << failure.name;
}

// Each entry breaks the start at a later point: no path, no Data folder, an empty one, then a file
// in it that cannot be read. All must end in the same message. An empty returned path stands for a
// null pointer, which the test substitutes; MissingDataFolder returns the path without creating
// anything.
const EngineFailureCase kEngineFailureCases[] = {
    {"NullBundlePath", [](const std::string&) { return std::string(); }},
    {"MissingDataFolder", [](const std::string& bundle) { return bundle; }},
    {"EmptyDataFolder",
     [](const std::string& bundle)
     {
         std::filesystem::create_directories(bundle + "/Data");
         return bundle;
     }},
    {"UnreadableGlobalGameManagers",
     [](const std::string& bundle)
     {
         std::filesystem::create_directories(bundle + "/Data");
         FILE* file = std::fopen((bundle + "/Data/globalgamemanagers").c_str(), "wb");
         std::fputs("not a serialized file", file);
         std::fclose(file);
         return bundle;
     }},
    {"UnreadableArchive",
     [](const std::string& bundle)
     {
         std::filesystem::create_directories(bundle + "/Data");
         FILE* file = std::fopen((bundle + "/Data/data.corva3d").c_str(), "wb");
         // The length of 13 counts the twelve letters and the written-out zero. A string function
         // such as fputs would stop before that zero.
         std::fwrite("NotAnArchive\0", 1, 13, file);
         std::fclose(file);
         return bundle;
     }},
};

class CorvaEngineFailureDeathTest : public testing::TestWithParam<EngineFailureCase>
{
protected:
    void SetUp() override
    {
        // The process id and the case name keep concurrent runs and the cases of one run apart.
        m_Bundle = (std::filesystem::temp_directory_path() /
                    ("corva-shell-" + std::to_string(getpid()) + "-" + GetParam().name))
                       .string();
        // Clears what an earlier run with the same process id may have left. MissingDataFolder
        // depends on this, since it expects the folder not to exist.
        std::filesystem::remove_all(m_Bundle);
    }
    void TearDown() override { std::filesystem::remove_all(m_Bundle); }

    std::string m_Bundle;
};

TEST_P(CorvaEngineFailureDeathTest, EndsWithTheEngineFailureText)
{
    const std::string bundle = GetParam().prepare(m_Bundle);
    // The pattern is anchored only at its end, so other engine text may come before the message,
    // but nothing may follow it.
    EXPECT_EXIT(
        {
            CorvaSetLogEntryHandler(&WriteEngineTextToStandardError);
            PlayerInitRuntime();
            CorvaInitApplicationNoGraphics(bundle.empty() ? nullptr : bundle.c_str());
        },
        testing::ExitedWithCode(1), "   engine intialization failed\n$");
}

INSTANTIATE_TEST_SUITE_P(Cases, CorvaEngineFailureDeathTest, testing::ValuesIn(kEngineFailureCases),
                         [](const testing::TestParamInfo<EngineFailureCase>& info) { return info.param.name; });

// Here the pattern is anchored at both ends, so the message must be everything the child writes.
// The first block replaces no seams; the second installs the recording ones and tells them to
// fail, and both must end the same way.
TEST(CorvaStartupDeathTest, NoGraphicsDeviceIsFatal)
{
    // Without a device maker, and with one that makes none.
    EXPECT_EXIT(
        {
            CorvaSetLogEntryHandler(&WriteEngineTextToStandardError);
            CorvaInitApplicationGraphics(false);
        },
        testing::ExitedWithCode(1), "^   gfx device intialization failed\n$");
    // The seams are replaced inside the block, so the change is made in the child that exits and
    // does not reach later tests.
    EXPECT_EXIT(
        {
            ScopedRecordingEngineSeams seams;
            GetEngineSeamRecord().deviceFails = true;
            CorvaSetLogEntryHandler(&WriteEngineTextToStandardError);
            CorvaInitApplicationGraphics(false);
        },
        testing::ExitedWithCode(1), "^   gfx device intialization failed\n$");
}

// The recording seams supply a device here, so the start gets past the device step and fails in
// the next one. The message tells the two apart: \"gfx\" here, \"gfx device\" in the test above.
TEST(CorvaStartupDeathTest, AGraphicsStartThatFailsIsFatal)
{
    // No global managers were loaded, so the engine's graphics start fails.
    EXPECT_EXIT(
        {
            ScopedRecordingEngineSeams seams;
            CorvaSetLogEntryHandler(&WriteEngineTextToStandardError);
            PlayerInitRuntime();
            InitializeEngine();
            CorvaInitApplicationGraphics(false);
        },
        testing::ExitedWithCode(1), "\n   gfx intialization failed\n$");
}

// --- The start orientation --------------------------------------------------------

struct StartOrientationCase
{
    // The settings number orientations differently from the screen: 0, 1, 2, 3 and 4 become 1, 2,
    // 4, 3 and 5. Note that 2 and 3 do not follow the simple plus-one step. Values outside 0 to 4,
    // such as -1, 5 and 40, request nothing.
    int32_t defaultOrientation;
    // 0: nothing requested.
    int32_t requested;
};

class StartOrientationTest : public testing::TestWithParam<StartOrientationCase>
{
protected:
    // Screen state is shared by all cases in the process. Without the reset, a request left
    // pending by one case would break the cases that expect none.
    void SetUp() override { ResetScreenState(); }
    void TearDown() override { ResetScreenState(); }
};

TEST_P(StartOrientationTest, TheDefaultOrientationBecomesTheRequest)
{
    PlayerSettings* settings = NewTestObject<PlayerSettings>();
    settings->defaultScreenOrientation = GetParam().defaultOrientation;
    ScreenManager& screen = GetScreenManager();
    // The qualified name calls ScreenManager's own version without virtual dispatch. It plants -3,
    // which no case requests, and must not itself leave a request pending: the cases with nothing
    // requested check for both the untouched -3 and the absence of a pending request.
    screen.ScreenManager::RequestOrientation(-3);
    CorvaRequestStartOrientation(*settings);
    if (GetParam().requested == 0)
    {
        EXPECT_FALSE(CorvaIsOrientationRequestPending());
        EXPECT_EQ(-3, screen.GetRequestedOrientation());
    }
    else
    {
        EXPECT_TRUE(CorvaIsOrientationRequestPending());
        EXPECT_EQ(GetParam().requested, screen.GetRequestedOrientation());
        EXPECT_EQ(GetParam().requested, CorvaGetRequestedOrientation());
        // Only screen orientation 5, reached from the setting 4, means automatic rotation; the
        // fixed orientations 1 to 4 must report false.
        EXPECT_EQ(GetParam().requested == 5, CorvaIsAutorotating());
    }
    DestroySingleObject(settings);
}

INSTANTIATE_TEST_SUITE_P(Cases, StartOrientationTest,
                         testing::Values(StartOrientationCase{0, 1}, StartOrientationCase{1, 2},
                                         StartOrientationCase{2, 4}, StartOrientationCase{3, 3},
                                         StartOrientationCase{4, 5}, StartOrientationCase{5, 0},
                                         StartOrientationCase{-1, 0}, StartOrientationCase{40, 0}),
                         [](const testing::TestParamInfo<StartOrientationCase>& info)
                         {
                             // A minus sign is not allowed in a test name, so -1 is spelled
                             // Minus1, while 40 stays 40.
                             const int32_t value = info.param.defaultOrientation;
                             return (value < 0 ? "Minus" + std::to_string(-value) : std::to_string(value));
                         });

// The allowed set is a bit mask in which screen orientation n has the bit 1 << (n - 1). Portrait
// is 1 and landscape right is 4, so the first request gives 1 | 8 = 9.
TEST(StartOrientation, TheAutorotationFlagsBecomeTheAllowedOrientations)
{
    PlayerSettings* settings = NewTestObject<PlayerSettings>();
    settings->allowedAutorotateToPortrait = true;
    settings->allowedAutorotateToPortraitUpsideDown = false;
    settings->allowedAutorotateToLandscapeRight = true;
    settings->allowedAutorotateToLandscapeLeft = false;
    CorvaRequestStartOrientation(*settings);
    // Landscape right is screen orientation 4 (bit 8), landscape left 3 (bit 4).
    EXPECT_EQ(1u | 8u, GetScreenManager().GetAllowedOrientations());
    // Indexed by screen orientation. Entries 0 and 5 are false because neither is a fixed
    // direction, so they have no bit in the mask.
    const bool allowed[] = {false, true, false, false, true, false};
    for (int32_t orientation = 0; orientation <= 5; ++orientation)
        EXPECT_EQ(allowed[orientation], CorvaIsOrientationAllowed(orientation)) << orientation;

    // Landscape right stays set from before while portrait goes and landscape left comes. The
    // expected 8 | 4 = 12 shows that a new request replaces the mask; if it were added to the old
    // one, the portrait bit would remain and give 13.
    settings->allowedAutorotateToPortrait = false;
    settings->allowedAutorotateToLandscapeLeft = true;
    CorvaRequestStartOrientation(*settings);
    EXPECT_EQ(8u | 4u, GetScreenManager().GetAllowedOrientations());
    DestroySingleObject(settings);
    ResetScreenState();
}

// --- The runtime start and the threading options -------------------------------------

struct ThreadingCase
{
    const char* name;
    std::vector<const char*> options;
    // The seam calls expected from the runtime start. An empty list means the threading mode must
    // not be set at all, which is different from setting mode 0.
    Calls calls;
};

void PrintTo(const ThreadingCase& threading, std::ostream* out)
{
    *out << threading.name;
}

// When several options are given, their order on the command line does not matter: direct wins
// over single-threaded, and single-threaded wins over the render thread. So st, mt and direct
// together give mode 0, and mt followed by st gives mode 2.
const ThreadingCase kThreadingCases[] = {
    {"NoOption", {}, {}},
    {"Direct", {"-force-gfx-direct"}, {"setGfxThreadingMode 0"}},
    {"SingleThreadedClient", {"-force-gfx-st"}, {"setGfxThreadingMode 2"}},
    {"RenderThread", {"-force-gfx-mt"}, {"setGfxThreadingMode 1"}},
    {"SingleThreadedBeforeRenderThread", {"-force-gfx-mt", "-force-gfx-st"}, {"setGfxThreadingMode 2"}},
    {"DirectBeforeEither", {"-force-gfx-st", "-force-gfx-mt", "-force-gfx-direct"}, {"setGfxThreadingMode 0"}},
    {"NamesIgnoreCase", {"-FORCE-GFX-ST"}, {"setGfxThreadingMode 2"}},
};

class CorvaInitRuntimeTest : public testing::TestWithParam<ThreadingCase>
{
};

TEST_P(CorvaInitRuntimeTest, KeepsTheCommandLineAndPassesTheThreadingModeOn)
{
    // In the parent this runs the test again in a child process and returns true; in the child it
    // returns false and the body goes on. The runtime can thus be started from a clean process for
    // each case.
    if (DelegateToChild({}))
        return;
    ScopedRecordingEngineSeams seams;
    // Static storage keeps the pointer array alive after the function returns, so command-line
    // code that still holds argv.data() finds valid memory. The strings themselves are literals
    // and live as long as the process.
    static std::vector<const char*> argv;
    argv = {"corva", "-batchmode"};
    argv.insert(argv.end(), GetParam().options.begin(), GetParam().options.end());
    // Shows that the later check proves something: the runtime is down before CorvaInitRuntime and
    // up after it.
    EXPECT_FALSE(IsRuntimeInitialized());
    CorvaInitRuntime(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(GetParam().calls, GetEngineSeamRecord().calls);
    EXPECT_TRUE(IsBatchMode()) << "the flags are derived from the command line";
    EXPECT_TRUE(HasCommandLineArgument("batchmode"));
    EXPECT_TRUE(IsRuntimeInitialized());
    EXPECT_TRUE(CurrentThreadIsMainThread());
    PlayerCleanupRuntime();
}

INSTANTIATE_TEST_SUITE_P(Cases, CorvaInitRuntimeTest, testing::ValuesIn(kThreadingCases),
                         [](const testing::TestParamInfo<ThreadingCase>& info) { return info.param.name; });

// --- Frames: batch mode, quit and stop ------------------------------------------------------

TEST(CorvaPlayerLoopStep, TheBatchFlagTurnsRenderingOff)
{
    if (DelegateToChild({}))
        return;
    StartObjectModelWithListeners();
    CorvaPlayerLoopStep(true);
    EXPECT_TRUE(IsBatchMode());
    EXPECT_FALSE(GetRenderFlag());
    CorvaPlayerLoopStep(false);
    EXPECT_FALSE(IsBatchMode());
    EXPECT_TRUE(GetRenderFlag());
    // Batch mode is switched on again so that the next frame has something to undo. After the step
    // with false, the last two checks would pass even if CorvaPlayerLoop changed neither flag.
    CorvaPlayerLoopStep(true);
    // Headless is not batch mode: the shell's frame always renders.
    CorvaPlayerLoop();
    EXPECT_FALSE(IsBatchMode());
    EXPECT_TRUE(GetRenderFlag());
    CorvaCleanup();
}

// Writes to standard error instead of the seam record because the test that uses it ends its
// process: a vector filled in the child would be lost, while its standard error reaches the
// parent.
void NoteDestroyedDeviceOnStandardError()
{
    std::fputs("device destroyed\n", stderr);
    std::fflush(stderr);
}

// Checks the order as well as the exit status. The device must be destroyed before the process
// ends, and if the frame came back to its caller, the extra line would break the fully anchored
// pattern.
TEST(CorvaPlayerLoopStepDeathTest, AQuitRequestCleansUpAndExitsWithStatusZero)
{
    EXPECT_EXIT(
        {
            StartObjectModelWithListeners();
            GetCorvaEngineSeams().destroyGfxDevice = &NoteDestroyedDeviceOnStandardError;
            NewManagerInSlot<InputManager>(kManagerInputManager)->RequestQuit();
            CorvaPlayerLoopStep(false);
            std::fputs("the frame returned\n", stderr);
        },
        testing::ExitedWithCode(0), "^device destroyed\n$");
}

// Unlike a quit, a stop returns to the caller with the process still running. The engine is down
// afterwards, so a later frame or cleanup must do nothing; the record staying at two calls proves
// that.
TEST(CorvaPlayerLoopStep, AStopRequestCleansUpAndDestroysTheDisplayLink)
{
    if (DelegateToChild({}))
        return;
    ScopedRecordingEngineSeams seams;
    StartObjectModelWithListeners();
    NewManagerInSlot<InputManager>(kManagerInputManager)->RequestStop();
    CorvaPlayerLoopStep(false);
    // The display link is the shell's, and there is no application here.
    EXPECT_EQ((Calls{"freeAllEngineSurfaces", "destroyGfxDevice"}), GetEngineSeamRecord().calls);
    EXPECT_FALSE(IsRuntimeInitialized());
    EXPECT_EQ(nullptr, GetInputManager());
    // Nothing is left to run a frame or a second cleanup of.
    CorvaPlayerLoopStep(false);
    CorvaCleanup();
    EXPECT_EQ(2u, GetEngineSeamRecord().calls.size());
}

// The counterpart to the quit and stop tests: an input manager exists but nothing was requested,
// so three frames must neither reach a cleanup seam nor take the runtime down.
TEST(CorvaPlayerLoopStep, WithoutARequestTheEngineGoesOn)
{
    if (DelegateToChild({}))
        return;
    ScopedRecordingEngineSeams seams;
    StartObjectModelWithListeners();
    NewManagerInSlot<InputManager>(kManagerInputManager);
    for (int frame = 0; frame < 3; ++frame)
        CorvaPlayerLoopStep(false);
    EXPECT_TRUE(GetEngineSeamRecord().calls.empty());
    EXPECT_TRUE(IsRuntimeInitialized());
    CorvaCleanup();
}

// --- Pause ---------------------------------------------------------------------------------------

class CorvaPauseTest : public testing::Test
{
protected:
    // Called by each test in its child: listeners, a shown and a hidden
    // object, build settings (the pause needs them) and a preferences folder.
    void StartEngine()
    {
        StartObjectModelWithListeners();
        CreateGameObject("Listener", "Transform", nullptr);
        // The inactive object is there to be passed over. Expected message lists name only
        // Listener, so a message sent to hidden objects would show up as an extra entry.
        CreateGameObject("Hidden", "Transform", nullptr)->SetActive(false);
        NewManagerInSlot<BuildSettings>(kManagerBuildSettings);
        m_Preferences = std::filesystem::temp_directory_path() / ("corva-pause-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_Preferences);
        PlayerPrefs::SetFolderForTesting(m_Preferences.string());
        // Drops whatever was noted while the objects were set up, so the first TakeMessages sees
        // just what the test itself caused.
        ApplicationMessages().clear();
    }
    void StopEngine()
    {
        PlayerPrefs::SetFolderForTesting("");
        std::filesystem::remove_all(m_Preferences);
        CorvaCleanup();
    }
    // The messages since the last call.
    Calls TakeMessages()
    {
        Calls taken;
        taken.swap(ApplicationMessages());
        return taken;
    }
    // Tells whether preferences were saved since the last call. Removing the file is what makes
    // the next answer meaningful, as an old file would look like a new save. Removing a file that
    // does not exist is not an error for std::filesystem::remove.
    bool TakePreferencesFile()
    {
        const bool written = std::filesystem::exists(PlayerPrefs::GetFilePath());
        std::filesystem::remove(PlayerPrefs::GetFilePath());
        return written;
    }

    std::filesystem::path m_Preferences;
};

// An announcement makes the following CorvaPause hold its message back until the next frame
// delivers it. The pause state and the saved preferences do not wait: both are checked before
// PlayerLoop runs. The second PlayerLoop shows that delivery happens once, and the resume half
// goes the same way.
TEST_F(CorvaPauseTest, AnAnnouncedPauseReachesTheScriptsOnceWithTheNextFrame)
{
    if (DelegateToChild({}))
        return;
    StartEngine();
    CorvaWillPause();
    CorvaPause(1);
    EXPECT_TRUE(TakeMessages().empty()) << "no immediate message";
    EXPECT_EQ(1, CorvaIsPaused());
    EXPECT_TRUE(TakePreferencesFile());
    PlayerLoop();
    EXPECT_EQ(Calls{"pause true to Listener"}, TakeMessages());
    PlayerLoop();
    EXPECT_TRUE(TakeMessages().empty());

    CorvaWillResume();
    CorvaPause(0);
    EXPECT_TRUE(TakeMessages().empty());
    EXPECT_EQ(0, CorvaIsPaused());
    EXPECT_TRUE(TakePreferencesFile());
    PlayerLoop();
    EXPECT_EQ(Calls{"pause false to Listener"}, TakeMessages());
    PlayerLoop();
    EXPECT_TRUE(TakeMessages().empty());
    // Each announcement holds back one message only.
    CorvaPause(1);
    EXPECT_EQ(Calls{"pause true to Listener"}, TakeMessages());
    StopEngine();
}

TEST_F(CorvaPauseTest, AnUnannouncedPauseSendsItsMessageAtOnce)
{
    if (DelegateToChild({}))
        return;
    StartEngine();
    CorvaPause(1);
    EXPECT_EQ(Calls{"pause true to Listener"}, TakeMessages());
    EXPECT_EQ(kPlayerPausedInactive, GetPlayerPause());
    PlayerLoop();
    EXPECT_TRUE(TakeMessages().empty());
    // Any other non-zero flag pauses as well, with the message false.
    CorvaPause(0);
    // The flag 7 pauses just as 1 does, but its message says false. Hence the two equal entries
    // below: one from the resume, one from this pause.
    CorvaPause(7);
    EXPECT_EQ((Calls{"pause false to Listener", "pause false to Listener"}), TakeMessages());
    EXPECT_EQ(1, CorvaIsPaused());
    StopEngine();
}

TEST_F(CorvaPauseTest, AnnouncementsThatChangeNothingAreIgnored)
{
    if (DelegateToChild({}))
        return;
    StartEngine();
    // Not paused: nothing to resume, so the pause's message is not held back.
    CorvaWillResume();
    EXPECT_FALSE(WillResumePending());
    CorvaPause(1);
    EXPECT_EQ(Calls{"pause true to Listener"}, TakeMessages());
    // Paused already: nothing to pause.
    CorvaWillPause();
    EXPECT_FALSE(WillPausePending());
    // The state does not change here, yet CorvaPause still sends its message. That makes it
    // visible that the ignored announcement held nothing back.
    CorvaPause(1);
    EXPECT_EQ(Calls{"pause true to Listener"}, TakeMessages());

    // A resume announced and a pause announced before the frame: the pause
    // waits for the resume to be delivered.
    CorvaWillResume();
    // The player is still paused, because the resume has only been announced. The pause
    // announcement is therefore dropped and the pending resume kept, and the next frame delivers
    // the single message false.
    CorvaWillPause();
    EXPECT_TRUE(WillResumePending());
    EXPECT_FALSE(WillPausePending());
    CorvaPause(0);
    PlayerLoop();
    EXPECT_EQ(Calls{"pause false to Listener"}, TakeMessages());
    StopEngine();
}

TEST_F(CorvaPauseTest, OnlyTheInactivePauseCountsAsPaused)
{
    if (DelegateToChild({}))
        return;
    StartEngine();
    // Indexed by the state's own value, so it relies on the three constants covering 0 to 2, with
    // kPlayerPausedInactive being 2.
    const int32_t expected[] = {0, 0, 1};
    for (int32_t state : {kPlayerRunning, kPlayerPaused, kPlayerPausedInactive})
    {
        // Goes back to running first, so that each state is entered from the same starting point.
        SetPlayerPause(kPlayerRunning, false);
        SetPlayerPause(state, false);
        EXPECT_EQ(expected[state], CorvaIsPaused()) << state;
    }
    SetPlayerPause(kPlayerRunning, false);
    StopEngine();
}

TEST_F(CorvaPauseTest, ACallFromAnotherThreadWarnsAndStillRuns)
{
    if (DelegateToChild({}))
        return;
    StartEngine();
    testing::internal::CaptureStdout();
    // On the main thread this must print nothing. The exact comparison below would fail if it
    // added a warning of its own.
    CorvaCheckMainThread();
    // Joining at once makes sure the call has finished before the captured output and the pending
    // flag are read.
    std::thread([] { CorvaWillPause(); }).join();
    EXPECT_EQ("Warning: Calling CorvaPause functions should be done on the main thread!",
              testing::internal::GetCapturedStdout());
    EXPECT_TRUE(WillPausePending());
    CorvaPause(1);
    EXPECT_TRUE(TakeMessages().empty()) << "the announcement held the message back";
    StopEngine();
}

// --- Input ------------------------------------------------------------------------------------------

TEST(CorvaUpdateInput, WaitsForTheSplashScreenAndAnUnpausedPlayer)
{
    if (DelegateToChild({}))
        return;
    ScopedRecordingEngineSeams seams;
    StartObjectModelWithListeners();
    NewManagerInSlot<BuildSettings>(kManagerBuildSettings);
    PlayerSettings* settings = NewManagerInSlot<PlayerSettings>(kManagerPlayerSettings);
    // The first half depends on the splash screen being enabled in fresh settings; without it,
    // states 0 to 2 would not hold input back.
    ASSERT_TRUE(settings->GetSplashScreenSettings().GetShowSplashScreen());
    EngineSeamRecord& record = GetEngineSeamRecord();
    // States 0, 1 and 2 all count as unfinished; the record is set to 3 further down to let input
    // through.
    for (int32_t state : {0, 1, 2})
    {
        record.splashState = state;
        CorvaUpdateInput();
    }
    EXPECT_TRUE(record.calls.empty()) << "held back until the splash screen is done";
    EXPECT_FALSE(GetCorvaAppGlueState().inputStarted);

    record.splashState = 3;
    // The plain pause stops input too, although CorvaIsPaused reports 0 for it. The input check is
    // thus wider than that function.
    SetPlayerPause(kPlayerPaused, false);
    CorvaUpdateInput();
    EXPECT_TRUE(record.calls.empty()) << "nothing while paused";
    SetPlayerPause(kPlayerRunning, false);

    CorvaUpdateInput();
    EXPECT_TRUE(GetCorvaAppGlueState().inputStarted);
    CorvaUpdateInput();
    // Touch input is started by the first update that gets through and not again, so two updates
    // give one start and two rounds of three calls, seven in all.
    EXPECT_EQ((Calls{"startTouchInput", "readGyroscopeAndMotion", "deliverTouches", "updateGameControllers",
                     "readGyroscopeAndMotion", "deliverTouches", "updateGameControllers"}),
              record.calls);

    // Without the splash screen, one that never started does not hold input back.
    record.calls.clear();
    // State 0 held input back earlier in this test. With the splash screen disabled in the
    // settings, the same state must let it through.
    record.splashState = 0;
    settings->GetSplashScreenSettings().m_ShowSplashScreen = false;
    CorvaUpdateInput();
    EXPECT_EQ((Calls{"readGyroscopeAndMotion", "deliverTouches", "updateGameControllers"}), record.calls);
    CorvaCleanup();
}

TEST(CorvaUpdateKeyboard, ShowsTheKeyboardOnceAfterItWasOpened)
{
    // The game view the keyboard's edit line goes into.
    ShellTouches shell;
    ASSERT_TRUE(shell.Launched());
    // The delegate is shared, so the keyboard is hidden first to give a known starting point for
    // the check that an update alone does not open it.
    KeyboardHide();
    CorvaUpdateKeyboard();
    EXPECT_FALSE(KeyboardIsActive()) << "nothing was asked for";

    CorvaKeyboardObject keyboard;
    // After the keyboard type 4, the four flags are autocorrection, multiline, secure and alert.
    // They alternate true and false, so swapping two neighbours would fail one of the checks
    // below.
    CorvaKeyboardOpen(&keyboard, "draft", 4, true, false, true, false, "name");
    EXPECT_EQ("draft", std::string(keyboard.text.c_str()));
    EXPECT_EQ(4, keyboard.keyboardType);
    EXPECT_TRUE(keyboard.autocorrection);
    EXPECT_FALSE(keyboard.multiline);
    EXPECT_TRUE(keyboard.secure);
    EXPECT_FALSE(keyboard.alert);
    const uikit::TextField& field = KeyboardDelegate::Instance()->GetTextField();
    EXPECT_EQ("draft", field.Text());
    EXPECT_EQ("name", field.Placeholder());
    EXPECT_EQ(4, field.KeyboardType());
    EXPECT_TRUE(KeyboardIsActive());
    EXPECT_FALSE(field.IsFirstResponder()) << "opening only asks for the keyboard";

    // Opening only files a request; this update carries it out by making the field first
    // responder. The request is used up here, which is why the update after KeyboardHide does not
    // bring the keyboard back.
    CorvaUpdateKeyboard();
    EXPECT_TRUE(field.IsFirstResponder());
    EXPECT_TRUE(KeyboardIsActive());
    KeyboardHide();
    EXPECT_FALSE(KeyboardIsActive());
    EXPECT_TRUE(KeyboardIsDone());
    CorvaUpdateKeyboard();
    EXPECT_FALSE(field.IsFirstResponder()) << "the request was carried out once";

    // With no keyboard object to fill in, the call must not leave a request behind: the following
    // update finds nothing to show.
    CorvaKeyboardOpen(nullptr, "ignored", 0, false, false, false, false, nullptr);
    CorvaUpdateKeyboard();
    EXPECT_FALSE(field.IsFirstResponder());
    // Ends the shared delegate. The reference named field came from it, so nothing may read that
    // reference after this line.
    KeyboardDelegate::Destroy();
}

// --- The console hook --------------------------------------------------------------------------------

std::vector<std::string> g_HandledText;
// What the handler returns: non-zero keeps the text to itself, 0 lets it go on to the console as
// well.
int g_HandlerAnswer = 1;

// Formats with vsnprintf, which cuts text off at 255 characters plus the terminator instead of
// overrunning the buffer. It consumes args, and the expected console text \"passed 2\" shows that
// the same arguments can still be printed after the handler has answered 0.
int RecordEngineText(int32_t, const char* format, va_list args)
{
    char buffer[256];
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    g_HandledText.push_back(buffer);
    return g_HandlerAnswer;
}

// Three lines take three routes: the first reaches the handler alone, the second both the handler
// and the console, and the third, after the handler is removed, the console alone.
TEST(CorvaSetLogEntryHandler, TheHandlerTakesTheTextWhenItSaysSo)
{
    g_HandledText.clear();
    CorvaSetLogEntryHandler(&RecordEngineText);
    testing::internal::CaptureStdout();
    g_HandlerAnswer = 1;
    PrintfConsole("taken %d\n", 1);
    g_HandlerAnswer = 0;
    PrintfConsole("passed %d\n", 2);
    CorvaSetLogEntryHandler(nullptr);
    PrintfConsole("plain %d\n", 3);
    EXPECT_EQ("passed 2\nplain 3\n", testing::internal::GetCapturedStdout());
    EXPECT_EQ((std::vector<std::string>{"taken 1\n", "passed 2\n"}), g_HandledText);
}

// --- The real engine on the game's data ----------------------------------------------------------------

// The game's data, built once by the parent process; the children start
// the engine on it.
class CorvaRealStartTest : public testing::TestWithParam<bool>
{
protected:
    static void SetUpTestSuite()
    {
        // A child is handed the parent's folder on its command line. If it ran this set-up, it
        // would spend time building a second copy that no test reads.
        if (testing_child::InChild())
            return;
        // GoogleTest runs this once per suite, so also for the two fixtures derived from this one.
        // They share the path, as the process id is the same, and the folder is emptied before
        // each build.
        s_Bundle = (std::filesystem::temp_directory_path() / ("corva-bundle-" + std::to_string(getpid()))).string();
        std::filesystem::remove_all(s_Bundle);
        s_Built = BuildOrCopyDataBundle(CORVA_DATABUILD_PROGRAM, s_Bundle);
    }
    static void TearDownTestSuite()
    {
        if (!testing_child::InChild())
            std::filesystem::remove_all(s_Bundle);
    }

    static inline std::string s_Bundle;
    // Result of the build: 0 is success, and -1 means it has not run. Tests check it in the
    // parent, because a child skips the build and keeps -1.
    static inline int s_Built = -1;
};

// A global, because the two lambdas that make and delete the handler capture nothing and still
// have to agree on which object it is.
FileSystemHandler* g_Catalog = nullptr;

// Frames until the condition holds; false after a minute.
template <class Condition> bool RunFramesUntil(Condition condition)
{
    // The steady clock does not jump when the system time is changed, so the minute is a real one.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    // The condition is tested before each frame, so one that already holds runs no frame. The
    // deadline is looked at between frames and cannot cut short a frame that hangs.
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        CorvaPlayerLoop();
    }
    return true;
}

TEST_P(CorvaRealStartTest, StartsLoadsTheFirstSceneRunsFramesAndCleansUp)
{
    const bool splash = GetParam();
    // The parent checks the build and passes the bundle path on; everything below this block runs
    // in the child.
    if (!testing_child::InChild())
    {
        ASSERT_EQ(0, s_Built) << "corva-databuild failed";
        DelegateToChild({"-bundle", s_Bundle});
        return;
    }
    const std::string bundle = GetFirstCommandLineValue("bundle").c_str();
    ScopedRecordingEngineSeams seams;
    GetCorvaEngineSeams().newResourceCatalogHandler = [](const char* prefix) -> FileSystemHandler*
    {
        NoteSeamCall(std::string("newResourceCatalogHandler ") + prefix);
        g_Catalog = CORVA_NEW(MemoryFileSystem, kMemFile)("res:");
        return g_Catalog;
    };
    GetCorvaEngineSeams().deleteResourceCatalogHandler = [](FileSystemHandler* handler)
    {
        // Notes whether the object handed back is the one made above, so the expected cleanup list
        // also checks that the right handler was returned.
        NoteSeamCall(handler == g_Catalog ? "deleteResourceCatalogHandler" : "a stranger deleted");
        CORVA_DELETE(handler, kMemFile);
    };
    EngineSeamRecord& record = GetEngineSeamRecord();

    static const char* argv[] = {"corva", "-force-gfx-st"};
    CorvaInitStartupTime();
    CorvaInitRuntime(2, argv);
    CorvaInitApplicationNoGraphics(bundle.c_str());
    EXPECT_EQ(g_Catalog, GetCorvaAppGlueState().resourceCatalogHandler);
    ASSERT_NE(nullptr, GetPlayerSettingsPtr());
    // The built data asks for automatic rotation in any orientation.
    EXPECT_TRUE(CorvaIsOrientationRequestPending());
    EXPECT_EQ(5, CorvaGetRequestedOrientation());
    EXPECT_EQ(1u | 2u | 4u | 8u, GetScreenManager().GetAllowedOrientations());
    // OpenGL ES 3, then 2.
    int32_t apis[3] = {};
    ASSERT_EQ(2, CorvaGetRenderingAPIs(3, apis));
    EXPECT_EQ(3, apis[0]);
    EXPECT_EQ(2, apis[1]);

    // This is the moment to change the setting: the player settings exist once the no-graphics
    // start has loaded them, and the graphics start that follows decides by them whether to begin
    // the splash screen.
    GetPlayerSettings()->GetSplashScreenSettings().m_ShowSplashScreen = splash;
    CorvaInitApplicationGraphics(false);
    CorvaLoadApplication();
    // The order is part of the check. Mode 2 comes from -force-gfx-st, the catalog handler is made
    // in the no-graphics start, and the rest follows during the graphics start and the load.
    Calls expected = {"setGfxThreadingMode 2", "newResourceCatalogHandler res:",
                      "initializeGfxDevice",   "createLowerResBlitTexture",
                      "startSensors",          "startTouchInput"};
    if (splash)
        expected.push_back("beginSplashScreen");
    expected.push_back("startFrameTiming");
    EXPECT_EQ(expected, record.calls);
    EXPECT_EQ(&record.device, GetGfxDevice());
    record.calls.clear();

    // Set while the first scene is still being loaded behind the splash screen. Without a splash
    // screen the scene is loaded at once and this stays null.
    AsyncOperation* load = GetCorvaAppGlueState().firstSceneLoad;
    if (splash)
    {
        ASSERT_NE(nullptr, load);
        EXPECT_FALSE(load->GetAllowSceneActivation());
        // The splash screen shows: the scene is read but not activated, as
        // long as the frames go on.
        const PreloadManagerOperation* operation = dynamic_cast<const PreloadManagerOperation*>(load);
        ASSERT_NE(nullptr, operation);
        EXPECT_TRUE(RunFramesUntil([&] { return operation->GetState() == PreloadManagerOperation::kPerformed; }));
        // Ten more frames after the scene has been read, to show that it stays unactivated for as
        // long as the splash state does not change.
        for (int frame = 0; frame < 10; ++frame)
            CorvaPlayerLoop();
        EXPECT_LT(0u, record.device.CountOf("ImmediateBegin")) << "the splash screen draws over the frames";
        EXPECT_FALSE(load->IsDone());
        EXPECT_FALSE(load->GetAllowSceneActivation());
        EXPECT_TRUE(record.calls.empty());
        // State 2 is still unfinished but lets the scene go. One frame then allows activation,
        // begins the fade-out and pauses it, so that the fade does not run while the scene
        // activates; \"pauseSplashScreen false\" follows once the load is done.
        record.splashState = 2;
        CorvaPlayerLoop();
        EXPECT_TRUE(load->GetAllowSceneActivation());
        EXPECT_EQ((Calls{"beginSplashScreenFadeOut", "pauseSplashScreen true"}), record.calls);
        EXPECT_TRUE(RunFramesUntil([] { return GetCorvaAppGlueState().firstSceneLoad == nullptr; }));
        EXPECT_EQ((Calls{"beginSplashScreenFadeOut", "pauseSplashScreen true", "pauseSplashScreen false"}),
                  record.calls);
    }
    else
        EXPECT_EQ(nullptr, load) << "loaded at once";
    SceneRecord* scene = GetRuntimeSceneManager().GetActiveScene();
    ASSERT_NE(nullptr, scene);
    EXPECT_EQ(0, scene->buildIndex);

    for (int frame = 0; frame < 5; ++frame)
        CorvaPlayerLoop();
    record.calls.clear();
    CorvaCleanup();
    // The catalog handler goes first and the device last, after the surfaces have been freed. The
    // second cleanup below must leave the list at these three entries.
    EXPECT_EQ((Calls{"deleteResourceCatalogHandler", "freeAllEngineSurfaces", "destroyGfxDevice"}), record.calls);
    EXPECT_EQ(nullptr, GetCorvaAppGlueState().resourceCatalogHandler);
    EXPECT_FALSE(IsRuntimeInitialized());
    EXPECT_EQ(nullptr, GetGfxDevice());
    CorvaCleanup();
    EXPECT_EQ(3u, record.calls.size()) << "the cleanup runs once";
}

// The start-up's own "res:" handler: the asset catalog of the main bundle.
class CorvaRealStartCatalogTest : public CorvaRealStartTest
{
};

// The fixture is parameterized, but TEST_F runs without a parameter, so GetParam must not be
// called here.
TEST_F(CorvaRealStartCatalogTest, TheAssetCatalogIsMountedUnderResAndReadLikeAnyFile)
{
    if (!testing_child::InChild())
    {
        ASSERT_EQ(0, s_Built) << "corva-databuild failed";
        // The asset is written by the parent before the child starts, since the child only reads
        // the finished folder.
        std::filesystem::create_directories(s_Bundle + "/AssetCatalog");
        std::ofstream(s_Bundle + "/AssetCatalog/greeting") << "hello from the catalog";
        // The catalog is the main bundle's: the child's bundle folder.
        const char* old = std::getenv("CORVA_BUNDLE_PATH");
        // Copied into a string because the pointer from getenv may become invalid once setenv
        // changes the variable.
        const std::string saved = old != nullptr ? old : "";
        // Set in the parent so that the child inherits it, then put back, or removed if it was not
        // set before, so later tests see the environment unchanged.
        setenv("CORVA_BUNDLE_PATH", s_Bundle.c_str(), 1);
        DelegateToChild({"-bundle", s_Bundle});
        if (old != nullptr)
            setenv("CORVA_BUNDLE_PATH", saved.c_str(), 1);
        else
            unsetenv("CORVA_BUNDLE_PATH");
        return;
    }
    const std::string bundle = GetFirstCommandLineValue("bundle").c_str();
    ScopedRecordingEngineSeams seams;
    static const char* argv[] = {"corva", "-force-gfx-st"};
    CorvaInitStartupTime();
    CorvaInitRuntime(2, argv);
    CorvaInitApplicationNoGraphics(bundle.c_str());
    FileSystemHandler* catalog = GetCorvaAppGlueState().resourceCatalogHandler;
    ASSERT_NE(nullptr, catalog);
    EXPECT_STREQ("AssetCatalog", catalog->GetName());
    ASSERT_NE(nullptr, GetFileSystem());
    EXPECT_EQ(catalog, GetFileSystem()->GetHandler("res:greeting"));
    core::string text;
    ASSERT_TRUE(ReadStringFromFile(&text, "res:greeting"));
    EXPECT_STREQ("hello from the catalog", text.c_str());
    // A name that climbs out of the catalog folder with \"..\" must not be readable through the
    // \"res:\" prefix.
    EXPECT_FALSE(ReadStringFromFile(&text, "res:../Data/globalgamemanagers"));
    CorvaCleanup();
    EXPECT_EQ(nullptr, GetCorvaAppGlueState().resourceCatalogHandler);
}

// The engine's own splash screen between the shell's calls, on a clock the
// test turns: the first scene waits for the logos, the fade-out waits for
// the scene, input waits for the fade-out.
class CorvaRealSplashTest : public CorvaRealStartTest
{
};

// Time in seconds as the splash screen sees it. It stands still until the test moves it, so real
// loading time has no influence on the result.
double g_SplashClock = 0.0;

TEST_F(CorvaRealSplashTest, TheFirstSceneWaitsForTheLogosAndTheFadeOutForTheScene)
{
    if (!testing_child::InChild())
    {
        ASSERT_EQ(0, s_Built) << "corva-databuild failed";
        DelegateToChild({"-bundle", s_Bundle});
        return;
    }
    const std::string bundle = GetFirstCommandLineValue("bundle").c_str();
    ScopedRecordingEngineSeams seams;
    CorvaEngineSeams& entries = GetCorvaEngineSeams();
    // A default-constructed table holds the engine's own entries. Five splash functions are copied
    // back from it over the recording ones, while device, sensor and touch calls are still
    // recorded.
    const CorvaEngineSeams real;
    entries.beginSplashScreen = real.beginSplashScreen;
    entries.isSplashScreenFinished = real.isSplashScreenFinished;
    entries.isSplashScreenFadingOut = real.isSplashScreenFadingOut;
    entries.beginSplashScreenFadeOut = real.beginSplashScreenFadeOut;
    entries.pauseSplashScreen = real.pauseSplashScreen;
    entries.newResourceCatalogHandler = nullptr;
    // Must be in place before the graphics start, which begins the splash screen and reads its
    // first time.
    SetSplashScreenClock([] { return g_SplashClock; });
    EngineSeamRecord& record = GetEngineSeamRecord();

    static const char* argv[] = {"corva", "-force-gfx-st"};
    CorvaInitStartupTime();
    CorvaInitRuntime(2, argv);
    CorvaInitApplicationNoGraphics(bundle.c_str());
    ASSERT_TRUE(IsSplashScreenEnabled());
    CorvaInitApplicationGraphics(false);
    EXPECT_EQ(kSplashShowingLogos, GetSplashScreenState());
    CorvaLoadApplication();
    AsyncOperation* load = GetCorvaAppGlueState().firstSceneLoad;
    ASSERT_NE(nullptr, load);
    const PreloadManagerOperation* operation = dynamic_cast<const PreloadManagerOperation*>(load);
    ASSERT_NE(nullptr, operation);
    // The clock is still 0 here, so the logos cannot run out however long the scene takes to read.
    EXPECT_TRUE(RunFramesUntil([&] { return operation->GetState() == PreloadManagerOperation::kPerformed; }));
    record.calls.clear();
    CorvaUpdateInput();
    EXPECT_TRUE(record.calls.empty()) << "no input while the splash screen shows";

    // The engine logo's two seconds are over: the scene may activate, the fade-out holds.
    g_SplashClock = 1.99;
    CorvaPlayerLoop();
    EXPECT_FALSE(load->GetAllowSceneActivation());
    g_SplashClock = 2.0;
    CorvaPlayerLoop();
    EXPECT_EQ(kSplashFadingOut, GetSplashScreenState());
    EXPECT_TRUE(load->GetAllowSceneActivation());
    // Seven seconds after the fade-out began, far more than its half second. It still counts as
    // fading below, because it was held until a frame found the scene active.
    g_SplashClock = 9.0;
    EXPECT_TRUE(RunFramesUntil([] { return GetCorvaAppGlueState().firstSceneLoad == nullptr; }));
    ASSERT_NE(nullptr, GetRuntimeSceneManager().GetActiveScene());
    EXPECT_EQ(kSplashFadingOut, GetSplashScreenState()) << "held while the scene activated";

    // Half a second from the frame that found the scene active.
    g_SplashClock = 9.49;
    CorvaPlayerLoop();
    EXPECT_FALSE(IsSplashScreenFinished());
    g_SplashClock = 9.5;
    CorvaPlayerLoop();
    EXPECT_TRUE(IsSplashScreenFinished());
    record.calls.clear();
    CorvaUpdateInput();
    EXPECT_EQ((Calls{"startTouchInput", "readGyroscopeAndMotion", "deliverTouches", "updateGameControllers"}),
              record.calls);
    CorvaCleanup();
    // Removed after the cleanup, so the frames and the shutdown all ran on the test's clock.
    SetSplashScreenClock(nullptr);
}

// Runs the full start twice, as Disabled for false and Shown for true.
INSTANTIATE_TEST_SUITE_P(Splash, CorvaRealStartTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Shown" : "Disabled"; });
} // namespace
