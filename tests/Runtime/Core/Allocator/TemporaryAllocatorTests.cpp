/*
 * Exercises temporary allocators: a stack allocator that passes what it cannot hold to the default
 * allocator, its per-thread wrapper, a linear allocator shared by threads, a page allocator with a
 * bump buffer on top, and a batch that places several arrays in one block. The tests read counters
 * and the words stored in front of a block, so header layout and accounting are pinned along with
 * the returned pointers. Reported errors are read from standard output, so the capture must start
 * before the failing call.
 */
#include "Runtime/Core/Allocator/BatchAllocation.h"
#include "Runtime/Core/Allocator/BlockPageAllocator.h"
#include "Runtime/Core/Allocator/StackAllocator.h"
#include "Runtime/Core/Allocator/TLSAllocator.h"
#include "Runtime/Core/Allocator/ThreadsafeLinearAllocator.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Services/Threads/Thread.h"
#include "tests/Runtime/Core/Memory/ChildProcess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

BaseAllocator* DefaultAllocator()
{
    return GetMemoryManager().GetAllocator(kMemDefault);
}

// ---- StackAllocator

TEST(StackAllocator, FreesInStackOrder)
{
    StackAllocator stack(64 * 1024, kMemTempOverflow, "TEST_STACK");
    char* a = static_cast<char*>(stack.Allocate(100, 16));
    char* b = static_cast<char*>(stack.Allocate(200, 16));
    char* c = static_cast<char*>(stack.Allocate(300, 16));
    ASSERT_TRUE(a && b && c);
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_EQ(stack.GetAllocationCount(), 3);
    // Used bytes count the requested sizes alone, 100 + 200 + 300 = 600; the 16-byte headers are
    // counted apart, 3 x 16 = 48.
    EXPECT_EQ(stack.GetUsedBytes(), 600u);
    EXPECT_EQ(stack.GetBookkeepingBytes(), 48u);
    EXPECT_EQ(stack.GetReservedBytes(), 64u * 1024);

    // B's space stays until everything above it is gone.
    stack.Deallocate(b);
    EXPECT_EQ(stack.GetFreePosition(), c + 300);
    EXPECT_EQ(stack.GetUsedBytes(), 400u);
    EXPECT_TRUE(stack.Contains(b));
    stack.Deallocate(c);
    // Freeing C also pops B, which was already marked free, so the top falls past both to the end
    // of A.
    EXPECT_EQ(stack.GetFreePosition(), a + 100);
    stack.Deallocate(a);
    EXPECT_TRUE(stack.IsEmpty());
    EXPECT_EQ(stack.GetUsedBytes(), 0u);
    EXPECT_EQ(stack.GetAllocationCount(), 0);
    EXPECT_EQ(stack.GetPeakUsedBytes(), 600u);
    EXPECT_FALSE(stack.Contains(a));
}

// The 16 bytes in front of a block hold the address of the block below and, 8 bytes further on, a
// 32-bit word with the size shifted left by one and the freed flag in bit 0. A live block of 10
// reads 20; a freed block of 3 reads (3 << 1) | 1 = 7.
TEST(StackAllocator, AlignedBlocksAndHeader)
{
    StackAllocator stack(64 * 1024, kMemTempOverflow, "TEST_STACK");
    char* first = static_cast<char*>(stack.Allocate(3, 16));
    char* wide = static_cast<char*>(stack.Allocate(10, 64));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(wide) % 64, 0u);
    char* previous;
    memcpy(&previous, wide - 16, sizeof(previous));
    EXPECT_EQ(previous, first);
    uint32_t word;
    memcpy(&word, wide - 8, sizeof(word));
    EXPECT_EQ(word, 10u << 1);
    EXPECT_EQ(stack.GetBlockSize(wide), 10u);
    // A live block lies above this one, so the free can merely set the flag, and the header stays
    // readable until wide is popped.
    stack.Deallocate(first);
    memcpy(&word, first - 8, sizeof(word));
    EXPECT_EQ(word, (3u << 1) | 1);
    stack.Deallocate(wide);
    EXPECT_TRUE(stack.IsEmpty());
}

