// The authored game scene in the real player: the content built with the
// game scene as the first scene, then the player run headless on it. The
// scene's scripts find their classes, every reference between them survives
// the load whatever the order of the objects in the file, the controller
// wakes and starts the list's first level, and no frame reports an error.
#include "tests/TestSupport/ProgramRun.h"
#include "tests/TestSupport/TestPaths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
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

TEST(GameScenePlay, TheGameSceneRunsInThePlayerWithoutAFault)
{
    Folder folder;
    ASSERT_FALSE(folder.path.empty());
    const fs::path content = folder.path / "Content";
    fs::copy(ContentFolder(), content, fs::copy_options::recursive);
    fs::copy_file(content / "Scenes/GameScene.json", content / "Scenes/StartScene.json",
                  fs::copy_options::overwrite_existing);
    const fs::path data = folder.path / "Bundle" / "Data";
    const ProgramRun build = RunProgram({DataBuildProgramPath(), "--game", data.string(), content.string()},
                                        std::string(), std::chrono::minutes(3));
    ASSERT_EQ(0, build.status) << build.output;

    setenv("CORVA_BUNDLE_PATH", (folder.path / "Bundle").c_str(), 1);
    const ProgramRun run =
        RunProgram({PlayerProgramPath(), "-headless", "-frames", "240"}, std::string(), std::chrono::minutes(3));
    unsetenv("CORVA_BUNDLE_PATH");
    EXPECT_EQ(0, run.status) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("corva-player: 240 frames\n")) << run.output;
    EXPECT_EQ(std::vector<std::string>{}, FaultLines(run.output)) << run.output;
}
} // namespace
