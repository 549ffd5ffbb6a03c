#pragma once

#include <cstddef>

// Managed objects and arrays come from two object kinds of their own (one
// scanned, one pointer-free), so that the heap scan can tell an object from
// other collector memory (helper containers, coroutine frames) that a word
// points into.
namespace Nakri::Detail
{
// At start, after the collector's initialisation.
bool CreateObjectKinds();

// The collector kind of managed objects with or without references.
int GetObjectKind(bool referenceFree);

// Scanned blocks are cleared; pointer-free ones are not. Null when the
// allocation fails.
void* AllocateObjectMemory(std::size_t size, bool referenceFree);

// Drops the calling thread's allocation cache: before it leaves the
// collector.
void ReleaseThreadCache();

enum class HeapBlockKind
{
    // Not collector memory.
    None,
    ManagedObject,
    // Collector memory that may hold references.
    Scanned,
    // Collector memory without references.
    PointerFree,
};

// What the collector block that starts at base is; base comes from GC_base.
HeapBlockKind GetHeapBlockKind(const void* base, std::size_t* size);
} // namespace Nakri::Detail
