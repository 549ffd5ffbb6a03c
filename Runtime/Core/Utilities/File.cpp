/*
 * Reads and writes files through the virtual file system and offers path helpers to test, create,
 * delete and list them. A File owns a heap-allocated entry and accessor, made together in Open and
 * freed together in Close or Release, so IsFileOpen needs only those two pointers. Helpers such as
 * CreateEmptyFile build a temporary FileEntry from the absolute path and keep no state. The file
 * system can be absent, so the helpers that call it directly test for null first.
 */
#include "Runtime/Core/Utilities/File.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Threads/Thread.h"
#include "Runtime/VirtualFileSystem/FileEntry.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

#include <cstring>

namespace
{
constexpr int kOpenAttempts = 5;
constexpr double kOpenRetryDelay = 0.2;

FileEntry MakeEntry(const char* path)
{
    return FileEntry(GetAbsolutePath(path).c_str());
}
} // namespace

File::File() : m_Entry(nullptr), m_Accessor(nullptr), m_Position(0), m_UserWord(0) {}

File::~File()
{
    Close();
}

// Unlike Close, this ignores a failed close and keeps the user word. A successful Open therefore
// preserves the word, while a failed one ends in Close and clears it.
void File::Release()
{
    if (m_Accessor != nullptr)
        m_Accessor->Close();
    CORVA_DELETE(m_Accessor, kMemResource);
    CORVA_DELETE(m_Entry, kMemResource);
    m_Accessor = nullptr;
    m_Entry = nullptr;
}

bool File::Open(const char* path, int32_t permission, int32_t behaviour)
{
    Release();
    m_Position = 0;

    m_Entry = CORVA_NEW(FileEntry, kMemResource)(GetAbsolutePath(path).c_str());
    m_Accessor = CORVA_NEW(FileAccessor, kMemResource)();

    // The sleep falls between attempts only, so five failures block the calling thread for four
    // delays, about 0.8 seconds on top of the opens themselves.
    int attempts = (behaviour & kFileBehaviourRetryOpen) != 0 ? kOpenAttempts : 1;
    for (int attempt = 1; attempt <= attempts; ++attempt)
    {
        if (m_Accessor->Open(*m_Entry, permission, behaviour))
            return true;
        if (attempt < attempts)
            ThreadSleep(kOpenRetryDelay);
    }
    // Frees the pair again, so that IsFileOpen answers false after a failed open.
    Close();
    return false;
}

uint64_t File::Read(uint64_t position, void* buffer, uint64_t size)
{
    if (!IsFileOpen())
        return 0;
    uint64_t count = 0;
    if (!m_Accessor->ReadAt(position, size, buffer, &count))
        count = 0;
    // The position follows the argument, not its old value: 10 bytes read at 100 leave it at 110,
    // and a failed read at 100 leaves it at 100.
    m_Position = position + count;
    return count;
}

uint64_t File::Read(void* buffer, uint64_t size)
{
    return Read(m_Position, buffer, size);
}

bool File::Write(const void* buffer, uint64_t size)
{
    if (!IsFileOpen())
        return false;
    uint64_t count = 0;
    bool ok = m_Accessor->WriteAt(m_Position, size, buffer, &count);
    // The position advances by the reported count even when the write falls short. If 30 of 100
    // bytes were written, the answer is false and the position has moved by 30, so a retry must
    // pass only the remaining 70.
    m_Position += count;
    return ok && count == size;
}

uint64_t File::GetFileLength()
{
    // Zero can mean an empty file or a File that is not open.
    return m_Entry != nullptr ? m_Entry->Size() : 0;
}

bool File::Close()
{
    bool closed = true;
    // The message needs the entry's path, so it is built before the entry is deleted. A repeated
    // Close finds both pointers null and answers true, which the destructor relies on after an
    // explicit Close.
    if (m_Accessor != nullptr && !m_Accessor->Close())
    {
        core::string message("Closing file ");
        message.append(m_Entry != nullptr ? m_Entry->GetPath() : "");
        LogReport(kLogModeError, message.c_str());
        closed = false;
    }
    CORVA_DELETE(m_Accessor, kMemResource);
    CORVA_DELETE(m_Entry, kMemResource);
    m_Accessor = nullptr;
    m_Entry = nullptr;
    m_UserWord = 0;
    return closed;
}

