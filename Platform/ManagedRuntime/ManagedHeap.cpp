#include "Platform/ManagedRuntime/ManagedHeap.h"

#include "Platform/ManagedRuntime/BoehmGC.h"

#include <gc/gc_mark.h>

namespace Nakri::Detail
{
namespace
{
// Set once at start, read afterwards.
int s_ScannedKind = -1;
int s_PointerFreeKind = -1;
// The collector's own pointer-free kind (GC_MALLOC_ATOMIC).
constexpr int kCollectorPointerFreeKind = 0;
} // namespace

bool CreateObjectKinds()
{
    if (s_ScannedKind >= 0)
        return true;
    // As the collector's own normal and pointer-free kinds: the whole block
    // scanned conservatively, or nothing of it.
    s_ScannedKind = int(GC_new_kind(GC_new_free_list(), 0 | GC_DS_LENGTH, 1, 1));
    s_PointerFreeKind = int(GC_new_kind(GC_new_free_list(), 0 | GC_DS_LENGTH, 0, 0));
    return s_ScannedKind >= 0 && s_PointerFreeKind >= 0;
}

int GetObjectKind(bool referenceFree)
{
    return referenceFree ? s_PointerFreeKind : s_ScannedKind;
}

void* AllocateObjectMemory(std::size_t size, bool referenceFree)
{
    return GC_generic_malloc(size, referenceFree ? s_PointerFreeKind : s_ScannedKind);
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
