#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Serialization/TransferBase.h"

#include <cstddef>
#include <cstdint>

// Bit-packed arrays of compressed meshes and compressed rotation curves. Value
// j takes bitSize bits from bit j × bitSize of the bytes, where bit k is bit
// (k mod 8) of byte k / 8: least significant bit first. All three kinds are
// serialized as "PackedBitVector". Their contents come from files: the
// unpacking calls check the stored sizes first and read nothing when the
// bytes do not hold what they are asked for.

// Floats quantised over [start, start + range].
class PackedFloatVector
{
public:
    static constexpr uint32_t kMaxPackedBits = 24;

    explicit PackedFloatVector(MemLabel label = kMemDefault) : m_Data(label) {}

    // numItems items of itemComponents floats, itemStride bytes apart.
    // adjustBitSize adds ceil(log2(range)) bits to bitSize.
    void PackFloats(const float* data, uint32_t itemComponents, uint32_t itemStride, uint32_t numItems, int bitSize,
                    bool adjustBitSize);
    // Items of itemComponents floats, each written itemStride bytes after
    // the last, starting at float index start; numItems -1: all that follow
    // the start. False, nothing written, when the stored bytes or bit size
    // cannot give them.
    bool UnpackFloats(void* data, uint32_t itemComponents, uint32_t itemStride, uint32_t start = 0,
                      int32_t numItems = -1) const;

    // The stored bytes hold m_NumItems values of a bit size of at most 32.
    bool IsConsistent() const;
    bool IsEmpty() const { return m_NumItems == 0; }
    uint32_t Count() const { return m_NumItems; }
    void Clear();

    static const char* GetTypeString() { return "PackedBitVector"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NumItems, "m_NumItems");
        transfer.Transfer(m_Range, "m_Range");
        transfer.Transfer(m_Start, "m_Start");
        transfer.Transfer(m_Data, "m_Data");
        transfer.Align();
        transfer.Transfer(m_BitSize, "m_BitSize");
        transfer.Align();
    }

    uint32_t m_NumItems = 0;
    float m_Range = 0.0f;
    float m_Start = 0.0f;
    uint8_t m_BitSize = 0;
    dynamic_array<uint8_t> m_Data;
};

// Unsigned integers of the bit size of the largest one.
class PackedIntVector
{
public:
    explicit PackedIntVector(MemLabel label = kMemDefault) : m_Data(label) {}

    void PackInts(const uint32_t* data, uint32_t count);
    void PackInts(const uint16_t* data, uint32_t count);
    // m_NumItems values; false, nothing written, when the stored bytes or
    // bit size cannot give them.
    bool UnpackInts(uint32_t* data) const;
    // Keeps the low 16 bits of each value.
    bool UnpackInts(uint16_t* data) const;

    bool IsConsistent() const;
    bool IsEmpty() const { return m_NumItems == 0; }
    uint32_t Count() const { return m_NumItems; }
    void Clear();

    static const char* GetTypeString() { return "PackedBitVector"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NumItems, "m_NumItems");
        transfer.Transfer(m_Data, "m_Data");
        transfer.Align();
        transfer.Transfer(m_BitSize, "m_BitSize");
        transfer.Align();
    }

    uint32_t m_NumItems = 0;
    uint8_t m_BitSize = 0;
    dynamic_array<uint8_t> m_Data;

private:
    template <class T> void Pack(const T* data, uint32_t count);
    template <class T> bool Unpack(T* data) const;
};

// Unit quaternions in 32 bits: a 3-bit code (the largest component's index,
// plus 4 when it is negative), then the other three in index order with 9
// bits for the one after the dropped component and 10 for the others.
class PackedQuatVector
{
public:
    explicit PackedQuatVector(MemLabel label = kMemDefault) : m_Data(label) {}

    void PackQuats(const Quaternionf* data, uint32_t count);
    // m_NumItems quaternions; false, nothing written, when the bytes are short.
    bool UnpackQuats(Quaternionf* data) const;

    bool IsConsistent() const;
    bool IsEmpty() const { return m_NumItems == 0; }
    uint32_t Count() const { return m_NumItems; }
    void Clear();

    static const char* GetTypeString() { return "PackedBitVector"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NumItems, "m_NumItems");
        transfer.Transfer(m_Data, "m_Data");
        transfer.Align();
    }

    uint32_t m_NumItems = 0;
    dynamic_array<uint8_t> m_Data;
};

// For tests: whether the readers use AVX2 where the processor has it;
// enabling has no effect without it. Both ways give the same values.
bool PackedBitsUseAVX2();
void SetPackedBitsUseAVX2(bool enable);

// Reads a packed vector's values in blocks, for decoders that write them
// straight to where they go. Values come in whole groups of 8 (bits bytes
// each) through 8-byte loads with shifts fixed per bit size, or byte
// shuffles and per-lane shifts; groups whose loads would pass the end read
// from a zero-padded copy of the last bytes.
// Only made over bytes that were checked to hold every value asked for.
class PackedBitReader
{
public:
    static constexpr uint32_t kBlockValues = 256;
    // Room for the whole groups around a block: it may start inside one.
    static constexpr uint32_t kBufferValues = kBlockValues + 16;

    // bits 0 to 32; size bytes must hold every value that Read is asked for.
    PackedBitReader(const uint8_t* bytes, size_t size, uint32_t bits);
    // Values first to first + count - 1 (count at most kBlockValues) into
    // buffer, which holds kBufferValues; returns where the first one is.
    // When first and count are multiples of 8 it writes count values from
    // buffer's start and nothing more.
    const uint32_t* Read(uint64_t first, uint32_t count, uint32_t* buffer) const;

    typedef void (*GroupReader)(const uint8_t* groups, size_t groupCount, uint32_t* out);

private:
    static constexpr size_t kTailBytes = 128;
    const uint8_t* m_Bytes;
    uint64_t m_DirectGroups;
    uint32_t m_Bits;
    GroupReader m_ReadGroups;
    uint8_t m_Tail[kTailBytes];
};

// Floats of a packed float vector in blocks, decoded exactly as UnpackFloats
// decodes them. The vector must be consistent.
class PackedFloatReader
{
public:
    struct Block
    {
        uint32_t bits[PackedBitReader::kBufferValues];
        float values[PackedBitReader::kBufferValues];
    };

    explicit PackedFloatReader(const PackedFloatVector& vector);
    // Floats first to first + count - 1, count at most kBlockValues.
    const float* Read(uint64_t first, uint32_t count, Block& block) const;
    // The same floats written to out, which holds count.
    void ReadInto(uint64_t first, uint32_t count, float* out, Block& block) const;
    // count items of dimension floats (1 to 4) from float first on, each
    // written stride bytes after the last; count × dimension at most
    // kBlockValues.
    void ReadItems(uint64_t first, uint32_t count, uint32_t dimension, uint8_t* out, uint32_t stride,
                   Block& block) const;
    // The float that the stored value q (below 2^bits) decodes to.
    float Value(uint32_t q) const { return m_Bits == 0 ? m_Start : static_cast<float>(m_Scale * double(q) + m_Offset); }

private:
    PackedBitReader m_Reader;
    double m_Scale;
    double m_Offset;
    float m_Start;
    uint32_t m_Bits;
};
