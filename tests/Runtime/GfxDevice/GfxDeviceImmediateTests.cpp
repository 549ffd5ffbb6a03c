/*
 * Drives the device's immediate mode, in which a batch is opened, fed one vertex at a time and
 * closed, and checks the draws that come out on the recording device. A batch is written into
 * dynamic VBO chunks of 768 vertices, so a long one turns into several draws, and a strip carries
 * vertices from one chunk to the next. The tests read the draw list, the buffer bytes behind a
 * draw and the log. The fixture must mark a vertex program active before a batch ends, since
 * otherwise the batch yields no draw.
 */
#include "Runtime/Graphics/DynamicVBO.h"
#include "tests/Runtime/GfxDevice/GfxDeviceTestSupport.h"

#include <cstring>
#include <vector>

namespace
{
constexpr uint32_t kAllChannels = 127;
// 88 bytes are 22 floats: 3 of position, 3 of normal, 4 of colour and 4 texture units of 3 each.
constexpr int kVertexSize = 88;

class ImmediateModeTest : public GfxDeviceTest
{
protected:
    void SetUp() override
    {
        GfxDeviceTest::SetUp();
        device.shaderActive[1] = true;
        device.EndDynamicVBOFrame(AdvanceDynamicVBOMainThreadFrame());
    }
    void TearDown() override
    {
        // The dynamic VBO is released while the device is still set up, so this comes before the
        // base class teardown.
        device.ReleaseDynamicVBO();
        GfxDeviceTest::TearDown();
    }

    // The 88-byte record of vertex i of a draw.
    static std::vector<float> VertexOf(const RecordingGfxDevice::RecordedDraw& draw, uint32_t i)
    {
        const std::vector<uint8_t>& bytes = RecordingGfxDevice::BufferBytes(draw.streams[0].buffer);
        // The record's byte offset: with baseVertex 0, firstVertex 768 and i 2 it is 770 * 88 =
        // 67760. The draw must have a stream and a range, as neither is checked here.
        const size_t at = (size_t(draw.ranges[0].baseVertex) + draw.ranges[0].firstVertex + i) * kVertexSize;
        std::vector<float> record(kVertexSize / 4);
        std::memcpy(record.data(), bytes.data() + at, kVertexSize);
        return record;
    }

    std::vector<uint32_t> DrawnVertexCounts() const
    {
        std::vector<uint32_t> counts;
        for (const RecordingGfxDevice::RecordedDraw& draw : device.draws)
            counts.push_back(draw.ranges.empty() ? 0 : draw.ranges[0].vertexCount);
        return counts;
    }

