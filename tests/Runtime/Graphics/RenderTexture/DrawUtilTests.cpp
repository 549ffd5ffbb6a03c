/*
 * Checks the functions that draw meshes, procedural geometry, blit quads and CPU-side mesh copies
 * by running them against a recording device instead of a real one. A test builds a small mesh or
 * sets the device capabilities, clears what was recorded, makes the draw and then compares the
 * device's draws and calls, the log and the frame counters with exact expectations. The recordings
 * pile up on the shared device, so clearing them between setup and draw is what keeps the setup's
 * own calls out of the comparison. Capabilities, renderer and active shader stages are shared
 * state too, and the case tables set them anew for each row.
 */
#include "Runtime/Graphics/DynamicVBO.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"
#include "Runtime/Graphics/RenderTexture/DrawUtil.h"
#include "tests/Runtime/Graphics/Mesh/MeshObjectTestSupport.h"

#include <cstring>

namespace MeshTests
{
namespace
{
using gfxrecord::Call;

// Meshes drawn at once on the recording device.
class DrawUtilTest : public MeshTest
{
protected:
    void SetUp() override
    {
        MeshTest::SetUp();
        // The blit quad test fetches its expected declaration with StaticVertexFormat::Find, so
        // the static formats have to be set up before a test body runs.
        StaticVertexFormat::InitializeAll();
    }

    // Submesh s: one triangle of 3 indices, then 3 more per submesh (so
    // each range has its own length), over one row of vertices.
    Mesh& MakeSubMeshes(uint32_t count)
    {
        Mesh& mesh = MakeMesh();
        const std::vector<Vector3f> positions = LinePositions(12);
        mesh.SetVertices(positions.data(), 12);
        mesh.SetSubMeshCount(count, false);
        for (uint32_t s = 0; s < count; ++s)
        {
            std::vector<uint32_t> indices;
            // The modulo keeps the indices inside the 12 vertices. It first matters at submesh 4,
            // whose 15 indices run 0 to 11 and then 0, 1, 2 again.
            for (uint32_t i = 0; i < 3 * (s + 1); ++i)
                indices.push_back(i % 12);
            EXPECT_TRUE(mesh.SetIndices(indices.data(), uint32_t(indices.size()), s, kMeshTopologyTriangles, 0));
        }
        mesh.UploadMeshData();
        return mesh;
    }

    // The index counts of the recorded draws, one range each.
    std::vector<uint32_t> DrawnIndexCounts() const
    {
        std::vector<uint32_t> counts;
        for (const auto& draw : device.draws)
        {
            // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function
            // that returns a value. A draw without ranges therefore goes on to the next line,
            // where it counts as 0 instead of reading a missing element.
            EXPECT_EQ(1u, draw.ranges.size());
            counts.push_back(draw.ranges.empty() ? 0u : draw.ranges[0].indexCount);
        }
        return counts;
    }

