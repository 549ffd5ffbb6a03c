// The shout lesson (level II, "First Voice") played by touch, in the game
// scene opened on it, headless on the fixed clock (1/30 s a frame): a press
// held on the figure for 1.5 s and let go shouts, as the pad's first action
// button does. Its echo fills the frames around the figure and the lesson's
// text changes from "Hold, then let go to shout." to its done text, which
// runs wider: in the window's mouse form and as a touch.
#include "tests/Game/Play/GamePlaySupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace
{
using namespace gameplay;

// The title card is over and the lesson's first demonstration has shouted
// and ended by frame 490; the prompt shows then. The figure stands at the
// frame's centre.
constexpr int kPress = 500, kLetGo = 545, kEcho = 575, kDone = 650;

struct ShoutInput
{
    const char* what;
    std::string lines;
};

TEST(ShoutPlay, AHoldOnTheFigureByTouchShoutsAndFinishesTheLesson)
{
    const fs::path& bundle = SharedGameBundle("GameScene", "FirstVoice");
    ASSERT_FALSE(bundle.empty());
    const ShoutInput inputs[] = {
        {"the mouse", std::to_string(kPress) + " mouse down 512 384\n" + std::to_string(kLetGo) + " mouse up 512 384\n"},
        {"a touch",
         std::to_string(kPress) + " touch down 0 0.5 0.5\n" + std::to_string(kLetGo) + " touch up 0 0.5 0.5\n"},
    };
    for (const ShoutInput& input : inputs)
    {
        SCOPED_TRACE(input.what);
        const PlayerHome home(bundle);
        const fs::path file = home.folder.path / "hold.txt";
        std::ofstream(file) << input.lines << kDone << " end\n";
        const ProgramRun run =
            home.Play({"-frame-time", "0.0333333", "-input", file.string(), "-output", home.folder.path.string(),
                       "-write-frame", std::to_string(kPress - 5), "-write-frame", std::to_string(kEcho)});
        ASSERT_EQ(0, run.status) << run.output;
        EXPECT_EQ(std::vector<std::string>{}, FaultLines(run.output)) << run.output;

        Frame before, echo, done;
        ASSERT_TRUE(ReadFrame(WrittenFrame(home.folder.path, kPress - 5), before));
        ASSERT_TRUE(ReadFrame(WrittenFrame(home.folder.path, kEcho), echo));
        ASSERT_TRUE(ReadFrame(home.folder.path / "last-frame.png", done));
        // Dark round the figure before; the shout's rays and dots after.
        EXPECT_LT(LitShare(before, 0.3, 0.3, 0.7, 0.7), 0.05) << "the room lit before the shout";
        EXPECT_GT(LitShare(echo, 0.3, 0.3, 0.7, 0.7), 0.2) << "no echo of a shout";
        // The prompt stays within the middle of its line; the done text
        // reaches further left.
        EXPECT_GT(WhiteShare(before, 0.30, 0.69, 0.70, 0.76), 0.02) << "no prompt before the shout";
        EXPECT_EQ(0.0, WhiteShare(before, 0.14, 0.69, 0.26, 0.76)) << "the prompt is not the one expected";
        EXPECT_GT(WhiteShare(done, 0.14, 0.69, 0.26, 0.76), 0.01) << "the lesson's done text does not show";
    }
}
} // namespace
