/*
 * Drives Metal buffers through the device's calls and checks the storage, labels, upload counters
 * and command buffers that result. Make records each buffer in m_Buffers, Delete takes it out
 * again, and TearDown deletes what is left, so no buffer is deleted twice. Two global frame
 * numbers set in SetUp stand for the current frame and the last one the GPU completed; against the
 * frame stamped on a buffer's slice they decide whether a write must move a renamable buffer.
 * Compute buffers are reached by id and carry a four-byte header, so byte 0 of their data is byte
 * 4 of the slice.
 */
#include "Platform/Metal/MTLBuffer.h"
#include "Runtime/GfxDevice/metal/BufferMetal.h"
#include "Runtime/GfxDevice/metal/MetalScratchBuffer.h"
#include "tests/Runtime/GfxDevice/metal/GfxDeviceMetalTestSupport.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace metaltest;

// A buffer stamped with frame 7 counts as still in use by the GPU while the completed frame is 4.
// Tests store a later completed frame to make it count as finished.
constexpr int32_t kFrame = 7;
constexpr int32_t kCompleted = 4;

class BufferMetalTest : public MetalDeviceTest
{
protected:
    void SetUp() override
    {
        MetalDeviceTest::SetUp();
        gMetalFrameNumber.store(kFrame);
        gMetalCompletedFrame.store(kCompleted);
    }
    void TearDown() override
    {
        // Buffers are deleted through m_Gfx, so this comes before the base class tears down. The
        // null check covers a setup that ended without a device.
        for (GfxBuffer* buffer : m_Buffers)
            if (m_Gfx != nullptr)
                m_Gfx->DeleteBuffer(buffer);
        m_Buffers.clear();
        MetalDeviceTest::TearDown();
        ReleaseRetiredChunks(true);
        // The frame numbers are globals that outlive the fixture, so they go back to 0 rather than
        // leak 7 and 4 into the next test.
        gMetalFrameNumber.store(0);
        gMetalCompletedFrame.store(0);
    }

    // Null data means no upload at creation. The returned pointer stays listed for TearDown, so a
    // test that wants the buffer gone earlier has to use Delete and not the device directly.
    BufferMetal* Make(uint64_t size, uint32_t target, uint32_t usage, const void* data = nullptr, uint32_t id = 0)
    {
        GfxBufferDescription desc;
        desc.size = size;
        desc.target = target;
        desc.usage = usage;
        desc.computeBufferID = ComputeBufferID(id);
        GfxBuffer* buffer = m_Gfx->CreateVertexBuffer(desc, data, 0);
        m_Buffers.push_back(buffer);
        return static_cast<BufferMetal*>(buffer);
    }
    void Delete(BufferMetal* buffer)
    {
        // The buffer must come from Make and not have been deleted yet: find would otherwise give
        // end(), which erase does not accept.
        m_Buffers.erase(std::find(m_Buffers.begin(), m_Buffers.end(), buffer));
        m_Gfx->DeleteBuffer(buffer);
    }
    // Reads the slice's memory directly, without waiting for the GPU or checking the range. The
    // position counts from the start of the slice, header included, so data byte 12 of a compute
    // buffer is at 4 + 12 = 16.
    static std::vector<uint8_t> Bytes(const BufferMetal* buffer, size_t from, size_t count)
    {
        const MetalBufferSlice& slice = buffer->GetSlice();
        const uint8_t* at = slice.contents + slice.offset + from;
        return std::vector<uint8_t>(at, at + count);
    }
    // A missing native buffer and a missing label both give an empty string, so callers can
    // compare without a null check.
    static std::string Label(const BufferMetal* buffer)
    {
        const metal::MTLBuffer* native = buffer->GetSlice().buffer;
        return native != nullptr && native->label() != nullptr ? native->label()->UTF8String() : "";
    }
    const GfxResourceCounters& Counters() const { return m_Gfx->GetFrameStats().GetResourceCounters(); }

    // Buffers still to be deleted, as plain pointers.
    std::vector<GfxBuffer*> m_Buffers;
};

