// The application delegate's view handling: the game view, the root view
// controller among at most five cached ones, the UI before and after the
// engine's start, and the switches of controller when the game asks for
// another orientation.

#include "Classes/Corva/DisplayManager.h"
#include "Classes/CorvaAppController.h"
#include "Classes/ExactOrDynamicCast.h"
#include "Classes/UI/ActivityIndicator.h"
#include "Classes/UI/CorvaView.h"
#include "Classes/UI/CorvaViewController.h"
#include "Classes/UI/OrientationSupport.h"
#include "Classes/UI/SplashScreen.h"
#include "Platform/UIKit/Application.h"
#include "Platform/UIKit/AssertionHandler.h"
#include "Platform/UIKit/Screen.h"
#include "Platform/UIKit/Window.h"
#include "Runtime/Platform/iOS/CorvaInitApplication.h"
#include "Runtime/Platform/iOS/CorvaPlatformGlue.h"

namespace
{
// Given to the assertion handler with the line number, so that a failed check names its place.
const char kSourceFile[] = "Classes/CorvaAppControllerViewHandling.cpp";
const char kObject[] = "CorvaAppController";

// The orientation a controller shows: the window's while it is the root,
// else its locked one, else the one the window's shape gives.
int32_t ControllerOrientation(const uikit::ViewController* controller, const uikit::Window* window)
{
    // The result is an engine orientation from 1 to 4, or 0 when there is no controller to ask.
    // The order of the tests matters: what is really on screen wins over what a locked controller
    // would show.
    if (controller == nullptr)
        return 0;
    if (const int32_t shown = controller->GetInterfaceOrientation(); shown != 0)
        return shown;
    if (const auto* locked = dynamic_cast<const CorvaLockedViewController*>(controller))
        return locked->LockedOrientation();
    if (window == nullptr)
        return 1;
    // With no orientation shown and none locked, the shape decides: 1024 by 768 gives 3, 768 by
    // 1024 gives 1, and a square window gives 1 as well, since the comparison is strict.
    const uikit::Size size = window->Bounds().size;
    return size.width > size.height ? 3 : 1;
}
} // namespace

// Null when there is no view yet or when it is of another class, so callers test the result before
// they use it.
CorvaView* CorvaAppController::GetCorvaViewAsCorvaView() const
{
    return ExactOrDynamicCast<CorvaView>(m_CorvaView.get());
}

std::shared_ptr<uikit::ViewController> CorvaAppController::CreateAutorotatingCorvaViewController()
{
    return std::make_shared<CorvaDefaultViewController>();
}

std::shared_ptr<uikit::ViewController> CorvaAppController::CreateCorvaViewControllerForOrientation(int32_t orientation)
{
    // Takes the four real orientations alone. 0 and anything above 4 end in the assertion handler,
    // so callers pass a value that is already checked or clamped.
    switch (orientation)
    {
    case 1:
        return std::make_shared<CorvaPortraitOnlyViewController>();
    case 2:
        return std::make_shared<CorvaPortraitUpsideDownOnlyViewController>();
    case 3:
        return std::make_shared<CorvaLandscapeRightOnlyViewController>();
    case 4:
        return std::make_shared<CorvaLandscapeLeftOnlyViewController>();
    default:
        uikit::HandleAssertionFailure("-[CorvaAppController createCorvaViewControllerForOrientation:]", kObject,
                                      kSourceFile, __LINE__, "bad UIInterfaceOrientation provided");
    }
}

// Slots 1 to 4 of the cache hold the locked controllers and slot 0 the autorotating one. That is
// why 0 is refused here before the clamp: it must not reach the autorotating controller's slot.
std::shared_ptr<uikit::ViewController> CorvaAppController::CreateRootViewControllerForOrientation(int32_t orientation)
{
    if (orientation == 0)
        uikit::HandleAssertionFailure("-[CorvaAppController createRootViewControllerForOrientation:]", kObject,
                                      kSourceFile, __LINE__, "Bad UIInterfaceOrientation provided");
    const int32_t o = ClampOrientation(orientation);
    // A reference into the cache, so that the assignment below fills the slot. A later request for
    // the same orientation then gets the same object, which the pointer comparisons in
    // OrientInterface and CheckOrientationRequest depend on.
    std::shared_ptr<uikit::ViewController>& entry = m_ViewControllerForOrientation[size_t(o)];
    if (!entry)
        entry = CreateCorvaViewControllerForOrientation(o);
    return entry;
}

