/*
 * Checks that asset references are counted per instance ID and that a counted asset survives a
 * collection. The storage is reached directly through its add and remove calls, and indirectly
 * through AssetReference objects, whose construction, assignment and destruction move the counts.
 * It is shared beyond a single test, so each test gives back what it adds and compares with the
 * number of entries found at the start.
 */
#include "Runtime/GameObjects/AssetReferenceStorage.h"

#include "Runtime/SceneManager/PreloadData.h"
#include "tests/Runtime/Player/UnloadUnusedAssetsTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
class AssetReferenceStorageTest : public testing::Test
{
protected:
    void SetUp() override
    {
        CollectionTest::EnsureRegistered();
        storage = GetAssetReferenceStorage();
        ASSERT_NE(nullptr, storage);
        // Other code may already hold references, so the tests expect a return to this number and
        // not to zero.
        storedAtStart = storage->GetStoredCount();
    }

    AssetReferenceStorage* storage = nullptr;
    size_t storedAtStart = 0;
};

TEST_F(AssetReferenceStorageTest, CountsAndErasesAtZero)
{
    const int32_t id = 5000002;
    storage->AddReference(id);
    storage->AddReference(id);
    EXPECT_EQ(2, storage->GetReferenceCount(id));
    storage->RemoveReference(id);
    EXPECT_EQ(1, storage->GetReferenceCount(id));
    storage->RemoveReference(id);
    EXPECT_EQ(0, storage->GetReferenceCount(id));
    EXPECT_EQ(storedAtStart, storage->GetStoredCount());

    // An ID that is not stored is left alone: no negative count.
    storage->RemoveReference(id);
    // A stored count of -1 would make this add end at 0, so reading 1 shows that the extra removal
    // left nothing behind.
    storage->AddReference(id);
    EXPECT_EQ(1, storage->GetReferenceCount(id));
    storage->RemoveReference(id);
}

TEST_F(AssetReferenceStorageTest, NeverBelowThirtyTwoBuckets)
{
    EXPECT_GE(storage->GetBucketCount(), AssetReferenceStorage::kMinimumBucketCount);
    for (int32_t id = 2; id < 2002; id += 2)
        storage->AddReference(id);
    for (int32_t id = 2; id < 2002; id += 2)
        storage->RemoveReference(id);
    // After a thousand even IDs have come and gone, one more add and remove covers a table that
    // resizes only on its next change.
    storage->AddReference(7);
    storage->RemoveReference(7);
    EXPECT_GE(storage->GetBucketCount(), AssetReferenceStorage::kMinimumBucketCount);
    EXPECT_EQ(storedAtStart, storage->GetStoredCount());
}

struct AssignCase
{
    const char* name;
    int32_t held;
    int32_t assigned;
};

class AssetReferenceAssignTest : public AssetReferenceStorageTest, public testing::WithParamInterface<AssignCase>
{
};

TEST_P(AssetReferenceAssignTest, AssignmentMovesOneCount)
{
    const AssignCase& c = GetParam();
    {
        AssetReference reference(c.held);
        AssetReference other(c.assigned);
        reference = other;
        EXPECT_EQ(c.assigned, reference.GetInstanceID());
        // An ID of 0 stands for no asset and is not counted. When both IDs are equal the count
        // stays at 2, so only a different, real asset must drop to 0 here.
        if (c.held != 0 && c.held != c.assigned)
        {
            EXPECT_EQ(0, storage->GetReferenceCount(c.held));
        }
        if (c.assigned != 0)
        {
            EXPECT_EQ(2, storage->GetReferenceCount(c.assigned));
        }
        // Self-assignment must leave the count as it was: one for reference and one for other.
        reference = reference;
        if (c.assigned != 0)
        {
            EXPECT_EQ(2, storage->GetReferenceCount(c.assigned));
        }
    }
    EXPECT_EQ(0, storage->GetReferenceCount(c.held));
    EXPECT_EQ(0, storage->GetReferenceCount(c.assigned));
    EXPECT_EQ(storedAtStart, storage->GetStoredCount());
}

INSTANTIATE_TEST_SUITE_P(Cases, AssetReferenceAssignTest,
                         testing::Values(AssignCase{"Other", 4000002, 4000004}, AssignCase{"Same", 4000002, 4000002},
                                         AssignCase{"FromNone", 0, 4000004}, AssignCase{"ToNone", 4000002, 0},
                                         AssignCase{"NoneToNone", 0, 0}),
                         [](const testing::TestParamInfo<AssignCase>& info) { return info.param.name; });

TEST_F(AssetReferenceStorageTest, ReferencesKeepAnAssetThroughACollection)
{
    CollectionTest::KeepExistingObjects keep;
    PreloadData* clip = static_cast<PreloadData*>(
        CreateObjectFromType(&TypeRecords::PreloadData, 0, kMemBaseObject, kCreateObjectDefault));
    // The ID is kept because the pointer can't be used once the collection has destroyed the
    // object.
    const int32_t id = clip->GetInstanceID();
    LogCapture capture;
    auto first = std::make_unique<AssetReference>(id);
    auto second = std::make_unique<AssetReference>(*first);
    EXPECT_EQ(2, storage->GetReferenceCount(id));
    // The copy raised the count to 2, so dropping it leaves 1, which is enough to keep the asset
    // through the next collection.
    second.reset();
    UnloadUnusedAssets(false);
    EXPECT_TRUE(CollectionTest::Alive(id));
    first.reset();
    UnloadUnusedAssets(false);
    EXPECT_FALSE(CollectionTest::Alive(id));
}
} // namespace
