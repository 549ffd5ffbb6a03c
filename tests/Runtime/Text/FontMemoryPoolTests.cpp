/*
 * Checks a font memory pool by filling blocks with seeded byte patterns and reading them back
 * after other blocks were taken, moved or freed. A block that overlaps another, or loses bytes in
 * a move, shows up as a broken pattern. Other tests compare the chunk count across rounds of reuse
 * and let four threads share one pool.
 */
#include "Runtime/Text/FontMemoryPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
using TextRendering::FontMemoryPool;

// The pattern starts at seed and steps by 13 modulo 256: seed 7 gives 7, 20, 33. Blocks with
// different seeds differ at every offset they have in common.
void FillPoolBlock(void* block, size_t size, uint8_t seed)
{
    auto* bytes = static_cast<uint8_t*>(block);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i * 13);
}

bool PoolBlockHolds(const void* block, size_t size, uint8_t seed)
{
    const auto* bytes = static_cast<const uint8_t*>(block);
    for (size_t i = 0; i < size; ++i)
        if (bytes[i] != static_cast<uint8_t>(seed + i * 13))
            return false;
    return true;
}

bool IsPoolAligned(const void* block)
{
    return reinterpret_cast<uintptr_t>(block) % FontMemoryPool::kAlignment == 0;
}

constexpr size_t kPoolSizes[] = {1, 15, 16, 17, 100, 511, 512, 513, 2047, 2048, 2049, 4096, 100000};

TEST(FontMemoryPool, LiveBlocksOfEverySizeAreAlignedAndApart)
{
    FontMemoryPool pool(kMemTest);
    std::vector<void*> blocks;
    // Several of each size, so that neighbours in one chunk are checked too.
    for (int round = 0; round < 3; ++round)
        for (size_t size : kPoolSizes)
        {
            void* block = pool.Allocate(size);
            ASSERT_NE(nullptr, block) << size;
            EXPECT_TRUE(IsPoolAligned(block)) << size;
            // The position in the list is the seed, so the 39 blocks all have different patterns.
            FillPoolBlock(block, size, static_cast<uint8_t>(blocks.size()));
            blocks.push_back(block);
        }
    // This loop must visit the sizes in the order they were allocated, as index is both position
    // and seed. Each block is freed while later ones still wait to be checked, so Free() must not
    // touch those.
    size_t index = 0;
    for (int round = 0; round < 3; ++round)
        for (size_t size : kPoolSizes)
        {
            EXPECT_TRUE(PoolBlockHolds(blocks[index], size, static_cast<uint8_t>(index))) << size;
            pool.Free(blocks[index]);
            ++index;
        }
}

TEST(FontMemoryPool, FreedBlocksAreReusedWithoutNewChunks)
{
    FontMemoryPool pool(kMemTest);
    std::vector<void*> blocks;
    for (int i = 0; i < 2000; ++i)
        blocks.push_back(pool.Allocate(size_t(16 + i % 600)));
    const size_t chunks = pool.GetChunkCount();
    EXPECT_GT(chunks, 0u);
    // All blocks go back before the same sizes, 16 to 615, are asked for again, so the first pass
    // already took as much as any round needs.
    for (int round = 0; round < 5; ++round)
    {
        for (void* block : blocks)
            pool.Free(block);
        for (int i = 0; i < 2000; ++i)
            blocks[size_t(i)] = pool.Allocate(size_t(16 + i % 600));
    }
    EXPECT_EQ(chunks, pool.GetChunkCount());
    for (void* block : blocks)
        pool.Free(block);
}

TEST(FontMemoryPool, ReallocationKeepsTheBytesBetweenEverySizePair)
{
    FontMemoryPool pool(kMemTest);
    for (size_t from : kPoolSizes)
        for (size_t to : kPoolSizes)
        {
            void* block = pool.Allocate(from);
            ASSERT_NE(nullptr, block);
            FillPoolBlock(block, from, 7);
            // A neighbour in the same class must stay untouched by the move.
            void* neighbour = pool.Allocate(from);
            FillPoolBlock(neighbour, from, 99);
            void* moved = pool.Reallocate(block, to);
            ASSERT_NE(nullptr, moved) << from << " to " << to;
            EXPECT_TRUE(IsPoolAligned(moved)) << from << " to " << to;
            EXPECT_TRUE(PoolBlockHolds(moved, std::min(from, to), 7)) << from << " to " << to;
            // Writing the full new size shows that the block really is that large and stops short
            // of the neighbour.
            FillPoolBlock(moved, to, 3);
            EXPECT_TRUE(PoolBlockHolds(neighbour, from, 99)) << from << " to " << to;
            pool.Free(moved);
            pool.Free(neighbour);
        }
}

TEST(FontMemoryPool, ZeroSizesAndNullBlocks)
{
    FontMemoryPool pool(kMemTest);
    EXPECT_EQ(nullptr, pool.Allocate(0));
    pool.Free(nullptr);
    // Reallocate() acts as Allocate() for a null block and as Free() for size 0.
    void* fresh = pool.Reallocate(nullptr, 40);
    ASSERT_NE(nullptr, fresh);
    FillPoolBlock(fresh, 40, 1);
    EXPECT_EQ(nullptr, pool.Reallocate(fresh, 0));
    // The freed block comes back for the next request of its class.
    EXPECT_EQ(fresh, pool.Allocate(40));
    pool.Free(fresh);
    // Rounding this size up would wrap round to a small one, so it has to be refused.
    EXPECT_EQ(nullptr, pool.Allocate(SIZE_MAX));
}

TEST(FontMemoryPool, ThreadsTakingAndGivingBackKeepTheirBytes)
{
    FontMemoryPool pool(kMemTest);
    std::vector<std::thread> threads;
    // Each thread counts in its own slot, so no lock is needed, and the counts are read only after
    // join().
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&pool, &failures, t]
            {
                std::vector<void*> held;
                for (int i = 0; i < 3000; ++i)
                {
                    // Sizes run from 8 to 907, so the eight bytes filled and checked below always
                    // exist.
                    const size_t size = size_t(8 + (i * 37 + t) % 900);
                    void* block = pool.Allocate(size);
                    FillPoolBlock(block, std::min<size_t>(size, 8), static_cast<uint8_t>(t));
                    held.push_back(block);
                    if (held.size() == 16)
                    {
                        for (void* h : held)
                        {
                            failures[size_t(t)] += PoolBlockHolds(h, 8, static_cast<uint8_t>(t)) ? 0 : 1;
                            pool.Free(h);
                        }
                        held.clear();
                    }
                }
                for (void* h : held)
                    pool.Free(h);
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ((std::vector<int>{0, 0, 0, 0}), failures);
}
} // namespace
