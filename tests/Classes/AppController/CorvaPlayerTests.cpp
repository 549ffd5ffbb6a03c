// The player program end to end on the game's data: headless frames, a real
// window under Xvfb, and SIGINT.

#include "tests/TestSupport/ProgramRun.h"
#include "tests/TestSupport/RecordingEngineSeams.h"
#include "tests/TestSupport/TestPaths.h"

#include <filesystem>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
// The game's data, built once for the program's tests and removed at exit.
struct PlayerBundle
{
    std::string path;
    ~PlayerBundle()
    {
        if (!path.empty())
            std::filesystem::remove_all(path);
    }
};

const std::string& Bundle()
{
    static const PlayerBundle s_Bundle = []
    {
        PlayerBundle bundle;
        const std::string path =
            (std::filesystem::temp_directory_path() / ("corva-player-" + std::to_string(getpid()))).string();
        std::filesystem::remove_all(path);
        if (BuildDataBundle(CORVA_DATABUILD_PROGRAM, path) == 0)
            bundle.path = path;
        else
            std::filesystem::remove_all(path);
        return bundle;
    }();
    return s_Bundle.path;
}

std::string BundleSetting()
{
    return "CORVA_BUNDLE_PATH=" + Bundle();
}

bool HaveProgram(const char* name)
{
    const std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}
} // namespace

TEST(CorvaPlayer, HeadlessRunsTheGameForTheFramesAndQuits)
{
    ASSERT_FALSE(Bundle().empty()) << "corva-databuild failed";
    const ProgramRun run = RunProgram({CORVA_PLAYER_PROGRAM, "-headless", "-frames", "30"}, nullptr, {BundleSetting()});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("UIKit: headless through SDL's offscreen video driver"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("GL_VERSION: OpenGL ES "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("-> applicationDidBecomeActive()"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("corva-player: 30 frames\n"), std::string::npos) << run.output;
}

TEST(CorvaPlayer, WithoutTheGamesDataTheStartFails)
{
    const ProgramRun run = RunProgram({CORVA_PLAYER_PROGRAM, "-headless", "-frames", "3"}, nullptr,
                                      {"CORVA_BUNDLE_PATH=/nonexistent-corva-bundle"});
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_EQ(run.output.find("corva-player: 3 frames"), std::string::npos) << run.output;
}

TEST(CorvaPlayer, ADisplayThatCannotBeOpenedIsLoggedAndTheRunGoesOnHeadless)
{
    ASSERT_FALSE(Bundle().empty()) << "corva-databuild failed";
    const ProgramRun run = RunProgram({CORVA_PLAYER_PROGRAM, "-frames", "3"}, nullptr,
                                      {"DISPLAY=:4095", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=x11", BundleSetting()});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("SDL_Init failed: "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("; going on headless"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("UIKit: headless through SDL's offscreen video driver"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("corva-player: 3 frames\n"), std::string::npos) << run.output;
}

TEST(CorvaPlayer, AnInterruptEndsItWithStatusZero)
{
    ASSERT_FALSE(Bundle().empty()) << "corva-databuild failed";
    const ProgramRun run = RunProgram({CORVA_PLAYER_PROGRAM, "-headless"}, "GL_VERSION", {BundleSetting()});
    EXPECT_EQ(run.status, 0) << run.output;
}

TEST(CorvaPlayer, RunsTheGameInARealWindowUnderXvfb)
{
    if (!HaveProgram("Xvfb") || !HaveProgram("xvfb-run"))
        GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_FALSE(Bundle().empty()) << "corva-databuild failed";
    const ProgramRun run =
        RunProgram({"xvfb-run", "-a", "-s", "-screen 0 1280x800x24", CORVA_PLAYER_PROGRAM, "-frames", "30"}, nullptr,
                   {BundleSetting()});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("UIKit: windowed through SDL's x11 video driver"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("corva-player: 30 frames\n"), std::string::npos) << run.output;
}
