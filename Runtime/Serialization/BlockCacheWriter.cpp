#include "Runtime/Serialization/BlockCacheWriter.h"

#include <algorithm>

BlockCacheWriter::BlockCacheWriter()
    : m_Current(nullptr), m_BlockStart(nullptr), m_BlockEnd(nullptr), m_Block(-1), m_CacheSize(0), m_Cacher(nullptr)
{
}

void BlockCacheWriter::Begin(CacheWriterBase& cacher)
{
    m_Cacher = &cacher;
    m_CacheSize = cacher.GetCacheSize();
    m_Block = 0;
    cacher.LockCacheBlock(0, &m_BlockStart, &m_BlockEnd);
    m_Current = m_BlockStart;
}

bool BlockCacheWriter::CompleteWriting()
{
    const uint64_t position = GetPosition();
    m_Cacher->UnlockCacheBlock(m_Block);
    m_Block = -1;
    return m_Cacher->CompleteWriting(position);
}

void BlockCacheWriter::SetPosition(uint64_t position)
{
    const int32_t block = static_cast<int32_t>(position / m_CacheSize);
    if (block != m_Block)
    {
        m_Cacher->UnlockCacheBlock(m_Block);
        m_Block = block;
        m_Cacher->LockCacheBlock(block, &m_BlockStart, &m_BlockEnd);
    }
    m_Current = m_BlockStart + (position - uint64_t(block) * m_CacheSize);
}

void BlockCacheWriter::WriteAcrossBlocks(const uint8_t* data, uint64_t length)
{
    // Each piece fills the locked block up to its end; a write that ends
    // exactly there leaves the cursor at the start of the next block.
    for (;;)
    {
        const uint64_t room = static_cast<uint64_t>(m_BlockEnd - m_Current);
        const uint64_t count = std::min(length, room);
        if (count != 0)
            std::memcpy(m_Current, data, count);
        m_Current += count;
        data += count;
        length -= count;
        if (m_Current < m_BlockEnd)
            return;
        const int32_t block = m_Block;
        SetPosition(GetPosition());
        // A sink that hands out a block of no room would never take the bytes.
        if (m_Block == block)
            return;
        if (length == 0)
            return;
    }
}

void BlockCacheWriter::Align()
{
    static const uint8_t kZeros[4] = {0, 0, 0, 0};
    const uint64_t offset = static_cast<uint64_t>(m_Current - m_BlockStart);
    const uint64_t padding = (4 - (offset & 3)) & 3;
    if (padding != 0)
        Write(kZeros, padding);
}
