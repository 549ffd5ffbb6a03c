// Three moments of a new game, rendered headless on the fixed clock, against
// the reference frames kept in tests/data/frames/game: the title screen, the
// opening of the first level and the echo of a shout in the second. One
// recorded input plays them all: the title's start is tapped, the start level
// walked to its exit (right along the first room, down the corridor, right to
// the exit), and in the shout lesson that follows the pad's A button is held
// for a second and let go.
//
// The same moments are played on the Metal device too, against the same
// references.
//
// The frames are the same from run to run and whatever the number of cores
// llvmpipe draws with (checked with taskset -c 0, the whole machine and
// LP_NUM_THREADS=6: identical hashes for every frame). When the content, the
// input or the renderer changes what these moments show, remake the
// references and look at each before keeping it:
//
//   CORVA_WRITE_GAME_FRAME_REFERENCES=1 build/test/tests/corva_tests_Game_Play
//       --gtest_filter='ReferenceFramePlay.*'
//
// writes them into the source tree's tests/data/frames/game. A frame that
// differs from its reference is kept in the test's temporary folder to look
// at.
#include "tests/Game/Play/GamePlaySupport.h"
#include "tests/TestSupport/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
using namespace gameplay;

constexpr int kTolerance = 8;
constexpr double kMatchingShare = 0.99;
// On the Metal device: of the pixels away from edges, the same bytes (all
// but 4 of 706,094 in the shout's echo, where an edge reaches a pixel whose
// reference neighbourhood is one colour); of edge pixels, within the range
// (0.9996 of the title's and 0.997 of the shout's echo when this was written).
constexpr double kInteriorShare = 0.9999;
constexpr double kEdgeShare = 0.995;

// The new game's input on the fixed clock of 1/30 s: the title's rays are up
// by frame 320; the tap at 340 starts the game scene, whose start level shows
// from frame 578 (its lesson's demonstration, with the HUD hidden, until
// about 745); the walk completes it, the shout lesson loads at frame 1786
// (its demonstration has shouted and ended before the pad's button is held)
// and the shout is let go at 2020.
constexpr const char* kInput = "340 mouse down 512 584\n"
                               "342 mouse up 512 584\n"
                               "762 mouse down 900 384\n"
                               "972 mouse move 512 740\n"
                               "1262 mouse move 900 384\n"
                               "1642 mouse up 900 384\n"
                               "1990 pad 0 button a down\n"
                               "2020 pad 0 button a up\n"
                               "2060 end\n";

struct Moment
{
    const char* what;
    int frame;
    const char* reference;
    // The least share of drawn pixels in the whole frame: below it the frame
    // is black or empty, whatever the reference says.
    double leastLit;
    std::vector<Box> drawn;
};

bool Within(const unsigned char* a, const unsigned char* b)
{
    for (int c = 0; c < 3; ++c)
        if (std::abs(int(a[c]) - int(b[c])) > kTolerance)
            return false;
    return true;
}

struct Match
{
    // Of every pixel, and of the pixels drawn in either frame.
    double all = 0.0;
    double drawn = 0.0;
};

Match Compare(const Frame& frame, const Frame& reference)
{
    size_t close = 0, drawn = 0, drawnClose = 0;
    const size_t pixels = frame.rgb.size() / 3;
    for (size_t i = 0; i < pixels; ++i)
    {
        const unsigned char* a = &frame.rgb[i * 3];
        const unsigned char* b = &reference.rgb[i * 3];
        const bool within = Within(a, b);
        close += within ? 1 : 0;
        if (Drawn(a) || Drawn(b))
        {
            ++drawn;
            drawnClose += within ? 1 : 0;
        }
    }
    Match match;
    match.all = pixels == 0 ? 0.0 : double(close) / double(pixels);
    match.drawn = drawn == 0 ? 0.0 : double(drawnClose) / double(drawn);
    return match;
}

