#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Services/Threads/ReadWriteLock.h"
#include "Runtime/VirtualFileSystem/FileEntry.h"
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

class LocalFileSystemiPhone;
class MemoryFileSystem;

// The process-wide virtual file system: which handler owns a path, the
// mounted handlers (searched from the last mounted), the current directory.
class FileSystem
{
public:
    explicit FileSystem(MemLabel label);
    FileSystem(const FileSystem&) = delete;
    FileSystem& operator=(const FileSystem&) = delete;
    ~FileSystem();

    FileSystemHandler* GetHandler(const char* path);
    bool Mount(FileSystemHandler* handler);
    bool Unmount(FileSystemHandler* handler);

    core::string ToAbsolutePath(const char* path);
    bool IsAbsolutePath(const char* path);
    bool Delete(const char* path, bool recursive);
    bool Enumerate(const FileEntry& entry, dynamic_array<FileEntryInfo>& out, bool recursive, uint32_t filterFlags);

    core::string GetCurrentDirectory();
    // Answers the previous current directory.
    core::string SetCurrentDirectory(const char* path);

    core::string GetApplicationContentsPath();
    core::string GetApplicationDataFolder() { return GetApplicationContentsPath(); }
    core::string GetLastErrorText();

    FileSystemHandler* GetRootHandler();
    LocalFileSystemiPhone* GetLocalHandler() { return m_LocalHandler; }
    MemoryFileSystem* GetMemoryHandler() { return m_MemoryHandler; }
    FileSystemHandler* GetArchiveHandler() { return m_ArchiveHandler; }

private:
    friend bool MountPlayerDataArchive(FileSystem& fileSystem, const char* dataFolder, const char* archivePath);

    FileSystemHandler* m_RootHandler;
    LocalFileSystemiPhone* m_LocalHandler;
    FileSystemHandler* m_ArchiveHandler;
    MemoryFileSystem* m_MemoryHandler;
    dynamic_array<FileSystemHandler*> m_Mounted;
    ReadWriteLock m_Lock;
    // Kept to free the handlers with the label they were made with.
    MemLabel m_Label;
};

void CreateFileSystem();
void DestroyFileSystem();
// Null before CreateFileSystem and after DestroyFileSystem.
FileSystem* GetFileSystem();

// Puts the player data archive in front of the local disk. Start-up goes on
// whatever the answer.
bool MountPlayerDataArchive(FileSystem& fileSystem, const char* dataFolder, const char* archivePath);