// Written twice in one frame, a dynamic buffer moves each time and keeps
// what was written before; a static one is written where it is; once the
// GPU has finished with the buffer's frame, a dynamic one stays too.
TEST_F(BufferMetalTest, WritesMoveWhatTheGPUMayStillReadAndKeepItsBytes)
{
    struct Case
    {
        const char* name;
        uint32_t usage;
        int32_t completedAtSecondWrite;
        bool moves;
    };
    // The first write stamps frame 7. With 4 completed, the dynamic buffer has to move and the
    // static one stays regardless. In the last case 8 is completed before the second write, so the
    // GPU is done with frame 7 and the dynamic buffer can be written in place.
    const Case cases[] = {
        {"dynamic, same frame", 1, kCompleted, true},
        {"static, same frame", 0, kCompleted, false},
        {"dynamic, its frame completed", 2, kFrame + 1, false},
    };
    for (const Case& c : cases)
    {
        // Each case starts from completed frame 4, whatever the case before it stored.
        gMetalCompletedFrame.store(kCompleted);
        BufferMetal* buffer = Make(16, kGfxBufferTargetVertex, c.usage);
        EXPECT_EQ(c.usage != 0, buffer->IsRenamable()) << c.name;
        uint8_t* first = static_cast<uint8_t*>(m_Gfx->BeginBufferWrite(buffer, 0, 8));
        ASSERT_NE(nullptr, first) << c.name;
        std::memset(first, 0xA1, 8);
        m_Gfx->EndBufferWrite(buffer, 8);
        // This has to be a copy: the later reference follows the live slice, and comparing that
        // with itself would never show a move.
        const MetalBufferSlice before = buffer->GetSlice();

        gMetalCompletedFrame.store(c.completedAtSecondWrite);
        uint8_t* second = static_cast<uint8_t*>(m_Gfx->BeginBufferWrite(buffer, 8, 8));
        ASSERT_NE(nullptr, second) << c.name;
        std::memset(second, 0xB2, 8);
        m_Gfx->EndBufferWrite(buffer, 8);
        const MetalBufferSlice& after = buffer->GetSlice();
        // A move may land in another native buffer or at another offset of the same one, so both
        // are compared.
        const bool moved = before.buffer.get() != after.buffer.get() || before.offset != after.offset;
        EXPECT_EQ(c.moves, moved) << c.name;
        // The second write covered only bytes 8 to 15, so after a move these first eight can be
        // right only if the old contents were carried over.
        EXPECT_EQ(std::vector<uint8_t>(8, 0xA1), Bytes(buffer, 0, 8)) << c.name;
        EXPECT_EQ(std::vector<uint8_t>(8, 0xB2), Bytes(buffer, 8, 8)) << c.name;
        EXPECT_EQ(kFrame, after.frame) << c.name;
    }
}

TEST_F(BufferMetalTest, BeginWriteGivesNullForARangeBeyondTheStorage)
{
    BufferMetal* buffer = Make(64, kGfxBufferTargetIndex, 0);
    const uint8_t* start = static_cast<const uint8_t*>(buffer->GetSlice().contents) + buffer->GetSlice().offset;
    // 60 + 4 is exactly 64, the last range that fits; 60 + 5 below is one byte too many.
    EXPECT_EQ(start + 60, m_Gfx->BeginBufferWrite(buffer, 60, 4));
    EXPECT_EQ(start + 10, m_Gfx->BeginBufferWrite(buffer, 10, 0)) << "size 0 runs to the end";
    EXPECT_EQ(nullptr, m_Gfx->BeginBufferWrite(buffer, 60, 5));
    EXPECT_EQ(nullptr, m_Gfx->BeginBufferWrite(buffer, 65, 0));
    // The largest offset plus 2 wraps around to 1, which a plain check of the sum against 64 would
    // accept.
    EXPECT_EQ(nullptr, m_Gfx->BeginBufferWrite(buffer, ~size_t(0), 2)) << "no wrap-around";
}

