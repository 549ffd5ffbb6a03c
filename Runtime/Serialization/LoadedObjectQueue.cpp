/*
 * Sorts loaded or copied objects into buckets by class and then runs their after-load calls bucket
 * by bucket, from 0 up to 15. Add picks the bucket and records the instance ID beside the pointer,
 * because an awake pass may destroy objects that are still queued. Both passes look that ID up in
 * the object table before they touch the object, so objects not yet in the table have to go
 * through RegisterAllInIDMap first. The queue does not own the objects; Clear frees only the
 * entries.
 */
#include "Runtime/Serialization/LoadedObjectQueue.h"

#include "Runtime/Core/Object.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Serialization/ScriptingLoadInterface.h"

#include <algorithm>

namespace
{
// An object that an earlier after-load call destroyed is skipped.
bool IsAlive(const LoadedObjectQueue::Entry& entry)
{
    // The ID comes from the entry, not from the object, so a destroyed object is not dereferenced.
    // If another object has taken the ID, the pointers differ and the entry is skipped too;
    // without a table each entry counts as alive.
    ObjectTable* table = GetObjectTable();
    return table == nullptr || table->Find(entry.instanceID) == entry.object;
}

void CallAfterLoad(Object* object, int32_t mode)
{
    ScopedClearScriptingContext context;
    object->AfterLoad(mode);
}
} // namespace

LoadedObjectQueue::LoadedObjectQueue(MemLabel label)
{
    for (dynamic_array<Entry>& bucket : m_Buckets)
        bucket.set_memory_label(label);
}

void LoadedObjectQueue::Reserve(size_t countPerBucket)
{
    for (dynamic_array<Entry>& bucket : m_Buckets)
        bucket.reserve(countPerBucket);
}

int LoadedObjectQueue::GetBucketIndex(const TypeRecord* type)
{
    using namespace TypeRecords;
    // A configured index from 0 to 15 wins over the class tests below; any other value falls
    // through to them.
    const int32_t configured = GetConfiguredQueueIndex(type);
    if (configured >= 0 && configured < kBucketCount)
        return configured;
    // Classes this build does not number fail every test and fall through.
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
    // Textures (3), shaders (4) and materials (5) wake in that order, so a material finds its
    // shader and textures already awake.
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

size_t LoadedObjectQueue::GetCount() const
{
    size_t count = 0;
    for (const dynamic_array<Entry>& bucket : m_Buckets)
        count += bucket.size();
    return count;
}

void LoadedObjectQueue::RegisterAllInIDMap()
{
    LockObjectTable();
    for (dynamic_array<Entry>& bucket : m_Buckets)
        for (Entry& entry : bucket)
            Object::RegisterLoadedInstanceID(entry.object);
    UnlockObjectTable();
}

void LoadedObjectQueue::AwakeAsLoaded()
{
    for (int bucket = 0; bucket < kBucketCount; ++bucket)
    {
        dynamic_array<Entry>& entries = m_Buckets[bucket];
        std::sort(entries.begin(), entries.end(),
                  [](const Entry& a, const Entry& b) { return a.instanceID < b.instanceID; });
        const bool restrict = bucket == kGameObjectBucket;
        // The old flags are put back after this bucket, so the restriction covers bucket 1 alone.
        const uint32_t previous = restrict ? SetCallbackRestrictionFlags(4) : 0;
        for (size_t i = 0; i < entries.size(); ++i)
            if (IsAlive(entries[i]))
                CallAfterLoad(entries[i].object, 3);
        if (restrict)
            SetCallbackRestrictionFlags(previous);
    }
}

void LoadedObjectQueue::AwakeAll(int32_t mode, bool checkConsistency)
{
    // These checks finish before the first after-load call, so nothing wakes while a game object
    // or transform is still unchecked.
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
            // The order is asked once per script and stored, so the sort compares fixed numbers.
            // With orders 0, -5 and 0 for IDs 10, 4 and 30 the scripts wake as 4, 30, 10.
            dynamic_array<std::pair<int32_t, Entry>> ordered(kMemTempAlloc);
            ordered.reserve(entries.size());
            // An earlier bucket's call may have destroyed a script: no order asked.
            for (const Entry& entry : entries)
                ordered.push_back(std::make_pair(IsAlive(entry) ? GetScriptExecutionOrder(entry.object) : 0, entry));
            std::sort(ordered.begin(), ordered.end(),
                      [](const std::pair<int32_t, Entry>& a, const std::pair<int32_t, Entry>& b)
                      {
                          if (a.first != b.first)
                              return a.first < b.first;
                          return a.second.instanceID > b.second.instanceID;
                      });
            for (size_t i = 0; i < entries.size(); ++i)
                entries[i] = ordered[i].second;
        }
        if (checkConsistency && bucket != kGameObjectBucket && bucket != kTransformBucket)
            for (size_t i = 0; i < entries.size(); ++i)
                if (IsAlive(entries[i]))
                    entries[i].object->CheckConsistency();
        for (size_t i = 0; i < entries.size(); ++i)
            if (IsAlive(entries[i]))
                CallAfterLoad(entries[i].object, mode);
    }
}

void LoadedObjectQueue::Clear()
{
    for (dynamic_array<Entry>& bucket : m_Buckets)
        bucket.clear_dealloc();
}
