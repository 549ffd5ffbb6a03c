// A recorded input replayed by the player in this process (a child of the
// test): each event goes through the host's event queue and the shell's own
// conversion, and the engine's input holds it during the frame it names.

#include "Classes/Corva/TouchPool.h"
#include "Classes/PlayerEntry/PlayerHarness.h"
#include "Game/Scripts/Data/LevelAnalytics.h"
#include "Game/Scripts/GameLiterals.h"
#include "Platform/ManagedRuntime/String.h"
#include "Runtime/Graphics/SplashScreen.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Services/Input/InputManager.h"
#include "tests/Runtime/Core/Memory/ChildProcess.h"
#include "tests/TestSupport/ProgramRun.h"
#include "tests/TestSupport/RecordingEngineSeams.h"
#include "tests/TestSupport/TestPaths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <unistd.h>

namespace
{
struct FrameInput
{
    bool splashOver = false;
    bool space = false;
    uint32_t touches = 0;
    float padX = 0.0f;
};

std::map<int32_t, FrameInput> g_Seen;

// After the frame's scripts: what the engine's input holds.
void NoteInput(int32_t)
{
    const player::PlayerHarness* harness = player::PlayerHarness::Active();
    const InputManager* input = GetInputManager();
    // Frame 0 is the one the shell draws before the display link starts.
    if (harness == nullptr || input == nullptr || harness->CurrentFrame() == 0)
        return;
    FrameInput& seen = g_Seen[harness->CurrentFrame()];
    seen.splashOver = IsSplashScreenFinished();
    seen.space = input->GetKey(' ');
    seen.touches = CorvaGetTouchCount();
    seen.padX = input->GetJoystickPosition(1, 0);
}

std::vector<std::string> g_CompletedSeen;
std::vector<std::string> g_ForwardedTimings;
bool g_HarnessTracks = false;

// A tracker installed before the player's: it still hears every timing.
void ForwardedScreenView(System::String*) {}
void ForwardedEvent(System::String*, System::String*, System::String*, const int64_t*) {}
void ForwardedTiming(System::String*, System::String* timingName, int64_t, System::String*)
{
    g_ForwardedTimings.push_back(System::String::ToUtf8(timingName));
}
const Game::AnalyticsTracker::Hits kEarlierTracker = {&ForwardedScreenView, &ForwardedEvent, &ForwardedTiming};

// At frame 40 the game's analytics report a finished level as the game's
// controller makes them do: its attempt time, level time and retries.
void FinishALevel(int32_t)
{
    const player::PlayerHarness* harness = player::PlayerHarness::Active();
    if (harness == nullptr)
        return;
    if (harness->CurrentFrame() == 40)
    {
        const Game::AnalyticsTracker::Hits* tracker = Game::AnalyticsTracker::get_Shared();
        g_HarnessTracks = tracker != nullptr && tracker != &kEarlierTracker;
        if (!g_HarnessTracks)
            return;
        System::String* level = System::String::New("Level 2 - Normal: Corridors");
        for (const char* timing :
             {GameLiterals::AttemptTimeName, GameLiterals::LevelTimeName, GameLiterals::RetriesName})
            tracker->timingHit(level, System::String::New(timing), 1500, level);
    }
    if (harness->CurrentFrame() == 41)
        g_CompletedSeen = harness->LevelsCompleted();
}

class ReplayInputTest : public testing::Test
{
protected:
    static constexpr const char* kBundleVariable = "CORVA_REPLAY_TEST_BUNDLE";

    static void SetUpTestSuite()
    {
        if (testing_child::InChild())
            return;
        // The game's data, whose level list the game's analytics name
        // levels from; under ctest, the run's shared build of it.
        const std::string content = std::string(CORVA_TEST_DATA_DIR) + "/../../Content";
        auto build = [&content](const std::filesystem::path& bundle)
        {
            const ProgramRun built =
                RunProgram({CORVA_DATABUILD_PROGRAM, "--game", (bundle / "Data").string(), content});
            EXPECT_EQ(0, built.status) << built.output;
            return built.status == 0;
        };
        if (!SharedBuildsFolder().empty())
        {
            // Laid out as the play tests' build of the shipped content.
            const std::filesystem::path shared = SharedBuild(
                "game-shipped", [&build](const std::filesystem::path& folder) { return build(folder / "Bundle"); });
            s_Built = !shared.empty();
            s_Bundle = s_Built ? (shared / "Bundle").string() : std::string();
        }
        else
        {
            s_Bundle = (std::filesystem::temp_directory_path() / ("corva-replay-" + std::to_string(getpid()))).string();
            std::filesystem::remove_all(s_Bundle);
            s_Built = build(s_Bundle);
            s_Owned = true;
        }
        setenv(kBundleVariable, s_Bundle.c_str(), 1);
    }
    static void TearDownTestSuite()
    {
        if (s_Owned)
            std::filesystem::remove_all(s_Bundle);
    }
    static inline std::string s_Bundle;
    static inline bool s_Built = false;
    static inline bool s_Owned = false;
};
} // namespace

