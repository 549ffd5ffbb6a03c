/*
 * Checks how a window, its root view controller and the device settle on an orientation when a
 * controller is installed, when the host window changes shape and when the host's display turns.
 * SDL events are pushed and take effect when Turn() runs. The controller and its view append to
 * one log, so the order of transition, layout and completion can be compared as a whole.
 * Orientation 1 is portrait, 2 is portrait upside down, 3 is landscape right and 4 is the opposite
 * landscape; a mask has bit 1 << n set for orientation n.
 */
#include "tests/Platform/UIKit/UIKitHostFixture.h"

#include "Platform/UIKit/Device.h"
#include "Platform/UIKit/NotificationCenter.h"
#include "Platform/UIKit/Screen.h"
#include "Platform/UIKit/View.h"
#include "Platform/UIKit/ViewController.h"
#include "Platform/UIKit/Window.h"

#include <cmath>

using namespace uikit;

namespace
{
// Logs each layout with the width it was done at. The log is held by reference, so the tests
// declare it before the window that leads to this view.
class LayoutView : public View
{
public:
    explicit LayoutView(std::vector<std::string>& log) : m_Log(log) {}
    void LayoutSubviews() override { m_Log.push_back("layout " + std::to_string(int(Bounds().size.width))); }

private:
    std::vector<std::string>& m_Log;
};

// Supports what its mask says and logs both ends of a transition into the log its view also uses.
class Controller : public ViewController
{
public:
    Controller(uint32_t mask, std::vector<std::string>& log) : m_Mask(mask), m_Log(log) {}
    uint32_t SupportedInterfaceOrientations() const override { return m_Mask; }
    void LoadView() override { SetView(std::make_shared<LayoutView>(m_Log)); }
    void ViewWillTransitionToSize(Size size, TransitionCoordinator& coordinator) override
    {
        const AffineTransform t = coordinator.TargetTransform();
        // In a rotation matrix a is the cosine and b the sine, so {0, 1, -1, 0} gives atan2(1, 0),
        // which is 90 degrees. Rounding keeps a result a hair under 90 from being cut to 89.
        const int degrees = int(std::lround(std::atan2(t.b, t.a) * 180.0 / M_PI));
        // The interface orientation is still the old one at this point, hence "from". The
        // completion asks again and gets the new one.
        m_Log.push_back("transition " + std::to_string(int(size.width)) + "x" + std::to_string(int(size.height)) + " " +
                        std::to_string(degrees) + " from " + std::to_string(GetInterfaceOrientation()));
        // No animation is given, only a completion. It captures this, so the controller must live
        // until it has run.
        coordinator.AnimateAlongsideTransition(
            nullptr, [this] { m_Log.push_back("completion " + std::to_string(GetInterfaceOrientation())); });
    }

private:
    uint32_t m_Mask;
    std::vector<std::string>& m_Log;
};

// Mask({1, 3}) is 2 + 8 = 10. Orientation 0 would set bit 0, which none of the lists here use.
constexpr uint32_t Mask(std::initializer_list<int> orientations)
{
    uint32_t mask = 0;
    for (int o : orientations)
        mask |= 1u << o;
    return mask;
}
} // namespace

TEST_F(UIKitHostTest, TheWindowsShapeChoosesTheFirstSupportedOrientation)
{
    struct Case
    {
        Size size;
        uint32_t mask;
        int expected;
    };
    // The first supported orientation of the window's own shape wins, so 400 x 300 with {1, 4}
    // skips 1 and takes 4. A square counts as portrait. When nothing of that shape is supported,
    // the first supported one is taken: 300 x 400 with {3, 4} gives 3.
    const Case cases[] = {
        {{300, 400}, kOrientationMaskAll, 1}, {{400, 400}, kOrientationMaskAll, 1},
        {{400, 300}, kOrientationMaskAll, 3}, {{300, 400}, Mask({2, 3}), 2},
        {{400, 300}, Mask({1, 4}), 4},        {{300, 400}, Mask({3, 4}), 3},
        {{400, 300}, Mask({2}), 2},
    };
    for (const Case& c : cases)
    {
        std::vector<std::string> log;
        auto window = std::make_shared<Window>(Rect{{}, c.size});
        auto controller = std::make_shared<Controller>(c.mask, log);
        window->SetRootViewController(controller);
        EXPECT_EQ(window->GetInterfaceOrientation(), c.expected) << c.size.width << "x" << c.size.height;
        EXPECT_EQ(controller->GetInterfaceOrientation(), c.expected);
    }
}

