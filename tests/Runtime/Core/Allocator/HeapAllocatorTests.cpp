#include "Runtime/Core/Allocator/CorvaDefaultAllocator.h"
#include "Runtime/Core/Allocator/DebugAllocator.h"
#include "Runtime/Core/Allocator/DynamicHeapAllocator.h"
#include "Runtime/Core/Allocator/IphoneNewLabelAllocator.h"
#include "Runtime/Core/Allocator/LowLevelAllocator.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "tests/TestSupport/Sanitizers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <sys/mman.h>
#include <thread>
#include <vector>

namespace
{
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

typedef DynamicHeapAllocator<LowLevelAllocator> HeapAllocator;
typedef CorvaDefaultAllocator<LowLevelAllocator> DefaultAllocator;

// ---- DynamicHeapAllocator

TEST(DynamicHeapAllocator, PoolAndLargeBlockPaths)
{
    HeapAllocator heap(0x100000, 0, true, nullptr, "TEST_HEAP");
    // 300 KiB is above a quarter of the pool size: with no pool yet it is
    // a large block.
    void* large = heap.Allocate(300 * 1024, 16);
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(heap.GetPoolCount(), 0);
    EXPECT_EQ(heap.GetLargeBlockCount(), 1);
    EXPECT_EQ(heap.GetBlockSize(large), 300u * 1024);

    void* small = heap.Allocate(100, 16);
    EXPECT_EQ(heap.GetPoolCount(), 1);
    EXPECT_EQ(heap.GetReservedBytes(), 0x100000u + 300 * 1024);
    // Now the first pool is tried, and it has room.
    void* second = heap.Allocate(300 * 1024, 16);
    EXPECT_EQ(heap.GetLargeBlockCount(), 1);
    EXPECT_EQ(heap.GetPoolCount(), 1);
    void* huge = heap.Allocate(2 << 20, 16);
    EXPECT_EQ(heap.GetLargeBlockCount(), 2);
    EXPECT_EQ(heap.GetAllocationCount(), 4);
    for (void* p : {large, small, second, huge})
    {
        EXPECT_TRUE(heap.Contains(p));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    }
    EXPECT_FALSE(heap.Contains(static_cast<char*>(huge) + 16));

    EXPECT_TRUE(heap.TryDeallocate(huge));
    EXPECT_TRUE(heap.TryDeallocate(large));
    EXPECT_EQ(heap.GetLargeBlockCount(), 0);
    heap.Deallocate(second);
    // The pool goes with its last block; the next request makes a new one.
    heap.Deallocate(small);
    EXPECT_EQ(heap.GetPoolCount(), 0);
    EXPECT_EQ(heap.GetReservedBytes(), 0u);
    EXPECT_EQ(heap.GetUsedBytes(), 0u);
    EXPECT_EQ(heap.GetAllocationCount(), 0);
    void* again = heap.Allocate(100, 16);
    EXPECT_EQ(heap.GetPoolCount(), 1);
    int onStack = 0;
    EXPECT_FALSE(heap.TryDeallocate(&onStack));
    heap.Deallocate(again);
}

TEST(DynamicHeapAllocator, RoundsSizesToTheirClass)
{
    HeapAllocator heap(0x100000, 0, true, nullptr, "TEST_HEAP");
    const struct
    {
        size_t size;
        size_t blockSize;
    } cases[] = {{100, 104}, {127, 128}, {1000, 1008}, {24, 24}, {1, 24}};
    for (const auto& c : cases)
    {
        void* p = heap.Allocate(c.size, 4);
        EXPECT_EQ(heap.GetBlockSize(p), c.blockSize) << c.size;
        EXPECT_EQ(heap.GetUsedBytes(), c.blockSize);
        heap.Deallocate(p);
    }
    CaptureStdout();
    EXPECT_EQ(heap.Allocate(SIZE_MAX - 4, 16), nullptr);
    EXPECT_NE(GetCapturedStdout().find("Size overflow in allocator."), std::string::npos);
}

TEST(DynamicHeapAllocator, ReallocateKeepsData)
{
    HeapAllocator heap(0x100000, 0, true, nullptr, "TEST_HEAP");
    char* p = static_cast<char*>(heap.Allocate(64, 16));
    for (int i = 0; i < 64; ++i)
        p[i] = static_cast<char>(i);
    // Pool to pool, then out to a large block, then back.
    for (size_t size : {size_t(4000), size_t(3 << 20), size_t(200)})
    {
        p = static_cast<char*>(heap.Reallocate(p, size, 16));
        ASSERT_NE(p, nullptr);
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(p[i], static_cast<char>(i)) << size;
        EXPECT_EQ(heap.GetAllocationCount(), 1);
    }
    EXPECT_EQ(heap.Reallocate(p, 0, 16), nullptr);
    EXPECT_EQ(heap.GetAllocationCount(), 0);
    EXPECT_TRUE(heap.CheckIntegrity());
}

// Refuses everything, as an exhausted platform heap does.
struct ExhaustedLowLevelAllocator
{
    static inline int mallocCalls = 0;
    static void* Malloc(size_t)
    {
        mallocCalls++;
        return nullptr;
    }
    static void* Realloc(void*, size_t) { return nullptr; }
    static void Free(void* p, size_t = 0) { free(p); }
    static void* Calloc(size_t, size_t) { return nullptr; }
};

TEST(DynamicHeapAllocator, ExhaustedHeapProbesFiveTimes)
{
    DynamicHeapAllocator<ExhaustedLowLevelAllocator> heap(0x100000, 0, true, nullptr, "TEST_HEAP");
    ExhaustedLowLevelAllocator::mallocCalls = 0;
    CaptureStdout();
    EXPECT_EQ(heap.Allocate(2 << 20, 16), nullptr);
    const std::string output = GetCapturedStdout();
    EXPECT_EQ(ExhaustedLowLevelAllocator::mallocCalls, 5);
    std::string expected;
    for (int probe = 1; probe <= 4; ++probe)
        expected += "DynamicHeapAllocator allocation probe " + std::to_string(probe) +
                    " failed - Could not get memory for large allocation 2097152.\n";
    expected += "DynamicHeapAllocator out of memory - Could not get memory for large allocation 2097152!\n";
    EXPECT_EQ(output, expected);
    EXPECT_EQ(heap.GetAllocationCount(), 0);
}

TEST(DynamicHeapAllocator, RandomRunKeepsPoolsConsistent)
{
    HeapAllocator heap(0x40000, 0, true, nullptr, "TEST_HEAP");
    std::mt19937 random(99);
    std::vector<char*> live;
    for (int step = 0; step < 5000; ++step)
    {
        if (live.empty() || random() % 2)
        {
            const size_t size = 16 + random() % 9000;
            char* p = static_cast<char*>(heap.Allocate(size, 16));
            ASSERT_NE(p, nullptr);
            p[0] = 'x';
            live.push_back(p);
        }
        else
        {
            const size_t index = random() % live.size();
            heap.Deallocate(live[index]);
            live[index] = live.back();
            live.pop_back();
        }
    }
    EXPECT_TRUE(heap.CheckIntegrity());
    EXPECT_GT(heap.GetPoolCount(), 1);
    for (char* p : live)
        heap.Deallocate(p);
    EXPECT_EQ(heap.GetPoolCount(), 0);
    EXPECT_EQ(heap.GetUsedBytes(), 0u);
}

// ---- CorvaDefaultAllocator

TEST(CorvaDefaultAllocator, ContainsOnlyLiveUserPointers)
{
    DefaultAllocator allocator("TEST_DEFAULT");
    std::vector<void*> blocks;
    for (size_t size : {1, 16, 100, 4096, 70000})
    {
        void* p = allocator.Allocate(size, 16);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(allocator.GetBlockSize(p), size);
        blocks.push_back(p);
    }
    void* foreign = malloc(64);
    for (void* p : blocks)
    {
        EXPECT_TRUE(allocator.Contains(p));
        EXPECT_FALSE(allocator.Contains(static_cast<char*>(p) + 16));
        EXPECT_FALSE(allocator.Contains(static_cast<char*>(p) + 8));
        // An interior pointer is not taken for the block it lies in.
        EXPECT_FALSE(allocator.TryDeallocate(static_cast<char*>(p) + 8));
        EXPECT_TRUE(allocator.Contains(p));
    }
    EXPECT_FALSE(allocator.Contains(foreign));
    EXPECT_FALSE(allocator.Contains(nullptr));
    EXPECT_EQ(allocator.GetAllocationCount(), 5);
    EXPECT_EQ(allocator.GetUsedBytes(), 1u + 16 + 100 + 4096 + 70000);
    EXPECT_EQ(allocator.GetReservedBytes(), allocator.GetUsedBytes() + 5 * 23);
    EXPECT_GE(allocator.GetBookkeepingBytes(), 5u * 23 + 129 * 8 + 129 * 8 + 33 * 8 + 17 * 8);

    for (void* p : blocks)
    {
        EXPECT_TRUE(allocator.TryDeallocate(p));
        EXPECT_FALSE(allocator.Contains(p));
        EXPECT_FALSE(allocator.TryDeallocate(p));
    }
    EXPECT_FALSE(allocator.TryDeallocate(foreign));
    free(foreign);
    // Emptied page-table nodes are gone again.
    EXPECT_EQ(allocator.GetBookkeepingBytes(), 0u);
    EXPECT_EQ(allocator.GetReservedBytes(), 0u);
    EXPECT_EQ(allocator.GetPeakUsedBytes(), 1u + 16 + 100 + 4096 + 70000);
}

// Emptied page-table nodes are kept for later blocks: a node taken again
// must not remember the blocks it held before.
TEST(CorvaDefaultAllocator, NodesEmptiedAndTakenAgainHoldOnlyNewBlocks)
{
    DefaultAllocator allocator("TEST_DEFAULT");
    std::mt19937 random(3);
    std::vector<void*> first;
    for (int i = 0; i < 3000; ++i)
        first.push_back(allocator.Allocate(16 + random() % 2000, 16));
    const size_t fullBookkeeping = allocator.GetBookkeepingBytes();
    for (void* p : first)
        allocator.Deallocate(p);
    EXPECT_EQ(allocator.GetBookkeepingBytes(), 0u);

    // Every other size, so the second batch lands on other addresses
    // within the same nodes.
    std::vector<void*> second;
    for (int i = 0; i < 3000; ++i)
        second.push_back(allocator.Allocate(8 + random() % 700, 16));
    std::set<void*> live(second.begin(), second.end());
    for (void* p : second)
        EXPECT_TRUE(allocator.Contains(p));
    int stale = 0;
    for (void* p : first)
        stale += live.count(p) == 0 && allocator.Contains(p);
    EXPECT_EQ(stale, 0);
    EXPECT_GT(fullBookkeeping, 3000u * 23);
    for (void* p : second)
        EXPECT_TRUE(allocator.TryDeallocate(p));
    EXPECT_EQ(allocator.GetBookkeepingBytes(), 0u);
    EXPECT_EQ(allocator.GetAllocationCount(), 0);
}

TEST(CorvaDefaultAllocator, BlockHeaderLayout)
{
    DefaultAllocator allocator("TEST_DEFAULT");
    for (size_t alignment : {16, 64, 256})
    {
        unsigned char* p = static_cast<unsigned char*>(allocator.Allocate(40, alignment));
        ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u);
        uint64_t header;
        memcpy(&header, p - 8, 8);
        EXPECT_EQ(header >> 1, 40u);
        if (header & 1)
        {
            uint32_t pad;
            memcpy(&pad, p - 12, 4);
            ASSERT_GT(pad, 0u);
            unsigned char* raw = p - 8 - pad;
            for (uint32_t i = 0; i + 4 < pad; ++i)
                EXPECT_EQ(raw[i], 0xAA);
        }
        allocator.Deallocate(p);
    }
}