// A dynamic buffer the GPU may still read is not moved for a range it
// refuses: its bytes stay where they are, all of them.
TEST_F(BufferMetalTest, ARefusedRangeLeavesADynamicBufferAsItWas)
{
    const std::vector<uint8_t> pattern = []
    {
        std::vector<uint8_t> bytes(64);
        // Multiplying by 5 modulo 256 gives 64 different values, so a shifted or partly copied
        // range would show in the comparison.
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = uint8_t(i * 5 + 1);
        return bytes;
    }();
    BufferMetal* buffer = Make(64, kGfxBufferTargetVertex, 1, pattern.data());
    const MetalBufferSlice before = buffer->GetSlice();
    // Offset 60 starts inside and runs one byte over, while 65 starts outside altogether. Both
    // have to be refused before any move is made, since the slice is compared afterwards as well
    // as the bytes.
    for (const size_t offset : {size_t(60), size_t(65)})
    {
        EXPECT_EQ(nullptr, m_Gfx->BeginBufferWrite(buffer, offset, 5)) << offset;
        EXPECT_EQ(before.buffer.get(), buffer->GetSlice().buffer.get()) << offset;
        EXPECT_EQ(before.offset, buffer->GetSlice().offset) << offset;
        EXPECT_EQ(pattern, Bytes(buffer, 0, 64)) << offset;
    }
}

TEST_F(BufferMetalTest, ComputeKindsGetTheCounterHeaderTheirNameZerosAndTheMap)
{
    const struct
    {
        // Only 0x10 and 0x20 have a counter, yet all five kinds get the header, so data offsets
        // are worked out alike for each of them.
        uint32_t target;
        bool counter;
    } cases[] = {{0x04, false}, {0x08, false}, {0x10, true}, {0x20, true}, {0x40, false}};
    const std::vector<uint8_t> initial(32, 0x5C);
    uint32_t id = 40;
    for (const auto& c : cases)
    {
        BufferMetal* buffer = Make(32, c.target, 0, initial.data(), ++id);
        EXPECT_EQ(4u, buffer->GetCounterHeader()) << c.target;
        EXPECT_EQ(c.counter, buffer->HasCounter()) << c.target;
        EXPECT_TRUE(buffer->IsRenamable()) << "compute kinds move whatever their usage";
        // 32 bytes of data plus the 4-byte header.
        EXPECT_EQ(36u, buffer->GetSlice().size) << c.target;
        EXPECT_EQ(std::vector<uint8_t>(36, 0), Bytes(buffer, 0, 36)) << "initial data is not kept";
        EXPECT_EQ("Compute_" + std::to_string(id), Label(buffer));
        EXPECT_EQ(buffer, m_Gfx->FindComputeBufferMetal(ComputeBufferID(id)));
        EXPECT_EQ(buffer->GetSlice().buffer.get(), m_Gfx->GetNativeComputeBufferPointer(ComputeBufferID(id)));
        Delete(buffer);
        // Deleting a buffer must also drop its id, or a lookup would return a dangling pointer.
        EXPECT_EQ(nullptr, m_Gfx->FindComputeBufferMetal(ComputeBufferID(id)));
        EXPECT_EQ(nullptr, m_Gfx->GetNativeComputeBufferPointer(ComputeBufferID(id)));
    }
    // Other kinds have no header and stay out of the map.
    BufferMetal* vertices = Make(32, kGfxBufferTargetVertex, 0, initial.data(), 99);
    EXPECT_EQ(0u, vertices->GetCounterHeader());
    EXPECT_EQ(initial, Bytes(vertices, 0, 32));
    EXPECT_EQ(nullptr, m_Gfx->FindComputeBufferMetal(ComputeBufferID(99)));
    EXPECT_EQ("ScratchBuffer1_0", Label(vertices)) << "a static buffer's one chunk of a pool of id 1";
}

TEST_F(BufferMetalTest, AZeroSizeRequestIsSaidAndGetsOneByte)
{
    BufferMetal* buffer = Make(0, kGfxBufferTargetVertex, 0);
    EXPECT_EQ(1u, m_Log->Count("Metal: buffer with 0 size was requested\n")) << m_Log->Text();
    // The size is raised from 0 to 1, so the one-byte write below is in range and gets a real
    // pointer.
    EXPECT_EQ(1u, buffer->GetSlice().size);
    EXPECT_NE(nullptr, m_Gfx->BeginBufferWrite(buffer, 0, 1));
}

