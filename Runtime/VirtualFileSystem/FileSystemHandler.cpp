/*
 * Holds the behaviour handlers share unless they override it: binding, neutral answers for
 * optional queries, a whole-file read built on open accessors, and two free helpers for names.
 * IsFilteredOut decides from the name and kind alone, so a handler must learn whether an item is a
 * directory before it asks.
 */
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/VirtualFileSystem/FileEntry.h"

#include <cstring>

bool IsFilteredOut(const char* name, bool isDirectory, bool isHidden, uint32_t filterFlags)
{
    if (filterFlags == 0)
        return false;
    if (isHidden)
    {
        if ((filterFlags & (isDirectory ? kEnumerateSkipHiddenDirectories : kEnumerateSkipHiddenFiles)) != 0)
            return true;
    }
    else if ((filterFlags & (isDirectory ? kEnumerateSkipVisibleDirectories : kEnumerateSkipVisibleFiles)) != 0)
    {
        return true;
    }

    const size_t length = std::strlen(name);
    // With this flag ".git", "CVS" and "notes~" are all left out; the length test keeps an empty
    // name from being indexed before its start.
    if ((filterFlags & kEnumerateSkipDotCvsAndBackups) != 0)
    {
        if (name[0] == '.' || StrICmp(name, "cvs") == 0 || (length > 0 && name[length - 1] == '~'))
            return true;
    }
    if ((filterFlags & kEnumerateSkipTmpFiles) != 0 && !isDirectory)
    {
        if (EndsWithCaseInsensitive(name, length, ".tmp", 4))
            return true;
    }
    return false;
}

// A forward slash wins wherever it stands: "a/b\c" gives "b\c", and "a/" gives an empty string.
const char* LastPathComponentOf(const char* path)
{
    if (const char* slash = std::strrchr(path, '/'))
        return slash + 1;
    if (const char* backslash = std::strrchr(path, '\\'))
        return backslash + 1;
    return path;
}

void FileSystemHandler::Bind(FileEntry& entry)
{
    entry.SetBinding(this, this);
}

void FileSystemHandler::Release(FileEntry&) {}

const char* FileSystemHandler::GetLastPathComponent(const char* path)
{
    return LastPathComponentOf(path);
}

bool FileSystemHandler::QueryFalse(FileEntry&)
{
    return false;
}

FileQueryPair FileSystemHandler::QueryPair(FileEntry&)
{
    return FileQueryPair();
}

void* FileSystemHandler::UnsupportedQuery(FileEntry& entry)
{
    entry.SetError(kFileErrorNotSupported);
    return nullptr;
}

// A read that delivers fewer bytes than the size asked beforehand counts as a failure, so out
// holds the complete file or nothing.
bool FileSystemHandler::ReadWholeFile(FileEntry& entry, core::string& out)
{
    // Bound to this handler, not the entry's: a chain asks each of its own.
    FileEntry own(entry);
    Bind(own);
    FileAccessor accessor;
    bool ok = false;
    if (accessor.Open(own, kFilePermissionRead, 0))
    {
        const uint64_t size = accessor.Size();
        out.resize(size);
        uint64_t count = 0;
        // An empty file has nothing to read (and handlers answer false for a 0-byte read).
        ok = size == 0 || (accessor.Read(size, out.mutable_data(), &count) && count == size);
        accessor.Close();
    }
    if (!ok)
        out.clear();
    return ok;
}
