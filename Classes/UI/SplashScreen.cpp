/*
 * Shows the launch image while the game starts and removes it afterwards. ShowSplashScreen creates
 * the one controller, whose Create derives the launch settings from Info.plist, the device and the
 * screen, then builds the view and installs it in the window. The view picks its image file from
 * those settings, so they must be computed before UpdateOrientation runs. On a turn, a rotating
 * launch screen picks its image again, while a fixed one is turned back to its own orientation.
 * HideSplashScreen takes the view down and drops the controller.
 */
#include "Classes/UI/SplashScreen.h"

#include "Classes/Corva/DisplayManager.h"
#include "Classes/CorvaAppController.h"
#include "Classes/UI/OrientationSupport.h"
#include "Platform/UIKit/Bundle.h"
#include "Platform/UIKit/Device.h"
#include "Platform/UIKit/Screen.h"
#include "Platform/UIKit/Value.h"
#include "Platform/UIKit/Window.h"
#include "Runtime/Platform/iOS/CorvaPlatformGlue.h"

#include <cstdio>

namespace
{
// Not an owner: the view's constructor sets it and its destructor clears it.
SplashScreen* s_Splash = nullptr;
std::shared_ptr<SplashScreenController> s_Controller;
// Replaced by each Create and left in place when the splash screen is hidden, so Settings() stays
// readable afterwards.
LaunchScreenSettings s_Settings;

bool Contains(const uikit::Value* list, const char* text)
{
    // A missing key or a value that is not an array counts as an empty list.
    if (list == nullptr || !list->IsArray())
        return false;
    for (const uikit::Value& element : list->Elements())
        if (element.IsString() && element.Text() == text)
            return true;
    return false;
}

bool HasSide(uikit::Size screen, double side)
{
    // Either side may match, so the answer is the same whichever way round the screen reports its
    // size.
    return screen.height == side || screen.width == side;
}

const char* OrientationPart(const LaunchImageQuery& q)
{
    if (!q.settings.rotating)
        return "";
    const bool portraitShape = q.orientation == 1 || q.orientation == 2;
    const bool landscapeShape = q.orientation == 3 || q.orientation == 4;
    if (portraitShape && q.settings.AnyPortrait())
        return "-Portrait";
    if (landscapeShape && q.settings.AnyLandscape())
        return "-Landscape";
    // The current orientation has no supported image of its own shape, so the supported shape is
    // used: orientation 1 in a landscape-only application gives "-Landscape".
    return q.settings.AnyPortrait() ? "-Portrait" : "-Landscape";
}
} // namespace

uint32_t LaunchScreenSettings::SupportedMask() const
{
    // The bits are those of OrientationMask: 2, 4, 8 and 16 for orientations 1 to 4.
    return (portrait ? 2u : 0u) | (portraitUpsideDown ? 4u : 0u) | (landscapeRight ? 8u : 0u) |
           (landscapeLeft ? 16u : 0u);
}

LaunchScreenSettings ComputeLaunchScreenSettings(const uikit::Value& info, int32_t idiom, uikit::Size screen,
                                                 bool osAtLeast8)
{
    LaunchScreenSettings s;
    const uikit::Value* supported = info.IsDictionary() ? info.Find("UISupportedInterfaceOrientations") : nullptr;
    s.portrait = Contains(supported, "UIInterfaceOrientationPortrait");
    s.portraitUpsideDown = Contains(supported, "UIInterfaceOrientationPortraitUpsideDown");
    s.landscapeRight = Contains(supported, "UIInterfaceOrientationLandscapeRight");
    s.landscapeLeft = Contains(supported, "UIInterfaceOrientationLandscapeLeft");
    // Everything but a phone rotates its launch screen, and so does a phone with a 736-point side.
    // The other phones go through the narrowing below.
    s.rotating = idiom != uikit::kIdiomPhone || HasSide(screen, 736.0);
    const uikit::Value* storyboard = info.IsDictionary() ? info.Find("UILaunchStoryboardName") : nullptr;
    const char* expected = idiom == uikit::kIdiomPad ? "LaunchScreen-iPad" : "LaunchScreen-iPhone";
    // The storyboard counts only under the exact name expected for the idiom; with any other name
    // the image files' rules apply.
    s.useStoryboard = osAtLeast8 && storyboard != nullptr && storyboard->IsString() && storyboard->Text() == expected;
    // Landscape (3) is chosen only for a storyboard with no portrait orientation supported; image
    // files are held in portrait.
    s.fixedOrientation = !s.useStoryboard || s.AnyPortrait() ? 1 : 3;
    if (!s.rotating)
    {
        // Any portrait support wins over landscape. Clearing landscapeLeft here also makes the
        // storyboard step below a no-op.
        if (s.AnyPortrait())
            s.landscapeRight = s.landscapeLeft = false;
        // A landscape-only storyboard is reduced to one side. With both supported, right is kept
        // and fixedOrientation stays 3; with left alone it becomes 4, so the mask and the fixed
        // orientation agree.
        if (s.landscapeLeft && s.useStoryboard)
        {
            if (s.landscapeRight)
                s.landscapeLeft = false;
            else
                s.fixedOrientation = 4;
        }
    }
    return s;
}

