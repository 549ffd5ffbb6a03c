#include "Runtime/Core/Memory/MemoryManager.h"

#include "Runtime/Services/Logging/LogAssert.h"

#include <cstdlib>
#include <cstring>
#include <malloc.h>

// First form: every label is served by the platform heap until the
// allocators arrive.

namespace
{
alignas(MemoryManager) unsigned char s_ManagerStorage[sizeof(MemoryManager)];
MemoryManager* s_Manager = nullptr;

size_t RoundAlignment(size_t alignment)
{
    return ((alignment - 1) | 15) + 1;
}

bool SizeOverflows(size_t size, size_t alignment, uint32_t options)
{
    size_t total;
    if (__builtin_add_overflow(size, ((alignment - 1) | 15), &total) || __builtin_add_overflow(total, 65537, &total))
    {
        LogReport((options & kAllocateOptionReturnNullIfOutOfMemory) ? 0x200 : 0x11, "Overflow in memory allocator.");
        return true;
    }
    return false;
}
} // namespace

const char* GetMemLabelName(MemLabel)
{
    return "Custom";
}

MemoryManager::MemoryManager()
    : m_NumAllocators(0), m_AllocatorsInitialized(false), m_Active(false), m_DebugMode(false),
      m_ThreadTempAllocator(nullptr), m_FallbackAllocator(nullptr), m_NextFreeCustomAllocator(0)
{
    for (int i = 0; i < kMaxCustomAllocators; ++i)
        m_CustomAllocators[i] = static_cast<uintptr_t>(i + 1);
    for (LabelRow& row : m_Labels)
        row = LabelRow{nullptr, 0};
}

MemoryManager& GetMemoryManager()
{
    if (s_Manager == nullptr)
        s_Manager = new (s_ManagerStorage) MemoryManager();
    return *s_Manager;
}

void* MemoryManager::Allocate(size_t size, size_t alignment, MemLabel, uint32_t options, const char*, int32_t)
{
    if (size == 0)
        size = 1;
    if (SizeOverflows(size, alignment, options))
        return nullptr;
    void* p = nullptr;
    if (posix_memalign(&p, RoundAlignment(alignment), size) != 0)
        return nullptr;
    return p;
}

void* MemoryManager::Reallocate(void* p, size_t size, size_t alignment, MemLabel label, uint32_t options,
                                const char* file, int32_t line)
{
    if (p == nullptr)
        return Allocate(size, alignment, label, options, file, line);
    if (size == 0)
    {
        Deallocate(p, label);
        return nullptr;
    }
    if (SizeOverflows(size, alignment, options))
        return nullptr;
    alignment = RoundAlignment(alignment);
    const size_t oldSize = malloc_usable_size(p);
    void* moved = realloc(p, size);
    if (moved == nullptr || (reinterpret_cast<uintptr_t>(moved) & (alignment - 1)) == 0)
        return moved;
    void* aligned = nullptr;
    if (posix_memalign(&aligned, alignment, size) != 0)
        return nullptr;
    memcpy(aligned, moved, oldSize < size ? oldSize : size);
    free(moved);
    return aligned;
}

void MemoryManager::Deallocate(void* p, MemLabel)
{
    free(p);
}

BaseAllocator* MemoryManager::GetAllocator(MemLabel) const
{
    return nullptr;
}

MemLabel MemoryManager::ResolveLabel(MemLabel label) const
{
    if (label >= 0 && label < kMemLabelCount && m_Labels[label].substitute != 0)
        return m_Labels[label].substitute;
    return label;
}

void MemoryManager::ThreadInitialize(size_t)
{
    m_AllocatorsInitialized = true;
    m_Active = true;
}

void MemoryManager::ThreadCleanup() {}

void MemoryManager::FrameMaintenance(bool) {}

void StartMemoryManager()
{
    GetMemoryManager().ThreadInitialize(0x100000);
}

void StopMemoryManager()
{
    GetMemoryManager().ThreadCleanup();
}

void* AllocateWithLabel(size_t size, size_t alignment, MemLabel label, uint32_t options, const char* file, int32_t line)
{
    return GetMemoryManager().Allocate(size, alignment, label, options, file, line);
}

void* NewWithLabel(size_t size, MemLabel label, size_t alignment, const char* file, int32_t line)
{
    return GetMemoryManager().Allocate(size, alignment, label, 0, file, line);
}

void* ReallocateWithLabel(void* p, size_t size, size_t alignment, MemLabel label, uint32_t options, const char* file,
                          int32_t line)
{
    return GetMemoryManager().Reallocate(p, size, alignment, label, options, file, line);
}

void FreeWithLabel(void* p, MemLabel label) noexcept
{
    GetMemoryManager().Deallocate(p, label);
}
