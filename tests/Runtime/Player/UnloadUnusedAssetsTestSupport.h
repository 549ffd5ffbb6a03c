/*
 * Gives the collection tests an asset type that can reference other objects, a one-time
 * registration step and a guard that keeps earlier objects alive. EnsureRegistered has to run
 * before a RefAsset is created through its type record, since that record is filled in there.
 * Alive then tells by ID whether an object outlived a collection.
 */
#pragma once

#include "Runtime/Core/ObjectTable.h"
#include "Runtime/GameObjects/AssetReferenceStorage.h"
#include "Runtime/Player/UnloadUnusedAssets.h"
#include "Runtime/Serialization/PPtrRemapper.h"
#include "tests/Runtime/Serialization/PersistenceTestSupport.h"

#include <vector>

namespace CollectionTest
{
inline TypeRecord g_RefAssetRecord;

// An asset that references others, visited by the reference transfer.
class RefAsset : public PersistenceTest::TestObject<RefAsset>
{
public:
    static constexpr int32_t kClassID = 960;
    static const TypeRecord* GetTypeStatic() { return &g_RefAssetRecord; }
    RefAsset(MemLabel label, ObjectCreationMode) : TestObject(label), m_References(label) {}

    void VirtualTransfer(PPtrRemapper& transfer) override { TransferObjectRoot(*this, transfer); }

    dynamic_array<PPtr<Object>> m_References;

    template <class TransferFunction> void Transfer(TransferFunction& transfer) { TRANSFER(m_References); }
};

inline void EnsureRegistered()
{
    PersistenceTest::EnsureClassesRegistered();
    // The static initialiser runs once per process, so repeated calls from each test's SetUp
    // register the class a single time.
    static const bool registered = []
    {
        PersistenceTest::RegisterClass(g_RefAssetRecord, "ZZCollectionTestAsset", RefAsset::kClassID,
                                       &ProduceObject<RefAsset>, sizeof(RefAsset));
        GetTypeRegistry().AssignRuntimeTypeIndices();
        return true;
    }();
    (void)registered;
    InitializeGarbageCollector();
}

// Keeps every object that existed before the test through the test's
// collections, by holding a reference to each.
class KeepExistingObjects
{
public:
    KeepExistingObjects()
    {
        // The IDs are gathered first, so no reference is constructed while the table is being
        // walked.
        GetObjectTable()->ForEach([this](int32_t id, Object*) { m_Ids.push_back(id); });
        for (int32_t id : m_Ids)
            m_Held.emplace_back(id);
    }

private:
    std::vector<int32_t> m_Ids;
    std::vector<AssetReference> m_Held;
};

inline bool Alive(int32_t instanceID)
{
    return GetObjectTable()->Find(instanceID) != nullptr;
}
} // namespace CollectionTest
