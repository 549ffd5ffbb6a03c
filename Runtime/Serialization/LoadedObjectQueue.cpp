#include "Runtime/Serialization/LoadedObjectQueue.h"

#include "Runtime/Core/Object.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"

#include <algorithm>

namespace
{
constexpr int kGameObjectBucket = 1;
constexpr int kTransformBucket = 2;
constexpr int kScriptBucket = 15;

bool IsAlive(const LoadedObjectQueue::Entry& entry)
{
    ObjectTable* table = GetObjectTable();
    return table == nullptr || table->Find(entry.instanceID) == entry.object;
}
} // namespace

LoadedObjectQueue::LoadedObjectQueue(MemLabel label)
{
    for (dynamic_array<Entry>& bucket : m_Buckets)
        bucket.set_memory_label(label);
}

int LoadedObjectQueue::GetBucketIndex(const TypeRecord* type)
{
    using namespace TypeRecords;
    if (type->IsDerivedFrom(&Transform))
        return kTransformBucket;
    if (type == &MonoBehaviour)
        return kScriptBucket;
    if (type == &GameObject)
        return kGameObjectBucket;
    if (type == &Animator)
        return 13;
    if (type == &Rigidbody || type == &Rigidbody2D)
        return 9;
    if (type->IsDerivedFrom(&Collider2D))
        return 11;
    if (type->IsDerivedFrom(&Corva_Component))
        return 12;
    if (type->IsDerivedFrom(&GameManager))
        return 0;
    if (type == &Material)
        return 5;
    if (type == &Shader)
        return 4;
    if (type->IsDerivedFrom(&Texture))
        return 3;
    return 7;
}

void LoadedObjectQueue::Add(Object* object)
{
    const TypeRecord* type = object->GetType();
    m_Buckets[GetBucketIndex(type)].push_back(Entry{object, object->GetInstanceID(), type});
}

void LoadedObjectQueue::AwakeAll(int32_t mode, bool checkConsistency)
{
    if (checkConsistency)
        for (int bucket : {kGameObjectBucket, kTransformBucket})
            for (size_t i = 0; i < m_Buckets[bucket].size(); ++i)
                if (IsAlive(m_Buckets[bucket][i]))
                    m_Buckets[bucket][i].object->CheckConsistency();

    for (int bucket = 0; bucket < kBucketCount; ++bucket)
    {
        dynamic_array<Entry>& entries = m_Buckets[bucket];
        if (bucket == kScriptBucket)
        {
            // Scripts of equal execution order wake the higher instance ID first.
            std::stable_sort(entries.begin(), entries.end(),
                             [](const Entry& a, const Entry& b) { return a.instanceID > b.instanceID; });
        }
        if (checkConsistency && bucket != kGameObjectBucket && bucket != kTransformBucket)
            for (size_t i = 0; i < entries.size(); ++i)
                if (IsAlive(entries[i]))
                    entries[i].object->CheckConsistency();
        for (size_t i = 0; i < entries.size(); ++i)
            if (IsAlive(entries[i]))
                entries[i].object->AfterLoad(mode);
    }
}
