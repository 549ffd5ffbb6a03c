/*
 * Routes each path to the handler that should serve it: mounted handlers are asked first, then the
 * root handler takes whatever is left. The root starts as the local disk and becomes a chain once
 * the player data archive is set up. A read-write lock guards the mount list and the root pointer.
 * One global instance is created and destroyed explicitly, and file entries reach it through
 * GetFileSystem.
 */
#include "Runtime/VirtualFileSystem/FileSystem.h"

#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/VirtualFileSystem/Archive/ArchiveFileSystem.h"
#include "Runtime/VirtualFileSystem/HandlerChain.h"
#include "Runtime/VirtualFileSystem/LocalFileSystemiPhone.h"
#include "Runtime/VirtualFileSystem/MemoryFileSystem.h"

#include <cstring>

namespace
{
FileSystem* s_FileSystem = nullptr;

// Set during start-up only, so it is not locked.
char s_CurrentDirectory[kFileEntryPathCapacity] = {};
} // namespace

FileSystem::FileSystem(MemLabel label)
    : m_RootHandler(nullptr), m_LocalHandler(nullptr), m_ArchiveHandler(nullptr), m_MemoryHandler(nullptr),
      m_Mounted(label), m_Label(label)
{
    m_LocalHandler = CORVA_NEW(LocalFileSystemiPhone, label)();
    m_RootHandler = m_LocalHandler;
    m_MemoryHandler = CORVA_NEW(MemoryFileSystem, label)("mem:/");
}

FileSystem::~FileSystem()
{
    // Handlers in m_Mounted are not deleted here: Mount stores just the pointer, so they stay with
    // whoever mounted them.
    CORVA_DELETE(m_MemoryHandler, m_Label);
    CORVA_DELETE(m_ArchiveHandler, m_Label);
    // The chain made when the data archive was mounted goes with its handlers.
    FileSystemHandler* chain = m_RootHandler != m_LocalHandler ? m_RootHandler : nullptr;
    CORVA_DELETE(m_LocalHandler, m_Label);
    CORVA_DELETE(chain, m_Label);
}

FileSystemHandler* FileSystem::GetHandler(const char* path)
{
    ReadLockScope lock(m_Lock);
    // Walks from the newest mount to the oldest: if A and then B are mounted and both own the
    // path, B gets it. The test before the decrement ends the unsigned loop at index 0 and skips
    // an empty list.
    for (size_t i = m_Mounted.size(); i-- > 0;)
    {
        if (m_Mounted[i]->OwnsPath(path))
            return m_Mounted[i];
    }
    return m_RootHandler;
}

FileSystemHandler* FileSystem::GetRootHandler()
{
    ReadLockScope lock(m_Lock);
    return m_RootHandler;
}

bool FileSystem::Mount(FileSystemHandler* handler)
{
    if (handler == nullptr)
        return false;
    WriteLockScope lock(m_Lock);
    // A handler is listed at most once, so a single Unmount removes it completely.
    for (FileSystemHandler* mounted : m_Mounted)
    {
        if (mounted == handler)
            return false;
    }
    m_Mounted.push_back(handler);
    return true;
}

bool FileSystem::Unmount(FileSystemHandler* handler)
{
    WriteLockScope lock(m_Lock);
    for (size_t i = 0; i < m_Mounted.size(); ++i)
    {
        if (m_Mounted[i] == handler)
        {
            // Erasing keeps the order of the remaining mounts, and with it their precedence. The
            // handler itself is not freed.
            m_Mounted.erase(m_Mounted.begin() + i);
            return true;
        }
    }
    return false;
}

core::string FileSystem::ToAbsolutePath(const char* path)
{
    {
        ReadLockScope lock(m_Lock);
        for (size_t i = m_Mounted.size(); i-- > 0;)
        {
            // A path that a mounted handler sees as absolute is returned unchanged, so the local
            // disk does not put its own root before it.
            if (m_Mounted[i]->IsAbsolutePath(path))
                return core::string(path);
        }
    }
    // Read outside the lock, as m_LocalHandler is set in the constructor and stays the same until
    // destruction.
    return m_LocalHandler->ToAbsolutePath(path);
}

