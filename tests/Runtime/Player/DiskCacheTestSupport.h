#pragma once

#include "Runtime/Player/DiskCache.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "tests/Runtime/Core/Memory/ChildProcess.h"
#include "tests/TestSupport/SpinUntil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <pthread.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace DiskCacheTests
{
namespace fs = std::filesystem;

inline int64_t Now()
{
    return int64_t(std::time(nullptr));
}

// Older than the default 150 days by a day.
inline int64_t ExpiredTime()
{
    return Now() - DiskCache::kDefaultExpirationDelay - 86400;
}

inline void WriteBytes(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string InfoText(int64_t time, const std::vector<std::string>& names)
{
    std::string text = "-1\n" + std::to_string(time) + "\n" + std::to_string(names.size()) + "\n";
    for (const std::string& name : names)
        text += name + "\n";
    return text;
}

// The lengths of the regular files directly inside a folder: what the index
// should count for it, worked out without the engine.
inline uint64_t DirectFileBytes(const fs::path& folder)
{
    uint64_t sum = 0;
    for (const fs::directory_entry& item : fs::directory_iterator(folder))
        if (item.is_regular_file() && !item.is_symlink())
            sum += item.file_size();
    return sum;
}

// An exclusive lock held through a descriptor of our own, which the engine's
// test (another open of the file) sees as held by someone else.
class HeldLock
{
public:
    explicit HeldLock(const fs::path& path)
    {
        fs::create_directories(path.parent_path());
        m_Descriptor = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        m_Locked = m_Descriptor >= 0 && flock(m_Descriptor, LOCK_EX | LOCK_NB) == 0;
    }
    ~HeldLock()
    {
        if (m_Descriptor >= 0)
            close(m_Descriptor);
    }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    bool IsLocked() const { return m_Locked; }

private:
    int m_Descriptor = -1;
    bool m_Locked = false;
};

// Whether an exclusive lock on the file could be taken now.
inline bool CanLockExclusively(const fs::path& path)
{
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    const bool locked = flock(descriptor, LOCK_EX | LOCK_NB) == 0;
    close(descriptor);
    return locked;
}

// The kernel's view of this process's threads by name (the first 15
// characters the kernel keeps).
inline std::vector<std::string> TaskFolders(const std::string& name)
{
    std::vector<std::string> found;
    std::error_code error;
    for (const fs::directory_entry& task : fs::directory_iterator("/proc/self/task", error))
    {
        std::string comm = ReadBytes(task.path() / "comm");
        if (!comm.empty() && comm.back() == '\n')
            comm.pop_back();
        if (comm == name.substr(0, 15))
            found.push_back(task.path().string());
    }
    return found;
}

// True while the named thread sleeps inside that system call: the index scan
// waiting in an open for a FIFO's other end, or a thread waiting in a join.
inline bool ThreadSleepsInCall(const std::string& name, long call)
{
    for (const std::string& task : TaskFolders(name))
    {
        const std::string stat = ReadBytes(fs::path(task) / "stat");
        const size_t close = stat.rfind(')');
        const char state = close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : '?';
        const std::string line = ReadBytes(fs::path(task) / "syscall");
        if (state == 'S' && line.rfind(std::to_string(call) + " ", 0) == 0)
            return true;
    }
    return false;
}

// A process-wide file system and a scratch folder; the caches made here are
// released (their scans joined) before the file system goes.
class DiskCacheTest : public testing::Test
{
protected:
    void SetUp() override
    {
        CreateFileSystem();
        std::string pattern = (fs::temp_directory_path() / "corva-diskcache-XXXXXX").string();
        ASSERT_NE(nullptr, mkdtemp(pattern.data()));
        m_Folder = pattern;
    }

    void TearDown() override
    {
        for (DiskCache* cache : m_Caches)
            cache->Release();
        m_Caches.clear();
        std::error_code ignored;
        fs::remove_all(m_Folder, ignored);
        DestroyFileSystem();
    }

    DiskCache* MakeCache(const std::string& name, uint64_t maximumBytes = DiskCache::kNoSizeLimit)
    {
        const fs::path path = m_Folder / name;
        fs::create_directories(path);
        DiskCache* cache = CORVA_NEW(DiskCache, kMemDefault)(kMemDefault, name.c_str(), path.c_str(), maximumBytes,
                                                             DiskCache::kDefaultExpirationDelay);
        m_Caches.push_back(cache);
        return cache;
    }

    // Releases a cache made above before the fixture does.
    void ReleaseCache(DiskCache* cache)
    {
        m_Caches.erase(std::find(m_Caches.begin(), m_Caches.end(), cache));
        cache->Release();
    }

    // An entry folder with files of the given sizes and, when time is not
    // negative, an "__info" listing them.
    fs::path MakeEntry(const fs::path& folder, const std::map<std::string, size_t>& files, int64_t time = -1)
    {
        fs::create_directories(folder);
        std::vector<std::string> names;
        for (const auto& [name, size] : files)
        {
            WriteBytes(folder / name, std::string(size, 'x'));
            names.push_back(name);
        }
        if (time >= 0)
            WriteBytes(folder / "__info", InfoText(time, names));
        return folder;
    }

    static std::vector<std::string> EntryPaths(DiskCache& cache)
    {
        std::vector<std::string> paths;
        for (const DiskCacheEntry& entry : cache.GetEntries())
            paths.push_back(entry.path.c_str());
        return paths;
    }

    static bool WaitForIndex(DiskCache& cache)
    {
        return SpinUntil([&] { return cache.IsIndexComplete() && !cache.IsIndexThreadRunning(); });
    }

    fs::path m_Folder;
    std::vector<DiskCache*> m_Caches;
};
} // namespace DiskCacheTests
