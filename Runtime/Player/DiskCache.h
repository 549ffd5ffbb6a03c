#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/StlAllocator.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/ThreadSharedObject.h"
#include "Runtime/Services/Threads/Mutex.h"
#include "Runtime/Services/Threads/Thread.h"

#include <atomic>
#include <cstdint>
#include <map>

class FileAccessor;

// Derived data kept on disk between runs: one folder per cache under
// "CorvaCache" in the Library folder. Each sub-folder of a cache is one entry,
// indexed by its last-use time; clients reserve room before they write (the
// oldest unlocked entries go first) and touch what they use.

struct DiskCacheEntry
{
    core::string path;
    uint64_t size;
    // The number after the last "@" of the last path component; 0 without one.
    int32_t version;
    int64_t time;
};

class DiskCache : public ThreadSharedObject<DiskCache>
{
public:
    static constexpr uint64_t kNoSizeLimit = (uint64_t(1) << 63) - 1;
    // 150 days.
    static constexpr int32_t kDefaultExpirationDelay = 12960000;
    static constexpr int64_t kInitialExpirationTime = 0x7fffffff;

    typedef std::multimap<int64_t, DiskCacheEntry, std::less<int64_t>,
                          stl_allocator<std::pair<const int64_t, DiskCacheEntry>, kMemDefault>>
        Index;

    // Label, reference count 1 and the next process-wide index.
    DiskCache(MemLabel label, const char* name, const char* path, uint64_t maximumBytes, int32_t expirationDelay);
    // Stops and joins the index thread, then unlocks and deletes the lock files.
    ~DiskCache();

    // The cache folder joined with name; with create the folder is made too
    // (empty when it cannot be).
    core::string GetPath(const char* name, bool create) const;

    // Reads the cache's "__info"; with start, indexes the folder on the
    // thread "ReadCacheIndex", else only marks the index complete.
    void ReadIndex(bool start);

    // Deletes the oldest deletable entries until bytes fit under the limit;
    // true when they fit.
    bool ReserveSpace(uint64_t bytes);
    // Indexes an entry, or deletes it when its "__info" says it expired.
    void AddEntry(const char* path, uint64_t size);
    // A new last-use time for the first entry with exactly that path.
    void TouchEntry(const char* path, int64_t time);
    // Writes the cache's "__info" unless read-only or without a folder; with
    // renew the expiration time moves to now + the delay first.
    void WriteIndexFile(bool renew);

    // Takes an exclusive lock on the entry's "__lock" (made when missing) and
    // keeps it until the cache goes: eviction never deletes a locked entry.
    bool LockEntry(const char* path);

    int32_t GetIndex() const { return m_Index; }
    const core::string& GetName() const { return m_Name; }
    const core::string& GetCachePath() const { return m_Path; }
    uint64_t GetMaximumBytes() const { return m_MaximumBytes; }
    int32_t GetExpirationDelay() const { return m_ExpirationDelay; }
    int64_t GetExpirationTime();
    int64_t GetBytesUsed();
    bool IsReadOnly() const { return m_ReadOnly.load(std::memory_order_relaxed); }
    void SetReadOnly(bool readOnly) { m_ReadOnly.store(readOnly, std::memory_order_relaxed); }
    bool IsIndexComplete() const { return m_IndexComplete.load(std::memory_order_acquire); }
    bool IsIndexThreadRunning() const { return m_IndexThread.IsRunning(); }
    // Stops a running scan and joins its thread (the index stays as far as
    // the scan got); ReadIndex starts another.
    void StopIndexScan();
    // A copy of the index, oldest first, taken under the mutex.
    dynamic_array<DiskCacheEntry> GetEntries();

private:
    typedef std::map<core::string, FileAccessor*, std::less<core::string>,
                     stl_allocator<std::pair<const core::string, FileAccessor*>, kMemDefault>>
        LockFileTable;

    static void* IndexThreadEntry(void* self);
    void RunIndexScan();
    bool StopRequested() const;

    int32_t m_Index;
    std::atomic<bool> m_ReadOnly;
    core::string m_Name;
    core::string m_Path;
    int64_t m_ExpirationTime;
    int64_t m_BytesUsed;
    uint64_t m_MaximumBytes;
    int32_t m_ExpirationDelay;
    Thread m_IndexThread;
    Mutex m_Mutex;
    // Also the scan's stop request.
    std::atomic<bool> m_IndexComplete;
    Index m_Entries;
    LockFileTable m_LockFiles;
};

// One per process, made at the first GetDiskCacheManager and never destroyed;
// the engine's last shutdown step stops its caches' scans and joins their
// threads while the file system still stands.
class DiskCacheManager
{
public:
    DiskCacheManager();
    DiskCacheManager(const DiskCacheManager&) = delete;
    DiskCacheManager& operator=(const DiskCacheManager&) = delete;

    DiskCache* GetDefaultCache() const { return m_DefaultCache; }
    DiskCache* GetCurrentCache() const { return m_CurrentCache; }
    const dynamic_array<DiskCache*>& GetCaches() const { return m_Caches; }

private:
    void CleanTemporaryFolder();

    dynamic_array<DiskCache*> m_Caches;
    DiskCache* m_CurrentCache;
    DiskCache* m_DefaultCache;
};

DiskCacheManager& GetDiskCacheManager();

// "CorvaCache" in the Library folder; empty when there is no Library folder.
core::string GetCacheRootPath();
// The root joined with name (the root itself for an empty name without
// create); with create the folder is made. Empty without a root.
core::string GetCachePath(const char* name, bool create);
// The path when it is a folder already or it and its missing parents could
// be made; else empty.
core::string CreateCacheDirectory(const char* path);

// The folder's "__info": "-1", the last-use time, the file count and the
// names, one a line. time is 0 unless the first line is negative and a
// second follows.
bool ReadEntryInfo(const char* folder, int64_t& time, dynamic_array<core::string>* files);
// Bytes written, 0 on failure; the file is kept out of device backups. The
// second form stamps the current time.
size_t WriteEntryInfo(const char* folder, const dynamic_array<core::string>& files, int64_t time);
size_t WriteEntryInfo(const char* folder, const dynamic_array<core::string>& files);
// The expiration time from a cache's "__info" (its first line); false when
// the file is missing or empty.
bool ReadCacheInfo(const char* cacheFolder, int64_t& expirationTime);
