// The last level played to its end in the real player, headless on the fixed
// clock, by a recorded input: the game scene opened on the finale, the chase
// walked and the keeper sneaked past, the ending's slow-down (real time, so
// the fixed clock's) stopping the picture, the white fade and the cover, the
// game finished into the credits, which roll and then open the level select
// (after the game's first finish in the normal mode, the level select's
// hard-mode reveal: the credits lead back to the menu, not to the title).
#include "tests/Game/Play/GamePlaySupport.h"

#include "tests/TestSupport/TestPaths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace gameplay;

// The highest row (top-down) with a near-white pixel between the fractions
// left and right of the frame's width, or -1 for none.
int TopWhiteRow(const Frame& frame, double left, double right)
{
    for (int y = 0; y < frame.height; ++y)
        for (int x = int(left * frame.width); x < int(right * frame.width); ++x)
        {
            const unsigned char* p = &frame.rgb[(size_t(y) * size_t(frame.width) + size_t(x)) * 3];
            if (p[0] > 200 && p[1] > 200 && p[2] > 200)
                return y;
        }
    return -1;
}

// The share of warm pixels (the light's colour: bright, red above blue) in
// a box given as fractions of the frame, top-down; the echoes and the white
// fade are grey.
double WarmShare(const Frame& frame, double left, double top, double right, double bottom)
{
    size_t warm = 0, all = 0;
    for (int y = int(top * frame.height); y < int(bottom * frame.height); ++y)
        for (int x = int(left * frame.width); x < int(right * frame.width); ++x, ++all)
        {
            const unsigned char* p = &frame.rgb[(size_t(y) * size_t(frame.width) + size_t(x)) * 3];
            if (p[0] > 150 && p[0] > p[2] + 12)
                ++warm;
        }
    return all == 0 ? 0.0 : double(warm) / double(all);
}

// The content built once with the game scene opened first, on the finale;
// an empty path when the build failed (reported once).
const fs::path& FinaleBundle()
{
    return SharedGameBundle("GameScene", "Finale");
}

// Frames of the recorded route (tests/data/recorded/finale.txt): the figure
// reaches the end area near frame 1680 with the press held; time stands
// still for the slow-down's last three seconds (near 2130 to 2220), the
// white fade is full by 2310, the cover black by 2400 and the credits scene
// starts; its heading rises through the middle of the frame near 2760 to
// 2820; the level select is back and still by the route's end.
constexpr int kWalkedFrom = 1560, kEndReached = 1680, kWhiteFrom = 2220;
constexpr int kLightGrown = 1700, kLightWidened = 2200;
constexpr int kWhite = 2310, kCovered = 2399;
constexpr int kRollA = 2760, kRollB = 2820;

