#pragma once

#include "Runtime/Animation/Kinova/Allocator.h"

#include <cstddef>
#include <cstdint>

namespace kinova
{
namespace memory
{
// A bump allocator over a chain of heap blocks: allocations come from the
// last block, a request that does not fit chains on a new one (what was left
// of the old one is abandoned), nothing is freed one by one and Reset
// returns every block at once. A clip builds its muscle clip constant in
// one, so that dropping the constant is one reset.
class ChainedAllocator final : public Allocator
{
public:
    ChainedAllocator(size_t blockSize, MemLabel label);
    ~ChainedAllocator();
    ChainedAllocator(const ChainedAllocator&) = delete;
    ChainedAllocator& operator=(const ChainedAllocator&) = delete;

    // Null for a size no block could hold (near the top of the range);
    // otherwise an exhausted heap takes the memory manager's out-of-memory
    // path. A pointer bump while the tail block has room.
    void* Allocate(size_t size, size_t alignment) override
    {
        if (m_Tail != nullptr)
        {
            // Measured against what is left, so that no size can wrap the cursor.
            const uintptr_t end = m_Tail->start + m_Tail->capacity;
            const uintptr_t padding = AlignmentPadding(m_Cursor, alignment);
            if (padding <= end - m_Cursor && size <= end - m_Cursor - padding)
            {
                const uintptr_t result = m_Cursor + padding;
                m_Cursor = result + size;
                return reinterpret_cast<void*>(result);
            }
        }
        return AllocateInNewBlock(size, alignment);
    }
    void Deallocate(void*) override {}

    // One block for a series of allocations whose total is known: exactly
    // the size while the chain is empty, otherwise at least the block size;
    // its usable area starts on a 16-byte boundary. Size 0 does nothing.
    void Reserve(size_t size);
    // Frees every block; the allocator can be used again.
    void Reset();

    // At the start of every block.
    struct BlockHeader
    {
        BlockHeader* next;
        uintptr_t start;
        size_t capacity;
    };

    const BlockHeader* GetHead() const { return m_Head; }
    const BlockHeader* GetTail() const { return m_Tail; }
    uintptr_t GetCursor() const { return m_Cursor; }
    size_t GetBlockSize() const { return m_BlockSize; }
    MemLabel GetLabel() const { return m_Label; }

private:
    void* AllocateInNewBlock(size_t size, size_t alignment);
    // Chains on a block whose usable area of capacity bytes starts at the
    // alignment; null when the total would not fit a size_t.
    BlockHeader* AppendBlock(size_t capacity, size_t alignment);

    BlockHeader* m_Head;
    BlockHeader* m_Tail;
    uintptr_t m_Cursor;
    size_t m_BlockSize;
    MemLabel m_Label;
};
} // namespace memory
} // namespace kinova
