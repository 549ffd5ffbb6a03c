#include "Runtime/Core/Allocator/CorvaDefaultAllocator.h"
#include "Runtime/Core/Allocator/DynamicHeapAllocator.h"
#include "Runtime/Core/Allocator/LowLevelAllocator.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

// The low-level allocator's contract over each heap it may load. The
// sanitized build runs the engine on glibc's heap only; here mimalloc, the
// shipped build's heap, is loaded through the same code and its blocks go
// back to it, never to the sanitizer's free.
namespace
{
typedef LowLevelAllocator::PlatformHeap PlatformHeap;

enum class HeapKind
{
    kSystem,
    kMimalloc,
};

// The engine's allocators over the heap under test.
struct TestHeapAllocator
{
    static inline const PlatformHeap* heap = nullptr;
    static void* Malloc(size_t size) { return heap->Malloc(size); }
    static void* Realloc(void* p, size_t size) { return heap->Realloc(p, size); }
    static void Free(void* p, size_t = 0) { heap->Free(p); }
    static void* Calloc(size_t count, size_t size) { return heap->Calloc(count, size); }
};

class PlatformHeapTest : public testing::TestWithParam<HeapKind>
{
protected:
    void SetUp() override
    {
        if (GetParam() == HeapKind::kSystem)
            m_Heap = PlatformHeap::System();
        else
        {
            const char* missing = nullptr;
            if (!PlatformHeap::LoadMimalloc(m_Heap, missing))
                GTEST_SKIP() << "the mimalloc heap cannot be loaded: " << missing << " is missing";
        }
        TestHeapAllocator::heap = &m_Heap;
    }
    void TearDown() override { TestHeapAllocator::heap = nullptr; }

    PlatformHeap m_Heap;
};

uint8_t FillByte(size_t index)
{
    return static_cast<uint8_t>(index * 131 + 7);
}

// Blocks above this size are written and checked at their two ends and at
// one byte of every stretch of this size in between: enough to show a block
// that is short or shared, without touching gigabytes.
constexpr size_t kWholeBlockLimit = 64 * 1024;
constexpr size_t kEndBytes = 4096;

template <class Visit> void ForSampledBytes(size_t size, Visit visit)
{
    if (size <= kWholeBlockLimit)
    {
        visit(0, size);
        return;
    }
    visit(0, kEndBytes);
    for (size_t at = kWholeBlockLimit; at < size - kEndBytes; at += kWholeBlockLimit)
        visit(at, 1);
    visit(size - kEndBytes, kEndBytes);
}

void Fill(void* p, size_t size, uint8_t value)
{
    ForSampledBytes(size, [&](size_t at, size_t length) { memset(static_cast<uint8_t*>(p) + at, value, length); });
}

// Whether the bytes Fill wrote hold the value; with a limit, those below it.
bool HoldsOnly(const void* p, size_t size, uint8_t value, size_t limit = SIZE_MAX)
{
    bool holds = true;
    ForSampledBytes(size,
                    [&](size_t at, size_t length)
                    {
                        const uint8_t* bytes = static_cast<const uint8_t*>(p);
                        for (size_t i = at; i < at + length && i < limit; ++i)
                            holds = holds && bytes[i] == value;
                    });
    return holds;
}

// The alignments the memory manager hands on (multiples of 16), up to a
// page, beyond the engine's largest in use (64).
constexpr size_t kAlignments[] = {16, 32, 64, 128, 256, 4096};

// Every size up to 1 KiB, then around each power of two up to 32 MiB: each
// of the heap's small, medium, large and huge classes.
std::vector<size_t> SizesOfEveryClass()
{
    std::vector<size_t> sizes;
    for (size_t size = 1; size <= 1024; ++size)
        sizes.push_back(size);
    for (size_t power = size_t(1) << 11; power <= size_t(1) << 25; power <<= 1)
        for (size_t size : {power - 16, power - 1, power, power + 1, power + power / 4})
            sizes.push_back(size);
    return sizes;
}

struct Block
{
    void* p;
    size_t size;
    size_t alignment;
};

// Takes a block of each size and alignment, filled with its own byte. The
// blocks up to 64 KiB stay live together, so that two that overlap show;
// larger ones go at once.
void RunEveryClassAndAlignment(BaseAllocator& allocator)
{
    std::vector<Block> live;
    auto release = [&](const Block& block, size_t index)
    {
        EXPECT_TRUE(HoldsOnly(block.p, block.size, FillByte(index))) << block.size << " " << block.alignment;
        EXPECT_TRUE(allocator.Contains(block.p));
        allocator.Deallocate(block.p);
    };
    for (size_t size : SizesOfEveryClass())
    {
        for (size_t alignment : kAlignments)
        {
            void* p = allocator.Allocate(size, alignment);
            ASSERT_NE(p, nullptr) << size << " " << alignment;
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u) << size << " " << alignment;
            EXPECT_GE(allocator.GetBlockSize(p), size);
            const Block block{p, size, alignment};
            Fill(p, size, FillByte(live.size()));
            if (size > kWholeBlockLimit)
                release(block, live.size());
            else
                live.push_back(block);
        }
    }
    for (size_t i = 0; i < live.size(); ++i)
        release(live[i], i);
    EXPECT_EQ(allocator.GetUsedBytes(), 0u);
}

