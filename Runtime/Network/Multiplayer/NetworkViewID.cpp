#include "Runtime/Network/Multiplayer/NetworkViewID.h"

#include "Platform/Transport/BitStream.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <cstdio>

namespace
{
constexpr uint32_t kViewIDShortSceneMaxId = 1023;
constexpr uint32_t kViewIDShortSceneMaxPrefix = 15;
constexpr uint32_t kViewIDLongSceneMaxId = 16383;
constexpr uint32_t kViewIDLongSceneMaxPrefix = 32767;
constexpr uint32_t kViewIDShortAllocatedMaxId = 16383;
constexpr uint32_t kViewIDLongAllocatedMaxId = 536870911;
} // namespace

core::string NetworkViewID::ToString() const
{
    char text[128];
    if (type == kSceneID)
        std::snprintf(text, sizeof(text), "SceneID: %u Level Prefix: %u", id, levelPrefix);
    else
        std::snprintf(text, sizeof(text), "AllocatedID: %u", id);
    return core::string(text);
}

int NetworkViewID::WireBitCount() const
{
    if (type == kSceneID)
    {
        if (id <= kViewIDShortSceneMaxId && levelPrefix <= kViewIDShortSceneMaxPrefix)
            return 16;
        if (id <= kViewIDLongSceneMaxId && levelPrefix <= kViewIDLongSceneMaxPrefix)
            return 32;
        return 0;
    }
    if (type == kAllocatedID)
    {
        if (id <= kViewIDShortAllocatedMaxId)
            return 16;
        if (id <= kViewIDLongAllocatedMaxId)
            return 32;
    }
    return 0;
}

bool NetworkViewID::Write(transport::BitStream& stream) const
{
    const int bits = WireBitCount();
    if (bits == 0)
        CORVA_REPORT_RETURN(false, kLogModeError, "Network view ID %s cannot be sent (type %u)", ToString().c_str(),
                            type);
    if (bits == 16)
    {
        stream.Write0();
        if (type == kSceneID)
        {
            stream.Write0();
            stream.WriteBitsOf(levelPrefix, 4);
            stream.WriteBitsOf(id, 10);
        }
        else
        {
            stream.Write1();
            stream.WriteBitsOf(id, 14);
        }
        return true;
    }
    stream.Write1();
    stream.Write0();
    if (type == kSceneID)
    {
        stream.Write0();
        stream.WriteBitsOf(levelPrefix, 15);
        stream.WriteBitsOf(id, 14);
    }
    else
    {
        stream.Write1();
        stream.WriteBitsOf(id, 29);
    }
    return true;
}

bool NetworkViewID::Read(transport::BitStream& stream)
{
    *this = NetworkViewID();
    if (stream.GetNumberOfUnreadBits() < 16)
        return false;
    bool longForm = false, reserved = false, allocated = false;
    stream.ReadBit(longForm);
    if (longForm)
    {
        stream.ReadBit(reserved);
        // The 64-bit form is reserved: no writer makes it, and reading one
        // bit of it would leave the rest of the stream misread.
        if (reserved || stream.GetNumberOfUnreadBits() < 30)
            return false;
        stream.ReadBit(allocated);
        if (allocated)
        {
            stream.ReadBitsOf(id, 29);
            type = kAllocatedID;
        }
        else
        {
            stream.ReadBitsOf(levelPrefix, 15);
            stream.ReadBitsOf(id, 14);
            type = kSceneID;
        }
        return true;
    }
    stream.ReadBit(allocated);
    if (allocated)
    {
        stream.ReadBitsOf(id, 14);
        type = kAllocatedID;
    }
    else
    {
        stream.ReadBitsOf(levelPrefix, 4);
        stream.ReadBitsOf(id, 10);
        type = kSceneID;
    }
    return true;
}
