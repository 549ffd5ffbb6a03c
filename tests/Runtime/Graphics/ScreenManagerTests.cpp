/*
 * Checks how ScreenManager stores a requested resolution, orientation and focus flag, and when it
 * acts on them. FixedScreen stands in for a platform: it reports constant values and logs each
 * immediate resolution change, so a test writes a request, calls ApplyRequestedResolution and
 * compares the log. The test of allowed orientations works through the global manager table and a
 * global hook, and sets both back to null at its end. The remaining code covers the blit texture,
 * which needs a graphics device to get its ID, and the per-frame update of the global manager.
 */
#include "Runtime/Graphics/LowerResBlitTexture.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerSettings.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Graphics/Texture/TextureTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// A platform of a fixed 800 x 600 screen that records what the base asks
// of it.
class FixedScreen : public ScreenManager
{
public:
    int32_t GetWidth() const override { return 800; }
    int32_t GetHeight() const override { return 600; }
    // Logs the call and changes nothing, so the getters keep answering 800 x 600 at 60. Gaps in
    // later requests are therefore filled from the same numbers, whatever was applied before.
    bool SetResolutionImmediate(int32_t width, int32_t height, bool fullScreen, int32_t refreshRate) override
    {
        applied.push_back({width, height, fullScreen ? 1 : 0, refreshRate});
        return true;
    }
    ScreenResolution GetCurrentResolution() const override { return ScreenResolution{800, 600, 60}; }
    bool IsFullScreen() const override { return fullScreen; }

    struct Applied
    {
        // The order matters: the tests build these with bare braces, as in {640, 600, 1, 60}.
        int32_t width, height, fullScreen, refreshRate;
        bool operator==(const Applied&) const = default;
    };
    std::vector<Applied> applied;
    bool fullScreen = true;
};
} // namespace

TEST(ScreenManagerTest, ApplyingARequestFillsTheMissingValuesAndClearsIt)
{
    FixedScreen screen;
    // With nothing requested yet, apply reports false and must leave the platform alone.
    EXPECT_FALSE(screen.ApplyRequestedResolution());
    EXPECT_TRUE(screen.applied.empty());

    struct Case
    {
        int32_t width, height, fullScreen, refreshRate;
        FixedScreen::Applied expected;
    };
    // A -1 marks a missing value: {640, -1, -1, -1} takes 600 from the height, 1 from IsFullScreen
    // and 60 from the current resolution. A full-screen value of 5 is neither missing nor on, so
    // the third row expects 0.
    const Case cases[] = {
        {640, -1, -1, -1, {640, 600, 1, 60}},
        {-1, 480, 0, -1, {800, 480, 0, 60}},
        {-1, -1, 5, 30, {800, 600, 0, 30}},
        {320, 240, 1, 75, {320, 240, 1, 75}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << " " << c.height << " " << c.fullScreen << " " << c.refreshRate);
        // One screen serves all rows, so the log is emptied first. The comparison below then also
        // shows that apply called the platform exactly once.
        screen.applied.clear();
        screen.m_RequestedWidth = c.width;
        screen.m_RequestedHeight = c.height;
        screen.m_RequestedFullScreen = c.fullScreen;
        screen.m_RequestedRefreshRate = c.refreshRate;
        EXPECT_TRUE(screen.ApplyRequestedResolution());
        EXPECT_EQ(screen.applied, (std::vector<FixedScreen::Applied>{c.expected}));
        EXPECT_EQ(screen.m_RequestedWidth, -1);
        EXPECT_EQ(screen.m_RequestedHeight, -1);
        EXPECT_EQ(screen.m_RequestedFullScreen, -1);
        EXPECT_EQ(screen.m_RequestedRefreshRate, -1);
        // With the fields back at -1 a second apply finds no request, which keeps one request from
        // being applied again on the next frame.
        EXPECT_FALSE(screen.ApplyRequestedResolution());
    }

    // A script's "fullScreen" waits for the apply, which keeps the size.
    screen.applied.clear();
    screen.SetRequestedFullScreen(0);
    EXPECT_TRUE(screen.applied.empty());
    EXPECT_TRUE(screen.IsFullScreen());
    EXPECT_TRUE(screen.ApplyRequestedResolution());
    EXPECT_EQ(screen.applied, (std::vector<FixedScreen::Applied>{{800, 600, 0, 60}}));

    // A script's request stores all four values.
    screen.RequestResolution(1024, 768, true, 50);
    EXPECT_EQ(screen.m_RequestedWidth, 1024);
    EXPECT_EQ(screen.m_RequestedFullScreen, 1);
    EXPECT_EQ(screen.m_RequestedRefreshRate, 50);
}

