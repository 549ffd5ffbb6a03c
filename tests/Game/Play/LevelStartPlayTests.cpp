// The first seconds of a level as a new player sees them, on the built Data
// folder headless on the fixed clock (1/30 s a frame): the level's title
// card between the title and the level, its number over its name, fading in
// character by character and out again, with no long black still before the
// level shows.
#include "tests/Game/Play/GamePlaySupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace
{
using namespace gameplay;

// The title's start control, tapped once it takes presses: the game scene
// loads near frame 400 and its card shows from then until near frame 575;
// the level shows from about frame 610.
constexpr const char* kNewGame = "340 mouse down 512 587\n"
                                 "342 mouse up 512 587\n"
                                 "720 end\n";
constexpr int kFirst = 340, kLast = 720, kStep = 10;
constexpr int kCardLast = 600;
// The card's fade-out: 0.8 s a character plus 0.04 s between characters,
// about 1.2 s for "I" and "Awakening"; a still frame held longer than that
// is a screen the player waits on.
constexpr int kCardFadeFrames = 40;

struct CardBox
{
    const char* what;
    double left, top, right, bottom;
};
// The numeral "I" above the name, both centred.
constexpr CardBox kNumeral = {"the level's numeral", 0.49, 0.44, 0.51, 0.50};
constexpr CardBox kName = {"the level's name", 0.40, 0.50, 0.60, 0.56};

double WhiteIn(const Frame& frame, const CardBox& box)
{
    return WhiteShare(frame, box.left, box.top, box.right, box.bottom);
}

TEST(LevelStartPlay, TheTitleCardShowsTheLevelsNumberAndNameFadedInAndOut)
{
    const fs::path& bundle = SharedGameBundle();
    ASSERT_FALSE(bundle.empty());
    const PlayerHome home(bundle);
    const fs::path input = home.folder.path / "new-game.txt";
    std::ofstream(input) << kNewGame;
    const fs::path hashes = home.folder.path / "hashes.txt";
    std::vector<std::string> switches = {"-frame-time",   "0.0333333",
                                         "-input",        input.string(),
                                         "-output",       home.folder.path.string(),
                                         "-frame-hashes", hashes.string(),
                                         "-hash-pixels",  std::to_string(kFirst) + "-" + std::to_string(kLast)};
    for (int frame = kFirst; frame <= kLast; frame += kStep)
        switches.insert(switches.end(), {"-write-frame", std::to_string(frame)});
    const ProgramRun run = home.Play(switches);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ(std::vector<std::string>{}, FaultLines(run.output)) << run.output;
    EXPECT_TRUE(HasLine(run.output, "  scenes entered: 2 (StartScene, GameScene)")) << run.output;

    // The name's share of white, frame by frame: it rises while the card
    // fades in, stays, and falls to nothing once it has faded out.
    std::vector<double> name;
    double shownFully = 0.0;
    int fullFrame = 0;
    for (int frame = kFirst; frame <= kCardLast; frame += kStep)
    {
        Frame shot;
        ASSERT_TRUE(ReadFrame(WrittenFrame(home.folder.path, frame), shot)) << frame;
        name.push_back(WhiteIn(shot, kName));
        if (name.back() > shownFully)
        {
            shownFully = name.back();
            fullFrame = frame;
        }
    }
    ASSERT_GT(shownFully, 0.05) << "no frame shows the level's name on its card";
    Frame full;
    ASSERT_TRUE(ReadFrame(WrittenFrame(home.folder.path, fullFrame), full));
    EXPECT_GT(WhiteIn(full, kNumeral), 0.05) << kNumeral.what << " at frame " << fullFrame;
    // Nothing else on the card's frame: the level is not shown yet.
    EXPECT_LT(LitShare(full, 0.0, 0.0, 1.0, 0.40), 0.001) << "above the card at frame " << fullFrame;
    EXPECT_LT(LitShare(full, 0.0, 0.60, 1.0, 1.0), 0.001) << "below the card at frame " << fullFrame;

    bool fadingIn = false, fadingOut = false, goneAfter = false;
    const size_t peak = size_t((fullFrame - kFirst) / kStep);
    for (size_t i = 0; i < name.size(); ++i)
    {
        const bool partly = name[i] > 0.0 && name[i] < shownFully * 0.8;
        if (i < peak)
            fadingIn = fadingIn || partly;
        else
        {
            fadingOut = fadingOut || partly;
            goneAfter = goneAfter || (fadingOut && name[i] == 0.0);
        }
    }
    EXPECT_TRUE(fadingIn) << "the card does not fade in";
    EXPECT_TRUE(fadingOut) << "the card does not fade out";
    EXPECT_TRUE(goneAfter) << "the card does not go";

    // A still picture held longer than the card's fade must be the card
    // itself, never a black screen: every written frame inside such a run
    // shows something.
    for (int frame = kFirst; frame <= kLast; frame += kStep)
    {
        const int still = StillRunThrough(hashes, frame);
        if (still <= kCardFadeFrames)
            continue;
        Frame shot;
        ASSERT_TRUE(ReadFrame(WrittenFrame(home.folder.path, frame), shot));
        EXPECT_GT(LitShare(shot, 0.0, 0.0, 1.0, 1.0), 0.0005)
            << "frame " << frame << " is black in a still run of " << still << " frames";
    }
}
} // namespace

namespace
{
using namespace gameplay;

// The first level's message in German, the longest of its languages, at
// 1024x768: wrapped within the screen, no glyph at either edge.
TEST(LevelStartPlay, TheFirstLevelsGermanMessageStaysWithinTheScreen)
{
    const fs::path& bundle = SharedGameBundle();
    ASSERT_FALSE(bundle.empty());
    const PlayerHome home(bundle);
    const fs::path input = home.folder.path / "new-game.txt";
    // The message shows once the lesson's demonstration has walked.
    std::ofstream(input) << "340 mouse down 512 587\n342 mouse up 512 587\n900 end\n";
    const char* locale = std::getenv("LC_ALL");
    const std::string savedLocale = locale != nullptr ? locale : "";
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    const ProgramRun run = home.Play({"-frame-time", "0.0333333", "-input", input.string(), "-output",
                                      home.folder.path.string(), "-write-frame", "900"});
    if (locale != nullptr)
        setenv("LC_ALL", savedLocale.c_str(), 1);
    else
        unsetenv("LC_ALL");
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ(std::vector<std::string>{}, FaultLines(run.output)) << run.output;

    Frame shot;
    ASSERT_TRUE(ReadFrame(WrittenFrame(home.folder.path, 900), shot));
    // The message's band, below the figure.
    EXPECT_GT(WhiteShare(shot, 0.10, 0.66, 0.90, 0.82), 0.01) << "no message";
    EXPECT_EQ(0.0, LitShare(shot, 0.0, 0.66, 0.03, 0.82)) << "the message runs off the left edge";
    EXPECT_EQ(0.0, LitShare(shot, 0.97, 0.66, 1.0, 0.82)) << "the message runs off the right edge";
}
} // namespace
