#include "Classes/CorvaAppController.h"
#include "Classes/ExactOrDynamicCast.h"

#include "Classes/Corva/Sensors.h"
#include "Classes/PlayerEntry/PlayerHarness.h"
#include "Classes/UI/CorvaView.h"
#include "Platform/UIKit/AssertionHandler.h"
#include "Platform/UIKit/Bundle.h"
#include "Platform/UIKit/Device.h"
#include "Platform/UIKit/DisplayLink.h"
#include "Platform/UIKit/NotificationCenter.h"
#include "Platform/UIKit/RunLoop.h"
#include "Platform/UIKit/Screen.h"
#include "Platform/UIKit/SystemLog.h"
#include "Platform/UIKit/Value.h"
#include "Platform/UIKit/View.h"
#include "Platform/UIKit/ViewController.h"
#include "Platform/UIKit/Window.h"
#include "Runtime/Platform/iOS/CorvaInitApplication.h"
#include "Runtime/Player/DamagedGameData.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Services/Input/InputManager.h"

#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <exception>
#include <execinfo.h>
#include <string>
#include <typeinfo>
#include <utility>

namespace
{
const char kClassName[] = "CorvaAppController";
const char kApplicationDelegateProtocol[] = "UIApplicationDelegate";
const char* const kProtocols[] = {kApplicationDelegateProtocol, nullptr};
const CorvaAppDelegateClassMethods kMethods = {&NewAppController<CorvaAppController>};
const shell::ShellClass kAppControllerClass = {kClassName, nullptr, kProtocols, &kMethods};
const shell::ShellClass* const kShellClasses[] = {&kAppControllerClass, nullptr};

const char kSourceFile[] = "Classes/CorvaAppController.cpp";

// The versions the shell's flags compare against, in the flags' order.
const char* const kOSVersions[] = {"7.0", "8.0", "8.1", "8.2", "8.3", "9.0", "9.1", "10.0"};

// Background behaviours 0 and 1 pause the engine when the application resigns.
bool PausesOnResign()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    const int32_t behaviour = settings != nullptr ? settings->iosAppInBackgroundBehavior : 0;
    return behaviour == 0 || behaviour == 1;
}

// A step of the shell's later parts, when installed.
template <class... Params, class... Args> void RunStep(const std::function<void(Params...)>& step, Args&&... args)
{
    if (step)
        step(std::forward<Args>(args)...);
}

std::terminate_handler s_PreviousTerminateHandler = nullptr;
bool s_UncaughtExceptionHandlerInstalled = false;

std::string Demangled(const char* name)
{
    int status = 0;
    char* demangled = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string result = status == 0 && demangled != nullptr ? demangled : name;
    std::free(demangled);
    return result;
}

std::string CallStackSymbols()
{
    void* frames[64];
    const int count = backtrace(frames, 64);
    char** symbols = backtrace_symbols(frames, count);
    std::string text;
    for (int i = 0; symbols != nullptr && i < count; ++i)
    {
        if (i > 0)
            text += '\n';
        text += symbols[i];
    }
    std::free(symbols);
    return text;
}

void HandleUncaughtException()
{
    if (const std::exception_ptr current = std::current_exception())
    {
        std::string name;
        std::string reason;
        try
        {
            std::rethrow_exception(current);
        }
        catch (const std::exception& exception)
        {
            name = Demangled(typeid(exception).name());
            reason = exception.what();
        }
        catch (...)
        {
            const std::type_info* type = abi::__cxa_current_exception_type();
            name = type != nullptr ? Demangled(type->name()) : "unknown";
        }
        uikit::SystemLog("Uncaught exception: %s: %s\n%s", name.c_str(), reason.c_str(), CallStackSymbols().c_str());
    }
    if (s_PreviousTerminateHandler != nullptr)
        s_PreviousTerminateHandler();
    std::abort();
}
} // namespace

namespace shell
{
const ShellClass* const* AppControllerShellClasses()
{
    return kShellClasses;
}
} // namespace shell

CorvaShellState& GetCorvaShellState()
{
    static CorvaShellState state = {};
    return state;
}