// The Metal device's frames against the OpenGL ES device's references. Its
// layer renders with Metal's upper-left origin, so the rows lie in memory
// the other way round while the multisample positions stay where they are
// in memory: in the image they are mirrored, and an edge pixel's coverage
// may differ by a sample of four. Pixels away from edges (the reference's
// 3 x 3 neighbourhood of one colour) are the same; an edge pixel mixes the
// colours around it, so it lies within their range.
struct OriginMatch
{
    double interior = 0.0;
    double edges = 0.0;
};

OriginMatch CompareAcrossOrigins(const Frame& frame, const Frame& reference)
{
    const int width = frame.width;
    const int height = frame.height;
    size_t interior = 0, interiorSame = 0, edges = 0, edgesInRange = 0;
    for (int y = 1; y + 1 < height; ++y)
        for (int x = 1; x + 1 < width; ++x)
        {
            const size_t at = (size_t(y) * size_t(width) + size_t(x)) * 3;
            int low[3] = {255, 255, 255}, high[3] = {0, 0, 0};
            bool uniform = true;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                {
                    const size_t near = (size_t(y + dy) * size_t(width) + size_t(x + dx)) * 3;
                    for (int c = 0; c < 3; ++c)
                    {
                        const int value = reference.rgb[near + size_t(c)];
                        low[c] = std::min(low[c], value);
                        high[c] = std::max(high[c], value);
                        uniform = uniform && value == reference.rgb[at + size_t(c)];
                    }
                }
            bool same = true, inRange = true;
            for (int c = 0; c < 3; ++c)
            {
                const int value = frame.rgb[at + size_t(c)];
                same = same && value == reference.rgb[at + size_t(c)];
                inRange = inRange && value >= low[c] - 1 && value <= high[c] + 1;
            }
            if (uniform)
            {
                ++interior;
                interiorSame += same ? 1 : 0;
            }
            else
            {
                ++edges;
                edgesInRange += inRange ? 1 : 0;
            }
        }
    OriginMatch match;
    match.interior = interior == 0 ? 0.0 : double(interiorSame) / double(interior);
    match.edges = edges == 0 ? 1.0 : double(edgesInRange) / double(edges);
    return match;
}

std::string FrameName(int frame)
{
    std::string digits = std::to_string(frame);
    return "frame-" + std::string(6 - digits.size(), '0') + digits + ".png";
}

