#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Memory/MemoryManager.h"

#include <cstddef>
#include <cstdint>
#include <utility>

class Collider2D;

// Two colliders in a fixed order: the lower instance ID first for ignored
// pairs, the lower address first for the contact map, whose lookups inside
// the solver step then never read a collider.
struct ColliderPair2D
{
    Collider2D* first = nullptr;
    Collider2D* second = nullptr;

    bool operator==(const ColliderPair2D& o) const { return first == o.first && second == o.second; }
    bool Contains(const Collider2D* collider) const { return first == collider || second == collider; }
};

// The pair of a and b, the lower address first.
inline ColliderPair2D MakeAddressOrderedPair(Collider2D* a, Collider2D* b)
{
    ColliderPair2D pair;
    pair.first = a < b ? a : b;
    pair.second = a < b ? b : a;
    return pair;
}

// An open-addressing hash table keyed by collider pairs. The empty key is
// (none, none) and the deleted key two all-ones references; neither can be
// stored. It starts at 32 buckets, doubles when more than half of them are
// taken (removed entries count until the next rebuild) and halves down to
// 32 while less than a fifth is used. Erasing never rebuilds: the shrink
// waits for the next insertion, so a walk over the buckets may erase the
// entry it stands on.
template <class Value> class ColliderPairTable
{
public:
    static constexpr size_t kMinBucketCount = 32;

    explicit ColliderPairTable(MemLabel label) : m_Buckets(label), m_Size(0), m_Deleted(0), m_ConsiderShrink(false)
    {
        m_Buckets.resize(kMinBucketCount, true);
    }

    size_t size() const { return m_Size; }
    bool empty() const { return m_Size == 0; }
    size_t GetBucketCount() const { return m_Buckets.size(); }

    Value* Find(const ColliderPair2D& key)
    {
        if (!IsStorable(key))
            return nullptr;
        const size_t index = Locate(key);
        return index != kNotFound ? &m_Buckets[index].value : nullptr;
    }

    // The entry of the key, made with a default value when missing; null for
    // the two reserved keys.
    Value* FindOrInsert(const ColliderPair2D& key, bool& inserted)
    {
        inserted = false;
        if (!IsStorable(key))
            return nullptr;
        const size_t found = Locate(key);
        if (found != kNotFound)
            return &m_Buckets[found].value;
        MaybeShrink();
        if (m_Size + m_Deleted + 1 > m_Buckets.size() / 2)
        {
            size_t count = m_Buckets.size();
            while (m_Size + 1 > count / 2)
                count *= 2;
            Rebuild(count);
        }
        const size_t index = FreeSlotFor(key);
        if (IsDeleted(m_Buckets[index].key))
            --m_Deleted;
        m_Buckets[index].key = key;
        m_Buckets[index].value = Value();
        ++m_Size;
        inserted = true;
        return &m_Buckets[index].value;
    }

    bool Erase(const ColliderPair2D& key)
    {
        if (!IsStorable(key))
            return false;
        const size_t index = Locate(key);
        if (index == kNotFound)
            return false;
        EraseAt(index);
        return true;
    }

    // The walk over the buckets, in the table's own order.
    bool IsOccupiedAt(size_t index) const { return IsStorable(m_Buckets[index].key); }
    const ColliderPair2D& KeyAt(size_t index) const { return m_Buckets[index].key; }
    Value& ValueAt(size_t index) { return m_Buckets[index].value; }
    void EraseAt(size_t index)
    {
        Bucket& bucket = m_Buckets[index];
        bucket.key = DeletedKey();
        bucket.value = Value();
        --m_Size;
        ++m_Deleted;
        m_ConsiderShrink = true;
    }

    void clear()
    {
        m_Buckets.clear_dealloc();
        m_Buckets.resize(kMinBucketCount, true);
        m_Size = 0;
        m_Deleted = 0;
        m_ConsiderShrink = false;
    }

private:
    struct Bucket
    {
        ColliderPair2D key;
        Value value;
    };
    static constexpr size_t kNotFound = ~size_t(0);

    static ColliderPair2D DeletedKey()
    {
        ColliderPair2D key;
        key.first = reinterpret_cast<Collider2D*>(~uintptr_t(0));
        key.second = key.first;
        return key;
    }
    static bool IsEmpty(const ColliderPair2D& key) { return key.first == nullptr && key.second == nullptr; }
    static bool IsDeleted(const ColliderPair2D& key) { return key == DeletedKey(); }
    static bool IsStorable(const ColliderPair2D& key) { return !IsEmpty(key) && !IsDeleted(key); }

    static size_t Hash(const ColliderPair2D& key)
    {
        // Objects are at least 16-byte aligned: the low bits carry nothing.
        uint64_t h = (reinterpret_cast<uintptr_t>(key.first) >> 4) * 0x9E3779B97F4A7C15ull ^
                     (reinterpret_cast<uintptr_t>(key.second) >> 4);
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 33;
        h *= 0xC4CEB9FE1A85EC53ull;
        h ^= h >> 33;
        return static_cast<size_t>(h);
    }

    // Triangular probing visits every bucket of a power-of-two table.
    size_t Locate(const ColliderPair2D& key) const
    {
        const size_t mask = m_Buckets.size() - 1;
        size_t index = Hash(key) & mask;
        for (size_t probe = 1; probe <= m_Buckets.size(); ++probe)
        {
            const ColliderPair2D& stored = m_Buckets[index].key;
            if (IsEmpty(stored))
                return kNotFound;
            if (stored == key)
                return index;
            index = (index + probe) & mask;
        }
        return kNotFound;
    }

    // The first deleted or empty bucket on the key's probe sequence.
    size_t FreeSlotFor(const ColliderPair2D& key) const
    {
        const size_t mask = m_Buckets.size() - 1;
        size_t index = Hash(key) & mask;
        for (size_t probe = 1;; ++probe)
        {
            if (!IsStorable(m_Buckets[index].key))
                return index;
            index = (index + probe) & mask;
        }
    }

    void MaybeShrink()
    {
        if (!m_ConsiderShrink)
            return;
        m_ConsiderShrink = false;
        size_t count = m_Buckets.size();
        // Counted without rounding: a fifth of a power of two is never whole.
        while (count > kMinBucketCount && m_Size * 5 < count)
            count /= 2;
        if (count != m_Buckets.size())
            Rebuild(count);
    }

    void Rebuild(size_t count)
    {
        dynamic_array<Bucket> old(std::move(m_Buckets));
        m_Buckets = dynamic_array<Bucket>(old.get_memory_label());
        m_Buckets.resize(count, true);
        m_Deleted = 0;
        for (Bucket& bucket : old)
        {
            if (!IsStorable(bucket.key))
                continue;
            Bucket& target = m_Buckets[FreeSlotFor(bucket.key)];
            target.key = bucket.key;
            target.value = std::move(bucket.value);
        }
    }

    dynamic_array<Bucket> m_Buckets;
    size_t m_Size;
    size_t m_Deleted;
    bool m_ConsiderShrink;
};
