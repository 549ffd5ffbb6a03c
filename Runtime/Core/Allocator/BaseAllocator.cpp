#include "Runtime/Core/Allocator/BaseAllocator.h"

#include <atomic>

namespace
{
// The first allocator gets 17.
constinit std::atomic<int32_t> s_NextIdentifier{16};
} // namespace

BaseAllocator::BaseAllocator(const char* name)
    : m_Name(name), m_Identifier(++s_NextIdentifier), m_NumAllocations(0), m_UsedBytes(0), m_ReservedBytes(0),
      m_PeakUsedBytes(0), m_BookkeepingBytes(0)
{
}

bool BaseAllocator::TryDeallocate(void* p)
{
    if (!Contains(p))
        return false;
    Deallocate(p);
    return true;
}
