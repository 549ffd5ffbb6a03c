/*
 * Packs arrays of floats, unsigned integers and quaternions into tightly packed little-endian bit
 * streams and reads them back. For floats and integers, packing first scans the input to fix a
 * range or bit width, then ORs each value into zeroed bytes at a running bit position. Unpacking
 * checks that the bytes cover the declared count, then PackedBitReader extracts whole groups of
 * eight values with a function picked by bit width, and PackedFloatReader scales them to floats.
 * Quaternions have a fixed 32-bit layout and use the single-value bit helpers instead. On x86-64
 * one shared flag switches group reads and conversions between plain and AVX2 code.
 */
#include "Runtime/Graphics/Mesh/PackedBitVector.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
// The AVX2 functions carry their own target attribute, so the rest of the code can be built for
// baseline x86-64 and the choice between the two is made at run time.
#define CORVA_PACKED_BITS_AVX2 1
#else
#define CORVA_PACKED_BITS_AVX2 0
#endif

namespace
{
// Rounds up to whole bytes: 10 bits need (10 + 7) / 8 = 2. The 64-bit argument lets callers
// multiply a 32-bit count by a bit width without overflow.
uint64_t BytesForBits(uint64_t bits)
{
    return (bits + 7) / 8;
}

// 10 bits give 0x3FF. 32 is handled apart because shifting a 32-bit value by its full width is
// undefined.
uint32_t LowMask(uint32_t bits)
{
    return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u;
}

// The bytes must be zero where value goes; bits is 1 to 32.
void WriteBits(uint8_t* data, uint64_t bitPosition, uint32_t bits, uint32_t value)
{
    // A 32-bit value shifted by up to 7 bits needs 39 bits, hence the 64-bit working value.
    // Masking keeps excess high bits out of the next value's place.
    uint64_t v = uint64_t(value & LowMask(bits)) << (bitPosition & 7);
    uint8_t* p = data + (bitPosition >> 3);
    // Counts the offset within the first byte as well as the value's bits. 10 bits at position 13
    // start at bit 5 of byte 1, so remaining is 15 and two bytes are touched; no byte past the
    // value is written.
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
    // On a little-endian machine the load and the byte loop build the same number. The loop keeps
    // reads inside the array near its end and leaves the absent high bytes zero.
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

// Value K of a group of 8 values of B bits each, little-endian.
template <uint32_t B, uint32_t K> inline uint32_t GroupValue(const uint8_t* group)
{
    // Eight values of B bits fill exactly B bytes, so each group starts on a byte boundary. Value
    // 3 of 10 bits starts at bit 30: the load begins at byte 3 and the shift is 6. At most 7 + 32
    // bits of the 64 loaded are needed.
    constexpr uint32_t kMask = B >= 32 ? 0xFFFFFFFFu : (1u << B) - 1u;
    uint64_t window;
    std::memcpy(&window, group + (K * B) / 8, 8);
    return static_cast<uint32_t>(window >> ((K * B) % 8)) & kMask;
}

// The fold expression unrolls the eight extractions with constant offsets and shifts. Output comes
// in full groups, so out must have room for 8 * groupCount values even if the caller wants fewer.
template <uint32_t B, uint32_t... K>
inline void ReadGroupsOf(const uint8_t* groups, size_t groupCount, uint32_t* out, std::integer_sequence<uint32_t, K...>)
{
    for (size_t g = 0; g < groupCount; ++g, groups += B, out += 8)
        ((out[K] = GroupValue<B, K>(groups)), ...);
}

template <uint32_t B> void ReadGroups(const uint8_t* groups, size_t groupCount, uint32_t* out)
{
    // Zero-width values occupy no bytes, so the input pointer is never read here; each value is 0.
    if constexpr (B == 0)
        std::fill(out, out + 8 * groupCount, 0u);
    else
        ReadGroupsOf<B>(groups, groupCount, out, std::make_integer_sequence<uint32_t, 8>());
}

template <uint32_t... B>
constexpr std::array<PackedBitReader::GroupReader, sizeof...(B)> MakeGroupReaders(std::integer_sequence<uint32_t, B...>)
{
    return {&ReadGroups<B>...};
}

// Indexed directly by bit width, 0 to 32 inclusive, hence 33 entries.
constexpr std::array<PackedBitReader::GroupReader, 33> kGroupReaders =
    MakeGroupReaders(std::make_integer_sequence<uint32_t, 33>());

// The bytes past a group's start that its loads reach: 8-byte loads at the
// byte of each value, or two 16-byte loads, at the group and at its fifth value.
constexpr size_t GroupReach(uint32_t bits)
{
    // For 10 bits the plain reads reach 8 + 8 = 16 bytes and the AVX2 reads 5 + 16 = 21, so 21 is
    // used. For 32 bits the plain reads reach further: 28 + 8 = 36. Taking the larger lets one
    // limit serve either reader.
    return std::max<size_t>((7 * bits) / 8 + 8, (4 * bits) / 8 + 16);
}

// Values as the plain loop converts them: every step rounds as it does.
template <bool Signed>
inline void ConvertValues(const uint32_t* q, uint32_t count, double scale, double offset, float* out)
{
    for (uint32_t i = 0; i < count; ++i)
        out[i] =
            static_cast<float>(scale * double(Signed ? double(static_cast<int32_t>(q[i])) : double(q[i])) + offset);
}

// Items of D converted values, stride bytes apart.
template <uint32_t D, bool Signed>
inline void ConvertItems(const uint32_t* q, uint32_t count, double scale, double offset, uint8_t* out, uint32_t stride)
{
    for (uint32_t i = 0; i < count; ++i, out += stride, q += D)
    {
        float values[D];
        for (uint32_t c = 0; c < D; ++c)
            values[c] =
                static_cast<float>(scale * double(Signed ? double(static_cast<int32_t>(q[c])) : double(q[c])) + offset);
        // Copied as bytes, so out needs no float alignment, and only the 4 * D bytes of the item
        // are written; the rest of the stride keeps its contents.
        std::memcpy(out, values, sizeof(values));
    }
}

typedef void (*ItemConverter)(const uint32_t* q, uint32_t count, double scale, double offset, uint8_t* out,
                              uint32_t stride);

// Indexed by dimension - 1, so only dimensions 1 to 4 have an entry.
template <bool Signed>
constexpr std::array<ItemConverter, 4> kItemConverters = {&ConvertItems<1, Signed>, &ConvertItems<2, Signed>,
                                                          &ConvertItems<3, Signed>, &ConvertItems<4, Signed>};

#if CORVA_PACKED_BITS_AVX2
// Four values below 2^31, by the same steps as the plain loop.
__attribute__((target("avx2"))) inline __m128 ConvertFour(const uint32_t* q, __m256d scale, __m256d offset)
{
    const __m256d values = _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q)));
    return _mm256_cvtpd_ps(_mm256_add_pd(_mm256_mul_pd(values, scale), offset));
}

