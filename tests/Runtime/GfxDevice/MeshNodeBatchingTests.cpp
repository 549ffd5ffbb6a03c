/*
 * Builds render nodes by hand, passes runs of them to DrawMeshNodeBatch on a recording device, and
 * checks how each run is split into dynamic batches, static draws, instanced draws and single
 * draws. TestMesh owns the vertex and index data, a node points at such a mesh, and a run entry
 * picks a node by index together with a sub-mesh. Results come back two ways: the device records
 * its calls and draws, while nodes drawn singly report through a callback into g_SingleDraws.
 * These records pile up across draws, so tests that draw repeatedly clear the ones they compare. A
 * mesh has to outlive the nodes made from it, because they hold plain pointers into it.
 */
#include "Runtime/GfxDevice/GpuInstancing.h"
#include "Runtime/GfxDevice/MeshNodeBatching.h"
#include "Runtime/GfxDevice/SharedGfxData.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "tests/Runtime/GfxDevice/GfxGeometryTestSupport.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using gfxrecord::Call;

// Channel masks as DrawMeshNodeBatch takes them, one bit per channel. The three together give
// 0x0D, the mask that also appears as a literal in the batchability cases.
constexpr uint32_t kPosition = 0x01;
constexpr uint32_t kColor = 0x04;
constexpr uint32_t kUV0 = 0x08;
constexpr uint32_t kSpriteChannels = kPosition | kColor | kUV0;

// A mesh of positions (x = vertex number, y = 2 x), colours and one uv set,
// with sub-meshes, for nodes built by hand.
struct TestMesh
{
    SharedMeshData* data = SharedMeshData::Create(kMemTest);
    BatchMesh mesh;
    // Returned by prepareDraw. Setting it to false makes preparation fail, which is how a test
    // gets a node that must be skipped.
    bool drawable = true;
    // A made-up address that serves as an identity for comparisons; no buffer lies behind it. Two
    // meshes keep the same value unless a test changes one, so by default different meshes do not
    // differ in their index buffer.
    GfxBuffer* indexBuffer = reinterpret_cast<GfxBuffer*>(0x1000);

    // Writes positions and nothing else, so a test that checks uvs has to fill them in itself.
    // colorFormat lets two meshes with the same channel mask differ in vertex layout.
    TestMesh(uint32_t vertexCount, uint32_t channels = kSpriteChannels,
             PackedChannelFormat colorFormat = PackChannelFormat(kChannelFormatColor, 4))
    {
        PackedChannelFormat formats[kShaderChannelCount] = {};
        for (int c = 0; c < kShaderChannelCount; ++c)
            formats[c] = kDefaultChannelFormats[c];
        formats[kShaderChannelColor] = colorFormat;
        formats[kShaderChannelTexCoord0] = PackChannelFormat(kChannelFormatFloat, 2);
        // All channels share stream 0, so vertices are interleaved and the position stride used
        // below is that of the whole vertex.
        const uint32_t streams[kMaxVertexStreams] = {channels, 0, 0, 0};
        VertexData& vertices = data->m_VertexData;
        EXPECT_TRUE(vertices.Resize(vertexCount, channels, 0, streams, formats));
        uint8_t* position = vertices.GetChannelDataPtr(kShaderChannelVertex);
        const uint32_t stride = vertices.GetChannelStride(kShaderChannelVertex);
        for (uint32_t v = 0; v < vertexCount; ++v)
        {
            // With x equal to the vertex number, a transformed x shows both the source vertex and
            // the node: 203 is vertex 3 of a node moved by 200.
            const float xyz[3] = {float(v), 2.0f * float(v), 0.0f};
            std::memcpy(position + size_t(v) * stride, xyz, sizeof(xyz));
        }
        mesh.sharedData = data;
        mesh.readableForBatching = true;
        // The callback finds its way back to this object through owner, so the object must stay at
        // one address for as long as the mesh is in use.
        mesh.owner = this;
        // Reads the fields at draw time, so a test may change drawable or indexBuffer after
        // construction, even after nodes were made. The stride of 24 is 12 bytes of position, 4 of
        // colour and 8 of uv.
        mesh.prepareDraw = [](const BatchMesh& batchMesh, uint32_t, BatchMeshDraw& out)
        {
            const TestMesh& self = *static_cast<const TestMesh*>(batchMesh.owner);
            out.indexBuffer = self.indexBuffer;
            out.streamCount = 1;
            out.streams[0].buffer = reinterpret_cast<GfxBuffer*>(0x2000);
            out.streams[0].stride = 24;
            return self.drawable;
        };
    }
    ~TestMesh() { data->Release(); }
    // A copy would release the same data a second time and keep an owner pointer to the source
    // object. Declaring this also leaves the type without a move constructor, so containers hold
    // it by unique_ptr.
    TestMesh(const TestMesh&) = delete;

