/*
 * Pins the text forms of GUID and Hash128 and the values of the CRC32 functions. The two text
 * forms differ in digit order, so each has its own example. The checksum is tested against known
 * values first, then against a slow bitwise version over many lengths, start offsets and splits.
 */
#include "Runtime/Core/Utilities/CRC32.h"
#include "Runtime/Core/Utilities/Word.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

TEST(GUID, TextWritesEachWordLeastSignificantDigitFirst)
{
    // Each word is written from its lowest hex digit up, so 0x12345678 becomes "87654321". The
    // hash code is the XOR of the words, to which the zero word adds nothing.
    GUID guid(0x12345678, 0, 0xFFFFFFFF, 0xABCDEF01);
    EXPECT_STREQ("8765432100000000ffffffff10fedcba", GUIDToString(guid).c_str());
    EXPECT_EQ(0x12345678u ^ 0xFFFFFFFFu ^ 0xABCDEF01u, GetGUIDHashCode(guid));
}

TEST(GUID, CreatedGUIDsAreDistinctVersion4UUIDs)
{
    GUID a = CreateGUID();
    GUID b = CreateGUID();
    EXPECT_TRUE(a.IsValid());
    EXPECT_FALSE(a == b);
    // In a version 4 UUID the high half of byte 6 is 4 and the top two bits of byte 8 are 10.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(a.data);
    EXPECT_EQ(0x40, bytes[6] & 0xF0);
    EXPECT_EQ(0x80, bytes[8] & 0xC0);
}

TEST(Hash128, TextIsTheSixteenBytesInMemoryOrder)
{
    // On a little-endian machine the lowest byte of the first value, 01, comes first in memory.
    Hash128 hash(0x0807060504030201ull, 0x100f0e0d0c0b0a09ull);
    EXPECT_STREQ("0102030405060708090a0b0c0d0e0f10", Hash128ToString(hash).c_str());
    EXPECT_STREQ("00000000000000000000000000000000", Hash128ToString(Hash128()).c_str());
}

TEST(CRC32, StandardCheckValues)
{
    EXPECT_EQ(0xCBF43926u, ComputeCRC32("123456789", 9));
    EXPECT_EQ(0u, ComputeCRC32("", 0));
    EXPECT_EQ(0x414FA339u, ComputeCRC32("The quick brown fox jumps over the lazy dog", 43));
    // The running value is passed on unfinished; CRC32End is applied once, after the last part.
    uint32_t crc = CRC32Update(kCRC32Begin, "1234", 4);
    crc = CRC32Update(crc, "56789", 5);
    EXPECT_EQ(0xCBF43926u, CRC32End(crc));
}

// The definition one bit at a time, against the eight-byte slices, their
// byte tail and a start anywhere in memory.
uint32_t BitwiseCRC32(const uint8_t* data, size_t size)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i)
    {
        crc ^= data[i];
        // 0 - (crc & 1) is all ones when the low bit is set and 0 otherwise, so the constant is
        // XORed in only for a set bit, without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

TEST(CRC32, EveryLengthOffsetAndSplitMatchesTheBitwiseDefinition)
{
    uint8_t bytes[80];
    for (size_t i = 0; i < sizeof(bytes); ++i)
        bytes[i] = uint8_t(i * 37u + 11u);
    for (size_t offset = 0; offset < 8; ++offset)
        for (size_t size = 0; offset + size <= 72; ++size)
        {
            const uint8_t* data = bytes + offset;
            const uint32_t expected = BitwiseCRC32(data, size);
            ASSERT_EQ(expected, ComputeCRC32(data, size)) << "offset " << offset << " size " << size;
            // Sizes 0 to 2 give a split of 0, which also covers an empty first update.
            const size_t split = size / 3;
            const uint32_t crc = CRC32Update(kCRC32Begin, data, split);
            ASSERT_EQ(expected, CRC32End(CRC32Update(crc, data + split, size - split)))
                << "offset " << offset << " size " << size << " split " << split;
        }
}

} // namespace
