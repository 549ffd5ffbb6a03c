/*
 * Serves serialized data from memory through the cache-block interface, either from one byte array
 * or from a list of blocks. A locked block is a pair of pointers straight into the data, cut short
 * where the data ends; the array reader also counts its open locks.
 */
#include "Runtime/Serialization/MemoryCacheReader.h"

#include <algorithm>
#include <cstring>

void MemoryCacheReader::Read(void* data, uint64_t position, uint64_t size)
{
    const uint64_t length = m_Data->size();
    // The position is tested first because length - position would wrap around for a position past
    // the end.
    const uint64_t available = position < length ? std::min(size, length - position) : 0;
    if (available != 0)
        std::memcpy(data, m_Data->data() + position, available);
    // A range past the end of the array is answered with zero bytes.
    if (available < size)
        std::memset(static_cast<uint8_t*>(data) + available, 0, size - available);
}

void MemoryCacheReader::LockCacheBlock(int32_t block, uint8_t** start, uint8_t** end)
{
    const uint64_t length = m_Data->size();
    // With 600 bytes, block 2 begins at 512 and ends 88 bytes later, while block 3 would begin at
    // 768 and is empty.
    const uint64_t begin = uint64_t(block) * kCacheSize;
    if (block >= 0 && begin < length)
    {
        *start = m_Data->data() + begin;
        *end = *start + std::min<uint64_t>(kCacheSize, length - begin);
    }
    else
    {
        // A block past the end of the data is empty.
        *start = nullptr;
        *end = nullptr;
    }
    ++m_LockCount;
}

void MemoryCacheReader::UnlockCacheBlock(int32_t)
{
    --m_LockCount;
}

void MemoryCacherReadBlocks::Read(void* data, uint64_t position, uint64_t size)
{
    ReadThroughCacheBlocks(*this, data, position, size);
}

void MemoryCacherReadBlocks::LockCacheBlock(int32_t block, uint8_t** start, uint8_t** end)
{
    const uint64_t begin = uint64_t(block) * m_BlockSize;
    if (block < 0 || begin >= GetFileLength())
    {
        // The block list ends with the data.
        *start = nullptr;
        *end = nullptr;
        return;
    }
    *start = m_Blocks[block];
    *end = *start + std::min<uint64_t>(m_BlockSize, GetFileLength() - begin);
}