TEST(ScreenManagerTest, TheBaseDefaults)
{
    FixedScreen screen;
    // The qualified calls skip FixedScreen's overrides and run the base versions. The base still
    // reports 800 x 600, the numbers of the overridden GetWidth and GetHeight, but a refresh rate
    // of 0 instead of 60.
    EXPECT_EQ(screen.ScreenManager::GetCurrentResolution().width, 800);
    EXPECT_EQ(screen.ScreenManager::GetCurrentResolution().height, 600);
    EXPECT_EQ(screen.ScreenManager::GetCurrentResolution().refreshRate, 0);
    EXPECT_FALSE(screen.ScreenManager::IsFullScreen());
    EXPECT_FALSE(screen.ScreenManager::SetResolutionImmediate(1, 1, false, 1));
    EXPECT_EQ(screen.GetDPI(), 0.0f);
    EXPECT_EQ(screen.GetScreenOrientation(), 1);
    screen.SetScreenOrientation(3);
    EXPECT_EQ(screen.GetScreenOrientation(), 3);
    // Current and requested orientation are separate values: storing 3 as the current one leaves
    // the request at 0.
    EXPECT_EQ(screen.GetRequestedOrientation(), 0);
    EXPECT_TRUE(screen.GetPlayerFocusFlag());
    screen.SetPlayerFocusFlag(false);
    EXPECT_FALSE(screen.GetPlayerFocusFlag());
}

TEST(ScreenManagerTest, OrientationsByIndex)
{
    FixedScreen screen;
    // The last two values are not in counting order: index 2 means 4 and index 3 means 3, so a
    // plain index + 1 would swap them.
    const int32_t expected[] = {1, 2, 4, 3};
    for (int32_t index = 0; index < 4; ++index)
    {
        screen.RequestOrientationByIndex(index);
        EXPECT_EQ(screen.GetRequestedOrientation(), expected[index]) << index;
    }
    for (int32_t index : {4, -1, 100})
    {
        // The loop above leaves 3 behind, so the request goes back to 0 first. An index outside 0
        // to 3 must leave that 0 in place.
        screen.RequestOrientation(0);
        screen.RequestOrientationByIndex(index);
        EXPECT_EQ(screen.GetRequestedOrientation(), 0) << index;
    }
}

namespace
{
// Counts the hook's calls. It sits at namespace scope because the hook lambda captures nothing and
// could not reach a local of the test.
int s_OrientationRereads = 0;
}

