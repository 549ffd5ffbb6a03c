/*
 * Serves files and directories out of mounted archives through one sorted map from path key to
 * archive node. Mounting reads an archive's directory into that map; lookups turn a path into a
 * key with RelativePath and search the map, and Open wraps the node found in an ArchiveReadFile
 * tied to its storage. The map of archives by path holds one reference per mounted storage, while
 * the nodes and the mount list hold bare pointers that depend on it. One mutex guards the nodes
 * and the mount list, and it is taken again by nested calls on the same thread.
 */
#include "Runtime/VirtualFileSystem/Archive/ArchiveFileSystem.h"

#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/VirtualFileSystem/Archive/ArchiveReadFile.h"
#include "Runtime/VirtualFileSystem/Archive/ArchiveStorageReader.h"
#include "Runtime/VirtualFileSystem/FileEntry.h"

#include <xxhash.h>

#include <cstring>

namespace
{
// Compares bytes, so case matters. An empty prefix matches every path.
bool BeginsWithText(const char* path, const core::string& prefix)
{
    return std::strncmp(path, prefix.c_str(), prefix.size()) == 0;
}
} // namespace

size_t ArchivePathHash::operator()(const core::string& path) const
{
    return XXH32(path.data(), path.size(), 0);
}

ArchiveFileSystem::ArchiveFileSystem(const char* basePrefix)
    : m_BasePrefix(basePrefix != nullptr ? basePrefix : "", kMemFile), m_MountedStorages(kMemDynamicArray)
{
    // One trailing slash is dropped, so "arc:/" is kept as "arc:"; RelativePath then removes the
    // slash that follows the prefix. The prefix does not change after this, which is why it is
    // read without the lock.
    if (!m_BasePrefix.empty() && m_BasePrefix.back() == '/')
        m_BasePrefix.resize(m_BasePrefix.size() - 1);
    // A dense_hash_map needs its empty key before the first insert. Neither of the two reserved
    // keys may be used as an archive path.
    m_ArchivesByPath.set_empty_key(core::string(""));
    m_ArchivesByPath.set_deleted_key(core::string("<>"));
}

ArchiveFileSystem::~ArchiveFileSystem()
{
    // Storages still used by open files live on until those close.
    for (ArchiveMap::iterator it = m_ArchivesByPath.begin(); it != m_ArchivesByPath.end(); ++it)
        it->second->Release();
}

bool ArchiveFileSystem::MountArchive(const char* archivePath, const char* mountPoint, bool mustBeWhole)
{
    ArchiveStorageReader* storage = CORVA_NEW(ArchiveStorageReader, kMemFile)(kMemFile);
    if (storage->Initialize(FileEntry(archivePath)) != ArchiveStorageReader::kOpenSuccess)
    {
        // Drops the reference the new storage was created with, which is its only one here.
        storage->Release();
        return false;
    }
    // A cut archive reads short: files in it would load as damaged data.
    if (mustBeWhole && storage->GetStoredBlocksSize() > storage->GetStoredSize())
    {
        LogReportFormat(kLogModeError, 0, "The archive file %s is cut short: its blocks take %llu bytes, it holds %llu",
                        archivePath, (unsigned long long)storage->GetStoredBlocksSize(),
                        (unsigned long long)storage->GetStoredSize());
        storage->ReleaseFile();
        storage->Release();
        return false;
    }
    storage->SetMountPoint(mountPoint);

    bool mounted = false;
    {
        ScopedLock lock(m_Mutex);
        const core::string path(archivePath, kMemFile);
        // The archive path is compared as exact text. When it is already present the insert
        // changes nothing, and the new storage is given up below; otherwise the map takes over the
        // creation reference.
        mounted = m_ArchivesByPath.insert(ArchiveMap::value_type(path, storage)).second;
        if (mounted)
        {
            storage->SetArchiveFolder(DeleteLastPathNameComponent(archivePath));
            m_MountedStorages.push_back(storage);
            const dynamic_array<ArchiveNode>& directory = storage->GetDirectory();
            for (const ArchiveNode& node : directory)
            {
                // No separator is added here: mount point "m/" and node "a.txt" give "m/a.txt", so
                // a slash between them has to come from one of the two.
                core::string key(storage->GetMountPoint(), kMemFile);
                key += node.path;
                // A key that already exists is overwritten, so the archive mounted last wins. The
                // node pointer points into the storage's directory, which therefore must not be
                // changed or reallocated while mounted.
                m_Nodes[key] = NodeRef{storage, &node};
            }
        }
    }
    // Given back outside this file system's mutex: the storage's file mutex
    // is taken first elsewhere (a retain opens its file, which may be a node
    // of this file system), so it is never taken while this one is held. A
    // mounted archive keeps no file open until a node is opened.
    storage->ReleaseFile();
    if (!mounted)
        storage->Release();
    return mounted;
}

