#pragma once

// Every heap allocation of the process, counted, for the benchmarks that
// show a steady state allocates nothing. It replaces malloc, calloc and
// realloc: include it in the one source file of a benchmark program.

#include <atomic>
#include <cstddef>

extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_calloc(size_t count, size_t size);
extern "C" void* __libc_realloc(void* pointer, size_t size);

namespace bench
{
inline std::atomic<size_t> g_HeapAllocations{0};

inline size_t HeapAllocationCount()
{
    return g_HeapAllocations.load(std::memory_order_relaxed);
}
} // namespace bench

extern "C" void* malloc(size_t size)
{
    bench::g_HeapAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
extern "C" void* calloc(size_t count, size_t size)
{
    bench::g_HeapAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
extern "C" void* realloc(void* pointer, size_t size)
{
    bench::g_HeapAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(pointer, size);
}
