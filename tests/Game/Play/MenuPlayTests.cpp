// The game's menus in the real player on the shipped content, started from
// the start scene with a save the game's own code wrote: the title's tap
// opens the level select at the saved progress, whose cards are open up to
// it and locked after it; a locked card ignores a tap and an open one
// starts its level.
#include "tests/Game/Play/GamePlaySupport.h"

#include <gtest/gtest.h>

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
        // The level's title card, the menu gone.
        EXPECT_EQ(0.0, HeadingWhite(level));
        EXPECT_GT(WhiteShare(level, 0.40, 0.18, 0.60, 0.28), 0.01) << "the level's title card";
    }
}
} // namespace