// The base prefix is tried first because it needs no lock. After that a path is owned if it begins
// with the folder of any mounted archive, whether or not a node exists for it.
bool ArchiveFileSystem::BeginsWithOwnedFolder(const char* path)
{
    if (BeginsWithText(path, m_BasePrefix))
        return true;
    ScopedLock lock(m_Mutex);
    for (ArchiveStorageReader* storage : m_MountedStorages)
    {
        if (BeginsWithText(path, storage->GetArchiveFolder()))
            return true;
    }
    return false;
}

// With base prefix "arc:", the path "arc:/m/a.txt" becomes "m/a.txt". The base prefix goes before
// the archive folders, and among those the first mounted match is used. A path matching none is
// taken as a key already, less one leading slash.
core::string ArchiveFileSystem::RelativePath(const char* path)
{
    const char* rest = path;
    if (BeginsWithText(path, m_BasePrefix))
    {
        rest = path + m_BasePrefix.size();
    }
    else
    {
        ScopedLock lock(m_Mutex);
        for (ArchiveStorageReader* storage : m_MountedStorages)
        {
            if (BeginsWithText(path, storage->GetArchiveFolder()))
            {
                rest = path + storage->GetArchiveFolder().size();
                break;
            }
        }
    }
    if (*rest == '/')
        ++rest;
    return core::string(rest);
}

// The returned pointer stays usable after the lock is released because std::map does not move its
// elements and no method here erases one. A later mount can still overwrite the entry it points
// to.
const ArchiveFileSystem::NodeRef* ArchiveFileSystem::FindNode(const char* path)
{
    const core::string key = RelativePath(path);
    ScopedLock lock(m_Mutex);
    NodeMap::const_iterator it = m_Nodes.find(key);
    return it != m_Nodes.end() ? &it->second : nullptr;
}

bool ArchiveFileSystem::Open(FileEntry& entry, int32_t permission, int32_t)
{
    if (permission != kFilePermissionRead)
        return false;
    ArchiveReadFile* file = nullptr;
    ArchiveStorageReader* storage = nullptr;
    {
        // FindNode locks m_Mutex again while it is held here, so the mutex has to allow nested
        // locking by its owner.
        ScopedLock lock(m_Mutex);
        const NodeRef* found = FindNode(entry.GetPath());
        if (found == nullptr)
            return false;
        storage = found->storage;
        file = CORVA_NEW(ArchiveReadFile, kMemFile)(storage, found->node);
    }
    // The file holds a reference, so the storage stays while its file opens.
    // An archive file that cannot be opened fails the open here rather than
    // every read after it.
    if (!storage->RetainFile())
    {
        CORVA_DELETE(file, kMemFile);
        return false;
    }
    entry.SetBinding(this, this);
    entry.SetOpenFile(file);
    return true;
}

bool ArchiveFileSystem::Close(FileEntry& entry)
{
    ArchiveReadFile* file = OpenFileOf(entry);
    if (file == nullptr)
        return false;
    CORVA_DELETE(file, kMemFile);
    entry.SetError(kFileErrorNone);
    entry.SetOpenFile(nullptr);
    return true;
}

uint64_t ArchiveFileSystem::Size(FileEntry& entry)
{
    // An open file answers for itself; only a closed entry needs the lookup. A missing node and a
    // negative node size both give 0.
    if (ArchiveReadFile* file = OpenFileOf(entry))
        return file->Size();
    const NodeRef* found = FindNode(entry.GetPath());
    if (found == nullptr || found->node->size < 0)
        return 0;
    return uint64_t(found->node->size);
}

bool ArchiveFileSystem::OwnsPath(const char* path)
{
    return BeginsWithOwnedFolder(path);
}

core::string ArchiveFileSystem::ToAbsolutePath(const char* path)
{
    return AppendPathName(m_BasePrefix, path);
}

bool ArchiveFileSystem::IsAbsolutePath(const char* path)
{
    return BeginsWithOwnedFolder(path);
}

