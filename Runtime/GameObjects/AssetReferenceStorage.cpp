/*
 * Counts references per instance ID and, when the unused-asset marking callback runs, marks every
 * stored ID as a root. AssetReference objects drive the counts as they are constructed, assigned
 * and destroyed. The storage exists between runtime initialisation and cleanup; outside that span
 * a reference still carries its ID but counts nothing.
 */
#include "Runtime/GameObjects/AssetReferenceStorage.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/Player/UnloadUnusedAssets.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"

#include <new>

namespace
{
// The map uses these two values to mark free and erased buckets, so they cannot be keys. Storable
// keeps them away from every lookup.
constexpr int32_t kEmptyKey = 0;
constexpr int32_t kDeletedKey = -1;

AssetReferenceStorage* s_Storage = nullptr;

void CreateStorage(void*)
{
    // Placement new into labelled memory, which is why DestroyStorage calls the destructor itself
    // and then frees with the same label.
    void* memory = NewWithLabel(sizeof(AssetReferenceStorage), kMemAssetReference, 16, "", 0);
    s_Storage = new (memory) AssetReferenceStorage();
}

void DestroyStorage(void*)
{
    if (s_Storage == nullptr)
        return;
    s_Storage->~AssetReferenceStorage();
    FreeWithLabel(s_Storage, kMemAssetReference);
    s_Storage = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_StorageRegistration(CreateStorage, DestroyStorage, 0);

bool Storable(int32_t instanceID)
{
    return instanceID != kEmptyKey && instanceID != kDeletedKey;
}
} // namespace

AssetReferenceStorage::AssetReferenceStorage() : m_Counts(kMinimumBucketCount)
{
    // A dense hash map needs its empty key before the first insertion and its deleted key before
    // the first erase.
    m_Counts.set_empty_key(kEmptyKey);
    m_Counts.set_deleted_key(kDeletedKey);
    // Never shrinks, so never below the buckets it starts with.
    m_Counts.set_resizing_parameters(0.0f, 0.5f);
    EngineCallbacks::Get().unusedAssetMarking.Register(&AssetReferenceStorage::MarkReferencedAssets, this);
}

AssetReferenceStorage::~AssetReferenceStorage()
{
    // Must name the same function and user pointer as the constructor did, or the callback would
    // later run on freed storage.
    EngineCallbacks::Get().unusedAssetMarking.Unregister(&AssetReferenceStorage::MarkReferencedAssets, this);
}

void AssetReferenceStorage::AddReference(int32_t instanceID)
{
    if (!Storable(instanceID))
        return;
    // A new ID starts from a value-initialised 0, so its first reference makes 1.
    ++m_Counts[instanceID];
}

void AssetReferenceStorage::RemoveReference(int32_t instanceID)
{
    if (!Storable(instanceID))
        return;
    CountMap::iterator found = m_Counts.find(instanceID);
    if (found == m_Counts.end())
        return;
    // Marking walks the keys without reading the counts, so an ID left at 0 would still keep its
    // asset loaded.
    if (--found->second <= 0)
        m_Counts.erase(found);
}

int32_t AssetReferenceStorage::GetReferenceCount(int32_t instanceID) const
{
    if (!Storable(instanceID))
        return 0;
    CountMap::const_iterator found = m_Counts.find(instanceID);
    return found == m_Counts.end() ? 0 : found->second;
}

void AssetReferenceStorage::MarkReferencedAssets(void* storage, UnusedAssetMarkingContext& context)
{
    const AssetReferenceStorage& self = *static_cast<const AssetReferenceStorage*>(storage);
    for (CountMap::const_iterator it = self.m_Counts.begin(); it != self.m_Counts.end(); ++it)
        MarkInstanceIDAsRoot(context, it->first);
}

AssetReferenceStorage* GetAssetReferenceStorage()
{
    return s_Storage;
}

AssetReference::AssetReference(int32_t instanceID) : m_InstanceID(instanceID)
{
    if (m_InstanceID != 0 && s_Storage != nullptr)
        s_Storage->AddReference(m_InstanceID);
}

AssetReference::AssetReference(const AssetReference& other) : AssetReference(other.m_InstanceID) {}

AssetReference& AssetReference::operator=(const AssetReference& other)
{
    // Covers self-assignment too, and spares a sole reference from being erased and inserted
    // again.
    if (other.m_InstanceID == m_InstanceID)
        return *this;
    if (s_Storage != nullptr)
    {
        if (m_InstanceID != 0)
            s_Storage->RemoveReference(m_InstanceID);
        if (other.m_InstanceID != 0)
            s_Storage->AddReference(other.m_InstanceID);
    }
    m_InstanceID = other.m_InstanceID;
    return *this;
}

AssetReference::~AssetReference()
{
    if (m_InstanceID != 0 && s_Storage != nullptr)
        s_Storage->RemoveReference(m_InstanceID);
}
