/*
 * Manages folders of cached entries on disk, each described by a small "__info" text file.
 * ReadIndex starts a thread that sums the folder sizes, deletes expired entries and files the rest
 * in a multimap ordered by time. ReserveSpace then deletes from the oldest end until a request
 * fits, passing over entries that are locked. The index, the byte count and the lock table are
 * shared under m_Mutex, while m_IndexComplete serves both as the mark of a finished scan and as
 * the request to stop one. The manager makes the "Shared" cache on first use, and a cleanup
 * callback stops the scans.
 */
#include "Runtime/Player/DiskCache.h"

#include "Platform/UIKit/AppFolders.h"
#include "Runtime/Core/Utilities/File.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/VirtualFileSystem/FileEntry.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <string_view>
#include <utility>

namespace
{
// Both the cache folder and the entry folders use this name. The first line tells them apart: an
// entry starts with a negative marker, a cache with its expiration time.
const char* const kInfoFileName = "__info";
const char* const kLockFileName = "__lock";
constexpr int32_t kCacheInfoFormat = 1;
// The file-flag mask and value that keep a file out of device backups.
constexpr uint32_t kNoBackupFlags = 10;

std::atomic<int32_t> s_NextCacheIndex{0};
// Directory creation is serialised across every cache and thread.
Mutex s_CreateDirectoryMutex;

int64_t Now()
{
    return int64_t(std::time(nullptr));
}

// A decimal with an optional sign after optional blanks, ending at the first
// other character; false without a digit or outside the 64-bit range.
bool ParseDecimal(std::string_view text, int64_t& value)
{
    size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+'))
        negative = text[at++] == '-';
    // Gathered as a negative number, whose range reaches one further.
    int64_t result = 0;
    size_t digits = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, ++digits)
    {
        const int digit = text[at] - '0';
        // The division rounds towards zero, which makes this the exact limit. After
        // -922337203685477580 a digit 8 still passes and gives the smallest 64-bit value, while a
        // digit 9 is refused.
        if (result < (std::numeric_limits<int64_t>::min() + digit) / 10)
            return false;
        result = result * 10 - digit;
    }
    // The smallest value has no positive counterpart, so 9223372036854775808 is accepted only with
    // a minus sign.
    if (digits == 0 || (!negative && result == std::numeric_limits<int64_t>::min()))
        return false;
    // Written only on success, so a caller's initial value survives a failed parse.
    value = negative ? result : -result;
    return true;
}

// Times before 1970 or past the 64-bit range are damage: they count as
// never used.
int64_t ParseTime(std::string_view text)
{
    int64_t value = 0;
    return ParseDecimal(text, value) && value >= 0 ? value : 0;
}

// The pieces of text between "\n", empty ones skipped.
class LineReader
{
public:
    // Only a view is kept: the text must outlive the reader and the lines it gives out.
    explicit LineReader(const core::string& text) : m_Text(text.c_str(), text.size()) {}

    bool Next(std::string_view& line)
    {
        while (m_At < m_Text.size())
        {
            size_t end = m_Text.find('\n', m_At);
            if (end == std::string_view::npos)
                end = m_Text.size();
            line = m_Text.substr(m_At, end - m_At);
            // Without a final "\n" this lands one past the end, which stops the next call.
            // "12\n\n7" gives "12", then "7", and the position ends at 6 in a text of 5.
            m_At = end + 1;
            if (!line.empty())
                return true;
        }
        return false;
    }

private:
    std::string_view m_Text;
    size_t m_At = 0;
};

// Written whole over anything there before, then kept out of backups.
size_t WriteWholeFile(const core::string& path, const core::string& text)
{
    FileAccessor file;
    if (!file.Open(path.c_str(), kFilePermissionWrite, 0))
        return 0;
    uint64_t written = 0;
    const bool wrote = text.empty() || file.Write(text.size(), text.c_str(), &written);
    const bool closed = file.Close();
    // A failed close or a short write counts as a failure of the whole. An empty text also gives
    // 0, so the result tells success from failure only for texts with content.
    if (!wrote || !closed || written != text.size())
        return 0;
    SetFileFlags(path.c_str(), kNoBackupFlags, kNoBackupFlags);
    return size_t(written);
}