// Hands out blocks that alternate between 16-byte and 8-byte alignment, so
// that every resize moves the block and changes its padding.
struct ShiftingLowLevelAllocator
{
    struct Block
    {
        void* base;
        size_t size;
    };
    static inline std::map<void*, Block>* blocks = nullptr;
    static inline bool shifted = false;

    static void* Malloc(size_t size)
    {
        char* base = static_cast<char*>(aligned_alloc(16, (size + 8 + 15) & ~size_t(15)));
        char* p = base + (shifted ? 8 : 0);
        shifted = !shifted;
        (*blocks)[p] = Block{base, size};
        return p;
    }
    static void* Realloc(void* p, size_t size)
    {
        void* q = Malloc(size);
        memcpy(q, p, std::min(size, (*blocks)[p].size));
        Free(p);
        return q;
    }
    static void Free(void* p, size_t = 0)
    {
        auto found = blocks->find(p);
        if (found == blocks->end())
        {
            free(p);
            return;
        }
        free(found->second.base);
        blocks->erase(found);
    }
    static void* Calloc(size_t count, size_t size) { return calloc(count, size); }
};

TEST(CorvaDefaultAllocator, ReallocateKeepsDataWhenThePaddingChanges)
{
    std::map<void*, ShiftingLowLevelAllocator::Block> bases;
    ShiftingLowLevelAllocator::blocks = &bases;
    CorvaDefaultAllocator<ShiftingLowLevelAllocator> allocator("TEST_DEFAULT");
    unsigned char* p = static_cast<unsigned char*>(allocator.Allocate(100, 16));
    for (int i = 0; i < 100; ++i)
        p[i] = static_cast<unsigned char>(i * 7);
    uint64_t padded = AllocationHeader::Read(p) & 1;
    for (size_t size : {size_t(300), size_t(1000), size_t(60)})
    {
        unsigned char* q = static_cast<unsigned char*>(allocator.Reallocate(p, size, 16));
        ASSERT_NE(q, nullptr);
        EXPECT_NE(AllocationHeader::Read(q) & 1, padded) << "the padding changes with every move";
        padded = AllocationHeader::Read(q) & 1;
        for (size_t i = 0; i < std::min<size_t>(size, 60); ++i)
            ASSERT_EQ(q[i], static_cast<unsigned char>(i * 7)) << size;
        EXPECT_TRUE(allocator.Contains(q));
        EXPECT_FALSE(allocator.Contains(p) && p != q);
        EXPECT_EQ(allocator.GetBlockSize(q), size);
        p = q;
    }
    EXPECT_EQ(allocator.GetAllocationCount(), 1);
    allocator.Deallocate(p);
    EXPECT_TRUE(bases.empty());
}

