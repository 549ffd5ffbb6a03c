/*
 * Ties the root of a view tree to an SDL window and keeps size, orientation and root controller in
 * step. Windows enter a shared list on construction and leave it on destruction, and host window
 * ids are mapped back through that list. Visibility changes pass through SetHidden, which wraps
 * the host's show or hide in the controller's appearance calls. Host resizes enter at HostResized
 * and go on to UpdateInterfaceOrientation, which picks an orientation, tells the root controller
 * of the transition and then applies the frame.
 */
#include "Platform/UIKit/Window.h"

#include "Platform/UIKit/Application.h"
#include "Platform/UIKit/Device.h"
#include "Platform/UIKit/HostInternal.h"
#include "Platform/UIKit/Screen.h"
#include "Platform/UIKit/TextInput.h"
#include "Platform/UIKit/ViewController.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace uikit
{
namespace
{
// Raw pointers, not owned; the constructor adds and the destructor removes.
std::vector<Window*> s_Windows;
Window* s_KeyWindow = nullptr;

// A square counts as tall, so going from 300x300 to 400x300 is a flip of shape, while going to
// 300x400 is not.
bool IsTallOrSquare(Size size)
{
    return size.height >= size.width;
}

int Rounded(double v)
{
    // Clamped before rounding: an empty frame still gives 1, and 319.6 gives 320.
    return static_cast<int>(std::lround(std::max(1.0, v)));
}
} // namespace

namespace host
{
SDL_Window* HostWindowOf(const Window* window)
{
    return window != nullptr ? static_cast<SDL_Window*>(window->HostHandle()) : nullptr;
}
} // namespace host

Window::Window(const Rect& frame) : View(frame), m_Screen(Screen::Main())
{
    m_Orientation = IsTallOrSquare(frame.size) ? kOrientationPortrait : kOrientationLandscapeRight;
    SetHidden(true);
    s_Windows.push_back(this);
    // With no host the window is already listed and hidden, and goes on with a null m_Host; a
    // failed SDL_CreateWindow below ends the same way.
    if (host::CurrentMode() == host::Mode::kNone)
        return;
    const Rect screen = m_Screen ? m_Screen->Bounds() : Rect();
    SDL_Window* window = SDL_CreateWindow("Corva", int(screen.origin.x + frame.origin.x),
                                          int(screen.origin.y + frame.origin.y), Rounded(frame.size.width),
                                          Rounded(frame.size.height), host::WindowFlags() | SDL_WINDOW_HIDDEN);
    if (window == nullptr)
    {
        LogReportFormat(kLogModeError, 0, "SDL_CreateWindow failed: %s", SDL_GetError());
        return;
    }
    m_Host = window;
    // High-DPI: the screen's scale is what the window's drawable shows.
    int w = 0, h = 0, pw = 0, ph = 0;
    SDL_GetWindowSize(window, &w, &h);
    SDL_GL_GetDrawableSize(window, &pw, &ph);
    // A drawable 1600 pixels wide in a window 800 points wide gives a scale of 2. The width checks
    // keep out a zero or infinite scale.
    if (host::CurrentMode() == host::Mode::kWindowed && w > 0 && pw > 0 && m_Screen)
        m_Screen->SetScale(double(pw) / double(w));
    if (m_Screen)
        SetContentScaleFactor(m_Screen->Scale());
}

Window::~Window()
{
    host::ForgetTouchesOf(this);
    // The controller is shared and may outlive the window, so its back pointer must not be left
    // behind.
    if (m_Root)
        m_Root->m_RootOf = nullptr;
    s_Windows.erase(std::remove(s_Windows.begin(), s_Windows.end(), this), s_Windows.end());
    if (s_KeyWindow == this)
        s_KeyWindow = nullptr;
    if (m_Host != nullptr)
        SDL_DestroyWindow(static_cast<SDL_Window*>(m_Host));
}

const std::vector<Window*>& Window::AllWindows()
{
    // This is the live list; creating or destroying a window while iterating over it invalidates
    // the iteration.
    return s_Windows;
}

Window* Window::KeyWindow()
{
    return s_KeyWindow;
}

bool Window::IsKeyWindow() const
{
    return s_KeyWindow == this;
}

void Window::MakeKeyAndVisible()
{
    // Set first, so the appearance callbacks run by SetHidden already see this window as key.
    s_KeyWindow = this;
    SetHidden(false);
    if (m_Host != nullptr)
        SDL_RaiseWindow(static_cast<SDL_Window*>(m_Host));
}

void Window::SetHidden(bool hidden)
{
    View::SetHidden(hidden);
    // Without a screen the window is not visible even when its hidden flag is off, so the
    // appearance calls follow m_Visible rather than the flag.
    const bool visible = !hidden && m_Screen != nullptr;
    if (visible == m_Visible)
        return;
    m_Visible = visible;
    // This copy keeps one controller alive for both calls, even if a callback replaces the root.
    const std::shared_ptr<ViewController> root = m_Root;
    if (visible)
    {
        InstallRootView();
        if (root)
            root->ViewWillAppear(false);
        if (m_Host != nullptr)
            SDL_ShowWindow(static_cast<SDL_Window*>(m_Host));
        if (root)
            root->ViewDidAppear(false);
    }
    else
    {
        if (root)
            root->ViewWillDisappear(false);
        if (m_Host != nullptr)
            SDL_HideWindow(static_cast<SDL_Window*>(m_Host));
        if (root)
            root->ViewDidDisappear(false);
    }
}

void Window::SetScreen(std::shared_ptr<Screen> screen)
{
    m_Screen = std::move(screen);
    if (m_Screen && m_Host != nullptr)
    {
        const int index = DisplayIndexOf(m_Screen.get());
        if (index >= 0)
            SDL_SetWindowPosition(static_cast<SDL_Window*>(m_Host), SDL_WINDOWPOS_CENTERED_DISPLAY(index),
                                  SDL_WINDOWPOS_CENTERED_DISPLAY(index));
    }
    // The flag stays as it was, but visibility is worked out again: a null screen hides a shown
    // window, and a screen given back shows it.
    SetHidden(IsHidden());
}

void Window::SetRootViewController(std::shared_ptr<ViewController> controller)
{
    if (controller == m_Root)
        return;
    // Keeps the old controller alive past the assignment to m_Root, since its ViewDidDisappear
    // comes last.
    const std::shared_ptr<ViewController> old = m_Root;
    if (old && m_Visible)
        old->ViewWillDisappear(false);
    if (old)
    {
        if (old->m_View && old->m_View->Superview() == this)
            old->m_View->RemoveFromSuperview();
        old->m_RootOf = nullptr;
    }
    m_Root = std::move(controller);
    if (m_Root)
    {
        // A controller is the root of one window at a time; the other window must let go first,
        // because doing so clears m_RootOf.
        if (m_Root->m_RootOf != nullptr && m_Root->m_RootOf != this)
            m_Root->m_RootOf->SetRootViewController(nullptr);
        m_Root->m_RootOf = this;
        // Orientation and sides are settled before the view is installed, so the view is given the
        // final bounds.
        m_Orientation = PreferredOrientation(Bounds().size);
        MatchSidesToOrientation();
        if (m_Visible)
            m_Root->ViewWillAppear(false);
        InstallRootView();
        if (m_Visible)
            m_Root->ViewDidAppear(false);
    }
    if (old && m_Visible)
        old->ViewDidDisappear(false);
}

void Window::InstallRootView()
{
    if (!m_Root)
        return;
    const std::shared_ptr<View> view = m_Root->ViewShared();
    // A view already in place keeps its frame, so this can run on every layout pass and acts only
    // when the controller's view is not in the window.
    if (view->Superview() == this)
        return;
    view->SetFrame(Bounds());
    view->SetAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
    AddSubview(view);
}

void Window::LayoutSubviews()
{
    InstallRootView();
}

Size Window::DrawablePixelSize() const
{
    if (m_Host != nullptr && host::CurrentMode() == host::Mode::kWindowed)
    {
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(m_Host), &w, &h);
        return Size{double(w), double(h)};
    }
    const double scale = ContentScaleFactor();
    return Size{std::round(Bounds().size.width * scale), std::round(Bounds().size.height * scale)};
}