// An "__info" file read whole, in one go where the handler can.
bool ReadInfoFile(const char* folder, core::string& text)
{
    FileEntry entry(GetAbsolutePath(AppendPathName(folder, kInfoFileName).c_str()).c_str());
    return entry.ReadWholeFile(text);
}

bool IsLockedPath(const char* path)
{
    FileEntry entry(GetAbsolutePath(path).c_str());
    return entry.IsLocked();
}

bool PathLess(const core::string& a, const core::string& b)
{
    return std::strcmp(a.c_str(), b.c_str()) < 0;
}

struct FolderSize
{
    core::string path;
    uint64_t size;
};

// The folders below path with the summed lengths of the plain files directly
// inside each, as the listing gives them (no file is asked again); links are
// neither counted nor followed, so a loop cannot hold the walk and nothing
// outside the cache is ever indexed (or deleted).
template <class Stop>
void CollectFolderSizes(const char* path, bool top, dynamic_array<FolderSize>& out, const Stop& stop)
{
    FileSystem* fileSystem = GetFileSystem();
    // The stop test runs once per folder, so a request takes effect when the next folder is
    // entered.
    if (fileSystem == nullptr || stop())
        return;
    dynamic_array<FileEntryInfo> items(kMemFile);
    // The top level's own files are not counted: its listing needs no lengths.
    fileSystem->Enumerate(FileEntry(path), items, false, top ? uint32_t(kEnumerateKindsOnly) : 0u);
    uint64_t sum = 0;
    for (const FileEntryInfo& item : items)
    {
        if (item.isSymLink)
            continue;
        // A subfolder becomes a result of its own and does not add to its parent: files of 3 and 4
        // bytes beside a subfolder with 5 give 7 for the parent and 5 for the child.
        if (item.isDirectory)
            CollectFolderSizes(item.path, false, out, stop);
        else if (!top)
            sum += item.size;
    }
    // A folder without bytes of its own, such as one that only holds subfolders, is not listed.
    if (!top && sum != 0)
        out.push_back(FolderSize{core::string(path), sum});
}
} // namespace

// Nothing is read from disk here; the index stays empty until ReadIndex runs.
DiskCache::DiskCache(MemLabel label, const char* name, const char* path, uint64_t maximumBytes, int32_t expirationDelay)
    : ThreadSharedObject<DiskCache>(label), m_Index(s_NextCacheIndex.fetch_add(1, std::memory_order_relaxed)),
      m_ReadOnly(false), m_Name(name), m_Path(path), m_ExpirationTime(kInitialExpirationTime), m_BytesUsed(0),
      m_MaximumBytes(maximumBytes), m_ExpirationDelay(expirationDelay), m_IndexComplete(false)
{
    m_IndexThread.SetName("ReadCacheIndex");
}

DiskCache::~DiskCache()
{
    // The scan thread uses this object, so it has to end first. It is awaited before the mutex is
    // taken, because the scan needs that mutex to finish.
    StopIndexScan();
    ScopedLock lock(m_Mutex);
    for (LockFileTable::value_type& item : m_LockFiles)
    {
        FileAccessor* holder = item.second;
        // Taken while the holder still exists; the file is unlocked before it is deleted, and the
        // holder goes last.
        const core::string lockPath(holder->GetEntry().GetPath());
        holder->GetEntry().Lock(kFileLockUnlock, nullptr);
        DeleteFileOrDirectory(lockPath.c_str());
        CORVA_DELETE(holder, kMemDefault);
    }
    m_LockFiles.clear();
    m_Entries.clear();
}

