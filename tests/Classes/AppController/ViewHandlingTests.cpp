// The application delegate's views over the real layer: the UI before the
// start and the game after it, the cached root controllers, the orientation
// switches, the views' C functions and the graphics-ready steps.

#include "Classes/Corva/DisplayManager.h"
#include "Classes/RenderPluginDelegate.h"
#include "Classes/UI/ActivityIndicator.h"
#include "Classes/UI/CorvaView.h"
#include "Classes/UI/CorvaViewController.h"
#include "Classes/UI/SplashScreen.h"
#include "Platform/UIKit/ScreenState.h"
#include "Runtime/Platform/iOS/CorvaPlatformGlue.h"
#include "tests/Classes/AppController/AppControllerTestSupport.h"

#include <algorithm>

namespace
{
// Notes the render delegate's calls with what the surface looked like then.
class NotingRenderDelegate : public RenderPluginDelegate,
                             public RenderPluginBeforeSurfaceRecreate,
                             public RenderPluginAfterSurfaceRecreate
{
public:
    // The base class gets the surface first, then the note is taken. A surface whose
    // systemFramebuffer is still 0 is noted as "not built"; a null surface would read as "built".
    // The text must stay equal, letter for letter, to the entry in the graphics-ready test's
    // expected list.
    void MainDisplayInited(CorvaDisplaySurfaceBase* surface) override
    {
        RenderPluginDelegate::MainDisplayInited(surface);
        const auto* gles = static_cast<CorvaDisplaySurfaceGLES*>(surface);
        NoteSeamCall(std::string("mainDisplayInited, ") +
                     (gles != nullptr && gles->systemFramebuffer == 0 ? "not built" : "built") +
                     (GetCorvaShellState().renderingInited ? ", rendering inited" : ""));
    }
    // The rebuild test counts this note to tell whether, and how often, the surface was recreated.
    void OnBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams*) override { NoteSeamCall("before recreate"); }
    // A missing surface and one whose screenshotAllowed is still 0 both give "not yet".
    void OnAfterMainDisplaySurfaceRecreate() override
    {
        const CorvaDisplaySurfaceBase* surface = MainDisplaySurface();
        NoteSeamCall(std::string("after recreate, screenshots ") +
                     (surface != nullptr && surface->screenshotAllowed ? "allowed" : "not yet"));
    }
};

// Puts the noting delegate in place from within the attach hook. The hook's own note is written
// before the delegate is set, so it comes ahead of any note the delegate makes.
class ViewsController : public TransitionNotingController
{
public:
    void ShouldAttachRenderDelegate() override
    {
        NoteSeamCall("shouldAttachRenderDelegate");
        SetRenderDelegate(std::make_shared<NotingRenderDelegate>());
    }
};

// Drops the root view or controller in its start hook when asked, so that
// the UI's checks after the hook fire.
class HollowStartController : public ViewsController
{
public:
    // Both flags stay false through Launch, so that the normal launch passes the UI's checks; a
    // test then sets one at a time.
    bool dropRootView = false;
    bool dropRootController = false;

    void WillStartWithViewController(const std::shared_ptr<uikit::ViewController>& controller) override
    {
        // Names CorvaAppController directly, which bypasses any override in the classes between.
        // It runs before the drops, so nothing it sets can put back what the flags take away.
        CorvaAppController::WillStartWithViewController(controller);
        if (dropRootView)
            SetRootView(nullptr);
        if (dropRootController)
            SetRootViewController(nullptr);
    }
};

class ViewHandlingTest : public AppControllerTest
{
protected:
    // A started engine may still be loading its first scene on the loading
    // thread: the child ends only after the engine's teardown.
    void TearDown() override
    {
        // Both conditions matter: outside the child the body returned early, and a child whose
        // engine never started has nothing to tear down.
        if (testing_child::InChild() && GetCorvaShellState().engineStarted)
            CorvaCleanup();
    }

    // The views', the frame loop's and (with displays) the displays' own steps.
    static void UseOwnSteps(bool displays)
    {
        // The seams are shared state held by reference, so this has to run before Launch, which
        // already creates the window and views. Without displays, mainDisplay answers with no
        // connection; the cast makes the lambda return a DisplayConnection pointer rather than
        // nullptr_t.
        CorvaShellSeams& seams = GetCorvaShellSeams();
        seams.createDisplayLink = nullptr;
        seams.destroyDisplayLink = nullptr;
        seams.selectRenderingAPI = nullptr;
        seams.initializeViewForAPI = nullptr;
        seams.createCorvaView = nullptr;
        seams.createUI = nullptr;
        seams.showGameUI = nullptr;
        seams.repaint = nullptr;
        seams.recreateGLESSurfaceIfNeeded = nullptr;
        if (displays)
            InstallDisplaySeams();
        else
            seams.mainDisplay = [] { return static_cast<DisplayConnection*>(nullptr); };
    }
};
} // namespace

