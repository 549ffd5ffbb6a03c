/*
 * Holds a stream's bytes in a list of separately allocated 256-byte blocks. LockCacheBlock grows
 * the pointer list and allocates missing blocks in order, so the entries below m_BlockCount are
 * never null. CompleteWriting records the length and frees the surplus, and the destructor frees
 * what is left.
 */
#include "Runtime/Services/Instantiate/BlockMemoryCacheWriter.h"

#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>

BlockMemoryCacheWriter::BlockMemoryCacheWriter(MemLabel label)
    : m_Label(label), m_Blocks(nullptr), m_BlockCount(0), m_BlockCapacity(0), m_Size(0), m_LockCount(0)
{
}

BlockMemoryCacheWriter::~BlockMemoryCacheWriter()
{
    for (size_t i = 0; i < m_BlockCount; ++i)
        CORVA_FREE(m_Label, m_Blocks[i]);
    CORVA_FREE(m_Label, m_Blocks);
}

bool BlockMemoryCacheWriter::GrowBlockList(size_t needed)
{
    if (needed <= m_BlockCapacity)
        return true;
    size_t capacity = m_BlockCapacity == 0 ? kFirstBlockListCapacity : m_BlockCapacity;
    // Doubling from 256 entries, a request for 257 gives a capacity of 512.
    while (capacity < needed)
        capacity *= 2;
    void* list = ReallocateWithLabel(m_Blocks, capacity * sizeof(uint8_t*), kDefaultMemoryAlignment, m_Label,
                                     kAllocateOptionNone, "", 0);
    if (list == nullptr)
        return false;
    m_Blocks = static_cast<uint8_t**>(list);
    m_BlockCapacity = capacity;
    return true;
}

void BlockMemoryCacheWriter::LockCacheBlock(int32_t block, uint8_t** start, uint8_t** end)
{
    // Counted before the early returns, so a lock that hands out null pointers still needs its
    // unlock.
    ++m_LockCount;
    *start = nullptr;
    *end = nullptr;
    if (block < 0)
        return;
    const size_t needed = static_cast<size_t>(block) + 1;
    if (!GrowBlockList(needed))
        return;
    while (m_BlockCount < needed)
    {
        void* memory = CORVA_MALLOC_ALIGNED(m_Label, kBlockSize, kDefaultMemoryAlignment);
        if (memory == nullptr)
            return;
        m_Blocks[m_BlockCount++] = static_cast<uint8_t*>(memory);
    }
    *start = m_Blocks[block];
    *end = *start + kBlockSize;
}

void BlockMemoryCacheWriter::UnlockCacheBlock(int32_t)
{
    --m_LockCount;
}

bool BlockMemoryCacheWriter::CompleteWriting(uint64_t size)
{
    m_Size = size;
    // Size 600 keeps 600 / 256 + 1 = 3 blocks, if that many exist. m_Size stays as given even when
    // fewer do, so a reader has to cap it by the block count.
    const size_t keep = std::min<size_t>(m_BlockCount, static_cast<size_t>(size / kBlockSize) + 1);
    for (size_t i = keep; i < m_BlockCount; ++i)
        CORVA_FREE(m_Label, m_Blocks[i]);
    m_BlockCount = keep;
    return true;
}

void* BlockMemoryCacheWriter::GetAddressOfMemory()
{
    LogReport(kLogModeError, "GetAddressOfMemory called on CacheWriterBase which does not support it");
    return nullptr;
}
