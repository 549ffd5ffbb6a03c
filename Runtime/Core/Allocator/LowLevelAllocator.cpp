#include "Runtime/Core/Allocator/LowLevelAllocator.h"

#include "Runtime/Services/Logging/LogAssert.h"

#include <cstdlib>
#include <dlfcn.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define CORVA_SANITIZED_HEAP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CORVA_SANITIZED_HEAP 1
#endif

// The heap behind every call. mimalloc, where it is installed, is faster than
// glibc's on the many threads of the engine; it is loaded privately and
// called by its own names, so that malloc stays glibc's for the rest of the
// process. Under a sanitizer the sanitizer's malloc must see every block.
LowLevelAllocator::PlatformHeap LowLevelAllocator::LoadPlatformHeap()
{
    const PlatformHeap system = {&malloc, &realloc, &calloc, &free};
#ifdef CORVA_SANITIZED_HEAP
    return system;
#else
    void* library = dlopen("libmimalloc.so.2", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return system;
    PlatformHeap heap;
    heap.malloc = reinterpret_cast<void* (*)(size_t)>(dlsym(library, "mi_malloc"));
    heap.realloc = reinterpret_cast<void* (*)(void*, size_t)>(dlsym(library, "mi_realloc"));
    heap.calloc = reinterpret_cast<void* (*)(size_t, size_t)>(dlsym(library, "mi_calloc"));
    heap.free = reinterpret_cast<void (*)(void*)>(dlsym(library, "mi_free"));
    if (heap.malloc == nullptr || heap.realloc == nullptr || heap.calloc == nullptr || heap.free == nullptr)
        return system;
    // Never closed: its blocks live until the process ends.
    return heap;
#endif
}

void* LowLevelAllocator::Calloc(size_t count, size_t size)
{
    size_t total;
    if (__builtin_mul_overflow(count, size, &total))
    {
        LogReport(0x11, "Overflow in memory allocator.");
        return nullptr;
    }
    return Heap().calloc(count, size);
}