// The title over the background level's rooms lit by its rays; the start
// level's HUD (its numeral, its name, the pause button) over the dark level
// with the figure's first footprint; the shout's rays crossing the lesson's
// room and the dots on its left wall, the top and bottom walls and the first
// pillar. A shout that cannot leave the figure (its rays striking the figure's
// own collider) draws one dot at the centre and nothing at the walls.
// The moments played with the player's switches beside the input's; each
// frame is checked against its reference.
void PlayTheMomentsAgainstTheirReferences(const std::vector<std::string>& deviceSwitches, const char* deviceLine)
{
    const fs::path& bundle = SharedGameBundle();
    ASSERT_FALSE(bundle.empty());
    const Moment moments[] = {
        {"the title screen",
         320,
         "title.png",
         0.008,
         {{"the title", 0.36, 0.31, 0.64, 0.44, 0.15},
          {"the start button's text", 0.40, 0.74, 0.60, 0.79, 0.05},
          {"the background level's rays in its left rooms", 0.02, 0.12, 0.33, 0.88, 0.05}}},
        // The walk lesson's demonstration: its hand presses right of the
        // figure while the HUD is hidden.
        {"the start level's opening",
         640,
         "first-level.png",
         0.001,
         {{"the demonstration's hand", 0.63, 0.50, 0.69, 0.60, 0.15}}},
        {"the shout's echo",
         2040,
         "shout-echo.png",
         0.03,
         {{"the lesson room's left wall", 0.41, 0.35, 0.44, 0.65, 0.2},
          {"the rays between the figure and the walls", 0.55, 0.40, 0.65, 0.60, 0.3}}},
    };

    const PlayerHome home(bundle);
    const fs::path input = home.folder.path / "new-game.txt";
    std::ofstream(input) << kInput;
    std::vector<std::string> switches = {"-frame-time",  "0.0333333", "-input",
                                         input.string(), "-output",   home.folder.path.string()};
    switches.insert(switches.end(), deviceSwitches.begin(), deviceSwitches.end());
    for (const Moment& moment : moments)
    {
        switches.push_back("-write-frame");
        switches.push_back(std::to_string(moment.frame));
    }
    // The texts of the default language, whatever the machine's locale.
    const char* locale = std::getenv("LC_ALL");
    const std::string savedLocale = locale != nullptr ? locale : "";
    setenv("LC_ALL", "C", 1);
    const ProgramRun run = home.Play(switches);
    if (locale != nullptr)
        setenv("LC_ALL", savedLocale.c_str(), 1);
    else
        unsetenv("LC_ALL");
    ASSERT_EQ(0, run.status) << run.output;
    if (deviceLine != nullptr)
        ASSERT_NE(std::string::npos, run.output.find(deviceLine)) << run.output;
    EXPECT_EQ(std::vector<std::string>{}, FaultLines(run.output)) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("levels completed: 1 (Level 1 normal - Awakening)\n")) << run.output;

    const bool rewrite = std::getenv("CORVA_WRITE_GAME_FRAME_REFERENCES") != nullptr;
    const fs::path references = fs::path(TestDataFolder()) / "frames" / "game";
    for (const Moment& moment : moments)
    {
        SCOPED_TRACE(moment.what);
        const fs::path written = home.folder.path / FrameName(moment.frame);
        Frame frame;
        ASSERT_TRUE(ReadFrame(written, frame)) << written;
        EXPECT_GE(LitShare(frame, 0.0, 0.0, 1.0, 1.0), moment.leastLit) << "the frame is black or empty";
        for (const Box& box : moment.drawn)
            EXPECT_GE(LitShare(frame, box.left, box.top, box.right, box.bottom), box.least) << box.what;

        const fs::path reference = references / moment.reference;
        if (rewrite && deviceSwitches.empty())
        {
            fs::create_directories(references);
            fs::copy_file(written, reference, fs::copy_options::overwrite_existing);
        }
        Frame expected;
        ASSERT_TRUE(ReadFrame(reference, expected)) << reference;
        ASSERT_EQ(expected.width, frame.width);
        ASSERT_EQ(expected.height, frame.height);
        bool matches = false;
        if (deviceSwitches.empty())
        {
            const Match match = Compare(frame, expected);
            EXPECT_GE(match.all, kMatchingShare) << "of the whole frame";
            EXPECT_GE(match.drawn, kMatchingShare) << "of what is drawn";
            matches = match.all >= kMatchingShare && match.drawn >= kMatchingShare;
        }
        else
        {
            const OriginMatch match = CompareAcrossOrigins(frame, expected);
            EXPECT_GE(match.interior, kInteriorShare) << "away from edges";
            EXPECT_GE(match.edges, kEdgeShare) << "at edges";
            matches = match.interior >= kInteriorShare && match.edges >= kEdgeShare;
        }
        if (!matches)
        {
            const fs::path kept = fs::path(testing::TempDir()) / ("game-" + std::string(moment.reference));
            fs::copy_file(written, kept, fs::copy_options::overwrite_existing);
            ADD_FAILURE() << "the frame is kept as " << kept;
        }
    }
}

TEST(ReferenceFramePlay, ThreeMomentsOfANewGameMatchTheirReferences)
{
    PlayTheMomentsAgainstTheirReferences({}, nullptr);
}

// The same moments on the Metal device (its layer over OpenGL ES) match the
// OpenGL ES device's references: the same bytes away from edges, and edges
// whose multisample coverage comes from mirrored sample positions.
TEST(ReferenceFramePlay, OnTheMetalDeviceTheMomentsMatchTheSameReferences)
{
    PlayTheMomentsAgainstTheirReferences({"-metal"}, "Initializing Metal device caps");
}

