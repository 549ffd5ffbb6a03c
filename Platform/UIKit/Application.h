#pragma once

// The application object, its delegate and ApplicationMain. Launching sends
// the delegate will-finish-launching, then did-finish-launching; the next
// run-loop turn sends did-become-active (always, also headless where no
// focus event ever comes). Afterwards the host's events drive the rest:
// focus lost or gained (resign / become active), minimise and restore
// (background / foreground), low memory (the memory warning), and a closed
// window, SDL_QUIT or SIGINT: the delegate's quit request. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>

namespace uikit
{
class Application;
class Window;

constexpr const char* kApplicationDidFinishLaunchingNotification = "UIApplicationDidFinishLaunchingNotification";
constexpr const char* kApplicationDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
constexpr const char* kApplicationWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
constexpr const char* kApplicationDidEnterBackgroundNotification = "UIApplicationDidEnterBackgroundNotification";
constexpr const char* kApplicationWillEnterForegroundNotification = "UIApplicationWillEnterForegroundNotification";
constexpr const char* kApplicationWillTerminateNotification = "UIApplicationWillTerminateNotification";
constexpr const char* kApplicationDidReceiveMemoryWarningNotification =
    "UIApplicationDidReceiveMemoryWarningNotification";

class ApplicationDelegate
{
public:
    virtual ~ApplicationDelegate() = default;
    virtual bool WillFinishLaunching(Application&) { return true; }
    virtual bool DidFinishLaunching(Application&) { return true; }
    virtual void DidBecomeActive(Application&) {}
    virtual void WillResignActive(Application&) {}
    virtual void DidEnterBackground(Application&) {}
    virtual void WillEnterForeground(Application&) {}
    virtual void DidReceiveMemoryWarning(Application&) {}
    virtual void WillTerminate(Application&) {}
    // A mask of 1 << orientation; all four by default.
    virtual uint32_t SupportedInterfaceOrientationsForWindow(Application&, Window*) { return 30; }
    // Desktop windows close, and the process may be asked to quit: by
    // default the application terminates with status 0.
    virtual void QuitRequested(Application& application);
};

enum ApplicationState : int
{
    kApplicationStateActive = 0,
    kApplicationStateInactive = 1,
    kApplicationStateBackground = 2,
};

struct LaunchOptions
{
    // Headless even where there is a display.
    bool headless = false;
    // False: a headless launch goes on without GL when EGL cannot start.
    bool requireGraphics = true;
};

typedef std::function<std::unique_ptr<ApplicationDelegate>()> DelegateFactory;

class Application
{
public:
    // The launched application, or null.
    static Application* Shared();

    // Starts the host, makes the delegate and sends the launch calls; the
    // activation waits for the next run-loop turn. Null (logged) when the
    // host cannot start.
    static Application* Launch(const LaunchOptions& options, const DelegateFactory& makeDelegate);
    // Runs the main run loop until Terminate; returns its status.
    int Run();
    // Drops the delegate, the windows' host state and the host.
    static void Shutdown();

    ApplicationDelegate* GetDelegate() const { return m_Delegate.get(); }
    ApplicationState State() const { return m_State; }
    bool IsHeadless() const;

    // Sends will-terminate (once) and ends Run with status.
    void Terminate(int status);
    bool IsTerminating() const { return m_Terminated; }

    // The status bar's visibility flag; games start without it. The layer
    // draws no status bar: it keeps what was asked.
    bool IsStatusBarHidden() const { return m_StatusBarHidden; }
    void SetStatusBarHidden(bool hidden) { m_StatusBarHidden = hidden; }
    int StatusBarOrientation() const { return m_StatusBarOrientation; }
    void SetStatusBarOrientation(int orientation) { m_StatusBarOrientation = orientation; }
    bool IsIgnoringInteractionEvents() const { return m_IgnoringInteraction > 0; }
    void BeginIgnoringInteractionEvents() { ++m_IgnoringInteraction; }
    void EndIgnoringInteractionEvents();

    // From the host's events.
    void FocusChanged(bool focused);
    void Minimized();
    void Restored();
    void LowMemory();
    void QuitRequested();

private:
    Application() = default;
    void BecomeActive();
    void ResignActive();

    std::unique_ptr<ApplicationDelegate> m_Delegate;
    ApplicationState m_State = kApplicationStateInactive;
    bool m_Launched = false;
    bool m_Activated = false;
    bool m_Focused = true;
    bool m_Terminated = false;
    int m_Status = 0;
    int m_StatusBarOrientation = 1;
    bool m_StatusBarHidden = true;
    int m_IgnoringInteraction = 0;
};

// Launch with the command line's "-headless", Run, Shutdown: the process's
// exit status (1 when the host cannot start).
int ApplicationMain(int argc, const char** argv, const DelegateFactory& makeDelegate);
} // namespace uikit
