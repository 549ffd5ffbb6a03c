#include "tests/Runtime/Network/Connect/ConnectTestSupport.h"

#include "Platform/UIKit/PlayerPrefs.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/Core/Utilities/Version.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Network/CloudWebService/EventRecord.h"
#include "Runtime/Network/Connect/ApplicationInformation.h"
#include "Runtime/Network/Connect/ConnectEvents.h"
#include "Runtime/Network/Connect/CorvaConnectService.h"
#include "Runtime/Platform/iOS/ShellSessionChangedHook.h"
#include "Runtime/Player/PlatformIdentity.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "tests/Runtime/Network/WebRequestTestSupport.h"
#include "tests/TestSupport/ProgramCommandLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace ConnectTests
{
namespace
{
using WebTests::PumpUntil;

// The base's transition table with handlers that only record and move to
// their state; one of them can ask for another state from inside.
class StateTableClient : public BaseCorvaConnectClient
{
public:
    CorvaEngine::CloudWebService::CloudServiceHandler* CreateService() override { return nullptr; }
    void ReportRunning() override {}
    void Initialize() override { Ran("Initialize", kConnectStateInitialized); }
    void RequestConfig() override { Ran("RequestConfig", kConnectStateConfiguring); }
    void Start() override { Ran("Start", kConnectStateRunning); }
    void Pause() override { Ran("Pause", kConnectStatePaused); }
    void Stop() override { Ran("Stop", kConnectStateStopped); }

    void Prepare(int32_t state, bool eventsEnabled, bool configApplied, bool newSession)
    {
        m_State.store(state);
        m_EventsEnabled = eventsEnabled;
        m_ConfigApplied = configApplied;
        m_NewSession = newSession;
    }
    void SetConfigApplied(bool applied) { m_ConfigApplied = applied; }

    std::vector<std::string> ran;
    int32_t reenter = -1;
    bool reentered = true;

private:
    void Ran(const char* name, int32_t state)
    {
        ran.push_back(name);
        SetState(state);
        if (reenter >= 0)
            reentered = ChangeState(reenter);
    }
};

TEST(ConnectClientStateTable, EachStateAcceptsRedirectsOrRefusesARequest)
{
    struct Case
    {
        int32_t state;
        int32_t request;
        bool eventsEnabled;
        bool configApplied;
        bool newSession;
        const char* handler; // null: refused
    };
    const int32_t none = kConnectStateNone, initialized = kConnectStateInitialized,
                  configuring = kConnectStateConfiguring, running = kConnectStateRunning, paused = kConnectStatePaused,
                  stopped = kConnectStateStopped;
    const Case cases[] = {
        {none, initialized, true, false, false, "Initialize"},
        {none, running, true, false, false, nullptr},
        {none, stopped, true, false, false, nullptr},
        {stopped, initialized, true, false, false, "Initialize"},
        {stopped, running, true, true, false, nullptr},
        {stopped, stopped, true, false, false, nullptr},
        {initialized, initialized, true, false, false, nullptr},
        {initialized, running, true, false, false, "RequestConfig"},
        {initialized, configuring, true, false, false, "RequestConfig"},
        {initialized, paused, true, false, false, nullptr},
        {initialized, stopped, true, false, false, "Stop"},
        {configuring, configuring, true, false, false, nullptr},
        {configuring, running, true, false, false, "Start"},
        {configuring, running, false, false, false, "Pause"},
        {configuring, paused, true, false, false, "Pause"},
        {configuring, stopped, true, false, false, "Stop"},
        {configuring, initialized, true, false, false, "Initialize"},
        {running, running, true, true, false, nullptr},
        {running, paused, true, true, false, "Pause"},
        {running, stopped, true, true, false, "Stop"},
        {running, configuring, true, true, false, "RequestConfig"},
        {running, initialized, true, true, false, "Initialize"},
        {paused, paused, true, true, false, nullptr},
        {paused, running, true, true, false, "Start"},
        {paused, running, true, false, false, "RequestConfig"},
        {paused, running, true, true, true, "RequestConfig"},
        {paused, running, false, true, false, "Start"},
        {paused, configuring, true, true, false, "RequestConfig"},
        {paused, stopped, true, true, false, "Stop"},
    };
    for (const Case& c : cases)
    {
        StateTableClient client;
        client.Prepare(c.state, c.eventsEnabled, c.configApplied, c.newSession);
        const bool accepted = client.ChangeState(c.request);
        const std::string label = "state " + std::to_string(c.state) + " request " + std::to_string(c.request) +
                                  " enabled " + std::to_string(c.eventsEnabled) + " applied " +
                                  std::to_string(c.configApplied) + " new " + std::to_string(c.newSession);
        EXPECT_EQ(c.handler != nullptr, accepted) << label;
        if (c.handler != nullptr)
            EXPECT_EQ(std::vector<std::string>{c.handler}, client.ran) << label;
        else
        {
            EXPECT_TRUE(client.ran.empty()) << label;
            EXPECT_EQ(c.state, client.GetState()) << label;
        }
    }
}

TEST(ConnectClientStateTable, ARequestFromInsideAHandlerIsRefused)
{
    StateTableClient client;
    client.reenter = kConnectStateStopped;
    EXPECT_TRUE(client.ChangeState(kConnectStateInitialized));
    EXPECT_FALSE(client.reentered);
    EXPECT_EQ(std::vector<std::string>{"Initialize"}, client.ran);
    EXPECT_EQ(kConnectStateInitialized, client.GetState());
    // The guard is down again once the handler returned.
    client.reenter = -1;
    EXPECT_TRUE(client.ChangeState(kConnectStateStopped));
}

class ConnectClientTest : public ConnectTest
{
};

TEST_F(ConnectClientTest, SessionNotificationsDriveTheStates)
{
    StateTableClient client;
    // A start from none initialises, then asks to run: configuring.
    EXPECT_TRUE(client.OnSessionStateChanged(CorvaConnectService::kSessionStarted, 7));
    EXPECT_TRUE(client.IsNewSession());
    EXPECT_EQ(7u, client.GetCommonHeader().sessionid);
    EXPECT_EQ((std::vector<std::string>{"Initialize", "RequestConfig"}), client.ran);

    client.ran.clear();
    EXPECT_FALSE(client.OnSessionStateChanged(CorvaConnectService::kSessionPaused, 7));
    EXPECT_EQ(std::vector<std::string>{"Pause"}, client.ran);

    // Same session, configuration applied: straight back to running.
    client.ran.clear();
    client.SetConfigApplied(true);
    EXPECT_FALSE(client.OnSessionStateChanged(CorvaConnectService::kSessionResumed, 7));
    EXPECT_FALSE(client.IsNewSession());
    EXPECT_EQ(std::vector<std::string>{"Start"}, client.ran);

    // A resume that begins a new session goes through configuring.
    client.OnSessionStateChanged(CorvaConnectService::kSessionPaused, 7);
    client.ran.clear();
    EXPECT_TRUE(client.OnSessionStateChanged(CorvaConnectService::kSessionResumed, 8));
    EXPECT_TRUE(client.IsNewSession());
    EXPECT_EQ(std::vector<std::string>{"RequestConfig"}, client.ran);
    EXPECT_EQ(8u, client.GetCommonHeader().sessionid);

    // A second start while configuring with events enabled starts at once.
    client.ran.clear();
    EXPECT_TRUE(client.OnSessionStateChanged(CorvaConnectService::kSessionStarted, 8));
    EXPECT_EQ(std::vector<std::string>{"Start"}, client.ran);
}

TEST_F(ConnectClientTest, InitializeFromSettingsTakesTheIdentityAndTheTestSwitches)
{
    struct Case
    {
        const char* cloudProjectId;
        bool testMode;
        int32_t testInitMode;
        std::string appId;
        int32_t initMode;
    };
    const std::string local = "local." + Str(GUIDToString(m_PlayerSettings->productGUID));
    const Case cases[] = {
        {"project-1", true, 1, "project-1", 1},  {"project-1", true, 2, "project-1", 2},
        {"project-1", true, 0, "project-1", 0},  {"project-1", true, 3, "project-1", 0},
        {"project-1", true, -2, "project-1", 0}, {"", true, 2, local, 2},
        {"project-1", false, 2, "project-1", 0},
    };
    for (const Case& c : cases)
    {
        m_PlayerSettings->cloudProjectId = c.cloudProjectId;
        m_Settings->testMode = c.testMode;
        m_Settings->testInitMode = c.testInitMode;
        StateTableClient client;
        ASSERT_TRUE(client.InitializeFromSettings()) << c.appId;
        EXPECT_EQ(c.appId, Str(client.GetAppId()));
        EXPECT_EQ(c.initMode, client.GetInitMode()) << c.testInitMode;
        EXPECT_EQ(std::vector<std::string>{"Initialize"}, client.ran);
        // The test URLs count only in test mode.
        EXPECT_EQ(c.testMode ? Str(m_Settings->testConfigUrl) : std::string(), Str(client.GetConfigUrlOverride()));
        EXPECT_EQ(c.testMode ? Str(m_Settings->testEventUrl) : std::string(), Str(client.GetEventsUrlOverride()));
    }

    SetGameManager(kManagerCorvaConnectSettings, nullptr);
    StateTableClient without;
    EXPECT_FALSE(without.InitializeFromSettings());
    EXPECT_TRUE(without.ran.empty());
    SetGameManager(kManagerCorvaConnectSettings, m_Settings);
}

// Nothing of the client's may appear: no folder, no preference, no request.
void ExpectDormant(const std::string& persistent, LocalHTTPServer& server, const char* label)
{
    CorvaConnectClient* client = GetCorvaConnectClientIfExists();
    ASSERT_NE(nullptr, client) << label;
    EXPECT_EQ(kConnectStateNone, client->GetState()) << label;
    EXPECT_NE(nullptr, GetPlayerLoopTable().slots[CorvaConnectClient::kPlayerLoopSlot]) << label;
    EXPECT_FALSE(std::filesystem::exists(persistent + "/Corva")) << label;
    EXPECT_FALSE(PlayerPrefs::HasKey("corva.cloud_userid")) << label;
    EXPECT_FALSE(PlayerPrefs::HasKey("corva.analytics_values")) << label;
    EXPECT_EQ(0u, server.RequestCount()) << label;
    EXPECT_EQ(0u, client->GetPendingCount()) << label;
}

TEST_F(ConnectClientTest, TheShellsHookMakesAClientThatStaysDormantWithoutItsSettings)
{
    struct Case
    {
        const char* label;
        bool settings;
    };
    const Case cases[] = {{"no connect settings", false}, {"settings outside test mode in batch mode", true}};
    for (const Case& c : cases)
    {
        const char* arguments[] = {"player", "-batchmode"};
        if (c.settings)
        {
            m_Settings->testMode = false;
            SetupCommandLineArguments(2, arguments);
            ASSERT_FALSE(IsInteractiveSession());
        }
        else
            SetGameManager(kManagerCorvaConnectSettings, nullptr);
        InstallShellSessionChangedHook();
        {
            CorvaConnectService tracker;
            tracker.SetSessionState(CorvaConnectService::kSessionStarted);
            ExpectDormant(s_Persistent, *m_Server, c.label);
            for (int32_t state : {CorvaConnectService::kSessionPaused, CorvaConnectService::kSessionResumed,
                                  CorvaConnectService::kSessionStopped})
                tracker.SetSessionState(state);
            RunMainThreadCallbacks();
            ExpectDormant(s_Persistent, *m_Server, c.label);
            EXPECT_EQ(Str(GUIDToString(m_BuildSettings->buildGUID)), Str(GetShellSessionRecord().buildGuid));
            EXPECT_EQ(Str(GetDeviceId()), Str(GetShellSessionRecord().deviceId));
            EXPECT_EQ("", Str(GetShellSessionRecord().cloudUserId));
        }
        RemoveShellSessionChangedHook();
        DestroyCorvaConnectClient();
        EXPECT_EQ(nullptr, GetPlayerLoopTable().slots[CorvaConnectClient::kPlayerLoopSlot]);
        RestoreProgramCommandLine();
        SetGameManager(kManagerCorvaConnectSettings, m_Settings);
        m_Settings->testMode = true;
    }
}

TEST_F(ConnectClientTest, TheHooksClientHearsTheNotificationThatMadeIt)
{
    InstallShellSessionChangedHook();
    Notify(CorvaConnectService::kSessionStarted, 5);
    CorvaConnectClient* client = GetCorvaConnectClientIfExists();
    ASSERT_NE(nullptr, client);
    EXPECT_EQ(kConnectStateConfiguring, client->GetState());
    EXPECT_EQ(5u, client->GetCommonHeader().sessionid);
    ASSERT_TRUE(PumpUntil([&] { return client->GetState() == kConnectStateRunning; }));
    // The next notification hands the shell the id the client resolved.
    Notify(CorvaConnectService::kSessionPaused, 5);
    EXPECT_EQ(Str(client->GetCommonHeader().userid), Str(GetShellSessionRecord().cloudUserId));
    EXPECT_FALSE(GetShellSessionRecord().cloudUserId.empty());
    RemoveShellSessionChangedHook();
}

std::string ExpectedCommon(const CorvaConnectClient& client, const ConnectTest&, uint64_t sessionId)
{
    const ConnectCommonHeader& header = client.GetCommonHeader();
    std::string common = "{\"appid\":\"project-1\",\"userid\":\"" + Str(header.userid) +
                         "\",\"sessionid\":" + std::to_string(sessionId) + ",\"platform\":\"" + GetPlatformName() +
                         "\",\"platformid\":" + std::to_string(GetRuntimePlatform()) + ",\"sdk_ver\":\"u" +
                         GetCorvaVersion() + "\"";
    if (header.debugDevice)
        common += ",\"debug_device\":true";
    common += ",\"localprojectid\":\"11111111222222223333333344444444\"";
    common += ",\"build_guid\":\"" + Str(GUIDToString(GUID(0xAAAAAAAA, 0xBBBBBBBB, 0xCCCCCCCC, 0xDDDDDDDD))) + "\"";
    if (!GetDeviceId().empty())
        common += ",\"deviceid\":\"" + Str(GetDeviceId()) + "\"";
    return common + "}";
}

TEST_F(ConnectClientTest, EndToEndTheConfigurationIsFetchedAppliedAndTheBatchesArrive)
{
    for (bool debugBuild : {false, true})
    {
        m_BuildSettings->isDebugBuild = debugBuild;
        m_Settings->testInitMode = 2;
        std::filesystem::create_directories(HandlerFolder());
        WriteWhole(HandlerFolder() + "/stale", "old");
        SetConfigDocument("{\"connect\":{\"protocol_version\":1,\"session\":{\"dispatch_retry_in_sec\":[4,5],"
                          "\"grouping\":{\"max_num_in_queue\":1,\"max_timeout_in_sec\":13,\"max_num_in_group\":9,"
                          "\"archived_session_expiry_time_in_sec\":99,\"max_continuous_request\":3,"
                          "\"max_continuous_request_timeout_in_sec\":11}}}}");
        const size_t before = m_Server->RequestCount();
        {
            RecordingClient client;
            StartSession(client, 42);
            CorvaEngine::CloudWebService::CloudServiceHandler* handler = client.GetHandler();
            ASSERT_NE(nullptr, handler);
            EXPECT_EQ("project-1", Str(handler->GetClientName()));
            EXPECT_EQ(HandlerFolder(), Str(handler->GetRootFolder()));
            // Init mode 2 empties the handler's folder first.
            EXPECT_FALSE(Exists(HandlerFolder() + "/stale"));
            EXPECT_TRUE(client.IsConfigApplied());
            EXPECT_EQ("\"tag-1\"", Str(client.GetPersistentValues().configEtag));

            const std::vector<RecordedRequest> sent = m_Server->Requests();
            ASSERT_GT(sent.size(), before);
            const RecordedRequest& request = sent[before];
            EXPECT_EQ("POST", request.method);
            EXPECT_EQ("/config", request.target);
            ASSERT_NE(nullptr, request.Header("Accept"));
            EXPECT_EQ("*/*", *request.Header("Accept"));
            ASSERT_NE(nullptr, request.Header("Content-Type"));
            EXPECT_EQ("application/json", *request.Header("Content-Type"));
            const std::string common = ExpectedCommon(client, *this, 42);
            EXPECT_EQ("{\"common\":" + common + "}", request.body);
            EXPECT_EQ(common, Str(client.GetCommonHeader().Write()));

            const CorvaEngine::CloudWebService::DispatchConfig& dispatch = client.GetDispatchConfig();
            EXPECT_EQ(1u, dispatch.protocol);
            EXPECT_EQ(9u, dispatch.maximumEventsPerRequest);
            EXPECT_EQ(99u, dispatch.archiveExpirySeconds);
            EXPECT_EQ(3u, dispatch.maximumContinuousRequests);
            EXPECT_EQ(11u, dispatch.continuousPauseSeconds);
            EXPECT_EQ((std::vector<uint32_t>{4, 5}),
                      std::vector<uint32_t>(dispatch.retryDelays.begin(), dispatch.retryDelays.end()));
            EXPECT_EQ(m_Server->URL("/events"), Str(dispatch.jsonEndpoint));
            EXPECT_EQ(m_Server->URL("/events"), Str(dispatch.linesEndpoint));
            EXPECT_EQ(CorvaEngine::CloudWebService::DataProducer::kStateRunning, handler->GetWriter().GetState());
            EXPECT_EQ(13, handler->GetWriter().GetMaximumSeconds());

            // The first batch: the start events, in order, under the header.
            ASSERT_TRUE(PumpUntil(
                [&]
                {
                    const std::vector<RecordedRequest> all = m_Server->Requests();
                    size_t batches = 0;
                    for (size_t i = before; i < all.size(); ++i)
                        batches += all[i].target == "/events" ? 1 : 0;
                    return batches >= 3;
                }));
            std::string events;
            const std::vector<RecordedRequest> all = m_Server->Requests();
            for (size_t i = before; i < all.size(); ++i)
            {
                const RecordedRequest& r = all[i];
                if (r.target != "/events")
                    continue;
                events += r.body;
                // One event a block: the queue's size reached the writer.
                EXPECT_EQ(1u, TypesIn(r.body).size()) << r.body;
                ASSERT_NE(nullptr, r.Header("Content-Type"));
                EXPECT_EQ("application/json", *r.Header("Content-Type"));
                const std::string* debugHeader = r.Header("debug_device");
                if (debugBuild)
                {
                    ASSERT_NE(nullptr, debugHeader);
                    EXPECT_EQ("true", *debugHeader);
                }
                else
                    EXPECT_EQ(nullptr, debugHeader);
            }
            EXPECT_NE(std::string::npos, events.find(common)) << events;
            std::vector<std::string> types = TypesIn(events);
            std::sort(types.begin(), types.end());
            EXPECT_EQ((std::vector<std::string>{"analytics.appInstall.v1", "analytics.appStart.v1",
                                                "analytics.deviceInfo.v1"}),
                      types)
                << events;
        }
        ResetBetweenCases();
    }
}

TEST_F(ConnectClientTest, TheCachedConfigurationIsReadFirstAndKeptWhereTheDownloadIsSilent)
{
    std::filesystem::create_directories(HandlerFolder());
    WriteWhole(HandlerFolder() + "/config",
               "{\"connect\":{\"events_end_point\":\"cached\",\"protocol_version\":0},\"prefs\":{\"k\":5}}");
    RecordingClient client;
    StartSession(client, 42);
    const ConfigValue config = client.GetConnectConfig().Get();
    EXPECT_EQ("cached", Str(config.eventsEndPoint));
    // The download's own value wins where it has one.
    EXPECT_EQ(1, config.protocolVersion);
    EXPECT_EQ(1, client.GetProtocolVersion());
    RemoteSettingsStore::Entry entry;
    ASSERT_TRUE(client.GetRemoteSettings().Find(core::string("k"), entry));
    EXPECT_EQ(5.0, entry.number);
    // The download replaced the cached file.
    EXPECT_EQ("{\"connect\":{\"protocol_version\":1}}", ReadWhole(HandlerFolder() + "/config"));
}

TEST_F(ConnectClientTest, AServerErrorLeavesTheClientConfiguring)
{
    {
        std::lock_guard<std::mutex> lock(s_ConfigMutex);
        s_ConfigStatus = 500;
    }
    RecordingClient client;
    Notify(CorvaConnectService::kSessionStarted, 3);
    ASSERT_TRUE(
        PumpUntil([&] { return m_Server->RequestCount() == 1 && client.GetHandler()->GetDownloadCount() == 0; }));
    RunMainThreadCallbacks();
    EXPECT_EQ(kConnectStateConfiguring, client.GetState());
    EXPECT_FALSE(client.IsConfigApplied());
    EXPECT_TRUE(client.Events().empty());
}

TEST_F(ConnectClientTest, TheProtocolVersionChoosesTheEventFrame)
{
    struct Case
    {
        const char* document;
        uint32_t kind;
        bool versioned;
    };
    const Case cases[] = {
        {"{\"connect\":{}}", CorvaEngine::CloudWebService::kEventKindLines, true},
        {"{\"connect\":{\"protocol_version\":1}}", CorvaEngine::CloudWebService::kEventKindLines, true},
        {"{\"connect\":{\"protocol_version\":0}}", CorvaEngine::CloudWebService::kEventKindDefault, false}};
    for (const Case& c : cases)
    {
        SetConfigDocument(c.document);
        {
            RecordingClient client;
            StartSession(client, 42);
            const std::vector<RecordedEvent> events = client.Events();
            ASSERT_EQ(3u, events.size()) << c.document;
            const char* const names[] = {"appStart", "appInstall", "deviceInfo"};
            for (size_t i = 0; i < events.size(); ++i)
            {
                EXPECT_EQ(c.kind, events[i].kind) << c.document;
                EXPECT_TRUE(events[i].sendNow);
                const std::string type = MemberOf(events[i].text, "type");
                if (c.versioned)
                {
                    EXPECT_EQ("\"analytics." + std::string(names[i]) + ".v1\"", type);
                    EXPECT_EQ(std::to_string(kWallClockMilliseconds), MemberOf(MemberOf(events[i].text, "msg"), "ts"));
                    EXPECT_EQ("<absent>", MemberOf(events[i].text, "ts"));
                }
                else
                {
                    EXPECT_EQ("\"" + std::string(names[i]) + "\"", type);
                    EXPECT_EQ(std::to_string(kWallClockMilliseconds), MemberOf(events[i].text, "ts"));
                    EXPECT_EQ("<absent>", MemberOf(events[i].text, "msg"));
                }
            }
            // Priorities become the record flags: close the block, then save at once.
            EXPECT_EQ(1u, events[0].flags);
            EXPECT_EQ(1u, events[1].flags);
            EXPECT_EQ(2u, events[2].flags);
        }
        ResetBetweenCases();
    }
}

std::string Msg(const RecordedEvent& event)
{
    return MemberOf(event.text, "msg");
}

std::string CurrentAppVersion()
{
    ApplicationInformation* application = GetApplicationInformation();
    return application != nullptr ? Str(application->GetApplicationVersion()) : std::string();
}

std::string Quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

TEST_F(ConnectClientTest, AFirstStartReportsTheInstallAndTheDeviceAndSavesIt)
{
    RecordingClient client;
    StartSession(client, 42);
    EXPECT_EQ((std::vector<std::string>{"analytics.appStart.v1", "analytics.appInstall.v1", "analytics.deviceInfo.v1"}),
              client.Types());
    const std::vector<RecordedEvent> events = client.Events();
    EXPECT_EQ(Quoted(GetCorvaVersion()), MemberOf(Msg(events[1]), "corva_ver"));
    const std::string appVersion = CurrentAppVersion();
    EXPECT_EQ(appVersion.empty() ? "<absent>" : Quoted(appVersion), MemberOf(Msg(events[1]), "app_ver"));

    const std::string saved = ReadWhole(HandlerFolder() + "/values");
    EXPECT_EQ("true", MemberOf(saved, "app_installed")) << saved;
    EXPECT_EQ(Quoted(GetCorvaVersion()), MemberOf(saved, "engine_ver"));
    EXPECT_EQ(std::to_string(DeviceInfoEvent().deviceInfoHash), MemberOf(saved, "app_info_hash"));

    // A new session in the same process: the start, not the unchanged device.
    Notify(CorvaConnectService::kSessionPaused, 42);
    client.ClearEvents();
    Notify(CorvaConnectService::kSessionResumed, 43);
    ASSERT_TRUE(PumpUntil([&] { return client.GetState() == kConnectStateRunning; }));
    EXPECT_EQ((std::vector<std::string>{"analytics.appStart.v1"}), client.Types());

    // Same session again: nothing at all.
    Notify(CorvaConnectService::kSessionPaused, 43);
    client.ClearEvents();
    Notify(CorvaConnectService::kSessionResumed, 43);
    EXPECT_EQ(kConnectStateRunning, client.GetState());
    EXPECT_TRUE(client.Types().empty());
}

TEST_F(ConnectClientTest, UpdatesAndTheStoredHashDecideTheLaterStartsReports)
{
    const DeviceInfoEvent device;
    const std::string engine = GetCorvaVersion();
    const std::string app = CurrentAppVersion();
    struct Case
    {
        const char* label;
        std::string values;
        std::vector<std::string> types;
        std::string corvaVer;
        std::string appVer;
    };
    const Case cases[] = {
        {"application update",
         "{\"app_installed\":true,\"engine_ver\":" + Quoted(engine) + ",\"app_ver\":\"0.0-old\"}",
         {"analytics.appStart.v1", "analytics.appUpdate.v1", "analytics.deviceInfo.v1"},
         "<absent>",
         app.empty() ? "<absent>" : Quoted(app)},
        {"engine update",
         "{\"app_installed\":true,\"engine_ver\":\"0.1\",\"app_ver\":" + Quoted(app) + "}",
         {"analytics.appStart.v1", "analytics.appUpdate.v1", "analytics.deviceInfo.v1"},
         Quoted(engine),
         "<absent>"},
        {"nothing changed but the hash is new",
         "{\"app_installed\":true,\"engine_ver\":" + Quoted(engine) + ",\"app_ver\":" + Quoted(app) + "}",
         {"analytics.appStart.v1", "analytics.deviceInfo.v1"},
         "",
         ""},
        {"a values file cut short counts as none",
         "{\"app_installed\":true,\"app_info_hash\":" + std::to_string(device.deviceInfoHash),
         {"analytics.appStart.v1", "analytics.appInstall.v1", "analytics.deviceInfo.v1"},
         "",
         ""},
        {"a values file that is not an object counts as none",
         "[true]",
         {"analytics.appStart.v1", "analytics.appInstall.v1", "analytics.deviceInfo.v1"},
         "",
         ""},
        {"the stored hash is the device's",
         "{\"app_installed\":true,\"engine_ver\":\"0.1\",\"app_ver\":\"0.0-old\",\"app_info_hash\":" +
             std::to_string(device.deviceInfoHash) + "}",
         {"analytics.appStart.v1"},
         "",
         ""},
    };
    for (const Case& c : cases)
    {
        std::filesystem::create_directories(HandlerFolder());
        WriteWhole(HandlerFolder() + "/values", c.values);
        {
            RecordingClient client;
            StartSession(client, 42);
            EXPECT_EQ(c.types, client.Types()) << c.label;
            const std::vector<RecordedEvent> events = client.Events();
            if (!c.corvaVer.empty() && events.size() > 1)
            {
                EXPECT_EQ(c.corvaVer, MemberOf(Msg(events[1]), "corva_ver")) << c.label;
                EXPECT_EQ(c.appVer, MemberOf(Msg(events[1]), "app_ver")) << c.label;
                // The versions are stored once reported.
                const std::string saved = ReadWhole(HandlerFolder() + "/values");
                EXPECT_EQ(Quoted(engine), MemberOf(saved, "engine_ver")) << c.label;
                EXPECT_EQ(Quoted(app), MemberOf(saved, "app_ver")) << c.label;
            }
        }
        ResetBetweenCases();
    }
}

TEST_F(ConnectClientTest, RunningReportsAndTheAdvertisingFormCarryOnlyTheirFields)
{
    const char* previous = std::getenv("TZ");
    const std::string saved = previous != nullptr ? previous : "";
    setenv("TZ", "XYZ+3", 1);
    tzset();
    RecordingClient client;
    StartSession(client, 42);
    client.ClearEvents();
    client.ReportRunning();
    client.OnAdsIdReceived(core::string("ad-1"), true, core::string());
    client.OnAdsIdReceived(core::string("ad-2"), true, core::string("refused"));
    client.OnAdsIdReceived(core::string(), true, core::string());
    // The provider's answer here is empty: nothing is sent.
    m_Settings->enableAdsIdRequest = true;
    client.AskForAdsId();
    const std::vector<RecordedEvent> events = client.Events();
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ("\"analytics.appRunning.v1\"", MemberOf(events[0].text, "type"));
    EXPECT_EQ("{\"ts\":" + std::to_string(kWallClockMilliseconds) + ",\"duration\":0,\"local_time_offset\":10800000}",
              Msg(events[0]));
    EXPECT_FALSE(events[0].sendNow);
    EXPECT_EQ(0u, events[0].flags);
    EXPECT_EQ("\"analytics.deviceInfo.v1\"", MemberOf(events[1].text, "type"));
    EXPECT_EQ("{\"ts\":" + std::to_string(kWallClockMilliseconds) + ",\"adsid\":\"ad-1\",\"ads_tracking\":true}",
              Msg(events[1]));
    EXPECT_FALSE(events[1].sendNow);
    if (previous != nullptr)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST_F(ConnectClientTest, PendingEventsGoInOrderAtStartAndDisabledEventsAreDropped)
{
    struct Case
    {
        const char* document;
        int32_t state;
    };
    const Case cases[] = {{"{\"connect\":{\"enabled\":true}}", kConnectStateRunning},
                          {"{\"connect\":{\"enabled\":false}}", kConnectStatePaused}};
    for (const Case& c : cases)
    {
        SetConfigDocument(c.document);
        const size_t before = m_Server->RequestCount();
        {
            RecordingClient client;
            Notify(CorvaConnectService::kSessionStarted, 42);
            ASSERT_EQ(kConnectStateConfiguring, client.GetState());
            client.OnAdsIdReceived(core::string("ad-1"), true, core::string());
            client.OnAdsIdReceived(core::string("ad-2"), false, core::string());
            EXPECT_EQ(2u, client.GetPendingCount());
            ASSERT_TRUE(PumpUntil([&] { return client.GetState() == c.state; })) << c.document;
            if (c.state == kConnectStateRunning)
            {
                EXPECT_EQ(0u, client.GetPendingCount());
                // The start events were sent first; the waiting ones follow in
                // order, and the pause's flush sends their block.
                Notify(CorvaConnectService::kSessionPaused, 42);
                std::string waited;
                ASSERT_TRUE(PumpUntil(
                    [&]
                    {
                        for (const RecordedRequest& r : m_Server->Requests())
                            if (r.target == "/events" && r.body.find("ad-1") != std::string::npos)
                                waited = r.body;
                        return !waited.empty();
                    }));
                const size_t device = waited.find("\"os_ver\"");
                const size_t first = waited.find("\"adsid\":\"ad-1\"");
                EXPECT_LT(device, first) << waited;
                const size_t second = waited.find("\"adsid\":\"ad-2\"");
                ASSERT_NE(std::string::npos, second) << waited;
                EXPECT_LT(first, second) << waited;
                // After the device's report, before the pause's running report.
                const std::vector<std::string> types = TypesIn(waited);
                EXPECT_EQ((std::vector<std::string>{"analytics.deviceInfo.v1", "analytics.deviceInfo.v1",
                                                    "analytics.deviceInfo.v1", "analytics.appRunning.v1"}),
                          types)
                    << waited;
            }
            else
            {
                // Dropped; the pause's own running report waits, nothing is sent.
                EXPECT_FALSE(client.IsEventsEnabled());
                EXPECT_EQ(1u, client.GetPendingCount());
                RunMainThreadCallbacks();
                for (size_t i = before; i < m_Server->Requests().size(); ++i)
                    EXPECT_NE("/events", m_Server->Requests()[i].target) << m_Server->Requests()[i].body;
            }
        }
        ResetBetweenCases();
    }
}

TEST_F(ConnectClientTest, TheRunningCheckFollowsTheIntervalsAndRepeatsTheLast)
{
    RecordingClient client;
    EXPECT_EQ(BaseCorvaConnectClient::kDefaultRunningInterval, client.GetRunningInterval());
    StartSession(client, 42);
    EXPECT_EQ(60u, client.GetRunningInterval());
    client.ClearEvents();
    std::vector<uint32_t> reportedAt;
    const uint32_t start = 1000;
    for (uint32_t t = start; t <= start + 60 + 120 + 120 + 300 + 600 + 900 * 3; ++t)
    {
        const size_t before = client.Events().size();
        client.RunningCheck(t);
        if (client.Events().size() != before)
            reportedAt.push_back(t - start);
    }
    EXPECT_EQ((std::vector<uint32_t>{60, 180, 300, 600, 1200, 2100, 3000, 3900}), reportedAt);
    for (const std::string& type : client.Types())
        EXPECT_EQ("analytics.appRunning.v1", type);
}

TEST_F(ConnectClientTest, PauseStopAndDestructionUndoWhatTheClientSetUp)
{
    EngineCallbacks& callbacks = EngineCallbacks::Get();
    const uint32_t subscribed = callbacks.analyticsSessionChanged.GetNumRegistered();
    {
        RecordingClient client;
        EXPECT_EQ(subscribed + 1, callbacks.analyticsSessionChanged.GetNumRegistered());
        EXPECT_NE(nullptr, GetPlayerLoopTable().slots[CorvaConnectClient::kPlayerLoopSlot]);
        EXPECT_TRUE(client.GetRemoteSettings().IsListenerRegistered());
        StartSession(client, 42);
        CorvaEngine::CloudWebService::CloudServiceHandler* handler = client.GetHandler();
        ASSERT_NE(nullptr, handler);
        const int32_t references = handler->GetReferenceCount();

        client.ClearEvents();
        Notify(CorvaConnectService::kSessionPaused, 42);
        EXPECT_EQ(kConnectStatePaused, client.GetState());
        EXPECT_EQ((std::vector<std::string>{"analytics.appRunning.v1"}), client.Types());
        EXPECT_EQ(CorvaEngine::CloudWebService::DataProducer::kStatePaused, handler->GetWriter().GetState());

        client.ClearEvents();
        Notify(CorvaConnectService::kSessionStopped, 42);
        EXPECT_EQ(kConnectStateStopped, client.GetState());
        EXPECT_EQ((std::vector<std::string>{"analytics.appStop.v1"}), client.Types());
        EXPECT_EQ(nullptr, client.GetHandler());
        EXPECT_EQ(CorvaEngine::CloudWebService::DataProducer::kStateStopped, handler->GetWriter().GetState());
        EXPECT_EQ(references - 1, handler->GetReferenceCount());
        EXPECT_EQ(nullptr, handler->GetListener());
        // The "connect" listener is gone: documents no longer reach the configuration.
        client.GetConfigListeners().DispatchConfigDocument(core::string("{\"connect\":{\"protocol_version\":7}}"));
        EXPECT_EQ(1, client.GetConnectConfig().Get().protocolVersion);

        // The next start initialises again; a stop while running reports first.
        client.ClearEvents();
        StartSession(client, 50);
        client.ClearEvents();
        Notify(CorvaConnectService::kSessionStopped, 50);
        EXPECT_EQ((std::vector<std::string>{"analytics.appRunning.v1", "analytics.appStop.v1"}), client.Types());
    }
    EXPECT_EQ(subscribed, callbacks.analyticsSessionChanged.GetNumRegistered());
    EXPECT_EQ(nullptr, GetPlayerLoopTable().slots[CorvaConnectClient::kPlayerLoopSlot]);
}
} // namespace
} // namespace ConnectTests
