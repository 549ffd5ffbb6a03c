// The loopback mix of a recorded walk, frame by frame. The ending level
// plays no music, so that nothing sounds there but what the figure does:
// each footstep is heard on the frames it plays and the mix is silent
// between the steps, before the walk and once the figure stands still.
#include "tests/Game/Play/GamePlaySupport.h"
#include "tests/TestSupport/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace
{
using namespace gameplay;

// Below this a frame's samples are silence (a 16-bit sample step is 3e-5).
constexpr float kSilent = 1e-3f;
// A footstep's first frame peaks near 0.5; its tail has died out within
// eight frames.
constexpr float kStepOnset = 0.2f;
constexpr int kStepTail = 8;

// The frames whose peak rises to a step's onset, and the frames that are not
// silent, between two frames.
struct Heard
{
    std::vector<int> onsets;
    std::vector<int> loud;
};

Heard Listen(const std::vector<float>& peaks, int from, int to)
{
    Heard heard;
    for (int frame = from; frame <= to && size_t(frame) < peaks.size(); ++frame)
    {
        const float peak = peaks[size_t(frame)];
        if (peak >= kSilent)
            heard.loud.push_back(frame);
        if (peak >= kStepOnset && (frame == 0 || peaks[size_t(frame - 1)] < kStepOnset))
            heard.onsets.push_back(frame);
    }
    return heard;
}

TEST(AudioPlay, FootstepsAreHeardWhereTheyPlayAndTheMixIsSilentElsewhere)
{
    TempFolder folder;
    ASSERT_FALSE(folder.path.empty());
    const fs::path& bundle = SharedGameBundle("GameScene", "Ending");
    ASSERT_FALSE(bundle.empty());
    // Past the level's title card the press right of the figure walks it into
    // the corridor for four seconds, short of the ending's area.
    constexpr int kPress = 480, kRelease = 600, kEnd = 760;
    std::ofstream(folder.path / "idle.txt") << kEnd << " end\n";
    std::ofstream(folder.path / "walk.txt") << kPress << " mouse down 900 384\n"
                                            << kRelease << " mouse up 900 384\n"
                                            << kEnd << " end\n";

    const PlayerHome home(bundle);
    auto play = [&](const char* input, const char* hashes)
    {
        const ProgramRun played =
            home.Play({"-frame-time", "0.0333333", "-input", (folder.path / input).string(), "-frame-hashes",
                       (folder.path / hashes).string(), "-hash-pixels", "none", "-output", folder.path.string()});
        EXPECT_EQ(0, played.status) << played.output;
        EXPECT_EQ(std::vector<std::string>{}, FaultLines(played.output)) << played.output;
        return FramePeaks(folder.path / hashes);
    };

    // Standing still the whole run: not a frame is heard.
    const std::vector<float> idle = play("idle.txt", "idle-hashes.txt");
    ASSERT_EQ(size_t(kEnd) + 1, idle.size());
    EXPECT_EQ(std::vector<int>{}, Listen(idle, 1, kEnd).loud);

    const std::vector<float> walk = play("walk.txt", "walk-hashes.txt");
    ASSERT_EQ(size_t(kEnd) + 1, walk.size());
    EXPECT_EQ(std::vector<int>{}, Listen(walk, 1, kPress).loud) << "before the walk";
    EXPECT_EQ(std::vector<int>{}, Listen(walk, kRelease + kStepTail, kEnd).loud) << "once the figure stands";

    // While it walks, a step every so many frames at the walking pace, each
    // heard on its own frames only: its onset, then its tail, then silence
    // until the next.
    const Heard walked = Listen(walk, kPress, kRelease + kStepTail);
    ASSERT_GE(walked.onsets.size(), 6u) << "the steps of four seconds' walk";
    for (size_t i = 1; i < walked.onsets.size(); ++i)
    {
        const int gap = walked.onsets[i] - walked.onsets[i - 1];
        EXPECT_GT(gap, kStepTail) << "steps at frames " << walked.onsets[i - 1] << " and " << walked.onsets[i];
        EXPECT_LT(gap, 30) << "steps at frames " << walked.onsets[i - 1] << " and " << walked.onsets[i];
    }
    for (const int frame : walked.loud)
    {
        const bool inAStep = std::any_of(walked.onsets.begin(), walked.onsets.end(),
                                         [&](int onset) { return frame >= onset && frame < onset + kStepTail; });
        EXPECT_TRUE(inAStep) << "frame " << frame << " is heard outside every step (peak " << walk[size_t(frame)]
                             << ")";
    }
    EXPECT_LT(walked.loud.size(), walked.onsets.size() * size_t(kStepTail)) << "silence between the steps";
}
} // namespace

namespace
{
using namespace gameplay;

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A level's own music (its list entry's "music") is what plays once its
// title card is over: the mix is heard, and it is another mix than the same
// level's with the entry's music left out (the level manager's default).
TEST(AudioPlay, ALevelsOwnMusicPlaysInTheMix)
{
    TempFolder withMusic, without;
    ASSERT_FALSE(withMusic.path.empty());
    ASSERT_FALSE(without.path.empty());
    const fs::path& built = SharedGameBundle("GameScene", "BlueHall");
    ASSERT_FALSE(built.empty());
    // The same content with the entry's music taken out, built alike.
    ASSERT_TRUE(WriteGameContent(without.path / "Content", "GameScene", "BlueHall"));
    const fs::path list = without.path / "Content/Levels/LevelList.json";
    std::string text = ReadText(list);
    const std::string entry = "\"music\":\"@Sounds/MusicLevelA\",";
    const size_t at = text.find("{\"levelFile\":\"BlueHall\"," + entry);
    ASSERT_NE(std::string::npos, at) << "the level has no music of its own";
    text.erase(at + std::string("{\"levelFile\":\"BlueHall\",").size(), entry.size());
    std::ofstream(list, std::ios::binary) << text;
    const ProgramRun rebuilt = BuildGameContent(without.path);
    ASSERT_EQ(0, rebuilt.status) << rebuilt.output;

    constexpr int kFrames = 420, kMusicFrom = 300;
    auto play = [&](const fs::path& bundle, const fs::path& folder)
    {
        const PlayerHome home(bundle);
        const fs::path hashes = folder / "hashes.txt";
        const ProgramRun run = home.Play({"-frame-time", "0.0333333", "-frames", std::to_string(kFrames), "-output",
                                          folder.string(), "-frame-hashes", hashes.string(), "-hash-pixels", "none"});
        EXPECT_EQ(0, run.status) << run.output;
        EXPECT_EQ(std::vector<std::string>{}, FaultLines(run.output)) << run.output;
        std::vector<std::string> samples;
        std::ifstream in(hashes);
        int frame = 0;
        std::string pixels, sampleHash;
        float peak = 0.0f;
        while (in >> frame >> pixels >> sampleHash >> peak)
            if (frame >= kMusicFrom)
                samples.push_back(sampleHash);
        return std::make_pair(samples, PeakBetween(hashes, kMusicFrom, kFrames));
    };
    const auto own = play(built, withMusic.path);
    const auto fallback = play(without.path / "Bundle", without.path);
    EXPECT_GT(own.second, kSilent) << "no music heard";
    ASSERT_EQ(own.first.size(), fallback.first.size());
    EXPECT_NE(own.first, fallback.first) << "the level plays the default music, not its own";
}
} // namespace