TEST_F(BufferMetalTest, UploadsAreCountedByTargetBitAndBuffersJoinAndLeaveTheList)
{
    struct Case
    {
        const char* name;
        uint32_t target;
        // Each is 0 or 1 and serves as a factor: the expected counts and bytes below are
        // multiplied by it, so a kind that is not counted expects 0 throughout.
        int vertexUploads, indexUploads;
    };
    const Case cases[] = {
        {"vertex", kGfxBufferTargetVertex, 1, 0},
        {"index", kGfxBufferTargetIndex, 0, 1},
        {"both", kGfxBufferTargetVertex | kGfxBufferTargetIndex, 1, 1},
        {"neither", 0x04, 0, 0},
    };
    const std::vector<uint8_t> data(40, 3);
    for (const Case& c : cases)
    {
        m_Gfx->GetFrameStats().ResetFrameCounters();
        BufferMetal* buffer = Make(40, c.target, 1, data.data(), 7);
        EXPECT_EQ(c.vertexUploads, Counters().vertexBufferCount) << c.name;
        EXPECT_EQ(c.indexUploads, Counters().indexBufferCount) << c.name;
        EXPECT_EQ(uint64_t(40 * c.vertexUploads), Counters().vertexBufferBytes) << c.name;
        // The second upload of 40 bytes, after the one at creation, which brings a counted target
        // to two uploads and 80 bytes.
        m_Gfx->UpdateBuffer(buffer, data.data(), 0);
        EXPECT_EQ(2 * c.vertexUploads, Counters().vertexBufferCount) << c.name;
        EXPECT_EQ(2 * c.indexUploads, Counters().indexBufferCount) << c.name;
        m_Gfx->BeginBufferWrite(buffer, 0, 12);
        m_Gfx->EndBufferWrite(buffer, 12);
        EXPECT_EQ(3 * c.vertexUploads, Counters().vertexBufferCount) << c.name;
        // Two full uploads and a 12-byte write make 92 bytes. A buffer with both target bits
        // counts them under each kind.
        EXPECT_EQ(uint64_t((80 + 12) * c.indexUploads), Counters().indexBufferBytes) << c.name;
        Delete(buffer);
    }
    // A buffer without data counts nothing at creation.
    m_Gfx->GetFrameStats().ResetFrameCounters();
    BufferMetal* buffer = Make(8, kGfxBufferTargetVertex, 0);
    EXPECT_EQ(0, Counters().vertexBufferCount);

    EXPECT_EQ(m_Gfx->GetBufferList().begin(), &buffer->GetListNode()) << "the newest buffer first";
    // Compared relative to the size before deletion, so other buffers in the list do not matter.
    const size_t listed = m_Gfx->GetBufferList().size();
    Delete(buffer);
    EXPECT_EQ(listed - 1, m_Gfx->GetBufferList().size());
}

TEST_F(BufferMetalTest, NativePointersAndWritesStampTheFrameAndNamesFollowTheMoves)
{
    BufferMetal* buffer = Make(24, kGfxBufferTargetVertex, 1);
    m_Gfx->SetBufferName(buffer, "Quads");
    EXPECT_EQ("Quads", Label(buffer));
    // The frame advances to 10 without a write, so the new stamp seen below can come only from
    // asking for the native pointer. Code holding that pointer may use the buffer in this frame.
    gMetalFrameNumber.store(kFrame + 3);
    EXPECT_EQ(buffer->GetSlice().buffer.get(), m_Gfx->GetNativeBufferPointer(buffer));
    EXPECT_EQ(kFrame + 3, buffer->GetSlice().frame);
    EXPECT_EQ(buffer->GetSlice().buffer.get(), m_Gfx->GetNativeBufferPointerSecondary(buffer));
    EXPECT_EQ(nullptr, m_Gfx->GetNativeBufferPointer(nullptr));

    const metal::MTLBuffer* old = buffer->GetSlice().buffer;
    // Size 0 runs to the end of the buffer. Its stamp is 10 and the completed frame is still 4, so
    // this dynamic buffer has to move.
    m_Gfx->BeginBufferWrite(buffer, 0, 0);
    EXPECT_NE(old, buffer->GetSlice().buffer.get());
    EXPECT_EQ("Quads", Label(buffer)) << "the moved storage carries the name";
    m_Gfx->SetBufferName(buffer, nullptr);
    EXPECT_EQ("", Label(buffer));
}

