#include "Runtime/Network/CloudWebService/CloudServiceHandler.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Utilities/File.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Network/CloudWebService/CloudWebServicesManager.h"
#include "Runtime/Network/CloudWebService/EventRecord.h"
#include "Runtime/Services/AsyncReads/DataFolders.h"
#include "Runtime/Services/Jobs/BackgroundJobQueue.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/VirtualFileSystem/FileEntry.h"

#include <condition_variable>
#include <cstring>
#include <mutex>

namespace CorvaEngine
{
namespace CloudWebService
{
namespace
{
const CloudServiceFolders kApplicationCloudServiceFolders = {&GetPersistentDataPath, &GetTemporaryCachePath};
std::atomic<const CloudServiceFolders*> s_CloudServiceFolders{&kApplicationCloudServiceFolders};

// The client name becomes a folder of the path: nothing that climbs out of
// it or splits it.
bool IsCloudClientFolderName(const core::string& name)
{
    return !name.empty() && name != "." && name != ".." && std::memchr(name.data(), '/', name.size()) == nullptr;
}

// Carries download ends to the main thread; the handler may be gone by then.
struct CloudDownloadNotice
{
    std::atomic<int32_t> references{1};
    CloudServiceHandler* handler;

    void Release()
    {
        if (references.fetch_sub(1, std::memory_order_acq_rel) == 1)
            CORVA_DELETE(this, kMemCloudService);
    }
};
} // namespace

void SetCloudServiceFolders(const CloudServiceFolders* folders)
{
    s_CloudServiceFolders.store(folders != nullptr ? folders : &kApplicationCloudServiceFolders,
                                std::memory_order_release);
}

core::string GetCloudServicePersistentDataPath()
{
    return s_CloudServiceFolders.load(std::memory_order_acquire)->persistentDataPath();
}

// One queued file download; tells the main thread when it ends.
struct CloudServiceHandler::Download : public IRestDownloaderListener
{
    explicit Download(void* notice_) : downloader(this), notice(notice_) {}

    void OnRequestDone(RestDownloader*) override
    {
        CloudDownloadNotice* carried = static_cast<CloudDownloadNotice*>(notice);
        carried->references.fetch_add(1, std::memory_order_relaxed);
        ScheduleMainThreadCallback(&CloudServiceHandler::RunDownloadsEnded, carried);
    }

    FileDownload downloader;
    void* notice;
    bool started = false;
};

struct CloudServiceHandler::ConfigureJob
{
    CloudServiceHandler* handler;
    DispatchConfig configuration;
    WebRequestRestHeaderMap headers;
};

struct CloudServiceHandler::ReadJob
{
    explicit ReadJob(CloudServiceHandler* handler_, const core::string& name_)
        : handler(handler_), name(name_.c_str(), name_.size(), kMemCloudService)
    {
    }

