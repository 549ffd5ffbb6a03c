#pragma once

#include "Runtime/Core/Containers/String.h"

#include <cstdint>

struct GUID
{
    uint32_t data[4] = {0, 0, 0, 0};

    bool IsValid() const { return (data[0] | data[1] | data[2] | data[3]) != 0; }
    friend bool operator==(const GUID& a, const GUID& b)
    {
        return a.data[0] == b.data[0] && a.data[1] == b.data[1] && a.data[2] == b.data[2] && a.data[3] == b.data[3];
    }
    friend bool operator<(const GUID& a, const GUID& b)
    {
        for (int i = 0; i < 4; ++i)
            if (a.data[i] != b.data[i])
                return a.data[i] < b.data[i];
        return false;
    }
};

// 16 bytes from the system's random UUID generator.
GUID CreateGUID();
// Each word as 8 lower-case hex digits, least significant digit first.
core::string GUIDToString(const GUID& guid);
uint32_t GetGUIDHashCode(const GUID& guid);
