#include "Platform/ManagedRuntime/ManagedHeap.h"

#include "Platform/ManagedRuntime/BoehmGC.h"
#include "Platform/ManagedRuntime/Thread.h"

#include <gc/gc_inline.h>
#include <gc/gc_mark.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <iterator>

namespace Nakri::Detail
{
namespace
{
// Set once at start, read afterwards.
int s_ScannedKind = -1;
int s_PointerFreeKind = -1;
// The collector's own pointer-free kind (GC_MALLOC_ATOMIC).
constexpr int kCollectorPointerFreeKind = 0;

// Objects up to the collector's largest small size come from a cache per
// thread, filled a collector block at a time, so that most allocations take
// no collector lock. The cache itself is uncollectable memory, a root: its
// slots keep the objects not yet handed out from being reclaimed,
// pointer-free ones included (whose free-list links the collector does not
// follow).
constexpr std::size_t kGranuleBytes = 16;
// Up to 8 granules each size is a class; above, four classes per doubling
// (at most a quarter of an object is rounding), up to the largest size the
// collector hands out many at a time: a batch is asked for in whole
// granules (the objects' spacing), and 2 KiB and more comes back as one
// large object instead.
constexpr uint8_t kClassGranules[] = {1,  2,  3,  4,  5,  6,  7,  8,  10, 12, 14,  16,
                                      20, 24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 127};
constexpr std::size_t kClassCount = std::size(kClassGranules);
constexpr std::size_t kLargestCachedSize = kClassGranules[kClassCount - 1] * kGranuleBytes;
// A refill brings at most a block's worth: 4 KiB of the smallest size.
constexpr std::size_t kCacheSlots = 256;

// The class of every size in granules.
constexpr auto kClassOfGranules = []
{
    std::array<uint8_t, kClassGranules[kClassCount - 1] + 1> classes{};
    std::size_t sizeClass = 0;
    for (std::size_t granules = 1; granules < classes.size(); ++granules)
    {
        while (kClassGranules[sizeClass] < granules)
            ++sizeClass;
        classes[granules] = uint8_t(sizeClass);
    }
    return classes;
}();

struct SizeCache
{
    std::size_t count;
    void* slots[kCacheSlots];
};

struct ThreadCache
{
    // By pointer-free flag, then by class.
    SizeCache* sizes[2][kClassCount];
};

thread_local ThreadCache* t_Cache = nullptr;

// A thread's first cached allocation: only attached threads have a cache.
[[gnu::noinline]] ThreadCache* CreateThreadCache()
{
    if (!AttachBeforeAllocation())
        return nullptr;
    // Attaching allocated the thread object, and with it the cache.
    if (t_Cache == nullptr)
        t_Cache = static_cast<ThreadCache*>(GC_MALLOC_UNCOLLECTABLE(sizeof(ThreadCache)));
    return t_Cache;
}

SizeCache* GetSizeCache(bool referenceFree, std::size_t sizeClass)
{
    if (t_Cache == nullptr && CreateThreadCache() == nullptr)
        return nullptr;
    SizeCache*& cache = t_Cache->sizes[referenceFree][sizeClass];
    if (cache == nullptr)
        cache = static_cast<SizeCache*>(GC_MALLOC_UNCOLLECTABLE(sizeof(SizeCache)));
    return cache;
}

bool Refill(SizeCache* cache, std::size_t size, int kind)
{
    void* list = nullptr;
    GC_generic_malloc_many(size, kind, &list);
    while (list != nullptr)
    {
        void* next = GC_NEXT(list);
        GC_NEXT(list) = nullptr;
        if (cache->count < kCacheSlots)
            cache->slots[cache->count++] = list;
        else
            GC_FREE(list);
        list = next;
    }
    return cache->count > 0;
}
} // namespace

bool CreateObjectKinds()
{
    if (s_ScannedKind >= 0)
        return true;
    // As the collector's own normal and pointer-free kinds: the whole block
    // scanned conservatively, or nothing of it.
    s_ScannedKind = int(GC_new_kind(GC_new_free_list(), 0 | GC_DS_LENGTH, 1, 1));
    s_PointerFreeKind = int(GC_new_kind(GC_new_free_list(), 0 | GC_DS_LENGTH, 0, 0));
    if (s_ScannedKind < 0 || s_PointerFreeKind < 0)
        return false;
    // The collector sets up a kind's sweep lists on its first single
    // allocation, which the cache's batch refills never make: a collection
    // that then finds a partly used block of the kind would follow a null
    // list. One single allocation of each kind here.
    for (const int kind : {s_ScannedKind, s_PointerFreeKind})
    {
        void* first = GC_generic_malloc(kGranuleBytes, kind);
        if (first == nullptr)
            return false;
        GC_FREE(first);
    }
    return true;
}

int GetObjectKind(bool referenceFree)
{
    return referenceFree ? s_PointerFreeKind : s_ScannedKind;
}

void* AllocateObjectMemory(std::size_t size, bool referenceFree)
{
    const int kind = referenceFree ? s_PointerFreeKind : s_ScannedKind;
    if (size == 0 || size > kLargestCachedSize)
        return AttachBeforeAllocation() ? GC_generic_malloc(size, kind) : nullptr;
    const std::size_t sizeClass = kClassOfGranules[(size + kGranuleBytes - 1) / kGranuleBytes];
    SizeCache* cache = GetSizeCache(referenceFree, sizeClass);
    if (cache == nullptr || (cache->count == 0 && !Refill(cache, kClassGranules[sizeClass] * kGranuleBytes, kind)))
        return nullptr;
    void* memory = cache->slots[--cache->count];
    cache->slots[cache->count] = nullptr;
    return memory;
}

void ReleaseThreadCache()
{
    if (t_Cache == nullptr)
        return;
    // What the cache still holds is reclaimed by the next collection.
    for (auto& byKind : t_Cache->sizes)
    {
        for (SizeCache* cache : byKind)
            GC_FREE(cache);
    }
    GC_FREE(t_Cache);
    t_Cache = nullptr;
}

HeapBlockKind GetHeapBlockKind(const void* base, std::size_t* size)
{
    if (base == nullptr)
        return HeapBlockKind::None;
    std::size_t blockSize = 0;
    const int kind = GC_get_kind_and_size(base, &blockSize);
    if (size != nullptr)
        *size = blockSize;
    if (kind == s_ScannedKind || kind == s_PointerFreeKind)
        return HeapBlockKind::ManagedObject;
    if (kind == kCollectorPointerFreeKind)
        return HeapBlockKind::PointerFree;
    return HeapBlockKind::Scanned;
}
} // namespace Nakri::Detail
