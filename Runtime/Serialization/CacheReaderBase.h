#pragma once

#include "Runtime/Core/Containers/String.h"

#include <cstdint>

// A source of data handed out in fixed-size blocks: block i covers the bytes
// [i × cache size, (i + 1) × cache size), the last block may be shorter.
class CacheReaderBase
{
public:
    virtual ~CacheReaderBase() {}

    // Direct read of a byte range, bypassing the blocks.
    virtual void Read(void* data, uint64_t position, uint64_t size) = 0;
    virtual void LockCacheBlock(int32_t block, uint8_t** start, uint8_t** end) = 0;
    virtual void UnlockCacheBlock(int32_t block) = 0;
    virtual uint32_t GetCacheSize() const = 0;
    virtual core::string GetPathName() const = 0;
    virtual uint64_t GetFileLength() const = 0;
    // The whole data at one address, where the source has it; null otherwise.
    virtual void* GetAddressOfMemory() = 0;
};

// Reads any byte range through the cacher's blocks. Bytes that no block
// covers (past the end of the data) are zeroed.
void ReadThroughCacheBlocks(CacheReaderBase& cacher, void* data, uint64_t position, uint64_t size);
