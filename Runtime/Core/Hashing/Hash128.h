#pragma once

#include <cstdint>
#include <cstring>

// A 128-bit content hash: two 64-bit words, first word first. On a little-endian machine its 16
// serialized bytes are the two words in memory order. All zeros means no hash.
struct Hash128
{
    uint64_t u64[2] = {0, 0};

    constexpr Hash128() = default;
    constexpr Hash128(uint64_t first, uint64_t second) : u64{first, second} {}

    constexpr bool IsValid() const { return u64[0] != 0 || u64[1] != 0; }

    constexpr bool operator==(const Hash128& o) const { return u64[0] == o.u64[0] && u64[1] == o.u64[1]; }
    constexpr bool operator!=(const Hash128& o) const { return !(*this == o); }
    constexpr bool operator<(const Hash128& o) const
    {
        return u64[0] != o.u64[0] ? u64[0] < o.u64[0] : u64[1] < o.u64[1];
    }

    // Byte i of the serialized form.
    uint8_t GetByte(int i) const
    {
        uint8_t bytes[16];
        std::memcpy(bytes, u64, sizeof(bytes));
        return bytes[i];
    }
    void SetByte(int i, uint8_t value)
    {
        uint8_t bytes[16];
        std::memcpy(bytes, u64, sizeof(bytes));
        bytes[i] = value;
        std::memcpy(u64, bytes, sizeof(bytes));
    }

    static const char* GetTypeString() { return "Hash128"; }
    static constexpr bool kMightContainPPtr = false;
    // Sixteen single bytes: never byte-swapped.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        static const char* const kNames[16] = {
            "bytes[0]", "bytes[1]", "bytes[2]",  "bytes[3]",  "bytes[4]",  "bytes[5]",  "bytes[6]",  "bytes[7]",
            "bytes[8]", "bytes[9]", "bytes[10]", "bytes[11]", "bytes[12]", "bytes[13]", "bytes[14]", "bytes[15]"};
        uint8_t* bytes = reinterpret_cast<uint8_t*>(u64);
        for (int i = 0; i < 16; ++i)
            transfer.Transfer(bytes[i], kNames[i]);
    }
};

static_assert(sizeof(Hash128) == 16, "Hash128 is 16 bytes");
