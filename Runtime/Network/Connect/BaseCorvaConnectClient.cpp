#include "Runtime/Network/Connect/BaseCorvaConnectClient.h"

#include "Platform/UIKit/PlayerPrefs.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/Core/Utilities/Version.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Network/CloudWebService/CloudServiceEvent.h"
#include "Runtime/Network/CloudWebService/EventRecord.h"
#include "Runtime/Network/Connect/ApplicationInformation.h"
#include "Runtime/Network/Connect/CloudUserId.h"
#include "Runtime/Network/Connect/ConnectEvents.h"
#include "Runtime/Network/Connect/CorvaConnectService.h"
#include "Runtime/Network/Connect/CorvaConnectSettings.h"
#include "Runtime/Network/Connect/PersistentValues.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlatformIdentity.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Serialization/JsonTransfer.h"
#include "Runtime/Services/Jobs/BackgroundJobQueue.h"
#include "Runtime/Services/Logging/LogAssert.h"

namespace CorvaEngine
{
namespace Connect
{
namespace
{
const char* const kConnectConfigKey = "connect";
const char* const kConnectConfigFileName = "config";
const char* const kConnectValuesFileName = "values";
const char* const kConnectValuesPreferenceKey = "corva.analytics_values";

enum ConnectMainThreadTask : int32_t
{
    kConnectTaskFirstConfigRead = 0,
    kConnectTaskApplyConfig = 1,
};

// Carries queued steps to the main thread; the client may be gone by then.
struct ConnectMainThreadNotice
{
    std::atomic<int32_t> references{1};
    BaseCorvaConnectClient* client;

