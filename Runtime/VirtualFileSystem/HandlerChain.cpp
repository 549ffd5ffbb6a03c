/*
 * Answers each file operation for a group of handlers by asking them from the last added to the
 * first. Operations that act on a path mostly stop at the first handler that reports success,
 * while questions about an existing item go first to FindExisting, so that the answer comes from
 * the handler that has it. Enumerate differs in that it asks every handler and gathers all their
 * items. Reads, writes and seeks have fixed answers here, because a successful Open hands the
 * entry over to the handler that opened it.
 */
#include "Runtime/VirtualFileSystem/HandlerChain.h"

#include "Runtime/VirtualFileSystem/FileEntry.h"

#include <cstring>

// A successful Open rebinds the entry to the handler that opened it, so the
// file operations below are never reached for an open entry.
bool HandlerChain::Open(FileEntry& entry, int32_t permission, int32_t behaviour)
{
    // A handler that fails leaves the next one to try the same entry, so the error the entry ends
    // up with comes from the last handler asked.
    return AnyAnswersTrue([&](FileSystemHandler* h) { return h->Open(entry, permission, behaviour); });
}

bool HandlerChain::ReadAt(FileEntry&, uint64_t, uint64_t, void*, uint64_t*)
{
    return false;
}

bool HandlerChain::Read(FileEntry&, uint64_t, void*, uint64_t*)
{
    return false;
}

bool HandlerChain::WriteAt(FileEntry&, uint64_t, uint64_t, const void*, uint64_t*)
{
    return false;
}

bool HandlerChain::Write(FileEntry&, uint64_t, const void*, uint64_t*)
{
    return false;
}

// There is nothing of the chain's own to close, so this reports success.
bool HandlerChain::Close(FileEntry&)
{
    return true;
}

bool HandlerChain::Seek(FileEntry&, int64_t, int32_t)
{
    return false;
}

uint64_t HandlerChain::Position(FileEntry&)
{
    return 0;
}

bool HandlerChain::SetLength(FileEntry&, uint64_t)
{
    return false;
}

// Existence is asked anew on each call and nothing is remembered, so the answer follows files that
// come and go between calls.
FileSystemHandler* HandlerChain::FindExisting(FileEntry& entry)
{
    for (size_t i = m_Handlers.size(); i-- > 0;)
    {
        if (m_Handlers[i]->Exists(entry))
            return m_Handlers[i];
    }
    return nullptr;
}

// The handler is picked by existence and not by a non-zero size, so an empty file in a later
// handler still hides a longer one of the same path in an earlier handler. A missing file also
// gives 0.
uint64_t HandlerChain::Size(FileEntry& entry)
{
    FileSystemHandler* handler = FindExisting(entry);
    return handler != nullptr ? handler->Size(entry) : 0;
}

bool HandlerChain::IsDirectory(FileEntry& entry)
{
    FileSystemHandler* handler = FindExisting(entry);
    return handler != nullptr && handler->IsDirectory(entry);
}

bool HandlerChain::IsFlagged(FileEntry& entry)
{
    FileSystemHandler* handler = FindExisting(entry);
    return handler != nullptr && handler->IsFlagged(entry);
}

bool HandlerChain::IsSymLink(FileEntry& entry)
{
    FileSystemHandler* handler = FindExisting(entry);
    return handler != nullptr && handler->IsSymLink(entry);
}

int64_t HandlerChain::GetModifiedTime(FileEntry& entry)
{
    FileSystemHandler* handler = FindExisting(entry);
    return handler != nullptr ? handler->GetModifiedTime(entry) : 0;
}

bool HandlerChain::OwnsPath(const char* path)
{
    return AnyAnswersTrue([&](FileSystemHandler* h) { return h->OwnsPath(path); });
}

// An unchanged path means that the handler had nothing to add, so the next is asked. A path that
// is already absolute can pass through all of them and comes back as it was.
core::string HandlerChain::ToAbsolutePath(const char* path)
{
    for (size_t i = m_Handlers.size(); i-- > 0;)
    {
        core::string absolute = m_Handlers[i]->ToAbsolutePath(path);
        if (std::strcmp(absolute.c_str(), path) != 0)
            return absolute;
    }
    return core::string(path);
}

bool HandlerChain::IsAbsolutePath(const char* path)
{
    return AnyAnswersTrue([&](FileSystemHandler* h) { return h->IsAbsolutePath(path); });
}

bool HandlerChain::GetParentDirectory(const char* path, core::string& out)
{
    return AnyAnswersTrue([&](FileSystemHandler* h) { return h->GetParentDirectory(path, out); });
}

