/*
 * Tests the keyed containers behind the Metal caches: an open-addressing hash table, and ordered
 * maps and sets that compare keys byte by byte. The table tests share a fixture with an empty
 * table and one object, whose retain count tells how many entries hold it. Since padding bytes
 * count in comparisons, keys are built from a zeroed record. The table also sets aside two key
 * values, all zero and all 0xFF, so no inserted key may equal either.
 */
#include "Platform/Metal/MTLDescriptors.h"
#include "Runtime/GfxDevice/metal/MetalCaches.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
typedef MetalHashMap<MetalPipelineKey, metal::StrongRef<metal::NSObject>> PipelineTable;

MetalPipelineKey DeletedMarker()
{
    MetalPipelineKey key;
    // Set as raw memory so that the padding holds 0xFF too.
    std::memset(static_cast<void*>(&key), 0xFF, sizeof(key));
    return key;
}

// A key naming made-up programs; n tells the keys apart.
MetalPipelineKey KeyOf(uint32_t n)
{
    MetalPipelineKey key = MakeZeroedKey<MetalPipelineKey>();
    // The addresses are made up and must never be dereferenced. The vertex program repeats every
    // 64 keys and the fragment program changes every 64, so n = 70 gives 0x1060 and 0x9010.
    key.vertexProgram = reinterpret_cast<const GpuProgramMetal*>(uintptr_t(0x1000 + 16 * (n % 64)));
    key.fragmentProgram = reinterpret_cast<const GpuProgramMetal*>(uintptr_t(0x9000 + 16 * (n / 64)));
    // Holds n itself, which alone already makes each key unique.
    key.packed = n;
    key.streamStrides[0] = 24;
    return key;
}

struct PipelineTableTest : ::testing::Test
{
    PipelineTable table{MakeZeroedKey<MetalPipelineKey>(), DeletedMarker()};
    metal::StrongRef<metal::NSObject> state = metal::MTLRenderPipelineDescriptor::StaticClass()->newInstance();

    void InsertKeys(uint32_t first, uint32_t count)
    {
        for (uint32_t n = first; n < first + count; ++n)
            ASSERT_TRUE(table.Insert(KeyOf(n), state).second) << n;
    }
    // Erases the entries that share one vertex program and returns how many there were. With keys
    // 0 to 199, program 0 takes four of them: 0, 64, 128 and 192.
    size_t EraseVertexProgram(uint32_t programOf)
    {
        const GpuProgramMetal* program = KeyOf(programOf).vertexProgram;
        return table.EraseIf([program](const MetalPipelineKey& key, const metal::StrongRef<metal::NSObject>&)
                             { return key.vertexProgram == program; });
    }
};

TEST_F(PipelineTableTest, TheTableGrowsWhenTheSeventeenthEntryComesAndStaysAtMostHalfFull)
{
    EXPECT_EQ(32u, table.BucketCount());
    InsertKeys(0, 16);
    EXPECT_EQ(32u, table.BucketCount()) << "the 16th still fits";
    // 17 entries would be more than half of 32 buckets, so the table doubles.
    InsertKeys(16, 1);
    EXPECT_EQ(64u, table.BucketCount());
    InsertKeys(17, 200);
    EXPECT_EQ(217u, table.Size());
    EXPECT_LE(table.Size() * 2, table.BucketCount());
    // 217 entries need at least 434 buckets to stay half full, and the next power of two is 512.
    EXPECT_EQ(512u, table.BucketCount());
    for (uint32_t n = 0; n < 217; ++n)
        ASSERT_NE(nullptr, table.Find(KeyOf(n))) << n;
    EXPECT_EQ(nullptr, table.Find(KeyOf(217)));
    // Values are held: the state lives in every entry.
    EXPECT_EQ(218u, state->retainCount());
}

