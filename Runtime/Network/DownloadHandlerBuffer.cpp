#include "Runtime/Network/DownloadHandlerBuffer.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace
{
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
    // Bytes need no construction: grow (doubling) and copy in one run.
    const size_t at = m_Data.size();
    m_Data.resize(at + length);
    std::memcpy(m_Data.data() + at, bytes, length);
    CountReceived(length);
    return length;
}

void DownloadHandlerBuffer::ReceiveContentLength(uint64_t length)
{
    m_DeclaredLength = length;
    m_Data.reserve(static_cast<size_t>(std::min(length, GetReserveLimit())));
}

float DownloadHandlerBuffer::GetProgress()
{
    if (IsDone())
        return 1.0f;
    if (m_DeclaredLength != 0)
        return CappedRatio(m_Data.size(), m_DeclaredLength);
    if (m_Data.capacity() == 0)
        return 0.0f;
    return CappedRatio(m_Data.size(), m_Data.capacity());
}
