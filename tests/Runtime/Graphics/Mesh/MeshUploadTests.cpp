/*
 * Checks how a mesh moves its vertex and index data into device buffers and what it then hands out
 * for drawing. Each test changes a mesh, clears the recording device's call log, triggers an
 * upload directly or through a draw or load, and then compares the logged calls, the buffer bytes
 * and the mesh's buffer record. Clearing the log just before the step under test matters, because
 * earlier steps may have logged calls too. The expected sizes come from two small meshes built by
 * shared helpers, a coloured triangle and a mix of topologies.
 */
#include "tests/Runtime/Graphics/Mesh/MeshObjectTestSupport.h"

#include <cmath>
#include <limits>

namespace MeshTests
{
namespace
{
using gfxrecord::Call;

// Filter for the first test, which compares the order of these calls as well as their arguments.
// Other calls the device logs are left out of the comparison.
const std::initializer_list<const char*> kBufferCalls = {"CreateVertexBuffer", "UpdateBuffer", "DeleteBuffer",
                                                         "SetBufferName", "ReleaseSharedMeshData"};

// Builds the log entry expected for one buffer creation. In these tests target 1 goes with vertex
// streams and 2 with indices, and usage is 1 for a mesh marked dynamic and 0 otherwise. Flags are
// 1 when the mesh's own data is uploaded and 0 when the bytes come from a temporary.
std::string Create(unsigned long size, unsigned int target, unsigned int usage, unsigned int flags)
{
    return Call("CreateVertexBuffer", size, target, usage, true, flags);
}

const std::vector<uint8_t>& Bytes(const GfxBuffer* buffer)
{
    return RecordingGfxDevice::BufferBytes(buffer);
}

// Copies one stream out of the mesh's CPU vertex data, so it can be used only while the mesh still
// holds that data. The length is stride times vertex count, for example 16 * 3 = 48 bytes for the
// coloured triangle, and the multiplication is done in size_t.
std::vector<uint8_t> StreamBytes(const Mesh& mesh, int stream)
{
    const VertexData& data = mesh.GetVertexData();
    const StreamInfo& info = data.GetStream(stream);
    const uint8_t* begin = data.GetDataPtr() + info.offset;
    return std::vector<uint8_t>(begin, begin + size_t(info.stride) * data.GetVertexCount());
}

// Views the indices as raw bytes in the machine's own byte order, two per index, to match what a
// 16-bit index buffer holds.
std::vector<uint8_t> AsBytes(const std::vector<uint16_t>& indices)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(indices.data());
    return std::vector<uint8_t>(p, p + indices.size() * 2);
}

// Gives 12 bytes of position and 4 of colour per vertex. Without skin both share stream 0, so
// three vertices take 48 bytes; with skin set beforehand they split into streams of 36 and 12
// bytes. The three indices take 6 bytes. A failed ASSERT here leaves only this helper, and the
// calling test goes on.
void MakeColouredTriangle(Mesh& mesh)
{
    const std::vector<Vector3f> positions = LinePositions(3);
    const ColorRGBA32 colors[3] = {ColorRGBA32(1, 2, 3, 4), ColorRGBA32(5, 6, 7, 8), ColorRGBA32(9, 10, 11, 12)};
    mesh.SetVertices(positions.data(), 3);
    mesh.SetColors32(colors, 3);
    const uint32_t indices[3] = {0, 1, 2};
    ASSERT_TRUE(mesh.SetIndices(indices, 3, 0, kMeshTopologyTriangles, 0));
}

// Submeshes of triangles, quads, a strip and a strip too short for a triangle.
void MakeMixedTopologies(Mesh& mesh)
{
    const std::vector<Vector3f> positions = LinePositions(8);
    mesh.SetVertices(positions.data(), 8);
    // The submeshes must exist before indices are set on 1 to 3. Stored one after another, the
    // index runs start at bytes 0, 6, 22 and 32 and end at 36, which is where the triangulated
    // copies begin.
    mesh.SetSubMeshCount(4, false);
    const uint32_t triangles[3] = {0, 1, 2};
    const uint32_t quads[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    const uint32_t strip[5] = {0, 1, 2, 3, 4};
    const uint32_t shortStrip[2] = {5, 6};
    ASSERT_TRUE(mesh.SetIndices(triangles, 3, 0, kMeshTopologyTriangles, 0));
    ASSERT_TRUE(mesh.SetIndices(quads, 8, 1, kMeshTopologyQuads, 0));
    ASSERT_TRUE(mesh.SetIndices(strip, 5, 2, kMeshTopologyTriangleStrip, 0));
    ASSERT_TRUE(mesh.SetIndices(shortStrip, 2, 3, kMeshTopologyTriangleStrip, 0));
}

// Expected draw range. It has no base vertex, since the comparison requires that to be 0.
struct Range
{
    // As the draw range test uses it, 0 is a triangle list, 1 a strip and 2 quads.
    int32_t topology;
    uint32_t firstByte;
    uint32_t indexCount;
    uint32_t firstVertex;
    uint32_t vertexCount;
};

// Returns an AssertionResult so that a failure prints the six actual fields; the expected ones can
// be read in the EXPECT_TRUE expression that gtest prints.
testing::AssertionResult SameRange(const DrawBuffersRange& actual, const Range& expected)
{
    if (actual.topology == expected.topology && actual.firstIndexByte == expected.firstByte &&
        actual.indexCount == expected.indexCount && actual.baseVertex == 0 &&
        actual.firstVertex == expected.firstVertex && actual.vertexCount == expected.vertexCount)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "{" << actual.topology << ", " << actual.firstIndexByte << ", "
                                       << actual.indexCount << ", " << actual.baseVertex << ", " << actual.firstVertex
                                       << ", " << actual.vertexCount << "}";
}
} // namespace

// Runs the same upload with one used stream and with two. The whole call sequence is compared, so
// each buffer must be named straight after it is made, streams must come before indices, and the
// data reference must be released last.
TEST_F(MeshTest, AnUploadMakesOneNamedBufferPerUsedStreamAndGivesItsReferenceBackThroughTheDevice)
{
    for (const bool skinned : {false, true})
    {
        Mesh& mesh = MakeMesh("Dots");
        if (skinned)
        {
            // The skin is in place before the vertices and colours are set, so that the colours
            // land in stream 1; the assertion after the triangle is made checks this.
            mesh.GetWritableSharedMeshData().m_Skin.resize(3, BoneWeights4());
            const std::vector<Vector3f> positions = LinePositions(3);
            mesh.SetVertices(positions.data(), 3);
        }
        MakeColouredTriangle(mesh);
        ASSERT_EQ(mesh.GetVertexData().GetStream(1).channelMask != 0, skinned);
        device.calls.clear();
        // Taken before the upload, so the logged release has to name the very data object the mesh
        // held at that point.
        const SharedMeshData* data = &mesh.GetSharedMeshData();
        mesh.UploadMeshData();

        const MeshBuffers& buffers = mesh.GetMeshBuffersRecord();
        // Built after the upload because the naming calls contain the buffer pointers, which exist
        // only from then on.
        std::vector<std::string> expected;
        if (skinned)
            expected = {Create(36, 1, 0, 1), Call("SetBufferName", buffers.vertexStreams[0].buffer, "Dots"),
                        Create(12, 1, 0, 1), Call("SetBufferName", buffers.vertexStreams[1].buffer, "Dots")};
        else
            expected = {Create(48, 1, 0, 1), Call("SetBufferName", buffers.vertexStreams[0].buffer, "Dots")};
        expected.push_back(Create(6, 2, 0, 1));
        expected.push_back(Call("SetBufferName", buffers.indexBuffer, "Dots"));
        expected.push_back(Call("ReleaseSharedMeshData", data));
        EXPECT_EQ(device.CallsNamed(kBufferCalls), expected) << skinned;

        const int streams = skinned ? 2 : 1;
        // Goes over every possible stream, so that unused slots are checked to be null as well.
        for (int s = 0; s < kMaxVertexStreams; ++s)
        {
            EXPECT_EQ(buffers.vertexStreams[s].buffer != nullptr, s < streams) << s;
            EXPECT_EQ(buffers.vertexStreams[s].stride, mesh.GetVertexData().GetStream(s).stride);
            if (s < streams)
            {
                EXPECT_EQ(Bytes(buffers.vertexStreams[s].buffer), StreamBytes(mesh, s));
            }
        }
        EXPECT_EQ(Bytes(buffers.indexBuffer), AsBytes(StoredIndices(mesh)));
        // Pointer equality: the record must hold the same format object the manager returns for
        // these channels.
        EXPECT_EQ(buffers.vertexFormat,
                  GetMeshVertexFormatManager()->GetVertexFormat(mesh.GetVertexData().GetChannels()));
        EXPECT_EQ(data->GetRefCount(), 1) << "the upload's reference is given back";
        EXPECT_FALSE(mesh.IsDirty());
    }
}

TEST_F(MeshTest, ADynamicMeshOfUnchangedSizeUpdatesItsBuffersAndAStaticOneGetsNewOnes)
{
    struct Case
    {
        const char* name;
        bool dynamic;
        uint32_t count;
        // True when the second upload should reuse the existing buffer, which takes both a dynamic
        // mesh and an unchanged size.
        bool inPlace;
    };
    const Case cases[] = {
        {"static", false, 3, false},
        {"dynamic", true, 3, true},
        {"dynamic, grown", true, 4, false},
    };
    for (const Case& c : cases)
    {
        Mesh& mesh = MakeMesh();
        MakeColouredTriangle(mesh);
        // Marked before the first upload, so the first buffer is already created with dynamic
        // usage.
        if (c.dynamic)
            mesh.MarkDynamic();
        mesh.UploadMeshData();
        GfxBuffer* const before = mesh.GetMeshBuffersRecord().vertexStreams[0].buffer;
        ASSERT_EQ(before->GetDesc().usage, c.dynamic ? 1u : 0u);

        const std::vector<Vector3f> positions = LinePositions(c.count, 3.0f);
        mesh.SetVertices(positions.data(), c.count);
        // The fourth vertex needs a colour too. The stride stays 16, so the grown stream is
        // expected to take 4 * 16 = 64 bytes.
        if (c.count != 3)
        {
            const ColorRGBA32 colors[4] = {};
            mesh.SetColors32(colors, 4);
        }
        device.calls.clear();
        mesh.UploadMeshData();
        GfxBuffer* const after = mesh.GetMeshBuffersRecord().vertexStreams[0].buffer;
        const std::vector<std::string> calls =
            device.CallsNamed({"CreateVertexBuffer", "UpdateBuffer", "DeleteBuffer"});
        if (c.inPlace)
        {
            EXPECT_EQ(after, before) << c.name;
            // A single call also shows that the index buffer is left alone when only vertices were
            // set.
            EXPECT_EQ(calls, std::vector<std::string>{Call("UpdateBuffer", before, true, 1u)}) << c.name;
        }
        else
        {
            // The new buffer may take the old one's address: the calls tell.
            EXPECT_EQ(calls, (std::vector<std::string>{Call("DeleteBuffer", before),
                                                       Create(uint64_t(c.count) * 16, 1, c.dynamic ? 1 : 0, 1)}))
                << c.name;
        }
        EXPECT_EQ(Bytes(after), StreamBytes(mesh, 0)) << c.name;
    }
}

// Quads and strips keep their stored indices, and a triangle list version of each is appended to
// the same index buffer. The test checks the appended bytes, the ranges noted in the submeshes,
// and that the CPU indices do not change.
TEST_F(MeshTest, StripAndQuadSubMeshesUploadATriangleListCopyBehindTheStoredIndices)
{
    Mesh& mesh = MakeMesh();
    MakeMixedTopologies(mesh);
    const std::vector<uint16_t> stored = StoredIndices(mesh);
    device.calls.clear();
    mesh.UploadMeshData();

    std::vector<uint16_t> expected = stored;
    // Each quad a, b, c, d becomes a, b, c and a, c, d, so 8 indices turn into 12.
    const std::vector<uint16_t> quadCopy = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    // Five strip indices give three triangles. The second one swaps its first two indices, 2, 1, 3
    // instead of 1, 2, 3, to keep the winding of its neighbours. The two-index strip gives none.
    const std::vector<uint16_t> stripCopy = {0, 1, 2, 2, 1, 3, 2, 3, 4};
    expected.insert(expected.end(), quadCopy.begin(), quadCopy.end());
    expected.insert(expected.end(), stripCopy.begin(), stripCopy.end());
    const GfxBuffer* indexBuffer = mesh.GetMeshBuffersRecord().indexBuffer;
    EXPECT_EQ(Bytes(indexBuffer), AsBytes(expected));
    // The copy is a temporary: the device takes its bytes at once.
    EXPECT_EQ(device.CallsNamed({"CreateVertexBuffer"}).back(), Create(expected.size() * 2, 2, 0, 0));

    EXPECT_EQ(StoredIndices(mesh), stored);
    const uint32_t counts[4] = {3, 8, 5, 2};
    // First byte and index count of each copy. The 18 stored indices fill 36 bytes, so the quad
    // copy starts at 36; its 12 indices take 24 bytes, which puts the strip copy at 60. Submeshes
    // without a copy hold zeros.
    const uint32_t copies[4][2] = {{0, 0}, {36, 12}, {60, 9}, {0, 0}};
    for (uint32_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(mesh.GetSubMesh(i).indexCount, counts[i]);
        EXPECT_EQ(mesh.GetSubMesh(i).triangulatedFirstByte, copies[i][0]) << i;
        EXPECT_EQ(mesh.GetSubMesh(i).triangulatedIndexCount, copies[i][1]) << i;
    }

    // Vertices alone do not touch the indices or their copies.
    const std::vector<Vector3f> positions = LinePositions(8, 2.0f);
    mesh.SetVertices(positions.data(), 8);
    device.calls.clear();
    mesh.UploadMeshData();
    // The one creation is the vertex stream. A rebuilt index buffer would have made it two.
    EXPECT_EQ(device.CountOf("CreateVertexBuffer"), 1u);
    EXPECT_EQ(mesh.GetMeshBuffersRecord().indexBuffer, indexBuffer);
}

// First checks that either tessellation stage alone selects the strip copy, then passes that
// choice by hand to get the range of each submesh. Quads and strips swap in opposite directions:
// with the flag set strips draw from their copy and quads from their stored indices, without it
// the reverse.
TEST_F(MeshTest, DrawRangesTakeTheStripCopyUnderTessellationAndTheQuadCopyWithout)
{
    Mesh& mesh = MakeMesh();
    MakeMixedTopologies(mesh);
    mesh.UploadMeshData();

    struct Case
    {
        const char* name;
        bool hull;
        bool domain;
        bool stripCopy;
    };
    const Case devices[] = {
        {"no tessellation", false, false, false},
        {"hull program", true, false, true},
        {"domain program", false, true, true},
    };
    for (const Case& c : devices)
    {
        // Both stages are set in each case, so nothing carries over from the case before.
        device.shaderActive[kShaderStageHull] = c.hull;
        device.shaderActive[kShaderStageDomain] = c.domain;
        EXPECT_EQ(MeshDrawUsesStripCopy(device), c.stripCopy) << c.name;
    }

    EXPECT_TRUE(SameRange(mesh.GetSubMeshDrawRange(0, false), Range{0, 0, 3, 0, 3}));
    EXPECT_TRUE(SameRange(mesh.GetSubMeshDrawRange(0, true), Range{0, 0, 3, 0, 3}));
    // The triangulated quads: 12 indices at byte 36, drawn as a triangle list over the same 8
    // vertices.
    EXPECT_TRUE(SameRange(mesh.GetSubMeshDrawRange(1, false), Range{0, 36, 12, 0, 8}));
    EXPECT_TRUE(SameRange(mesh.GetSubMeshDrawRange(1, true), Range{2, 6, 8, 0, 8}));
    // The stored strip follows 3 + 8 indices of two bytes each, hence byte 22.
    EXPECT_TRUE(SameRange(mesh.GetSubMeshDrawRange(2, false), Range{1, 22, 5, 0, 5}));
    EXPECT_TRUE(SameRange(mesh.GetSubMeshDrawRange(2, true), Range{0, 60, 9, 0, 5}));
    // The short strip has no triangles to draw, yet its range still reports the two vertices it
    // covers, starting at vertex 5.
    EXPECT_TRUE(SameRange(mesh.GetSubMeshDrawRange(3, true), Range{0, 0, 0, 5, 2}));
    // Index 4 is one past the last submesh and yields an all-zero range.
    EXPECT_TRUE(SameRange(mesh.GetSubMeshDrawRange(4, false), Range{0, 0, 0, 0, 0}));
}

// Follows the stream list that a draw receives. The mask has one bit per shader channel: 0x07 asks
// for position, normal and colour, and 0x09 for position and the first texture coordinate.
TEST_F(MeshTest, DrawBuffersAreTheMeshStreamsThenTheAdditionalOnesThenDefaultsForWhatIsMissing)
{
    Mesh& empty = MakeMesh("Empty");
    MeshDrawBuffers buffers;
    // An empty mesh reports that it cannot be drawn, but the call still uploads it, which sets the
    // vertex format.
    EXPECT_FALSE(empty.GetMeshBuffers(buffers, 0x07, nullptr, false));
    EXPECT_EQ(empty.GetMeshBuffersRecord().vertexStreams[0].buffer, nullptr);
    EXPECT_NE(empty.GetMeshBuffersRecord().vertexFormat, nullptr) << "uploaded, with nothing in it";

    Mesh& mesh = MakeMesh();
    const std::vector<Vector3f> positions = LinePositions(3);
    mesh.SetVertices(positions.data(), 3);
    const uint32_t indices[3] = {0, 1, 2};
    ASSERT_TRUE(mesh.SetIndices(indices, 3, 0, kMeshTopologyTriangles, 0));
    ASSERT_TRUE(mesh.GetMeshBuffers(buffers, 0x07, nullptr, false));
    EXPECT_FALSE(mesh.IsDirty()) << "drawing uploads first";
    const MeshBuffers& record = mesh.GetMeshBuffersRecord();
    EXPECT_EQ(buffers.indexBuffer, record.indexBuffer);
    ASSERT_EQ(buffers.streams.GetCount(), 3);
    EXPECT_EQ(buffers.streams[0].buffer, record.vertexStreams[0].buffer);
    EXPECT_EQ(buffers.streams[0].stride, 12u);
    // Normals take the normal and tangent defaults first, then the colour defaults.
    EXPECT_EQ(buffers.streams[1].buffer, device.GetDefaultVertexStream(kDefaultStreamNormalTangentBytes, 3).buffer);
    EXPECT_EQ(buffers.streams[2].buffer, device.GetDefaultVertexStream(kDefaultStreamColor, 3).buffer);
    ASSERT_NE(buffers.declaration, nullptr);
    const ChannelInfoArray& declared = RecordingGfxDevice::DeclarationChannels(buffers.declaration);
    // The declaration must point each missing channel at the position its default stream took in
    // the list.
    EXPECT_EQ(declared[kShaderChannelNormal].stream, 1);
    EXPECT_EQ(declared[kShaderChannelColor].stream, 2);

    // An additional-streams mesh adds its streams and channels; streams
    // only leaves the index buffer and what is already there.
    Mesh& extra = MakeMesh("Extra");
    extra.SetVertices(positions.data(), 3);
    const float uvs[6] = {};
    // Two floats per vertex follow the 12-byte position, which gives the stride of 20 and the
    // offset of 12 expected below.
    extra.SetUv(0, uvs, 2, 3);
    extra.UploadMeshData();
    ASSERT_TRUE(mesh.GetMeshBuffers(buffers, 0x09, &extra, false));
    // The same output object held three streams after the previous call, so a full request has to
    // start its list afresh.
    ASSERT_EQ(buffers.streams.GetCount(), 2);
    EXPECT_EQ(buffers.streams[1].buffer, extra.GetMeshBuffersRecord().vertexStreams[0].buffer);
    EXPECT_EQ(buffers.streams[1].stride, 20u);
    const ChannelInfoArray& withExtra = RecordingGfxDevice::DeclarationChannels(buffers.declaration);
    EXPECT_EQ(withExtra[kShaderChannelTexCoord0].stream, 1);
    EXPECT_EQ(withExtra[kShaderChannelTexCoord0].offset, 12);

    MeshDrawBuffers onlyStreams;
    // A stream put in beforehand must stay at index 0, with the mesh's own stream behind it.
    // Although 0x07 also asks for normals and colours, the count of 2 shows that no default
    // streams are added in this mode.
    onlyStreams.streams.Append(extra.GetMeshBuffersRecord().vertexStreams[0].buffer, 20);
    ASSERT_TRUE(mesh.GetMeshBuffers(onlyStreams, 0x07, nullptr, true));
    EXPECT_EQ(onlyStreams.indexBuffer, nullptr);
    EXPECT_EQ(onlyStreams.declaration, nullptr);
    ASSERT_EQ(onlyStreams.streams.GetCount(), 2);
    EXPECT_EQ(onlyStreams.streams[1].buffer, record.vertexStreams[0].buffer);
}

// Loading converts vertex formats to what the device reads, uploads, and then may drop the CPU
// copy. The table covers which half of the copy survives: a keep flag saves only its own half,
// while a readable or skinned mesh keeps both.
TEST_F(MeshTest, AfterLoadFormatsForTheDeviceUploadsFreesTheCopyOfANonReadableMeshAndTakesAnIDOnce)
{
    // Makes the device accept the colour format, so that the colour channel is expected to come
    // through the load unconverted.
    GetGraphicsCaps().vertexFormatDimensions[kChannelFormatColor] = 0xF;
    struct Case
    {
        const char* name;
        bool readable;
        bool keepVertices;
        bool keepIndices;
        bool skinned;
        bool verticesKept;
        bool indicesKept;
    };
    const Case cases[] = {
        {"readable", true, false, false, false, true, true},
        {"not readable", false, false, false, false, false, false},
        {"keeping vertices", false, true, false, false, true, false},
        {"keeping indices", false, false, true, false, false, true},
        {"skinned", false, false, false, true, true, true},
    };
    for (const Case& c : cases)
    {
        Mesh& mesh = MakeMesh();
        if (c.skinned)
            mesh.GetWritableSharedMeshData().m_Skin.resize(3, BoneWeights4());
        MakeColouredTriangle(mesh);
        // Half coordinates are not readable here, colour bytes are; a float
        // normal has three components.
        PackedChannelFormat formats[kShaderChannelCount];
        // Starts from the current formats so that only the two entries changed below differ.
        mesh.GetVertexData().GetChannelFormats(formats);
        formats[kShaderChannelTexCoord0] = PackChannelFormat(kChannelFormatFloat16, 2);
        formats[kShaderChannelNormal] = PackChannelFormat(kChannelFormatFloat, 4);
        uint32_t streams[kMaxVertexStreams];
        mesh.GetStreamsLayout(streams);
        // 0x0A adds the normal and first texture coordinate channels, in formats the load has to
        // change: two halves become two floats, and a four-component normal becomes three.
        mesh.ResizeVertices(3, mesh.GetChannelMask() | 0x0A, 0x0A, formats, streams);
        mesh.SetIsReadable(c.readable);
        mesh.SetKeepVertices(c.keepVertices);
        mesh.SetKeepIndices(c.keepIndices);
        device.calls.clear();

        mesh.AfterLoad(0);
        const VertexData& data = mesh.GetVertexData();
        EXPECT_EQ(data.GetChannel(kShaderChannelTexCoord0).format, kChannelFormatFloat) << c.name;
        EXPECT_EQ(data.GetChannel(kShaderChannelTexCoord0).dimension, 2);
        EXPECT_EQ(data.GetChannel(kShaderChannelNormal).dimension, 3);
        EXPECT_EQ(data.GetChannel(kShaderChannelColor).format, kChannelFormatColor);
        EXPECT_NE(mesh.GetStateFlags() & Mesh::kColorsInDeviceOrder, 0);
        EXPECT_FALSE(mesh.IsDirty()) << c.name;
        // One vertex stream and the indices make two buffers; a skinned mesh has a second stream.
        EXPECT_EQ(device.CountOf("CreateVertexBuffer"), c.skinned ? 3u : 2u) << c.name;

        EXPECT_EQ(data.GetDataPtr() != nullptr, c.verticesKept) << c.name;
        // Vertex and index counts outlive the freed data, since drawing from the device buffers
        // still needs them.
        EXPECT_EQ(data.GetVertexCount(), 3u) << c.name;
        EXPECT_EQ(mesh.GetSharedMeshData().m_IndexBuffer.empty(), !c.indicesKept) << c.name;
        EXPECT_EQ(mesh.GetSubMesh(0).indexCount, 3u);
        // The device buffers hold what the CPU no longer does.
        MeshDrawBuffers buffers;
        EXPECT_TRUE(mesh.GetMeshBuffers(buffers, 0x01, nullptr, false)) << c.name;

        const uint32_t id = mesh.GetMeshID();
        EXPECT_NE(id, 0u);
        // A second load must cope with a mesh whose CPU data may be gone already, and must keep
        // the ID given by the first.
        mesh.AfterLoad(0);
        EXPECT_EQ(mesh.GetMeshID(), id) << c.name;
    }
}

// A failed creation must not count as an upload. The mesh stays dirty, so the next draw tries
// again, and the data reference is given back in this case too.
TEST_F(MeshTest, ADeviceThatMakesNoBufferLeavesTheStreamEmptyAndTheMeshDrawableOnceItDoes)
{
    Mesh& mesh = MakeMesh();
    MakeColouredTriangle(mesh);
    device.buffersCreate = false;
    MeshDrawBuffers buffers;
    EXPECT_FALSE(mesh.GetMeshBuffers(buffers, 0x01, nullptr, false));
    const MeshBuffers& record = mesh.GetMeshBuffersRecord();
    EXPECT_EQ(record.vertexStreams[0].buffer, nullptr);
    // The stride is reset along with the pointer, so the slot reads as unused.
    EXPECT_EQ(record.vertexStreams[0].stride, 0u);
    EXPECT_EQ(record.indexBuffer, nullptr);
    EXPECT_TRUE(mesh.IsDirty());
    EXPECT_EQ(mesh.GetSharedMeshData().GetRefCount(), 1);

    device.buffersCreate = true;
    ASSERT_TRUE(mesh.GetMeshBuffers(buffers, 0x01, nullptr, false));
    EXPECT_FALSE(mesh.IsDirty());
    EXPECT_EQ(buffers.streams[0].buffer, mesh.GetMeshBuffersRecord().vertexStreams[0].buffer);
    EXPECT_NE(buffers.indexBuffer, nullptr);
}

// The check happens at the upload and looks at the stored bounds: the triangle's vertices are
// untouched, and only the bounds are replaced.
TEST_F(MeshTest, BoundsThatAreNotFiniteClearTheMeshAtItsUploadWithOneReport)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        AABB bounds;
    };
    const Case cases[] = {
        {"centre NaN", AABB(Vector3f(nan, 0, 0), Vector3f(1, 1, 1))},
        {"centre infinite", AABB(Vector3f(0, infinity, 0), Vector3f(1, 1, 1))},
        {"extent NaN", AABB(Vector3f(1, 2, 3), Vector3f(nan, 0, 0))},
        {"extent infinite", AABB(Vector3f(1, 2, 3), Vector3f(0, 0, -infinity))},
    };
    const std::string prefix = "Mesh 'Dots': abnormal mesh bounds - most likely it has some invalid vertices "
                               "(+/-inifinity or NANs) due to errors exporting.\nMesh bounds min=(";
    for (const Case& c : cases)
    {
        Mesh& mesh = MakeMesh();
        MakeColouredTriangle(mesh);
        const uint32_t mask = mesh.GetChannelMask();
        mesh.SetBounds(c.bounds);
        log.entries.clear();
        device.calls.clear();
        mesh.UploadMeshData();
        ASSERT_EQ(log.entries.size(), 1u) << c.name;
        // Compares only the first 60 characters, because the printed bounds differ by case.
        // Passing 0 to rfind anchors the match at the start of the message.
        EXPECT_EQ(log.entries[0].message.rfind(prefix.substr(0, 60), 0), 0u) << log.entries[0].message;
        EXPECT_EQ(log.entries[0].instanceID, 0);
        EXPECT_EQ(mesh.GetLocalAABB(), AABB()) << c.name;
        EXPECT_EQ(mesh.GetVertexCount(), 0u);
        // Clearing removes the vertices but keeps the set of channels.
        EXPECT_EQ(mesh.GetChannelMask(), mask) << "cleared with its layout";
        EXPECT_EQ(device.CountOf("CreateVertexBuffer"), 0u) << c.name;

        // The bounds were reset by the first upload, so the second has nothing to report and
        // leaves the mesh clean.
        mesh.UploadMeshData();
        EXPECT_EQ(log.entries.size(), 1u) << c.name;
        EXPECT_FALSE(mesh.IsDirty());
    }
    // The log is emptied in each round, so this is the message of the last case. With centre z 3
    // and extent z -inf, the minimum is 3 - (-inf) = inf and the maximum is 3 + (-inf) = -inf.
    EXPECT_EQ(log.entries[0].message,
              "Mesh 'Dots': abnormal mesh bounds - most likely it has some invalid vertices (+/-inifinity or NANs) "
              "due to errors exporting.\nMesh bounds min=(1.00, 2.00, inf), max=(1.00, 2.00, -inf). Please make "
              "sure the mesh is exported without any errors.");
}

