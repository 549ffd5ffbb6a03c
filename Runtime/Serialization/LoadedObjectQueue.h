#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Memory/MemoryManager.h"

#include <cstdint>

class Object;
struct TypeRecord;

// Objects waiting for their after-load call, in 16 buckets by class so that
// managers, game objects and transforms wake before the components that use
// them, and scripts last.
class LoadedObjectQueue
{
public:
    static constexpr int kBucketCount = 16;
    static constexpr int kGameObjectBucket = 1;
    static constexpr int kTransformBucket = 2;
    static constexpr int kScriptBucket = 15;

    struct Entry
    {
        Object* object;
        int32_t instanceID;
        const TypeRecord* type;
    };

    explicit LoadedObjectQueue(MemLabel label);
    LoadedObjectQueue(const LoadedObjectQueue&) = delete;
    LoadedObjectQueue& operator=(const LoadedObjectQueue&) = delete;

    void Reserve(size_t countPerBucket);
    void Add(Object* object);

    // Enters every queued object in the instance-ID map (with its runtime
    // type index), under the object-table lock.
    void RegisterAllInIDMap();
    // After-load mode 3 (loaded from a file), each bucket in ascending
    // instance ID; game objects wake under the loading restriction.
    void AwakeAsLoaded();
    // Instantiated (4) or activated (8) objects: with the check flag, the
    // consistency checks of game objects and transforms first, then per
    // bucket; scripts by execution order, equal orders higher ID first.
    void AwakeAll(int32_t mode, bool checkConsistency);

    static int GetBucketIndex(const TypeRecord* type);
    const dynamic_array<Entry>& GetBucket(int index) const { return m_Buckets[index]; }
    size_t GetCount() const;
    // Empties every bucket and frees its memory.
    void Clear();

private:
    dynamic_array<Entry> m_Buckets[kBucketCount];
};
