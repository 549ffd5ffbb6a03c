/*
 * Exercises three allocators through GoogleTest: one that hands out pieces of a caller's buffer,
 * one that takes memory under a label, and one that grows a linked chain of blocks. The checks
 * compare returned addresses with the cursor, the address where the next request starts looking
 * for room, and with the start and capacity of the chain's tail block. Refused requests must leave
 * that state as it was, so several tests save it first and allocate again afterwards. Leaks and
 * pairing are judged by the memory manager's allocation count for the label, taken as a difference
 * from a starting value.
 */
#include "Runtime/Animation/Kinova/Allocator.h"
#include "Runtime/Animation/Kinova/ChainedAllocator.h"
#include "Runtime/Core/Allocator/BaseAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace
{
using kinova::memory::ChainedAllocator;
using kinova::memory::InPlaceAllocator;
using kinova::memory::KinovaAllocator;

// Adding even 1 to this wraps to 0, so an end computed as cursor plus size can land below the
// cursor and look as if it fits.
constexpr size_t kHuge = std::numeric_limits<size_t>::max();

uintptr_t Address(const void* p)
{
    return reinterpret_cast<uintptr_t>(p);
}

// The count covers the whole label, so tests must compare it with an earlier reading and not with
// a fixed number.
int32_t AllocationCount(MemLabel label)
{
    return GetMemoryManager().GetAllocator(label)->GetAllocationCount();
}

// A 64-byte block at a 64-byte boundary, so that alignments are exact.
struct alignas(64) Block
{
    unsigned char bytes[64];
};

TEST(InPlaceAllocator, RequestsFitUpToTheBlockEndAndNotOneByteMore)
{
    struct Case
    {
        const char* name;
        size_t first, firstAlign, second, secondAlign;
        bool secondFits;
        uintptr_t secondOffset;
    };
    // In the second case 3 bytes put the cursor at offset 3, alignment 8 moves it to 8, and 8 + 56
    // = 64 just fits; 57 would end at 65. In the sixth, offset 8 plus kHuge - 4 wraps round to
    // offset 3, which a plain comparison with the end would accept. The offset is not read for
    // refused cases.
    const Case cases[] = {
        {"exact fit", 0, 1, 64, 1, true, 0},
        {"exact fit after an aligned piece", 3, 1, 56, 8, true, 8},
        {"one byte more", 3, 1, 57, 8, false, 0},
        {"the whole block and one", 0, 1, 65, 1, false, 0},
        {"above the block size", 0, 1, 1000, 16, false, 0},
        {"near the top of the range", 8, 1, kHuge - 4, 1, false, 0},
        {"the largest size", 1, 1, kHuge, 4, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Block block;
        InPlaceAllocator allocator(block.bytes, sizeof(block.bytes));
        // A first size of 0 means no first request, so the second one meets the untouched cursor.
        if (c.first != 0)
        {
            ASSERT_EQ(allocator.Allocate(c.first, c.firstAlign), block.bytes);
        }
        const uintptr_t cursor = allocator.GetCursor();
        void* second = allocator.Allocate(c.second, c.secondAlign);
        if (c.secondFits)
        {
            EXPECT_EQ(Address(second), Address(block.bytes) + c.secondOffset);
            EXPECT_EQ(allocator.GetCursor(), Address(block.bytes) + sizeof(block.bytes));
        }
        else
        {
            EXPECT_EQ(second, nullptr);
            // The padding for the second request must not be kept either: after 3 bytes the cursor
            // stays at offset 3, not at the aligned 8.
            EXPECT_EQ(allocator.GetCursor(), cursor) << "a refused request leaves the cursor";
            // What still fits comes from the unchanged cursor.
            EXPECT_EQ(Address(allocator.Allocate(4, 4)), (cursor + 3) & ~uintptr_t(3));
        }
    }
}

TEST(InPlaceAllocator, DeallocateChangesNothing)
{
    Block block;
    InPlaceAllocator allocator(block.bytes, sizeof(block.bytes));
    void* first = allocator.Allocate(16, 16);
    const uintptr_t cursor = allocator.GetCursor();
    allocator.Deallocate(first);
    allocator.Deallocate(block.bytes + 40);
    allocator.Deallocate(nullptr);
    EXPECT_EQ(allocator.GetCursor(), cursor);
    EXPECT_EQ(Address(allocator.Allocate(8, 8)), cursor);
}

TEST(InPlaceAllocator, PacksARecordAndItsArraysIntoOneBlock)
{
    // The record first, then each array aligned to 8, into a block of
    // exactly their size from the outer allocator.
    struct Record
    {
        uint32_t count;
        float* values;
    };
    // With 8-byte pointers this is 16 + 12 + 4 + 16 = 48 bytes. The 4 is the gap that brings the
    // doubles from offset 28 to 32; without it the last array would not fit.
    const size_t bytes = sizeof(Record) + 3 * sizeof(float) + 4 /* to 8 */ + 2 * sizeof(double);
    KinovaAllocator outer(kMemAnimation);
    void* block = outer.Allocate(bytes, 64);
    ASSERT_NE(block, nullptr);
    InPlaceAllocator packer(block, bytes);
    Record* record = static_cast<Record*>(packer.Allocate(sizeof(Record), 8));
    void* floats = packer.Allocate(3 * sizeof(float), 8);
    void* doubles = packer.Allocate(2 * sizeof(double), 8);
    EXPECT_EQ(record, block);
    EXPECT_EQ(Address(floats), Address(block) + sizeof(Record));
    EXPECT_EQ(Address(doubles), Address(block) + sizeof(Record) + 16);
    // One byte at alignment 1 needs no padding, so a refusal here can only mean that the cursor
    // has reached the end.
    EXPECT_EQ(packer.Allocate(1, 1), nullptr) << "nothing is left";
    outer.Deallocate(block);
}

TEST(KinovaAllocator, ACopyFreesUnderTheLabelOfTheFirst)
{
    const MemLabel label = kMemAnimation;
    const int32_t before = AllocationCount(label);
    KinovaAllocator first(label);
    void* block = first.Allocate(100, 32);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Address(block) % 32, 0u);
    EXPECT_EQ(AllocationCount(label), before + 1);

    const KinovaAllocator copy = first;
    EXPECT_EQ(copy.GetLabel(), label);
    // The block is released through a temporary made from the copy, a third object that never
    // allocated anything. The label is what has to match, not the instance.
    KinovaAllocator(copy).Deallocate(block);
    EXPECT_EQ(AllocationCount(label), before);
    first.Deallocate(nullptr);
    EXPECT_EQ(AllocationCount(label), before);
}

class ChainedAllocatorTest : public testing::Test
{
protected:
    // Walks the next links from the head, so an empty chain gives 0.
    static size_t BlockCount(const ChainedAllocator& allocator)
    {
        size_t count = 0;
        for (const ChainedAllocator::BlockHeader* block = allocator.GetHead(); block != nullptr; block = block->next)
            ++count;
        return count;
    }
    // The range may end exactly at the block's end. An empty chain gives false.
    static bool InTail(const ChainedAllocator& allocator, const void* p, size_t size)
    {
        const ChainedAllocator::BlockHeader* tail = allocator.GetTail();
        return tail != nullptr && Address(p) >= tail->start && Address(p) + size <= tail->start + tail->capacity;
    }
};

TEST_F(ChainedAllocatorTest, TheFirstAllocationMakesTheFirstBlockAndResetFreesTheChain)
{
    const int32_t before = AllocationCount(kMemAnimation);
    ChainedAllocator allocator(4096, kMemAnimation);
    // Resetting before any request must be harmless, since the chain has no block until one is
    // needed.
    allocator.Reset();
    EXPECT_EQ(allocator.GetHead(), nullptr) << "reset of an empty chain";
    EXPECT_EQ(allocator.GetCursor(), 0u);

    void* a = allocator.Allocate(10, 16);
    void* b = allocator.Allocate(10, 16);
    ASSERT_EQ(BlockCount(allocator), 1u);
    EXPECT_EQ(allocator.GetTail()->capacity, 4096u);
    EXPECT_EQ(Address(a) % 16, 0u);
    // The first piece ends at offset 10 and the second is rounded up to 16. The cursor then rests
    // at 26: padding is added when the next request arrives, not after the last one.
    EXPECT_EQ(Address(b), Address(a) + 16);
    EXPECT_TRUE(InTail(allocator, b, 10));
    EXPECT_EQ(allocator.GetCursor(), Address(b) + 10);
    EXPECT_EQ(AllocationCount(kMemAnimation), before + 1) << "no allocation of its own per request";

    allocator.Reset();
    EXPECT_EQ(allocator.GetHead(), nullptr);
    EXPECT_EQ(allocator.GetTail(), nullptr);
    EXPECT_EQ(allocator.GetCursor(), 0u);
    EXPECT_EQ(AllocationCount(kMemAnimation), before);

    void* again = allocator.Allocate(8, 8);
    EXPECT_NE(again, nullptr);
    EXPECT_EQ(BlockCount(allocator), 1u) << "a fresh chain";
}

// A block is as large as the request when that exceeds the block size: 10000 here, not 4096.
TEST_F(ChainedAllocatorTest, ALargeRequestGetsABlockOfItsOwnAndTheRestOfTheOldOneIsAbandoned)
{
    ChainedAllocator allocator(4096, kMemAnimation);
    void* small = allocator.Allocate(100, 16);
    // This pointer is used after the chain grows; new blocks are linked behind the old ones, which
    // stay where they are.
    const ChainedAllocator::BlockHeader* first = allocator.GetTail();
    void* large = allocator.Allocate(10000, 16);
    ASSERT_EQ(BlockCount(allocator), 2u);
    EXPECT_EQ(allocator.GetTail()->capacity, 10000u);
    EXPECT_EQ(Address(large), allocator.GetTail()->start);
    EXPECT_EQ(first->next, allocator.GetTail());
    EXPECT_FALSE(InTail(allocator, small, 100));

    // About 3996 bytes are still free in the first block, but only the tail is tried, so 8 bytes
    // cost a third block.
    void* next = allocator.Allocate(8, 8);
    EXPECT_EQ(BlockCount(allocator), 3u) << "the large block is full";
    EXPECT_EQ(allocator.GetTail()->capacity, 4096u);
    EXPECT_EQ(Address(next), allocator.GetTail()->start);
}

TEST_F(ChainedAllocatorTest, ARequestEndingExactlyAtTheBlockEndFits)
{
    ChainedAllocator allocator(256, kMemAnimation);
    void* a = allocator.Allocate(56, 8);
    // Taken before the second request, so that a move to another block would show. 56 is a
    // multiple of 8, so no padding is added and 56 + 200 fills the 256 bytes.
    const uintptr_t end = allocator.GetTail()->start + allocator.GetTail()->capacity;
    void* b = allocator.Allocate(200, 8);
    EXPECT_EQ(BlockCount(allocator), 1u);
    EXPECT_EQ(Address(b), Address(a) + 56);
    EXPECT_EQ(allocator.GetCursor(), end);
    allocator.Allocate(1, 1);
    EXPECT_EQ(BlockCount(allocator), 2u) << "one byte more starts a block";
}

TEST_F(ChainedAllocatorTest, AlignmentsAboveTheBlockAlignmentAreMet)
{
    ChainedAllocator allocator(4096, kMemAnimation);
    const size_t alignments[] = {1, 2, 4, 8, 16, 32, 64, 128, 256};
    for (size_t alignment : alignments)
    {
        void* first = allocator.Allocate(3, alignment);
        EXPECT_EQ(Address(first) % alignment, 0u) << alignment;
        // A block made for the request is aligned for it as well.
        void* own = allocator.Allocate(5000, alignment);
        EXPECT_EQ(Address(own) % alignment, 0u) << alignment;
        EXPECT_EQ(Address(own), allocator.GetTail()->start);
    }
}

TEST_F(ChainedAllocatorTest, DeallocateLeavesEverythingInUse)
{
    ChainedAllocator allocator(4096, kMemAnimation);
    void* a = allocator.Allocate(32, 16);
    const uintptr_t cursor = allocator.GetCursor();
    allocator.Deallocate(a);
    allocator.Deallocate(nullptr);
    EXPECT_EQ(allocator.GetCursor(), cursor);
    EXPECT_EQ(BlockCount(allocator), 1u);
    // A freed piece is not handed out again, even when the same size and alignment are asked for.
    EXPECT_NE(allocator.Allocate(32, 16), a);
}

TEST_F(ChainedAllocatorTest, ASizeNearTheTopOfTheRangeFailsWithoutWrapping)
{
    // The last size plus a header is exactly kHuge and does not wrap by itself; any further bytes
    // added for alignment would. The check has to cover the full sum.
    const size_t sizes[] = {kHuge, kHuge - 8, kHuge - sizeof(ChainedAllocator::BlockHeader)};
    for (size_t size : sizes)
    {
        SCOPED_TRACE(size);
        ChainedAllocator allocator(4096, kMemAnimation);
        void* a = allocator.Allocate(16, 16);
        const ChainedAllocator::BlockHeader* tail = allocator.GetTail();
        const uintptr_t cursor = allocator.GetCursor();
        EXPECT_EQ(allocator.Allocate(size, 16), nullptr);
        EXPECT_EQ(allocator.GetTail(), tail);
        EXPECT_EQ(allocator.GetCursor(), cursor);
        // Nothing is returned here to signal failure; the unchanged tail is the only sign.
        allocator.Reserve(size);
        EXPECT_EQ(allocator.GetTail(), tail);
        EXPECT_EQ(Address(allocator.Allocate(16, 16)), Address(a) + 16) << "still usable";
    }
}

TEST_F(ChainedAllocatorTest, ReserveMakesOneBlockForAKnownTotal)
{
    ChainedAllocator empty(4096, kMemAnimation);
    empty.Reserve(0);
    EXPECT_EQ(empty.GetHead(), nullptr) << "size 0 reserves nothing";

    // Compare the two chains: a reserve of 100 gives a capacity of 100 on an empty chain, but 4096
    // on one that already has a block, and 10000 gives 10000.
    empty.Reserve(100);
    ASSERT_EQ(BlockCount(empty), 1u);
    EXPECT_EQ(empty.GetTail()->capacity, 100u) << "the first block has exactly the size";
    EXPECT_EQ(empty.GetTail()->start % 16, 0u);
    EXPECT_EQ(empty.GetCursor(), empty.GetTail()->start);
    void* constant = empty.Allocate(100, 16);
    EXPECT_EQ(Address(constant), empty.GetTail()->start);
    EXPECT_EQ(BlockCount(empty), 1u);

    ChainedAllocator used(4096, kMemAnimation);
    used.Allocate(10, 4);
    // The current block has room for 100 more bytes, yet a new one is added. Reserving moves the
    // cursor to a fresh block without looking at what is left, so repeated calls abandon space.
    used.Reserve(100);
    ASSERT_EQ(BlockCount(used), 2u);
    EXPECT_EQ(used.GetTail()->capacity, 4096u) << "later blocks have at least the block size";
    EXPECT_EQ(used.GetCursor(), used.GetTail()->start);
    // The whole capacity is usable.
    void* all = used.Allocate(4096, 16);
    EXPECT_EQ(Address(all), used.GetTail()->start);
    EXPECT_EQ(BlockCount(used), 2u);

    used.Reserve(10000);
    EXPECT_EQ(used.GetTail()->capacity, 10000u);
}
} // namespace
