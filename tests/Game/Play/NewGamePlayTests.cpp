// A new game on the shipped content as shipped: the real start scene first,
// played headless on the fixed clock (1/30 s a frame) by recorded inputs.
// The title appears and its start control takes a click, a touch or the
// gamepad's first action button once it has the focus; the new game's first
// level is walked to its end, the next level loads and the save file keeps
// the progress, so that the next run's title opens the level select. A
// level picked on the level select is played to its end too, and the pause
// menu's way out returns to the level select with the return sequence.
#include "tests/Game/Play/GamePlaySupport.h"

#include "tests/TestSupport/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace
{
using namespace gameplay;

constexpr const char* kFrameTime = "0.0333333";

fs::path RecordedInput(const char* name)
{
    return fs::path(CORVA_TEST_DATA_DIR) / "recorded" / name;
}

// A run of the player on the fixed clock with a recorded input, that must
// end normally and report no fault.
ProgramRun PlayInput(const PlayerHome& home, const fs::path& input, std::vector<std::string> more = {})
{
    std::vector<std::string> switches = {"-frame-time",  kFrameTime, "-input",
                                         input.string(), "-output",  home.folder.path.string()};
    switches.insert(switches.end(), more.begin(), more.end());
    ProgramRun run = home.Play(switches);
    EXPECT_EQ(0, run.status) << input << "\n" << run.output;
    EXPECT_EQ(std::vector<std::string>{}, FaultLines(run.output)) << run.output;
    return run;
}

fs::path WriteInput(const PlayerHome& home, const char* name, const std::string& lines)
{
    const fs::path path = home.folder.path / name;
    std::ofstream(path) << lines;
    return path;
}

// The new game: the title lit, the click on its start control, level 0
// walked to its exit, level 1 loaded, the progress saved. Then, with the
// cloud's copy of the progress gone so that only the save file holds it, the
// same click on the title opens the level select instead of a new game.
TEST(NewGamePlay, TheTitleStartsANewGameWhoseProgressTheNextRunContinues)
{
    const fs::path& bundle = SharedGameBundle();
    ASSERT_FALSE(bundle.empty());
    const PlayerHome home(bundle);
    const fs::path save = home.SaveFile();

    const ProgramRun first = PlayInput(home, RecordedInput("new-game.txt"), {"-write-frame", "330"});
    EXPECT_TRUE(HasLine(first.output, "  scenes entered: 3 (StartScene, GameScene, GameScene)")) << first.output;
    EXPECT_TRUE(HasLine(first.output, "  levels completed: 1 (Level 1 normal - Awakening)")) << first.output;
    ASSERT_TRUE(fs::exists(save));

    Frame title;
    ASSERT_TRUE(ReadFrame(home.folder.path / "frame-000330.png", title));
    EXPECT_GT(WhiteShare(title, 0.38, 0.32, 0.62, 0.43), 0.08) << "the title";
    EXPECT_GT(WhiteShare(title, 0.40, 0.74, 0.60, 0.79), 0.04) << "the start control's text";

    std::error_code ignored;
    fs::remove(save.parent_path().parent_path() / "CloudKeyValueStore.json", ignored);
    const fs::path tap = WriteInput(home, "tap.txt",
                                    "340 mouse down 512 587\n"
                                    "342 mouse up 512 587\n"
                                    "460 end\n");
    const ProgramRun second = PlayInput(home, tap);
    EXPECT_TRUE(HasLine(second.output, "  scenes entered: 2 (StartScene, MenuScene)")) << second.output;
    EXPECT_TRUE(HasLine(second.output, "  levels completed: 0")) << second.output;
}

struct TitleInput
{
    const char* what;
    const char* lines;
    const char* scenes;
};

// What starts a new game from the title, and what does not. A pad is
// attached by its first line; a neutral stick attaches it ahead of the
// press, as a pad plugged in before the game starts.
TEST(TitleStartPlay, TheStartControlTakesAPressOrTheGamepadsFirstActionButtonWhenFocused)
{
    const fs::path& bundle = SharedGameBundle();
    ASSERT_FALSE(bundle.empty());
    const char* started = "  scenes entered: 2 (StartScene, GameScene)";
    const char* stayed = "  scenes entered: 1 (StartScene)";
    const TitleInput inputs[] = {
        {"a click on the lit start control", "340 mouse down 512 587\n342 mouse up 512 587\n", started},
        {"a touch on it", "340 touch down 0 0.5 0.764\n342 touch up 0 0.5 0.764\n", started},
        {"a click below it", "340 mouse down 512 690\n342 mouse up 512 690\n", stayed},
        {"a click on it while the title still fades in", "150 mouse down 512 587\n152 mouse up 512 587\n", stayed},
        {"the first action button once the control has the focus",
         "300 pad 0 axis leftx 0\n340 pad 0 button a down\n343 pad 0 button a up\n", started},
        {"the second action button on the focused control",
         "300 pad 0 axis leftx 0\n340 pad 0 button b down\n343 pad 0 button b up\n", stayed},
        {"the first action button before anything has the focus",
         "100 pad 0 axis leftx 0\n150 pad 0 button a down\n153 pad 0 button a up\n", stayed},
    };
    for (const TitleInput& input : inputs)
    {
        SCOPED_TRACE(input.what);
        const PlayerHome home(bundle);
        const ProgramRun run = PlayInput(home, WriteInput(home, "title.txt", std::string(input.lines) + "480 end\n"));
        EXPECT_TRUE(HasLine(run.output, input.scenes)) << run.output;
        EXPECT_TRUE(HasLine(run.output, "  levels completed: 0")) << run.output;
        EXPECT_FALSE(fs::exists(home.SaveFile()));
    }
}

// With level 0 done, the title opens the level select; card 0 picked there
// is played to its end as a replay, and its end leads on to level 1 (the
// level flow goes back to the level select only after the list's last
// level). Quitting level 1 from the pause menu returns to the level select
// with the return sequence: the view starts zoomed into that level's card
// (its numeral large, low in the frame) and zooms out to the chain, whose
// buttons come back; the back button among them leaves for the title.
TEST(LevelSelectPlay, APickedLevelIsPlayedAndThePauseMenuReturnsToItsCard)
{
    const fs::path& bundle = SharedGameBundle();
    ASSERT_FALSE(bundle.empty());
    const PlayerHome home(bundle);
    const ProgramRun progress = PlayInput(home, RecordedInput("new-game.txt"));
    ASSERT_TRUE(HasLine(progress.output, "  levels completed: 1 (Level 1 normal - Awakening)")) << progress.output;

    // The menu loads about two seconds after the quit (frame 2440); the
    // zoomed numeral shows in the box below for a dozen frames after the
    // cover over the menu has faded.
    constexpr int kFirst = 2480, kLast = 2660, kStep = 3;
    std::vector<std::string> frames;
    for (int frame = kFirst; frame <= kLast; frame += kStep)
        frames.insert(frames.end(), {"-write-frame", std::to_string(frame)});
    // The level select given back, just before its back button is pressed.
    frames.insert(frames.end(), {"-write-frame", "2695"});
    const ProgramRun run = PlayInput(home, RecordedInput("level-select.txt"), frames);
    EXPECT_TRUE(
        HasLine(run.output, "  scenes entered: 6 (StartScene, MenuScene, GameScene, GameScene, MenuScene, StartScene)"))
        << run.output;
    EXPECT_TRUE(HasLine(run.output, "  levels completed: 1 (Level 1 normal replay - Awakening)")) << run.output;

    double zoomedNumeral = 0.0;
    for (int frame = kFirst; frame <= kLast; frame += kStep)
    {
        Frame shot;
        const fs::path file = WrittenFrame(home.folder.path, frame);
        ASSERT_TRUE(ReadFrame(file, shot)) << file;
        zoomedNumeral = std::max(zoomedNumeral, LitShare(shot, 0.44, 0.72, 0.56, 0.95));
    }
    EXPECT_GT(zoomedNumeral, 0.01) << "no frame shows the card zoomed in";
    Frame given;
    ASSERT_TRUE(ReadFrame(WrittenFrame(home.folder.path, 2695), given));
    EXPECT_GT(WhiteShare(given, 0.38, 0.10, 0.62, 0.15), 0.04) << "the level select's heading";
    EXPECT_EQ(0.0, LitShare(given, 0.44, 0.72, 0.56, 0.95)) << "the card still zoomed in";
}
} // namespace