// Places every block in a 4 GiB region of its own, far above the heap.
struct RegionLowLevelAllocator
{
    static inline int nextRegion = 0;
    static inline std::map<void*, size_t>* mappings = nullptr;
    static constexpr uintptr_t kBase = 0x300000000000;

    static void* Malloc(size_t size)
    {
        const size_t length = (size + 4095) & ~size_t(4095);
        void* hint = reinterpret_cast<void*>(kBase + (uintptr_t(nextRegion++) << 32));
        void* p = mmap(hint, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
        if (p == MAP_FAILED)
            return nullptr;
        (*mappings)[p] = length;
        return p;
    }
    static void* Realloc(void* p, size_t size)
    {
        void* q = Malloc(size);
        if (q != nullptr)
        {
            memcpy(q, p, std::min(size, (*mappings)[p]));
            Free(p);
        }
        return q;
    }
    static void Free(void* p, size_t = 0)
    {
        auto found = mappings->find(p);
        if (found == mappings->end())
        {
            free(p);
            return;
        }
        munmap(found->first, found->second);
        mappings->erase(found);
    }
    static void* Calloc(size_t count, size_t size) { return calloc(count, size); }
};

TEST(CorvaDefaultAllocator, BlocksInManyAddressRegions)
{
    CORVA_SKIP_UNDER_THREAD_SANITIZER("the fixed mmap address hints fall in the ranges it keeps for itself");
    std::map<void*, size_t> mappings;
    RegionLowLevelAllocator::mappings = &mappings;
    RegionLowLevelAllocator::nextRegion = 0;
    typedef CorvaDefaultAllocator<RegionLowLevelAllocator> Allocator;
    Allocator allocator("TEST_REGIONS");

    // A sixth region and every one after it, up to the last record (record
    // 0 is kept for addresses below 4 GiB).
    std::vector<char*> blocks;
    for (int i = 0; i < Allocator::kRegionCount - 1; ++i)
    {
        char* p = static_cast<char*>(allocator.Allocate(64, 16));
        ASSERT_NE(p, nullptr) << i;
        blocks.push_back(p);
    }
    for (char* p : blocks)
    {
        EXPECT_TRUE(allocator.Contains(p));
        EXPECT_FALSE(allocator.Contains(p + 16));
    }

    // One region more than there are records: refused, and nothing is left
    // behind.
    CaptureStdout();
    EXPECT_EQ(allocator.Allocate(64, 16), nullptr);
    EXPECT_NE(GetCapturedStdout().find("Using memoryadresses from more that 16GB of memory"), std::string::npos);
    EXPECT_EQ(mappings.size(), blocks.size());
    EXPECT_EQ(allocator.GetAllocationCount(), static_cast<int32_t>(blocks.size()));

    // With every record taken, a resize that needs a new region is refused
    // and the block stays as it was.
    blocks[3][0] = 'k';
    CaptureStdout();
    EXPECT_EQ(allocator.Reallocate(blocks[3], 128, 16), nullptr);
    GetCapturedStdout();
    EXPECT_TRUE(allocator.Contains(blocks[3]));
    EXPECT_EQ(blocks[3][0], 'k');

    for (char* p : blocks)
    {
        EXPECT_TRUE(allocator.TryDeallocate(p));
        EXPECT_FALSE(allocator.Contains(p));
    }
    EXPECT_TRUE(mappings.empty());
    EXPECT_EQ(allocator.GetBookkeepingBytes(), 0u);

    // Freed records are taken again.
    char* p = static_cast<char*>(allocator.Allocate(64, 16));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(allocator.Contains(p));
    allocator.Deallocate(p);
}

// Hands out blocks at chosen offsets of one 2 MiB arena, so that blocks can
// be placed in the same page-table leaf, in neighbouring leaves and in leaves
// far apart. Blocks freed stay in the arena for the next placement; the
// page-table nodes come from calloc and go back to free.
struct PlacedLowLevelAllocator
{
    static constexpr size_t kArenaSize = size_t(2) << 20;
    static inline char* arena = nullptr;
    static inline size_t nextOffset = 0;

