#pragma once

#include "Runtime/Serialization/CacheReaderBase.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// A read cursor over a cacher's blocks: reads inside the locked block are a
// pointer comparison and a copy, crossing a block end takes the slow path.
// Every slow-path access outside [range start, range end) or past the data
// reports the corrupted-file error once; from then on slow-path reads deliver
// zero bytes and the cursor stays where it is.
class BlockCacheReader
{
public:
    BlockCacheReader();

    void Begin(CacheReaderBase& cacher, uint64_t start, uint64_t size);
    // The position reached; unlocks the block.
    uint64_t End();

    uint64_t GetPosition() const
    {
        return uint64_t(m_Current - m_BlockStart) + uint64_t(int64_t(m_Block)) * m_BlockSize;
    }
    void SetPosition(uint64_t position);

    template <class T> void Read(T& data)
    {
        if (m_BlockEnd - m_Current >= ptrdiff_t(sizeof(T)))
        {
            std::memcpy(&data, m_Current, sizeof(T));
            m_Current += sizeof(T);
        }
        else
            ReadAcrossBlocks(&data, sizeof(T));
    }
    void Read1(void* data) { ReadFixed<1>(data); }
    void Read2(void* data) { ReadFixed<2>(data); }
    void Read4(void* data) { ReadFixed<4>(data); }
    void Read8(void* data) { ReadFixed<8>(data); }

    // Reads at an absolute position (the converting reader's access).
    void ReadAt1(void* data, uint64_t position) { ReadAt(data, 1, position); }
    void ReadAt2(void* data, uint64_t position) { ReadAt(data, 2, position); }
    void ReadAt4(void* data, uint64_t position) { ReadAt(data, 4, position); }
    void ReadAt8(void* data, uint64_t position) { ReadAt(data, 8, position); }

    // The next length bytes where they lie in the locked block, the cursor
    // moved past them; null, and nothing moved, when they do not all lie
    // there (the case in which the reads above take their slow path).
    const uint8_t* ReadInPlace(uint64_t length)
    {
        if (m_BlockEnd < m_Current || uint64_t(m_BlockEnd - m_Current) < length)
            return nullptr;
        const uint8_t* bytes = m_Current;
        m_Current += length;
        return bytes;
    }
    // Whether Align would leave the cursor where it is.
    bool IsAligned() const { return ((m_Current - m_BlockStart) & 3) == 0; }

    void ReadBytes(void* data, uint64_t length)
    {
        if (m_BlockEnd >= m_Current && static_cast<uint64_t>(m_BlockEnd - m_Current) >= length)
        {
            std::memcpy(data, m_Current, length);
            m_Current += length;
        }
        else
            ReadBytesAcrossBlocks(static_cast<uint8_t*>(data), length);
    }
    // ReadBytes of a length that CheckBounds has just accepted at the cursor.
    void ReadCheckedBytes(void* data, uint64_t length)
    {
        if (m_BlockEnd >= m_Current && static_cast<uint64_t>(m_BlockEnd - m_Current) >= length)
        {
            std::memcpy(data, m_Current, length);
            m_Current += length;
        }
        else
            CopyAcrossBlocks(static_cast<uint8_t*>(data), length, GetPosition());
    }
    // A read of at most one block that may cross the block end.
    void ReadAcrossBlocks(void* data, uint64_t length);
    void Skip(uint64_t length)
    {
        if (m_BlockEnd >= m_Current && static_cast<uint64_t>(m_BlockEnd - m_Current) >= length)
            m_Current += length;
        else
            SetPosition(GetPosition() + length);
    }
    // To the next multiple of 4 (blocks start at multiples of 4).
    void Align()
    {
        const int64_t offset = m_Current - m_BlockStart;
        PointAt((offset + 3) & ~int64_t(3));
    }