    // Appends indices as a sub-mesh over vertices [firstVertex, firstVertex + vertexCount).
    uint32_t AddSubMesh(const std::vector<uint16_t>& indices, int32_t topology, uint32_t firstVertex,
                        uint32_t vertexCount)
    {
        // Offsets are in bytes and indices take 2 bytes each: after a sub-mesh of 3 indices at
        // byte 0, the next one starts at byte 6. The offset must be read before the buffer grows.
        // Indices are stored as given, relative to the whole mesh and not to firstVertex.
        SubMesh subMesh;
        subMesh.firstByte = uint32_t(data->m_IndexBuffer.size());
        subMesh.indexCount = uint32_t(indices.size());
        subMesh.topology = topology;
        subMesh.firstVertex = firstVertex;
        subMesh.vertexCount = vertexCount;
        const size_t at = data->m_IndexBuffer.size();
        data->m_IndexBuffer.resize(at + indices.size() * 2);
        // An empty vector may return a null data pointer, which memcpy does not accept even for
        // zero bytes.
        if (!indices.empty())
            std::memcpy(data->m_IndexBuffer.data() + at, indices.data(), indices.size() * 2);
        data->m_SubMeshes.push_back(subMesh);
        return uint32_t(data->m_SubMeshes.size() - 1);
    }
};

// Global because the draw callback is a free function with no pointer to the running test. Entries
// are in draw order.
std::vector<std::string> g_SingleDraws;

void RecordSingleDraw(const BatchRenderNode& node, uint32_t subMesh, uint32_t)
{
    // The text is the node's id and the sub-mesh, so "2:0" means sub-mesh 0 of the node made with
    // id 2. No device call is made here, which keeps the recorded call sequence free of single
    // draws.
    g_SingleDraws.push_back(std::to_string(node.staticBatchId) + ":" + std::to_string(subMesh));
}

// The id has two uses: it labels single draws in g_SingleDraws, and it separates groups once a
// test sets staticBatch. Nodes are not static unless the test says so.
BatchRenderNode MakeNode(const TestMesh& mesh, float x, uint32_t id = 0)
{
    BatchRenderNode node;
    node.worldMatrix.SetIdentity();
    // Row 0, column 3 is the x translation; the rest stays identity, so a transformed x is the
    // vertex number plus this value.
    node.worldMatrix.Get(0, 3) = x;
    node.mesh = &mesh.mesh;
    node.drawSingle = &RecordSingleDraw;
    node.staticBatchId = id;
    return node;
}

// Entry i refers to node i, so the node array must hold at least count elements.
std::vector<BatchRunEntry> EntriesFor(size_t count, uint32_t subMesh = 0)
{
    std::vector<BatchRunEntry> entries;
    for (size_t i = 0; i < count; ++i)
        entries.push_back(BatchRunEntry{uint32_t(i), subMesh});
    return entries;
}

class MeshNodeBatchingTest : public GfxGeometryTest
{
protected:
    void SetUp() override
    {
        GfxGeometryTest::SetUp();
        // The list is global and would otherwise carry the single draws of the previous test into
        // this one.
        g_SingleDraws.clear();
    }

    // Leaves run.instancing at its default; the instancing test fills in a BatchRun itself. The
    // run borrows the entries, which live in the caller until the draw returns.
    void Draw(const std::vector<BatchRenderNode>& nodes, const std::vector<BatchRunEntry>& entries,
              uint32_t channelMask = kSpriteChannels, bool dynamicBatching = true)
    {
        BatchRun run;
        run.entries = entries.data();
        run.count = uint32_t(entries.size());
        run.dynamicBatching = dynamicBatching;
        DrawMeshNodeBatch(nodes.data(), run, channelMask);
    }

    // The recorded calls of batched drawing, the draws as "Draw" and the
    // single draws as "Single".
    std::vector<std::string> Sequence() const
    {
        std::vector<std::string> out;
        for (const std::string& call : device.CallsNamed({"SetMultiDrawScope", "DrawBuffers", "SetWorldMatrixAndType"}))
        {
            if (call.rfind("SetWorldMatrixAndType", 0) == 0)
                continue;
            // Draw arguments are cut off so that expected sequences need not spell them out; scope
            // calls keep theirs, as in "SetMultiDrawScope 2".
            out.push_back(call.rfind("DrawBuffers", 0) == 0 ? "Draw" : call);
        }
        return out;
    }

    // The job-record counts of each dynamic-geometry schedule.
    std::vector<int> RecordCounts() const
    {
        std::vector<int> counts;
        for (const std::string& call : device.CallsNamed({"ScheduleDynamicGeometryJobs"}))
        {
            std::istringstream words(call);
            std::string word;
            // Six reads leave the sixth word in word: the call name is the first, so the count is
            // the fifth argument. The loop bound depends on the argument order of the recorded
            // call.
            for (int i = 0; i <= 5; ++i)
                words >> word;
            counts.push_back(std::stoi(word));
        }
        return counts;
    }

    // Reads the x of each vertex, taking the position to sit at the start of the vertex in stream
    // 0. It starts at the base vertex of the first range, since the batch need not begin at the
    // start of the buffer.
    const std::vector<float> PositionsOf(const RecordingGfxDevice::RecordedDraw& draw, uint32_t stride,
                                         uint32_t count) const
    {
        const std::vector<uint8_t>& bytes = RecordingGfxDevice::BufferBytes(draw.streams[0].buffer);
        std::vector<float> xs;
        for (uint32_t v = 0; v < count; ++v)
        {
            float x = 0.0f;
            std::memcpy(&x, bytes.data() + (size_t(draw.ranges[0].baseVertex) + v) * stride, 4);
            xs.push_back(x);
        }
        return xs;
    }
};

