/*
 * Keeps a directory tree in one ordered map from lower-case path keys to nodes, where a node with
 * null contents is a directory. Operations turn a path into its key and look the node up under
 * m_Mutex, which nested calls take again, so it has to be recursive. Open hands a node's contents
 * to a MemoryFile and records the use in the node's state, which Close resets once the contents
 * have no other holder. Copy only shares contents between two nodes and leaves the cloning to the
 * next open for writing. Delete and ListUnder walk the run of keys that begin with a directory's
 * key, and Move takes its list from ListUnder.
 */
#include "Runtime/VirtualFileSystem/MemoryFileSystem.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/VirtualFileSystem/FileEntry.h"
#include "Runtime/VirtualFileSystem/MemoryFile.h"
#include "Runtime/VirtualFileSystem/MemoryFileData.h"

#include <cstdio>
#include <cstring>

namespace
{
// The size test comes first so that memcmp never reads past the end of the text. An empty prefix
// matches every text.
bool HasPrefix(const core::string& text, const core::string& prefix)
{
    return text.size() >= prefix.size() && std::memcmp(text.data(), prefix.data(), prefix.size()) == 0;
}
} // namespace

MemoryFileSystem::MemoryFileSystem(const char* root) : m_Root(root)
{
    // The root is kept without its final slash because ListUnder puts a slash of its own between
    // root and name.
    if (!m_Root.empty() && m_Root[m_Root.size() - 1] == '/')
        m_Root.resize(m_Root.size() - 1);
    // The root directory is a node with the empty key. That key sorts before all others, so
    // ListUnder can take the first map entry as the root. Delete and Move refuse the empty key,
    // which keeps this node in place.
    CreateNode("", true);
}

MemoryFileSystem::~MemoryFileSystem()
{
    // The map holds plain pointers, so the nodes are freed by hand before it is cleared. No lock
    // is taken here: nothing else may be using the file system by now.
    for (auto& item : m_Nodes)
        FreeNode(item.second);
    m_Nodes.clear();
}

// Gives up the node's one reference, not the bytes themselves: contents shared with a copy live
// on. The caller must also remove the map entry, which would otherwise point to a freed node.
void MemoryFileSystem::FreeNode(MemoryFileNode* node)
{
    if (node->contents != nullptr)
        node->contents->Release();
    CORVA_DELETE(node, kMemFile);
}

core::string MemoryFileSystem::CutPath(const char* path) const
{
    if (path == nullptr)
        path = "";
    core::string cut(SkipPathPrefix(path, m_Root.c_str(), m_Root.size(), false));
    if (!cut.empty() && cut[cut.size() - 1] == '/')
        cut.resize(cut.size() - 1);
    return cut;
}

// Lower case makes lookups ignore case: "Data/A.txt" and "data/a.TXT" both become "data/a.txt" and
// so name one node.
core::string MemoryFileSystem::KeyOf(const char* path) const
{
    core::string key = CutPath(path);
    char* characters = key.mutable_data();
    for (size_t i = 0; i < key.size(); ++i)
        characters[i] = ToLower(characters[i]);
    return key;
}

// Takes no lock itself. Callers hold m_Mutex for the lookup and for as long as they use the node,
// since Delete and Move free nodes.
MemoryFileNode* MemoryFileSystem::FindNode(const core::string& key)
{
    NodeMap::iterator it = m_Nodes.find(key);
    return it != m_Nodes.end() ? it->second : nullptr;
}

// True only for keys strictly below the directory: with "a", the key "a/b" passes while "a" and
// "ab" do not. The empty root key accepts everything.
bool MemoryFileSystem::IsUnder(const core::string& key, const core::string& directoryKey)
{
    if (directoryKey.empty())
        return true;
    if (key.size() <= directoryKey.size() || !HasPrefix(key, directoryKey))
        return false;
    // CutPath drops a single trailing slash, so a directory key may still end in one, and then the
    // prefix match is enough. Otherwise the next character must be a slash; the size test above
    // keeps that index in range.
    return directoryKey[directoryKey.size() - 1] == '/' || key[directoryKey.size()] == '/';
}

