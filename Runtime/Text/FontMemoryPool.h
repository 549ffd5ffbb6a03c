#pragma once

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Services/Threads/AdaptiveMutex.h"

#include <cstddef>
#include <cstdint>

namespace TextRendering
{
// The font library's memory. FreeType takes and gives back hundreds of small
// blocks for each glyph it renders; those come from free lists over chunks
// taken under the pool's label, bigger blocks from the labelled allocator.
// Each block carries a header naming its size class, so a free needs no size.
// Freed small blocks are kept for reuse until the pool goes; the chunks stay
// counted under the label meanwhile.
class FontMemoryPool
{
public:
    static constexpr size_t kAlignment = 16;
    // The largest request served from the free lists.
    static constexpr size_t kLargestSmallBlock = 2048;

    explicit FontMemoryPool(MemLabel label);
    ~FontMemoryPool();
    FontMemoryPool(const FontMemoryPool&) = delete;
    FontMemoryPool& operator=(const FontMemoryPool&) = delete;

    // Null when the memory cannot be had, or for a size of 0.
    void* Allocate(size_t size);
    // Null frees nothing.
    void Free(void* block);
    // Null when the memory cannot be had; the old block is then untouched.
    // A size of 0 frees the block.
    void* Reallocate(void* block, size_t size);

    // Chunks taken from the label so far.
    size_t GetChunkCount() const;

private:
    static constexpr size_t kClassCount = kLargestSmallBlock / kAlignment + 1;
    static constexpr size_t kChunkBytes = 64 * 1024;

    struct FreeBlock
    {
        FreeBlock* next;
    };

    static size_t ClassOf(size_t size) { return (size + kAlignment - 1) / kAlignment; }
    static size_t& ClassField(void* block) { return *(static_cast<size_t*>(block) - 2); }
    void* AllocateSmall(size_t sizeClass);
    void* AllocateLarge(size_t size);

    MemLabel m_Label;
    mutable AdaptiveMutex m_Mutex;
    FreeBlock* m_Free[kClassCount] = {};
    // The chunks, each linked through its first bytes.
    void* m_Chunks = nullptr;
    uint8_t* m_Carve = nullptr;
    uint8_t* m_CarveEnd = nullptr;
    size_t m_ChunkCount = 0;
};
} // namespace TextRendering
