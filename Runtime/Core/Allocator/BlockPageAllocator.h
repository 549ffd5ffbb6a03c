#pragma once

#include "Runtime/Core/Memory/MemoryManager.h"

#include <atomic>

// Pages under one label, at most 8192 of them, all released together.
class BlockPageAllocator
{
public:
    static constexpr int kMaxPages = 8192;
    // 8192 pages of 32 KiB.
    static constexpr size_t kMemoryLimit = 0x10000000;

    BlockPageAllocator(const char* name, MemLabel label);
    ~BlockPageAllocator();
    BlockPageAllocator(const BlockPageAllocator&) = delete;
    BlockPageAllocator& operator=(const BlockPageAllocator&) = delete;

    void* AllocatePage(size_t size);
    void ReleaseAll();
    int GetPageCount() const;

private:
    MemLabel m_Label;
    const char* m_Name;
    void* m_Pages[kMaxPages];
    std::atomic<int32_t> m_PageCount;
};

// Bump allocation from pages of a BlockPageAllocator; its users write into
// the space themselves.
class PagedBuffer
{
public:
    static constexpr uint32_t kDefaultPageSize = 0x8000;

    PagedBuffer() : m_CurrentPage(nullptr), m_Used(0), m_PageSize(0), m_Owner(nullptr) {}
    // Takes a first page at once.
    explicit PagedBuffer(BlockPageAllocator& owner);

    // A fresh page of the given size; earlier pages stay with the owner.
    void Reset(uint32_t size);
    // 8-byte multiples; a fresh page when the current one lacks room.
    void* Allocate(uint32_t size)
    {
        size = (size + 7) & ~7u;
        if (m_Used + size > m_PageSize)
            return AllocateFromFreshPage(size);
        void* p = m_CurrentPage + m_Used;
        m_Used += size;
        return p;
    }

    // The same from the current page only: null when it lacks room (or
    // there is none).
    void* TryAllocate(uint32_t size)
    {
        size = (size + 7) & ~7u;
        if (m_Used + size > m_PageSize)
            return nullptr;
        void* p = m_CurrentPage + m_Used;
        m_Used += size;
        return p;
    }

    uint32_t GetUsed() const { return m_Used; }
    uint32_t GetPageSize() const { return m_PageSize; }
    char* GetCurrentPage() const { return m_CurrentPage; }

private:
    void* AllocateFromFreshPage(uint32_t size);

    char* m_CurrentPage;
    uint32_t m_Used;
    uint32_t m_PageSize;
    BlockPageAllocator* m_Owner;
};