void ArchiveFileSystem::Bind(FileEntry& entry)
{
    entry.SetBinding(this, this);
}

// Bind stores only pointers to this file system, so there is nothing to give back.
void ArchiveFileSystem::Release(FileEntry&) {}

// The parent is written to out even when the result is false; the result tells whether that parent
// is itself a node.
bool ArchiveFileSystem::GetParentDirectory(const char* path, core::string& out)
{
    out = DeleteLastPathNameComponent(path);
    return FindNode(out.c_str()) != nullptr;
}

bool ArchiveFileSystem::IsDirectory(FileEntry& entry)
{
    const NodeRef* found = FindNode(entry.GetPath());
    return found != nullptr && (found->node->flags & kArchiveNodeDirectory) != 0;
}

bool ArchiveFileSystem::Move(FileEntry& from, FileEntry&)
{
    from.SetError(kFileErrorNotSupported);
    return false;
}

bool ArchiveFileSystem::Exists(FileEntry& entry)
{
    return FindNode(entry.GetPath()) != nullptr;
}

// Walks the sorted keys from the directory's own key onwards and appends to out. Only keys in the
// map are listed, so a folder that has no node of its own cannot be enumerated by name. A file's
// path succeeds but adds nothing when no key lies below it.
bool ArchiveFileSystem::Enumerate(FileEntry& entry, dynamic_array<FileEntryInfo>& out, bool recursive, uint64_t*,
                                  uint32_t filterFlags)
{
    core::string relative = RelativePath(entry.GetPath());
    // The lookup is exact, so "a/b/" has to be searched as "a/b".
    if (!relative.empty() && relative.back() == '/')
        relative.resize(relative.size() - 1);
    const bool absolute = IsAbsolutePath(entry.GetPath());

    ScopedLock lock(m_Mutex);
    NodeMap::const_iterator it;
    if (relative.empty())
    {
        if (m_Nodes.empty())
            return false;
        it = m_Nodes.begin();
    }
    else
    {
        it = m_Nodes.find(relative);
        if (it == m_Nodes.end())
            return false;
        // Steps past the directory itself, which is not part of its own listing.
        ++it;
    }

    // Length of the directory and its slash: "a/b" gives 4, so the rest of "a/b/c.txt" is "c.txt".
    // At the top nothing is skipped.
    const size_t prefixLength = relative.empty() ? 0 : relative.size() + 1;
    for (; it != m_Nodes.end(); ++it)
    {
        const core::string& key = it->first;
        if (!relative.empty())
        {
            // Keys sharing a prefix are adjacent in the map, so the first one without it ends the
            // walk.
            if (key.size() < relative.size() || std::memcmp(key.data(), relative.data(), relative.size()) != 0)
                break;
            // A sibling can sort between the directory and its children: "a/b-x" comes before
            // "a/b/c" because '-' sorts before '/'. It is skipped, not taken as the end.
            if (key.size() == relative.size() || key[relative.size()] != '/')
                continue;
        }
        // A further slash means a deeper level: under "a/b", the key "a/b/c/d" leaves "c/d" and is
        // listed only when recursive.
        if (!recursive && std::strchr(key.c_str() + prefixLength, '/') != nullptr)
            continue;

        const NodeRef& ref = it->second;
        const bool isDirectory = (ref.node->flags & kArchiveNodeDirectory) != 0;
        const char* name = std::strrchr(key.c_str(), '/');
        name = name != nullptr ? name + 1 : key.c_str();
        if (IsFilteredOut(name, isDirectory, false, filterFlags))
            continue;

        FileEntryInfo& info = out.push_back();
        std::memset(&info, 0, sizeof(info));
        // Results take the form of the request: for an owned path, archive folder "data" and key
        // "m/a.txt" give "data/m/a.txt"; otherwise the bare key is returned.
        core::string path = absolute ? ref.storage->GetArchiveFolder() + "/" + key : key;
        const size_t length = path.size() < kFileEntryMaxPathLength ? path.size() : kFileEntryMaxPathLength;
        std::memcpy(info.path, path.c_str(), length);
        info.path[length] = '\0';
        info.modified = 0;
        info.size = ref.node->size < 0 ? 0 : uint64_t(ref.node->size);
        info.isDirectory = isDirectory;
        info.isSymLink = false;
        info.isHidden = false;
    }
    return true;
}
