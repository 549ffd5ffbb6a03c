/*
 * Drives GenericDynamicVBO against a recording device and compares the buffers, writes and draws
 * that reach it. A chunk goes through a fixed order of calls: GetChunk hands out pointers, the
 * test writes through them, ReleaseChunk commits the counts, and DrawChunk turns the handle into
 * one recorded draw or none. Mode 1 gives each chunk buffers of its own, mode 2 places chunks one
 * behind another in larger buffers. Handles are tied to a frame: ending it makes them stale and
 * lets the buffers be used again. The main-thread frame counter is global, so the fixture moves it
 * on before each test.
 */
#include "Runtime/Graphics/DynamicVBO.h"
#include "tests/Runtime/Graphics/Mesh/MeshTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
using gfxrecord::Call;

// Passed to DrawChunk both as the channels asked for and as those the chunk has; with the two
// equal, no default streams are added.
constexpr uint32_t kPosition = 0x01;

class DynamicVBOTest : public VertexTest
{
protected:
    // Every test starts on a frame of its own: chunk numbers from 0.
    void SetUp() override
    {
        VertexTest::SetUp();
        EndFrame(nullptr);
    }

    // The frame boundary as the device passes it on.
    static void EndFrame(DynamicVBO* vbo)
    {
        // Gives the number of the frame that has just ended, not of the new one. NewFrame puts the
        // dynamic VBO one past it: an ended frame 41 makes 42 current.
        const uint32_t ended = AdvanceDynamicVBOMainThreadFrame();
        if (vbo != nullptr)
            vbo->NewFrame(ended);
    }

    // A chunk of vertices of the stride, each vertex filled with its number,
    // and indices 0, 1, 2, ...
    bool Fill(DynamicVBO& vbo, DynamicVBOChunkHandle& handle, uint32_t stride, uint32_t vertices, uint32_t indices,
              GfxPrimitiveType topology = kPrimitiveTriangles)
    {
        if (!vbo.GetChunk(stride, vertices, indices, topology, handle))
            return false;
        // All bytes of vertex v hold v + 1, so vertex 0 differs from zeroed memory and vertex 10
        // reads as 11 wherever it lands. memset keeps the low 8 bits, so vertex 255 holds 0 and
        // byte checks have to use low vertex numbers.
        for (uint32_t v = 0; v < vertices; ++v)
            std::memset(static_cast<uint8_t*>(handle.vertexPtr) + v * stride, int(v + 1), stride);
        for (uint32_t i = 0; i < indices; ++i)
            static_cast<uint16_t*>(handle.indexPtr)[i] = static_cast<uint16_t>(i);
        return true;
    }

    // Index buffers are made through CreateVertexBuffer too, with another target, so this counts
    // both kinds.
    size_t Creations() const { return device.CountOf("CreateVertexBuffer"); }

    // firstByte is a byte offset while count is in 16-bit indices: 3 indices at byte 6 cover bytes
    // 6 to 11. The range must lie inside the buffer, since memcpy checks nothing.
    static std::vector<uint16_t> Indices(GfxBuffer* buffer, uint32_t firstByte, uint32_t count)
    {
        const std::vector<uint8_t>& bytes = RecordingGfxDevice::BufferBytes(buffer);
        std::vector<uint16_t> indices(count);
        std::memcpy(indices.data(), bytes.data() + firstByte, count * 2);
        return indices;
    }
};

// Follows one chunk through its life in mode 1. Four vertices of 24 bytes and six 2-byte indices
// reserve 96 and 12 bytes; releasing with 3 and 3 commits 72 and 6. The reserved counts size the
// buffers, the released counts decide what is drawn.
TEST_F(DynamicVBOTest, AChunkIsTakenWrittenCommittedAndDrawnAgain)
{
    GenericDynamicVBO vbo(device, 1, 0, 0);
    DynamicVBOChunkHandle handle;
    ASSERT_TRUE(Fill(vbo, handle, 24, 4, 6));
    EXPECT_TRUE(vbo.IsChunkActive());
    EXPECT_EQ(handle.chunkIndex, 0u);
    EXPECT_EQ(handle.frameTag, GetDynamicVBOMainThreadFrame() & 0x7FFFFFFFu);
    ASSERT_EQ(vbo.GetVertexBuffers().size(), 1u);
    GfxBuffer* vertices = vbo.GetVertexBuffers()[0];
    GfxBuffer* indices = vbo.GetIndexBuffers()[0];
    vbo.ReleaseChunk(handle, 3, 3);
    // The order is part of the check: vertex memory is made and opened before index memory, and
    // both writes stay open until ReleaseChunk ends them, vertices first.
    EXPECT_EQ(device.CallsNamed({"CreateVertexBuffer", "BeginBufferWrite", "EndBufferWrite"}),
              (std::vector<std::string>{
                  Call("CreateVertexBuffer", 96ul, 1u, 1u, false, 0u), Call("BeginBufferWrite", vertices, 0ul, 96ul),
                  Call("CreateVertexBuffer", 12ul, 2u, 1u, false, 0u), Call("BeginBufferWrite", indices, 0ul, 12ul),
                  Call("EndBufferWrite", vertices, 72ul), Call("EndBufferWrite", indices, 6ul)}));
    EXPECT_EQ(vertices->GetDesc().extraA, 1u);

    // Null ranges with a count of 0 draw the whole chunk. Drawing does not use it up, so the same
    // handle can be drawn twice.
    vbo.DrawChunk(handle, kPosition, kPosition, nullptr, nullptr, 0);
    vbo.DrawChunk(handle, kPosition, kPosition, nullptr, nullptr, 0);
    ASSERT_EQ(device.draws.size(), 2u);
    for (const RecordingGfxDevice::RecordedDraw& draw : device.draws)
    {
        EXPECT_EQ(draw.indexBuffer, indices);
        ASSERT_EQ(draw.streams.size(), 1u);
        EXPECT_EQ(draw.streams[0].buffer, vertices);
        EXPECT_EQ(draw.streams[0].stride, 24u);
        ASSERT_EQ(draw.ranges.size(), 1u);
        EXPECT_EQ(draw.ranges[0].topology, kPrimitiveTriangles);
        EXPECT_EQ(draw.ranges[0].indexCount, 3u);
        EXPECT_EQ(draw.ranges[0].vertexCount, 3u);
        EXPECT_EQ(draw.ranges[0].baseVertex, 0u);
        EXPECT_EQ(draw.channelMask, kPosition);
    }
    // The bytes went into the device's buffers.
    EXPECT_EQ(RecordingGfxDevice::BufferBytes(vertices)[24 * 2], 3);
    EXPECT_EQ(Indices(indices, 0, 3), (std::vector<uint16_t>{0, 1, 2}));
}

