#include "Runtime/Network/UploadHandlerRaw.h"

#include "Runtime/Core/Memory/MemoryManager.h"

#include <cstring>

UploadHandlerRaw::UploadHandlerRaw(const void* bytes, uint64_t length)
{
    if (bytes == nullptr || length == 0)
        return;
    m_Payload = static_cast<uint8_t*>(CORVA_MALLOC_ALIGNED(kMemWebRequest, length, 16));
    std::memcpy(m_Payload, bytes, length);
    m_Length = length;
}

UploadHandlerRaw::~UploadHandlerRaw()
{
    CORVA_FREE(kMemWebRequest, m_Payload);
    m_Payload = nullptr;
    m_Length = 0;
    m_Position = 0;
}

uint64_t UploadHandlerRaw::Read(void* destination, uint64_t elementSize, uint64_t elementCount)
{
    if (m_Payload == nullptr || m_Length == 0)
        return kNoPayload;
    if (m_Position >= m_Length)
        return 0;
    const uint64_t left = m_Length - m_Position;
    // A product past 64 bits asks for more than is left anyway.
    const bool overflows = elementSize != 0 && elementCount > UINT64_MAX / elementSize;
    const uint64_t wanted = overflows ? UINT64_MAX : elementSize * elementCount;
    const uint64_t count = wanted < left ? wanted : left;
    std::memcpy(destination, m_Payload + m_Position, count);
    m_Position += count;
    return count;
}

float UploadHandlerRaw::GetProgress()
{
    if (m_Length == 0)
        return 1.0f;
    return static_cast<float>(static_cast<double>(m_Position) / static_cast<double>(m_Length));
}