TEST(ScreenManagerTest, AllowedOrientationsFromThePlayerSettings)
{
    ManagerTableScope managers;
    PlayerSettings* settings = NewTestObject<PlayerSettings>();
    GetManagerTable().managers[kManagerPlayerSettings] = settings;
    SetSupportedOrientationsChangedHook([] { ++s_OrientationRereads; });
    struct Case
    {
        bool flags[4];
        uint32_t bits;
    };
    // The bits do not follow the order of the flags: landscape right is 8 and landscape left is 4.
    // All four together give 1 + 2 + 8 + 4 = 15.
    const Case cases[] = {
        {{true, false, false, false}, 1}, {{false, true, false, false}, 2}, {{false, false, true, false}, 8},
        {{false, false, false, true}, 4}, {{true, true, true, true}, 15},   {{false, false, false, false}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.bits);
        settings->allowedAutorotateToPortrait = c.flags[0];
        settings->allowedAutorotateToPortraitUpsideDown = c.flags[1];
        settings->allowedAutorotateToLandscapeRight = c.flags[2];
        settings->allowedAutorotateToLandscapeLeft = c.flags[3];
        FixedScreen screen;
        s_OrientationRereads = 0;
        screen.InitAllowedOrientations();
        EXPECT_EQ(screen.GetAllowedOrientations(), c.bits);
        // Four calls are expected in each row, even with all flags off, so the count does not
        // depend on which orientations are allowed.
        EXPECT_EQ(s_OrientationRereads, 4);
    }
    // The hook and the table slot are cleared before the settings are destroyed, so the table does
    // not point to a dead object.
    SetSupportedOrientationsChangedHook(nullptr);
    GetManagerTable().managers[kManagerPlayerSettings] = nullptr;
    DestroySingleObject(settings);
}

TEST(ScreenManagerTest, TheMainDisplaysSizeIsTheScreens)
{
    FixedScreen screen;
    EXPECT_EQ(screen.GetDisplaySize(0), Rectf(0.0f, 0.0f, 800.0f, 600.0f));
    EXPECT_EQ(screen.GetDisplaySize(7), Rectf());
}

// A device gives the texture its ID. The capability record and the
// format fallback are left as they are for the tests that follow.
class LowerResBlitTextureTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        RunRuntimeInitializations();
        EnsureTextureTestEngine();
    }

    // The order of these two members matters: the device is built before it is installed, and
    // members are destroyed in reverse, so the installing scope ends while the device still
    // exists.
    RecordingGfxDevice device;
    ScopedGfxDevice installed{&device};
};

TEST_F(LowerResBlitTextureTest, MadeOnceHiddenAndLeavesTheTextureMapWhenDestroyed)
{
    // Declared outside the block so that the lookup can be repeated once the manager, and its
    // texture with it, is gone.
    TextureID id;
    {
        FixedScreen screen;
        LowerResBlitTexture* texture = screen.GetLowerResBlitTexture();
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(screen.GetLowerResBlitTexture(), texture);
        EXPECT_EQ(texture->GetHideFlags(), 61u);
        EXPECT_LT(texture->GetInstanceID(), 0) << "a run-time instance ID";
        EXPECT_EQ(texture->GetDimension(), 2);
        texture->SetSize(320, 240, 1.0f / 320.0f, -1.0f / 240.0f);
        EXPECT_EQ(texture->GetDataWidth(), 320);
        EXPECT_EQ(texture->GetDataHeight(), 240);
        EXPECT_EQ(texture->GetTexelSize().y, -1.0f / 240.0f);
        id = texture->GetTextureID();
        ASSERT_TRUE(id.IsValid());
        // The test enters the ID in the map itself and confirms it, so the null result after the
        // block can only come from the entry being removed.
        Texture::RegisterTextureID(id, texture);
        EXPECT_EQ(Texture::FindTextureByID(id), texture);
    }
    EXPECT_EQ(Texture::FindTextureByID(id), nullptr);
}

TEST(ScreenManagerTest, ThePlayerLoopAppliesTheRequestOncePerFrame)
{
    ScreenManager& screen = GetScreenManager();
    // The slot shows that the player loop holds this function. The direct call below then runs it
    // once without the rest of the loop, and the -1 proves that it consumed the request.
    ASSERT_EQ(GetPlayerLoopTable().slots[kPlayerLoopSlotScreenManagerUpdate], &ScreenManagerFrameUpdate);
    screen.SetRequestedFullScreen(1);
    ScreenManagerFrameUpdate();
    EXPECT_EQ(screen.m_RequestedFullScreen, -1);
}
