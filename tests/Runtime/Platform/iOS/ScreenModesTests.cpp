// The screen manager's modes come from the host's displays: SDL's offscreen
// driver, or the display list the UIKit layer is given.
#include "Platform/UIKit/Application.h"
#include "Platform/UIKit/Screen.h"
#include "Platform/UIKit/ScreenState.h"
#include "Runtime/Platform/iOS/ScreenManagerIPhone.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <vector>

namespace
{
// Every test gets its own headless application, launched without graphics, and shuts it down
// again. Screen state is process-wide, so it is reset on both sides of a test; geometry reported
// in one test would otherwise still be there for the next.
class ScreenModesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ResetScreenState();
        uikit::LaunchOptions options;
        options.headless = true;
        options.requireGraphics = false;
        ASSERT_NE(nullptr,
                  uikit::Application::Launch(options, [] { return std::make_unique<uikit::ApplicationDelegate>(); }));
        uikit::Screen::Clear();
    }
    void TearDown() override
    {
        // The source a test installs outlives the test body, so it is taken out here. Left in
        // place, it would answer for SDL's driver in a test that expects the driver's own modes.
        uikit::Screen::SetDisplaySource(nullptr);
        uikit::Screen::Clear();
        uikit::Application::Shutdown();
        ResetScreenState();
    }
    ScreenManagerIPhone screen;
};

TEST_F(ScreenModesTest, TheOffscreenDriversModesAreTheResolutions)
{
    ASSERT_GT(SDL_GetNumDisplayModes(0), 0);
    dynamic_array<ScreenResolution> resolutions;
    screen.GetResolutions(resolutions);
    // The loop below indexes resolutions by SDL's mode number, so a size mismatch has to stop the
    // test before an element past the end is read.
    ASSERT_EQ(size_t(SDL_GetNumDisplayModes(0)), resolutions.size());
    for (int m = 0; m < SDL_GetNumDisplayModes(0); ++m)
    {
        SDL_DisplayMode mode;
        ASSERT_EQ(0, SDL_GetDisplayMode(0, m, &mode));
        EXPECT_EQ(mode.w, resolutions[m].width);
        EXPECT_EQ(mode.h, resolutions[m].height);
        EXPECT_EQ(mode.refresh_rate, resolutions[m].refreshRate);
    }
    SDL_DisplayMode current;
    ASSERT_EQ(0, SDL_GetCurrentDisplayMode(0, &current));
    EXPECT_EQ(current.refresh_rate, screen.GetCurrentResolution().refreshRate)
        << "the driver's own rate, 0 where it does not know";
}

TEST_F(ScreenModesTest, AListedDisplaysModesWithoutRepeatsAndItsCurrentRate)
{
    uikit::DisplayDescription display;
    display.name = "desk";
    display.bounds = uikit::Rect{{0, 0}, {1920, 1080}};
    display.mode = uikit::ScreenMode{uikit::Size{1920, 1080}, 59.94};
    // One size and rate per pixel format, as SDL lists them.
    display.modes = {{uikit::Size{1920, 1080}, 60.0},
                     {uikit::Size{1920, 1080}, 60.0},
                     {uikit::Size{1280, 720}, 0.0},
                     {uikit::Size{800, 600}, 75.0}};
    uikit::Screen::SetDisplaySource([display] { return std::vector<uikit::DisplayDescription>{display}; });
    uikit::Screen::Refresh();
    ReportScreenGeometry(1920, 1080, kLandscapeLeft);

    dynamic_array<ScreenResolution> resolutions;
    screen.GetResolutions(resolutions);
    // Four listed modes give three resolutions. The second 1920 x 1080 at 60 folds into the first,
    // the order of first appearance stays, and the rate 0 of 1280 x 720 comes through as 0.
    const ScreenResolution expected[] = {{1920, 1080, 60}, {1280, 720, 0}, {800, 600, 75}};
    ASSERT_EQ(std::size(expected), resolutions.size());
    for (size_t i = 0; i < resolutions.size(); ++i)
    {
        EXPECT_EQ(expected[i].width, resolutions[i].width) << i;
        EXPECT_EQ(expected[i].height, resolutions[i].height) << i;
        EXPECT_EQ(expected[i].refreshRate, resolutions[i].refreshRate) << i;
    }
    const ScreenResolution current = screen.GetCurrentResolution();
    EXPECT_EQ(1920, current.width);
    EXPECT_EQ(1080, current.height);
    EXPECT_EQ(60, current.refreshRate) << "59.94 rounds";

    // A display that lists nothing gives no resolutions.
    display.modes.clear();
    // The lambda holds its own copy of display, so clearing the local list changes nothing until a
    // new source is set and the screens are refreshed.
    uikit::Screen::SetDisplaySource([display] { return std::vector<uikit::DisplayDescription>{display}; });
    uikit::Screen::Refresh();
    // The array still holds the three entries from before, so an empty result also shows that
    // GetResolutions drops earlier contents.
    screen.GetResolutions(resolutions);
    EXPECT_TRUE(resolutions.empty());
}
} // namespace