TEST_F(PipelineTableTest, ErasedEntriesShrinkTheTableAtTheNextInsertButNeverBelow32Buckets)
{
    InsertKeys(0, 200);
    EXPECT_EQ(512u, table.BucketCount());
    size_t erased = 0;
    // The 64 vertex programs between them cover all 200 keys.
    for (uint32_t program = 0; program < 64; ++program)
        erased += EraseVertexProgram(program);
    EXPECT_EQ(200u, erased);
    EXPECT_EQ(200u, table.DeletedCount());
    EXPECT_EQ(512u, table.BucketCount()) << "erasing only marks";
    EXPECT_EQ(1u, state->retainCount()) << "erased values are released";
    // With no live entries left, this insert shrinks the table from 512 to the minimum, and the
    // rebuild drops all 200 deleted markers.
    InsertKeys(1000, 1);
    EXPECT_EQ(32u, table.BucketCount());
    EXPECT_EQ(1u, table.ElementCount());
    EXPECT_EQ(0u, table.DeletedCount());

    // Halving stops where the live entries are no longer below 20 % of the
    // new size: 30 live in 256 buckets go into 128 (25 would be 20 % of it).
    PipelineTable other{MakeZeroedKey<MetalPipelineKey>(), DeletedMarker()};
    for (uint32_t n = 0; n < 100; ++n)
        other.Insert(KeyOf(n), state);
    EXPECT_EQ(256u, other.BucketCount());
    // Keeps the entries with packed 0 to 29. The table stays at 256 buckets until the next insert.
    other.EraseIf([](const MetalPipelineKey& key, const metal::StrongRef<metal::NSObject>&)
                  { return key.packed >= 30; });
    other.Insert(KeyOf(5000), state);
    EXPECT_EQ(128u, other.BucketCount());
    EXPECT_EQ(31u, other.Size());
}

TEST_F(PipelineTableTest, AnErasedKeyComesBackIntoTheFirstDeletedBucketOnItsPath)
{
    // Keys whose probe paths start in the same bucket.
    const uint64_t mask = table.BucketCount() - 1;
    std::vector<uint32_t> sameStart;
    // The bucket count is a power of two, so masking the hash gives the first bucket of the path.
    const uint64_t start = PipelineTable::Hash(KeyOf(0)) & mask;
    // The limit on n ends the search if the hash never yields three such keys, and the assertion
    // below then reports it.
    for (uint32_t n = 0; sameStart.size() < 3 && n < 100000; ++n)
        if ((PipelineTable::Hash(KeyOf(n)) & mask) == start)
            sameStart.push_back(n);
    ASSERT_EQ(3u, sameStart.size());
    // Three entries do not make the table grow, so the mask taken above stays valid.
    for (uint32_t n : sameStart)
        table.Insert(KeyOf(n), state);
    // Quadratic probing: start, start + 1, start + 3.
    EXPECT_EQ(ptrdiff_t(start), table.BucketOf(KeyOf(sameStart[0])));
    EXPECT_EQ(ptrdiff_t((start + 1) & mask), table.BucketOf(KeyOf(sameStart[1])));
    EXPECT_EQ(ptrdiff_t((start + 3) & mask), table.BucketOf(KeyOf(sameStart[2])));

    // Erase the first two; the third is still found past them.
    const MetalPipelineKey first = KeyOf(sameStart[0]);
    const MetalPipelineKey second = KeyOf(sameStart[1]);
    table.EraseIf(
        [&](const MetalPipelineKey& key, const metal::StrongRef<metal::NSObject>&)
        { return std::memcmp(&key, &first, sizeof(key)) == 0 || std::memcmp(&key, &second, sizeof(key)) == 0; });
    EXPECT_EQ(nullptr, table.Find(first));
    // A deleted bucket must not end a search as an empty one does, or this key would be lost
    // behind the two erased ones.
    EXPECT_NE(nullptr, table.Find(KeyOf(sameStart[2])));
    // The second comes back into the first deleted bucket it meets.
    EXPECT_TRUE(table.Insert(second, state).second);
    EXPECT_EQ(ptrdiff_t(start), table.BucketOf(second));
    EXPECT_EQ(1u, table.DeletedCount());
    // Deleted markers are counted here as well: two live entries and one marker.
    EXPECT_EQ(3u, table.ElementCount());
}

