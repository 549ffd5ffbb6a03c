#pragma once

#include "Runtime/Core/Allocator/AllocationHeader.h"
#include "Runtime/Core/Allocator/BaseAllocator.h"
#include "Runtime/Core/Allocator/TLSF.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Threads/Mutex.h"
#include "Runtime/Services/Threads/Thread.h"

#include <cstring>

// Blocks come from TLSF pools taken from the platform heap; requests too
// large for a pool become large blocks of their own. A pool lives while it
// holds at least one block.
template <class LLAllocator> class DynamicHeapAllocator : public BaseAllocator
{
public:
    DynamicHeapAllocator(size_t poolSize, size_t splitLimit, bool useLocking, LLAllocator* llAllocator,
                         const char* name);
    ~DynamicHeapAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* p, size_t size, size_t alignment) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetBlockSize(const void* p) const override;
    bool CheckIntegrity() override;

    int GetPoolCount() const;
    int GetLargeBlockCount() const;

private:
    struct ListLinks
    {
        ListLinks* prev;
        ListLinks* next;
    };
    struct PoolElement
    {
        ListLinks links;
        tlsf_t tlsfPool;
        char* memory;
        uint32_t size;
        int32_t allocationCount;

        bool Contains(const void* p) const
        {
            const char* c = static_cast<const char*>(p);
            return c >= memory && c < memory + size;
        }
    };
    struct LargeAllocation
    {
        LargeAllocation* next;
        void* raw;
        void* user;
        size_t rawSize;
        size_t size;
    };

    static PoolElement* PoolFromLinks(ListLinks* links) { return reinterpret_cast<PoolElement*>(links); }
    static void ListInit(ListLinks& list) { list.prev = list.next = &list; }
    static void ListUnlink(ListLinks* node)
    {
        node->prev->next = node->next;
        node->next->prev = node->prev;
    }
    static void ListPushFront(ListLinks& list, ListLinks* node)
    {
        node->next = list.next;
        node->prev = &list;
        list.next->prev = node;
        list.next = node;
    }

    void Lock() const
    {
        if (m_UseLocking)
            m_Mutex.Lock();
    }
    void Unlock() const
    {
        if (m_UseLocking)
            m_Mutex.Unlock();
    }
    bool LocksForQuery() const { return m_UseLocking || !CurrentThreadIsMainThread(); }

    PoolElement* FindPool(const void* p) const;
    LargeAllocation* FindLargeAllocation(const void* p) const;
    void* AllocateFromPool(PoolElement* pool, size_t roundedSize, size_t alignment);
    PoolElement* CreatePool(ListLinks& list, size_t requestedSize);
    void* AllocateLarge(size_t size, size_t alignment);

    LLAllocator* m_LLAllocator;
    size_t m_SplitLimit;
    ListLinks m_SmallPools;
    ListLinks m_LargePools;
    mutable Mutex m_Mutex;
    bool m_UseLocking;
    size_t m_PoolSize;
    LargeAllocation* m_FirstLargeAllocation;
};

template <class LLAllocator>
DynamicHeapAllocator<LLAllocator>::DynamicHeapAllocator(size_t poolSize, size_t splitLimit, bool useLocking,
                                                        LLAllocator* llAllocator, const char* name)
    : BaseAllocator(name), m_LLAllocator(llAllocator), m_SplitLimit(splitLimit), m_UseLocking(useLocking),
      m_PoolSize(poolSize), m_FirstLargeAllocation(nullptr)
{
    ListInit(m_SmallPools);
    ListInit(m_LargePools);
}

template <class LLAllocator> DynamicHeapAllocator<LLAllocator>::~DynamicHeapAllocator()
{
    ScopedLock lock(m_Mutex);
    for (ListLinks* list : {&m_SmallPools, &m_LargePools})
    {
        while (list->next != list)
        {
            PoolElement* pool = PoolFromLinks(list->next);
            ListUnlink(&pool->links);
            tlsf_destroy(pool->tlsfPool);
            LLAllocator::Free(pool->memory, pool->size);
            LLAllocator::Free(pool, sizeof(PoolElement));
        }
    }
}

template <class LLAllocator>
void* DynamicHeapAllocator<LLAllocator>::AllocateFromPool(PoolElement* pool, size_t roundedSize, size_t alignment)
{
    void* p = tlsf_memalign(pool->tlsfPool, alignment, roundedSize);
    if (p != nullptr)
    {
        pool->allocationCount++;
        m_UsedBytes += tlsf_block_size(p);
        UpdatePeak();
    }
    return p;
}

