/*
 * Checks the SpookyHash and CityHash functions against tables of fixed results, and Hash128 for
 * its byte layout and ordering. The message builders make repeatable input, so a table row needs
 * just a length and a result. Lengths are picked on both sides of the points where an algorithm
 * changes its path, and further tests cover misaligned input, seeds and chained calls. The table
 * values belong to these exact bytes, so changing a message builder makes them wrong.
 */
#include "Runtime/Core/Hashing/CityHash.h"
#include "Runtime/Core/Hashing/Hash128.h"
#include "Runtime/Core/Hashing/SpookyHash.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <vector>

// Expected values were computed by hash_reference.py beside this file, a separate implementation
// of the published algorithms; the SpookyHash inputs are the bytes i + 128 of its reference test.
namespace
{
// Byte i does not depend on n, so a shorter message is a prefix of a longer one. The cast wraps:
// byte 127 is 255 and byte 128 is 0.
std::vector<uint8_t> SpookyMessage(size_t n)
{
    std::vector<uint8_t> m(n);
    for (size_t i = 0; i < n; ++i)
        m[i] = uint8_t(i + 128);
    return m;
}

// Gives the same leading bytes for every n, because the state is carried from byte to byte and n
// only sets where the loop ends. That lets one buffer serve many lengths.
std::vector<uint8_t> CityMessage(size_t n)
{
    const uint64_t k0 = 0xc3a5c85c97cb3127ULL;
    std::vector<uint8_t> m(n);
    uint64_t a = 9, b = 777;
    for (size_t i = 0; i < n; ++i)
    {
        // The order of these updates matters: b takes in the new a before a is mixed. Unsigned
        // arithmetic wraps modulo 2^64, so the overflow is well defined.
        a += b;
        b += a;
        a = (a ^ (a >> 41)) * k0;
        b = (b ^ (b >> 41)) * k0 + i;
        m[i] = uint8_t(b >> 37);
    }
    return m;
}

// SpookyHash128 reads its seeds from the two words and writes the hash back over them. The seed is
// taken by value, so the caller's copy, such as kSeed, stays unchanged.
Hash128 Spooky(const void* data, size_t n, Hash128 seed = Hash128())
{
    SpookyHash128(data, n, &seed.u64[0], &seed.u64[1]);
    return seed;
}

struct SpookyCase
{
    size_t length;
    uint64_t hash1;
    uint64_t hash2;
};

// Short form below 192 bytes (32-byte steps, remainders of 0-31), long form from 192 (96-byte blocks).
const SpookyCase kSpookyUnseeded[] = {
    {0, 0x232706fc6bf50919ULL, 0x8b72ee65b4e851c7ULL},   {1, 0xa3bf77d970de1d26ULL, 0x7585c07813503b1bULL},
    {7, 0x1db2ef15f9f1a233ULL, 0x5ca241e95b7495e1ULL},   {8, 0x65314472ee193982ULL, 0xef2a350432174b2aULL},
    {15, 0x68e09c3383ec01f9ULL, 0x03fc84b7e6beb112ULL},  {16, 0x8d4789b8f274736cULL, 0x571fc8b06e34f05dULL},
    {31, 0xf99c41b7027bca7cULL, 0xb7f22776b43a1e77ULL},  {32, 0x8382f14fe5cfc8b6ULL, 0x97bee62a5b8d415eULL},
    {95, 0x792b56723abae1cbULL, 0xb490b0d4269e5fd1ULL},  {96, 0x37d30c651499b81aULL, 0x045532f32c53d362ULL},
    {97, 0xd0d4c35da2993951ULL, 0x5648c75caf6609e7ULL},  {191, 0x57067b56e13d9e19ULL, 0x2f4af0dc8be304d6ULL},
    {192, 0x246ed6ee77e012bdULL, 0xd3aeed226839e477ULL}, {193, 0x2cc90c582d05114cULL, 0x8d535d63e790b65cULL},
    {287, 0xae8b1714c22c642dULL, 0x40c6aadcaa589c12ULL}, {288, 0x4371099947880140ULL, 0x34556b92bc6745a9ULL},
    {300, 0x5442ec1537e2b1daULL, 0x6df5ca2601f64e63ULL},
};

// Both words are nonzero and differ, so swapping or dropping one seed would show up in the seeded
// table.
const Hash128 kSeed(0x0123456789abcdefULL, 0xfedcba9876543210ULL);
const SpookyCase kSpookySeeded[] = {
    {0, 0x9650bc819f542799ULL, 0xf0d126948b81e07fULL},   {15, 0x21cd5dcc81b6ecc8ULL, 0xaef4984fa0c205daULL},
    {16, 0x493fa3bf667514eaULL, 0x476de1359b21b7bdULL},  {31, 0x0c387ba4037418d6ULL, 0x1064f9a7d13b448aULL},
    {32, 0xa4e3317139986223ULL, 0x382fcd7743162cffULL},  {95, 0xc74bfa17c83e0b8eULL, 0x446ba5f9404db489ULL},
    {96, 0xbe42ef3503c388fbULL, 0x3d80eec18328812eULL},  {97, 0x6f9cd201df6d6c23ULL, 0x21d6baa414575eefULL},
    {191, 0x00048f3f2814b6bcULL, 0x714bbb0e1a7162dcULL}, {192, 0x1d58c9181e4d0353ULL, 0xf9be7682ec7143c3ULL},
    {288, 0x2021e1b9c220e493ULL, 0xeebca5e8eb845679ULL},
};

TEST(SpookyHash, MatchesReferenceAtBoundaryLengths)
{
    for (const SpookyCase& c : kSpookyUnseeded)
    {
        const std::vector<uint8_t> m = SpookyMessage(c.length);
        EXPECT_EQ(Spooky(m.data(), m.size()), Hash128(c.hash1, c.hash2)) << "length " << c.length;
    }
    for (const SpookyCase& c : kSpookySeeded)
    {
        const std::vector<uint8_t> m = SpookyMessage(c.length);
        EXPECT_EQ(Spooky(m.data(), m.size(), kSeed), Hash128(c.hash1, c.hash2)) << "seeded length " << c.length;
    }
}

TEST(SpookyHash, LowWordsMatchPublishedThirtyTwoBitResults)
{
    // The first entries of the published 32-bit results (seed 0): the low half of the first word.
    const uint32_t kPublished[] = {0x6bf50919, 0x70de1d26, 0xa2b37298, 0x35bc5fbf,
                                   0x8223b279, 0x5bcb315e, 0x53fe88a1, 0xf9f1a233};
    // The cast below keeps the low half: for length 0 the full first word is 0x232706fc6bf50919,
    // which leaves 0x6bf50919, the first entry.
    const std::vector<uint8_t> m = SpookyMessage(8);
    for (size_t n = 0; n < 8; ++n)
        EXPECT_EQ(uint32_t(Spooky(m.data(), n).u64[0]), kPublished[n]) << "length " << n;
}

TEST(SpookyHash, ResultDoesNotDependOnAlignment)
{
    const std::vector<uint8_t> m = SpookyMessage(300);
    for (size_t length : {size_t(31), size_t(97), size_t(191), size_t(300)})
    {
        const Hash128 aligned = Spooky(m.data(), length);
        for (size_t offset = 1; offset < 8; ++offset)
        {
            // The copy ends exactly at the end of the vector, and the zero bytes in front of it
            // must not affect the hash. Offsets 1 to 7 cover the ways to miss an 8-byte boundary.
            std::vector<uint8_t> shifted(length + offset);
            std::memcpy(shifted.data() + offset, m.data(), length);
            EXPECT_EQ(Spooky(shifted.data() + offset, length), aligned) << length << " at offset " << offset;
        }
    }
}

TEST(SpookyHash, SeedsChangeTheHashAndChainingFoldsValues)
{
    const uint64_t value8 = 0x1122334455667788ULL;
    const uint32_t value4 = 0x99aabbccu;
    EXPECT_NE(Spooky(&value8, 8), Spooky(&value8, 8, Hash128(1, 0)));
    // The position of a seed must matter too, so a hash that merely added or XORed the two seeds
    // would fail here.
    EXPECT_NE(Spooky(&value8, 8, Hash128(0, 1)), Spooky(&value8, 8, Hash128(1, 0)));

    // Folding an 8-byte and then a 4-byte value passes the first hash as the seeds of the second.
    const Hash128 folded = Spooky(&value4, 4, Spooky(&value8, 8));
    uint64_t h1 = 0, h2 = 0;
    SpookyHash128(&value8, 8, &h1, &h2);
    SpookyHash128(&value4, 4, &h1, &h2);
    EXPECT_EQ(folded, Hash128(h1, h2));
    EXPECT_NE(folded, Spooky(&value8, 8));
}

struct CityCase
{
    size_t length;
    uint64_t hash;
};

// Paths: up to 16 (0, 1-3, 4-7, 8-16), 17-32, 33-64, above 64 (64-byte chunks).
const CityCase kCityCases[] = {
    {0, 0x9ae16a3b2f90404fULL},   {1, 0xf592025a96e41782ULL},    {3, 0x87cbba12f9cfba24ULL},
    {4, 0x0bbd10179d5f1bb5ULL},   {7, 0x5d913e0b64412450ULL},    {8, 0xec8e16f499899345ULL},
    {15, 0x1069c03a33af7ab1ULL},  {16, 0xb16cbeb13d01a441ULL},   {17, 0xc5aa7ea87bfee0c4ULL},
    {31, 0x06e65024d181ada0ULL},  {32, 0xdfd34f271d38b837ULL},   {33, 0x1b0c9524abb4f39fULL},
    {63, 0xc3878e9ea97d4c23ULL},  {64, 0x2c4b8589f2e6f719ULL},   {65, 0xb75b0f2c52c8896aULL},
    {127, 0xf9e32c2ef13b2a80ULL}, {128, 0x280a58e5e0296ea3ULL},  {129, 0x8c9c117bdcf04da6ULL},
    {200, 0x083bd9b8e684dbd6ULL}, {1000, 0x6b9e250d097cafe3ULL},
};

TEST(CityHash, MatchesReferenceOnEveryPath)
{
    // The size must be at least the longest length in kCityCases, 1000, since each case hashes a
    // prefix of this buffer.
    const std::vector<uint8_t> m = CityMessage(1000);
    for (const CityCase& c : kCityCases)
        EXPECT_EQ(CityHash64(m.data(), c.length), c.hash) << "length " << c.length;
}

TEST(CityHash, MatchesPublishedTestVectors)
{
    // The published test suite hashes i bytes at offset i * i of its generated data.
    const uint64_t kPublished[] = {0x9ae16a3b2f90404fULL, 0x541150e87f415e96ULL, 0x0f3786a4b25827c1ULL,
                                   0xef923a7a1af78eabULL, 0x11df592596f41d88ULL, 0x831f448bdc5600b3ULL};
    // The last read is 5 bytes at offset 25 and ends at byte 30. The buffer has room for eight
    // entries; a ninth would need 72 bytes.
    const std::vector<uint8_t> m = CityMessage(64);
    for (size_t i = 0; i < std::size(kPublished); ++i)
        EXPECT_EQ(CityHash64(m.data() + i * i, i), kPublished[i]) << "length " << i;
}

TEST(CityHash, ResultDoesNotDependOnAlignment)
{
    const std::vector<uint8_t> m = CityMessage(200);
    // One length for each of the paths 4-7, 17-32, 33-64 and above 64.
    for (size_t length : {size_t(5), size_t(17), size_t(40), size_t(200)})
    {
        for (size_t offset = 1; offset < 8; ++offset)
        {
            std::vector<uint8_t> shifted(length + offset);
            std::memcpy(shifted.data() + offset, m.data(), length);
            EXPECT_EQ(CityHash64(shifted.data() + offset, length), CityHash64(m.data(), length))
                << length << " at offset " << offset;
        }
    }
}

TEST(Hash128, BytesAreTheWordsInMemoryOrderAndOrderingIsFirstWordFirst)
{
    // The lowest byte of the first word is byte 0 and the highest byte of the second is byte 15,
    // which is the memory layout on a little-endian machine.
    Hash128 h(0x0807060504030201ULL, 0x100f0e0d0c0b0a09ULL);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(h.GetByte(i), i + 1);
    h.SetByte(15, 0xff);
    EXPECT_EQ(h.u64[1], 0xff0f0e0d0c0b0a09ULL);

    EXPECT_FALSE(Hash128().IsValid());
    EXPECT_TRUE(Hash128(0, 1).IsValid());
    EXPECT_TRUE(Hash128(1, 0) < Hash128(2, 0));
    // The first word decides although the other second word is smaller, 5 against 0; the second
    // counts just when the first words are equal.
    EXPECT_TRUE(Hash128(1, 5) < Hash128(2, 0));
    EXPECT_TRUE(Hash128(1, 0) < Hash128(1, 1));
    EXPECT_FALSE(Hash128(1, 1) < Hash128(1, 1));
}
} // namespace
