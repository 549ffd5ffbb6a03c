// The authored game scene in the real player: the content built with the
// game scene as the first scene, then the player run headless on it. The
// scene's scripts find their classes, every reference between them survives
// the load whatever the order of the objects in the file, the controller
// wakes and starts the list's first level, and no frame reports an error.
#include "tests/TestSupport/ProgramRun.h"
#include "tests/TestSupport/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

struct Folder
{
    Folder()
    {
        std::string pattern = (fs::temp_directory_path() / "corva-game-scene-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr)
            path = pattern;
    }
    ~Folder()
    {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    fs::path path;
};

// The lines of the player's output that tell of a fault.
std::vector<std::string> FaultLines(const std::string& output)
{
    static const char* const kMarks[] = {"Exception",    "script on this Behaviour", "Recursive Serialization",
                                         "refers to no", "could not be loaded",      "is not set"};
    std::vector<std::string> faults;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        for (const char* mark : kMarks)
            if (line.find(mark) != std::string::npos)
            {
                faults.push_back(line);
                break;
            }
    return faults;
}

// Builds the shipped content into <folder>/Bundle/Data with the game scene
// as the first scene, so that the player opens the list's start level.
ProgramRun BuildGameSceneFirst(const fs::path& folder)
{
    const fs::path content = folder / "Content";
    fs::copy(ContentFolder(), content, fs::copy_options::recursive);
    fs::copy_file(content / "Scenes/GameScene.json", content / "Scenes/StartScene.json",
                  fs::copy_options::overwrite_existing);
    const fs::path data = folder / "Bundle" / "Data";
    return RunProgram({DataBuildProgramPath(), "--game", data.string(), content.string()}, std::string(),
                      std::chrono::minutes(3));
}

TEST(GameScenePlay, TheGameSceneRunsInThePlayerWithoutAFault)
{
    Folder folder;
    ASSERT_FALSE(folder.path.empty());
    const ProgramRun build = BuildGameSceneFirst(folder.path);
    ASSERT_EQ(0, build.status) << build.output;

    setenv("CORVA_BUNDLE_PATH", (folder.path / "Bundle").c_str(), 1);
    const ProgramRun run =
        RunProgram({PlayerProgramPath(), "-headless", "-frames", "240"}, std::string(), std::chrono::minutes(3));
    unsetenv("CORVA_BUNDLE_PATH");
    EXPECT_EQ(0, run.status) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("corva-player: 240 frames\n")) << run.output;
    EXPECT_EQ(std::vector<std::string>{}, FaultLines(run.output)) << run.output;
}

// The loudest sample peak of the frames from..to of a -frame-hashes file
// ("frame pixels samples peak" a line); -1 when none of them is there.
float PeakBetween(const fs::path& hashes, int from, int to)
{
    std::ifstream in(hashes);
    float loudest = -1.0f;
    int frame = 0;
    std::string pixels, samples;
    float peak = 0.0f;
    while (in >> frame >> pixels >> samples >> peak)
        if (frame >= from && frame <= to)
            loudest = std::max(loudest, peak);
    return loudest;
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
    Folder folder;
    ASSERT_FALSE(folder.path.empty());
    const ProgramRun build = BuildGameSceneFirst(folder.path);
    ASSERT_EQ(0, build.status) << build.output;
    const fs::path home = folder.path / "home";
    fs::create_directories(home / "config");
    fs::create_directories(home / "data");
    std::ofstream(folder.path / "idle.txt") << "700 end\n";
    // The title card is gone by frame 420.
    std::ofstream(folder.path / "walk.txt") << "420 mouse down 900 384\n"
                                               "630 mouse move 512 740\n"
                                               "920 mouse move 900 384\n"
                                               "1300 mouse up 900 384\n"
                                               "1500 end\n";

    setenv("CORVA_BUNDLE_PATH", (folder.path / "Bundle").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    const fs::path save = home / "data" / "corva3d" / "Documents" / "progress.dat";
    auto play = [&](const char* input, const char* hashes)
    {
        ProgramRun played = RunProgram({PlayerProgramPath(), "-headless", "-frame-time", "0.0333333", "-input",
                                        (folder.path / input).string(), "-output", folder.path.string(),
                                        "-frame-hashes", (folder.path / hashes).string()},
                                       std::string(), std::chrono::minutes(5));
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
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("CORVA_BUNDLE_PATH");

    const float quiet = PeakBetween(folder.path / "idle-hashes.txt", 430, 700);
    const float walked = PeakBetween(folder.path / "walk-hashes.txt", 430, 700);
    ASSERT_GE(quiet, 0.0f);
    EXPECT_GT(walked, quiet * 1.5f) << "idle peak " << quiet << ", walked peak " << walked;
}
} // namespace
