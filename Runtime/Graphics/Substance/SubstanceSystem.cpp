/*
 * Keeps the installed system in a static pointer and pairs an allocation and a free callback under
 * one memory label.
 */
#include "Runtime/Graphics/Substance/SubstanceSystem.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Services/Logging/LogAssert.h"

namespace
{
SubstanceSystem* s_SubstanceSystem = nullptr;
}

SubstanceSystem* GetSubstanceSystem()
{
    return s_SubstanceSystem;
}

void SetSubstanceSystem(SubstanceSystem* system)
{
    s_SubstanceSystem = system;
}

void* SubstanceSystem::OnMalloc(size_t size, size_t alignment)
{
    // Running out of memory gives null here, so a caller must test the result before writing to
    // it.
    void* memory = AllocateWithLabel(size, alignment, kMemSubstance, kAllocateOptionReturnNullIfOutOfMemory, "", 0);
    if (memory == nullptr)
        LogReportFormat(kLogModeError, 0, "Could not allocate %d bytes in OnMalloc (SubstanceSystem)", int(size));
    return memory;
}

void SubstanceSystem::OnFree(void* memory)
{
    if (memory != nullptr)
        FreeWithLabel(memory, kMemSubstance);
}
