#pragma once

#include "Runtime/Core/Allocator/BaseAllocator.h"

// The platform heap, for the global operator new. No statistics.
class IphoneNewLabelAllocator : public BaseAllocator
{
public:
    explicit IphoneNewLabelAllocator(const char* name) : BaseAllocator(name) {}

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* p, size_t size, size_t alignment) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetBlockSize(const void* p) const override;
};

// The platform heap's block-size query: the usable size of a block that the
// heap handed out through these functions, 0 for any other pointer (interior
// or foreign ones included). glibc's own query is undefined on pointers it
// did not hand out, so the live blocks are recorded here.
namespace PlatformHeap
{
void* Malloc(size_t size);
void* AlignedMalloc(size_t size, size_t alignment);
void* Realloc(void* p, size_t size);
void Free(void* p);
size_t BlockSize(const void* p);
// Frees p when it is a live block of these functions; says so.
bool TryFree(void* p);
} // namespace PlatformHeap