void CorvaFillOSVersionFlags()
{
    const std::string& version = uikit::Device::Current().SystemVersion();
    bool* const flags[] = {&GetCorvaShellState().osAtLeast7_0, &GetCorvaShellState().osAtLeast8_0,
                           &GetCorvaShellState().osAtLeast8_1, &GetCorvaShellState().osAtLeast8_2,
                           &GetCorvaShellState().osAtLeast8_3, &GetCorvaShellState().osAtLeast9_0,
                           &GetCorvaShellState().osAtLeast9_1, &GetCorvaShellState().osAtLeast10_0};
    for (size_t i = 0; i < sizeof(flags) / sizeof(flags[0]); ++i)
        *flags[i] = uikit::CompareVersions(version.c_str(), kOSVersions[i]) >= 0;
}

CorvaShellSeams& GetCorvaShellSeams()
{
    static CorvaShellSeams seams;
    return seams;
}

// ---- the controller ----

CorvaAppController::CorvaAppController() : m_Self(std::make_shared<CorvaAppController*>(this)) {}

CorvaAppController::~CorvaAppController() = default;

const shell::ShellClass* CorvaAppController::Class()
{
    return &kAppControllerClass;
}

CorvaAppController* CorvaAppController::Current()
{
    uikit::Application* application = uikit::Application::Shared();
    return application != nullptr ? ExactOrDynamicCast<CorvaAppController>(application->GetDelegate()) : nullptr;
}

bool CorvaAppController::WillFinishLaunching(uikit::Application&)
{
    return true;
}

bool CorvaAppController::DidFinishLaunching(uikit::Application& application)
{
    std::puts("-> applicationDidFinishLaunching()");
    uikit::Device& device = uikit::Device::Current();
    if (!device.IsGeneratingDeviceOrientationNotifications())
        device.BeginGeneratingDeviceOrientationNotifications();
    // The sensors turn their vectors into the frame the view draws in.
    SetSensorContentOrientationQuery(&CorvaGetContentOrientation);
    if (player::PlayerHarness* harness = player::PlayerHarness::Active())
        harness->Launching(application.IsHeadless());
    CorvaInitApplicationNoGraphics(uikit::Bundle::Main().Path().c_str());
    SelectRenderingAPI();
    InitializeViewForAPI(m_RenderingAPI);

    const std::shared_ptr<uikit::Screen> screen = uikit::Screen::Main();
    m_Window = std::make_shared<uikit::Window>(screen != nullptr ? screen->Bounds() : uikit::Rect());
    m_CorvaView = CreateCorvaView();

    CorvaShellSeams& seams = GetCorvaShellSeams();
    RunStep(seams.initializeDisplayManager);
    m_MainDisplay = seams.mainDisplay ? seams.mainDisplay() : nullptr;
    RunStep(seams.createDisplayWithWindowAndView, m_MainDisplay, m_Window.get(), m_CorvaView.get());

    CreateUI();
    PreStartCorva();
    RunStep(seams.initializeKeyboard);
    return true;
}

void CorvaAppController::DidBecomeActive(uikit::Application& application)
{
    std::puts("-> applicationDidBecomeActive()");
    RemoveSnapshotView();
    CorvaShellState& state = GetCorvaShellState();
    if (state.engineStarted)
    {
        if (CorvaIsPaused() != 0 && !state.pausedAtResign)
        {
            CorvaWillResume();
            CorvaPause(0);
        }
        CorvaSetApplicationFocus(1);
    }
    else if (!m_StartScheduled)
    {
        m_StartScheduled = true;
        std::weak_ptr<CorvaAppController*> self = m_Self;
        uikit::Application* app = &application;
        uikit::RunLoop::Main().Perform(
            [self, app]
            {
                if (const std::shared_ptr<CorvaAppController*> controller = self.lock())
                    (*controller)->StartCorva(*app);
            },
            0.0);
    }
    state.appInactive = false;
}

void CorvaAppController::StartCorva(uikit::Application&)
{
    if (GetCorvaShellState().engineStarted)
        uikit::HandleAssertionFailure("-[CorvaAppController startCorva:]", kClassName, kSourceFile, __LINE__,
                                      "[CorvaAppController startCorva:] called after Corva has been initialized");
    CorvaInitApplicationGraphics(false);
    RunStep(GetCorvaShellSeams().updateDisplayListInCorva);
    CorvaLoadApplication();
    ShowGameUI();
    CorvaSetApplicationFocus(1);
    CreateDisplayLink();
}

