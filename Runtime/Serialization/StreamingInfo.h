#pragma once

#include "Runtime/Core/Containers/String.h"

#include <cstdint>

// Where data kept outside an object lies: a byte range of another file. Every
// transfer kind moves it as "offset", "size" and "path", then aligns.
struct StreamingInfo
{
    uint32_t offset = 0;
    uint32_t size = 0;
    core::string path;

    static const char* GetTypeString() { return "StreamingInfo"; }
};
