#include "Platform/CloudKV/CloudKVStore.h"

#include "Platform/ManagedRuntime/UnicodeConversion.h"
#include "Platform/UIKit/AppFolders.h"
#include "Platform/UIKit/AtomicFile.h"
#include "Platform/UIKit/NotificationCenter.h"
#include "Platform/UIKit/RunLoop.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Threads/Mutex.h"
#include "Runtime/Services/Threads/Thread.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace CloudKV
{
namespace
{
// How often the main thread looks at the file where inotify is unavailable.
constexpr double kStatCheckSeconds = 1.0;
// What inotify reports of the file: written (at its close), replaced, moved
// away, removed.
constexpr uint32_t kWatchedEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE;

// What identifies one version of the file.
struct FileStamp
{
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t modified = 0;

    bool operator==(const FileStamp& other) const = default;
};

FileStamp StampOf(const std::string& path)
{
    FileStamp stamp;
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return stamp;
    stamp.exists = true;
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.size = info.st_size;
    stamp.modified = int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return stamp;
}

// Tells the watcher and the main thread apart from the store's own writes:
// the file as the store last wrote it or as a change was last posted for.
// Shared by the watcher thread and the main thread.
class ChangeDetector
{
public:
    ChangeDetector(std::string path, const void* store) : m_Path(std::move(path)), m_Store(store)
    {
        m_Known = StampOf(m_Path);
    }

    // Main thread: the store's write, during which no change is looked for.
    template <class Write> bool WriteOwn(Write write)
    {
        ScopedLock lock(m_Mutex);
        const bool written = write();
        m_Known = StampOf(m_Path);
        return written;
    }

    // Posts the notification when the file is not as last known.
    void Check()
    {
        {
            ScopedLock lock(m_Mutex);
            const FileStamp now = StampOf(m_Path);
            if (now == m_Known)
                return;
            m_Known = now;
        }
        uikit::NotificationCenter::Default().Post(kDidChangeExternallyNotification, m_Store);
    }

    const std::string& Path() const { return m_Path; }

private:
    const std::string m_Path;
    const void* const m_Store;
    Mutex m_Mutex;
    FileStamp m_Known;
};

// The watcher thread over inotify on the store's folder.
class InotifyWatcher
{
public:
    // False (and nothing running) when inotify cannot watch the folder.
    bool Start(ChangeDetector& detector, const std::string& folder, std::string& error)
    {
        m_Detector = &detector;
        m_Inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_Inotify < 0 || inotify_add_watch(m_Inotify, folder.c_str(), kWatchedEvents) < 0)
        {
            error = std::strerror(errno);
            Close();
            return false;
        }
        m_Stop = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (m_Stop < 0)
        {
            error = std::strerror(errno);
            Close();
            return false;
        }
        m_Thread.SetName("CloudKVWatch");
        m_Thread.Run(&InotifyWatcher::Main, this);
        if (m_Thread.GetHandle() == 0)
        {
            error = "its thread did not start";
            Close();
            return false;
        }
        return true;
    }

    ~InotifyWatcher()
    {
        if (m_Stop >= 0)
        {
            const uint64_t one = 1;
            if (write(m_Stop, &one, sizeof(one)) < 0)
                LogReportFormat(kLogModeError, 0, "Cloud key-value store: cannot stop the watcher: %s",
                                std::strerror(errno));
            m_Thread.WaitForExit();
        }
        Close();
    }

private:
    static void* Main(void* self)
    {
        static_cast<InotifyWatcher*>(self)->Watch();
        return nullptr;
    }

    void Watch()
    {
        for (;;)
        {
            pollfd fds[2] = {{m_Inotify, POLLIN, 0}, {m_Stop, POLLIN, 0}};
            if (poll(fds, 2, -1) < 0)
            {
                if (errno == EINTR)
                    continue;
                LogReportFormat(kLogModeError, 0, "Cloud key-value store: the watcher stops: %s", std::strerror(errno));
                return;
            }
            if (fds[1].revents != 0)
            {
                // Taken, so that what the main thread did before asking is seen here.
                uint64_t stop = 0;
                if (read(m_Stop, &stop, sizeof(stop)) < 0 && errno != EAGAIN)
                    LogReportFormat(kLogModeError, 0, "Cloud key-value store: the watcher's stop: %s",
                                    std::strerror(errno));
                return;
            }
            alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
            const ssize_t got = read(m_Inotify, buffer, sizeof(buffer));
            if (got <= 0)
                continue;
            bool ours = false;
            bool lost = false;
            for (ssize_t at = 0; at < got;)
            {
                const inotify_event* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += ssize_t(sizeof(inotify_event) + event->len);
                // An overflow may have eaten the file's own event.
                if ((event->mask & IN_Q_OVERFLOW) != 0 || (event->len != 0 && std::strcmp(event->name, kFileName) == 0))
                    ours = true;
                if ((event->mask & IN_IGNORED) != 0)
                    lost = true;
            }
            if (ours)
                m_Detector->Check();
            if (lost)
            {
                LogReportFormat(kLogModeWarning, 0,
                                "Cloud key-value store: its folder went away; changes from outside are no longer seen");
                return;
            }
        }
    }

    void Close()
    {
        if (m_Inotify >= 0)
            close(m_Inotify);
        if (m_Stop >= 0)
            close(m_Stop);
        m_Inotify = -1;
        m_Stop = -1;
    }

    ChangeDetector* m_Detector = nullptr;
    int m_Inotify = -1;
    int m_Stop = -1;
    Thread m_Thread;
};

struct Store
{
    bool started = false;
    bool loaded = false;
    std::string folder;
    Values values;
    // The file the values were read from or written to (main thread).
    FileStamp loadedStamp;
    // A file that would not read, to move aside before the next write.
    bool corruptOnDisk = false;
    WatchMode mode = WatchMode::kStatCheck;
    // Stops the main thread's checks of a store that was replaced.
    uint64_t generation = 0;
    std::unique_ptr<ChangeDetector> detector;
    std::unique_ptr<InotifyWatcher> watcher;
};

uint64_t s_Generations = 0;

Store& RawStore()
{
    // The centre is made first so that it outlives the store's watcher.
    static uikit::NotificationCenter& center = uikit::NotificationCenter::Default();
    (void)center;
    static Store store;
    return store;
}

void ScheduleStatCheck(uint64_t generation)
{
    uikit::RunLoop::Main().Perform(
        [generation]
        {
            Store& store = RawStore();
            if (store.generation != generation || store.detector == nullptr)
                return;
            store.detector->Check();
            ScheduleStatCheck(generation);
        },
        kStatCheckSeconds);
}

void StopWatching(Store& store)
{
    store.watcher.reset();
    store.detector.reset();
    store.generation = ++s_Generations;
}

void StartWatching(Store& store, WatchMode mode)
{
    StopWatching(store);
    store.mode = WatchMode::kStatCheck;
    if (store.folder.empty())
        return;
    store.detector = std::make_unique<ChangeDetector>(store.folder + "/" + kFileName, &store);
    if (mode == WatchMode::kInotify)
    {
        auto watcher = std::make_unique<InotifyWatcher>();
        std::string error;
        if (watcher->Start(*store.detector, store.folder, error))
        {
            store.watcher = std::move(watcher);
            store.mode = WatchMode::kInotify;
            return;
        }
        LogReportFormat(kLogModeWarning, 0,
                        "Cloud key-value store: cannot watch '%s' (%s); looking at the file once a second instead",
                        store.folder.c_str(), error.c_str());
    }
    ScheduleStatCheck(store.generation);
}

Store& GetStore()
{
    Store& store = RawStore();
    if (!store.started)
    {
        store.started = true;
        const char* setting = std::getenv("CORVA_CLOUD_STORE");
        const bool off = setting != nullptr && std::strcmp(setting, "off") == 0;
        store.folder = off ? std::string() : std::string(GetLibraryFolder());
        StartWatching(store, WatchMode::kInotify);
    }
    return store;
}

void Load(Store& store)
{
    store.loaded = true;
    store.values.clear();
    store.corruptOnDisk = false;
    const std::string path = GetFilePath();
    store.loadedStamp = StampOf(path);
    std::string data;
    std::string error;
    const AtomicFile::ReadResult read = AtomicFile::ReadWhole(path, data, error);
    if (read == AtomicFile::ReadResult::kMissing)
        return;
    if (read == AtomicFile::ReadResult::kRead && ReadValues(data.data(), data.size(), store.values, error))
        return;
    store.corruptOnDisk = read == AtomicFile::ReadResult::kRead;
    LogReportFormat(kLogModeError, 0, "Cloud key-value store: cannot read '%s' (%s); starting empty", path.c_str(),
                    error.c_str());
}

// The values as the file holds them now.
Store& LoadedStore()
{
    Store& store = GetStore();
    if (store.folder.empty())
        return store;
    if (!store.loaded || StampOf(GetFilePath()) != store.loadedStamp)
        Load(store);
    return store;
}
} // namespace

