#pragma once

#include "Runtime/Services/Threads/ReadWriteLock.h"

#include <cstddef>
#include <cstdint>

class Object;

// The map from instance ID to object: open addressing over 16-byte buckets
// with triangular probing (h, h+1, h+3, h+6, ...) and Jenkins' integer mix,
// empty key -1 and deleted key -2. Before each insertion the table shrinks
// when erasures left fewer than one fifth of its buckets live, then is
// rebuilt when live and deleted entries would exceed half of its buckets;
// never below 32 buckets. Writers hold the object-table mutex; the table's
// own reader-writer lock keeps lookups from other threads safe while the
// loading thread inserts and rebuilds.
class ObjectTable
{
public:
    static constexpr size_t kInitialBucketCount = 131072;
    static constexpr size_t kMinimumBucketCount = 32;
    static constexpr int32_t kEmptyKey = -1;
    static constexpr int32_t kDeletedKey = -2;

    // The bucket count is rounded up to a power of two of at least 32.
    explicit ObjectTable(size_t bucketCount = kInitialBucketCount);
    ~ObjectTable();
    ObjectTable(const ObjectTable&) = delete;
    ObjectTable& operator=(const ObjectTable&) = delete;

    // An ID that is already present keeps its first object (false).
    bool Insert(int32_t instanceID, Object* object);
    // Erases the entry only when it maps to this object.
    void Erase(int32_t instanceID, const Object* object);
    // Null for an absent ID.
    Object* Find(int32_t instanceID) const;
    bool Contains(int32_t instanceID) const;

    size_t GetBucketCount() const;
    // Live entries.
    size_t GetCount() const;

    // Calls function(instanceID, object) for every live entry, in bucket
    // order. The function must not change the table.
    template <class Function> void ForEach(Function function) const
    {
        ReadLockScope lock(m_Lock);
        for (size_t i = 0; i < m_BucketCount; ++i)
            if (m_Buckets[i].key != kEmptyKey && m_Buckets[i].key != kDeletedKey)
                function(m_Buckets[i].key, m_Buckets[i].value);
    }

private:
    struct Bucket
    {
        int32_t key;
        Object* value;
    };

    static Bucket* AllocateBuckets(size_t count);
    // Index of the ID's bucket, or m_BucketCount when absent.
    size_t FindBucket(int32_t instanceID) const;
    void PrepareForInsertion();
    // Moves the live entries into a new bucket array; false when out of memory.
    bool Rebuild(size_t bucketCount);

    Bucket* m_Buckets;
    size_t m_BucketCount;
    // Live and deleted entries.
    size_t m_Elements;
    size_t m_Deleted;
    // Set by an erasure: the next insertion considers shrinking.
    bool m_ConsiderShrink;
    mutable ReadWriteLock m_Lock;
};

// The process-wide table, between the object model's runtime initialisation
// and its cleanup; null outside.
ObjectTable* GetObjectTable();
void CreateObjectTable();
// Frees the table; the objects in it are not destroyed.
void DestroyObjectTable();
