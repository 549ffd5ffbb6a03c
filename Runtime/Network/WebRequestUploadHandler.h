#pragma once

#include "Runtime/Network/UploadHandlerBytes.h"

#include <cstdint>

namespace CorvaEngine
{
namespace CloudWebService
{
// Sends a REST client's body, which its owner keeps alive until the request
// has ended; it is not copied.
class WebRequestUploadHandler : public UploadHandlerBytes
{
public:
    WebRequestUploadHandler(const void* body, uint64_t length) { SetBytes(static_cast<const uint8_t*>(body), length); }
};
} // namespace CloudWebService
} // namespace CorvaEngine
