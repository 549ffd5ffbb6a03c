#pragma once

#include "Runtime/Core/TypeSystem/DenseHashMap.h"
#include "Runtime/Services/Threads/ReadWriteLock.h"

#include <cstddef>
#include <cstdint>
#include <functional>

class Object;

// The map from instance ID to object: open addressing with triangular
// probing, empty key -1 and deleted key -2, growing above half occupancy and
// shrinking below one fifth (never below 32 buckets) on the insertion that
// follows erasures. Writers hold the object-table mutex; the table's own
// reader-writer lock keeps lookups from other threads safe while the loading
// thread inserts and rebuilds.
class ObjectTable
{
public:
    static constexpr size_t kInitialBucketCount = 131072;

    explicit ObjectTable(size_t bucketCount = kInitialBucketCount);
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

    // Calls function(instanceID, object) for every live entry. The function
    // must not change the table.
    template <class Function> void ForEach(Function function) const
    {
        ReadLockScope lock(m_Lock);
        for (Map::const_iterator it = m_Map.begin(); it != m_Map.end(); ++it)
            function(it->first, it->second);
    }

private:
    typedef labelled_dense_hash_map<int32_t, Object*, JenkinsIntegerHasher, std::equal_to<int32_t>, kMemSTL> Map;

    Map m_Map;
    mutable ReadWriteLock m_Lock;
};

// The process-wide table, between the object model's runtime initialisation
// and its cleanup; null outside.
ObjectTable* GetObjectTable();
void CreateObjectTable();
// Frees the table; the objects in it are not destroyed.
void DestroyObjectTable();
