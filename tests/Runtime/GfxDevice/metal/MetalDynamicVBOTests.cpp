/*
 * Checks how the dynamic VBO hands out chunks, keeps their records and turns them into draws. A
 * device subclass records the arguments of DrawBuffers instead of drawing, so the tests compare
 * buffers, strides and ranges and need no pixels. The fixture puts that device in place of the
 * usual one and sets the global frame counters, which have to agree with the number given to
 * NewFrame. A chunk is taken, filled through its pointers, released and then drawn by its handle,
 * which is good only until the next NewFrame.
 */
#include "Runtime/GfxDevice/metal/BufferMetal.h"
#include "Runtime/GfxDevice/metal/MetalDynamicVBO.h"
#include "Runtime/Graphics/Mesh/ChannelInfo.h"
#include "tests/Runtime/GfxDevice/metal/GfxDeviceMetalTestSupport.h"

#include <cstring>
#include <vector>

namespace
{
using namespace metaltest;

// The Metal device with its draws seen: what the dynamic VBO hands to
// DrawBuffers.
class DrawWatchingMetalDevice : public GfxDeviceMetal
{
public:
    explicit DrawWatchingMetalDevice(metal::MTLDevice* device) : GfxDeviceMetal(device) {}

    // A copy of what one stream was bound to. The buffer pointer holds no reference and serves
    // only for comparison.
    struct Stream
    {
        const metal::MTLBuffer* buffer;
        uint32_t offset;
        uint32_t stride;
        uint64_t size;
    };
    struct Draw
    {
        const metal::MTLBuffer* indexBuffer = nullptr;
        std::vector<Stream> streams;
        std::vector<DrawBuffersRange> ranges;
        uint32_t channels = 0;
    };
    std::vector<Draw> draws;

    // Records the call and does not pass it to the base class, so nothing is encoded. Slices are
    // read out here, at the time of the draw, and a stream without a buffer is kept as null with
    // offset and size 0.
    void DrawBuffers(GfxBuffer* indexBuffer, const GfxVertexStream* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration*, uint32_t channelMask) override
    {
        Draw draw;
        if (indexBuffer != nullptr)
            draw.indexBuffer = static_cast<BufferMetal*>(indexBuffer)->GetSlice().buffer;
        for (int i = 0; i < streamCount; ++i)
        {
            const BufferMetal* buffer = static_cast<const BufferMetal*>(streams[i].buffer);
            draw.streams.push_back(Stream{buffer != nullptr ? buffer->GetSlice().buffer.get() : nullptr,
                                          buffer != nullptr ? buffer->GetSlice().offset : 0, streams[i].stride,
                                          buffer != nullptr ? buffer->GetSlice().size : 0});
        }
        draw.ranges.assign(ranges, ranges + rangeCount);
        draw.channels = channelMask;
        draws.push_back(draw);
    }
};

// Runs the dynamic VBO on the recording device. Chunk and Record are the helpers the tests use to
// make a filled chunk and to look at its slices.
class MetalDynamicVBOTest : public MetalDeviceTest
{
protected:
    void SetUp() override
    {
        MetalDeviceTest::SetUp();
        if (m_Gfx == nullptr)
            return;
        // The watching device in place of the factory's (one Metal device at a time).
        CORVA_DELETE(m_Gfx, kMemGfxDevice);
        // m_Gfx is the base fixture's pointer, so storing the new device there makes the base's
        // helpers and TearDown work on it too; m_Watching gives access to the recorded draws.
        m_Watching = CORVA_NEW(DrawWatchingMetalDevice, kMemGfxDevice)(m_Device);
        m_Gfx = m_Watching;
        // Frame 3 is current and frame 1 the last completed, so frame 2 still counts as in flight.
        // NewFrame below is given the same 3.
        gMetalFrameNumber.store(3);
        gMetalCompletedFrame.store(1);
        m_VBO = m_Gfx->GetDynamicVBO();
        ASSERT_NE(nullptr, m_VBO);
        // Chunk numbers of the device thread's side start again.
        m_VBO->NewFrame(3);
    }
    void TearDown() override
    {
        // The base goes first, so that whatever chunks it retires are covered by the forced
        // release after it. The counters are globals and return to 0 for the next test.
        MetalDeviceTest::TearDown();
        ReleaseRetiredChunks(true);
        gMetalFrameNumber.store(0);
        gMetalCompletedFrame.store(0);
    }