// ReleaseChunk cuts each count to what GetChunk reserved: 100 and 100 become 4 and 6, and the
// vertex write ends at 4 * 16 = 64 bytes. Uncut, it would commit 1600 bytes of a 64-byte buffer.
TEST_F(DynamicVBOTest, CountsAboveTheReservedOnesAreCut)
{
    GenericDynamicVBO vbo(device, 1, 0, 0);
    DynamicVBOChunkHandle handle;
    ASSERT_TRUE(Fill(vbo, handle, 16, 4, 6));
    vbo.ReleaseChunk(handle, 100, 100);
    EXPECT_EQ(vbo.GetChunkRecord(handle, false)->vertexCount, 4u);
    EXPECT_EQ(vbo.GetChunkRecord(handle, false)->indexCount, 6u);
    EXPECT_EQ(device.CountOf("EndBufferWrite"), 2u);
    EXPECT_EQ(device.CallsNamed({"EndBufferWrite"})[0], Call("EndBufferWrite", vbo.GetVertexBuffers()[0], 64ul));
}

// A handle holds a chunk number and the frame it was taken in. Asking for a chunk through a stale
// handle writes both anew: `kept` goes from chunk 1 to chunk 0 of the next frame. The copy `old`
// preserves the earlier values, which must draw nothing.
TEST_F(DynamicVBOTest, AHandleOfAnEarlierFrameIsRenewed)
{
    GenericDynamicVBO vbo(device, 2, 1024, 1024);
    DynamicVBOChunkHandle first;
    DynamicVBOChunkHandle kept;
    ASSERT_TRUE(Fill(vbo, first, 16, 3, 0));
    vbo.ReleaseChunk(first, 3, 0);
    ASSERT_TRUE(Fill(vbo, kept, 16, 3, 0));
    vbo.ReleaseChunk(kept, 3, 0);
    EXPECT_EQ(kept.chunkIndex, 1u);
    const DynamicVBOChunkHandle old = kept;
    EndFrame(&vbo);
    EXPECT_FALSE(vbo.IsHandleValid(old));
    // Drawn after the frame ended, the old chunk draws nothing.
    vbo.DrawChunk(old, kPosition, kPosition, nullptr, nullptr, 0);
    EXPECT_TRUE(device.draws.empty());

    ASSERT_TRUE(Fill(vbo, kept, 16, 2, 0));
    EXPECT_EQ(kept.chunkIndex, 0u);
    EXPECT_EQ(kept.frameTag, GetDynamicVBOMainThreadFrame() & 0x7FFFFFFFu);
    vbo.ReleaseChunk(kept, 2, 0);
    // Two frames on, the parity is the same: the old handle still draws nothing.
    EndFrame(&vbo);
    // Two chunks are taken so that number 1, the one in `old`, exists in this frame as well;
    // matching by number alone would find a chunk.
    ASSERT_TRUE(Fill(vbo, first, 16, 5, 0));
    ASSERT_TRUE(Fill(vbo, kept, 16, 5, 0));
    vbo.DrawChunk(old, kPosition, kPosition, nullptr, nullptr, 0);
    EXPECT_TRUE(device.draws.empty());
}

