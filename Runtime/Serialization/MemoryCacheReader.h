/*
 * Provides two in-memory sources for cached reading, one over a single byte array and one over
 * separate blocks. Neither copies or frees the memory it is given, so the caller has to keep it
 * alive, and must not resize the array while a block is locked, since the locked pointers lead
 * straight into it.
 */
#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Serialization/CacheReaderBase.h"

// Reads a byte array in blocks of 256 bytes.
class MemoryCacheReader : public CacheReaderBase
{
public:
    static constexpr uint32_t kCacheSize = 256;

    explicit MemoryCacheReader(dynamic_array<uint8_t>& data) : m_Data(&data), m_LockCount(0) {}

    void Read(void* data, uint64_t position, uint64_t size) override;
    void LockCacheBlock(int32_t block, uint8_t** start, uint8_t** end) override;
    void UnlockCacheBlock(int32_t block) override;
    uint32_t GetCacheSize() const override { return kCacheSize; }
    core::string GetPathName() const override { return core::string("MemoryStream"); }
    uint64_t GetFileLength() const override { return m_Data->size(); }
    void* GetAddressOfMemory() override { return m_Data->data(); }

    int32_t GetLockCount() const { return m_LockCount; }

private:
    dynamic_array<uint8_t>* m_Data;
    int32_t m_LockCount;
};

// Reads a list of separately allocated blocks of one size; the blocks belong
// to the creator.
class MemoryCacherReadBlocks : public CacheReaderBase
{
public:
    // The length counts data bytes, not blocks: 600 bytes in blocks of 256 need three pointers,
    // and only 88 bytes of the last block are used.
    MemoryCacherReadBlocks(uint8_t** blocks, int32_t length, uint32_t blockSize)
        : m_Blocks(blocks), m_Length(length), m_BlockSize(blockSize)
    {
    }

    void Read(void* data, uint64_t position, uint64_t size) override;
    void LockCacheBlock(int32_t block, uint8_t** start, uint8_t** end) override;
    void UnlockCacheBlock(int32_t) override {}
    uint32_t GetCacheSize() const override { return m_BlockSize; }
    core::string GetPathName() const override { return core::string("none"); }
    uint64_t GetFileLength() const override { return m_Length < 0 ? 0 : static_cast<uint64_t>(m_Length); }
    // This is the address of the first block only; the others are separate allocations and cannot
    // be reached from it.
    void* GetAddressOfMemory() override { return m_Blocks[0]; }

private:
    uint8_t** m_Blocks;
    int32_t m_Length;
    uint32_t m_BlockSize;
};