// The lower or upper two floats of a vector.
inline void StoreLowTwo(uint8_t* out, __m128 v)
{
    _mm_storel_pi(reinterpret_cast<__m64*>(out), v);
}

inline void StoreHighTwo(uint8_t* out, __m128 v)
{
    _mm_storeh_pi(reinterpret_cast<__m64*>(out), v);
}

inline void StoreOne(uint8_t* out, __m128 v)
{
    _mm_store_ss(reinterpret_cast<float*>(out), v);
}

// Items of two and three values are converted four values at a time and
// stored by pairs and single floats, so that nothing between the items is
// touched.
template <uint32_t D, bool Signed>
__attribute__((target("avx2"))) void ConvertItemsAvx2(const uint32_t* q, uint32_t count, double scale, double offset,
                                                      uint8_t* out, uint32_t stride)
{
    uint32_t i = 0;
    // Other dimensions, and full 32-bit values, skip the hand-written loops and go entirely
    // through the call at the end.
    if constexpr (Signed && (D == 2 || D == 3))
    {
        const __m256d s = _mm256_set1_pd(scale), o = _mm256_set1_pd(offset);
        if constexpr (D == 2)
            for (; i + 2 <= count; i += 2)
            {
                const __m128 f = ConvertFour(q + 2 * i, s, o);
                StoreLowTwo(out + size_t(i) * stride, f);
                StoreHighTwo(out + size_t(i + 1) * stride, f);
            }
        else
            for (; i + 4 <= count; i += 4)
            {
                // x0 y0 z0 x1 | y1 z1 x2 y2 | z2 x3 y3 z3
                const __m128 a = ConvertFour(q + 3 * i, s, o);
                const __m128 b = ConvertFour(q + 3 * i + 4, s, o);
                const __m128 c = ConvertFour(q + 3 * i + 8, s, o);
                uint8_t* p = out + size_t(i) * stride;
                StoreLowTwo(p, a);
                // movehl brings the upper half down, so z0 sits in the lowest lane, the one
                // StoreOne writes.
                StoreOne(p + 8, _mm_movehl_ps(a, a));
                p += stride;
                StoreOne(p, _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 3, 3, 3)));
                StoreLowTwo(p + 4, b);
                p += stride;
                StoreHighTwo(p, b);
                StoreOne(p + 8, c);
                p += stride;
                // Rotates x3 y3 z3 down to the lowest three lanes, so the last item can be stored
                // like the first. The repeated top lane is not written.
                const __m128 last = _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 3, 2, 1));
                StoreLowTwo(p, last);
                StoreOne(p + 8, _mm_movehl_ps(last, last));
            }
    }
    // Finishes the items that do not fill a vector step: with D = 3 and 10 items, the loop handles
    // 8 and this call the last 2.
    ConvertItems<D, Signed>(q + D * i, count - i, scale, offset, out + size_t(i) * stride, stride);
}