// Each quad a, b, c, d becomes the triangles a, b, c and a, c, d when the chunk is released, so
// six indices come out for every four that go in. Only whole quads count: 6 vertices give one, 3
// give none. The chunk is indexed afterwards even if the caller supplied no indices.
TEST_F(DynamicVBOTest, QuadsWithoutNativeSupportBecomeTriangles)
{
    GenericDynamicVBO vbo(device, 1, 0, 0);
    struct Case
    {
        const char* name;
        uint32_t vertices;
        std::vector<uint16_t> quadIndices;
        std::vector<uint16_t> triangles;
    };
    // Empty quadIndices mean the quads follow the vertex order. The caller's nine indices make two
    // quads, 7 6 5 4 and 3 2 1 0, and the trailing 9 is dropped.
    const Case cases[] = {
        // The last two vertices are left out.
        {"six vertices", 6, {}, {0, 1, 2, 0, 2, 3}},
        {"eight vertices", 8, {}, {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}},
        {"caller's indices", 8, {7, 6, 5, 4, 3, 2, 1, 0, 9}, {7, 6, 5, 7, 5, 4, 3, 2, 1, 3, 1, 0}},
        {"one vertex", 1, {}, {}},
        {"three vertices", 3, {}, {}},
        {"three indices", 4, {0, 1, 2}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        device.draws.clear();
        DynamicVBOChunkHandle handle;
        const uint32_t indexCount = static_cast<uint32_t>(c.quadIndices.size());
        const size_t indexBuffers = vbo.GetIndexBuffers().size();
        ASSERT_TRUE(vbo.GetChunk(12, c.vertices, indexCount, kPrimitiveQuads, handle));
        // The caller's quad indices are kept aside, not in device memory.
        if (indexCount != 0)
            std::memcpy(handle.indexPtr, c.quadIndices.data(), indexCount * 2);
        EXPECT_EQ(vbo.GetIndexBuffers().size(), indexBuffers);
        // GetChunk has already opened the vertex write by now, so a BeginBufferWrite counted after
        // this point is the index write that ReleaseChunk opens for the triangles.
        const size_t indexBuffersBefore = device.CountOf("BeginBufferWrite");
        vbo.ReleaseChunk(handle, c.vertices, indexCount);
        const DynamicVBOChunk* chunk = vbo.GetChunkRecord(handle, false);
        EXPECT_EQ(chunk->topology, kPrimitiveTriangles);
        // Stays true without any triangles. An index count of 0 then draws nothing, whereas a
        // chunk taken for unindexed would be drawn from its vertices.
        EXPECT_TRUE(chunk->hasIndices);
        EXPECT_EQ(chunk->indexCount, c.triangles.size());
        // Index memory only where there are triangles.
        EXPECT_EQ(device.CountOf("BeginBufferWrite") - indexBuffersBefore, c.triangles.empty() ? 0u : 1u);
        vbo.DrawChunk(handle, kPosition, kPosition, nullptr, nullptr, 0);
        if (c.triangles.empty())
        {
            EXPECT_TRUE(device.draws.empty());
            continue;
        }
        ASSERT_EQ(device.draws.size(), 1u);
        const RecordingGfxDevice::RecordedDraw& draw = device.draws[0];
        EXPECT_EQ(draw.ranges[0].topology, kPrimitiveTriangles);
        EXPECT_EQ(draw.ranges[0].indexCount, c.triangles.size());
        EXPECT_EQ(Indices(draw.indexBuffer, draw.ranges[0].firstIndexByte, draw.ranges[0].indexCount), c.triangles);
    }
}

// With native quads nothing is converted. GetChunk makes the index buffer at once, where the
// converting path keeps quad indices aside until release, and the topology and all four indices
// reach the draw unchanged.
TEST_F(DynamicVBOTest, NativeQuadsGoStraightToTheDevice)
{
    GetGraphicsCaps().hasNativeQuads = true;
    GenericDynamicVBO vbo(device, 1, 0, 0);
    DynamicVBOChunkHandle handle;
    ASSERT_TRUE(Fill(vbo, handle, 12, 4, 4, kPrimitiveQuads));
    ASSERT_EQ(vbo.GetIndexBuffers().size(), 1u);
    vbo.ReleaseChunk(handle, 4, 4);
    vbo.DrawChunk(handle, kPosition, kPosition, nullptr, nullptr, 0);
    ASSERT_EQ(device.draws.size(), 1u);
    EXPECT_EQ(device.draws[0].ranges[0].topology, kPrimitiveQuads);
    EXPECT_EQ(device.draws[0].ranges[0].indexCount, 4u);
}

// Three ways to have nothing to draw: an indexed chunk released without indices although it has 4
// vertices, one released without vertices, and a handle that never took a chunk. Draws are not
// cleared in between, so the last check covers all three.
TEST_F(DynamicVBOTest, EmptyChunksDrawNothing)
{
    GenericDynamicVBO vbo(device, 1, 0, 0);
    DynamicVBOChunkHandle indexed;
    ASSERT_TRUE(Fill(vbo, indexed, 16, 4, 6));
    vbo.ReleaseChunk(indexed, 4, 0);
    vbo.DrawChunk(indexed, kPosition, kPosition, nullptr, nullptr, 0);
    DynamicVBOChunkHandle noVertices;
    ASSERT_TRUE(Fill(vbo, noVertices, 16, 4, 0));
    vbo.ReleaseChunk(noVertices, 0, 0);
    vbo.DrawChunk(noVertices, kPosition, kPosition, nullptr, nullptr, 0);
    DynamicVBOChunkHandle never;
    vbo.DrawChunk(never, kPosition, kPosition, nullptr, nullptr, 0);
    EXPECT_TRUE(device.draws.empty());
}

// A DynamicVBORange gives stride, first vertex, vertex count, first index byte and index count.
// However many are passed, one DrawChunk call must make one device draw with a range for each, in
// the same order. At 200 ranges of 3 indices the last begins at byte 1194 and ends at 1200, the
// end of the 600 indices.
TEST_F(DynamicVBOTest, RangesBecomeDeviceRanges)
{
    GenericDynamicVBO vbo(device, 1, 0, 0);
    for (int count : {1, 62, 63, 200})
    {
        SCOPED_TRACE(count);
        for (bool indexed : {true, false})
        {
            device.draws.clear();
            DynamicVBOChunkHandle handle;
            ASSERT_TRUE(Fill(vbo, handle, 20, 400, indexed ? 600 : 0));
            vbo.ReleaseChunk(handle, 400, indexed ? 600 : 0);
            std::vector<DynamicVBORange> ranges(count);
            for (int i = 0; i < count; ++i)
                ranges[i] = DynamicVBORange{i == 0 ? 20u : 99u, uint32_t(i), 3, uint32_t(6 * i), 3};
            vbo.DrawChunk(handle, kPosition, kPosition, nullptr, ranges.data(), count);
            ASSERT_EQ(device.draws.size(), 1u);
            const RecordingGfxDevice::RecordedDraw& draw = device.draws[0];
            ASSERT_EQ(draw.ranges.size(), size_t(count));
            // The stride comes from the first range.
            EXPECT_EQ(draw.streams[0].stride, 20u);
            EXPECT_EQ(draw.indexBuffer != nullptr, indexed);
            for (int i = 0; i < count; ++i)
            {
                // Range 5 gives base vertex 5 with indices and first vertex 5 without, the other
                // field staying 0. Without indices the index fields come out as 0 although the
                // ranges passed in have them set.
                const DrawBuffersRange& r = draw.ranges[i];
                EXPECT_EQ(r.topology, kPrimitiveTriangles);
                EXPECT_EQ(r.vertexCount, 3u);
                EXPECT_EQ(r.indexCount, indexed ? 3u : 0u);
                EXPECT_EQ(r.firstIndexByte, indexed ? uint32_t(6 * i) : 0u);
                EXPECT_EQ(r.baseVertex, indexed ? uint32_t(i) : 0u);
                EXPECT_EQ(r.firstVertex, indexed ? 0u : uint32_t(i));
                EXPECT_EQ(r.instanceCount, 0u);
            }
        }
    }
}

// A range counts its first vertex from the start of its chunk, so the chunk's place in the buffer
// has to be added. In mode 2 the 10 earlier vertices of 24 bytes put the chunk at byte 240, vertex
// 10, and range vertex 10 becomes 20. In mode 1 the chunk has its own buffer and 10 stays 10.
TEST_F(DynamicVBOTest, RangesWithAFirstVertexLandOnThatVertexInBothModes)
{
    struct Case
    {
        int mode;
        bool indexed;
        // Vertex 10 of the range's chunk, which follows a chunk of 10 in mode 2.
        uint32_t expectedVertex;
    };
    const Case cases[] = {{1, true, 10}, {1, false, 10}, {2, true, 20}, {2, false, 20}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << (c.indexed ? " indexed" : ""));
        device.draws.clear();
        GenericDynamicVBO vbo(device, c.mode, c.mode == 2 ? 4096 : 0, c.mode == 2 ? 4096 : 0);
        DynamicVBOChunkHandle before;
        DynamicVBOChunkHandle handle;
        ASSERT_TRUE(Fill(vbo, before, 24, 10, c.indexed ? 6 : 0));
        vbo.ReleaseChunk(before, 10, c.indexed ? 6 : 0);
        ASSERT_TRUE(Fill(vbo, handle, 24, 16, c.indexed ? 6 : 0));
        vbo.ReleaseChunk(handle, 16, c.indexed ? 6 : 0);
        const DynamicVBORange range{24, 10, 6, 0, c.indexed ? 6u : 0u};
        vbo.DrawChunk(handle, kPosition, kPosition, nullptr, &range, 1);
        ASSERT_EQ(device.draws.size(), 1u);
        const DrawBuffersRange& r = device.draws[0].ranges[0];
        const uint32_t vertex = c.indexed ? r.baseVertex : r.firstVertex;
        EXPECT_EQ(vertex, c.expectedVertex);
        // The device reads the chunk's own vertex 10 there.
        EXPECT_EQ(RecordingGfxDevice::BufferBytes(device.draws[0].streams[0].buffer)[24 * vertex], 11);
        if (c.indexed)
        {
            // The first chunk's six indices take 12 bytes, and the next start is rounded up to a
            // multiple of the vertex stride, 24.
            EXPECT_EQ(r.firstIndexByte, c.mode == 2 ? 24u : 0u);
        }
    }
}

