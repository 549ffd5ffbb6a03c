/*
 * Moves a read cursor through a source that lends out its data one locked block at a time. Begin
 * locks the block holding the range start, and from then on at most one block is locked until End
 * releases it. The cursor is kept as a pointer into that block, so the absolute position is worked
 * out from the block number and the pointer offset, and the two must change together. Requests the
 * inline reads in the header cannot serve land here, where the position is checked against the
 * readable end before any block is changed. The error flag is sticky until the next Begin.
 */
#include "Runtime/Serialization/BlockCacheReader.h"

#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>

namespace
{
// Error, fatal and critical: the file cannot be trusted any more.
constexpr int32_t kCorruptedFileMode = kLogModeError | kLogModeFatal | kLogModeCritical;
} // namespace

BlockCacheReader::BlockCacheReader()
    : m_Current(nullptr), m_BlockStart(nullptr), m_BlockEnd(nullptr), m_CheckedBegin(nullptr), m_CheckedEnd(nullptr),
      m_Cacher(nullptr), m_Block(-1), m_BlockSize(0), m_RangeStart(0), m_RangeEnd(0), m_ReadableEnd(0), m_Error(false)
{
}

void BlockCacheReader::Begin(CacheReaderBase& cacher, uint64_t start, uint64_t size)
{
    m_Cacher = &cacher;
    m_BlockSize = cacher.GetCacheSize();
    m_RangeStart = start;
    // A size that would wrap past 64 bits is capped, so the range end is never below its start and
    // the subtractions below cannot underflow.
    m_RangeEnd = size > UINT64_MAX - start ? UINT64_MAX : start + size;
    m_ReadableEnd = std::min(m_RangeEnd, cacher.GetFileLength());
    m_Error = false;

    const int32_t block = static_cast<int32_t>(start / m_BlockSize);
    LockBlock(block);
    // The first block cannot be read past the range, even by the fast paths.
    const uint64_t blockBegin = uint64_t(block) * m_BlockSize;
    const uint64_t blockLength = static_cast<uint64_t>(m_BlockEnd - m_BlockStart);
    // With 256-byte blocks, start 300 and size 100, block 1 begins at 256 and the range ends at
    // 400, so the block end is pulled back to offset 144. Later blocks are not shortened like
    // this.
    if (m_RangeEnd - blockBegin < blockLength)
        m_BlockEnd = m_BlockStart + (m_RangeEnd - blockBegin);
    SetPosition(start);
}

uint64_t BlockCacheReader::End()
{
    const uint64_t position = GetPosition();
    // Inline reads test only the block end, so in a later block they can run past the range end
    // unnoticed; this check catches that. The position is taken first because it depends on
    // m_Block, which is reset below.
    CheckBounds(position, 0);
    if (m_Block >= 0)
        m_Cacher->UnlockCacheBlock(m_Block);
    m_Block = -1;
    m_CheckedBegin = nullptr;
    m_CheckedEnd = nullptr;
    return position;
}

// Does not release the previous block: callers unlock it first.
void BlockCacheReader::LockBlock(int32_t block)
{
    m_Cacher->LockCacheBlock(block, &m_BlockStart, &m_BlockEnd);
    m_Block = block;
    m_Current = m_BlockStart;

    // The bytes of this block that CheckBounds accepts.
    const uint64_t blockBegin = uint64_t(block) * m_BlockSize;
    const uint64_t blockLength = static_cast<uint64_t>(m_BlockEnd - m_BlockStart);
    const uint64_t limit = m_ReadableEnd;
    const uint64_t from = m_RangeStart > blockBegin ? std::min(m_RangeStart - blockBegin, blockLength) : 0;
    const uint64_t to = limit > blockBegin ? std::min(limit - blockBegin, blockLength) : 0;
    m_CheckedBegin = m_BlockStart + from;
    // If the data ends before the range start inside this block, to is lower than from; taking the
    // larger gives an empty window instead of a reversed one.
    m_CheckedEnd = m_BlockStart + std::max(from, to);
}

void BlockCacheReader::SetPosition(uint64_t position)
{
    // Length 0 lets the cursor rest exactly on the readable end.
    CheckBounds(position, 0);
    if (m_Error)
        return;
    MoveTo(position);
}

void BlockCacheReader::MoveTo(uint64_t position)
{
    const int32_t block = static_cast<int32_t>(position / m_BlockSize);
    if (block != m_Block)
    {
        if (m_Block >= 0)
            m_Cacher->UnlockCacheBlock(m_Block);
        LockBlock(block);
    }
    PointAt(static_cast<int64_t>(position - uint64_t(block) * m_BlockSize));
}

void BlockCacheReader::ReportOutOfBounds()
{
    // CheckBounds returns early once this is set, which keeps the report to one per Begin.
    m_Error = true;
    core::string path = m_Cacher->GetPathName();
    LogReportFormat(kCorruptedFileMode, 0,
                    "The file '%s' is corrupted! Remove it and launch corva again!\n[Position out of bounds!]",
                    path.c_str());
}

