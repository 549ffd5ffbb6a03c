#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Network/CloudWebService/CloudServiceHandler.h"
#include "Runtime/Network/CloudWebService/DispatchConfig.h"
#include "Runtime/Network/Connect/ConnectCommonHeader.h"
#include "Runtime/Network/Connect/ConnectConfig.h"
#include "Runtime/Services/Threads/Mutex.h"

#include <atomic>
#include <cstdint>

namespace CorvaEngine
{
namespace CloudWebService
{
class CloudServiceEvent;
class EventRecord;
} // namespace CloudWebService

namespace Connect
{
class BasePersistentValues;

enum ConnectClientState : int32_t
{
    kConnectStateNone = 0,
    kConnectStateInitialized = 1,
    kConnectStateConfiguring = 2,
    kConnectStateRunning = 3,
    kConnectStatePaused = 4,
    kConnectStateStopped = 5,
};

// The analytics client's machinery: it follows the player session through
// its states, fetches and applies the remote configuration, and turns the
// application's life into events for its cloud service handler. State
// changes run on the main thread; the handler reports file reads from its
// scheduler thread, and what must follow on the main thread is queued there.
class BaseCorvaConnectClient : public CloudWebService::ICloudServiceHandlerListener
{
public:
    static constexpr uint32_t kDefaultRunningInterval = 3600;

    BaseCorvaConnectClient();
    ~BaseCorvaConnectClient() override;
    BaseCorvaConnectClient(const BaseCorvaConnectClient&) = delete;
    BaseCorvaConnectClient& operator=(const BaseCorvaConnectClient&) = delete;

    void OnConfigDownloaded(const core::string& tag) override;
    void OnFileRead(const core::string& fileName, const core::string& content, bool read) override;

    // Takes over the record's reference.
    virtual bool QueueEventRecord(CloudWebService::EventRecord* record, bool sendNow);
    virtual bool RecordEvent(CloudWebService::CloudServiceEvent& event, bool sendNow);
    virtual CloudWebService::CloudServiceHandler* CreateService() = 0;
    virtual void Initialize();
    virtual void RequestConfig();
    virtual void Start();
    virtual void ReportRunningAndSave();
    virtual void Pause();
    virtual void Stop();
    virtual void ReportRunning() = 0;

    // Asks for a state; the transition table decides what runs. Refused
    // while a handler runs. True when a handler ran.
    bool ChangeState(int32_t request);
    // A session notification (0 stop, 1 start, 2 pause, 3 resume). True
    // when a start or new session ran a handler.
    bool OnSessionStateChanged(int32_t state, uint64_t sessionId);
    // Identity and switches from the connect settings; false without them,
    // or in a session that is not interactive outside test mode.
    bool InitializeFromSettings();
    void SetIdentity(const core::string& cloudProjectId, const core::string& localProjectId, int32_t initMode);
    // On the main thread, queued by the second and later configuration reads.
    void ApplyConfig();
    // Per frame while running, with the whole seconds since start-up.
    void RunningCheck(uint32_t secondsSinceStartup);
    void ShutdownClient();

    void SaveValues();
    void RestoreValues();

    int32_t GetState() const { return m_State.load(std::memory_order_acquire); }
    int32_t GetProtocolVersion() const { return m_ProtocolVersion; }
    int32_t GetInitMode() const { return m_InitMode; }
    const core::string& GetAppId() const { return m_AppId; }
    const core::string& GetConfigUrlOverride() const { return m_ConfigUrlOverride; }
    const core::string& GetEventsUrlOverride() const { return m_EventsUrlOverride; }
    const ConnectCommonHeader& GetCommonHeader() const { return m_CommonHeader; }
    ConnectConfig& GetConnectConfig() { return m_ConnectConfig; }
    ConfigListeners& GetConfigListeners() { return *m_ConfigListeners; }
    CloudWebService::CloudServiceHandler* GetHandler() const { return m_Handler; }
    const CloudWebService::DispatchConfig& GetDispatchConfig() const { return m_DispatchConfig; }
    uint32_t GetRunningInterval() const { return m_RunningInterval; }
    bool IsConfigApplied() const { return m_ConfigApplied; }
    bool IsEventsEnabled() const { return m_EventsEnabled; }
    bool IsNewSession() const { return m_NewSession; }
    bool AreFilesAvailable() const { return m_FilesAvailable; }
    size_t GetPendingCount();

    // Whether the per-frame running check runs; nothing in the player sets it.
    void SetRunningReportsEnabled(bool enabled) { m_RunningReports = enabled; }
    bool AreRunningReportsEnabled() const { return m_RunningReports; }

protected:
    void SetState(int32_t state);
    void ReadCachedConfig();
    void FetchConfig();
    void PushCommonHeader();
    void SetUpDispatcher();
    void RunDeviceCheck(bool wasInstalled);
    void DropPendingEvents();
    void RunFirstConfigRead();
    // Posts a step of the client to the main thread; dropped when the client
    // is gone by then.
    void QueueOnMainThread(int32_t task);
    static void RunQueuedTask(void* data);

    std::atomic<int32_t> m_State{kConnectStateNone};
    int32_t m_HeaderFormatSelector = 0;
    int32_t m_ProtocolVersion = 0;
    const char* m_EventTypePrefix = "";
    core::string m_AppId;
    core::string m_CloudProjectId;
    core::string m_LocalProjectId;
    core::string m_ConfigUrlOverride;
    core::string m_EventsUrlOverride;
    core::string m_NewEventsUrlOverride;
    uint64_t m_FocusDuration = 0;
    uint64_t m_PlayDuration = 0;
    uint64_t m_UserDuration = 0;
    uint32_t m_LastRunningReport = 0;
    uint32_t m_RunningIntervalIndex = 0;
    uint32_t m_RunningInterval = kDefaultRunningInterval;
    bool m_RunningReports = false;
    bool m_NewSession = false;
    bool m_FilesAvailable = false;
    bool m_ConfigApplied = false;
    std::atomic<bool> m_ConfigSeen{false};
    bool m_EventsEnabled = true;
    bool m_InTransition = false;
    CloudWebService::DispatchConfig m_DispatchConfig;
    CloudWebService::CloudServiceHandler* m_Handler = nullptr;
    Mutex m_PendingLock;
    int32_t m_InitMode = 0;
    struct DeviceInfoCache
    {
        core::string osVersion;
        core::string appVersion;
        core::string engineVersion;
        bool rooted = false;
        bool debugBuild = false;
    } m_DeviceInfoCache;
    ConnectCommonHeader m_CommonHeader;
    ConfigListeners* m_ConfigListeners;
    ConnectConfig m_ConnectConfig;
    BasePersistentValues* m_PersistentValues = nullptr;
    dynamic_array<CloudWebService::EventRecord*> m_Pending;
    // Shared with the steps queued for the main thread.
    void* m_MainThreadNotice;
};
} // namespace Connect
} // namespace CorvaEngine