namespace
{
using namespace gameplay;

// Headless with nothing to end it (no -frames, no input) a run still ends,
// on the title screen shown whole: a first look at the game, with no
// warning about the game's own texts or scripts.
TEST(TitleStartPlay, AHeadlessRunWithNothingToEndItEndsOnTheWholeTitleScreen)
{
    const fs::path& bundle = SharedGameBundle();
    ASSERT_FALSE(bundle.empty());
    const PlayerHome home(bundle);
    const ProgramRun run = home.Play({"-output", home.folder.path.string()});
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ(std::vector<std::string>{}, FaultLines(run.output)) << run.output;
    EXPECT_TRUE(HasLine(run.output, "  frames: 450")) << run.output;
    // A start tells of nothing wrong with the game's own content or scripts.
    EXPECT_EQ(std::string::npos, run.output.find("is too small for a text")) << run.output;
    EXPECT_EQ(std::string::npos, run.output.find("This message has been deprecated")) << run.output;
    Frame last;
    ASSERT_TRUE(ReadFrame(home.folder.path / "last-frame.png", last));
    EXPECT_GT(WhiteShare(last, 0.36, 0.31, 0.64, 0.44), 0.15) << "the title";
    EXPECT_GT(WhiteShare(last, 0.40, 0.74, 0.60, 0.79), 0.05) << "the start control's text";
    EXPECT_GT(LitShare(last, 0.02, 0.12, 0.33, 0.88), 0.05) << "the background level's echoes";
}
} // namespace