const char* HandlerChain::GetLastPathComponent(const char* path)
{
    for (size_t i = m_Handlers.size(); i-- > 0;)
    {
        if (const char* component = m_Handlers[i]->GetLastPathComponent(path))
            return component;
    }
    return nullptr;
}

bool HandlerChain::IsLocked(FileEntry& entry)
{
    return AnyAnswersTrue([&](FileSystemHandler* h) { return h->IsLocked(entry); });
}

bool HandlerChain::QueryFalse(FileEntry& entry)
{
    return AnyAnswersTrue([&](FileSystemHandler* h) { return h->QueryFalse(entry); });
}

// Once one handler accepts the change the others are not asked, so the same path in an earlier
// handler keeps its flags.
bool HandlerChain::SetFileFlags(FileEntry& entry, uint32_t mask, uint32_t value)
{
    return AnyAnswersTrue([&](FileSystemHandler* h) { return h->SetFileFlags(entry, mask, value); });
}

bool HandlerChain::CreateFile(FileEntry& entry)
{
    return AnyAnswersTrue([&](FileSystemHandler* h) { return h->CreateFile(entry); });
}

bool HandlerChain::CreateDirectory(FileEntry& entry)
{
    return AnyAnswersTrue([&](FileSystemHandler* h) { return h->CreateDirectory(entry); });
}

// One success ends the search: an item of the same path in an earlier handler stays, and becomes
// the one that is found next.
bool HandlerChain::Delete(FileEntry& entry, bool recursive)
{
    return AnyAnswersTrue([&](FileSystemHandler* h) { return h->Delete(entry, recursive); });
}

bool HandlerChain::DeleteRecursive(FileEntry& entry)
{
    return Delete(entry, true);
}

bool HandlerChain::ResolveRealPath(FileEntry& entry, FileEntry& outEntry)
{
    return AnyAnswersTrue([&](FileSystemHandler* h) { return h->ResolveRealPath(entry, outEntry); });
}

bool HandlerChain::Lock(FileEntry& entry, int32_t mode)
{
    return AnyAnswersTrue([&](FileSystemHandler* h) { return h->Lock(entry, mode); });
}

// Both entries go to the same handler, so a copy works only where a single handler can deal with
// both paths.
bool HandlerChain::Copy(FileEntry& from, FileEntry& to)
{
    return AnyAnswersTrue([&](FileSystemHandler* h) { return h->Copy(from, to); });
}

bool HandlerChain::Move(FileEntry& from, FileEntry& to)
{
    return AnyAnswersTrue([&](FileSystemHandler* h) { return h->Move(from, to); });
}

// A pair counts as an answer when either half is non-zero: (0, 5) is returned, (0, 0) passes the
// question on.
FileQueryPair HandlerChain::QueryPair(FileEntry& entry)
{
    for (size_t i = m_Handlers.size(); i-- > 0;)
    {
        FileQueryPair answer = m_Handlers[i]->QueryPair(entry);
        if (answer.first != 0 || answer.second != 0)
            return answer;
    }
    return FileQueryPair();
}

bool HandlerChain::ExistsUnlessFlagged(FileEntry& entry, uint32_t flags)
{
    return AnyAnswersTrue([&](FileSystemHandler* h) { return h->ExistsUnlessFlagged(entry, flags); });
}

bool HandlerChain::Enumerate(FileEntry& entry, dynamic_array<FileEntryInfo>& out, bool recursive, uint64_t* word,
                             uint32_t filterFlags)
{
    bool any = false;
    for (size_t i = m_Handlers.size(); i-- > 0;)
    {
        // The call comes before the flag is set, so that a success does not keep the remaining
        // handlers from adding their items. The chain removes no duplicates.
        if (m_Handlers[i]->Enumerate(entry, out, recursive, word, filterFlags))
            any = true;
    }
    return any;
}

bool HandlerChain::Touch(FileEntry&)
{
    return false;
}

bool HandlerChain::Exists(FileEntry& entry)
{
    return AnyAnswersTrue([&](FileSystemHandler* h) { return h->Exists(entry); });
}

// As Open: the last added handler that can read the file reads it.
bool HandlerChain::ReadWholeFile(FileEntry& entry, core::string& out)
{
    if (AnyAnswersTrue([&](FileSystemHandler* h) { return h->ReadWholeFile(entry, out); }))
        return true;
    // The handler that failed last may have left something in out; callers get an empty string
    // with every failure, also from a chain without handlers.
    out.clear();
    return false;
}