// Picks the controller for the current settings: slot 0 while autorotation is on, else the locked
// one for the requested orientation. Both come from the cache, so calling it again makes no second
// controller.
std::shared_ptr<uikit::ViewController> CorvaAppController::CreateRootViewController()
{
    std::shared_ptr<uikit::ViewController> controller;
    if (CorvaIsAutorotating())
    {
        std::shared_ptr<uikit::ViewController>& entry = m_ViewControllerForOrientation[0];
        if (!entry)
            entry = CreateAutorotatingCorvaViewController();
        controller = entry;
    }
    else
        controller = CreateRootViewControllerForOrientation(ClampOrientation(CorvaGetRequestedOrientation()));
    // An orientation of 0 means none was set yet. The first controller then gives the starting
    // value, and later calls leave the current one alone.
    if (m_CurOrientation == 0)
        UpdateAppOrientation(ClampOrientation(ControllerOrientation(controller.get(), m_Window.get())));
    return controller;
}

// The game view itself serves as the root view. Its scale follows the main screen's, and the
// flexible width and height let it fill whatever bounds its controller's view is given.
void CorvaAppController::WillStartWithViewController(const std::shared_ptr<uikit::ViewController>& controller)
{
    const std::shared_ptr<uikit::Screen> screen = uikit::Screen::Main();
    m_CorvaView->SetContentScaleFactor(ScreenScaleFactor(screen.get()));
    m_CorvaView->SetAutoresizingMask(uikit::kAutoresizingFlexibleWidth | uikit::kAutoresizingFlexibleHeight);
    m_RootView = m_CorvaView;
    controller->SetView(m_RootView);
}

// Needs the game view and the window to exist. The controller is made first because
// WillStartWithViewController sets m_RootView and hands it to that controller; the window is shown
// after both.
void CorvaAppController::BuildUI()
{
    if (!m_CorvaView)
        uikit::HandleAssertionFailure("-[CorvaAppController createUI]", kObject, kSourceFile, __LINE__,
                                      "_corvaView should be inited at this point");
    if (!m_Window)
        uikit::HandleAssertionFailure("-[CorvaAppController createUI]", kObject, kSourceFile, __LINE__,
                                      "_window should be inited at this point");
    m_RootController = CreateRootViewController();
    WillStartWithViewController(m_RootController);
    if (!m_RootView)
        uikit::HandleAssertionFailure("-[CorvaAppController createUI]", kObject, kSourceFile, __LINE__,
                                      "_rootView  should be inited at this point");
    if (!m_RootController)
        uikit::HandleAssertionFailure("-[CorvaAppController createUI]", kObject, kSourceFile, __LINE__,
                                      "_rootController should be inited at this point");
    m_Window->MakeKeyAndVisible();
    // Animations stay off through the splash screen and the first orientation switches; ShowGame
    // turns them on again as its last step.
    uikit::View::SetAnimationsEnabled(false);
    ShowSplashScreen(m_Window);
    const int64_t style = InfoPlistInteger("Corva_LoadingActivityIndicatorStyle", -1);
    // The indicator is placed on the splash screen, so without one there is none.
    if (SplashScreen* splash = SplashScreen::Instance())
        ShowActivityIndicator(splash, int32_t(style));
}

// Runs once the engine is ready to draw. A pending orientation request is settled before the
// surface is recreated, so that the surface is made for the orientation the game starts in.
void CorvaAppController::ShowGame()
{
    HideActivityIndicator();
    HideSplashScreen();
    CheckOrientationRequest();
    if (CorvaView* view = GetCorvaViewAsCorvaView())
        view->RecreateGLESSurface();
    if (m_Window && m_RootView)
    {
        m_Window->AddSubview(m_RootView);
        m_Window->SetRootViewController(m_RootController);
        m_Window->BringSubviewToFront(m_RootView.get());
    }
    CorvaShellState& state = GetCorvaShellState();
    state.engineStarted = true;
    // Holds back the present for the one frame body run below, which is skipped while the game is
    // paused. Repaint comes after the flag is cleared and runs in either case.
    state.presentSuppressed = true;
    if (CorvaIsPaused() == 0)
        CorvaRunFrameBody();
    state.presentSuppressed = false;
    Repaint();
    uikit::View::SetAnimationsEnabled(true);
}

// Sets the orientation without a change of controller: the view hears of the start and the end of
// the rotation at once, with 0 as the old orientation.
void CorvaAppController::UpdateAppOrientation(int32_t orientation)
{
    m_CurOrientation = orientation;
    if (CorvaView* view = GetCorvaViewAsCorvaView())
    {
        view->WillRotateToOrientation(orientation, 0);
        view->DidRotate();
    }
}