void BlockCacheReader::ReadAt(void* data, uint64_t length, uint64_t position)
{
    // Signed, so a position before the locked block gives a negative offset and takes the slow
    // path. With 256-byte blocks and block 2 locked, position 764 with length 4 just fits, while
    // 766 does not.
    const int64_t offset = static_cast<int64_t>(position) - int64_t(m_Block) * static_cast<int64_t>(m_BlockSize);
    if (m_Block >= 0 && offset >= 0 && offset + static_cast<int64_t>(length) <= m_BlockEnd - m_BlockStart)
    {
        PointAt(offset);
        std::memcpy(data, m_Current, length);
        m_Current += length;
    }
    else
        ReadAcrossBlocksAt(data, length, position);
}

void BlockCacheReader::ReadAcrossBlocks(void* data, uint64_t length)
{
    ReadAcrossBlocksAt(data, length, GetPosition());
}

void BlockCacheReader::ReadAcrossBlocksAt(void* data, uint64_t length, uint64_t position)
{
    if (!CheckBounds(position, length))
    {
        std::memset(data, 0, length);
        return;
    }
    CopyCheckedRange(static_cast<uint8_t*>(data), length, position);
}

// The whole range was checked: each block on the way is locked and copied
// from without checking its position again.
void BlockCacheReader::CopyCheckedRange(uint8_t* destination, uint64_t length, uint64_t position)
{
    while (length != 0)
    {
        // Four bytes at 766 with 256-byte blocks take two passes: two bytes from block 2, then two
        // from block 3.
        MoveTo(position);
        const ptrdiff_t available = m_BlockEnd - m_Current;
        if (available <= 0)
        {
            // The source delivered less than its length promised.
            std::memset(destination, 0, length);
            return;
        }
        const uint64_t count = std::min<uint64_t>(length, static_cast<uint64_t>(available));
        std::memcpy(destination, m_Current, count);
        m_Current += count;
        destination += count;
        position += count;
        length -= count;
    }
}

void BlockCacheReader::ReadBytesAcrossBlocks(uint8_t* destination, uint64_t length)
{
    const uint64_t position = GetPosition();
    if (!CheckBounds(position, length))
    {
        std::memset(destination, 0, length);
        return;
    }
    CopyAcrossBlocks(destination, length, position);
}

void BlockCacheReader::CopyAcrossBlocks(uint8_t* destination, uint64_t length, uint64_t position)
{
    // Mostly the cursor lies in the locked block, which holds the first part
    // whole: no division, no call.
    const int64_t offset = m_Current - m_BlockStart;
    // After a direct read, or at the end of a full block, the cursor lies outside the locked block
    // and the block number has to be divided out of the position.
    const bool inLocked = offset >= 0 && uint64_t(offset) < m_BlockSize;
    int32_t block = inLocked ? m_Block : static_cast<int32_t>(position / m_BlockSize);
    const uint64_t inBlock = inLocked ? uint64_t(offset) : position - uint64_t(block) * m_BlockSize;
    if (inBlock != 0)
    {
        const uint64_t count = std::min(length, m_BlockSize - inBlock);
        if (inLocked && m_BlockEnd - m_Current >= ptrdiff_t(count))
        {
            std::memcpy(destination, m_Current, count);
            m_Current += count;
        }
        else
            CopyFromBlock(destination, count, block, inBlock);
        destination += count;
        position += count;
        length -= count;
        ++block;
    }
    if (length == 0)
        return;
    // Whole blocks go straight from the source into the destination.
    const uint64_t wholeBlocks = length / m_BlockSize;
    // With 256-byte blocks, a cursor at 700 and length 1000, the first part takes 68 bytes, three
    // whole blocks are read from 768 to 1536, and 164 bytes of block 6 remain.
    if (wholeBlocks != 0)
    {
        const uint64_t bytes = wholeBlocks * m_BlockSize;
        m_Cacher->Read(destination, position, bytes);
        destination += bytes;
        position += bytes;
        length -= bytes;
        block += static_cast<int32_t>(wholeBlocks);
        // The old block stays locked, so the cursor is put beyond it to make GetPosition report
        // the new position even when nothing is left to copy.
        PointAt(static_cast<int64_t>(position) - int64_t(m_Block) * static_cast<int64_t>(m_BlockSize));
    }
    // Less than a block is left.
    if (length != 0)
        CopyFromBlock(destination, length, block, 0);
}

void BlockCacheReader::CopyFromBlock(uint8_t* destination, uint64_t length, int32_t block, uint64_t offset)
{
    if (block != m_Block)
    {
        if (m_Block >= 0)
            m_Cacher->UnlockCacheBlock(m_Block);
        LockBlock(block);
    }
    const ptrdiff_t blockLength = m_BlockEnd - m_BlockStart;
    const uint64_t available = blockLength > ptrdiff_t(offset) ? uint64_t(blockLength) - offset : 0;
    const uint64_t count = std::min(length, available);
    if (count != 0)
        std::memcpy(destination, m_BlockStart + offset, count);
    // The source delivered less than its length promised.
    if (count < length)
        std::memset(destination + count, 0, length - count);
    // Zero-filled bytes do not move the cursor: it stops after the bytes really copied.
    PointAt(static_cast<int64_t>(offset + count));
}
