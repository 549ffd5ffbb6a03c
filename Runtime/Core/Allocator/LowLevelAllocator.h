#pragma once

#include <cstddef>

// The platform heap: mimalloc where it is installed (called by its own names,
// so malloc itself stays glibc's), glibc's malloc in sanitized builds or
// without mimalloc.
class LowLevelAllocator
{
public:
    static void* Malloc(size_t size);
    static void* Realloc(void* p, size_t size);
    // The size is ignored.
    static void Free(void* p, size_t size = 0);
    // Zero-filled; a count * size product that overflows is refused.
    static void* Calloc(size_t count, size_t size);
};
