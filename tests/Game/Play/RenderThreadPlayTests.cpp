// The game driven through the threaded client on a render thread
// (-render-thread) against the device driven from the main thread: the same
// recorded input on the fixed clock gives the same frames and samples, line
// for line of their -frame-hashes files. Both draw and hash every frame, on
// a screen of a quarter of the default's pixels: whether the two paths agree
// does not hang on the size, and the rasterizer's work does.
#include "tests/Game/Play/GamePlaySupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using namespace gameplay;

std::vector<std::string> Lines(const fs::path& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(RenderThreadPlay, TheFramesAreTheSameWithAndWithoutTheRenderThread)
{
    const fs::path& bundle = SharedGameBundle();
    ASSERT_FALSE(bundle.empty());
    constexpr int kFrames = 300;
    struct Run
    {
        const char* name;
        std::vector<std::string> switches;
    };
    const Run runs[] = {{"direct", {}}, {"render-thread", {"-render-thread"}}};
    std::vector<std::vector<std::string>> hashes;
    for (const Run& r : runs)
    {
        SCOPED_TRACE(r.name);
        const PlayerHome home(bundle);
        const fs::path input = home.folder.path / "input.txt";
        // Presses on the title while its intro plays, short of its start
        // control (window points of the 512 x 384 screen).
        std::ofstream(input) << "120 mouse down 100 100\n"
                             << "150 mouse move 150 130\n"
                             << "160 mouse up 150 130\n"
                             << "230 mouse down 400 75\n"
                             << "233 mouse up 400 75\n"
                             << kFrames << " end\n";
        const fs::path hashFile = home.folder.path / "hashes.txt";
        std::vector<std::string> switches = {
            "-frame-time",  "0.0333333", "-screen-width",           "512",           "-screen-height", "384", "-input",
            input.string(), "-output",   home.folder.path.string(), "-frame-hashes", hashFile.string()};
        switches.insert(switches.end(), r.switches.begin(), r.switches.end());
        const ProgramRun run = home.Play(switches);
        ASSERT_EQ(0, run.status) << run.output;
        EXPECT_EQ(std::vector<std::string>{}, FaultLines(run.output)) << run.output;
        EXPECT_EQ(!r.switches.empty(),
                  run.output.find("GfxDevice: creating device client; threaded=1\n") != std::string::npos)
            << run.output;
        hashes.push_back(Lines(hashFile));
        ASSERT_EQ(size_t(kFrames), hashes.back().size());
    }
    // Not one still picture: the frames move, and every one was presented.
    std::set<std::string> pictures;
    for (const std::string& line : hashes[0])
    {
        std::istringstream words(line);
        std::string frame, pixels;
        words >> frame >> pixels;
        EXPECT_NE("-", pixels) << line;
        pictures.insert(pixels);
    }
    EXPECT_GT(pictures.size(), 30u);
    for (size_t i = 0; i < hashes[0].size(); ++i)
        ASSERT_EQ(hashes[0][i], hashes[1][i]) << "frame " << i + 1;
}
} // namespace
