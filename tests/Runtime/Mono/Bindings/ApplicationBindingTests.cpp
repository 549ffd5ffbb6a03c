/*
 * Calls the native functions behind the scripting Application, SystemInfo, Screen and Cursor
 * members directly and compares their answers with engine state that each test arranges. The base
 * fixture loads the test assemblies and collects log entries. A derived fixture installs a managed
 * log handler that copies each forwarded entry into a namespace-level list, which the tests then
 * inspect. Managers, the URL opener, the network source and the screen state outlive a single
 * test, so the tests that replace them put them back before they end.
 */
#include "Managed/CorvaEngine/Application.h"
#include "Platform/UIKit/DeviceInfo.h"
#include "Platform/UIKit/ScreenState.h"
#include "Runtime/Core/Utilities/File.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Core/Utilities/Version.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Mono/Bindings/ApplicationBindings.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingArrays.h"
#include "Runtime/Mono/ScriptingThreads.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "Runtime/Services/Input/InputManager.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Mono/Bindings/RaisedExceptionText.h"
#include "tests/Runtime/Mono/ScriptingTestSupport.h"

#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/ClassInfo.h"
#include "Platform/ManagedRuntime/String.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/utsname.h>
#include <thread>
#include <vector>

namespace ScriptingTests
{
namespace
{
class ApplicationBindingTest : public testing::Test
{
protected:
    // Members are constructed before SetUp runs, so this drops anything logged while the
    // assemblies were loading.
    void SetUp() override { log.entries.clear(); }

