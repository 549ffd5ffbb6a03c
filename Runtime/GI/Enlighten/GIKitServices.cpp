/*
 * Routes the kit's allocations and error messages to the engine through one static allocator
 * object and one callback, both registered and cleared together.
 */
#include "Runtime/GI/Enlighten/GIKitServices.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Services/Logging/LogAssert.h"

void* CorvaGeoMemory::Allocate(size_t size, size_t alignment, const char* name)
{
    // Alignments below 16 are raised: 4 becomes 16, 64 stays 64. Exhausted memory comes back as
    // null, which callers must check.
    return AllocateWithLabel(size, alignment < 16 ? 16 : alignment, kMemGI, kAllocateOptionReturnNullIfOutOfMemory,
                             name, 0);
}

void CorvaGeoMemory::Free(void* p)
{
    FreeWithLabel(p, kMemGI);
}

static void CorvaGIKitError(const char* message)
{
    LogReport(kLogModeError, message);
}

static CorvaGeoMemory s_CorvaGeoMemory;

void InstallGIKitServices()
{
    Geo::SetMemoryAllocator(&s_CorvaGeoMemory);
    Geo::SetErrorHandler(&CorvaGIKitError);
}

void RemoveGIKitServices()
{
    Geo::SetMemoryAllocator(nullptr);
    Geo::SetErrorHandler(nullptr);
}