core::string DiskCache::GetPath(const char* name, bool create) const
{
    // A cache without a folder has no paths: joining would give a relative
    // one inside whatever the current directory is.
    if (m_Path.empty())
        return core::string();
    core::string path = AppendPathName(m_Path.c_str(), name);
    return create ? CreateCacheDirectory(path.c_str()) : path;
}

int64_t DiskCache::GetExpirationTime()
{
    ScopedLock lock(m_Mutex);
    return m_ExpirationTime;
}

int64_t DiskCache::GetBytesUsed()
{
    ScopedLock lock(m_Mutex);
    return m_BytesUsed;
}

dynamic_array<DiskCacheEntry> DiskCache::GetEntries()
{
    ScopedLock lock(m_Mutex);
    // A copy, oldest entry first, which the caller can walk without the lock while the index
    // changes.
    dynamic_array<DiskCacheEntry> entries(kMemDefault);
    entries.reserve(m_Entries.size());
    for (const Index::value_type& item : m_Entries)
        entries.push_back(item.second);
    return entries;
}

void DiskCache::ReadIndex(bool start)
{
    // The fallback for a cache without a readable info file; a stored time replaces it even when
    // that time is 0.
    int64_t expiration = Now() + m_ExpirationDelay;
    int64_t stored = 0;
    if (!m_Path.empty() && ReadCacheInfo(m_Path.c_str(), stored))
        expiration = stored;
    {
        ScopedLock lock(m_Mutex);
        m_ExpirationTime = expiration;
    }
    if (!start)
    {
        // Without a scan the index counts as complete at once, and the entries stay as they are.
        m_IndexComplete.store(true, std::memory_order_release);
        return;
    }
    // A scan from before ends first: one thread object runs one scan.
    StopIndexScan();
    // StopIndexScan has just set this flag, and the new scan would take it as a request to stop.
    m_IndexComplete.store(false, std::memory_order_release);
    {
        // Cleared only after the old thread has ended, so that it cannot add entries to the new
        // index.
        ScopedLock lock(m_Mutex);
        m_BytesUsed = 0;
        m_Entries.clear();
    }
    m_IndexThread.Run(&DiskCache::IndexThreadEntry, this, 0);
}

void DiskCache::StopIndexScan()
{
    // The flag is raised before the wait, so that the scan leaves at its next test instead of
    // running to its end. Callers must not hold m_Mutex, which the scan takes.
    m_IndexComplete.store(true, std::memory_order_release);
    m_IndexThread.WaitForExit(true);
}

void* DiskCache::IndexThreadEntry(void* self)
{
    static_cast<DiskCache*>(self)->RunIndexScan();
    return nullptr;
}

bool DiskCache::StopRequested() const
{
    return m_IndexComplete.load(std::memory_order_acquire) || m_IndexThread.IsQuitSignaled();
}

void DiskCache::RunIndexScan()
{
    dynamic_array<FolderSize> folders(kMemFile);
    if (!m_Path.empty())
        CollectFolderSizes(m_Path.c_str(), true, folders, [this] { return StopRequested(); });
    // Entries of equal time keep the order in which they are inserted, so sorting by path makes
    // that order independent of the directory listing.
    std::sort(folders.begin(), folders.end(),
              [](const FolderSize& a, const FolderSize& b) { return PathLess(a.path, b.path); });
    for (const FolderSize& folder : folders)
    {
        if (StopRequested())
            break;
        AddEntry(folder.path.c_str(), folder.size);
    }
    // Held across the write and the flag. WriteIndexFile takes the same mutex again, so it must be
    // one that a thread can lock twice. A stopped scan comes through here too.
    ScopedLock lock(m_Mutex);
    WriteIndexFile(false);
    m_IndexComplete.store(true, std::memory_order_release);
}

