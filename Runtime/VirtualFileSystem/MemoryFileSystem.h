#pragma once

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Services/Threads/Mutex.h"
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"
#include "Runtime/VirtualFileSystem/IFile.h"
#include "Runtime/VirtualFileSystem/MemoryFile.h"

#include <map>

class MemoryFileData;

// A file or directory of the memory file system.
struct MemoryFileNode
{
    enum State : int32_t
    {
        kOpenForReading = 1,
        kOpenForWriting = 2,
        kClosed = 8,
    };

    MemoryFileData* contents = nullptr; // null for a directory
    int64_t modified = 0;
    int32_t state = kClosed;
    int32_t flags = 0;
    // The contents are shared with another node since a Copy; whichever of
    // the two is written next takes a private clone first.
    int32_t shared = 0;
    // The path as given, when its case differs from the key.
    core::string name;
};

// A directory tree kept in memory: one ordered map from a normalised path key
// (root cut off, lower case) to its node. Parent directories are optional.
class MemoryFileSystem : public IFileOperations<FileSystemHandler, MemoryFile>
{
public:
    explicit MemoryFileSystem(const char* root);
    ~MemoryFileSystem() override;

    // The node for the path, made when missing (parents are not needed).
    MemoryFileNode* CreateNode(const char* path, bool directory);
    // The map key of a path.
    core::string KeyOf(const char* path) const;

    bool Open(FileEntry& entry, int32_t permission, int32_t behaviour) override;
    bool Close(FileEntry& entry) override;
    uint64_t Size(FileEntry& entry) override;

    bool OwnsPath(const char* path) override;
    core::string ToAbsolutePath(const char* path) override;
    bool IsAbsolutePath(const char* path) override;
    const char* GetName() override { return "Memory"; }
    bool GetParentDirectory(const char* path, core::string& out) override;
    bool IsDirectory(FileEntry& entry) override;
    bool IsFlagged(FileEntry& entry) override;
    bool IsSymLink(FileEntry& entry) override;
    int64_t GetModifiedTime(FileEntry& entry) override;
    bool IsLocked(FileEntry& entry) override;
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
    bool Enumerate(FileEntry& entry, dynamic_array<FileEntryInfo>& out, bool recursive, uint64_t* word,
                   uint32_t filterFlags) override;
    bool Touch(FileEntry& entry) override;
    bool Exists(FileEntry& entry) override;

private:
    typedef std::map<core::string, MemoryFileNode*> NodeMap;

    // The path with the root and the slashes after it cut off and one
    // trailing slash dropped, case kept.
    core::string CutPath(const char* path) const;
    MemoryFileNode* FindNode(const core::string& key);
    static void FreeNode(MemoryFileNode* node);
    static bool IsUnder(const core::string& key, const core::string& directoryKey);
    bool ListUnder(const core::string& key, bool absolute, bool recursive, uint32_t filterFlags,
                   dynamic_array<FileEntryInfo>& out);

    NodeMap m_Nodes;
    Mutex m_Mutex;
    core::string m_Root;
};