    // Returned by reference, so that a test can zero the counters by assigning a fresh
    // GfxDrawCounters.
    GfxDrawCounters& Counters() { return device.GetFrameStats().GetDrawCounters(); }
};

TEST_F(DrawUtilTest, DrawMeshNowDrawsEverySubMeshUnderTheMatrixAndPutsTheWorldMatrixBack)
{
    Mesh& mesh = MakeSubMeshes(3);
    Matrix4x4f before;
    before.SetTranslate(Vector3f(1, 2, 3));
    // Set before the recordings are cleared: this is the state the draw has to restore, not a call
    // the test wants to see.
    device.SetWorldMatrix(before);
    Matrix4x4f matrix;
    matrix.SetScale(Vector3f(2, 2, 2));
    device.calls.clear();
    device.draws.clear();

    // Submesh -1 stands for all of them here, so one call gives three draws of 3, 6 and 9 indices.
    DrawMeshNow(0x1, mesh, -1, matrix, 5);
    EXPECT_EQ((std::vector<uint32_t>{3, 6, 9}), DrawnIndexCounts());
    // A list with exactly one entry: the matrix is set once for the three draws, not once per
    // submesh, and the type 5 is passed on unchanged.
    EXPECT_EQ(std::vector<std::string>({Call("SetWorldMatrixAndType", matrix, 5)}),
              device.CallsNamed({"SetWorldMatrixAndType"}));
    // Both matrices are turned into call text, which compares their values and prints them when
    // they differ.
    EXPECT_EQ(Call("", before), Call("", device.GetWorldMatrix()));
    for (const auto& draw : device.draws)
        EXPECT_EQ(0x1u, draw.channelMask);

    // The short form draws one submesh with transform type 1.
    device.calls.clear();
    device.draws.clear();
    DrawMeshNow(0x1, mesh, 1, matrix);
    EXPECT_EQ((std::vector<uint32_t>{6}), DrawnIndexCounts());
    EXPECT_EQ(std::vector<std::string>({Call("SetWorldMatrixAndType", matrix, 1)}),
              device.CallsNamed({"SetWorldMatrixAndType"}));
    EXPECT_EQ(Call("", before), Call("", device.GetWorldMatrix()));
}

TEST_F(DrawUtilTest, ASubMeshPastTheLastOrNegativeDrawsTheLast)
{
    Mesh& mesh = MakeSubMeshes(3);
    const struct
    {
        int32_t subMesh;
        // Submesh s has 3 * (s + 1) indices, so the count tells which one was drawn. Index 100
        // ends up at submesh 2, the last of three, with 3 * 3 = 9.
        uint32_t indexCount;
    } cases[] = {{0, 3}, {2, 9}, {3, 9}, {100, 9}, {-1, 9}, {-7, 9}};
    for (const auto& c : cases)
    {
        device.draws.clear();
        // Unlike in DrawMeshNow, -1 is no request for all submeshes here: it gives a single draw
        // of the last one.
        EXPECT_TRUE(DrawMeshRaw(0x1, mesh, c.subMesh, nullptr));
        EXPECT_EQ((std::vector<uint32_t>{c.indexCount}), DrawnIndexCounts()) << c.subMesh;
    }
}

TEST_F(DrawUtilTest, AMeshWithoutSubMeshesOrVerticesDrawsNothing)
{
    Mesh& mesh = MakeSubMeshes(1);
    MeshDrawBuffers buffers;
    // The buffers are fetched while the mesh still has its submesh. That way the draws below get
    // valid buffers, and the submesh count alone is what stops them.
    ASSERT_TRUE(mesh.GetMeshBuffers(buffers, 0x1, nullptr, false));
    mesh.SetSubMeshCount(0, false);
    device.draws.clear();
    DrawPreparedSubMesh(buffers, mesh, 0x1, 0);
    // A negative index falls back to the last submesh, and with a count of 0 there is no last one
    // to fall back to.
    DrawPreparedSubMesh(buffers, mesh, 0x1, -1);
    EXPECT_TRUE(device.draws.empty());

    // Nothing uploaded to draw from: the preparation's answer.
    Mesh& empty = MakeMesh("Empty");
    EXPECT_FALSE(DrawMeshRaw(0x1, empty, 0, nullptr));
    EXPECT_TRUE(device.draws.empty());
}

TEST_F(DrawUtilTest, TessellationDrawsTheStripCopyOfQuadSubMeshes)
{
    Mesh& mesh = MakeMesh();
    const std::vector<Vector3f> positions = LinePositions(4);
    mesh.SetVertices(positions.data(), 4);
    // One quad. Split into two triangles it takes 2 * 3 = 6 indices, drawn as a quad it keeps its
    // 4, so the index count shows which form was used.
    const uint32_t quad[4] = {0, 1, 2, 3};
    ASSERT_TRUE(mesh.SetIndices(quad, 4, 0, kMeshTopologyQuads, 0));
    mesh.UploadMeshData();
    const struct
    {
        bool hull;
        bool domain;
        int32_t topology;
        uint32_t indexCount;
    } cases[] = {
        {false, false, kPrimitiveTriangles, 6}, {true, false, kPrimitiveQuads, 4}, {false, true, kPrimitiveQuads, 4}};
    for (const auto& c : cases)
    {
        // Both stages are written in every round, so nothing is left over from the case before.
        // Either one alone is enough to switch the draw to quads.
        device.shaderActive[kShaderStageHull] = c.hull;
        device.shaderActive[kShaderStageDomain] = c.domain;
        device.draws.clear();
        DrawMeshRaw(0x1, mesh, 0, nullptr);
        // Fatal, because the next lines index into the first draw.
        ASSERT_EQ(1u, device.draws.size());
        EXPECT_EQ(c.topology, device.draws[0].ranges[0].topology) << c.hull << c.domain;
        EXPECT_EQ(c.indexCount, device.draws[0].ranges[0].indexCount) << c.hull << c.domain;
    }
}

TEST_F(DrawUtilTest, ProceduralDrawsNeedInstancingForSeveralInstancesAndCountTheirPrimitives)
{
    const struct
    {
        int32_t instances;
        bool instancing;
        bool draws;
        // The vertex count times the instances, for example 30 * 7 = 210. The primitive, vertex
        // and batched primitive counters are all expected to hold this same number.
        int32_t primitives;
    } cases[] = {
        {1, false, true, 30}, {0, false, true, 0}, {2, false, false, 0}, {2, true, true, 60}, {7, true, true, 210},
    };
    for (const auto& c : cases)
    {
        // Names the case in a failure message: 21 is two instances with instancing, 20 the same
        // without.
        SCOPED_TRACE(c.instances * 10 + c.instancing);
        GetGraphicsCaps().shaderCaps = c.instancing ? kShaderCapsInstancing : 0;
        device.calls.clear();
        log.entries.clear();
        Counters() = GfxDrawCounters();
        DrawProcedural(kPrimitiveTriangles, 30, c.instances);
        EXPECT_EQ(c.draws ? std::vector<std::string>({Call("DrawNullGeometry", kPrimitiveTriangles, 30, c.instances)})
                          : std::vector<std::string>(),
                  device.CallsNamed({"DrawNullGeometry"}));
        // The message appears only for the refused draw; an accepted one has to leave the log
        // empty.
        EXPECT_EQ(c.draws ? std::vector<std::string>()
                          : std::vector<std::string>({"Can't do instanced Graphics.DrawProcedural"}),
                  log.Messages());
        EXPECT_EQ(c.draws ? 1 : 0, Counters().drawCalls);
        EXPECT_EQ(c.draws ? 1 : 0, Counters().batches);
        EXPECT_EQ(c.primitives, Counters().primitives);
        EXPECT_EQ(c.primitives, Counters().vertices);
        EXPECT_EQ(c.primitives, Counters().batchedPrimitives);
    }
}

TEST_F(DrawUtilTest, IndirectProceduralDrawsCheckTheCapsBeforeTheBuffer)
{
    // Indirect draws need both capabilities. The rows with just one of them fail in the same way
    // as the row with none.
    const uint32_t all = kShaderCapsInstancing | kShaderCapsCompute;
    const struct
    {
        uint32_t caps;
        uint32_t buffer;
        const char* error;
    } cases[] = {
        {0, 0, "Can't do indirect Graphics.DrawProcedural"},
        {kShaderCapsInstancing, 4, "Can't do indirect Graphics.DrawProcedural"},
        {kShaderCapsCompute, 4, "Can't do indirect Graphics.DrawProcedural"},
        {all, 0, "Graphics.DrawProceduralIndirect with invalid buffer"},
        {all, 4, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.caps + c.buffer);
        GetGraphicsCaps().shaderCaps = c.caps;
        device.calls.clear();
        log.entries.clear();
        Counters() = GfxDrawCounters();
        DrawProceduralIndirect(kPrimitivePoints, ComputeBufferID(c.buffer), 16);
        EXPECT_EQ(c.error == nullptr ? std::vector<std::string>({Call("DrawNullGeometryIndirect", kPrimitivePoints,
                                                                      ComputeBufferID(c.buffer), 16u)})
                                     : std::vector<std::string>(),
                  device.CallsNamed({"DrawNullGeometryIndirect"}));
        EXPECT_EQ(c.error == nullptr ? std::vector<std::string>() : std::vector<std::string>({c.error}),
                  log.Messages());
        // An accepted indirect draw adds one to each of these counters, primitives and vertices
        // included, since the call itself is given no vertex or instance count to multiply.
        const int32_t added = c.error == nullptr ? 1 : 0;
        EXPECT_EQ(added, Counters().drawCalls);
        EXPECT_EQ(added, Counters().batches);
        EXPECT_EQ(added, Counters().primitives);
        EXPECT_EQ(added, Counters().vertices);
        EXPECT_EQ(added, Counters().batchedPrimitives);
    }
}

TEST_F(DrawUtilTest, TheBlitQuadMapsTheSourceRectangleOntoTheUnitSquare)
{
    const struct
    {
        bool flip;
        Rectf source;
        // Per corner u = source.x + x * width and v = source.y + y * height; flipping uses 1 - y
        // instead of y. For the source (0.25, 0.5, 0.5, 0.25), u runs from 0.25 to 0.75 and v from
        // 0.5 to 0.75, so the corner at y = 0 gets v = 0.5, or 0.75 when flipped. Quarters are
        // exact in binary, which is why plain equality works below.
        BlitQuadVertex expected[4];
    } cases[] = {
        {false, Rectf(0, 0, 1, 1), {{0, 0, 0.1f, 0, 0}, {0, 1, 0.1f, 0, 1}, {1, 1, 0.1f, 1, 1}, {1, 0, 0.1f, 1, 0}}},
        {false,
         Rectf(0.25f, 0.5f, 0.5f, 0.25f),
         {{0, 0, 0.1f, 0.25f, 0.5f},
          {0, 1, 0.1f, 0.25f, 0.75f},
          {1, 1, 0.1f, 0.75f, 0.75f},
          {1, 0, 0.1f, 0.75f, 0.5f}}},
        {true,
         Rectf(0.25f, 0.5f, 0.5f, 0.25f),
         {{0, 0, 0.1f, 0.25f, 0.75f},
          {0, 1, 0.1f, 0.25f, 0.5f},
          {1, 1, 0.1f, 0.75f, 0.5f},
          {1, 0, 0.1f, 0.75f, 0.75f}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.flip);
        DynamicVBOChunkHandle chunk;
        ASSERT_TRUE(FillBlitQuad(device, c.flip, c.source, chunk));
        const DynamicVBOChunk* record = device.GetDynamicVBO()->GetChunkRecord(chunk, false);
        ASSERT_NE(nullptr, record);
        // (The dynamic VBO turns the quad into two indexed triangles itself.)
        EXPECT_EQ(4u, record->vertexCount);
        // Five floats of 4 bytes: x, y, z, u and v.
        EXPECT_EQ(20u, record->stride);
        BlitQuadVertex written[4];
        const std::vector<uint8_t>& bytes = RecordingGfxDevice::BufferBytes(record->vertexBuffer);
        // The chunk may begin anywhere in its buffer, so the offset belongs in the size check. It
        // is fatal because the copy below would otherwise read past the end.
        ASSERT_GE(bytes.size(), record->vertexByteOffset + sizeof(written));
        std::memcpy(written, bytes.data() + record->vertexByteOffset, sizeof(written));
        for (int v = 0; v < 4; ++v)
        {
            EXPECT_EQ(c.expected[v].x, written[v].x) << v;
            EXPECT_EQ(c.expected[v].y, written[v].y) << v;
            EXPECT_EQ(c.expected[v].z, written[v].z) << v;
            EXPECT_EQ(c.expected[v].u, written[v].u) << v;
            EXPECT_EQ(c.expected[v].v, written[v].v) << v;
        }

        // Drawn through the position-and-texture-coordinate format.
        device.draws.clear();
        DrawBlitQuad(device, 0x9, chunk);
        ASSERT_EQ(1u, device.draws.size());
        EXPECT_EQ(0x9u, device.draws[0].channelMask);
        EXPECT_EQ(StaticVertexFormat::Find(9)->GetVertexFormat()->GetVertexDeclaration(0x9, nullptr, false),
                  device.draws[0].declaration);
    }
}

TEST_F(DrawUtilTest, CpuCopiesGoThroughTheDynamicVBOOnlyOnTheDevicesThatWantIt)
{
    Mesh& mesh = MakeSubMeshes(2);
    ChannelInfoArray layout;
    BuildSingleStreamLayout(mesh.GetChannelMask(), kDefaultChannelFormats, layout);
    // The format is built from the mesh's own channels in a single stream, which lets the test
    // compare the vertex data as one block later on.
    VertexFormat& format = *GetMeshVertexFormatManager()->GetVertexFormat(layout);

    for (int renderer : {kRendererMetal, 18})
    {
        SCOPED_TRACE(renderer);
        device.SetRendererForTest(renderer);
        device.draws.clear();
        DrawMeshFromCpuCopy(0x1, mesh, format);
        ASSERT_EQ(1u, device.draws.size());
        const auto& draw = device.draws[0];
        ASSERT_EQ(1u, draw.ranges.size());
        // Both submeshes' indices, as triangles.
        EXPECT_EQ(int32_t(kPrimitiveTriangles), draw.ranges[0].topology);
        // The submeshes' 3 and 6 indices arrive as one range of 9 rather than as two draws.
        EXPECT_EQ(9u, draw.ranges[0].indexCount);
        ASSERT_NE(nullptr, draw.indexBuffer);
        const std::vector<uint16_t> indices = StoredIndices(mesh);
        const std::vector<uint8_t>& indexBytes = RecordingGfxDevice::BufferBytes(draw.indexBuffer);
        // Times 2 because the stored indices are 16 bits wide.
        ASSERT_GE(indexBytes.size(), draw.ranges[0].firstIndexByte + indices.size() * 2);
        EXPECT_EQ(0,
                  std::memcmp(indexBytes.data() + draw.ranges[0].firstIndexByte, indices.data(), indices.size() * 2));
        ASSERT_EQ(1, int(draw.streams.size()));
        const std::vector<uint8_t>& vertexBytes = RecordingGfxDevice::BufferBytes(draw.streams[0].buffer);
        const VertexData& vertices = mesh.GetVertexData();
        const size_t size = size_t(vertices.GetDataSize());
        // baseVertex counts vertices, so it takes the stride to turn it into the byte where this
        // mesh's data begins.
        const size_t offset = size_t(draw.ranges[0].baseVertex) * draw.streams[0].stride;
        ASSERT_GE(vertexBytes.size(), offset + size);
        EXPECT_EQ(0, std::memcmp(vertexBytes.data() + offset, vertices.GetDataPtr(), size));
    }

    // Any other device draws submesh 0 from the mesh's own buffers.
    device.SetRendererForTest(kRendererOpenGLES3x);
    device.draws.clear();
    DrawMeshFromCpuCopy(0x1, mesh, format);
    // Just the 3 indices of submesh 0, against 9 on the renderers above: the two paths differ in
    // what they draw, not only in where the data comes from.
    EXPECT_EQ((std::vector<uint32_t>{3}), DrawnIndexCounts());

    // Without CPU-side indices nothing is drawn anywhere.
    Mesh& bare = MakeMesh("Bare");
    const std::vector<Vector3f> positions = LinePositions(3);
    bare.SetVertices(positions.data(), 3);
    // One renderer from each path, since both have to cope with a mesh that has vertices but no
    // indices.
    for (int renderer : {kRendererMetal, kRendererOpenGLES3x})
    {
        device.SetRendererForTest(renderer);
        device.draws.clear();
        DrawMeshFromCpuCopy(0x1, bare, format);
        EXPECT_TRUE(device.draws.empty()) << renderer;
    }
}
} // namespace
} // namespace MeshTests
