/*
 * Copies a byte run out in pieces, with each Read advancing the position that progress is computed
 * from.
 */
#include "Runtime/Network/UploadHandlerBytes.h"

#include <cstring>

uint64_t UploadHandlerBytes::Read(void* destination, uint64_t elementSize, uint64_t elementCount)
{
    if (m_Bytes == nullptr || m_Length == 0)
        return kNoPayload;
    if (m_Position >= m_Length)
        return 0;
    const uint64_t left = m_Length - m_Position;
    // A product past 64 bits asks for more than is left anyway.
    const bool overflows = elementSize != 0 && elementCount > UINT64_MAX / elementSize;
    const uint64_t wanted = overflows ? UINT64_MAX : elementSize * elementCount;
    // With 10 bytes and the position at 8, a request for 4 copies 2, and the next call returns 0.
    const uint64_t count = wanted < left ? wanted : left;
    std::memcpy(destination, m_Bytes + m_Position, count);
    m_Position += count;
    return count;
}

float UploadHandlerBytes::GetProgress()
{
    // An empty body counts as fully read, which also avoids dividing by zero.
    if (m_Length == 0)
        return 1.0f;
    return static_cast<float>(static_cast<double>(m_Position) / static_cast<double>(m_Length));
}
