/*
 * Hands out scratch blocks in last-in, first-out order from the arena, from heap blocks noted in
 * the entry table or, once that table is full, from linked heap records. Free undoes the newest
 * allocation first, so m_index and m_entryCount step back to what they were before the matching
 * Allocate. Released heap blocks pass through a small cache that later oversized requests search
 * first.
 */
#include "Runtime/Physics2D/Solver/s2StackAllocator.h"

#include "Runtime/Physics2D/Solver/s2Common.h"
#include "Runtime/Services/Logging/LogAssert.h"

// Sits in front of an allocation made beyond the entries; its size keeps the
// block behind it 16-byte aligned.
struct alignas(16) s2StackOverflowEntry
{
    s2StackOverflowEntry* previous;
};

namespace
{
// Arena blocks stay 16-byte aligned whatever the sizes before them.
int32_t AlignedSize(int32_t size)
{
    // Rounds up to a multiple of 16: 1 gives 16, 16 stays 16, 17 gives 32. Free repeats the
    // rounding on the stored size, so both sides must agree.
    return (size + 15) & ~15;
}
} // namespace

s2StackAllocator::s2StackAllocator() : m_index(0), m_entryCount(0), m_heapCacheCount(0), m_overflow(nullptr) {}

s2StackAllocator::~s2StackAllocator()
{
    for (int32_t i = 0; i < m_heapCacheCount; ++i)
        s2Free(m_heapCache[i].data);
}

char* s2StackAllocator::TakeHeapBlock(int32_t size, int32_t* capacity)
{
    int32_t best = -1;
    for (int32_t i = 0; i < m_heapCacheCount; ++i)
    {
        if (m_heapCache[i].capacity >= size && (best < 0 || m_heapCache[i].capacity < m_heapCache[best].capacity))
            best = i;
    }
    if (best < 0)
    {
        *capacity = size;
        return static_cast<char*>(s2Alloc(size));
    }
    char* data = m_heapCache[best].data;
    *capacity = m_heapCache[best].capacity;
    // The cache has no order, so its last block can fill the gap.
    m_heapCache[best] = m_heapCache[--m_heapCacheCount];
    return data;
}

void s2StackAllocator::ReleaseHeapBlock(char* data, int32_t capacity)
{
    if (m_heapCacheCount < s2_heapCacheSize)
    {
        m_heapCache[m_heapCacheCount++] = HeapBlock{data, capacity};
        return;
    }
    int32_t smallest = 0;
    for (int32_t i = 1; i < m_heapCacheCount; ++i)
    {
        if (m_heapCache[i].capacity < m_heapCache[smallest].capacity)
            smallest = i;
    }
    // A full cache gives up its smallest block only for a larger one: with 10, 20, 30 and 40 kept,
    // 15 replaces 10, while 5 is freed at once.
    if (m_heapCache[smallest].capacity >= capacity)
    {
        s2Free(data);
        return;
    }
    s2Free(m_heapCache[smallest].data);
    m_heapCache[smallest] = HeapBlock{data, capacity};
}

void* s2StackAllocator::Allocate(int32_t size)
{
    // A zero-size block takes no arena room, so the next block may share its address; Free still
    // matches, as it compares with the newest entry alone.
    if (size < 0)
        size = 0;

    if (m_entryCount == s2_maxStackEntries)
    {
        LogReportFormat(kLogModeError, 0,
                        "s2StackAllocator: more than %d live allocations, %d bytes taken from the heap",
                        s2_maxStackEntries, size);
        s2StackOverflowEntry* entry =
            static_cast<s2StackOverflowEntry*>(s2Alloc(static_cast<int32_t>(sizeof(s2StackOverflowEntry)) + size));
        entry->previous = m_overflow;
        m_overflow = entry;
        return entry + 1;
    }

    s2StackEntry* entry = m_entries + m_entryCount;
    entry->size = size;
    // The plain comparison comes first, so that adding 15 in AlignedSize cannot overflow for a
    // size near the integer limit.
    if (size <= s2_stackSize - m_index && AlignedSize(size) <= s2_stackSize - m_index)
    {
        entry->data = m_data + m_index;
        entry->usedMalloc = false;
        entry->capacity = 0;
        m_index += AlignedSize(size);
    }
    else
    {
        entry->data = TakeHeapBlock(size, &entry->capacity);
        entry->usedMalloc = true;
    }
    ++m_entryCount;
    return entry->data;
}

void s2StackAllocator::Free(void* p)
{
    // Overflow records arise only while the table is full, so they are newer than any entry and
    // must go first.
    if (m_overflow != nullptr)
    {
        if (p != m_overflow + 1)
            CORVA_REPORT_RETURN(, kLogModeError, "s2StackAllocator: released block is not the most recent allocation");
        s2StackOverflowEntry* entry = m_overflow;
        m_overflow = entry->previous;
        s2Free(entry);
        return;
    }

    if (m_entryCount == 0 || p != m_entries[m_entryCount - 1].data)
        CORVA_REPORT_RETURN(, kLogModeError, "s2StackAllocator: released block is not the most recent allocation");

    s2StackEntry* entry = m_entries + m_entryCount - 1;
    if (entry->usedMalloc)
        ReleaseHeapBlock(entry->data, entry->capacity);
    else
        m_index -= AlignedSize(entry->size);
    --m_entryCount;
}
