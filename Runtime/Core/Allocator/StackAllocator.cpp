/*
 * Serves temporary blocks by moving a top pointer through one malloc'd block, and passes on what
 * does not fit to the allocator behind the overflow label. Each stack block has a header linking
 * to the block below it, so frees may come in any order: a block freed under the top is only
 * marked, and its space returns once those above it are gone. Whether a pointer belongs to the
 * stack is decided by its address.
 */
#include "Runtime/Core/Allocator/StackAllocator.h"

#include <cstdlib>
#include <cstring>

namespace
{
uintptr_t AlignUp(uintptr_t value, size_t alignment)
{
    return (value + alignment - 1) & ~(uintptr_t(alignment) - 1);
}

size_t OverflowAlignment(size_t alignment)
{
    // At least 16, larger powers of two unchanged: 8 gives (7 | 15) + 1 = 16, and 32 gives (31 |
    // 15) + 1 = 32.
    return ((alignment - 1) | 15) + 1;
}
} // namespace

// When malloc fails the block size is 0, no request fits, and everything goes to the overflow
// allocator.
StackAllocator::StackAllocator(size_t blockSize, MemLabel overflowLabel, const char* name)
    : BaseAllocator(name), m_Block(static_cast<char*>(malloc(blockSize))), m_BlockSize(m_Block ? blockSize : 0),
      m_DefaultBlockSize(blockSize), m_OverflowLabel(overflowLabel), m_Top(nullptr)
{
    m_ReservedBytes = m_BlockSize;
}

StackAllocator::~StackAllocator()
{
    free(m_Block);
}

void* StackAllocator::Allocate(size_t size, size_t alignment)
{
    // The header cannot hold such a size: the overflow allocator takes it.
    if (size < kMaxStackBlockSize)
    {
        const uintptr_t aligned = AlignUp(reinterpret_cast<uintptr_t>(FreePosition()), alignment);
        // The header space is rounded up to the alignment so that the user pointer stays aligned.
        // With alignment 64 it takes 64 bytes, and the header fills the last 16 of them.
        const size_t headerSize = AlignUp(sizeof(Header), alignment);
        const uintptr_t blockEnd = reinterpret_cast<uintptr_t>(m_Block) + m_BlockSize;
        if (aligned < blockEnd && blockEnd - aligned >= AlignUp(size + headerSize, alignment))
        {
            char* user = reinterpret_cast<char*>(aligned + headerSize);
            Header* header = HeaderOf(user);
            header->previous = m_Top;
            header->sizeAndFreed = static_cast<uint32_t>(size << 1);
            m_Top = user;
            m_UsedBytes += size;
            m_BookkeepingBytes += sizeof(Header);
            m_NumAllocations++;
            UpdatePeak();
            return user;
        }
    }
    BaseAllocator* overflow = OverflowAllocator();
    return overflow != nullptr ? overflow->Allocate(size, OverflowAlignment(alignment)) : nullptr;
}

void StackAllocator::FreeOnStack(void* p)
{
    const size_t size = SizeOf(p);
    m_UsedBytes -= size;
    m_BookkeepingBytes -= sizeof(Header);
    m_NumAllocations--;
    // The mark lets a later free of the top skip this block. With A, B and C stacked, freeing B
    // only marks it; freeing C then pops both, and A is the top.
    HeaderOf(p)->sizeAndFreed |= 1;
    if (p == m_Top)
    {
        do
        {
            m_Top = HeaderOf(m_Top)->previous;
        } while (m_Top != nullptr && IsFreed(m_Top));
    }
}

bool StackAllocator::TryDeallocate(void* p)
{
    if (p == nullptr)
        return true;
    // A zero-size block can start exactly at the block's end, which InBlock excludes; nothing fits
    // after it, so it is still the top.
    if (p == m_Top || InBlock(p))
    {
        FreeOnStack(p);
        return true;
    }
    if (BaseAllocator* overflow = OverflowAllocator())
        overflow->Deallocate(p);
    return true;
}

void StackAllocator::Deallocate(void* p)
{
    TryDeallocate(p);
}

void* StackAllocator::Reallocate(void* p, size_t size, size_t alignment)
{
    if (p == nullptr)
        return Allocate(size, alignment);
    if (!InBlock(p))
    {
        BaseAllocator* overflow = OverflowAllocator();
        return overflow != nullptr ? overflow->Reallocate(p, size, OverflowAlignment(alignment)) : nullptr;
    }
    const size_t oldSize = SizeOf(p);
    const uintptr_t blockEnd = reinterpret_cast<uintptr_t>(m_Block) + m_BlockSize;
    const uintptr_t freeAligned = AlignUp(reinterpret_cast<uintptr_t>(FreePosition()), alignment);
    const size_t room = oldSize + (freeAligned < blockEnd ? blockEnd - freeAligned : 0);
    const bool aligned = (reinterpret_cast<uintptr_t>(p) & (alignment - 1)) == 0;
    // Resizes in place when shrinking, or when growing the top block into the free space after it.
    // A shrunk block below the top gives no space back yet, since the free position depends on the
    // top alone.
    if ((oldSize >= size || p == m_Top) && aligned && room > size && size < kMaxStackBlockSize)
    {
        Header* header = HeaderOf(p);
        header->sizeAndFreed = static_cast<uint32_t>(size << 1) | (header->sizeAndFreed & 1);
        m_UsedBytes += size;
        m_UsedBytes -= oldSize;
        UpdatePeak();
        return p;
    }
    void* moved = Allocate(size, alignment);
    if (moved == nullptr)
        return nullptr;
    // The move may land on the stack or in the overflow allocator. If it lands on the stack, the
    // old block is now below the top and is only marked as freed.
    memcpy(moved, p, oldSize < size ? oldSize : size);
    FreeOnStack(p);
    return moved;
}

bool StackAllocator::Contains(const void* p) const
{
    if (p != nullptr && (p == m_Top || (m_Top != nullptr && InBlock(p))))
        return true;
    BaseAllocator* overflow = OverflowAllocator();
    return overflow != nullptr && overflow->Contains(p);
}

size_t StackAllocator::GetBlockSize(const void* p) const
{
    if (InBlock(p))
        return SizeOf(p);
    // Only blocks on the stack carry this allocator's header.
    BaseAllocator* overflow = OverflowAllocator();
    return overflow != nullptr ? overflow->GetBlockSize(p) : 0;
}

void StackAllocator::FrameMaintenance(bool)
{
    // The sizes differ only after a failed malloc, which left m_BlockSize at 0; the allocation is
    // then tried again while no block is on the stack.
    if (m_Top == nullptr && m_BlockSize != m_DefaultBlockSize)
    {
        free(m_Block);
        m_Block = static_cast<char*>(malloc(m_DefaultBlockSize));
        m_BlockSize = m_Block ? m_DefaultBlockSize : 0;
        m_ReservedBytes = m_BlockSize;
    }
}