uint32_t Window::HostWindowID() const
{
    return m_Host != nullptr ? SDL_GetWindowID(static_cast<SDL_Window*>(m_Host)) : 0;
}

Window* Window::FromHostWindowID(uint32_t id)
{
    // Windows without a host report 0, so an id of 0 would otherwise match one of them.
    if (id == 0)
        return nullptr;
    for (Window* window : s_Windows)
        if (window->HostWindowID() == id)
            return window;
    return nullptr;
}

uint32_t Window::SupportedMask() const
{
    if (!m_Root)
        return kOrientationMaskAll;
    uint32_t mask = m_Root->SupportedInterfaceOrientations() & kOrientationMaskAll;
    Application* app = Application::Shared();
    if (app != nullptr && app->GetDelegate() != nullptr)
    {
        // The application delegate can narrow the controller's mask but not widen it. If the
        // controller takes portrait alone and the application landscape alone, the overlap is 0
        // and the controller's mask stands.
        const uint32_t allowed =
            app->GetDelegate()->SupportedInterfaceOrientationsForWindow(*app, const_cast<Window*>(this)) & mask;
        if (allowed != 0)
            mask = allowed;
    }
    return mask;
}

// Tries the two orientations of the size's own shape, then, with fallBack, the lowest-numbered
// supported one. A landscape-only mask and a size of 300x400 give kOrientationNone without
// fallBack and kOrientationLandscapeRight with it.
int Window::ChooseOrientation(Size size, bool fallBack) const
{
    const uint32_t mask = SupportedMask();
    const int tall[2] = {kOrientationPortrait, kOrientationPortraitUpsideDown};
    const int wide[2] = {kOrientationLandscapeRight, kOrientationLandscapeLeft};
    const int* shape = IsTallOrSquare(size) ? tall : wide;
    for (int i = 0; i < 2; ++i)
        if (mask & (1u << shape[i]))
            return shape[i];
    if (!fallBack)
        return kOrientationNone;
    for (int o = kOrientationPortrait; o <= kOrientationLandscapeLeft; ++o)
        if (mask & (1u << o))
            return o;
    return shape[0];
}