// A draw after a change uploads only if the mesh is readable or keeps its vertices. Otherwise it
// still succeeds with the buffers from the earlier upload, and the mesh stays dirty.
TEST_F(MeshTest, DrawingUploadsAChangedMeshWhenItsDataIsThereToUpload)
{
    struct Case
    {
        const char* name;
        bool readable;
        bool keepVertices;
        bool uploads;
    };
    const Case cases[] = {
        {"readable", true, false, true},
        {"not readable", false, false, false},
        {"not readable, keeping vertices", false, true, true},
    };
    for (const Case& c : cases)
    {
        Mesh& mesh = MakeMesh();
        MakeColouredTriangle(mesh);
        MeshDrawBuffers buffers;
        // This first draw creates the buffers while the mesh has its initial settings, so the last
        // case table column concerns only the change that follows.
        ASSERT_TRUE(mesh.GetMeshBuffers(buffers, 0x01, nullptr, false));
        mesh.SetIsReadable(c.readable);
        mesh.SetKeepVertices(c.keepVertices);
        const std::vector<Vector3f> positions = LinePositions(3, 4.0f);
        mesh.SetVertices(positions.data(), 3);
        device.calls.clear();
        EXPECT_TRUE(mesh.GetMeshBuffers(buffers, 0x01, nullptr, false));
        // Only the vertices changed, so an upload makes one buffer and leaves the indices as they
        // are.
        EXPECT_EQ(device.CountOf("CreateVertexBuffer"), c.uploads ? 1u : 0u) << c.name;
        EXPECT_EQ(mesh.IsDirty(), !c.uploads) << c.name;
    }
}

