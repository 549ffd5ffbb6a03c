#include "Platform/Transport/BitStream.h"

#include <cstring>

namespace transport
{
BitStream::BitStream(const uint8_t* data, size_t length) : m_Data(data, data + length), m_BitsUsed(length * 8)
{
}

void BitStream::Reserve(size_t extraBits)
{
    const size_t bytes = (m_BitsUsed + extraBits + 7) / 8;
    if (bytes > m_Data.size())
        m_Data.resize(bytes < m_Data.size() * 2 ? m_Data.size() * 2 : bytes);
}

void BitStream::AppendLowBits(uint32_t value, uint32_t count)
{
    value &= (1u << count) - 1u;
    const size_t byte = m_BitsUsed >> 3;
    const uint32_t used = static_cast<uint32_t>(m_BitsUsed & 7);
    const uint32_t room = 8 - used;
    if (used == 0)
        m_Data[byte] = 0;
    if (count <= room)
    {
        m_Data[byte] = static_cast<uint8_t>(m_Data[byte] | (value << (room - count)));
    }
    else
    {
        const uint32_t spill = count - room;
        m_Data[byte] = static_cast<uint8_t>(m_Data[byte] | (value >> spill));
        m_Data[byte + 1] = static_cast<uint8_t>(value << (8 - spill));
    }
    m_BitsUsed += count;
}

uint32_t BitStream::TakeLowBits(uint32_t count)
{
    const size_t byte = m_ReadOffset >> 3;
    const uint32_t used = static_cast<uint32_t>(m_ReadOffset & 7);
    uint32_t window = static_cast<uint32_t>(m_Data[byte]) << 8;
    if (used + count > 8)
        window |= m_Data[byte + 1];
    m_ReadOffset += count;
    return (window >> (16 - used - count)) & ((1u << count) - 1u);
}

void BitStream::WriteBits(const uint8_t* input, uint32_t numberOfBits)
{
    Reserve(numberOfBits);
    const uint32_t wholeBytes = numberOfBits / 8;
    if ((m_BitsUsed & 7) == 0)
    {
        std::memcpy(m_Data.data() + (m_BitsUsed >> 3), input, wholeBytes);
        m_BitsUsed += size_t(wholeBytes) * 8;
    }
    else
    {
        for (uint32_t i = 0; i < wholeBytes; ++i)
            AppendLowBits(input[i], 8);
    }
    if (numberOfBits & 7)
        AppendLowBits(input[wholeBytes], numberOfBits & 7);
}

bool BitStream::ReadBits(uint8_t* output, uint32_t numberOfBits)
{
    if (numberOfBits > GetNumberOfUnreadBits())
        return false;
    const uint32_t wholeBytes = numberOfBits / 8;
    if ((m_ReadOffset & 7) == 0)
    {
        std::memcpy(output, m_Data.data() + (m_ReadOffset >> 3), wholeBytes);
        m_ReadOffset += size_t(wholeBytes) * 8;
    }
    else
    {
        for (uint32_t i = 0; i < wholeBytes; ++i)
            output[i] = static_cast<uint8_t>(TakeLowBits(8));
    }
    if (numberOfBits & 7)
        output[wholeBytes] = static_cast<uint8_t>(TakeLowBits(numberOfBits & 7));
    return true;
}

void BitStream::WriteBitsOf(uint32_t value, uint32_t numberOfBits)
{
    const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    WriteBits(bytes, numberOfBits > 32 ? 32 : numberOfBits);
}

bool BitStream::ReadBitsOf(uint32_t& value, uint32_t numberOfBits)
{
    if (numberOfBits > 32)
        return false;
    uint8_t bytes[4] = {0, 0, 0, 0};
    if (!ReadBits(bytes, numberOfBits))
        return false;
    value = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    return true;
}

void BitStream::WriteBit(bool bit)
{
    Reserve(1);
    AppendLowBits(bit ? 1u : 0u, 1);
}

bool BitStream::ReadBit(bool& bit)
{
    if (GetNumberOfUnreadBits() < 1)
        return false;
    bit = TakeLowBits(1) != 0;
    return true;
}

void BitStream::WriteBytes(const void* input, size_t length)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(input);
    Reserve(length * 8);
    if ((m_BitsUsed & 7) == 0)
    {
        if (length != 0)
            std::memcpy(m_Data.data() + (m_BitsUsed >> 3), bytes, length);
        m_BitsUsed += length * 8;
        return;
    }
    for (size_t i = 0; i < length; ++i)
        AppendLowBits(bytes[i], 8);
}

bool BitStream::ReadBytes(void* output, size_t length)
{
    if (length * 8 > GetNumberOfUnreadBits())
        return false;
    uint8_t* bytes = static_cast<uint8_t*>(output);
    if ((m_ReadOffset & 7) == 0)
    {
        if (length != 0)
            std::memcpy(bytes, m_Data.data() + (m_ReadOffset >> 3), length);
        m_ReadOffset += length * 8;
        return true;
    }
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<uint8_t>(TakeLowBits(8));
    return true;
}

void BitStream::Write(uint16_t value)
{
    const uint8_t bytes[2] = {uint8_t(value >> 8), uint8_t(value)};
    WriteBytes(bytes, 2);
}

void BitStream::Write(uint32_t value)
{
    const uint8_t bytes[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
    WriteBytes(bytes, 4);
}

void BitStream::Write(uint64_t value)
{
    Write(static_cast<uint32_t>(value >> 32));
    Write(static_cast<uint32_t>(value));
}

void BitStream::Write(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    Write(bits);
}

void BitStream::Write(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    Write(bits);
}

bool BitStream::Read(uint16_t& value)
{
    uint8_t bytes[2];
    if (!ReadBytes(bytes, 2))
        return false;
    value = static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
    return true;
}

bool BitStream::Read(int16_t& value)
{
    uint16_t raw;
    if (!Read(raw))
        return false;
    value = static_cast<int16_t>(raw);
    return true;
}

bool BitStream::Read(uint32_t& value)
{
    uint8_t bytes[4];
    if (!ReadBytes(bytes, 4))
        return false;
    value = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | uint32_t(bytes[3]);
    return true;
}

bool BitStream::Read(int32_t& value)
{
    uint32_t raw;
    if (!Read(raw))
        return false;
    value = static_cast<int32_t>(raw);
    return true;
}

bool BitStream::Read(uint64_t& value)
{
    if (GetNumberOfUnreadBits() < 64)
        return false;
    uint32_t high = 0, low = 0;
    Read(high);
    Read(low);
    value = uint64_t(high) << 32 | low;
    return true;
}

bool BitStream::Read(int64_t& value)
{
    uint64_t raw;
    if (!Read(raw))
        return false;
    value = static_cast<int64_t>(raw);
    return true;
}

bool BitStream::Read(float& value)
{
    uint32_t bits;
    if (!Read(bits))
        return false;
    std::memcpy(&value, &bits, 4);
    return true;
}

bool BitStream::Read(double& value)
{
    uint64_t bits;
    if (!Read(bits))
        return false;
    std::memcpy(&value, &bits, 8);
    return true;
}

bool BitStream::IgnoreBits(uint32_t numberOfBits)
{
    if (numberOfBits > GetNumberOfUnreadBits())
        return false;
    m_ReadOffset += numberOfBits;
    return true;
}
} // namespace transport
