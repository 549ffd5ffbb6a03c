#include "Runtime/Network/Connect/CorvaConnectClient.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Network/CloudWebService/CloudWebServicesManager.h"
#include "Runtime/Network/Connect/ConnectEvents.h"
#include "Runtime/Network/Connect/CorvaConnectService.h"
#include "Runtime/Network/Connect/CorvaConnectSettings.h"
#include "Runtime/Platform/iOS/CorvaDeviceInfo.h"
#include "Runtime/Platform/iOS/TimeSinceStartup.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlatformIdentity.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"

#include <new>

namespace CorvaEngine
{
namespace Connect
{
namespace
{
// The platform code that always asks for the advertising identifier.
constexpr int32_t kConnectAdsIdPlatform = 11;

constinit CorvaConnectClient* s_ConnectClient = nullptr;

void ConnectClientFrame()
{
    CorvaConnectClient& client = GetCorvaConnectClient();
    if (client.AreRunningReportsEnabled() && client.GetState() == kConnectStateRunning)
        client.RunningCheck(static_cast<uint32_t>(GetTimeSinceStartup()));
}

void CleanUpConnectClient(void*)
{
    DestroyCorvaConnectClient();
}

// Creates nothing at start-up; the cleanup destroys the client.
RegisterRuntimeInitializeAndCleanup s_ConnectClientLifetime(nullptr, &CleanUpConnectClient);
} // namespace

CorvaConnectClient& GetCorvaConnectClient()
{
    if (s_ConnectClient == nullptr)
    {
        void* memory = AllocateWithLabel(sizeof(CorvaConnectClient), 16, kMemDefault, 0, "", 0);
        s_ConnectClient = new (memory) CorvaConnectClient();
    }
    return *s_ConnectClient;
}

CorvaConnectClient* GetCorvaConnectClientIfExists()
{
    return s_ConnectClient;
}

void DestroyCorvaConnectClient()
{
    CorvaConnectClient* client = s_ConnectClient;
    if (client == nullptr)
        return;
    s_ConnectClient = nullptr;
    client->~CorvaConnectClient();
    FreeWithLabel(client, kMemDefault);
}

core::string GetDeviceId()
{
    const char* id = CorvaGetDeviceUniqueIdentifier();
    return core::string(id != nullptr ? id : "");
}

CorvaConnectClient::CorvaConnectClient()
{
    m_EventTypePrefix = "analytics";
    m_HeaderFormatSelector = 0;
    m_ProtocolVersion = 1;
    m_PersistentValues = &m_Values;
    EngineCallbacks::Get().analyticsSessionChanged.Register(&OnSessionNotification, this);
    m_HooksRegistered = true;
    m_RemoteSettings.RegisterListener(GetConfigListeners());
    GetPlayerLoopTable().slots[kPlayerLoopSlot] = &ConnectClientFrame;
}

CorvaConnectClient::~CorvaConnectClient()
{
    GetPlayerLoopTable().slots[kPlayerLoopSlot] = nullptr;
    if (m_HooksRegistered)
        EngineCallbacks::Get().analyticsSessionChanged.Unregister(&OnSessionNotification, this);
    m_HooksRegistered = false;
    m_RemoteSettings.UnregisterListener(GetConfigListeners());
    ShutdownClient();
}

void CorvaConnectClient::OnSessionNotification(void* client, int state, uint64_t sessionId, uint64_t)
{
    CorvaConnectClient* self = static_cast<CorvaConnectClient*>(client);
    if (self->OnSessionStateChanged(state, sessionId))
        self->AskForAdsId();
}

CloudWebService::CloudServiceHandler* CorvaConnectClient::CreateService()
{
    CloudWebService::CloudWebServicesManager* manager = CloudWebService::GetCloudWebServicesManager();
    return manager != nullptr ? manager->GetCloudServiceHandler(CloudWebService::kCloudServiceAnalytics) : nullptr;
}

void CorvaConnectClient::Initialize()
{
    m_CommonHeader.deviceId = GetDeviceId();
    const BuildSettings* build = GetBuildSettingsPtr();
    m_CommonHeader.buildGuid = build != nullptr ? GUIDToString(build->buildGUID) : core::string();
    BaseCorvaConnectClient::Initialize();
}

void CorvaConnectClient::ReportRunning()
{
    const CorvaConnectService* session = GetCorvaConnectService();
    const uint64_t duration = session != nullptr ? session->GetSessionDuration() : 0;
    AppRunningEvent running(static_cast<uint32_t>(duration / 1000), static_cast<uint32_t>(m_FocusDuration / 1000),
                            static_cast<uint32_t>(m_PlayDuration / 1000), static_cast<uint32_t>(m_UserDuration / 1000));
    RecordEvent(running, false);
}

void CorvaConnectClient::AskForAdsId()
{
    CorvaConnectSettings* settings = GetCorvaConnectSettings();
    const bool wanted =
        GetRuntimePlatform() == kConnectAdsIdPlatform || (settings != nullptr && settings->enableAdsIdRequest);
    AdsIdProvider* provider = GetAdsIdProvider();
    if (wanted && IsInteractiveSession() && provider != nullptr)
        provider->RequestAdsId(this);
}

void CorvaConnectClient::OnAdsIdReceived(const core::string& adsId, bool trackingEnabled, const core::string& error)
{
    if (!error.empty() || adsId.empty())
        return;
    DeviceInfoEvent advertising(adsId, trackingEnabled);
    RecordEvent(advertising, false);
}
} // namespace Connect
} // namespace CorvaEngine
