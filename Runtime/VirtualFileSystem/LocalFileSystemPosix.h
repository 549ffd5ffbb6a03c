/*
 * Declares a file handler whose operations take the FileEntry they act on, so what belongs to one
 * open file travels with its entry and not with the handler. The handler's own fields are just a
 * string and a mutex. Transfers report success in the return value and the number of bytes through
 * outCount, which lets a short transfer be told from a failed one. The folder getters form a
 * second group of virtuals that a platform subclass can replace without touching the file
 * operations.
 */
#pragma once

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Services/Threads/Mutex.h"
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

// Handlers for the device's own files.
class LocalFileSystemHandler : public FileSystemHandler
{
};

// The local files over the C library's streams and the POSIX calls. An open
// entry keeps its FILE* as its open file.
class LocalFileSystemPosix : public LocalFileSystemHandler
{
public:
    LocalFileSystemPosix();
    ~LocalFileSystemPosix() override;

    bool Open(FileEntry& entry, int32_t permission, int32_t behaviour) override;
    // The caller gives the offset here, as in WriteAt, while Read and Write take none and so
    // depend on the position kept with the entry's open file.
    bool ReadAt(FileEntry& entry, uint64_t offset, uint64_t size, void* buffer, uint64_t* outCount) override;
    bool Read(FileEntry& entry, uint64_t size, void* buffer, uint64_t* outCount) override;
    bool WriteAt(FileEntry& entry, uint64_t offset, uint64_t size, const void* data, uint64_t* outCount) override;
    bool Write(FileEntry& entry, uint64_t size, const void* data, uint64_t* outCount) override;
    bool Close(FileEntry& entry) override;
    bool Seek(FileEntry& entry, int64_t offset, int32_t origin) override;
    uint64_t Position(FileEntry& entry) override;
    bool SetLength(FileEntry& entry, uint64_t length) override;
    uint64_t Size(FileEntry& entry) override;

    bool OwnsPath(const char* path) override;
    core::string ToAbsolutePath(const char* path) override;
    bool IsAbsolutePath(const char* path) override;
    // The literal has static storage, so the returned pointer stays valid after the handler is
    // destroyed.
    const char* GetName() override { return "Local"; }
    bool GetParentDirectory(const char* path, core::string& out) override;
    bool IsDirectory(FileEntry& entry) override;
    bool IsFlagged(FileEntry& entry) override;
    bool IsSymLink(FileEntry& entry) override;
    int64_t GetModifiedTime(FileEntry& entry) override;
    bool IsLocked(FileEntry& entry) override;
    // LocalFileSystemiPhone overrides this and works from the entry's path, so there the entry
    // need not be open as far as the override itself is concerned.
    bool SetFileFlags(FileEntry& entry, uint32_t mask, uint32_t value) override;
    bool CreateFile(FileEntry& entry) override;
    bool CreateDirectory(FileEntry& entry) override;
    bool Delete(FileEntry& entry, bool recursive) override;
    bool DeleteRecursive(FileEntry& entry) override;
    bool ResolveRealPath(FileEntry& entry, FileEntry& outEntry) override;
    bool Lock(FileEntry& entry, int32_t mode) override;
    bool Copy(FileEntry& from, FileEntry& to) override;
    bool Move(FileEntry& from, FileEntry& to) override;
    bool ExistsUnlessFlagged(FileEntry& entry, uint32_t flags) override;
    // Passes on the same out, recursive, word and filterFlags parameters that EnumerateDirectory
    // takes, which differs in starting from a descriptor that is already open.
    bool Enumerate(FileEntry& entry, dynamic_array<FileEntryInfo>& out, bool recursive, uint64_t* word,
                   uint32_t filterFlags) override;
    bool Touch(FileEntry& entry) override;
    bool Exists(FileEntry& entry) override;
    bool ReadWholeFile(FileEntry& entry, core::string& out) override;

    // LocalFileSystemiPhone replaces this getter, the contents path, the temporary cache path and
    // the library path; it inherits the others from here.
    virtual core::string GetApplicationPath();
    virtual core::string GetApplicationContentsPath();
    virtual core::string GetManagedPath();
    virtual core::string GetDataPath();
    virtual core::string GetApplicationPathAlias();
    virtual core::string GetTemporaryCachePath();
    virtual core::string GetLibraryPath();
    virtual core::string GetUserConfigPath();
    virtual core::string GetLastErrorText();
    virtual uint64_t QueryZero();
    virtual bool GetAvailableDiskSpace(const char* path, uint64_t& outBytes);

private:
    // Returns by value, so the caller's string does not change when m_HomeFolder does.
    core::string GetHomeFolder();
    // Lists the open directory at path and closes it.
    bool EnumerateDirectory(int descriptor, const char* path, dynamic_array<FileEntryInfo>& out, bool recursive,
                            uint64_t* word, uint32_t filterFlags);

    core::string m_HomeFolder;
    Mutex m_HomeFolderMutex;
};

// The platform's error number as a file error code.
int32_t FileErrorFromErrno(int error);