// Draws address vertices by number, not by byte, so a chunk's offset must be a multiple of its
// stride for a draw to begin exactly at its first vertex. Byte 216 with stride 24 is vertex 9, and
// byte 132 with stride 12 is vertex 11.
TEST_F(DynamicVBOTest, ModeTwoChunksDrawFromTheirOwnFirstVertexWhateverCameBefore)
{
    struct Step
    {
        uint32_t stride;
        uint32_t vertices;
        // Where the chunk lands in its vertex buffer.
        uint32_t byteOffset;
        bool newBuffer;
    };
    // 256-byte buffers: offsets are rounded up to the chunk's stride, and a
    // chunk that reaches the end moves to the next buffer.
    const Step steps[] = {
        {24, 3, 0, true},    // 72 bytes
        {20, 2, 80, false},  // 72 rounded up to 80
        {16, 5, 128, false}, // 120 rounded up to 128
        {24, 1, 216, false}, // 208 rounded up to 216
        {16, 8, 0, true},    // 240 + 128 passes the end: the next buffer
        {12, 4, 132, false}, // 128 rounded up to 132
    };
    for (bool indexed : {true, false})
    {
        SCOPED_TRACE(indexed ? "indexed" : "not indexed");
        EndFrame(nullptr);
        GenericDynamicVBO vbo(device, 2, 256, 256);
        GfxBuffer* last = nullptr;
        for (const Step& step : steps)
        {
            SCOPED_TRACE(testing::Message() << "stride " << step.stride << ", " << step.vertices << " vertices");
            DynamicVBOChunkHandle handle;
            ASSERT_TRUE(Fill(vbo, handle, step.stride, step.vertices, indexed ? 3 : 0));
            vbo.ReleaseChunk(handle, step.vertices, indexed ? 3 : 0);
            const DynamicVBOChunk* record = vbo.GetChunkRecord(handle, false);
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(record->vertexByteOffset, step.byteOffset);
            EXPECT_EQ(record->vertexBuffer != last, step.newBuffer);
            last = record->vertexBuffer;

            // The whole chunk, then one range of another stride over it.
            const DynamicVBORange otherStride{8, 0, 1, 0, indexed ? 3u : 0u};
            // A range of another stride rounds its first vertex up, as the chunk may not begin on
            // a multiple of it. At byte 132 stride 8 gives (132 + 7) / 8 = 17, byte 136; rounding
            // down to 16 would begin at byte 128, before the chunk.
            const uint32_t expected[] = {step.byteOffset / step.stride, (step.byteOffset + 7) / 8};
            for (int draw = 0; draw < 2; ++draw)
            {
                device.draws.clear();
                vbo.DrawChunk(handle, kPosition, kPosition, nullptr, draw == 0 ? nullptr : &otherStride, draw);
                ASSERT_EQ(device.draws.size(), 1u);
                const DrawBuffersRange& r = device.draws[0].ranges[0];
                EXPECT_EQ(indexed ? r.baseVertex : r.firstVertex, expected[draw]) << "draw " << draw;
                EXPECT_EQ(indexed ? r.firstVertex : r.baseVertex, 0u) << "draw " << draw;
            }
            // With its own stride the device reads the chunk's own first vertex there.
            EXPECT_EQ(RecordingGfxDevice::BufferBytes(record->vertexBuffer)[step.byteOffset], 1);
        }
    }
}

