/*
 * Checks a hash table keyed by collider pairs: when it grows and shrinks, which keys it refuses,
 * and how erasing behaves during a walk. The tests build tables from made-up keys through two
 * helpers, then compare bucket counts, sizes and lookups with hand-computed values. Each test owns
 * its table, so no state passes between them. Rebuilds are expected inside insertions, so the
 * order of inserting and erasing decides each expected bucket count.
 */
#include "Runtime/Physics2D/ColliderPairTable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{
// Keys need no colliders: the table never reads through the references.
ColliderPair2D Key(int32_t n)
{
    ColliderPair2D key;
    // Distinct n give distinct, non-null pointers that are multiples of 16: n = 0 gives 16 and 32,
    // n = 1 gives 48 and 64.
    key.first = reinterpret_cast<Collider2D*>(uintptr_t(16) * uintptr_t(2 * n + 1));
    key.second = reinterpret_cast<Collider2D*>(uintptr_t(16) * uintptr_t(2 * n + 2));
    return key;
}

typedef ColliderPairTable<int> Table;

// For new keys only: a key already present fails the second assertion. A failed ASSERT returns
// from this helper alone, before the write through value, and the calling test runs on.
void Insert(Table& table, int32_t n)
{
    bool inserted = false;
    int* value = table.FindOrInsert(Key(n), inserted);
    ASSERT_NE(value, nullptr);
    ASSERT_TRUE(inserted);
    *value = n;
}

TEST(ColliderPairTableTest, StartsAt32BucketsAndDoublesWhenMoreThanHalfFull)
{
    Table table(kMemPhysics2D);
    EXPECT_EQ(table.GetBucketCount(), 32u);
    for (int32_t n = 0; n < 16; ++n)
        Insert(table, n);
    EXPECT_EQ(table.GetBucketCount(), 32u);
    // The 17th entry passes half of 32. Sixteen is exactly half and does not grow the table.
    Insert(table, 16);
    EXPECT_EQ(table.GetBucketCount(), 64u);
    for (int32_t n = 17; n < 33; ++n)
        Insert(table, n);
    // The 33rd entry passed half of 64.
    EXPECT_EQ(table.GetBucketCount(), 128u);
    for (int32_t n = 0; n < 33; ++n)
    {
        ASSERT_NE(table.Find(Key(n)), nullptr) << n;
        EXPECT_EQ(*table.Find(Key(n)), n);
    }
    // Finding an entry again inserts nothing.
    bool inserted = true;
    EXPECT_EQ(*table.FindOrInsert(Key(5), inserted), 5);
    // The flag started as true, so this shows that the call writes it even when the key is found.
    EXPECT_FALSE(inserted);
    EXPECT_EQ(table.size(), 33u);
}

TEST(ColliderPairTableTest, ShrinksBelowAFifthAtTheNextInsertion)
{
    Table table(kMemPhysics2D);
    for (int32_t n = 0; n < 40; ++n)
        Insert(table, n);
    ASSERT_EQ(table.GetBucketCount(), 128u);
    for (int32_t n = 0; n < 20; ++n)
        EXPECT_TRUE(table.Erase(Key(n)));
    // 20 of 128 is below a fifth, but erasing never rebuilds.
    EXPECT_EQ(table.GetBucketCount(), 128u);
    Insert(table, 100);
    EXPECT_EQ(table.GetBucketCount(), 64u);
    for (int32_t n = 20; n < 40; ++n)
        EXPECT_NE(table.Find(Key(n)), nullptr) << n;
    EXPECT_EQ(table.Find(Key(3)), nullptr);

    for (int32_t n = 20; n < 40; ++n)
        table.Erase(Key(n));
    // One entry is left in 64 buckets, below 12.8, so this insertion halves the table again.
    Insert(table, 101);
    EXPECT_EQ(table.GetBucketCount(), 32u);
    EXPECT_EQ(table.size(), 2u);
}

// A fifth of a power of two is never whole: the count just under it is
// below a fifth, the one just over is not.
TEST(ColliderPairTableTest, TheShrinkLineIsAFifthOfTheBucketsExactly)
{
    const struct
    {
        int32_t filled;
        size_t bucketsFilled;
        // Entries left before the final insertion, which is the count the rule uses: 12 is below
        // 64 / 5 = 12.8 and shrinks, though the insertion makes it 13. For 128 the line is 25.6,
        // between 25 and 26.
        int32_t kept;
        size_t bucketsAfter;
    } cases[] = {{20, 64u, 12, 32u}, {20, 64u, 13, 64u}, {40, 128u, 25, 64u}, {40, 128u, 26, 128u}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.kept << " of " << c.bucketsFilled);
        Table table(kMemPhysics2D);
        for (int32_t n = 0; n < c.filled; ++n)
            Insert(table, n);
        ASSERT_EQ(table.GetBucketCount(), c.bucketsFilled);
        for (int32_t n = 0; n < c.filled - c.kept; ++n)
            table.Erase(Key(n));
        Insert(table, 1000);
        EXPECT_EQ(table.GetBucketCount(), c.bucketsAfter);
        for (int32_t n = c.filled - c.kept; n < c.filled; ++n)
            EXPECT_NE(table.Find(Key(n)), nullptr) << n;
    }
}

TEST(ColliderPairTableTest, TheEmptyAndDeletedKeysAreNeverStored)
{
    Table table(kMemPhysics2D);
    ColliderPair2D empty;
    ColliderPair2D deleted;
    deleted.first = reinterpret_cast<Collider2D*>(~uintptr_t(0));
    deleted.second = deleted.first;
    for (const ColliderPair2D& key : {empty, deleted})
    {
        bool inserted = true;
        EXPECT_EQ(table.FindOrInsert(key, inserted), nullptr);
        EXPECT_FALSE(inserted);
        EXPECT_EQ(table.Find(key), nullptr);
        EXPECT_FALSE(table.Erase(key));
    }
    EXPECT_TRUE(table.empty());

    // A removed entry's bucket is not mistaken for one, and is used again.
    Insert(table, 7);
    EXPECT_TRUE(table.Erase(Key(7)));
    EXPECT_FALSE(table.Erase(Key(7)));
    EXPECT_EQ(table.Find(Key(7)), nullptr);
    // Insert also asserts that the erased key counts as new.
    Insert(table, 7);
    EXPECT_EQ(table.size(), 1u);
}

TEST(ColliderPairTableTest, AWalkMayEraseTheEntryItStandsOn)
{
    Table table(kMemPhysics2D);
    for (int32_t n = 0; n < 300; ++n)
        Insert(table, n);
    std::vector<int> seen;
    for (size_t i = 0; i < table.GetBucketCount(); ++i)
    {
        if (!table.IsOccupiedAt(i))
            continue;
        seen.push_back(table.ValueAt(i));
        // The value is read before its bucket is erased. The 257th insertion left 1024 buckets,
        // and the 150 survivors are below a fifth of that (204.8), so a rebuild on erase would
        // move entries under the index and upset the count of 300 seen.
        if (table.ValueAt(i) % 2 == 0)
            table.EraseAt(i);
    }
    EXPECT_EQ(seen.size(), 300u);
    EXPECT_EQ(table.size(), 150u);
    for (int32_t n = 0; n < 300; ++n)
        EXPECT_EQ(table.Find(Key(n)) != nullptr, n % 2 == 1) << n;
}
} // namespace