TEST(StackAllocator, OverflowAllocatorTakesWhatDoesNotFit)
{
    StackAllocator stack(4096, kMemTempOverflow, "TEST_STACK");
    const int32_t before = DefaultAllocator()->GetAllocationCount();
    void* small = stack.Allocate(1000, 16);
    // 5000 bytes exceed the whole 4096-byte stack. The stack still answers Contains and
    // GetBlockSize for the overflow block but leaves it out of its own count, which stays at 1 for
    // the small one.
    void* big = stack.Allocate(5000, 16);
    ASSERT_NE(big, nullptr);
    EXPECT_TRUE(DefaultAllocator()->Contains(big));
    EXPECT_TRUE(stack.Contains(big));
    EXPECT_EQ(stack.GetBlockSize(big), 5000u);
    EXPECT_EQ(DefaultAllocator()->GetAllocationCount(), before + 1);
    EXPECT_EQ(stack.GetAllocationCount(), 1);

    // A growing overflow block stays with the overflow allocator and its old block is released, so
    // a single free afterwards restores the starting count.
    char* grown = static_cast<char*>(stack.Reallocate(big, 8000, 16));
    EXPECT_TRUE(DefaultAllocator()->Contains(grown));
    EXPECT_TRUE(stack.TryDeallocate(grown));
    EXPECT_EQ(DefaultAllocator()->GetAllocationCount(), before);
    stack.Deallocate(small);
    EXPECT_TRUE(stack.IsEmpty());
}

TEST(StackAllocator, SizesTheHeaderCannotHoldGoToTheOverflowAllocator)
{
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer writes the shadow of every 2 GiB block it maps
    // and unmaps, seconds each on a virtual machine: a child without heap
    // poisoning checks the same routing in a fraction of the time.
    if (!testing_child::InChild())
    {
        const char* options = std::getenv("ASAN_OPTIONS");
        const std::string previous = options != nullptr ? options : "";
        // The sanitizer reads its options at startup, so the change acts on the child, which
        // inherits the environment, and not on this process.
        setenv("ASAN_OPTIONS", (previous + ":poison_heap=0").c_str(), 1);
        const testing_child::ChildResult child = testing_child::RunCurrentTestInChild({});
        setenv("ASAN_OPTIONS", previous.c_str(), 1);
        EXPECT_EQ(child.exitCode, 0) << child.output;
        // An exit code of 0 could also come from a run that matched no test, so the output must
        // show one that passed.
        EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
        return;
    }
#endif
    // A stack block large enough that only the 32-bit header could refuse
    // the request.
    const size_t huge = size_t(1) << 31;
    // The header keeps size << 1 in 32 bits, so 2^31 would become 2^32 and wrap to 0. The extra 1
    // MiB leaves room for header and padding, so lack of space cannot be the reason for the
    // overflow.
    StackAllocator stack(huge + (1 << 20), kMemTempOverflow, "TEST_STACK");
    ASSERT_EQ(stack.GetReservedBytes(), huge + (1 << 20));
    void* p = stack.Allocate(huge, 16);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(stack.IsEmpty());
    EXPECT_TRUE(DefaultAllocator()->Contains(p));
    EXPECT_EQ(stack.GetBlockSize(p), huge);
    stack.Deallocate(p);
    EXPECT_FALSE(DefaultAllocator()->Contains(p));

    void* small = stack.Allocate(64, 16);
    // Reallocate has to take the same route: the new block comes from the default allocator and
    // the old stack block is released, which empties the stack.
    void* grown = stack.Reallocate(small, huge, 16);
    ASSERT_NE(grown, nullptr);
    EXPECT_TRUE(DefaultAllocator()->Contains(grown));
    EXPECT_TRUE(stack.IsEmpty());
    stack.Deallocate(grown);
}

