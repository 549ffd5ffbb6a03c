#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

#include <cstdint>

class FileEntry;

// Longest path an entry or an enumeration record holds, with its NUL.
constexpr size_t kFileEntryPathCapacity = 1040;
constexpr size_t kFileEntryMaxPathLength = kFileEntryPathCapacity - 1;

// Error codes a handler leaves in an entry.
enum FileError : int32_t
{
    kFileErrorNone = 0,
    kFileErrorNotFound = 1,
    kFileErrorAccessDenied = 9,
    kFileErrorCrossDevice = 10,
    kFileErrorFailed = 14,
    kFileErrorNotSupported = 15,
};

enum FilePermission : int32_t
{
    kFilePermissionRead = 0,
    kFilePermissionWrite = 1,     // create or truncate
    kFilePermissionReadWrite = 2, // existing contents kept
    kFilePermissionAppend = 3,
};

enum FileSeekOrigin : int32_t
{
    kFileSeekBegin = 1,
    kFileSeekCurrent = 2,
    kFileSeekEnd = 3,
};

enum FileLockMode : int32_t
{
    kFileLockShared = 1,
    kFileLockExclusive = 2,
    kFileLockUnlock = 8,
};

// Enumeration filter: a set bit leaves such items out.
enum FileEnumerationFilter : uint32_t
{
    kEnumerateSkipHiddenFiles = 2,
    kEnumerateSkipHiddenDirectories = 4,
    kEnumerateSkipVisibleFiles = 8,
    kEnumerateSkipVisibleDirectories = 16,
    kEnumerateSkipDotCvsAndBackups = 32,
    kEnumerateSkipTmpFiles = 64,
    // Leaves nothing out: the caller needs only paths and kinds, so a handler
    // may leave modified and size 0 where they would cost a look-up per item.
    kEnumerateKindsOnly = 128,
};

// File flag that the memory handler reports through IsFlagged.
constexpr uint32_t kFileFlagMarked = 4;

// One directory item; modified is in ticks of 100 ns since 0001-01-01. The
// handler fills in what it learnt while listing, so that callers need not
// ask about each item again: size is what Size() answers for the item (for
// a link, the length of what it leads to; 0 when that cannot be found).
struct FileEntryInfo
{
    char path[kFileEntryPathCapacity];
    int64_t modified;
    uint64_t size;
    bool isDirectory;
    bool isSymLink;
    bool isHidden;
};

// True when the filter flags leave out an item of that name and kind.
bool IsFilteredOut(const char* name, bool isDirectory, bool isHidden, uint32_t filterFlags);

struct FileQueryPair
{
    uint64_t first = 0;
    uint64_t second = 0;
};

// Open-file operations. Counts are 64-bit; out counts may be null.
class FileAccessorHandler
{
public:
    FileAccessorHandler() = default;
    FileAccessorHandler(const FileAccessorHandler&) = delete;
    FileAccessorHandler& operator=(const FileAccessorHandler&) = delete;
    virtual ~FileAccessorHandler() = default;

    virtual bool Open(FileEntry& entry, int32_t permission, int32_t behaviour) = 0;
    virtual bool ReadAt(FileEntry& entry, uint64_t offset, uint64_t size, void* buffer, uint64_t* outCount) = 0;
    virtual bool Read(FileEntry& entry, uint64_t size, void* buffer, uint64_t* outCount) = 0;
    virtual bool WriteAt(FileEntry& entry, uint64_t offset, uint64_t size, const void* data, uint64_t* outCount) = 0;
    virtual bool Write(FileEntry& entry, uint64_t size, const void* data, uint64_t* outCount) = 0;
    virtual bool Close(FileEntry& entry) = 0;
    virtual bool Seek(FileEntry& entry, int64_t offset, int32_t origin) = 0;
    virtual uint64_t Position(FileEntry& entry) = 0;
    virtual bool SetLength(FileEntry& entry, uint64_t length) = 0;
    virtual uint64_t Size(FileEntry& entry) = 0;
};

// Path operations on top of the open-file operations.
class FileSystemHandler : public FileAccessorHandler
{
public:
    virtual bool OwnsPath(const char* path) = 0;
    virtual core::string ToAbsolutePath(const char* path) = 0;
    virtual bool IsAbsolutePath(const char* path) = 0;
    virtual void Bind(FileEntry& entry);
    virtual void Release(FileEntry& entry);
    virtual const char* GetName() = 0;
    virtual bool GetParentDirectory(const char* path, core::string& out) = 0;
    virtual const char* GetLastPathComponent(const char* path);
    virtual bool IsDirectory(FileEntry& entry) = 0;
    virtual bool IsFlagged(FileEntry& entry) = 0;
    virtual bool IsSymLink(FileEntry& entry) = 0;
    virtual int64_t GetModifiedTime(FileEntry& entry) = 0;
    virtual bool IsLocked(FileEntry& entry) = 0;
    virtual bool QueryFalse(FileEntry& entry);
    virtual bool SetFileFlags(FileEntry& entry, uint32_t mask, uint32_t value) = 0;
    virtual bool CreateFile(FileEntry& entry) = 0;
    virtual bool CreateDirectory(FileEntry& entry) = 0;
    virtual bool Delete(FileEntry& entry, bool recursive) = 0;
    virtual bool DeleteRecursive(FileEntry& entry) = 0;
    virtual bool ResolveRealPath(FileEntry& entry, FileEntry& outEntry) = 0;
    virtual bool Lock(FileEntry& entry, int32_t mode) = 0;
    virtual bool Copy(FileEntry& from, FileEntry& to) = 0;
    virtual bool Move(FileEntry& from, FileEntry& to) = 0;
    virtual FileQueryPair QueryPair(FileEntry& entry);
    virtual bool ExistsUnlessFlagged(FileEntry& entry, uint32_t flags) = 0;
    // The word is the caller's (zeroed) and passed along untouched.
    virtual bool Enumerate(FileEntry& entry, dynamic_array<FileEntryInfo>& out, bool recursive, uint64_t* word,
                           uint32_t filterFlags) = 0;
    virtual bool Touch(FileEntry& entry) = 0;
    virtual bool Exists(FileEntry& entry) = 0;
    virtual void* UnsupportedQuery(FileEntry& entry);
    // The whole file into out (emptied on failure), opened by this handler.
    // Handlers that can do it in fewer steps than an open accessor override it.
    virtual bool ReadWholeFile(FileEntry& entry, core::string& out);
};

// The text after the last "/", else after the last "\\", else the whole path.
const char* LastPathComponentOf(const char* path);