int Window::PreferredOrientation(Size size) const
{
    // The device's numbers are the interface's of the same turn.
    const int device = Device::Current().Orientation();
    const bool turns = !m_Root || m_Root->ShouldAutorotate();
    if (turns && device >= kOrientationPortrait && device <= kOrientationLandscapeLeft)
    {
        const uint32_t mask = SupportedMask();
        if ((mask & (1u << device)) != 0)
            return device;
        // A turn the controller does not take leaves the interface as it is.
        if (m_Orientation != kOrientationNone && (mask & (1u << m_Orientation)) != 0)
            return m_Orientation;
    }
    return ChooseOrientation(size, true);
}

void Window::UpdateInterfaceOrientation(Size size, bool resizing)
{
    int target = m_Orientation;
    if (!resizing)
        target = PreferredOrientation(size);
    else
    {
        const Size old = Bounds().size;
        const bool flip = old.width > 0 && old.height > 0 && IsTallOrSquare(old) != IsTallOrSquare(size);
        if (flip && (!m_Root || m_Root->ShouldAutorotate()))
        {
            // With a root controller nothing is forced: if it supports neither orientation of the
            // new shape, the interface keeps its turn and still takes the size.
            const int chosen = ChooseOrientation(size, !m_Root);
            if (chosen != kOrientationNone)
                target = chosen;
        }
    }
    const std::shared_ptr<ViewController> root = m_Root;
    std::optional<TransitionCoordinator> coordinator;
    if (target != m_Orientation && root)
    {
        coordinator.emplace(RotationBetweenOrientations(m_Orientation, target));
        // Told before m_Orientation and the frame change, so the controller can still read the old
        // ones.
        root->ViewWillTransitionToSize(resizing ? size : SidesFor(target, size), *coordinator);
    }
    m_Orientation = target;
    if (resizing)
        SetFrame(Rect{Frame().origin, size});
    else
        MatchSidesToOrientation();
    if (coordinator)
    {
        LayoutIfNeeded();
        coordinator->Finish();
    }
}

// For a portrait orientation 1024x768 becomes 768x1024; empty and square sizes come back as they
// are.
Size Window::SidesFor(int orientation, Size size)
{
    if (size.width <= 0 || size.height <= 0 || size.width == size.height)
        return size;
    const bool portrait = orientation == kOrientationPortrait || orientation == kOrientationPortraitUpsideDown;
    if (portrait == IsTallOrSquare(size))
        return size;
    return Size{size.height, size.width};
}

void Window::MatchSidesToOrientation()
{
    const Size size = Bounds().size;
    const Size turned = SidesFor(m_Orientation, size);
    if (turned == size)
        return;
    if (m_Host != nullptr)
        SDL_SetWindowSize(static_cast<SDL_Window*>(m_Host), int(turned.width), int(turned.height));
    // The frame takes the size at once, so a host resize that repeats it is dropped by
    // HostResized.
    SetFrame(Rect{Frame().origin, turned});
}

void Window::HostResized(Size size)
{
    if (size.width <= 0 || size.height <= 0 || size == Bounds().size)
        return;
    UpdateInterfaceOrientation(size, true);
    TextInput::WindowResized(this);
}
} // namespace uikit
