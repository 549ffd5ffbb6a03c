// The game's menus in the real player on the shipped content, started from
// the start scene with a save the game's own code wrote: the title's tap
// opens the level select at the saved progress, whose cards are open up to
// it and locked after it; a locked card ignores a tap and an open one
// starts its level. The menus' texts are in the device's language. The
// credits roll, faster under a held press, and leave for the level select.
#include "tests/Game/Play/GamePlaySupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace
{
using namespace gameplay;

// The headless window is 1024 x 768; the menu's UI camera shows 960 x 640
// units centred on it, so a unit is 1024 / 960 pixels.
constexpr double kWidth = 1024.0;
constexpr double kHeight = 768.0;
constexpr double kPixelsPerUnit = kWidth / 960.0;
// The level select's card spacing, in units.
constexpr double kCardSpacing = 150.0;

// The title's start control, where it shows once the title has faded in
// (by frame 350 on the fixed clock).
constexpr const char* kTapTitle = "400 mouse down 512 587\n"
                                  "403 mouse up 512 587\n";

std::string Switch(int frame)
{
    return std::to_string(frame);
}

// A card's box in the frame: the entry pan ends with the progress card in
// the middle, the others a spacing apart.
double CardCentreX(int card, int progress)
{
    return kWidth / 2.0 + double(card - progress) * kCardSpacing * kPixelsPerUnit;
}

double CardWhite(const Frame& frame, int card, int progress)
{
    const double x = CardCentreX(card, progress);
    return WhiteShare(frame, (x - 60.0) / kWidth, 300.0 / kHeight, (x + 60.0) / kWidth, 480.0 / kHeight);
}

// The heading "Choose a level" (or its translation) above the chain.
double HeadingWhite(const Frame& frame)
{
    return WhiteShare(frame, 0.25, 0.10, 0.75, 0.15);
}

// The white columns' span of a box of the frame (fractions, top-down), in
// pixels: the width of a line of text.
int TextWidth(const Frame& frame, double left, double top, double right, double bottom)
{
    int first = frame.width, last = -1;
    for (int y = int(top * frame.height); y < int(bottom * frame.height); ++y)
        for (int x = int(left * frame.width); x < int(right * frame.width); ++x)
        {
            const unsigned char* p = &frame.rgb[(size_t(y) * size_t(frame.width) + size_t(x)) * 3];
            if (p[0] > 200 && p[1] > 200 && p[2] > 200)
            {
                first = std::min(first, x);
                last = std::max(last, x);
            }
        }
    return last < first ? 0 : last - first + 1;
}

// The share of pixels of a box (fractions, top-down) that differ by more
// than 8 levels in a channel between two frames of one size.
double ChangedShare(const Frame& a, const Frame& b, double left, double top, double right, double bottom)
{
    size_t changed = 0, all = 0;
    for (int y = int(top * a.height); y < int(bottom * a.height); ++y)
        for (int x = int(left * a.width); x < int(right * a.width); ++x, ++all)
        {
            const size_t at = (size_t(y) * size_t(a.width) + size_t(x)) * 3;
            for (size_t c = 0; c < 3; ++c)
                if (std::abs(int(a.rgb[at + c]) - int(b.rgb[at + c])) > 8)
                {
                    ++changed;
                    break;
                }
        }
    return all == 0 ? 0.0 : double(changed) / double(all);
}

// The device's language for the player's run (the game takes it from the
// locale at start).
struct DeviceLanguage
{
    explicit DeviceLanguage(const char* locale)
    {
        if (const char* was = std::getenv("LC_ALL"))
            previous = was;
        setenv("LC_ALL", locale, 1);
    }
    ~DeviceLanguage()
    {
        if (previous.empty())
            unsetenv("LC_ALL");
        else
            setenv("LC_ALL", previous.c_str(), 1);
    }
    DeviceLanguage(const DeviceLanguage&) = delete;
    DeviceLanguage& operator=(const DeviceLanguage&) = delete;
    std::string previous;
};

struct ProgressCase
{
    int progress;
};

// From a save with progress N the title's tap opens the level select
// (the title would start level 0 itself without progress), which pans to
// card N: every card up to N shows its title (open), card N+1 is the
// dimmed next card (locked, no title), and the chain ends there. A tap on
// the locked card does nothing; a tap on card N starts the game scene.
TEST(MenuPlay, TheLevelSelectOpensTheCardsUpToTheSavedProgress)
{
    const ProgressCase cases[] = {{1}, {12}};
    const fs::path& bundle = SharedGameBundle();
    ASSERT_FALSE(bundle.empty());
    for (const ProgressCase& c : cases)
    {
        SCOPED_TRACE("progress " + std::to_string(c.progress));
        const PlayerHome home(bundle);
        home.WriteProgress(c.progress);
        const fs::path input = home.folder.path / "menu.txt";
        const int lockedX = int(CardCentreX(c.progress + 1, c.progress));
        std::ofstream(input) << kTapTitle << "870 mouse down " << lockedX << " 390\n"
                             << "873 mouse up " << lockedX << " 390\n"
                             << "950 mouse down 512 390\n"
                             << "953 mouse up 512 390\n"
                             << "1260 end\n";
        const ProgramRun run =
            home.Play({"-frame-time", "0.0333333", "-input", input.string(), "-output", home.folder.path.string(),
                       "-write-frame", Switch(850), "-write-frame", Switch(930), "-write-frame", Switch(1250)});
        ASSERT_EQ(0, run.status) << run.output;
        EXPECT_EQ(std::vector<std::string>{}, FaultLines(run.output)) << run.output;
        EXPECT_NE(std::string::npos, run.output.find("scenes entered: 3 (StartScene, MenuScene, GameScene)\n"))
            << run.output;

        Frame chain, afterLockedTap, level;
        ASSERT_TRUE(ReadFrame(home.folder.path / "frame-000850.png", chain));
        ASSERT_TRUE(ReadFrame(home.folder.path / "frame-000930.png", afterLockedTap));
        ASSERT_TRUE(ReadFrame(home.folder.path / "frame-001250.png", level));
        EXPECT_GT(HeadingWhite(chain), 0.04);
        // A title is a few pixels ("I"), a locked card has none.
        for (int card = 0; card <= c.progress; ++card)
        {
            if (CardCentreX(card, c.progress) > 60.0)
            {
                EXPECT_GT(CardWhite(chain, card, c.progress), 0.0002) << "open card " << card;
            }
        }
        EXPECT_EQ(0.0, CardWhite(chain, c.progress + 1, c.progress)) << "the next card";
        EXPECT_EQ(0.0, CardWhite(chain, c.progress + 2, c.progress)) << "past the next card";

        // Still the menu after the tap on the locked card.
        EXPECT_GT(HeadingWhite(afterLockedTap), 0.04);
        // The level, the menu gone: its title card, or on a lesson's first
        // play the demonstrating hand (the hud hidden meanwhile).
        EXPECT_EQ(0.0, HeadingWhite(level));
        const bool titleCard = WhiteShare(level, 0.40, 0.18, 0.60, 0.28) > 0.01;
        const bool lessonHand = WhiteShare(level, 0.45, 0.50, 0.55, 0.62) > 0.05;
        EXPECT_TRUE(titleCard || lessonHand) << "the level's title card or its lesson's hand";
    }
}

// The level select's back button takes the chain back to its start and
// opens the title again, which plays its intro and shows its title.
TEST(MenuPlay, TheLevelSelectsBackButtonReturnsToTheTitle)
{
    const fs::path& bundle = SharedGameBundle();
    ASSERT_FALSE(bundle.empty());
    const PlayerHome home(bundle);
    home.WriteProgress(3);
    const fs::path input = home.folder.path / "back.txt";
    std::ofstream(input) << kTapTitle << "700 mouse down 53 96\n"
                         << "703 mouse up 53 96\n"
                         << "1050 end\n";
    const ProgramRun run = home.Play({"-frame-time", "0.0333333", "-input", input.string(), "-output",
                                      home.folder.path.string(), "-write-frame", Switch(690)});
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ(std::vector<std::string>{}, FaultLines(run.output)) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("scenes entered: 3 (StartScene, MenuScene, StartScene)\n"))
        << run.output;
    Frame menu, title;
    ASSERT_TRUE(ReadFrame(home.folder.path / "frame-000690.png", menu));
    ASSERT_TRUE(ReadFrame(home.folder.path / "last-frame.png", title));
    EXPECT_GT(HeadingWhite(menu), 0.04);
    EXPECT_GT(WhiteShare(title, 0.38, 0.32, 0.62, 0.43), 0.08) << "the title";
    EXPECT_EQ(0.0, HeadingWhite(title));
}

