#pragma once

#include "Runtime/Network/UploadHandlerBytes.h"

#include <cstdint>

// Sends a copy of a byte array.
class UploadHandlerRaw : public UploadHandlerBytes
{
public:
    // No payload for null bytes or a length of 0.
    UploadHandlerRaw(const void* bytes, uint64_t length);
    ~UploadHandlerRaw() override;

private:
    uint8_t* m_Payload = nullptr;
};
