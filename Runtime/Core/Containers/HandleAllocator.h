#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"

#include <cstdint>

// 32-bit handles: a 24-bit index and an 8-bit generation. A live entry equals
// its handle; a free entry holds the next free index and the generation last
// handed out. Entry 0 is a sentinel and never handed out.
class HandleAllocator
{
public:
    typedef uint32_t Handle;
    static constexpr uint32_t kIndexMask = 0xFFFFFF;

    explicit HandleAllocator(MemLabel label);

    Handle Allocate();
    uint32_t AllocateIndex() { return Allocate() & kIndexMask; }
    void Free(Handle handle) { FreeIndex(handle & kIndexMask); }
    void FreeIndex(uint32_t index);
    bool IsValid(Handle handle) const;
    void FreeAll();
    void Destroy();

private:
    dynamic_array<uint32_t> m_Entries;
    int32_t m_FreeHead;
};