    static void* Malloc(size_t) { return arena + nextOffset; }
    static void* Realloc(void*, size_t) { return nullptr; }
    static void Free(void* p, size_t = 0)
    {
        if (p < arena || p >= arena + kArenaSize)
            free(p);
    }
    static void* Calloc(size_t count, size_t size) { return calloc(count, size); }
};

// Blocks come and go in leaves that share remembered paths and lose them:
// more leaves than are remembered, two blocks in many of them, freed in a
// shuffled order and taken again where leaves were just emptied. After every
// step the table answers exactly for live blocks, for freed ones and for
// addresses next to live ones.
TEST(CorvaDefaultAllocator, PageTableAnswersAsLeavesComeAndGo)
{
    void* arena = aligned_alloc(PlacedLowLevelAllocator::kArenaSize, PlacedLowLevelAllocator::kArenaSize);
    ASSERT_NE(arena, nullptr);
    PlacedLowLevelAllocator::arena = static_cast<char*>(arena);
    CorvaDefaultAllocator<PlacedLowLevelAllocator> allocator("TEST_PLACED");

    // Raw offsets: the user pointer lies 16 bytes above. 256 leaves of
    // 8 KiB; in each, a block in its first and one in its last granules.
    std::vector<size_t> offsets;
    for (size_t leaf = 0; leaf < 256; ++leaf)
    {
        offsets.push_back(leaf * 8192);
        offsets.push_back(leaf * 8192 + 8192 - 32);
    }
    std::mt19937 random(11);
    std::set<char*> live;
    auto check = [&](char* p)
    {
        EXPECT_EQ(allocator.Contains(p), live.count(p) != 0) << static_cast<void*>(p);
        EXPECT_FALSE(allocator.Contains(p + 16));
    };
    for (int round = 0; round < 3; ++round)
    {
        std::shuffle(offsets.begin(), offsets.end(), random);
        for (size_t offset : offsets)
        {
            PlacedLowLevelAllocator::nextOffset = offset;
            char* p = static_cast<char*>(allocator.Allocate(8, 16));
            ASSERT_EQ(p, PlacedLowLevelAllocator::arena + offset + 16);
            live.insert(p);
            check(p);
        }
        std::shuffle(offsets.begin(), offsets.end(), random);
        for (size_t i = 0; i < offsets.size(); ++i)
        {
            char* p = PlacedLowLevelAllocator::arena + offsets[i] + 16;
            // Not a block, though its leaf holds one.
            EXPECT_FALSE(allocator.TryDeallocate(offsets[i] % 8192 == 0 ? p + 16 : p - 16));
            EXPECT_TRUE(allocator.TryDeallocate(p));
            live.erase(p);
            check(p);
            EXPECT_FALSE(allocator.TryDeallocate(p));
            // Now and then a block where one just went, in a leaf that may
            // have been emptied with it.
            if (i % 7 == 0)
            {
                PlacedLowLevelAllocator::nextOffset = offsets[i];
                ASSERT_EQ(allocator.Allocate(8, 16), p);
                live.insert(p);
                check(p);
                EXPECT_TRUE(allocator.TryDeallocate(p));
                live.erase(p);
                check(p);
            }
        }
        for (size_t offset : offsets)
            check(PlacedLowLevelAllocator::arena + offset + 16);
        EXPECT_EQ(allocator.GetAllocationCount(), 0);
        EXPECT_EQ(allocator.GetBookkeepingBytes(), 0u);
    }
    free(arena);
}

// Blocks come and go in a few leaves of a few level-3 nodes while a block
// elsewhere keeps the nodes above alive: a node that goes and comes back
// through one leaf's path must be the one the paths of its other leaves
// find. After every step the table answers exactly for every place.
TEST(CorvaDefaultAllocator, NodesThatComeBackServeEveryPathBelowThem)
{
    void* arena = aligned_alloc(PlacedLowLevelAllocator::kArenaSize, PlacedLowLevelAllocator::kArenaSize);
    ASSERT_NE(arena, nullptr);
    PlacedLowLevelAllocator::arena = static_cast<char*>(arena);
    CorvaDefaultAllocator<PlacedLowLevelAllocator> allocator("TEST_PLACED");
    PlacedLowLevelAllocator::nextOffset = 0;
    char* keeper = static_cast<char*>(allocator.Allocate(8, 16));
    ASSERT_NE(keeper, nullptr);

    // Raw offsets: three leaves in each of three level-3 nodes (256 KiB),
    // two places in each leaf.
    std::vector<size_t> offsets;
    for (size_t node = 1; node <= 3; ++node)
        for (size_t leaf : {0, 7, 31})
            for (size_t at : {size_t(0), size_t(4096)})
                offsets.push_back(node * 262144 + leaf * 8192 + at);
    std::vector<bool> live(offsets.size(), false);
    std::mt19937 random(5);
    for (int step = 0; step < 20000; ++step)
    {
        const size_t i = random() % offsets.size();
        char* p = PlacedLowLevelAllocator::arena + offsets[i] + 16;
        if (live[i])
        {
            ASSERT_TRUE(allocator.TryDeallocate(p)) << step;
        }
        else
        {
            PlacedLowLevelAllocator::nextOffset = offsets[i];
            ASSERT_EQ(allocator.Allocate(8, 16), p) << step;
        }
        live[i] = !live[i];
        for (size_t j = 0; j < offsets.size(); ++j)
            ASSERT_EQ(allocator.Contains(PlacedLowLevelAllocator::arena + offsets[j] + 16), bool(live[j])) << step;
        ASSERT_TRUE(allocator.Contains(keeper));
    }
    for (size_t i = 0; i < offsets.size(); ++i)
    {
        if (live[i])
        {
            EXPECT_TRUE(allocator.TryDeallocate(PlacedLowLevelAllocator::arena + offsets[i] + 16));
        }
    }
    EXPECT_TRUE(allocator.TryDeallocate(keeper));
    EXPECT_EQ(allocator.GetAllocationCount(), 0);
    EXPECT_EQ(allocator.GetBookkeepingBytes(), 0u);
    free(arena);
}

// Places blocks like PlacedLowLevelAllocator; page-table nodes are refused
// once a number of them has been taken.
struct NodeStarvedLowLevelAllocator : PlacedLowLevelAllocator
{
    static inline int nodesLeft = 0;