bool ReadValues(const char* data, size_t size, Values& values, std::string& error)
{
    values.clear();
    rapidjson::Document document;
    document.Parse<rapidjson::kParseValidateEncodingFlag>(data, size);
    if (document.HasParseError())
    {
        error = std::string(rapidjson::GetParseError_En(document.GetParseError())) + " at byte " +
                std::to_string(document.GetErrorOffset());
        return false;
    }
    if (!document.IsObject())
    {
        error = "not an object";
        return false;
    }
    for (auto member = document.MemberBegin(); member != document.MemberEnd(); ++member)
    {
        // Only strings are stored; anything else was never written by us. An
        // escaped lone surrogate passes the parser's encoding check but is no
        // UTF-8: kept as it is, the next write would not read back.
        if (member->value.IsString())
            values[Nakri::WellFormedUtf8(member->name.GetString(), member->name.GetStringLength())] =
                Nakri::WellFormedUtf8(member->value.GetString(), member->value.GetStringLength());
    }
    return true;
}

std::string WriteValues(const Values& values)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    for (const auto& [key, value] : values)
    {
        writer.Key(key.data(), rapidjson::SizeType(key.size()));
        writer.String(value.data(), rapidjson::SizeType(value.size()));
    }
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

const void* DefaultStore()
{
    Store& store = GetStore();
    return store.folder.empty() ? nullptr : &store;
}

