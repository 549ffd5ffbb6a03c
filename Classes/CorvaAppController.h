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
class CorvaView;
class DisplayConnection;
class RenderPluginDelegate;
struct CorvaFrameStats;
struct RenderSurface;
typedef RenderSurface RenderSurfaceBase;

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

// The graphics device's present: the application delegate's callbackPresent:.
void CorvaNotifyPresent(const CorvaFrameStats& stats);

// Replacements of the launch's, the start's and the lifecycle's steps, for
// tests that drive the controller without the frame loop, the views or the
// displays. An installed step runs in place of the controller's own; the
// displays' steps and the keyboard's have no own version and are skipped
// while empty.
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
    std::function<void(const CorvaFrameStats&)> callbackPresent = &CorvaNotifyPresent;
    // The on-screen keyboard's one instance, and its reorientation around
    // an interface turn.
    std::function<void()> initializeKeyboard;
    std::function<void()> keyboardStartReorientation;
    std::function<void()> keyboardFinishReorientation;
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

    // The steps other parts carry out (an installed CorvaShellSeams step
    // runs in their place).
    virtual void SelectRenderingAPI();
    virtual std::shared_ptr<uikit::View> CreateCorvaView();
    virtual void CreateUI();
    virtual void ShowGameUI();
    void CreateDisplayLink();
    void DestroyDisplayLink();
    void Repaint();
    void RecreateGLESSurfaceIfNeeded();

    // The frame loop (CorvaAppController+Rendering.cpp).
    // The display link's tick: paused for its own work; while inactive it
    // does nothing.
    void RepaintDisplayLink();
    // Pumps pending input once after a frame when the link fires on every
    // refresh of a multi-core device.
    void ProcessTouchEvents();
    void CallbackGfxInited();
    // Presents every display unless presenting is suppressed or the
    // application is inactive.
    void CallbackPresent(const CorvaFrameStats& stats);
    // The display link's interval for a target frame rate: 60 / f (whole
    // part), at least 1.
    void CallbackFramerateChange(int32_t targetFrameRate);
    static int32_t FrameIntervalForFrameRate(int32_t targetFrameRate);
    uikit::DisplayLink* GetDisplayLink() const { return m_DisplayLink.get(); }
    static bool ProcessesTouchesEachFrame();

    // The views (CorvaAppController+ViewHandling.cpp).
    std::shared_ptr<uikit::ViewController> CreateAutorotatingCorvaViewController();
    std::shared_ptr<uikit::ViewController> CreateCorvaViewControllerForOrientation(int32_t orientation);
    std::shared_ptr<uikit::ViewController> CreateRootViewControllerForOrientation(int32_t orientation);
    std::shared_ptr<uikit::ViewController> CreateRootViewController();
    virtual void WillStartWithViewController(const std::shared_ptr<uikit::ViewController>& controller);
    void UpdateAppOrientation(int32_t orientation);
    void InterfaceWillChangeOrientationTo(int32_t orientation);
    void InterfaceDidChangeOrientationFrom(int32_t orientation);
    void TransitionToViewController(const std::shared_ptr<uikit::ViewController>& controller);
    void OrientInterface(int32_t orientation);
    void OrientCorva(int32_t orientation) { OrientInterface(orientation); }
    void CheckOrientationRequest();
    uikit::ViewController* TopMostController() const;
    // The game view when it is a CorvaView, else null.
    CorvaView* GetCorvaViewAsCorvaView() const;

    // Properties.
    bool IsPaused() const;
    void SetPaused(bool paused);
    // The selected API; a programming error before a selection.
    int32_t RenderingAPI() const;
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
    void SetCorvaView(std::shared_ptr<uikit::View> view) { m_CorvaView = std::move(view); }
    void SetRootView(std::shared_ptr<uikit::View> view);
    void SetRootViewController(std::shared_ptr<uikit::ViewController> controller);
    void SetInterfaceOrientation(int64_t orientation) { m_CurOrientation = orientation; }
    std::unique_ptr<uikit::DisplayLink>& DisplayLinkSlot() { return m_DisplayLink; }
    std::array<std::shared_ptr<uikit::ViewController>, 5>& ViewControllersForOrientation()
    {
        return m_ViewControllerForOrientation;
    }

private:
    // The controller's own steps behind the overridable ones.
    void SelectRenderingAPIFromCandidates();
    void InitializeViewForAPI(int32_t api);
    void BuildUI();
    void ShowGame();
    void MakeDisplayLink();
    void RepaintFrame();

    std::shared_ptr<uikit::View> m_CorvaView;
    std::unique_ptr<uikit::DisplayLink> m_DisplayLink;
    // A link destroyed from inside its own tick lives until the next
    // destruction (or the controller's).
    std::unique_ptr<uikit::DisplayLink> m_RetiredDisplayLink;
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
    // "-frames N": the quit path is taken after N frames of the link.
    int32_t m_FrameLimit = 0;
    int32_t m_LinkFrames = 0;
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

// One frame outside or inside the display link: with the main display's
// context current, the input and then the player loop (which refuses to be
// entered twice).
void CorvaRunFrameBody();

// The frame loop's C functions for the engine and the graphics devices.
void CorvaNotifyGfxInited();
void CorvaNotifyFramerateChange(int32_t targetFrameRate);
void CorvaInitMainDisplayRendering();
// The main OpenGL ES context of the selection.
void* CorvaGetMainEAGLContext();
// The Metal bundle and device kept by the selection (null without Metal),
// and the main display surface's command queue (null without a Metal one).
void* CorvaGetMetalBundle();
void* CorvaGetMetalDevice();
void* CorvaGetMainDisplayCommandQueue();
// The player's Metal switch: the selection tries Metal, then OpenGL ES 3,
// whatever the build settings list.
void SetShellPrefersMetal(bool prefers);
// The main display surface's engine buffers; null without a surface.
RenderSurfaceBase* CorvaGetMainDisplayColorBuffer();
RenderSurfaceBase* CorvaGetMainDisplayDepthBuffer();
void CorvaSetRenderTargetsToMainDisplay();
void CorvaStartFrameRendering();
void CorvaEndFrameRendering();
// The next drawable's texture of a Metal display surface, kept with the
// drawable until the frame's present; nil when the layer gives none.
void* CorvaAcquireNextDrawableTexture(void* displaySurface);

// The views' C functions for other shell parts.
uikit::ViewController* CorvaGetRootViewController();
uikit::View* CorvaGetMainView();
int32_t CorvaGetContentOrientation();

// The keyboard's reorientation around an interface turn (the installed
// steps; InstallCorvaShellParts installs the keyboard's).
void CorvaKeyboardStartReorientation();
void CorvaKeyboardFinishReorientation();

// The shell's own parts wired for the process: the displays' and the
// keyboard's steps, the host's keys and wheel, the engine's graphics-ready
// callback and its target frame rate's changes.
void InstallCorvaShellParts();
