#pragma once

// Every heap allocation of the process, counted, for the benchmarks that
// show a steady state allocates nothing. It replaces malloc, calloc, realloc
// and the aligned forms, and counts the engine's platform heap too: mimalloc
// is loaded privately and called through the pointers dlsym gives, so a
// program that includes this header links with --wrap=dlsym (the bench
// CMake file adds it) and the heap's entry points are handed out counted.
// Include it in the one source file of a benchmark program.

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>

extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_calloc(size_t count, size_t size);
extern "C" void* __libc_realloc(void* pointer, size_t size);
extern "C" void* __libc_memalign(size_t alignment, size_t size);
extern "C" void* __real_dlsym(void* handle, const char* name);

namespace bench
{
inline std::atomic<size_t> g_HeapAllocations{0};

inline size_t HeapAllocationCount()
{
    return g_HeapAllocations.load(std::memory_order_relaxed);
}

inline void CountHeapAllocation()
{
    g_HeapAllocations.fetch_add(1, std::memory_order_relaxed);
}

// The platform heap's real entry points, set when the engine looks them up.
inline void* (*g_PlatformMalloc)(size_t) = nullptr;
inline void* (*g_PlatformCalloc)(size_t, size_t) = nullptr;
inline void* (*g_PlatformRealloc)(void*, size_t) = nullptr;

inline void* CountedPlatformMalloc(size_t size)
{
    CountHeapAllocation();
    return g_PlatformMalloc(size);
}
inline void* CountedPlatformCalloc(size_t count, size_t size)
{
    CountHeapAllocation();
    return g_PlatformCalloc(count, size);
}
inline void* CountedPlatformRealloc(void* pointer, size_t size)
{
    CountHeapAllocation();
    return g_PlatformRealloc(pointer, size);
}
} // namespace bench

extern "C" void* __wrap_dlsym(void* handle, const char* name)
{
    void* found = __real_dlsym(handle, name);
    if (found == nullptr || name == nullptr)
        return found;
    if (std::strcmp(name, "mi_malloc") == 0)
    {
        bench::g_PlatformMalloc = reinterpret_cast<void* (*)(size_t)>(found);
        return reinterpret_cast<void*>(&bench::CountedPlatformMalloc);
    }
    if (std::strcmp(name, "mi_calloc") == 0)
    {
        bench::g_PlatformCalloc = reinterpret_cast<void* (*)(size_t, size_t)>(found);
        return reinterpret_cast<void*>(&bench::CountedPlatformCalloc);
    }
    if (std::strcmp(name, "mi_realloc") == 0)
    {
        bench::g_PlatformRealloc = reinterpret_cast<void* (*)(void*, size_t)>(found);
        return reinterpret_cast<void*>(&bench::CountedPlatformRealloc);
    }
    return found;
}

extern "C" void* malloc(size_t size)
{
    bench::CountHeapAllocation();
    return __libc_malloc(size);
}
extern "C" void* calloc(size_t count, size_t size)
{
    bench::CountHeapAllocation();
    return __libc_calloc(count, size);
}
extern "C" void* realloc(void* pointer, size_t size)
{
    bench::CountHeapAllocation();
    return __libc_realloc(pointer, size);
}
extern "C" void* memalign(size_t alignment, size_t size)
{
    bench::CountHeapAllocation();
    return __libc_memalign(alignment, size);
}
extern "C" void* aligned_alloc(size_t alignment, size_t size)
{
    bench::CountHeapAllocation();
    return __libc_memalign(alignment, size);
}
extern "C" int posix_memalign(void** out, size_t alignment, size_t size)
{
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    bench::CountHeapAllocation();
    void* p = __libc_memalign(alignment, size);
    if (p == nullptr)
        return ENOMEM;
    *out = p;
    return 0;
}
