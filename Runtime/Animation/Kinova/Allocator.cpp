#include "Runtime/Animation/Kinova/Allocator.h"

namespace kinova
{
namespace memory
{
void* KinovaAllocator::Allocate(size_t size, size_t alignment)
{
    return AllocateWithLabel(size, alignment, m_Label, kAllocateOptionNone, "", 0);
}

void KinovaAllocator::Deallocate(void* pointer)
{
    FreeWithLabel(pointer, m_Label);
}

void* InPlaceAllocator::Allocate(size_t size, size_t alignment)
{
    // Measured against what is left, so that no size can wrap the cursor.
    const uintptr_t end = m_Base + m_Size;
    const uintptr_t padding = AlignmentPadding(m_Cursor, alignment);
    if (padding > end - m_Cursor || size > end - m_Cursor - padding)
        return nullptr;
    const uintptr_t aligned = m_Cursor + padding;
    m_Cursor = aligned + size;
    return reinterpret_cast<void*>(aligned);
}
} // namespace memory
} // namespace kinova
