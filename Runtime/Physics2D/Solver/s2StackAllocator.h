#pragma once

#include <cstdint>

constexpr int32_t s2_stackSize = 100 * 1024;
constexpr int32_t s2_maxStackEntries = 32;

struct s2StackEntry
{
    char* data;
    int32_t size;
    bool usedMalloc;
};

struct s2StackOverflowEntry;

// Per-step scratch memory from a fixed arena, released strictly in reverse
// order of allocation. Requests that do not fit the arena come from the heap.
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
    alignas(16) char m_data[s2_stackSize];
    int32_t m_index;
    s2StackEntry m_entries[s2_maxStackEntries];
    int32_t m_entryCount;
    // Allocations beyond the entries, the most recent first.
    s2StackOverflowEntry* m_overflow;
};