template <class LLAllocator>
typename DynamicHeapAllocator<LLAllocator>::PoolElement*
DynamicHeapAllocator<LLAllocator>::CreatePool(ListLinks& list, size_t requestedSize)
{
    size_t poolSize = m_PoolSize;
    void* memory = nullptr;
    while (memory == nullptr)
    {
        memory = LLAllocator::Malloc(poolSize);
        if (memory != nullptr)
            break;
        poolSize /= 2;
        if (poolSize <= 2 * requestedSize)
            return nullptr;
    }
    PoolElement* pool = static_cast<PoolElement*>(LLAllocator::Malloc(sizeof(PoolElement)));
    tlsf_t tlsfPool = pool != nullptr ? tlsf_create(memory, poolSize) : nullptr;
    if (tlsfPool == nullptr)
    {
        LLAllocator::Free(pool, sizeof(PoolElement));
        LLAllocator::Free(memory, poolSize);
        return nullptr;
    }
    m_ReservedBytes += poolSize;
    pool->tlsfPool = tlsfPool;
    pool->memory = static_cast<char*>(memory);
    pool->size = static_cast<uint32_t>(poolSize);
    pool->allocationCount = 0;
    ListPushFront(list, &pool->links);
    return pool;
}

template <class LLAllocator> void* DynamicHeapAllocator<LLAllocator>::AllocateLarge(size_t size, size_t alignment)
{
    const size_t rawSize = AllocationHeader::RawSize(size, alignment);
    void* raw = nullptr;
    for (int probe = 1;; ++probe)
    {
        raw = LLAllocator::Malloc(rawSize);
        if (raw != nullptr)
            break;
        if (probe == 5)
        {
            PrintfConsole("DynamicHeapAllocator out of memory - Could not get memory for large allocation %llu!\n",
                          static_cast<unsigned long long>(size));
            return nullptr;
        }
        PrintfConsole("DynamicHeapAllocator allocation probe %d failed - Could not get memory for large allocation "
                      "%llu.\n",
                      probe, static_cast<unsigned long long>(size));
        ThreadSleep(0.05 * probe);
    }
    LargeAllocation* record = static_cast<LargeAllocation*>(LLAllocator::Malloc(sizeof(LargeAllocation)));
    if (record == nullptr)
    {
        LLAllocator::Free(raw, rawSize);
        return nullptr;
    }
    record->raw = raw;
    record->user = AllocationHeader::Write(raw, size, alignment);
    record->rawSize = rawSize;
    record->size = size;
    record->next = m_FirstLargeAllocation;
    m_FirstLargeAllocation = record;
    m_ReservedBytes += size;
    m_UsedBytes += size;
    m_BookkeepingBytes += rawSize - size;
    UpdatePeak();
    return record->user;
}

template <class LLAllocator> void* DynamicHeapAllocator<LLAllocator>::Allocate(size_t size, size_t alignment)
{
    Lock();
    size_t rounded;
    if (__builtin_add_overflow(size, alignment - 1, &rounded))
    {
        Unlock();
        LogReport(0x11, "Size overflow in allocator.");
        return nullptr;
    }
    rounded &= ~(alignment - 1);
    if (rounded > 32)
    {
        const size_t granularity = size_t(1) << ((63 - __builtin_clzll(rounded)) - 5);
        if (__builtin_add_overflow(rounded, granularity - 1, &rounded))
        {
            Unlock();
            LogReport(0x11, "Size overflow in allocator.");
            return nullptr;
        }
        rounded &= ~(granularity - 1);
    }

    ListLinks& list = rounded < m_SplitLimit ? m_SmallPools : m_LargePools;
    void* p = nullptr;
    PoolElement* tried = nullptr;
    if (size < m_PoolSize && list.next != &list)
    {
        tried = PoolFromLinks(list.next);
        p = AllocateFromPool(tried, rounded, alignment);
    }
    if (p == nullptr && size < m_PoolSize / 4)
    {
        // Least recently used first; a pool that serves moves to the front.
        for (ListLinks* links = list.prev; links != &list && p == nullptr; links = links->prev)
        {
            PoolElement* pool = PoolFromLinks(links);
            if (pool == tried)
                continue;
            p = AllocateFromPool(pool, rounded, alignment);
            if (p != nullptr)
            {
                ListUnlink(&pool->links);
                ListPushFront(list, &pool->links);
            }
        }
        if (p == nullptr && 2 * size < m_PoolSize)
        {
            if (PoolElement* pool = CreatePool(list, size))
                p = AllocateFromPool(pool, rounded, alignment);
        }
    }
    if (p == nullptr)
        p = AllocateLarge(size, alignment);
    if (p != nullptr)
        m_NumAllocations++;
    Unlock();
    return p;
}

template <class LLAllocator>
typename DynamicHeapAllocator<LLAllocator>::PoolElement*
DynamicHeapAllocator<LLAllocator>::FindPool(const void* p) const
{
    for (const ListLinks* list : {&m_SmallPools, &m_LargePools})
    {
        for (ListLinks* links = list->next; links != list; links = links->next)
        {
            if (PoolFromLinks(links)->Contains(p))
                return PoolFromLinks(links);
        }
    }
    return nullptr;
}