TEST_F(PipelineTableTest, ACachedNilIsAHitAndAnEqualKeyKeepsItsValue)
{
    EXPECT_EQ(nullptr, table.Find(KeyOf(7)));
    EXPECT_TRUE(table.Insert(KeyOf(7), nullptr).second);
    // Find returns the address of the stored value. Null means the key is absent, while an address
    // holding a null reference means a failure that was cached.
    metal::StrongRef<metal::NSObject>* found = table.Find(KeyOf(7));
    ASSERT_NE(nullptr, found) << "a failed pipeline is cached";
    EXPECT_EQ(nullptr, found->get());
    // Inserting an existing key overwrites nothing and returns the stored value, so the shared
    // object gains no reference.
    const auto again = table.Insert(KeyOf(7), state);
    EXPECT_FALSE(again.second);
    EXPECT_EQ(nullptr, again.first->get());
    EXPECT_EQ(1u, state->retainCount());
}

TEST(MetalKeyTest, KeysWithEqualFieldsDifferWhenTheirPaddingDiffers)
{
    const DeviceDepthState* depth = reinterpret_cast<const DeviceDepthState*>(uintptr_t(0x40));
    DepthStencilKey zeroed = MakeZeroedKey<DepthStencilKey>();
    zeroed.depthState = depth;
    zeroed.hasDepth = 1;
    DepthStencilKey alsoZeroed = MakeZeroedKey<DepthStencilKey>();
    alsoZeroed.depthState = depth;
    alsoZeroed.hasDepth = 1;
    DepthStencilKey dirty;
    // Each field is assigned afterwards, so only the padding keeps this pattern. Built this way
    // instead of with MakeZeroedKey, an equal record would get a second cache entry.
    std::memset(static_cast<void*>(&dirty), 0xA5, sizeof(dirty));
    dirty.depthState = depth;
    dirty.stencilState = nullptr;
    dirty.facesFlipped = 0;
    dirty.hasDepth = 1;
    dirty.hasStencil = 0;

    MetalKeyMap<DepthStencilKey, int> map;
    map.emplace(zeroed, 1);
    EXPECT_FALSE(map.emplace(alsoZeroed, 2).second) << "zero-filled records with equal fields are one key";
    EXPECT_TRUE(map.emplace(dirty, 3).second) << "the padding bytes differ";
    EXPECT_EQ(2u, map.size());
}

TEST(MetalKeyTest, OrderedKeysFollowTheirFirstDifferingByte)
{
    struct Key
    {
        uint8_t bytes[12];
    };
    // Takes pairs of byte index and value, and leaves the other bytes zero.
    const auto make = [](std::initializer_list<std::pair<int, uint8_t>> set)
    {
        Key key = MakeZeroedKey<Key>();
        for (const auto& [index, value] : set)
            key.bytes[index] = value;
        return key;
    };
    MetalKeyBytesLess<Key> less;
    // Byte 4 decides before the later ones, however large they are; the
    // same as reading big-endian words, not the machine's little-endian ones.
    EXPECT_TRUE(less(make({{4, 1}, {8, 0xFF}}), make({{4, 2}})));
    EXPECT_TRUE(less(make({{0, 1}}), make({{1, 1}, {0, 2}})));
    // Byte 2 is 0 on the left and 1 on the right, so the left key is smaller. Read as
    // little-endian words, the left would be the larger.
    EXPECT_TRUE(less(make({{3, 0x01}}), make({{2, 0x01}})));
    // Equal keys must not be less than each other, or the ordered containers would not see them as
    // duplicates.
    EXPECT_FALSE(less(make({{9, 1}}), make({{9, 1}})));

    MetalKeySet<Key> set;
    set.insert(make({{5, 2}}));
    set.insert(make({{5, 1}, {6, 9}}));
    set.insert(make({{4, 1}}));
    std::vector<int> order;
    // Writes bytes 4, 5 and 6 as decimal digits: 1 and 9 in bytes 5 and 6 give 19, and 1 in byte 4
    // gives 100.
    for (const Key& key : set)
        order.push_back(key.bytes[4] * 100 + key.bytes[5] * 10 + key.bytes[6]);
    EXPECT_EQ((std::vector<int>{19, 20, 100}), order);

    // Ids go in numeric order.
    MetalIdMap<int> ids;
    // In little-endian memory 256 starts with a zero byte, so a comparison by bytes would put it
    // before 1.
    ids.emplace(256u, 1);
    ids.emplace(1u, 2);
    EXPECT_EQ(1u, ids.begin()->first);
}
} // namespace
