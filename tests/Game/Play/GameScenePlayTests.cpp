// The authored game scene in the real player: the content built with the
// game scene as the first scene, then the player run headless on it. The
// scene's scripts find their classes, every reference between them survives
// the load whatever the order of the objects in the file, the controller
// wakes and starts the list's first level, and no frame reports an error.
// The title and menu scenes as built: their toolkit UI draws through the UI
// camera.
#include "tests/Game/Play/GamePlaySupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace
{
using namespace gameplay;

struct SceneFrame
{
    const char* scene;
    const char* frames;
    std::vector<Box> lit;
    // Dark unless the UI camera were of the old bottom-left kind (its origin
    // in the frame's lower left corner).
    Box dark;
};

// The title and the level select, each built as the first scene and run on
// the fixed clock past the splash and its fade in. The UI camera is centred
// on its origin, a 640-unit screen high.
TEST(GameScenePlay, TheMenuScenesDrawTheirToolkitUI)
{
    const SceneFrame scenes[] = {
        {"StartScene",
         "720",
         {{"the title", 0.38, 0.32, 0.62, 0.43, 0.08}, {"the translated start text", 0.40, 0.74, 0.60, 0.79, 0.04}},
         {"the lower left corner", 0.0, 0.6, 0.2, 0.9, 0.0}},
        {"MenuScene",
         "400",
         {{"the translated heading", 0.38, 0.10, 0.62, 0.15, 0.04}, {"the back button", 0.03, 0.10, 0.08, 0.15, 0.04}},
         {"the left middle", 0.0, 0.3, 0.2, 0.65, 0.0}},
    };
    for (const SceneFrame& scene : scenes)
    {
        SCOPED_TRACE(scene.scene);
        TempFolder folder;
        ASSERT_FALSE(folder.path.empty());
        const ProgramRun build = BuildGame(folder.path, scene.scene);
        ASSERT_EQ(0, build.status) << build.output;

        const PlayerHome home(folder.path / "Bundle");
        const ProgramRun run =
            home.Play({"-frames", scene.frames, "-frame-time", "0.0166667", "-output", folder.path.string()});
        ASSERT_EQ(0, run.status) << run.output;
        EXPECT_EQ(std::vector<std::string>{}, FaultLines(run.output)) << run.output;

        Frame frame;
        ASSERT_TRUE(ReadFrame(folder.path / "last-frame.png", frame));
        ASSERT_GT(frame.width, 100);
        ASSERT_GT(frame.height, 100);
        for (const Box& box : scene.lit)
            EXPECT_GT(WhiteShare(frame, box.left, box.top, box.right, box.bottom), box.least) << box.what;
        const Box& dark = scene.dark;
        EXPECT_EQ(0.0, WhiteShare(frame, dark.left, dark.top, dark.right, dark.bottom)) << dark.what;
    }
}

TEST(GameScenePlay, TheGameSceneRunsInThePlayerWithoutAFault)
{
    TempFolder folder;
    ASSERT_FALSE(folder.path.empty());
    const ProgramRun build = BuildGame(folder.path, "GameScene");
    ASSERT_EQ(0, build.status) << build.output;

    const PlayerHome home(folder.path / "Bundle");
    const ProgramRun run = home.Play({"-frames", "240"});
    EXPECT_EQ(0, run.status) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("corva-player: 240 frames\n")) << run.output;
    EXPECT_EQ(std::vector<std::string>{}, FaultLines(run.output)) << run.output;
}

// The start level on the fixed clock: idle, then walked to its exit with a
// held press (the figure steers towards the pointer and the camera follows
// it: right along the first room, down the corridor, right to the exit),
// then walked again over the progress the first walk saved. No run may end
// in a fault (the walk lesson once raised a null reference when its
// demonstration clip was missing); the footsteps must be heard above the
// level's music, which is all the idle run plays; the first walk completes
// the level and the level flow loads the next; the second run reads the
// saved progress, so the same walk is a replay of a level already done.
TEST(GameScenePlay, ARecordedWalkFinishesTheStartLevelAndItsProgressIsKept)
{
    TempFolder folder;
    ASSERT_FALSE(folder.path.empty());
    const ProgramRun build = BuildGame(folder.path, "GameScene");
    ASSERT_EQ(0, build.status) << build.output;
    std::ofstream(folder.path / "idle.txt") << "700 end\n";
    // The title card is gone by frame 420.
    std::ofstream(folder.path / "walk.txt") << "420 mouse down 900 384\n"
                                               "630 mouse move 512 740\n"
                                               "920 mouse move 900 384\n"
                                               "1300 mouse up 900 384\n"
                                               "1500 end\n";

    const PlayerHome home(folder.path / "Bundle");
    const fs::path save = home.SaveFile();
    auto play = [&](const char* input, const char* hashes)
    {
        ProgramRun played = home.Play({"-frame-time", "0.0333333", "-input", (folder.path / input).string(), "-output",
                                       folder.path.string(), "-frame-hashes", (folder.path / hashes).string()});
        EXPECT_EQ(0, played.status) << input << "\n" << played.output;
        EXPECT_EQ(std::vector<std::string>{}, FaultLines(played.output)) << played.output;
        return played;
    };
    const ProgramRun idle = play("idle.txt", "idle-hashes.txt");
    EXPECT_NE(std::string::npos, idle.output.find("levels completed: 0\n")) << idle.output;
    EXPECT_FALSE(fs::exists(save));

    const ProgramRun first = play("walk.txt", "walk-hashes.txt");
    EXPECT_NE(std::string::npos, first.output.find("scenes entered: 2 (StartScene, GameScene)\n")) << first.output;
    EXPECT_NE(std::string::npos, first.output.find("levels completed: 1 (Level 1 normal - Awakening)\n"))
        << first.output;
    EXPECT_TRUE(fs::exists(save));

    const ProgramRun second = play("walk.txt", "second-hashes.txt");
    EXPECT_NE(std::string::npos, second.output.find("levels completed: 1 (Level 1 normal replay - Awakening)\n"))
        << second.output;

    const float quiet = PeakBetween(folder.path / "idle-hashes.txt", 430, 700);
    const float walked = PeakBetween(folder.path / "walk-hashes.txt", 430, 700);
    ASSERT_GE(quiet, 0.0f);
    EXPECT_GT(walked, quiet * 1.5f) << "idle peak " << quiet << ", walked peak " << walked;
}
} // namespace
