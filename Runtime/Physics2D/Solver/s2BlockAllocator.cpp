/*
 * Serves small allocations from one free list per block size, each chained through the unused
 * blocks themselves. Allocate pops the head of the list for the rounded-up size and, when that
 * list is empty, cuts a new chunk into blocks of that size. Free pushes a block back on the list
 * picked by the caller's size, since no block records its own.
 */
#include "Runtime/Physics2D/Solver/s2BlockAllocator.h"

#include "Runtime/Physics2D/Solver/s2Common.h"

#include <array>
#include <cstring>

struct s2Chunk
{
    int32_t blockSize;
    s2Block* blocks;
};

// A free block's first word links it to the next free block.
struct s2Block
{
    s2Block* next;
};

namespace
{
// Must ascend and end with s2_maxBlockSize: the map builder only moves forward through it and
// stops at the first size that fits, so 17 lands on index 1, the 32-byte blocks.
constexpr int32_t kBlockSizes[s2_blockSizes] = {
    16, 32, 64, 96, 128, 160, 192, 224, 256, 320, 384, 448, 512, 640,
};

// The size class of every request from 1 to 640 bytes. Built at compile time,
// so no allocator has to fill it and nothing races on it.
constexpr std::array<uint8_t, s2_maxBlockSize + 1> kSizeMap = []
{
    std::array<uint8_t, s2_maxBlockSize + 1> map{};
    int32_t j = 0;
    for (int32_t size = 1; size <= s2_maxBlockSize; ++size)
    {
        while (kBlockSizes[j] < size)
            ++j;
        map[size] = static_cast<uint8_t>(j);
    }
    return map;
}();

static_assert(kSizeMap[1] == 0 && kSizeMap[16] == 0 && kSizeMap[17] == 1 && kSizeMap[640] == s2_blockSizes - 1);
} // namespace

s2BlockAllocator::s2BlockAllocator()
{
    m_chunkSpace = s2_chunkArrayIncrement;
    m_chunkCount = 0;
    m_chunks = static_cast<s2Chunk*>(s2Alloc(m_chunkSpace * static_cast<int32_t>(sizeof(s2Chunk))));
    std::memset(m_chunks, 0, m_chunkSpace * sizeof(s2Chunk));
    std::memset(m_freeLists, 0, sizeof(m_freeLists));
}

s2BlockAllocator::~s2BlockAllocator()
{
    // Blocks still handed out go with their chunk, and no destructors run for what is in them.
    for (int32_t i = 0; i < m_chunkCount; ++i)
        s2Free(m_chunks[i].blocks);
    s2Free(m_chunks);
}

void* s2BlockAllocator::Allocate(int32_t size)
{
    if (size <= 0)
        return nullptr;
    if (size > s2_maxBlockSize)
        return s2Alloc(size);

    const int32_t index = kSizeMap[size];
    if (s2Block* block = m_freeLists[index])
    {
        m_freeLists[index] = block->next;
        return block;
    }

    if (m_chunkCount == m_chunkSpace)
    {
        s2Chunk* oldChunks = m_chunks;
        m_chunkSpace += s2_chunkArrayIncrement;
        m_chunks = static_cast<s2Chunk*>(s2Alloc(m_chunkSpace * static_cast<int32_t>(sizeof(s2Chunk))));
        // Only the chunk records move; the blocks stay put, so pointers already handed out remain
        // valid.
        std::memcpy(m_chunks, oldChunks, m_chunkCount * sizeof(s2Chunk));
        std::memset(m_chunks + m_chunkCount, 0, s2_chunkArrayIncrement * sizeof(s2Chunk));
        s2Free(oldChunks);
    }

    s2Chunk* chunk = m_chunks + m_chunkCount;
    chunk->blocks = static_cast<s2Block*>(s2Alloc(s2_chunkSize));
    chunk->blockSize = kBlockSizes[index];
    // Rounds down: 96-byte blocks give 16384 / 96 = 170, and the last 64 bytes stay unused.
    const int32_t blockCount = s2_chunkSize / chunk->blockSize;
    char* base = reinterpret_cast<char*>(chunk->blocks);
    for (int32_t i = 0; i < blockCount - 1; ++i)
    {
        s2Block* block = reinterpret_cast<s2Block*>(base + chunk->blockSize * i);
        block->next = reinterpret_cast<s2Block*>(base + chunk->blockSize * (i + 1));
    }
    reinterpret_cast<s2Block*>(base + chunk->blockSize * (blockCount - 1))->next = nullptr;

    // The list was empty, so overwriting it loses nothing; the first block goes to the caller.
    m_freeLists[index] = chunk->blocks->next;
    ++m_chunkCount;
    return chunk->blocks;
}

void s2BlockAllocator::Free(void* p, int32_t size)
{
    if (p == nullptr || size <= 0)
        return;
    if (size > s2_maxBlockSize)
    {
        s2Free(p);
        return;
    }
    // The link overwrites the start of the old object, so its destructor must have run already.
    s2Block* block = static_cast<s2Block*>(p);
    block->next = m_freeLists[kSizeMap[size]];
    m_freeLists[kSizeMap[size]] = block;
}
