/*
 * Drives the tlsf_* functions over fixed pools and judges them from outside, by alignment, block
 * sizes, tlsf_check and a walk of the heap. The fixture gives each of its tests a fresh 1 MiB
 * pool, and Walk turns the callback-based walk into a list that a test can index. A pool with
 * nothing allocated walks as two entries: one free block and a used end entry of size 0. A count
 * of two after the last free therefore shows that every block came back and merged.
 */
#include "Runtime/Core/Allocator/TLSF.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

namespace
{
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

struct WalkedBlock
{
    // The address a caller would hold, just past the block's 8-byte size word.
    void* ptr;
    size_t size;
    bool used;
};

// The vector travels through the untyped user argument because only a lambda without captures
// converts to a plain function pointer. The result is a snapshot that the next allocation or free
// makes stale.
std::vector<WalkedBlock> Walk(tlsf_t pool)
{
    std::vector<WalkedBlock> blocks;
    tlsf_walk_heap(
        pool,
        [](void* ptr, size_t size, int used, void* user) {
            static_cast<std::vector<WalkedBlock>*>(user)->push_back({ptr, size, used != 0});
        },
        &blocks);
    return blocks;
}

class TlsfPool : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Memory = static_cast<char*>(aligned_alloc(16, kPoolBytes));
        m_Pool = tlsf_create(m_Memory, kPoolBytes);
        ASSERT_NE(m_Pool, nullptr);
    }
    void TearDown() override
    {
        // The pool lives inside m_Memory, so it has to be destroyed before that memory is freed.
        tlsf_destroy(m_Pool);
        free(m_Memory);
    }

    static constexpr size_t kPoolBytes = 1 << 20;
    char* m_Memory = nullptr;
    tlsf_t m_Pool = nullptr;
};

// Checks both sides of the exact limit. Bookkeeping takes 6552 bytes, so a pool of 6576 leaves one
// free block of 24, while 6575 is refused with null and a message on stdout.
TEST(Tlsf, MinimumPoolSize)
{
    alignas(16) static char memory[8192];
    CaptureStdout();
    EXPECT_EQ(tlsf_create(memory, 6575), nullptr);
    EXPECT_EQ(GetCapturedStdout(), "tlsf_create: Pool size must be at least 6576 bytes.\n");

    tlsf_t pool = tlsf_create(memory, 6576);
    ASSERT_EQ(pool, static_cast<void*>(memory));
    const std::vector<WalkedBlock> blocks = Walk(pool);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].size, 24u);
    EXPECT_FALSE(blocks[0].used);
    EXPECT_EQ(blocks[1].size, 0u);
    EXPECT_TRUE(blocks[1].used);
    EXPECT_EQ(tlsf_check(pool), 0);
    // The block starts right after the control structure.
    EXPECT_EQ(static_cast<char*>(blocks[0].ptr), memory + kTlsfControlSize + 8);
}

TEST_F(TlsfPool, AllocateAndFreeRestoresOneFreeBlock)
{
    void* p = tlsf_memalign(m_Pool, 16, 100);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    // Sizes round up to a multiple of 8, so a request for 100 bytes needs at least 104.
    EXPECT_GE(tlsf_block_size(p), 104u);
    EXPECT_EQ(tlsf_check(m_Pool), 0);
    tlsf_free(m_Pool, p);
    EXPECT_EQ(tlsf_check(m_Pool), 0);
    const std::vector<WalkedBlock> blocks = Walk(m_Pool);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_FALSE(blocks[0].used);
    // The same 6552 bytes of overhead as in the smallest pool: 1048576 - 6552 = 1042024.
    EXPECT_EQ(blocks[0].size, kPoolBytes - 6552);
    EXPECT_EQ(blocks[1].size, 0u);
    EXPECT_EQ(tlsf_block_size(nullptr), 0u);
}

TEST_F(TlsfPool, FreeNeighboursMerge)
{
    // The orders make a freed block merge with the block after it, the block before it, or, when
    // the middle one goes last, both at once.
    const int orders[][3] = {{1, 0, 2}, {0, 1, 2}, {2, 1, 0}, {0, 2, 1}};
    for (const auto& order : orders)
    {
        void* blocks[3];
        for (void*& p : blocks)
            p = tlsf_memalign(m_Pool, 8, 200);
        // A fourth block keeps the three apart from the rest of the pool.
        void* guard = tlsf_memalign(m_Pool, 8, 64);
        for (int i : order)
        {
            tlsf_free(m_Pool, blocks[i]);
            EXPECT_EQ(tlsf_check(m_Pool), 0);
        }
        const std::vector<WalkedBlock> walked = Walk(m_Pool);
        // The merged block, the guard, the free rest of the pool and the end entry.
        ASSERT_EQ(walked.size(), 4u);
        EXPECT_FALSE(walked[0].used);
        // Merging also wins back the two 8-byte headers between the blocks: 600 + 16 = 616.
        EXPECT_EQ(walked[0].size, 3 * 200 + 2 * 8u);
        EXPECT_TRUE(walked[1].used);
        tlsf_free(m_Pool, guard);
        EXPECT_EQ(Walk(m_Pool).size(), 2u);
    }
}

