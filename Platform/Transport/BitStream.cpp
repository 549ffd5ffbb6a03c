#include "Platform/Transport/BitStream.h"

namespace transport
{
BitStream::BitStream(const uint8_t* data, size_t length) : m_BitsUsed(length * 8)
{
    m_Data.resize(length + kSlack);
    if (length != 0)
        std::memcpy(m_Data.data(), data, length);
}

void BitStream::Grow(size_t bytes)
{
    m_Data.resize(bytes < m_Data.size() * 2 ? m_Data.size() * 2 : bytes);
}

void BitStream::WriteBits(const uint8_t* input, uint32_t numberOfBits)
{
    const uint32_t wholeBytes = numberOfBits / 8;
    WriteBytes(input, wholeBytes);
    if (numberOfBits & 7)
        AppendSequence(input[wholeBytes], numberOfBits & 7);
}

bool BitStream::ReadBits(uint8_t* output, uint32_t numberOfBits)
{
    if (numberOfBits > GetNumberOfUnreadBits())
        return false;
    const uint32_t wholeBytes = numberOfBits / 8;
    ReadBytes(output, wholeBytes);
    if (numberOfBits & 7)
        output[wholeBytes] = static_cast<uint8_t>(TakeSequence(numberOfBits & 7));
    return true;
}

void BitStream::WriteBytes(const void* input, size_t length)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(input);
    if ((m_BitsUsed & 7) == 0)
    {
        const size_t byte = m_BitsUsed >> 3;
        if (byte + length + kSlack > m_Data.size())
            Grow(byte + length + kSlack);
        if (length != 0)
            std::memcpy(m_Data.data() + byte, bytes, length);
        m_BitsUsed += length * 8;
        return;
    }
    size_t i = 0;
    for (; i + 4 <= length; i += 4)
        AppendSequence(
            uint32_t(bytes[i]) << 24 | uint32_t(bytes[i + 1]) << 16 | uint32_t(bytes[i + 2]) << 8 | bytes[i + 3], 32);
    for (; i < length; ++i)
        AppendSequence(bytes[i], 8);
}

bool BitStream::ReadBytes(void* output, size_t length)
{
    if (length > GetNumberOfUnreadBits() / 8)
        return false;
    uint8_t* bytes = static_cast<uint8_t*>(output);
    if ((m_ReadOffset & 7) == 0)
    {
        if (length != 0)
            std::memcpy(bytes, m_Data.data() + (m_ReadOffset >> 3), length);
        m_ReadOffset += length * 8;
        return true;
    }
    size_t i = 0;
    for (; i + 4 <= length; i += 4)
    {
        const uint32_t four = TakeSequence(32);
        bytes[i] = uint8_t(four >> 24);
        bytes[i + 1] = uint8_t(four >> 16);
        bytes[i + 2] = uint8_t(four >> 8);
        bytes[i + 3] = uint8_t(four);
    }
    for (; i < length; ++i)
        bytes[i] = static_cast<uint8_t>(TakeSequence(8));
    return true;
}

bool BitStream::Read(uint64_t& value)
{
    if (GetNumberOfUnreadBits() < 64)
        return false;
    const uint64_t high = TakeSequence(32);
    value = high << 32 | TakeSequence(32);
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