// An existing node is returned whatever its kind, and the directory argument then has no effect. A
// caller that needs a file must check contents, as Open does.
MemoryFileNode* MemoryFileSystem::CreateNode(const char* path, bool directory)
{
    ScopedLock lock(m_Mutex);
    const core::string cut = CutPath(path);
    const core::string key = KeyOf(path);
    if (MemoryFileNode* existing = FindNode(key))
        return existing;

    MemoryFileNode* node = CORVA_NEW(MemoryFileNode, kMemFile)();
    if (!directory)
        node->contents =
            CORVA_NEW(MultiBlocksMemoryFileData, kMemFile)(kMemFile, MultiBlocksMemoryFileData::kDefaultBlockSize);
    // An empty name means that the key is already the exact spelling; ListUnder and Move fall back
    // to the key in that case.
    if (!(cut == key))
        node->name = cut;
    m_Nodes.emplace(key, node);
    return node;
}

bool MemoryFileSystem::Open(FileEntry& entry, int32_t permission, int32_t)
{
    MemoryFile* file = nullptr;
    {
        ScopedLock lock(m_Mutex);
        // Reading needs an existing node and is refused while a writer has the file open. Unlike
        // the write branch, it never creates a node.
        if (permission == kFilePermissionRead)
        {
            MemoryFileNode* node = FindNode(KeyOf(entry.GetPath()));
            if (node != nullptr && !(node->contents != nullptr && node->state == MemoryFileNode::kOpenForWriting))
            {
                node->state = MemoryFileNode::kOpenForReading;
                file = CORVA_NEW(MemoryFile, kMemFile)(kMemFile, node->contents, kFilePermissionRead);
            }
        }
        else if (permission >= kFilePermissionWrite && permission <= kFilePermissionAppend)
        {
            MemoryFileNode* node = CreateNode(entry.GetPath(), false);
            if (node->contents != nullptr && node->state != MemoryFileNode::kOpenForWriting)
            {
                // The contents are still shared from a Copy, so the writer gets its own. The clone
                // arrives with a count of 1, which becomes this node's reference, and the old
                // contents lose the one the node held. The other node keeps its flag and will
                // clone in its turn.
                if (node->shared != 0)
                {
                    MemoryFileData* clone = node->contents->Clone();
                    node->contents->Release();
                    node->contents = clone;
                    node->shared = 0;
                }
                node->state = MemoryFileNode::kOpenForWriting;
                file = CORVA_NEW(MemoryFile, kMemFile)(kMemFile, node->contents, permission);
                // Write starts from an empty file and append starts at the end; other permissions
                // in the range do neither. A failed step closes the file so that the IsOpen test
                // below reports the failure.
                if (permission == kFilePermissionWrite && !file->SetLength(0))
                    file->Close();
                if (permission == kFilePermissionAppend && !file->Seek(0, kFileSeekEnd))
                    file->Close();
            }
        }
    }

    // All refusals meet here: a missing file opened for reading, a file being written, a directory
    // opened for writing, a permission outside the range, or a failed truncate or seek.
    if (file == nullptr || !file->IsOpen())
    {
        CORVA_DELETE(file, kMemFile);
        entry.SetError(kFileErrorFailed);
        return false;
    }
    Bind(entry);
    entry.SetOpenFile(file);
    return true;
}

bool MemoryFileSystem::Close(FileEntry& entry)
{
    MemoryFile* file = OpenFileOf(entry);
    if (file == nullptr)
        return true;
    // The file must go before the count is read below, because its hold on the contents would keep
    // the count above 1. With two readers, the first close leaves the state alone and the second
    // sets it to closed.
    CORVA_DELETE(file, kMemFile);
    entry.SetError(kFileErrorNone);
    entry.SetOpenFile(nullptr);

    ScopedLock lock(m_Mutex);
    MemoryFileNode* node = FindNode(KeyOf(entry.GetPath()));
    // With a copy still sharing the contents the node keeps its open state.
    if (node != nullptr && (node->contents == nullptr || node->contents->GetRefCount() == 1))
        node->state = MemoryFileNode::kClosed;
    return true;
}

// An open file answers for itself; otherwise the node is asked. A directory and a missing path
// both give 0.
uint64_t MemoryFileSystem::Size(FileEntry& entry)
{
    if (MemoryFile* file = OpenFileOf(entry))
        return file->Size();
    ScopedLock lock(m_Mutex);
    MemoryFileNode* node = FindNode(KeyOf(entry.GetPath()));
    return node != nullptr && node->contents != nullptr ? node->contents->GetSize() : 0;
}