    void Release()
    {
        if (references.fetch_sub(1, std::memory_order_acq_rel) == 1)
            CORVA_DELETE(this, kMemCloudService);
    }
};

struct ConnectQueuedTask
{
    ConnectMainThreadNotice* notice;
    int32_t task;
};

void OnConnectSection(void* client, const core::string&, JsonTransferReader& reader)
{
    static_cast<BaseCorvaConnectClient*>(client)->GetConnectConfig().Read(reader);
}

core::string ConnectText(const char* text)
{
    return core::string(text, kMemCloudService);
}
} // namespace

BaseCorvaConnectClient::BaseCorvaConnectClient()
    : m_ConfigListeners(CORVA_NEW(ConfigListeners, kMemCloudService)()), m_Pending(kMemCloudService)
{
    ConnectMainThreadNotice* notice = CORVA_NEW(ConnectMainThreadNotice, kMemCloudService)();
    notice->client = this;
    m_MainThreadNotice = notice;
}

BaseCorvaConnectClient::~BaseCorvaConnectClient()
{
    DropPendingEvents();
    CORVA_DELETE(m_ConfigListeners, kMemCloudService);
    static_cast<ConnectMainThreadNotice*>(m_MainThreadNotice)->client = nullptr;
    static_cast<ConnectMainThreadNotice*>(m_MainThreadNotice)->Release();
}

void BaseCorvaConnectClient::SetState(int32_t state)
{
    int32_t current = m_State.load(std::memory_order_acquire);
    while (!m_State.compare_exchange_weak(current, state, std::memory_order_acq_rel))
    {
    }
}

bool BaseCorvaConnectClient::ChangeState(int32_t request)
{
    if (m_InTransition)
        return false;
    m_InTransition = true;
    const int32_t state = GetState();
    int32_t target = request;
    bool accepted = request != state;
    if (accepted)
    {
        switch (state)
        {
        case kConnectStateNone:
        case kConnectStateStopped:
            accepted = request == kConnectStateInitialized;
            break;
        case kConnectStateInitialized:
            if (request == kConnectStateRunning)
                target = kConnectStateConfiguring;
            else if (request == kConnectStatePaused)
                accepted = false;
            break;
        case kConnectStateConfiguring:
            if (request == kConnectStateRunning && !m_EventsEnabled)
                target = kConnectStatePaused;
            break;
        case kConnectStatePaused:
            if (request == kConnectStateRunning && (!m_ConfigApplied || m_NewSession))
                target = kConnectStateConfiguring;
            break;
        default:
            break;
        }
    }
    if (accepted)
    {
        switch (target)
        {
        case kConnectStateInitialized:
            Initialize();
            break;
        case kConnectStateConfiguring:
            RequestConfig();
            break;
        case kConnectStateRunning:
            Start();
            break;
        case kConnectStatePaused:
            Pause();
            break;
        case kConnectStateStopped:
            Stop();
            break;
        default:
            accepted = false;
            break;
        }
    }
    m_InTransition = false;
    return accepted;
}

bool BaseCorvaConnectClient::OnSessionStateChanged(int32_t state, uint64_t sessionId)
{
    m_NewSession = sessionId != m_CommonHeader.sessionid;
    m_CommonHeader.sessionid = sessionId;
    switch (state)
    {
    case CorvaConnectService::kSessionPaused:
        ChangeState(kConnectStatePaused);
        return false;
    case CorvaConnectService::kSessionStopped:
        ShutdownClient();
        return false;
    case CorvaConnectService::kSessionStarted:
    case CorvaConnectService::kSessionResumed:
        break;
    default:
        return false;
    }
    const int32_t current = GetState();
    if ((current == kConnectStateNone || current == kConnectStateStopped) && !InitializeFromSettings())
        return false;
    if (state == CorvaConnectService::kSessionResumed && !m_NewSession)
    {
        ChangeState(kConnectStateRunning);
        return false;
    }
    return ChangeState(kConnectStateRunning);
}

bool BaseCorvaConnectClient::InitializeFromSettings()
{
    CorvaConnectSettings* settings = GetCorvaConnectSettings();
    if (settings == nullptr)
        return false;
    int32_t initMode = -1;
    core::string eventsUrl;
    core::string configUrl;
    if (settings->testMode)
    {
        eventsUrl = settings->testEventUrl;
        configUrl = settings->testConfigUrl;
        initMode = settings->testInitMode;
    }
    else if (!IsInteractiveSession())
        return false;
    if (!configUrl.empty())
        m_ConfigUrlOverride = configUrl;
    if (!eventsUrl.empty())
    {
        m_EventsUrlOverride = eventsUrl;
        m_NewEventsUrlOverride = eventsUrl;
    }
    PlayerSettings* player = GetPlayerSettings();
    const core::string cloudProjectId = player != nullptr ? player->cloudProjectId : core::string();
    const core::string localProjectId = player != nullptr ? GUIDToString(player->productGUID) : core::string();
    SetIdentity(cloudProjectId, localProjectId, initMode);
    return true;
}

void BaseCorvaConnectClient::SetIdentity(const core::string& cloudProjectId, const core::string& localProjectId,
                                         int32_t initMode)
{
    m_AppId = !cloudProjectId.empty() ? cloudProjectId : ConnectText("local.") + localProjectId;
    m_CloudProjectId = cloudProjectId;
    m_LocalProjectId = localProjectId;
    m_InitMode = initMode >= 0 && initMode <= 2 ? initMode : 0;
    ChangeState(kConnectStateInitialized);
}

void BaseCorvaConnectClient::Initialize()
{
    SetState(kConnectStateInitialized);
    m_ConfigApplied = false;
    const BuildSettings* build = GetBuildSettingsPtr();
    m_CommonHeader.appid = m_AppId;
    m_CommonHeader.sdkVersion = ConnectText("u") + core::string(GetCorvaVersion());
    m_CommonHeader.platform = GetPlatformName();
    m_CommonHeader.platformid = static_cast<uint32_t>(GetRuntimePlatform());
    m_CommonHeader.localProjectId = m_LocalProjectId;
    m_CommonHeader.debugDevice = build != nullptr && build->isDebugBuild;
    m_CommonHeader.userid = GetCloudUserId();
    m_FilesAvailable = !CloudWebService::GetCloudServicePersistentDataPath().empty();
    if (m_Handler == nullptr)
    {
        m_Handler = CreateService();
        if (m_Handler != nullptr)
            m_Handler->AddRef();
    }
    if (!m_ConnectConfig.listenerRegistered.exchange(true))
        m_ConfigListeners->RegisterConfigListener(ConnectText(kConnectConfigKey), &OnConnectSection, this);
    if (m_Handler == nullptr)
        CORVA_REPORT_RETURN(, kLogModeError, "The analytics client has no cloud service to work with.");
    m_Handler->Initialize(m_AppId, static_cast<uint32_t>(m_InitMode));
    m_Handler->SetListener(this);
}

void BaseCorvaConnectClient::RequestConfig()
{
    const int32_t previous = GetState();
    SetState(kConnectStateConfiguring);
    if (previous == kConnectStatePaused && !m_ConfigApplied)
        return;
    m_ConfigApplied = false;
    if (m_ConfigSeen.load(std::memory_order_acquire))
        FetchConfig();
    else
        ReadCachedConfig();
}

void BaseCorvaConnectClient::ReadCachedConfig()
{
    if (m_Handler != nullptr)
        m_Handler->ReadFileAsync(ConnectText(kConnectConfigFileName));
}

void BaseCorvaConnectClient::OnFileRead(const core::string&, const core::string& content, bool read)
{
    if (GetState() == kConnectStateStopped)
        return;
    if (read)
        m_ConfigListeners->DispatchConfigDocument(content);
    if (!m_ConfigSeen.exchange(true, std::memory_order_acq_rel))
    {
        // The values and the request belong to the main thread, as do the
        // preferences and the handler's downloads.
        QueueOnMainThread(kConnectTaskFirstConfigRead);
        return;
    }
    if (GetState() == kConnectStateConfiguring)
        QueueOnMainThread(kConnectTaskApplyConfig);
}

void BaseCorvaConnectClient::OnConfigDownloaded(const core::string& tag)
{
    if (GetState() == kConnectStateStopped)
        return;
    if (!tag.empty() && m_PersistentValues != nullptr)
        m_PersistentValues->configEtag = tag;
    ReadCachedConfig();
}

void BaseCorvaConnectClient::QueueOnMainThread(int32_t task)
{
    if (GetBackgroundJobQueue() == nullptr)
        CORVA_REPORT_RETURN(, kLogModeError, "The analytics client cannot reach the main thread.");
    ConnectMainThreadNotice* notice = static_cast<ConnectMainThreadNotice*>(m_MainThreadNotice);
    notice->references.fetch_add(1, std::memory_order_relaxed);
    ConnectQueuedTask* queued = CORVA_NEW(ConnectQueuedTask, kMemCloudService)();
    queued->notice = notice;
    queued->task = task;
    ScheduleMainThreadCallback(&BaseCorvaConnectClient::RunQueuedTask, queued);
}

void BaseCorvaConnectClient::RunQueuedTask(void* data)
{
    ConnectQueuedTask* queued = static_cast<ConnectQueuedTask*>(data);
    if (BaseCorvaConnectClient* client = queued->notice->client)
    {
        if (queued->task == kConnectTaskFirstConfigRead)
            client->RunFirstConfigRead();
        else if (queued->task == kConnectTaskApplyConfig && client->GetState() != kConnectStateStopped)
            client->ApplyConfig();
    }
    queued->notice->Release();
    CORVA_DELETE(queued, kMemCloudService);
}

void BaseCorvaConnectClient::RunFirstConfigRead()
{
    RestoreValues();
    FetchConfig();
}

void BaseCorvaConnectClient::FetchConfig()
{
    if (m_Handler == nullptr)
        return;
    core::string url = m_ConfigUrlOverride;
    if (url.empty())
        url = m_ConnectConfig.Get().configEndPoint;
    if (url.empty())
    {
        LogReport(kLogModeLog, "The analytics configuration endpoint is not set: no configuration is requested.");
        return;
    }
    CloudWebService::WebRequestRestHeaderMap headers;
    headers.Set(ConnectText("Accept"), ConnectText("*/*"), true);
    headers.Set(ConnectText("Content-Type"), ConnectText("application/json"), true);
    m_Handler->DownloadFile(ConnectText(kConnectConfigFileName), url, headers, m_CommonHeader.BuildConfigRequestBody());
}

void BaseCorvaConnectClient::ApplyConfig()
{
    const ConfigValue config = m_ConnectConfig.Get();
    m_EventsEnabled = config.enabled;
    if (!m_EventsEnabled)
        DropPendingEvents();
    if (config.protocolVersion >= 0)
        m_ProtocolVersion = config.protocolVersion;
    m_RunningIntervalIndex = 0;
    m_RunningInterval = config.appRunningTimeoutInSec.empty() ? kDefaultRunningInterval
                                                              : static_cast<uint32_t>(config.appRunningTimeoutInSec[0]);
    m_ConfigApplied = true;
    if (GetState() == kConnectStateConfiguring)
        ChangeState(kConnectStateRunning);
}

void BaseCorvaConnectClient::Start()
{
    SetState(kConnectStateRunning);
    if (m_NewSession && m_Handler != nullptr)
        m_Handler->ResetDispatcherRetry();
    PushCommonHeader();
    SetUpDispatcher();
    const bool wasInstalled = m_PersistentValues != nullptr && m_PersistentValues->appInstalled;
    if (m_NewSession)
    {
        AppStartEvent start;
        RecordEvent(start, true);
        if (m_PersistentValues != nullptr && !m_PersistentValues->appInstalled)
        {
            AppInstallEvent install;
            install.engineVersion = GetCorvaVersion();
            if (ApplicationInformation* application = GetApplicationInformation())
                install.appVersion = application->GetApplicationVersion();
            RecordEvent(install, true);
            m_PersistentValues->appInstalled = true;
        }
    }
    RunDeviceCheck(wasInstalled);
    SaveValues();
    {
        ScopedLock lock(m_PendingLock);
        for (CloudWebService::EventRecord* record : m_Pending)
        {
            if (m_Handler != nullptr)
                m_Handler->QueueEvent(record);
            record->Release();
        }
        m_Pending.clear();
    }
    m_NewSession = false;
}

void BaseCorvaConnectClient::PushCommonHeader()
{
    if (m_Handler == nullptr)
        return;
    const ConfigValue config = m_ConnectConfig.Get();
    m_Handler->StartEventHandler(m_CommonHeader.Write(), static_cast<int32_t>(config.session.grouping.maxNumInQueue),
                                 static_cast<int32_t>(config.session.grouping.maxTimeoutInSec));
}

void BaseCorvaConnectClient::SetUpDispatcher()
{
    const ConfigValue config = m_ConnectConfig.Get();
    const GroupingConfig& grouping = config.session.grouping;
    m_DispatchConfig.protocol = m_HeaderFormatSelector != 0 ? 2 : 1;
    m_DispatchConfig.maximumEventsPerRequest = grouping.maxNumInGroup;
    m_DispatchConfig.retryDelays.clear();
    for (int32_t delay : config.session.dispatchRetryInSec)
        m_DispatchConfig.retryDelays.push_back(static_cast<uint32_t>(delay));
    m_DispatchConfig.archiveExpirySeconds = grouping.archivedSessionExpiryTimeInSec;
    m_DispatchConfig.maximumContinuousRequests = grouping.maxContinuousRequest;
    m_DispatchConfig.continuousPauseSeconds = grouping.maxContinuousRequestTimeoutInSec;
    m_DispatchConfig.jsonEndpoint = !m_EventsUrlOverride.empty() ? m_EventsUrlOverride : config.eventsEndPoint;
    m_DispatchConfig.linesEndpoint =
        !m_NewEventsUrlOverride.empty() ? m_NewEventsUrlOverride : config.eventsNewEndPoint;
    if (m_DispatchConfig.jsonEndpoint.empty() && m_DispatchConfig.linesEndpoint.empty())
        LogReport(kLogModeLog, "The analytics events endpoints are not set: events stay archived.");
    CloudWebService::WebRequestRestHeaderMap headers;
    if (m_CommonHeader.debugDevice)
        headers.Set(ConnectText("debug_device"), ConnectText("true"), true);
    if (m_Handler != nullptr)
        m_Handler->ConfigureDispatcher(m_DispatchConfig, headers);
}

void BaseCorvaConnectClient::RunDeviceCheck(bool wasInstalled)
{
    if (m_PersistentValues == nullptr)
        return;
    DeviceInfoEvent device;
    DeviceInfoCache& cache = m_DeviceInfoCache;
    const bool changed = cache.osVersion != device.osVersion || cache.appVersion != device.appVersion ||
                         cache.engineVersion != device.engineVersion || cache.rooted != device.rooted ||
                         cache.debugBuild != device.debugBuild;
    cache.osVersion = device.osVersion;
    cache.appVersion = device.appVersion;
    cache.engineVersion = device.engineVersion;
    cache.rooted = device.rooted;
    cache.debugBuild = device.debugBuild;
    if (!changed || device.deviceInfoHash == m_PersistentValues->appInfoHash)
        return;
    device.FillDetails();
    m_PersistentValues->appInfoHash = device.deviceInfoHash;
    bool updated = false;
    if (wasInstalled)
    {
        AppUpdateEvent update;
        if (m_PersistentValues->engineVersion != device.engineVersion)
        {
            update.engineVersion = device.engineVersion;
            updated = true;
        }
        if (m_PersistentValues->appVersion != device.appVersion)
        {
            update.appVersion = device.appVersion;
            updated = true;
        }
        if (updated)
            RecordEvent(update, true);
    }
    RecordEvent(device, true);
    if (updated || !wasInstalled)
    {
        m_PersistentValues->engineVersion = device.engineVersion;
        m_PersistentValues->appVersion = device.appVersion;
    }
}

void BaseCorvaConnectClient::ReportRunningAndSave()
{
    ReportRunning();
    SaveValues();
}

void BaseCorvaConnectClient::Pause()
{
    ReportRunningAndSave();
    SetState(kConnectStatePaused);
    if (m_Handler == nullptr)
        return;
    m_Handler->Flush();
    m_Handler->PauseEventHandler(true);
}

void BaseCorvaConnectClient::Stop()
{
    if (GetState() == kConnectStateRunning)
        ReportRunningAndSave();
    AppStopEvent stop;
    RecordEvent(stop, true);
    if (m_Handler != nullptr)
        m_Handler->Flush();
    SetState(kConnectStateStopped);
    if (m_Handler == nullptr)
        return;
    m_Handler->StopEventHandler();
    m_Handler->StopDispatcher();
}

bool BaseCorvaConnectClient::RecordEvent(CloudWebService::CloudServiceEvent& event, bool sendNow)
{
    event.SetTimeStamp(GetConnectServiceWallClockMilliseconds());
    core::string text(kMemCloudService);
    CloudWebService::CloudServiceEvent::ToJson(event, text, static_cast<uint32_t>(m_ProtocolVersion),
                                               m_EventTypePrefix);
    CloudWebService::EventRecord* record = CloudWebService::EventRecord::Create(
        text, event.GetPriority(),
        m_ProtocolVersion != 0 ? CloudWebService::kEventKindLines : CloudWebService::kEventKindDefault);
    return QueueEventRecord(record, sendNow);
}

bool BaseCorvaConnectClient::QueueEventRecord(CloudWebService::EventRecord* record, bool sendNow)
{
    if (m_Handler != nullptr && (sendNow || GetState() == kConnectStateRunning))
    {
        const bool queued = m_Handler->QueueEvent(record);
        record->Release();
        return queued;
    }
    ScopedLock lock(m_PendingLock);
    m_Pending.push_back(record);
    return true;
}

size_t BaseCorvaConnectClient::GetPendingCount()
{
    ScopedLock lock(m_PendingLock);
    return m_Pending.size();
}

void BaseCorvaConnectClient::DropPendingEvents()
{
    ScopedLock lock(m_PendingLock);
    for (CloudWebService::EventRecord* record : m_Pending)
        record->Release();
    m_Pending.clear();
}

void BaseCorvaConnectClient::RunningCheck(uint32_t secondsSinceStartup)
{
    if (m_LastRunningReport == 0)
    {
        m_LastRunningReport = secondsSinceStartup;
        return;
    }
    if (secondsSinceStartup < m_LastRunningReport || secondsSinceStartup - m_LastRunningReport < m_RunningInterval)
        return;
    const ConfigValue config = m_ConnectConfig.Get();
    const dynamic_array<int32_t>& intervals = config.appRunningTimeoutInSec;
    if (m_RunningIntervalIndex + 1 < intervals.size())
        ++m_RunningIntervalIndex;
    m_RunningInterval =
        intervals.empty() ? kDefaultRunningInterval : static_cast<uint32_t>(intervals[m_RunningIntervalIndex]);
    m_LastRunningReport = secondsSinceStartup;
    ReportRunning();
}

void BaseCorvaConnectClient::ShutdownClient()
{
    if (GetState() == kConnectStateNone || m_Handler == nullptr || m_InTransition)
        return;
    ChangeState(kConnectStateStopped);
    if (m_ConnectConfig.listenerRegistered.exchange(false))
        m_ConfigListeners->UnregisterConfigListener(ConnectText(kConnectConfigKey), &OnConnectSection, this);
    m_Handler->ForgetListener(this);
    m_Handler->Release();
    m_Handler = nullptr;
}

void BaseCorvaConnectClient::SaveValues()
{
    if (m_PersistentValues == nullptr)
        return;
    const core::string text = m_PersistentValues->WriteText();
    if (m_FilesAvailable)
    {
        if (m_Handler != nullptr)
            m_Handler->WriteFile(ConnectText(kConnectValuesFileName), text.data(), text.size());
        return;
    }
    PlayerPrefs::SetString(kConnectValuesPreferenceKey, text.c_str());
}

void BaseCorvaConnectClient::RestoreValues()
{
    if (m_PersistentValues == nullptr)
        return;
    core::string text(kMemCloudService);
    bool read;
    if (m_FilesAvailable)
        read = m_Handler != nullptr && m_Handler->ReadFile(ConnectText(kConnectValuesFileName), text);
    else
    {
        const std::string stored = PlayerPrefs::GetString(kConnectValuesPreferenceKey, "");
        text.assign(stored.data(), stored.size());
        read = true;
    }
    if (read && !text.empty())
        m_PersistentValues->ReadText(text);
}
} // namespace Connect
} // namespace CorvaEngine