    // Reports and sets the error flag when [position, position + length) is
    // not readable; false once the flag is set.
    bool CheckBounds(uint64_t position, uint64_t length)
    {
        if (m_Error)
            return false;
        if (length > m_ReadableEnd || position > m_ReadableEnd - length || position < m_RangeStart)
        {
            ReportOutOfBounds();
            return false;
        }
        return true;
    }
    // CheckBounds at the cursor. Most lengths end inside the locked block,
    // where the range and the data length were already looked at when the
    // block was locked.
    bool CheckBoundsHere(uint64_t length)
    {
        const ptrdiff_t room = m_CheckedEnd - m_Current;
        if (!m_Error && length != 0 && m_Current >= m_CheckedBegin && room >= 0 && uint64_t(room) >= length)
            return true;
        return CheckBounds(GetPosition(), length);
    }
    // ReadInPlace of bytes that CheckBoundsHere accepts without the full
    // check; null, and nothing moved, otherwise.
    const uint8_t* ReadCheckedInPlace(uint64_t length)
    {
        const ptrdiff_t room = m_CheckedEnd - m_Current;
        if (m_Error || m_Current < m_CheckedBegin || room < 0 || uint64_t(room) < length)
            return nullptr;
        const uint8_t* bytes = m_Current;
        m_Current += length;
        return bytes;
    }
    // A stored count and the bytes it counts, when both lie in what
    // CheckBoundsHere accepts without the full check and the count is above
    // 0: the bytes, the count, the cursor past them; null, and nothing
    // moved, otherwise.
    const uint8_t* ReadCheckedCountedBytes(int32_t& count)
    {
        const ptrdiff_t room = m_CheckedEnd - m_Current;
        if (m_Error || m_Current < m_CheckedBegin || room < 4)
            return nullptr;
        int32_t stored;
        std::memcpy(&stored, m_Current, 4);
        if (stored <= 0 || room - 4 < ptrdiff_t(stored))
            return nullptr;
        count = stored;
        const uint8_t* bytes = m_Current + 4;
        m_Current += 4 + ptrdiff_t(stored);
        return bytes;
    }
    bool HasError() const { return m_Error; }

    CacheReaderBase* GetCacher() const { return m_Cacher; }
    uint64_t GetRangeStart() const { return m_RangeStart; }
    uint64_t GetRangeEnd() const { return m_RangeEnd; }

private:
    template <size_t N> void ReadFixed(void* data)
    {
        if (m_BlockEnd - m_Current >= ptrdiff_t(N))
        {
            std::memcpy(data, m_Current, N);
            m_Current += N;
        }
        else
            ReadAcrossBlocks(data, N);
    }
    void ReportOutOfBounds();
    void ReadAt(void* data, uint64_t length, uint64_t position);
    void ReadAcrossBlocksAt(void* data, uint64_t length, uint64_t position);
    void ReadBytesAcrossBlocks(uint8_t* destination, uint64_t length);
    // A checked range split as the blocks lie: the part in the first block,
    // the whole blocks read straight from the source, the part in the last.
    void CopyAcrossBlocks(uint8_t* destination, uint64_t length, uint64_t position);
    void CopyCheckedRange(uint8_t* destination, uint64_t length, uint64_t position);
    // Copies up to length bytes from offset on in the given block, locking it
    // when it is not the locked one; what the block lacks is zeroed.
    void CopyFromBlock(uint8_t* destination, uint64_t length, int32_t block, uint64_t offset);
    void LockBlock(int32_t block);
    // The cursor at a checked position, its block locked.
    void MoveTo(uint64_t position);
    // Points the cursor at an offset from the block start; after a direct
    // read it may lie beyond the block.
    void PointAt(int64_t offset)
    {
        m_Current = reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(m_BlockStart) + uintptr_t(offset));
    }

    uint8_t* m_Current;
    uint8_t* m_BlockStart;
    uint8_t* m_BlockEnd;
    // The part of the locked block that lies inside the range and the data.
    uint8_t* m_CheckedBegin;
    uint8_t* m_CheckedEnd;
    CacheReaderBase* m_Cacher;
    int32_t m_Block;
    uint64_t m_BlockSize;
    uint64_t m_RangeStart;
    uint64_t m_RangeEnd;
    // The lower of the range end and the cacher's file length, which stays
    // the same while a read runs: taken once at Begin.
    uint64_t m_ReadableEnd;
    bool m_Error;
};