// The root may stand anywhere in the path here, whereas IsAbsolutePath wants it at the start. Both
// compare case exactly, unlike the keys.
bool MemoryFileSystem::OwnsPath(const char* path)
{
    return path != nullptr && std::strstr(path, m_Root.c_str()) != nullptr;
}

core::string MemoryFileSystem::ToAbsolutePath(const char* path)
{
    return AppendPathName(m_Root, path != nullptr ? path : "");
}

bool MemoryFileSystem::IsAbsolutePath(const char* path)
{
    return path != nullptr && std::strncmp(path, m_Root.c_str(), m_Root.size()) == 0;
}

// The parent path is written to out even when the answer is false. Since parents are optional,
// false can come back for a file that exists.
bool MemoryFileSystem::GetParentDirectory(const char* path, core::string& out)
{
    out = DeleteLastPathNameComponent(path != nullptr ? path : "");
    ScopedLock lock(m_Mutex);
    return FindNode(KeyOf(out.c_str())) != nullptr;
}

bool MemoryFileSystem::IsDirectory(FileEntry& entry)
{
    ScopedLock lock(m_Mutex);
    MemoryFileNode* node = FindNode(KeyOf(entry.GetPath()));
    return node != nullptr && node->contents == nullptr;
}

bool MemoryFileSystem::IsFlagged(FileEntry& entry)
{
    ScopedLock lock(m_Mutex);
    MemoryFileNode* node = FindNode(KeyOf(entry.GetPath()));
    return node != nullptr && (node->flags & kFileFlagMarked) != 0;
}

bool MemoryFileSystem::IsSymLink(FileEntry&)
{
    return false;
}

int64_t MemoryFileSystem::GetModifiedTime(FileEntry& entry)
{
    ScopedLock lock(m_Mutex);
    MemoryFileNode* node = FindNode(KeyOf(entry.GetPath()));
    return node != nullptr ? node->modified : 0;
}

bool MemoryFileSystem::IsLocked(FileEntry& entry)
{
    ScopedLock lock(m_Mutex);
    MemoryFileNode* node = FindNode(KeyOf(entry.GetPath()));
    return node != nullptr && node->contents != nullptr && node->state == MemoryFileNode::kOpenForWriting;
}

bool MemoryFileSystem::SetFileFlags(FileEntry& entry, uint32_t mask, uint32_t value)
{
    ScopedLock lock(m_Mutex);
    MemoryFileNode* node = FindNode(KeyOf(entry.GetPath()));
    if (node == nullptr)
        return false;
    // Clears the mask's bits, then sets the value's, including those outside the mask: flags 5
    // with mask 4 and value 2 become 1, then 3.
    node->flags = int32_t((uint32_t(node->flags) & ~mask) | value);
    return true;
}

bool MemoryFileSystem::CreateFile(FileEntry& entry)
{
    ScopedLock lock(m_Mutex);
    // CreateNode would return an existing node as if it were new, so the check comes first, under
    // the same lock to keep other threads from creating the path in between.
    if (FindNode(KeyOf(entry.GetPath())) != nullptr)
        return false;
    CreateNode(entry.GetPath(), false);
    return true;
}

bool MemoryFileSystem::CreateDirectory(FileEntry& entry)
{
    ScopedLock lock(m_Mutex);
    if (FindNode(KeyOf(entry.GetPath())) != nullptr)
        return false;
    CreateNode(entry.GetPath(), true);
    return true;
}

bool MemoryFileSystem::Delete(FileEntry& entry, bool recursive)
{
    const core::string key = KeyOf(entry.GetPath());
    if (key.empty())
        return false;
    ScopedLock lock(m_Mutex);
    NodeMap::iterator it = m_Nodes.find(key);
    if (it == m_Nodes.end())
        return false;

    if (it->second->contents == nullptr)
    {
        // Decide before removing anything: a refused delete changes nothing.
        NodeMap::iterator first = std::next(it);
        // Key order puts all keys with this prefix in one run, but siblings can sit inside it:
        // "a-b" sorts between "a" and "a/c". The loops therefore skip keys that are not under the
        // directory instead of stopping at them.
        NodeMap::iterator last = first;
        bool anyBelow = false;
        for (; last != m_Nodes.end() && HasPrefix(last->first, key); ++last)
            anyBelow = anyBelow || IsUnder(last->first, key);
        if (anyBelow && !recursive)
            return false;
        // Erasing from a std::map leaves other iterators valid, so both last and it can still be
        // used after this loop.
        for (NodeMap::iterator below = first; below != last;)
        {
            if (IsUnder(below->first, key))
            {
                FreeNode(below->second);
                below = m_Nodes.erase(below);
            }
            else
            {
                ++below;
            }
        }
    }
    FreeNode(it->second);
    m_Nodes.erase(it);
    return true;
}