TEST(StackAllocator, ReallocateInPlaceOnlyWhereItCan)
{
    StackAllocator stack(64 * 1024, kMemTempOverflow, "TEST_STACK");
    char* a = static_cast<char*>(stack.Allocate(100, 16));
    char* top = static_cast<char*>(stack.Allocate(100, 16));
    memset(a, 'a', 100);
    memset(top, 't', 100);
    EXPECT_EQ(stack.Reallocate(top, 1000, 16), top);
    EXPECT_EQ(stack.GetBlockSize(top), 1000u);
    EXPECT_EQ(stack.GetUsedBytes(), 1100u);
    // Below the top: shrinking stays, growing moves.
    EXPECT_EQ(stack.Reallocate(a, 50, 16), a);
    // Top lies directly above A, so the larger block is placed beyond top. A was cut to 50 bytes
    // just before, so 50 bytes are all that must be carried over.
    char* moved = static_cast<char*>(stack.Reallocate(a, 500, 16));
    EXPECT_NE(moved, a);
    EXPECT_GT(moved, top);
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(moved[i], 'a');
    // Larger than the whole block: the overflow allocator.
    char* away = static_cast<char*>(stack.Reallocate(top, 100000, 16));
    EXPECT_TRUE(DefaultAllocator()->Contains(away));
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(away[i], 't');
    // Both moves already freed the old blocks of A and top, so they must not be freed again;
    // popping moved lets the stack fall back to empty.
    stack.Deallocate(away);
    stack.Deallocate(moved);
    EXPECT_TRUE(stack.IsEmpty());
}

// ---- TLSAllocator and the thread entry

struct ThreadAllocatorRecord
{
    size_t reserved = 0;
    MemLabel overflowLabel = -1;
    bool tempAllocOnStack = false;
};

// Runs on the new thread, because the current allocator is looked up per thread and the creating
// thread would see its own. The results are read after the thread has ended, so the record needs
// no lock.
void* RecordThreadAllocator(void* userData)
{
    ThreadAllocatorRecord* record = static_cast<ThreadAllocatorRecord*>(userData);
    StackAllocator* stack = TLSAllocator<StackAllocator>::GetCurrentAllocator();
    if (stack != nullptr)
    {
        record->reserved = stack->GetReservedBytes();
        record->overflowLabel = stack->GetOverflowLabel();
        void* p = AllocateWithLabel(64, 16, kMemTempAlloc, 0, "", 0);
        // Checked while the block is live: a non-empty stack shows that kMemTempAlloc was served
        // by this thread's allocator.
        record->tempAllocOnStack = !stack->IsEmpty();
        FreeWithLabel(p, kMemTempAlloc);
    }
    return nullptr;
}

TEST(TLSAllocator, EveryThreadGetsAStackAllocatorOfItsSize)
{
    BaseAllocator* tls = GetMemoryManager().GetAllocator(kMemTempAlloc);
    // This total covers the stacks of the running threads, so it has to return to the same value
    // once both test threads have ended.
    const size_t reservedBefore = tls->GetReservedBytes();
    for (uint64_t size : {uint64_t(0x8000), uint64_t(0x40000)})
    {
        ThreadAllocatorRecord record;
        Thread thread;
        thread.SetTemporaryAllocatorSize(size);
        thread.Run(RecordThreadAllocator, &record);
        thread.WaitForExit(false);
        EXPECT_EQ(record.reserved, size);
        EXPECT_EQ(record.overflowLabel, kMemTempOverflow);
        EXPECT_TRUE(record.tempAllocOnStack);
    }
    // The threads' stack allocators are gone from the sums again.
    EXPECT_EQ(tls->GetReservedBytes(), reservedBefore);
    EXPECT_TRUE(tls->IsAssigned());
}

