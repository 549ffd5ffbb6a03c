// Allocation and free of 16- to 1024-byte blocks through the memory manager
// (label Default), beside glibc's malloc and mimalloc, on one and on four
// threads. Prints the manager's time relative to the other two at the end.

#include "bench/BenchmarkSupport.h"

#include "Runtime/Services/Threads/AdaptiveMutex.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

namespace
{
constexpr int kBatch = 1000;

// mimalloc's shared library exports malloc itself, so linking it would
// replace glibc's for the whole program: it is loaded privately instead.
struct Mimalloc
{
    void* (*malloc)(size_t) = nullptr;
    void (*free)(void*) = nullptr;

    Mimalloc()
    {
        void* library = dlopen("libmimalloc.so.2", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return;
        malloc = reinterpret_cast<void* (*)(size_t)>(dlsym(library, "mi_malloc"));
        free = reinterpret_cast<void (*)(void*)>(dlsym(library, "mi_free"));
    }
};

Mimalloc& GetMimalloc()
{
    static Mimalloc mimalloc;
    return mimalloc;
}

const std::vector<size_t>& Sizes()
{
    static const std::vector<size_t> sizes = []
    {
        std::mt19937 random(7);
        std::vector<size_t> result(kBatch);
        for (size_t& size : result)
            size = 16 + random() % (1024 - 16 + 1);
        return result;
    }();
    return sizes;
}

struct ManagerHeap
{
    static void* Allocate(size_t size) { return AllocateWithLabel(size, 16, kMemDefault, 0, "", 0); }
    static void Free(void* p) { FreeWithLabel(p, kMemDefault); }
};

struct GlibcHeap
{
    static void* Allocate(size_t size) { return malloc(size); }
    static void Free(void* p) { free(p); }
};

struct MimallocHeap
{
    static void* Allocate(size_t size) { return GetMimalloc().malloc(size); }
    static void Free(void* p) { GetMimalloc().free(p); }
};

// A batch taken in one order and freed interleaved: half in reverse order,
// half in allocation order.
template <class Heap> void AllocateAndFree(benchmark::State& state)
{
    if (std::is_same_v<Heap, MimallocHeap> && GetMimalloc().malloc == nullptr)
    {
        state.SkipWithError("libmimalloc.so.2 not found");
        return;
    }
    const std::vector<size_t>& sizes = Sizes();
    std::vector<void*> blocks(kBatch);
    for (auto _ : state)
    {
        for (int i = 0; i < kBatch; ++i)
        {
            blocks[i] = Heap::Allocate(sizes[i]);
            static_cast<char*>(blocks[i])[0] = 1;
        }
        for (int i = kBatch - 1; i >= 0; i -= 2)
            Heap::Free(blocks[i]);
        for (int i = 0; i < kBatch; i += 2)
            Heap::Free(blocks[i]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

// What the default allocator's one mutex alone costs: taken and given back
// once per allocation and once per free of a batch, around a counter, with
// no heap at all. On four threads this is the floor under the manager's
// figure, since every allocation and free takes that same mutex.
void SharedMutexOnly(benchmark::State& state)
{
    static AdaptiveMutex mutex;
    static uint64_t counter = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < 2 * kBatch; ++i)
        {
            mutex.Lock();
            ++counter;
            mutex.Unlock();
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

BENCHMARK_TEMPLATE(AllocateAndFree, ManagerHeap)->Name("MemoryManager")->UseRealTime()->Threads(1)->Threads(4);
BENCHMARK_TEMPLATE(AllocateAndFree, GlibcHeap)->Name("glibc")->UseRealTime()->Threads(1)->Threads(4);
BENCHMARK_TEMPLATE(AllocateAndFree, MimallocHeap)->Name("mimalloc")->UseRealTime()->Threads(1)->Threads(4);
BENCHMARK(SharedMutexOnly)->UseRealTime()->Threads(1)->Threads(4);

void PrintRatios(const bench::RunTimes& times)
{
    printf("\nMemory manager time / other heap's time (lower is better):\n");
    for (const char* threads : {"threads:1", "threads:4"})
    {
        const std::string suffix = std::string("/real_time/") + threads;
        const double manager = times["MemoryManager" + suffix];
        if (manager <= 0.0)
            continue;
        for (const char* other : {"glibc", "mimalloc"})
        {
            const double time = times[other + suffix];
            if (time > 0.0)
                printf("  %-9s vs %-8s : %.2f\n", threads, other, manager / time);
        }
    }
    printf("The allocator's mutex alone (a lock and an unlock per allocation and per free) / glibc:\n");
    for (const char* threads : {"threads:1", "threads:4"})
    {
        const std::string suffix = std::string("/real_time/") + threads;
        const double mutex = times["SharedMutexOnly" + suffix];
        const double glibc = times["glibc" + suffix];
        if (mutex > 0.0 && glibc > 0.0)
            printf("  %-9s : %.2f\n", threads, mutex / glibc);
    }
}
} // namespace

int main(int argc, char** argv)
{
    SetCurrentThreadAsMainThread();
    StartMemoryManager();
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter(PrintRatios);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