    static void* Calloc(size_t count, size_t size)
    {
        if (nodesLeft <= 0)
            return nullptr;
        --nodesLeft;
        return calloc(count, size);
    }
};

// A block whose page-table path cannot be completed is refused, and the
// nodes taken for it on the way go again: the table still answers for the
// blocks around it and is empty once they are freed.
TEST(CorvaDefaultAllocator, RefusedBlockLeavesNoPartOfItsPath)
{
    void* arena = aligned_alloc(PlacedLowLevelAllocator::kArenaSize, PlacedLowLevelAllocator::kArenaSize);
    ASSERT_NE(arena, nullptr);
    PlacedLowLevelAllocator::arena = static_cast<char*>(arena);
    struct Case
    {
        // With a live block at offset 0, or in an empty table.
        bool beside;
        // Where the refused block lies: in another leaf of the live block's
        // level-3 node, or under another level-3 node.
        size_t offset;
        int nodesAllowed;
    };
    for (const Case c : {Case{false, 0, 0}, Case{false, 0, 1}, Case{false, 0, 2}, Case{false, 0, 3},
                         Case{true, 8192, 0}, Case{true, size_t(1) << 20, 0}, Case{true, size_t(1) << 20, 1}})
    {
        SCOPED_TRACE(testing::Message() << c.beside << " " << c.offset << " " << c.nodesAllowed);
        CorvaDefaultAllocator<NodeStarvedLowLevelAllocator> allocator("TEST_STARVED");
        char* first = nullptr;
        if (c.beside)
        {
            NodeStarvedLowLevelAllocator::nodesLeft = 4;
            PlacedLowLevelAllocator::nextOffset = 0;
            first = static_cast<char*>(allocator.Allocate(8, 16));
            ASSERT_EQ(first, PlacedLowLevelAllocator::arena + 16);
        }
        const size_t before = allocator.GetBookkeepingBytes();
        char* const target = PlacedLowLevelAllocator::arena + c.offset + 16;

        NodeStarvedLowLevelAllocator::nodesLeft = c.nodesAllowed;
        PlacedLowLevelAllocator::nextOffset = c.offset;
        EXPECT_EQ(allocator.Allocate(8, 16), nullptr);
        EXPECT_EQ(allocator.GetBookkeepingBytes(), before);
        EXPECT_EQ(allocator.GetAllocationCount(), c.beside ? 1 : 0);
        EXPECT_FALSE(allocator.Contains(target));
        if (c.beside)
        {
            EXPECT_TRUE(allocator.Contains(first));
        }

        NodeStarvedLowLevelAllocator::nodesLeft = 4;
        ASSERT_EQ(allocator.Allocate(8, 16), target);
        EXPECT_TRUE(allocator.Contains(target));
        if (c.beside)
        {
            EXPECT_TRUE(allocator.TryDeallocate(first));
            EXPECT_TRUE(allocator.Contains(target));
        }
        EXPECT_TRUE(allocator.TryDeallocate(target));
        EXPECT_EQ(allocator.GetBookkeepingBytes(), 0u);
        // The emptied nodes serve again without new ones.
        NodeStarvedLowLevelAllocator::nodesLeft = 0;
        EXPECT_EQ(allocator.Allocate(8, 16), target);
        EXPECT_TRUE(allocator.TryDeallocate(target));
        EXPECT_EQ(allocator.GetBookkeepingBytes(), 0u);
    }
    free(arena);
}

// A report made with the mutex held goes through the log, whose handler may
// come back into the same allocator on the same thread.
TEST(CorvaDefaultAllocator, LogHandlerMayUseTheAllocatorDuringItsReport)
{
    CORVA_SKIP_UNDER_THREAD_SANITIZER("the fixed mmap address hints fall in the ranges it keeps for itself");
    std::map<void*, size_t> mappings;
    RegionLowLevelAllocator::mappings = &mappings;
    RegionLowLevelAllocator::nextRegion = 0;
    typedef CorvaDefaultAllocator<RegionLowLevelAllocator> Allocator;
    static Allocator* s_Allocator;
    static std::vector<char*>* s_Blocks;
    static int s_HandlerCalls;
    Allocator allocator("TEST_REGIONS");
    std::vector<char*> blocks;
    s_Allocator = &allocator;
    s_Blocks = &blocks;
    s_HandlerCalls = 0;
    for (int i = 0; i < Allocator::kRegionCount - 1; ++i)
        blocks.push_back(static_cast<char*>(allocator.Allocate(64, 16)));
    ASSERT_NE(blocks.back(), nullptr);

    SetPrintfConsoleHook(
        [](int, const char*, va_list)
        {
            // The report may come in several lines.
            if (++s_HandlerCalls > 1)
                return false;
            // Both take the mutex again; the free also changes the table.
            EXPECT_TRUE(s_Allocator->Contains(s_Blocks->front()));
            EXPECT_TRUE(s_Allocator->TryDeallocate(s_Blocks->back()));
            return false;
        });
    EXPECT_EQ(allocator.Allocate(64, 16), nullptr);
    SetPrintfConsoleHook(nullptr);
    EXPECT_GE(s_HandlerCalls, 1);
    char* freed = blocks.back();
    blocks.pop_back();
    EXPECT_FALSE(allocator.Contains(freed));
    EXPECT_EQ(allocator.GetAllocationCount(), static_cast<int32_t>(blocks.size()));
    // The record the handler's free let go is taken by the next block.
    char* p = static_cast<char*>(allocator.Allocate(64, 16));
    ASSERT_NE(p, nullptr);
    blocks.push_back(p);
    for (char* block : blocks)
        EXPECT_TRUE(allocator.TryDeallocate(block));
    EXPECT_TRUE(mappings.empty());
    EXPECT_EQ(allocator.GetBookkeepingBytes(), 0u);
}

// ---- IphoneNewLabelAllocator

TEST(IphoneNewLabelAllocator, ContainsIsFalseForInteriorAndForeignPointers)
{
    IphoneNewLabelAllocator allocator("TEST_NEW");
    char* aligned = static_cast<char*>(allocator.Allocate(100, 16));
    char* plain = static_cast<char*>(allocator.Allocate(100, 8));
    char* wide = static_cast<char*>(allocator.Allocate(100, 128));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(wide) % 128, 0u);
    void* foreign = malloc(100);
    int onStack = 0;
    for (char* p : {aligned, plain, wide})
    {
        EXPECT_TRUE(allocator.Contains(p));
        EXPECT_GE(allocator.GetBlockSize(p), 100u);
        for (int offset : {1, 8, 16, 50})
            EXPECT_FALSE(allocator.Contains(p + offset)) << offset;
    }
    EXPECT_FALSE(allocator.Contains(foreign));
    EXPECT_FALSE(allocator.Contains(&onStack));
    EXPECT_FALSE(allocator.Contains(nullptr));
    EXPECT_EQ(allocator.GetBlockSize(foreign), 0u);
    EXPECT_FALSE(allocator.TryDeallocate(foreign));
    free(foreign);