TEST_F(ReplayInputTest, RecordedEventsReachTheEnginesInputAtTheirFrames)
{
    if (!testing_child::InChild())
    {
        ASSERT_TRUE(s_Built) << "corva-databuild failed";
        testing_child::DelegateToChild({});
        return;
    }
    setenv("CORVA_BUNDLE_PATH", std::getenv(kBundleVariable), 1);
    // The command line keeps pointers into the arguments for the rest of the process.
    static const std::string input = testing::TempDir() + "replay-input-" + std::to_string(getpid()) + ".txt";
    // Touches and pads reach the engine once the splash screen is over.
    std::ofstream(input) << "# each event on its frame\n"
                            "105 key down Space\n"
                            "108 key up Space\n"
                            "110 touch down 0 0.5 0.5\n"
                            "113 touch up 0 0.5 0.5\n"
                            "116 mouse down 40 40\n"
                            "119 mouse up 40 40\n"
                            "121 pad 0 axis leftx -0.5\n"
                            "124 pad 0 axis leftx 0\n"
                            "126 end\n";
    SetPlayerLoopDisplayHook(kPlayerLoopHookDisplayRendered, &NoteInput);
    static const std::string output = testing::TempDir();
    static const char* argv[] = {"corva-player", "-headless",   "-frame-time", "0.0333333",
                                 "-input",       input.c_str(), "-output",     output.c_str()};
    EXPECT_EQ(0, player::PlayerMain(int(std::size(argv)), argv));
    std::filesystem::remove(input);
    std::filesystem::remove(output + "/last-frame.png");

    // Every frame of the run, and at most the one that takes the quit.
    ASSERT_EQ(1, g_Seen.begin()->first);
    ASSERT_GE(g_Seen.rbegin()->first, 126);
    ASSERT_LE(g_Seen.rbegin()->first, 127);
    ASSERT_EQ(size_t(g_Seen.rbegin()->first), g_Seen.size());
    ASSERT_TRUE(g_Seen[100].splashOver);
    for (int32_t frame = 100; frame <= 126; ++frame)
    {
        const FrameInput& seen = g_Seen[frame];
        EXPECT_EQ(frame >= 105 && frame < 108, seen.space) << "frame " << frame;
        // A touch counts from its frame until the frame after it lifted.
        const bool finger = frame >= 110 && frame <= 113;
        const bool mouse = frame >= 116 && frame <= 119;
        EXPECT_EQ(finger || mouse ? 1u : 0u, seen.touches) << "frame " << frame;
        // A stick is 16 bits.
        EXPECT_NEAR(frame >= 121 && frame < 124 ? -0.5f : 0.0f, seen.padX, 1e-4) << "frame " << frame;
    }
}

TEST_F(ReplayInputTest, AFinishedLevelTheGameReportsCountsAsCompletedAndReachesTheEarlierTracker)
{
    if (!testing_child::InChild())
    {
        ASSERT_TRUE(s_Built) << "corva-databuild failed";
        testing_child::DelegateToChild({});
        return;
    }
    setenv("CORVA_BUNDLE_PATH", std::getenv(kBundleVariable), 1);
    SetPlayerLoopDisplayHook(kPlayerLoopHookDisplayRendered, &FinishALevel);
    Game::AnalyticsTracker::SetShared(&kEarlierTracker);
    static const std::string output = testing::TempDir();
    static const char* argv[] = {"corva-player", "-headless", "-frame-time", "0.0333333",
                                 "-frames",      "45",        "-output",     output.c_str()};
    EXPECT_EQ(0, player::PlayerMain(int(std::size(argv)), argv));
    std::filesystem::remove(output + "/last-frame.png");
    EXPECT_TRUE(g_HarnessTracks);
    EXPECT_EQ(std::vector<std::string>{"Level 2 - Normal: Corridors"}, g_CompletedSeen);
    EXPECT_EQ((std::vector<std::string>{GameLiterals::AttemptTimeName, GameLiterals::LevelTimeName,
                                        GameLiterals::RetriesName}),
              g_ForwardedTimings);
    // The player's tracker is gone with the player; the earlier one is back.
    EXPECT_EQ(&kEarlierTracker, Game::AnalyticsTracker::get_Shared());
    Game::AnalyticsTracker::SetShared(nullptr);
}
