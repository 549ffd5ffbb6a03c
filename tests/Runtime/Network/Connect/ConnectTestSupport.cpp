#include "tests/Runtime/Network/Connect/ConnectTestSupport.h"

#include "Platform/UIKit/PlayerPrefs.h"
#include "Runtime/Network/CloudWebService/EventRecord.h"
#include "Runtime/Network/Connect/CorvaConnectService.h"
#include "Runtime/Platform/iOS/ShellSessionChangedHook.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Network/WebRequestTestSupport.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <filesystem>

namespace ConnectTests
{
namespace
{
const TestClassRegistration s_SettingsClass(&RegisterCorvaConnectSettingsClass);

uint64_t FixedWallClock()
{
    return kWallClockMilliseconds;
}
uint64_t FixedMonotonic()
{
    return 0x1234;
}
constexpr ConnectServiceClocks kFixedClocks = {&FixedWallClock, &FixedMonotonic};
} // namespace

bool RecordingClient::QueueEventRecord(CorvaEngine::CloudWebService::EventRecord* record, bool sendNow)
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Events.push_back({record->GetText().c_str(), record->GetFlags(), record->GetKind(), sendNow});
    }
    return CorvaConnectClient::QueueEventRecord(record, sendNow);
}

std::vector<RecordedEvent> RecordingClient::Events()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Events;
}

std::vector<std::string> RecordingClient::Types()
{
    std::vector<std::string> types;
    for (const RecordedEvent& event : Events())
    {
        const std::string type = MemberOf(event.text, "type");
        types.push_back(type.size() >= 2 ? type.substr(1, type.size() - 2) : type);
    }
    return types;
}

void RecordingClient::ClearEvents()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Events.clear();
}

std::string MemberOf(const std::string& objectText, const char* name)
{
    rapidjson::Document document;
    document.Parse(objectText.c_str());
    if (document.HasParseError() || !document.IsObject() || !document.HasMember(name))
        return "<absent>";
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document[name].Accept(writer);
    return buffer.GetString();
}

std::vector<std::string> TypesIn(const std::string& text)
{
    std::vector<std::string> types;
    const std::string marker = "\"type\":\"";
    for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1))
    {
        const size_t start = at + marker.size();
        types.push_back(text.substr(start, text.find('"', start) - start));
    }
    return types;
}

void ConnectTest::SetUp()
{
    CloudServiceTest::SetUp();
    EnsureObjectModelStarted();
    // The runtime's own hook would make a second client on every notice.
    m_HookWasInstalled = IsShellSessionChangedHookInstalled();
    RemoveShellSessionChangedHook();
    DestroyCorvaConnectClient();

    std::filesystem::create_directories(m_Folder.Path() + "/prefs");
    PlayerPrefs::SetFolderForTesting(m_Folder.Path() + "/prefs");
    SetConnectServiceClocks(&kFixedClocks);
    SetConfigDocument("{\"connect\":{\"protocol_version\":1}}");
    {
        std::lock_guard<std::mutex> lock(s_ConfigMutex);
        s_ConfigStatus = 200;
    }
    m_Server = std::make_unique<LocalHTTPServer>(
        WebTests::Routed({{"/config",
                           [](const RecordedRequest&)
                           {
                               std::lock_guard<std::mutex> lock(s_ConfigMutex);
                               return WebTests::Answer(s_ConfigStatus, s_ConfigDocument, {{"ETag", "\"tag-1\""}});
                           }},
                          {"/events", [](const RecordedRequest&) { return WebTests::Answer(200, "ok"); }}},
                         256));
    ASSERT_TRUE(m_Server->IsListening());

    m_Settings = NewTestObject<CorvaConnectSettings>();
    m_Settings->testMode = true;
    m_Settings->testConfigUrl = core::string(m_Server->URL("/config").c_str());
    m_Settings->testEventUrl = core::string(m_Server->URL("/events").c_str());
    SetGameManager(kManagerCorvaConnectSettings, m_Settings);

    m_PlayerSettings = NewTestObject<PlayerSettings>();
    m_PlayerSettings->cloudProjectId = kCloudProjectId;
    m_PlayerSettings->productGUID = GUID(0x11111111, 0x22222222, 0x33333333, 0x44444444);
    SetGameManager(kManagerPlayerSettings, m_PlayerSettings);
    m_BuildSettings = NewTestObject<BuildSettings>();
    m_BuildSettings->buildGUID = GUID(0xAAAAAAAA, 0xBBBBBBBB, 0xCCCCCCCC, 0xDDDDDDDD);
    m_BuildSettings->isDebugBuild = false;
    SetGameManager(kManagerBuildSettings, m_BuildSettings);
}

void ConnectTest::ReleaseHandler()
{
    // The handler's first reference is its creator's: the client's first
    // Initialize, which never gives it back.
    if (m_Manager != nullptr && m_Manager->GetHandlerCount() != 0)
        m_Manager->GetCloudServiceHandler(CorvaEngine::CloudWebService::kCloudServiceAnalytics)->Release();
}

void ConnectTest::ResetBetweenCases()
{
    DestroyCorvaConnectClient();
    RunMainThreadCallbacks();
    ReleaseHandler();
    std::filesystem::remove_all(s_Persistent + "/Corva");
    PlayerPrefs::DeleteKey("corva.cloud_userid");
    PlayerPrefs::DeleteKey("corva.analytics_values");
    m_Settings->cloudUserId.clear();
}

void ConnectTest::TearDown()
{
    DestroyCorvaConnectClient();
    RunMainThreadCallbacks();
    ReleaseHandler();
    SetGameManager(kManagerCorvaConnectSettings, nullptr);
    SetGameManager(kManagerPlayerSettings, nullptr);
    SetGameManager(kManagerBuildSettings, nullptr);
    DestroySingleObject(m_Settings);
    DestroySingleObject(m_PlayerSettings);
    DestroySingleObject(m_BuildSettings);
    if (m_Server)
        m_Server->Stop();
    SetConnectServiceClocks(nullptr);
    PlayerPrefs::SetFolderForTesting("");
    if (m_HookWasInstalled)
        InstallShellSessionChangedHook();
    CloudServiceTest::TearDown();
}

void ConnectTest::SetConfigDocument(const std::string& document)
{
    std::lock_guard<std::mutex> lock(s_ConfigMutex);
    s_ConfigDocument = document;
}

std::string ConnectTest::HandlerFolder() const
{
    return s_Persistent + "/Corva/" + kCloudProjectId + "/Analytics";
}

void ConnectTest::Notify(int32_t state, uint64_t sessionId)
{
    EngineCallbacks::Get().analyticsSessionChanged.Invoke(state, sessionId, 0);
}

void ConnectTest::StartSession(RecordingClient& client, uint64_t sessionId)
{
    Notify(CorvaConnectService::kSessionStarted, sessionId);
    ASSERT_TRUE(WebTests::PumpUntil([&] { return client.GetState() == kConnectStateRunning; }))
        << "state " << client.GetState();
}
} // namespace ConnectTests
