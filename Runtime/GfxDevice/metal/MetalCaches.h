#pragma once

// The Metal device's caches of immutable state objects and their keys.
// Keys are plain records compared and hashed as the bytes they hold, the
// gaps between fields included: build every key in a zero-filled record
// (MakeZeroedKey), or two keys with equal fields may differ. No cache is
// trimmed; entries leave only when what they name is destroyed.

#include "Runtime/Core/Containers/StlAllocator.h"
#include "Runtime/Core/Hashing/CityHash.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <new>
#include <set>
#include <type_traits>
#include <utility>

struct DeviceBlendState;
struct DeviceDepthState;
struct DeviceStencilState;
class GpuProgramMetal;
class VertexDeclarationMetal;

template <class Key> Key MakeZeroedKey()
{
    static_assert(std::is_trivially_copyable_v<Key>);
    Key key;
    std::memset(static_cast<void*>(&key), 0, sizeof(Key));
    return key;
}

// The render-pipeline key.
struct MetalPipelineKey
{
    const GpuProgramMetal* vertexProgram;
    const GpuProgramMetal* fragmentProgram;
    const VertexDeclarationMetal* vertexDeclaration;
    const DeviceBlendState* blendState;
    // Bit 0 default vertex attributes, bits 1-5 the first vertex-buffer
    // index, 6-13 the channel mask, 14-31 the render-pass format index
    // (PackMetalPipelineWord).
    uint32_t packed;
    uint8_t streamStrides[4];
};
static_assert(sizeof(MetalPipelineKey) == 40 && std::is_trivially_copyable_v<MetalPipelineKey>);

// The packed word. The render-pass format index takes bits 14-31, so that
// a device past 256 signatures never gives two of them one pipeline.
constexpr uint32_t kMetalPipelineFormatIndexBits = 18;
constexpr uint32_t PackMetalPipelineWord(bool defaultAttributes, uint32_t firstVertexBuffer, uint32_t channelMask,
                                         uint32_t formatIndex)
{
    return (defaultAttributes ? 1u : 0u) | ((firstVertexBuffer & 31u) << 1) | ((channelMask & 0xFFu) << 6) |
           ((formatIndex & ((1u << kMetalPipelineFormatIndexBits) - 1)) << 14);
}
constexpr bool MetalPipelineDefaultAttributes(uint32_t packed)
{
    return (packed & 1u) != 0;
}
constexpr uint32_t MetalPipelineFirstVertexBuffer(uint32_t packed)
{
    return (packed >> 1) & 31u;
}
constexpr uint32_t MetalPipelineChannelMask(uint32_t packed)
{
    return (packed >> 6) & 0xFFu;
}
constexpr uint32_t MetalPipelineFormatIndex(uint32_t packed)
{
    return packed >> 14;
}

// The attachment signature of a render pass: 22 bytes, no gaps, compared
// as a byte string.
struct RenderPassFormat
{
    // Metal pixel formats of colour attachments 0 to 7 (0 for none).
    uint16_t colorFormats[8];
    uint16_t depthFormat;
    // The depth surface's separate stencil texture's format.
    uint16_t stencilFormat;
    uint8_t sampleCount;
    uint8_t colorCount;
};
static_assert(sizeof(RenderPassFormat) == 22 && std::is_trivially_copyable_v<RenderPassFormat>);

// The depth-stencil key: 19 bytes of fields in 24.
struct DepthStencilKey
{
    const DeviceDepthState* depthState;
    const DeviceStencilState* stencilState;
    uint8_t facesFlipped;
    uint8_t hasDepth;
    uint8_t hasStencil;
};
static_assert(sizeof(DepthStencilKey) == 24 && std::is_trivially_copyable_v<DepthStencilKey>);

// Byte-string order: the first byte that differs decides, the lower byte
// first.
template <class Key> struct MetalKeyBytesLess
{
    bool operator()(const Key& a, const Key& b) const { return std::memcmp(&a, &b, sizeof(Key)) < 0; }
};