void DiskCache::AddEntry(const char* path, uint64_t size)
{
    int64_t time = 0;
    // The result is not needed: without a readable info file the time stays 0. Such an entry does
    // not expire here, but it sorts first and is the first candidate when space is needed. With a
    // delay of 100 at time 1000, a time of 899 has expired and 900 has not.
    ReadEntryInfo(path, time, nullptr);
    // An entry that cannot be deleted stays on disk, so it stays counted.
    if (time > 0 && time < Now() - m_ExpirationDelay && DeleteFileOrDirectory(path))
        return;

    DiskCacheEntry entry;
    entry.path.assign(path, std::strlen(path));
    entry.size = size;
    entry.version = 0;
    entry.time = time;
    // Only the last path component is searched, so an "@" in a parent folder is ignored. "pack@12"
    // gives version 12; "pack" and "pack@99999999999" give 0, the latter because it exceeds 32
    // bits.
    const char* slash = std::strrchr(path, '/');
    const char* component = slash != nullptr ? slash + 1 : path;
    if (const char* at = std::strrchr(component, '@'))
    {
        int64_t version = 0;
        if (ParseDecimal(at + 1, version) && version >= std::numeric_limits<int32_t>::min() &&
            version <= std::numeric_limits<int32_t>::max())
            entry.version = int32_t(version);
    }

    // Locked only for the insertion, so that the disk work above does not hold up other threads.
    ScopedLock lock(m_Mutex);
    m_BytesUsed += int64_t(size);
    // A multimap inserts after the entries of an equal time.
    m_Entries.emplace(time, std::move(entry));
}

void DiskCache::TouchEntry(const char* path, int64_t time)
{
    ScopedLock lock(m_Mutex);
    // The index is ordered by time, so a path can only be found by walking it. An unknown path
    // changes nothing.
    for (Index::iterator it = m_Entries.begin(); it != m_Entries.end(); ++it)
    {
        if (std::strcmp(it->second.path.c_str(), path) != 0)
            continue;
        // The time is the key and cannot be changed in place: the entry is copied, erased and
        // inserted again. The entry's info file is not touched.
        DiskCacheEntry entry = it->second;
        entry.time = time;
        m_Entries.erase(it);
        m_Entries.insert(Index::value_type(time, entry));
        return;
    }
}

bool DiskCache::ReserveSpace(uint64_t bytes)
{
    ScopedLock lock(m_Mutex);
    auto fits = [&]
    {
        // A negative count is taken as 0, since the conversion to unsigned would turn it into a
        // huge one.
        const uint64_t used = m_BytesUsed > 0 ? uint64_t(m_BytesUsed) : 0;
        // Subtracting after the first test avoids the overflow that adding the request could
        // cause. With a maximum of 100 and 70 used, 30 bytes fit and 31 do not.
        return used <= m_MaximumBytes && m_MaximumBytes - used >= bytes;
    };
    if (fits())
        return true;
    for (Index::iterator it = m_Entries.begin(); it != m_Entries.end() && !fits();)
    {
        const char* path = it->second.path.c_str();
        // The deletion stands last, so it is tried only for a folder that exists and is locked
        // neither by this cache nor on disk. An entry that is passed over stays counted.
        if (IsDirectoryCreated(path) && m_LockFiles.find(it->second.path) == m_LockFiles.end() && !IsLockedPath(path) &&
            DeleteFileOrDirectory(path))
        {
            // The size is read before the erase, which destroys the entry and the path taken from
            // it.
            m_BytesUsed -= int64_t(it->second.size);
            it = m_Entries.erase(it);
        }
        else
        {
            ++it;
        }
    }
    // Entries deleted on the way are not brought back when the request still does not fit. Success
    // books nothing: the byte count does not grow here.
    return fits();
}