    // A chunk of triangles filled with its vertex numbers.
    DynamicVBOChunkHandle Chunk(uint32_t stride, uint32_t vertices, uint32_t indices)
    {
        // Each byte gets the number of its vertex: at stride 24, byte 50 holds 2. Indices wrap at
        // the vertex count, so 7 indices over 5 vertices are 0, 1, 2, 3, 4, 0, 1. With an index
        // count of 0 the index pointer is not touched.
        DynamicVBOChunkHandle handle;
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and this
        // function returns a handle.
        EXPECT_TRUE(m_VBO->GetChunk(stride, vertices, indices, kPrimitiveTriangles, handle));
        for (uint32_t i = 0; i < vertices * stride; ++i)
            static_cast<uint8_t*>(handle.vertexPtr)[i] = uint8_t(i / stride);
        for (uint32_t i = 0; i < indices; ++i)
            static_cast<uint16_t*>(handle.indexPtr)[i] = uint16_t(i % vertices);
        m_VBO->ReleaseChunk(handle, vertices, indices);
        return handle;
    }
    const MetalDynamicVBOChunk& Record(const DynamicVBOChunkHandle& handle)
    {
        // The lookup is told not to create, so the handle has to name a record that already exists
        // in this frame.
        return *static_cast<const MetalDynamicVBOChunk*>(m_VBO->GetChunkRecord(handle, false));
    }

