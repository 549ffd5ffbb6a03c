#pragma once

#include "Runtime/Core/TypeSystem/DenseHashMap.h"

#include <cstdint>

struct UnusedAssetMarkingContext;

// Counts, per asset, the references that owners outside serialized data
// hold, so that the unused-asset collection keeps those assets. Main thread
// only. Instance IDs 0 and -1 are never stored (the map's empty and deleted
// keys).
class AssetReferenceStorage
{
public:
    static constexpr size_t kMinimumBucketCount = 32;

    AssetReferenceStorage();
    ~AssetReferenceStorage();
    AssetReferenceStorage(const AssetReferenceStorage&) = delete;
    AssetReferenceStorage& operator=(const AssetReferenceStorage&) = delete;

    void AddReference(int32_t instanceID);
    // Erases the ID at count 0; an unknown ID is left alone.
    void RemoveReference(int32_t instanceID);
    // 0 for an ID that is not stored.
    int32_t GetReferenceCount(int32_t instanceID) const;
    size_t GetStoredCount() const { return m_Counts.size(); }
    size_t GetBucketCount() const { return m_Counts.bucket_count(); }

private:
    static void MarkReferencedAssets(void* storage, UnusedAssetMarkingContext& context);

    typedef labelled_dense_hash_map<int32_t, int32_t, JenkinsIntegerHasher, std::equal_to<int32_t>, kMemAssetReference>
        CountMap;
    CountMap m_Counts;
};

// The process-wide storage, from runtime initialisation to runtime cleanup;
// null outside.
AssetReferenceStorage* GetAssetReferenceStorage();

// An owner's hold on an asset: 0 holds nothing.
class AssetReference
{
public:
    AssetReference() : m_InstanceID(0) {}
    explicit AssetReference(int32_t instanceID);
    AssetReference(const AssetReference& other);
    AssetReference& operator=(const AssetReference& other);
    ~AssetReference();

    int32_t GetInstanceID() const { return m_InstanceID; }

private:
    int32_t m_InstanceID;
};