TEST_P(PlatformHeapTest, ServesBlocksOfEveryClassAndAlignmentThroughTheEngineAllocators)
{
    {
        SCOPED_TRACE("default allocator");
        CorvaDefaultAllocator<TestHeapAllocator> allocator("TEST_DEFAULT");
        RunEveryClassAndAlignment(allocator);
    }
    {
        SCOPED_TRACE("pool allocator");
        DynamicHeapAllocator<TestHeapAllocator> allocator(0x100000, 0, true, nullptr, "TEST_HEAP");
        RunEveryClassAndAlignment(allocator);
        EXPECT_TRUE(allocator.CheckIntegrity());
        EXPECT_EQ(allocator.GetPoolCount(), 0);
    }
}

// Grows through every class and back, each step keeping what the smaller of
// the two sizes held.
constexpr size_t kReallocSizes[] = {24, 200, 5000, 70000, 300000, size_t(8) << 20, size_t(40) << 20, 100000, 600, 16};

TEST_P(PlatformHeapTest, ReallocGrowsAndShrinksKeepingTheContents)
{
    size_t size = 16;
    uint8_t* p = static_cast<uint8_t*>(m_Heap.Malloc(size));
    ASSERT_NE(p, nullptr);
    Fill(p, size, FillByte(0));
    for (size_t step = 0; step < std::size(kReallocSizes); ++step)
    {
        const size_t next = kReallocSizes[step];
        p = static_cast<uint8_t*>(m_Heap.Realloc(p, next));
        ASSERT_NE(p, nullptr) << next;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << next;
        EXPECT_TRUE(HoldsOnly(p, size, FillByte(step), next)) << next;
        size = next;
        Fill(p, size, FillByte(step + 1));
    }
    m_Heap.Free(p);

    // Through the default allocator, where the padding before an aligned
    // block changes as the raw block moves.
    CorvaDefaultAllocator<TestHeapAllocator> allocator("TEST_DEFAULT");
    for (size_t alignment : kAlignments)
    {
        size = 16;
        void* block = allocator.Allocate(size, alignment);
        ASSERT_NE(block, nullptr);
        Fill(block, size, FillByte(0));
        for (size_t step = 0; step < std::size(kReallocSizes); ++step)
        {
            const size_t next = kReallocSizes[step];
            block = allocator.Reallocate(block, next, alignment);
            ASSERT_NE(block, nullptr) << next << " " << alignment;
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u) << next << " " << alignment;
            EXPECT_EQ(allocator.GetBlockSize(block), next);
            EXPECT_TRUE(HoldsOnly(block, size, FillByte(step), next)) << next << " " << alignment;
            size = next;
            Fill(block, size, FillByte(step + 1));
        }
        allocator.Deallocate(block);
    }
    EXPECT_EQ(allocator.GetUsedBytes(), 0u);
}

