/*
 * Sends the solver's allocations to the labelled memory manager, so a block from s2Alloc must
 * return through s2Free, which uses the same label.
 */
#include "Runtime/Physics2D/Solver/s2Common.h"

#include "Runtime/Core/Memory/MemoryManager.h"

#include <cstdarg>
#include <cstdio>

void* s2Alloc(int32_t size)
{
    return AllocateWithLabel(static_cast<size_t>(size), 16, kMemPhysics2D, kAllocateOptionNone, "", 0);
}

void s2Free(void* mem)
{
    FreeWithLabel(mem, kMemPhysics2D);
}

void s2Log(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
}