bool MemoryFileSystem::DeleteRecursive(FileEntry&)
{
    return false;
}

bool MemoryFileSystem::ResolveRealPath(FileEntry&, FileEntry&)
{
    return false;
}

bool MemoryFileSystem::Lock(FileEntry&, int32_t)
{
    ScopedLock lock(m_Mutex);
    return false;
}

bool MemoryFileSystem::Copy(FileEntry& from, FileEntry& to)
{
    if (from.RefuseIfCut() || to.RefuseIfCut())
        return false;
    ScopedLock lock(m_Mutex);
    MemoryFileNode* source = FindNode(KeyOf(from.GetPath()));
    if (source == nullptr || source->contents == nullptr || source->state == MemoryFileNode::kOpenForWriting)
        return false;
    // The destination may be the source itself, for instance when the paths differ only in case;
    // the return below then leaves counts and flags untouched.
    MemoryFileNode* destination = CreateNode(to.GetPath(), false);
    if (destination == source)
        return true;

    // No bytes are copied. Copying a fresh "a" to "b" raises the count from 1 to 2, and the next
    // open for writing on either side clones and brings it back to 1.
    source->contents->AddRef();
    if (destination->contents != nullptr)
        destination->contents->Release();
    destination->contents = source->contents;
    // Both sides clone before their next write, so neither sees the other's.
    destination->shared = 1;
    source->shared = 1;
    return true;
}

// Moves a node, and for a directory everything below it, by handing the contents to nodes under
// new keys. The refusals for open writers and bad targets come before the first change.
bool MemoryFileSystem::Move(FileEntry& from, FileEntry& to)
{
    if (from.RefuseIfCut() || to.RefuseIfCut())
        return false;
    const core::string fromKey = KeyOf(from.GetPath());
    if (fromKey.empty())
        return false;
    ScopedLock lock(m_Mutex);
    if (IsDirectory(to))
        return false;
    MemoryFileNode* source = FindNode(fromKey);
    if (source == nullptr)
        return false;
    const core::string toKey = KeyOf(to.GetPath());
    MemoryFileNode* existing = FindNode(toKey);
    if (existing != nullptr &&
        (existing == source || (existing->contents != nullptr && existing->state == MemoryFileNode::kOpenForWriting)))
        return false;
    // A directory cannot go inside itself.
    if (source->contents == nullptr && IsUnder(toKey, fromKey))
        return false;

    // Listed paths come in their stored case, so the prefix to replace is taken in the source's
    // stored case too.
    const core::string sourceName = source->name.empty() ? fromKey : source->name;
    dynamic_array<core::string> moved(kMemFile);
    moved.push_back(fromKey);
    if (source->contents == nullptr)
    {
        // The paths are collected up front because the loop that moves them adds and erases map
        // entries. This pass also finds any file below that is being written, while refusing still
        // changes nothing.
        dynamic_array<FileEntryInfo> items(kMemFile);
        ListUnder(fromKey, false, true, 0, items);
        for (const FileEntryInfo& item : items)
        {
            MemoryFileNode* node = FindNode(KeyOf(item.path));
            if (node != nullptr && node->contents != nullptr && node->state == MemoryFileNode::kOpenForWriting)
                return false;
            moved.push_back(core::string(item.path));
        }
    }

    for (const core::string& path : moved)
    {
        const core::string key = KeyOf(path.c_str());
        NodeMap::iterator it = m_Nodes.find(key);
        if (it == m_Nodes.end())
            continue;
        MemoryFileNode* node = it->second;
        // Swaps the source's path for the destination's: moving "a" to "b" turns "a/x/y" into
        // "b/x/y".
        const core::string newPath = RemapPathPrefix(path, sourceName, to.GetPath());

        MemoryFileNode* target = FindNode(KeyOf(newPath.c_str()));
        if (target == nullptr)
            target = CreateNode(newPath.c_str(), node->contents == nullptr);
        if (target == nullptr)
            return false;
        // An existing file at the destination is overwritten, so its old contents are released
        // first.
        if (target->contents != nullptr)
            target->contents->Release();
        target->contents = node->contents;
        target->modified = node->modified;
        target->flags = node->flags;
        // The flag travels with the contents: another node may still share them, and the next
        // writer must still clone.
        target->shared = node->shared;
        // The target has taken over this node's reference without an AddRef, so the pointer is
        // cleared to stop FreeNode from releasing it.
        node->contents = nullptr;
        FreeNode(node);
        m_Nodes.erase(it);
    }
    return true;
}

