/*
 * Routes the kit's allocation callbacks into the engine's memory manager, allocating and freeing
 * under the same physics label.
 */
#include "Runtime/Physics/NovodexAllocator.h"

#include "Runtime/Core/Memory/MemoryManager.h"

namespace
{
constexpr size_t kKitAlignment = 16;
}

void* NovodexAllocator::allocate(size_t size, const char*, const char*, int)
{
    return AllocateWithLabel(size, kKitAlignment, kMemPhysics, kAllocateOptionNone, "", 0);
}

void NovodexAllocator::deallocate(void* ptr)
{
    FreeWithLabel(ptr, kMemPhysics);
}