// --- Batchability ------------------------------------------------------------------------------------------

TEST_F(MeshNodeBatchingTest, BatchabilityThresholds)
{
    struct Case
    {
        uint32_t vertices;
        uint32_t channelMask;
        bool readable;
        bool expected;
    };
    // Attributes are vertices times set mask bits. 0x0D has three bits, so 300 vertices give
    // exactly 900, which still passes. The 301-vertex row has just 301 attributes, so the vertex
    // limit alone rejects it.
    const Case cases[] = {
        {300, 0x0D, true, true},  // 900 attributes
        {300, 0x0F, true, false}, // 1200 attributes
        {301, 0x01, true, false}, // over 300 vertices
        {225, 0x0F, true, true},  // 900 attributes with four channels
        {10, 0x0D, false, false}, // not readable
    };
    // One mesh serves all rows because the vertex count is passed as an argument; the readable
    // flag is therefore set anew for each row.
    TestMesh mesh(301);
    for (const Case& test : cases)
    {
        SCOPED_TRACE(std::to_string(test.vertices) + " " + std::to_string(test.channelMask));
        mesh.mesh.readableForBatching = test.readable;
        EXPECT_EQ(IsMeshDynamicallyBatchable(mesh.mesh, test.channelMask, test.vertices), test.expected);
    }
    // Half-float positions cannot go through the vertex transform.
    TestMesh halfPositions(4, kPosition, PackChannelFormat(kChannelFormatColor, 4));
    ChannelInfoArray layout = halfPositions.data->m_VertexData.GetChannels();
    EXPECT_TRUE(IsVertexLayoutTransformable(layout));
    layout[kShaderChannelVertex].format = kChannelFormatFloat16;
    EXPECT_FALSE(IsVertexLayoutTransformable(layout));
    // Restores the position format, so that the next two checks depend on the texture coordinates
    // alone.
    layout[kShaderChannelVertex].format = kChannelFormatFloat;
    // Texture coordinates of 2 + 1 bytes are not a multiple of 4; 2 + 2 are.
    layout[kShaderChannelTexCoord0] = ChannelInfo{0, 12, kChannelFormatFloat16, 1};
    layout[kShaderChannelTexCoord1] = ChannelInfo{0, 14, kChannelFormatUNorm8, 1};
    EXPECT_FALSE(IsVertexLayoutTransformable(layout));
    layout[kShaderChannelTexCoord1] = ChannelInfo{0, 14, kChannelFormatFloat16, 1};
    EXPECT_TRUE(IsVertexLayoutTransformable(layout));

    // The rows follow 32000 divided by the workers: 4 give 8000 and 8 give 4000. No workers count
    // as one, and 15 still get 4000 instead of a smaller share.
    const std::pair<int32_t, uint32_t> budgets[] = {{0, 32000}, {1, 32000}, {4, 8000}, {8, 4000}, {15, 4000}};
    for (const auto& [workers, budget] : budgets)
        EXPECT_EQ(DynamicBatchRecordBudget(workers), budget) << workers;

    // Gaps are filled between the lowest and highest set bits among bits 2 to 6: 0x24 has bits 2
    // and 5, so 3 and 4 are added, giving 0x3C. Bits 0, 1 and 7 do not stretch the range, so 0x85,
    // with bit 2 alone in between, stays as it is.
    const std::pair<uint32_t, uint32_t> ranges[] = {{0x01, 0x01}, {0x24, 0x3C}, {0x44, 0x7C},
                                                    {0x85, 0x85}, {0x48, 0x78}, {0x83, 0x83}};
    for (const auto& [mask, contiguous] : ranges)
        EXPECT_EQ(MakeChannelRangeContiguous(mask), contiguous) << mask;
}

// --- Dynamic batching -------------------------------------------------------------------------------------------

TEST_F(MeshNodeBatchingTest, BatchableQuadsBecomeOneChunkDrawTransformedOnWorkers)
{
    TestMesh quad(4);
    quad.AddSubMesh({0, 1, 2, 3}, kMeshTopologyQuads, 0, 4);
    std::vector<BatchRenderNode> nodes;
    for (int i = 0; i < 3; ++i)
        nodes.push_back(MakeNode(quad, 100.0f * float(i + 1)));
    // Taken before the draw, so the check at the end shows that the batch gave back whatever
    // references it took on the mesh.
    const int32_t referencesBefore = quad.data->GetRefCount();

    Draw(nodes, EntriesFor(3));

    // Scope 2 brackets a dynamic batch, scope 1 a static one in the tests further down, and scope
    // 0 closes either.
    EXPECT_EQ(Sequence(), (std::vector<std::string>{"SetMultiDrawScope 2", "Draw", "SetMultiDrawScope 0"}));
    EXPECT_TRUE(g_SingleDraws.empty());
    ASSERT_EQ(device.draws.size(), 1u);
    const RecordingGfxDevice::RecordedDraw& draw = device.draws[0];
    ASSERT_EQ(draw.ranges.size(), 1u);
    // Each quad a b c d becomes the triangles a b c and a c d. Node k is shifted by the 4 k
    // vertices written before it, so the second quad turns into 4 5 6 and 4 6 7.
    const std::vector<uint16_t> expected = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 8, 9, 10, 8, 10, 11};
    EXPECT_EQ(draw.ranges[0].topology, kPrimitiveTriangles);
    EXPECT_EQ(IndicesOf(draw.indexBuffer, draw.ranges[0].firstIndexByte, expected.size()), expected);
    // Position, colour, uv: 12 + 4 + 8 bytes, each node moved by its matrix.
    EXPECT_EQ(draw.streams[0].stride, 24u);
    EXPECT_EQ(PositionsOf(draw, 24, 12),
              (std::vector<float>{100, 101, 102, 103, 200, 201, 202, 203, 300, 301, 302, 303}));
    // One reference per distinct mesh, given back after the draw.
    EXPECT_EQ(device.CountOf("ReleaseSharedMeshData"), 1u);
    EXPECT_EQ(quad.data->GetRefCount(), referencesBefore);
}

