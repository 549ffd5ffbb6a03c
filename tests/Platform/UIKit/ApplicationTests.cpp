/*
 * Drives a launched application with pushed SDL events and turns of its loop, then compares what
 * its delegate recorded in m_Calls with the expected calls. An event has no effect until a turn
 * handles it, so the tests push, turn and only then look. m_Calls keeps growing from launch
 * onwards, which is why tests that compare it whole clear it first. The last test goes without the
 * fixture and takes ApplicationMain from start to return.
 */
#include "tests/Platform/UIKit/UIKitHostFixture.h"

#include "Platform/Media/AudioSession.h"
#include "Platform/UIKit/NotificationCenter.h"

#include <csignal>
#include "tests/TestSupport/ProgramCommandLine.h"

using namespace uikit;

namespace
{
// Delegate calls or notification names, in the order they came.
typedef std::vector<std::string> Calls;
}

TEST_F(UIKitHostTest, LaunchFinishesThenActivatesOnTheNextTurnWithoutAnyFocusEvent)
{
    // Launching alone leaves the application inactive; the activation belongs to the first turn.
    EXPECT_EQ(m_Calls, (Calls{"will-finish-launching", "did-finish-launching"}));
    EXPECT_EQ(m_App->State(), kApplicationStateInactive);
    EXPECT_TRUE(m_App->IsHeadless());
    Turn();
    EXPECT_EQ(m_Calls, (Calls{"will-finish-launching", "did-finish-launching", "did-become-active"}));
    EXPECT_EQ(m_App->State(), kApplicationStateActive);
    // Further turns must not activate again, so the count stays at the three calls above.
    Turn(3);
    EXPECT_EQ(m_Calls.size(), 3u);
    EXPECT_NE(m_Log.Text().find("UIKit: headless through SDL's offscreen video driver"), std::string::npos)
        << m_Log.Text();
}

TEST_F(UIKitHostTest, FocusGainedBeforeTheFirstTurnGivesOneActivation)
{
    auto window = ShowWindow(Size{320, 240});
    // Pushed before any turn, so the first turn meets both the activation owed from launch and the
    // focus event. Together they may give just one call.
    Push(WindowEvent(*window, SDL_WINDOWEVENT_FOCUS_GAINED));
    Turn(2);
    EXPECT_EQ(std::count(m_Calls.begin(), m_Calls.end(), "did-become-active"), 1);
}

TEST_F(UIKitHostTest, HostEventsDriveTheLifecycle)
{
    auto window = ShowWindow(Size{320, 240});
    Turn();
    // Drops the launch and activation calls, so that the first step is compared with its own calls
    // alone.
    m_Calls.clear();
    struct Step
    {
        uint32_t type;
        uint8_t windowEvent;
        Calls expected;
        ApplicationState state;
    };
    // Each step starts in the state the one before it left, so the order matters. A repeated focus
    // loss or restore gives no calls. Focus gained in the background gives none either: the
    // application stays there until the window is restored, which brings will-enter-foreground
    // before did-become-active.
    const Step steps[] = {
        {SDL_WINDOWEVENT, SDL_WINDOWEVENT_FOCUS_LOST, {"will-resign-active"}, kApplicationStateInactive},
        {SDL_WINDOWEVENT, SDL_WINDOWEVENT_FOCUS_LOST, {}, kApplicationStateInactive},
        {SDL_WINDOWEVENT, SDL_WINDOWEVENT_FOCUS_GAINED, {"did-become-active"}, kApplicationStateActive},
        {SDL_WINDOWEVENT,
         SDL_WINDOWEVENT_MINIMIZED,
         {"will-resign-active", "did-enter-background"},
         kApplicationStateBackground},
        {SDL_WINDOWEVENT, SDL_WINDOWEVENT_FOCUS_GAINED, {}, kApplicationStateBackground},
        {SDL_WINDOWEVENT,
         SDL_WINDOWEVENT_RESTORED,
         {"will-enter-foreground", "did-become-active"},
         kApplicationStateActive},
        {SDL_WINDOWEVENT, SDL_WINDOWEVENT_RESTORED, {}, kApplicationStateActive},
        {SDL_APP_LOWMEMORY, 0, {"memory-warning"}, kApplicationStateActive},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(testing::Message() << "event " << step.type << "/" << int(step.windowEvent));
        SDL_Event e;
        SDL_zero(e);
        if (step.type == SDL_WINDOWEVENT)
            e = WindowEvent(*window, step.windowEvent);
        else
            e.type = step.type;
        Push(e);
        Turn();
        EXPECT_EQ(m_Calls, step.expected);
        EXPECT_EQ(m_App->State(), step.state);
        m_Calls.clear();
    }
}

TEST_F(UIKitHostTest, LifecycleCallsArePostedAsNotifications)
{
    Calls seen;
    // Only the address of this variable counts. It is the key for the four registrations, and one
    // RemoveObserver() call with it ends them.
    const int observer = 0;
    for (const char* name : {kApplicationDidBecomeActiveNotification, kApplicationWillResignActiveNotification,
                             kApplicationDidReceiveMemoryWarningNotification, kApplicationWillTerminateNotification})
        NotificationCenter::Default().AddObserver(&observer, name, m_App,
                                                  [&](const Notification& n) { seen.push_back(n.name); });
    auto window = ShowWindow(Size{100, 100});
    Turn();
    Push(WindowEvent(*window, SDL_WINDOWEVENT_FOCUS_LOST));
    SDL_Event low;
    SDL_zero(low);
    low.type = SDL_APP_LOWMEMORY;
    Push(low);
    Turn();
    // Terminate() posts its notification during the call itself: no turn follows before the
    // observer is removed, and the name is still expected in the list.
    m_App->Terminate(0);
    // The callbacks hold a reference to the local list, so they have to be gone before the test
    // returns.
    NotificationCenter::Default().RemoveObserver(&observer);
    EXPECT_EQ(seen, (Calls{kApplicationDidBecomeActiveNotification, kApplicationWillResignActiveNotification,
                           kApplicationDidReceiveMemoryWarningNotification, kApplicationWillTerminateNotification}));
}

