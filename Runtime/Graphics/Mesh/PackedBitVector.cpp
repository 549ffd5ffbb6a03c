#include "Runtime/Graphics/Mesh/PackedBitVector.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
uint64_t BytesForBits(uint64_t bits)
{
    return (bits + 7) / 8;
}

uint32_t LowMask(uint32_t bits)
{
    return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u;
}

// The bytes must be zero where value goes; bits is 1 to 32.
void WriteBits(uint8_t* data, uint64_t bitPosition, uint32_t bits, uint32_t value)
{
    uint64_t v = uint64_t(value & LowMask(bits)) << (bitPosition & 7);
    uint8_t* p = data + (bitPosition >> 3);
    for (uint32_t remaining = uint32_t(bitPosition & 7) + bits; remaining > 0;
         remaining = remaining > 8 ? remaining - 8 : 0)
    {
        *p++ |= static_cast<uint8_t>(v);
        v >>= 8;
    }
}

// bits is 1 to 32; the caller has checked that the bits lie inside the
// size bytes. One unaligned 8-byte load where 8 bytes remain, else byte by byte.
inline uint32_t ReadBits(const uint8_t* data, size_t size, uint64_t bitPosition, uint32_t bits)
{
    const uint32_t shift = uint32_t(bitPosition & 7);
    const size_t first = size_t(bitPosition >> 3);
    uint64_t v = 0;
    if (first + 8 <= size)
        std::memcpy(&v, data + first, 8);
    else
        for (size_t i = first; i < size; ++i)
            v |= uint64_t(data[i]) << (8 * (i - first));
    return static_cast<uint32_t>(v >> shift) & LowMask(bits);
}

bool HoldsBits(const dynamic_array<uint8_t>& data, uint64_t bits)
{
    return BytesForBits(bits) <= data.size();
}
} // namespace

// --- Floats ------------------------------------------------------------------------

void PackedFloatVector::PackFloats(const float* data, uint32_t itemComponents, uint32_t itemStride, uint32_t numItems,
                                   int bitSize, bool adjustBitSize)
{
    float minimum = std::numeric_limits<float>::infinity();
    float maximum = -std::numeric_limits<float>::infinity();
    const uint8_t* item = reinterpret_cast<const uint8_t*>(data);
    for (uint32_t i = 0; i < numItems; ++i, item += itemStride)
    {
        for (uint32_t c = 0; c < itemComponents; ++c)
        {
            float v;
            std::memcpy(&v, item + 4 * c, 4);
            minimum = std::min(minimum, v);
            maximum = std::max(maximum, v);
        }
    }
    m_Range = maximum - minimum;
    m_Start = minimum;
    m_NumItems = itemComponents * numItems;

    if (adjustBitSize && m_Range > 0.0f)
        bitSize += static_cast<int>(std::ceil(std::log2(m_Range)));
    // A small range can ask for no bits or fewer: every value then reads as
    // the start, within the range of the true one.
    bitSize = std::clamp(bitSize, 0, static_cast<int>(kMaxPackedBits));
    m_BitSize = minimum == maximum ? 0 : static_cast<uint8_t>(bitSize);
    m_Data.clear();
    m_Data.resize(BytesForBits(uint64_t(m_BitSize) * m_NumItems), uint8_t(0));
    if (m_BitSize == 0)
        return;

    const float maxQ = static_cast<float>(LowMask(m_BitSize));
    const float inverseRange = 1.0f / m_Range;
    uint64_t bitPosition = 0;
    item = reinterpret_cast<const uint8_t*>(data);
    for (uint32_t i = 0; i < numItems; ++i, item += itemStride)
    {
        for (uint32_t c = 0; c < itemComponents; ++c)
        {
            float v;
            std::memcpy(&v, item + 4 * c, 4);
            // NaN clamps to 0.
            const float unit = std::clamp((v - m_Start) * inverseRange, 0.0f, 1.0f);
            float scaled = maxQ * (unit == unit ? unit : 0.0f) + 0.5f;
            uint32_t q = static_cast<uint32_t>(std::min(scaled, maxQ));
            WriteBits(m_Data.data(), bitPosition, m_BitSize, q);
            bitPosition += m_BitSize;
        }
    }
}