template <bool Signed>
constexpr std::array<ItemConverter, 4> kAvx2ItemConverters = {
    &ConvertItemsAvx2<1, Signed>, &ConvertItemsAvx2<2, Signed>, &ConvertItemsAvx2<3, Signed>,
    &ConvertItemsAvx2<4, Signed>};

// Values of 1 to 25 bits lie within 4 bytes from the byte they start in:
// 4 of a group's 8 values come from each 16-byte half, gathered into 32-bit
// lanes by a byte shuffle and shifted per lane.
constexpr uint32_t kMaxAvx2Bits = 25;

// Holds the per-width constants for ReadGroupsAvx2, built at compile time: which four bytes go to
// each 32-bit lane, and how far that lane is then shifted right.
template <uint32_t B> struct Avx2GroupControls
{
    alignas(32) uint8_t shuffle[32] = {};
    alignas(32) uint32_t shifts[8] = {};

    constexpr Avx2GroupControls()
    {
        for (uint32_t k = 0; k < 8; ++k)
        {
            // Bit position within the value's own 16-byte half. The upper half is loaded from byte
            // (4 * B) / 8, so that many whole bytes are subtracted. For B = 10 and k = 5, bit is
            // 50 - 40 = 10: bytes 1 to 4, then a shift of 2. For odd B the upper half starts
            // mid-byte, and the leftover 4 bits stay in the shift.
            const uint32_t bit = k * B - (k >= 4 ? 8 * ((4 * B) / 8) : 0);
            for (uint32_t i = 0; i < 4; ++i)
                shuffle[4 * k + i] = static_cast<uint8_t>(bit / 8 + i);
            shifts[k] = bit % 8;
        }
    }
};