    memset(aligned, 'a', 100);
    char* grown = static_cast<char*>(allocator.Reallocate(aligned, 5000, 16));
    ASSERT_NE(grown, nullptr);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(grown[i], 'a');
    EXPECT_TRUE(allocator.Contains(grown));
    memset(plain, 'p', 100);
    char* moved = static_cast<char*>(allocator.Reallocate(plain, 3000, 8));
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(moved[i], 'p');

    for (char* p : {grown, moved, wide})
    {
        EXPECT_TRUE(allocator.TryDeallocate(p));
        EXPECT_FALSE(allocator.Contains(p));
    }
}

// The heap is shared by every thread (and by operator new): an address one
// thread frees may be handed to another at once, so what holds is that each
// live block is known with its size and is given back exactly once, not that
// a freed address stays unknown.
TEST(IphoneNewLabelAllocator, ManyBlocksFromManyThreads)
{
    IphoneNewLabelAllocator allocator("TEST_NEW");
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [&allocator, &failures, t]
            {
                std::vector<void*> blocks;
                for (int i = 0; i < 5000; ++i)
                    blocks.push_back(allocator.Allocate(16 + (i + t) % 200, 16));
                for (size_t i = 0; i < blocks.size(); ++i)
                {
                    failures += allocator.Contains(blocks[i]) ? 0 : 1;
                    failures += allocator.GetBlockSize(blocks[i]) >= 16 + (i + t) % 200 ? 0 : 1;
                }
                for (void* p : blocks)
                    failures += allocator.TryDeallocate(p) ? 0 : 1;
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
}

// ---- DebugAllocator

TEST(DebugAllocator, BlocksEndAtTheGuardPage)
{
    DebugAllocator allocator("TEST_DEBUG");
    EXPECT_EQ(allocator.GetProtectionMode(), DebugAllocator::kProtectionNoAccess);
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    for (size_t size : {size_t(1), size_t(32), size_t(5000)})
    {
        char* p = static_cast<char*>(allocator.Allocate(size, 16));
        ASSERT_NE(p, nullptr);
        const uintptr_t end = reinterpret_cast<uintptr_t>(p) + size;
        EXPECT_EQ((end + 15) & ~(page - 1), (end + 15) & ~uintptr_t(15)) << "the block ends below a page start";
        EXPECT_LT(((end + page - 1) & ~(page - 1)) - end, 16u);
        memset(p, 0x11, size);
        EXPECT_TRUE(allocator.Contains(p));
        EXPECT_EQ(allocator.GetBlockSize(p), size);
        uint32_t tag;
        memcpy(&tag, p - 4, 4);
        EXPECT_EQ(tag, 0x0D09F00Du);
        allocator.Deallocate(p);
    }
    EXPECT_EQ(allocator.GetUsedBytes(), 0u);
    EXPECT_EQ(allocator.GetReservedBytes(), 0u);
    EXPECT_EQ(allocator.GetBlockSize(nullptr), 0u);
    EXPECT_FALSE(allocator.Contains(nullptr));
}

TEST(DebugAllocator, ProtectionModeFromOptionValue)
{
    const struct
    {
        const char* value;
        int mode;
    } cases[] = {{"0", 0}, {"1", 1}, {"2", 2}, {"", 2}, {nullptr, 2}, {"10", 1}, {"x", 2}};
    for (const auto& c : cases)
        EXPECT_EQ(DebugAllocator::ProtectionModeFromOption(c.value), c.mode) << (c.value ? c.value : "null");
}

TEST(DebugAllocator, ReallocateKeepsData)
{
    DebugAllocator allocator("TEST_DEBUG");
    char* p = static_cast<char*>(allocator.Allocate(48, 16));
    memset(p, 'd', 48);
    char* q = static_cast<char*>(allocator.Reallocate(p, 9000, 16));
    for (int i = 0; i < 48; ++i)
        ASSERT_EQ(q[i], 'd');
    EXPECT_EQ(allocator.GetAllocationCount(), 1);
    allocator.Deallocate(q);
}

using DebugAllocatorDeathTest = testing::Test;

TEST_F(DebugAllocatorDeathTest, OneBytePastABlockFaults)
{
    DebugAllocator allocator("TEST_DEBUG");
    char* p = static_cast<char*>(allocator.Allocate(64, 16));
    p[63] = 1;
    EXPECT_DEATH(static_cast<volatile char*>(p)[64] = 1, "");
    allocator.Deallocate(p);
}

TEST_F(DebugAllocatorDeathTest, FreedBlockFaults)
{
    DebugAllocator allocator("TEST_DEBUG");
    char* p = static_cast<char*>(allocator.Allocate(64, 16));
    allocator.Deallocate(p);
    EXPECT_DEATH(static_cast<volatile char*>(p)[0] = 1, "");
}

TEST_F(DebugAllocatorDeathTest, ReadOnlyGuardPage)
{
    DebugAllocator allocator("TEST_DEBUG");
    allocator.SetProtectionMode(DebugAllocator::kProtectionReadOnly);
    volatile char* p = static_cast<char*>(allocator.Allocate(64, 16));
    EXPECT_EQ(p[64], 0);
    EXPECT_DEATH(p[64] = 1, "");
    allocator.SetProtectionMode(DebugAllocator::kProtectionNone);
    volatile char* q = static_cast<char*>(allocator.Allocate(64, 16));
    q[64] = 1;
    EXPECT_EQ(q[64], 1);
    allocator.Deallocate(const_cast<char*>(p));
    allocator.Deallocate(const_cast<char*>(q));
}
} // namespace

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CORVA_TEST_SANITIZED_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define CORVA_TEST_SANITIZED_HEAP 1
#endif
#endif