core::string GetAbsolutePath(const char* path)
{
    FileSystem* fileSystem = GetFileSystem();
    // Without a file system the path comes back unchanged, relative or not.
    if (fileSystem == nullptr)
        return core::string(path);
    return fileSystem->ToAbsolutePath(path);
}

bool IsPathAbsolute(const char* path)
{
    FileSystem* fileSystem = GetFileSystem();
    return fileSystem != nullptr && fileSystem->IsAbsolutePath(path);
}

bool IsDirectoryCreated(const char* path)
{
    FileEntry entry = MakeEntry(path);
    return entry.IsDirectory() && entry.Exists();
}

bool IsFileCreated(const char* path)
{
    FileEntry entry = MakeEntry(path);
    return !entry.IsDirectory() && entry.Exists();
}

bool IsPathCreated(const char* path)
{
    // Null and empty are settled here, before the pointer reaches GetAbsolutePath.
    if (path == nullptr || path[0] == '\0')
        return false;
    return MakeEntry(path).Exists();
}

bool CreateSingleDirectory(const char* path)
{
    FileEntry entry = MakeEntry(path);
    // A directory that is already there counts as success, a file of that name as failure; neither
    // prints a message.
    if (entry.Exists())
        return entry.IsDirectory();
    if (entry.CreateAsDirectory())
        return true;
    FileSystem* fileSystem = GetFileSystem();
    core::string error = fileSystem != nullptr ? fileSystem->GetLastErrorText() : core::string();
    core::string current = fileSystem != nullptr ? fileSystem->GetCurrentDirectory() : core::string();
    PrintfConsole("CreateDirectory '%s' failed: %s (current dir: %s)\n", path, error.c_str(), current.c_str());
    return false;
}

// Climbs until an ancestor exists, then makes the missing levels on the way back down. With only
// "a" present, "a/b/c" first recurses into "a/b", which is created directly because its parent
// exists; the retry for "a/b/c" then finds its own parent and creates the last level.
bool CreateDirectoryRecursive(const char* path)
{
    // Without a file system nothing is a directory: the walk up would never reach one.
    if (GetFileSystem() == nullptr)
    {
        LogReportFormat(kLogModeError, 0, "CreateDirectory '%s' failed: there is no file system", path);
        return false;
    }
    if (path[0] == '\0')
        return CreateSingleDirectory(path);
    if (IsDirectoryCreated(path))
        return true;
    core::string parent = DeleteLastPathNameComponent(path);
    if (IsDirectoryCreated(parent.c_str()))
    {
        if (IsFileCreated(path))
            return false;
        return CreateSingleDirectory(path);
    }
    if (parent.empty())
        return true;
    // A parent that cannot be made (a file in the way) ends the attempt: retrying would never stop.
    if (!CreateDirectoryRecursive(parent.c_str()))
        return false;
    // The walk up answers true at a top with nothing above it (a relative path without a
    // current directory): when the parent still is no directory, the retry would loop for ever.
    if (!IsDirectoryCreated(parent.c_str()))
    {
        LogReportFormat(kLogModeError, 0, "CreateDirectory '%s' failed: '%s' is not a directory", path, parent.c_str());
        return false;
    }
    // The parent is a directory by now, so this second pass normally ends in the
    // CreateSingleDirectory branch instead of climbing again.
    return CreateDirectoryRecursive(path);
}

bool CreateDirectory(const char* path, bool recursive)
{
    FileEntry entry = MakeEntry(path);
    if (entry.Exists())
        return entry.IsDirectory();
    // The non-recursive case calls CreateAsDirectory directly, so it does without the console
    // message that CreateSingleDirectory prints on failure.
    return recursive ? CreateDirectoryRecursive(path) : entry.CreateAsDirectory();
}

bool CreateEmptyFile(const char* path)
{
    FileEntry entry = MakeEntry(path);
    // An existing file is success and keeps its contents; nothing is truncated.
    if (entry.Exists())
        return !entry.IsDirectory();
    return entry.CreateAsFile();
}