void DiskCache::WriteIndexFile(bool renew)
{
    ScopedLock lock(m_Mutex);
    // Comes before the renewal, so a read-only cache or one whose folder does not exist keeps its
    // expiration time in memory as well.
    if (IsReadOnly() || m_Path.empty() || !IsDirectoryCreated(m_Path.c_str()))
        return;
    if (renew)
        m_ExpirationTime = Now() + m_ExpirationDelay;
    // The multimap's first key is the smallest time, hence the oldest entry.
    const int64_t oldest = m_Entries.empty() ? 0 : m_Entries.begin()->first;
    // Two numbers of at most 20 digits, the one-digit format, three line breaks and the terminator
    // take 45 bytes.
    char text[96];
    std::snprintf(text, sizeof(text), "%llu\n%d\n%llu\n", static_cast<unsigned long long>(m_ExpirationTime),
                  kCacheInfoFormat, static_cast<unsigned long long>(oldest));
    WriteWholeFile(AppendPathName(m_Path.c_str(), kInfoFileName), core::string(text));
}

bool DiskCache::LockEntry(const char* path)
{
    ScopedLock lock(m_Mutex);
    const core::string key(path);
    // Locks are not counted: locking an entry again succeeds without a second holder.
    if (m_LockFiles.find(key) != m_LockFiles.end())
        return true;
    FileEntry lockFile(GetAbsolutePath(AppendPathName(path, kLockFileName).c_str()).c_str());
    FileAccessor* holder = CORVA_NEW(FileAccessor, kMemDefault)();
    if (!lockFile.Lock(kFileLockExclusive, holder))
    {
        CORVA_DELETE(holder, kMemDefault);
        return false;
    }
    // The table owns the holder from here on; the destructor unlocks and deletes those still in
    // it.
    m_LockFiles.insert(LockFileTable::value_type(key, holder));
    return true;
}

DiskCacheManager::DiskCacheManager() : m_Caches(kMemDefault), m_CurrentCache(nullptr), m_DefaultCache(nullptr)
{
    const core::string path = GetCachePath("Shared", false);
    // Without a Library folder the path is empty: the cache still exists, but its scan finds
    // nothing and no info file is written.
    DiskCache* cache = CORVA_NEW(DiskCache, kMemDefault)(kMemDefault, "Shared", path.c_str(), DiskCache::kNoSizeLimit,
                                                         DiskCache::kDefaultExpirationDelay);
    m_Caches.push_back(cache);
    m_CurrentCache = m_DefaultCache = cache;
    cache->ReadIndex(true);
    CleanTemporaryFolder();
}

void DiskCacheManager::CleanTemporaryFolder()
{
    const core::string temporary = GetCachePath("Temp", false);
    FileSystem* fileSystem = GetFileSystem();
    if (temporary.empty() || fileSystem == nullptr || !IsDirectoryCreated(temporary.c_str()))
        return;
    dynamic_array<FileEntryInfo> items(kMemFile);
    fileSystem->Enumerate(FileEntry(GetAbsolutePath(temporary.c_str()).c_str()), items, false, 0);
    for (const FileEntryInfo& item : items)
    {
        // Another process still works in a folder whose lock it holds.
        if (IsFileCreated(AppendPathName(item.path, kLockFileName).c_str()) && IsLockedPath(item.path))
            continue;
        DeleteFileOrDirectory(item.path);
    }
}

namespace
{
// Kept apart from the static in GetDiskCacheManager, so that cleanup can see whether a manager
// exists without creating one.
std::atomic<DiskCacheManager*> s_Manager{nullptr};

void StopIndexScans(void*)
{
    if (DiskCacheManager* manager = s_Manager.load(std::memory_order_acquire))
        for (DiskCache* cache : manager->GetCaches())
            cache->StopIndexScan();
}

RegisterRuntimeInitializeAndCleanup s_DiskCacheRegistration(nullptr, &StopIndexScans);
} // namespace

DiskCacheManager& GetDiskCacheManager()
{
    // Initialised once, even when several threads make the first call. It is a plain pointer, so
    // no destructor runs at exit, and the scans are stopped by the cleanup callback instead.
    static DiskCacheManager* const manager = []
    {
        DiskCacheManager* made = CORVA_NEW(DiskCacheManager, kMemDefault)();
        s_Manager.store(made, std::memory_order_release);
        return made;
    }();
    return *manager;
}