    // Draws one batch whose x coordinate is the vertex number, so float 0 of a record tells which
    // vertex landed there.
    void Vertices(GfxPrimitiveType topology, uint32_t count)
    {
        device.ImmediateBegin(topology, 0xFFFFFFFFu);
        for (uint32_t i = 0; i < count; ++i)
            device.ImmediateVertex(float(i), 0.0f, 0.0f);
        device.ImmediateEnd();
    }
};

struct ChunkCase
{
    GfxPrimitiveType topology;
    uint32_t vertices;
    std::vector<uint32_t> drawn;
    // Vertex numbers the second chunk starts with.
    std::vector<float> carried;
};

TEST_F(ImmediateModeTest, LongBatchesGoOnInANewChunk)
{
    // A triangle strip repeats its last two vertices in the new chunk: 1000 - 768 + 2 = 234. A
    // line strip repeats one, giving 233. Lists and points repeat none, because 768 divides by 2,
    // 3 and 4.
    const ChunkCase cases[] = {
        {kPrimitiveTriangles, 800, {768, 32}, {768}},
        {kPrimitiveTriangleStrip, 1000, {768, 234}, {766, 767, 768}},
        // The line strip keeps its segment across the boundary.
        {kPrimitiveLineStrip, 1000, {768, 233}, {767, 768}},
        {kPrimitiveLines, 770, {768, 2}, {768}},
        {kPrimitivePoints, 5, {5}, {}},
    };
    for (const ChunkCase& test : cases)
    {
        SCOPED_TRACE(int(test.topology));
        device.draws.clear();
        Vertices(test.topology, test.vertices);
        EXPECT_EQ(DrawnVertexCounts(), test.drawn);
        // Stops the test on a wrong count, because the lines below index draws[0] and draws[1].
        ASSERT_EQ(device.draws.size(), test.drawn.size());
        EXPECT_EQ(device.draws[0].ranges[0].topology, test.topology);
        EXPECT_EQ(device.draws[0].channelMask, kAllChannels);
        EXPECT_EQ(device.draws[0].streams[0].stride, uint32_t(kVertexSize));
        for (size_t i = 0; i < test.carried.size(); ++i)
            EXPECT_EQ(VertexOf(device.draws[1], uint32_t(i))[0], test.carried[i]) << i;
        device.EndDynamicVBOFrame(AdvanceDynamicVBOMainThreadFrame());
    }
}

TEST_F(ImmediateModeTest, AttributesGoIntoEachVertexAndBeginResetsThem)
{
    device.ImmediateColor(0.5f, 0.5f, 0.5f, 0.5f);
    device.ImmediateBegin(kPrimitiveTriangles, 0x7);
    // Begin while open changes nothing.
    device.ImmediateBegin(kPrimitiveLines, 0x1);
    device.ImmediateNormal(0, 0, 1);
    device.ImmediateTexCoordAll(7, 8, 9);
    // Replaces unit 2 alone, which is floats 16 to 18 of the record. Units 4 and -1 below are out
    // of range and must leave the four units as they are.
    device.ImmediateTexCoord(2, 1, 2, 3);
    device.ImmediateTexCoord(4, 5, 5, 5);
    device.ImmediateTexCoord(-1, 5, 5, 5);
    device.ImmediateVertex(1, 2, 3);
    device.ImmediateColor(0, 1, 0, 1);
    device.ImmediateVertex(4, 5, 6);
    device.ImmediateVertex(7, 8, 9);
    device.ImmediateEnd();
    ASSERT_EQ(device.draws.size(), 1u);
    const RecordingGfxDevice::RecordedDraw& draw = device.draws[0];
    EXPECT_EQ(draw.ranges[0].topology, kPrimitiveTriangles);
    EXPECT_EQ(draw.channelMask, 0x7u);
    const std::vector<float> first = VertexOf(draw, 0);
    // Position, normal, colour reset to white by begin, four units of coordinates.
    EXPECT_EQ(first, (std::vector<float>{1, 2, 3, 0, 0, 1, 1, 1, 1, 1, 7, 8, 9, 7, 8, 9, 1, 2, 3, 7, 8, 9}));
    const std::vector<float> second = VertexOf(draw, 1);
    // Floats 6 to 9 are the colour, so a colour set between two vertices shows from the next
    // vertex on.
    EXPECT_EQ(std::vector<float>(second.begin() + 6, second.begin() + 10), (std::vector<float>{0, 1, 0, 1}));
    EXPECT_EQ(second[0], 4.0f);
}

TEST_F(ImmediateModeTest, ScriptCallsInAnyOrderStayInsideTheChunk)
{
    LogCapture capture;
    // Vertex and end without a batch, end twice, two vertices of a list.
    device.ImmediateVertex(1, 1, 1);
    device.ImmediateEnd();
    device.ImmediateBegin(kPrimitiveTriangles, 0xFFFFFFFFu);
    device.ImmediateVertex(0, 0, 0);
    device.ImmediateVertex(1, 0, 0);
    device.ImmediateEnd();
    device.ImmediateEnd();
    device.ImmediateVertex(1, 1, 1);
    EXPECT_TRUE(device.draws.empty());
    EXPECT_TRUE(capture.lines.empty()) << capture.Text();
    // A huge batch runs through chunk after chunk.
    Vertices(kPrimitiveQuads, 768 * 3 + 4);
    EXPECT_EQ(DrawnVertexCounts(), (std::vector<uint32_t>{768, 768, 768, 4}));
}

TEST_F(ImmediateModeTest, WithoutAVertexProgramTheVerticesAreDiscarded)
{
    device.shaderActive[1] = false;
    LogCapture capture;
    Vertices(kPrimitiveTriangles, 3);
    EXPECT_TRUE(device.draws.empty());
    EXPECT_TRUE(Logged(capture, "GL.End requires material.SetPass before!"));
    // The chunk was committed all the same.
    EXPECT_EQ(device.CountOf("EndBufferWrite"), 1u);
}

TEST_F(ImmediateModeTest, ARefusedChunkIgnoresTheBatch)
{
    device.buffersCreate = false;
    Vertices(kPrimitiveTriangles, 6);
    device.buffersCreate = true;
    EXPECT_TRUE(device.draws.empty());
    // The refusal must not stick: the next batch draws its own 3 vertices, with none of the 6
    // ignored ones added.
    Vertices(kPrimitiveTriangles, 3);
    EXPECT_EQ(DrawnVertexCounts(), (std::vector<uint32_t>{3}));
}
} // namespace