// The CPU's reads and writes of compute data wait for the command buffers
// that the GPU writes it with; the current, uncommitted one is committed
// (and a new one begun) first.
TEST_F(BufferMetalTest, ComputeDataWaitsForTheCommandBuffersThatWriteIt)
{
    enum Operation
    {
        kSetData,
        kSetCounter,
        kGetData,
    };
    struct Case
    {
        const char* name;
        Operation operation;
        // Chooses which of the buffer's two command buffer slots holds the writer; a pending entry
        // in either one makes IsGPUWritePending true.
        bool counterCommandBuffer;
        // Whether the writer is still the device's uncommitted command buffer when the CPU
        // operation starts.
        bool current;
    };
    const Case cases[] = {
        {"data written by the current command buffer", kSetData, false, true},
        {"data written by a committed command buffer", kSetData, false, false},
        {"counter used by the current command buffer, set", kSetCounter, true, true},
        {"counter used by the current command buffer, data set", kSetData, true, true},
        {"data read back", kGetData, false, true},
    };
    uint32_t id = 60;
    for (const Case& c : cases)
    {
        // Target 0x10 has a counter, which the counter cases need.
        BufferMetal* buffer = Make(16, 0x10, 0, nullptr, ++id);
        ASSERT_TRUE(m_Gfx->EnsureCommandBufferMetal());
        // Keeps its own reference, because the device goes on to a new command buffer while the
        // writer's status is still to be read below.
        metal::StrongRef<metal::MTLCommandBuffer> writer =
            metal::StrongRef<metal::MTLCommandBuffer>::Retain(m_Gfx->GetCommandState().CommandBuffer());
        if (c.counterCommandBuffer)
            buffer->SetCounterCommandBuffer(writer);
        else
            buffer->SetWriteCommandBuffer(writer);
        EXPECT_TRUE(buffer->IsGPUWritePending());
        if (!c.current)
        {
            // Commits the writer and begins another, so the operation meets a writer that is no
            // longer the current command buffer.
            m_Gfx->GetCommandState().Commit(false);
            m_Gfx->EnsureCommandBufferMetal();
        }
        const uint32_t value = 0x01020304;
        uint8_t read[4] = {};
        switch (c.operation)
        {
        case kSetData:
            m_Gfx->SetComputeBufferData(ComputeBufferID(id), &value, 4, 12);
            // Data offset 12 is slice byte 16, the last four of the 16 data bytes.
            EXPECT_EQ(0, std::memcmp(&value, Bytes(buffer, 4 + 12, 4).data(), 4)) << c.name;
            break;
        case kSetCounter:
            m_Gfx->SetComputeBufferCounterValue(ComputeBufferID(id), value);
            // The counter lives in the header, at the very start of the slice.
            EXPECT_EQ(0, std::memcmp(&value, Bytes(buffer, 0, 4).data(), 4)) << c.name;
            break;
        case kGetData:
            // The bytes read are not compared; this case is about the wait checked below.
            m_Gfx->GetComputeBufferData(ComputeBufferID(id), read, 4, 0);
            break;
        }
        // A completed status right after the call shows that the CPU waited for the GPU, not just
        // that it committed the work.
        EXPECT_EQ(metal::MTLCommandBufferStatusCompleted, writer->status()) << c.name;
        EXPECT_FALSE(buffer->IsGPUWritePending()) << c.name;
        EXPECT_EQ(nullptr, c.counterCommandBuffer ? buffer->GetCounterCommandBuffer() : buffer->GetWriteCommandBuffer())
            << c.name;
        ASSERT_NE(nullptr, m_Gfx->GetCommandState().CommandBuffer()) << c.name << ": a new one begun";
        EXPECT_NE(writer.get(), m_Gfx->GetCommandState().CommandBuffer()) << c.name;
        Delete(buffer);
    }
}

