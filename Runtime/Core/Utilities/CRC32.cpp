#include "Runtime/Core/Utilities/CRC32.h"

namespace
{
struct CRC32Table
{
    uint32_t entries[256];
    constexpr CRC32Table() : entries{}
    {
        for (uint32_t i = 0; i < 256; ++i)
        {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entries[i] = c;
        }
    }
};
constexpr CRC32Table kTable;
} // namespace

uint32_t CRC32Update(uint32_t crc, const void* data, size_t size)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i)
        crc = kTable.entries[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}
