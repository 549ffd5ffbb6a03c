#pragma once

#include "Runtime/Core/Containers/String.h"

#include <cstdint>

// A sink that hands out fixed-size blocks to fill: block i covers the bytes
// [i × cache size, (i + 1) × cache size).
class CacheWriterBase
{
public:
    virtual ~CacheWriterBase() {}

    // Ends the write at the final size.
    virtual bool CompleteWriting(uint64_t size) = 0;
    // Bytes already on a backing file; writers that keep the data in memory answer 0.
    virtual uint64_t GetFileLength() const = 0;
    virtual void LockCacheBlock(int32_t block, uint8_t** start, uint8_t** end) = 0;
    virtual void UnlockCacheBlock(int32_t block) = 0;
    virtual uint32_t GetCacheSize() const = 0;
    virtual core::string GetPathName() const = 0;
    virtual void* GetAddressOfMemory() = 0;
};
