#include "Runtime/Core/Allocator/IphoneNewLabelAllocator.h"

#include "Runtime/Core/Allocator/PointerTable.h"

#include <cstdlib>
#include <cstring>
#include <malloc.h>

namespace
{
constexpr size_t kShardCount = 64;

// Live blocks, in shards with their own locks so that threads rarely meet.
// Constant-initialised, because operator new may run before any constructor,
// and never destroyed, because operator delete runs after the destructors.
union LiveBlocks
{
    constexpr LiveBlocks() : shards() {}
    ~LiveBlocks() {}
    PointerTable shards[kShardCount];
};
constinit LiveBlocks s_LiveBlocks;

PointerTable& ShardOf(const void* p)
{
    uint64_t h = reinterpret_cast<uintptr_t>(p) >> 4;
    h *= 0xC2B2AE3D27D4EB4Full;
    return s_LiveBlocks.shards[(h >> 58) & (kShardCount - 1)];
}

void* Record(void* p)
{
    if (p != nullptr && !ShardOf(p).Insert(p, malloc_usable_size(p)))
    {
        free(p);
        return nullptr;
    }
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
            ShardOf(p).Insert(p, malloc_usable_size(p));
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
    return p != nullptr ? ShardOf(p).SizeOf(p) : 0;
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
