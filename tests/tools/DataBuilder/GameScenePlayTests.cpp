// The authored game scene in the real player: the content built with the
// game scene as the first scene, then the player run headless on it. The
// scene's scripts find their classes, every reference between them survives
// the load whatever the order of the objects in the file, the controller
// wakes and starts the list's first level, and no frame reports an error.
// The title and menu scenes as built: their toolkit UI draws through the UI
// camera.
#include "tests/TestSupport/ProgramRun.h"
#include "tests/TestSupport/TestPaths.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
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

struct Frame
{
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
};

bool ReadFrame(const fs::path& path, Frame& frame)
{
    png_image png;
    std::memset(&png, 0, sizeof(png));
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str()))
        return false;
    png.format = PNG_FORMAT_RGB;
    frame.width = int(png.width);
    frame.height = int(png.height);
    frame.rgb.resize(PNG_IMAGE_SIZE(png));
    const bool ok = png_image_finish_read(&png, nullptr, frame.rgb.data(), 0, nullptr) != 0;
    png_image_free(&png);
    return ok;
}

// The share of near-white pixels in a box given as fractions of the frame,
// top-down.
double WhiteShare(const Frame& frame, double left, double top, double right, double bottom)
{
    size_t white = 0, all = 0;
    for (int y = int(top * frame.height); y < int(bottom * frame.height); ++y)
        for (int x = int(left * frame.width); x < int(right * frame.width); ++x, ++all)
        {
            const unsigned char* p = &frame.rgb[(size_t(y) * size_t(frame.width) + size_t(x)) * 3];
            if (p[0] > 200 && p[1] > 200 && p[2] > 200)
                ++white;
        }
    return all == 0 ? 0.0 : double(white) / double(all);
}

// A box of a frame, as fractions of it, top-down.
struct Box
{
    const char* what;
    double left, top, right, bottom;
    double least;
};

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
        Folder folder;
        ASSERT_FALSE(folder.path.empty());
        const fs::path content = folder.path / "Content";
        fs::copy(ContentFolder(), content, fs::copy_options::recursive);
        if (std::string(scene.scene) != "StartScene")
            fs::copy_file(content / "Scenes" / (std::string(scene.scene) + ".json"), content / "Scenes/StartScene.json",
                          fs::copy_options::overwrite_existing);
        const fs::path data = folder.path / "Bundle" / "Data";
        const ProgramRun build = RunProgram({DataBuildProgramPath(), "--game", data.string(), content.string()},
                                            std::string(), std::chrono::minutes(3));
        ASSERT_EQ(0, build.status) << build.output;

        setenv("CORVA_BUNDLE_PATH", (folder.path / "Bundle").c_str(), 1);
        const ProgramRun run = RunProgram({PlayerProgramPath(), "-headless", "-frames", scene.frames, "-frame-time",
                                           "0.0166667", "-output", folder.path.string()},
                                          std::string(), std::chrono::minutes(3));
        unsetenv("CORVA_BUNDLE_PATH");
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
