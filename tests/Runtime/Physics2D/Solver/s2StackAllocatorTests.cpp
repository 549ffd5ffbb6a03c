/*
 * Checks the order, alignment and overflow rules of s2StackAllocator, which hands out blocks from
 * an arena inside the object and turns to the heap when a request does not fit. Each test starts
 * with a fresh allocator and tells the two sources apart by address. Blocks are released in
 * reverse order of allocation, across arena and heap alike; a release out of order is logged and
 * changes nothing. LogCapture collects those messages, so an empty text means that every release
 * was accepted.
 */
#include "Runtime/Physics2D/Solver/s2StackAllocator.h"

#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr const char* kNotLatest = "s2StackAllocator: released block is not the most recent allocation";

// Moves on by one character after a match, so overlapping matches count too: "aa" occurs twice in
// "aaa".
int Occurrences(const std::string& text, const std::string& needle)
{
    int count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++count;
    return count;
}

class s2StackAllocatorTest : public testing::Test
{
protected:
    // The arena is part of the allocator object, so an address within the object's own bytes came
    // from the arena and one outside it from the heap.
    bool InArena(const void* p) const
    {
        const char* begin = reinterpret_cast<const char*>(m_allocator.get());
        return p >= begin && p < begin + sizeof(s2StackAllocator);
    }

    std::unique_ptr<s2StackAllocator> m_allocator = std::make_unique<s2StackAllocator>();
};

TEST_F(s2StackAllocatorTest, ARequestLargerThanTheArenaComesFromTheHeap)
{
    LogCapture log;
    void* big = m_allocator->Allocate(s2_stackSize + 1);
    EXPECT_FALSE(InArena(big));
    void* small = m_allocator->Allocate(100);
    EXPECT_TRUE(InArena(small));
    m_allocator->Free(small);
    m_allocator->Free(big);

    // The whole arena is still there.
    void* whole = m_allocator->Allocate(s2_stackSize);
    // A request of exactly s2_stackSize still fits, and after it even one byte has to come from
    // the heap.
    EXPECT_TRUE(InArena(whole));
    void* beyond = m_allocator->Allocate(1);
    EXPECT_FALSE(InArena(beyond));
    m_allocator->Free(beyond);
    m_allocator->Free(whole);
    EXPECT_EQ(log.Text(), "");
}

TEST_F(s2StackAllocatorTest, AReleasedHeapBlockServesTheNextRequestThatFits)
{
    // As a step too large for the arena does every step.
    void* first = m_allocator->Allocate(3 * s2_stackSize);
    // Writing the last byte shows that the block really has the full size requested.
    static_cast<char*>(first)[3 * s2_stackSize - 1] = 1;
    m_allocator->Free(first);
    void* again = m_allocator->Allocate(2 * s2_stackSize);
    EXPECT_EQ(again, first);
    // A larger request cannot use it while it is taken, nor afterwards.
    void* larger = m_allocator->Allocate(4 * s2_stackSize);
    EXPECT_NE(larger, first);
    static_cast<char*>(larger)[4 * s2_stackSize - 1] = 1;
    m_allocator->Free(larger);
    m_allocator->Free(again);
    // The smallest block that holds the request is taken.
    EXPECT_EQ(m_allocator->Allocate(3 * s2_stackSize), first);
    // With both blocks released, one byte more than the first holds has to select the larger one.
    EXPECT_EQ(m_allocator->Allocate(3 * s2_stackSize + 1), larger);
    m_allocator->Free(larger);
    m_allocator->Free(first);
    // More blocks than the cache keeps: the destructor returns what it
    // kept, and nothing leaks.
    std::vector<void*> blocks;
    for (int i = 0; i < s2_heapCacheSize + 3; ++i)
        blocks.push_back(m_allocator->Allocate(s2_stackSize + 16 * (i + 1)));
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it)
        m_allocator->Free(*it);
    m_allocator.reset();
}

TEST_F(s2StackAllocatorTest, ArenaBlocksFollowEachOtherAligned)
{
    char* a = static_cast<char*>(m_allocator->Allocate(3));
    char* b = static_cast<char*>(m_allocator->Allocate(40));
    char* c = static_cast<char*>(m_allocator->Allocate(8));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
    // Sizes round up to multiples of 16: 3 takes 16 bytes and 40 takes 48.
    EXPECT_EQ(b - a, 16);
    EXPECT_EQ(c - b, 48);
    m_allocator->Free(c);
    m_allocator->Free(b);
    m_allocator->Free(a);
    EXPECT_EQ(m_allocator->Allocate(1), a);
}

TEST_F(s2StackAllocatorTest, ReleasingAnythingButTheLatestIsReportedAndIgnored)
{
    LogCapture log;
    void* a = m_allocator->Allocate(64);
    void* b = m_allocator->Allocate(64);
    m_allocator->Free(a);
    EXPECT_NE(log.Text().find(kNotLatest), std::string::npos);

    log.lines.clear();
    // The refused release left both blocks live, so the proper order b, then a, still works.
    m_allocator->Free(b);
    m_allocator->Free(a);
    EXPECT_EQ(log.Text(), "");
    EXPECT_EQ(m_allocator->Allocate(64), a);

    // Nothing live but that one: a second release of it is refused too.
    m_allocator->Free(a);
    m_allocator->Free(a);
    EXPECT_NE(log.Text().find(kNotLatest), std::string::npos);
}

TEST_F(s2StackAllocatorTest, LiveAllocationsBeyondTheEntriesAreReportedAndKeptInOrder)
{
    LogCapture log;
    std::vector<void*> blocks;
    for (int i = 0; i < s2_maxStackEntries; ++i)
        blocks.push_back(m_allocator->Allocate(16));
    EXPECT_EQ(log.Text(), "");

    for (int i = 0; i < 3; ++i)
    {
        void* extra = m_allocator->Allocate(24);
        EXPECT_FALSE(InArena(extra));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(extra) % 16, 0u);
        static_cast<char*>(extra)[23] = 1;
        blocks.push_back(extra);
    }
    EXPECT_EQ(Occurrences(log.Text(), "more than 32 live allocations"), 3);

    // An arena block cannot be released while the extra ones live.
    log.lines.clear();
    // Both are refused: the first is the last arena block, below three live extras, and the second
    // is the oldest of those extras.
    m_allocator->Free(blocks[s2_maxStackEntries - 1]);
    m_allocator->Free(blocks[s2_maxStackEntries]);
    EXPECT_EQ(Occurrences(log.Text(), kNotLatest), 2);

    log.lines.clear();
    // Testing before the decrement lets the unsigned index reach 0 without wrapping; the newest
    // block goes first.
    for (size_t i = blocks.size(); i-- > 0;)
        m_allocator->Free(blocks[i]);
    EXPECT_EQ(log.Text(), "");
    EXPECT_EQ(m_allocator->Allocate(16), blocks[0]);
}
} // namespace