#ifdef CORVA_TEST_SANITIZED_HEAP
// The sanitizer runtime's answer whether it handed the block out.
extern "C" int __sanitizer_get_ownership(const volatile void* p);

// The sanitizer checks only the blocks its own malloc hands out.
TEST(LowLevelAllocator, UnderASanitizerEveryBlockIsTheSanitizers)
{
    void* block = LowLevelAllocator::Malloc(100);
    void* zeroed = LowLevelAllocator::Calloc(10, 10);
    block = LowLevelAllocator::Realloc(block, 5000);
    EXPECT_TRUE(__sanitizer_get_ownership(block));
    EXPECT_TRUE(__sanitizer_get_ownership(zeroed));
    LowLevelAllocator::Free(block);
    LowLevelAllocator::Free(zeroed);
}
#else
#include <dlfcn.h>

// mimalloc, where it is installed, serves the engine's blocks by its own names
// only: malloc stays glibc's for the rest of the process.
TEST(LowLevelAllocator, MimallocServesTheEngineButNotMalloc)
{
    void* library = dlopen("libmimalloc.so.2", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        GTEST_SKIP() << "mimalloc is not installed";
    auto isMimallocs = reinterpret_cast<bool (*)(const void*)>(dlsym(library, "mi_is_in_heap_region"));
    ASSERT_NE(nullptr, isMimallocs);
    void* block = LowLevelAllocator::Malloc(100);
    void* zeroed = LowLevelAllocator::Calloc(10, 10);
    void* plain = malloc(100);
    EXPECT_TRUE(isMimallocs(block));
    EXPECT_TRUE(isMimallocs(zeroed));
    EXPECT_FALSE(isMimallocs(plain));
    free(plain);
    LowLevelAllocator::Free(block);
    LowLevelAllocator::Free(zeroed);
    dlclose(library);
}
#endif