TEST_F(BufferMetalTest, ComputeRangesStayInsideTheData)
{
    BufferMetal* buffer = Make(16, 0x20, 0, nullptr, 70);
    const uint8_t pattern[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    m_Gfx->SetComputeBufferData(ComputeBufferID(70), pattern, 16, 0);
    EXPECT_EQ(std::vector<uint8_t>(pattern, pattern + 16), Bytes(buffer, 4, 16));

    // Past the data: refused (said once), nothing written.
    m_Gfx->SetComputeBufferData(ComputeBufferID(70), pattern, 8, 12);
    m_Gfx->SetComputeBufferData(ComputeBufferID(70), pattern, 4, ~size_t(0) - 2);
    EXPECT_EQ(1u, m_Log->Count("does not fit the buffer's 16 bytes")) << m_Log->Text();
    EXPECT_EQ(std::vector<uint8_t>(pattern, pattern + 16), Bytes(buffer, 4, 16));

    // Read back near the end: what remains; past the end: nothing.
    std::vector<uint8_t> read(8, 0xEE);
    // 16 - 13 leaves three bytes to copy; the remaining five keep the 0xEE filler, which shows
    // where the copy stopped.
    m_Gfx->GetComputeBufferData(ComputeBufferID(70), read.data(), 8, 13);
    EXPECT_EQ((std::vector<uint8_t>{14, 15, 16, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}), read);
    // Refilled so that the three bytes just read cannot hide a write by the next calls. These
    // start at the end, far beyond it, and at an id that no buffer has.
    std::fill(read.begin(), read.end(), 0xEE);
    m_Gfx->GetComputeBufferData(ComputeBufferID(70), read.data(), 8, 16);
    m_Gfx->GetComputeBufferData(ComputeBufferID(70), read.data(), 8, 1000);
    m_Gfx->GetComputeBufferData(ComputeBufferID(71), read.data(), 8, 0);
    EXPECT_EQ(std::vector<uint8_t>(8, 0xEE), read);

    // A counter value does nothing to a buffer without a counter.
    BufferMetal* plain = Make(8, 0x04, 0, nullptr, 72);
    m_Gfx->SetComputeBufferCounterValue(ComputeBufferID(72), 0xFFFFFFFFu);
    // 12 bytes are the 4-byte header and 8 of data: the refused counter value reached neither.
    EXPECT_EQ(std::vector<uint8_t>(12, 0), Bytes(plain, 0, 12));
    m_Gfx->SetComputeBufferCounterValue(ComputeBufferID(70), 9);
    // The value 9 as a little-endian 32-bit number.
    EXPECT_EQ((std::vector<uint8_t>{9, 0, 0, 0}), Bytes(buffer, 0, 4));
}

TEST_F(BufferMetalTest, CopyingACountEndsThePassAndMarksTheDestinationWritten)
{
    BufferMetal* source = Make(16, 0x10, 0, nullptr, 80);
    BufferMetal* destination = Make(16, 0x04, 0, nullptr, 81);
    m_Gfx->SetComputeBufferCounterValue(ComputeBufferID(80), 0xCAFE);
    metal::StrongRef<metal::MTLTexture> color = Texture(metal::MTLPixelFormatRGBA8Unorm, 8);
    Bind({Surface(true, color)}, nullptr);
    // Clearing opens a render encoder, as the assertion confirms. Metal allows one open encoder
    // per command buffer, so the copy must end this pass before it can encode its own work.
    m_Gfx->Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    ASSERT_NE(nullptr, m_Gfx->GetCommandState().RenderEncoder());

    // The count goes to data offset 8 of the destination, which is slice byte 12 behind its
    // header.
    m_Gfx->CopyComputeBufferCount(ComputeBufferID(80), ComputeBufferID(81), 8);
    EXPECT_EQ(nullptr, m_Gfx->GetCommandState().RenderEncoder()) << "the pass ended";
    // Recording the current command buffer as the writer is what makes the later read wait;
    // without it the CPU could read before the copy had run.
    EXPECT_EQ(m_Gfx->GetCommandState().CommandBuffer(), destination->GetWriteCommandBuffer());
    EXPECT_TRUE(destination->IsGPUWritePending());
    uint32_t count = 0;
    m_Gfx->GetComputeBufferData(ComputeBufferID(81), &count, 4, 8);
    EXPECT_EQ(0xCAFEu, count) << "read back after the GPU copied it";
    EXPECT_FALSE(destination->IsGPUWritePending());
    (void)source;
}
} // namespace
