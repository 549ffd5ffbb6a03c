#pragma once

#include <cstddef>
#include <string>

namespace transport
{
class BitStream;

// Strings on the wire: a 16-bit length, then the UTF-8 bytes.
class StringCompressor
{
public:
    // Longest string either side accepts, in bytes.
    static constexpr size_t kMaximumLength = 4096;

    // Refuses (logs, writes nothing) a string longer than the maximum.
    static bool EncodeString(const std::string& text, BitStream& stream);
    // Fails on a length over the maximum or past the stream's end; the text
    // is left as it was then.
    static bool DecodeString(std::string& text, BitStream& stream);
};
} // namespace transport