bool DeleteFileOrDirectory(const char* path)
{
    FileSystem* fileSystem = GetFileSystem();
    return fileSystem != nullptr && fileSystem->Delete(GetAbsolutePath(path).c_str(), true);
}

bool DeleteFileOrDirectoryIfExists(const char* path, bool recursive)
{
    FileEntry entry = MakeEntry(path);
    // False covers both a path that was not there and a deletion that failed, so a caller who must
    // tell them apart has to check existence separately.
    if (!entry.Exists())
        return false;
    return entry.Delete(recursive);
}

uint64_t GetFileLength(const char* path)
{
    return MakeEntry(path).Size();
}

bool SetFileFlags(const char* path, uint32_t mask, uint32_t values)
{
    return MakeEntry(path).SetFlags(mask, values);
}

bool IsFileLocked(const char* path)
{
    FileEntry entry(path);
    return entry.IsLocked();
}

bool ReadStringFromFile(core::string* out, const char* path)
{
    FileEntry entry = MakeEntry(path);
    // The size is taken before the open. A file that shrinks in between gives a short read and
    // fails, and one that grows is read only up to the old size.
    uint64_t size = entry.Size();
    FileAccessor accessor;
    bool ok = false;
    if (accessor.Open(entry, kFilePermissionRead, 0))
    {
        out->resize(size);
        uint64_t count = 0;
        // An empty file has nothing to read (and handlers answer false for a 0-byte read).
        ok = size == 0 || (accessor.Read(size, out->mutable_data(), &count) && count == size);
        accessor.Close();
    }
    // This also runs when the open failed, so the caller's previous text is gone after any
    // failure.
    if (!ok)
        out->deallocate();
    return ok;
}

bool ReadFromFile(const char* path, void* buffer, uint64_t position, uint64_t size)
{
    FileAccessor accessor;
    if (!accessor.Open(path, kFilePermissionRead, 0))
        return false;
    uint64_t count = 0;
    bool ok = accessor.ReadAt(position, size, buffer, &count) && count == size;
    accessor.Close();
    return ok;
}

bool ListFolderContents(const char* path, uint32_t filterFlags, std::set<core::string>& out, ListFolderMode mode,
                        const char* basePath)
{
    FileSystem* fileSystem = GetFileSystem();
    // The answer is true on every path through this function, so only the contents of the set show
    // whether anything was found.
    if (fileSystem == nullptr)
        return true;
    dynamic_array<FileEntryInfo> items(kMemFile);
    fileSystem->Enumerate(MakeEntry(path), items, false, filterFlags);

    // For kListAbsolute the prefix stays empty, which switches off the trimming below.
    core::string prefix;
    if (mode == kListRelativeToCurrentDirectory)
        prefix = fileSystem->GetCurrentDirectory();
    else if (mode == kListRelativeToBasePath)
        prefix.assign(basePath != nullptr ? basePath : "");

    for (const FileEntryInfo& item : items)
    {
        const char* name = item.path;
        // With the prefix "/data/app", "/data/app/x.txt" becomes "x.txt". Skipping slashes
        // afterwards gives the same name whether or not the prefix ends in one; a path without the
        // prefix goes in whole.
        if (!prefix.empty() && std::strncmp(name, prefix.c_str(), prefix.size()) == 0)
        {
            name += prefix.size();
            while (*name == '/')
                ++name;
        }
        // The set is not cleared first, so results add to what the caller already had, and equal
        // names collapse into one.
        out.insert(core::string(name));
    }
    return true;
}

bool ListFolderContents(const char* path, std::set<core::string>& out, ListFolderMode mode, const char* basePath)
{
    return ListFolderContents(path, 0, out, mode, basePath);
}

void SetCurrentDirectory(const char* path)
{
    if (FileSystem* fileSystem = GetFileSystem())
        fileSystem->SetCurrentDirectory(path);
}

core::string GetApplicationDataFolder()
{
    FileSystem* fileSystem = GetFileSystem();
    return fileSystem != nullptr ? fileSystem->GetApplicationDataFolder() : core::string();
}