// The whole round from the title: the level select, its options panel, the
// panel's credits button, the credits rolled (sped up by a held press) to
// their end, the level select's return sequence, its back button, the
// title again.
TEST(MenuPlay, TheOptionsPanelsCreditsRollAndTheMenuLeadsBackToTheTitle)
{
    const fs::path& bundle = SharedGameBundle();
    ASSERT_FALSE(bundle.empty());
    const PlayerHome home(bundle);
    home.WriteProgress(3);
    const fs::path input = home.folder.path / "credits.txt";
    std::ofstream(input) << kTapTitle << "850 mouse down 970 96\n"
                         << "853 mouse up 970 96\n"
                         << "920 mouse down 512 352\n"
                         << "923 mouse up 512 352\n"
                         << "1000 mouse down 300 400\n"
                         << "2000 mouse up 300 400\n"
                         << "2100 mouse down 53 96\n"
                         << "2103 mouse up 53 96\n"
                         << "2450 end\n";
    const ProgramRun run =
        home.Play({"-frame-time", "0.0333333", "-input", input.string(), "-output", home.folder.path.string(),
                   "-write-frame", Switch(910), "-write-frame", Switch(1100), "-write-frame", Switch(1130)});
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ(std::vector<std::string>{}, FaultLines(run.output)) << run.output;
    EXPECT_NE(std::string::npos,
              run.output.find("scenes entered: 5 (StartScene, MenuScene, CreditsScene, MenuScene, StartScene)\n"))
        << run.output;
    Frame panel, rollA, rollB, title;
    ASSERT_TRUE(ReadFrame(home.folder.path / "frame-000910.png", panel));
    ASSERT_TRUE(ReadFrame(home.folder.path / "frame-001100.png", rollA));
    ASSERT_TRUE(ReadFrame(home.folder.path / "frame-001130.png", rollB));
    ASSERT_TRUE(ReadFrame(home.folder.path / "last-frame.png", title));
    // The open panel covers the menu: its heading is gone, its rows show.
    EXPECT_EQ(0.0, HeadingWhite(panel));
    EXPECT_GT(WhiteShare(panel, 0.3, 0.2, 0.7, 0.8), 0.01) << "the panel's rows";
    EXPECT_GT(ChangedShare(rollA, rollB, 0.1, 0.0, 0.9, 0.8), 0.005) << "the roll moves";
    EXPECT_GT(WhiteShare(title, 0.38, 0.32, 0.62, 0.43), 0.08) << "the title";
}

