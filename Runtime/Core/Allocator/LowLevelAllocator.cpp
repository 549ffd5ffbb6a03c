#include "Runtime/Core/Allocator/LowLevelAllocator.h"

#include "Runtime/Services/Logging/LogAssert.h"

#include <cstdlib>

void* LowLevelAllocator::Malloc(size_t size)
{
    return malloc(size);
}

void* LowLevelAllocator::Realloc(void* p, size_t size)
{
    return realloc(p, size);
}

void LowLevelAllocator::Free(void* p, size_t)
{
    free(p);
}

void* LowLevelAllocator::Calloc(size_t count, size_t size)
{
    size_t total;
    if (__builtin_mul_overflow(count, size, &total))
    {
        LogReport(0x11, "Overflow in memory allocator.");
        return nullptr;
    }
    return calloc(count, size);
}