    CloudServiceHandler* handler;
    core::string name;
    int32_t references = 1;
};

CloudServiceHandler::CloudServiceHandler(uint32_t type, const char* typeName)
    : m_Type(type), m_ClientName(kMemString), m_TypeName(typeName, kMemCloudService), m_RootFolder(kMemCloudService),
      m_ArchiveFolder(kMemCloudService), m_Dispatcher(m_RestClient), m_Downloads(kMemCloudService), m_ManagerNode(this)
{
    CloudDownloadNotice* notice = CORVA_NEW(CloudDownloadNotice, kMemCloudService)();
    notice->handler = this;
    m_DownloadNotice = notice;
}

CloudServiceHandler::~CloudServiceHandler()
{
    Shutdown();
    if (CloudWebServicesManager* manager = GetCloudWebServicesManager())
        manager->ForgetHandler(this);
    static_cast<CloudDownloadNotice*>(m_DownloadNotice)->handler = nullptr;
    static_cast<CloudDownloadNotice*>(m_DownloadNotice)->Release();
}

void CloudServiceHandler::Release()
{
    if (m_References.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    Shutdown();
    CORVA_DELETE(this, kMemCloudService);
}

core::string CloudServiceHandler::PathOf(const core::string& fileName) const
{
    return AppendPathName(m_RootFolder, fileName);
}

bool CloudServiceHandler::Initialize(const core::string& clientName, uint32_t flags)
{
    if (m_Initialized)
        return false;
    if (!IsCloudClientFolderName(clientName))
        CORVA_REPORT_RETURN(false, kLogModeError, "The cloud client name \"%s\" cannot name a folder.",
                            clientName.c_str());
    const CloudServiceFolders* folders = s_CloudServiceFolders.load(std::memory_order_acquire);
    core::string base = folders->persistentDataPath();
    if (base.empty())
        base = folders->cachesPath();
    if (base.empty())
        CORVA_REPORT_RETURN(false, kLogModeError, "There is no folder for the %s cloud service.", m_TypeName.c_str());

    m_ClientName = clientName;
    const char separator = '/';
    m_RootFolder = FormatString("%s%c%s%c%s%c%s", base.c_str(), separator, "Corva", separator, clientName.c_str(),
                                separator, m_TypeName.c_str());
    if ((flags & kDeleteRootFirst) != 0)
        DeleteFileOrDirectoryIfExists(m_RootFolder.c_str(), true);
    m_ArchiveFolder = AppendPathName(m_RootFolder, "ArchivedEvents");
    if ((flags & kDeleteArchiveFirst) != 0)
        DeleteFileOrDirectoryIfExists(m_ArchiveFolder.c_str(), true);
    if (!IsDirectoryCreated(m_ArchiveFolder.c_str()))
        CreateDirectoryRecursive(m_ArchiveFolder.c_str());

    m_Scheduler.Start();
    m_ReadBuffer = static_cast<char*>(CORVA_MALLOC_ALIGNED(kMemCloudService, kReadBufferSize, 16));
    m_Writer.Initialize(m_ArchiveFolder, &m_Scheduler);
    m_Dispatcher.Initialize(m_ArchiveFolder, m_ReadBuffer, kReadBufferSize, &m_Scheduler);
    m_Writer.SetListener(&m_Dispatcher);
    if (CloudWebServicesManager* manager = GetCloudWebServicesManager())
        manager->m_Initialized.push_front(m_ManagerNode);
    m_Initialized = true;
    return true;
}

bool CloudServiceHandler::Shutdown()
{
    if (!m_Initialized)
        return false;
    m_Initialized = false;
    m_ManagerNode.RemoveFromList();
    m_Writer.Shutdown();
    m_Dispatcher.Shutdown();
    m_Scheduler.Stop();
    // No upload may reach the dispatcher any more.
    m_RestClient.Abort();
    CORVA_FREE(kMemCloudService, m_ReadBuffer);
    m_ReadBuffer = nullptr;
    for (Download* download : m_Downloads)
    {
        download->downloader.GetClient().Abort();
        CORVA_DELETE(download, kMemCloudService);
    }
    m_Downloads.clear();
    return true;
}

bool CloudServiceHandler::StartEventHandler(const core::string& header, int32_t maximumEventsPerBlock,
                                            int32_t maximumSeconds)
{
    return m_Writer.Start(header, maximumEventsPerBlock, maximumSeconds);
}

bool CloudServiceHandler::PauseEventHandler(bool flushNow)
{
    return m_Writer.Pause(flushNow);
}

bool CloudServiceHandler::StopEventHandler()
{
    return m_Writer.Stop();
}

bool CloudServiceHandler::QueueEvent(EventRecord* record)
{
    return m_Writer.QueueEvent(record);
}

void CloudServiceHandler::RunConfigureJob(void* data)
{
    ConfigureJob* job = static_cast<ConfigureJob*>(data);
    CloudServiceHandler* handler = job->handler;
    handler->m_DispatchConfig = job->configuration;
    for (const HeaderEntry& header : job->headers)
        handler->m_RestClient.SetHeader(header.name, header.value);
    CORVA_DELETE(job, kMemCloudService);
}

bool CloudServiceHandler::ConfigureDispatcher(const DispatchConfig& configuration,
                                              const WebRequestRestHeaderMap& headers)
{
    if (!m_Initialized)
        return false;
    // The configuration and the REST client belong to the scheduler thread:
    // they change there, before the pass that Start schedules.
    ConfigureJob* job = CORVA_NEW(ConfigureJob, kMemCloudService)();
    job->handler = this;
    job->configuration = configuration;
    for (const HeaderEntry& header : headers)
        job->headers.Set(header.name, header.value, true);
    if (!m_Scheduler.ScheduleJob(&CloudServiceHandler::RunConfigureJob, job))
    {
        CORVA_DELETE(job, kMemCloudService);
        return false;
    }
    return m_Dispatcher.Start(&m_DispatchConfig);
}

bool CloudServiceHandler::StopDispatcher()
{
    return m_Dispatcher.Stop();
}

void CloudServiceHandler::ResetDispatcherRetry()
{
    m_Dispatcher.ResetRetry();
}

bool CloudServiceHandler::Flush()
{
    if (!m_Initialized)
        return false;
    m_Dispatcher.Kick();
    m_Writer.Flush();
    return true;
}

bool CloudServiceHandler::WriteFile(const core::string& fileName, const void* bytes, size_t length)
{
    if (!m_Initialized)
        return false;
    RestFileDownloader writer;
    if (!writer.Open(PathOf(fileName)))
        return false;
    return writer.OnData(bytes, length) == length;
}

bool CloudServiceHandler::ReadFile(const core::string& fileName, core::string& out)
{
    return m_Initialized && ReadFileUnchecked(fileName, out);
}

bool CloudServiceHandler::ReadFileUnchecked(const core::string& fileName, core::string& out)
{
    const core::string path = PathOf(fileName);
    FileAccessor accessor;
    if (!accessor.Open(path.c_str(), kFilePermissionRead, 0))
        return false;
    const uint64_t size = accessor.Size();
    bool read = false;
    if (size != 0)
    {
        out.resize(static_cast<size_t>(size));
        uint64_t count = 0;
        read = accessor.Read(size, out.mutable_data(), &count) && count == size;
    }
    accessor.Close();
    return read;
}

void CloudServiceHandler::RunReadJob(void* data)
{
    ReadJob* job = static_cast<ReadJob*>(data);
    core::string content(kMemString);
    CloudServiceHandler* handler = job->handler;
    // The job runs only while the handler is initialised or being shut
    // down, which waits for it.
    const bool read = handler->ReadFileUnchecked(job->name, content);
    if (ICloudServiceHandlerListener* listener = handler->GetListener())
        listener->OnFileRead(job->name, content, read);
    CORVA_DELETE(job, kMemCloudService);
}

bool CloudServiceHandler::ReadFileAsync(const core::string& fileName)
{
    if (!m_Initialized)
        return false;
    ReadJob* job = CORVA_NEW(ReadJob, kMemCloudService)(this, fileName);
    if (!m_Scheduler.ScheduleJob(&CloudServiceHandler::RunReadJob, job))
    {
        CORVA_DELETE(job, kMemCloudService);
        return false;
    }
    return true;
}

void CloudServiceHandler::ForgetListener(ICloudServiceHandlerListener* listener)
{
    ICloudServiceHandlerListener* expected = listener;
    if (!m_Listener.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel))
        return;
    // Jobs run in order: once this one has run, a read that saw the old
    // listener has finished with it.
    struct Barrier
    {
        std::mutex mutex;
        std::condition_variable ran;
        bool done = false;
    } barrier;
    const bool scheduled = m_Scheduler.ScheduleJob(
        [](void* data)
        {
            Barrier* reached = static_cast<Barrier*>(data);
            std::lock_guard<std::mutex> lock(reached->mutex);
            reached->done = true;
            reached->ran.notify_one();
        },
        &barrier);
    if (!scheduled)
        return;
    std::unique_lock<std::mutex> lock(barrier.mutex);
    barrier.ran.wait(lock, [&] { return barrier.done; });
}

bool CloudServiceHandler::StartDownload(Download& download)
{
    download.started = true;
    return download.downloader.Start();
}

bool CloudServiceHandler::DownloadFile(const core::string& fileName, const core::string& url,
                                       const WebRequestRestHeaderMap& headers, const core::string& body)
{
    if (!m_Initialized)
        return false;
    Download* download = CORVA_NEW(Download, kMemCloudService)(m_DownloadNotice);
    if (!download->downloader.Prepare(url, m_RootFolder, fileName, body))
    {
        CORVA_DELETE(download, kMemCloudService);
        return false;
    }
    for (const HeaderEntry& header : headers)
        download->downloader.GetClient().SetHeader(header.name, header.value);
    m_Downloads.push_back(download);
    if (m_Downloads.size() == 1 && !StartDownload(*download))
    {
        m_Downloads.clear();
        CORVA_DELETE(download, kMemCloudService);
        return false;
    }
    return true;
}

void CloudServiceHandler::RunDownloadsEnded(void* data)
{
    CloudDownloadNotice* notice = static_cast<CloudDownloadNotice*>(data);
    if (notice->handler != nullptr)
        notice->handler->OnDownloadsEnded();
    notice->Release();
}

void CloudServiceHandler::OnDownloadsEnded()
{
    // Finished downloads leave the queue; the next one starts.
    for (size_t i = 0; i < m_Downloads.size();)
    {
        Download* download = m_Downloads[i];
        if (!download->started || !download->downloader.IsDone())
        {
            ++i;
            continue;
        }
        const bool succeeded = !download->downloader.IsFailed();
        core::string tag(kMemCloudService);
        if (succeeded)
        {
            if (const core::string* value = download->downloader.GetClient().GetResponseHeader("ETag"))
                tag = *value;
        }
        m_Downloads.erase(m_Downloads.begin() + i);
        CORVA_DELETE(download, kMemCloudService);
        ICloudServiceHandlerListener* listener = GetListener();
        if (succeeded && listener != nullptr)
            listener->OnConfigDownloaded(tag);
    }
    while (!m_Downloads.empty() && !m_Downloads[0]->started)
    {
        Download* next = m_Downloads[0];
        if (StartDownload(*next))
            break;
        LogReportFormat(kLogModeWarning, 0, "Could not start the download of %s.",
                        next->downloader.GetTargetName().c_str());
        m_Downloads.erase(m_Downloads.begin());
        CORVA_DELETE(next, kMemCloudService);
    }
}
} // namespace CloudWebService
} // namespace CorvaEngine
