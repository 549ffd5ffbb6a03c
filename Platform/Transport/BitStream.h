#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace transport
{
// A stream of bits over a growable byte buffer. Bits fill each byte from the
// top. An n-bit field is right-aligned: of the value's little-endian bytes
// the whole ones come first, then the low bits of the next. Numbers go in
// network byte order. A read past the end fails and leaves the value as it
// was.
class BitStream
{
public:
    BitStream() = default;
    // A copy of the bytes, ready to be read.
    BitStream(const uint8_t* data, size_t length);

    // Fields of 1 to any number of bits from `input` (see above).
    void WriteBits(const uint8_t* input, uint32_t numberOfBits);
    bool ReadBits(uint8_t* output, uint32_t numberOfBits);
    // The low `numberOfBits` (at most 32) of value, as a right-aligned field.
    void WriteBitsOf(uint32_t value, uint32_t numberOfBits)
    {
        if (numberOfBits > 32)
            numberOfBits = 32;
        AppendSequence(FieldSequence(value, numberOfBits), numberOfBits);
    }
    bool ReadBitsOf(uint32_t& value, uint32_t numberOfBits)
    {
        if (numberOfBits > 32 || numberOfBits > GetNumberOfUnreadBits())
            return false;
        value = FieldValue(TakeSequence(numberOfBits), numberOfBits);
        return true;
    }

    void Write0() { AppendSequence(0, 1); }
    void Write1() { AppendSequence(1, 1); }
    void WriteBit(bool bit) { AppendSequence(bit ? 1u : 0u, 1); }
    bool ReadBit(bool& bit)
    {
        if (GetNumberOfUnreadBits() < 1)
            return false;
        bit = TakeSequence(1) != 0;
        return true;
    }

    // Raw bytes at the current bit position.
    void WriteBytes(const void* input, size_t length);
    bool ReadBytes(void* output, size_t length);

    void Write(uint8_t value) { AppendSequence(value, 8); }
    void Write(int8_t value) { AppendSequence(uint8_t(value), 8); }
    void Write(uint16_t value) { AppendSequence(value, 16); }
    void Write(int16_t value) { AppendSequence(uint16_t(value), 16); }
    void Write(uint32_t value) { AppendSequence(value, 32); }
    void Write(int32_t value) { AppendSequence(uint32_t(value), 32); }
    void Write(uint64_t value)
    {
        AppendSequence(uint32_t(value >> 32), 32);
        AppendSequence(uint32_t(value), 32);
    }
    void Write(int64_t value) { Write(static_cast<uint64_t>(value)); }
    void Write(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        AppendSequence(bits, 32);
    }
    void Write(double value)
    {
        uint64_t bits;
        std::memcpy(&bits, &value, 8);
        Write(bits);
    }
    void Write(bool value) { WriteBit(value); }

    bool Read(uint8_t& value) { return ReadNumber(value, 8); }
    bool Read(int8_t& value) { return ReadNumber(value, 8); }
    bool Read(uint16_t& value) { return ReadNumber(value, 16); }
    bool Read(int16_t& value) { return ReadNumber(value, 16); }
    bool Read(uint32_t& value) { return ReadNumber(value, 32); }
    bool Read(int32_t& value) { return ReadNumber(value, 32); }
    bool Read(uint64_t& value);
    bool Read(int64_t& value);
    bool Read(float& value)
    {
        uint32_t bits;
        if (!Read(bits))
            return false;
        std::memcpy(&value, &bits, 4);
        return true;
    }
    bool Read(double& value);
    bool Read(bool& value) { return ReadBit(value); }

    // Skips bits; false (and nothing skipped) past the end.
    bool IgnoreBits(uint32_t numberOfBits);
    bool IgnoreBytes(uint32_t numberOfBytes) { return IgnoreBits(numberOfBytes * 8); }
    void ResetReadPointer() { m_ReadOffset = 0; }
    void ResetWritePointer() { m_BitsUsed = 0; }
    void Reset()
    {
        m_BitsUsed = 0;
        m_ReadOffset = 0;
    }
    // Moves the read position (clamped to the bits written).
    void SetReadOffset(size_t bitOffset) { m_ReadOffset = bitOffset < m_BitsUsed ? bitOffset : m_BitsUsed; }
    size_t GetReadOffset() const { return m_ReadOffset; }

    size_t GetNumberOfBitsUsed() const { return m_BitsUsed; }
    size_t GetNumberOfBytesUsed() const { return (m_BitsUsed + 7) / 8; }
    size_t GetNumberOfUnreadBits() const { return m_BitsUsed - m_ReadOffset; }
    const uint8_t* GetData() const { return m_Data.data(); }

private:
    // The buffer keeps room beyond the bits used, so that one 64-bit window
    // can be stored at the write position and loaded at any byte that holds
    // a bit.
    static constexpr size_t kSlack = 16;

    static uint64_t LoadBigEndian(const uint8_t* bytes)
    {
        uint64_t value;
        std::memcpy(&value, bytes, 8);
        return __builtin_bswap64(value);
    }
    static void StoreBigEndian(uint8_t* bytes, uint64_t value)
    {
        value = __builtin_bswap64(value);
        std::memcpy(bytes, &value, 8);
    }
    // A right-aligned field as the bits it puts on the wire, last bit lowest.
    static uint32_t FieldSequence(uint32_t value, uint32_t count)
    {
        uint32_t sequence = 0;
        const uint32_t whole = count / 8;
        for (uint32_t i = 0; i < whole; ++i)
            sequence = sequence << 8 | ((value >> (8 * i)) & 0xFFu);
        const uint32_t rest = count & 7;
        if (rest != 0)
            sequence = sequence << rest | ((value >> (8 * whole)) & ((1u << rest) - 1u));
        return sequence;
    }
    static uint32_t FieldValue(uint32_t sequence, uint32_t count)
    {
        uint32_t value = 0;
        const uint32_t whole = count / 8, rest = count & 7;
        if (rest != 0)
            value = (sequence & ((1u << rest) - 1u)) << (8 * whole);
        sequence >>= rest;
        for (uint32_t i = whole; i-- > 0;)
        {
            value |= (sequence & 0xFFu) << (8 * i);
            sequence >>= 8;
        }
        return value;
    }
    void Grow(size_t bytes);
    // Appends the low `count` (1 to 32) bits of sequence, highest first.
    void AppendSequence(uint32_t sequence, uint32_t count)
    {
        if (count == 0)
            return;
        const size_t byte = m_BitsUsed >> 3;
        if (byte + kSlack > m_Data.size())
            Grow(byte + kSlack);
        const uint32_t used = uint32_t(m_BitsUsed & 7);
        uint8_t* at = m_Data.data() + byte;
        const uint64_t kept = used == 0 ? 0 : (uint64_t(at[0]) << 56) & ~(~uint64_t(0) >> used);
        const uint64_t bits = uint64_t(sequence) & (~uint64_t(0) >> (64 - count));
        StoreBigEndian(at, kept | bits << (64 - used - count));
        m_BitsUsed += count;
    }
    // The next `count` (1 to 32) bits, highest first; the caller checked
    // that they are there.
    uint32_t TakeSequence(uint32_t count)
    {
        if (count == 0)
            return 0;
        const uint32_t used = uint32_t(m_ReadOffset & 7);
        const uint64_t window = LoadBigEndian(m_Data.data() + (m_ReadOffset >> 3));
        m_ReadOffset += count;
        return uint32_t((window << used) >> (64 - count));
    }
    template <class T> bool ReadNumber(T& value, uint32_t count)
    {
        if (count > GetNumberOfUnreadBits())
            return false;
        value = static_cast<T>(TakeSequence(count));
        return true;
    }

    std::vector<uint8_t> m_Data;
    size_t m_BitsUsed = 0;
    size_t m_ReadOffset = 0;
};
} // namespace transport
