#include "Platform/CloudKV/CloudKVStore.h"

#include "Platform/UIKit/AppFolders.h"
#include "Platform/UIKit/AtomicFile.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <sys/stat.h>

namespace CloudKV
{
namespace
{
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

struct Store
{
    bool started = false;
    bool loaded = false;
    std::string folder;
    std::map<std::string, std::string> values;
    // The file as the store last read or wrote it.
    FileStamp seen;
    // A file that would not read, to move aside before the next write.
    bool corruptOnDisk = false;
    ChangeHandler handler = nullptr;
    void* context = nullptr;
};

Store& RawStore()
{
    static Store store;
    return store;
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
    }
    return store;
}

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

bool ReadValues(const std::string& data, std::map<std::string, std::string>& values, std::string& error)
{
    rapidjson::Document document;
    document.Parse<rapidjson::kParseValidateEncodingFlag>(data.data(), data.size());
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
        // Only strings are stored; anything else was never written by us.
        if (member->value.IsString())
            values[std::string(member->name.GetString(), member->name.GetStringLength())] =
                std::string(member->value.GetString(), member->value.GetStringLength());
    }
    return true;
}

void Load(Store& store)
{
    store.loaded = true;
    store.values.clear();
    store.corruptOnDisk = false;
    const std::string path = GetFilePath();
    store.seen = StampOf(path);
    std::string data;
    std::string error;
    const AtomicFile::ReadResult read = AtomicFile::ReadWhole(path, data, error);
    if (read == AtomicFile::ReadResult::kMissing)
        return;
    if (read == AtomicFile::ReadResult::kRead && ReadValues(data, store.values, error))
        return;
    store.values.clear();
    store.corruptOnDisk = read == AtomicFile::ReadResult::kRead;
    LogReportFormat(kLogModeError, 0, "Cloud key-value store: cannot read '%s' (%s); starting empty", path.c_str(),
                    error.c_str());
}

Store& LoadedStore()
{
    Store& store = GetStore();
    if (!store.loaded && !store.folder.empty())
        Load(store);
    return store;
}

std::string WriteValues(const std::map<std::string, std::string>& values)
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
} // namespace

bool StoreExists()
{
    return !GetStore().folder.empty();
}

bool GetString(const std::string& key, std::string& value)
{
    Store& store = LoadedStore();
    const auto found = store.values.find(key);
    if (found == store.values.end())
        return false;
    value = found->second;
    return true;
}

void SetString(const std::string& key, const std::string& value)
{
    Store& store = LoadedStore();
    if (!store.folder.empty())
        store.values[key] = value;
}

bool Synchronize()
{
    Store& store = LoadedStore();
    if (store.folder.empty())
        return false;
    const std::string path = GetFilePath();
    if (store.corruptOnDisk)
    {
        const std::string aside = AtomicFile::MoveAside(path);
        if (!aside.empty())
            LogReportFormat(kLogModeWarning, 0, "Cloud key-value store: kept the unreadable '%s' as '%s'", path.c_str(),
                            aside.c_str());
        store.corruptOnDisk = false;
    }
    const std::string data = WriteValues(store.values);
    std::string error;
    if (!AtomicFile::Write(path, data.data(), data.size(), error))
    {
        LogReportFormat(kLogModeError, 0, "Cloud key-value store: cannot write '%s': %s", path.c_str(), error.c_str());
        return false;
    }
    store.seen = StampOf(path);
    return true;
}

void SetChangeHandler(ChangeHandler handler, void* context)
{
    Store& store = GetStore();
    store.handler = handler;
    store.context = context;
}

void PollForExternalChange()
{
    Store& store = GetStore();
    // Nothing listens before the bridge starts: no file is looked at.
    if (store.folder.empty() || store.handler == nullptr)
        return;
    if (!store.loaded)
    {
        Load(store);
        return;
    }
    if (StampOf(GetFilePath()) == store.seen)
        return;
    Load(store);
    if (store.handler != nullptr)
        store.handler(store.context);
}

void ResetForTesting(const std::string& folder)
{
    // Never the user's folder, not even to find it.
    Store& store = RawStore();
    store = Store();
    store.started = true;
    store.folder = folder;
}

std::string GetFilePath()
{
    const Store& store = GetStore();
    return store.folder.empty() ? std::string() : store.folder + "/" + kFileName;
}
} // namespace CloudKV