TEST(TLSAllocator, OnlyOneInstance)
{
    CaptureStdout();
    {
        TLSAllocator<StackAllocator> second("SECOND");
    }
    EXPECT_NE(
        GetCapturedStdout().find("Only one instance of the TLS allocator is allowed because of TLS implementation"),
        std::string::npos);
}

// ---- ThreadsafeLinearAllocator

TEST(ThreadsafeLinearAllocator, TagWordAndOverflowBit)
{
    ThreadsafeLinearAllocator allocator(0x40000, 64, "TEST_JOB");
    EXPECT_EQ(allocator.GetBlockCount(), 1);
    EXPECT_EQ(allocator.GetReservedBytes(), 0x40000u);
    void* p = allocator.Allocate(100, 16);
    // The tag word packs several fields: bit 8 marks an overflow allocation, bits 9 to 31 hold a
    // value that is a multiple of 16 here, and bits 32 to 59 hold a marker that reads 0xD06F00D
    // while the allocation is live.
    const uint64_t tag = ThreadsafeLinearAllocator::GetTagWord(p);
    EXPECT_EQ(tag & 0xFF, 0u);
    EXPECT_EQ(tag & 0x100, 0u);
    EXPECT_EQ((tag >> 32) & 0xFFFFFFF, 0xD06F00Du);
    EXPECT_EQ(tag >> 60, 0u);
    EXPECT_EQ(((tag >> 9) & 0x7FFFFF) % 16, 0u);
    EXPECT_EQ(allocator.GetBlockSize(p), 100u);
    EXPECT_TRUE(allocator.Contains(p));
    EXPECT_EQ(allocator.GetUsedBytes(), 100u + 16 + 15);

    // need = size + alignment + 15 must stay below the block size.
    const size_t limit = 0x40000 - 16 - 15;
    // The limit is 262144 - 31 = 262113. A request of 262112 needs 262143 and still fits a block;
    // 262113 needs exactly 262144 and overflows. Because p already took 131 bytes of the first
    // block, the fitting request lands in a second one.
    void* fits = allocator.Allocate(limit - 1, 16);
    EXPECT_EQ(ThreadsafeLinearAllocator::GetTagWord(fits) & 0x100, 0u);
    const int32_t defaultBefore = DefaultAllocator()->GetAllocationCount();
    void* over = allocator.Allocate(limit, 16);
    const uint64_t overTag = ThreadsafeLinearAllocator::GetTagWord(over);
    EXPECT_NE(overTag & 0x100, 0u);
    EXPECT_EQ(allocator.GetOverflowCount(), 1);
    EXPECT_EQ(DefaultAllocator()->GetAllocationCount(), defaultBefore + 1);
    EXPECT_TRUE(allocator.Contains(over));
    allocator.Deallocate(over);
    EXPECT_EQ(allocator.GetOverflowCount(), 0);
    EXPECT_EQ(DefaultAllocator()->GetAllocationCount(), defaultBefore);
    EXPECT_FALSE(allocator.Contains(over));
    allocator.Deallocate(fits);
    allocator.Deallocate(p);
}

TEST(ThreadsafeLinearAllocator, DoubleFreeIsReportedAndIgnored)
{
    ThreadsafeLinearAllocator allocator(0x40000, 64, "TEST_JOB");
    void* p = allocator.Allocate(64, 16);
    allocator.Deallocate(p);
    // Freeing changes the marker from 0xD06F00D to 0xDCDCDCD. Reading it here relies on the
    // allocator keeping the block's memory after the free.
    EXPECT_EQ((ThreadsafeLinearAllocator::GetTagWord(p) >> 32) & 0xFFFFFFF, 0xDCDCDCDu);
    CaptureStdout();
    allocator.Deallocate(p);
    EXPECT_NE(GetCapturedStdout().find("Invalid memory pointer was detected in ThreadsafeLinearAllocator::Deallocate!"),
              std::string::npos);
}