template <uint32_t B>
__attribute__((target("avx2"))) void ReadGroupsAvx2(const uint8_t* groups, size_t groupCount, uint32_t* out)
{
    static constexpr Avx2GroupControls<B> kControls{};
    const __m256i shuffle = _mm256_load_si256(reinterpret_cast<const __m256i*>(kControls.shuffle));
    const __m256i shifts = _mm256_load_si256(reinterpret_cast<const __m256i*>(kControls.shifts));
    const __m256i mask = _mm256_set1_epi32(int32_t((1u << B) - 1u));
    for (size_t g = 0; g < groupCount; ++g, groups += B, out += 8)
    {
        // The byte shuffle cannot move bytes across the two 128-bit halves, so each half is loaded
        // separately with the four values it must produce. Both loads take 16 bytes whatever B is,
        // which is what GroupReach allows for.
        const __m256i bytes = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(groups + (4 * B) / 8),
                                                  reinterpret_cast<const __m128i*>(groups));
        const __m256i values = _mm256_and_si256(_mm256_srlv_epi32(_mm256_shuffle_epi8(bytes, shuffle), shifts), mask);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), values);
    }
}

template <uint32_t... B>
constexpr std::array<PackedBitReader::GroupReader, sizeof...(B)>
MakeAvx2GroupReaders(std::integer_sequence<uint32_t, B...>)
{
    // Both arms of the conditional are compiled for every B, so the clamp keeps ReadGroupsAvx2
    // from being instantiated for 0 or for more than 25 bits. Those widths use the plain reader.
    return {
        (B >= 1 && B <= kMaxAvx2Bits ? &ReadGroupsAvx2<std::clamp<uint32_t>(B, 1, kMaxAvx2Bits)> : &ReadGroups<B>)...};
}

constexpr std::array<PackedBitReader::GroupReader, 33> kAvx2GroupReaders =
    MakeAvx2GroupReaders(std::make_integer_sequence<uint32_t, 33>());

// Runs the same loop as ConvertValues; the target attribute lets the compiler use AVX2 for it
// where it inlines the loop here.
template <bool Signed>
__attribute__((target("avx2"))) void ConvertValuesAvx2(const uint32_t* q, uint32_t count, double scale, double offset,
                                                       float* out)
{
    ConvertValues<Signed>(q, count, scale, offset, out);
}

bool CpuHasAVX2()
{
    static const bool s_HasAVX2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return s_HasAVX2;
}

// Both paths give the same values; which one runs is only a matter of speed.
bool g_UseAVX2 = CpuHasAVX2();
#endif

const PackedBitReader::GroupReader* GroupReaders()
{
#if CORVA_PACKED_BITS_AVX2
    if (g_UseAVX2)
        return kAvx2GroupReaders.data();
#endif
    return kGroupReaders.data();
}

} // namespace

// Keeps the bytes pointer without owning it, so the bytes must outlive the reader and stay
// unchanged. The group function is fixed here, and later changes to the AVX2 flag do not alter it
// for this reader.
PackedBitReader::PackedBitReader(const uint8_t* bytes, size_t size, uint32_t bits)
    : m_Bytes(bytes), m_DirectGroups(0), m_Bits(bits), m_ReadGroups(GroupReaders()[std::min(bits, 32u)])
{
    // Loads from the tail may run past the real data; zeroing it first makes those extra bits
    // defined.
    std::memset(m_Tail, 0, sizeof(m_Tail));
    if (bits == 0)
    {
        // With no bits per value every group counts as direct, so Read never turns to the tail.
        m_DirectGroups = std::numeric_limits<uint64_t>::max();
        return;
    }
    const size_t reach = GroupReach(bits);
    // Counts the groups whose loads stay inside the array. With 10 bits and 100 bytes, reach is
    // 21, so (100 - 21) / 10 + 1 = 8 groups are direct; the last starts at byte 70 and its loads
    // end by byte 91. The remaining 20 bytes, from byte 80, are copied to the tail.
    m_DirectGroups = size >= reach ? (size - reach) / bits + 1 : 0;
    // Fewer than bits + reach bytes are left; the groups read from here end
    // within bits + reach bytes past them.
    const size_t first = static_cast<size_t>(m_DirectGroups * bits);
    if (size > first)
        std::memcpy(m_Tail, bytes + first, size - first);
}

