/*
 * Does the byte-level work of the blob writer on a stack of open blocks over one growing output.
 * Fields are written at the top block's position, while pointees are appended at the output's end.
 * A pointer is therefore written before its pointee, its target taken from the output's length at
 * that moment, and ReduceCopy runs once the pointee is complete.
 */
#include "Runtime/Serialization/BlobWrite.h"

namespace
{
bool IsWidePointerTarget(int32_t targetPlatform)
{
    return targetPlatform == 19 || targetPlatform == 24 || targetPlatform == 25 ||
           targetPlatform == BlobWrite::kRunningPlayer;
}
} // namespace

BlobWrite::BlobWrite(dynamic_array<uint8_t>& output, TransferOptionFlags flags, int32_t targetPlatform)
    : TransferBase(flags), m_Output(&output), m_TargetPlatform(targetPlatform), m_NeedsBlock(true),
      m_ReduceCopies(false), m_WidePointers(IsWidePointerTarget(targetPlatform)),
      m_Swap((flags & kTransferSwapEndianness) != 0), m_Blocks(kMemTempAlloc)
{
}

void BlobWrite::PushBlock(uint64_t size, const void* source, uint64_t alignment)
{
    const uint64_t offset = AlignUp(m_Output->size(), alignment);
    Block& block = m_Blocks.push_back();
    block.offset = offset;
    block.position = 0;
    block.source = source;
    block.size = size;
    m_Output->resize(offset + size, uint8_t(0), true);
    // The fields that follow belong to this block, so nested structures open none of their own.
    m_NeedsBlock = false;
}

void BlobWrite::PopBlock()
{
    if (!m_Blocks.empty())
        m_Blocks.pop_back();
}

void BlobWrite::WriteOffsetPointer(bool nonNull, PointerRecord* record, uint64_t alignment)
{
    // After a non-null pointer the next Transfer opens a block for the pointee.
    m_NeedsBlock = nonNull;
    Block& block = m_Blocks.back();
    const uint64_t location = block.offset + block.position;
    const uint64_t target = AlignUp(m_Output->size(), alignment);
    // A pointer at 8 with its target at 32 stores 24; null stores 0.
    WriteOffset(location, nonNull ? static_cast<int64_t>(target - location) : 0);
    if (record != nullptr)
    {
        if (nonNull)
            *record = PointerRecord{location, target, m_Output->size()};
        else
            *record = PointerRecord{kNoOffset, kNoOffset, kNoOffset};
    }
    // A narrow pointer advances by 4 only; the next pointer field is aligned to 8 again.
    block.position += GetPointerSize();
}

void BlobWrite::ReduceCopy(const PointerRecord& record, uint64_t alignment)
{
    if (!m_ReduceCopies || record.target == kNoOffset || record.target == 0)
        return;
    const uint8_t* data = m_Output->data();
    // Covers the pointee and everything it appended in turn, up to the output's end.
    const uint64_t length = m_Output->size() - record.target;
    // Stepping by the alignment keeps a shared pointee aligned; the lowest match wins.
    for (uint64_t candidate = 0; candidate < record.target; candidate += alignment)
    {
        if (std::memcmp(data + candidate, data + record.target, length) == 0)
        {
            WriteOffset(record.location, static_cast<int64_t>(candidate) - static_cast<int64_t>(record.location));
            // Drops the duplicate together with the padding before it.
            m_Output->resize(record.lengthBefore);
            return;
        }
    }
}

void BlobWrite::WriteOffset(uint64_t location, int64_t value)
{
    if (m_WidePointers)
    {
        if (m_Swap)
            SwapBytes(&value, sizeof(value));
        WriteBytes(location, &value, sizeof(value));
    }
    else
    {
        int32_t narrow = static_cast<int32_t>(value);
        if (m_Swap)
            SwapBytes(&narrow, sizeof(narrow));
        WriteBytes(location, &narrow, sizeof(narrow));
    }
}

void BlobWrite::AlignPosition(uint64_t alignment)
{
    Block& block = m_Blocks.back();
    // Aligns the place in the output, not the distance into the block: offset 4, position 5 and
    // alignment 8 give 16 - 4 = 12.
    block.position = AlignUp(block.offset + block.position, alignment) - block.offset;
}

void BlobWrite::WriteAtPosition(const void* data, uint64_t size)
{
    Block& block = m_Blocks.back();
    WriteBytes(block.offset + block.position, data, size);
    block.position += size;
}

void BlobWrite::EnsureSize(uint64_t size)
{
    if (m_Output->size() >= size)
        return;
    // Doubling the capacity spares a reallocation on every small write.
    if (m_Output->capacity() < size)
        m_Output->reserve(std::max<uint64_t>(size, 2 * m_Output->capacity()));
    m_Output->resize(size, uint8_t(0));
}

void BlobWrite::WriteBytes(uint64_t offset, const void* data, uint64_t size)
{
    EnsureSize(offset + size);
    std::memcpy(m_Output->data() + offset, data, size);
}

void BlobWrite::SwapBytes(void* data, size_t size)
{
    uint8_t* bytes = static_cast<uint8_t*>(data);
    std::reverse(bytes, bytes + size);
}