core::string GetCacheRootPath()
{
    const char* library = GetLibraryFolder();
    if (library == nullptr || library[0] == '\0')
        return core::string();
    return AppendPathName(library, "CorvaCache");
}

core::string GetCachePath(const char* name, bool create)
{
    core::string root = GetCacheRootPath();
    // Without a Library folder nothing is cached (a joined name would be a
    // relative path under the current directory).
    if (root.empty())
        return root;
    // An empty name means the root itself, unless the folder is to be created. The name must not
    // be null.
    core::string path = (name[0] != '\0' || create) ? AppendPathName(root.c_str(), name) : root;
    return create ? CreateCacheDirectory(path.c_str()) : path;
}

core::string CreateCacheDirectory(const char* path)
{
    if (path == nullptr || path[0] == '\0')
        return core::string();
    // The test and the creation share one lock, so two threads here cannot both find the folder
    // missing and create it. An empty result means that there is no folder.
    ScopedLock lock(s_CreateDirectoryMutex);
    if (IsDirectoryCreated(path) || CreateDirectoryRecursive(path))
        return core::string(path);
    return core::string();
}

bool ReadEntryInfo(const char* folder, int64_t& time, dynamic_array<core::string>* files)
{
    time = 0;
    if (files != nullptr)
        files->clear();
    core::string text;
    if (!ReadInfoFile(folder, text))
        return false;
    LineReader lines(text);
    std::string_view line;
    int64_t marker = 0;
    // A cache's own info file starts with a time, which is not negative, and so is refused as an
    // entry.
    if (!lines.Next(line) || !ParseDecimal(line, marker) || marker >= 0)
        return false;
    if (!lines.Next(line))
        return false;
    // The time is handed out even when a later line is missing and the result is false.
    time = ParseTime(line);
    if (!lines.Next(line))
        return false;
    if (files == nullptr)
        return true;

    int64_t count = 0;
    // A count that does not parse leaves 0, and then no names are read.
    ParseDecimal(line, count);
    if (!lines.Next(line))
        return false;
    // The stored count only bounds the names read: the list grows with the
    // lines that are really there.
    for (int64_t read = 0; read < count; ++read)
    {
        // The first name was already fetched above. A count of 3 with only two names clears the
        // list and gives false.
        if (read > 0 && !lines.Next(line))
        {
            files->clear();
            return false;
        }
        files->push_back(core::string(line));
    }
    return true;
}

size_t WriteEntryInfo(const char* folder, const dynamic_array<core::string>& files, int64_t time)
{
    core::string text;
    char number[32];
    // Two files "a" and "b" at time 100 give the lines -1, 100, 2, a and b. A name must not
    // contain a line break, as it would be read back as two.
    std::snprintf(number, sizeof(number), "-1\n%" PRId64 "\n", time);
    text.append(number);
    std::snprintf(number, sizeof(number), "%d\n", int32_t(files.size()));
    text.append(number);
    for (const core::string& name : files)
    {
        text.append(name.c_str(), name.size());
        text.append("\n", 1);
    }
    return WriteWholeFile(AppendPathName(folder, kInfoFileName), text);
}

size_t WriteEntryInfo(const char* folder, const dynamic_array<core::string>& files)
{
    return WriteEntryInfo(folder, files, Now());
}

bool ReadCacheInfo(const char* cacheFolder, int64_t& expirationTime)
{
    core::string text;
    if (!ReadInfoFile(cacheFolder, text))
        return false;
    LineReader lines(text);
    std::string_view line;
    if (!lines.Next(line))
        return false;
    // A first line that is no valid time gives 0 and still counts as read; only a missing file or
    // line leaves the caller's value alone.
    expirationTime = ParseTime(line);
    return true;
}
