#pragma once

#include "Runtime/Network/UploadHandlerRaw.h"

#include <cstdint>

namespace CorvaEngine
{
namespace CloudWebService
{
// Sends a REST client's body. It is copied: a client reset or destroyed while
// its request still runs (a handler shut down mid-send) must not leave the
// transfer reading the owner's freed bytes.
class WebRequestUploadHandler : public UploadHandlerRaw
{
public:
    WebRequestUploadHandler(const void* body, uint64_t length) : UploadHandlerRaw(body, length) {}
};
} // namespace CloudWebService
} // namespace CorvaEngine
