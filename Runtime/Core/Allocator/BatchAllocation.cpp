#include "Runtime/Core/Allocator/BatchAllocation.h"

#include "Runtime/Services/Logging/LogAssert.h"

void BatchAllocation::Add(void* destination, int32_t parentIndex, size_t elementSize, size_t count, size_t alignment)
{
    if (m_NumEntries >= kMaxEntries)
    {
        m_Refused = true;
        CORVA_REPORT_RETURN(, 0x1, "BatchAllocation holds at most %zu entries.", kMaxEntries);
    }
    // A wrapped size would hand out a block far smaller than its arrays.
    size_t size, end;
    const size_t offset = (m_TotalSize + alignment - 1) & ~(alignment - 1);
    if (__builtin_mul_overflow(elementSize, count, &size) || offset < m_TotalSize ||
        __builtin_add_overflow(offset, size, &end))
    {
        m_Refused = true;
        CORVA_REPORT_RETURN(, 0x1, "BatchAllocation size overflows: %zu elements of %zu bytes.", count, elementSize);
    }
    Entry& entry = m_Entries[m_NumEntries++];
    entry.parentIndex = parentIndex;
    entry.size = size;
    entry.offset = offset;
    entry.destination = reinterpret_cast<uintptr_t>(destination);
    m_TotalSize = end;
    m_Alignment = ((m_Alignment - 1) | (alignment - 1)) + 1;
}

void* BatchAllocation::Commit(MemLabel label)
{
    if (m_Refused)
        return nullptr;
    char* block = static_cast<char*>(AllocateWithLabel(m_TotalSize, m_Alignment, label, 0, "", 0));
    // The manager has reported the failure; callers test the block before
    // they use any of the pointers.
    if (block == nullptr)
        return nullptr;
    for (size_t i = 0; i < m_NumEntries; ++i)
    {
        const Entry& entry = m_Entries[i];
        char* target = block + entry.offset;
        void** slot = entry.parentIndex == -1
                          ? reinterpret_cast<void**>(entry.destination)
                          : reinterpret_cast<void**>(block + m_Entries[entry.parentIndex].offset + entry.destination);
        *slot = target;
    }
    return block;
}