// Even for a dynamic mesh, losing all its data means deleting the buffers rather than updating
// them. The mesh is then clean, so an empty mesh is not uploaded again at each draw.
TEST_F(MeshTest, AnEmptiedMeshLosesItsBuffersAtItsUploadAndDrawsNothingUntilRefilled)
{
    Mesh& mesh = MakeMesh();
    MakeColouredTriangle(mesh);
    mesh.MarkDynamic();
    mesh.UploadMeshData();
    const MeshBuffers& before = mesh.GetMeshBuffersRecord();
    // The pointers are copied out because the record is expected to lose them when the emptied
    // mesh is uploaded.
    GfxBuffer* const vertices = before.vertexStreams[0].buffer;
    GfxBuffer* const indices = before.indexBuffer;
    ASSERT_NE(vertices, nullptr);
    ASSERT_NE(indices, nullptr);

    mesh.Clear(true);
    device.calls.clear();
    MeshDrawBuffers buffers;
    EXPECT_FALSE(mesh.GetMeshBuffers(buffers, 0x05, nullptr, false));
    EXPECT_EQ(device.CallsNamed({"CreateVertexBuffer", "UpdateBuffer", "DeleteBuffer"}),
              (std::vector<std::string>{Call("DeleteBuffer", vertices), Call("DeleteBuffer", indices)}));
    const MeshBuffers& record = mesh.GetMeshBuffersRecord();
    for (const MeshBuffers::Stream& stream : record.vertexStreams)
    {
        EXPECT_EQ(stream.buffer, nullptr);
        EXPECT_EQ(stream.stride, 0u);
    }
    EXPECT_EQ(record.indexBuffer, nullptr);
    EXPECT_FALSE(mesh.IsDirty());

    // The per-frame refill of the kept layout makes dynamic buffers again.
    MakeColouredTriangle(mesh);
    device.calls.clear();
    ASSERT_TRUE(mesh.GetMeshBuffers(buffers, 0x05, nullptr, false));
    // Usage 1 in both entries shows that the dynamic mark outlives the clear.
    EXPECT_EQ(device.CallsNamed({"CreateVertexBuffer"}),
              (std::vector<std::string>{Create(48, 1, 1, 1), Create(6, 2, 1, 1)}));
}