// Returns a pointer to the value at first, which need not be the start of buffer. Whole groups are
// decoded: first = 13 and count = 5 cover groups 1 and 2, so 16 values are written and buffer + 5
// is returned. The buffer therefore needs room for up to 14 values beyond count. The caller must
// keep the range within the packed data.
const uint32_t* PackedBitReader::Read(uint64_t first, uint32_t count, uint32_t* buffer) const
{
    if (count == 0)
        return buffer;
    const uint64_t firstGroup = first / 8;
    const uint64_t endGroup = (first + count + 7) / 8;
    // Clamping handles a range wholly in the direct part, wholly in the tail, or across both; the
    // two parts are written one after the other in buffer.
    const uint64_t split = std::clamp(m_DirectGroups, firstGroup, endGroup);
    uint32_t* out = buffer;
    if (split > firstGroup)
    {
        m_ReadGroups(m_Bytes + firstGroup * m_Bits, size_t(split - firstGroup), out);
        out += 8 * (split - firstGroup);
    }
    if (endGroup > split)
        m_ReadGroups(m_Tail + (split - m_DirectGroups) * m_Bits, size_t(endGroup - split), out);
    return buffer + first % 8;
}

// The caller must have checked IsConsistent first, since nothing is verified here. At 0 bits the
// scale divides by zero and is not a usable number, which is why the read methods return the start
// value before touching it.
PackedFloatReader::PackedFloatReader(const PackedFloatVector& vector)
    : m_Reader(vector.m_Data.data(), vector.m_Data.size(), vector.m_BitSize),
      m_Scale(double(vector.m_Range) / double(LowMask(vector.m_BitSize))), m_Offset(vector.m_Start),
      m_Start(vector.m_Start), m_Bits(vector.m_BitSize)
{
}

const float* PackedFloatReader::Read(uint64_t first, uint32_t count, Block& block) const
{
    ReadInto(first, count, block.values, block);
    return block.values;
}

// The integers go to block.bits and the floats to out, so out may be block.values, as Read passes
// it. Exactly count floats are written, even though the bit reader decodes whole groups.
void PackedFloatReader::ReadInto(uint64_t first, uint32_t count, float* out, Block& block) const
{
    if (m_Bits == 0)
    {
        std::fill(out, out + count, m_Start);
        return;
    }
    const uint32_t* q = m_Reader.Read(first, count, block.bits);
    // Below 32 bits every value is a non-negative int32, which converts in
    // pairs, or fours.
#if CORVA_PACKED_BITS_AVX2
    if (g_UseAVX2)
    {
        if (m_Bits < 32)
            ConvertValuesAvx2<true>(q, count, m_Scale, m_Offset, out);
        else
            ConvertValuesAvx2<false>(q, count, m_Scale, m_Offset, out);
        return;
    }
#endif
    if (m_Bits < 32)
        ConvertValues<true>(q, count, m_Scale, m_Offset, out);
    else
        ConvertValues<false>(q, count, m_Scale, m_Offset, out);
}

