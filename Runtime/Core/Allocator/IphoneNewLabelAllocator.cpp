#include "Runtime/Core/Allocator/IphoneNewLabelAllocator.h"

#include "Runtime/Services/Threads/Mutex.h"

#include <cstdlib>
#include <cstring>
#include <malloc.h>

namespace
{
// Live blocks: open-addressing hash tables (linear probing, backward-shift
// deletion) in shards with their own locks, so that threads rarely meet.
// Tables live on the platform heap directly, never on the engine's
// allocators.
class LiveBlockTable
{
public:
    void Insert(const void* p, size_t size)
    {
        ScopedLock lock(m_Mutex);
        if ((m_Count + 1) * 4 > m_Capacity * 3)
            Grow();
        size_t i = Slot(p);
        while (m_Entries[i].pointer != nullptr)
            i = (i + 1) & (m_Capacity - 1);
        m_Entries[i] = Entry{p, size};
        m_Count++;
    }

    size_t Find(const void* p)
    {
        ScopedLock lock(m_Mutex);
        if (m_Capacity == 0)
            return 0;
        for (size_t i = Slot(p); m_Entries[i].pointer != nullptr; i = (i + 1) & (m_Capacity - 1))
        {
            if (m_Entries[i].pointer == p)
                return m_Entries[i].size;
        }
        return 0;
    }

    bool Remove(const void* p)
    {
        ScopedLock lock(m_Mutex);
        if (m_Capacity == 0)
            return false;
        size_t i = Slot(p);
        while (m_Entries[i].pointer != p)
        {
            if (m_Entries[i].pointer == nullptr)
                return false;
            i = (i + 1) & (m_Capacity - 1);
        }
        // Shift later members of the probe run back into the hole.
        size_t hole = i;
        for (size_t j = (i + 1) & (m_Capacity - 1); m_Entries[j].pointer != nullptr; j = (j + 1) & (m_Capacity - 1))
        {
            const size_t home = Slot(m_Entries[j].pointer);
            if (((j - home) & (m_Capacity - 1)) >= ((j - hole) & (m_Capacity - 1)))
            {
                m_Entries[hole] = m_Entries[j];
                hole = j;
            }
        }
        m_Entries[hole] = Entry{nullptr, 0};
        m_Count--;
        return true;
    }

private:
    struct Entry
    {
        const void* pointer;
        size_t size;
    };

    size_t Slot(const void* p) const
    {
        uint64_t h = reinterpret_cast<uintptr_t>(p) >> 4;
        h *= 0x9E3779B97F4A7C15ull;
        return static_cast<size_t>(h >> 20) & (m_Capacity - 1);
    }

    void Grow()
    {
        const size_t oldCapacity = m_Capacity;
        Entry* oldEntries = m_Entries;
        const size_t capacity = oldCapacity ? oldCapacity * 2 : 256;
        Entry* entries = static_cast<Entry*>(calloc(capacity, sizeof(Entry)));
        if (entries == nullptr)
            abort();
        m_Entries = entries;
        m_Capacity = capacity;
        for (size_t k = 0; k < oldCapacity; ++k)
        {
            if (oldEntries[k].pointer == nullptr)
                continue;
            size_t i = Slot(oldEntries[k].pointer);
            while (m_Entries[i].pointer != nullptr)
                i = (i + 1) & (m_Capacity - 1);
            m_Entries[i] = oldEntries[k];
        }
        free(oldEntries);
    }

    Mutex m_Mutex;
    Entry* m_Entries = nullptr;
    size_t m_Capacity = 0;
    size_t m_Count = 0;
};

constexpr size_t kShardCount = 64;

// Constant-initialised, because operator new may run before any constructor,
// and never destroyed, because operator delete runs after the destructors.
union LiveBlocks
{
    constexpr LiveBlocks() : shards() {}
    ~LiveBlocks() {}
    LiveBlockTable shards[kShardCount];
};
constinit LiveBlocks s_LiveBlocks;

LiveBlockTable& ShardOf(const void* p)
{
    uint64_t h = reinterpret_cast<uintptr_t>(p) >> 4;
    h *= 0xC2B2AE3D27D4EB4Full;
    return s_LiveBlocks.shards[(h >> 58) & (kShardCount - 1)];
}

void* Record(void* p)
{
    if (p != nullptr)
        ShardOf(p).Insert(p, malloc_usable_size(p));
    return p;
}
} // namespace

namespace PlatformHeap
{
void* Malloc(size_t size)
{
    return Record(malloc(size));
}

void* AlignedMalloc(size_t size, size_t alignment)
{
    void* p = nullptr;
    if (posix_memalign(&p, alignment, size) != 0)
        return nullptr;
    return Record(p);
}

void* Realloc(void* p, size_t size)
{
    if (p != nullptr && size != 0)
    {
        // realloc keeps the old block when it fails.
        ShardOf(p).Remove(p);
        void* q = realloc(p, size);
        if (q == nullptr)
        {
            Record(p);
            return nullptr;
        }
        return Record(q);
    }
    if (p == nullptr)
        return Malloc(size);
    Free(p);
    return nullptr;
}

void Free(void* p)
{
    if (p != nullptr)
    {
        ShardOf(p).Remove(p);
        free(p);
    }
}

size_t BlockSize(const void* p)
{
    return p != nullptr ? ShardOf(p).Find(p) : 0;
}

bool TryFree(void* p)
{
    if (p == nullptr || !ShardOf(p).Remove(p))
        return false;
    free(p);
    return true;
}
} // namespace PlatformHeap

void* IphoneNewLabelAllocator::Allocate(size_t size, size_t alignment)
{
    if (alignment > 8)
        return PlatformHeap::AlignedMalloc(size, alignment);
    return PlatformHeap::Malloc(size);
}

void* IphoneNewLabelAllocator::Reallocate(void* p, size_t size, size_t alignment)
{
    if (size != 0 && alignment > 8)
    {
        void* q = PlatformHeap::AlignedMalloc(size, alignment);
        if (q != nullptr && p != nullptr)
        {
            const size_t oldSize = PlatformHeap::BlockSize(p);
            if (oldSize != 0)
            {
                memcpy(q, p, size < oldSize ? size : oldSize);
                PlatformHeap::Free(p);
            }
        }
        return q;
    }
    return PlatformHeap::Realloc(p, size);
}

void IphoneNewLabelAllocator::Deallocate(void* p)
{
    PlatformHeap::Free(p);
}

bool IphoneNewLabelAllocator::TryDeallocate(void* p)
{
    return PlatformHeap::TryFree(p);
}

bool IphoneNewLabelAllocator::Contains(const void* p) const
{
    return p != nullptr && PlatformHeap::BlockSize(p) != 0;
}

size_t IphoneNewLabelAllocator::GetBlockSize(const void* p) const
{
    return PlatformHeap::BlockSize(p);
}