// A device that makes its buffers of another size than asked.
class ResizingDevice : public RecordingGfxDevice
{
public:
    explicit ResizingDevice(uint64_t (*resize)(uint64_t)) : m_Resize(resize) {}
    // Changes the size in a copy of the description and lets the recording device make the buffer.
    // Index buffers are resized as well, but only vertex buffers are counted.
    GfxBuffer* CreateVertexBuffer(const GfxBufferDescription& desc, const void* data, uint32_t flags) override
    {
        GfxBufferDescription made = desc;
        made.size = m_Resize(desc.size);
        if (desc.target == kGfxBufferTargetVertex)
            ++vertexBuffersMade;
        return RecordingGfxDevice::CreateVertexBuffer(made, data, flags);
    }
    int vertexBuffersMade = 0;

private:
    uint64_t (*m_Resize)(uint64_t);
};

// In mode 2 a buffer is kept only if it has at least the power-of-two size the request needs, and
// no less than the minimum; merely holding the chunk is not enough. In the last case 256 is made
// as 384, the chunk of 20 * 16 = 320 bytes needs 512, so the buffer is made again as 768, which
// also serves the third chunk.
TEST_F(DynamicVBOTest, ModeTwoKeepsAFittingBufferOnlyWhileItHoldsThePowerOfTwoSize)
{
    struct Case
    {
        const char* name;
        uint64_t (*resize)(uint64_t);
        // Chunks of 16-byte vertices, one after the other in the first buffer
        // (asked with at least 256 bytes).
        std::vector<uint32_t> vertices;
        int vertexBuffersMade;
    };
    const Case cases[] = {
        {"as asked", [](uint64_t size) { return size; }, {1, 1, 1}, 1},
        // Below the minimum though it holds the chunks: made again for each.
        {"half", [](uint64_t size) { return size / 2; }, {1, 1, 1}, 3},
        // Not a power of two, above the size asked: kept...
        {"larger", [](uint64_t size) { return size + 16; }, {1, 1, 1}, 1},
        // ...until a chunk of 320 bytes needs 512 though 384 hold it.
        {"one and a half", [](uint64_t size) { return size * 3 / 2; }, {1, 20, 1}, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EndFrame(nullptr);
        ResizingDevice resizing(c.resize);
        {
            GenericDynamicVBO vbo(resizing, 2, 256, 256);
            uint32_t offset = 0;
            for (uint32_t vertices : c.vertices)
            {
                DynamicVBOChunkHandle handle;
                ASSERT_TRUE(Fill(vbo, handle, 16, vertices, 0));
                vbo.ReleaseChunk(handle, vertices, 0);
                EXPECT_EQ(vbo.GetChunkRecord(handle, false)->vertexByteOffset, offset);
                offset += 16 * vertices;
            }
            EXPECT_EQ(resizing.vertexBuffersMade, c.vertexBuffersMade);
        }
    }
}

// Mode 1 pairs the n-th chunk of a frame with the n-th buffer and keeps that buffer while the size
// asked for stays the same. Sizes are exact: 4 and 7 vertices of 20 bytes give 80 and 140, six
// indices give 12.
TEST_F(DynamicVBOTest, ModeOneGivesEachChunkAnExactBuffer)
{
    GenericDynamicVBO vbo(device, 1, 0, 0);
    auto frame = [&](uint32_t secondVertices)
    {
        for (uint32_t vertices : {4u, secondVertices})
        {
            DynamicVBOChunkHandle handle;
            ASSERT_TRUE(Fill(vbo, handle, 20, vertices, 6));
            vbo.ReleaseChunk(handle, vertices, 6);
        }
        EndFrame(&vbo);
    };
    frame(7);
    ASSERT_EQ(vbo.GetVertexBuffers().size(), 2u);
    EXPECT_EQ(vbo.GetVertexBuffers()[0]->GetDesc().size, 80u);
    EXPECT_EQ(vbo.GetVertexBuffers()[1]->GetDesc().size, 140u);
    EXPECT_EQ(vbo.GetIndexBuffers()[1]->GetDesc().size, 12u);
    EXPECT_EQ(Creations(), 4u);
    // A steady frame creates nothing.
    frame(7);
    EXPECT_EQ(Creations(), 4u);
    EXPECT_EQ(vbo.GetVertexBuffers().size(), 2u);
    // A size change recreates that chunk's buffer only, smaller too.
    GfxBuffer* unchanged = vbo.GetVertexBuffers()[0];
    device.calls.clear();
    frame(5);
    // Five vertices would fit in the old 140 bytes, yet the buffer is made again at 100: the size
    // has to be equal, not just sufficient.
    EXPECT_EQ(device.CallsNamed({"CreateVertexBuffer"}),
              (std::vector<std::string>{Call("CreateVertexBuffer", 100ul, 1u, 1u, false, 0u)}));
    EXPECT_EQ(device.CountOf("DeleteBuffer"), 1u);
    EXPECT_EQ(vbo.GetVertexBuffers()[0], unchanged);
    EXPECT_EQ(vbo.GetVertexBuffers()[1]->GetDesc().size, 100u);
}

// The two sizes are minimums. Chunks `a` and `b` share one buffer of each kind; `big` asks for 100
// * 12000 = 1200000 bytes, more than the 1048576 of the minimum, and gets a buffer of 2097152.
TEST_F(DynamicVBOTest, ModeTwoSubAllocatesFromPowerOfTwoBuffers)
{
    GenericDynamicVBO vbo(device, 2, 0x100000, 0x10000);
    DynamicVBOChunkHandle a;
    DynamicVBOChunkHandle b;
    ASSERT_TRUE(Fill(vbo, a, 24, 3, 6));
    vbo.ReleaseChunk(a, 3, 6);
    ASSERT_TRUE(Fill(vbo, b, 20, 2, 3));
    vbo.ReleaseChunk(b, 2, 3);
    ASSERT_EQ(vbo.GetVertexBuffers().size(), 1u);
    EXPECT_EQ(vbo.GetVertexBuffers()[0]->GetDesc().size, 0x100000u);
    EXPECT_EQ(vbo.GetIndexBuffers()[0]->GetDesc().size, 0x10000u);
    EXPECT_EQ(vbo.GetVertexBuffers()[0]->GetDesc().usage, 2u);
    // After 72 bytes the next chunk of stride 20 starts at 80; its indices,
    // after 12 bytes, on a multiple of the vertex stride too.
    EXPECT_EQ(vbo.GetChunkRecord(b, false)->vertexByteOffset, 80u);
    EXPECT_EQ(vbo.GetChunkRecord(b, false)->indexByteOffset, 20u);
    // A request above the minimum gets the next power of two.
    DynamicVBOChunkHandle big;
    ASSERT_TRUE(Fill(vbo, big, 100, 12000, 0));
    vbo.ReleaseChunk(big, 12000, 0);
    ASSERT_EQ(vbo.GetVertexBuffers().size(), 2u);
    EXPECT_EQ(vbo.GetVertexBuffers()[1]->GetDesc().size, 0x200000u);
    EXPECT_EQ(vbo.GetChunkRecord(big, false)->vertexBuffer, vbo.GetVertexBuffers()[1]);
}

// A chunk is placed behind another only if it ends before the buffer does. Moving on starts at
// offset 0 of the next buffer, and later chunks go on from there: the third would also have fitted
// behind the first, but lands behind the second.
TEST_F(DynamicVBOTest, ModeTwoMovesOnWhenAChunkReachesTheEnd)
{
    GenericDynamicVBO vbo(device, 2, 256, 256);
    std::vector<GfxBuffer*> used;
    const uint32_t vertices[] = {8, 8, 4};
    const uint32_t offsets[] = {0, 0, 128};
    for (int i = 0; i < 3; ++i)
    {
        DynamicVBOChunkHandle handle;
        ASSERT_TRUE(Fill(vbo, handle, 16, vertices[i], 0));
        vbo.ReleaseChunk(handle, vertices[i], 0);
        used.push_back(vbo.GetChunkRecord(handle, false)->vertexBuffer);
        EXPECT_EQ(vbo.GetChunkRecord(handle, false)->vertexByteOffset, offsets[i]) << i;
    }
    // 128 + 128 reaches exactly the end of the 256 bytes: the second chunk
    // takes the next buffer; the third, of 64, fits behind it.
    EXPECT_NE(used[0], used[1]);
    EXPECT_EQ(used[1], used[2]);
    EXPECT_EQ(vbo.GetVertexBuffers().size(), 2u);
}

// A new frame makes the old handles stale but keeps the buffers, so a second equal frame creates
// none. Three indexed chunks cost 6 buffers in mode 1, a pair each, and 2 in mode 2, where 3 * 512
// vertex bytes fit in 4096.
TEST_F(DynamicVBOTest, NewFrameEmptiesItsRecordsAndRewinds)
{
    for (int mode : {1, 2})
    {
        SCOPED_TRACE(mode);
        GenericDynamicVBO vbo(device, mode, mode == 2 ? 4096 : 0, mode == 2 ? 4096 : 0);
        const size_t creationsBefore = Creations();
        // Ends the frame itself instead of calling EndFrame, because the check after it needs the
        // number of the ended frame.
        auto frame = [&]
        {
            std::vector<DynamicVBOChunkHandle> handles(3);
            for (DynamicVBOChunkHandle& handle : handles)
            {
                ASSERT_TRUE(Fill(vbo, handle, 32, 16, 24));
                vbo.ReleaseChunk(handle, 16, 24);
            }
            ASSERT_NE(vbo.GetChunkRecord(handles[2], false), nullptr);
            const uint32_t ended = AdvanceDynamicVBOMainThreadFrame();
            vbo.NewFrame(ended);
            EXPECT_EQ(vbo.GetChunkRecord(handles[0], false), nullptr);
            EXPECT_EQ(GetDynamicVBORenderThreadFrame(), ended + 1);
        };
        frame();
        const size_t firstFrame = Creations() - creationsBefore;
        EXPECT_EQ(firstFrame, mode == 1 ? 6u : 2u);
        device.calls.clear();
        frame();
        // Steady: no buffer is made, and the first chunk starts at the start
        // of the first buffer again.
        EXPECT_EQ(Creations(), 0u);
        EXPECT_EQ(device.CallsNamed({"BeginBufferWrite"})[0],
                  Call("BeginBufferWrite", vbo.GetVertexBuffers()[0], 0ul, 512ul));
    }
}

// When a buffer is refused, GetChunk returns false and leaves null pointers, but the handle still
// leads to a record, with counts of 0. A caller can go on to ReleaseChunk and DrawChunk as usual:
// the 4 and 6 passed to release commit nothing.
TEST_F(DynamicVBOTest, AFailedBufferGivesNullPointersAndAnEmptyChunk)
{
    GenericDynamicVBO vbo(device, 1, 0, 0);
    device.buffersCreate = false;
    DynamicVBOChunkHandle handle;
    EXPECT_FALSE(vbo.GetChunk(24, 4, 6, kPrimitiveTriangles, handle));
    EXPECT_FALSE(vbo.IsChunkActive());
    EXPECT_EQ(handle.vertexPtr, nullptr);
    EXPECT_EQ(handle.indexPtr, nullptr);
    const DynamicVBOChunk* chunk = vbo.GetChunkRecord(handle, false);
    ASSERT_NE(chunk, nullptr);
    EXPECT_EQ(chunk->vertexCount, 0u);
    EXPECT_EQ(chunk->indexCount, 0u);
    // The caller may still release it; nothing more is committed or drawn.
    vbo.ReleaseChunk(handle, 4, 6);
    vbo.DrawChunk(handle, kPosition, kPosition, nullptr, nullptr, 0);
    EXPECT_TRUE(device.draws.empty());
    EXPECT_EQ(device.CountOf("EndBufferWrite"), 0u);

    // Index memory refused after vertex memory was given: the vertex write is ended empty.
    device.buffersCreate = true;
    GenericDynamicVBO reusing(device, 1, 0, 0);
    DynamicVBOChunkHandle vertices;
    // This frame leaves a 96-byte vertex buffer behind and no index buffer. The next request finds
    // its 24 * 4 vertex bytes there, so only making the index buffer can fail.
    ASSERT_TRUE(Fill(reusing, vertices, 24, 4, 0));
    reusing.ReleaseChunk(vertices, 4, 0);
    EndFrame(&reusing);
    device.buffersCreate = false;
    device.calls.clear();
    DynamicVBOChunkHandle both;
    EXPECT_FALSE(reusing.GetChunk(24, 4, 6, kPrimitiveTriangles, both));
    EXPECT_EQ(device.CallsNamed({"BeginBufferWrite", "EndBufferWrite"}),
              (std::vector<std::string>{Call("BeginBufferWrite", reusing.GetVertexBuffers()[0], 0ul, 96ul),
                                        Call("EndBufferWrite", reusing.GetVertexBuffers()[0], 0ul)}));
    EXPECT_EQ(both.vertexPtr, nullptr);
}

// Mask 0x07 asks for three channels while the chunk has one, so two default streams are added
// behind the chunk's own. A draw's first vertex applies to each stream, so the defaults must reach
// the last vertex drawn, not just hold 30: the chunk begins at byte 480, vertex 40, and 40 + 30 =
// 70.
TEST_F(DynamicVBOTest, MissingChannelsGetDefaultStreamsForTheVerticesDrawn)
{
    GenericDynamicVBO vbo(device, 2, 4096, 4096);
    DynamicVBOChunkHandle first;
    DynamicVBOChunkHandle handle;
    ASSERT_TRUE(Fill(vbo, first, 12, 40, 0));
    vbo.ReleaseChunk(first, 40, 0);
    ASSERT_TRUE(Fill(vbo, handle, 12, 30, 0));
    vbo.ReleaseChunk(handle, 30, 0);
    // Normal and colour asked for, only positions there.
    vbo.DrawChunk(handle, 0x07, kPosition, nullptr, nullptr, 0);
    ASSERT_EQ(device.draws.size(), 1u);
    const RecordingGfxDevice::RecordedDraw& draw = device.draws[0];
    ASSERT_EQ(draw.streams.size(), 3u);
    EXPECT_EQ(draw.streams[1].buffer, device.GetDefaultVertexStream(kDefaultStreamNormalTangentBytes, 1).buffer);
    EXPECT_EQ(draw.streams[2].buffer, device.GetDefaultVertexStream(kDefaultStreamColor, 1).buffer);
    // Vertices 40 to 69 of the buffer are drawn: the defaults cover 70, rounded to 128.
    EXPECT_EQ(draw.ranges[0].firstVertex, 40u);
    EXPECT_EQ(draw.streams[2].buffer->GetDesc().size, 128u * 8);
}

// A dynamic VBO made on another thread keeps its own frame number. NewFrame(41) makes 42 current
// there, the chunks get numbers 0 and 1, and their tags carry kDynamicVBORenderThreadTag, which
// keeps them apart from main-thread handles. The results are checked after join, when the worker
// no longer touches them.
TEST_F(DynamicVBOTest, ADynamicVBOMadeOffTheMainThreadCountsOnItsOwn)
{
    const uint32_t mainFrame = GetDynamicVBOMainThreadFrame();
    DynamicVBOChunkHandle handles[2];
    bool renderThread = false;
    size_t draws = 0;
    std::thread worker(
        [&]
        {
            GenericDynamicVBO vbo(device, 1, 0, 0);
            renderThread = vbo.IsRenderThread();
            vbo.NewFrame(41);
            for (DynamicVBOChunkHandle& handle : handles)
            {
                if (Fill(vbo, handle, 16, 4, 0))
                    vbo.ReleaseChunk(handle, 4, 0);
            }
            vbo.DrawChunk(handles[1], kPosition, kPosition, nullptr, nullptr, 0);
            draws = device.draws.size();
        });
    worker.join();
    EXPECT_TRUE(renderThread);
    EXPECT_EQ(handles[0].chunkIndex, 0u);
    EXPECT_EQ(handles[1].chunkIndex, 1u);
    EXPECT_EQ(handles[1].frameTag, 42u | kDynamicVBORenderThreadTag);
    EXPECT_EQ(draws, 1u);
    EXPECT_EQ(GetDynamicVBOMainThreadFrame(), mainFrame);

    // A main-thread dynamic VBO takes no render-thread handle.
    GenericDynamicVBO vbo(device, 1, 0, 0);
    EXPECT_FALSE(vbo.IsRenderThread());
    // Told of the same ended frame, it still refuses the worker's handle, whose tag marks it as
    // belonging to the other kind.
    vbo.NewFrame(41);
    EXPECT_FALSE(vbo.IsHandleValid(handles[1]));
}
} // namespace
