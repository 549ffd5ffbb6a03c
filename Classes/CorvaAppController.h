#pragma once

// The application delegate: starts the engine in two stages (without
// graphics at launch, with graphics on the first activation), keeps the
// shell's flags and turns every lifecycle event into the engine's calls.
// Main thread only.

#include "Classes/Corva/Sensors.h"
#include "Classes/Corva/ShellClassRegistry.h"
#include "Platform/UIKit/Application.h"

#include <array>
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>

namespace uikit
{
class DisplayLink;
class Value;
class View;
class ViewController;
class Window;
} // namespace uikit

// The main display's connection and the render-plugin delegate belong to the
// displays and the render plugins; the controller only holds them.
class DisplayConnection;
class RenderPluginDelegate;
struct CorvaFrameStats;

// The shell's flags, shared by its parts; all start false.
struct CorvaShellState
{
    // The running system's version compared with "7.0" ... "10.0".
    bool osAtLeast7_0;
    bool osAtLeast8_0;
    bool osAtLeast8_1;
    bool osAtLeast8_2;
    bool osAtLeast8_3;
    bool osAtLeast9_0;
    bool osAtLeast9_1;
    bool osAtLeast10_0;
    // The rendering back end and the main display's surface exist.
    bool renderingInited;
    // The engine runs frames; lifecycle events reach it only after this.
    bool engineStarted;
    // The engine was paused already when the application resigned.
    bool pausedAtResign;
    // A frame is rendered without being presented.
    bool presentSuppressed;
    // Frames are skipped.
    bool appInactive;
    bool multisampleSupported;
};
CorvaShellState& GetCorvaShellState();
// Sets the version flags from the current device's system version.
void CorvaFillOSVersionFlags();

class CorvaAppController;

// The steps of the launch, the start and the lifecycle that the views, the
// frame loop, the displays, the keyboard and the sensors carry out. Each is
// empty until its owner installs it; an empty step is skipped.
struct CorvaShellSeams
{
    // The frame loop: the rendering API chosen (2, 3 or 4; 0 none), the
    // display link and one frame.
    std::function<int32_t(CorvaAppController&)> selectRenderingAPI;
    std::function<void(CorvaAppController&)> createDisplayLink;
    std::function<void(CorvaAppController&)> destroyDisplayLink;
    std::function<void(CorvaAppController&)> repaint;
    // The views: the rendering view's layer for the API, the view itself,
    // the root controller in the key window with the launch screen, the game
    // shown (this sets engineStarted and renders the first frame), and the
    // surface rebuilt where the system took it.
    std::function<void(CorvaAppController&, int32_t api)> initializeViewForAPI;
    std::function<std::shared_ptr<uikit::View>(CorvaAppController&)> createCorvaView;
    std::function<void(CorvaAppController&)> createUI;
    std::function<void(CorvaAppController&)> showGameUI;
    std::function<void(CorvaAppController&)> recreateGLESSurfaceIfNeeded;
    // The displays: the manager made, its main display, that display made
    // with the window and the view, and the engine told the list.
    std::function<void()> initializeDisplayManager;
    std::function<DisplayConnection*()> mainDisplay;
    std::function<void(DisplayConnection*, uikit::Window*, uikit::View*)> createDisplayWithWindowAndView;
    std::function<void()> updateDisplayListInCorva;
    // callbackPresent: at the device's present, with its counters.
    std::function<void(const CorvaFrameStats&)> callbackPresent;
    // The on-screen keyboard's one instance.
    std::function<void()> initializeKeyboard;
    // The motion sensors, stopped at termination.
    std::function<void()> stopSensors = &StopSensors;
};
CorvaShellSeams& GetCorvaShellSeams();

class CorvaAppController : public uikit::ApplicationDelegate
{
public:
    typedef std::function<void()> QuitHandler;

    CorvaAppController();
    ~CorvaAppController() override;

    // The class registered under "CorvaAppController".
    static const shell::ShellClass* Class();
    // The running application's delegate when it is one, else null.
    static CorvaAppController* Current();

    bool WillFinishLaunching(uikit::Application& application) override;
    bool DidFinishLaunching(uikit::Application& application) override;
    void DidBecomeActive(uikit::Application& application) override;
    void WillResignActive(uikit::Application& application) override;
    void DidEnterBackground(uikit::Application& application) override;
    void WillEnterForeground(uikit::Application& application) override;
    void DidReceiveMemoryWarning(uikit::Application& application) override;
    void WillTerminate(uikit::Application& application) override;
    // All four orientations.
    uint32_t SupportedInterfaceOrientationsForWindow(uikit::Application& application, uikit::Window* window) override;
    // A closed window (or SIGINT): once the engine runs frames, the next
    // frame ends it; otherwise the application terminates now.
    void QuitRequested(uikit::Application& application) override;
    // Posts "kCorvaOnOpenURL" with the values given (null ones left out).
    bool OpenURL(uikit::Application& application, const char* url, const char* sourceApplication,
                 const uikit::Value* annotation);
    void DidReceiveLocalNotification(uikit::Application& application, const uikit::Value& notification);

    // The engine's graphics start, scheduled by the first activation.
    void StartCorva(uikit::Application& application);
    // Both run on the main queue's next turn.
    void RemoveSnapshotView();
    // A view covering the root view while the application is inactive; null
    // before system 8.
    virtual std::shared_ptr<uikit::View> CreateSnapshotView();

