/*
 * Turns SDL events into application state changes and delegate calls, and owns the launch and
 * shutdown order. Launch starts the host, hooks the input source and layout pass into the main run
 * loop and queues the first activation. While Run turns that loop, Dispatch routes events to the
 * single Application, to windows, or to the touch and key handlers. State changes call the
 * delegate first and post the matching notification after it. Shutdown takes everything down again
 * and must follow Run.
 */
#include "Platform/UIKit/Application.h"

#include "Platform/Media/AudioSession.h"
#include "Platform/UIKit/Device.h"
#include "Platform/UIKit/HostInternal.h"
#include "Platform/UIKit/NotificationCenter.h"
#include "Platform/UIKit/RunLoop.h"
#include "Platform/UIKit/Screen.h"
#include "Platform/UIKit/Window.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>
#include <cmath>

namespace uikit
{
namespace
{
// Set by Launch before the delegate exists and cleared by Shutdown. Dispatch checks it for null
// before each use.
Application* s_Application = nullptr;

// The display whose turns are the device's: the key window's, else the main
// screen's.
int KeyDisplayIndex()
{
    const Window* key = Window::KeyWindow();
    // The shared pointer keeps the screen alive until its index has been looked up.
    const std::shared_ptr<Screen> screen = key != nullptr ? key->GetScreen() : Screen::Main();
    return DisplayIndexOf(screen.get());
}

// SDL's landscape is the top turned left (the home side right).
int DeviceOrientationOfHost(int32_t sdlOrientation)
{
    switch (sdlOrientation)
    {
    case SDL_ORIENTATION_PORTRAIT:
        return kDeviceOrientationPortrait;
    case SDL_ORIENTATION_PORTRAIT_FLIPPED:
        return kDeviceOrientationPortraitUpsideDown;
    case SDL_ORIENTATION_LANDSCAPE:
        return kDeviceOrientationLandscapeLeft;
    case SDL_ORIENTATION_LANDSCAPE_FLIPPED:
        return kDeviceOrientationLandscapeRight;
    default:
        return kDeviceOrientationUnknown;
    }
}

// Handles one SDL event on the run loop's thread. The time is read once, so whatever the event
// causes in the touch code carries the same stamp.
void Dispatch(const SDL_Event& e)
{
    Application* app = s_Application;
    const double now = RunLoop::Main().GetClock().Now();
    switch (e.type)
    {
    case SDL_QUIT:
        if (app != nullptr)
            app->QuitRequested();
        return;
    case SDL_WINDOWEVENT:
    {
        // An event can still be queued for a window that is gone or was never ours; it finds no
        // Window and is dropped.
        Window* window = Window::FromHostWindowID(e.window.windowID);
        if (window == nullptr)
            return;
        switch (e.window.event)
        {
        case SDL_WINDOWEVENT_CLOSE:
            if (app != nullptr)
                app->QuitRequested();
            return;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            if (app != nullptr)
                app->FocusChanged(true);
            return;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            // Touches are cancelled before the application hears of the loss, so views have let go
            // of them by the time the delegate resigns active.
            host::CancelTouchesOf(window, now);
            if (app != nullptr)
                app->FocusChanged(false);
            return;
        case SDL_WINDOWEVENT_MINIMIZED:
            if (app != nullptr)
                app->Minimized();
            return;
        case SDL_WINDOWEVENT_RESTORED:
            if (app != nullptr)
                app->Restored();
            return;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            window->HostResized(Size{double(e.window.data1), double(e.window.data2)});
            return;
        default:
            return;
        }
    }
    case SDL_DISPLAYEVENT:
        // Connecting or removing a display rebuilds the screen list. A turn counts only on the key
        // window's display, so rotating a second monitor does not turn the device.
        if (e.display.event == SDL_DISPLAYEVENT_CONNECTED || e.display.event == SDL_DISPLAYEVENT_DISCONNECTED)
            Screen::Refresh();
        else if (e.display.event == SDL_DISPLAYEVENT_ORIENTATION && int(e.display.display) == KeyDisplayIndex())
        {
            const int orientation = DeviceOrientationOfHost(e.display.data1);
            // An unknown reading keeps the last known orientation.
            if (orientation != kDeviceOrientationUnknown)
                Device::Current().SetOrientation(orientation);
        }
        return;
    case SDL_APP_LOWMEMORY:
        if (app != nullptr)
            app->LowMemory();
        return;
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEMOTION:
        // Only touch and mouse input is held back while interaction is ignored; keys, text and the
        // wheel still go through.
        if (app == nullptr || !app->IsIgnoringInteractionEvents())
            host::HandleTouchEvent(e, now);
        return;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
        host::HandleKeyEvent(e);
        return;
    case SDL_MOUSEWHEEL:
        host::HandleWheelEvent(e);
        return;
    case SDL_AUDIODEVICEREMOVED:
        // An output went (headphones pulled out). Additions are left out:
        // SDL lists every present device as added when its audio starts,
        // which is no change of route.
        if (e.adevice.iscapture == 0)
            media::AudioSession::Shared().NoteRouteChange();
        return;
    default:
        return;
    }
}

// SDL's event queue as the main run loop's input.
class SDLInput : public InputSource
{
public:
    void DispatchPending() override
    {
        SDL_Event e;
        while (SDL_PollEvent(&e) != 0)
            Dispatch(e);
    }
    void Wait(double seconds) override
    {
        // Passing null leaves the event in SDL's queue, so the next DispatchPending handles it. A
        // negative time waits without limit. Other times are rounded up: 0.0004 s becomes 1 ms,
        // where truncation would give 0 and make the loop spin.
        if (seconds < 0.0)
            SDL_WaitEvent(nullptr);
        else
            SDL_WaitEventTimeout(nullptr, int(std::ceil(seconds * 1000.0)));
    }
    // Ends a Wait by queueing an event of the host's own type. SDL_RegisterEvents reports failure
    // as uint32_t(-1), so that value, like 0, is not pushed.
    void Wake() override
    {
        SDL_Event e;
        SDL_zero(e);
        e.type = host::WakeEventType();
        if (e.type != 0 && e.type != uint32_t(-1))
            SDL_PushEvent(&e);
    }
};

SDLInput s_Input;

// Runs as the loop's layout pass. Laying out one window may destroy another, so it walks a copy of
// the list and looks each pointer up in the current list before using it. The lookup compares
// addresses only and never touches a destroyed window.
void LayoutWindows()
{
    const std::vector<Window*> windows = Window::AllWindows();
    for (Window* window : windows)
    {
        const std::vector<Window*>& now = Window::AllWindows();
        if (std::find(now.begin(), now.end(), window) != now.end())
            window->LayoutIfNeeded();
    }
}
} // namespace

// The default answer to a quit request; a delegate that overrides it can save first or decline by
// not calling Terminate.
void ApplicationDelegate::QuitRequested(Application& application)
{
    application.Terminate(0);
}

Application* Application::Shared()
{
    return s_Application;
}

// A second call returns the running application and ignores its arguments. The order matters: the
// host must stand before the delegate makes windows, and s_Application is set before the first
// delegate call so that Shared() already works inside it.
Application* Application::Launch(const LaunchOptions& options, const DelegateFactory& makeDelegate)
{
    if (s_Application != nullptr)
        return s_Application;
    if (!host::Start(options.headless, options.requireGraphics))
        return nullptr;
    RunLoop& loop = RunLoop::Main();
    loop.SetInputSource(&s_Input);
    loop.SetLayoutPass(&LayoutWindows);

    s_Application = new Application();
    Application& app = *s_Application;
    app.m_Delegate = makeDelegate ? makeDelegate() : nullptr;
    // A missing factory, or one that returns null, gets the do-nothing base delegate, so the other
    // methods use m_Delegate without a null check until Shutdown.
    if (!app.m_Delegate)
        app.m_Delegate = std::make_unique<ApplicationDelegate>();
    app.m_Delegate->WillFinishLaunching(app);
    app.m_Delegate->DidFinishLaunching(app);
    app.m_Launched = true;
    NotificationCenter::Default().Post(kApplicationDidFinishLaunchingNotification, &app);
    // The first activation comes on the next turn, whatever the focus did.
    loop.Perform(
        []
        {
            Application* current = s_Application;
            if (current == nullptr || current->m_Terminated)
                return;
            current->m_Activated = true;
            current->BecomeActive();
            // If the focus was lost before this turn, the delegate gets did-become-active and at
            // once will-resign-active, and the state ends as inactive.
            if (!current->m_Focused)
                current->ResignActive();
        });
    return s_Application;
}

int Application::Run()
{
    // A delegate may terminate during launch, before the loop runs. The loop is then never entered
    // and the stored status is returned.
    if (!m_Terminated)
        RunLoop::Main().Run();
    return m_Status;
}

void Application::Shutdown()
{
    Application* app = s_Application;
    if (app == nullptr)
        return;
    // The delegate's windows and contexts go while the host still stands.
    app->m_Delegate.reset();
    RunLoop& loop = RunLoop::Main();
    // Reset comes before the application is deleted, and the input source is detached before the
    // host stops, so the loop no longer polls SDL by then.
    loop.Reset();
    loop.SetInputSource(nullptr);
    // Cleared before the delete, so Shared() does not hand out an object that is being destroyed.
    s_Application = nullptr;
    delete app;
    Screen::Clear();
    host::Stop();
}

bool Application::IsHeadless() const
{
    return host::CurrentMode() != host::Mode::kWindowed;
}

void Application::Terminate(int status)
{
    // The flag is set before the delegate is called: a Terminate from inside WillTerminate returns
    // here, and the first status stands. The flag also stops later focus, minimise, restore,
    // memory and quit events from reaching the delegate.
    if (m_Terminated)
        return;
    m_Terminated = true;
    m_Status = status;
    m_Delegate->WillTerminate(*this);
    NotificationCenter::Default().Post(kApplicationWillTerminateNotification, this);
    RunLoop::Main().Stop();
}

void Application::EndIgnoringInteractionEvents()
{
    // Begin and End nest: two Begins need two Ends. A surplus End leaves the count at 0, so it
    // cannot cancel a later Begin.
    if (m_IgnoringInteraction > 0)
        --m_IgnoringInteraction;
}

void Application::BecomeActive()
{
    // Repeated focus events stop here, so the delegate hears of each change once. The state is set
    // first, so the delegate already reads the new one.
    if (m_State == kApplicationStateActive)
        return;
    m_State = kApplicationStateActive;
    m_Delegate->DidBecomeActive(*this);
    NotificationCenter::Default().Post(kApplicationDidBecomeActiveNotification, this);
}

void Application::ResignActive()
{
    if (m_State != kApplicationStateActive)
        return;
    m_State = kApplicationStateInactive;
    m_Delegate->WillResignActive(*this);
    NotificationCenter::Default().Post(kApplicationWillResignActiveNotification, this);
}

void Application::FocusChanged(bool focused)
{
    // Stored even when the method returns early, because the first activation and Restored read it
    // later.
    m_Focused = focused;
    // Before the first activation the focus is only noted.
    if (!m_Activated || m_Terminated || m_State == kApplicationStateBackground)
        return;
    if (focused)
        BecomeActive();
    else
        ResignActive();
}

void Application::Minimized()
{
    if (!m_Activated || m_Terminated || m_State == kApplicationStateBackground)
        return;
    // Going to the background passes through inactive, so an active application sends
    // will-resign-active before did-enter-background. One that is already inactive sends only the
    // latter.
    ResignActive();
    m_State = kApplicationStateBackground;
    m_Delegate->DidEnterBackground(*this);
    NotificationCenter::Default().Post(kApplicationDidEnterBackgroundNotification, this);
}

void Application::Restored()
{
    // Only a background application comes back; other restore events, such as from a maximised
    // window, change nothing.
    if (m_Terminated || m_State != kApplicationStateBackground)
        return;
    m_State = kApplicationStateInactive;
    m_Delegate->WillEnterForeground(*this);
    NotificationCenter::Default().Post(kApplicationWillEnterForegroundNotification, this);
    // If the focus comes back only after the restore, FocusChanged does this activation instead,
    // as the state is inactive by then.
    if (m_Focused)
        BecomeActive();
}

void Application::LowMemory()
{
    if (m_Terminated)
        return;
    m_Delegate->DidReceiveMemoryWarning(*this);
    NotificationCenter::Default().Post(kApplicationDidReceiveMemoryWarningNotification, this);
}

void Application::QuitRequested()
{
    if (m_Terminated)
        return;
    m_Delegate->QuitRequested(*this);
}

int ApplicationMain(int argc, const char** argv, const DelegateFactory& makeDelegate)
{
    if (argv != nullptr)
        SetupCommandLineArguments(argc, argv);
    LaunchOptions options;
    options.headless = HasCommandLineArgument("headless");
    Application* app = Application::Launch(options, makeDelegate);
    if (app == nullptr)
        return 1;
    // The status is copied out before Shutdown deletes the application.
    const int status = app->Run();
    Application::Shutdown();
    return status;
}
} // namespace uikit