TEST_F(UIKitHostTest, ARootOfTheOtherShapeExchangesTheWindowsSides)
{
    // The sides are exchanged only when the controller supports nothing of the window's shape: 300
    // x 400 with {3, 4} becomes 400 x 300, while {1, 3} includes portrait and leaves it alone. A
    // square has nothing to exchange.
    const struct
    {
        Size size;
        uint32_t mask;
        Size expected;
    } cases[] = {
        {{300, 400}, Mask({3, 4}), {400, 300}}, {{400, 300}, Mask({2}), {300, 400}},
        {{300, 400}, Mask({1, 3}), {300, 400}}, {{400, 300}, kOrientationMaskAll, {400, 300}},
        {{400, 400}, Mask({4}), {400, 400}},
    };
    for (const auto& c : cases)
    {
        std::vector<std::string> log;
        auto window = std::make_shared<Window>(Rect{{}, c.size});
        window->MakeKeyAndVisible();
        auto controller = std::make_shared<Controller>(c.mask, log);
        window->SetRootViewController(controller);
        Turn();
        EXPECT_EQ(window->Bounds().size, c.expected) << c.size.width << "x" << c.size.height;
        EXPECT_EQ(controller->GetView()->Bounds().size, c.expected) << "the root view fills the window";
        int w = 0, h = 0;
        // Asks SDL itself, so the host window is checked and not just the size the Window object
        // remembers.
        SDL_GetWindowSize(static_cast<SDL_Window*>(window->HostHandle()), &w, &h);
        EXPECT_EQ((Size{double(w), double(h)}), c.expected) << "the host window";
    }
}

TEST_F(UIKitHostTest, AFlipOfAspectTurnsTheInterfaceWithATransitionCompletedAfterTheLayout)
{
    std::vector<std::string> log;
    auto window = std::make_shared<Window>(Rect{{}, {300, 400}});
    auto controller = std::make_shared<Controller>(kOrientationMaskAll, log);
    window->SetRootViewController(controller);
    window->MakeKeyAndVisible();
    Turn();
    // Installing and showing the controller has logged entries of its own; from here the log holds
    // only what the pushed events cause.
    log.clear();

    // A resize that keeps the shape is no transition.
    Push(WindowEvent(*window, SDL_WINDOWEVENT_SIZE_CHANGED, 310, 400));
    Turn();
    EXPECT_EQ(log, (std::vector<std::string>{"layout 310"}));
    log.clear();

    Push(WindowEvent(*window, SDL_WINDOWEVENT_SIZE_CHANGED, 500, 300));
    Turn();
    // 500 x 300 turns a portrait window to landscape. The controller hears of it before its view
    // is laid out at the new width, and the completion comes after that layout.
    EXPECT_EQ(log, (std::vector<std::string>{"transition 500x300 90 from 1", "layout 500", "completion 3"}));
    EXPECT_EQ(window->GetInterfaceOrientation(), kOrientationLandscapeRight);
    log.clear();

    Push(WindowEvent(*window, SDL_WINDOWEVENT_SIZE_CHANGED, 300, 500));
    Turn();
    // The way back is the opposite quarter turn, so the angle changes sign.
    EXPECT_EQ(log, (std::vector<std::string>{"transition 300x500 -90 from 3", "layout 300", "completion 1"}));
    EXPECT_EQ(window->GetInterfaceOrientation(), kOrientationPortrait);
}

