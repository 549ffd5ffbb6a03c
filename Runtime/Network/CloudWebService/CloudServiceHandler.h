#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/LinkedList.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Network/CloudWebService/CloudJobScheduler.h"
#include "Runtime/Network/CloudWebService/DataDispatcher.h"
#include "Runtime/Network/CloudWebService/DataProducer.h"
#include "Runtime/Network/CloudWebService/DispatchConfig.h"
#include "Runtime/Network/WebFileDownloader.h"
#include "Runtime/Network/WebRequestRestClient.h"
#include "Runtime/Network/WebRequestRestHeaderMap.h"

#include <atomic>
#include <cstdint>

namespace CorvaEngine
{
namespace CloudWebService
{
class EventRecord;

// What a handler tells its cloud client.
class ICloudServiceHandlerListener
{
public:
    // A file download ended well; the answer's "ETag", empty when none.
    // On the main thread.
    virtual void OnConfigDownloaded(const core::string& tag) = 0;
    // On the handler's scheduler thread, also when the read failed.
    virtual void OnFileRead(const core::string& fileName, const core::string& content, bool read) = 0;
    virtual ~ICloudServiceHandlerListener() = default;
};

// Where a handler's folder lives. Tests replace it; null restores the
// application's folders.
struct CloudServiceFolders
{
    core::string (*persistentDataPath)();
    core::string (*cachesPath)();
};
void SetCloudServiceFolders(const CloudServiceFolders* folders);
// The persistent data folder that handlers and their clients work under.
core::string GetCloudServicePersistentDataPath();

// One cloud client's service: its folder, its scheduler thread, the event
// archive and its uploads, file reads, writes and downloads. Called from the
// main thread.
class CloudServiceHandler
{
public:
    enum InitializeFlags : uint32_t
    {
        kDeleteArchiveFirst = 1,
        kDeleteRootFirst = 2,
    };
    static constexpr size_t kReadBufferSize = 2048;

    typedef WebFileDownloader<WebRequestRestClient, WebRequestRestHeaderMap> FileDownload;

    CloudServiceHandler(uint32_t type, const char* typeName);
    // Leaves the manager's map.
    ~CloudServiceHandler();
    CloudServiceHandler(const CloudServiceHandler&) = delete;
    CloudServiceHandler& operator=(const CloudServiceHandler&) = delete;

    // False when already initialised, when the client name cannot be a
    // folder name or when there is no folder to work in.
    bool Initialize(const core::string& clientName, uint32_t flags);
    bool Shutdown();
    void SetListener(ICloudServiceHandlerListener* listener) { m_Listener.store(listener, std::memory_order_release); }
    // Clears the listener when it is this one; once it returns, no job of
    // the scheduler is still telling it anything. Not from such a job.
    void ForgetListener(ICloudServiceHandlerListener* listener);
    ICloudServiceHandlerListener* GetListener() const { return m_Listener.load(std::memory_order_acquire); }

    void AddRef() { m_References.fetch_add(1, std::memory_order_relaxed); }
    // The last one shuts the handler down and frees it.
    void Release();

    bool StartEventHandler(const core::string& header, int32_t maximumEventsPerBlock, int32_t maximumSeconds);
    bool PauseEventHandler(bool flushNow);
    bool StopEventHandler();
    bool QueueEvent(EventRecord* record);
    bool ConfigureDispatcher(const DispatchConfig& configuration, const WebRequestRestHeaderMap& headers);
    bool StopDispatcher();
    void ResetDispatcherRetry();
    bool Flush();

    bool WriteFile(const core::string& fileName, const void* bytes, size_t length);
    bool ReadFile(const core::string& fileName, core::string& out);
    bool ReadFileAsync(const core::string& fileName);
    bool DownloadFile(const core::string& fileName, const core::string& url, const WebRequestRestHeaderMap& headers,
                      const core::string& body);

    uint32_t GetType() const { return m_Type; }
    const core::string& GetTypeName() const { return m_TypeName; }
    const core::string& GetClientName() const { return m_ClientName; }
    const core::string& GetRootFolder() const { return m_RootFolder; }
    const core::string& GetArchiveFolder() const { return m_ArchiveFolder; }
    bool IsInitialized() const { return m_Initialized; }
    int32_t GetReferenceCount() const { return m_References.load(std::memory_order_relaxed); }
    size_t GetDownloadCount() const { return m_Downloads.size(); }
    CloudJobScheduler& GetScheduler() { return m_Scheduler; }
    DataProducer& GetWriter() { return m_Writer; }
    DataDispatcher& GetDispatcher() { return m_Dispatcher; }

private:
    struct Download;
    struct ConfigureJob;
    struct ReadJob;
    static void RunConfigureJob(void* data);
    static void RunReadJob(void* data);
    static void RunDownloadsEnded(void* data);
    bool ReadFileUnchecked(const core::string& fileName, core::string& out);
    bool StartDownload(Download& download);
    void OnDownloadsEnded();
    core::string PathOf(const core::string& fileName) const;

    uint32_t m_Type;
    core::string m_ClientName;
    core::string m_TypeName;
    core::string m_RootFolder;
    core::string m_ArchiveFolder;
    DispatchConfig m_DispatchConfig;
    CloudJobScheduler m_Scheduler;
    DataProducer m_Writer;
    WebRequestRestClient m_RestClient;
    DataDispatcher m_Dispatcher;
    char* m_ReadBuffer = nullptr;
    bool m_Initialized = false;
    std::atomic<int32_t> m_References{1};
    dynamic_array<Download*> m_Downloads;
    std::atomic<ICloudServiceHandlerListener*> m_Listener{nullptr};
    ListNode<CloudServiceHandler> m_ManagerNode;
    // Shared with download ends still on their way to the main thread.
    void* m_DownloadNotice;
};
} // namespace CloudWebService
} // namespace CorvaEngine