void CorvaAppController::InterfaceWillChangeOrientationTo(int32_t orientation)
{
    // Read before the member is overwritten, as the view needs both ends of the rotation.
    const int32_t old = int32_t(m_CurOrientation);
    m_CurOrientation = orientation;
    if (CorvaView* view = GetCorvaViewAsCorvaView())
        view->WillRotateToOrientation(orientation, old);
}

void CorvaAppController::InterfaceDidChangeOrientationFrom(int32_t)
{
    if (CorvaView* view = GetCorvaViewAsCorvaView())
        view->DidRotate();
}

// Moves the one root view from the old controller to the new. The window is hidden meanwhile, so
// the steps between do not show.
void CorvaAppController::TransitionToViewController(const std::shared_ptr<uikit::ViewController>& controller)
{
    WillTransitionToViewController(controller.get(), m_RootController.get());
    // Without a window there is nothing to hide or lay out, so the view simply changes its
    // controller.
    if (!m_Window)
    {
        m_RootController = controller;
        controller->SetView(m_RootView);
        return;
    }
    m_Window->SetHidden(true);
    // A UIKit view belongs to one controller at a time, so the old one lets go before the new one
    // takes it.
    if (m_RootController)
        m_RootController->SetView(nullptr);
    m_Window->SetRootViewController(nullptr);
    m_Window->SetRootViewController(controller);
    m_RootController = controller;
    controller->SetView(m_RootView);
    m_Window->SetHidden(false);
    m_Window->MakeKeyAndVisible();
    // Layout is forced now rather than left to the next pass, so the view has its new bounds when
    // this returns and the rotation is reported as done.
    m_Window->SetNeedsLayout();
    m_Window->LayoutIfNeeded();
}

void CorvaAppController::OrientInterface(int32_t orientation)
{
    // The same orientation is still a change while the autorotating controller is the root. With 3
    // current and 3 requested, for example, the root moves from slot 0 to the locked controller in
    // slot 3.
    if (orientation == m_CurOrientation && m_RootController != m_ViewControllerForOrientation[0])
        return;
    // Frames under way are finished before the view is taken out of its window. Before the
    // engine's start there are none to wait for.
    if (GetCorvaShellState().engineStarted)
        CorvaFinishRendering();
    const int32_t old = int32_t(m_CurOrientation);
    CorvaKeyboardStartReorientation();
    InterfaceWillChangeOrientationTo(orientation);
    TransitionToViewController(CreateRootViewControllerForOrientation(orientation));
    InterfaceDidChangeOrientationFrom(old);
    if (uikit::Application* application = uikit::Application::Shared())
        application->SetStatusBarOrientation(orientation);
    CorvaKeyboardFinishReorientation();
}

void CorvaAppController::CheckOrientationRequest()
{
    if (!CorvaIsOrientationRequestPending())
        return;
    if (CorvaIsAutorotating())
    {
        // With the autorotating controller already the root, the request needs no switch and is
        // just cleared below.
        if (m_RootController == nullptr || m_RootController != m_ViewControllerForOrientation[0])
        {
            TransitionToViewController(CreateRootViewController());
            uikit::ViewController::AttemptRotationToDeviceOrientation();
        }
    }
    else
        OrientCorva(ClampOrientation(CorvaGetRequestedOrientation()));
    CorvaClearOrientationRequest();
}

uikit::ViewController* CorvaAppController::TopMostController() const
{
    // Follows the chain of presented controllers to its end, which is the one on top; null without
    // a window or a root controller.
    uikit::ViewController* top = m_Window ? m_Window->RootViewController() : nullptr;
    while (top != nullptr && top->PresentedViewController() != nullptr)
        top = top->PresentedViewController();
    return top;
}

// ---- C functions ----

uikit::ViewController* CorvaGetRootViewController()
{
    CorvaAppController* controller = CorvaAppController::Current();
    return controller != nullptr ? controller->GetRootViewController() : nullptr;
}

uikit::View* CorvaGetMainView()
{
    CorvaAppController* controller = CorvaAppController::Current();
    return controller != nullptr ? controller->GetCorvaView() : nullptr;
}

// Gives 0, which is no orientation, while there is no application controller or no view of the
// class CorvaView.
int32_t CorvaGetContentOrientation()
{
    CorvaAppController* controller = CorvaAppController::Current();
    CorvaView* view = controller != nullptr ? controller->GetCorvaViewAsCorvaView() : nullptr;
    return view != nullptr ? view->ContentOrientation() : 0;
}
