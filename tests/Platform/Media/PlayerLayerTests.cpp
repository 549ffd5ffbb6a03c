/*
 * Checks where a video is placed in a drawable and what a PlayerLayer then presents. The rectangle
 * test just calls a function; the others show a three-colour clip on a clock the test moves and
 * read the pixels back in the layer's present observer. A present comes either from a turn of the
 * main run loop or from a direct DisplayCurrentFrame(), and the tests then look at single pixels
 * of the middle row.
 */
#include "Platform/Media/Player.h"
#include "Platform/Media/PlayerLayer.h"
#include "Platform/Media/URLAsset.h"
#include "Platform/UIKit/Clock.h"
#include "Platform/UIKit/RunLoop.h"
#include "tests/TestSupport/GLTestContext.h"
#include "tests/TestSupport/MediaClipWriter.h"
#include "tests/TestSupport/MediaQueues.h"
#include "tests/TestSupport/SpinUntil.h"

#include <GLES3/gl3.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
constexpr MediaClipColour kLayerColours[3] = {{200, 30, 40}, {30, 180, 60}, {40, 60, 210}};

TEST(PlayerLayerRectTest, TheGravityPlacesTheVideo)
{
    struct Case
    {
        const char* gravity;
        int drawableWidth, drawableHeight;
        // Aspect takes the smaller scale, fill the larger, and the result is centred. 128 x 48
        // allows scales of 2 and 1: aspect keeps 64 x 48 at x = (128 - 64) / 2 = 32, fill gives
        // 128 x 96 at y = (48 - 96) / 2 = -24. A drawable without width gives an empty rectangle.
        media::PlayerLayerRect expected;
    };
    // A 64 x 48 video.
    const Case cases[] = {
        {media::kLayerVideoGravityResizeAspect, 128, 48, {32, 0, 64, 48}},
        {media::kLayerVideoGravityResizeAspect, 64, 96, {0, 24, 64, 48}},
        {media::kLayerVideoGravityResizeAspectFill, 128, 48, {0, -24, 128, 96}},
        {media::kLayerVideoGravityResizeAspectFill, 64, 96, {-32, 0, 128, 96}},
        {media::kLayerVideoGravityResize, 128, 48, {0, 0, 128, 48}},
        {media::kLayerVideoGravityResizeAspect, 0, 48, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        const media::PlayerLayerRect rect =
            media::PlayerLayerVideoRect(c.gravity, 64, 48, c.drawableWidth, c.drawableHeight);
        EXPECT_EQ(rect.x, c.expected.x) << c.gravity << " " << c.drawableWidth;
        EXPECT_EQ(rect.y, c.expected.y) << c.gravity << " " << c.drawableWidth;
        EXPECT_EQ(rect.width, c.expected.width) << c.gravity << " " << c.drawableWidth;
        EXPECT_EQ(rect.height, c.expected.height) << c.gravity << " " << c.drawableWidth;
    }
}

// A three-second clip (red, green, blue), a player on the main run loop's
// manual clock, and a layer 128 x 48 whose presents are read back.
class PlayerLayerTest : public GLTest
{
protected:
    // Writes the clip once for the suite and just stores the outcome, which SetUp() asserts for
    // each test.
    static void SetUpTestSuite()
    {
        s_Path = (std::filesystem::temp_directory_path() / ("corva_playerlayer_" + std::to_string(getpid()) + ".mov"))
                     .string();
        MediaClipRecipe recipe;
        recipe.colours.assign(std::begin(kLayerColours), std::end(kLayerColours));
        s_Written = WriteMediaClip(s_Path, recipe, s_Error);
    }
    static void TearDownTestSuite() { std::remove(s_Path.c_str()); }

    void SetUp() override
    {
        GLTest::SetUp();
        // A skip or fatal failure in the base SetUp() returns from that function alone, so it has
        // to be checked here before going on.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(s_Written) << s_Error;
        uikit::RunLoop::Main().SetClock(&m_Clock);
        std::shared_ptr<media::URLAsset> asset = media::URLAsset::Create("file://" + s_Path);
        ASSERT_NE(asset, nullptr);
        std::atomic<bool> loaded{false};
        asset->LoadValuesAsynchronously({"tracks", "playable", "duration"}, [&] { loaded = true; });
        ASSERT_TRUE(SpinUntil([&] { return loaded.load(); }));
        m_Item = media::PlayerItem::Create(asset);
        m_Player = media::Player::Create(m_Item);
        ASSERT_TRUE(SpinUntil([&] { return m_Item->GetStatus() == media::kPlayerItemStatusReadyToPlay; }));
        m_Layer = media::PlayerLayer::Create();
        m_Layer->SetBounds(uikit::Rect{{0, 0}, {128, 48}});
        // Captures this, so the layer must not present once the fixture is gone; TearDown() drops
        // it first.
        m_Layer->SetPresentObserver(
            [this](uikit::GLLayer& layer)
            {
                ++m_Presents;
                // Cleared first, so that a failed read shows up as zeros and not as the previous
                // frame.
                m_Pixels.assign(size_t(layer.DrawableWidth()) * size_t(layer.DrawableHeight()) * 4, 0);
                glReadPixels(0, 0, layer.DrawableWidth(), layer.DrawableHeight(), GL_RGBA, GL_UNSIGNED_BYTE,
                             m_Pixels.data());
            });
    }
    // The order counts: layer, player and item go first, then the media queues are drained and the
    // run loop gets one more turn. The clock comes off after that; it is a member, so the run loop
    // must not keep its address beyond the test.
    void TearDown() override
    {
        m_Layer.reset();
        m_Player.reset();
        m_Item.reset();
        EXPECT_TRUE(DrainMediaQueues());
        uikit::RunLoop::Main().RunOnce();
        uikit::RunLoop::Main().SetClock(nullptr);
        GLTest::TearDown();
    }

    // The colour read back at a pixel of the middle row.
    const uint8_t* At(int x) const { return m_Pixels.data() + (size_t(24) * 128 + size_t(x)) * 4; }
    // Allows six levels either way: a red of 200 passes from 194 to 206. Alpha is not compared.
    static bool Near(const uint8_t* pixel, MediaClipColour colour)
    {
        return std::abs(pixel[0] - colour.r) <= 6 && std::abs(pixel[1] - colour.g) <= 6 &&
               std::abs(pixel[2] - colour.b) <= 6;
    }

    uikit::ManualClock m_Clock{30.0};
    std::shared_ptr<media::PlayerItem> m_Item;
    std::shared_ptr<media::Player> m_Player;
    std::shared_ptr<media::PlayerLayer> m_Layer;
    // At() reads this as 128 x 48 RGBA, so x = 64 starts at byte (24 x 128 + 64) x 4 = 12544. It
    // is empty until the first present, and At() needs one.
    std::vector<uint8_t> m_Pixels;
    int m_Presents = 0;
    static inline std::string s_Path;
    static inline std::string s_Error;
    static inline bool s_Written = false;
};

TEST_F(PlayerLayerTest, TheRunLoopPresentsTheFrameDueAtThePlayersTime)
{
    m_Layer->SetPlayer(m_Player);
    m_Player->Play();
    struct Step
    {
        double advance;
        MediaClipColour colour;
    };
    // The advances add up to 0.5, 1.5 and 2.5 s, the middle of each colour's second.
    const Step steps[] = {{0.5, kLayerColours[0]}, {1.0, kLayerColours[1]}, {1.0, kLayerColours[2]}};
    for (const Step& step : steps)
    {
        const int before = m_Presents;
        m_Clock.Advance(step.advance);
        uikit::RunLoop::Main().RunOnce();
        ASSERT_EQ(m_Presents, before + 1) << step.advance;
        ASSERT_EQ(m_Pixels.size(), 128u * 48u * 4u);
        EXPECT_TRUE(Near(At(64), step.colour)) << int(At(64)[0]) << " " << int(At(64)[1]) << " " << int(At(64)[2]);
        // Aspect: bars either side.
        EXPECT_EQ(At(10)[0] + At(10)[1] + At(10)[2], 0);
        // Opaque alpha shows that the bar was drawn, as the cleared buffer would give 0 here.
        EXPECT_EQ(At(10)[3], 255);
    }
    EXPECT_TRUE(m_Layer->IsReadyForDisplay());
    // The same frame and size again: nothing to present.
    EXPECT_FALSE(m_Layer->DisplayCurrentFrame());
    // Without a player the run loop leaves it alone.
    m_Layer->SetPlayer(nullptr);
    EXPECT_FALSE(m_Layer->IsReadyForDisplay());
    EXPECT_GT(m_Layer->NextFireTime(), 1e100);
}

// The player isn't started and the clock stands still, so the first colour stays due and just its
// placing changes.
TEST_F(PlayerLayerTest, TheGravityFillsOrLeavesBars)
{
    struct Case
    {
        const char* gravity;
        bool barAtTheSide;
    };
    const Case cases[] = {{media::kLayerVideoGravityResizeAspect, true},
                          {media::kLayerVideoGravityResizeAspectFill, false},
                          {media::kLayerVideoGravityResize, false}};
    m_Layer->SetPlayer(m_Player);
    m_Layer->SetVideoGravity("sideways");
    EXPECT_EQ(m_Layer->GetVideoGravity(), media::kLayerVideoGravityResizeAspect) << "an unknown gravity is ignored";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.gravity);
        // The first case sets the gravity already in force; it still presents, as nothing has been
        // shown so far.
        m_Layer->SetVideoGravity(c.gravity);
        // A change of gravity alone presents again.
        ASSERT_TRUE(m_Layer->DisplayCurrentFrame());
        EXPECT_TRUE(Near(At(64), kLayerColours[0]));
        EXPECT_EQ(Near(At(10), kLayerColours[0]), !c.barAtTheSide);
    }
}
} // namespace