template <class LLAllocator>
typename DynamicHeapAllocator<LLAllocator>::LargeAllocation*
DynamicHeapAllocator<LLAllocator>::FindLargeAllocation(const void* p) const
{
    for (LargeAllocation* large = m_FirstLargeAllocation; large != nullptr; large = large->next)
    {
        if (large->user == p)
            return large;
    }
    return nullptr;
}

template <class LLAllocator> bool DynamicHeapAllocator<LLAllocator>::TryDeallocate(void* p)
{
    if (p == nullptr)
        return true;
    Lock();
    if (PoolElement* pool = FindPool(p))
    {
        m_UsedBytes -= tlsf_block_size(p);
        m_NumAllocations--;
        pool->allocationCount--;
        tlsf_free(pool->tlsfPool, p);
        if (pool->allocationCount == 0)
        {
            ListUnlink(&pool->links);
            tlsf_destroy(pool->tlsfPool);
            m_ReservedBytes -= pool->size;
            LLAllocator::Free(pool->memory, pool->size);
            LLAllocator::Free(pool, sizeof(PoolElement));
        }
        Unlock();
        return true;
    }
    LargeAllocation** link = &m_FirstLargeAllocation;
    while (*link != nullptr && (*link)->user != p)
        link = &(*link)->next;
    if (LargeAllocation* large = *link)
    {
        *link = large->next;
        m_UsedBytes -= large->size;
        m_BookkeepingBytes -= large->rawSize - large->size;
        m_NumAllocations--;
        m_ReservedBytes -= large->size;
        LLAllocator::Free(large->raw, large->rawSize);
        LLAllocator::Free(large, sizeof(LargeAllocation));
        Unlock();
        return true;
    }
    Unlock();
    return false;
}

template <class LLAllocator> void DynamicHeapAllocator<LLAllocator>::Deallocate(void* p)
{
    TryDeallocate(p);
}

template <class LLAllocator> void* DynamicHeapAllocator<LLAllocator>::Reallocate(void* p, size_t size, size_t alignment)
{
    if (p == nullptr)
        return Allocate(size, alignment);
    if (size == 0)
    {
        Deallocate(p);
        return nullptr;
    }
    ScopedLock lock(m_Mutex);
    size_t oldSize;
    if (PoolElement* pool = FindPool(p))
    {
        oldSize = tlsf_block_size(p);
        const size_t aligned = (size + alignment - 1) & ~(alignment - 1);
        if (aligned >= size)
        {
            if (void* resized = tlsf_realloc(pool->tlsfPool, p, alignment, aligned))
            {
                m_UsedBytes += tlsf_block_size(resized);
                m_UsedBytes -= oldSize;
                UpdatePeak();
                return resized;
            }
        }
    }
    else
    {
        oldSize = AllocationHeader::GetSize(p);
    }
    void* moved = Allocate(size, alignment);
    if (moved == nullptr)
        return nullptr;
    memcpy(moved, p, size < oldSize ? size : oldSize);
    Deallocate(p);
    return moved;
}

template <class LLAllocator> bool DynamicHeapAllocator<LLAllocator>::Contains(const void* p) const
{
    const bool lock = LocksForQuery();
    if (lock)
        m_Mutex.Lock();
    const bool found = FindPool(p) != nullptr || FindLargeAllocation(p) != nullptr;
    if (lock)
        m_Mutex.Unlock();
    return found;
}

template <class LLAllocator> size_t DynamicHeapAllocator<LLAllocator>::GetBlockSize(const void* p) const
{
    const bool lock = LocksForQuery();
    if (lock)
        m_Mutex.Lock();
    const size_t size = FindPool(p) != nullptr ? tlsf_block_size(p) : AllocationHeader::GetSize(p);
    if (lock)
        m_Mutex.Unlock();
    return size;
}

template <class LLAllocator> bool DynamicHeapAllocator<LLAllocator>::CheckIntegrity()
{
    ScopedLock lock(m_Mutex);
    for (const ListLinks* list : {&m_SmallPools, &m_LargePools})
    {
        for (ListLinks* links = list->next; links != list; links = links->next)
            tlsf_check(PoolFromLinks(links)->tlsfPool);
    }
    return true;
}

template <class LLAllocator> int DynamicHeapAllocator<LLAllocator>::GetPoolCount() const
{
    ScopedLock lock(m_Mutex);
    int count = 0;
    for (const ListLinks* list : {&m_SmallPools, &m_LargePools})
    {
        for (ListLinks* links = list->next; links != list; links = links->next)
            count++;
    }
    return count;
}

template <class LLAllocator> int DynamicHeapAllocator<LLAllocator>::GetLargeBlockCount() const
{
    ScopedLock lock(m_Mutex);
    int count = 0;
    for (LargeAllocation* large = m_FirstLargeAllocation; large != nullptr; large = large->next)
        count++;
    return count;
}
