/*
 * Serves requests of up to 2048 bytes from one free list per size class and bigger ones from the
 * labelled allocator. A 16-byte header in front of each block holds its class, which Free and
 * Reallocate read back to choose the same route. An empty list is served by carving the current
 * chunk, and a new chunk is taken when the rest is too short. The mutex guards the lists, the
 * carve pointers and the chunk chain; large blocks go round it. Chunks are returned only by the
 * destructor, so no small block may be used after the pool is gone.
 */
#include "Runtime/Text/FontMemoryPool.h"

#include <algorithm>
#include <cstring>

namespace TextRendering
{
// A large block's class; its header opens the labelled allocation.
constexpr size_t kFontPoolLargeClass = 0;

FontMemoryPool::FontMemoryPool(MemLabel label) : m_Label(label) {}

FontMemoryPool::~FontMemoryPool()
{
    // The link lies inside the chunk, so it is read before the chunk is freed. Large blocks are
    // not in this chain: their holder must free them.
    while (m_Chunks != nullptr)
    {
        void* next = *static_cast<void**>(m_Chunks);
        FreeWithLabel(m_Chunks, m_Label);
        m_Chunks = next;
    }
}

void* FontMemoryPool::Allocate(size_t size)
{
    if (size == 0)
        return nullptr;
    if (size <= kLargestSmallBlock)
        return AllocateSmall(ClassOf(size));
    return AllocateLarge(size);
}

void* FontMemoryPool::AllocateLarge(size_t size)
{
    // Without this test the header's 16 bytes could wrap the sum round to a tiny allocation.
    if (size > SIZE_MAX - kAlignment)
        return nullptr;
    auto* base = static_cast<uint8_t*>(AllocateWithLabel(size + kAlignment, kAlignment, m_Label,
                                                         kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    if (base == nullptr)
        return nullptr;
    void* block = base + kAlignment;
    ClassField(block) = kFontPoolLargeClass;
    return block;
}

void* FontMemoryPool::AllocateSmall(size_t sizeClass)
{
    AdaptiveMutex& mutex = m_Mutex;
    mutex.Lock();
    FreeBlock* block = m_Free[sizeClass];
    if (block != nullptr)
    {
        m_Free[sizeClass] = block->next;
        mutex.Unlock();
        return block;
    }
    // Header plus rounded payload: a request of 40 bytes is class 3 and carves 16 + 48 = 64 bytes.
    const size_t bytes = kAlignment + sizeClass * kAlignment;
    // Both pointers start out null, so the first small request finds 0 bytes left and takes a
    // chunk.
    if (size_t(m_CarveEnd - m_Carve) < bytes)
    {
        void* chunk = AllocateWithLabel(kChunkBytes, kAlignment, m_Label, kAllocateOptionReturnNullIfOutOfMemory,
                                        __FILE__, __LINE__);
        if (chunk == nullptr)
        {
            mutex.Unlock();
            return nullptr;
        }
        // What is left of the chunk before stays unused.
        *static_cast<void**>(chunk) = m_Chunks;
        m_Chunks = chunk;
        ++m_ChunkCount;
        // The first 16 bytes hold the chain link; skipping a full alignment unit keeps the blocks
        // aligned.
        m_Carve = static_cast<uint8_t*>(chunk) + kAlignment;
        m_CarveEnd = static_cast<uint8_t*>(chunk) + kChunkBytes;
    }
    void* carved = m_Carve + kAlignment;
    m_Carve += bytes;
    mutex.Unlock();
    // Written outside the lock: the carved range already belongs to this caller alone. A reused
    // block needs no write, as its header is still in place.
    ClassField(carved) = sizeClass;
    return carved;
}

void FontMemoryPool::Free(void* block)
{
    if (block == nullptr)
        return;
    const size_t sizeClass = ClassField(block);
    if (sizeClass == kFontPoolLargeClass)
    {
        FreeWithLabel(static_cast<uint8_t*>(block) - kAlignment, m_Label);
        return;
    }
    // The header stays: the block keeps its class while it waits.
    m_Mutex.Lock();
    static_cast<FreeBlock*>(block)->next = m_Free[sizeClass];
    m_Free[sizeClass] = static_cast<FreeBlock*>(block);
    m_Mutex.Unlock();
}

void* FontMemoryPool::Reallocate(void* block, size_t size)
{
    if (block == nullptr)
        return Allocate(size);
    if (size == 0)
    {
        Free(block);
        return nullptr;
    }
    const size_t sizeClass = ClassField(block);
    if (sizeClass == kFontPoolLargeClass && size > kLargestSmallBlock)
    {
        if (size > SIZE_MAX - kAlignment)
            return nullptr;
        auto* base = static_cast<uint8_t*>(ReallocateWithLabel(static_cast<uint8_t*>(block) - kAlignment,
                                                               size + kAlignment, kAlignment, m_Label,
                                                               kAllocateOptionReturnNullIfOutOfMemory, __FILE__,
                                                               __LINE__));
        return base == nullptr ? nullptr : base + kAlignment;
    }
    // Growing from 33 to 48 bytes stays in class 3, so the block already has the room.
    if (sizeClass != kFontPoolLargeClass && size <= kLargestSmallBlock && ClassOf(size) == sizeClass)
        return block;
    // Between the lists and the labelled allocator, or between two classes.
    void* moved = Allocate(size);
    if (moved == nullptr)
        return nullptr;
    // A large block holds more than any small one, so the old capacity only
    // matters when the old block is small.
    const size_t kept = sizeClass == kFontPoolLargeClass ? size : std::min(size, sizeClass * kAlignment);
    // The size first asked for is not stored, so growth copies the whole old capacity: from class
    // 3 to 100 bytes, 48 bytes are copied.
    std::memcpy(moved, block, kept);
    Free(block);
    return moved;
}

size_t FontMemoryPool::GetChunkCount() const
{
    m_Mutex.Lock();
    const size_t count = m_ChunkCount;
    m_Mutex.Unlock();
    return count;
}
} // namespace TextRendering
