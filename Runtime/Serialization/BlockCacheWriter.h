#pragma once

#include "Runtime/Serialization/CacheWriterBase.h"

#include <cstdint>
#include <cstring>

// A write cursor over a cacher's blocks: a write that ends before the block
// end is a copy, anything else moves on block by block.
class BlockCacheWriter
{
public:
    BlockCacheWriter();

    void Begin(CacheWriterBase& cacher);
    // Unlocks the block and completes the cacher's write at the position reached.
    bool CompleteWriting();

    uint64_t GetPosition() const { return uint64_t(m_Current - m_BlockStart) + uint64_t(m_Block) * m_CacheSize; }
    void SetPosition(uint64_t position);

    template <class T> void Write(const T& data) { Write(&data, sizeof(T)); }
    void Write(const void* data, uint64_t length)
    {
        if (static_cast<uint64_t>(m_BlockEnd - m_Current) > length)
        {
            std::memcpy(m_Current, data, length);
            m_Current += length;
        }
        else
            WriteAcrossBlocks(static_cast<const uint8_t*>(data), length);
    }
    // Room for length bytes in the locked block, ending before its end as
    // Write's copy has it: where to put them, the cursor moved past them;
    // null, and nothing moved, otherwise.
    uint8_t* WriteInPlace(uint64_t length)
    {
        if (static_cast<uint64_t>(m_BlockEnd - m_Current) <= length)
            return nullptr;
        uint8_t* bytes = m_Current;
        m_Current += length;
        return bytes;
    }
    // Zero bytes up to the next multiple of 4.
    void Align();

    CacheWriterBase* GetCacher() const { return m_Cacher; }

private:
    void WriteAcrossBlocks(const uint8_t* data, uint64_t length);

    uint8_t* m_Current;
    uint8_t* m_BlockStart;
    uint8_t* m_BlockEnd;
    int32_t m_Block;
    uint64_t m_CacheSize;
    CacheWriterBase* m_Cacher;
};
