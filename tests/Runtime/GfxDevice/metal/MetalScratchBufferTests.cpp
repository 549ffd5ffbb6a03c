/*
 * Checks the pool that hands out short-lived pieces of Metal buffers for the CPU to fill.
 * Allocations of one frame share a chunk; a full chunk, or one from an earlier frame, is retired
 * and comes back once the GPU has completed its frame. No GPU work is run: the tests set the
 * global frame number and the completed frame themselves, and then look at chunks, labels and
 * reference counts. NewFrame gathers the statistics behind the pool's target size and trims
 * retired chunks. Chunks left over by a destroyed pool go to a global deferred list, which has to
 * be emptied between tests.
 */
#include "Runtime/GfxDevice/metal/MetalScratchBuffer.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/TestSupport/MetalTestDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Small, so that few bytes fill a chunk and a test can hold many of them.
constexpr uint32_t kSmallChunk = 4096;

class MetalScratchBufferTest : public MetalTest
{
protected:
    void SetUp() override
    {
        MetalTest::SetUp();
        Frames(0, 0);
    }
    void TearDown() override
    {
        // The deferred list is global and may still hold buffers of this device, so it is emptied
        // by force before the base class takes the device away.
        ReleaseRetiredChunks(true);
        Frames(0, 0);
        MetalTest::TearDown();
    }

    // Sets the frame being recorded and the newest one the GPU has completed. A chunk is reusable
    // when its frame is below the completed one, so Frames(3, 2) frees frame 1 and not frame 2.
    static void Frames(int32_t frame, int32_t completed)
    {
        gMetalFrameNumber.store(frame);
        gMetalCompletedFrame.store(completed);
    }

    std::unique_ptr<MetalScratchBuffer> Pool(uint32_t id, uint32_t chunkSize, uint32_t maxChunks, uint32_t kept)
    {
        return std::make_unique<MetalScratchBuffer>(m_Device, id, chunkSize, maxChunks, kept);
    }

    // A missing buffer and a missing label both give an empty string, so a comparison fails
    // instead of crashing.
    static std::string Label(const metal::MTLBuffer* buffer)
    {
        return buffer != nullptr && buffer->label() != nullptr ? buffer->label()->UTF8String() : "";
    }

    // One allocation in each frame from..to, with NewFrame after it.
    static void AllocateEachFrame(MetalScratchBuffer& pool, int32_t from, int32_t to, bool newFrame = true)
    {
        // Without NewFrame the pool gathers no statistics and its target stays 0. A failed ASSERT
        // leaves only this helper, not the test that called it.
        for (int32_t frame = from; frame <= to; ++frame)
        {
            gMetalFrameNumber.store(frame);
            ASSERT_NE(nullptr, pool.Allocate(64, nullptr, 0)) << frame;
            if (newFrame)
                pool.NewFrame();
        }
    }
};

// One named check. `run` is a plain function pointer, so the lambdas in the table cannot capture
// anything and get the device as an argument.
struct ScratchCase
{
    const char* name;
    void (*run)(MetalScratchBufferTest& test, metal::MTLDevice* device);
};

// Makes the fixture's helpers reachable from the table's plain functions.
struct Access : MetalScratchBufferTest
{
    using MetalScratchBufferTest::AllocateEachFrame;
    using MetalScratchBufferTest::Frames;
    using MetalScratchBufferTest::Label;
    // The fixture's own Pool needs an object for its device, so this static one takes the device
    // instead. Access is never created; it only opens protected static members to the table.
    static std::unique_ptr<MetalScratchBuffer> Pool(metal::MTLDevice* device, uint32_t id, uint32_t chunkSize,
                                                    uint32_t maxChunks, uint32_t kept)
    {
        return std::make_unique<MetalScratchBuffer>(device, id, chunkSize, maxChunks, kept);
    }
};

