#pragma once

#include "Runtime/Network/UploadHandler.h"

#include <cstdint>

// Sends a run of bytes from its start: what a raw upload and a REST body
// share. The bytes belong to the derived handler.
class UploadHandlerBytes : public UploadHandler
{
public:
    void Rewind() override { m_Position = 0; }
    // kNoPayload without bytes, 0 at the end.
    uint64_t Read(void* destination, uint64_t elementSize, uint64_t elementCount) override;
    uint64_t GetRemaining() override { return m_Position < m_Length ? m_Length - m_Position : 0; }
    const uint8_t* GetData() override { return m_Bytes; }
    uint64_t GetPosition() override { return m_Position; }
    float GetProgress() override;

protected:
    void SetBytes(const uint8_t* bytes, uint64_t length)
    {
        m_Bytes = bytes;
        m_Length = length;
        m_Position = 0;
    }

private:
    const uint8_t* m_Bytes = nullptr;
    uint64_t m_Length = 0;
    uint64_t m_Position = 0;
};
