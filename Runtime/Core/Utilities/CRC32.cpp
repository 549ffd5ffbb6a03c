#include "Runtime/Core/Utilities/CRC32.h"

#include <bit>
#include <cstring>

namespace
{
// Slicing by eight: table k gives the remainder of a byte followed by k zero
// bytes, so eight bytes fold into the remainder with eight independent loads
// instead of a chain of eight dependent ones.
struct CRC32Tables
{
    uint32_t entries[8][256];
    constexpr CRC32Tables() : entries{}
    {
        for (uint32_t i = 0; i < 256; ++i)
        {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entries[0][i] = c;
        }
        for (int k = 1; k < 8; ++k)
            for (uint32_t i = 0; i < 256; ++i)
            {
                const uint32_t previous = entries[k - 1][i];
                entries[k][i] = (previous >> 8) ^ entries[0][previous & 0xFF];
            }
    }
};
constexpr CRC32Tables kTables;
} // namespace

uint32_t CRC32Update(uint32_t crc, const void* data, size_t size)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    const auto& t = kTables.entries;
    if constexpr (std::endian::native == std::endian::little)
        for (; size >= 8; size -= 8, p += 8)
        {
            uint32_t low, high;
            std::memcpy(&low, p, 4);
            std::memcpy(&high, p + 4, 4);
            low ^= crc;
            crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
                  t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
        }
    for (; size > 0; --size, ++p)
        crc = t[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
    return crc;
}
