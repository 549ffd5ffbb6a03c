// The player program headless on the game's data: a replay twice on the
// fixed clock, the frames it writes, its summary, and the runs it refuses.

#include "Runtime/VirtualFileSystem/Archive/ArchiveFormat.h"
#include "tests/TestSupport/ProgramRun.h"
#include "tests/TestSupport/RecordingEngineSeams.h"
#include "tests/TestSupport/RgbFrame.h"
#include "tests/TestSupport/TestPaths.h"
#include "tools/DataBuilder/ArchiveWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <thread>

namespace
{
// The game's data, built once for the program's tests and removed at exit;
// under ctest, the run's shared build.
struct Bundle
{
    std::string path;
    bool built = false;
    // Set only for a bundle this process built itself. A shared one stays false, so the destructor
    // leaves it for the other users of the shared build.
    bool owned = false;
    Bundle()
    {
        if (!SharedBuildsFolder().empty())
        {
            path = SharedDataBundle(CORVA_DATABUILD_PROGRAM);
            built = !path.empty();
            return;
        }
        // The process id in the name keeps test programs running at the same time out of each
        // other's bundle.
        path = (std::filesystem::temp_directory_path() / ("corva-play-" + std::to_string(getpid()))).string();
        // Process ids are reused, so a folder left by an earlier process could carry this name;
        // building on top of it would mix old and new data.
        std::filesystem::remove_all(path);
        built = BuildDataBundle(CORVA_DATABUILD_PROGRAM, path) == 0;
        // Set whether or not the build succeeded, so a half-built bundle is removed at exit too.
        owned = true;
    }
    ~Bundle()
    {
        if (owned)
            std::filesystem::remove_all(path);
    }
};

// Built on the first call and then shared by reference. The destructor deletes the folder, so a
// copy of the Bundle would take the data away from the tests still to run. Callers check `built`
// first, since a failed build still returns an object.
const Bundle& GameBundle()
{
    static const Bundle s_Bundle;
    return s_Bundle;
}

// A folder of the test's own, emptied at the end.
struct Scratch
{
    // The destructor deletes this folder with all it holds, so anything needed after the test, or
    // after the loop pass that owns the Scratch, must be read or copied out before then.
    std::string path;
    explicit Scratch(const char* name)
    {
        path = testing::TempDir() + "corva-play-" + name + "-" + std::to_string(getpid());
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~Scratch() { std::filesystem::remove_all(path); }
    // Joins names without creating anything, and takes sub-paths such as "damaged/Data" as they
    // are. The parameter is a C string, hence the c_str() calls where a std::string is passed;
    // they bind before the slash, so they apply to the name and not to the joined path.
    std::string operator/(const char* file) const { return path + "/" + file; }
};

// A file that cannot be opened reads as an empty string, with no error. Two missing files would
// therefore compare equal, which is why the tests also check a line count or a size before they
// rely on equal contents.
std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// The player on the bundle's data; it inherits the bundle from here.
ProgramRun Play(const std::vector<std::string>& switches, const std::string& bundle)
{
    std::vector<std::string> arguments = {CORVA_PLAYER_PROGRAM};
    arguments.insert(arguments.end(), switches.begin(), switches.end());
    // This changes the environment of the whole test process, so two calls must not overlap. It is
    // unset after the run so that later child programs do not inherit this test's bundle.
    setenv("CORVA_BUNDLE_PATH", bundle.c_str(), 1);
    ProgramRun run = RunProgram(arguments, std::string(), std::chrono::minutes(5));
    unsetenv("CORVA_BUNDLE_PATH");
    return run;
}

using Image = RgbFrame;

bool ReadPNG(const std::string& path, Image& image)
{
    return ReadRgbFrame(path, image);
}

// The share of pixels with a channel above the level.
double BrightShare(const Image& image, int level)
{
    // The level itself does not count as bright: at level 64 a pixel of (64, 64, 64) is dark and
    // (0, 65, 0) is bright. With three bright pixels out of four the result is 0.75.
    size_t bright = 0;
    for (size_t i = 0; i + 2 < image.rgb.size(); i += 3)
        if (image.rgb[i] > level || image.rgb[i + 1] > level || image.rgb[i + 2] > level)
            ++bright;
    // An image without pixels gives 0.0 instead of dividing by zero, so it fails the "more than"
    // checks made on the share.
    return image.rgb.empty() ? 0.0 : double(bright) / double(image.rgb.size() / 3);
}

// One line of the file that -frame-hashes writes: four fields parted by blanks, in the order of
// these members.
struct FrameLine
{
    int frame = 0;
    // A lone "-" stands for a frame that was not presented, which is what the tests look for.
    std::string pixels;
    std::string audio;
    double peak = 0.0;
};

// Reading stops at the first line that does not give all four fields, and nothing after it is
// returned. A damaged or short file thus shows up as too few lines, so callers assert the count
// before looking at the entries.
std::vector<FrameLine> FrameLines(const std::string& text)
{
    std::vector<FrameLine> lines;
    std::istringstream stream(text);
    for (FrameLine line; stream >> line.frame >> line.pixels >> line.audio >> line.peak;)
        lines.push_back(line);
    return lines;
}

// Returns the text from the first match of `start` to the end of that line, `start` included and
// the newline left out; empty if there is no match. In "a\n  frames: 23\nb" the match is at 2 and
// the newline at 14, so 12 characters come back: "  frames: 23". If the last line has no newline,
// the length becomes huge and substr cuts it to what is there.
std::string SummaryLine(const std::string& output, const char* start)
{
    const size_t at = output.find(start);
    return at == std::string::npos ? std::string() : output.substr(at, output.find('\n', at) - at);
}
} // namespace

// Runs the same recorded input three times and compares the hash files, the mixes and the audio
// summaries with the first run's. The checks at the end then make sure that the equal results are
// not merely equally empty.
TEST(PlayerRun, AReplayOnTheFixedClockGivesTheSameFramesAndTheSameMixEachTime)
{
    ASSERT_TRUE(GameBundle().built) << "corva-databuild failed";
    const Scratch scratch("replay");
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before the player opens it. The closing "110 end" sets the length of the run, as no -frames
    // switch is given.
    std::ofstream(scratch / "walk.txt") << "3 touch down 0 0.5 0.5\n"
                                           "6 touch move 0 0.6 0.4\n"
                                           "9 touch up 0 0.6 0.4\n"
                                           "12 key down Space\n"
                                           "14 key up Space\n"
                                           "20 pad 0 button a down\n"
                                           "22 pad 0 button a up\n"
                                           "110 end\n";
    // The third run drives the device from the render thread: the same again.
    // The runs are compared with each other only: a quarter of the default
    // screen's pixels, which the rasterizer draws in a quarter of the time.
    std::string hashes[3], wavs[3], audioLines[3];
    for (int run = 0; run < 3; ++run)
    {
        const std::string name = "run" + std::to_string(run);
        // The fixed frame time is what makes the runs comparable: with the real clock, the fades
        // and the sound would depend on how fast the machine happened to be.
        std::vector<std::string> switches = {"-headless",
                                             "-frame-time",
                                             "0.0333333",
                                             "-screen-width",
                                             "512",
                                             "-screen-height",
                                             "384",
                                             "-input",
                                             scratch / "walk.txt",
                                             "-output",
                                             scratch.path,
                                             "-frame-hashes",
                                             scratch / (name + ".txt").c_str(),
                                             "-audio-wav",
                                             scratch / (name + ".wav").c_str()};
        if (run == 2)
            switches.push_back("-render-thread");
        const ProgramRun played = Play(switches, GameBundle().path);
        // A fatal assertion returns from the test at once, so the later runs are skipped; the
        // Scratch destructor still removes the folder.
        ASSERT_EQ(0, played.status) << played.output;
        EXPECT_EQ("  frames: 110", SummaryLine(played.output, "  frames: ")) << played.output;
        hashes[run] = ReadFile(scratch / (name + ".txt").c_str());
        wavs[run] = ReadFile(scratch / (name + ".wav").c_str());
        audioLines[run] = SummaryLine(played.output, "  audio: ");
    }
    const std::vector<FrameLine> lines = FrameLines(hashes[0]);
    // Must come before the comparisons can mean anything: three unreadable hash files would be
    // three equal empty strings.
    ASSERT_EQ(110u, lines.size()) << hashes[0];
    EXPECT_EQ(hashes[0], hashes[1]);
    EXPECT_EQ(hashes[0], hashes[2]) << "with the render thread";
    // The audio line carries a hash of the mix, so this also covers the render thread's run, whose
    // WAV file is not compared byte for byte below.
    EXPECT_EQ(audioLines[0], audioLines[1]);
    EXPECT_EQ(audioLines[0], audioLines[2]);
    // 110 frames of 1/30 s at 48 kHz, two float channels, after the header.
    EXPECT_EQ(44u + 176000u * 2u * 4u, wavs[0].size());
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both strings on failure, and each
    // is about 1.4 MB of binary data.
    EXPECT_TRUE(wavs[0] == wavs[1]) << "the two mixes differ";

    // The comparison means something: every frame was presented, the
    // picture changes, and the mix is not silence throughout.
    std::set<std::string> pictures;
    double loudest = 0.0;
    for (const FrameLine& line : lines)
    {
        EXPECT_NE("-", line.pixels) << "frame " << line.frame << " was not presented";
        pictures.insert(line.pixels);
        loudest = std::max(loudest, line.peak);
    }
    // Counts different pixel hashes, so a picture frozen for the whole replay gives a set of one
    // and fails.
    EXPECT_GT(pictures.size(), 10u);
    EXPECT_GT(loudest, 0.01);
}

// Covers the files and the summary of a plain headless run: 23 frames of 0.0666667 s, about 1.5 s
// of game time, with frame 6 asked for besides the last one.
TEST(PlayerRun, HeadlessItWritesTheLastFrameAndTheFramesAskedForAndSumsUp)
{
    ASSERT_TRUE(GameBundle().built) << "corva-databuild failed";
    const Scratch scratch("frames");
    const ProgramRun played =
        Play({"-headless", "-frame-time", "0.0666667", "-frames", "23", "-write-frame", "6", "-output", scratch.path},
             GameBundle().path);
    ASSERT_EQ(0, played.status) << played.output;
    // The expected text stops after "average " because the times that follow depend on the
    // machine.
    EXPECT_NE(played.output.find("corva-player summary:\n"
                                 "  scenes entered: 1 (Main)\n"
                                 "  levels completed: 0\n"
                                 "  frames: 23\n"
                                 "  frame time: average "),
              std::string::npos)
        << played.output;
    EXPECT_EQ("  last frame: " + (scratch / "last-frame.png") + " (frame 23)",
              SummaryLine(played.output, "  last frame: "));
    // The frame number is padded to six digits in the file name, so frame 6 becomes
    // frame-000006.png.
    EXPECT_EQ("  wrote: " + (scratch / "frame-000006.png"), SummaryLine(played.output, "  wrote: "));
    // Rate and channel count are fixed here, while the length before them and the hash after them
    // are left open.
    EXPECT_NE(SummaryLine(played.output, "  audio: ").find(" at 48000 Hz, 2 channels, hash "), std::string::npos)
        << played.output;

    for (const char* name : {"last-frame.png", "frame-000006.png"})
    {
        Image image;
        ASSERT_TRUE(ReadPNG(scratch / name, image)) << name;
        EXPECT_GT(image.width, 100) << name;
        EXPECT_GT(image.height, 100) << name;
        // The splash screen's dark background, its logo fading in.
        EXPECT_GT(BrightShare(image, 16), 0.9) << name << " is black";
    }
    // Read again because the image in the loop is gone after each pass. The higher level of 64
    // leaves the background out, and the small share of 0.01 is enough for a logo: on a 1024 by
    // 768 frame it is about 7,900 pixels.
    Image last;
    ASSERT_TRUE(ReadPNG(scratch / "last-frame.png", last));
    // The logo (fading out by now) stands above the background everywhere.
    EXPECT_GT(BrightShare(last, 64), 0.01) << "the last frame shows no logo";
}

// The Metal device, directly and behind the render thread: the game's GPU
// programs have no Metal form yet, so what the frames show is the device's
// own drawing (clears); they are presented and read back whole.
TEST(PlayerRun, OnTheMetalDeviceTheFramesArePresented)
{
    ASSERT_TRUE(GameBundle().built) << "corva-databuild failed";
    // The render thread's run draws the same frames as the direct one.
    std::string hashes[2];
    // The direct run comes first and fills hashes[0]; the run behind the render thread fills
    // hashes[1] and is compared with it after the loop.
    for (const bool renderThread : {false, true})
    {
        const Scratch scratch(renderThread ? "metal-mt" : "metal");
        std::vector<std::string> switches = {"-headless", "-metal",     "-frame-time",   "0.0666667",
                                             "-frames",   "8",          "-write-frame",  "4",
                                             "-output",   scratch.path, "-frame-hashes", scratch / "hashes.txt"};
        if (renderThread)
            switches.push_back("-render-thread");
        const ProgramRun played = Play(switches, GameBundle().path);
        ASSERT_EQ(0, played.status) << played.output;
        // Shows that the Metal device was really chosen; the other checks could also pass on a
        // different device.
        EXPECT_NE(played.output.find("Initializing Metal device caps: "), std::string::npos) << played.output;
        EXPECT_EQ(played.output.find("a render pass's attachments do not form a complete framebuffer"),
                  std::string::npos)
            << played.output;
        EXPECT_NE(played.output.find("  frames: 8\n"), std::string::npos) << played.output;
        EXPECT_EQ("  wrote: " + (scratch / "frame-000004.png"), SummaryLine(played.output, "  wrote: "));
        for (const char* name : {"last-frame.png", "frame-000004.png"})
        {
            Image image;
            ASSERT_TRUE(ReadPNG(scratch / name, image)) << name;
            // No size switch is given, so these are the headless display's own 1024 by 768.
            EXPECT_EQ(1024, image.width) << name;
            EXPECT_EQ(768, image.height) << name;
        }
        // Has to be read inside the loop: this pass's Scratch deletes the file when the pass ends.
        hashes[renderThread ? 1 : 0] = ReadFile(scratch / "hashes.txt");
    }
    const std::vector<FrameLine> lines = FrameLines(hashes[0]);
    ASSERT_EQ(8u, lines.size()) << hashes[0];
    for (const FrameLine& line : lines)
        EXPECT_NE("-", line.pixels) << "frame " << line.frame << " was not presented";
    EXPECT_EQ(hashes[0], hashes[1]) << "with the render thread";
}

// The splash screen's logo half faded in, on the fixed clock: the frame as
// the layer presented it, upright, in its colours.
TEST(PlayerRun, AFrameOnTheFixedClockMatchesItsReference)
{
    ASSERT_TRUE(GameBundle().built) << "corva-databuild failed";
    const Scratch scratch("reference");
    // Frame 45 at 0.0333333 s is 1.5 s into the splash screen. The reference picture holds for
    // this pair of values, so changing either one calls for a new reference.
    const ProgramRun played =
        Play({"-headless", "-frame-time", "0.0333333", "-frames", "45", "-output", scratch.path}, GameBundle().path);
    ASSERT_EQ(0, played.status) << played.output;
    Image frame, reference;
    ASSERT_TRUE(ReadPNG(scratch / "last-frame.png", frame));
    ASSERT_TRUE(ReadPNG(std::string(CORVA_TEST_DATA_DIR) + "/frames/player-splash-frame-45.png", reference));
    // The loop below indexes both pictures with the frame's offsets, so equal sizes are a
    // precondition for reading the reference within its bounds.
    ASSERT_EQ(reference.width, frame.width);
    ASSERT_EQ(reference.height, frame.height);
    // Over the whole frame, and over the logo alone (a small part of it).
    size_t close = 0, logo = 0, logoClose = 0;
    for (size_t i = 0; i + 2 < frame.rgb.size(); i += 3)
    {
        // A pixel counts as close when none of its three channels is more than 8 off: 100 against
        // 108 passes, 100 against 109 does not.
        bool within = true;
        for (size_t c = 0; c < 3; ++c)
            within = within && std::abs(int(frame.rgb[i + c]) - int(reference.rgb[i + c])) <= 8;
        close += within ? 1 : 0;
        // The logo's pixels are picked from the reference, by the red channel alone. Picking them
        // from the frame would let a missing logo shrink the set being checked instead of failing
        // the test.
        if (reference.rgb[i] > 64)
        {
            ++logo;
            logoClose += within ? 1 : 0;
        }
    }
    const double share = double(close) / double(frame.rgb.size() / 3);
    EXPECT_GE(share, 0.99) << "the frame is kept as " << testing::TempDir() << "player-splash-frame-45.png";
    // Guards the division below and makes sure that the reference holds enough logo to judge by.
    ASSERT_GT(logo, 1000u);
    // The whole-frame check lets 1% of the pixels differ, about 7,900 on a 1024 by 768 frame, and
    // a small logo could be largely wrong within that. Hence its own share.
    EXPECT_GE(double(logoClose) / double(logo), 0.99) << "the logo differs";
    // Keeps the frame for a look afterwards, since the scratch folder goes with the test. The
    // second condition is the 0.99 limit in whole numbers: with 2000 logo pixels, 1980 close ones
    // pass and 1979 do not (197900 < 198000). Without overwrite_existing, a picture kept from an
    // earlier failure would make copy_file throw.
    if (share < 0.99 || logoClose * 100 < logo * 99)
        std::filesystem::copy_file(scratch / "last-frame.png", testing::TempDir() + "player-splash-frame-45.png",
                                   std::filesystem::copy_options::overwrite_existing);
}

// In a real window (Xvfb) the replay goes the same way and every frame is
// presented through the window's drawable.
TEST(PlayerRun, InAWindowEveryFrameOfAReplayIsPresented)
{
    // The shell's `command -v` fails when xvfb-run is not on the PATH, and the test is then
    // skipped, not failed.
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(GameBundle().built) << "corva-databuild failed";
    const Scratch scratch("window");
    std::ofstream(scratch / "walk.txt") << "10 mouse down 40 40\n12 mouse up 40 40\n40 end\n";
    std::string hashes[2];
    for (int run = 0; run < 2; ++run)
    {
        const std::string name = "window" + std::to_string(run) + ".txt";
        // env finds xvfb-run on the PATH, so the program itself can be named by a full path. With
        // -a a free display number is chosen, so parallel runs do not collide, and the 1280 by 800
        // screen has room for a 1024 by 768 window. There is no -headless here, as the point is a
        // real window.
        std::vector<std::string> arguments = {"/usr/bin/env",
                                              "xvfb-run",
                                              "-a",
                                              "-s",
                                              "-screen 0 1280x800x24",
                                              CORVA_PLAYER_PROGRAM,
                                              "-frame-time",
                                              "0.0333333",
                                              "-input",
                                              scratch / "walk.txt",
                                              "-frame-hashes",
                                              scratch / name.c_str(),
                                              "-output",
                                              scratch.path};
        // Set by hand because Play puts the player first in the command, while here it runs below
        // env and xvfb-run, which hand the variable down to it.
        setenv("CORVA_BUNDLE_PATH", GameBundle().path.c_str(), 1);
        const ProgramRun played = RunProgram(arguments, std::string(), std::chrono::minutes(5));
        unsetenv("CORVA_BUNDLE_PATH");
        ASSERT_EQ(0, played.status) << played.output;
        // Without this and the next check, a player that fell back to running without a window
        // could still pass on its frame count and hashes.
        EXPECT_NE(played.output.find("UIKit: windowed through SDL's x11 video driver"), std::string::npos)
            << played.output;
        EXPECT_EQ(played.output.find("in no window"), std::string::npos) << played.output;
        hashes[run] = ReadFile(scratch / name.c_str());
    }
    const std::vector<FrameLine> lines = FrameLines(hashes[0]);
    // The count comes from the "40 end" line of the recorded input.
    ASSERT_EQ(40u, lines.size()) << hashes[0];
    for (const FrameLine& line : lines)
        EXPECT_NE("-", line.pixels) << "frame " << line.frame << " was not presented";
    EXPECT_EQ(hashes[0], hashes[1]);
}

// These runs need no game data, so there is no check on the bundle. Each case must end with status
// 2 and its message as the whole output.
TEST(PlayerRun, ARecordedInputThatCannotBeReadStopsItBeforeTheStart)
{
    const Scratch scratch("bad-input");
    // The faulty event stands after a comment line, so the ":3:" in the expected message also
    // checks that comments count as lines.
    std::ofstream(scratch / "walk.txt") << "1 key down Space\n# then\n3 jump 4\n";
    const struct
    {
        std::vector<std::string> switches;
        std::string message;
    } cases[] = {
        {{"-input", scratch / "walk.txt"},
         "corva-player: " + (scratch / "walk.txt") + ":3: unknown event \"jump\" (touch, mouse, key, pad, orientation or end)\n"},
        {{"-input", scratch / "none.txt"},
         "corva-player: " + (scratch / "none.txt") +
             ": the recorded input cannot be opened: No such file or directory\n"},
        {{"-input", scratch.path}, "corva-player: " + scratch.path + ": the recorded input is a folder, not a file\n"},
        // A mistyped switch, which once was taken for an engine's and ran on.
        {{"-foo"}, "corva-player: unknown switch \"-foo\" (see --help)\n"},
        {{"-frmes", "20"}, "corva-player: unknown switch \"-frmes\" (see --help)\n"},
        {{"walk.txt"}, "corva-player: \"walk.txt\" is no switch (see --help)\n"},
        {{"-frames", "ten"}, "corva-player: -frames \"ten\" is not a whole number from 1 to 100000000 (see --help)\n"},
        {{"-output", scratch / "none"}, "corva-player: -output " + (scratch / "none") + " is not a folder\n"},
    };
    for (const auto& c : cases)
    {
        std::vector<std::string> switches = {"-headless"};
        switches.insert(switches.end(), c.switches.begin(), c.switches.end());
        // The bundle path does not exist, so a run that got as far as loading data would report
        // that instead of the expected message.
        const ProgramRun played = Play(switches, "/nonexistent");
        EXPECT_EQ(2, played.status) << played.output;
        // Compares the whole output, not a part of it: any engine log line before the refusal
        // fails the case.
        EXPECT_EQ(c.message, played.output);
    }
}

// Three ways for the data to be unusable: no folder at all, an archive cut off, and a well-formed
// archive with unusable content. All end with status 1, unlike the 2 for a bad switch.
TEST(PlayerRun, WithoutItsDataItExitsNonZeroWithTheReason)
{
    ASSERT_TRUE(GameBundle().built) << "corva-databuild failed";
    const Scratch scratch("bad-data");
    std::filesystem::create_directories(scratch / "damaged/Data");
    const std::string archive = ReadFile(GameBundle().path + "/Data/data.corva3d");
    // The first 1000 bytes keep the start of a real archive, so the player has to notice the
    // missing rest and not just an unknown format.
    std::ofstream(scratch / "damaged/Data/data.corva3d", std::ios::binary) << archive.substr(0, 1000);
    // A whole archive whose managers are no serialized file.
    std::filesystem::create_directories(scratch / "unreadable/Data");
    ArchiveWriter writer;
    // The entry has the expected name and is flagged as a serialized file, so the archive opens
    // and the failure comes later, when the content is read.
    writer.AddFile("globalgamemanagers", std::string("not a serialized file"), kArchiveNodeSerializedFile);
    ASSERT_TRUE(writer.WriteToFile(scratch / "unreadable/Data/data.corva3d"));
    const struct
    {
        std::string bundle;
        std::string reason;
    } cases[] = {
        {scratch / "missing", "No GlobalGameManagers file was found at " + (scratch / "missing/Data")},
        {scratch / "damaged", "The archive file " + (scratch / "damaged/Data/data.corva3d") + " is cut short: "},
        {scratch / "unreadable",
         "Failed to load PlayerSettings (internal index #0).\r\nMost likely data file is corrupted"},
    };
    for (const auto& c : cases)
    {
        const ProgramRun played = Play({"-headless", "-frames", "3"}, c.bundle);
        EXPECT_EQ(1, played.status) << played.output;
        // Looked for as a part of the output, since the engine logs other lines around it.
        EXPECT_NE(played.output.find(c.reason), std::string::npos) << played.output;
        // Matched character for character, leading blanks and spelling included, so it has to stay
        // the same as the text the player prints.
        EXPECT_NE(played.output.find("   engine intialization failed\n"), std::string::npos) << played.output;
        EXPECT_EQ(played.output.find("corva-player: 3 frames"), std::string::npos) << played.output;
    }
}

// The screen-size switches size the headless frames; a side not given keeps
// the headless display's.
TEST(PlayerRun, TheScreenSizeSwitchesSizeTheHeadlessFrames)
{
    ASSERT_TRUE(GameBundle().built) << "corva-databuild failed";
    const struct
    {
        std::vector<std::string> switches;
        int width, height;
    } cases[] = {
        {{"-screen-width", "1280", "-screen-height", "720"}, 1280, 720},
        {{"-screen-width", "640"}, 640, 768},
        {{}, 1024, 768},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.width);
        // A new folder for each case, so that a last-frame.png from the case before cannot pass
        // for this one's.
        const Scratch scratch("screen-size");
        std::vector<std::string> switches = {"-headless", "-frames", "3", "-output", scratch.path};
        switches.insert(switches.end(), c.switches.begin(), c.switches.end());
        const ProgramRun played = Play(switches, GameBundle().path);
        ASSERT_EQ(0, played.status) << played.output;
        Image last;
        ASSERT_TRUE(ReadPNG(scratch / "last-frame.png", last));
        EXPECT_EQ(c.width, last.width);
        EXPECT_EQ(c.height, last.height);
    }
    // 12 is below the smallest allowed width of 64. As with the other refused switches, the path
    // that does not exist shows that the check comes before any data is loaded.
    const ProgramRun wrong = Play({"-headless", "-screen-width", "12"}, "/nonexistent");
    EXPECT_EQ(2, wrong.status);
    EXPECT_EQ("corva-player: -screen-width \"12\" is not a number of pixels from 64 to 8192 (see --help)\n",
              wrong.output);
}