bool MemoryFileSystem::ExistsUnlessFlagged(FileEntry&, uint32_t)
{
    return false;
}

bool MemoryFileSystem::Enumerate(FileEntry& entry, dynamic_array<FileEntryInfo>& out, bool recursive, uint64_t*,
                                 uint32_t filterFlags)
{
    // The spelling of the request decides that of the results: an absolute path lists absolute
    // paths, any other lists paths relative to the root, not to the directory.
    return ListUnder(KeyOf(entry.GetPath()), IsAbsolutePath(entry.GetPath()), recursive, filterFlags, out);
}

// Appends to out in key order. It fails only when the key has no node, so a directory that was
// never created cannot be listed even if files lie below it.
bool MemoryFileSystem::ListUnder(const core::string& key, bool absolute, bool recursive, uint32_t filterFlags,
                                 dynamic_array<FileEntryInfo>& out)
{
    ScopedLock lock(m_Mutex);
    NodeMap::iterator it = key.empty() ? m_Nodes.begin() : m_Nodes.find(key);
    if (it == m_Nodes.end())
        return false;

    // Index where a child's own name begins. For "a" it is 2: "a/b" has no slash from there on and
    // is direct, while "a/b/c" has one and is listed only when recursive. IsUnder has made sure
    // that the key reaches this index, so the length passed to memchr cannot wrap.
    const size_t childStart = key.empty() ? 0 : (key[key.size() - 1] == '/' ? key.size() : key.size() + 1);
    for (++it; it != m_Nodes.end(); ++it)
    {
        const core::string& nodeKey = it->first;
        // Keys under the directory all begin with its key, in one run.
        if (!HasPrefix(nodeKey, key))
            break;
        if (!IsUnder(nodeKey, key))
            continue;
        const bool direct = std::memchr(nodeKey.data() + childStart, '/', nodeKey.size() - childStart) == nullptr;
        if (!recursive && !direct)
            continue;

        const MemoryFileNode* node = it->second;
        const core::string& name = node->name.empty() ? nodeKey : node->name;
        // A cut record would name another node.
        if ((absolute ? m_Root.size() + 1 : 0) + name.size() > kFileEntryMaxPathLength)
            continue;
        // The record is filled in place and taken off again if the filter rejects it, since the
        // filter needs the finished path.
        FileEntryInfo& info = out.push_back();
        if (absolute)
            std::snprintf(info.path, sizeof(info.path), "%s/%s", m_Root.c_str(), name.c_str());
        else
            std::snprintf(info.path, sizeof(info.path), "%s", name.c_str());
        info.modified = node->modified;
        // GetSize takes the contents' own mutex while m_Mutex is held, so the locking order is
        // file system first, contents second.
        info.size = node->contents != nullptr ? node->contents->GetSize() : 0;
        info.isDirectory = node->contents == nullptr;
        info.isSymLink = false;
        info.isHidden = false;
        if (IsFilteredOut(LastPathComponentOf(info.path), info.isDirectory, false, filterFlags))
            out.pop_back();
    }
    return true;
}

bool MemoryFileSystem::Touch(FileEntry&)
{
    ScopedLock lock(m_Mutex);
    return false;
}

// Only paths with a node of their own exist: after creating just "a/b", the path "a" is still
// reported as missing.
bool MemoryFileSystem::Exists(FileEntry& entry)
{
    ScopedLock lock(m_Mutex);
    return FindNode(KeyOf(entry.GetPath())) != nullptr;
}
