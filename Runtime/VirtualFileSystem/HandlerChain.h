/*
 * Declares a handler that forwards to a list of other handlers, so that callers can treat several
 * as one. Handlers are added with Append, and the order of adding sets the precedence: what is
 * added later is asked earlier and can hide what lies beneath. The list is neither locked nor
 * checked here.
 */
#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

// Stands for several handlers at once (the local disk with the data archive
// over it): each operation asks them from the last added to the first.
// The chain does not own its handlers.
class HandlerChain : public FileSystemHandler
{
public:
    explicit HandlerChain(MemLabel label) : m_Handlers(label) {}

    // The pointer is kept as it is, so the handler must outlive its use through the chain, and
    // null must not be added: each query calls straight through it.
    void Append(FileSystemHandler* handler) { m_Handlers.push_back(handler); }
    // In the order of adding, which is the reverse of the order in which they are asked.
    const dynamic_array<FileSystemHandler*>& GetHandlers() const { return m_Handlers; }

    bool Open(FileEntry& entry, int32_t permission, int32_t behaviour) override;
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
    const char* GetName() override { return "Chain"; }
    bool GetParentDirectory(const char* path, core::string& out) override;
    const char* GetLastPathComponent(const char* path) override;
    bool IsDirectory(FileEntry& entry) override;
    bool IsFlagged(FileEntry& entry) override;
    bool IsSymLink(FileEntry& entry) override;
    int64_t GetModifiedTime(FileEntry& entry) override;
    bool IsLocked(FileEntry& entry) override;
    bool QueryFalse(FileEntry& entry) override;
    bool SetFileFlags(FileEntry& entry, uint32_t mask, uint32_t value) override;
    bool CreateFile(FileEntry& entry) override;
    bool CreateDirectory(FileEntry& entry) override;
    bool Delete(FileEntry& entry, bool recursive) override;
    bool DeleteRecursive(FileEntry& entry) override;
    bool ResolveRealPath(FileEntry& entry, FileEntry& outEntry) override;
    bool Lock(FileEntry& entry, int32_t mode) override;
    bool Copy(FileEntry& from, FileEntry& to) override;
    bool Move(FileEntry& from, FileEntry& to) override;
    FileQueryPair QueryPair(FileEntry& entry) override;
    bool ExistsUnlessFlagged(FileEntry& entry, uint32_t flags) override;
    bool Enumerate(FileEntry& entry, dynamic_array<FileEntryInfo>& out, bool recursive, uint64_t* word,
                   uint32_t filterFlags) override;
    bool Touch(FileEntry& entry) override;
    bool Exists(FileEntry& entry) override;
    bool ReadWholeFile(FileEntry& entry, core::string& out) override;

private:
    // The last added handler that has the entry, or null.
    FileSystemHandler* FindExisting(FileEntry& entry);

    // Runs the query on one handler after another and stops at the first true, so a query with
    // side effects takes effect in no handler after that one. An empty chain answers false.
    template <typename Query> bool AnyAnswersTrue(Query query)
    {
        // The index is unsigned, so it is tested before it is lowered: with two handlers the body
        // sees 1, then 0, and with none it is not entered.
        for (size_t i = m_Handlers.size(); i-- > 0;)
        {
            if (query(m_Handlers[i]))
                return true;
        }
        return false;
    }

    // Lowest precedence first.
    dynamic_array<FileSystemHandler*> m_Handlers;
};