void CorvaAppController::WillResignActive(uikit::Application&)
{
    std::puts("-> applicationWillResignActive()");
    CorvaShellState& state = GetCorvaShellState();
    if (state.engineStarted)
    {
        CorvaSetApplicationFocus(0);
        state.pausedAtResign = CorvaIsPaused() != 0;
        if (!state.pausedAtResign && PausesOnResign())
        {
            CorvaWillPause();
            Repaint();
            CorvaPause(1);
            // The snapshot goes up after this event, and only if the
            // application has not come back meanwhile.
            std::weak_ptr<CorvaAppController*> self = m_Self;
            uikit::RunLoop::Main().DispatchAsync(
                [self]
                {
                    const std::shared_ptr<CorvaAppController*> controller = self.lock();
                    if (controller == nullptr || !GetCorvaShellState().appInactive)
                        return;
                    CorvaAppController& me = **controller;
                    me.m_SnapshotView = me.CreateSnapshotView();
                    if (me.m_SnapshotView != nullptr && me.m_RootView != nullptr)
                        me.m_RootView->AddSubview(me.m_SnapshotView);
                });
        }
    }
    state.appInactive = true;
}

void CorvaAppController::DidEnterBackground(uikit::Application&)
{
    std::puts("-> applicationDidEnterBackground()");
}

void CorvaAppController::WillEnterForeground(uikit::Application&)
{
    std::puts("-> applicationWillEnterForeground()");
    if (GetCorvaShellState().engineStarted)
        RecreateGLESSurfaceIfNeeded();
}

void CorvaAppController::DidReceiveMemoryWarning(uikit::Application&)
{
    std::puts("WARNING -> applicationDidReceiveMemoryWarning()");
    CorvaLowMemory();
}

void CorvaAppController::WillTerminate(uikit::Application&)
{
    std::puts("-> applicationWillTerminate()");
    CorvaCleanup();
    RunStep(GetCorvaShellSeams().stopSensors);
}

uint32_t CorvaAppController::SupportedInterfaceOrientationsForWindow(uikit::Application&, uikit::Window*)
{
    return uikit::kOrientationMaskAll;
}

void CorvaAppController::QuitRequested(uikit::Application& application)
{
    // Only a frame that runs sees the engine's quit request: while the
    // application is inactive or paused the quit happens at once.
    const CorvaShellState& state = GetCorvaShellState();
    InputManager* input = GetInputManager();
    if (state.engineStarted && !state.appInactive && CorvaIsPaused() == 0 && input != nullptr)
    {
        input->RequestQuit();
        return;
    }
    application.Terminate(0);
}

bool CorvaAppController::OpenURL(uikit::Application&, const char* url, const char* sourceApplication,
                                 const uikit::Value* annotation)
{
    uikit::Value info = uikit::Value::Dictionary();
    if (url != nullptr)
        info.Set("url", uikit::Value::String(url));
    if (sourceApplication != nullptr)
        info.Set("sourceApplication", uikit::Value::String(sourceApplication));
    if (annotation != nullptr && !annotation->IsNull())
        info.Set("annotation", *annotation);
    uikit::NotificationCenter::Default().Post("kCorvaOnOpenURL", this, std::move(info));
    return true;
}

void CorvaAppController::DidReceiveLocalNotification(uikit::Application&, const uikit::Value& notification)
{
    uikit::NotificationCenter::Default().Post("kCorvaDidReceiveLocalNotification", this, notification);
}

void CorvaAppController::RemoveSnapshotView()
{
    std::weak_ptr<CorvaAppController*> self = m_Self;
    uikit::RunLoop::Main().DispatchAsync(
        [self]
        {
            const std::shared_ptr<CorvaAppController*> controller = self.lock();
            if (controller == nullptr || (*controller)->m_SnapshotView == nullptr)
                return;
            (*controller)->m_SnapshotView->RemoveFromSuperview();
            (*controller)->m_SnapshotView.reset();
        });
}

std::shared_ptr<uikit::View> CorvaAppController::CreateSnapshotView()
{
    // The layer draws no image of a view: the cover is a view of the root
    // view's size over it.
    if (!GetCorvaShellState().osAtLeast8_0 || m_RootView == nullptr)
        return nullptr;
    return std::make_shared<uikit::View>(m_RootView->Bounds());
}

void CorvaAppController::SelectRenderingAPI()
{
    if (GetCorvaShellSeams().selectRenderingAPI)
    {
        m_RenderingAPI = GetCorvaShellSeams().selectRenderingAPI(*this);
        return;
    }
    SelectRenderingAPIFromCandidates();
}

std::shared_ptr<uikit::View> CorvaAppController::CreateCorvaView()
{
    if (GetCorvaShellSeams().createCorvaView)
        return GetCorvaShellSeams().createCorvaView(*this);
    return CorvaView::InitFromMainScreen();
}