    // Overridable hooks.
    // Called once rendering is ready, so that a subclass can set the render delegate.
    virtual void ShouldAttachRenderDelegate() {}
    // Called at the end of launching.
    virtual void PreStartCorva() {}
    virtual void WillTransitionToViewController(uikit::ViewController* toController,
                                                uikit::ViewController* fromController)
    {
        (void)toController;
        (void)fromController;
    }

    // The steps other parts carry out (see CorvaShellSeams).
    virtual void SelectRenderingAPI();
    virtual std::shared_ptr<uikit::View> CreateCorvaView();
    virtual void CreateUI();
    virtual void ShowGameUI();
    void CreateDisplayLink();
    void DestroyDisplayLink();
    void Repaint();
    void RecreateGLESSurfaceIfNeeded();

    // Properties.
    bool IsPaused() const;
    void SetPaused(bool paused);
    int32_t RenderingAPI() const { return m_RenderingAPI; }
    uikit::Window* GetWindow() const { return m_Window.get(); }
    uikit::View* GetCorvaView() const { return m_CorvaView.get(); }
    uikit::View* GetRootView() const { return m_RootView.get(); }
    uikit::ViewController* GetRootViewController() const { return m_RootController.get(); }
    DisplayConnection* GetMainDisplay() const { return m_MainDisplay; }
    int64_t GetInterfaceOrientation() const { return m_CurOrientation; }
    const std::shared_ptr<RenderPluginDelegate>& GetRenderDelegate() const { return m_RenderDelegate; }
    void SetRenderDelegate(std::shared_ptr<RenderPluginDelegate> renderDelegate);
    const QuitHandler& GetQuitHandler() const { return m_QuitHandler; }
    void SetQuitHandler(QuitHandler handler);

    // What the views and the frame loop keep here.
    void SetRootView(std::shared_ptr<uikit::View> view);
    void SetRootViewController(std::shared_ptr<uikit::ViewController> controller);
    void SetInterfaceOrientation(int64_t orientation) { m_CurOrientation = orientation; }
    std::unique_ptr<uikit::DisplayLink>& DisplayLinkSlot() { return m_DisplayLink; }
    std::array<std::shared_ptr<uikit::ViewController>, 5>& ViewControllersForOrientation()
    {
        return m_ViewControllerForOrientation;
    }

private:
    std::shared_ptr<uikit::View> m_CorvaView;
    std::unique_ptr<uikit::DisplayLink> m_DisplayLink;
    std::shared_ptr<uikit::Window> m_Window;
    std::shared_ptr<uikit::View> m_RootView;
    std::shared_ptr<uikit::ViewController> m_RootController;
    std::shared_ptr<uikit::View> m_SnapshotView;
    DisplayConnection* m_MainDisplay = nullptr;
    std::array<std::shared_ptr<uikit::ViewController>, 5> m_ViewControllerForOrientation;
    int64_t m_CurOrientation = 0;
    std::shared_ptr<RenderPluginDelegate> m_RenderDelegate;
    QuitHandler m_QuitHandler;

    int32_t m_RenderingAPI = 0;
    bool m_StartScheduled = false;
    // Queued blocks hold it weakly: they do nothing once the controller is gone.
    std::shared_ptr<CorvaAppController*> m_Self;
};

// Methods removed from the controller: a subclass that still defines one
// is refused when its factory is made.
template <class T>
concept DefinesCreateCorvaViewImpl = requires
{
    &T::CreateCorvaViewImpl;
};
template <class T>
concept DefinesCreateViewHierarchyImpl = requires
{
    &T::CreateViewHierarchyImpl;
};
template <class T>
concept DefinesCreateViewHierarchy = requires
{
    &T::CreateViewHierarchy;
};

// The factory of an application-delegate class that the shell makes by
// name (the class record's methods).
struct CorvaAppDelegateClassMethods
{
    std::unique_ptr<uikit::ApplicationDelegate> (*newDelegate)();
};

template <class Controller> std::unique_ptr<uikit::ApplicationDelegate> NewAppController()
{
    static_assert(std::derived_from<Controller, CorvaAppController>);
    static_assert(!DefinesCreateCorvaViewImpl<Controller>,
                  "createCorvaViewImpl is deprecated and will not be called. Override createCorvaView");
    static_assert(!DefinesCreateViewHierarchyImpl<Controller>,
                  "createViewHierarchyImpl is deprecated and will not be called. Override willStartWithViewController");
    static_assert(!DefinesCreateViewHierarchy<Controller>,
                  "createViewHierarchy is deprecated and will not be implemented. Use createUI");
    return std::make_unique<Controller>();
}

// Launches the application with a new delegate of the class registered under
// the name (one conforming to "UIApplicationDelegate"), runs it and returns
// its exit status; 1 with a message when no such class is registered.
int ApplicationMainWithDelegateClass(int argc, const char** argv, const char* delegateClassName);

// The process entry: the engine's runtime started, then the application
// launched with a "CorvaAppController" delegate. The run's exit status.
int CorvaMain(int argc, const char** argv);

// Logs every uncaught exception with its name, reason and call stack, then
// passes it on to the handler installed before.
void CorvaInstallUncaughtExceptionHandler();
