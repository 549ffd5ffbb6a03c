/*
 * Writes and reads length-prefixed strings without compressing them; both directions enforce the
 * same maximum length.
 */
#include "Platform/Transport/StringCompressor.h"

#include "Platform/Transport/BitStream.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <cstdint>

namespace transport
{
bool StringCompressor::EncodeString(const std::string& text, BitStream& stream)
{
    if (text.size() > kMaximumLength)
        CORVA_REPORT_RETURN(false, kLogModeError, "Transport: a string of %zu bytes is longer than %zu", text.size(),
                            kMaximumLength);
    // The check above keeps the size within 16 bits.
    stream.Write(static_cast<uint16_t>(text.size()));
    stream.WriteBytes(text.data(), text.size());
    return true;
}

bool StringCompressor::DecodeString(std::string& text, BitStream& stream)
{
    const size_t start = stream.GetReadOffset();
    uint16_t length = 0;
    // The length is checked against the unread bits before anything is allocated: a length of 10
    // needs 80 bits left.
    if (!stream.Read(length) || length > kMaximumLength || size_t(length) * 8 > stream.GetNumberOfUnreadBits())
    {
        // Rewinds to before the length, so a failed read consumes nothing.
        stream.SetReadOffset(start);
        return false;
    }
    std::string decoded(length, '\0');
    stream.ReadBytes(decoded.data(), length);
    text.swap(decoded);
    return true;
}
} // namespace transport
