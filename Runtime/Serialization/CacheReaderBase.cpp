/*
 * Copies a byte range by locking each block it touches in turn, taking the overlap, and unlocking
 * the block before the next one is locked.
 */
#include "Runtime/Serialization/CacheReaderBase.h"

#include <algorithm>
#include <cstring>

void ReadThroughCacheBlocks(CacheReaderBase& cacher, void* data, uint64_t position, uint64_t size)
{
    // For position 0 and size 0, end - 1 below would wrap.
    if (size == 0)
        return;
    uint8_t* destination = static_cast<uint8_t*>(data);
    const uint64_t cacheSize = cacher.GetCacheSize();
    const uint64_t end = position + size;
    for (uint64_t block = position / cacheSize; block <= (end - 1) / cacheSize; ++block)
    {
        uint8_t* start = nullptr;
        uint8_t* stop = nullptr;
        cacher.LockCacheBlock(static_cast<int32_t>(block), &start, &stop);
        const uint64_t blockBegin = block * cacheSize;
        const uint64_t from = std::max(position, blockBegin);
        const uint64_t to = std::min(end, blockBegin + cacheSize);
        // The clamp keeps a short block from giving a count below zero. With 256-byte blocks,
        // position 200 and size 100 copy 56 bytes, then 44.
        const uint64_t covered = std::clamp(blockBegin + static_cast<uint64_t>(stop - start), from, to);
        if (from < covered)
            std::memcpy(destination + (from - position), start + (from - blockBegin), covered - from);
        // What the block does not cover stays defined.
        if (covered < to)
            std::memset(destination + (covered - position), 0, to - covered);
        cacher.UnlockCacheBlock(static_cast<int32_t>(block));
    }
}
