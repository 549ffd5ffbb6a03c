#include "Runtime/Serialization/CacheReaderBase.h"

#include <algorithm>
#include <cstring>

void ReadThroughCacheBlocks(CacheReaderBase& cacher, void* data, uint64_t position, uint64_t size)
{
    if (size == 0)
        return;
    uint8_t* destination = static_cast<uint8_t*>(data);
    // What no block covers stays defined.
    std::memset(destination, 0, size);
    const uint64_t cacheSize = cacher.GetCacheSize();
    const uint64_t end = position + size;
    for (uint64_t block = position / cacheSize; block <= (end - 1) / cacheSize; ++block)
    {
        uint8_t* start = nullptr;
        uint8_t* stop = nullptr;
        cacher.LockCacheBlock(static_cast<int32_t>(block), &start, &stop);
        const uint64_t blockBegin = block * cacheSize;
        const uint64_t blockEnd = blockBegin + static_cast<uint64_t>(stop - start);
        const uint64_t from = std::max(position, blockBegin);
        const uint64_t to = std::min(end, blockEnd);
        if (from < to)
            std::memcpy(destination + (from - position), start + (from - blockBegin), to - from);
        cacher.UnlockCacheBlock(static_cast<int32_t>(block));
    }
}