TEST_F(ViewHandlingTest, TheLaunchScreenShowsUntilTheGameAndTheGameViewIsTheRootView)
{
    if (!InTestChild())
        return;
    UseOwnSteps(false);
    ViewsController& controller = Launch<ViewsController>();
    uikit::Window* window = controller.GetWindow();
    ASSERT_NE(nullptr, window);
    EXPECT_TRUE(window->IsKeyWindow());
    EXPECT_FALSE(window->IsHidden());
    // The engine's view, the root view and the root controller's view must be one and the same
    // object, even while the window still shows the launch screen's controller.
    ASSERT_NE(nullptr, controller.GetCorvaViewAsCorvaView());
    EXPECT_EQ(controller.GetCorvaView(), controller.GetRootView());
    EXPECT_EQ(controller.GetRootView(), controller.GetRootViewController()->GetView());
    // Before the start the window shows the launch screen, without animations.
    ASSERT_NE(nullptr, SplashScreen::Instance());
    EXPECT_EQ(SplashScreenController::Instance(), window->RootViewController());
    EXPECT_FALSE(SplashScreen::Instance()->ImageName().empty());
    EXPECT_EQ("", SplashScreen::Instance()->ImagePath()) << "the data has no launch image";
    EXPECT_EQ(nullptr, ActivityIndicator::Instance()) << "no style in the Info.plist";
    EXPECT_FALSE(uikit::View::AreAnimationsEnabled());
    EXPECT_EQ(controller.GetRootViewController(), CorvaGetRootViewController());
    EXPECT_EQ(controller.GetCorvaView(), CorvaGetMainView());
    EXPECT_EQ(controller.GetCorvaViewAsCorvaView()->ContentOrientation(), CorvaGetContentOrientation());
    // Two unset orientations would also pass the comparison above, so the value itself must be
    // other than 0.
    EXPECT_NE(0, CorvaGetContentOrientation());

    // The engine must be running after two turns. Everything below relies on that, hence the
    // ASSERT.
    Turn(2);
    ASSERT_TRUE(GetCorvaShellState().engineStarted);
    EXPECT_EQ(nullptr, SplashScreen::Instance());
    EXPECT_EQ(nullptr, SplashScreenController::Instance());
    // The window's root passes from the launch screen's controller to the one that existed before
    // the start, and the root view now hangs in the window.
    EXPECT_EQ(controller.GetRootViewController(), window->RootViewController());
    EXPECT_EQ(controller.GetRootViewController(), controller.TopMostController());
    EXPECT_EQ(window, controller.GetRootView()->Superview());
    EXPECT_TRUE(uikit::View::AreAnimationsEnabled());
    EXPECT_FALSE(GetCorvaShellState().presentSuppressed);
    ASSERT_NE(nullptr, controller.GetDisplayLink());
}

TEST_F(ViewHandlingTest, RootControllersAreCachedAndOrientingToTheCurrentOneUnderALockedRootDoesNothing)
{
    if (!InTestChild())
        return;
    UseOwnSteps(false);
    ViewsController& controller = Launch<ViewsController>();
    Turn(2);
    ASSERT_TRUE(GetCorvaShellState().engineStarted);

    // Asking twice must give the same object, kept in the slot with the orientation's number. Each
    // locked controller supports just its own bit: orientation 3 gives 1 << 3, which is 8. Slot 0
    // is left for the autorotating controller, checked further down.
    for (int32_t o = 1; o <= 4; ++o)
    {
        const std::shared_ptr<uikit::ViewController> made = controller.CreateRootViewControllerForOrientation(o);
        EXPECT_EQ(made, controller.CreateRootViewControllerForOrientation(o)) << o;
        EXPECT_EQ(made, controller.ViewControllersForOrientation()[size_t(o)]);
        EXPECT_EQ(uint32_t(1u << o), made->SupportedInterfaceOrientations());
    }
    EXPECT_EQ(controller.CreateRootViewControllerForOrientation(1),
              controller.CreateRootViewControllerForOrientation(5))
        << "5 and more read as portrait";

    // A locked root: orienting to its own orientation does nothing.
    TakeCalls();
    // Locks the root to portrait. Whether this causes a transition does not matter here, so the
    // notes are dropped, and the empty list below speaks for OrientInterface alone.
    RequestScreenOrientation(1);
    controller.CheckOrientationRequest();
    TakeCalls();
    // Read back rather than assumed, so that the next call surely names the orientation already in
    // place.
    const int64_t current = controller.GetInterfaceOrientation();
    controller.OrientInterface(int32_t(current));
    EXPECT_TRUE(TakeCalls().empty());

    // Another one switches the root and the status bar.
    controller.OrientInterface(4);
    // Comparing the whole list also rules out a second transition.
    EXPECT_EQ(Calls{"transition to 4"}, TakeCalls());
    EXPECT_EQ(4, controller.GetInterfaceOrientation());
    EXPECT_EQ(4, m_App->StatusBarOrientation());
    EXPECT_EQ(controller.CreateRootViewControllerForOrientation(4).get(), controller.GetRootViewController());

    // Autorotation asked for: the autorotating root comes, once.
    RequestScreenOrientation(5);
    controller.CheckOrientationRequest();
    EXPECT_EQ(Calls{"transition to autorotating"}, TakeCalls());
    EXPECT_FALSE(CorvaIsOrientationRequestPending());
    // The cast yields null for a root of another class, so this also proves that the autorotating
    // kind was chosen.
    auto* autorotating = dynamic_cast<CorvaDefaultViewController*>(controller.GetRootViewController());
    ASSERT_NE(nullptr, autorotating);
    EXPECT_EQ(controller.ViewControllersForOrientation()[0].get(), autorotating);
    // Builds the expected mask from the allowed orientations with the same bit layout as above: if
    // only 1 and 3 were allowed, it would be 2 | 8, which is 10.
    uint32_t allowed = 0;
    for (int32_t o = 1; o <= 4; ++o)
        if (CorvaIsOrientationAllowed(o))
            allowed |= 1u << o;
    EXPECT_EQ(allowed, autorotating->SupportedInterfaceOrientations());
    RequestScreenOrientation(5);
    controller.CheckOrientationRequest();
    EXPECT_TRUE(TakeCalls().empty());

    // Under the autorotating root the current orientation still switches to a locked one.
    const int64_t now = controller.GetInterfaceOrientation();
    controller.OrientInterface(int32_t(now));
    EXPECT_EQ(Calls{"transition to " + std::to_string(now)}, TakeCalls());
}

