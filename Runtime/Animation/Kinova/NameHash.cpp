/*
 * Computes reflected CRC-32 hashes byte by byte from a 256-entry table. BuildCrcTable has to run
 * before the first hash, which the start-up registration arranges; until then the table is all
 * zeros. ComputeCrc32 complements the register at the end, while AppendPathCrc returns it as it is
 * so that a path can grow element by element.
 */
#include "Runtime/Animation/Kinova/NameHash.h"

#include "Runtime/Core/Utilities/RuntimeInitialize.h"

namespace
{
constinit CrcTable s_CrcTable = {};

constexpr uint32_t kPolynomial = 0x04C11DB7u;

uint32_t ReverseBits(uint32_t value, int bits)
{
    uint32_t reversed = 0;
    for (int i = 0; i < bits; ++i)
    {
        reversed = (reversed << 1) | (value & 1u);
        value >>= 1;
    }
    return reversed;
}

uint32_t Feed(uint32_t crc, const unsigned char* bytes, const unsigned char* end)
{
    for (; bytes != end; ++bytes)
        crc = s_CrcTable.entries[(crc ^ *bytes) & 0xFFu] ^ (crc >> 8);
    return crc;
}

uint32_t FeedText(uint32_t crc, const char* text)
{
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c != 0; ++c)
        crc = s_CrcTable.entries[(crc ^ *c) & 0xFFu] ^ (crc >> 8);
    return crc;
}

// Part of the animation module's runtime initialisation: every name hash
// reads the table.
void BuildCrcTableAtStartUp(void*)
{
    BuildCrcTable();
}

RegisterRuntimeInitializeAndCleanup s_CrcTableStartUp(&BuildCrcTableAtStartUp, nullptr);
} // namespace

const CrcTable& GetCrcTable()
{
    return s_CrcTable;
}

void BuildCrcTable()
{
    for (uint32_t i = 0; i < 256; ++i)
    {
        // The byte, most significant bit first, through a shift register that
        // starts at 0; the reflected table takes it bit-reversed at the
        // bit-reversed index.
        uint32_t crc = 0;
        for (int bit = 7; bit >= 0; --bit)
        {
            const uint32_t in = (i >> bit) & 1u;
            const uint32_t out = crc >> 31;
            crc <<= 1;
            if ((out ^ in) != 0)
                crc ^= kPolynomial;
        }
        // For i = 1 only the last step sees a set bit, so crc ends as 0x04C11DB7; it is stored
        // reversed, as 0xEDB88320, at entry 0x80.
        s_CrcTable.entries[ReverseBits(i, 8)] = ReverseBits(crc, 32);
    }
    s_CrcTable.filled = true;
}

uint32_t ComputeCrc32(const void* bytes, size_t length)
{
    const unsigned char* begin = static_cast<const unsigned char*>(bytes);
    return ~Feed(0xFFFFFFFFu, begin, begin + length);
}

uint32_t ComputeCrc32(const char* text)
{
    return text != nullptr ? ~FeedText(0xFFFFFFFFu, text) : 0u;
}

uint32_t AppendPathCrc(uint32_t state, const char* name)
{
    // Appending a and then b to the empty state hashes the bytes a/b. An empty first element
    // leaves the state empty, so the next gets no separator either; a null name after a non-empty
    // path still adds one.
    if (state != kEmptyPathCrc)
    {
        const unsigned char separator = '/';
        state = Feed(state, &separator, &separator + 1);
    }
    return name != nullptr ? FeedText(state, name) : state;
}