std::string MetalRunFileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Headless the Metal device too draws only the frames a run keeps (and the
// one before each), its draws discarded on its own thread in between, while
// every frame runs whole. The title's start on the Metal device: the splash
// screen's logo, the frame the title scene comes in (its first pass on the
// back buffer loads what the previous frame left), the splash fading out
// over it, the title shown whole. The kept frames are the bytes of a run
// that draws every frame (it hashes them all); the kept run hashes the
// pixels of the title's arrival and fade-out only. Both run on a screen of a
// quarter of the default's pixels: which frames are drawn does not hang on
// the size, and the rasterizer's work does.
TEST(ReferenceFramePlay, OnTheMetalDeviceTheFramesARunKeepsAreThoseOfARunThatDrawsEveryFrame)
{
    const fs::path& bundle = SharedGameBundle();
    ASSERT_FALSE(bundle.empty());
    const char* const kept[] = {"40", "100"};
    constexpr int kFrames = 120, kHashedFrom = 58, kHashedTo = 72;
    struct Run
    {
        const char* name;
        std::vector<std::string> hashing;
        fs::path out;
    } runs[] = {{"drawn", {}, {}},
                {"kept", {"-hash-pixels", std::to_string(kHashedFrom) + "-" + std::to_string(kHashedTo)}, {}}};
    TempFolder folder;
    ASSERT_FALSE(folder.path.empty());
    for (Run& run : runs)
    {
        const PlayerHome home(bundle);
        run.out = folder.path / run.name;
        fs::create_directories(run.out);
        std::vector<std::string> switches = {"-metal",
                                             "-frame-time",
                                             "0.0333333",
                                             "-screen-width",
                                             "512",
                                             "-screen-height",
                                             "384",
                                             "-frames",
                                             std::to_string(kFrames),
                                             "-output",
                                             run.out.string(),
                                             "-frame-hashes",
                                             (run.out / "hashes.txt").string()};
        switches.insert(switches.end(), run.hashing.begin(), run.hashing.end());
        for (const char* frame : kept)
            switches.insert(switches.end(), {"-write-frame", frame});
        const ProgramRun played = home.Play(switches);
        ASSERT_EQ(0, played.status) << played.output;
        ASSERT_NE(std::string::npos, played.output.find("Initializing Metal device caps")) << played.output;
        EXPECT_EQ(std::vector<std::string>{}, FaultLines(played.output)) << played.output;
    }

    std::vector<std::string> names = {"last-frame.png"};
    for (const char* frame : kept)
        names.push_back(WrittenFrame(".", std::stoi(frame)).filename().string());
    std::string previous;
    for (const std::string& name : names)
    {
        SCOPED_TRACE(name);
        const std::string drawn = MetalRunFileBytes(runs[0].out / name);
        ASSERT_FALSE(drawn.empty());
        EXPECT_TRUE(drawn == MetalRunFileBytes(runs[1].out / name)) << "the kept frame differs";
        // The comparison means something: each of these frames shows
        // something else.
        EXPECT_NE(previous, drawn);
        previous = drawn;
    }

    std::ifstream drawnHashes(runs[0].out / "hashes.txt"), keptHashes(runs[1].out / "hashes.txt");
    int lines = 0;
    std::vector<std::string> stretch;
    for (std::string drawn, kept; std::getline(drawnHashes, drawn);)
    {
        ASSERT_TRUE(std::getline(keptHashes, kept)) << "the kept run has no line for " << drawn;
        const int frame = std::stoi(drawn);
        const size_t drawnPixels = drawn.find(' ') + 1, keptPixels = kept.find(' ') + 1;
        const std::string drawnHash = drawn.substr(drawnPixels, drawn.find(' ', drawnPixels) - drawnPixels);
        const std::string keptHash = kept.substr(keptPixels, kept.find(' ', keptPixels) - keptPixels);
        EXPECT_NE("-", drawnHash) << "frame " << frame << " was not presented";
        if (frame >= kHashedFrom && frame <= kHashedTo)
        {
            EXPECT_EQ(drawnHash, keptHash) << "frame " << frame;
            if (stretch.empty() || stretch.back() != drawnHash)
                stretch.push_back(drawnHash);
        }
        else
            EXPECT_EQ("-", keptHash) << "frame " << frame;
        ++lines;
    }
    EXPECT_EQ(kFrames, lines);
    // The title comes in and the splash fades out over the stretch: its
    // frames are not all one picture.
    EXPECT_GT(stretch.size(), size_t(5));
}
} // namespace