// The buffer record is shared by reference count. Unloading while someone else holds it must write
// the nulls into a new record, so the holder's pointer values do not change under it, although the
// buffers themselves are deleted.
TEST_F(MeshTest, UnloadingFromTheDeviceDeletesEveryBufferInACopyOfTheRecordAndLeavesTheMeshToUploadAgain)
{
    Mesh& mesh = MakeMesh();
    mesh.GetWritableSharedMeshData().m_Skin.resize(3, BoneWeights4());
    MakeColouredTriangle(mesh);
    mesh.UploadMeshData();
    // A render node's reference keeps the record it was built with.
    MeshBuffers* held = mesh.AcquireMeshBuffers();
    GfxBuffer* const streams[2] = {held->vertexStreams[0].buffer, held->vertexStreams[1].buffer};
    GfxBuffer* const indices = held->indexBuffer;
    ASSERT_NE(streams[1], nullptr);
    device.calls.clear();

    mesh.UnloadFromGfxDevice();
    // The index buffer goes first here, then the streams in order, unlike the upload of an emptied
    // mesh, which deletes its vertex stream first.
    EXPECT_EQ(device.CallsNamed({"DeleteBuffer"}),
              (std::vector<std::string>{Call("DeleteBuffer", indices), Call("DeleteBuffer", streams[0]),
                                        Call("DeleteBuffer", streams[1])}));
    const MeshBuffers& record = mesh.GetMeshBuffersRecord();
    EXPECT_NE(&record, held);
    EXPECT_EQ(record.indexBuffer, nullptr);
    EXPECT_EQ(record.vertexStreams[0].buffer, nullptr);
    EXPECT_EQ(record.vertexStreams[1].stride, 0u);
    EXPECT_EQ(record.vertexFormat, nullptr);
    EXPECT_EQ(held->vertexStreams[1].buffer, streams[1]);
    // The mesh has let go of the old record, so the held reference is the last one and must be
    // released here.
    EXPECT_EQ(held->GetRefCount(), 1);
    held->Release();
    // Both flags are needed for the next draw to rebuild vertices and indices alike.
    EXPECT_EQ(mesh.GetStateFlags() & (Mesh::kVerticesDirty | Mesh::kIndicesDirty),
              Mesh::kVerticesDirty | Mesh::kIndicesDirty);

    MeshDrawBuffers buffers;
    ASSERT_TRUE(mesh.GetMeshBuffers(buffers, 0x05, nullptr, false));
    // The log was last cleared before the unload, and all three creations, two streams and the
    // indices, come from this draw.
    EXPECT_EQ(device.CountOf("CreateVertexBuffer"), 3u);
    EXPECT_EQ(buffers.streams.GetCount(), 2);
}
} // namespace MeshTests
