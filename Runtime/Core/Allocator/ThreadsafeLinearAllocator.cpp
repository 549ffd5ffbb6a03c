#include "Runtime/Core/Allocator/ThreadsafeLinearAllocator.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace
{
constexpr uint64_t kOverflowBit = uint64_t(1) << 8;
constexpr int kDistanceShift = 9;
constexpr uint64_t kDistanceMask = (uint64_t(1) << 23) - 1;
constexpr int kTagShift = 32;
constexpr uint64_t kTagMask = (uint64_t(1) << 28) - 1;
constexpr int kFrameShift = 60;
} // namespace

ThreadsafeLinearAllocator::ThreadsafeLinearAllocator(int32_t blockSize, int32_t maxBlocks, const char* name)
    : BaseAllocator(name), m_Blocks(static_cast<Block*>(calloc(static_cast<size_t>(maxBlocks), sizeof(Block)))),
      m_CurrentBlock(-1), m_NumBlocks(0), m_OverflowCount(0), m_BlockSize(blockSize),
      m_MaxBlocks(m_Blocks ? maxBlocks : 0), m_FrameIndex(0)
{
    for (std::atomic<int32_t>& count : m_FrameAllocationCounts)
        count = 0;
    ScopedLock lock(m_Mutex);
    AcquireBlock();
}

ThreadsafeLinearAllocator::~ThreadsafeLinearAllocator()
{
    for (int32_t i = 0; i < m_NumBlocks; ++i)
    {
        free(m_Blocks[i].memory);
        m_Blocks[i].~Block();
    }
    free(m_Blocks);
}

uint64_t ThreadsafeLinearAllocator::GetTagWord(const void* p)
{
    return HeaderOf(p)->tag;
}

// Under the mutex.
bool ThreadsafeLinearAllocator::AcquireBlock()
{
    const int32_t current = m_CurrentBlock.load();
    const int32_t count = m_NumBlocks.load();
    for (int32_t i = 0; i < count; ++i)
    {
        if (i != current && m_Blocks[i].liveCount.load() == 0)
        {
            m_Blocks[i].usedOffset.store(0);
            m_CurrentBlock.store(i);
            return true;
        }
    }
    if (count >= m_MaxBlocks)
        return false;
    char* memory = static_cast<char*>(malloc(static_cast<size_t>(m_BlockSize)));
    if (memory == nullptr)
        return false;
    Block* block = new (&m_Blocks[count]) Block();
    block->memory = memory;
    block->usedOffset.store(0);
    block->liveCount.store(0);
    m_NumBlocks.fetch_add(1);
    m_CurrentBlock.store(count);
    return true;
}

void* ThreadsafeLinearAllocator::Finish(char* region, size_t size, size_t alignment, uint64_t blockBits)
{
    const uintptr_t start = reinterpret_cast<uintptr_t>(region);
    const uintptr_t user = (start + sizeof(Header) + alignment - 1) & ~(uintptr_t(alignment) - 1);
    const int32_t frame = m_FrameIndex.load(std::memory_order_relaxed);
    Header* header = HeaderOf(reinterpret_cast<void*>(user));
    header->size = size;
    header->tag = blockBits | ((uint64_t(user - start) & kDistanceMask) << kDistanceShift) | (kLiveTag << kTagShift) |
                  (uint64_t(frame) << kFrameShift);
    m_FrameAllocationCounts[frame].fetch_add(1);
    return reinterpret_cast<void*>(user);
}

void* ThreadsafeLinearAllocator::AllocateOverflow(size_t need, size_t alignment)
{
    m_OverflowCount.fetch_add(1);
    char* region = static_cast<char*>(AllocateWithLabel(need, 16, kMemTempOverflow, 0, "", 0));
    if (region == nullptr)
    {
        m_OverflowCount.fetch_sub(1);
        return nullptr;
    }
    void* p = Finish(region, need - alignment - 15, alignment, kOverflowBit);
    if (!m_OverflowBlocks.Insert(p, 1))
    {
        FreeWithLabel(region, kMemTempOverflow);
        m_OverflowCount.fetch_sub(1);
        m_FrameAllocationCounts[GetTagWord(p) >> kFrameShift].fetch_sub(1);
        return nullptr;
    }
    return p;
}

