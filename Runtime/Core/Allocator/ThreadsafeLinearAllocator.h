#pragma once

#include "Runtime/Core/Allocator/BaseAllocator.h"
#include "Runtime/Core/Allocator/PointerTable.h"
#include "Runtime/Services/Threads/Mutex.h"

#include <atomic>

// Job-temporary memory: bump allocation from shared blocks, lock-free in the
// common case; a block is reused once all its allocations are back. Memory
// must come back within four frames.
class ThreadsafeLinearAllocator : public BaseAllocator
{
public:
    static constexpr uint64_t kLiveTag = 0xD06F00D;
    static constexpr uint64_t kFreedTag = 0xDCDCDCD;

    ThreadsafeLinearAllocator(int32_t blockSize, int32_t maxBlocks, const char* name);
    ~ThreadsafeLinearAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* p, size_t size, size_t alignment) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetBlockSize(const void* p) const override;
    size_t GetUsedBytes() const override;
    size_t GetReservedBytes() const override;
    void FrameMaintenance(bool cleanup) override;

    int32_t GetBlockCount() const { return m_NumBlocks.load(); }
    int32_t GetOverflowCount() const { return m_OverflowCount.load(); }
    // The tag word of a live or freed block: block index in bits 0-7,
    // overflow bit 8, distance from the region start in bits 9-31, the live
    // or freed tag in bits 32-59, the frame index in bits 60-63.
    static uint64_t GetTagWord(const void* p);

private:
    struct Block
    {
        char* memory;
        std::atomic<int32_t> usedOffset;
        std::atomic<int32_t> liveCount;
    };
    struct Header
    {
        uint64_t size;
        uint64_t tag;
    };

    static Header* HeaderOf(const void* p)
    {
        return reinterpret_cast<Header*>(const_cast<char*>(static_cast<const char*>(p)) - sizeof(Header));
    }
    bool AcquireBlock();
    void* AllocateOverflow(size_t need, size_t alignment);
    void* Finish(char* region, size_t size, size_t alignment, uint64_t blockBits);

    Block* m_Blocks;
    std::atomic<int32_t> m_CurrentBlock;
    std::atomic<int32_t> m_NumBlocks;
    std::atomic<int32_t> m_OverflowCount;
    int32_t m_BlockSize;
    int32_t m_MaxBlocks;
    Mutex m_Mutex;
    // Written by the frame upkeep, read by allocating threads.
    std::atomic<int32_t> m_FrameIndex;
    std::atomic<int32_t> m_FrameAllocationCounts[4];
    // The user pointers of live overflow blocks: the label-3 allocator
    // knows only the start of their regions.
    mutable PointerTable m_OverflowBlocks;
};