struct LanguageCase
{
    const char* locale;
    // The menu heading's and the options panel's back button's texts in the
    // game's table, and the log line of the language's own font (none for
    // the Latin font).
    const char* heading;
    const char* back;
    const char* fontLine;
};

struct LanguageRun
{
    Frame title;
    Frame menu;
    Frame panel;
};

double Characters(const char* utf8)
{
    size_t n = 0;
    for (const char* p = utf8; *p != '\0'; ++p)
        n += (static_cast<unsigned char>(*p) & 0xC0) != 0x80;
    return double(n);
}

// The game shows its texts in the device's language (the options panel has
// no language of its own to choose): the same input on the same save, run
// under four locales, gives the title's start text, the menu's heading and
// the options panel opened from the menu in each language. In one font a
// line is as wide as its text is long (the French heading is 20
// characters to the English 14, "Retour" 6 to "Back" 4) and the rest of
// the menu is the same frame; Russian and Japanese bring their own fonts,
// as the log says.
TEST(MenuPlay, TheTitleMenuAndOptionsShowTheirTextsInTheDevicesLanguage)
{
    const LanguageCase cases[] = {
        {"en_US.UTF-8", "Choose a level", "Back", nullptr},
        {"fr_FR.UTF-8", "Choisissez un niveau", "Retour", nullptr},
        {"ru_RU.UTF-8", "Выберите уровень", "Назад", "Localization: font RussianFont"},
        {"ja_JP.UTF-8", "レベルを選ぶ", "もどる", "Localization: font JapaneseFont"},
    };
    const fs::path& bundle = SharedGameBundle();
    ASSERT_FALSE(bundle.empty());
    std::vector<LanguageRun> runs;
    for (const LanguageCase& c : cases)
    {
        SCOPED_TRACE(c.locale);
        const DeviceLanguage language(c.locale);
        const PlayerHome home(bundle);
        home.WriteProgress(3);
        const fs::path input = home.folder.path / "menu.txt";
        // The options button at the menu's top right.
        std::ofstream(input) << kTapTitle << "850 mouse down 970 96\n"
                             << "853 mouse up 970 96\n"
                             << "950 end\n";
        const ProgramRun run =
            home.Play({"-frame-time", "0.0333333", "-input", input.string(), "-output", home.folder.path.string(),
                       "-write-frame", Switch(380), "-write-frame", Switch(840)});
        ASSERT_EQ(0, run.status) << run.output;
        EXPECT_EQ(std::vector<std::string>{}, FaultLines(run.output)) << run.output;
        EXPECT_NE(std::string::npos, run.output.find("scenes entered: 2 (StartScene, MenuScene)\n")) << run.output;
        EXPECT_EQ(std::string::npos, run.output.find("is not supported; English is used")) << run.output;
        if (c.fontLine != nullptr)
        {
            EXPECT_NE(std::string::npos, run.output.find(c.fontLine)) << run.output;
        }
        LanguageRun& frames = runs.emplace_back();
        ASSERT_TRUE(ReadFrame(home.folder.path / "frame-000380.png", frames.title));
        ASSERT_TRUE(ReadFrame(home.folder.path / "frame-000840.png", frames.menu));
        ASSERT_TRUE(ReadFrame(home.folder.path / "last-frame.png", frames.panel));
        ASSERT_EQ(runs.front().menu.width, frames.menu.width);
        ASSERT_EQ(runs.front().menu.height, frames.menu.height);
        // The panel covers the menu.
        EXPECT_EQ(0.0, HeadingWhite(frames.panel));
        EXPECT_GT(WhiteShare(frames.panel, 0.3, 0.2, 0.7, 0.8), 0.01) << "the panel's rows";
    }
    const LanguageRun& english = runs[0];
    const LanguageRun& french = runs[1];
    struct Line
    {
        const char* what;
        const Frame LanguageRun::*frame;
        const char* LanguageCase::*text;
        double top, bottom;
    };
    const Line lines[] = {{"the menu heading", &LanguageRun::menu, &LanguageCase::heading, 0.10, 0.15},
                          {"the panel's back button", &LanguageRun::panel, &LanguageCase::back, 0.70, 0.78}};
    for (const Line& line : lines)
    {
        SCOPED_TRACE(line.what);
        const double englishWidth = TextWidth(english.*line.frame, 0.2, line.top, 0.8, line.bottom);
        ASSERT_GT(englishWidth, 30.0);
        const double expected = englishWidth * Characters(cases[1].*line.text) / Characters(cases[0].*line.text);
        EXPECT_NEAR(expected, TextWidth(french.*line.frame, 0.2, line.top, 0.8, line.bottom), expected * 0.15);
        for (size_t i = 1; i < runs.size(); ++i)
        {
            SCOPED_TRACE(cases[i].locale);
            EXPECT_GT(ChangedShare(english.*line.frame, runs[i].*line.frame, 0.25, line.top, 0.75, line.bottom), 0.02);
        }
    }
    EXPECT_EQ(0.0, ChangedShare(english.menu, french.menu, 0.0, 0.2, 1.0, 1.0)) << "below the heading";
    for (size_t i = 1; i < runs.size(); ++i)
    {
        SCOPED_TRACE(cases[i].locale);
        EXPECT_GT(ChangedShare(english.title, runs[i].title, 0.30, 0.72, 0.70, 0.81), 0.02) << "the start text";
    }
}

