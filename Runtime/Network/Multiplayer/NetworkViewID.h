#pragma once

#include "Runtime/Core/Containers/String.h"

#include <cstdint>

namespace transport
{
class BitStream;
}

// The identifier of a network view. type 1: a view placed in a scene,
// numbered per level under a level prefix; type 0: allocated at run time
// (the prefix means nothing). All zeros: no view ID.
struct NetworkViewID
{
    uint32_t levelPrefix = 0;
    uint32_t id = 0;
    uint32_t type = 0;

    enum Type : uint32_t
    {
        kAllocatedID = 0,
        kSceneID = 1,
    };

    static NetworkViewID Scene(uint32_t levelPrefix, uint32_t id) { return NetworkViewID{levelPrefix, id, kSceneID}; }
    static NetworkViewID Allocated(uint32_t id) { return NetworkViewID{0, id, kAllocatedID}; }

    bool operator==(const NetworkViewID& other) const
    {
        return levelPrefix == other.levelPrefix && id == other.id && type == other.type;
    }
    bool operator!=(const NetworkViewID& other) const { return !(*this == other); }

    bool IsSceneID() const { return type == kSceneID; }
    // "SceneID: %u Level Prefix: %u" or "AllocatedID: %u".
    core::string ToString() const;

    // Bits of the smallest wire form that holds it; 0 when none does.
    int WireBitCount() const;
    // Appends the wire form. An ID no form holds is refused (logged,
    // nothing appended): writing a part of it would desynchronise the
    // stream.
    bool Write(transport::BitStream& stream) const;
    // Fewer than 16 bits left, a long form without its bits or the reserved
    // 64-bit form fail and leave all zeros.
    bool Read(transport::BitStream& stream);
};