TEST_F(UIKitHostTest, NoTransitionWhenTheControllerDoesNotSupportTheNewShape)
{
    std::vector<std::string> log;
    auto window = std::make_shared<Window>(Rect{{}, {300, 400}});
    window->SetRootViewController(std::make_shared<Controller>(Mask({1}), log));
    window->MakeKeyAndVisible();
    Turn();
    log.clear();
    // The new shape is landscape but the mask holds portrait alone. The view is still laid out at
    // the new width, and the interface keeps its orientation.
    Push(WindowEvent(*window, SDL_WINDOWEVENT_SIZE_CHANGED, 500, 300));
    Turn();
    EXPECT_EQ(log, (std::vector<std::string>{"layout 500"}));
    EXPECT_EQ(window->GetInterfaceOrientation(), kOrientationPortrait);
}

TEST(Orientation, RotationsBetweenOrientationsAreQuarterTurns)
{
    struct Case
    {
        int from, to;
        AffineTransform expected;
    };
    // The first four numbers are the rotation and the last two the offset. 1 to 3 and 3 to 1 undo
    // each other, 1 to 4 is the same quarter turn as 3 to 1, opposite orientations give a half
    // turn, and an orientation to itself gives the identity.
    const Case cases[] = {
        {1, 3, {0, 1, -1, 0, 0, 0}},  {3, 1, {0, -1, 1, 0, 0, 0}},  {1, 4, {0, -1, 1, 0, 0, 0}},
        {1, 2, {-1, 0, 0, -1, 0, 0}}, {3, 4, {-1, 0, 0, -1, 0, 0}}, {2, 2, {1, 0, 0, 1, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RotationBetweenOrientations(c.from, c.to), c.expected) << c.from << " -> " << c.to;
}

namespace
{
SDL_Event DisplayOrientationEvent(int display, int sdlOrientation)
{
    SDL_Event e;
    // SDL_Event is a union of all event kinds, so it is cleared whole before the few fields of
    // this one are set.
    SDL_zero(e);
    e.type = SDL_DISPLAYEVENT;
    e.display.event = SDL_DISPLAYEVENT_ORIENTATION;
    e.display.display = uint32_t(display);
    e.display.data1 = sdlOrientation;
    return e;
}

// Notices are generated for the test's length; the device turns back to
// unknown after it.
class DeviceOrientationScope
{
public:
    DeviceOrientationScope()
    {
        // The reset comes before the observer is added, so it cannot leave a notice in the list.
        Device::Current().ResetOrientation();
        Device::Current().BeginGeneratingDeviceOrientationNotifications();
        // The object's address is the observer key and the handler writes into its member, so a
        // scope has to stay where it was made.
        NotificationCenter::Default().AddObserver(this, kDeviceOrientationDidChangeNotification, nullptr,
                                                  [this](const Notification&)
                                                  { notices.push_back(Device::Current().Orientation()); });
    }
    ~DeviceOrientationScope()
    {
        // Removed before the final reset, so the handler is not called while the scope is being
        // torn down.
        NotificationCenter::Default().RemoveObserver(this, kDeviceOrientationDidChangeNotification, nullptr);
        Device::Current().EndGeneratingDeviceOrientationNotifications();
        Device::Current().ResetOrientation();
    }
    std::vector<int> notices;
};
} // namespace

TEST_F(UIKitHostTest, TheHostsOrientationEventsTurnTheDeviceAndAnAutorotatingWindowFollows)
{
    std::vector<std::string> log;
    auto window = std::make_shared<Window>(Rect{{}, {300, 400}});
    auto controller = std::make_shared<Controller>(Mask({1, 3, 4}), log);
    window->SetRootViewController(controller);
    window->MakeKeyAndVisible();
    Turn();
    // Opened after the window has settled, so the notices come from the events below.
    DeviceOrientationScope scope;
    const int display = DisplayIndexOf(window->GetScreen().get());
    ASSERT_GE(display, 0);
    log.clear();

    // Each host event in turn: the device's orientation after it, the
    // window's interface orientation and size, and what the controller heard.
    const struct
    {
        int display;
        int sdlOrientation;
        int device;
        int interface;
        Size size;
        std::vector<std::string> log;
    } cases[] = {
        {display, SDL_ORIENTATION_LANDSCAPE, 3, 3, {400, 300}, {"transition 400x300 90 from 1", "layout 400", "completion 3"}},
        // Another display's turn is not the device's.
        {display + 1, SDL_ORIENTATION_PORTRAIT, 3, 3, {400, 300}, {}},
        {display, SDL_ORIENTATION_LANDSCAPE_FLIPPED, 4, 4, {400, 300}, {"transition 400x300 180 from 3", "completion 4"}},
        // Upside down is not supported: the device turns, the window stays.
        {display, SDL_ORIENTATION_PORTRAIT_FLIPPED, 2, 4, {400, 300}, {}},
        {display, SDL_ORIENTATION_PORTRAIT, 1, 1, {300, 400}, {"transition 300x400 90 from 4", "layout 300", "completion 1"}},
        {display, SDL_ORIENTATION_UNKNOWN, 1, 1, {300, 400}, {}},
    };
    // The rows build on each other. From 3 to 4 the size stays 400 x 300, so no layout lies
    // between transition and completion. The turn back to portrait starts from 4, where the window
    // had stayed, and not from the device's 2.
    for (const auto& c : cases)
    {
        Push(DisplayOrientationEvent(c.display, c.sdlOrientation));
        Turn();
        EXPECT_EQ(Device::Current().Orientation(), c.device) << c.sdlOrientation;
        EXPECT_EQ(window->GetInterfaceOrientation(), c.interface) << c.sdlOrientation;
        EXPECT_EQ(window->Bounds().size, c.size) << c.sdlOrientation;
        EXPECT_EQ(log, c.log) << c.sdlOrientation;
        log.clear();
    }
    // Six events give four notices: the other display's event and the unknown orientation leave
    // the device alone. The 2 is there although the window did not follow it.
    EXPECT_EQ(scope.notices, (std::vector<int>{3, 4, 2, 1}));
}

TEST_F(UIKitHostTest, WithoutNoticesOrForAControllerThatDoesNotTurnTheDeviceChangesNothing)
{
    std::vector<std::string> log;
    auto window = std::make_shared<Window>(Rect{{}, {300, 400}});
    window->SetRootViewController(std::make_shared<Controller>(Mask({1}), log));
    window->MakeKeyAndVisible();
    Turn();
    log.clear();
    // Device state is shared by the whole process, so the 0 expected below is set up here.
    Device::Current().ResetOrientation();
    // Until notices are being generated a turn is refused and the device stays at 0.
    EXPECT_FALSE(Device::Current().SetOrientation(3)) << "no notices are generated";
    EXPECT_EQ(Device::Current().Orientation(), 0);

    DeviceOrientationScope scope;
    // The values just outside the range 1 to 4, and a negative one, are refused and leave no
    // notice.
    for (int refused : {0, 5, -1})
        EXPECT_FALSE(Device::Current().SetOrientation(refused)) << refused;
    EXPECT_TRUE(Device::Current().SetOrientation(3));
    EXPECT_EQ(scope.notices, (std::vector<int>{3}));
    EXPECT_EQ(window->GetInterfaceOrientation(), kOrientationPortrait) << "a portrait-only controller stays";
    EXPECT_EQ(window->Bounds().size, (Size{300, 400}));
    // The device turned, but the window neither began a transition nor laid its view out again.
    EXPECT_EQ(log, (std::vector<std::string>{}));
}
