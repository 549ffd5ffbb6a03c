/*
 * Checks how screens follow the displays that a display source describes, and what the device
 * reports as its system version. The first test reads SDL's own offscreen display; the second
 * installs a source backed by a local vector, then pushes SDL display events and turns the loop so
 * that the screen list is brought up to date and notifications go out. Screens and the
 * notification centre are shared by the whole process, so that test has to undo its changes at the
 * end. The Device tests need no running application.
 */
#include "tests/Platform/UIKit/UIKitHostFixture.h"

#include "Platform/UIKit/Device.h"
#include "Platform/UIKit/NotificationCenter.h"
#include "Platform/UIKit/Screen.h"

using namespace uikit;

TEST_F(UIKitHostTest, TheOffscreenDriverGivesOneScreen)
{
    const std::vector<std::shared_ptr<Screen>>& screens = Screen::Screens();
    ASSERT_EQ(screens.size(), 1u);
    const std::shared_ptr<Screen> main = Screen::Main();
    EXPECT_EQ(main, screens.front());
    // SDL's offscreen display: 1024 x 768 points, no refresh rate reported.
    EXPECT_EQ(main->Bounds(), (Rect{{0, 0}, {1024, 768}}));
    EXPECT_DOUBLE_EQ(main->Scale(), 1.0);
    EXPECT_EQ(main->CurrentMode().size, (Size{1024, 768}));
    EXPECT_DOUBLE_EQ(main->CurrentMode().refreshRate, 0.0);
    EXPECT_DOUBLE_EQ(main->MaximumFramesPerSecond(), 60.0);
    EXPECT_EQ(DisplayIndexOf(main.get()), 0);
}

TEST_F(UIKitHostTest, ConnectAndDisconnectPostTheScreenNotifications)
{
    // Describes a display of 800 x 600 points at scale 2, which matches its mode of 1600 x 1200
    // pixels; x places displays side by side.
    auto display = [](const char* name, double x)
    {
        DisplayDescription d;
        d.name = name;
        d.bounds = Rect{{x, 0}, {800, 600}};
        d.mode = ScreenMode{Size{1600, 1200}, 60.0};
        d.scale = 2.0;
        return d;
    };
    std::vector<DisplayDescription> displays = {display("built-in", 0)};
    // The source captures the vector by reference, so later changes to it are what the next query
    // reports.
    Screen::SetDisplaySource([&] { return displays; });
    // Drops the screens made from SDL's display, so that Main has to build its answer from the new
    // source.
    Screen::Clear();
    const std::shared_ptr<Screen> main = Screen::Main();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->Name(), "built-in");
    EXPECT_DOUBLE_EQ(main->Scale(), 2.0);

    std::vector<std::pair<std::string, const void*>> posts;
    // Only the address matters: it is the key under which both observers are added and later
    // removed.
    const int observer = 0;
    for (const char* name : {kScreenDidConnectNotification, kScreenDidDisconnectNotification})
        NotificationCenter::Default().AddObserver(&observer, name, nullptr,
                                                  [&](const Notification& n) { posts.emplace_back(n.name, n.object); });

    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_DISPLAYEVENT;
    e.display.event = SDL_DISPLAYEVENT_CONNECTED;
    e.display.display = 1;
    // The source has to list the new display before the turn in which the connect event is
    // handled.
    displays.push_back(display("projector", 800));
    Push(e);
    Turn();
    ASSERT_EQ(Screen::Screens().size(), 2u);
    // Holding the screen keeps its address valid and unshared after the disconnect, so the pointer
    // comparisons below mean something.
    const std::shared_ptr<Screen> projector = Screen::Screens()[1];
    EXPECT_EQ(Screen::Main(), main);
    EXPECT_EQ(projector->Name(), "projector");
    EXPECT_EQ(DisplayIndexOf(projector.get()), 1);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0], std::make_pair(std::string(kScreenDidConnectNotification), (const void*)projector.get()));

    e.display.event = SDL_DISPLAYEVENT_DISCONNECTED;
    displays.pop_back();
    Push(e);
    Turn();
    EXPECT_EQ(Screen::Screens().size(), 1u);
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[1], std::make_pair(std::string(kScreenDidDisconnectNotification), (const void*)projector.get()));
    // A screen that is no longer connected has no index, though the object still lives through
    // this pointer.
    EXPECT_EQ(DisplayIndexOf(projector.get()), -1);

    // The observers write to the local posts and the source reads the local displays, so both must
    // be gone before this function returns. The final Clear keeps the made-up screens from
    // reaching the next test.
    NotificationCenter::Default().RemoveObserver(&observer);
    Screen::SetDisplaySource(nullptr);
    Screen::Clear();
}

TEST(Device, AnswersAsADesktopOfTheLayersLevel)
{
    const Device& device = Device::Current();
    EXPECT_EQ(device.SystemName(), "Linux");
    EXPECT_EQ(device.SystemVersion(), kSystemVersion);
    EXPECT_EQ(device.Idiom(), kIdiomPad);
    EXPECT_FALSE(device.Model().empty());
    // The shell's version flags all hold on it.
    for (const char* version : {"7.0", "8.0", "8.1", "8.2", "8.3", "9.0", "9.1", "10.0"})
        EXPECT_GE(CompareVersions(device.SystemVersion().c_str(), version), 0) << version;
}

TEST(Device, VersionsCompareNumerically)
{
    struct Case
    {
        const char* a;
        const char* b;
        int expected;
    };
    // Components compare as numbers: "8.10" is above "8.9" because 10 > 9, and "08.1" equals
    // "8.1". A missing component ranks below a zero one, so "8" is less than "8.0". Letters still
    // count, as "9.1b" against "9.1a" shows, and two nulls are equal.
    const Case cases[] = {
        {"10.0", "9.1", 1},  {"8.10", "8.9", 1}, {"8.0", "8.0", 0},     {"8", "8.0", -1},    {"08.1", "8.1", 0},
        {"7.0", "10.0", -1}, {"", "1", -1},      {nullptr, nullptr, 0}, {"9.1b", "9.1a", 1},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(CompareVersions(c.a, c.b), c.expected) << (c.a ? c.a : "null") << " vs " << (c.b ? c.b : "null");
        // Swapping the arguments must flip the sign, which checks each pair in both directions.
        EXPECT_EQ(CompareVersions(c.b, c.a), -c.expected);
    }
}