TEST(ThreadsafeLinearAllocator, WarnsAboutAllocationsOlderThanFourFrames)
{
    ThreadsafeLinearAllocator allocator(0x40000, 64, "TEST_JOB");
    // This allocation stays live through the loop and ages with the FrameMaintenance calls: calls
    // 1 to 3 print nothing, call 4 prints the warning.
    void* old = allocator.Allocate(64, 16);
    const char* warning = "Internal: JobTempAlloc has allocations that are more than 4 frames old - this is not "
                          "allowed and likely a leak";
    for (int frame = 1; frame <= 4; ++frame)
    {
        // Allocations freed within the frame never warn.
        allocator.Deallocate(allocator.Allocate(32, 16));
        CaptureStdout();
        allocator.FrameMaintenance(false);
        const std::string output = GetCapturedStdout();
        EXPECT_EQ(output.find(warning) != std::string::npos, frame == 4) << frame << output;
    }
    CaptureStdout();
    // With true the call reports a live allocation as a leak; once old is freed, the same call
    // prints nothing.
    allocator.FrameMaintenance(true);
    EXPECT_NE(GetCapturedStdout().find("Internal: There are remaining Allocations on the JobTempAlloc. This is a leak, "
                                       "and will impact performance"),
              std::string::npos);
    allocator.Deallocate(old);
    CaptureStdout();
    allocator.FrameMaintenance(true);
    EXPECT_EQ(GetCapturedStdout(), "");
}

TEST(ThreadsafeLinearAllocator, FullBlocksAreReplacedAndReused)
{
    // A request needs 16384 + 16 + 15 = 16415 bytes. Three take 49245 of a 65536-byte block and a
    // fourth would need 65660, so four blocks hold 12 of the 14 requests and 2 overflow.
    ThreadsafeLinearAllocator allocator(0x10000, 4, "TEST_JOB");
    std::vector<void*> blocks;
    // Three requests fill a block.
    for (int i = 0; i < 14; ++i)
        blocks.push_back(allocator.Allocate(0x4000, 16));
    EXPECT_EQ(allocator.GetBlockCount(), 4);
    // Beyond four blocks the requests overflow.
    EXPECT_EQ(allocator.GetOverflowCount(), 2);
    for (void* p : blocks)
        allocator.Deallocate(p);
    EXPECT_EQ(allocator.GetOverflowCount(), 0);
    EXPECT_EQ(allocator.GetUsedBytes(), 0u);
    void* again = allocator.Allocate(0x4000, 16);
    EXPECT_EQ(ThreadsafeLinearAllocator::GetTagWord(again) & 0x100, 0u);
    EXPECT_EQ(allocator.GetBlockCount(), 4);
    allocator.Deallocate(again);
}

