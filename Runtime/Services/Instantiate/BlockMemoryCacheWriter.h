#pragma once

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Serialization/CacheWriterBase.h"

#include <cstdint>

// Keeps written bytes in separately allocated blocks of 256 bytes, so that a
// long write never moves what was written before. Reusable: a later write
// starts again at block 0 over the blocks kept by the last one. The blocks
// are read back through MemoryCacherReadBlocks over GetBlocks().
class BlockMemoryCacheWriter : public CacheWriterBase
{
public:
    static constexpr uint32_t kBlockSize = 256;
    static constexpr size_t kFirstBlockListCapacity = 256;

    explicit BlockMemoryCacheWriter(MemLabel label);
    ~BlockMemoryCacheWriter() override;
    BlockMemoryCacheWriter(const BlockMemoryCacheWriter&) = delete;
    BlockMemoryCacheWriter& operator=(const BlockMemoryCacheWriter&) = delete;

    // Records the size and keeps size / 256 + 1 blocks.
    bool CompleteWriting(uint64_t size) override;
    // Nothing lies on a backing file.
    uint64_t GetFileLength() const override { return 0; }
    // Makes sure blocks 0 to block exist; a block that cannot be allocated
    // is handed out empty, so the writer stops there.
    void LockCacheBlock(int32_t block, uint8_t** start, uint8_t** end) override;
    void UnlockCacheBlock(int32_t block) override;
    uint32_t GetCacheSize() const override { return kBlockSize; }
    core::string GetPathName() const override { return core::string("MemoryStream"); }
    // Not supported: the bytes are not contiguous.
    void* GetAddressOfMemory() override;

    // The size of the last completed write.
    uint64_t GetCompletedSize() const { return m_Size; }
    uint8_t** GetBlocks() const { return m_Blocks; }
    size_t GetBlockCount() const { return m_BlockCount; }
    int32_t GetLockCount() const { return m_LockCount; }

private:
    bool GrowBlockList(size_t needed);

    MemLabel m_Label;
    uint8_t** m_Blocks;
    size_t m_BlockCount;
    size_t m_BlockCapacity;
    uint64_t m_Size;
    int32_t m_LockCount;
};
