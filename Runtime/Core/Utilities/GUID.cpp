/*
 * Draws random GUIDs from the kernel and turns them into text and hash codes; a failed draw yields
 * the all-zero GUID, which IsValid rejects.
 */
#include "Runtime/Core/Utilities/GUID.h"

#include "Runtime/Services/Logging/LogAssert.h"

#include <cerrno>
#include <cstring>
#include <sys/random.h>

GUID CreateGUID()
{
    uint8_t bytes[16];
    size_t filled = 0;
    while (filled < sizeof(bytes))
    {
        // A call may deliver fewer bytes than asked or be interrupted by a signal, so the loop
        // requests the rest from where it stopped.
        ssize_t n = getrandom(bytes + filled, sizeof(bytes) - filled, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            LogReport(kLogModeError, "CreateGUID: the system's random source failed");
            return GUID();
        }
        filled += static_cast<size_t>(n);
    }
    // A version-4 UUID, as the system's generator makes them.
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);
    // Fixes the top two bits at binary 10, the UUID variant: 0xFF becomes 0xBF.
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
    GUID guid;
    std::memcpy(guid.data, bytes, sizeof(bytes));
    return guid;
}

core::string GUIDToString(const GUID& guid)
{
    static const char kDigits[] = "0123456789abcdef";
    core::string result;
    result.resize(32);
    char* out = result.mutable_data();
    // A word of 0x1234abcd comes out as "dcba4321".
    for (int word = 0; word < 4; ++word)
        for (int digit = 0; digit < 8; ++digit)
            out[word * 8 + digit] = kDigits[(guid.data[word] >> (4 * digit)) & 15];
    return result;
}

uint32_t GetGUIDHashCode(const GUID& guid)
{
    return guid.data[0] ^ guid.data[1] ^ guid.data[2] ^ guid.data[3];
}