TEST_F(TlsfPool, ReallocGrowsInPlaceIntoAFreeNeighbour)
{
    char* p = static_cast<char*>(tlsf_memalign(m_Pool, 8, 64));
    for (int i = 0; i < 64; ++i)
        p[i] = static_cast<char>(i);
    char* q = static_cast<char*>(tlsf_realloc(m_Pool, p, 8, 1000));
    EXPECT_EQ(q, p);
    EXPECT_GE(tlsf_block_size(q), 1000u);
    EXPECT_EQ(tlsf_check(m_Pool), 0);

    // With the neighbour used, the block moves and keeps its bytes.
    void* neighbour = tlsf_memalign(m_Pool, 8, 64);
    char* r = static_cast<char*>(tlsf_realloc(m_Pool, q, 8, 5000));
    ASSERT_NE(r, nullptr);
    EXPECT_NE(r, q);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(r[i], static_cast<char>(i));
    EXPECT_EQ(tlsf_check(m_Pool), 0);

    // Shrinking trims in place; 2^32 or more is refused.
    EXPECT_EQ(tlsf_realloc(m_Pool, r, 8, 100), r);
    EXPECT_EQ(tlsf_realloc(m_Pool, r, 8, size_t(1) << 32), nullptr);
    EXPECT_EQ(tlsf_block_size(r), 104u);
    // A size of 0 frees the block and returns null, unlike the refusal above, which left it at 104
    // bytes. The final walk would show a third entry if r were still held.
    EXPECT_EQ(tlsf_realloc(m_Pool, r, 8, 0), nullptr);
    tlsf_free(m_Pool, neighbour);
    EXPECT_EQ(Walk(m_Pool).size(), 2u);
    EXPECT_EQ(tlsf_check(m_Pool), 0);
}

// The leads span more than one full period of 64, so the aligned request meets different offsets
// although the pool memory itself is only aligned to 16. Any gap left in front must be able to
// stand as a free block of at least 24 bytes.
TEST_F(TlsfPool, AlignedBlocksLeaveNoGapSmallerThanABlock)
{
    // Step the first free block so that its user pointer lies 8 bytes short
    // of a multiple of 64.
    for (size_t lead = 8; lead <= 128; lead += 8)
    {
        void* first = tlsf_memalign(m_Pool, 8, lead);
        void* p = tlsf_memalign(m_Pool, 64, 40);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
        EXPECT_EQ(tlsf_check(m_Pool), 0);
        for (const WalkedBlock& block : Walk(m_Pool))
        {
            if (!block.used)
            {
                EXPECT_GE(block.size, 24u);
            }
        }
        tlsf_free(m_Pool, p);
        tlsf_free(m_Pool, first);
        EXPECT_EQ(Walk(m_Pool).size(), 2u);
    }
}

TEST_F(TlsfPool, RandomRunStaysConsistent)
{
    // The fixed seed makes a failing step repeatable.
    std::mt19937 random(12345);
    std::vector<std::pair<char*, size_t>> live;
    for (int step = 0; step < 20000; ++step)
    {
        if (live.empty() || random() % 3 != 0)
        {
            const size_t size = 1 + random() % 2000;
            const size_t alignment = size_t(8) << (random() % 4);
            char* p = static_cast<char*>(tlsf_memalign(m_Pool, alignment, size));
            // Allocations outnumber frees, so the pool fills up and a null here is expected.
            if (p == nullptr)
                continue;
            ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u);
            // The fill byte follows from the recorded size, so no separate pattern is stored: 300
            // bytes are filled with 300 & 0xFF = 44.
            memset(p, static_cast<int>(size & 0xFF), size);
            live.push_back({p, size});
        }
        else
        {
            const size_t index = random() % live.size();
            auto [p, size] = live[index];
            for (size_t i = 0; i < size; ++i)
                ASSERT_EQ(static_cast<unsigned char>(p[i]), size & 0xFF);
            if (random() % 2)
            {
                tlsf_free(m_Pool, p);
                live[index] = live.back();
                live.pop_back();
            }
            else
            {
                const size_t newSize = 1 + random() % 3000;
                char* q = static_cast<char*>(tlsf_realloc(m_Pool, p, 16, newSize));
                // newSize is at least 1, so null means failure, not a free. The old block stays in
                // the list with its old size, and its bytes are checked when it is next picked.
                if (q == nullptr)
                    continue;
                memset(q, static_cast<int>(newSize & 0xFF), newSize);
                live[index] = {q, newSize};
            }
        }
        if (step % 1000 == 0)
        {
            ASSERT_EQ(tlsf_check(m_Pool), 0) << step;
        }
    }
    EXPECT_EQ(tlsf_check(m_Pool), 0);
    for (auto& block : live)
        tlsf_free(m_Pool, block.first);
    EXPECT_EQ(tlsf_check(m_Pool), 0);
    EXPECT_EQ(Walk(m_Pool).size(), 2u);
}

TEST_F(TlsfPool, CheckCountsCorruption)
{
    void* a = tlsf_memalign(m_Pool, 8, 64);
    // Keeps the freed block from merging with the rest of the pool, so its size word stays in use.
    void* b = tlsf_memalign(m_Pool, 8, 64);
    tlsf_free(m_Pool, a);
    ASSERT_EQ(tlsf_check(m_Pool), 0);
    // Clear the free bit of the freed block behind the pool's back.
    size_t* sizeWord = reinterpret_cast<size_t*>(static_cast<char*>(a) - 8);
    *sizeWord &= ~size_t(1);
    EXPECT_LT(tlsf_check(m_Pool), 0);
    *sizeWord |= 1;
    // The bit must be back before b is freed, since merging relies on it.
    EXPECT_EQ(tlsf_check(m_Pool), 0);
    tlsf_free(m_Pool, b);
}

TEST_F(TlsfPool, WalkPrintsWithoutAWalker)
{
    CaptureStdout();
    tlsf_walk_heap(m_Pool, nullptr, nullptr);
    const std::string output = GetCapturedStdout();
    EXPECT_NE(output.find(" free size: "), std::string::npos) << output;
    EXPECT_NE(output.find(" used size: 0 ("), std::string::npos) << output;
}
} // namespace