TEST_F(ViewHandlingTest, GraphicsReadyInitialisesAnnouncesTheSurfaceThenBuildsIt)
{
    if (!InTestChild())
        return;
    UseOwnSteps(true);
    ViewsController& controller = Launch<ViewsController>();
    // Graphics-ready needs a chosen rendering API and a main display, so both are confirmed before
    // the notification is sent.
    ASSERT_NE(0, controller.RenderingAPI());
    ASSERT_NE(nullptr, controller.GetMainDisplay());
    TakeCalls();
    CorvaNotifyGfxInited();
    const Calls calls = TakeCalls();
    // The order is the point: the delegate hears of the surface before it has a framebuffer, and
    // rendering already counts as inited by then. Screenshots are still off in the after-recreate
    // hook and on once the notification returns.
    const Calls expected = {"shouldAttachRenderDelegate", "mainDisplayInited, not built, rendering inited",
                            "before recreate", "after recreate, screenshots not yet"};
    Calls delegateCalls;
    // Keeps the notes' order and drops unrelated ones. A repeated note still fails the comparison,
    // and so does one with other wording, such as "mainDisplayInited, built", because the expected
    // text is then missing.
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(delegateCalls),
                 [&expected](const std::string& c)
                 { return std::find(expected.begin(), expected.end(), c) != expected.end(); });
    EXPECT_EQ(expected, delegateCalls);
    const CorvaDisplaySurfaceGLES* surface = controller.GetMainDisplay()->SurfaceGLES();
    ASSERT_NE(nullptr, surface);
    EXPECT_NE(0u, surface->systemFramebuffer) << "built";
    EXPECT_EQ(1, surface->screenshotAllowed);
    EXPECT_TRUE(GetCorvaShellState().renderingInited);
    EXPECT_EQ(surface->engineColorBuffer, CorvaGetMainDisplayColorBuffer());
    EXPECT_EQ(surface->engineDepthBuffer, CorvaGetMainDisplayDepthBuffer());
}

