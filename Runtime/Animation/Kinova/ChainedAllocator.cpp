/*
 * Serves allocations by moving a cursor through the last of a chain of heap blocks. Each block
 * carries its own header, so the chain needs no storage besides the blocks. AppendBlock links a
 * new block and puts the cursor at its start; Reserve and AllocateInNewBlock both go through it,
 * and Reset walks the same links to free the chain.
 */
#include "Runtime/Animation/Kinova/ChainedAllocator.h"

#include <limits>

namespace kinova
{
namespace memory
{
namespace
{
constexpr size_t kBlockAlignment = 16;
} // namespace

ChainedAllocator::ChainedAllocator(size_t blockSize, MemLabel label)
    : m_Head(nullptr), m_Tail(nullptr), m_Cursor(0), m_BlockSize(blockSize), m_Label(label)
{
}

ChainedAllocator::~ChainedAllocator()
{
    Reset();
}

ChainedAllocator::BlockHeader* ChainedAllocator::AppendBlock(size_t capacity, size_t alignment)
{
    // The slack covers the padding from the header's end to the start,
    // whatever the (power of two) alignment.
    const size_t slack = (alignment > kBlockAlignment ? alignment : kBlockAlignment) - 1;
    // Compared by subtraction, because the sum could wrap and yield a block far too small. Both
    // failure exits leave the chain untouched, so the old tail can still serve smaller requests.
    if (capacity > std::numeric_limits<size_t>::max() - sizeof(BlockHeader) - slack)
        return nullptr;
    void* memory =
        AllocateWithLabel(sizeof(BlockHeader) + slack + capacity, kBlockAlignment, m_Label, kAllocateOptionNone, "", 0);
    if (memory == nullptr)
        return nullptr;
    BlockHeader* block = static_cast<BlockHeader*>(memory);
    const uintptr_t afterHeader = reinterpret_cast<uintptr_t>(block + 1);
    block->next = nullptr;
    block->start = afterHeader + AlignmentPadding(afterHeader, alignment);
    block->capacity = capacity;
    if (m_Tail != nullptr)
        m_Tail->next = block;
    else
        m_Head = block;
    m_Tail = block;
    m_Cursor = block->start;
    return block;
}

// With a block size of 4096, a request of 5000 bytes gets a block of exactly 5000 and fills it.
void* ChainedAllocator::AllocateInNewBlock(size_t size, size_t alignment)
{
    // What is left of the tail is abandoned.
    if (AppendBlock(size > m_BlockSize ? size : m_BlockSize, alignment) == nullptr)
        return nullptr;
    // The new block's start is aligned for this request.
    const uintptr_t result = m_Cursor;
    m_Cursor = result + size;
    return reinterpret_cast<void*>(result);
}

void ChainedAllocator::Reserve(size_t size)
{
    if (size == 0)
        return;
    const size_t capacity = m_Head == nullptr || size > m_BlockSize ? size : m_BlockSize;
    AppendBlock(capacity, kBlockAlignment);
}

void ChainedAllocator::Reset()
{
    for (BlockHeader* block = m_Head; block != nullptr;)
    {
        // The link lives inside the block being freed, so it is read first.
        BlockHeader* next = block->next;
        FreeWithLabel(block, m_Label);
        block = next;
    }
    m_Head = nullptr;
    m_Tail = nullptr;
    m_Cursor = 0;
}
} // namespace memory
} // namespace kinova
