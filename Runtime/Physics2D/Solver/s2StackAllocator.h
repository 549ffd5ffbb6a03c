#pragma once

#include <cstdint>

constexpr int32_t s2_stackSize = 100 * 1024;
constexpr int32_t s2_maxStackEntries = 32;

struct s2StackEntry
{
    char* data;
    int32_t size;
    bool usedMalloc;
    // Of a heap block: what it holds, at least size.
    int32_t capacity;
};

// Heap blocks kept after release for later requests beyond the arena.
constexpr int32_t s2_heapCacheSize = 4;

struct s2StackOverflowEntry;

// Per-step scratch memory from a fixed arena, released strictly in reverse
// order of allocation. Requests that do not fit the arena come from the heap;
// the largest few heap blocks are kept when released and reused, so that a
// scene too large for the arena does not go to the heap in every step. They
// are returned at destruction.
// Beyond the 32 entries an allocation is reported and kept in a heap record
// of its own, so release stays in order; a release of anything but the most
// recent allocation is reported and ignored.
class s2StackAllocator
{
public:
    s2StackAllocator();
    ~s2StackAllocator();
    s2StackAllocator(const s2StackAllocator&) = delete;
    s2StackAllocator& operator=(const s2StackAllocator&) = delete;

    void* Allocate(int32_t size);
    // Releases the most recent allocation.
    void Free(void* p);

private:
    // The smallest kept block that holds size, or a new one.
    char* TakeHeapBlock(int32_t size, int32_t* capacity);
    // Keeps the block unless the cache holds larger ones only.
    void ReleaseHeapBlock(char* data, int32_t capacity);

    alignas(16) char m_data[s2_stackSize];
    int32_t m_index;
    s2StackEntry m_entries[s2_maxStackEntries];
    int32_t m_entryCount;
    struct HeapBlock
    {
        char* data;
        int32_t capacity;
    };
    HeapBlock m_heapCache[s2_heapCacheSize];
    int32_t m_heapCacheCount;
    // Allocations beyond the entries, the most recent first.
    s2StackOverflowEntry* m_overflow;
};
