#pragma once

#include <cstddef>

// The platform heap: mimalloc where it is installed (called by its own names,
// so malloc itself stays glibc's), glibc's malloc in sanitized builds or
// without mimalloc.
class LowLevelAllocator
{
public:
    // Inline: every block of the default allocators passes here twice.
    static void* Malloc(size_t size) { return Heap().Malloc(size); }
    static void* Realloc(void* p, size_t size) { return Heap().Realloc(p, size); }
    // The size is ignored.
    static void Free(void* p, size_t = 0) { Heap().Free(p); }
    // Zero-filled; a count * size product that overflows is refused.
    static void* Calloc(size_t count, size_t size) { return Heap().Calloc(count, size); }

    // One heap's functions, with the refusals every call through this
    // allocator makes whichever heap serves it.
    class PlatformHeap
    {
    public:
        // A request larger than the machine could ever commit is refused
        // here, as out of memory: a heap that only reserves address space
        // would hand out a block whose first touch gets the process killed.
        void* Malloc(size_t size) const { return size <= m_LargestRequest ? m_Malloc(size) : nullptr; }
        // The block stays as it was when the new size is refused.
        void* Realloc(void* p, size_t size) const { return size <= m_LargestRequest ? m_Realloc(p, size) : nullptr; }
        void Free(void* p) const { m_Free(p); }
        void* Calloc(size_t count, size_t size) const;

        size_t GetLargestRequest() const { return m_LargestRequest; }

        // glibc's (the sanitizer's, under a sanitizer).
        static PlatformHeap System();
        // mimalloc's, loaded privately and never unloaded. False, naming the
        // library or the function that is missing, when it cannot be. Takes
        // no block itself: it runs before the engine's first one.
        static bool LoadMimalloc(PlatformHeap& heap, const char*& missing);

    private:
        void* (*m_Malloc)(size_t) = nullptr;
        void* (*m_Realloc)(void*, size_t) = nullptr;
        void* (*m_Calloc)(size_t, size_t) = nullptr;
        void (*m_Free)(void*) = nullptr;
        size_t m_LargestRequest = 0;
    };

    // The heap behind every call above, chosen once, before the first block:
    // a block must go back to the heap that gave it.
    static const PlatformHeap& Heap()
    {
        static const PlatformHeap heap = LoadPlatformHeap();
        return heap;
    }

    // Physical memory plus swap, read once.
    static size_t GetMachineMemory();

private:
    static PlatformHeap LoadPlatformHeap();
};
