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
#include <iterator>
#include <string>
#include <vector>

namespace
{
using namespace gameplay;

// What a box of a frame is looked at for.
enum class Shade
{
    // Near white: the UI's texts and icons.
    White,
    // The hard mode's red.
    Red,
    // Anything not dark: the echoes' light.
    Lit,
};

bool IsShade(const unsigned char* p, Shade shade)
{
    switch (shade)
    {
    case Shade::White:
        return p[0] > 200 && p[1] > 200 && p[2] > 200;
    case Shade::Red:
        return p[0] > 150 && p[1] < 130 && p[2] < 130;
    case Shade::Lit:
        return Drawn(p);
    }
    return false;
}

// A box of a frame, as fractions of it, top-down, and the least share of
// its shade in it (0: none of it at all).
struct ShadeBox
{
    const char* what;
    double left, top, right, bottom;
    double least;
    Shade shade = Shade::White;
};

double ShareIn(const Frame& frame, const ShadeBox& box)
{
    size_t matching = 0, all = 0;
    for (int y = int(box.top * frame.height); y < int(box.bottom * frame.height); ++y)
        for (int x = int(box.left * frame.width); x < int(box.right * frame.width); ++x, ++all)
            if (IsShade(&frame.rgb[(size_t(y) * size_t(frame.width) + size_t(x)) * 3], box.shade))
                ++matching;
    return all == 0 ? 0.0 : double(matching) / double(all);
}

bool Holds(const Frame& frame, const ShadeBox& box)
{
    const double share = ShareIn(frame, box);
    return box.least > 0.0 ? share > box.least : share == 0.0;
}

struct SceneFrame
{
    const char* scene;
    const char* frames;
    std::vector<ShadeBox> boxes;
};

// The title and the level select, each built as the first scene and run on
// the fixed clock past the splash and its fade in, on a fresh save. The UI
// camera is centred on its origin, a 640-unit screen high (the lower left
// corner and the left middle stay dark unless it were of the old
// bottom-left kind). The title level's rooms light up above the title; the
// first card, centred by the entry pan, shows its title in the normal mode's
// row and the hard mode's red lock in the row below, never one over the
// other.
TEST(GameScenePlay, TheMenuScenesDrawTheirToolkitUI)
{
    const SceneFrame scenes[] = {
        {"StartScene",
         "720",
         {{"the title", 0.38, 0.32, 0.62, 0.43, 0.08},
          {"the translated start text", 0.40, 0.74, 0.60, 0.79, 0.04},
          {"the lower left corner", 0.0, 0.6, 0.2, 0.9, 0.0},
          {"echoes in the upper rooms", 0.70, 0.12, 0.98, 0.30, 0.02, Shade::Lit}}},
        {"MenuScene",
         "400",
         {{"the translated heading", 0.38, 0.10, 0.62, 0.15, 0.04},
          {"the back button", 0.03, 0.10, 0.08, 0.15, 0.04},
          {"the options button's icon", 0.92, 0.09, 0.975, 0.16, 0.15},
          {"the left middle", 0.0, 0.3, 0.2, 0.65, 0.0},
          {"card 0's title in its upper row", 0.47, 0.42, 0.53, 0.50, 0.01},
          {"no red in card 0's upper row", 0.46, 0.42, 0.54, 0.50, 0.0, Shade::Red},
          {"the hard lock in card 0's lower row", 0.46, 0.52, 0.54, 0.60, 0.01, Shade::Red},
          {"no title in card 0's lower row", 0.46, 0.52, 0.54, 0.60, 0.0}}},
    };
    for (const SceneFrame& scene : scenes)
    {
        SCOPED_TRACE(scene.scene);
        TempFolder folder;
        ASSERT_FALSE(folder.path.empty());
        const fs::path& bundle = SharedGameBundle(scene.scene);
        ASSERT_FALSE(bundle.empty());

        const PlayerHome home(bundle);
        const ProgramRun run =
            home.Play({"-frames", scene.frames, "-frame-time", "0.0166667", "-output", folder.path.string()});
        ASSERT_EQ(0, run.status) << run.output;
        EXPECT_EQ(std::vector<std::string>{}, FaultLines(run.output)) << run.output;

        Frame frame;
        ASSERT_TRUE(ReadFrame(folder.path / "last-frame.png", frame));
        ASSERT_GT(frame.width, 100);
        ASSERT_GT(frame.height, 100);
        for (const ShadeBox& box : scene.boxes)
            EXPECT_TRUE(Holds(frame, box)) << box.what << ": share " << ShareIn(frame, box);
    }
}

// The level select's buttons answer taps through the UI camera: the options
// button opens the panel, which covers the menu and takes the taps meant for
// what lies behind it (the back and restart buttons), the panel's back closes
// it, and the menu's back leaves for the title.
TEST(GameScenePlay, TheLevelSelectButtonsAnswerTaps)
{
    TempFolder folder;
    ASSERT_FALSE(folder.path.empty());
    const fs::path& bundle = SharedGameBundle("MenuScene");
    ASSERT_FALSE(bundle.empty());
    std::ofstream(folder.path / "taps.txt") << "600 touch down 0 0.947 0.125   # the options button\n"
                                               "603 touch up 0 0.947 0.125\n"
                                               "705 touch down 0 0.054 0.125   # the back behind the panel\n"
                                               "708 touch up 0 0.054 0.125\n"
                                               "715 touch down 0 0.166 0.875   # the restart behind it\n"
                                               "718 touch up 0 0.166 0.875\n"
                                               "760 touch down 0 0.5 0.737     # the panel's back\n"
                                               "763 touch up 0 0.5 0.737\n"
                                               "850 touch down 0 0.054 0.125   # the menu's back\n"
                                               "853 touch up 0 0.054 0.125\n"
                                               "1050 end\n";
    const PlayerHome home(bundle);
    const ProgramRun run = home.Play({"-frame-time", "0.0166667", "-input", (folder.path / "taps.txt").string(),
                                      "-write-frame", "700", "-write-frame", "840", "-output", folder.path.string()});
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ(std::vector<std::string>{}, FaultLines(run.output)) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("scenes entered: 2 (StartScene, StartScene)\n")) << run.output;

