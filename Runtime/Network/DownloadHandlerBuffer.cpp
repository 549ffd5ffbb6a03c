#include "Runtime/Network/DownloadHandlerBuffer.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace
{
// A large body lands in fresh pages, and faulting them in 4 KB at a time
// costs more than the copy into them (in a virtual machine several times
// more): ask for huge pages before the first byte lands. Pages the heap
// hands back already mapped are left as they are.
void AdviseHugePages(void* data, size_t capacity)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + capacity) & ~(kHugePage - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)capacity;
#endif
}

std::atomic<uint64_t> s_ReserveLimit{DownloadHandlerBuffer::kDefaultReserveLimit};

float CappedRatio(uint64_t part, uint64_t whole)
{
    return std::min(1.0f, static_cast<float>(static_cast<double>(part) / static_cast<double>(whole)));
}
} // namespace

void DownloadHandlerBuffer::SetReserveLimit(uint64_t bytes)
{
    s_ReserveLimit.store(bytes, std::memory_order_relaxed);
}

uint64_t DownloadHandlerBuffer::GetReserveLimit()
{
    return s_ReserveLimit.load(std::memory_order_relaxed);
}

uint32_t DownloadHandlerBuffer::ReceiveData(const void* bytes, uint32_t length)
{
    // An empty piece copies nothing, and the array may have no block yet.
    if (length == 0)
        return 0;
    const size_t at = m_Data.size();
    const size_t needed = at + length;
    const size_t capacity = m_Data.capacity();
    // Past the reserve a declared length is trusted only as far as the data
    // has come: grow up to four times the capacity, but no further than that
    // length, so that a 100 MB answer makes one copy (of the reserve) and
    // ends exactly sized instead of doubling twice.
    const uint64_t declaredLength = m_DeclaredLength.load(std::memory_order_relaxed);
    if (needed > capacity && declaredLength > capacity)
    {
        const uint64_t declared = std::min<uint64_t>(declaredLength, SIZE_MAX);
        const size_t bounded = capacity > SIZE_MAX / kGrowthPastReserve ? SIZE_MAX : capacity * kGrowthPastReserve;
        Reserve(std::max(needed, std::min(static_cast<size_t>(declared), bounded)));
    }
    // Bytes need no construction: grow (doubling) and copy in one run.
    m_Data.resize(needed);
    std::memcpy(m_Data.data() + at, bytes, length);
    m_Capacity.store(m_Data.capacity(), std::memory_order_relaxed);
    CountReceived(length);
    return length;
}

void DownloadHandlerBuffer::ReceiveContentLength(uint64_t length)
{
    m_DeclaredLength.store(length, std::memory_order_relaxed);
    Reserve(static_cast<size_t>(std::min(length, GetReserveLimit())));
}

void DownloadHandlerBuffer::Reserve(size_t capacity)
{
    if (capacity <= m_Data.capacity())
        return;
    // A fresh block and one copy of the bytes so far: reallocating gains
    // nothing at these sizes (the heap copies them anyway) and holds the
    // allocator's lock across that copy.
    dynamic_array<uint8_t> grown(kMemWebRequest);
    grown.reserve(capacity);
    AdviseHugePages(grown.data(), capacity);
    grown.resize(m_Data.size());
    if (!m_Data.empty())
        std::memcpy(grown.data(), m_Data.data(), m_Data.size());
    m_Data = std::move(grown);
    m_Capacity.store(m_Data.capacity(), std::memory_order_relaxed);
}

float DownloadHandlerBuffer::GetProgress()
{
    if (IsDone())
        return 1.0f;
    const uint64_t received = GetReceivedBytes();
    const uint64_t declared = m_DeclaredLength.load(std::memory_order_relaxed);
    if (declared != 0)
        return CappedRatio(received, declared);
    const uint64_t capacity = m_Capacity.load(std::memory_order_relaxed);
    if (capacity == 0)
        return 0.0f;
    return CappedRatio(received, capacity);
}
