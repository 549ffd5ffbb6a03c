#pragma once

#include <cstddef>

// The platform heap: mimalloc where it is installed (called by its own names,
// so malloc itself stays glibc's), glibc's malloc in sanitized builds or
// without mimalloc.
class LowLevelAllocator
{
public:
    // Inline: every block of the default allocators passes here twice.
    static void* Malloc(size_t size) { return Heap().malloc(size); }
    static void* Realloc(void* p, size_t size) { return Heap().realloc(p, size); }
    // The size is ignored.
    static void Free(void* p, size_t = 0) { Heap().free(p); }
    // Zero-filled; a count * size product that overflows is refused.
    static void* Calloc(size_t count, size_t size);

private:
    struct PlatformHeap
    {
        void* (*malloc)(size_t);
        void* (*realloc)(void*, size_t);
        void* (*calloc)(size_t, size_t);
        void (*free)(void*);
    };

    // Chosen once, before the first block: a block must go back to the heap
    // that gave it.
    static const PlatformHeap& Heap()
    {
        static const PlatformHeap heap = LoadPlatformHeap();
        return heap;
    }
    static PlatformHeap LoadPlatformHeap();
};