// An orientation line turns the device: the game autorotates to any
// orientation, so the landscape display's frames turn portrait.
TEST(PlayerRun, AnOrientationLineTurnsTheHeadlessFrames)
{
    ASSERT_TRUE(GameBundle().built) << "corva-databuild failed";
    const struct
    {
        const char* input;
        int width, height;
    } cases[] = {
        {"5 orientation 1\n10 end\n", 768, 1024},
        {"5 orientation 2\n10 end\n", 768, 1024},
        {"5 orientation 1\n8 orientation 4\n12 end\n", 1024, 768},
    };
    // The "end" lines stop each run a few frames after the last turn, leaving time for it to show
    // in the last frame. The third case turns at frame 5 and again at frame 8, so it also checks
    // that the picture goes back to 1024 by 768.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.input);
        const Scratch scratch("orientation");
        std::ofstream(scratch / "turn.txt") << c.input;
        const ProgramRun played =
            Play({"-headless", "-input", scratch / "turn.txt", "-output", scratch.path}, GameBundle().path);
        ASSERT_EQ(0, played.status) << played.output;
        Image last;
        ASSERT_TRUE(ReadPNG(scratch / "last-frame.png", last));
        EXPECT_EQ(c.width, last.width);
        EXPECT_EQ(c.height, last.height);
    }
}