const ScratchCase kCases[] = {
    {"a larger request gets the next power of two, an exact power of two that size",
     [](MetalScratchBufferTest&, metal::MTLDevice* device)
     {
         // 5 MiB does not fit the 4 MiB chunk size and is rounded up to 8 MiB. The frame moves on
         // before each request and nothing completes, so each gets a fresh chunk, and the small
         // one falls back to the normal size.
         auto pool = Access::Pool(device, 0, 0x400000, 16, 4);
         Access::Frames(1, 0);
         ASSERT_NE(nullptr, pool->Allocate(5 * 1024 * 1024, nullptr, 0));
         EXPECT_EQ(8u * 1024 * 1024, pool->GetCurrentChunk()->capacity);
         Access::Frames(2, 0);
         ASSERT_NE(nullptr, pool->Allocate(8 * 1024 * 1024, nullptr, 0));
         EXPECT_EQ(8u * 1024 * 1024, pool->GetCurrentChunk()->capacity);
         Access::Frames(3, 0);
         ASSERT_NE(nullptr, pool->Allocate(100, nullptr, 0));
         EXPECT_EQ(0x400000u, pool->GetCurrentChunk()->capacity);
     }},
    {"two allocations in a frame share a chunk; the next frame moves though there is room",
     [](MetalScratchBufferTest&, metal::MTLDevice* device)
     {
         // An alignment of 0 packs the pieces without a gap: 100 bytes at offset 0, then 200 at
         // offset 100.
         auto pool = Access::Pool(device, 0, kSmallChunk, 16, 4);
         Access::Frames(7, 0);
         MetalBufferSlice first, second, third;
         uint8_t* a = static_cast<uint8_t*>(pool->Allocate(100, &first, 0));
         uint8_t* b = static_cast<uint8_t*>(pool->Allocate(200, &second, 0));
         ASSERT_NE(nullptr, a);
         EXPECT_EQ(a + 100, b);
         EXPECT_EQ(first.buffer.get(), second.buffer.get());
         EXPECT_EQ(0u, first.offset);
         EXPECT_EQ(100u, second.offset);
         EXPECT_EQ(200u, second.size);
         EXPECT_EQ(7, second.frame);
         // `contents` is the start of the whole buffer, so the offset has to be added to reach the
         // piece.
         EXPECT_EQ(second.contents + second.offset, b);
         EXPECT_EQ(1u, pool->GetAcquisitionsThisFrame());
         Access::Frames(8, 0);
         ASSERT_NE(nullptr, pool->Allocate(16, &third, 0));
         // 300 of 4096 bytes are used, so the move comes from the new frame alone. Sharing a chunk
         // between frames would tie its reuse to the later one.
         EXPECT_NE(first.buffer.get(), third.buffer.get());
         EXPECT_EQ(0u, third.offset);
         EXPECT_EQ(8, third.frame);
         // The old chunk keeps the number of the frame that filled it, which later decides when it
         // may be reused.
         EXPECT_EQ(1u, pool->GetRetiredCount());
         EXPECT_EQ(7, pool->GetRetiredChunk(0)->frame);
     }},
    {"at the maximum the oldest chunk gets a new buffer, without waiting or a seventeenth chunk",
     [](MetalScratchBufferTest&, metal::MTLDevice* device)
     {
         auto pool = Access::Pool(device, 0, kSmallChunk, 16, 4);
         MetalBufferSlice oldest;
         Access::Frames(1, 0);
         ASSERT_NE(nullptr, pool->Allocate(64, &oldest, 0));
         // Together with frame 1 this makes 16 chunks, the maximum: the current one and 15
         // retired. NewFrame is left out, so no target plays a part.
         Access::AllocateEachFrame(*pool, 2, 16, false);
         EXPECT_EQ(15u, pool->GetRetiredCount());
         const metal::MTLBuffer* oldBuffer = oldest.buffer.get();
         // One reference is the pool's and one is held by the slice `oldest`, which also keeps the
         // pointer valid for the checks below.
         EXPECT_EQ(2u, oldBuffer->retainCount());
         // Nothing has completed: frame 17 recycles the chunk of frame 1.
         MetalBufferSlice recycled;
         Access::Frames(17, 0);
         ASSERT_NE(nullptr, pool->Allocate(64, &recycled, 0));
         EXPECT_EQ(15u, pool->GetRetiredCount());
         EXPECT_NE(oldBuffer, recycled.buffer.get());
         // Labels count the buffers made, from 0, so the seventeenth buffer ends in 16 although
         // there are still 16 chunks.
         EXPECT_EQ("ScratchBuffer0_16", Access::Label(recycled.buffer));
         EXPECT_EQ(1u, oldBuffer->retainCount()) << "the pool let go; whoever still reads it holds it";
         // The chunk of frame 1 has moved from the front of the retired list to being current, so
         // frame 2 is now the oldest.
         EXPECT_EQ(2, pool->GetRetiredChunk(0)->frame);
     }},
    {"without statistics a completed chunk is reused at once",
     [](MetalScratchBufferTest&, metal::MTLDevice* device)
     {
         auto pool = Access::Pool(device, 0, kSmallChunk, 16, 4);
         MetalBufferSlice first, again;
         Access::Frames(1, 0);
         pool->Allocate(64, &first, 0);
         Access::AllocateEachFrame(*pool, 2, 2, false);
         // No NewFrame has run, so the pool has no size to grow to first.
         ASSERT_EQ(0, pool->GetTarget());
         // Frame 1 is complete when frame 2's buffer is: its chunk comes back.
         Access::Frames(3, 2);
         ASSERT_NE(nullptr, pool->Allocate(64, &again, 0));
         EXPECT_EQ(first.buffer.get(), again.buffer.get());
         EXPECT_EQ(0u, again.offset) << "its used bytes were cleared";
         // The chunk of frame 2 was retired just now and that of frame 1 taken back, so the count
         // stays at one.
         EXPECT_EQ(1u, pool->GetRetiredCount());
     }},
    {"with statistics the pool grows to its target before it reuses",
     [](MetalScratchBufferTest&, metal::MTLDevice* device)
     {
         auto pool = Access::Pool(device, 0, kSmallChunk, 16, 4);
         // Plain pointers are enough to tell buffers apart, because the pool keeps them all alive
         // here and no address can be used twice.
         std::set<const metal::MTLBuffer*> buffers;
         for (int32_t frame = 1; frame <= 12; ++frame)
         {
             // The GPU keeps up: every earlier frame has completed.
             Access::Frames(frame, frame);
             MetalBufferSlice slice;
             ASSERT_NE(nullptr, pool->Allocate(64, &slice, 0));
             buffers.insert(slice.buffer.get());
             pool->NewFrame();
         }
         EXPECT_EQ(1u, pool->GetAverageAcquisitions());
         // The target is three times the average number of chunks taken in a frame, so one a frame
         // gives 3.
         EXPECT_EQ(3, pool->GetTarget());
         // A chunk comes back once three are retired, the current one included.
         EXPECT_EQ(3u, buffers.size());
         // Frames 1 to 3 each make a buffer. Frame 4 retires the third one, finds three retired
         // and takes the oldest back, and so it goes on with two retired and one current.
         EXPECT_EQ(2u, pool->GetRetiredCount());
     }},
    {"labels carry the pool's id and a counter from 0",
     [](MetalScratchBufferTest&, metal::MTLDevice* device)
     {
         auto pool = Access::Pool(device, 4, kSmallChunk, 16, 4);
         MetalBufferSlice first, second;
         // Nothing completes, so the second frame cannot reuse the first buffer and has to make
         // and label a new one.
         Access::Frames(1, 0);
         pool->Allocate(8, &first, 0);
         Access::Frames(2, 0);
         pool->Allocate(8, &second, 0);
         EXPECT_EQ("ScratchBuffer4_0", Access::Label(first.buffer));
         EXPECT_EQ("ScratchBuffer4_1", Access::Label(second.buffer));
     }},
    {"offsets are rounded up to a multiple of the alignment",
     [](MetalScratchBufferTest&, metal::MTLDevice* device)
     {
         auto pool = Access::Pool(device, 0, kSmallChunk, 16, 4);
         Access::Frames(1, 0);
         MetalBufferSlice slice;
         // Each offset follows from where the last piece ended: 15 rounds up to 24, 49 to 256 and
         // 267 to 320. 24 is not a power of two, so rounding by a bit mask would give wrong
         // offsets.
         const struct
         {
             uint32_t size;
             uint32_t alignment;
             uint32_t offset;
         } steps[] = {{10, 0, 0}, {5, 0, 10}, {24, 24, 24}, {1, 24, 48}, {4, 256, 256}, {7, 1, 260}, {1, 64, 320}};
         for (const auto& step : steps)
         {
             ASSERT_NE(nullptr, pool->Allocate(step.size, &slice, step.alignment));
             EXPECT_EQ(step.offset, slice.offset) << step.size << " at " << step.alignment;
         }
         // A request that no longer fits after rounding moves to a new chunk.
         ASSERT_NE(nullptr, pool->Allocate(kSmallChunk - 330, &slice, 64));
         // The last piece ended at 321. Adding 3766 bytes gives 4087, which would fit, but
         // rounding to 384 first gives 4150, past the 4096 of the chunk.
         EXPECT_EQ(0u, slice.offset);
         EXPECT_EQ(1u, pool->GetRetiredCount());
     }},
    {"a buffer Metal cannot make, or a request too large for a chunk, gives null and leaves the slice",
     [](MetalScratchBufferTest&, metal::MTLDevice* device)
     {
         auto pool = Access::Pool(device, 0, kSmallChunk, 16, 4);
         Access::Frames(1, 0);
         MetalBufferSlice slice;
         ASSERT_NE(nullptr, pool->Allocate(32, &slice, 0));
         // This copy shows that the failing calls leave the caller's slice as it was.
         const MetalBufferSlice before = slice;
         // 300 MiB wants a 512 MiB buffer, above what the device makes.
         EXPECT_EQ(nullptr, pool->Allocate(300u * 1024 * 1024, &slice, 0));
         EXPECT_EQ(before.buffer.get(), slice.buffer.get());
         EXPECT_EQ(before.offset, slice.offset);
         EXPECT_EQ(before.size, slice.size);
         // The failure comes after the pool has moved on, so the current chunk is an empty one
         // without a buffer. The pool must live with that state.
         EXPECT_EQ(0u, pool->GetCurrentChunk()->capacity);
         EXPECT_EQ(nullptr, pool->GetCurrentChunk()->buffer.get());

         // Above 2^31 the chunk would need 2^32 bytes: refused before anything changes.
         const MetalScratchChunk* current = pool->GetCurrentChunk();
         const size_t retired = pool->GetRetiredCount();
         LogCapture console;
         for (uint32_t size : {0x80000001u, 0xFFFFFFFFu})
             EXPECT_EQ(nullptr, pool->Allocate(size, &slice, 0)) << size;
         EXPECT_EQ(current, pool->GetCurrentChunk());
         EXPECT_EQ(retired, pool->GetRetiredCount());
         EXPECT_EQ(before.buffer.get(), slice.buffer.get());
         // Two refusals may write the message once at most, so repeated requests cannot flood the
         // log.
         EXPECT_LE(console.Count("above the largest chunk"), 1u);
         // The pool goes on: the next request gets a working chunk.
         ASSERT_NE(nullptr, pool->Allocate(32, &slice, 0));
         // The empty chunk has no room for even 32 bytes, so the pool replaces it within the same
         // frame.
         EXPECT_EQ(kSmallChunk, pool->GetCurrentChunk()->capacity);
     }},
    {"destruction releases its chunks, or defers the current one while the GPU may read it",
     [](MetalScratchBufferTest&, metal::MTLDevice* device)
     {
         // The list is shared by all pools, so the checks compare with the count at the start
         // instead of with 0.
         const size_t deferred = GetDeferredChunkCount();
         MetalBufferSlice retired, current;
         {
             auto pool = Access::Pool(device, 0, kSmallChunk, 16, 4);
             Access::Frames(4, 3);
             pool->Allocate(8, &retired, 0);
             Access::Frames(5, 3);
             pool->Allocate(8, &current, 0);
         }
         // Only the slice still holds the buffer. Frame 4 had not completed either, yet the pool
         // does not defer its retired chunks.
         EXPECT_EQ(1u, retired.buffer->retainCount()) << "the retired chunk went at once";
         // The slice holds one reference and the deferred list the other.
         EXPECT_EQ(2u, current.buffer->retainCount()) << "the current chunk waits for frame 5";
         EXPECT_EQ(deferred + 1, GetDeferredChunkCount());
         {
             auto pool = Access::Pool(device, 0, kSmallChunk, 16, 4);
             // Frame 2 is below the completed frame 3, so the GPU is done with the chunk and
             // nothing has to wait.
             Access::Frames(2, 3);
             pool->Allocate(8, nullptr, 0);
         }
         EXPECT_EQ(deferred + 1, GetDeferredChunkCount()) << "a completed current chunk goes at once";
     }},
    {"the deferred chunks are released on frames that are multiples of 10, or when forced",
     [](MetalScratchBufferTest&, metal::MTLDevice* device)
     {
         ReleaseRetiredChunks(true);
         MetalBufferSlice early, late;
         for (auto [frame, slice] : {std::make_pair(5, &early), std::make_pair(12, &late)})
         {
             // The pool is destroyed at the end of each round, which puts its current chunk on the
             // deferred list with frame 5 or 12.
             auto pool = Access::Pool(device, 0, kSmallChunk, 16, 4);
             Access::Frames(frame, 0);
             pool->Allocate(8, slice, 0);
         }
         ASSERT_EQ(2u, GetDeferredChunkCount());
         Access::Frames(11, 10);
         ReleaseRetiredChunks(false);
         EXPECT_EQ(2u, GetDeferredChunkCount()) << "frame 11 is not a multiple of 10";
         // 20 is a multiple of 10, so the list is looked through. Frame 5 is below the completed
         // 10 and goes, while frame 12 stays.
         Access::Frames(20, 10);
         ReleaseRetiredChunks(false);
         EXPECT_EQ(1u, GetDeferredChunkCount());
         EXPECT_EQ(1u, early.buffer->retainCount());
         EXPECT_EQ(2u, late.buffer->retainCount()) << "frame 12 has not completed";
         // Force ignores both the frame number and whether the GPU has completed the chunk's
         // frame.
         ReleaseRetiredChunks(true);
         EXPECT_EQ(0u, GetDeferredChunkCount());
         EXPECT_EQ(1u, late.buffer->retainCount());
     }},
};