bool FileSystem::IsAbsolutePath(const char* path)
{
    {
        ReadLockScope lock(m_Lock);
        for (size_t i = m_Mounted.size(); i-- > 0;)
        {
            if (m_Mounted[i]->IsAbsolutePath(path))
                return true;
        }
    }
    return m_LocalHandler->IsAbsolutePath(path);
}

bool FileSystem::Delete(const char* path, bool recursive)
{
    FileEntry entry(path);
    return entry.Delete(recursive);
}

bool FileSystem::Enumerate(const FileEntry& entry, dynamic_array<FileEntryInfo>& out, bool recursive,
                           uint32_t filterFlags)
{
    // Looks the handler up again instead of using the entry's own, so mounts and unmounts since
    // the entry was set take effect.
    FileSystemHandler* handler = GetHandler(entry.GetPath());
    if (handler == nullptr)
        return false;
    // The work is done on a copy, which leaves the caller's entry with its binding and error
    // unchanged.
    FileEntry fresh(entry);
    if (fresh.RefuseIfCut())
        return false;
    handler->Bind(fresh);
    uint64_t word = 0;
    return handler->Enumerate(fresh, out, recursive, &word, filterFlags);
}

core::string FileSystem::GetCurrentDirectory()
{
    return core::string(s_CurrentDirectory);
}

core::string FileSystem::SetCurrentDirectory(const char* path)
{
    // Copied before the buffer is overwritten, so the caller can restore it later.
    core::string previous(s_CurrentDirectory);
    if (path == nullptr)
        path = "";
    size_t length = std::strlen(path);
    if (length > kFileEntryMaxPathLength)
        length = kFileEntryMaxPathLength;
    // memmove, because path may point into s_CurrentDirectory itself. Null clears the directory,
    // and a path that is too long is cut.
    std::memmove(s_CurrentDirectory, path, length);
    s_CurrentDirectory[length] = '\0';
    return previous;
}

core::string FileSystem::GetApplicationContentsPath()
{
    return m_LocalHandler->GetApplicationContentsPath();
}

core::string FileSystem::GetLastErrorText()
{
    return m_LocalHandler->GetLastErrorText();
}

void CreateFileSystem()
{
    // A second call keeps the existing instance and its mounts.
    if (s_FileSystem != nullptr)
        return;
    s_FileSystem = CORVA_NEW(FileSystem, kMemFile)(kMemFile);
}

void DestroyFileSystem()
{
    FileSystem* fileSystem = s_FileSystem;
    // Cleared before the delete, so GetFileSystem already answers null while the handlers are
    // being destroyed.
    s_FileSystem = nullptr;
    CORVA_DELETE(fileSystem, kMemFile);
}

FileSystem* GetFileSystem()
{
    return s_FileSystem;
}

bool MountPlayerDataArchive(FileSystem& fileSystem, const char* dataFolder, const char* archivePath)
{
    // Done before the write lock is taken: binding an entry calls GetHandler, which takes the read
    // lock and would block on the same file system.
    FileEntry archive(archivePath);
    if (archive.GetHandler() == nullptr || !archive.Exists())
    {
        PrintfConsole("Player data archive not found at `%s`, using local filesystem\n", archivePath);
        return false;
    }
    ArchiveFileSystem* archiveHandler;
    {
        WriteLockScope lock(fileSystem.m_Lock);
        // The archive handler and chain are made once. Later calls add their archive to the same
        // handler, and dataFolder counts just the first time.
        if (fileSystem.m_ArchiveHandler == nullptr)
        {
            // The chain asks the archive first, then the local disk; it is
            // freed with the file system as its root handler.
            fileSystem.m_ArchiveHandler = CORVA_NEW(ArchiveFileSystem, fileSystem.m_Label)(dataFolder);
            HandlerChain* chain = CORVA_NEW(HandlerChain, fileSystem.m_Label)(fileSystem.m_Label);
            chain->Append(fileSystem.m_LocalHandler);
            chain->Append(fileSystem.m_ArchiveHandler);
            fileSystem.m_RootHandler = chain;
        }
        archiveHandler = static_cast<ArchiveFileSystem*>(fileSystem.m_ArchiveHandler);
    }
    // Runs after the lock is released, so path lookups are not held up during the mount. On
    // failure the chain stays in place as the root.
    if (!archiveHandler->MountArchive(archivePath, nullptr, true))
    {
        PrintfConsole("Failed to install Player data archive: %s!\n", archivePath);
        return false;
    }
    return true;
}
