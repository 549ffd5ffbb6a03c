/*
 * Serves the file operations from the local disk with POSIX calls and stdio streams. An open entry
 * carries a FILE* that reading, writing, seeking and locking work on, while status queries,
 * deletion and listing go by the entry's path and need no open file. Operations that report a
 * cause translate errno into a FileError and leave it in the entry. A listing reads a directory's
 * records through a descriptor and opens subdirectories relative to it; Delete and IsLocked walk
 * directories by such listings. The home folder is kept once found, under a mutex.
 */
#include "Runtime/VirtualFileSystem/LocalFileSystemPosix.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Utilities/File.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/VirtualFileSystem/FileEntry.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#if defined(__GLIBC__)
#include <stdio_ext.h>
#endif
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace
{
// Upper limit of Copy's buffer; a smaller file gets a buffer of its own size.
constexpr uint64_t kCopyChunkSize = 65536;
// Counts the closing NUL, so a resolved path may have at most 1023 characters.
constexpr size_t kRealPathCapacity = 1024;
// Most files read whole (entry and index records) fit the first read.
constexpr size_t kWholeFileFirstRead = 4096;
// Directory records asked for at a time (a few hundred names).
constexpr size_t kDirectoryReadSize = 16384;

// The cast is unchecked: the entry must have been opened by this handler. Null means that no file
// is open.
FILE* StreamOf(FileEntry& entry)
{
    return static_cast<FILE*>(entry.GetOpenFile());
}

// Reads at the positions the reads before them left (a file served piece by
// piece) need no seek, and each seek is a system call. The seek stays when
// the stream's last operation was a write: reading after writing needs one.
bool LocalStreamReadsOnAt(FILE* stream, uint64_t offset)
{
#if defined(__GLIBC__)
    // After a read of the first 4096 bytes, a read at offset 4096 goes on without a seek, while
    // one at offset 0 still needs it.
    return __freading(stream) != 0 && ftello(stream) == off_t(offset);
#else
    (void)stream;
    (void)offset;
    // Without a way to ask for the stream's last operation, the caller seeks before each read.
    return false;
#endif
}

// The kernel's directory records, aligned as it lays them out.
typedef dynamic_array<char, alignof(dirent64)> DirectoryRecords;

// A relative path starts at the parent descriptor, an absolute one ignores it. O_DIRECTORY makes
// anything but a directory fail, and a call interrupted by a signal is repeated. The caller has to
// close the result.
int OpenDirectory(int parent, const char* path)
{
    int descriptor;
    do
        descriptor = openat(parent, path, O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    while (descriptor < 0 && errno == EINTR);
    return descriptor;
}

// The directory's raw records, all read before any item is looked at (so
// that the out list can grow once for them); answers how many there are
// besides "." and "..". A read that fails ends the listing, as the end does.
size_t ReadDirectoryRecords(int descriptor, DirectoryRecords& records)
{
    for (;;)
    {
        const size_t at = records.size();
        // The buffer grows by a full block and is then cut to what arrived: 600 bytes delivered
        // into an empty buffer leave it at 600, and the next block starts there.
        records.resize(at + kDirectoryReadSize);
        const ssize_t count = getdents64(descriptor, records.data() + at, kDirectoryReadSize);
        if (count < 0 && errno == EINTR)
        {
            // Takes the growth back, so that the repeated call writes at the same place.
            records.resize(at);
            continue;
        }
        records.resize(at + (count > 0 ? size_t(count) : 0));
        if (count <= 0)
            break;
    }
    size_t items = 0;
    for (size_t at = 0; at < records.size();)
    {
        const dirent64* item = reinterpret_cast<const dirent64*>(records.data() + at);
        // Records differ in length with their names, so the step is the record's own length and
        // not the size of the structure.
        at += item->d_reclen;
        if (std::strcmp(item->d_name, ".") != 0 && std::strcmp(item->d_name, "..") != 0)
            ++items;
    }
    return items;
}

void SetErrorFromErrno(FileEntry& entry, int error)
{
    entry.SetError(FileErrorFromErrno(error));
}

// Follows links: the status is that of the target, and a link that leads nowhere counts as a
// failure.
bool StatPath(const char* path, struct stat& status)
{
    return stat(path, &status) == 0;
}
} // namespace

// Zero maps to "none", so callers can pass the outcome of a success and a failure through the same
// call. Causes without a code of their own become kFileErrorFailed.
int32_t FileErrorFromErrno(int error)
{
    switch (error)
    {
    case 0:
        return kFileErrorNone;
    case EPERM:
    case EACCES:
        return kFileErrorAccessDenied;
    case ENOENT:
        return kFileErrorNotFound;
    case EXDEV:
        return kFileErrorCrossDevice;
    default:
        return kFileErrorFailed;
    }
}

LocalFileSystemPosix::LocalFileSystemPosix() : m_HomeFolder(kMemString) {}

LocalFileSystemPosix::~LocalFileSystemPosix() = default;

bool LocalFileSystemPosix::Open(FileEntry& entry, int32_t permission, int32_t)
{
    // Indexed by the permission, so the order must follow FilePermission: 2 picks "r+b", which
    // keeps the existing contents.
    static const char* const kModes[] = {"rb", "wb", "r+b", "ab"};
    Bind(entry);
    // Must come before the table is indexed, since the value arrives as a plain integer.
    if (permission < kFilePermissionRead || permission > kFilePermissionAppend)
    {
        entry.SetOpenFile(nullptr);
        entry.SetError(kFileErrorFailed);
        return false;
    }

    FILE* stream = std::fopen(entry.GetPath(), kModes[permission]);
    // "r+b" needs an existing file, so for read and write a second try creates one.
    if (stream == nullptr && permission == kFilePermissionReadWrite)
        stream = std::fopen(entry.GetPath(), "w+b");
    // Taken at once, because the calls below may change errno.
    const int error = stream != nullptr ? 0 : errno;
    // Where an append stream starts before its first write is up to the C library; the seek makes
    // Position answer the file's length from the beginning.
    if (stream != nullptr && permission == kFilePermissionAppend)
        fseeko(stream, 0, SEEK_END);

    entry.SetOpenFile(stream);
    SetErrorFromErrno(entry, error);
    return stream != nullptr;
}

// Coming up short is no failure here: 4 bytes asked at offset 8 of a 10-byte file give true and a
// count of 2, and a read past the end gives true and 0. Callers must look at the count.
bool LocalFileSystemPosix::ReadAt(FileEntry& entry, uint64_t offset, uint64_t size, void* buffer, uint64_t* outCount)
{
    FILE* stream = StreamOf(entry);
    if (stream == nullptr)
        return false;
    // Set before the seek, so that the count is defined when the seek fails.
    if (outCount != nullptr)
        *outCount = 0;
    if (!LocalStreamReadsOnAt(stream, offset) && fseeko(stream, off_t(offset), SEEK_SET) != 0)
    {
        SetErrorFromErrno(entry, errno);
        return false;
    }
    // Drops the error and end-of-file marks of earlier calls, so that the test after the read
    // speaks of this read alone.
    clearerr(stream);
    const size_t count = std::fread(buffer, 1, size_t(size), stream);
    if (outCount != nullptr)
        *outCount = count;
    if (std::ferror(stream))
    {
        SetErrorFromErrno(entry, errno);
        return false;
    }
    entry.SetError(kFileErrorNone);
    return true;
}

// Unlike ReadAt, this answers false when no byte was read. At the end of the file the entry's
// error is then kFileErrorNone, which tells the end from a real failure.
bool LocalFileSystemPosix::Read(FileEntry& entry, uint64_t size, void* buffer, uint64_t* outCount)
{
    FILE* stream = StreamOf(entry);
    if (stream == nullptr)
        return false;
    clearerr(stream);
    const size_t count = std::fread(buffer, 1, size_t(size), stream);
    if (outCount != nullptr)
        *outCount = count;
    if (std::ferror(stream))
    {
        SetErrorFromErrno(entry, errno);
        return false;
    }
    entry.SetError(kFileErrorNone);
    return count > 0;
}

// Moves the stream's position, so a later Read or Write goes on behind the written data. On a
// stream opened for append the data goes to the end whatever the offset.
bool LocalFileSystemPosix::WriteAt(FileEntry& entry, uint64_t offset, uint64_t size, const void* data,
                                   uint64_t* outCount)
{
    FILE* stream = StreamOf(entry);
    if (stream == nullptr)
        return false;
    if (fseeko(stream, off_t(offset), SEEK_SET) != 0)
    {
        if (outCount != nullptr)
            *outCount = 0;
        SetErrorFromErrno(entry, errno);
        return false;
    }
    return Write(entry, size, data, outCount);
}

// Success means that the stream took the data, which may still sit in its buffer; a full disk may
// show only when the file is closed.
bool LocalFileSystemPosix::Write(FileEntry& entry, uint64_t size, const void* data, uint64_t* outCount)
{
    FILE* stream = StreamOf(entry);
    if (stream == nullptr)
        return false;
    clearerr(stream);
    const size_t count = std::fwrite(data, 1, size_t(size), stream);
    if (outCount != nullptr)
        *outCount = count;
    if (std::ferror(stream))
    {
        SetErrorFromErrno(entry, errno);
        return false;
    }
    entry.SetError(kFileErrorNone);
    return true;
}

bool LocalFileSystemPosix::Close(FileEntry& entry)
{
    FILE* stream = StreamOf(entry);
    if (stream == nullptr)
        return true;
    entry.SetError(kFileErrorNone);
    // Cleared before fclose, which ends the stream's life even when it fails. A second Close then
    // finds no stream and answers true.
    entry.SetOpenFile(nullptr);
    if (std::fclose(stream) != 0)
    {
        SetErrorFromErrno(entry, errno);
        return false;
    }
    return true;
}

// The offset is added to the origin, so -10 from the end lands ten bytes before it. An origin that
// is neither current nor end counts from the beginning.
bool LocalFileSystemPosix::Seek(FileEntry& entry, int64_t offset, int32_t origin)
{
    FILE* stream = StreamOf(entry);
    if (stream == nullptr)
        return false;
    int whence = SEEK_SET;
    if (origin == kFileSeekCurrent)
        whence = SEEK_CUR;
    else if (origin == kFileSeekEnd)
        whence = SEEK_END;
    return fseeko(stream, off_t(offset), whence) == 0;
}

uint64_t LocalFileSystemPosix::Position(FileEntry& entry)
{
    FILE* stream = StreamOf(entry);
    if (stream == nullptr)
        return 0;
    const off_t position = ftello(stream);
    return position < 0 ? 0 : uint64_t(position);
}

bool LocalFileSystemPosix::SetLength(FileEntry& entry, uint64_t length)
{
    // Buffered writes must land before the cut, not after it.
    if (FILE* stream = StreamOf(entry))
        std::fflush(stream);
    // Works on the path, so the entry need not be open. A length beyond the present end extends
    // the file with zero bytes.
    return truncate(entry.GetPath(), off_t(length)) == 0;
}

// Asked by path, so it also works for an entry that is not open; bytes still waiting in a stream's
// buffer are not counted. 0 stands for an empty file as well as for a failed look-up.
uint64_t LocalFileSystemPosix::Size(FileEntry& entry)
{
    struct stat status;
    if (!StatPath(entry.GetPath(), status))
        return 0;
    return uint64_t(status.st_size);
}

// Accepts every path, so a handler that is to take precedence has to be asked before this one.
bool LocalFileSystemPosix::OwnsPath(const char*)
{
    return true;
}

// With the home folder "/home/user", "~/saves" becomes "/home/user/saves". A path that starts with
// "/" comes back unchanged, and null is treated as an empty path.
core::string LocalFileSystemPosix::ToAbsolutePath(const char* path)
{
    if (path == nullptr)
        path = "";
    if (path[0] == '/')
        return core::string(path);
    if (path[0] == '~')
    {
        core::string absolute = GetHomeFolder();
        absolute.append(path + 1, std::strlen(path + 1));
        return absolute;
    }
    // The current directory is the file system's own record of it; before the file system exists
    // an empty string takes its place.
    FileSystem* fileSystem = GetFileSystem();
    core::string current = fileSystem != nullptr ? fileSystem->GetCurrentDirectory() : core::string();
    return AppendPathName(current, core::string(path));
}

bool LocalFileSystemPosix::IsAbsolutePath(const char* path)
{
    return path != nullptr && path[0] == '/';
}

// Purely textual, the disk is not asked. "/data/levels/" loses its trailing slash, the last
// separator left is at index 5, and out becomes "/data". "/data" gives an empty string and true;
// "levels" and "/" have no parent, give false and leave out alone.
bool LocalFileSystemPosix::GetParentDirectory(const char* path, core::string& out)
{
    core::string copy(path);
    // The separators are changed in a copy, so out has forward slashes only while the caller's
    // text stays as it was.
    char* characters = copy.mutable_data();
    size_t length = copy.size();
    for (size_t i = 0; i < length; ++i)
    {
        if (characters[i] == '\\')
            characters[i] = '/';
    }
    while (length > 0 && characters[length - 1] == '/')
        --length;
    size_t slash = length;
    while (slash > 0 && characters[slash - 1] != '/')
        --slash;
    if (slash == 0)
        return false;
    out.assign(characters, slash - 1);
    return true;
}

bool LocalFileSystemPosix::IsDirectory(FileEntry& entry)
{
    struct stat status;
    return StatPath(entry.GetPath(), status) && S_ISDIR(status.st_mode);
}

bool LocalFileSystemPosix::IsFlagged(FileEntry&)
{
    return false;
}

// lstat looks at the link itself. IsDirectory follows it, so a link to a directory answers true to
// both questions.
bool LocalFileSystemPosix::IsSymLink(FileEntry& entry)
{
    struct stat status;
    return lstat(entry.GetPath(), &status) == 0 && S_ISLNK(status.st_mode);
}

// Whole seconds converted to ticks; the fraction the disk may keep is dropped.
int64_t LocalFileSystemPosix::GetModifiedTime(FileEntry& entry)
{
    struct stat status;
    if (!StatPath(entry.GetPath(), status))
        return 0;
    return UnixTimeToTicks(int64_t(status.st_mtime));
}

// A directory counts as locked when something beneath it is, and the search ends at the first such
// item. A missing path is not locked, while a file that exists but cannot be opened is taken as
// locked.
bool LocalFileSystemPosix::IsLocked(FileEntry& entry)
{
    struct stat status;
    if (!StatPath(entry.GetPath(), status))
        return false;

    if (S_ISDIR(status.st_mode))
    {
        dynamic_array<FileEntryInfo> items(kMemFile);
        FileSystem* fileSystem = GetFileSystem();
        if (fileSystem != nullptr)
        {
            fileSystem->Enumerate(entry, items, false, 0);
        }
        else
        {
            uint64_t word = 0;
            Enumerate(entry, items, false, &word, 0);
        }
        for (size_t i = 0; i < items.size(); ++i)
        {
            // Links to directories can loop back, as in the enumeration.
            if (items[i].isSymLink && items[i].isDirectory)
                continue;
            FileEntry item(items[i].path);
            if (IsLocked(item))
                return true;
        }
        return false;
    }

    const int descriptor = open(entry.GetPath(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return true;
    // The probe tries to take an exclusive lock without waiting, which fails while a shared or an
    // exclusive lock is held. flock locks belong to one opening of the file, so a lock that this
    // process holds through another stream is noticed too.
    const bool refused = flock(descriptor, LOCK_EX | LOCK_NB) != 0;
    if (!refused)
        flock(descriptor, LOCK_UN);
    close(descriptor);
    return refused;
}

bool LocalFileSystemPosix::SetFileFlags(FileEntry&, uint32_t, uint32_t)
{
    return true;
}

// Mode "w" empties a file that already exists. The entry is not left open.
bool LocalFileSystemPosix::CreateFile(FileEntry& entry)
{
    FILE* stream = std::fopen(entry.GetPath(), "w");
    if (stream == nullptr)
        return false;
    std::fclose(stream);
    return true;
}

// Makes one level only: it fails when the parent is missing and also when the directory is already
// there.
bool LocalFileSystemPosix::CreateDirectory(FileEntry& entry)
{
    return mkdir(entry.GetPath(), 0755) == 0;
}

// A link is removed itself and its target is left alone, even when it leads to a directory and
// recursive is set. Without recursive, a directory goes only when it is empty.
bool LocalFileSystemPosix::Delete(FileEntry& entry, bool recursive)
{
    if (IsDirectory(entry))
    {
        const bool isLink = IsSymLink(entry);
        if (recursive && !isLink)
        {
            dynamic_array<FileEntryInfo> items(kMemFile);
            uint64_t word = 0;
            // One level with no filter, so hidden items are listed as well; deeper levels are
            // reached by the Delete of each item.
            Enumerate(entry, items, false, &word, 0);
            for (size_t i = 0; i < items.size(); ++i)
            {
                FileEntry item(items[i].path);
                item.Delete(true);
            }
        }
        // The results of the single items are not collected, because rmdir refuses a directory in
        // which something is left.
        if (!isLink)
            return rmdir(entry.GetPath()) == 0;
    }
    return unlink(entry.GetPath()) == 0;
}

bool LocalFileSystemPosix::DeleteRecursive(FileEntry& entry)
{
    return Delete(entry, true);
}

bool LocalFileSystemPosix::ResolveRealPath(FileEntry& entry, FileEntry& outEntry)
{
    // realpath into a caller buffer needs PATH_MAX bytes; let it allocate and
    // refuse what does not fit the 1024 bytes a resolved path may take.
    char* resolved = realpath(entry.GetPath(), nullptr);
    if (resolved == nullptr)
        return false;
    const bool fits = std::strlen(resolved) < kRealPathCapacity;
    if (fits)
        outEntry.Set(resolved);
    // The text was allocated by the C library, so it goes back through free and not through the
    // engine's memory manager.
    std::free(resolved);
    return fits;
}

// The lock lives as long as the open stream, so the entry must stay open while it is held;
// unlocking closes it. Locking opens a closed entry for reading and writing, which creates a
// missing file. It does not wait: when the lock is refused, the entry is closed and the answer is
// false.
bool LocalFileSystemPosix::Lock(FileEntry& entry, int32_t mode)
{
    if (mode == kFileLockUnlock)
    {
        FILE* stream = StreamOf(entry);
        if (stream == nullptr)
            return false;
        if (flock(fileno(stream), LOCK_UN) != 0)
            return false;
        return Close(entry);
    }

    if (StreamOf(entry) == nullptr && !Open(entry, kFilePermissionReadWrite, 0))
        return false;
    // The mode goes to flock unchanged, so the FileLockMode values must stay equal to the system's
    // LOCK_SH, LOCK_EX and LOCK_UN.
    if (flock(fileno(StreamOf(entry)), mode | LOCK_NB) == 0)
        return true;
    Close(entry);
    return false;
}

bool LocalFileSystemPosix::Copy(FileEntry& from, FileEntry& to)
{
    if (from.RefuseIfCut() || to.RefuseIfCut())
        return false;
    // Opening the destination truncates it: onto the source itself, under any
    // name, that would empty the file and report success.
    struct stat fromStatus;
    struct stat toStatus;
    // Device and inode together identify a file, so links are recognised whatever they are called.
    // A destination that does not exist yet fails the look-up and the copy goes on.
    if (StatPath(from.GetPath(), fromStatus) && StatPath(to.GetPath(), toStatus) &&
        fromStatus.st_dev == toStatus.st_dev && fromStatus.st_ino == toStatus.st_ino)
        return false;
    FileAccessor source;
    FileAccessor destination;
    if (!source.Open(from, kFilePermissionRead, 0) || !destination.Open(to, kFilePermissionWrite, 0))
        return false;

    const uint64_t size = source.Size();
    // Opening the destination for writing has already created or emptied it, so nothing is left to
    // copy.
    if (size == 0)
        return true;

    // A file of 100000 bytes is copied in pieces of 65536 and 34464; one of 150 bytes needs a
    // buffer of 150.
    const uint64_t chunk = size < kCopyChunkSize ? size : kCopyChunkSize;
    void* buffer = CORVA_MALLOC(kMemTempAlloc, size_t(chunk));
    uint64_t written = 0;
    bool ok = true;
    while (written < size)
    {
        uint64_t read = 0;
        if (!source.Read(chunk, buffer, &read))
        {
            destination.Close();
            ok = false;
            break;
        }
        uint64_t stored = 0;
        // A write that stores nothing without reporting an error would otherwise keep the loop
        // going for ever.
        if (!destination.Write(read, buffer, &stored) || stored == 0)
        {
            ok = false;
            break;
        }
        written += stored;
    }
    CORVA_FREE(kMemTempAlloc, buffer);
    if (!ok)
        return false;
    // Closing writes out what the stream still buffers, so its result belongs to that of the copy.
    return destination.Close();
}

// rename replaces an existing destination file. Between two file systems it fails, and the source
// entry then holds kFileErrorCrossDevice, by which a caller can tell that the data has to be
// copied instead.
bool LocalFileSystemPosix::Move(FileEntry& from, FileEntry& to)
{
    if (from.RefuseIfCut() || to.RefuseIfCut())
        return false;
    // Made absolute first, so that relative paths start at the file system's current directory and
    // not at the process's.
    const core::string fromPath = ToAbsolutePath(from.GetPath());
    const core::string toPath = ToAbsolutePath(to.GetPath());
    const int error = std::rename(fromPath.c_str(), toPath.c_str()) == 0 ? 0 : errno;
    SetErrorFromErrno(from, error);
    return from.GetError() == kFileErrorNone;
}

// With the lowest bit of flags set the answer is false without a look at the disk; other bits have
// no effect.
bool LocalFileSystemPosix::ExistsUnlessFlagged(FileEntry& entry, uint32_t flags)
{
    if ((flags & 1) != 0)
        return false;
    return Exists(entry);
}

// Adds to out without clearing it. The descriptor passes to EnumerateDirectory, which closes it.
bool LocalFileSystemPosix::Enumerate(FileEntry& entry, dynamic_array<FileEntryInfo>& out, bool recursive,
                                     uint64_t* word, uint32_t filterFlags)
{
    const int descriptor = OpenDirectory(AT_FDCWD, entry.GetPath());
    if (descriptor < 0)
        return false;
    return EnumerateDirectory(descriptor, entry.GetPath(), out, recursive, word, filterFlags);
}

// Takes over the descriptor and closes it at the end, so the loop must not return early. A
// directory's record comes before those of its contents. A subdirectory that cannot be opened
// stops the whole listing with false, and the records gathered so far stay in out. Each level of
// nesting keeps one descriptor open.
bool LocalFileSystemPosix::EnumerateDirectory(int descriptor, const char* path, dynamic_array<FileEntryInfo>& out,
                                              bool recursive, uint64_t* word, uint32_t filterFlags)
{
    DirectoryRecords records(kMemTempAlloc);
    const size_t count = ReadDirectoryRecords(descriptor, records);
    // Room for the whole directory at once, growing as push_back would.
    if (out.size() + count > out.capacity())
        out.reserve(std::max(out.size() + count, 2 * out.capacity()));

    const bool kindsOnly = (filterFlags & kEnumerateKindsOnly) != 0;
    const size_t pathLength = std::strlen(path);
    // Counts the separator, whether or not the path brings one: "/data" and "/data/" both give 6,
    // so names start at index 6.
    const size_t prefixLength = pathLength > 0 && path[pathLength - 1] == '/' ? pathLength : pathLength + 1;
    bool ok = true;
    for (size_t at = 0; at < records.size() && ok;)
    {
        const dirent64* item = reinterpret_cast<const dirent64*>(records.data() + at);
        at += item->d_reclen;
        const char* name = item->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        // A cut record would name another item (even this directory itself,
        // which a recursive delete would then descend into for ever).
        const size_t nameLength = std::strlen(name);
        if (prefixLength + nameLength > kFileEntryMaxPathLength)
            continue;

        FileEntryInfo& info = out.push_back();
        std::memcpy(info.path, path, prefixLength);
        // When the path had no slash at its end, the copy above took its NUL along; this puts the
        // separator in its place.
        info.path[prefixLength - 1] = '/';
        std::memcpy(info.path + prefixLength, name, nameLength + 1);
        info.isHidden = name[0] == '.';
        // Some file systems do not tell the type, and a link's type says nothing of its target, so
        // both cases need the look-up below.
        if (kindsOnly && item->d_type != DT_UNKNOWN && item->d_type != DT_LNK)
        {
            // The record's type is the item's own, and it is no link.
            info.isSymLink = false;
            info.isDirectory = item->d_type == DT_DIR;
            info.modified = 0;
            info.size = 0;
        }
        else
        {
            // The item's own status, looked up in the open directory; only a
            // link needs a second look, at what it leads to.
            struct stat own;
            struct stat target;
            const bool haveOwn = fstatat(descriptor, name, &own, AT_SYMLINK_NOFOLLOW) == 0;
            const bool isLink = haveOwn && S_ISLNK(own.st_mode);
            bool haveTarget = haveOwn && !isLink;
            if (haveTarget)
                target = own;
            else
                haveTarget = fstatat(descriptor, name, &target, 0) == 0;
            // The link's own status says whether it is a link; the target's
            // says whether it leads to a directory, and gives the length.
            info.isSymLink = isLink;
            info.isDirectory = haveTarget && S_ISDIR(target.st_mode);
            // A link that leads nowhere is recorded as a link and not as a directory, with its own
            // time and size 0. An item that vanished since the records were read gets 0 for both.
            const struct stat* times = haveTarget ? &target : (haveOwn ? &own : nullptr);
            info.modified = times != nullptr ? UnixTimeToTicks(int64_t(times->st_mtime)) : 0;
            info.size = haveTarget ? uint64_t(target.st_size) : 0;
        }

        // Tested only now because the filter depends on the kind. Skipping to the next item also
        // keeps the listing out of a directory that is left out.
        if (IsFilteredOut(name, info.isDirectory, info.isHidden, filterFlags))
        {
            out.pop_back();
            continue;
        }
        // A link to a directory is listed but not followed: links can loop.
        if (recursive && info.isDirectory && !info.isSymLink)
        {
            // The record moves when the list grows.
            const core::string itemPath(info.path);
            // Opened by name from this directory's descriptor, so the system need not walk the
            // full path again; itemPath only serves to build the records.
            const int child = OpenDirectory(descriptor, name);
            ok = child >= 0 && EnumerateDirectory(child, itemPath.c_str(), out, recursive, word, filterFlags);
        }
    }
    close(descriptor);
    return ok;
}

// A null time sets both access and modification time to now. A missing file is not created.
bool LocalFileSystemPosix::Touch(FileEntry& entry)
{
    return utimensat(AT_FDCWD, entry.GetPath(), nullptr, 0) == 0;
}

// access follows links, so a link that leads nowhere does not exist by this answer, although
// IsSymLink reports it.
bool LocalFileSystemPosix::Exists(FileEntry& entry)
{
    return access(entry.GetPath(), F_OK) == 0;
}

// With 10000 bytes the first read fills 4096, the second brings the string to 8192, and the third
// asks for 8192, gets 1808 and ends the loop. A file of exactly 4096 bytes takes a second read,
// which returns 0. The entry's open file is neither used nor changed.
bool LocalFileSystemPosix::ReadWholeFile(FileEntry& entry, core::string& out)
{
    out.clear();
    // The descriptor is read directly: a stream would ask the file's status
    // for its buffer, and a size asked beforehand would be one more look-up.
    int descriptor;
    do
        descriptor = open(entry.GetPath(), O_RDONLY | O_CLOEXEC);
    while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0)
    {
        SetErrorFromErrno(entry, errno);
        return false;
    }
    // A read of a regular file returns all that was asked until the file
    // ends, so the first read that comes up short has reached the end.
    char first[kWholeFileFirstRead];
    char* buffer = first;
    size_t asked = sizeof(first);
    int error = 0;
    for (;;)
    {
        const ssize_t count = read(descriptor, buffer, asked);
        if (count < 0 && errno == EINTR)
            continue;
        // Opening a directory for reading succeeds, and only the read refuses it, so that case
        // ends here.
        if (count < 0)
        {
            error = errno;
            break;
        }
        if (buffer == first)
        {
            out.assign(first, size_t(count));
        }
        else
        {
            // The string had grown by the amount asked for; this cuts it back to what arrived:
            // 16384 - 8192 + 1808 = 10000.
            out.resize(out.size() - asked + size_t(count));
        }
        if (size_t(count) < asked)
            break;
        // Full: the next read goes straight into the string, twice as large.
        asked = out.size();
        out.resize(out.size() + asked);
        buffer = out.mutable_data() + asked;
    }
    close(descriptor);
    SetErrorFromErrno(entry, error);
    if (error != 0)
        out.clear();
    return error == 0;
}

// HOME comes first, the user database only when HOME is not set. While the result is empty, the
// next call looks again. The lock covers filling and copying, and callers get a copy of their own.
core::string LocalFileSystemPosix::GetHomeFolder()
{
    ScopedLock lock(m_HomeFolderMutex);
    if (m_HomeFolder.empty())
    {
        const char* home = std::getenv("HOME");
        if (home != nullptr)
        {
            m_HomeFolder.assign(home, std::strlen(home));
        }
        else
        {
            struct passwd record;
            struct passwd* found = nullptr;
            char buffer[4096];
            // The strings of the record lie in the local buffer, so the folder is copied before
            // the buffer goes out of scope.
            if (getpwuid_r(getuid(), &record, buffer, sizeof(buffer), &found) == 0 && found != nullptr &&
                found->pw_dir != nullptr)
                m_HomeFolder.assign(found->pw_dir, std::strlen(found->pw_dir));
        }
    }
    return m_HomeFolder;
}

core::string LocalFileSystemPosix::GetApplicationPath()
{
    return core::string();
}

core::string LocalFileSystemPosix::GetApplicationContentsPath()
{
    return DeleteLastPathNameComponent(GetApplicationPath());
}

core::string LocalFileSystemPosix::GetManagedPath()
{
    return AppendPathName(GetDataPath(), core::string("Managed"));
}

// The application folders build on one another: this one on the contents path, which comes from
// the application path, and GetManagedPath on this one. A change to an earlier step moves the
// later ones.
core::string LocalFileSystemPosix::GetDataPath()
{
    return AppendPathName(GetApplicationContentsPath(), core::string("Data"));
}

core::string LocalFileSystemPosix::GetApplicationPathAlias()
{
    return GetApplicationPath();
}

core::string LocalFileSystemPosix::GetTemporaryCachePath()
{
    const core::string library = GetLibraryPath();
    core::string caches = AppendPathName(library, core::string("Caches"));
    // Without a library folder the path would be relative, and the folder would be made in
    // whatever directory is current.
    if (!library.empty())
        CreateSingleDirectory(caches.c_str());
    return caches;
}

core::string LocalFileSystemPosix::GetLibraryPath()
{
    return GetUserConfigPath();
}

// Asks HOME itself and does not fall back on the user database as GetHomeFolder does, so the
// result is empty when HOME is unset or empty. The path is returned whether or not the folder
// could be made.
core::string LocalFileSystemPosix::GetUserConfigPath()
{
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0')
        return core::string();
    core::string path = AppendPathName(core::string(home), core::string(".config/corva3d"));
    struct stat status;
    if (!StatPath(path.c_str(), status))
    {
        PrintfConsole("Creating user config folder: %s\n", path.c_str());
        // Readable, writable and searchable for the owner alone.
        mkdir(path.c_str(), 0700);
    }
    return path;
}

core::string LocalFileSystemPosix::GetLastErrorText()
{
    return core::string();
}

uint64_t LocalFileSystemPosix::QueryZero()
{
    return 0;
}

bool LocalFileSystemPosix::GetAvailableDiskSpace(const char* path, uint64_t& outBytes)
{
    struct statvfs statistics;
    if (statvfs(path, &statistics) != 0)
    {
        PrintfConsole("statvfs failed with errno=%d; path was %s\n", errno, path);
        return false;
    }
    // f_bavail counts the blocks open to ordinary users, in units of f_frsize. Both are widened
    // first, since 2000000 blocks of 4096 bytes already exceed 32 bits. After a failure outBytes
    // is left as it was.
    outBytes = uint64_t(statistics.f_frsize) * uint64_t(statistics.f_bavail);
    return true;
}
