// The frame loop over the real layer on the manual clock and the real
// player loop: the display link's interval and input pumping, the tick, the
// order of one repaint, the rendering-API choice, the UI's creation and the
// game's showing, and the orientation switches.

#include "Classes/Corva/DisplayManager.h"
#include "Classes/Corva/DisplaySurface.h"
#include "Classes/UI/CorvaView.h"
#include "Classes/UI/CorvaViewController.h"
#include "Classes/UI/SplashScreen.h"
#include "Platform/UIKit/DisplayLink.h"
#include "Platform/UIKit/GLContext.h"
#include "Platform/UIKit/ScreenState.h"
#include "Platform/UIKit/SystemInfo.h"
#include "Runtime/Platform/iOS/CorvaPlatformGlue.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlayerLoop.h"
#include "tests/Classes/AppController/AppControllerTestSupport.h"

#include <algorithm>

namespace
{
// A controller that chooses its candidates and notes its switches.
class FrameLoopController : public TransitionNotingController
{
public:
    static inline std::vector<int32_t> s_BuildAPIs;

    void SelectRenderingAPI() override
    {
        if (!s_BuildAPIs.empty())
            GetBuildSettingsPtr()->m_GraphicsAPIs.assign(s_BuildAPIs.begin(), s_BuildAPIs.end());
        CorvaAppController::SelectRenderingAPI();
    }
};

class FrameLoopTest : public AppControllerTest
{
protected:
    // A started engine may still be loading its first scene on the loading
    // thread: the child ends only after the engine's teardown.
    void TearDown() override
    {
        if (testing_child::InChild() && GetCorvaShellState().engineStarted)
            CorvaCleanup();
    }

    // The frame loop's and the views' own steps in place of the recorded ones.
    static void UseOwnSteps(bool views)
    {
        // The recorded display steps hand out a marker, not a display: the
        // frame loop reads the main display's surface.
        InstallDisplaySeams();
        CorvaShellSeams& seams = GetCorvaShellSeams();
        seams.createDisplayLink = nullptr;
        seams.destroyDisplayLink = nullptr;
        seams.selectRenderingAPI = nullptr;
        if (views)
        {
            seams.initializeViewForAPI = nullptr;
            seams.createCorvaView = nullptr;
            seams.createUI = nullptr;
            seams.showGameUI = nullptr;
        }
    }

    // Moves the clock to the link's next firing and turns once.
    void Tick(CorvaAppController& controller)
    {
        uikit::DisplayLink* link = controller.GetDisplayLink();
        ASSERT_NE(nullptr, link);
        m_Clock.Set(std::max(m_Clock.Now(), link->NextFireTime()) + 1e-4);
        Turn();
    }

    static long Count(const Calls& calls, const std::string& call)
    {
        return std::count(calls.begin(), calls.end(), call);
    }
};
} // namespace