    DrawWatchingMetalDevice* m_Watching = nullptr;
    DynamicVBO* m_VBO = nullptr;
};

// Capacity doubles until the index fits, while the count becomes the index plus one. Index 64 is
// the first past the initial room: count 65, capacity 128. Index 200 needs 201 records, so 128
// doubles to 256.
TEST_F(MetalDynamicVBOTest, RecordsStartWithRoomForSixtyFourAndDouble)
{
    EXPECT_EQ(0u, MetalDynamicVBO::GetRecordCount());
    EXPECT_EQ(64u, MetalDynamicVBO::GetRecordCapacity());
    DynamicVBOChunkHandle handle = m_VBO->NewChunkHandle();
    handle.chunkIndex = 64;
    DynamicVBOChunk* record = m_VBO->GetChunkRecord(handle, true);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(-1, record->topology) << "a fresh record";
    EXPECT_EQ(65u, MetalDynamicVBO::GetRecordCount());
    EXPECT_EQ(128u, MetalDynamicVBO::GetRecordCapacity());
    handle.chunkIndex = 200;
    EXPECT_EQ(nullptr, m_VBO->GetChunkRecord(handle, false)) << "only create grows";
    m_VBO->GetChunkRecord(handle, true);
    EXPECT_EQ(256u, MetalDynamicVBO::GetRecordCapacity());
    // Adding one to this index wraps to 0 in 32 bits, so it could not be turned into a record
    // count.
    handle.chunkIndex = 0xFFFFFFFFu;
    EXPECT_EQ(nullptr, m_VBO->GetChunkRecord(handle, true)) << "an unused handle makes no record";
}

// Handles come from the device thread's counter whichever thread made the
// VBO; slices are aligned to the stride, indices too; every allocation is
// an upload; the release commits nothing more.
TEST_F(MetalDynamicVBOTest, ChunksAreSlicesOfThePoolAlignedToTheirStride)
{
    // Something of the pool before, so that alignment shows.
    ASSERT_NE(nullptr, m_Gfx->GetScratchBuffer().Allocate(10, nullptr, 0));
    // Clears what the ten-byte allocation may have counted, so the figures below belong to
    // GetChunk alone.
    m_Gfx->GetFrameStats().ResetFrameCounters();
    DynamicVBOChunkHandle handle;
    // 5 vertices of 24 bytes make 120, and 7 indices of 2 bytes make 14; the slice sizes and
    // upload counters below repeat these numbers.
    ASSERT_TRUE(m_VBO->GetChunk(24, 5, 7, kPrimitiveTriangles, handle));
    EXPECT_NE(0u, handle.frameTag & kDynamicVBORenderThreadTag);
    const MetalDynamicVBOChunk& record = Record(handle);
    EXPECT_EQ(0u, record.vertexSlice.offset % 24);
    EXPECT_EQ(0u, record.indexSlice.offset % 24);
    // An offset of 0 would meet any alignment, so this shows that the check above had something to
    // prove.
    EXPECT_GT(record.vertexSlice.offset, 0u);
    EXPECT_EQ(120u, record.vertexSlice.size);
    EXPECT_EQ(14u, record.indexSlice.size);
    EXPECT_EQ(record.vertexSlice.contents + record.vertexSlice.offset, handle.vertexPtr) << "written in place";
    // A reference, so the look after ReleaseChunk sees the current counters and not a copy.
    const GfxResourceCounters& counters = m_Gfx->GetFrameStats().GetResourceCounters();
    EXPECT_EQ(1, counters.vertexBufferCount);
    EXPECT_EQ(120u, counters.vertexBufferBytes);
    EXPECT_EQ(1, counters.indexBufferCount);
    EXPECT_EQ(14u, counters.indexBufferBytes);
    std::memset(handle.vertexPtr, 0x3C, 120);
    // Released with one vertex and one index fewer than were taken. All 120 bytes still have to be
    // in the slice afterwards, not just the 96 of four vertices.
    m_VBO->ReleaseChunk(handle, 4, 6);
    EXPECT_EQ(1, counters.vertexBufferCount) << "the release uploads nothing";
    EXPECT_EQ(std::vector<uint8_t>(120, 0x3C),
              std::vector<uint8_t>(record.vertexSlice.contents + record.vertexSlice.offset,
                                   record.vertexSlice.contents + record.vertexSlice.offset + 120));
}

// The ranges count from the slices' starts, where DrawBuffers binds the
// slices (at their offsets in the pool's buffer): a slice at byte 240 is
// drawn from its own vertex 2 as vertex 2, never as the pool's vertex 12.
TEST_F(MetalDynamicVBOTest, SubDrawsCountFromTheirSlices)
{
    struct Case
    {
        const char* name;
        uint32_t indices;
        DynamicVBORange range;
        uint32_t baseVertex, firstVertex, firstIndexByte;
    };
    // The range's second number comes out as firstVertex without indices and as baseVertex with
    // them; its fourth comes out as firstIndexByte.
    const Case cases[] = {
        {"non-indexed, from vertex 2", 0, {24, 2, 3, 0, 0}, 0, 2, 0},
        {"non-indexed, from the start", 0, {24, 0, 6, 0, 0}, 0, 0, 0},
        {"indexed, base vertex 2", 6, {24, 2, 4, 4, 3}, 2, 0, 4},
        {"indexed, from the start", 6, {24, 0, 6, 0, 6}, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        // A new frame for each case makes the pool start over, so the 240 bytes below come first
        // and the chunk lands right behind them. 240 is 10 * 24, so alignment adds no gap.
        gMetalFrameNumber.fetch_add(1);
        m_VBO->NewFrame(uint32_t(gMetalFrameNumber.load()));
        // The frame's first chunk of the pool: 240 bytes before the slice.
        ASSERT_NE(nullptr, m_Gfx->GetScratchBuffer().Allocate(240, nullptr, 0)) << c.name;
        const DynamicVBOChunkHandle handle = Chunk(24, 6, c.indices);
        const MetalDynamicVBOChunk& record = Record(handle);
        ASSERT_EQ(240u, record.vertexSlice.offset) << c.name;
        m_Watching->draws.clear();
        m_VBO->DrawChunk(handle, 1, 1, nullptr, &c.range, 1);
        ASSERT_EQ(1u, m_Watching->draws.size()) << c.name;
        const DrawWatchingMetalDevice::Draw& draw = m_Watching->draws[0];
        ASSERT_EQ(1u, draw.ranges.size()) << c.name;
        EXPECT_EQ(c.baseVertex, draw.ranges[0].baseVertex) << c.name;
        EXPECT_EQ(c.firstVertex, draw.ranges[0].firstVertex) << c.name;
        EXPECT_EQ(c.firstIndexByte, draw.ranges[0].firstIndexByte) << c.name;
        ASSERT_EQ(1u, draw.streams.size()) << c.name;
        EXPECT_EQ(record.vertexSlice.buffer.get(), draw.streams[0].buffer) << c.name;
        EXPECT_EQ(24u, draw.streams[0].stride) << c.name;
        // Without indices the draw has to pass no index buffer at all, which is what selects a
        // non-indexed draw.
        EXPECT_EQ(c.indices != 0 ? record.indexSlice.buffer.get() : nullptr, draw.indexBuffer) << c.name;
    }
}

TEST_F(MetalDynamicVBOTest, ChannelsTheShaderNeedsAndTheChunkLacksGetDefaultStreams)
{
    const DynamicVBOChunkHandle handle = Chunk(12, 9, 0);
    const uint32_t position = ShaderChannelBit(kShaderChannelVertex);
    const uint32_t needed = position | ShaderChannelBit(kShaderChannelColor) | ShaderChannelBit(kShaderChannelNormal);
    // The first mask is what the shader needs, the second what the chunk has. With no ranges
    // given, the whole chunk is drawn by one call.
    m_VBO->DrawChunk(handle, needed, position, nullptr, nullptr, 0);
    ASSERT_EQ(1u, m_Watching->draws.size());
    const DrawWatchingMetalDevice::Draw& draw = m_Watching->draws[0];
    ASSERT_EQ(3u, draw.streams.size()) << "the chunk's vertices, then colour and normal defaults";
    EXPECT_EQ(Record(handle).vertexSlice.buffer.get(), draw.streams[0].buffer);
    for (size_t i = 1; i < 3; ++i)
    {
        EXPECT_NE(nullptr, draw.streams[i].buffer);
        // The chunk has 9 vertices, so a default stream of stride s has to reach at least 9 * s
        // bytes.
        EXPECT_GE(draw.streams[i].size, uint64_t(draw.streams[i].stride) * 9) << "defaults for every vertex drawn";
    }
    EXPECT_EQ(needed, draw.channels);
    // Nothing appended when the chunk has what is asked for.
    m_Watching->draws.clear();
    m_VBO->DrawChunk(handle, position, position, nullptr, nullptr, 0);
    ASSERT_EQ(1u, m_Watching->draws.size());
    EXPECT_EQ(1u, m_Watching->draws[0].streams.size());
}

TEST_F(MetalDynamicVBOTest, ANewFrameReleasesEveryRecordAndItsBuffers)
{
    const DynamicVBOChunkHandle handle = Chunk(16, 4, 6);
    // Taken before NewFrame, since the record that leads to the buffer is gone afterwards.
    const metal::MTLBuffer* buffer = Record(handle).vertexSlice.buffer;
    const uint32_t held = buffer->retainCount();
    EXPECT_EQ(1u, MetalDynamicVBO::GetRecordCount());
    m_VBO->NewFrame(4);
    EXPECT_EQ(0u, MetalDynamicVBO::GetRecordCount());
    // Both slices come from one pool buffer and hold a reference each, so its count falls by two.
    EXPECT_EQ(held - 2, buffer->retainCount()) << "the vertex and index slices let go of their chunk";
    EXPECT_FALSE(m_VBO->IsHandleValid(handle));
    m_Watching->draws.clear();
    m_VBO->DrawChunk(handle, 1, 1, nullptr, nullptr, 0);
    EXPECT_TRUE(m_Watching->draws.empty()) << "a handle of an earlier frame draws nothing";
}
} // namespace