// Joins the parts in a set order. A 320 x 568 phone at scale 2 on system 7 gives
// "LaunchImage-700-568h@2x"; a 736-point phone at scale 3 in supported portrait gives
// "LaunchImage-800-Portrait-736h@3x". Pads put the scale before "~ipad" and have no height part. A
// phone of another height gets no height part either.
std::string LaunchImageFileName(const LaunchImageQuery& q)
{
    const char* version = q.osAtLeast7 ? "-700" : "";
    const char* orientation = OrientationPart(q);
    char name[128];
    if (q.idiom == uikit::kIdiomPad)
    {
        std::snprintf(name, sizeof(name), "LaunchImage%s%s%s~ipad", version, orientation, q.scale > 1.0 ? "@2x" : "");
        return name;
    }
    const char* scale = q.scale > 2.0 ? "@3x" : q.scale > 1.0 ? "@2x" : "";
    const char* height = "";
    if (HasSide(q.screen, 568.0))
        height = "-568h";
    else if (HasSide(q.screen, 667.0))
    {
        height = "-667h";
        // Replaces the version part chosen above, whatever osAtLeast7 says.
        version = "-800";
        // A zoomed display: the 667-point screen at the larger scale.
        if (q.scale > 2.0)
            scale = "@2x";
    }
    else if (HasSide(q.screen, 736.0))
    {
        height = "-736h";
        version = "-800";
    }
    std::snprintf(name, sizeof(name), "LaunchImage%s%s%s%s", version, orientation, height, scale);
    return name;
}

// ---- the view ----

SplashScreen::SplashScreen(const uikit::Rect& frame) : uikit::View(frame)
{
    s_Splash = this;
}

SplashScreen::~SplashScreen()
{
    // A newer view may have been constructed before this one is destroyed; the pointer is then the
    // newer view's and must stay.
    if (s_Splash == this)
        s_Splash = nullptr;
}

SplashScreen* SplashScreen::Instance()
{
    return s_Splash;
}

// Tells the engine the splash size in pixels and works out the image file for the orientation.
// Create calls it once, and each turn of a rotating launch screen calls it again. Without a main
// screen the view's own size and a scale of 1 are used for the image.
void SplashScreen::UpdateOrientation(int32_t orientation)
{
    const std::shared_ptr<uikit::Screen> screen = uikit::Screen::Main();
    const double scale = ScreenScaleFactor(screen.get());
    const uikit::Size size = Bounds().size;
    CorvaSetScreenSizeAndOrientation(int32_t(size.width * scale), int32_t(size.height * scale), orientation);

    // No storyboards, nibs or image catalogs here: the bundle's file by name.
    LaunchImageQuery query;
    query.idiom = uikit::Device::Current().Idiom();
    query.screen = screen ? screen->Bounds().size : size;
    query.scale = screen ? screen->Scale() : 1.0;
    query.osAtLeast7 = GetCorvaShellState().osAtLeast7_0;
    query.orientation = orientation;
    query.settings = SplashScreenController::Settings();
    m_ImageName = LaunchImageFileName(query);
    m_ImagePath = uikit::Bundle::Main().PathForResource(m_ImageName.c_str(), "png");
    // Made on the first call only; later calls reuse it, and after FreeSubviews the next one makes
    // a new one.
    if (!m_ImageView)
    {
        m_ImageView = std::make_shared<uikit::View>(Bounds());
        AddSubview(m_ImageView);
    }
}

void SplashScreen::LayoutSubviews()
{
    // The image view has no autoresizing set here, so its frame is brought in line with the bounds
    // on every layout.
    if (m_ImageView)
        m_ImageView->SetFrame(Bounds());
    uikit::View::LayoutSubviews();
}