TEST(FrameLoop, TheFrameIntervalAndInputPumpingFollowTheTargetRate)
{
    const struct
    {
        int32_t rate, interval;
    } cases[] = {{60, 1},  {30, 2}, {20, 3}, {45, 1}, {0, 1},  {-1, 1}, {-60, 1},
                 {120, 1}, {15, 4}, {1, 60}, {25, 2}, {59, 1}, {31, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(c.interval, CorvaAppController::FrameIntervalForFrameRate(c.rate)) << c.rate;

    CorvaAppController controller;
    const struct
    {
        int processors, rate;
        bool pumps;
    } pumping[] = {{1, 60, false}, {4, 60, true}, {4, 30, false}, {4, 0, true}, {2, 45, true}, {1, 30, false}};
    for (const auto& p : pumping)
    {
        systeminfo::SetProcessorCountOverride(p.processors);
        controller.CallbackFramerateChange(p.rate);
        EXPECT_EQ(p.pumps, CorvaAppController::ProcessesTouchesEachFrame()) << p.processors << " cores, " << p.rate;
    }
    systeminfo::SetProcessorCountOverride(0);
}

TEST_F(FrameLoopTest, TheLinkStartsAtThirtyTicksWhileActiveAndIsPausedDuringItsTick)
{
    if (!InTestChild())
        return;
    UseOwnSteps(false);
    GetCorvaShellSeams().repaint = [](CorvaAppController& controller)
    { NoteSeamCall(controller.GetDisplayLink()->IsPaused() ? "repaint, link paused" : "repaint, link running"); };
    FrameLoopController& controller = Launch<FrameLoopController>();
    Turn(2);
    ASSERT_TRUE(GetCorvaShellState().engineStarted);
    uikit::DisplayLink* link = controller.GetDisplayLink();
    ASSERT_NE(nullptr, link);
    ASSERT_TRUE(link->IsValid());
    // No rate set: 30 at creation, so every second refresh.
    EXPECT_EQ(2, link->FrameInterval());
    TakeCalls();

    Tick(controller);
    EXPECT_EQ(Calls{"repaint, link paused"}, TakeCalls());
    EXPECT_FALSE(link->IsPaused());

    // Inactive: the link keeps ticking, and the ticks do nothing.
    GetCorvaShellState().appInactive = true;
    Tick(controller);
    Tick(controller);
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_FALSE(link->IsPaused());
    GetCorvaShellState().appInactive = false;

    // A rate the scripts set reaches the link through the shell's observer.
    InstallCorvaShellParts();
    SetTargetFrameRate(20);
    EXPECT_EQ(3, link->FrameInterval());
    // A rate set later: 60 fires on every refresh.
    CorvaNotifyFramerateChange(60);
    EXPECT_EQ(1, link->FrameInterval());
    Tick(controller);
    EXPECT_EQ(Calls{"repaint, link paused"}, TakeCalls());

    controller.DestroyDisplayLink();
    EXPECT_EQ(nullptr, controller.GetDisplayLink());
}

TEST_F(FrameLoopTest, ARepaintHandlesTheOrientationRequestThenTheSurfaceThenRunsTheFrameUnlessPaused)
{
    if (!InTestChild())
        return;
    UseOwnSteps(false);
    GetCorvaShellSeams().repaint = nullptr;
    FrameLoopController& controller = Launch<FrameLoopController>();
    Turn(2);
    ASSERT_TRUE(GetCorvaShellState().engineStarted);
    TakeCalls();

    // The splash screen is over: the frame takes input.
    GetEngineSeamRecord().splashState = 3;
    // Landscape right asked for (the engine's 3 is the interface's 3).
    RequestScreenOrientation(3);
    controller.Repaint();
    const Calls calls = TakeCalls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ("transition to 3", calls[0]);
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ("recreateGLESSurfaceIfNeeded", calls[1]);
    EXPECT_EQ(1, Count(calls, "deliverTouches")) << "the input before the player loop";
    EXPECT_FALSE(CorvaIsOrientationRequestPending());
    EXPECT_EQ(3, controller.GetInterfaceOrientation());

    // The same again: no request, no transition.
    controller.Repaint();
    EXPECT_EQ(0, Count(TakeCalls(), "transition to 3"));

    // Paused: the checks, but no input and no frame.
    CorvaPause(1);
    TakeCalls();
    controller.Repaint();
    EXPECT_EQ(Calls{"recreateGLESSurfaceIfNeeded"}, TakeCalls());
    CorvaPause(0);
}

TEST_F(FrameLoopTest, CandidatesMetalThenES3SelectMetal)
{
    if (!InTestChild())
        return;
    UseOwnSteps(false);
    FrameLoopController::s_BuildAPIs = {16, 11};
    FrameLoopController& controller = Launch<FrameLoopController>();
    EXPECT_EQ(4, controller.RenderingAPI());
    EXPECT_EQ(4, CorvaSelectedRenderingAPI());
    EXPECT_NE(nullptr, CorvaGetMetalBundle());
    EXPECT_NE(nullptr, CorvaGetMetalDevice());
    EXPECT_EQ(nullptr, CorvaGetMainEAGLContext());
    // The main display's record has the layer's device and a queue of its own.
    controller.GetMainDisplay()->InitRendering();
    const CorvaDisplaySurfaceMTL* surface = controller.GetMainDisplay()->SurfaceMTL();
    ASSERT_NE(nullptr, surface);
    EXPECT_EQ(CorvaGetMetalDevice(), static_cast<void*>(surface->device.get()));
    EXPECT_NE(nullptr, CorvaGetMainDisplayCommandQueue());
    EXPECT_EQ(static_cast<void*>(surface->commandQueue.get()), CorvaGetMainDisplayCommandQueue());
}

TEST_F(FrameLoopTest, CandidatesMetalThenES3SelectES3WithoutTheLayersDevice)
{
    if (!InTestChild())
        return;
    // OpenGL ES 3.0 lacks what the Metal layer needs (3.1): no device.
    setenv("MESA_GLES_VERSION_OVERRIDE", "3.0", 1);
    UseOwnSteps(false);
    FrameLoopController::s_BuildAPIs = {16, 11};
    FrameLoopController& controller = Launch<FrameLoopController>();
    EXPECT_EQ(3, controller.RenderingAPI());
    EXPECT_EQ(nullptr, CorvaGetMetalBundle());
    EXPECT_EQ(nullptr, CorvaGetMetalDevice());
    EXPECT_EQ(nullptr, CorvaGetMainDisplayCommandQueue());
    ASSERT_NE(nullptr, CorvaGetMainEAGLContext());
    EXPECT_EQ(3, static_cast<uikit::GLContext*>(CorvaGetMainEAGLContext())->API());
}

TEST_F(FrameLoopTest, CandidateES3CreatesAnES3Context)
{
    if (!InTestChild())
        return;
    UseOwnSteps(false);
    FrameLoopController::s_BuildAPIs = {11, 8};
    FrameLoopController& controller = Launch<FrameLoopController>();
    EXPECT_EQ(3, controller.RenderingAPI());
    ASSERT_NE(nullptr, CorvaGetMainEAGLContext());
    EXPECT_EQ(3, static_cast<uikit::GLContext*>(CorvaGetMainEAGLContext())->API());
}

TEST(FrameLoopDeathTest, TheRenderingAPIIsChosenOnceAndAskedForAfter)
{
    EXPECT_DEATH(CorvaAppController().RenderingAPI(),
                 "\\[CorvaAppController renderingAPI\\] called before \\[CorvaAppController selectRenderingApi\\]");
    EXPECT_DEATH(
        {
            CorvaAppController controller;
            controller.SelectRenderingAPI();
            if (controller.RenderingAPI() != 0)
                controller.SelectRenderingAPI();
        },
        "\\[CorvaAppController selectRenderingApi\\] called twice");
}
