/*
 * Copies the caller's bytes at construction and lets the base class read from that copy, so the
 * caller may free its own.
 */
#include "Runtime/Network/UploadHandlerRaw.h"

#include "Runtime/Core/Memory/MemoryManager.h"

#include <cstring>

UploadHandlerRaw::UploadHandlerRaw(const void* bytes, uint64_t length)
{
    if (bytes == nullptr || length == 0)
        return;
    m_Payload = static_cast<uint8_t*>(CORVA_MALLOC_ALIGNED(kMemWebRequest, length, 16));
    std::memcpy(m_Payload, bytes, length);
    SetBytes(m_Payload, length);
}

UploadHandlerRaw::~UploadHandlerRaw()
{
    // Clears the base's borrowed pointer before the payload it refers to is freed.
    SetBytes(nullptr, 0);
    CORVA_FREE(kMemWebRequest, m_Payload);
}
