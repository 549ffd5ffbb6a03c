#pragma once

#include "Runtime/Core/Memory/MemoryManager.h"

// One labelled block holding a structure and all its arrays: each entry's
// pointer is written into its destination when the block is committed, and
// one free releases everything.
class BatchAllocation
{
public:
    struct Entry
    {
        int32_t parentIndex;
        size_t offset;
        size_t size;
        // The pointer to write (parent -1), or its offset inside the parent
        // entry's sub-array.
        uintptr_t destination;
    };

    BatchAllocation() : m_TotalSize(0), m_NumEntries(0), m_Alignment(4), m_Refused(false) {}

    // With parentIndex -1 the destination is the address of the pointer to
    // fill; otherwise it is the byte offset of that pointer inside the
    // parent entry's sub-array.
    void Add(void* destination, int32_t parentIndex, size_t elementSize, size_t count, size_t alignment);
    // Null when the block cannot be taken, or an entry was refused (too many
    // entries, or a size that does not fit in memory); then no destination
    // is written.
    void* Commit(MemLabel label);

    size_t GetTotalSize() const { return m_TotalSize; }
    size_t GetAlignment() const { return m_Alignment; }
    size_t GetEntryCount() const { return m_NumEntries; }
    const Entry& GetEntry(size_t index) const { return m_Entries[index]; }

    static constexpr size_t kMaxEntries = 64;

private:
    size_t m_TotalSize;
    size_t m_NumEntries;
    size_t m_Alignment;
    Entry m_Entries[kMaxEntries];
    // After the entries, which follow the three counts directly.
    bool m_Refused;
};
