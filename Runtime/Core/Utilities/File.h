#pragma once

#include "Runtime/Core/Containers/String.h"

#include <cstdint>
#include <set>

class FileEntry;
class FileAccessor;

// File::Open behaviour bit: retry a failed open (5 attempts, 0.2 s apart).
constexpr int32_t kFileBehaviourRetryOpen = 2;

// An open file of the virtual file system, read and written at a position.
class File
{
public:
    File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();

    // Permissions are the file system's (kFilePermissionRead ...).
    bool Open(const char* path, int32_t permission, int32_t behaviour = 0);
    // Bytes read; the position moves past them.
    uint64_t Read(uint64_t position, void* buffer, uint64_t size);
    uint64_t Read(void* buffer, uint64_t size);
    // True only when every byte was written.
    bool Write(const void* buffer, uint64_t size);
    uint64_t GetFileLength();
    bool IsFileOpen() const { return m_Entry != nullptr && m_Accessor != nullptr; }
    bool Close();

    uint64_t GetPosition() const { return m_Position; }
    // The path and the word belong to the owner.
    core::string& GetPath() { return m_Path; }
    uint64_t& GetUserWord() { return m_UserWord; }

private:
    void Release();

    FileEntry* m_Entry;
    FileAccessor* m_Accessor;
    uint64_t m_Position;
    core::string m_Path;
    uint64_t m_UserWord;
};

core::string GetAbsolutePath(const char* path);
bool IsPathAbsolute(const char* path);
bool IsDirectoryCreated(const char* path);
bool IsFileCreated(const char* path);
bool IsPathCreated(const char* path);
bool CreateSingleDirectory(const char* path);
bool CreateDirectoryRecursive(const char* path);
bool CreateDirectory(const char* path, bool recursive);
bool CreateEmptyFile(const char* path);
bool DeleteFileOrDirectory(const char* path);
bool DeleteFileOrDirectoryIfExists(const char* path, bool recursive);
uint64_t GetFileLength(const char* path);
bool SetFileFlags(const char* path, uint32_t mask, uint32_t values);
// Whether another process holds the file (or a file below the directory) locked.
bool IsFileLocked(const char* path);
// The whole file; on a failed or short read the string is freed and the answer is false.
bool ReadStringFromFile(core::string* out, const char* path);
// True when all size bytes at the position were read.
bool ReadFromFile(const char* path, void* buffer, uint64_t position, uint64_t size);

enum ListFolderMode
{
    kListRelativeToCurrentDirectory = 0,
    kListRelativeToBasePath = 1,
    kListAbsolute = 2,
};
// The entries directly below the path, with the enumeration filter flags.
bool ListFolderContents(const char* path, uint32_t filterFlags, std::set<core::string>& out,
                        ListFolderMode mode = kListRelativeToCurrentDirectory, const char* basePath = "");
bool ListFolderContents(const char* path, std::set<core::string>& out,
                        ListFolderMode mode = kListRelativeToCurrentDirectory, const char* basePath = "");

void SetCurrentDirectory(const char* path);
core::string GetApplicationDataFolder();
