#pragma once

#include "Runtime/Network/UploadHandler.h"

#include <cstdint>

// Sends a copy of a byte array.
class UploadHandlerRaw : public UploadHandler
{
public:
    // No payload for null bytes or a length of 0.
    UploadHandlerRaw(const void* bytes, uint64_t length);
    ~UploadHandlerRaw() override;

    void Rewind() override { m_Position = 0; }
    uint64_t Read(void* destination, uint64_t elementSize, uint64_t elementCount) override;
    uint64_t GetRemaining() override { return m_Position < m_Length ? m_Length - m_Position : 0; }
    const uint8_t* GetData() override { return m_Payload; }
    uint64_t GetPosition() override { return m_Position; }
    float GetProgress() override;

private:
    uint8_t* m_Payload = nullptr;
    uint64_t m_Length = 0;
    uint64_t m_Position = 0;
};
