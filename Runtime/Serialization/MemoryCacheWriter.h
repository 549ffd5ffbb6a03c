/*
 * Hands out 256-byte blocks of a growing array for the serializer to fill; CompleteWriting comes
 * last and sets the array to the final size, since the last block is seldom full.
 */
#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Serialization/CacheWriterBase.h"

// Writes into a byte array owned by the caller, in blocks of 256 bytes.
class MemoryCacheWriter : public CacheWriterBase
{
public:
    static constexpr uint32_t kCacheSize = 256;

    explicit MemoryCacheWriter(dynamic_array<uint8_t>& data) : m_Data(&data), m_LockCount(0) {}

    bool CompleteWriting(uint64_t size) override;
    // The length written so far is not tracked here; the final size arrives through
    // CompleteWriting.
    uint64_t GetFileLength() const override { return 0; }
    void LockCacheBlock(int32_t block, uint8_t** start, uint8_t** end) override;
    void UnlockCacheBlock(int32_t block) override;
    uint32_t GetCacheSize() const override { return kCacheSize; }
    core::string GetPathName() const override { return core::string("MemoryStream"); }
    void* GetAddressOfMemory() override;

    int32_t GetLockCount() const { return m_LockCount; }

private:
    dynamic_array<uint8_t>* m_Data;
    int32_t m_LockCount;
};