TEST(FinalePlay, TheLastLevelSlowsIntoWhiteAndTheCreditsRollIntoTheLevelSelect)
{
    const fs::path& bundle = FinaleBundle();
    ASSERT_FALSE(bundle.empty());
    const PlayerHome home(bundle);
    const TempFolder& folder = home.folder;
    const fs::path hashes = folder.path / "hashes.txt";
    const fs::path input = fs::path(CORVA_TEST_DATA_DIR) / "recorded" / "finale.txt";
    // Pixels hashed (and so drawn) only where their stillness is checked.
    std::vector<std::string> switches = {
        "-frame-time",   "0.0333333",
        "-input",        input.string(),
        "-output",       folder.path.string(),
        "-frame-hashes", hashes.string(),
        "-hash-pixels",  std::to_string(kWalkedFrom) + "-" + std::to_string(kWhiteFrom)};
    for (int frame : {kLightGrown, kLightWidened, kWhite, kCovered, kRollA, kRollB})
        switches.insert(switches.end(), {"-write-frame", std::to_string(frame)});
    const ProgramRun run = home.Play(switches);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ(std::vector<std::string>{}, FaultLines(run.output)) << run.output;

    // Never caught (a catch restarts the level: the game scene again), the
    // game finished: the credits, then the menu. The game scene stands in
    // for the start scene in this build, hence its first name.
    EXPECT_TRUE(HasLine(run.output, "  scenes entered: 3 (StartScene, CreditsScene, MenuScene)")) << run.output;
    EXPECT_TRUE(HasLine(run.output, "  levels completed: 1 (Level 24 normal - Finale)")) << run.output;
    // The finish is recorded: the finale is the list's 24th level.
    const PlayerHome::Progress progress = home.ReadProgress();
    EXPECT_EQ(24, progress.normal);

    // The figure keeps walking into the end wall: until time slows the
    // picture changes every frame or so; at the slow-down's end it stands
    // still for seconds with the press still held.
    EXPECT_LE(LongestStillRun(hashes, kWalkedFrom, kEndReached), 5);
    EXPECT_GE(LongestStillRun(hashes, kEndReached, kWhiteFrom), 60);

    // The light: a tall bar right of the figure once grown, then, widened
    // by the ending's tween, a box over the still picture; never the whole
    // frame.
    Frame grown, widened;
    ASSERT_TRUE(ReadFrame(WrittenFrame(folder.path, kLightGrown), grown));
    EXPECT_GT(WarmShare(grown, 0.545, 0.15, 0.575, 0.50), 0.6) << "the light's bar";
    EXPECT_LT(WarmShare(grown, 0.0, 0.0, 0.5, 1.0), 0.01) << "left of the light";
    ASSERT_TRUE(ReadFrame(WrittenFrame(folder.path, kLightWidened), widened));
    EXPECT_GT(WarmShare(widened, 0.32, 0.15, 0.60, 0.50), 0.6) << "the light's box";
    EXPECT_LT(WarmShare(widened, 0.70, 0.0, 1.0, 1.0), 0.01) << "right of the light";

    // The white, then the cover over all of it: the screen black (the UI
    // camera once drew the world's fader over its own cover).
    Frame white, covered, rollA, rollB, menu;
    ASSERT_TRUE(ReadFrame(WrittenFrame(folder.path, kWhite), white));
    EXPECT_GT(WhiteShare(white, 0.0, 0.0, 1.0, 1.0), 0.95) << "the white fade";
    ASSERT_TRUE(ReadFrame(WrittenFrame(folder.path, kCovered), covered));
    EXPECT_LT(LitShare(covered, 0.0, 0.0, 1.0, 1.0), 0.01) << "the cover";

    ASSERT_TRUE(ReadFrame(WrittenFrame(folder.path, kRollA), rollA));
    ASSERT_TRUE(ReadFrame(WrittenFrame(folder.path, kRollB), rollB));
    const int topA = TopWhiteRow(rollA, 0.3, 0.7), topB = TopWhiteRow(rollB, 0.3, 0.7);
    EXPECT_GT(topA, rollA.height / 3) << "the credits' heading, low in the frame";
    EXPECT_GE(topB, 0) << "the credits' heading";
    EXPECT_LT(topB, topA - 40) << "the credits roll up";

    // The level select: its heading, and card I centred with its title (the
    // hard mode's reveal starts there; a plain return would have gone to the
    // progress's card, XXIV).
    ASSERT_TRUE(ReadFrame(folder.path / "last-frame.png", menu));
    EXPECT_GT(WhiteShare(menu, 0.38, 0.10, 0.62, 0.15), 0.04) << "the level select's heading";
    EXPECT_GT(WhiteShare(menu, 0.47, 0.42, 0.53, 0.50), 0.01) << "card I's title";
}

// The same escape with a gamepad: the stick walks, the sneak button held
// from before the keeper is sent until it has vanished in the light. The
// sneak is slow, so the keeper must be behind and the light reached before
// the keeper's zone gives the figure away, sixteen seconds after the keeper
// was sent.
TEST(FinalePlay, AGamepadSneaksPastTheKeeperIntoTheLightAndTheCredits)
{
    const fs::path& bundle = FinaleBundle();
    ASSERT_FALSE(bundle.empty());
    const PlayerHome home(bundle);
    const fs::path input = fs::path(CORVA_TEST_DATA_DIR) / "recorded" / "finale-gamepad.txt";
    const ProgramRun run =
        home.Play({"-frame-time", "0.0333333", "-input", input.string(), "-output", home.folder.path.string()});
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ(std::vector<std::string>{}, FaultLines(run.output)) << run.output;
    EXPECT_TRUE(HasLine(run.output, "  scenes entered: 2 (StartScene, CreditsScene)")) << run.output;
    EXPECT_TRUE(HasLine(run.output, "  levels completed: 1 (Level 24 normal - Finale)")) << run.output;
    EXPECT_EQ(24, home.ReadProgress().normal);
}
} // namespace
