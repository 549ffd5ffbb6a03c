/*
 * Tests how the memory manager routes labelled allocations to its allocators and what happens at
 * the edges: size zero, overflow, exhausted memory, blocks freed under a different label, and
 * temporary memory on different threads. Most tests use the manager already running in this
 * process and compare allocation counts or ownership before and after a call, so each one has to
 * free what it takes. Output is captured with CaptureStdout when the reports themselves are
 * checked. The MemoryManagerProcess tests need another start-up state, so they run their body in a
 * child process started with extra arguments.
 */
#include "Runtime/Core/Allocator/BaseAllocator.h"
#include "Runtime/Core/Allocator/DebugAllocator.h"
#include "Runtime/Core/Allocator/LowLevelAllocator.h"
#include "Runtime/Core/Allocator/StackAllocator.h"
#include "Runtime/Core/Allocator/TLSAllocator.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Services/Threads/Thread.h"
#include "tests/Runtime/Core/Memory/ChildProcess.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

MemoryManager& Manager()
{
    return GetMemoryManager();
}

// Searches by name in registration order and returns null when nothing matches. Most callers use
// the result unchecked, so the name has to be one of the registered ones; ALLOC_FALLBACK is not
// among them.
BaseAllocator* FindRegistered(const char* name)
{
    for (int i = 0; i < Manager().GetAllocatorCount(); ++i)
    {
        if (strcmp(Manager().GetRegisteredAllocator(i)->GetName(), name) == 0)
            return Manager().GetRegisteredAllocator(i);
    }
    return nullptr;
}

// The allocator the default set-up gives each label.
const char* ExpectedAllocatorName(MemLabel label)
{
    switch (label)
    {
    case kMemTempAlloc:
        return "ALLOC_TEMP_THREAD";
    case kMemTempJobAlloc:
        return "ALLOC_TEMP_JOB";
    case kMemNewDelete:
        return "IOS new_delete";
    case kMemBaseObject:
        return "ALLOC_GAMEOBJECT";
    case kMemDynamicGeometry:
    case kMemVertexData:
    case kMemImmediateGeometry:
    case kMemGeometry:
    case kMemBatchedGeometry:
    case kMemTexture:
        return "ALLOC_GFX";
    case kMemProfiler:
    case kMemMemoryProfiler:
    case kMemMemoryProfilerString:
        return "ALLOC_PROFILER";
    // Stays on the fallback allocator even while the manager is active.
    case kMemBootstrap:
        return "ALLOC_FALLBACK";
    // Covers the ordinary labels, such as String and Utility. A label that gets an allocator of
    // its own needs a case above, or the routing test fails for it.
    default:
        return "ALLOC_DEFAULT";
    }
}