void SplashScreen::FreeSubviews()
{
    if (m_ImageView)
        m_ImageView->RemoveFromSuperview();
    m_ImageView.reset();
}

// ---- the controller ----

SplashScreenController::~SplashScreenController() = default;

SplashScreenController* SplashScreenController::Instance()
{
    return s_Controller.get();
}

const LaunchScreenSettings& SplashScreenController::Settings()
{
    return s_Settings;
}

// Needs a controller already held by a shared_ptr, because shared_from_this is used below; the
// work therefore cannot move into the constructor. A null window is allowed: the view is built but
// not attached.
void SplashScreenController::Create(const std::shared_ptr<uikit::Window>& window)
{
    const std::shared_ptr<uikit::Screen> screen = uikit::Screen::Main();
    const uikit::Rect bounds = screen ? screen->Bounds() : (window ? window->Bounds() : uikit::Rect());
    s_Settings = ComputeLaunchScreenSettings(uikit::Bundle::Main().InfoDictionary(), uikit::Device::Current().Idiom(),
                                             bounds.size, GetCorvaShellState().osAtLeast8_0);
    m_View = std::make_shared<SplashScreen>(bounds);
    m_View->SetContentScaleFactor(screen ? screen->Scale() : 1.0);
    if (s_Settings.rotating)
    {
        m_View->SetAutoresizingMask(uikit::kAutoresizingFlexibleWidth | uikit::kAutoresizingFlexibleHeight);
        m_View->SetAutoresizesSubviews(true);
    }
    SetView(m_View);
    if (window)
    {
        window->AddSubview(m_View);
        window->SetRootViewController(std::static_pointer_cast<uikit::ViewController>(shared_from_this()));
        window->BringSubviewToFront(m_View.get());
    }
    const int32_t orientation = ClampOrientation(GetInterfaceOrientation());
    m_View->UpdateOrientation(orientation);
    // A rotating screen is turned to the orientation the interface has. A fixed one is turned
    // against it: orientation 1 in an interface at 3 takes a -90 degree turn with the bounds
    // swapped.
    CorvaApplyOrientationTransform(this, m_View.get(), s_Settings.rotating ? orientation : s_Settings.fixedOrientation);
}

uint32_t SplashScreenController::SupportedInterfaceOrientations() const
{
    return s_Settings.SupportedMask();
}

void SplashScreenController::ViewWillTransitionToSize(uikit::Size size, uikit::TransitionCoordinator& coordinator)
{
    const int32_t target =
        OrientationAfterTransform(ClampOrientation(GetInterfaceOrientation()), coordinator.TargetTransform());
    if (s_Settings.rotating)
    {
        if (m_View)
            m_View->UpdateOrientation(target);
    }
    else
    {
        // The splash screen may be hidden during the turn, so the block holds the controller
        // weakly and does nothing once it is gone.
        std::weak_ptr<uikit::ViewController> self = weak_from_this();
        // Waits for the completion because CorvaApplyOrientationTransform reads the controller's
        // interface orientation and must compensate for the one the turn ends at.
        coordinator.AnimateAlongsideTransition(
            nullptr,
            [self]
            {
                const auto me = self.lock();
                auto* controller = static_cast<SplashScreenController*>(me.get());
                if (controller != nullptr && controller->m_View)
                    CorvaApplyOrientationTransform(controller, controller->m_View.get(), s_Settings.fixedOrientation);
            });
    }
    // The platform's own handling; the game's controllers' orientation
    // bookkeeping is not the launch screen's.
    uikit::ViewController::ViewWillTransitionToSize(size, coordinator);
}

void ShowSplashScreen(const std::shared_ptr<uikit::Window>& window)
{
    // Takes down an earlier splash screen first, so two are never held at once.
    HideSplashScreen();
    // Stored before Create runs, so Instance() already returns the controller while it is being
    // set up.
    s_Controller = std::make_shared<SplashScreenController>();
    s_Controller->Create(window);
}

void HideSplashScreen()
{
    if (!s_Controller)
        return;
    // Moved into a local: Instance() returns null from here on, while the controller stays alive
    // until the view has been detached.
    const std::shared_ptr<SplashScreenController> controller = std::move(s_Controller);
    // The loaded check comes first so that hiding does not make the controller load a view just to
    // remove it.
    if (uikit::View* view = controller->IsViewLoaded() ? controller->GetView() : nullptr)
    {
        view->RemoveFromSuperview();
        if (auto* splash = dynamic_cast<SplashScreen*>(view))
            splash->FreeSubviews();
    }
}
