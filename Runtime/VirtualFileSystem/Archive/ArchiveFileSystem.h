#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/StlAllocator.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/TypeSystem/DenseHashMap.h"
#include "Runtime/Services/Threads/Mutex.h"
#include "Runtime/VirtualFileSystem/Archive/ArchiveFormat.h"
#include "Runtime/VirtualFileSystem/Archive/ArchiveReadFile.h"
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"
#include "Runtime/VirtualFileSystem/IFile.h"

#include <cstddef>
#include <functional>
#include <map>

class ArchiveStorageReader;

// 32-bit xxHash of a path's bytes.
struct ArchivePathHash
{
    size_t operator()(const core::string& path) const;
};

// Makes the nodes of mounted archives look like read-only files under one
// folder. A node's key is the archive's mount point followed by the node's
// path; paths are turned into keys by dropping the base prefix (or a mounted
// archive's folder) and one leading "/".
class ArchiveFileSystem : public IFileOperations<FileSystemHandler, ArchiveReadFile>
{
public:
    explicit ArchiveFileSystem(const char* basePrefix);
    ~ArchiveFileSystem() override;

    // Mounts the archive's nodes under the mount point (none: at the top).
    // Fails, changing nothing, when the archive cannot be opened or is
    // already mounted, and, when it must be whole, when its blocks reach past
    // the end of the file (reported).
    bool MountArchive(const char* archivePath, const char* mountPoint, bool mustBeWhole = false);

    const core::string& GetBasePrefix() const { return m_BasePrefix; }

    bool Open(FileEntry& entry, int32_t permission, int32_t behaviour) override;
    bool Close(FileEntry& entry) override;
    uint64_t Size(FileEntry& entry) override;

    bool OwnsPath(const char* path) override;
    core::string ToAbsolutePath(const char* path) override;
    bool IsAbsolutePath(const char* path) override;
    void Bind(FileEntry& entry) override;
    void Release(FileEntry& entry) override;
    const char* GetName() override { return "Archive"; }
    bool GetParentDirectory(const char* path, core::string& out) override;
    const char* GetLastPathComponent(const char* path) override { return path; }
    bool IsDirectory(FileEntry& entry) override;
    bool IsFlagged(FileEntry&) override { return false; }
    bool IsSymLink(FileEntry&) override { return false; }
    int64_t GetModifiedTime(FileEntry&) override { return 0; }
    bool IsLocked(FileEntry&) override { return false; }
    bool SetFileFlags(FileEntry&, uint32_t, uint32_t) override { return false; }
    bool CreateFile(FileEntry&) override { return false; }
    bool CreateDirectory(FileEntry&) override { return false; }
    bool Delete(FileEntry&, bool) override { return false; }
    bool DeleteRecursive(FileEntry&) override { return false; }
    bool ResolveRealPath(FileEntry&, FileEntry&) override { return false; }
    bool Lock(FileEntry&, int32_t) override { return false; }
    bool Copy(FileEntry&, FileEntry&) override { return false; }
    bool Move(FileEntry& from, FileEntry& to) override;
    bool ExistsUnlessFlagged(FileEntry&, uint32_t) override { return false; }
    bool Enumerate(FileEntry& entry, dynamic_array<FileEntryInfo>& out, bool recursive, uint64_t* word,
                   uint32_t filterFlags) override;
    bool Touch(FileEntry&) override { return false; }
    bool Exists(FileEntry& entry) override;

private:
    struct NodeRef
    {
        ArchiveStorageReader* storage;
        const ArchiveNode* node;
    };
    // The containers of the archive file system allocate under the File label.
    typedef std::map<core::string, NodeRef, std::less<core::string>,
                     stl_allocator<std::pair<const core::string, NodeRef>, kMemFile>>
        NodeMap;
    typedef labelled_dense_hash_map<core::string, ArchiveStorageReader*, ArchivePathHash, std::equal_to<core::string>,
                                    kMemFile>
        ArchiveMap;

    core::string RelativePath(const char* path);
    bool BeginsWithOwnedFolder(const char* path);
    const NodeRef* FindNode(const char* path);

    core::string m_BasePrefix;
    dynamic_array<ArchiveStorageReader*> m_MountedStorages;
    ArchiveMap m_ArchivesByPath;
    Mutex m_Mutex;
    NodeMap m_Nodes;
};
