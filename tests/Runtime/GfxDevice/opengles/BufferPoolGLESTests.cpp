/*
 * Checks the process-wide pool that lends out GL buffers, and the buffers themselves. A test takes
 * a buffer with AcquireBuffer, may upload to it, map it or mark it as used by a render, and gives
 * it back with Release; AdvanceFrame then settles which frames are complete, what can be lent
 * again and what is deleted. The Mesa tests read bytes back from a driver, while the fake ones
 * steer the results of waits and maps and look at the recorded calls. Flags set in the shared
 * graphics caps decide which path the pool and the uploads take.
 */
#include "tests/Runtime/GfxDevice/opengles/BufferTestSupport.h"

#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <algorithm>
#include <cstring>

namespace glestest
{
namespace
{
// Buffers of the sizes released into the pool, idle.
std::vector<DataBufferGLES*> FillFreeList(int usage, const std::vector<size_t>& sizes)
{
    std::vector<DataBufferGLES*> made;
    for (size_t size : sizes)
        made.push_back(GetBufferManagerGLES().AcquireBuffer(size, usage, false));
    // Released only once all are made: were 160 already free, the request for 120 would take it,
    // since 160 is below 1.5 times 120, and the list would end up with one buffer instead of two.
    for (DataBufferGLES* buffer : made)
        buffer->Release();
    return made;
}

struct PoolCase
{
    const char* name;
    int usage;
    std::vector<size_t> free;
    size_t request;
    // Index into free of the buffer reused, or -1 for a new one.
    int reused;
    size_t resultSize;
};

TEST_F(MesaBufferTest, Acquire_TakesTheBestFitWithinTheWasteLimitOrMakesANewBuffer)
{
    // A request of 100 accepts free buffers of 100 to 150 bytes. For a request of 10, 1.5 times is
    // only 15, so the 64-byte minimum becomes the limit and also the size of a new buffer. Usage 9
    // has neither slack nor minimum: 256 takes only 256, and 10 stays 10.
    const PoolCase cases[] = {
        {"smallest fitting buffer within 1.5x", 1, {160, 120}, 100, 1, 120},
        {"only buffer above 1.5x is refused", 1, {160}, 100, -1, 100},
        {"exactly 1.5x is reused", 1, {150}, 100, 0, 150},
        {"too small is never reused", 1, {99}, 100, -1, 100},
        {"minimum 64 is the limit for small requests", 5, {64}, 10, 0, 64},
        {"above the minimum limit is refused", 5, {96}, 10, -1, 64},
        {"a new small buffer gets the minimum", 0, {}, 10, -1, 64},
        {"compute reuses the exact size", 9, {300, 256}, 256, 1, 256},
        {"compute refuses a larger one", 9, {257}, 256, -1, 256},
        {"compute keeps small sizes", 9, {}, 10, -1, 10},
        {"free lists are per usage", 2, {}, 100, -1, 100},
    };
    for (const PoolCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Another usage's buffer of the right size must not be taken.
        FillFreeList(c.usage == 2 ? 1 : 3, {100});
        const std::vector<DataBufferGLES*> free = FillFreeList(c.usage, c.free);
        DataBufferGLES* got = GetBufferManagerGLES().AcquireBuffer(c.request, c.usage, false);
        // Reuse is told by address, so the order of the sizes in the case must match the order of
        // the returned buffers.
        if (c.reused >= 0)
            EXPECT_EQ(got, free[size_t(c.reused)]);
        else
            EXPECT_EQ(std::find(free.begin(), free.end(), got), free.end());
        // A reused buffer keeps its own size: the request for 100 that takes the 120-byte buffer
        // reports 120.
        EXPECT_EQ(got->GetSize(), c.resultSize);
        EXPECT_EQ(got->GetUsage(), c.usage);
        got->Release();
        // Empties the pool between cases; a buffer left free here could satisfy the next case's
        // request and change its result.
        ReleaseBufferManagerGLES();
    }
}

TEST_F(MesaBufferTest, Acquire_WithClearZeroFillsTheRequestedBytesOfAReusedBuffer)
{
    DataBufferGLES* buffer = GetBufferManagerGLES().AcquireBuffer(128, kDataBufferDynamicVertex, false);
    std::vector<uint8_t> bytes(128, 0xAB);
    buffer->Upload(0, 128, bytes.data());
    buffer->Release();

    // 128 bytes lie within the limit of 150 for a request of 100, so the buffer filled with 0xAB
    // comes back.
    DataBufferGLES* again = GetBufferManagerGLES().AcquireBuffer(100, kDataBufferDynamicVertex, true);
    ASSERT_EQ(again, buffer);
    const std::vector<uint8_t> read = ReadBufferBytes(*m_Layer, again->GetName(), 128);
    EXPECT_EQ(std::count(read.begin(), read.begin() + 100, 0), 100);
    // The clear covers the 100 bytes asked for, not the 128 of the buffer. The last 28 keep their
    // old value, so a caller can't count on zeros past its request.
    EXPECT_EQ(std::count(read.begin() + 100, read.end(), 0xAB), 28);
    EXPECT_EQ(Mesa().GetError(), GLenum(GL_NO_ERROR));
    again->Release();
}

TEST_F(MesaBufferTest, NewBufferWithClear_IsAllocatedAndZero)
{
    DataBufferGLES* buffer = GetBufferManagerGLES().AcquireBuffer(256, kDataBufferCompute, true);
    // Nothing has been uploaded, so the storage can only come from the clear done while acquiring.
    ASSERT_TRUE(buffer->IsStorageAllocated());
    const std::vector<uint8_t> read = ReadBufferBytes(*m_Layer, buffer->GetName(), 256);
    EXPECT_EQ(std::count(read.begin(), read.end(), 0), 256);
    buffer->Release();
}

TEST_F(MesaBufferTest, ReleaseOfABusyBuffer_WaitsOnThePendingListUntilItsFrameIsComplete)
{
    // With this flag off the pool makes no fences and judges completion by counting frames, which
    // makes the number of advances below exact.
    GetGraphicsCaps().gles.isES3OrLater = false;
    BufferManagerGLES& pool = GetBufferManagerGLES();
    DataBufferGLES* buffer = pool.AcquireBuffer(100, kDataBufferDynamicVertex, false);
    // Marks the buffer as used in the current frame. Without this, Release would put it straight
    // on the free list, as it does for the idle buffers of the other tests.
    buffer->RecordRender();
    ASSERT_TRUE(buffer->IsInUse());
    buffer->Release();
    EXPECT_EQ(pool.GetPendingCount(), 1u);
    EXPECT_EQ(pool.GetFreeCount(kDataBufferDynamicVertex), 0u);

    // Without fences the GPU is taken to trail four frames behind.
    const uint32_t usedFrame = buffer->GetUsedFrame();
    int advances = 0;
    // These stay unreleased until the end. If they went back earlier, the free list would hold
    // other 100-byte buffers and the last request might not get the first buffer.
    std::vector<DataBufferGLES*> others;
    // The bound of 20 turns a pending list that never empties into a failed count instead of an
    // endless loop.
    while (pool.GetPendingCount() != 0 && advances < 20)
    {
        // Never handed out while the GPU may read it.
        others.push_back(pool.AcquireBuffer(100, kDataBufferDynamicVertex, false));
        EXPECT_NE(others.back(), buffer);
        pool.AdvanceFrame();
        ++advances;
    }
    EXPECT_EQ(advances, 4);
    // Used in frame N, the buffer is free again when the current frame is N + 4 and the completed
    // one is N.
    EXPECT_EQ(pool.GetCompletedFrame(), usedFrame);
    DataBufferGLES* again = pool.AcquireBuffer(100, kDataBufferDynamicVertex, false);
    EXPECT_EQ(again, buffer);
    again->Release();
    for (DataBufferGLES* other : others)
        other->Release();
}

TEST_F(MesaBufferTest, Fences_CompletedFrameFollowsClientWaitSyncOnMesa)
{
    BufferManagerGLES& pool = GetBufferManagerGLES();
    ASSERT_TRUE(GetGraphicsCaps().gles.isES3OrLater);
    const uint32_t first = pool.GetCurrentFrame();
    pool.AdvanceFrame();
    EXPECT_EQ(pool.GetFenceCount(), 1u);
    // An advance reads the fences it already has before adding its own, so the fence just made is
    // not looked at until the next advance.
    EXPECT_EQ(pool.GetCompletedFrame(), 0u);
    // Once the GPU has finished, the next advance reads the fence of the
    // frame before.
    Mesa().Finish();
    pool.AdvanceFrame();
    EXPECT_EQ(pool.GetCompletedFrame(), first);
    EXPECT_EQ(pool.GetFenceCount(), 1u);
    EXPECT_EQ(pool.GetCurrentFrame(), first + 2);

    // The trace of an advance: the oldest fence waited on without a time-out,
    // deleted, and a new one.
    Mesa().Finish();
    // Cleared after Finish, so that the trace holds nothing but the calls of the advance.
    m_Tracer.calls.clear();
    pool.AdvanceFrame();
    ASSERT_EQ(m_Tracer.calls.size(), 3u);
    EXPECT_EQ(m_Tracer.calls[0].name, "glClientWaitSync");
    // Zero flags and a zero time-out make the wait a mere poll: the advance asks whether the fence
    // has signalled and doesn't block the frame.
    EXPECT_EQ(m_Tracer.calls[0].args[1], 0);
    EXPECT_EQ(m_Tracer.calls[0].args[2], 0);
    EXPECT_EQ(m_Tracer.calls[1].name, "glDeleteSync");
    EXPECT_EQ(m_Tracer.calls[2], Call("glFenceSync", {GL_SYNC_GPU_COMMANDS_COMPLETE, 0}));
    EXPECT_EQ(pool.GetCompletedFrame(), first + 1);
}

TEST_F(FakeBufferTest, Fences_StopAtTheFirstUnsignalledFence)
{
    BufferManagerGLES& pool = GetBufferManagerGLES();
    // The fake answers that the oldest fence is still unsignalled, so each advance stops there,
    // frees nothing and adds one more fence.
    m_Fake.clientWaitResult = GL_TIMEOUT_EXPIRED;
    pool.AdvanceFrame();
    pool.AdvanceFrame();
    pool.AdvanceFrame();
    EXPECT_EQ(pool.GetFenceCount(), 3u);
    EXPECT_EQ(pool.GetCompletedFrame(), 0u);
    m_Fake.clientWaitResult = GL_ALREADY_SIGNALED;
    pool.AdvanceFrame();
    // All three read, a fourth made.
    EXPECT_EQ(pool.GetFenceCount(), 1u);
    // The fences stand for three successive frames, 4, 5 and 6. One advance reads them all once
    // they are signalled, and the newest gives the completed frame.
    EXPECT_EQ(pool.GetCompletedFrame(), 6u);
}

struct PruneCase
{
    size_t size;
    // Frames between the buffer's last use and the pruning frame.
    uint32_t idle;
    bool deleted;
};

TEST_F(MesaBufferTest, Pruning_DeletesIdleBuffersByTheFormulaOnlyEveryTenthFrame)
{
    // Counting frames instead of polling fences keeps the result independent of how fast the
    // driver finishes. A buffer is complete after four frames, well before the shortest idle time
    // in the table.
    GetGraphicsCaps().gles.isES3OrLater = false;
    // The pairs sit on both sides of each threshold: 300000 bytes are kept after 8 idle frames and
    // deleted after 9, 6000 go at 58 and 64 at 59. Large buffers are given up much sooner than
    // small ones.
    const PruneCase cases[] = {
        {300000, 9, true}, {300000, 8, false}, {6000, 58, true},   {6000, 57, false},
        {64, 59, true},    {64, 58, false},    {1000000, 9, true},
    };
    for (const PruneCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.size << " bytes idle " << c.idle);
        BufferManagerGLES& pool = GetBufferManagerGLES();
        // Reach a frame idle frames before a multiple of 10, use the buffer there.
        while ((pool.GetCurrentFrame() + c.idle) % 10 != 0)
            pool.AdvanceFrame();
        DataBufferGLES* buffer = pool.AcquireBuffer(c.size, kDataBufferStaticVertex, false);
        buffer->RecordRender();
        buffer->Release();
        for (uint32_t frame = 0; frame < c.idle; ++frame)
        {
            // Nothing is pruned at the frames between.
            if (frame + 1 < c.idle)
            {
                // The buffer moves from the pending list to the free list on the way, so only the
                // sum of both stays at one. From frame 12 to 70 it has to survive the pruning
                // frames 20, 30, 40, 50 and 60.
                ASSERT_TRUE(pool.GetPendingCount() + pool.GetFreeCount(kDataBufferStaticVertex) == 1);
            }
            pool.AdvanceFrame();
        }
        ASSERT_EQ(pool.GetCurrentFrame() % 10, 0u);
        EXPECT_EQ(pool.GetPendingCount() + pool.GetFreeCount(kDataBufferStaticVertex), c.deleted ? 0u : 1u);
        ReleaseBufferManagerGLES();
    }
}

TEST_F(FakeBufferTest, Pruning_NeverDeletesABufferTheGPUMayRead)
{
    // Fences that never signal: nothing completes.
    m_Fake.clientWaitResult = GL_TIMEOUT_EXPIRED;
    BufferManagerGLES& pool = GetBufferManagerGLES();
    // This size would be deleted after 9 idle frames if its frame ever completed; the 100 advances
    // below cross ten pruning frames.
    DataBufferGLES* buffer = pool.AcquireBuffer(300000, kDataBufferStaticVertex, false);
    buffer->RecordRender();
    buffer->Release();
    for (int frame = 0; frame < 100; ++frame)
        pool.AdvanceFrame();
    EXPECT_EQ(pool.GetPendingCount(), 1u);
    EXPECT_TRUE(buffer->IsInUse());
}

TEST_F(MesaBufferTest, Upload_AWholeFirstUploadIsOneBufferDataWithTheData)
{
    DataBufferGLES* buffer = GetBufferManagerGLES().AcquireBuffer(128, kDataBufferStaticVertex, false);
    std::vector<uint8_t> bytes(128);
    // Multiplying by 7 gives 128 different byte values even after wrapping at 256, so shifted or
    // repeated data can't pass for the right bytes.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 7);
    m_Tracer.calls.clear();
    buffer->Upload(0, 128, bytes.data());
    EXPECT_EQ(CountCalls(m_Tracer.calls, "glBufferData"), 1);
    EXPECT_EQ(CountCalls(m_Tracer.calls, "glBufferSubData"), 0);
    const GLCall* data = FindCall(m_Tracer.calls, "glBufferData");
    ASSERT_NE(data, nullptr);
    // The trace stores arguments as doubles, hence the pointer is compared through AsAddress.
    // Passing the data with the allocation spares a second call.
    EXPECT_EQ(data->args, (std::vector<double>{GL_COPY_WRITE_BUFFER, 128, AsAddress(bytes.data()), GL_STATIC_DRAW}));
    EXPECT_EQ(ReadBufferBytes(*m_Layer, buffer->GetName(), 128), bytes);
    buffer->Release();
}

TEST_F(MesaBufferTest, Upload_APartialFirstUploadAllocatesThenWritesTheRange)
{
    DataBufferGLES* buffer = GetBufferManagerGLES().AcquireBuffer(100, kDataBufferDynamicIndex, false);
    const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    m_Tracer.calls.clear();
    buffer->Upload(16, 8, bytes);
    // Stops the test here if the call is absent, because the next line dereferences what FindCall
    // returns.
    ASSERT_EQ(CountCalls(m_Tracer.calls, "glBufferData"), 1);
    EXPECT_EQ(FindCall(m_Tracer.calls, "glBufferData")->args,
              (std::vector<double>{GL_COPY_WRITE_BUFFER, 100, 0, GL_DYNAMIC_DRAW}));
    EXPECT_EQ(FindCall(m_Tracer.calls, "glBufferSubData")->args,
              (std::vector<double>{GL_COPY_WRITE_BUFFER, 16, 8, AsAddress(bytes)}));
    const std::vector<uint8_t> read = ReadBufferBytes(*m_Layer, buffer->GetName(), 100);
    // Only the 8 written bytes are compared: the storage was allocated with a null pointer, which
    // leaves the rest undefined.
    EXPECT_TRUE(std::equal(bytes, bytes + 8, read.begin() + 16));
    // A second whole upload writes into the storage it has.
    m_Tracer.calls.clear();
    std::vector<uint8_t> whole(100, 9);
    buffer->Upload(0, 100, whole.data());
    EXPECT_EQ(CountCalls(m_Tracer.calls, "glBufferData"), 0);
    EXPECT_EQ(CountCalls(m_Tracer.calls, "glBufferSubData"), 1);
    EXPECT_EQ(buffer->GetUpdatedFrame(), GetBufferManagerGLES().GetCurrentFrame());
    buffer->Release();
}

TEST_F(MesaBufferTest, MapForWritingRecordsAnUpdateAndMapForReadingDoesNot)
{
    BufferManagerGLES& pool = GetBufferManagerGLES();
    DataBufferGLES* buffer = pool.AcquireBuffer(64, kDataBufferDynamicVertex, false);
    // Moves past the frame of the acquisition, so that the update frame checked below can only
    // come from the write mapping. The advance before the read mapping serves the same end.
    pool.AdvanceFrame();
    uint8_t* write = static_cast<uint8_t*>(buffer->Map(0, 64, GL_MAP_WRITE_BIT));
    ASSERT_NE(write, nullptr);
    std::memset(write, 0x5A, 64);
    buffer->Unmap();
    const uint32_t written = buffer->GetUpdatedFrame();
    EXPECT_EQ(written, pool.GetCurrentFrame());
    pool.AdvanceFrame();
    const uint8_t* read = static_cast<const uint8_t*>(buffer->Map(0, 64, GL_MAP_READ_BIT));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(std::count(read, read + 64, 0x5A), 64);
    buffer->Unmap();
    EXPECT_EQ(buffer->GetUpdatedFrame(), written);

    DataBufferGLES* copy = pool.AcquireBuffer(64, kDataBufferDynamicVertex, false);
    // Copies 16 bytes from offset 8 of the source to offset 0. Nothing was uploaded to the
    // destination before, so the copy also has to give it storage.
    copy->CopySubData(*buffer, 8, 0, 16);
    const std::vector<uint8_t> copied = ReadBufferBytes(*m_Layer, copy->GetName(), 16);
    EXPECT_EQ(std::count(copied.begin(), copied.end(), 0x5A), 16);
    EXPECT_EQ(Mesa().GetError(), GLenum(GL_NO_ERROR));
    copy->Release();
    buffer->Release();
}

// maliKind is the kind expected while bindsBufferOwnTarget is set; without that flag the answer is
// the copy-write kind for every usage in the table.
struct UsageCase
{
    int usage;
    GLenum hint;
    BufferKindGLES maliKind;
};

TEST_F(MesaBufferTest, Usages_GiveTheirHintAndDataKind)
{
    const UsageCase cases[] = {
        {0, GL_STATIC_DRAW, kBufferArray},        {1, GL_DYNAMIC_DRAW, kBufferArray},
        {2, GL_STREAM_DRAW, kBufferArray},        {3, GL_STATIC_COPY, kBufferCopyWrite},
        {4, GL_STATIC_DRAW, kBufferElementArray}, {5, GL_DYNAMIC_DRAW, kBufferElementArray},
        {6, GL_STREAM_DRAW, kBufferElementArray}, {7, GL_STATIC_DRAW, kBufferCopyWrite},
        {8, GL_DYNAMIC_DRAW, kBufferCopyWrite},   {9, GL_DYNAMIC_DRAW, kBufferCopyWrite},
        {10, GL_DYNAMIC_DRAW, kBufferCopyWrite},
    };
    GraphicsCapsGLES& gles = GetGraphicsCaps().gles;
    for (const UsageCase& c : cases)
    {
        SCOPED_TRACE(c.usage);
        EXPECT_EQ(BufferUsageHintGLES(c.usage), c.hint);
        gles.bindsBufferOwnTarget = false;
        EXPECT_EQ(BufferTargetForUsageGLES(c.usage), kBufferCopyWrite);
        gles.bindsBufferOwnTarget = true;
        EXPECT_EQ(BufferTargetForUsageGLES(c.usage), c.maliKind);
        // Without copy buffers the update kind is the array kind.
        gles.hasCopyBuffer = false;
        // Usage 4 keeps the element array kind here, while usage 9, which would take the
        // copy-write kind, falls back to the array kind.
        EXPECT_EQ(BufferTargetForUsageGLES(c.usage), c.maliKind == kBufferCopyWrite ? kBufferArray : c.maliKind);
        // The caps outlive the iteration, and the next case expects copy buffers again.
        gles.hasCopyBuffer = true;
    }
    gles.bindsBufferOwnTarget = false;
}

TEST_F(MesaBufferTest, MaliUploads_BindTheBuffersOwnTarget)
{
    GetGraphicsCaps().gles.bindsBufferOwnTarget = true;
    DataBufferGLES* index = GetBufferManagerGLES().AcquireBuffer(64, kDataBufferStaticIndex, false);
    std::vector<uint8_t> bytes(64, 1);
    m_Tracer.calls.clear();
    index->Upload(0, 64, bytes.data());
    EXPECT_EQ(FindCall(m_Tracer.calls, "glBufferData")->args[0], GL_ELEMENT_ARRAY_BUFFER);
    EXPECT_EQ(m_Layer->GetBoundBuffer(kBufferElementArray), index->GetName());
    EXPECT_EQ(ReadBufferBytes(*m_Layer, index->GetName(), 64), bytes);
    index->Release();
    ReleaseBufferManagerGLES();
    GetGraphicsCaps().gles.bindsBufferOwnTarget = false;
}

TEST_F(MesaBufferTest, InvalidUsage_IsReportedAndTakesTheDynamicHintAndTheUpdateKind)
{
    LogCapture console;
    // The table above ends at usage 10, so 11 is the first value beyond it. The pool still returns
    // a working buffer, as the upload and read-back below show.
    DataBufferGLES* buffer = GetBufferManagerGLES().AcquireBuffer(64, 11, false);
    EXPECT_NE(console.Text().find("ERROR: Invalid DataBufferGLES usage: 11"), std::string::npos);
    EXPECT_EQ(buffer->GetUsageHint(), GLenum(GL_DYNAMIC_DRAW));
    EXPECT_EQ(BufferTargetForUsageGLES(11), kBufferCopyWrite);
    EXPECT_EQ(BufferTargetForUsageGLES(-1), kBufferCopyWrite);
    std::vector<uint8_t> bytes(64, 3);
    buffer->Upload(0, 64, bytes.data());
    EXPECT_EQ(ReadBufferBytes(*m_Layer, buffer->GetName(), 64), bytes);
    // No free list holds it: it is deleted on release.
    buffer->Release();
    for (int usage = 0; usage < kDataBufferUsageCountGLES; ++usage)
        EXPECT_EQ(GetBufferManagerGLES().GetFreeCount(usage), 0u);
}

TEST_F(FakeBufferTest, ClearBuffer_WithAFailedMapWritesNothingAndReports)
{
    // A null mapping makes the clear fail inside AcquireBuffer, which still returns a buffer that
    // must be released.
    m_Fake.mapResult = nullptr;
    LogCapture console;
    DataBufferGLES* buffer = GetBufferManagerGLES().AcquireBuffer(64, kDataBufferCompute, true);
    EXPECT_NE(console.Text().find("failed"), std::string::npos);
    // Nothing was mapped, so there must be no unmap either.
    EXPECT_EQ(CountCalls(m_Fake.calls, "glUnmapBuffer"), 0);
    buffer->Release();

    // A mapped range is zero-filled and unmapped.
    std::vector<uint8_t> storage(64, 0xFF);
    m_Fake.mapResult = storage.data();
    m_Fake.calls.clear();
    EXPECT_TRUE(m_Layer->ClearBuffer(7, kBufferCopyWrite, 0, 48));
    EXPECT_EQ(std::count(storage.begin(), storage.begin() + 48, 0), 48);
    EXPECT_EQ(storage[48], 0xFF);
    // The invalidate bit covers just the mapped 48 bytes, so the old contents outside the range
    // stay intact, as byte 48 shows.
    EXPECT_EQ(FindCall(m_Fake.calls, "glMapBufferRange")->args,
              (std::vector<double>{GL_COPY_WRITE_BUFFER, 0, 48, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT}));
    EXPECT_EQ(CountCalls(m_Fake.calls, "glUnmapBuffer"), 1);
}

TEST_F(FakeBufferTest, DropAllForgetsBuffersWithoutGLCalls)
{
    BufferManagerGLES& pool = GetBufferManagerGLES();
    FillFreeList(1, {64, 128});
    DataBufferGLES* busy = pool.AcquireBuffer(64, 4, false);
    busy->Upload(0, 64, nullptr);
    busy->RecordRender();
    busy->Release();
    // After this advance the pool holds free buffers, a pending one and a fence, so DropAll has
    // something to forget of each sort.
    pool.AdvanceFrame();
    m_Fake.calls.clear();
    pool.DropAll();
    EXPECT_TRUE(m_Fake.calls.empty());
    EXPECT_EQ(pool.GetPendingCount() + pool.GetFreeCount(1) + pool.GetFenceCount(), 0u);

    // Release deletes what it holds, names and fences alike.
    DataBufferGLES* held = GetBufferManagerGLES().AcquireBuffer(64, 1, false);
    held->Upload(0, 64, nullptr);
    held->Release();
    pool.AdvanceFrame();
    m_Fake.calls.clear();
    ReleaseBufferManagerGLES();
    EXPECT_EQ(CountCalls(m_Fake.calls, "glDeleteBuffers"), 1);
    // One fence, from the single advance since DropAll; a count of two would mean that the dropped
    // fence had been kept.
    EXPECT_EQ(CountCalls(m_Fake.calls, "glDeleteSync"), 1);
}
} // namespace
} // namespace glestest