TEST_F(MeshNodeBatchingTest, ABatchAlwaysCarriesThePositionsItWrites)
{
    // A pass that reads the uv set alone still gets positions and uvs packed at 20 bytes.
    TestMesh quad(4);
    // The mask passed to the draw below lacks the position bit, yet the stride must come out as 12
    // bytes of position plus 8 of uv.
    quad.AddSubMesh({0, 1, 2, 3}, kMeshTopologyQuads, 0, 4);
    VertexData& vertices = quad.data->m_VertexData;
    for (uint32_t v = 0; v < 4; ++v)
    {
        const float uv[2] = {0.25f * float(v), 1.0f};
        std::memcpy(vertices.GetChannelDataPtr(kShaderChannelTexCoord0) +
                        v * vertices.GetChannelStride(kShaderChannelTexCoord0),
                    uv, sizeof(uv));
    }
    std::vector<BatchRenderNode> nodes = {MakeNode(quad, 10.0f), MakeNode(quad, 20.0f)};
    Draw(nodes, EntriesFor(2), kUV0);
    ASSERT_EQ(device.draws.size(), 1u);
    const RecordingGfxDevice::RecordedDraw& draw = device.draws[0];
    EXPECT_EQ(draw.streams[0].stride, 20u);
    EXPECT_EQ(PositionsOf(draw, 20, 8), (std::vector<float>{10, 11, 12, 13, 20, 21, 22, 23}));
    const std::vector<uint8_t>& bytes = RecordingGfxDevice::BufferBytes(draw.streams[0].buffer);
    float uv[2];
    // Vertex 7 of the batch is vertex 3 of the second node, whose u is 0.25 * 3 = 0.75. The uv
    // follows the 12 position bytes.
    std::memcpy(uv, bytes.data() + (size_t(draw.ranges[0].baseVertex) + 7) * 20 + 12, sizeof(uv));
    EXPECT_EQ(uv[0], 0.75f);
    EXPECT_EQ(uv[1], 1.0f);
}

TEST_F(MeshNodeBatchingTest, StripsJoinAcrossMeshesAndRecords)
{
    // 65 strips: the 65th opens a second record, which must join the first.
    TestMesh strip(4);
    strip.AddSubMesh({0, 1, 2, 3}, kMeshTopologyTriangleStrip, 0, 4);
    std::vector<BatchRenderNode> nodes;
    for (int i = 0; i < 65; ++i)
        nodes.push_back(MakeNode(strip, float(i)));
    Draw(nodes, EntriesFor(nodes.size()));
    // One schedule with two records: 64 strips in the first and the last strip in the second. Both
    // still end up in one draw.
    EXPECT_EQ(RecordCounts(), (std::vector<int>{2}));
    ASSERT_EQ(device.draws.size(), 1u);
    const RecordingGfxDevice::RecordedDraw& draw = device.draws[0];
    // The first strip brings its 4 indices and each later one brings 6, two for the join and four
    // of its own: 4 + 64 * 6 = 388.
    ASSERT_EQ(draw.ranges[0].indexCount, 4u + 64u * 6u);
    const std::vector<uint16_t> indices = IndicesOf(draw.indexBuffer, draw.ranges[0].firstIndexByte, 4 + 64 * 6);
    // Mesh k starts at index 4 + 6 (k - 1): the last index before, then its own first.
    for (size_t k = 1; k < 65; ++k)
    {
        // For k = 1 this is index 4, where 3, 4, 4 is expected: the end of strip 0, the start of
        // strip 1 as the join, then the strip's own first index. k = 64 is the join that crosses
        // the record boundary, with 255, 256, 256 at index 382.
        const size_t at = 4 + 6 * (k - 1);
        EXPECT_EQ(indices[at], uint16_t(4 * k - 1)) << k;
        EXPECT_EQ(indices[at + 1], uint16_t(4 * k)) << k;
        EXPECT_EQ(indices[at + 2], uint16_t(4 * k)) << k;
    }
}