    // Declared ahead of `loaded`, so it exists while the assemblies load and is destroyed after
    // them.
    LogEntries log;
    LoadedMonoManager loaded{AllTestAssemblies()};
};

TEST_F(ApplicationBindingTest, QuitSetsBothFlagsAndThePlayerAnswersItsConstants)
{
    InputManager::InitializeClass();
    InputManager* input = NewTestObject<InputManager>();
    // Application_Quit takes no argument and finds its target through this manager slot, so the
    // slot has to be filled first.
    SetGameManager(kManagerInputManager, input);
    Application_Quit();
    EXPECT_TRUE(input->GetQuitRequested());
    EXPECT_TRUE(input->GetShouldQuit());
    // The slot is emptied before the object is destroyed, so it does not point at freed memory,
    // and the second quit runs with no manager.
    SetGameManager(kManagerInputManager, nullptr);
    DestroySingleObject(input);
    // Without an input manager there is nothing to ask.
    Application_Quit();

    EXPECT_EQ(Application_get_isEditor().value, 0);
    EXPECT_EQ(Application_get_platform(), 8);
    EXPECT_EQ(Text(Application_get_corvaVersion()), GetCorvaVersion());
    EXPECT_EQ(Text(Application_get_dataPath()), AppendPathName(GetApplicationDataFolder(), "Data").c_str());
}

TEST_F(ApplicationBindingTest, OpenURLPassesANullURLAsEmptyAndReachabilityFollowsTheInterfaces)
{
    std::vector<std::string> urls;
    // The opener captures the local `urls` by reference, so it must be reset before the test
    // returns.
    SetURLOpener(
        [&](const std::vector<std::string>& arguments)
        {
            // The URL is the last of the arguments the opener receives.
            urls.push_back(arguments.back());
            return true;
        });
    // The two escaped bytes are one non-ASCII character in UTF-8; getting them back unchanged
    // shows that the trip through a managed string loses nothing.
    Application_OpenURL(System::String::New("https://example.invalid/?q=\xc3\xa9"));
    Application_OpenURL(nullptr);
    SetURLOpener(nullptr);
    EXPECT_EQ(urls, (std::vector<std::string>{"https://example.invalid/?q=\xc3\xa9", ""}));

    SetNetworkInterfaceSource([] { return std::vector<NetworkInterfaceState>{{"wlan0", true, false, true}}; });
    EXPECT_EQ(Application_get_internetReachability(), 2);
    // Compared with the entry above, just the name and the second flag differ, yet the answer
    // drops from 2 to 0.
    SetNetworkInterfaceSource([] { return std::vector<NetworkInterfaceState>{{"lo", true, true, true}}; });
    EXPECT_EQ(Application_get_internetReachability(), 0);
    SetNetworkInterfaceSource(nullptr);
}

// A forwarded entry as the managed handler saw it.
struct Forwarded
{
    std::string message;
    int32_t type;
};
// Kept outside the fixture because RecordForwarded is a plain function with no access to fixture
// members.
std::vector<Forwarded> s_Forwarded;
bool s_LogFromHandler = false;

void RecordForwarded(System::Object*, System::String* message, System::String*, CorvaEngine::LogType type)
{
    // Stored before the handler logs, so a recursive call would show up as a second entry after
    // this one.
    s_Forwarded.push_back({Text(message), int32_t(type)});
    if (s_LogFromHandler)
        LogReport(kLogModeLog, "logged by the handler");
}

class LogForwardingTest : public ApplicationBindingTest
{
protected:
    void SetUp() override
    {
        ApplicationBindingTest::SetUp();
        s_Forwarded.clear();
        s_LogFromHandler = false;
        // A delegate without a target object, placed in the managed static field through which the
        // entries are forwarded.
        CorvaEngine::Application::s_LogCallbackHandler =
            CorvaEngine::Application::LogCallback::New(nullptr, &RecordForwarded);
    }
    // Unregisters the native callback first, then drops the handler, so no entry is forwarded to a
    // cleared field.
    void TearDown() override
    {
        Application_SetLogCallbackDefined(ScriptingBool(false));
        CorvaEngine::Application::s_LogCallbackHandler = nullptr;
    }
};

TEST_F(LogForwardingTest, TheHandlerIsRegisteredOnceHoweverOftenItIsDefined)
{
    auto& list = EngineCallbacks::Get().log;
    // Other callbacks may already be registered, so the counts are compared with this starting
    // value.
    const uint32_t before = list.GetNumRegistered();
    Application_SetLogCallbackDefined(ScriptingBool(true));
    Application_SetLogCallbackDefined(ScriptingBool(true));
    EXPECT_EQ(list.GetNumRegistered(), before + 1);
    LogReport(kLogModeWarning, "once");
    ASSERT_EQ(s_Forwarded.size(), 1u);
    EXPECT_EQ(s_Forwarded[0].message, "once");
    EXPECT_EQ(s_Forwarded[0].type, int32_t(kLogTypeWarning));

    Application_SetLogCallbackDefined(ScriptingBool(false));
    EXPECT_EQ(list.GetNumRegistered(), before);
    LogReport(kLogModeLog, "not forwarded");
    EXPECT_EQ(s_Forwarded.size(), 1u);
}

TEST_F(LogForwardingTest, UnattachedThreadsAreSkippedAndAHandlerThatLogsDoesNotRecurse)
{
    Application_SetLogCallbackDefined(ScriptingBool(true));
    // A new std::thread is not attached to the managed runtime, so it cannot run the handler. It
    // is joined before the check so that the list is not read while the thread may still be
    // logging.
    std::thread unattached([] { LogReport(kLogModeLog, "from an unattached thread"); });
    unattached.join();
    EXPECT_TRUE(s_Forwarded.empty());

    s_LogFromHandler = true;
    LogReport(kLogModeLog, "outer");
    // The handler logs from inside the forwarding call. If that inner entry were forwarded as
    // well, the size would be 2 or more.
    ASSERT_EQ(s_Forwarded.size(), 1u);
    EXPECT_EQ(s_Forwarded[0].message, "outer");
}

TEST_F(ApplicationBindingTest, SystemInfoAnswersFromTheHostAndTheEmptyCapabilities)
{
    struct utsname host;
    ASSERT_EQ(uname(&host), 0);
    // The expected text is the system name, a space and the release: "Linux" and "6.1" would give
    // "Linux 6.1".
    EXPECT_EQ(Text(SystemInfo_get_operatingSystem()), std::string(host.sysname) + " " + host.release);
    EXPECT_EQ(Text(SystemInfo_get_processorType()), host.machine);
    EXPECT_EQ(Text(SystemInfo_get_deviceModel()), host.machine);
    EXPECT_EQ(Text(SystemInfo_get_graphicsDeviceName()), "");
    EXPECT_EQ(Text(SystemInfo_get_graphicsDeviceVersion()), "");
    EXPECT_EQ(SystemInfo_get_graphicsShaderLevel(), 20);
    const int32_t language = Application_get_systemLanguage();
    // The language depends on the host, so the test checks just its range and that a second call
    // agrees.
    EXPECT_GE(language, 0);
    EXPECT_LE(language, 42);
    EXPECT_EQ(Application_get_systemLanguage(), language);
}

TEST_F(ApplicationBindingTest, ScreenGivesAnEmptyResolutionArrayAndTheShellsSizeAtSixtyHertz)
{
    System::Array* resolutions = Screen_get_resolutions();
    // Having no modes is reported as an array of length 0 with the right element class, not as
    // null, so a script can loop over it unchecked.
    ASSERT_NE(resolutions, nullptr);
    EXPECT_EQ(ScriptingArrayLength(resolutions), 0);
    EXPECT_EQ(resolutions->GetElementClass(), GetCoreScriptingClasses().Class(kCoreResolution));

    ResetScreenState();
    ReportScreenGeometry(640, 1136, kPortrait);
    ScreenResolution current{};
    Screen_INTERNAL_get_currentResolution(&current);
    EXPECT_EQ(current.width, 640);
    EXPECT_EQ(current.height, 1136);
    EXPECT_EQ(current.refreshRate, 60);
    EXPECT_EQ(Screen_get_width(), 640);
    EXPECT_EQ(Screen_get_height(), 1136);
    EXPECT_EQ(Screen_get_orientation(), kPortrait);
    EXPECT_EQ(Screen_get_dpi(), 0.0f);
    ResetScreenState();
}

TEST_F(ApplicationBindingTest, FullScreenRequestsArePendingChangesOnly)
{
    ScreenManager& screen = GetScreenManager();
    // -1 stands for no pending request.
    screen.m_RequestedFullScreen = -1;
    // The steps below assume that the screen starts in full screen.
    ASSERT_EQ(Screen_get_fullScreen().value, 1);
    const struct
    {
        bool flag;
        // Asking for true at first matches the current state and leaves -1. False then queues 0,
        // and repeating it changes nothing. The later true queues 1 instead of returning to -1,
        // because a request is already pending.
        int32_t pending;
    } steps[] = {{true, -1}, {false, 0}, {false, 0}, {true, 1}, {true, 1}};
    for (const auto& step : steps)
    {
        Screen_set_fullScreen(ScriptingBool(step.flag));
        EXPECT_EQ(screen.m_RequestedFullScreen, step.pending) << step.flag;
    }
    screen.m_RequestedFullScreen = -1;
}

TEST_F(ApplicationBindingTest, OnlyASleepTimeoutOfMinusOneDisablesTheIdleTimer)
{
    const struct
    {
        int32_t timeout;
        // -2 is negative too but still allows sleep, so a test for "below zero" would fail here.
        // The second -1 shows that the timer can be disabled again after being allowed.
        bool sleepAllowed;
    } cases[] = {{-1, false}, {-2, true}, {-1, false}, {0, true}, {30, true}};
    for (const auto& c : cases)
    {
        Screen_set_sleepTimeout(c.timeout);
        EXPECT_EQ(CorvaIsScreenSleepAllowed(), c.sleepAllowed) << c.timeout;
    }
    // No expectation follows; the call just has to return.
    Cursor_set_visible(ScriptingBool(false));
}

} // namespace
} // namespace ScriptingTests