TEST(MemoryManager, RegistersTheDefaultAllocatorsInOrder)
{
    ASSERT_TRUE(Manager().IsActive());
    // Debug mode registers a different allocator at index 0, so the list below holds only without
    // it.
    ASSERT_FALSE(Manager().IsDebugMode());
    const char* const expected[] = {"ALLOC_DEFAULT", "ALLOC_TEMP_JOB", "IOS new_delete",   "ALLOC_GAMEOBJECT",
                                    "ALLOC_GFX",     "ALLOC_PROFILER", "ALLOC_TEMP_THREAD"};
    // ASSERT, because the loop indexes seven entries.
    ASSERT_EQ(Manager().GetAllocatorCount(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_STREQ(Manager().GetRegisteredAllocator(i)->GetName(), expected[i]);
}

TEST(MemoryManager, RoutesEveryLabelToItsAllocator)
{
    for (MemLabel label = 0; label < kMemLabelCount; ++label)
    {
        ASSERT_NE(Manager().GetAllocator(label), nullptr) << label;
        // Routing is checked twice: first by asking the manager, then by taking a real block and
        // searching for its owner from the address alone. The two could disagree if an allocator
        // passed the request on.
        EXPECT_STREQ(Manager().GetAllocator(label)->GetName(), ExpectedAllocatorName(label)) << GetMemLabelName(label);

        void* p = AllocateWithLabel(48, 16, label, 0, "", 0);
        ASSERT_NE(p, nullptr) << label;
        // Writes to the whole block, so memory that is not really usable fails here and not in a
        // later test.
        memset(p, 0x5A, 48);
        BaseAllocator* owner = Manager().GetAllocatorContainingPtr(p);
        ASSERT_NE(owner, nullptr) << label;
        EXPECT_STREQ(owner->GetName(), ExpectedAllocatorName(label)) << GetMemLabelName(label);
        FreeWithLabel(p, label);
    }
}

TEST(MemoryManager, LabelNames)
{
    EXPECT_STREQ(GetMemLabelName(kMemString), "String");
    EXPECT_STREQ(GetMemLabelName(kMemTempJobAlloc), "TempJobAlloc");
    EXPECT_STREQ(GetMemLabelName(kMemAssetReference), "AssetReference");
    // Numbers without a built-in name, whether 138 or 900, share the name "Custom" and are not
    // used to index past a table.
    EXPECT_STREQ(GetMemLabelName(138), "Custom");
    EXPECT_STREQ(GetMemLabelName(900), "Custom");
}

TEST(MemoryManager, ResolveLabel)
{
    const struct
    {
        // TempAlloc resolves to TempJobAlloc and the others to themselves, including 200, which
        // has no allocator. The last row also pins the numeric value of kMemTempJobAlloc to 2.
        MemLabel label;
        MemLabel resolved;
    } cases[] = {{kMemTempAlloc, kMemTempJobAlloc}, {kMemString, kMemString}, {200, 200}, {kMemTempJobAlloc, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(Manager().ResolveLabel(c.label), c.resolved) << c.label;
}

TEST(MemoryManager, SizeZeroBecomesOne)
{
    void* p = AllocateWithLabel(0, 4, kMemDefault, 0, "", 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    // The allocator was asked for one byte, so a request for nothing still yields a distinct block
    // that has to be freed. The alignment of 4 was raised to 16 as well.
    EXPECT_EQ(Manager().GetAllocator(kMemDefault)->GetBlockSize(p), 1u);
    FreeWithLabel(p, kMemDefault);
}

TEST(MemoryManager, AlignmentIsRoundedUpToSixteen)
{
    const struct
    {
        // The served alignment is the next power of two, with 16 as the minimum: 1 and 8 give 16,
        // 24 gives 32, while 64 and 4096 stay as they are.
        size_t requested;
        size_t served;
    } cases[] = {{1, 16}, {8, 16}, {16, 16}, {24, 32}, {64, 64}, {4096, 4096}};
    for (const auto& c : cases)
    {
        for (MemLabel label : {kMemDefault, kMemNewDelete, kMemTempAlloc, kMemTempJobAlloc, kMemBootstrap})
        {
            // Eight blocks are held at once, since a single address could meet the alignment by
            // chance.
            void* blocks[8];
            for (void*& p : blocks)
            {
                p = AllocateWithLabel(24, c.requested, label, 0, "", 0);
                ASSERT_NE(p, nullptr);
                EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.served, 0u) << c.requested << " label " << label;
            }
            // Freed in reverse order of allocation, which suits the stack allocator behind
            // kMemTempAlloc.
            for (int i = 7; i >= 0; --i)
                FreeWithLabel(blocks[i], label);
        }
    }
}

TEST(MemoryManager, OverflowingSizeGivesNullWithoutCallingAnAllocator)
{
    BaseAllocator* defaultAllocator = FindRegistered("ALLOC_DEFAULT");
    const int32_t before = defaultAllocator->GetAllocationCount();
    for (uint32_t options : {0u, 1u})
    {
        CaptureStdout();
        void* p = AllocateWithLabel(SIZE_MAX - 99, 16, kMemDefault, options, "", 0);
        // One byte over the limit: SIZE_MAX - 65537 - 15 still passes at alignment 16, where 15 is
        // the alignment minus one. SIZE_MAX - 99 above is far past it.
        void* q = AllocateWithLabel(SIZE_MAX - 65537 - 15 + 1, 16, kMemDefault, options, "", 0);
        // A valid block for the reallocation that is about to fail. It is taken with options 0 in
        // both passes, so it is not part of what is being varied.
        void* block = AllocateWithLabel(16, 16, kMemDefault, 0, "", 0);
        void* r = ReallocateWithLabel(block, SIZE_MAX - 99, 16, kMemDefault, options, "", 0);
        const std::string output = GetCapturedStdout();
        EXPECT_EQ(p, nullptr);
        EXPECT_EQ(q, nullptr);
        EXPECT_EQ(r, nullptr);
        size_t count = 0;
        // Counts the messages: one each for p, q and r, under both option values. The search
        // resumes one character after each hit so that it moves forward.
        for (size_t at = output.find("Overflow in memory allocator."); at != std::string::npos;
             at = output.find("Overflow in memory allocator.", at + 1))
            count++;
        EXPECT_EQ(count, 3u) << output;
        // Overflow is reported on its own and must not bring up the out-of-memory report too,
        // since no allocator was asked.
        EXPECT_EQ(output.find("Could not allocate memory"), std::string::npos);
        // The failed reallocation leaves the block as it was.
        EXPECT_EQ(defaultAllocator->GetAllocationCount(), before + 1);
        FreeWithLabel(block, kMemDefault);
        EXPECT_EQ(defaultAllocator->GetAllocationCount(), before);
    }
    // The largest size that passes the check is handed on.
    CaptureStdout();
    // The allocator still cannot serve this size and the result is null, but without the overflow
    // message. Together with q this fixes the limit from both sides.
    EXPECT_EQ(AllocateWithLabel(SIZE_MAX - 65537 - 15, 16, kMemDefault, 1, "", 0), nullptr);
    EXPECT_EQ(GetCapturedStdout().find("Overflow"), std::string::npos);
}

TEST(MemoryManager, BlockFreedUnderAnotherLabelIsFoundByItsOwner)
{
    BaseAllocator* defaultAllocator = FindRegistered("ALLOC_DEFAULT");
    BaseAllocator* gfx = FindRegistered("ALLOC_GFX");
    BaseAllocator* newDelete = FindRegistered("IOS new_delete");
    const int32_t defaultBefore = defaultAllocator->GetAllocationCount();
    const int32_t gfxBefore = gfx->GetAllocationCount();

    void* text = AllocateWithLabel(100, 16, kMemString, 0, "", 0);
    void* texture = AllocateWithLabel(100, 16, kMemTexture, 0, "", 0);
    void* object = AllocateWithLabel(100, 16, kMemNewDelete, 0, "", 0);
    EXPECT_EQ(defaultAllocator->GetAllocationCount(), defaultBefore + 1);
    EXPECT_EQ(gfx->GetAllocationCount(), gfxBefore + 1);
    // Checked by ownership and not by count, because global new uses this allocator too, so
    // unrelated strings and containers may change its count in between.
    EXPECT_TRUE(newDelete->Contains(object));

    // Each block is freed under a label routed to an allocator that does not own it. The counts
    // fall back only if the manager finds the real owner.
    FreeWithLabel(text, kMemTexture);
    FreeWithLabel(texture, kMemString);
    FreeWithLabel(object, kMemTexture);
    EXPECT_EQ(defaultAllocator->GetAllocationCount(), defaultBefore);
    EXPECT_EQ(gfx->GetAllocationCount(), gfxBefore);
    EXPECT_FALSE(newDelete->Contains(object));
}

TEST(MemoryManager, ReallocateMovesABlockToTheLabelsAllocator)
{
    BaseAllocator* gameObject = FindRegistered("ALLOC_GAMEOBJECT");
    char* p = static_cast<char*>(AllocateWithLabel(64, 16, kMemString, 0, "", 0));
    for (int i = 0; i < 64; ++i)
        p[i] = static_cast<char>(i);
    // The block starts in ALLOC_DEFAULT through kMemString. Reallocating it under kMemBaseObject
    // takes 200 bytes from ALLOC_GAMEOBJECT, copies the 64 old ones and gives up the old block.
    char* q = static_cast<char*>(ReallocateWithLabel(p, 200, 16, kMemBaseObject, 0, "", 0));
    ASSERT_NE(q, nullptr);
    EXPECT_TRUE(gameObject->Contains(q));
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(q[i], static_cast<char>(i));
    // The old address must no longer have an owner, unless the new block happens to lie at the
    // same address.
    EXPECT_EQ(Manager().GetAllocatorContainingPtr(p) == nullptr || p == q, true);

    // Shrinking keeps the first 40 bytes, whether or not the block moves.
    char* r = static_cast<char*>(ReallocateWithLabel(q, 40, 16, kMemBaseObject, 0, "", 0));
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(r[i], static_cast<char>(i));
    // Size zero frees the block and returns null. This differs from allocating size zero, which
    // gives a one-byte block.
    EXPECT_EQ(ReallocateWithLabel(r, 0, 16, kMemBaseObject, 0, "", 0), nullptr);
    EXPECT_FALSE(gameObject->Contains(r));

    // A null block turns the reallocation into a plain allocation under the label.
    void* fresh = ReallocateWithLabel(nullptr, 32, 16, kMemBaseObject, 0, "", 0);
    EXPECT_TRUE(gameObject->Contains(fresh));
    FreeWithLabel(fresh, kMemBaseObject);
}

TEST(MemoryManager, TempAllocUsesTheThreadsStackAllocator)
{
    StackAllocator* stack = TLSAllocator<StackAllocator>::GetCurrentAllocator();
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(stack->GetReservedBytes(), 0x100000u);
    EXPECT_EQ(stack->GetOverflowLabel(), kMemTempJobAlloc);

    void* p = AllocateWithLabel(256, 16, kMemTempAlloc, 0, "", 0);
    EXPECT_FALSE(stack->IsEmpty());
    void* q = ReallocateWithLabel(p, 512, 16, kMemTempAlloc, 0, "", 0);
    // p is the topmost block of the stack, so it grows from 256 to 512 bytes in place and keeps
    // its address.
    EXPECT_EQ(q, p);
    FreeWithLabel(q, kMemTempAlloc);
    EXPECT_TRUE(stack->IsEmpty());

    // Too large for the 1 MiB stack: the main thread's overflow allocator.
    BaseAllocator* defaultAllocator = FindRegistered("ALLOC_DEFAULT");
    const int32_t before = defaultAllocator->GetAllocationCount();
    // 0x200000 is 2 MiB, twice what the stack reserves.
    void* big = AllocateWithLabel(0x200000, 16, kMemTempAlloc, 0, "", 0);
    ASSERT_NE(big, nullptr);
    EXPECT_TRUE(stack->IsEmpty());
    // The stack stays empty and yet answers for the block, so it can be freed under the same
    // temporary label. The memory itself is counted by ALLOC_DEFAULT.
    EXPECT_TRUE(stack->Contains(big));
    EXPECT_EQ(defaultAllocator->GetAllocationCount(), before + 1);
    FreeWithLabel(big, kMemTempAlloc);
    EXPECT_EQ(defaultAllocator->GetAllocationCount(), before);
}

TEST(MemoryManager, TempAllocOnAThreadWithoutStackAllocatorGoesToTempOverflow)
{
    BaseAllocator* defaultAllocator = FindRegistered("ALLOC_DEFAULT");
    // std::launch::async forces a new thread. A deferred call would run in the calling thread,
    // which has a stack allocator, and would not test this case.
    std::future<bool> result = std::async(std::launch::async,
                                          [defaultAllocator]
                                          {
                                              if (TLSAllocator<StackAllocator>::GetCurrentAllocator() != nullptr)
                                                  return false;
                                              void* p = AllocateWithLabel(128, 16, kMemTempAlloc, 0, "", 0);
                                              const bool served = p != nullptr && defaultAllocator->Contains(p);
                                              // Growing has to work without a stack as well: the
                                              // result must again belong to ALLOC_DEFAULT.
                                              void* q = ReallocateWithLabel(p, 4096, 16, kMemTempAlloc, 0, "", 0);
                                              const bool moved = q != nullptr && defaultAllocator->Contains(q);
                                              FreeWithLabel(q, kMemTempAlloc);
                                              return served && moved && !defaultAllocator->Contains(q);
                                          });
    ASSERT_EQ(result.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_TRUE(result.get());
}

TEST(MemoryManager, OutOfMemoryReport)
{
    // 2^50 bytes, the 1125899906842624 in the expected report.
    const size_t huge = size_t(1) << 50;
    CaptureStdout();
    // With this option the caller takes over the handling of failure, so nothing at all may be
    // printed.
    EXPECT_EQ(AllocateWithLabel(huge, 16, kMemString, kAllocateOptionReturnNullIfOutOfMemory, "", 0), nullptr);
    EXPECT_EQ(GetCapturedStdout(), "");

    CaptureStdout();
    EXPECT_EQ(AllocateWithLabel(huge, 32, kMemString, 0, "Renderer.cpp", 42), nullptr);
    const std::string output = GetCapturedStdout();
    // Compared character by character, spelling and line breaks included, so any change to the
    // report's wording has to be made here too.
    const std::string header = "Could not allocate memory: System out of memory!\nTrying to allocate: "
                               "1125899906842624B with 32 alignment. MemoryLabel: String\nAllocation happend at: "
                               "Line:42 in Renderer.cpp\nMemory overview\n\n";
    // Printed once by the report and once more by the log entry it makes.
    ASSERT_EQ(output.compare(0, header.size(), header), 0) << output;
    // Walks the memory overview that follows the header, one line per allocator in registration
    // order. at marks the start of the current line.
    size_t at = header.size();
    for (int i = 0; i < Manager().GetAllocatorCount(); ++i)
    {
        const std::string prefix = std::string("[ ") + Manager().GetRegisteredAllocator(i)->GetName() + " ] used: ";
        ASSERT_EQ(output.compare(at, prefix.size(), prefix), 0) << output.substr(at);
        const size_t end = output.find(" \n", at);
        ASSERT_NE(end, std::string::npos);
        const std::string line = output.substr(at, end - at);
        EXPECT_NE(line.find("B | peak: "), std::string::npos) << line;
        EXPECT_NE(line.find("B | reserved: "), std::string::npos) << line;
        // Skips the space and the line break that end each entry; the next prefix must start right
        // there.
        at = end + 2;
    }
    // Searching from behind the first overview finds the second copy of the report and not the
    // first one again.
    EXPECT_NE(output.find(header, at), std::string::npos);

    CaptureStdout();
    EXPECT_EQ(AllocateWithLabel(huge, 16, kMemTexture, 0, "", 0), nullptr);
    EXPECT_NE(GetCapturedStdout().find("MemoryLabel: Texture\n"), std::string::npos);
}

// A request the machine could never commit is out of memory whichever heap
// serves it: a heap that only reserves address space would hand out a block
// whose first touch gets the process killed, with no report.
TEST(MemoryManager, RequestBeyondTheMachinesMemoryIsOutOfMemory)
{
    // 2^46 bytes is 64 TiB. The second size is the smallest amount above the machine's own memory,
    // so the limit is tested right at its edge.
    const size_t sizes[] = {size_t(1) << 46, LowLevelAllocator::GetMachineMemory() + 1};
    const struct
    {
        MemLabel label;
        const char* name;
    } labels[] = {{kMemString, "String"}, {kMemBaseObject, "BaseObject"}, {kMemTexture, "Texture"}};
    // The three labels lead to ALLOC_DEFAULT, ALLOC_GAMEOBJECT and ALLOC_GFX, so each size is
    // refused by three separate heaps.
    for (size_t size : sizes)
    {
        for (const auto& label : labels)
        {
            SCOPED_TRACE(std::to_string(size) + " " + label.name);
            CaptureStdout();
            EXPECT_EQ(AllocateWithLabel(size, 16, label.label, kAllocateOptionReturnNullIfOutOfMemory, "", 0), nullptr);
            EXPECT_EQ(GetCapturedStdout(), "");

            CaptureStdout();
            EXPECT_EQ(AllocateWithLabel(size, 16, label.label, 0, "Loader.cpp", 7), nullptr);
            const std::string header =
                "Could not allocate memory: System out of memory!\nTrying to allocate: " + std::to_string(size) +
                "B with 16 alignment. MemoryLabel: " + label.name + "\nAllocation happend at: Line:7 in Loader.cpp\n";
            const std::string output = GetCapturedStdout();
            // Just the beginning is compared, because the memory overview that follows depends on
            // what is allocated at the moment.
            EXPECT_EQ(output.compare(0, header.size(), header), 0) << output;

            // A block that was to grow stays as it was.
            char* block = static_cast<char*>(AllocateWithLabel(64, 16, label.label, 0, "", 0));
            ASSERT_NE(block, nullptr);
            memset(block, 0x3C, 64);
            CaptureStdout();
            // A failed reallocation returns null without freeing the old block. The caller still
            // owns it: its 64 bytes must be intact, and it is freed below.
            EXPECT_EQ(ReallocateWithLabel(block, size, 16, label.label, kAllocateOptionReturnNullIfOutOfMemory, "", 0),
                      nullptr);
            EXPECT_EQ(GetCapturedStdout(), "");
            for (int i = 0; i < 64; ++i)
                ASSERT_EQ(block[i], 0x3C) << i;
            FreeWithLabel(block, label.label);
        }
    }
}

TEST(MemoryManager, LabelWithoutCustomAllocatorIsServedByTheDefault)
{
    CaptureStdout();
    void* p = AllocateWithLabel(40, 16, 200, 0, "", 0);
    // Freeing null is accepted even under a label that has no allocator.
    FreeWithLabel(nullptr, 200);
    // The capture ends before the checks, so that messages from a failing check are not swallowed.
    const std::string output = GetCapturedStdout();
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(Manager().GetAllocatorContainingPtr(p)->GetName(), "ALLOC_DEFAULT");
    EXPECT_NE(output.find("Memory label 200 has no allocator"), std::string::npos) << output;
    // Being served by the default does not assign an allocator to the label: it still has none
    // afterwards.
    EXPECT_EQ(Manager().GetAllocator(200), nullptr);
    // This capture just keeps anything the free prints out of the test log; its text is dropped.
    CaptureStdout();
    FreeWithLabel(p, 200);
    GetCapturedStdout();
    EXPECT_FALSE(FindRegistered("ALLOC_DEFAULT")->Contains(p));
}

// Counts its living objects, which shows whether the macros run the constructor and destructor and
// do not merely handle memory.
struct Counted
{
    explicit Counted(int value) : value(value) { live++; }
    ~Counted() { live--; }
    int value;
    static int live;
};
int Counted::live = 0;

TEST(MemoryManager, NewAndDeleteMacros)
{
    Counted* c = CORVA_NEW(Counted, kMemBaseObject)(7);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->value, 7);
    EXPECT_EQ(Counted::live, 1);
    EXPECT_TRUE(FindRegistered("ALLOC_GAMEOBJECT")->Contains(c));
    // live returns to 0, so the destructor ran before the memory was given back.
    CORVA_DELETE(c, kMemBaseObject);
    EXPECT_EQ(Counted::live, 0);
    Counted* none = nullptr;
    // Deleting a null pointer is allowed and does nothing.
    CORVA_DELETE(none, kMemBaseObject);

    void* p = CORVA_MALLOC_ALIGNED(kMemUtility, 10, 64);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
    // p is overwritten by the result, since the old address may no longer be valid after a
    // reallocation.
    p = CORVA_REALLOC(kMemUtility, p, 1000);
    CORVA_FREE(kMemUtility, p);
    // This macro returns null when memory runs out, so callers have to check its result.
    EXPECT_EQ(CORVA_MALLOC_NULL(kMemUtility, size_t(1) << 50), nullptr);
}

TEST(MemoryManager, GlobalNewUsesTheNewDeleteLabel)
{
    BaseAllocator* newDelete = FindRegistered("IOS new_delete");
    int* value = new int(5);
    EXPECT_TRUE(newDelete->Contains(value));
    delete value;
    // A hundred characters do not fit into the string's internal buffer. That makes two blocks,
    // the string object and its text, and both have to come from the new_delete allocator.
    std::string* text = new std::string(100, 'x');
    EXPECT_TRUE(newDelete->Contains(text));
    EXPECT_TRUE(newDelete->Contains(text->data()));
    delete text;
    // An alignment above the default of plain new makes the compiler call the overload of operator
    // new that takes an alignment, which is a separate path to the allocator.
    struct alignas(64) Wide
    {
        char bytes[64];
    };
    Wide* wide = new Wide;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(wide) % 64, 0u);
    delete wide;
    void* zero = ::operator new(0);
    // At least 4, as this allocator may round up. The debug allocator test below sees the exact
    // request of 4 bytes.
    EXPECT_GE(newDelete->GetBlockSize(zero), 4u);
    ::operator delete(zero);
}

// The state before StartMemoryManager and after StopMemoryManager needs a
// fresh process.
TEST(MemoryManagerProcess, FallbackBeforeStartAndAfterStop)
{
    // The parent stops here once the child has passed. In the child this returns false and the
    // body below runs, with the manager not yet started.
    if (testing_child::DelegateToChild({"-memoryManagerStopped"}))
        return;
    MemoryManager& manager = GetMemoryManager();
    ASSERT_FALSE(manager.IsActive());
    BaseAllocator* fallback = manager.GetFallbackAllocator();
    EXPECT_STREQ(fallback->GetName(), "ALLOC_FALLBACK");
    EXPECT_EQ(manager.GetAllocatorCount(), 0);
    // Resolves to itself while the manager is stopped; the same call gives kMemTempJobAlloc after
    // the start.
    EXPECT_EQ(manager.ResolveLabel(kMemTempAlloc), kMemTempAlloc);

    const MemLabel labels[] = {kMemTempAlloc, kMemTempJobAlloc, kMemDefault, kMemNewDelete, kMemString, kMemTexture};
    // These blocks are kept across StartMemoryManager, to be freed by a manager that did not hand
    // them out.
    void* early[6];
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(manager.GetAllocator(labels[i]), fallback);
        early[i] = AllocateWithLabel(64, 16, labels[i], 0, "", 0);
        ASSERT_NE(early[i], nullptr);
        EXPECT_TRUE(fallback->Contains(early[i])) << labels[i];
    }
    // Taken while the six early blocks are alive, so freeing them must bring it down by exactly
    // six.
    const int32_t fallbackCount = fallback->GetAllocationCount();

    StartMemoryManager();
    ASSERT_TRUE(manager.IsActive());
    EXPECT_EQ(manager.ResolveLabel(kMemTempAlloc), kMemTempJobAlloc);
    // Blocks taken before activation are found by the ownership search.
    for (int i = 0; i < 6; ++i)
        FreeWithLabel(early[i], i % 2 ? kMemString : kMemTexture);
    EXPECT_EQ(fallback->GetAllocationCount(), fallbackCount - 6);

    static void* s_KeptFromDefault;
    s_KeptFromDefault = AllocateWithLabel(64, 16, kMemDefault, 0, "", 0);
    EXPECT_STREQ(manager.GetAllocatorContainingPtr(s_KeptFromDefault)->GetName(), "ALLOC_DEFAULT");

    StopMemoryManager();
    EXPECT_FALSE(manager.IsActive());
    EXPECT_EQ(manager.GetAllocatorCount(), 0);
    EXPECT_EQ(TLSAllocator<StackAllocator>::GetCurrentAllocator(), nullptr);
    for (MemLabel label : labels)
    {
        // Measured for each label separately, so a block that is not returned to the fallback is
        // reported under its own label.
        const int32_t count = fallback->GetAllocationCount();
        void* late = AllocateWithLabel(32, 16, label, 0, "", 0);
        EXPECT_TRUE(fallback->Contains(late)) << label;
        FreeWithLabel(late, label);
        EXPECT_EQ(fallback->GetAllocationCount(), count) << label;
    }
    // No allocator claims it any more: left alone, and nothing fails. The
    // static keeps it reachable for the leak checker.
    FreeWithLabel(s_KeptFromDefault, kMemDefault);
    FreeWithLabel(s_KeptFromDefault, kMemString);

    // A thread started now has no temporary allocator to get.
    Thread thread;
    // Static, because the lambda is passed as a plain function and cannot capture locals.
    static bool s_HadStack;
    // Starts as true, so the check also fails if the thread never ran.
    s_HadStack = true;
    thread.Run(
        [](void*) -> void*
        {
            s_HadStack = TLSAllocator<StackAllocator>::GetCurrentAllocator() != nullptr;
            return nullptr;
        },
        nullptr);
    // The thread must have ended before its result is read below.
    thread.WaitForExit(false);
    EXPECT_FALSE(s_HadStack);
}
} // namespace

namespace
{
// Distance from a debug block to the start of its guard page.
uintptr_t DistanceToGuard(const void* p)
{
    // Rounds the address up to a page boundary and subtracts it, which relies on the page size
    // being a power of two. With 4096-byte pages, 0x1FF0 rounds up to 0x2000 and gives 16; an
    // address already on a boundary gives 0.
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t address = reinterpret_cast<uintptr_t>(p);
    return ((address + page - 1) & ~(page - 1)) - address;
}

TEST(MemoryManagerProcess, DebugAllocatorServesEveryLabel)
{
    // The child starts with the debug allocator in mode 1, which the checks below see as
    // kProtectionReadOnly.
    if (testing_child::DelegateToChild({"-debugallocator", "1"}))
        return;
    MemoryManager& manager = GetMemoryManager();
    ASSERT_TRUE(manager.IsActive());
    ASSERT_TRUE(manager.IsDebugMode());
    BaseAllocator* debug = manager.GetRegisteredAllocator(0);
    EXPECT_STREQ(debug->GetName(), "ALLOC_DEBUG");
    EXPECT_EQ(static_cast<DebugAllocator*>(debug)->GetProtectionMode(), DebugAllocator::kProtectionReadOnly);
    // No stack allocator on any thread: TempAlloc is served as TempOverflow.
    EXPECT_EQ(TLSAllocator<StackAllocator>::GetCurrentAllocator(), nullptr);
    for (MemLabel label = 0; label < kMemLabelCount; ++label)
    {
        // No label is exempt: TempAlloc and Bootstrap, which have special allocators in the
        // default set-up, come here too.
        EXPECT_EQ(manager.GetAllocator(label), debug) << label;
        void* p = AllocateWithLabel(40, 16, label, 0, "", 0);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(debug->Contains(p)) << label;
        EXPECT_EQ(manager.GetAllocatorContainingPtr(p), debug);
        FreeWithLabel(p, label);
    }

    // The debug allocator shows the exact size and alignment that reach an
    // allocator: a one-byte block ends right below the guard page.
    void* empty = AllocateWithLabel(0, 4, kMemDefault, 0, "", 0);
    EXPECT_EQ(debug->GetBlockSize(empty), 1u);
    FreeWithLabel(empty, kMemDefault);
    void* newed = ::operator new(0);
    // operator new turns size zero into 4 bytes, whereas AllocateWithLabel turns it into 1.
    EXPECT_EQ(debug->GetBlockSize(newed), 4u);
    ::operator delete(newed);
    const struct
    {
        size_t requested;
        size_t served;
    } alignments[] = {{8, 16}, {24, 32}, {64, 64}, {16, 16}};
    for (const auto& c : alignments)
    {
        void* p = AllocateWithLabel(1, c.requested, kMemDefault, 0, "", 0);
        // Blocks sit as close to the guard page as their alignment allows, so a one-byte block
        // starts exactly one alignment below it. For 24 served as 32, the end of the block is 31
        // bytes from the guard, and 31 + 1 = 32.
        EXPECT_EQ(DistanceToGuard(static_cast<char*>(p) + 1) + 1, c.served) << c.requested;
        FreeWithLabel(p, kMemDefault);
    }
    // Mode 1 keeps the guard page readable but not writable.
    volatile char* guarded = static_cast<char*>(AllocateWithLabel(64, 16, kMemString, 0, "", 0));
    EXPECT_EQ(guarded[64], 0);
    // The write runs in a process of its own, made by EXPECT_DEATH, so this one survives and can
    // free the block.
    EXPECT_DEATH(guarded[64] = 1, "");
    FreeWithLabel(const_cast<char*>(guarded), kMemString);

    static bool s_ThreadHadStack;
    // True until the thread has reported, as in the test above; a thread that never ran would fail
    // the check.
    s_ThreadHadStack = true;
    Thread thread;
    thread.Run(
        [](void*) -> void*
        {
            s_ThreadHadStack = TLSAllocator<StackAllocator>::GetCurrentAllocator() != nullptr;
            return nullptr;
        },
        nullptr);
    thread.WaitForExit(false);
    EXPECT_FALSE(s_ThreadHadStack);
}
} // namespace
