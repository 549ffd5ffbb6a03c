/*
 * Grows the caller's byte array as blocks are locked for writing, then cuts it to the real size at
 * the end.
 */
#include "Runtime/Serialization/MemoryCacheWriter.h"

#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>

bool MemoryCacheWriter::CompleteWriting(uint64_t size)
{
    m_Data->resize(size);
    m_Data->shrink_to_fit();
    return true;
}

void MemoryCacheWriter::LockCacheBlock(int32_t block, uint8_t** start, uint8_t** end)
{
    // Locking block 2 needs 768 bytes. The resize may move the array, so pointers from earlier
    // locks do not outlast it.
    const size_t needed = size_t(block + 1) * kCacheSize;
    // resize grows the capacity to the larger of the size and twice the old capacity.
    if (m_Data->size() < needed)
        m_Data->resize(needed);
    *start = m_Data->data() + size_t(block) * kCacheSize;
    *end = *start + kCacheSize;
    ++m_LockCount;
}

void MemoryCacheWriter::UnlockCacheBlock(int32_t)
{
    --m_LockCount;
}

void* MemoryCacheWriter::GetAddressOfMemory()
{
    LogReport(kLogModeError, "GetAddressOfMemory called on CacheWriterBase which does not support it");
    return nullptr;
}