TEST_P(PlatformHeapTest, CallocZeroFillsAndRefusesAnOverflowingProduct)
{
    // Blocks handed back dirty, so that a reused one must be cleared.
    for (size_t size : {size_t(64), size_t(4096), size_t(1) << 20})
    {
        void* dirty = m_Heap.Malloc(size);
        ASSERT_NE(dirty, nullptr);
        memset(dirty, 0xFF, size);
        m_Heap.Free(dirty);
        uint8_t* zeroed = static_cast<uint8_t*>(m_Heap.Calloc(size / 16, 16));
        ASSERT_NE(zeroed, nullptr) << size;
        EXPECT_TRUE(HoldsOnly(zeroed, size, 0)) << size;
        m_Heap.Free(zeroed);
    }

    const struct
    {
        size_t count;
        size_t size;
    } overflowing[] = {{SIZE_MAX, 2}, {size_t(1) << 32, size_t(1) << 32}, {SIZE_MAX / 3 + 1, 3}};
    for (const auto& c : overflowing)
    {
        LogCapture capture;
        EXPECT_EQ(m_Heap.Calloc(c.count, c.size), nullptr) << c.count << " x " << c.size;
        ASSERT_EQ(capture.lines.size(), 1u) << capture.Text();
        EXPECT_NE(capture.lines[0].text.find("Overflow in memory allocator."), std::string::npos);
    }
}

// A heap that reserves address space without committing it says yes to what
// the machine cannot hold; the first touch would then kill the process.
TEST_P(PlatformHeapTest, RefusesARequestBeyondTheMachinesMemoryAsOutOfMemory)
{
    const size_t machine = LowLevelAllocator::GetMachineMemory();
    EXPECT_EQ(m_Heap.GetLargestRequest(), machine);
    EXPECT_GE(machine, size_t(sysconf(_SC_PHYS_PAGES)) * size_t(sysconf(_SC_PAGESIZE)));

    const size_t refused[] = {machine + 1, size_t(1) << 46, SIZE_MAX / 2, SIZE_MAX};
    uint8_t* kept = static_cast<uint8_t*>(m_Heap.Malloc(256));
    ASSERT_NE(kept, nullptr);
    memset(kept, 0x5A, 256);
    for (size_t size : refused)
    {
        LogCapture capture;
        EXPECT_EQ(m_Heap.Malloc(size), nullptr) << size;
        // The block that was to grow stays as it was.
        EXPECT_EQ(m_Heap.Realloc(kept, size), nullptr) << size;
        EXPECT_TRUE(HoldsOnly(kept, 256, 0x5A)) << size;
        if (size % 2 == 0)
        {
            EXPECT_EQ(m_Heap.Calloc(size / 2, 2), nullptr) << size;
        }
        // Out of memory, which is the caller's to report: no overflow.
        EXPECT_EQ(capture.Text(), "") << size;
    }
    m_Heap.Free(kept);

    CorvaDefaultAllocator<TestHeapAllocator> allocator("TEST_DEFAULT");
    EXPECT_EQ(allocator.Allocate(size_t(1) << 46, 16), nullptr);
    EXPECT_EQ(allocator.GetUsedBytes(), 0u);
    EXPECT_EQ(allocator.GetAllocationCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Heaps, PlatformHeapTest, testing::Values(HeapKind::kSystem, HeapKind::kMimalloc),
                         [](const testing::TestParamInfo<HeapKind>& info)
                         { return info.param == HeapKind::kSystem ? "System" : "Mimalloc"; });
} // namespace