// The credits scene built as the first scene (so it runs under the start
// scene's name) and opened without a parameter, as from the options panel:
// its roll moves the texts up, and when the scroller passes the end mark
// the level select opens with its return sequence. A press held from the
// start plays the roll at twice the speed: by frame 1100 the held run is in
// the menu while the idle one still rolls (the roll needs about 1450
// frames at the fixed clock's 30 a second).
TEST(MenuPlay, TheCreditsRollFasterUnderAHeldPressAndLeaveForTheLevelSelect)
{
    TempFolder folder;
    ASSERT_FALSE(folder.path.empty());
    const fs::path& bundle = SharedGameBundle("CreditsScene");
    ASSERT_FALSE(bundle.empty());
    const PlayerHome home(bundle);
    const fs::path held = folder.path / "held.txt";
    const fs::path idle = folder.path / "idle.txt";
    std::ofstream(held) << "150 mouse down 300 400\n"
                           "1000 mouse up 300 400\n"
                           "1100 end\n";
    std::ofstream(idle) << "1100 end\n";
    auto play = [&](const fs::path& input, const char* name)
    {
        const fs::path out = folder.path / name;
        fs::create_directories(out);
        ProgramRun run = home.Play({"-frame-time", "0.0333333", "-input", input.string(), "-output", out.string(),
                                    "-write-frame", Switch(300), "-write-frame", Switch(330)});
        EXPECT_EQ(0, run.status) << run.output;
        EXPECT_EQ(std::vector<std::string>{}, FaultLines(run.output)) << run.output;
        return run;
    };
    const ProgramRun heldRun = play(held, "held");
    EXPECT_NE(std::string::npos, heldRun.output.find("scenes entered: 2 (StartScene, MenuScene)\n")) << heldRun.output;
    const ProgramRun idleRun = play(idle, "idle");
    EXPECT_NE(std::string::npos, idleRun.output.find("scenes entered: 1 (StartScene)\n")) << idleRun.output;

    Frame before, after, menu, rolling;
    ASSERT_TRUE(ReadFrame(folder.path / "idle" / "frame-000300.png", before));
    ASSERT_TRUE(ReadFrame(folder.path / "idle" / "frame-000330.png", after));
    ASSERT_TRUE(ReadFrame(folder.path / "held" / "last-frame.png", menu));
    ASSERT_TRUE(ReadFrame(folder.path / "idle" / "last-frame.png", rolling));
    // A second of roll moves the lines of text.
    EXPECT_GT(ChangedShare(before, after, 0.1, 0.0, 0.9, 0.8), 0.005);
    EXPECT_GT(HeadingWhite(menu), 0.04);
    EXPECT_EQ(0.0, CardWhite(rolling, 1, 0)) << "no chain while the credits roll";
    EXPECT_GT(CardWhite(menu, 0, 0), 0.0002) << "the first card, open";
}
} // namespace