void CorvaAppController::CreateUI()
{
    if (GetCorvaShellSeams().createUI)
        GetCorvaShellSeams().createUI(*this);
    else
        BuildUI();
}

void CorvaAppController::ShowGameUI()
{
    if (GetCorvaShellSeams().showGameUI)
        GetCorvaShellSeams().showGameUI(*this);
    else
        ShowGame();
}

void CorvaAppController::CreateDisplayLink()
{
    if (GetCorvaShellSeams().createDisplayLink)
        GetCorvaShellSeams().createDisplayLink(*this);
    else
        MakeDisplayLink();
}

void CorvaAppController::DestroyDisplayLink()
{
    if (GetCorvaShellSeams().destroyDisplayLink)
        GetCorvaShellSeams().destroyDisplayLink(*this);
    else if (m_DisplayLink)
    {
        m_DisplayLink->Invalidate();
        m_RetiredDisplayLink = std::move(m_DisplayLink);
    }
}

void CorvaAppController::Repaint()
{
    if (const auto& repaint = GetCorvaShellSeams().repaint)
        repaint(*this);
    else
        RepaintFrame();
}

void CorvaAppController::RecreateGLESSurfaceIfNeeded()
{
    if (const auto& recreate = GetCorvaShellSeams().recreateGLESSurfaceIfNeeded)
        recreate(*this);
    else if (CorvaView* view = GetCorvaViewAsCorvaView())
        view->RecreateGLESSurfaceIfNeeded();
}

void CorvaAppController::InitializeViewForAPI(int32_t api)
{
    if (GetCorvaShellSeams().initializeViewForAPI)
        GetCorvaShellSeams().initializeViewForAPI(*this, api);
    else
        CorvaRenderingView::InitializeForAPI(api);
}

bool CorvaAppController::IsPaused() const
{
    return CorvaIsPaused() != 0;
}

void CorvaAppController::SetPaused(bool paused)
{
    CorvaPause(paused ? 1 : 0);
}

void CorvaAppController::SetRenderDelegate(std::shared_ptr<RenderPluginDelegate> renderDelegate)
{
    m_RenderDelegate = std::move(renderDelegate);
}

void CorvaAppController::SetQuitHandler(QuitHandler handler)
{
    m_QuitHandler = std::move(handler);
}

void CorvaAppController::SetRootView(std::shared_ptr<uikit::View> view)
{
    m_RootView = std::move(view);
}

void CorvaAppController::SetRootViewController(std::shared_ptr<uikit::ViewController> controller)
{
    m_RootController = std::move(controller);
}

// ---- the shell's functions the engine calls ----

void CorvaQuitApplication()
{
    GetCorvaShellState().appInactive = true;
    CorvaAppController* controller = CorvaAppController::Current();
    if (controller != nullptr && controller->GetQuitHandler())
    {
        // A copy: the handler may replace itself.
        const CorvaAppController::QuitHandler handler = controller->GetQuitHandler();
        handler();
        return;
    }
    // This route runs the application's will-terminate step too (once: a
    // terminating application takes no second), then the process ends.
    const int status = HasDamagedGameData() ? 1 : 0;
    if (uikit::Application* application = uikit::Application::Shared())
        application->Terminate(status);
    std::exit(status);
}

void CorvaDestroyDisplayLink()
{
    if (CorvaAppController* controller = CorvaAppController::Current())
        controller->DestroyDisplayLink();
}

void CorvaForceCrash()
{
    std::abort();
}

// ---- process entry ----

int ApplicationMainWithDelegateClass(int argc, const char** argv, const char* delegateClassName)
{
    const shell::ShellClass* found = shell::ShellClassFromName(delegateClassName);
    if (found == nullptr || found->methods == nullptr ||
        !shell::ShellClassConformsTo(found, kApplicationDelegateProtocol))
    {
        std::fprintf(stderr, "No application delegate class named \"%s\" is registered\n",
                     delegateClassName != nullptr ? delegateClassName : "");
        return 1;
    }
    const CorvaAppDelegateClassMethods* methods = static_cast<const CorvaAppDelegateClassMethods*>(found->methods);
    return uikit::ApplicationMain(argc, argv, [methods] { return methods->newDelegate(); });
}

void CorvaInstallUncaughtExceptionHandler()
{
    if (s_UncaughtExceptionHandlerInstalled)
        return;
    s_UncaughtExceptionHandlerInstalled = true;
    s_PreviousTerminateHandler = std::set_terminate(&HandleUncaughtException);
}