bool PackedFloatVector::UnpackFloats(void* data, uint32_t itemComponents, uint32_t itemStride, uint32_t start,
                                     int32_t numItems) const
{
    if (itemComponents == 0 || !IsConsistent() || start > m_NumItems)
        return false;
    const uint64_t items = numItems < 0 ? (m_NumItems - start) / itemComponents : uint64_t(numItems);
    if (start + items * itemComponents > m_NumItems)
        return false;

    const uint32_t bits = m_BitSize;
    uint8_t* out = static_cast<uint8_t*>(data);
    if (bits == 0)
    {
        for (uint64_t i = 0; i < items; ++i, out += itemStride)
            for (uint32_t c = 0; c < itemComponents; ++c)
                std::memcpy(out + 4 * c, &m_Start, 4);
        return true;
    }
    const double scale = double(m_Range) / double(LowMask(bits));
    const double offset = m_Start;
    const uint8_t* bytes = m_Data.data();
    const size_t size = m_Data.size();
    const uint32_t mask = LowMask(bits);
    uint64_t bitPosition = uint64_t(start) * bits;
    // Items whose last value ends 8 bytes before the end read with whole
    // 8-byte loads and no per-value test; the rest byte by byte.
    const uint64_t bitsPerItem = uint64_t(bits) * itemComponents;
    const uint64_t safeBits = size >= 8 ? (size - 8) * 8 : 0;
    uint64_t fastItems = 0;
    if (safeBits > bitPosition)
        fastItems = std::min<uint64_t>(items, (safeBits - bitPosition) / bitsPerItem);
    uint64_t i = 0;
    for (; i < fastItems; ++i, out += itemStride)
    {
        for (uint32_t c = 0; c < itemComponents; ++c, bitPosition += bits)
        {
            uint64_t window;
            std::memcpy(&window, bytes + (bitPosition >> 3), 8);
            const uint32_t q = static_cast<uint32_t>(window >> (bitPosition & 7)) & mask;
            const float v = static_cast<float>(scale * double(q) + offset);
            std::memcpy(out + 4 * c, &v, 4);
        }
    }
    for (; i < items; ++i, out += itemStride)
    {
        for (uint32_t c = 0; c < itemComponents; ++c, bitPosition += bits)
        {
            const float v = static_cast<float>(scale * double(ReadBits(bytes, size, bitPosition, bits)) + offset);
            std::memcpy(out + 4 * c, &v, 4);
        }
    }
    return true;
}

bool PackedFloatVector::IsConsistent() const
{
    return m_BitSize <= 32 && HoldsBits(m_Data, uint64_t(m_NumItems) * m_BitSize);
}

void PackedFloatVector::Clear()
{
    m_NumItems = 0;
    m_Range = 0.0f;
    m_Start = 0.0f;
    m_BitSize = 0;
    m_Data.clear_dealloc();
}

// --- Integers ----------------------------------------------------------------------

template <class T> void PackedIntVector::Pack(const T* data, uint32_t count)
{
    uint32_t maximum = 0;
    for (uint32_t i = 0; i < count; ++i)
        maximum = std::max<uint32_t>(maximum, data[i]);
    m_NumItems = count;
    m_BitSize = 0;
    while (m_BitSize < 32 && (maximum >> m_BitSize) != 0)
        ++m_BitSize;
    m_Data.clear();
    m_Data.resize(BytesForBits(uint64_t(m_BitSize) * count), uint8_t(0));
    if (m_BitSize == 0)
        return;
    uint64_t bitPosition = 0;
    for (uint32_t i = 0; i < count; ++i, bitPosition += m_BitSize)
        WriteBits(m_Data.data(), bitPosition, m_BitSize, data[i]);
}

template <class T> bool PackedIntVector::Unpack(T* data) const
{
    if (!IsConsistent())
        return false;
    const uint32_t bits = m_BitSize;
    if (bits == 0)
    {
        std::fill(data, data + m_NumItems, T(0));
        return true;
    }
    const uint8_t* bytes = m_Data.data();
    const size_t size = m_Data.size();
    const uint32_t mask = LowMask(bits);
    // As for floats: whole 8-byte loads up to 8 bytes before the end.
    const uint64_t safeBits = size >= 8 ? (size - 8) * 8 : 0;
    const uint32_t fast = static_cast<uint32_t>(std::min<uint64_t>(m_NumItems, safeBits / bits));
    uint64_t bitPosition = 0;
    uint32_t i = 0;
    for (; i < fast; ++i, bitPosition += bits)
    {
        uint64_t window;
        std::memcpy(&window, bytes + (bitPosition >> 3), 8);
        data[i] = static_cast<T>(static_cast<uint32_t>(window >> (bitPosition & 7)) & mask);
    }
    for (; i < m_NumItems; ++i, bitPosition += bits)
        data[i] = static_cast<T>(ReadBits(bytes, size, bitPosition, bits));
    return true;
}

