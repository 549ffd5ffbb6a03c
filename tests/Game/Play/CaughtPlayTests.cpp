// The figure caught by a listener in the real player: the relay level sends
// its listener through the first room as soon as the figure walks in. The
// death shakes the camera (the game scene's camera shake once had no target
// and its first shake ended the program), then the level starts again.
#include "tests/Game/Play/GamePlaySupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace
{
using namespace gameplay;

TEST(CaughtPlay, ACaughtFigureShakesTheCameraAndTheLevelStartsAgain)
{
    TempFolder folder;
    ASSERT_FALSE(folder.path.empty());
    const fs::path& bundle = SharedGameBundle("GameScene", "Relay");
    ASSERT_FALSE(bundle.empty());
    // Past the title card, a held press right of the figure walks it into
    // the first relay.
    std::ofstream(folder.path / "walk.txt") << "420 mouse down 900 384\n"
                                               "650 mouse up 900 384\n"
                                               "700 end\n";
    const PlayerHome home(bundle);
    const ProgramRun run = home.Play(
        {"-frame-time", "0.0333333", "-input", (folder.path / "walk.txt").string(), "-output", folder.path.string()});
    EXPECT_EQ(0, run.status) << run.output;
    EXPECT_EQ(std::vector<std::string>{}, CrashLines(run)) << run.output;
    EXPECT_EQ(std::vector<std::string>{}, FaultLines(run.output)) << run.output;
    // The restart loads the game scene again.
    EXPECT_NE(std::string::npos, run.output.find("scenes entered: 2 (StartScene, GameScene)\n")) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("levels completed: 0\n")) << run.output;
}
} // namespace
