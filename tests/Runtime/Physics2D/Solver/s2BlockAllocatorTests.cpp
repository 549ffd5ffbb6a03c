/*
 * Checks aligned allocation under the Physics2D label and the pool that serves small requests. The
 * pool rounds a request up to a size class and hands out blocks of that class from chunks, while
 * requests above 640 bytes go to the heap. The tests judge this from outside, by the distance
 * between addresses, the chunk count and the size of the chunk array. Each Free gets a size from
 * the same class as the Allocate.
 */
#include "Runtime/Physics2D/Solver/s2BlockAllocator.h"

#include "Runtime/Core/Allocator/BaseAllocator.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Physics2D/Solver/s2Common.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{
bool IsPhysics2DBlock(const void* p)
{
    return GetMemoryManager().GetAllocator(kMemPhysics2D)->Contains(p);
}

TEST(s2Alloc, GivesAlignedBlocksUnderThePhysics2DLabel)
{
    for (int32_t size : {1, 17, 640, 5000})
    {
        void* p = s2Alloc(size);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << size;
        EXPECT_TRUE(IsPhysics2DBlock(p)) << size;
        s2Free(p);
    }
}

// A fresh chunk links its blocks in address order, so two allocations in a
// row from an empty class lie one block size apart.
TEST(s2BlockAllocator, RequestsGoToTheSmallestClassThatHoldsThem)
{
    struct Case
    {
        int32_t request;
        intptr_t blockSize;
    };
    // Both edges of a class matter: 16 stays in the 16-byte class while 17 moves up to 32, and 65
    // gets 96 rather than 128.
    const Case cases[] = {
        {1, 16},    {16, 16},   {17, 32},   {32, 32},   {33, 64},   {65, 96},   {96, 96},
        {97, 128},  {129, 160}, {161, 192}, {193, 224}, {225, 256}, {257, 320}, {321, 384},
        {385, 448}, {449, 512}, {513, 640}, {639, 640}, {640, 640},
    };
    for (const Case& c : cases)
    {
        // A new allocator for each case keeps the free lists empty, which the address distance and
        // the count of one chunk depend on.
        s2BlockAllocator allocator;
        char* first = static_cast<char*>(allocator.Allocate(c.request));
        char* second = static_cast<char*>(allocator.Allocate(c.request));
        EXPECT_EQ(second - first, c.blockSize) << c.request;
        EXPECT_EQ(allocator.GetChunkCount(), 1) << c.request;
        allocator.Free(second, c.request);
        allocator.Free(first, c.request);
    }
}

TEST(s2BlockAllocator, RequestsAboveTheLargestClassGoToTheHeap)
{
    s2BlockAllocator allocator;
    void* p = allocator.Allocate(641);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(allocator.GetChunkCount(), 0);
    EXPECT_TRUE(IsPhysics2DBlock(p));
    // This block lies in no chunk, so the test gives it back itself, with the size that sends Free
    // to the heap.
    allocator.Free(p, 641);
}

TEST(s2BlockAllocator, ZeroBytesGiveNull)
{
    s2BlockAllocator allocator;
    EXPECT_EQ(allocator.Allocate(0), nullptr);
    EXPECT_EQ(allocator.GetChunkCount(), 0);
    allocator.Free(nullptr, 0);
    allocator.Free(nullptr, 16);
    EXPECT_NE(allocator.Allocate(16), nullptr);
}

TEST(s2BlockAllocator, FreedBlocksAreReusedFirst)
{
    s2BlockAllocator allocator;
    void* a = allocator.Allocate(100);
    void* b = allocator.Allocate(100);
    allocator.Free(a, 100);
    // 97 to 128 bytes share the class.
    EXPECT_EQ(allocator.Allocate(128), a);
    allocator.Free(b, 100);
    EXPECT_EQ(allocator.Allocate(97), b);
}

TEST(s2BlockAllocator, AFullClassOpensASecondChunk)
{
    s2BlockAllocator allocator;
    std::vector<char*> blocks;
    for (int i = 0; i < s2_chunkSize / 16; ++i)
        blocks.push_back(static_cast<char*>(allocator.Allocate(16)));
    EXPECT_EQ(allocator.GetChunkCount(), 1);
    EXPECT_EQ(blocks.back() - blocks.front(), s2_chunkSize - 16);

    char* next = static_cast<char*>(allocator.Allocate(16));
    EXPECT_EQ(allocator.GetChunkCount(), 2);
    // The first chunk spans s2_chunkSize bytes from its first block, so an address outside that
    // span must come from a new chunk.
    EXPECT_TRUE(next < blocks.front() || next >= blocks.front() + s2_chunkSize);

    // Another class opens a chunk of its own.
    allocator.Allocate(32);
    EXPECT_EQ(allocator.GetChunkCount(), 3);
}

TEST(s2BlockAllocator, TheChunkArrayGrowsBy128Records)
{
    s2BlockAllocator allocator;
    EXPECT_EQ(allocator.GetChunkSpace(), 128);
    // The division rounds down, so this is the number of whole 640-byte blocks in a chunk.
    const int32_t perChunk = s2_chunkSize / 640;
    std::vector<void*> blocks;
    // Fills exactly 128 chunks: the array is full but has not grown yet, and one more block forces
    // both a new chunk and the growth.
    for (int i = 0; i < 128 * perChunk; ++i)
        blocks.push_back(allocator.Allocate(640));
    EXPECT_EQ(allocator.GetChunkCount(), 128);
    EXPECT_EQ(allocator.GetChunkSpace(), 128);

    blocks.push_back(allocator.Allocate(640));
    EXPECT_EQ(allocator.GetChunkCount(), 129);
    EXPECT_EQ(allocator.GetChunkSpace(), 256);

    // The chunks recorded before the growth still serve their blocks.
    for (void* p : blocks)
        allocator.Free(p, 640);
    // Taking the same number of blocks again without a 130th chunk shows that the freed ones went
    // back to their class.
    for (size_t i = 0; i < blocks.size(); ++i)
        EXPECT_NE(allocator.Allocate(640), nullptr);
    EXPECT_EQ(allocator.GetChunkCount(), 129);
}
} // namespace