void PackedIntVector::PackInts(const uint32_t* data, uint32_t count)
{
    Pack(data, count);
}

void PackedIntVector::PackInts(const uint16_t* data, uint32_t count)
{
    Pack(data, count);
}

bool PackedIntVector::UnpackInts(uint32_t* data) const
{
    return Unpack(data);
}

bool PackedIntVector::UnpackInts(uint16_t* data) const
{
    return Unpack(data);
}

bool PackedIntVector::IsConsistent() const
{
    return m_BitSize <= 32 && HoldsBits(m_Data, uint64_t(m_NumItems) * m_BitSize);
}

void PackedIntVector::Clear()
{
    m_NumItems = 0;
    m_BitSize = 0;
    m_Data.clear_dealloc();
}

// --- Quaternions -------------------------------------------------------------------

void PackedQuatVector::PackQuats(const Quaternionf* data, uint32_t count)
{
    m_NumItems = count;
    m_Data.clear();
    m_Data.resize(uint64_t(count) * 4, uint8_t(0));
    uint64_t bitPosition = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const Quaternionf& q = data[i];
        const float ax = std::fabs(q.x), ay = std::fabs(q.y), az = std::fabs(q.z), aw = std::fabs(q.w);
        int largest;
        if (aw > std::max(ax, std::max(ay, az)))
            largest = 3;
        else if (az > std::max(ax, ay))
            largest = 2;
        else if (ay > ax)
            largest = 1;
        else
            largest = 0;
        const uint32_t code = uint32_t(largest) + (q[largest] < 0.0f ? 4u : 0u);
        WriteBits(m_Data.data(), bitPosition, 3, code);
        bitPosition += 3;
        for (int component = 0; component < 4; ++component)
        {
            if (component == largest)
                continue;
            const uint32_t bits = component == (largest + 1) % 4 ? 9 : 10;
            const float unit = std::clamp((q[component] + 1.0f) * 0.5f, 0.0f, 1.0f);
            const uint32_t value =
                static_cast<uint32_t>(static_cast<float>(LowMask(bits)) * (unit == unit ? unit : 0.0f));
            WriteBits(m_Data.data(), bitPosition, bits, value);
            bitPosition += bits;
        }
    }
}

bool PackedQuatVector::UnpackQuats(Quaternionf* data) const
{
    if (!IsConsistent())
        return false;
    uint64_t bitPosition = 0;
    for (uint32_t i = 0; i < m_NumItems; ++i)
    {
        const uint32_t code = ReadBits(m_Data.data(), m_Data.size(), bitPosition, 3);
        bitPosition += 3;
        const int largest = int(code & 3);
        Quaternionf q;
        double sum = 0.0;
        for (int component = 0; component < 4; ++component)
        {
            if (component == largest)
                continue;
            const uint32_t bits = component == (largest + 1) % 4 ? 9 : 10;
            const double v =
                double(ReadBits(m_Data.data(), m_Data.size(), bitPosition, bits)) / (double(LowMask(bits)) * 0.5) - 1.0;
            bitPosition += bits;
            q[component] = static_cast<float>(v);
            sum += double(q[component]) * double(q[component]);
        }
        // Truncated components can sum a little above 1.
        const float dropped = static_cast<float>(std::sqrt(std::max(0.0, 1.0 - sum)));
        q[largest] = (code & 4) != 0 ? -dropped : dropped;
        data[i] = q;
    }
    return true;
}

bool PackedQuatVector::IsConsistent() const
{
    return uint64_t(m_NumItems) * 4 <= m_Data.size();
}

void PackedQuatVector::Clear()
{
    m_NumItems = 0;
    m_Data.clear_dealloc();
}
