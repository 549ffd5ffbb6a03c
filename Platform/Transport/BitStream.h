#pragma once

#include <cstddef>
#include <cstdint>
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
    void WriteBitsOf(uint32_t value, uint32_t numberOfBits);
    bool ReadBitsOf(uint32_t& value, uint32_t numberOfBits);

    void Write0() { WriteBit(false); }
    void Write1() { WriteBit(true); }
    void WriteBit(bool bit);
    bool ReadBit(bool& bit);

    // Raw bytes at the current bit position.
    void WriteBytes(const void* input, size_t length);
    bool ReadBytes(void* output, size_t length);

    void Write(uint8_t value) { WriteBytes(&value, 1); }
    void Write(int8_t value) { WriteBytes(&value, 1); }
    void Write(uint16_t value);
    void Write(int16_t value) { Write(static_cast<uint16_t>(value)); }
    void Write(uint32_t value);
    void Write(int32_t value) { Write(static_cast<uint32_t>(value)); }
    void Write(uint64_t value);
    void Write(int64_t value) { Write(static_cast<uint64_t>(value)); }
    void Write(float value);
    void Write(double value);
    void Write(bool value) { WriteBit(value); }

    bool Read(uint8_t& value) { return ReadBytes(&value, 1); }
    bool Read(int8_t& value) { return ReadBytes(&value, 1); }
    bool Read(uint16_t& value);
    bool Read(int16_t& value);
    bool Read(uint32_t& value);
    bool Read(int32_t& value);
    bool Read(uint64_t& value);
    bool Read(int64_t& value);
    bool Read(float& value);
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
    void Reserve(size_t extraBits);
    // Appends the low `count` (1 to 8) bits of value, highest first.
    void AppendLowBits(uint32_t value, uint32_t count);
    uint32_t TakeLowBits(uint32_t count);

    std::vector<uint8_t> m_Data;
    size_t m_BitsUsed = 0;
    size_t m_ReadOffset = 0;
};
} // namespace transport