// A strip without indices adds none, and the next strip joins the last one
// written: the draw holds exactly the indices written, none left unwritten.
TEST_F(MeshNodeBatchingTest, AStripWithoutIndicesAddsNoJoin)
{
    TestMesh mesh(11);
    const uint32_t full = mesh.AddSubMesh({0, 1, 2, 3}, kMeshTopologyTriangleStrip, 0, 4);
    const uint32_t empty = mesh.AddSubMesh({}, kMeshTopologyTriangleStrip, 4, 4);
    const uint32_t odd = mesh.AddSubMesh({8, 9, 10}, kMeshTopologyTriangleStrip, 8, 3);
    // The empty sub-mesh still takes up its 4 vertices in the batch. In the second case it holds 0
    // to 3, so the full strip is written as 4 to 7. The strip of 3 indices gets its last one
    // repeated, 8 9 10 10, which makes its length even and keeps the winding of a strip joined
    // after it. The expected 10 indices are 4 + 2 + 3 + 1.
    struct Case
    {
        const char* name;
        std::vector<uint32_t> subMeshes;
        std::vector<uint16_t> expected;
    };
    const Case cases[] = {
        {"empty between", {full, empty, odd}, {0, 1, 2, 3, 3, 8, 8, 9, 10, 10}},
        {"empty first", {empty, full, odd}, {4, 5, 6, 7, 7, 8, 8, 9, 10, 10}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        device.draws.clear();
        // The nodes are identical; the sub-mesh in each entry is what makes the difference.
        std::vector<BatchRenderNode> nodes(test.subMeshes.size(), MakeNode(mesh, 0.0f));
        std::vector<BatchRunEntry> entries;
        for (size_t i = 0; i < nodes.size(); ++i)
            entries.push_back(BatchRunEntry{uint32_t(i), test.subMeshes[i]});
        Draw(nodes, entries);
        ASSERT_EQ(device.draws.size(), 1u);
        const RecordingGfxDevice::RecordedDraw& draw = device.draws[0];
        ASSERT_EQ(draw.ranges[0].indexCount, uint32_t(test.expected.size()));
        EXPECT_EQ(IndicesOf(draw.indexBuffer, draw.ranges[0].firstIndexByte, uint32_t(test.expected.size())),
                  test.expected);
        device.EndDynamicVBOFrame(AdvanceDynamicVBOMainThreadFrame());
    }
}

TEST_F(MeshNodeBatchingTest, RecordsAndSetsKeepTheirLimits)
{
    // Each element of recordCounts is one schedule, and each schedule must lead to one draw.
    struct Case
    {
        const char* name;
        size_t meshes;
        int32_t topology;
        std::vector<uint16_t> indices;
        uint32_t vertices;
        std::vector<int> recordCounts;
    };
    // 200 meshes at 64 per record need 4 records. Of 5700 triangles, 88 * 64 = 5632 go into the
    // first set and the remaining 68 need 2 records. In total they have 17100 indices, well below
    // 32000, so it is not the index limit that starts the second set.
    const Case cases[] = {
        // 64 meshes per record.
        {"200 quads", 200, kMeshTopologyQuads, {0, 1, 2, 3}, 4, {4}},
        // 88 records of 64 triangles fill a set; the rest goes to a second one.
        {"5700 triangles", 5700, kMeshTopologyTriangles, {0, 1, 2}, 3, {88, 2}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        device.calls.clear();
        device.draws.clear();
        TestMesh mesh(test.vertices);
        mesh.AddSubMesh(test.indices, test.topology, 0, test.vertices);
        std::vector<BatchRenderNode> nodes(test.meshes, MakeNode(mesh, 1.0f));
        Draw(nodes, EntriesFor(nodes.size()));
        EXPECT_EQ(RecordCounts(), test.recordCounts);
        EXPECT_EQ(device.draws.size(), test.recordCounts.size());
        EXPECT_TRUE(g_SingleDraws.empty());
    }
}

TEST_F(MeshNodeBatchingTest, GroupsEndAtTheirVertexAndIndexLimits)
{
    // A group holds the nodes that may be batched together, and it can be scheduled as several
    // sets. A group left with one node is not batched, so singles counts those. Meshes beyond the
    // end of indexCounts repeat its last entry.
    struct Case
    {
        const char* name;
        std::vector<uint32_t> indexCounts;
        uint32_t vertices;
        size_t meshes;
        // Dynamic-geometry schedules (one per set) and single draws.
        size_t batches;
        size_t singles;
    };
    // 16000 + 16000 stays one group but takes two sets, so two schedules and no single draw. 16000
    // + 16001 breaks into two groups of one node, so nothing is scheduled and both are drawn
    // singly. For the vertices, 219 * 300 = 65700 would exceed 65535.
    const Case cases[] = {
        // 32000 indices fit one group, one more does not; a set ends before it
        // reaches 32000.
        {"31999 indices", {15999, 16000}, 3, 2, 1, 0},
        {"32000 indices", {16000, 16000}, 3, 2, 2, 0},
        {"32001 indices", {16000, 16001}, 3, 2, 0, 2},
        // A mesh of 32000 indices on its own is not batched.
        {"one of 32000", {32000, 3}, 3, 2, 0, 2},
        // 218 meshes of 300 vertices make 65400; the 219th starts a group of its own.
        {"65535 vertices", {3}, 300, 219, 1, 1},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        device.calls.clear();
        device.draws.clear();
        g_SingleDraws.clear();
        // Nodes point into the meshes, so each mesh is allocated on its own and keeps its address
        // while the vector grows.
        std::vector<std::unique_ptr<TestMesh>> meshes;
        std::vector<BatchRenderNode> nodes;
        for (size_t i = 0; i < test.meshes; ++i)
        {
            const uint32_t count = test.indexCounts[std::min(i, test.indexCounts.size() - 1)];
            // A new mesh is made for each listed index count; later nodes share the last one, so
            // the 219 nodes of the vertex case use a single mesh.
            if (i < test.indexCounts.size())
            {
                // One channel: 300 vertices stay within 900 attributes.
                meshes.push_back(std::make_unique<TestMesh>(test.vertices, kPosition));
                // Zero is a valid index for any mesh with vertices; just the number of indices
                // matters to the limits.
                meshes.back()->AddSubMesh(std::vector<uint16_t>(count, 0), kMeshTopologyTriangles, 0, test.vertices);
            }
            nodes.push_back(MakeNode(*meshes.back(), 0.0f));
        }
        Draw(nodes, EntriesFor(nodes.size()), kPosition);
        EXPECT_EQ(device.CountOf("ScheduleDynamicGeometryJobs"), test.batches);
        EXPECT_EQ(g_SingleDraws.size(), test.singles);
    }
}

TEST_F(MeshNodeBatchingTest, TheNeverBatchFlagSplitsARunAroundASingleDraw)
{
    TestMesh quad(4);
    quad.AddSubMesh({0, 1, 2, 3}, kMeshTopologyQuads, 0, 4);
    std::vector<BatchRenderNode> nodes;
    for (uint32_t i = 0; i < 5; ++i)
        nodes.push_back(MakeNode(quad, float(i), i));
    // Nodes 0 and 1 form one batch and 3 and 4 another. Node 2 must be drawn between them, because
    // the order of the run is kept.
    nodes[2].flags = kRenderNodeNeverBatchDynamically;
    Draw(nodes, EntriesFor(5));
    EXPECT_EQ(Sequence(), (std::vector<std::string>{"SetMultiDrawScope 2", "Draw", "SetMultiDrawScope 0",
                                                    "SetMultiDrawScope 2", "Draw", "SetMultiDrawScope 0"}));
    EXPECT_EQ(g_SingleDraws, (std::vector<std::string>{"2:0"}));
    // The single draw got its own matrix between the two batches.
    const std::vector<std::string> calls =
        device.CallsNamed({"SetMultiDrawScope", "SetWorldMatrixAndType", "DrawBuffers"});
    // Node 2 is the one moved to x = 2, so its matrix text identifies its call.
    const auto single = std::find(calls.begin(), calls.end(), Call("SetWorldMatrixAndType", nodes[2].worldMatrix, 0));
    ASSERT_NE(single, calls.end());
    // Checking both neighbours pins the matrix call after the first batch has closed its scope and
    // before the second opens one. The single draw itself leaves no device call in between.
    EXPECT_EQ(*(single - 1), "SetMultiDrawScope 0");
    EXPECT_EQ(*(single + 1), "SetMultiDrawScope 2");
}

TEST_F(MeshNodeBatchingTest, NodesThatCannotShareABatchAreDrawnSingly)
{
    struct Case
    {
        const char* name;
        // Changes the second node, its mesh or the run. A null pointer marks the colour case,
        // whose difference has to be set when the mesh is constructed.
        void (*change)(TestMesh& second, BatchRenderNode& node, bool& dynamicBatching);
    };
    const Case cases[] = {
        {"colour format", nullptr},
        {"additional streams", [](TestMesh&, BatchRenderNode& node, bool&) { node.hasAdditionalStreams = true; }},
        {"not a mesh renderer", [](TestMesh&, BatchRenderNode& node, bool&) { node.rendererKind = 5; }},
        {"batching off", [](TestMesh&, BatchRenderNode&, bool& dynamicBatching) { dynamicBatching = false; }},
        {"another draw",
         [](TestMesh& second, BatchRenderNode&, bool&) { second.indexBuffer = reinterpret_cast<GfxBuffer*>(0x3000); }},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        device.calls.clear();
        g_SingleDraws.clear();
        TestMesh first(4);
        // The colour case gives the second mesh float colours.
        TestMesh second(4, kSpriteChannels,
                        test.change == nullptr ? PackChannelFormat(kChannelFormatFloat, 4)
                                               : PackChannelFormat(kChannelFormatColor, 4));
        first.AddSubMesh({0, 1, 2}, kMeshTopologyTriangles, 0, 3);
        second.AddSubMesh({0, 1, 2}, kMeshTopologyTriangles, 0, 3);
        std::vector<BatchRenderNode> nodes = {MakeNode(first, 0.0f, 1), MakeNode(second, 1.0f, 2)};
        bool dynamicBatching = true;
        // Has to follow the creation of the nodes, since it edits nodes[1] in place. A changed
        // index buffer still reaches the draw, because the node refers to the mesh by pointer.
        if (test.change != nullptr)
            test.change(second, nodes[1], dynamicBatching);
        Draw(nodes, EntriesFor(2), kSpriteChannels, dynamicBatching);
        EXPECT_EQ(device.CountOf("ScheduleDynamicGeometryJobs"), 0u);
        // Both nodes are drawn singly although one alone was altered: once they cannot share a
        // group, each is a group of one. The order of the run is kept.
        EXPECT_EQ(g_SingleDraws, (std::vector<std::string>{"1:0", "2:0"}));
    }
}

TEST_F(MeshNodeBatchingTest, UndrawableNodesAreSkippedAndTheFirstBlockIsApplied)
{
    TestMesh drawable(4);
    TestMesh broken(4);
    drawable.AddSubMesh({0, 1, 2}, kMeshTopologyTriangles, 0, 3);
    broken.AddSubMesh({0, 1, 2}, kMeshTopologyTriangles, 0, 3);
    broken.drawable = false;
    ShaderPropertySheet* block = CORVA_NEW(ShaderPropertySheet, kMemTest)(kMemTest);
    std::vector<BatchRenderNode> nodes = {MakeNode(broken, 0.0f, 1), MakeNode(drawable, 0.0f, 2)};
    // The block hangs on the node that fails to prepare. It must still be applied, and just once,
    // so it is taken from the first entry whether or not that entry is drawn.
    nodes[0].propertyBlock = block;
    // A sub-mesh the mesh does not have is skipped too.
    std::vector<BatchRunEntry> entries = {{0, 0}, {1, 7}, {1, 0}};
    Draw(nodes, entries);
    EXPECT_EQ(device.CountOf("SetShaderPropertiesShared"), 1u);
    EXPECT_EQ(g_SingleDraws, (std::vector<std::string>{"2:0"}));
    // Gives back the reference held since creation; the nodes that still point at the block are
    // not drawn again.
    block->Release();
}

// --- Static batching ---------------------------------------------------------------------------------------------

TEST_F(MeshNodeBatchingTest, StaticNeighboursMergeContiguousRangesIntoOneDraw)
{
    // The range fields that static merging decides, with an equality so that whole lists can be
    // compared at once.
    struct Range
    {
        int32_t topology;
        uint32_t firstByte;
        uint32_t count;
        uint32_t firstVertex;
        uint32_t vertexCount;
        bool operator==(const Range&) const = default;
    };
    struct Case
    {
        const char* name;
        std::vector<uint32_t> subMeshes;
        bool tessellating;
        std::vector<Range> ranges;
    };
    // Sub-meshes: 0 and 1 contiguous triangle lists, 2 after a gap, 3 quads
    // (triangle copy at byte 200), 4 a strip (triangle copy at byte 300).
    const Case cases[] = {
        {"contiguous", {0, 1}, false, {{kMeshTopologyTriangles, 0, 6, 0, 8}}},
        {"gap", {0, 2}, false, {{kMeshTopologyTriangles, 0, 3, 0, 4}, {kMeshTopologyTriangles, 100, 3, 20, 4}}},
        {"quads as triangles", {3}, false, {{kMeshTopologyTriangles, 200, 6, 30, 4}}},
        {"quads with tessellation", {3}, true, {{kMeshTopologyQuads, 18, 4, 30, 4}}},
        {"strip as triangles with tessellation", {4}, true, {{kMeshTopologyTriangles, 300, 6, 40, 4}}},
        {"strip", {4}, false, {{kMeshTopologyTriangleStrip, 26, 4, 40, 4}}},
    };
    // At 2 bytes per index the five sub-meshes start at bytes 0, 6, 12, 18 and 26, which is where
    // the expected offsets 18 and 26 come from. Sub-meshes 0 and 1 touch in both bytes and
    // vertices, so they merge into 6 indices over vertices 0 to 7.
    TestMesh mesh(50);
    mesh.AddSubMesh({0, 1, 2}, kMeshTopologyTriangles, 0, 4);
    mesh.AddSubMesh({4, 5, 6}, kMeshTopologyTriangles, 4, 4);
    mesh.AddSubMesh({20, 21, 22}, kMeshTopologyTriangles, 20, 4);
    mesh.AddSubMesh({30, 31, 32, 33}, kMeshTopologyQuads, 30, 4);
    mesh.AddSubMesh({40, 41, 42, 43}, kMeshTopologyTriangleStrip, 40, 4);
    // Taken after the last AddSubMesh, since another one could reallocate the array and leave this
    // pointer dangling.
    SubMesh* subMeshes = mesh.data->m_SubMeshes.data();
    // Moves the recorded offset, not the indices, to open a gap after byte 12. The test compares
    // ranges and does not look at index contents, so the triangle copies at 200 and 300 need no
    // data either.
    subMeshes[2].firstByte = 100;
    subMeshes[3].triangulatedFirstByte = 200;
    subMeshes[3].triangulatedIndexCount = 6;
    subMeshes[4].triangulatedFirstByte = 300;
    subMeshes[4].triangulatedIndexCount = 6;
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        device.calls.clear();
        device.draws.clear();
        // An active hull shader selects tessellation: quads then keep their own indices and strips
        // use their triangle copy, the reverse of the plain case. It is set for each case so that
        // no value carries over from the one before.
        device.shaderActive[kShaderStageHull] = test.tessellating;
        std::vector<BatchRenderNode> nodes;
        std::vector<BatchRunEntry> entries;
        for (uint32_t subMesh : test.subMeshes)
        {
            nodes.push_back(MakeNode(mesh, 5.0f, 9));
            nodes.back().staticBatch = true;
            entries.push_back(BatchRunEntry{uint32_t(entries.size()), subMesh});
        }
        Draw(nodes, entries);
        EXPECT_EQ(Sequence(), (std::vector<std::string>{"SetMultiDrawScope 1", "Draw", "SetMultiDrawScope 0"}));
        ASSERT_EQ(device.draws.size(), 1u);
        std::vector<Range> ranges;
        for (const DrawBuffersRange& range : device.draws[0].ranges)
            ranges.push_back(
                Range{range.topology, range.firstIndexByte, range.indexCount, range.firstVertex, range.vertexCount});
        EXPECT_EQ(ranges, test.ranges);
        // Static batches draw straight from the mesh's own index buffer, with one world matrix for
        // the whole group.
        EXPECT_EQ(device.draws[0].indexBuffer, mesh.indexBuffer);
        EXPECT_EQ(device.CountOf("SetWorldMatrixAndType"), 1u);
    }
}

TEST_F(MeshNodeBatchingTest, StaticGroupsSplitOnTheirIdAndIndexLimit)
{
    TestMesh mesh(4);
    for (int i = 0; i < 3; ++i)
        mesh.AddSubMesh({0, 1, 2}, kMeshTopologyTriangles, 0, 3);
    // Three sub-meshes of 0x30000 indices: two fit under 0x60000, the third starts a new draw.
    SubMesh* subMeshes = mesh.data->m_SubMeshes.data();
    // 0x30000 indices of 2 bytes cover 0x60000 bytes, so the sub-meshes lie back to back and can
    // merge. Two of them reach exactly 0x60000 indices, which still fits in one draw; a third
    // would make 0x90000.
    for (uint32_t i = 0; i < 3; ++i)
    {
        subMeshes[i].indexCount = 0x30000;
        subMeshes[i].firstByte = i * 0x60000;
    }
    std::vector<BatchRenderNode> nodes;
    for (int i = 0; i < 3; ++i)
    {
        nodes.push_back(MakeNode(mesh, 0.0f, 4));
        nodes.back().staticBatch = true;
    }
    std::vector<BatchRunEntry> entries = {{0, 0}, {1, 1}, {2, 2}};
    Draw(nodes, entries);
    ASSERT_EQ(device.draws.size(), 2u);
    EXPECT_EQ(device.draws[0].ranges.size(), 1u);
    EXPECT_EQ(device.draws[0].ranges[0].indexCount, 0x60000u);

    device.draws.clear();
    // The ids are now 4, 5, 4. The first and third match but are not neighbours, so three draws
    // are expected. The counts drop back to 3 so that the index limit cannot be what splits them.
    nodes[1].staticBatchId = 5;
    for (uint32_t i = 0; i < 3; ++i)
        subMeshes[i].indexCount = 3;
    Draw(nodes, entries);
    EXPECT_EQ(device.draws.size(), 3u);
}

// --- Instancing
// ---------------------------------------------------------------------------------------------------------

TEST_F(MeshNodeBatchingTest, ARunWithAnInstancingContextIsDrawnInstanced)
{
    TestMesh quad(4);
    quad.AddSubMesh({0, 1, 2, 3}, kMeshTopologyQuads, 0, 4);
    std::vector<BatchRenderNode> nodes(3, MakeNode(quad, 0.0f));
    InstancingLayout layout;
    // Three nodes at two instances per draw give one draw of 2 and one of 1.
    layout.maxInstances = 2;
    InstancedDrawArgs args;
    InstancingContext context;
    context.layout = &layout;
    context.args = &args;
    const std::vector<BatchRunEntry> entries = EntriesFor(3);
    BatchRun run;
    run.entries = entries.data();
    run.count = 3;
    run.dynamicBatching = true;
    run.instancing = &context;
    DrawMeshNodeBatch(nodes.data(), run, kSpriteChannels);
    ASSERT_EQ(device.draws.size(), 2u);
    EXPECT_EQ(device.draws[0].ranges[0].instanceCount, 2u);
    EXPECT_EQ(device.draws[1].ranges[0].instanceCount, 1u);
    EXPECT_EQ(device.CountOf("ScheduleDynamicGeometryJobs"), 0u);

    // A layout of a pass that is not instanced: the run is batched as usual.
    device.draws.clear();
    // The context points at the layout, so this change takes effect without rebuilding the run.
    // The calls were not cleared, but the schedule count was 0 until now, so the 1 below belongs
    // to this draw.
    layout.maxInstances = 0;
    DrawMeshNodeBatch(nodes.data(), run, kSpriteChannels);
    EXPECT_EQ(device.CountOf("ScheduleDynamicGeometryJobs"), 1u);
    EXPECT_EQ(device.draws.size(), 1u);
}
} // namespace
