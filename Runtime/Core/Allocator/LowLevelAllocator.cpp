#include "Runtime/Core/Allocator/LowLevelAllocator.h"

#include "Runtime/Services/Logging/LogAssert.h"

#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <mimalloc.h>
#include <sys/sysinfo.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define CORVA_SANITIZED_HEAP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CORVA_SANITIZED_HEAP 1
#endif

namespace
{
const char kMimallocLibrary[] = "libmimalloc.so.2";
constexpr size_t kReusedRangeBytes = size_t(256) << 20;

size_t ReadMachineMemory()
{
    struct sysinfo info;
    if (sysinfo(&info) != 0)
        return SIZE_MAX;
    const uint64_t unit = info.mem_unit != 0 ? info.mem_unit : 1;
    uint64_t total;
    if (__builtin_add_overflow(uint64_t(info.totalram), uint64_t(info.totalswap), &total) ||
        __builtin_mul_overflow(total, unit, &total) || total > SIZE_MAX)
        return SIZE_MAX;
    return static_cast<size_t>(total);
}
} // namespace

size_t LowLevelAllocator::GetMachineMemory()
{
    static const size_t memory = ReadMachineMemory();
    return memory;
}

LowLevelAllocator::PlatformHeap LowLevelAllocator::PlatformHeap::System()
{
    PlatformHeap heap;
    heap.m_Malloc = &malloc;
    heap.m_Realloc = &realloc;
    heap.m_Calloc = &calloc;
    heap.m_Free = &free;
    heap.m_LargestRequest = GetMachineMemory();
    return heap;
}

// mimalloc, where it is installed, is faster than glibc's on the many threads
// of the engine; it is loaded privately and called by its own names, so that
// malloc stays glibc's for the rest of the process.
bool LowLevelAllocator::PlatformHeap::LoadMimalloc(PlatformHeap& heap, const char*& missing)
{
    void* library = dlopen(kMimallocLibrary, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
    {
        missing = kMimallocLibrary;
        return false;
    }
    // Big blocks (a texture's pixels, a read file) on 2 MB pages: a 16 MB block
    // then faults in 8 times instead of 4,096, which made reading it three times
    // slower than copying it. It costs a few MB of resident memory.
    if (auto set = reinterpret_cast<void (*)(mi_option_t, long)>(dlsym(library, "mi_option_set")))
        set(mi_option_large_os_pages, 1);
    // Blocks of 16 MB and more are mapped for themselves and unmapped when
    // freed, so each new one came back as fresh pages the kernel zeroed first
    // (a third of reading a texture). An address range held from the start is
    // reused instead: what is freed in it stays resident, up to its size, for
    // the next big block. Untouched, it costs no memory.
    if (auto reserve = reinterpret_cast<int (*)(size_t, bool, bool)>(dlsym(library, "mi_reserve_os_memory")))
        reserve(kReusedRangeBytes, true, true);
    PlatformHeap loaded;
    loaded.m_Malloc = reinterpret_cast<void* (*)(size_t)>(dlsym(library, "mi_malloc"));
    loaded.m_Realloc = reinterpret_cast<void* (*)(void*, size_t)>(dlsym(library, "mi_realloc"));
    loaded.m_Calloc = reinterpret_cast<void* (*)(size_t, size_t)>(dlsym(library, "mi_calloc"));
    loaded.m_Free = reinterpret_cast<void (*)(void*)>(dlsym(library, "mi_free"));
    loaded.m_LargestRequest = GetMachineMemory();
    const struct
    {
        bool found;
        const char* name;
    } functions[] = {{loaded.m_Malloc != nullptr, "mi_malloc"},
                     {loaded.m_Realloc != nullptr, "mi_realloc"},
                     {loaded.m_Calloc != nullptr, "mi_calloc"},
                     {loaded.m_Free != nullptr, "mi_free"}};
    for (const auto& function : functions)
    {
        if (!function.found)
        {
            missing = function.name;
            return false;
        }
    }
    // Never closed: its blocks live until the process ends.
    heap = loaded;
    return true;
}

// Under a sanitizer the sanitizer's malloc must see every block.
LowLevelAllocator::PlatformHeap LowLevelAllocator::LoadPlatformHeap()
{
#ifndef CORVA_SANITIZED_HEAP
    PlatformHeap heap;
    const char* missing = nullptr;
    if (PlatformHeap::LoadMimalloc(heap, missing))
        return heap;
#endif
    return PlatformHeap::System();
}

void* LowLevelAllocator::PlatformHeap::Calloc(size_t count, size_t size) const
{
    size_t total;
    if (__builtin_mul_overflow(count, size, &total))
    {
        LogReport(0x11, "Overflow in memory allocator.");
        return nullptr;
    }
    if (total > m_LargestRequest)
        return nullptr;
    return m_Calloc(count, size);
}
