/*
 * Checks three low-level allocators of bits, blocks and handles by the exact words, addresses and
 * handle values they produce. The bitset tests read the raw words to see that unused high bits
 * stay clear. The pool tests follow blocks from a first chunk into a second and back through
 * release. The handle tests rely on freed indices being handed out again with a new generation,
 * which is what makes an old handle invalid.
 */
#include "Runtime/Core/Containers/DynamicBitset.h"
#include "Runtime/Core/Containers/FixedBlockPool.h"
#include "Runtime/Core/Containers/HandleAllocator.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <set>

namespace
{

TEST(DynamicBitset, GrowingKeepsOldBitsAndFillsTheNewOnes)
{
    DynamicBitset bits;
    bits.Resize(10, true);
    EXPECT_EQ(1u, bits.GetWordCount());
    EXPECT_EQ(0x3FFu, bits.GetWords()[0]); // nothing set past the count

    // The fill value applies to bits 10 to 39 only. Bits 10 to 31 share word 0 with the old ones,
    // so growth has to work inside a partly used word.
    bits.Resize(40, false);
    EXPECT_EQ(2u, bits.GetWordCount());
    for (uint64_t i = 0; i < 40; ++i)
        EXPECT_EQ(i < 10, bits.Test(i)) << i;

    bits.Resize(70, true);
    for (uint64_t i = 40; i < 70; ++i)
        EXPECT_TRUE(bits.Test(i)) << i;
    // 70 bits need three 32-bit words; the last holds bits 64 to 69, six ones, or 0x3F.
    EXPECT_EQ(0x3Fu, bits.GetWords()[2]);

    for (uint64_t i = 32; i < 40; ++i)
        bits.Set(i);
    bits.Resize(35);
    EXPECT_EQ(2u, bits.GetWordCount());
    EXPECT_EQ(0x7u, bits.GetWords()[1]); // bits 32..34 survive, those past the count are cleared

    bits.Resize(0);
    EXPECT_EQ(nullptr, bits.GetWords());
    EXPECT_EQ(0u, bits.GetBitCount());
}

TEST(FixedBlockPool, RoundsBlockAndChunkSizes)
{
    // Both sizes round up: 5 to 8 and 5000 to 8192, and 8192 / 8 gives 1024 blocks.
    FixedBlockPool pool(kMemDefault, 5, 5000);
    EXPECT_EQ(8u, pool.GetBlockSize());
    EXPECT_EQ(8192u, pool.GetChunkSize());
    EXPECT_EQ(1024u, pool.GetBlocksPerChunk());
}

TEST(FixedBlockPool, ServesBlocksInAddressOrderAndReusesFreedOnes)
{
    FixedBlockPool pool(kMemDefault, 16, 4096);
    char* first = static_cast<char*>(pool.Allocate());
    char* second = static_cast<char*>(pool.Allocate());
    EXPECT_EQ(first + 16, second);
    EXPECT_EQ(1u, pool.GetChunkCount());

    pool.Deallocate(first);
    // Null must be ignored. If it went onto the free list, the next Allocate would not return
    // first.
    pool.Deallocate(nullptr);
    EXPECT_EQ(first, pool.Allocate());

    // Past one chunk a second chunk is taken; all blocks stay distinct.
    std::set<void*> blocks{first, second};
    // A chunk holds 4096 / 16 = 256 blocks. Two are already out, so 256 more make 258 and need a
    // second chunk.
    for (uint32_t i = 0; i < pool.GetBlocksPerChunk(); ++i)
        blocks.insert(pool.Allocate());
    EXPECT_EQ(2u + pool.GetBlocksPerChunk(), blocks.size());
    EXPECT_EQ(2u, pool.GetChunkCount());

    pool.ReleaseAll();
    EXPECT_EQ(0u, pool.GetChunkCount());
    EXPECT_NE(nullptr, pool.Allocate());
}

TEST(FixedBlockPool, RefusesRequestsLargerThanTheBlock)
{
    FixedBlockPool pool(kMemDefault, 32, 4096);
    LogCapture capture;
    EXPECT_EQ(nullptr, pool.Allocate(33));
    ASSERT_EQ(1u, capture.lines.size());
    EXPECT_EQ(0u, capture.lines[0].text.find("requested larger amount than block size! requested: 33, blocksize: 32"));
    EXPECT_NE(nullptr, pool.Allocate(32));
}

TEST(HandleAllocator, HandlesCarryIndexAndGeneration)
{
    HandleAllocator handles(kMemDefault);
    uint32_t first = handles.Allocate();
    // The top byte is the generation and the low 24 bits are the index; both start at 1.
    EXPECT_EQ(0x01000001u, first);
    EXPECT_TRUE(handles.IsValid(first));
    EXPECT_EQ(0x01000002u, handles.Allocate());

    handles.Free(first);
    EXPECT_FALSE(handles.IsValid(first));
    uint32_t again = handles.Allocate();
    EXPECT_EQ(0x02000001u, again);
    EXPECT_FALSE(handles.IsValid(first));
    EXPECT_TRUE(handles.IsValid(again));
    EXPECT_FALSE(handles.IsValid(0x01000077u)); // never handed out
    // Indices 1 and 2 are in use, so the bare index is 3, with no generation in it.
    EXPECT_EQ(3u, handles.AllocateIndex());
}

TEST(HandleAllocator, GenerationWrapsAfter255Reuses)
{
    HandleAllocator handles(kMemDefault);
    uint32_t handle = 0;
    // Index 1 is reused on each pass. Passes 1 to 255 give generations 1 to 255 and the 256th
    // wraps to 0, so the next handle equals the very first one.
    for (int i = 0; i < 256; ++i)
    {
        handle = handles.Allocate();
        handles.Free(handle);
    }
    EXPECT_EQ(0x00000001u, handle);
    EXPECT_EQ(0x01000001u, handles.Allocate());
}

TEST(HandleAllocator, FreeAllReleasesEveryLiveHandle)
{
    HandleAllocator handles(kMemDefault);
    uint32_t a = handles.Allocate();
    uint32_t b = handles.Allocate();
    uint32_t c = handles.Allocate();
    // Freeing b first makes FreeAll meet both live and free indices. If it put index 2 on the free
    // list twice, the set below would come out short.
    handles.Free(b);
    handles.FreeAll();
    EXPECT_FALSE(handles.IsValid(a));
    EXPECT_FALSE(handles.IsValid(c));
    std::set<uint32_t> indices;
    for (int i = 0; i < 3; ++i)
        indices.insert(handles.AllocateIndex());
    EXPECT_EQ((std::set<uint32_t>{1, 2, 3}), indices);
    handles.Destroy();
}

} // namespace