TEST(ThreadsafeLinearAllocator, ThreadsShareBlocksWithoutOverlap)
{
    ThreadsafeLinearAllocator allocator(0x40000, 64, "TEST_JOB");
    std::atomic<int> corrupt{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        // The thread number is captured by value because the loop goes on changing it; the
        // allocator and the counter are references, so the threads must be joined before they go
        // out of scope.
        threads.emplace_back(
            [&allocator, &corrupt, t]
            {
                std::vector<unsigned char*> live;
                for (int round = 0; round < 2000; ++round)
                {
                    const size_t size = 16 + (round * 37 + t) % 3000;
                    unsigned char* p = static_cast<unsigned char*>(allocator.Allocate(size, 16));
                    // The thread fills the full size with its own number, 1 to 4, so a different
                    // byte found before the free means that two live allocations overlapped.
                    memset(p, t + 1, size);
                    live.push_back(p);
                    if (live.size() > 8)
                    {
                        unsigned char* q = live.front();
                        live.erase(live.begin());
                        const size_t qSize = allocator.GetBlockSize(q);
                        for (size_t i = 0; i < qSize; ++i)
                            corrupt += q[i] != t + 1;
                        allocator.Deallocate(q);
                    }
                }
                for (unsigned char* q : live)
                    allocator.Deallocate(q);
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(corrupt, 0);
    EXPECT_EQ(allocator.GetUsedBytes(), 0u);
    // The overflow count falls again when such an allocation is freed, so zero means that none is
    // left.
    EXPECT_EQ(allocator.GetOverflowCount(), 0);
}

// ---- BlockPageAllocator and PagedBuffer

TEST(BlockPageAllocator, RefusesThePageAfterTheLimit)
{
    BlockPageAllocator pages("Test", kMemDefault);
    const int32_t before = DefaultAllocator()->GetAllocationCount();
    for (int i = 0; i < BlockPageAllocator::kMaxPages; ++i)
    {
        void* page = pages.AllocatePage(16);
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(reinterpret_cast<uintptr_t>(page) % 64, 0u);
    }
    CaptureStdout();
    // The limit counts pages and not requested bytes: although 16 bytes were asked for at a time,
    // the request after kMaxPages pages returns null.
    EXPECT_EQ(pages.AllocatePage(16), nullptr);
    EXPECT_NE(GetCapturedStdout().find("Test Page Allocator out of memory. Maximum allowed memory: 256.0 MB"),
              std::string::npos);
    EXPECT_EQ(DefaultAllocator()->GetAllocationCount(), before + BlockPageAllocator::kMaxPages);
    pages.ReleaseAll();
    EXPECT_EQ(DefaultAllocator()->GetAllocationCount(), before);
    EXPECT_EQ(pages.GetPageCount(), 0);
    EXPECT_NE(pages.AllocatePage(16), nullptr);
}

TEST(PagedBuffer, BumpAllocation)
{
    BlockPageAllocator pages("Test", kMemDefault);
    PagedBuffer buffer(pages);
    EXPECT_EQ(buffer.GetPageSize(), 0x8000u);
    EXPECT_EQ(pages.GetPageCount(), 1);
    char* first = static_cast<char*>(buffer.Allocate(5));
    char* second = static_cast<char*>(buffer.Allocate(56));
    // The 5 bytes are rounded up to 8, so the second block starts at first + 8 and 8 + 56 gives 64
    // used.
    EXPECT_EQ(second, first + 8);
    EXPECT_EQ(buffer.GetUsed(), 64u);
    // A request that fits exactly stays on the page.
    char* rest = static_cast<char*>(buffer.Allocate(0x8000 - 64));
    EXPECT_EQ(rest, first + 64);
    EXPECT_EQ(pages.GetPageCount(), 1);
    char* next = static_cast<char*>(buffer.Allocate(40));
    EXPECT_EQ(pages.GetPageCount(), 2);
    EXPECT_EQ(next, buffer.GetCurrentPage());
    // Larger than a page: a page of its own size.
    buffer.Allocate(0x9000);
    EXPECT_EQ(buffer.GetPageSize(), 0x9000u);
    EXPECT_EQ(pages.GetPageCount(), 3);
    PagedBuffer empty;
    EXPECT_EQ(empty.GetCurrentPage(), nullptr);
}

// ---- BatchAllocation

struct TestHierarchy
{
    // 112 bytes and four 8-byte pointers give 144, the offset where the first array is expected.
    char header[112];
    int32_t* indices;
    float (*matrices)[12];
    double* unused;
    void* padding[1];
};
static_assert(sizeof(TestHierarchy) == 144, "a 144-byte header");

TEST(BatchAllocation, PlacesEveryArrayInOneBlock)
{
    TestHierarchy* hierarchy = nullptr;
    BatchAllocation batch;
    EXPECT_EQ(batch.GetAlignment(), 4u);
    // An index of -1 marks a destination that is an ordinary address. Index 0 means that the
    // destination is an offset inside entry 0, because the hierarchy's pointer fields have no
    // address until Commit has allocated the block.
    batch.Add(&hierarchy, -1, sizeof(TestHierarchy), 1, 8);
    batch.Add(reinterpret_cast<void*>(offsetof(TestHierarchy, indices)), 0, 4, 7, 4);
    batch.Add(reinterpret_cast<void*>(offsetof(TestHierarchy, matrices)), 0, 48, 3, 16);
    EXPECT_EQ(batch.GetEntry(0).offset, 0u);
    EXPECT_EQ(batch.GetEntry(1).offset, 144u);
    // Seven 4-byte indices end at 144 + 28 = 172, which rounds up to 176 for the 16-byte
    // alignment; 3 x 48 = 144 more bytes bring the total to 320.
    EXPECT_EQ(batch.GetEntry(2).offset, 176u);
    EXPECT_EQ(batch.GetTotalSize(), 176u + 144);
    EXPECT_EQ(batch.GetAlignment(), 16u);

    void* block = batch.Commit(kMemTransform);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(static_cast<void*>(hierarchy), block);
    EXPECT_EQ(reinterpret_cast<char*>(hierarchy->indices), static_cast<char*>(block) + 144);
    EXPECT_EQ(reinterpret_cast<char*>(hierarchy->matrices), static_cast<char*>(block) + 176);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(hierarchy->matrices) % 16, 0u);
    hierarchy->indices[6] = 1;
    hierarchy->matrices[2][11] = 2.0f;
    FreeWithLabel(block, kMemTransform);
}

TEST(BatchAllocation, FailedCommitWritesNoDestination)
{
    // A recognisable non-null value tells an untouched destination from one overwritten with null;
    // it is compared but not dereferenced.
    int32_t* sentinel = reinterpret_cast<int32_t*>(uintptr_t(0x1234));
    int32_t* array = sentinel;
    BatchAllocation batch;
    batch.Add(&array, -1, 4, size_t(1) << 50, 4);
    CaptureStdout();
    EXPECT_EQ(batch.Commit(kMemTransform), nullptr);
    EXPECT_NE(GetCapturedStdout().find("Could not allocate memory"), std::string::npos);
    EXPECT_EQ(array, sentinel);

    BatchAllocation crowded;
    // One slot more than the batch can hold: the 65th entry is refused, and Commit then fails as a
    // whole, so the first 64 slots stay null too.
    void* slots[BatchAllocation::kMaxEntries + 1] = {};
    CaptureStdout();
    for (void*& slot : slots)
        crowded.Add(&slot, -1, 8, 1, 8);
    EXPECT_NE(GetCapturedStdout().find("BatchAllocation holds at most 64 entries."), std::string::npos);
    EXPECT_EQ(crowded.Commit(kMemTransform), nullptr);
    for (void* slot : slots)
        EXPECT_EQ(slot, nullptr);
}

// A size that wraps would commit a small block behind huge arrays.
TEST(BatchAllocation, SizeThatWrapsIsRefused)
{
    struct Case
    {
        size_t elementSize;
        size_t count;
    };
    const Case cases[] = {
        {16, size_t(1) << 60}, // element size x count wraps to 0
        {1, SIZE_MAX - 8},     // offset + size wraps
        {size_t(1) << 63, 3},  // product wraps to a small size
    };
    for (const Case& c : cases)
    {
        void* sentinel = reinterpret_cast<void*>(uintptr_t(0x1234));
        void* first = sentinel;
        void* second = sentinel;
        BatchAllocation batch;
        // This valid entry gives the next one a non-zero offset: in the second case 64 + (2^64 -
        // 9) wraps to 55. A refused entry spoils the whole batch, so the first destination keeps
        // its sentinel as well.
        batch.Add(&first, -1, 64, 1, 16);
        CaptureStdout();
        batch.Add(&second, -1, c.elementSize, c.count, 16);
        EXPECT_NE(GetCapturedStdout().find("BatchAllocation size overflows"), std::string::npos) << c.count;
        EXPECT_EQ(batch.Commit(kMemTransform), nullptr) << c.count;
        EXPECT_EQ(first, sentinel);
        EXPECT_EQ(second, sentinel);
    }
}
} // namespace