TEST_F(ViewHandlingTest, ASurfaceIsRebuiltWhenItsSizeDepthSRGBOrSampleCountDiffersFromTheRequest)
{
    if (!InTestChild())
        return;
    UseOwnSteps(true);
    ViewsController& controller = Launch<ViewsController>();
    CorvaNotifyGfxInited();
    CorvaView* view = controller.GetCorvaViewAsCorvaView();
    ASSERT_NE(nullptr, view);
    CorvaDisplaySurfaceBase* surface = controller.GetMainDisplay()->Surface();
    ASSERT_NE(nullptr, surface);
    ASSERT_NE(0u, surface->targetWidth);
    const bool multisample = GetCorvaShellState().multisampleSupported;
    TakeCalls();
    // The baseline: without it, a view that rebuilt on each call would pass every case but the
    // last.
    view->RecreateGLESSurfaceIfNeeded();
    EXPECT_TRUE(TakeCalls().empty()) << "the surface is what was asked for";

    // Each case puts the built surface out of step with the request in one field.
    const struct
    {
        // The changes are captureless lambdas, so they fit a plain function pointer. The two
        // sample count rows make the same change and differ only in the multisampling switch: with
        // it on the difference forces a rebuild, with it off the difference is ignored.
        const char* what;
        void (*change)(CorvaDisplaySurfaceBase&);
        bool multisampleSupported, rebuilds;
    } cases[] = {
        {"target width", [](CorvaDisplaySurfaceBase& s) { s.targetWidth += 1; }, multisample, true},
        {"target height", [](CorvaDisplaySurfaceBase& s) { s.targetHeight += 1; }, multisample, true},
        {"depth switch", [](CorvaDisplaySurfaceBase& s) { s.disableDepthAndStencil = !s.disableDepthAndStencil; },
         multisample, true},
        {"sRGB", [](CorvaDisplaySurfaceBase& s) { s.sRGB = !s.sRGB; }, multisample, true},
        {"sample count", [](CorvaDisplaySurfaceBase& s) { s.sampleCount += 3; }, true, true},
        {"sample count without multisampling", [](CorvaDisplaySurfaceBase& s) { s.sampleCount += 3; }, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A copy by value, taken before the change. If the target width was 320, the change makes
        // it 321 and the rebuild has to bring back 320.
        const CorvaDisplaySurfaceBase asked = *surface;
        GetCorvaShellState().multisampleSupported = c.multisampleSupported;
        c.change(*surface);
        view->RecreateGLESSurfaceIfNeeded();
        const Calls calls = TakeCalls();
        // Exactly one rebuild is expected, not merely some.
        EXPECT_EQ(c.rebuilds ? 1 : 0, std::count(calls.begin(), calls.end(), std::string("before recreate")));
        // A rebuild puts the surface back in step for the next case. Where none happens, the test
        // must restore the sample count itself, or the mismatch would leak into later cases.
        if (c.rebuilds)
        {
            EXPECT_EQ(asked.targetWidth, surface->targetWidth);
            EXPECT_EQ(asked.targetHeight, surface->targetHeight);
            EXPECT_EQ(asked.disableDepthAndStencil, surface->disableDepthAndStencil);
            EXPECT_EQ(asked.sRGB, surface->sRGB);
        }
        else
            surface->sampleCount = asked.sampleCount;
        GetCorvaShellState().multisampleSupported = multisample;
    }
}

TEST_F(ViewHandlingTest, TheUIChecksItsRootViewAndControllerAfterTheStartHook)
{
    if (!InTestChild())
        return;
    UseOwnSteps(false);
    HollowStartController& controller = Launch<HollowStartController>();
    // CreateUI checks for a window before it gets to the root view, so a missing one would end in
    // the wrong message.
    ASSERT_NE(nullptr, controller.GetWindow());
    controller.dropRootView = true;
    // EXPECT_DEATH runs the statement in a process of its own, so the same controller serves the
    // second case unharmed. The two spaces after _rootView belong to the matched message.
    EXPECT_DEATH(controller.CreateUI(), "_rootView  should be inited at this point");
    // The view check comes first, so the view must be kept again for the controller check to be
    // reached.
    controller.dropRootView = false;
    controller.dropRootController = true;
    EXPECT_DEATH(controller.CreateUI(), "_rootController should be inited at this point");
}

TEST(ViewHandlingDeathTest, MissingViewsAndBadOrientationsAreProgrammingErrors)
{
    // The checks are met in order: a bare controller fails on the missing view, and one that was
    // given a view gets as far as the missing window.
    EXPECT_DEATH(CorvaAppController().CreateUI(), "_corvaView should be inited at this point");
    EXPECT_DEATH(
        {
            CorvaAppController controller;
            controller.SetCorvaView(std::make_shared<uikit::View>(uikit::Rect{{}, {320, 480}}));
            controller.CreateUI();
        },
        "_window should be inited at this point");
    // 7 and 0 lie on either side of the accepted range.
    EXPECT_DEATH(CorvaAppController().CreateCorvaViewControllerForOrientation(7),
                 "bad UIInterfaceOrientation provided");
    EXPECT_DEATH(CorvaAppController().CreateCorvaViewControllerForOrientation(0),
                 "bad UIInterfaceOrientation provided");
    // The match is case-sensitive, and the capital B tells this check from the one in
    // CreateCorvaViewControllerForOrientation. Only the low side is tested, since 5 and more read
    // as portrait here.
    EXPECT_DEATH(CorvaAppController().CreateRootViewControllerForOrientation(0), "Bad UIInterfaceOrientation provided");
    // Nothing in this test has asked for autorotation, so the controller must refuse to give a
    // mask.
    EXPECT_DEATH(CorvaDefaultViewController().SupportedInterfaceOrientations(),
                 "CorvaDefaultViewController should be used only if corva is set to autorotate");
}