void* ThreadsafeLinearAllocator::Allocate(size_t size, size_t alignment)
{
    const size_t need = size + alignment + 15;
    if (need >= static_cast<size_t>(m_BlockSize))
        return AllocateOverflow(need, alignment);
    int32_t index = m_CurrentBlock.load();
    const int32_t needed = static_cast<int32_t>(need);
    while (index != -1)
    {
        Block& block = m_Blocks[index];
        block.liveCount.fetch_add(1);
        const int32_t used = block.usedOffset.fetch_add(needed) + needed;
        if (used <= m_BlockSize)
            return Finish(block.memory + used - needed, size, alignment, static_cast<uint64_t>(index));

        // Full: replace it, or give up on blocks when none can be had.
        block.liveCount.fetch_sub(1);
        m_Mutex.Lock();
        if (m_CurrentBlock.load() == index && !AcquireBlock())
        {
            int32_t expected = index;
            if (m_CurrentBlock.compare_exchange_strong(expected, -1))
            {
                m_Mutex.Unlock();
                break;
            }
        }
        m_Mutex.Unlock();
        index = m_CurrentBlock.load();
    }
    return AllocateOverflow(need, alignment);
}

void ThreadsafeLinearAllocator::Deallocate(void* p)
{
    Header* header = HeaderOf(p);
    const uint64_t tag = header->tag;
    if (((tag >> kTagShift) & kTagMask) != kLiveTag)
    {
        LogReport(0x1, "Invalid memory pointer was detected in ThreadsafeLinearAllocator::Deallocate!");
        return;
    }
    header->tag = (tag & ~(kTagMask << kTagShift)) | (kFreedTag << kTagShift);
    m_FrameAllocationCounts[tag >> kFrameShift].fetch_sub(1);

    if (tag & kOverflowBit)
    {
        const size_t distance = (tag >> kDistanceShift) & kDistanceMask;
        m_OverflowBlocks.Remove(p);
        FreeWithLabel(static_cast<char*>(p) - distance, kMemTempOverflow);
        m_OverflowCount.fetch_sub(1);
        return;
    }
    const int32_t index = static_cast<int32_t>(tag & 0xFF);
    if (m_Blocks[index].liveCount.fetch_sub(1) == 1 && m_CurrentBlock.load() == -1)
    {
        // No block is current: this emptied one becomes current again.
        ScopedLock lock(m_Mutex);
        if (m_CurrentBlock.load() == -1)
        {
            m_Blocks[index].usedOffset.store(0);
            m_CurrentBlock.store(index);
        }
    }
}

bool ThreadsafeLinearAllocator::TryDeallocate(void* p)
{
    Deallocate(p);
    return true;
}

void* ThreadsafeLinearAllocator::Reallocate(void* p, size_t size, size_t alignment)
{
    if (p == nullptr)
        return Allocate(size, alignment);
    const size_t oldSize = HeaderOf(p)->size;
    if (oldSize >= size && (reinterpret_cast<uintptr_t>(p) & (alignment - 1)) == 0)
        return p;
    void* moved = Allocate(size, alignment);
    if (moved == nullptr)
        return nullptr;
    memcpy(moved, p, oldSize < size ? oldSize : size);
    Deallocate(p);
    return moved;
}

bool ThreadsafeLinearAllocator::Contains(const void* p) const
{
    const char* c = static_cast<const char*>(p);
    const int32_t count = m_NumBlocks.load();
    for (int32_t i = 0; i < count; ++i)
    {
        if (c >= m_Blocks[i].memory && c < m_Blocks[i].memory + m_BlockSize)
            return true;
    }
    // The label-3 allocator would be asked about the region start, which it
    // knows; the user pointer inside is recorded here.
    return m_OverflowCount.load() > 0 && m_OverflowBlocks.Contains(p);
}

size_t ThreadsafeLinearAllocator::GetBlockSize(const void* p) const
{
    return HeaderOf(p)->size;
}

size_t ThreadsafeLinearAllocator::GetUsedBytes() const
{
    size_t used = 0;
    const int32_t count = m_NumBlocks.load();
    for (int32_t i = 0; i < count; ++i)
    {
        if (m_Blocks[i].liveCount.load() > 0)
            used += static_cast<size_t>(m_Blocks[i].usedOffset.load());
    }
    return used;
}

size_t ThreadsafeLinearAllocator::GetReservedBytes() const
{
    return static_cast<size_t>(m_NumBlocks.load()) * static_cast<size_t>(m_BlockSize);
}

void ThreadsafeLinearAllocator::FrameMaintenance(bool cleanup)
{
    const int32_t frame = (m_FrameIndex.load(std::memory_order_relaxed) + 1) % 4;
    m_FrameIndex.store(frame, std::memory_order_relaxed);
    if (m_FrameAllocationCounts[frame].exchange(0) > 0)
        LogReport(0x200, "Internal: JobTempAlloc has allocations that are more than 4 frames old - this is not allowed "
                         "and likely a leak");
    if (cleanup)
    {
        const int32_t count = m_NumBlocks.load();
        for (int32_t i = 0; i < count; ++i)
        {
            if (m_Blocks[i].liveCount.load() > 0)
            {
                LogReport(0x200, "Internal: There are remaining Allocations on the JobTempAlloc. This is a leak, and "
                                 "will impact performance");
                break;
            }
        }
    }
}
