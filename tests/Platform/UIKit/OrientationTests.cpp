#include "tests/Platform/UIKit/UIKitHostFixture.h"

#include "Platform/UIKit/View.h"
#include "Platform/UIKit/ViewController.h"
#include "Platform/UIKit/Window.h"

#include <cmath>

using namespace uikit;

namespace
{
class LayoutView : public View
{
public:
    explicit LayoutView(std::vector<std::string>& log) : m_Log(log) {}
    void LayoutSubviews() override { m_Log.push_back("layout " + std::to_string(int(Bounds().size.width))); }

private:
    std::vector<std::string>& m_Log;
};

class Controller : public ViewController
{
public:
    Controller(uint32_t mask, std::vector<std::string>& log) : m_Mask(mask), m_Log(log) {}
    uint32_t SupportedInterfaceOrientations() const override { return m_Mask; }
    void LoadView() override { SetView(std::make_shared<LayoutView>(m_Log)); }
    void ViewWillTransitionToSize(Size size, TransitionCoordinator& coordinator) override
    {
        const AffineTransform t = coordinator.TargetTransform();
        const int degrees = int(std::lround(std::atan2(t.b, t.a) * 180.0 / M_PI));
        m_Log.push_back("transition " + std::to_string(int(size.width)) + "x" + std::to_string(int(size.height)) + " " +
                        std::to_string(degrees) + " from " + std::to_string(GetInterfaceOrientation()));
        coordinator.AnimateAlongsideTransition(
            nullptr, [this] { m_Log.push_back("completion " + std::to_string(GetInterfaceOrientation())); });
    }

private:
    uint32_t m_Mask;
    std::vector<std::string>& m_Log;
};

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
    log.clear();

    // A resize that keeps the shape is no transition.
    Push(WindowEvent(*window, SDL_WINDOWEVENT_SIZE_CHANGED, 310, 400));
    Turn();
    EXPECT_EQ(log, (std::vector<std::string>{"layout 310"}));
    log.clear();

    Push(WindowEvent(*window, SDL_WINDOWEVENT_SIZE_CHANGED, 500, 300));
    Turn();
    EXPECT_EQ(log, (std::vector<std::string>{"transition 500x300 90 from 1", "layout 500", "completion 3"}));
    EXPECT_EQ(window->GetInterfaceOrientation(), kOrientationLandscapeRight);
    log.clear();

    Push(WindowEvent(*window, SDL_WINDOWEVENT_SIZE_CHANGED, 300, 500));
    Turn();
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
    const Case cases[] = {
        {1, 3, {0, 1, -1, 0, 0, 0}},  {3, 1, {0, -1, 1, 0, 0, 0}},  {1, 4, {0, -1, 1, 0, 0, 0}},
        {1, 2, {-1, 0, 0, -1, 0, 0}}, {3, 4, {-1, 0, 0, -1, 0, 0}}, {2, 2, {1, 0, 0, 1, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RotationBetweenOrientations(c.from, c.to), c.expected) << c.from << " -> " << c.to;
}