TEST_F(UIKitHostTest, AnOutputDeviceThatGoesIsARouteChange)
{
    struct Case
    {
        uint32_t type;
        uint8_t capture;
        int notices;
    };
    const Case cases[] = {
        {SDL_AUDIODEVICEREMOVED, 0, 1},
        // A microphone is no output route; additions are SDL's listing.
        {SDL_AUDIODEVICEREMOVED, 1, 0},
        {SDL_AUDIODEVICEADDED, 0, 0},
    };
    for (const Case& c : cases)
    {
        // The counter is also the observer key. It is new for each case, so the registration must
        // be removed before the iteration ends.
        int notices = 0;
        NotificationCenter::Default().AddObserver(&notices, media::kAudioSessionRouteChangeNotification, nullptr,
                                                  [&](const Notification&) { ++notices; });
        SDL_Event e;
        SDL_zero(e);
        e.type = c.type;
        // Tells a microphone (1) from an output (0); with the same removal event, only the output
        // gives a notice.
        e.adevice.iscapture = c.capture;
        Push(e);
        Turn();
        NotificationCenter::Default().RemoveObserver(&notices);
        EXPECT_EQ(notices, c.notices) << c.type << " capture " << int(c.capture);
    }
}

// Desktop windows close and processes get signals: each is the delegate's
// quit request, which by default terminates once with status 0.
TEST_F(UIKitHostTest, QuitRequestsTerminateOnceAndRunReturnsZero)
{
    auto window = ShowWindow(Size{200, 100});
    enum Source
    {
        kClose,
        kQuit,
        kInterrupt,
    };
    // Each source runs a full life of an application: request, Run(), shutdown, then a new launch
    // for the next source.
    for (Source source : {kClose, kQuit, kInterrupt})
    {
        SCOPED_TRACE(int(source));
        if (source == kClose)
            Push(WindowEvent(*window, SDL_WINDOWEVENT_CLOSE));
        else if (source == kQuit)
        {
            SDL_Event quit;
            SDL_zero(quit);
            quit.type = SDL_QUIT;
            Push(quit);
        }
        else
            std::raise(SIGINT);
        // A further request after the first.
        Push(WindowEvent(*window, SDL_WINDOWEVENT_CLOSE));
        // Run() returns once the application has terminated. The extra close request was already
        // queued by then, and the two counts of 1 show that it neither asked the delegate again
        // nor terminated twice.
        EXPECT_EQ(m_App->Run(), 0);
        EXPECT_EQ(std::count(m_Calls.begin(), m_Calls.end(), "quit-requested"), 1);
        EXPECT_EQ(std::count(m_Calls.begin(), m_Calls.end(), "will-terminate"), 1);
        // The next source gets a fresh application.
        window.reset();
        // The window is released before the application is shut down, and m_App is not used again
        // until Launch() has replaced it.
        uikit::Application::Shutdown();
        // The new delegate records into the same list, so without this the counts for the next
        // source would include the last one's calls.
        m_Calls.clear();
        uikit::LaunchOptions options;
        options.headless = true;
        options.requireGraphics = false;
        m_App = Application::Launch(options, [this] { return std::make_unique<RecordingDelegate>(m_Calls); });
        ASSERT_NE(m_App, nullptr);
        window = ShowWindow(Size{200, 100});
    }
}

TEST_F(UIKitHostTest, EventsForUnknownWindowsAreIgnored)
{
    auto window = ShowWindow(Size{320, 240});
    Turn();
    m_Calls.clear();
    SDL_Event e = WindowEvent(*window, SDL_WINDOWEVENT_FOCUS_LOST);
    // Moves the id off the only window shown here. With the right id these two events would have
    // recorded will-resign-active and quit-requested.
    e.window.windowID = window->HostWindowID() + 100;
    Push(e);
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    Push(e);
    Turn();
    EXPECT_TRUE(m_Calls.empty());
    EXPECT_EQ(m_App->State(), kApplicationStateActive);
}

TEST(ApplicationMain, RunsOnTheDummyDriverWhenAskedForAndReturnsTheStatus)
{
    LogCapture log;
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    const char* argv[] = {"corva-player", "-headless"};
    struct Quitter : ApplicationDelegate
    {
        // Terminating on the first activation lets ApplicationMain return without outside events,
        // and its 0 is the status expected below.
        void DidBecomeActive(Application& app) override { app.Terminate(0); }
    };
    EXPECT_EQ(ApplicationMain(2, argv, [] { return std::make_unique<Quitter>(); }), 0) << log.Text();
    RestoreProgramCommandLine();
    // By the time ApplicationMain returns, the shared application is gone.
    EXPECT_EQ(Application::Shared(), nullptr);
    EXPECT_NE(log.Text().find("SDL's dummy video driver"), std::string::npos) << log.Text();
    unsetenv("SDL_VIDEODRIVER");
}