// The engine's own switches go on to it: the run starts.
TEST(PlayerRun, TheEnginesOwnSwitchesArePassedOn)
{
    ASSERT_TRUE(GameBundle().built) << "corva-databuild failed";
    const Scratch scratch("engine-switches");
    const ProgramRun played =
        Play({"-headless", "-frames", "3", "-batchmode", "-stackTraceLogType", "Full", "-output", scratch.path},
             GameBundle().path);
    EXPECT_EQ(0, played.status) << played.output;
    // The newline belongs to the match: without it, a count such as 30 would pass as well.
    EXPECT_NE(played.output.find("  frames: 3\n"), std::string::npos) << played.output;
}

// Stopped by SIGTERM, a run ends through the quit path with a summary of
// what ran: as many frames as the frame hashes have lines, their sound on
// the fixed clock (about 1600 frames of mix at 48 kHz a frame), an average
// frame time within the worst; a run ended so is a run (status 0).
TEST(PlayerRun, ARunStoppedBySigtermSumsUpTheFramesThatRan)
{
    ASSERT_TRUE(GameBundle().built) << "corva-databuild failed";
    const Scratch scratch("sigterm");
    const std::string hashes = scratch / "hashes.txt";
    const std::string output = scratch / "output.txt";
    // 100000 frames are far more than the 40 waited for, so the signal and not the frame limit
    // should end the run. The hash file serves here as a progress counter, and the pixels are
    // never compared.
    const std::vector<std::string> command = {
        CORVA_PLAYER_PROGRAM, "-headless", "-frame-time",  "0.0333333", "-frames", "100000",
        "-frame-hashes",      hashes,      "-hash-pixels", "none",      "-output", scratch.path};
    // The entries point into the strings of `command`, which must stay alive and unchanged until
    // the spawn. The cast is needed as posix_spawn takes pointers to non-const characters, and the
    // null pointer marks the end of the list.
    std::vector<char*> argv;
    for (const std::string& argument : command)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Has to follow the redirection of stdout, as the actions run in order: the other way round,
    // stderr would go to the test's own stdout and be missing from the file.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    setenv("CORVA_BUNDLE_PATH", GameBundle().path.c_str(), 1);
    pid_t pid = 0;
    // Spawned directly instead of through Play, which waits for the program to finish; this test
    // needs the process id while the player runs. The child gets its own copy of the environment,
    // so unsetting the variable afterwards does not affect it.
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    unsetenv("CORVA_BUNDLE_PATH");
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(0, spawned);
    // Some frames in (their hash lines written), then the signal.
    auto lines = [&]
    {
        // Opens the file anew for each count. A file not yet created counts as 0, and a line still
        // being written does not count until its newline is there.
        std::ifstream in(hashes);
        return std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n');
    };
    int status = 0;
    bool ended = false;
    // Waits at most 3000 times 100 ms, about five minutes. If that runs out, the signal is still
    // sent, and the check for at least 40 lines fails later.
    for (int polls = 0; polls < 3000 && lines() < 40; ++polls)
    {
        // With WNOHANG this returns 0 while the player runs. Once it returns the pid, the child
        // has been reaped and the number may be reused, so `ended` must be checked before the pid
        // is signalled or waited for again.
        if (waitpid(pid, &status, WNOHANG) == pid)
        {
            ended = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_FALSE(ended) << ReadFile(output);
    ASSERT_EQ(0, kill(pid, SIGTERM));
    // Waits for the real end, so that the output and the hash file are complete before they are
    // read.
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    const std::string played = ReadFile(output);
    // False if SIGTERM killed the process by its default action, which is the case where the
    // player never reached its quit path.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal itself\n" << played;
    EXPECT_EQ(0, WEXITSTATUS(status)) << played;

    // Counted again after the exit, because more frames ran between the last poll and the signal.
    const long ran = long(lines());
    EXPECT_GE(ran, 40);
    EXPECT_NE(played.find("corva-player: stopped by signal 15 after frame " + std::to_string(ran) + "\n"),
              std::string::npos)
        << played;
    EXPECT_EQ("  frames: " + std::to_string(ran), SummaryLine(played, "  frames: ")) << played;
    // The mix keeps up with the clock: 0.0333333 s is a little short of 1/30,
    // so from frame 313 on the total is a sample short of 1600 a frame.
    const long mixed = long(std::floor(double(ran) * 0.0333333 * 48000.0 + 0.5));
    // Worked through: 40 frames give 63999.936, rounded to 64000; 313 frames give 500799.4992,
    // rounded to 500799, where 1600 a frame would be 500800.
    const std::string audio = "  audio: " + std::to_string(mixed) + " frames at 48000 Hz";
    EXPECT_FALSE(SummaryLine(played, audio.c_str()).empty()) << played;
    double average = 0.0, worst = 0.0;
    const std::string times = SummaryLine(played, "  frame time: ");
    // Both numbers must be read; a missing summary line is an empty string, gives no conversions
    // and stops the test here.
    ASSERT_EQ(2, std::sscanf(times.c_str(), "  frame time: average %lf ms, worst %lf ms", &average, &worst)) << played;
    EXPECT_LE(average, worst) << times;
}

// The analytics client the first scene makes stays dormant: its settings
// have no class in the player, so nothing of it reaches the user's folders.
TEST(PlayerRun, TheAnalyticsClientLeavesNoTraceInTheUsersFolders)
{
    ASSERT_TRUE(GameBundle().built) << "corva-databuild failed";
    const Scratch scratch("dormant-analytics");
    const char* const variables[] = {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"};
    const char* const folders[] = {"data", "cache", "config"};
    // The flag tells a variable that was unset from one that was set to nothing, so each can be
    // put back as it was. The value is copied, as the pointer from getenv may not outlive the
    // setenv that follows.
    std::vector<std::pair<std::string, bool>> saved;
    for (int i = 0; i < 3; ++i)
    {
        const char* previous = std::getenv(variables[i]);
        saved.emplace_back(previous != nullptr ? previous : "", previous != nullptr);
        setenv(variables[i], (scratch / folders[i]).c_str(), 1);
    }
    // The folder has to exist beforehand, since the player refuses an -output that is not a
    // folder.
    std::filesystem::create_directories(scratch / "out");
    const ProgramRun played = Play({"-headless", "-frames", "30", "-output", scratch / "out"}, GameBundle().path);
    // Restored before the first assertion on the run: a fatal one would return from the test and
    // leave later tests with folders that no longer exist.
    for (int i = 0; i < 3; ++i)
    {
        if (saved[i].second)
            setenv(variables[i], saved[i].first.c_str(), 1);
        else
            unsetenv(variables[i]);
    }
    ASSERT_EQ(0, played.status) << played.output;
    // The client is made by the first scene, so a run that entered none would leave no trace
    // either and prove nothing.
    EXPECT_NE(played.output.find("scenes entered: 1"), std::string::npos) << played.output;

    std::string preferences;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(scratch.path))
    {
        EXPECT_NE("Corva", entry.path().filename().string()) << entry.path();
        // A preferences file is allowed to exist; what it must not hold are the two keys checked
        // below. With no such file the text stays empty and both checks pass.
        if (entry.path().filename() == "PlayerPrefs.json")
            preferences += ReadFile(entry.path().string());
    }
    EXPECT_EQ(std::string::npos, preferences.find("corva.cloud_userid")) << preferences;
    EXPECT_EQ(std::string::npos, preferences.find("corva.analytics_values")) << preferences;
}

// Help must work without any game data, so the bundle path is one that does not exist and the
// status is still 0.
TEST(PlayerRun, HelpListsTheSwitches)
{
    const ProgramRun played = Play({"--help"}, "/nonexistent");
    EXPECT_EQ(0, played.status) << played.output;
    for (const char* name :
         {"-headless", "-frames N", "-frame-time S", "-input FILE", "-output DIR", "-write-frame N",
          "-frame-hashes FILE", "-audio-wav FILE", "-screen-width N", "-screen-height N", "-render-thread", "-metal",
          "--help"})
        EXPECT_NE(played.output.find(name), std::string::npos) << name;
    // This text would come from the application's launch, so its absence shows that help is
    // answered before the engine starts.
    EXPECT_EQ(played.output.find("applicationDidFinishLaunching"), std::string::npos);
}
