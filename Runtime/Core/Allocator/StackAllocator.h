#pragma once

#include "Runtime/Core/Allocator/BaseAllocator.h"
#include "Runtime/Core/Memory/MemoryManager.h"

// One thread's temporary memory: blocks in stack order from one fixed block;
// what does not fit goes to the overflow allocator. No locks: one thread.
class StackAllocator : public BaseAllocator
{
public:
    StackAllocator(size_t blockSize, MemLabel overflowLabel, const char* name);
    ~StackAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* p, size_t size, size_t alignment) override;
    void Deallocate(void* p) override;
    // Always true: blocks not on the stack go to the overflow allocator.
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetBlockSize(const void* p) const override;
    void FrameMaintenance(bool cleanup) override;

    MemLabel GetOverflowLabel() const { return m_OverflowLabel; }
    // Where the next block would start.
    const char* GetFreePosition() const { return FreePosition(); }
    bool IsEmpty() const { return m_Top == nullptr; }

private:
    // 16 bytes below each user pointer.
    struct Header
    {
        char* previous;
        uint32_t sizeAndFreed;
        uint32_t unused;
    };
    static_assert(sizeof(Header) == 16, "stack block header");
    // Sizes are kept shifted left by one in 32 bits.
    static constexpr size_t kMaxStackBlockSize = size_t(1) << 31;

    static Header* HeaderOf(const void* p)
    {
        return reinterpret_cast<Header*>(const_cast<char*>(static_cast<const char*>(p)) - sizeof(Header));
    }
    static size_t SizeOf(const void* p) { return HeaderOf(p)->sizeAndFreed >> 1; }
    static bool IsFreed(const void* p) { return (HeaderOf(p)->sizeAndFreed & 1) != 0; }
    bool InBlock(const void* p) const
    {
        const char* c = static_cast<const char*>(p);
        return c >= m_Block && c < m_Block + m_BlockSize;
    }
    char* FreePosition() const { return m_Top != nullptr ? m_Top + SizeOf(m_Top) : m_Block; }
    BaseAllocator* OverflowAllocator() const { return GetMemoryManager().GetAllocator(m_OverflowLabel); }
    void FreeOnStack(void* p);

    char* m_Block;
    size_t m_BlockSize;
    size_t m_DefaultBlockSize;
    MemLabel m_OverflowLabel;
    char* m_Top;
};