    const ShadeBox gear{"the options button's icon", 0.92, 0.09, 0.975, 0.16, 0.15};
    const ShadeBox panelBack{"the panel's back", 0.44, 0.71, 0.56, 0.76, 0.04};
    Frame open, closed;
    ASSERT_TRUE(ReadFrame(folder.path / "frame-000700.png", open));
    ASSERT_TRUE(ReadFrame(folder.path / "frame-000840.png", closed));
    EXPECT_TRUE(Holds(open, panelBack)) << "the panel is open";
    EXPECT_FALSE(Holds(open, gear)) << "the menu behind it is covered";
    EXPECT_FALSE(Holds(closed, panelBack)) << "the panel closed";
    EXPECT_TRUE(Holds(closed, gear)) << "the menu is back";
}

TEST(GameScenePlay, TheGameSceneRunsInThePlayerWithoutAFault)
{
    TempFolder folder;
    ASSERT_FALSE(folder.path.empty());
    const fs::path& bundle = SharedGameBundle("GameScene");
    ASSERT_FALSE(bundle.empty());

    const PlayerHome home(bundle);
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
// demonstration clip was missing); once the lesson's demonstration has
// walked the figure a little, the footsteps must be heard above the level's
// music, which is all the idle run plays then; the first walk completes
// the level and the level flow loads the next; the second run reads the
// saved progress, so the same walk is a replay of a level already done.
TEST(GameScenePlay, ARecordedWalkFinishesTheStartLevelAndItsProgressIsKept)
{
    TempFolder folder;
    ASSERT_FALSE(folder.path.empty());
    const fs::path& bundle = SharedGameBundle("GameScene");
    ASSERT_FALSE(bundle.empty());
    std::ofstream(folder.path / "idle.txt") << "700 end\n";
    // The title card is gone by frame 420.
    std::ofstream(folder.path / "walk.txt") << "420 mouse down 900 384\n"
                                               "630 mouse move 512 740\n"
                                               "920 mouse move 900 384\n"
                                               "1300 mouse up 900 384\n"
                                               "1500 end\n";

    const PlayerHome home(bundle);
    const fs::path save = home.SaveFile();
    auto play = [&](const char* input, const char* hashes)
    {
        ProgramRun played =
            home.Play({"-frame-time", "0.0333333", "-input", (folder.path / input).string(), "-output",
                       folder.path.string(), "-frame-hashes", (folder.path / hashes).string(), "-hash-pixels", "none"});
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

    // After the lesson's first demonstration, which walks the figure in both
    // runs (it ends near frame 440), and before it repeats in the idle run
    // (5 s later, near frame 590).
    const float quiet = PeakBetween(folder.path / "idle-hashes.txt", 450, 580);
    const float walked = PeakBetween(folder.path / "walk-hashes.txt", 450, 580);
    ASSERT_GE(quiet, 0.0f);
    EXPECT_GT(walked, quiet * 1.5f) << "idle peak " << quiet << ", walked peak " << walked;
}
} // namespace

namespace
{
std::string FileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The summary's line that starts so, or an empty one.
std::string SummaryLine(const std::string& output, const std::string& start)
{
    const size_t at = output.find("\n" + start);
    return at == std::string::npos ? std::string() : output.substr(at + 1, output.find('\n', at + 1) - at - 1);
}
} // namespace

// Headless the player draws only the frames it keeps (and the one before
// each, whose picture is presented as the next starts), while every frame
// still runs whole. The start level walked past its lesson with echoes on
// its walls, kept at four moments: the frames and the mix are the bytes of
// a run that draws every frame (it hashes them all). The kept run hashes
// the pixels of a stretch of the walk only, and the samples of every frame.
// Both run on a screen of a quarter of the default's pixels: which frames
// are drawn does not hang on the size, and the rasterizer's work does.
TEST(GameScenePlay, TheFramesARunKeepsAreThoseOfARunThatDrawsEveryFrame)
{
    TempFolder folder;
    ASSERT_FALSE(folder.path.empty());
    const fs::path& bundle = SharedGameBundle("GameScene");
    ASSERT_FALSE(bundle.empty());
    // Window points of the 512 x 384 screen.
    const fs::path input = folder.path / "walk.txt";
    std::ofstream(input) << "420 mouse down 450 192\n"
                            "630 mouse move 256 370\n"
                            "860 mouse up 256 370\n"
                            "900 end\n";
    const char* const kept[] = {"450", "520", "700", "850"};
    constexpr int kHashedFrom = 600, kHashedTo = 620;
    struct Run
    {
        const char* name;
        std::vector<std::string> hashing;
        ProgramRun played;
    } runs[] = {{"drawn", {}, {}},
                {"kept", {"-hash-pixels", std::to_string(kHashedFrom) + "-" + std::to_string(kHashedTo)}, {}}};
    for (Run& run : runs)
    {
        const PlayerHome home(bundle);
        const fs::path out = folder.path / run.name;
        fs::create_directories(out);
        std::vector<std::string> switches = {"-frame-time", "0.0333333", "-screen-width", "512",     "-screen-height",
                                             "384",         "-input",    input.string(),  "-output", out.string()};
        switches.insert(switches.end(), {"-frame-hashes", (out / "hashes.txt").string()});
        switches.insert(switches.end(), run.hashing.begin(), run.hashing.end());
        for (const char* frame : kept)
            switches.insert(switches.end(), {"-write-frame", frame});
        run.played = home.Play(switches);
        ASSERT_EQ(0, run.played.status) << run.played.output;
        EXPECT_EQ(std::vector<std::string>{}, FaultLines(run.played.output)) << run.played.output;
    }
    for (const char* line : {"scenes entered: ", "levels completed: ", "frames: ", "audio: "})
    {
        EXPECT_NE("", SummaryLine(runs[0].played.output, std::string("  ") + line)) << runs[0].played.output;
        EXPECT_EQ(SummaryLine(runs[0].played.output, std::string("  ") + line),
                  SummaryLine(runs[1].played.output, std::string("  ") + line));
    }
    std::vector<std::string> names = {"last-frame.png"};
    for (const char* frame : kept)
        names.push_back(WrittenFrame(".", std::stoi(frame)).filename().string());
    std::string previous;
    for (const std::string& name : names)
    {
        SCOPED_TRACE(name);
        const std::string drawn = FileBytes(folder.path / "drawn" / name);
        ASSERT_FALSE(drawn.empty());
        EXPECT_TRUE(drawn == FileBytes(folder.path / "kept" / name)) << "the kept frame differs";
        // The comparison means something: the walk moves the picture, which
        // is not black.
        EXPECT_NE(previous, drawn);
        previous = drawn;
        Frame frame;
        ASSERT_TRUE(ReadFrame(folder.path / "drawn" / name, frame));
        EXPECT_GT(LitShare(frame, 0.0, 0.0, 1.0, 1.0), 0.01);
    }

    // The lines of the two runs: every frame's samples alike, the pixels of
    // the stretch alike and of no other frame in the kept run.
    std::ifstream drawnHashes(folder.path / "drawn" / "hashes.txt"), keptHashes(folder.path / "kept" / "hashes.txt");
    int lines = 0, hashedPixels = 0;
    for (std::string drawn, kept; std::getline(drawnHashes, drawn);)
    {
        ASSERT_TRUE(std::getline(keptHashes, kept)) << "the kept run has no line for " << drawn;
        const int frame = std::stoi(drawn);
        const size_t drawnPixels = drawn.find(' ') + 1, keptPixels = kept.find(' ') + 1;
        const size_t drawnSamples = drawn.find(' ', drawnPixels), keptSamples = kept.find(' ', keptPixels);
        EXPECT_EQ(drawn.substr(drawnSamples), kept.substr(keptSamples)) << "frame " << frame;
        const std::string pixels = kept.substr(keptPixels, keptSamples - keptPixels);
        if (frame >= kHashedFrom && frame <= kHashedTo)
        {
            EXPECT_EQ(drawn.substr(drawnPixels, drawnSamples - drawnPixels), pixels) << "frame " << frame;
            hashedPixels += pixels != "-";
        }
        else
            EXPECT_EQ("-", pixels) << "frame " << frame;
        ++lines;
    }
    EXPECT_FALSE(std::getline(keptHashes, previous)) << "the kept run has more lines";
    EXPECT_EQ(900, lines);
    EXPECT_EQ(kHashedTo - kHashedFrom + 1, hashedPixels);
}
