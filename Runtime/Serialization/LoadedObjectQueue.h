#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Memory/MemoryManager.h"

#include <cstdint>

class Object;
struct TypeRecord;

// Objects waiting for their after-load call, in 16 buckets by class so that
// managers, game objects and transforms wake before the components that use
// them.
class LoadedObjectQueue
{
public:
    static constexpr int kBucketCount = 16;

    struct Entry
    {
        Object* object;
        int32_t instanceID;
        const TypeRecord* type;
    };

    explicit LoadedObjectQueue(MemLabel label);
    LoadedObjectQueue(const LoadedObjectQueue&) = delete;
    LoadedObjectQueue& operator=(const LoadedObjectQueue&) = delete;

    void Add(Object* object);
    // With checkConsistency every object's CheckConsistency runs first
    // (game objects and transforms before all others). Objects destroyed by
    // an earlier call are skipped.
    void AwakeAll(int32_t mode, bool checkConsistency);

    static int GetBucketIndex(const TypeRecord* type);
    const dynamic_array<Entry>& GetBucket(int index) const { return m_Buckets[index]; }

private:
    dynamic_array<Entry> m_Buckets[kBucketCount];
};