// The dimension must be 1 to 4 once there are bits to read, as it indexes the converter tables,
// and count * dimension must fit the block. UnpackFloats ensures both.
void PackedFloatReader::ReadItems(uint64_t first, uint32_t count, uint32_t dimension, uint8_t* out, uint32_t stride,
                                  Block& block) const
{
    if (m_Bits == 0)
    {
        for (uint32_t i = 0; i < count; ++i, out += stride)
            for (uint32_t c = 0; c < dimension; ++c)
                std::memcpy(out + 4 * c, &m_Start, 4);
        return;
    }
    const uint32_t* q = m_Reader.Read(first, count * dimension, block.bits);
    // A 32-bit value such as 0x80000000 would turn negative as an int32, so full-width values take
    // the unsigned conversion.
    const bool isSigned = m_Bits < 32;
#if CORVA_PACKED_BITS_AVX2
    if (g_UseAVX2)
    {
        (isSigned ? kAvx2ItemConverters<true> : kAvx2ItemConverters<false>)[dimension - 1](q, count, m_Scale, m_Offset,
                                                                                           out, stride);
        return;
    }
#endif
    (isSigned ? kItemConverters<true> : kItemConverters<false>)[dimension - 1](q, count, m_Scale, m_Offset, out,
                                                                               stride);
}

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
            // The argument order makes a NaN lose both comparisons, so NaN inputs do not affect
            // the range.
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
    // Equal minimum and maximum need no data: m_Start alone restores every value.
    m_BitSize = minimum == maximum ? 0 : static_cast<uint8_t>(bitSize);
    // Cleared before resizing so that no earlier bytes remain, because WriteBits ORs into what is
    // there.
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
            // Adding 0.5 before truncation rounds to the nearest step. With 4 bits and a range of
            // -1 to 3, the value 0 gives unit 0.25, scaled 4.25 and q 4, which reads back as -1 +
            // 4 * 4 / 15, about 0.067.
            float scaled = maxQ * (unit == unit ? unit : 0.0f) + 0.5f;
            uint32_t q = static_cast<uint32_t>(std::min(scaled, maxQ));
            WriteBits(m_Data.data(), bitPosition, m_BitSize, q);
            bitPosition += m_BitSize;
        }
    }
}

// start counts single components, not items, and itemStride is in bytes. A negative numItems means
// all whole items from start, dropping an incomplete last one: 10 values from start 0 with 3
// components give 3 items. False is returned before anything is written.
bool PackedFloatVector::UnpackFloats(void* data, uint32_t itemComponents, uint32_t itemStride, uint32_t start,
                                     int32_t numItems) const
{
    // Checking start first keeps the subtraction below from wrapping, and rejecting zero
    // components protects the divisions.
    if (itemComponents == 0 || !IsConsistent() || start > m_NumItems)
        return false;
    const uint64_t items = numItems < 0 ? (m_NumItems - start) / itemComponents : uint64_t(numItems);
    if (start + items * itemComponents > m_NumItems)
        return false;

    uint8_t* out = static_cast<uint8_t*>(data);
    const PackedFloatReader reader(*this);
    PackedFloatReader::Block block;
    constexpr uint32_t kBlock = PackedBitReader::kBlockValues;
    if (itemComponents > kBlock)
    {
        // Items wider than a block: a block of components at a time.
        for (uint64_t i = 0; i < items; ++i, out += itemStride)
            for (uint32_t c = 0; c < itemComponents; c += kBlock)
            {
                const uint32_t count = std::min(kBlock, itemComponents - c);
                const float* values = reader.Read(start + i * itemComponents + c, count, block);
                std::memcpy(out + 4 * size_t(c), values, 4 * size_t(count));
            }
        return true;
    }
    // This path writes through a float pointer, so it needs alignment as well as gapless items.
    // Blocks may split an item here, since the components are contiguous.
    if (itemStride == 4 * itemComponents && reinterpret_cast<uintptr_t>(out) % alignof(float) == 0)
    {
        // Packed items: whole blocks of floats.
        const uint64_t total = items * itemComponents;
        for (uint64_t done = 0; done < total; done += kBlock)
        {
            const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(kBlock, total - done));
            reader.ReadInto(start + done, count, reinterpret_cast<float*>(out + 4 * done), block);
        }
        return true;
    }
    // Only whole items go in a block, so each can be placed at its own stride offset; the block's
    // leftover room is unused.
    const uint32_t blockItems = kBlock / itemComponents;
    for (uint64_t done = 0; done < items; done += blockItems)
    {
        const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(blockItems, items - done));
        if (itemComponents <= 4)
            reader.ReadItems(start + done * itemComponents, count, itemComponents, out, itemStride, block);
        else
        {
            const float* values = reader.Read(start + done * itemComponents, count * itemComponents, block);
            for (uint32_t i = 0; i < count; ++i)
                std::memcpy(out + size_t(i) * itemStride, values + size_t(i) * itemComponents,
                            4 * size_t(itemComponents));
        }
        out += size_t(count) * itemStride;
    }
    return true;
}