template <class Key, class Value>
using MetalKeyMap = std::map<Key, Value, MetalKeyBytesLess<Key>, stl_allocator<std::pair<const Key, Value>, kMemSTL>>;
template <class Key> using MetalKeySet = std::set<Key, MetalKeyBytesLess<Key>, stl_allocator<Key, kMemSTL>>;
// Compute buffers by id, in numeric order.
template <class Value>
using MetalIdMap =
    std::map<uint32_t, Value, std::less<uint32_t>, stl_allocator<std::pair<const uint32_t, Value>, kMemSTL>>;

// The render-pipeline cache: open addressing over a power-of-two bucket
// array (at least 32), CityHash64 of the key's bytes, quadratic probing, at
// most half full. Two marker keys that no real key equals stand for empty
// and deleted buckets. A value may be nil (a cached failure) and is still
// a hit.
template <class Key, class Value> class MetalHashMap
{
public:
    struct Bucket
    {
        Key key;
        Value value;
    };
    static constexpr size_t kMinBuckets = 32;

    // 32 buckets holding the empty marker.
    MetalHashMap(const Key& emptyKey, const Key& deletedKey)
        : m_BucketCount(kMinBuckets), m_EmptyKey(emptyKey), m_DeletedKey(deletedKey)
    {
        m_Buckets = NewBuckets(kMinBuckets);
        SetThresholds();
    }
    ~MetalHashMap() { FreeBuckets(m_Buckets, m_BucketCount); }
    MetalHashMap(const MetalHashMap&) = delete;
    MetalHashMap& operator=(const MetalHashMap&) = delete;

    // The value of the key (possibly nil), or null when the key is absent.
    Value* Find(const Key& key)
    {
        const size_t mask = m_BucketCount - 1;
        size_t index = Hash(key) & mask;
        for (size_t step = 1;; ++step)
        {
            Bucket& bucket = m_Buckets[index];
            // A real key is never a marker, and a bucket holding one with a
            // value is a hit at once; a nil value (a cached failure, or a
            // marker's) needs the markers looked at.
            if (SameBytes(bucket.key, key))
            {
                if (bucket.value || (!SameBytes(key, m_EmptyKey) && !SameBytes(key, m_DeletedKey)))
                    return &bucket.value;
                if (SameBytes(key, m_EmptyKey))
                    return nullptr;
            }
            else if (SameBytes(bucket.key, m_EmptyKey))
                return nullptr;
            index = (index + step) & mask;
        }
    }

    // Lets the table grow, then stores the key with the value; an equal key
    // keeps its value. Returns the stored value and whether it is new.
    std::pair<Value*, bool> Insert(const Key& key, const Value& value)
    {
        GrowForInsert();
        const size_t mask = m_BucketCount - 1;
        size_t index = Hash(key) & mask;
        Bucket* deleted = nullptr;
        for (size_t step = 1;; ++step)
        {
            Bucket& bucket = m_Buckets[index];
            if (SameBytes(bucket.key, m_EmptyKey))
            {
                Bucket& target = deleted != nullptr ? *deleted : bucket;
                if (deleted != nullptr)
                    --m_DeletedCount;
                else
                    ++m_ElementCount;
                target.key = key;
                target.value = value;
                return {&target.value, true};
            }
            if (SameBytes(bucket.key, m_DeletedKey))
            {
                if (deleted == nullptr)
                    deleted = &bucket;
            }
            else if (SameBytes(bucket.key, key))
                return {&bucket.value, false};
            index = (index + step) & mask;
        }
    }

    // Erases every entry whose key and value the predicate accepts; the
    // next insert considers shrinking. Returns how many went.
    template <class Predicate> size_t EraseIf(Predicate predicate)
    {
        size_t erased = 0;
        for (size_t i = 0; i < m_BucketCount; ++i)
        {
            Bucket& bucket = m_Buckets[i];
            if (SameBytes(bucket.key, m_EmptyKey) || SameBytes(bucket.key, m_DeletedKey) ||
                !predicate(bucket.key, bucket.value))
                continue;
            bucket.key = m_DeletedKey;
            bucket.value = Value();
            ++m_DeletedCount;
            ++erased;
            m_ConsiderShrink = true;
        }
        return erased;
    }

    // Buckets in use, the deleted ones included.
    size_t ElementCount() const { return m_ElementCount; }
    size_t DeletedCount() const { return m_DeletedCount; }
    size_t Size() const { return m_ElementCount - m_DeletedCount; }
    size_t BucketCount() const { return m_BucketCount; }
    // The bucket that holds the key, for tests of the probing; -1 when absent.
    ptrdiff_t BucketOf(const Key& key) const
    {
        for (size_t i = 0; i < m_BucketCount; ++i)
            if (SameBytes(m_Buckets[i].key, key))
                return ptrdiff_t(i);
        return -1;
    }
    static uint64_t Hash(const Key& key) { return CityHash64(&key, sizeof(Key)); }

private:
    static bool SameBytes(const Key& a, const Key& b) { return std::memcmp(&a, &b, sizeof(Key)) == 0; }

    // The smallest power of two from 32 up whose half exceeds count.
    static size_t SizeWithHalfAbove(size_t count)
    {
        size_t size = kMinBuckets;
        while (size / 2 <= count)
            size *= 2;
        return size;
    }

    void SetThresholds()
    {
        m_ShrinkThreshold = m_BucketCount / 5;
        m_EnlargeThreshold = m_BucketCount / 2;
    }

    void GrowForInsert()
    {
        if (m_ConsiderShrink)
            ShrinkIfSparse();
        if (m_ElementCount + 1 <= m_EnlargeThreshold)
            return;
        if (SizeWithHalfAbove(m_ElementCount + 1) <= m_BucketCount)
            return;
        Rebuild(SizeWithHalfAbove(m_ElementCount - m_DeletedCount + 1));
    }

    void ShrinkIfSparse()
    {
        const size_t live = m_ElementCount - m_DeletedCount;
        if (live < m_ShrinkThreshold && m_BucketCount > kMinBuckets)
        {
            size_t size = m_BucketCount / 2;
            while (size > kMinBuckets && live < size / 5)
                size /= 2;
            Rebuild(size);
        }
        m_ConsiderShrink = false;
    }

    // The live entries move into a table of that size.
    void Rebuild(size_t size)
    {
        Bucket* buckets = NewBuckets(size);
        const size_t mask = size - 1;
        size_t live = 0;
        for (size_t i = 0; i < m_BucketCount; ++i)
        {
            Bucket& bucket = m_Buckets[i];
            if (SameBytes(bucket.key, m_EmptyKey) || SameBytes(bucket.key, m_DeletedKey))
                continue;
            size_t index = Hash(bucket.key) & mask;
            for (size_t step = 1; !SameBytes(buckets[index].key, m_EmptyKey); ++step)
                index = (index + step) & mask;
            buckets[index].key = bucket.key;
            buckets[index].value = std::move(bucket.value);
            ++live;
        }
        FreeBuckets(m_Buckets, m_BucketCount);
        m_Buckets = buckets;
        m_BucketCount = size;
        m_ElementCount = live;
        m_DeletedCount = 0;
        SetThresholds();
    }

    Bucket* NewBuckets(size_t count) const
    {
        Bucket* buckets =
            static_cast<Bucket*>(AllocateWithLabel(count * sizeof(Bucket), alignof(Bucket), kMemSTL, 0, "", 0));
        for (size_t i = 0; i < count; ++i)
            new (&buckets[i]) Bucket{m_EmptyKey, Value()};
        return buckets;
    }

    static void FreeBuckets(Bucket* buckets, size_t count)
    {
        if (buckets == nullptr)
            return;
        for (size_t i = 0; i < count; ++i)
            buckets[i].~Bucket();
        FreeWithLabel(buckets, kMemSTL);
    }

    Bucket* m_Buckets = nullptr;
    size_t m_BucketCount = 0;
    size_t m_ElementCount = 0;
    size_t m_DeletedCount = 0;
    Key m_EmptyKey;
    Key m_DeletedKey;
    size_t m_ShrinkThreshold = 0;
    size_t m_EnlargeThreshold = 0;
    bool m_ConsiderShrink = false;
};
