/*
 * Checks the application controller from launch to termination, then the process entry, the
 * uncaught-exception log and the forced crash. Tests on the AppControllerTest fixture run their
 * body in a child process; the parent returns as soon as InTestChild answers false. In the child,
 * shell and engine steps are noted as strings, and pushed focus events wait until Turn runs the
 * loop. TakeCalls empties the record, so an expectation covers only the steps since the last take.
 * Calls that end the process run inside death tests, each in a process of its own.
 */
#include "tests/Classes/AppController/AppControllerTestSupport.h"

#include "Platform/UIKit/Device.h"
#include "Platform/UIKit/NotificationCenter.h"
#include "Platform/UIKit/Screen.h"
#include "Platform/UIKit/Value.h"
#include "Runtime/Mono/Bindings/ApplicationBindings.h"
#include "Runtime/Platform/iOS/ApplicationNotices.h"
#include "Runtime/Platform/iOS/CorvaInitApplication.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "Runtime/Services/Input/InputManager.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <stdexcept>

namespace
{
// --- Launch and the start -------------------------------------------------------------------

TEST_F(AppControllerTest, LaunchRunsItsStepsAndTheStartComesOnTheTurnAfterTheFirstActivation)
{
    if (!InTestChild())
        return;
    // The capture begins before the launch so that the line for the finished launch is in it.
    testing::internal::CaptureStdout();
    uikit::Device& device = uikit::Device::Current();
    // Ends whatever orientation notifications are already on, so that the expectation after Launch
    // can be met only by the launch itself.
    while (device.IsGeneratingDeviceOrientationNotifications())
        device.EndGeneratingDeviceOrientationNotifications();
    RecordingAppController& controller = Launch();
    EXPECT_TRUE(device.IsGeneratingDeviceOrientationNotifications());
    // The lists are compared whole, so a missing, extra or reordered step fails. The 3 is what the
    // recording selectRenderingAPI returned, passed on to the next step.
    EXPECT_EQ(
        (Calls{"selectRenderingAPI", "initializeViewForAPI 3", "createCorvaView", "initializeDisplayManager",
               "mainDisplay", "createDisplayWithWindowAndView", "createUI", "preStartCorva", "initializeKeyboard"}),
        TakeCalls());
    // The engine runs without graphics: its settings are loaded.
    EXPECT_NE(nullptr, GetPlayerSettingsPtr());
    EXPECT_EQ(3, controller.RenderingAPI());
    ASSERT_NE(nullptr, controller.GetWindow());
    EXPECT_EQ(uikit::Screen::Main()->Bounds().size.width, controller.GetWindow()->Bounds().size.width);
    EXPECT_NE(nullptr, controller.GetCorvaView());
    // The display is only the address of a marker byte, good for comparing and nothing else.
    EXPECT_EQ(reinterpret_cast<DisplayConnection*>(&g_MainDisplayMarker), controller.GetMainDisplay());

    // The first activation schedules the start for the turn after it.
    Turn();
    // The first turn activates the application, as the cleared inactive flag shows, but runs none
    // of the recorded start steps.
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_FALSE(GetCorvaShellState().engineStarted);
    EXPECT_FALSE(GetCorvaShellState().appInactive);
    Turn();
    // The display link comes last, after showGameUI has marked the engine as started.
    EXPECT_EQ(
        (Calls{"initializeGfxDevice", "createLowerResBlitTexture", "startSensors", "startTouchInput",
               "beginSplashScreen", "updateDisplayListInCorva", "startFrameTiming", "showGameUI", "createDisplayLink"}),
        TakeCalls());
    EXPECT_TRUE(GetCorvaShellState().engineStarted);
    EXPECT_NE(nullptr, GetCorvaAppGlueState().firstSceneLoad) << "loading while the splash screen shows";

    // Later activations only pass focus on.
    PushFocus(false);
    PushFocus(true);
    // Both focus events are handled before the queued snapshot gets its turn, so no
    // createSnapshotView appears among the calls.
    Turn(3);
    EXPECT_EQ(Calls{"repaint"}, TakeCalls()) << "the resign's extra frame, and no second start";
    // The captured text is taken before Terminate, so the line for the termination is not part of
    // this list.
    EXPECT_EQ((Calls{"-> applicationDidFinishLaunching()", "-> applicationDidBecomeActive()",
                     "-> applicationWillResignActive()", "-> applicationDidBecomeActive()"}),
              LifecycleLines(testing::internal::GetCapturedStdout()));
    m_App->Terminate(0);
    uikit::Application::Shutdown();
}

TEST_F(AppControllerTest, ASecondStartIsAProgrammingError)
{
    if (!InTestChild())
        return;
    RecordingAppController& controller = LaunchAndStart();
    // The assertion ends only the death test's own process, so the application here is still
    // running and can be terminated normally. The pattern leaves the line number open, so that
    // edits to the controller do not break it.
    EXPECT_DEATH(controller.StartCorva(*m_App),
                 "\\*\\*\\* Assertion failure in -\\[CorvaAppController startCorva:\\] \\(CorvaAppController\\), "
                 "Classes/CorvaAppController.cpp:[0-9]+\n\\*\\*\\* \\[CorvaAppController startCorva:\\] called after "
                 "Corva has been initialized");
    m_App->Terminate(0);
    uikit::Application::Shutdown();
}

TEST_F(AppControllerTest, AResignBeforeTheStartOnlyMarksTheApplicationInactive)
{
    if (!InTestChild())
        return;
    Launch();
    // Drops the launch steps, so that the empty record below speaks of the resign alone.
    TakeCalls();
    // The focus goes before the first activation: it activates and at once resigns.
    PushFocus(false);
    Turn();
    EXPECT_TRUE(GetCorvaShellState().appInactive);
    // With the engine not yet started, a resign runs no extra frame, pauses nothing and announces
    // nothing.
    EXPECT_EQ(0, CorvaIsPaused());
    EXPECT_FALSE(WillPausePending());
    EXPECT_TRUE(TakeCalls().empty());
    // The start still comes, once.
    Turn();
    // The start already scheduled by the activation is not cancelled by the resign that follows
    // it.
    EXPECT_TRUE(GetCorvaShellState().engineStarted);
    PushFocus(true);
    Turn(2);
    EXPECT_FALSE(GetCorvaShellState().appInactive);
    const Calls calls = TakeCalls();
    // Only the device step is counted, as it comes once with each start. The later resign and
    // activation may add other calls to the record.
    EXPECT_EQ(1, std::count(calls.begin(), calls.end(), "initializeGfxDevice"));
    m_App->Terminate(0);
    uikit::Application::Shutdown();
}

// One value of the background behaviour setting, and whether a resign under it pauses the engine.
// Values 0 and 1 pause, 2 and 3 do not.
struct ResignCase
{
    int32_t backgroundBehaviour;
    bool pauses;
};

class AppControllerResignTest : public AppControllerTest, public testing::WithParamInterface<ResignCase>
{
};

TEST_P(AppControllerResignTest, TheBackgroundBehaviourDecidesTheExtraFrameThePauseAndTheSnapshot)
{
    if (!InTestChild())
        return;
    RecordingAppController& controller = LaunchAndStart();
    // Changed on the live settings after the start, so the resign has to read the value when it
    // happens.
    GetPlayerSettings()->iosAppInBackgroundBehavior = GetParam().backgroundBehaviour;
    const bool pauses = GetParam().pauses;
    PushFocus(false);
    Turn();
    EXPECT_TRUE(GetCorvaShellState().appInactive);
    // This flag records a pause that was there before the resign, not the one the shell makes
    // itself. It stays false here even when the shell pauses.
    EXPECT_FALSE(GetCorvaShellState().pausedAtResign);
    // The snapshot is made once the event was handled, and covers the root view.
    EXPECT_EQ(pauses ? (Calls{"repaint", "createSnapshotView"}) : Calls{}, TakeCalls());
    // The snapshot is the root view's only subview, because the recording createUI gave it an
    // empty root view.
    EXPECT_EQ(pauses ? 1u : 0u, controller.GetRootView()->Subviews().size());
    EXPECT_EQ(pauses ? 1 : 0, CorvaIsPaused());
    // Holds in all four cases: a pausing resign delivers the announcement in its extra frame, and
    // the others queue none.
    EXPECT_FALSE(WillPausePending()) << "the extra frame delivered the announcement";

    PushFocus(true);
    Turn(2);
    EXPECT_FALSE(GetCorvaShellState().appInactive);
    EXPECT_EQ(0, CorvaIsPaused()) << "resumed by the shell that paused it";
    // The resume is announced in the next engine frame. None has run since the activation, because
    // the recording display link drives no frames, so the announcement is still waiting.
    EXPECT_EQ(pauses, WillResumePending());
    EXPECT_TRUE(controller.GetRootView()->Subviews().empty()) << "the snapshot is gone";
    m_App->Terminate(0);
    uikit::Application::Shutdown();
}

INSTANTIATE_TEST_SUITE_P(Behaviours, AppControllerResignTest,
                         testing::Values(ResignCase{0, true}, ResignCase{1, true}, ResignCase{2, false},
                                         ResignCase{3, false}),
                         [](const testing::TestParamInfo<ResignCase>& info)
                         { return std::to_string(info.param.backgroundBehaviour); });

TEST_F(AppControllerTest, NoSnapshotWhenTheApplicationIsBackBeforeItsTurn)
{
    if (!InTestChild())
        return;
    RecordingAppController& controller = LaunchAndStart();
    // Lost and back within one turn: the queued snapshot finds it active.
    PushFocus(false);
    PushFocus(true);
    Turn(2);
    // The resign itself is still handled in full, with its extra frame. Only the snapshot, which
    // is queued for later, checks again whether the application is inactive.
    EXPECT_EQ(Calls{"repaint"}, TakeCalls());
    EXPECT_TRUE(controller.GetRootView()->Subviews().empty());
    EXPECT_EQ(0, CorvaIsPaused());
    m_App->Terminate(0);
    uikit::Application::Shutdown();
}

TEST_F(AppControllerTest, AGamePausedEngineIsOnlyFocusedOnActivation)
{
    if (!InTestChild())
        return;
    RecordingAppController& controller = LaunchAndStart();
    controller.SetPaused(true);
    EXPECT_TRUE(controller.IsPaused());
    PushFocus(false);
    Turn();
    // The resign finds the engine already paused by the game and remembers it, so that the
    // activation knows not to resume it.
    EXPECT_TRUE(GetCorvaShellState().pausedAtResign);
    EXPECT_TRUE(TakeCalls().empty()) << "no extra frame";
    PushFocus(true);
    Turn(2);
    // The shell undoes only its own pause. A game that paused itself stays paused after the focus
    // returns, and no resume is announced to it.
    EXPECT_TRUE(controller.IsPaused());
    EXPECT_FALSE(WillResumePending());
    controller.SetPaused(false);
    EXPECT_FALSE(controller.IsPaused());
    m_App->Terminate(0);
    uikit::Application::Shutdown();
}

// --- Other events -----------------------------------------------------------------------------------

int g_LowMemoryCalls = 0;

TEST_F(AppControllerTest, MemoryWarningsForegroundAndTermination)
{
    if (!InTestChild())
        return;
    RecordingAppController& controller = LaunchAndStart();
    // The capture begins after the launch and the start, so the lines printed by those do not
    // appear in the list below.
    testing::internal::CaptureStdout();
    // The callback captures nothing, so the count is kept in a global.
    EngineCallbacks::Get().didReceiveLowMemory.Register([] { ++g_LowMemoryCalls; });
    m_App->LowMemory();
    EXPECT_EQ(1, g_LowMemoryCalls);
    // Minimising and restoring go straight to the application, without a focus event. The
    // lifecycle lines below show that it resigns before it enters the background, and enters the
    // foreground before it becomes active.
    m_App->Minimized();
    m_App->Restored();
    Turn();
    // The frame comes from the resign and the surface step from the return to the foreground.
    // There is no snapshot, since the application is active again before the turn.
    EXPECT_EQ((Calls{"repaint", "recreateGLESSurfaceIfNeeded"}), TakeCalls());
    EXPECT_EQ(30u, controller.SupportedInterfaceOrientationsForWindow(*m_App, controller.GetWindow()));
    m_App->Terminate(0);
    // Termination frees the surfaces before it destroys the device they belong to, and stops the
    // sensors last.
    EXPECT_EQ((Calls{"freeAllEngineSurfaces", "destroyGfxDevice", "stopSensors"}), TakeCalls());
    EXPECT_FALSE(IsRuntimeInitialized());
    EXPECT_EQ((Calls{"WARNING -> applicationDidReceiveMemoryWarning()", "-> applicationWillResignActive()",
                     "-> applicationDidEnterBackground()", "-> applicationWillEnterForeground()",
                     "-> applicationDidBecomeActive()", "-> applicationWillTerminate()"}),
              LifecycleLines(testing::internal::GetCapturedStdout()));
    uikit::Application::Shutdown();
}

TEST_F(AppControllerTest, ForegroundBeforeTheStartLeavesTheSurfaceAlone)
{
    if (!InTestChild())
        return;
    Launch();
    m_App->Minimized();
    m_App->Restored();
    TakeCalls();
    Turn();
    const Calls calls = TakeCalls();
    // Counting the one name leaves open which other steps this turn runs.
    EXPECT_EQ(0, std::count(calls.begin(), calls.end(), "recreateGLESSurfaceIfNeeded"));
    m_App->Terminate(0);
    uikit::Application::Shutdown();
}

// --- Quitting --------------------------------------------------------------------------------------

TEST_F(AppControllerTest, AClosedWindowQuitsThroughTheNextFrameAndTheQuitHandler)
{
    if (!InTestChild())
        return;
    RecordingAppController& controller = LaunchAndStart();
    int handled = 0;
    controller.SetQuitHandler([&handled] { ++handled; });
    // While the engine runs and the application is active, a quit request only sets a flag in the
    // input manager. The next player loop acts on it.
    m_App->QuitRequested();
    EXPECT_FALSE(m_App->IsTerminating()) << "the frame decides";
    ASSERT_NE(nullptr, GetInputManager());
    EXPECT_TRUE(GetInputManager()->GetQuitRequested());
    CorvaPlayerLoop();
    // With a handler set, the quit cleans up the runtime and calls the handler, but the process
    // lives on. That is why the test can go on to terminate the application itself.
    EXPECT_EQ(1, handled);
    EXPECT_TRUE(GetCorvaShellState().appInactive);
    EXPECT_FALSE(IsRuntimeInitialized());
    EXPECT_EQ((Calls{"freeAllEngineSurfaces", "destroyGfxDevice"}), TakeCalls());
    // Terminating afterwards cleans up no second time.
    m_App->Terminate(0);
    // Stopping the sensors belongs to the termination, not to the engine's clean-up, so it is the
    // one step left.
    EXPECT_EQ(Calls{"stopSensors"}, TakeCalls());
    uikit::Application::Shutdown();
}

// How often the application's will-terminate step ran, told at the exit.
int g_WillTerminateCalls = 0;

// Called inside the death test's statement, so that the observer and the exit handler exist only
// in that process. The count is printed at exit, when the will-terminate step has had every chance
// to run, and goes to standard error because that is what the death test matches.
void CountWillTerminate()
{
    uikit::NotificationCenter::Default().AddObserver(&g_WillTerminateCalls,
                                                     uikit::kApplicationWillTerminateNotification, nullptr,
                                                     [](const uikit::Notification&) { ++g_WillTerminateCalls; });
    std::atexit([] { std::fprintf(stderr, "will-terminate ran %d time(s)\n", g_WillTerminateCalls); });
}

// A closed window (the host's quit request) and a script's Application.Quit
// both quit through the next frame; without a quit handler the process ends
// with status 0, after the application's will-terminate step, once.
TEST_F(AppControllerTest, WithoutAQuitHandlerTheQuitRunsWillTerminateOnceAndEndsTheProcessWithStatusZero)
{
    if (!InTestChild())
        return;
    LaunchAndStart();
    const struct
    {
        const char* route;
        // A plain function pointer, so the routes capture nothing and get the application as an
        // argument.
        void (*quit)(uikit::Application& application);
    } routes[] = {
        {"a closed window", [](uikit::Application& application) { application.QuitRequested(); }},
        {"a script's quit", [](uikit::Application&) { Application_Quit(); }},
    };
    // Each route quits in a process of its own, so the application started above is still running
    // for the second one.
    for (const auto& route : routes)
    {
        SCOPED_TRACE(route.route);
        // Status 3 would mean that the frame returned instead of ending the process. As _Exit
        // skips the exit handlers, the line with the count would be missing too.
        EXPECT_EXIT(
            {
                CountWillTerminate();
                route.quit(*m_App);
                CorvaPlayerLoop();
                // The quit must have ended the process by now.
                std::_Exit(3);
            },
            testing::ExitedWithCode(0), "will-terminate ran 1 time\\(s\\)");
    }
    m_App->Terminate(0);
    uikit::Application::Shutdown();
}

TEST_F(AppControllerTest, AQuitBeforeTheStartOrWhileInactiveTerminatesAtOnce)
{
    if (!InTestChild())
        return;
    Launch();
    // Launched but not yet started, the engine has no frame to decide the quit, so the request
    // terminates at once and cleans up the runtime that the launch had started.
    m_App->QuitRequested();
    EXPECT_TRUE(m_App->IsTerminating());
    EXPECT_FALSE(IsRuntimeInitialized());
    uikit::Application::Shutdown();
}

TEST_F(AppControllerTest, AQuitWhileInactiveTerminatesAtOnce)
{
    if (!InTestChild())
        return;
    LaunchAndStart();
    PushFocus(false);
    Turn();
    // Drops the steps of the resign, so that the list below holds only what the quit does.
    TakeCalls();
    m_App->QuitRequested();
    EXPECT_TRUE(m_App->IsTerminating());
    // The same three steps in the same order as a direct Terminate of a running application.
    EXPECT_EQ((Calls{"freeAllEngineSurfaces", "destroyGfxDevice", "stopSensors"}), TakeCalls());
    uikit::Application::Shutdown();
}

TEST_F(AppControllerTest, AStopRequestDestroysTheDisplayLink)
{
    if (!InTestChild())
        return;
    LaunchAndStart();
    // Like a quit, the stop request waits for the next frame. That frame cleans up the engine and
    // then destroys the display link.
    GetInputManager()->RequestStop();
    CorvaPlayerLoop();
    EXPECT_EQ((Calls{"freeAllEngineSurfaces", "destroyGfxDevice", "destroyDisplayLink"}), TakeCalls());
    m_App->Terminate(0);
    uikit::Application::Shutdown();
}

// --- Notifications, properties and the factory ---------------------------------------------------------

struct OpenURLCase
{
    const char* name;
    // Null here, or for the source application, means that the caller gave no such value.
    const char* url;
    const char* sourceApplication;
    bool annotation;
    // The keys expected in the posted dictionary, in its own order.
    Calls keys;
};

// GoogleTest finds this overload by the argument's type and prints the case's name instead of its
// raw bytes.
void PrintTo(const OpenURLCase& openCase, std::ostream* out)
{
    *out << openCase.name;
}

class OpenURLTest : public AppControllerTest, public testing::WithParamInterface<OpenURLCase>
{
};

TEST_P(OpenURLTest, PostsTheValuesThatAreThere)
{
    if (!InTestChild())
        return;
    RecordingAppController& controller = Launch();
    std::vector<uikit::Notification> posted;
    // The vector's address serves as the observer's identity. The observer holds a reference to
    // the vector, so it is removed before the vector goes out of scope.
    uikit::NotificationCenter::Default().AddObserver(&posted, "kCorvaOnOpenURL", nullptr,
                                                     [&posted](const uikit::Notification& n) { posted.push_back(n); });
    const OpenURLCase& openCase = GetParam();
    const uikit::Value annotation = uikit::Value::Int32(7);
    EXPECT_TRUE(controller.OpenURL(*m_App, openCase.url, openCase.sourceApplication,
                                   openCase.annotation ? &annotation : nullptr));
    uikit::NotificationCenter::Default().RemoveObserver(&posted);
    // An assertion rather than an expectation, because the lines below read the first element.
    ASSERT_EQ(1u, posted.size());
    EXPECT_EQ(&controller, posted[0].object);
    Calls keys;
    // The keys are compared as a list, which also shows that an absent value leaves out its key
    // instead of storing an empty one.
    for (const uikit::Value& key : posted[0].userInfo.Keys())
        keys.push_back(key.Text());
    EXPECT_EQ(openCase.keys, keys);
    if (openCase.url != nullptr)
    {
        EXPECT_EQ(openCase.url, posted[0].userInfo.Find("url")->Text());
    }
    if (openCase.annotation)
    {
        EXPECT_EQ(annotation, *posted[0].userInfo.Find("annotation"));
    }
    m_App->Terminate(0);
    uikit::Application::Shutdown();
}

// The last case still expects a notification, with an empty dictionary: the post does not depend
// on there being a URL.
const OpenURLCase kOpenURLCases[] = {
    {"AllThree", "corva://level/3", "com.example.app", true, {"url", "sourceApplication", "annotation"}},
    {"URLAlone", "corva://level/3", nullptr, false, {"url"}},
    {"URLAndAnnotation", "corva://x", nullptr, true, {"url", "annotation"}},
    {"Nothing", nullptr, nullptr, false, {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, OpenURLTest, testing::ValuesIn(kOpenURLCases),
                         [](const testing::TestParamInfo<OpenURLCase>& info) { return info.param.name; });

TEST_F(AppControllerTest, ALocalNotificationIsPostedWithTheControllerAsSender)
{
    if (!InTestChild())
        return;
    RecordingAppController& controller = Launch();
    std::vector<uikit::Notification> posted;
    uikit::NotificationCenter::Default().AddObserver(&posted, "kCorvaDidReceiveLocalNotification", nullptr,
                                                     [&posted](const uikit::Notification& n) { posted.push_back(n); });
    uikit::Value notification = uikit::Value::Dictionary();
    notification.Set("alertBody", uikit::Value::String("Level ready"));
    controller.DidReceiveLocalNotification(*m_App, notification);
    uikit::NotificationCenter::Default().RemoveObserver(&posted);
    ASSERT_EQ(1u, posted.size());
    EXPECT_EQ(&controller, posted[0].object);
    // The dictionary becomes the user info itself and is not wrapped under a key.
    EXPECT_EQ(notification, posted[0].userInfo);
    m_App->Terminate(0);
    uikit::Application::Shutdown();
}

TEST(CorvaAppControllerClass, IsRegisteredUnderItsNameAndMakesAController)
{
    const shell::ShellClass* found = shell::ShellClassFromName("CorvaAppController");
    ASSERT_EQ(CorvaAppController::Class(), found);
    EXPECT_TRUE(shell::ShellClassConformsTo(found, "UIApplicationDelegate"));
    // The cast relies on the class having been registered with a method table of this type, as the
    // probe class below is too.
    const auto* methods = static_cast<const CorvaAppDelegateClassMethods*>(found->methods);
    const std::unique_ptr<uikit::ApplicationDelegate> made = methods->newDelegate();
    EXPECT_NE(nullptr, dynamic_cast<CorvaAppController*>(made.get()));
    // The controller made above is still alive here, so constructing one does not make it the
    // current one.
    EXPECT_EQ(nullptr, CorvaAppController::Current()) << "no application runs";
}

TEST(CorvaAppControllerClass, AnUnknownDelegateClassIsRefused)
{
    static const char* argv[] = {"corva", "-headless"};
    testing::internal::CaptureStderr();
    EXPECT_EQ(1, ApplicationMainWithDelegateClass(2, argv, "NoSuchController"));
    // A null name is refused with the same status, but only the message for the named class is
    // checked below.
    EXPECT_EQ(1, ApplicationMainWithDelegateClass(2, argv, nullptr));
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                testing::HasSubstr("No application delegate class named \"NoSuchController\" is registered\n"));
}

// Subclasses that still define a removed method are refused by the
// factory at compile time; these are the checks the factory makes.
struct KeepsCreateCorvaViewImpl : CorvaAppController
{
    // An empty body is enough, as the check asks only whether the method is defined.
    void CreateCorvaViewImpl() {}
};
struct KeepsCreateViewHierarchyImpl : CorvaAppController
{
    void CreateViewHierarchyImpl() {}
};
struct KeepsCreateViewHierarchy : CorvaAppController
{
    void CreateViewHierarchy() {}
};
static_assert(DefinesCreateCorvaViewImpl<KeepsCreateCorvaViewImpl>);
static_assert(DefinesCreateViewHierarchyImpl<KeepsCreateViewHierarchyImpl>);
static_assert(DefinesCreateViewHierarchy<KeepsCreateViewHierarchy>);
// The opposite case: a subclass that overrides other hooks must pass, or the factory would refuse
// every controller that Launch makes.
static_assert(!DefinesCreateCorvaViewImpl<RecordingAppController> &&
              !DefinesCreateViewHierarchyImpl<RecordingAppController> &&
              !DefinesCreateViewHierarchy<RecordingAppController>);

// --- The process entry -------------------------------------------------------------------------------

// Registered under the controller's name: writes down what the entry had
// done by the time the delegate is made, and ends the run with status 5.
class MainProbeDelegate : public uikit::ApplicationDelegate
{
public:
    bool DidFinishLaunching(uikit::Application& application) override
    {
        struct sigaction pipeAction = {};
        // With a null new action, sigaction only reports the current one and changes nothing.
        sigaction(SIGPIPE, nullptr, &pipeAction);
        const CorvaShellState& state = GetCorvaShellState();
        // The order here is the order of the digits in the printed line, eight ones when every
        // flag is set.
        const bool flags[] = {state.osAtLeast7_0, state.osAtLeast8_0, state.osAtLeast8_1, state.osAtLeast8_2,
                              state.osAtLeast8_3, state.osAtLeast9_0, state.osAtLeast9_1, state.osAtLeast10_0};
        std::string flagText;
        for (bool flag : flags)
            flagText += flag ? '1' : '0';
        // Written to standard error, which is the stream the death tests match.
        std::fprintf(stderr, "SIGPIPE %s\nswitches %d %d\nos flags %s\nruntime %d\n",
                     pipeAction.sa_handler == SIG_IGN ? "ignored" : "default", CorvaIsGyroscopeAndMotionEnabled(),
                     CorvaIsPreciseTouchEnabled(), flagText.c_str(), IsRuntimeInitialized());
        std::fflush(stderr);
        // Goes through the engine's own output, so the tests can see where the entry has directed
        // it.
        PrintfConsole("engine text\n");
        application.Terminate(5);
        return true;
    }
};

std::unique_ptr<uikit::ApplicationDelegate> NewMainProbe()
{
    return std::make_unique<MainProbeDelegate>();
}

const CorvaAppDelegateClassMethods kMainProbeMethods = {&NewMainProbe};
// The list ends with a null entry.
const char* const kMainProbeProtocols[] = {"UIApplicationDelegate", nullptr};
// Bears the real controller's name, so that the entry, which looks its delegate up by name, makes
// the probe instead.
const shell::ShellClass kMainProbeClass = {"CorvaAppController", nullptr, kMainProbeProtocols, &kMainProbeMethods};

int RunMainWithProbe()
{
    // Must come before CorvaMain, which needs the class to make the delegate. Both callers are
    // inside death tests, so the replaced name does not reach the other tests.
    shell::RegisterShellClass(&kMainProbeClass);
    static const char* argv[] = {"corva", "-headless"};
    return CorvaMain(2, argv);
}

// The pattern fixes the order: the module registration first, then the probe's lines, then the
// engine's text directly after them on standard error. Status 90 would mean that the pipe could
// not be set up, and 5 is the status the probe terminates with.
TEST(CorvaMainDeathTest, RunsItsStepsBeforeTheDelegateWithTheEngineTextOnTheSystemLog)
{
    // Standard output is a pipe: its position cannot be told.
    EXPECT_EXIT(
        {
            int ends[2];
            if (pipe(ends) != 0 || dup2(ends[1], STDOUT_FILENO) < 0)
                std::_Exit(90);
            std::exit(RunMainWithProbe());
        },
        testing::ExitedWithCode(5),
        "-> registered mono modules 0x[0-9a-f]+\n(.|\n)*SIGPIPE ignored\nswitches 0 0\nos flags "
        "11111111\nruntime 1\nengine text\n");
}

TEST(CorvaMainDeathTest, AFileAsStandardOutputKeepsTheEngineText)
{
    const std::string path =
        (std::filesystem::temp_directory_path() / ("corva-main-" + std::to_string(getpid()))).string();
    // CorvaMain returns its status here, so the child can read the file back before it exits. The
    // flush comes first because text may still be in the stream's buffer. Only the first 255 bytes
    // are read, so the engine's text must come within them. The last matcher makes sure that the
    // text did not go to standard error as well.
    EXPECT_EXIT(
        {
            const int file = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
            if (file < 0 || dup2(file, STDOUT_FILENO) < 0)
                std::_Exit(90);
            const int status = RunMainWithProbe();
            std::fflush(stdout);
            FILE* written = std::fopen(path.c_str(), "rb");
            char text[256] = {};
            const size_t length = written != nullptr ? std::fread(text, 1, sizeof(text) - 1, written) : 0;
            const std::string held(text, length);
            std::fprintf(stderr, "starts with a newline: %s, holds what the engine printed: %s\n",
                         held.rfind("\n", 0) == 0 ? "yes" : "no",
                         held.find("engine text\n") != std::string::npos ? "yes" : "no");
            std::exit(status);
        },
        testing::ExitedWithCode(5),
        testing::AllOf(testing::HasSubstr("SIGPIPE ignored\n"),
                       testing::HasSubstr("starts with a newline: yes, holds what the engine printed: yes\n"),
                       testing::Not(testing::HasSubstr("\nengine text\n"))));
    // Removed by the parent, as the child has exited by now.
    std::filesystem::remove(path);
}

// --- The process's end ---------------------------------------------------------------------------------

// Through a function that does not promise anything, so that the throw
// leaves the noexcept caller and ends in terminate.
[[gnu::noinline]] void Throw(bool runtimeError)
{
    if (runtimeError)
        throw std::runtime_error("the level file is gone");
    // An int carries no message, so the log line for it ends right after the type's name and the
    // colon.
    throw 42;
}

void ThrowPastNoexcept(bool runtimeError) noexcept
{
    Throw(runtimeError);
}

// A terminate handler must not return. This one ends with status 3, which tells the tests that it
// was reached and that the process did not simply abort.
void PreviousTerminateHandler()
{
    std::fputs("previous handler\n", stderr);
    std::fflush(stderr);
    std::_Exit(3);
}

TEST(CorvaUncaughtExceptionDeathTest, LogsTheExceptionAndChainsToThePreviousHandler)
{
    // The previous handler is set first, so that the installer finds it. Installing twice must not
    // make the new handler its own predecessor, or the chain would never reach status 3. The
    // pattern also asks for at least one more line between the exception and the previous
    // handler's text.
    EXPECT_EXIT(
        {
            std::set_terminate(&PreviousTerminateHandler);
            CorvaInstallUncaughtExceptionHandler();
            CorvaInstallUncaughtExceptionHandler();
            ThrowPastNoexcept(true);
        },
        testing::ExitedWithCode(3),
        "^Uncaught exception: std::runtime_error: the level file is gone\n(.+\n)+previous handler\n$");
}

TEST(CorvaUncaughtExceptionDeathTest, ExceptionsOfOtherTypesAreNamedToo)
{
    // The pattern is left open at its end, as only the first line differs here. Status 3 shows
    // that the chain still reached the previous handler.
    EXPECT_EXIT(
        {
            std::set_terminate(&PreviousTerminateHandler);
            CorvaInstallUncaughtExceptionHandler();
            ThrowPastNoexcept(false);
        },
        testing::ExitedWithCode(3), "^Uncaught exception: int: \n");
}

TEST(CorvaForceCrashDeathTest, AbortsWithoutCleanup)
{
    // An ordinary exit would run the registered handler and print its line. Death by SIGABRT
    // without that line shows that the crash skips the exit handlers.
    EXPECT_EXIT(
        {
            std::atexit([] { std::fputs("exit handler ran\n", stderr); });
            CorvaForceCrash();
        },
        testing::KilledBySignal(SIGABRT), testing::Not(testing::HasSubstr("exit handler ran")));
}
} // namespace