bool PackedFloatVector::IsConsistent() const
{
    // The width is tested as well as the size because the bit readers support at most 32 bits.
    // Surplus bytes are accepted.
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
    // Finds the smallest width that holds the maximum: 5 needs 3 bits, as 5 >> 3 is 0. The limit
    // of 32 also stops the shift from reaching the full width. Empty or all-zero input gives 0
    // bits and no data, and Unpack then yields zeros.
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

// data must have room for m_NumItems values. Narrowing to 16 bits keeps the low bits, so a packed
// 70000 comes out as 4464.
template <class T> bool PackedIntVector::Unpack(T* data) const
{
    if (!IsConsistent())
        return false;
    const PackedBitReader reader(m_Data.data(), m_Data.size(), m_BitSize);
    uint32_t buffer[PackedBitReader::kBufferValues];
    uint32_t done = 0;
    // Whole blocks go straight to 32-bit outputs.
    if constexpr (std::is_same_v<T, uint32_t>)
        for (; m_NumItems - done >= PackedBitReader::kBlockValues; done += PackedBitReader::kBlockValues)
            reader.Read(done, PackedBitReader::kBlockValues, data + done);
    for (; done < m_NumItems; done += PackedBitReader::kBlockValues)
    {
        const uint32_t count = std::min(PackedBitReader::kBlockValues, m_NumItems - done);
        const uint32_t* values = reader.Read(done, count, buffer);
        for (uint32_t i = 0; i < count; ++i)
            data[done + i] = static_cast<T>(values[i]);
    }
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
        // The low two bits name the dropped component and bit 2 records its sign, which the square
        // root in UnpackQuats cannot recover.
        const uint32_t code = uint32_t(largest) + (q[largest] < 0.0f ? 4u : 0u);
        WriteBits(m_Data.data(), bitPosition, 3, code);
        bitPosition += 3;
        for (int component = 0; component < 4; ++component)
        {
            if (component == largest)
                continue;
            // The component after the dropped one, wrapping from w to x, gets 9 bits. UnpackQuats
            // must use the same rule and order to find the fields.
            const uint32_t bits = component == (largest + 1) % 4 ? 9 : 10;
            const float unit = std::clamp((q[component] + 1.0f) * 0.5f, 0.0f, 1.0f);
            // Maps -1..1 onto the field and truncates rather than rounds. A component of 0 in 9
            // bits gives 255.5, stored as 255, and reads back as about -0.002.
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
            // Sums the floats actually returned, so the rebuilt component matches them. For the
            // identity, the three small errors sum to about 0.0000057 and w comes back as about
            // 0.999997.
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

// Reports the path in use, not what the CPU supports: it is false after AVX2 has been switched
// off.
bool PackedBitsUseAVX2()
{
#if CORVA_PACKED_BITS_AVX2
    return g_UseAVX2;
#else
    return false;
#endif
}

// Enabling has no effect on a CPU without AVX2, or on other platforms. An existing
// PackedFloatReader picks up the change for its conversions at the next read, while its group
// function stays as constructed; mixing them is harmless because the values agree.
void SetPackedBitsUseAVX2(bool enable)
{
#if CORVA_PACKED_BITS_AVX2
    g_UseAVX2 = enable && CpuHasAVX2();
#else
    (void)enable;
#endif
}