bool StoreExists()
{
    return !GetStore().folder.empty();
}

bool GetString(const std::string& key, std::string& value)
{
    Store& store = LoadedStore();
    // Keys are stored well-formed: the same ill-formed key finds its value.
    const auto found = store.values.find(Nakri::WellFormedUtf8(key.data(), key.size()));
    if (found == store.values.end())
        return false;
    value = found->second;
    return true;
}

void SetString(const std::string& key, const std::string& value)
{
    Store& store = LoadedStore();
    // The file holds well-formed UTF-8 only, so that what is written reads back.
    if (!store.folder.empty())
        store.values[Nakri::WellFormedUtf8(key.data(), key.size())] = Nakri::WellFormedUtf8(value.data(), value.size());
}

bool Synchronize()
{
    Store& store = LoadedStore();
    if (store.folder.empty())
        return false;
    const std::string path = GetFilePath();
    const std::string data = WriteValues(store.values);
    std::string error;
    // Moving the unreadable file aside is the store's own change too.
    const auto write = [&]
    {
        if (store.corruptOnDisk)
        {
            const std::string aside = AtomicFile::MoveAside(path);
            if (!aside.empty())
                LogReportFormat(kLogModeWarning, 0, "Cloud key-value store: kept the unreadable '%s' as '%s'",
                                path.c_str(), aside.c_str());
            store.corruptOnDisk = false;
        }
        return AtomicFile::Write(path, data.data(), data.size(), error);
    };
    const bool written = store.detector != nullptr ? store.detector->WriteOwn(write) : write();
    if (!written)
    {
        LogReportFormat(kLogModeError, 0, "Cloud key-value store: cannot write '%s': %s", path.c_str(), error.c_str());
        return false;
    }
    store.loadedStamp = StampOf(path);
    return true;
}

void StopWatchingForShutdown()
{
    StopWatching(RawStore());
}

void ResetForTesting(const std::string& folder, WatchMode mode)
{
    // Never the user's folder, not even to find it.
    Store& store = RawStore();
    StopWatching(store);
    store.started = true;
    store.loaded = false;
    store.folder = folder;
    store.values.clear();
    store.loadedStamp = FileStamp();
    store.corruptOnDisk = false;
    StartWatching(store, mode);
}

WatchMode GetWatchModeForTesting()
{
    return RawStore().mode;
}

std::string GetFilePath()
{
    const Store& store = GetStore();
    return store.folder.empty() ? std::string() : store.folder + "/" + kFileName;
}
} // namespace CloudKV
