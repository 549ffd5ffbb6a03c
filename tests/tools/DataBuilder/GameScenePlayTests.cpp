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

#include <cstdlib>
#include <cstring>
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
