#pragma once

#include <cstdint>

constexpr int32_t s2_chunkSize = 16 * 1024;
constexpr int32_t s2_maxBlockSize = 640;
constexpr int32_t s2_blockSizes = 14;
constexpr int32_t s2_chunkArrayIncrement = 128;

struct s2Block;
struct s2Chunk;

// Small objects (shapes, fixtures, bodies, contacts, joints, proxies) from
// fixed size classes carved out of 16 KiB chunks. Requests above 640 bytes go
// to s2Alloc. Chunks are kept until the allocator is destroyed.
class s2BlockAllocator
{
public:
    s2BlockAllocator();
    ~s2BlockAllocator();
    s2BlockAllocator(const s2BlockAllocator&) = delete;
    s2BlockAllocator& operator=(const s2BlockAllocator&) = delete;

    // Null for size 0.
    void* Allocate(int32_t size);
    // The size must be the one the block was allocated with.
    void Free(void* p, int32_t size);

    int32_t GetChunkCount() const { return m_chunkCount; }
    int32_t GetChunkSpace() const { return m_chunkSpace; }

private:
    s2Chunk* m_chunks;
    int32_t m_chunkCount;
    int32_t m_chunkSpace;
    s2Block* m_freeLists[s2_blockSizes];
};