TEST_F(MetalScratchBufferTest, EdgeCases)
{
    // A failed ASSERT inside a case returns from its lambda only, so the remaining cases still
    // run, and the trace names the one that failed.
    for (const ScratchCase& c : kCases)
    {
        SCOPED_TRACE(c.name);
        Frames(0, 0);
        c.run(*this, m_Device);
        // Chunks that one case defers would otherwise be counted by the next.
        ReleaseRetiredChunks(true);
    }
}

// Trim: fifteen retired chunks of frames 1 to 15 with the current one of
// frame 16, one acquisition a frame (target 3); the 60th working NewFrame
// trims, with frames below `completed` reusable.
TEST_F(MetalScratchBufferTest, TrimReleasesBitByBitOnEverySixtiethWorkingFrame)
{
    // One reusable chunk is not enough to release anything. From 2 on one goes, from 7 two, from
    // 10 three and from 13 four. The kept number limits this: with 15 retired and 13 to keep at
    // most two may go, and with 15 to keep none.
    const struct
    {
        int reusable;
        uint32_t kept;
        size_t released;
    } cases[] = {
        {0, 4, 0},  {1, 4, 0},  {2, 4, 1},  {6, 4, 1},  {7, 4, 2},   {9, 4, 2},
        {10, 4, 3}, {12, 4, 3}, {13, 4, 4}, {15, 4, 4}, {15, 13, 2}, {15, 15, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE("reusable " + std::to_string(c.reusable) + ", kept " + std::to_string(c.kept));
        Frames(0, 0);
        auto pool = Pool(0, kSmallChunk, 16, c.kept);
        // Nothing completes during these frames, so each takes a chunk of its own. They also count
        // as the first 16 working frames.
        AllocateEachFrame(*pool, 1, 16);
        ASSERT_EQ(15u, pool->GetRetiredCount());
        ASSERT_EQ(3, pool->GetTarget());
        // Chunks of frames below this number are reusable, so adding 1 makes exactly frames 1 to
        // `reusable` free.
        gMetalCompletedFrame.store(c.reusable + 1);
        // Frames 17 to 59 add 43 working calls to the 16 before, 59 in all. They allocate nothing,
        // so the retired list does not change by itself.
        for (int32_t frame = 17; frame < 60; ++frame)
        {
            gMetalFrameNumber.store(frame);
            pool->NewFrame();
            // Further calls in a frame do nothing, so they never count.
            pool->NewFrame();
        }
        EXPECT_EQ(15u, pool->GetRetiredCount()) << "not yet the 60th working frame";
        gMetalFrameNumber.store(60);
        pool->NewFrame();
        EXPECT_EQ(15u - c.released, pool->GetRetiredCount());
        // The oldest reusable chunks went.
        if (c.released > 0)
        {
            // The list runs from oldest to newest. After two are released, frames 1 and 2 are gone
            // and frame 3 is first.
            EXPECT_EQ(int32_t(c.released) + 1, pool->GetRetiredChunk(0)->frame);
        }
        gMetalFrameNumber.store(61);
        pool->NewFrame();
        EXPECT_EQ(15u - c.released, pool->GetRetiredCount()) << "the next trim is 60 working frames away";
    }

    // Never below the target: ten acquisitions in one frame make it 30.
    Frames(0, 0);
    auto pool = Pool(0, kSmallChunk, 16, 4);
    Frames(1, 0);
    // Each request fills a whole chunk, so ten requests take ten chunks in one frame: nine retired
    // and the current one.
    for (int i = 0; i < 10; ++i)
        ASSERT_NE(nullptr, pool->Allocate(kSmallChunk, nullptr, 0));
    pool->NewFrame();
    EXPECT_EQ(30, pool->GetTarget());
    // Every chunk is reusable from here on, so only the target can hold the trim back.
    gMetalCompletedFrame.store(100);
    for (int32_t frame = 2; frame <= 60; ++frame)
    {
        gMetalFrameNumber.store(frame);
        pool->NewFrame();
    }
    // Nine is more than the four to keep, so that limit alone would allow a release; the target of
    // 30 is what prevents it.
    EXPECT_EQ(9u, pool->GetRetiredCount());
}

// The pool's mutex makes allocations from several threads disjoint.
TEST_F(MetalScratchBufferTest, AllocationsFromSeveralThreadsNeverOverlap)
{
    // 2000 pieces of 48 bytes need 96000 bytes, more than one chunk of 65536, so the threads also
    // meet while the pool changes chunks. Nothing completes, so the first chunk is not handed out
    // again while its bytes are still to be checked.
    auto pool = Pool(0, 64 * 1024, 16, 4);
    Frames(1, 0);
    constexpr int kThreads = 4;
    constexpr int kEach = 500;
    // The outer vector has its full size before the threads start, and each thread appends to its
    // own inner one, so no lock is needed here.
    std::vector<std::vector<std::pair<uintptr_t, uintptr_t>>> ranges(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < kEach; ++i)
                {
                    uint8_t* p = static_cast<uint8_t*>(pool->Allocate(48, nullptr, 16));
                    // A failure is skipped in the thread and shows up later as a count below 500.
                    if (p == nullptr)
                        continue;
                    std::fill(p, p + 48, uint8_t(t));
                    ranges[size_t(t)].emplace_back(uintptr_t(p), uintptr_t(p) + 48);
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    std::vector<std::pair<uintptr_t, uintptr_t>> all;
    for (int t = 0; t < kThreads; ++t)
    {
        EXPECT_EQ(size_t(kEach), ranges[size_t(t)].size());
        // The first byte still has its owner's number if no other thread was given the same place.
        // Partial overlaps are left to the comparison of ranges below.
        for (const auto& range : ranges[size_t(t)])
            EXPECT_EQ(uint8_t(t), *reinterpret_cast<const uint8_t*>(range.first)) << "overwritten by another thread";
        all.insert(all.end(), ranges[size_t(t)].begin(), ranges[size_t(t)].end());
    }
    // Sorted by start, the ranges are disjoint if each ends no later than the next one begins.
    // Equal values are allowed because 48 is a multiple of 16 and neighbours touch.
    std::sort(all.begin(), all.end());
    for (size_t i = 1; i < all.size(); ++i)
        EXPECT_LE(all[i - 1].second, all[i].first);
}
} // namespace
