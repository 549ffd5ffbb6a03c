/*
 * Checksums a buffer in one call, or piecewise by feeding one CRC32Update result into the next
 * before CRC32End.
 */
#pragma once

#include <cstddef>
#include <cstdint>

// The standard reflected CRC-32 (polynomial 0xEDB88320).
constexpr uint32_t kCRC32Begin = 0xFFFFFFFFu;
uint32_t CRC32Update(uint32_t crc, const void* data, size_t size);
inline uint32_t CRC32End(uint32_t crc)
{
    return ~crc;
}
inline uint32_t ComputeCRC32(const void* data, size_t size)
{
    return CRC32End(CRC32Update(kCRC32Begin, data, size));
}