namespace
{
using namespace gameplay;

// Every level open, a pad from the title: its first action button starts
// the title's focused control, the level select opens and pans; then the
// d-pad moves the focus along the chain, a card a press from card I (the
// chain scrolling to each), and the first action button starts the focused
// card's level: card XII after eleven presses right. Before, the focus went
// to the gear and the button opened the options.
TEST(MenuPlay, APadReachesCardTwelveByTheDpadAndStartsIt)
{
    const fs::path& bundle = SharedGameBundle();
    ASSERT_FALSE(bundle.empty());
    const PlayerHome home(bundle);
    home.WriteProgress(25);
    std::string lines = "300 pad 0 axis leftx 0\n"
                        "340 pad 0 button a down\n"
                        "343 pad 0 button a up\n";
    // The pan to the last card is over by frame 700.
    int frame = 720;
    for (int press = 0; press < 11; ++press, frame += 12)
        lines += std::to_string(frame) + " pad 0 button dpright down\n" + std::to_string(frame + 4) +
                 " pad 0 button dpright up\n";
    const int chain = frame + 30;
    lines += std::to_string(chain + 10) + " pad 0 button a down\n" + std::to_string(chain + 14) +
             " pad 0 button a up\n" + std::to_string(chain + 300) + " end\n";
    const fs::path input = home.folder.path / "pad.txt";
    std::ofstream(input) << lines;
    const ProgramRun run = home.Play({"-frame-time", "0.0333333", "-input", input.string(), "-output",
                                      home.folder.path.string(), "-write-frame", std::to_string(chain)});
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ(std::vector<std::string>{}, FaultLines(run.output)) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("scenes entered: 3 (StartScene, MenuScene, GameScene)\n"))
        << run.output;
    EXPECT_NE(std::string::npos, run.output.find(", Level 12 normal replay - ")) << "card XII's level did not start\n"
                                                                                 << run.output;
    // The chain scrolled to the focused card: its numeral in the middle.
    Frame shot;
    ASSERT_TRUE(ReadFrame(WrittenFrame(home.folder.path, chain), shot));
    EXPECT_GT(WhiteShare(shot, 0.46, 0.42, 0.54, 0.50), 0.01) << "no card's numeral in the middle";
}
} // namespace
