/*
 * Exercises how a mesh takes, stores, reads back and refuses per-vertex data, through the direct
 * setters, interleaved records and the script array helpers. The tests get an empty mesh from the
 * fixture, give it positions first because the other channels must match the vertex count, and
 * then make the call under test. Results are judged from three sides: the stored channel bytes,
 * the entries in the shared log, and the messages a MeshUser received. The user is created after
 * the setup calls and the log is cleared between cases, so that what they hold comes from the call
 * under test.
 */
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Graphics/Mesh/MeshChannelArrays.h"
#include "tests/Runtime/Graphics/Mesh/MeshObjectTestSupport.h"

#include <cstddef>
#include <cstring>

namespace MeshTests
{
namespace
{
// Compared with the logged text character for character, so a change of wording in the mesh code
// must be repeated here. The text speaks of 65000 vertices, while the count the first test expects
// to be accepted goes up to 65535.
const char* const kTooLarge = "Mesh.vertices is too large. A mesh may not have more than 65000 vertices.";
const char* const kTooSmall = "Mesh.vertices is too small. The supplied vertex array has less vertices than are "
                              "referenced by the triangles array.";

// Builds the expected text from the script name of the channel: "uv2" gives "Mesh.uv2 is out of
// bounds. ..." and so on for the others.
std::string OutOfBounds(const char* channel)
{
    return std::string("Mesh.") + channel +
           " is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.";
}

// Sets a channel of the mesh with count elements whose bytes are a pattern
// of the element index; null values when asked.
void SetChannel(Mesh& mesh, int channel, uint32_t count, bool null = false, uint32_t uvDimension = 2)
{
    // Four floats per element is the widest layout used, so one buffer serves normals, tangents
    // and coordinates alike. With a count of 0 the vectors are empty and data() may or may not be
    // null, so the mesh has to act on the count.
    std::vector<float> floats(size_t(count) * 4);
    // Multiples of 0.25 starting at 0.25: none is zero, so stored values cannot be mistaken for
    // the zeros that fill new vertices.
    for (size_t i = 0; i < floats.size(); ++i)
        floats[i] = 0.25f * float(i + 1);
    std::vector<ColorRGBA32> bytes(count);
    // Element 0 is (10, 20, 30, 40) and element 1 is (11, 21, 31, 41). The alpha byte would wrap
    // from element 216 on; the callers here pass at most four.
    for (uint32_t i = 0; i < count; ++i)
        bytes[i] = ColorRGBA32(uint8_t(10 + i), uint8_t(20 + i), uint8_t(30 + i), uint8_t(40 + i));
    const void* values = null ? nullptr : floats.data();
    switch (channel)
    {
    case kShaderChannelNormal:
        mesh.SetNormals(static_cast<const Vector3f*>(values), count);
        break;
    case kShaderChannelTangent:
        mesh.SetTangents(static_cast<const Vector4f*>(values), count);
        break;
    case kShaderChannelColor:
        // Colours go in as four-byte values, not from the float buffer, so the null flag has to be
        // applied to this pointer separately.
        mesh.SetColors32(null ? nullptr : bytes.data(), count);
        break;
    default:
        // The set number is the distance from the first coordinate channel, so
        // kShaderChannelTexCoord3 becomes set 3. The position channel must not be passed in: it
        // would land here and turn into a huge unsigned set number.
        mesh.SetUv(uint32_t(channel - kShaderChannelTexCoord0), static_cast<const float*>(values), uvDimension, count);
        break;
    }
}
} // namespace

// Checks both sides of the limit: 65535 positions go in without a log entry, and one more yields a
// single error while count, bounds and stored positions stay.
TEST_F(MeshTest, PositionsUpTo65535AreTakenAndMoreAreRefusedWithTheirTextLeavingTheMeshAsItWas)
{
    Mesh& mesh = MakeMesh();
    const std::vector<Vector3f> many = LinePositions(65536, 0.001f);
    mesh.SetVertices(many.data(), 65535);
    // The streamed expression is evaluated only when the expectation fails, so indexing the first
    // message does not touch an empty list on success.
    EXPECT_TRUE(log.entries.empty()) << log.Messages()[0];
    EXPECT_EQ(mesh.GetVertexCount(), 65535u);
    // Taken while the accepted positions are in place, to show later that the refused call did not
    // recompute the bounds.
    const AABB bounds = mesh.GetLocalAABB();

    // Created after the accepted call, so an empty list at the end means that the refused call
    // announced nothing.
    MeshUser& user = MakeUser(mesh);
    std::vector<Vector3f> other = LinePositions(65536, 0.002f);
    mesh.SetVertices(other.data(), 65536);
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].message, kTooLarge);
    EXPECT_EQ(log.entries[0].mode, kLogModeError);
    EXPECT_EQ(log.entries[0].instanceID, mesh.GetInstanceID());
    EXPECT_EQ(mesh.GetVertexCount(), 65535u);
    EXPECT_EQ(mesh.GetLocalAABB(), bounds);
    // Index 65534 is the last vertex of the accepted array.
    EXPECT_TRUE(Near(ReadPositions(mesh)[65534], many[65534]));
    EXPECT_TRUE(user.received.empty());
}

TEST_F(MeshTest, FewerPositionsThanAnIndexNeedsAreRefusedAndEnoughAreTaken)
{
    Mesh& mesh = MakeMesh();
    // The largest index is 4, so at least five vertices are needed; the sixth vertex is not
    // referenced and may go.
    Fill(mesh, LinePositions(6), {0, 1, 4, 1, 2, 3});
    MeshUser& user = MakeUser(mesh);
    const std::vector<Vector3f> before = ReadPositions(mesh);

    const std::vector<Vector3f> shorter = LinePositions(4, 3.0f);
    mesh.SetVertices(shorter.data(), 4);
    ASSERT_EQ(log.Messages(), std::vector<std::string>{kTooSmall});
    EXPECT_EQ(log.entries[0].instanceID, mesh.GetInstanceID());
    EXPECT_EQ(mesh.GetVertexCount(), 6u);
    // Vertex 3 exists in the old and in the refused array, so a partial copy made before the
    // refusal would show here.
    EXPECT_TRUE(Near(ReadPositions(mesh)[3], before[3]));
    EXPECT_TRUE(user.received.empty());

    struct Case
    {
        uint32_t count;
    };
    // The largest index plus one, then more.
    for (const Case c : {Case{5}, Case{7}})
    {
        // On the first pass the log still holds the refusal from above.
        log.entries.clear();
        const std::vector<Vector3f> positions = LinePositions(c.count, 2.0f);
        // The first pass shrinks the mesh from 6 to 5 vertices, which index 4 still fits; the
        // second grows it from 5 to 7.
        mesh.SetVertices(positions.data(), c.count);
        EXPECT_TRUE(log.entries.empty()) << c.count;
        EXPECT_EQ(mesh.GetVertexCount(), c.count);
        EXPECT_TRUE(Near(ReadPositions(mesh)[4], positions[4])) << c.count;
    }
}

TEST_F(MeshTest, PositionsFromANullArrayWithACountAreRefusedAndChangeNothing)
{
    Mesh& mesh = MakeMesh();
    const std::vector<Vector3f> three = LinePositions(3);
    mesh.SetVertices(three.data(), 3);
    MeshUser& user = MakeUser(mesh);
    // 3 is the count the mesh already has and 5 would be a new one. The refusal must not depend on
    // whether the vertex buffer would have to be resized.
    for (const uint32_t count : {3u, 5u})
    {
        log.entries.clear();
        mesh.SetVertices(nullptr, count);
        ASSERT_EQ(log.Messages(), std::vector<std::string>{"Mesh.vertices is NULL while " + std::to_string(count) +
                                                           " vertices are to be set."});
        EXPECT_EQ(log.entries[0].instanceID, mesh.GetInstanceID());
        EXPECT_EQ(mesh.GetVertexCount(), 3u);
        EXPECT_TRUE(Near(ReadPositions(mesh)[2], three[2]));
    }
    EXPECT_TRUE(user.received.empty());
}

// A hand-set box survives as long as only the values change. A changed vertex count replaces it,
// and users then hear of the mesh first and of the bounds second.
TEST_F(MeshTest, PositionsOfTheSameCountKeepTheBoundsAndANewCountRecomputesThemAfterTheChangeMessage)
{
    Mesh& mesh = MakeMesh();
    const std::vector<Vector3f> three = LinePositions(3);
    mesh.SetVertices(three.data(), 3);
    // A box that does not come from the positions, so keeping it and recomputing it cannot give
    // the same result.
    const AABB chosen(Vector3f(9.0f, 9.0f, 9.0f), Vector3f(1.0f, 1.0f, 1.0f));
    mesh.SetBounds(chosen);
    MeshUser& user = MakeUser(mesh);

    const std::vector<Vector3f> moved = LinePositions(3, 10.0f);
    mesh.SetVertices(moved.data(), 3);
    EXPECT_EQ(mesh.GetLocalAABB(), chosen);
    // No bounds message here, since the bounds did not change.
    EXPECT_EQ(user.received, std::vector<std::string>{"OnDidModifyMesh"});

    // Both lists grow with each message, so the entries of the first call must go before the exact
    // comparison below.
    user.received.clear();
    user.senders.clear();
    // The box is given as centre and extents. x runs from -1 to 3, giving centre 1 and extent 2; y
    // from -5 to 1, giving -2 and 3; z from 0 to 2, giving 1 and 1.
    const std::vector<Vector3f> four = {Vector3f(-1, 0, 2), Vector3f(3, 1, 0), Vector3f(0, -5, 1), Vector3f(1, 1, 1)};
    mesh.SetVertices(four.data(), 4);
    EXPECT_TRUE(SameBox(mesh.GetLocalAABB(), AABB(Vector3f(1.0f, -2.0f, 1.0f), Vector3f(2.0f, 3.0f, 1.0f))));
    EXPECT_EQ(user.received, (std::vector<std::string>{"OnDidModifyMesh", "OnDidModifyMeshBounds"}));
    EXPECT_EQ(user.senders, (std::vector<Mesh*>{&mesh, &mesh}));
}

// Growing from two to four vertices must keep the old values of each channel checked, with the
// layout in one stream and in two. The expected bytes are the old ones padded with the fill value.
TEST_F(MeshTest, GrowingAMeshWithColoursGivesTheNewVerticesWhiteColoursAndZerosElsewhere)
{
    for (const bool split : {false, true})
    {
        Mesh& mesh = MakeMesh();
        const std::vector<Vector3f> two = LinePositions(2);
        mesh.SetVertices(two.data(), 2);
        if (split)
        {
            // Skinned meshes keep colours and coordinates in a second stream.
            BoneWeights4 weights;
            weights.weight[0] = 1.0f;
            // The skin is put in before the colours and coordinates are added, so that the layout
            // made for them is already the split one. Both old entries get weight 1, which tells
            // them from the entries added by the growth.
            mesh.GetWritableSharedMeshData().m_Skin.resize(2, weights);
        }
        SetChannel(mesh, kShaderChannelNormal, 2);
        SetChannel(mesh, kShaderChannelColor, 2);
        SetChannel(mesh, kShaderChannelTexCoord0, 2);
        const std::vector<uint8_t> normals = ChannelBytesOf(mesh, kShaderChannelNormal);
        const std::vector<uint8_t> colors = ChannelBytesOf(mesh, kShaderChannelColor);
        const std::vector<uint8_t> uvs = ChannelBytesOf(mesh, kShaderChannelTexCoord0);

        const std::vector<Vector3f> four = LinePositions(4);
        mesh.SetVertices(four.data(), 4);
        // Growing must not merge the streams: the second one holds channels exactly when the mesh
        // has a skin.
        EXPECT_EQ(mesh.GetVertexData().GetStream(1).channelMask != 0, split);

        std::vector<uint8_t> expectedColors = colors;
        // Two colours are 8 bytes and four are 16; bytes of 0xFF make the new ones opaque white.
        expectedColors.resize(16, 0xFF);
        std::vector<uint8_t> expectedNormals = normals;
        // Four normals of three floats take 48 bytes, the last 24 of them zero.
        expectedNormals.resize(48, 0);
        std::vector<uint8_t> expectedUvs = uvs;
        // Four coordinate pairs take 32 bytes, the last 16 of them zero.
        expectedUvs.resize(32, 0);
        EXPECT_EQ(ChannelBytesOf(mesh, kShaderChannelColor), expectedColors) << split;
        EXPECT_EQ(ChannelBytesOf(mesh, kShaderChannelNormal), expectedNormals) << split;
        EXPECT_EQ(ChannelBytesOf(mesh, kShaderChannelTexCoord0), expectedUvs) << split;
        if (split)
        {
            const SharedMeshData& data = mesh.GetSharedMeshData();
            // The skin has to grow along with the vertices; entry 1 is an old one and entry 3 a
            // new one with no weight.
            ASSERT_EQ(data.m_Skin.size(), 4u);
            EXPECT_EQ(data.m_Skin[1].weight[0], 1.0f);
            EXPECT_EQ(data.m_Skin[3].weight[0], 0.0f);
        }
    }
}

TEST_F(MeshTest, AnArrayOfAnotherSizeIsReportedWithTheChannelsScriptNameAndKeepsTheOldValues)
{
    struct Case
    {
        int channel;
        const char* name;
    };
    // The script names count coordinate sets from one and leave the first without a number, so set
    // 1 is "uv2" and set 3 is "uv4".
    const Case cases[] = {
        {kShaderChannelNormal, "normals"}, {kShaderChannelTangent, "tangents"}, {kShaderChannelColor, "colors"},
        {kShaderChannelTexCoord0, "uv"},   {kShaderChannelTexCoord1, "uv2"},    {kShaderChannelTexCoord2, "uv3"},
        {kShaderChannelTexCoord3, "uv4"},
    };
    for (const Case& c : cases)
    {
        Mesh& mesh = MakeMesh();
        const std::vector<Vector3f> positions = LinePositions(3);
        mesh.SetVertices(positions.data(), 3);
        SetChannel(mesh, c.channel, 3);
        const std::vector<uint8_t> before = ChannelBytesOf(mesh, c.channel);
        MeshUser& user = MakeUser(mesh);
        log.entries.clear();

        // One element too few and one too many for three vertices; both must be refused, since a
        // longer array is not cut to size.
        for (const uint32_t count : {2u, 4u})
        {
            SetChannel(mesh, c.channel, count);
            EXPECT_EQ(ChannelBytesOf(mesh, c.channel), before) << c.name;
        }
        ASSERT_EQ(log.entries.size(), 2u) << c.name;
        EXPECT_EQ(log.entries[0].message, OutOfBounds(c.name));
        // These errors carry no object, unlike the refusals of SetVertices, which name the mesh by
        // its instance ID.
        EXPECT_EQ(log.entries[0].instanceID, 0);
        EXPECT_EQ(log.entries[0].mode, kLogModeError);
        EXPECT_TRUE(user.received.empty()) << c.name;
    }
    // Float colours are named as colours too.
    Mesh& mesh = MakeMesh();
    const std::vector<Vector3f> positions = LinePositions(3);
    mesh.SetVertices(positions.data(), 3);
    log.entries.clear();
    // The contents do not matter: two colours for three vertices are refused on the count, and the
    // refusal must not leave a colour channel behind.
    const ColorRGBAf colors[2];
    mesh.SetColors(colors, 2);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{OutOfBounds("colors")});
    EXPECT_FALSE(mesh.HasChannel(kShaderChannelColor));
}

TEST_F(MeshTest, ANullArrayOrACountOfZeroRemovesTheChannelAndAnnouncesIt)
{
    const int channels[] = {kShaderChannelNormal,    kShaderChannelTangent,   kShaderChannelColor,
                            kShaderChannelTexCoord0, kShaderChannelTexCoord3, kShaderChannelTexCoord1};
    for (const int channel : channels)
    {
        // Each condition is tried alone: a null pointer with the matching count of 3, then a count
        // of 0 without asking for null.
        for (const bool null : {true, false})
        {
            Mesh& mesh = MakeMesh();
            const std::vector<Vector3f> positions = LinePositions(3);
            mesh.SetVertices(positions.data(), 3);
            SetChannel(mesh, channel, 3);
            // Without this, the check for removal could pass on a channel that was never there.
            ASSERT_TRUE(mesh.HasChannel(channel));
            MeshUser& user = MakeUser(mesh);

            SetChannel(mesh, channel, null ? 3 : 0, null);
            EXPECT_FALSE(mesh.HasChannel(channel)) << channel << " " << null;
            EXPECT_TRUE(mesh.HasChannel(kShaderChannelVertex));
            EXPECT_EQ(user.received, std::vector<std::string>{"OnDidModifyMesh"});
            EXPECT_TRUE(log.entries.empty());
        }
    }
    Mesh& mesh = MakeMesh();
    // Channels run from 0 to 7, so these are the nearest numbers outside the range; they must
    // answer false and not index past the channel table.
    EXPECT_FALSE(mesh.HasChannel(-1));
    EXPECT_FALSE(mesh.HasChannel(8));
}

// The mark tells how the stored colour bytes are to be read, so it has to follow each change of
// the colour format: set by bytes, cleared by floats or removal, untouched by refused calls and by
// other channels.
TEST_F(MeshTest, FourByteColoursSetTheColourOrderMarkAndFloatColoursOrRemovalClearIt)
{
    Mesh& mesh = MakeMesh();
    const std::vector<Vector3f> positions = LinePositions(2);
    mesh.SetVertices(positions.data(), 2);
    const ColorRGBA32 bytes[2] = {ColorRGBA32(1, 2, 3, 4), ColorRGBA32(5, 6, 7, 8)};
    const ColorRGBAf floats[2] = {ColorRGBAf(0.5f, 0.25f, 1.0f, 1.0f), ColorRGBAf(0, 0, 0, 0)};
    // Reads the flags anew at each call, so it can be used after every step.
    auto marked = [&] { return (mesh.GetStateFlags() & Mesh::kColorsInDeviceOrder) != 0; };

    mesh.SetColors32(bytes, 2);
    EXPECT_TRUE(marked());
    EXPECT_EQ(mesh.GetVertexData().GetChannel(kShaderChannelColor).format, kChannelFormatColor);
    EXPECT_EQ(ChannelBytesOf(mesh, kShaderChannelColor), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    // The array holds only two elements, so the count has to be refused before any colour is read.
    mesh.SetColors32(bytes, 3);
    EXPECT_TRUE(marked()) << "a refused array changes nothing";

    mesh.SetColors(floats, 2);
    EXPECT_FALSE(marked());
    const ChannelInfo& color = mesh.GetVertexData().GetChannel(kShaderChannelColor);
    EXPECT_EQ(color.format, kChannelFormatFloat);
    EXPECT_EQ(color.dimension, 4);

    mesh.SetColors32(bytes, 2);
    EXPECT_TRUE(marked());
    EXPECT_EQ(mesh.GetVertexData().GetChannel(kShaderChannelColor).format, kChannelFormatColor);
    mesh.SetColors32(nullptr, 0);
    EXPECT_FALSE(marked());

    // Reformatting another channel keeps the mark; reformatting the colours
    // away from bytes drops it.
    mesh.SetColors32(bytes, 2);
    // Starts from the formats and streams the mesh has now, so that each resize below differs from
    // the current layout in the one edited channel. The bit of that channel is passed as the third
    // argument.
    PackedChannelFormat formats[kShaderChannelCount];
    uint32_t streams[kMaxVertexStreams];
    mesh.GetVertexData().GetChannelFormats(formats);
    mesh.GetStreamsLayout(streams);
    formats[kShaderChannelVertex] = PackChannelFormat(kChannelFormatFloat16, 4);
    mesh.ResizeVertices(2, mesh.GetChannelMask(), ShaderChannelBit(kShaderChannelVertex), formats, streams);
    EXPECT_TRUE(marked());
    // The array still holds the half-float positions from the previous step, so this time only the
    // colours change format.
    formats[kShaderChannelColor] = PackChannelFormat(kChannelFormatFloat, 4);
    mesh.ResizeVertices(2, mesh.GetChannelMask(), ShaderChannelBit(kShaderChannelColor), formats, streams);
    EXPECT_FALSE(marked());
    EXPECT_EQ(mesh.GetVertexData().GetChannel(kShaderChannelColor).format, kChannelFormatFloat);

    // A device that reads the stored order never gets the mark.
    GetGraphicsCaps().vertexColorDeviceOrder = false;
    // The same call with the same bytes set the mark at the start of this test; only the device
    // capability differs now.
    mesh.SetColors32(bytes, 2);
    EXPECT_FALSE(marked());
}

// Interleaved records of position, colour and uv: taken whole when they
// are the mesh's own stream, channel by channel when the mesh holds more,
// refused when a count or channel does not fit.
TEST_F(MeshTest, VertexRecordsFillTheChannelsFromInterleavedRecords)
{
    // With 12 bytes of position, 4 of colour and 8 of coordinates a record is 24 bytes, and the
    // offsets are 0, 12 and 16.
    struct Record
    {
        Vector3f position;
        ColorRGBA32 color;
        Vector2f uv;
    };
    const Record records[3] = {{Vector3f(1, 2, 3), ColorRGBA32(1, 2, 3, 4), Vector2f(0.5f, 0.25f)},
                               {Vector3f(4, 5, 6), ColorRGBA32(5, 6, 7, 8), Vector2f(1, 0)},
                               {Vector3f(7, 8, 9), ColorRGBA32(9, 10, 11, 12), Vector2f(0, 1)}};
    // Channels that the records lack keep offset 0, which is also the valid offset of the
    // position. The mask therefore decides which offsets count.
    uint32_t offsets[kShaderChannelCount] = {};
    offsets[kShaderChannelVertex] = uint32_t(offsetof(Record, position));
    offsets[kShaderChannelColor] = uint32_t(offsetof(Record, color));
    offsets[kShaderChannelTexCoord0] = uint32_t(offsetof(Record, uv));
    const uint32_t mask = ShaderChannelBit(kShaderChannelVertex) | ShaderChannelBit(kShaderChannelColor) |
                          ShaderChannelBit(kShaderChannelTexCoord0);
    // The second pass adds normals to the mesh, so its vertices are wider than the records and the
    // block cannot be copied as it is.
    for (bool withNormals : {false, true})
    {
        SCOPED_TRACE(withNormals ? "a mesh with normals too" : "the records' own layout");
        Mesh& mesh = MakeMesh();
        PackedChannelFormat formats[kShaderChannelCount];
        mesh.GetVertexData().GetChannelFormats(formats);
        for (int channel : {kShaderChannelVertex, kShaderChannelNormal, kShaderChannelColor, kShaderChannelTexCoord0})
            formats[channel] = kDefaultChannelFormats[channel];
        uint32_t streams[kMaxVertexStreams];
        mesh.GetStreamsLayout(streams);
        // Creates the three vertices and their channels up front, because SetVertexRecords neither
        // changes the vertex count nor adds channels, as the two refusals below show.
        mesh.ResizeVertices(3, mask | (withNormals ? ShaderChannelBit(kShaderChannelNormal) : 0u), 0, formats,
                            streams);
        EXPECT_FALSE(mesh.SetVertexRecords(records, sizeof(Record), offsets, mask, 2)) << "another count";
        EXPECT_FALSE(mesh.SetVertexRecords(records, sizeof(Record), offsets, mask | ShaderChannelBit(kShaderChannelTangent), 3))
            << "an absent channel";
        ASSERT_TRUE(mesh.SetVertexRecords(records, sizeof(Record), offsets, mask, 3));
        std::vector<Vector3f> positions(3);
        mesh.GetVertices(positions.data());
        EXPECT_EQ(positions[2], Vector3f(7, 8, 9));
        EXPECT_EQ(ChannelBytesOf(mesh, kShaderChannelColor),
                  (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
        std::vector<float> uvs(6);
        mesh.ExtractChannel(kShaderChannelTexCoord0, PackChannelFormat(kChannelFormatFloat, 2), uvs.data());
        EXPECT_EQ(uvs, (std::vector<float>{0.5f, 0.25f, 1, 0, 0, 1}));
        EXPECT_NE(mesh.GetStateFlags() & Mesh::kColorsInDeviceOrder, 0u) << "four-byte colours, as SetColors32";
        if (withNormals)
        {
            // Filled with -1 so that the zeros compared below must have been written by the
            // extraction.
            std::vector<float> normals(9, -1.0f);
            mesh.ExtractChannel(kShaderChannelNormal, PackChannelFormat(kChannelFormatFloat, 3), normals.data());
            EXPECT_EQ(normals, std::vector<float>(9, 0.0f)) << "a channel the records do not name stays";
        }
    }
}

TEST_F(MeshTest, TextureCoordinatesTakeSetsZeroToThreeWithOneToFourComponents)
{
    struct Case
    {
        uint32_t set;
        uint32_t dimension;
        bool taken;
    };
    // The refused rows cover no components, five components, the first set past the end and one
    // further out.
    const Case cases[] = {
        {0, 1, true},  {0, 2, true},  {1, 3, true},  {2, 4, true},  {3, 2, true},
        {0, 0, false}, {1, 5, false}, {4, 2, false}, {7, 3, false},
    };
    for (const Case& c : cases)
    {
        Mesh& mesh = MakeMesh();
        const std::vector<Vector3f> positions = LinePositions(3);
        mesh.SetVertices(positions.data(), 3);
        MeshUser& user = MakeUser(mesh);
        // Room for three vertices of four components. The row with five would need 15 floats, so
        // it has to be refused before the values are read.
        std::vector<float> values(3 * 4);
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = float(i) + 0.5f;
        mesh.SetUv(c.set, values.data(), c.dimension, 3);
        // Bit 0 is the position channel and set 0 has bit 3, so set 2 gives 1 | 0x20 = 0x21.
        EXPECT_EQ(mesh.GetChannelMask(), c.taken ? (1u | ShaderChannelBit(3 + int(c.set))) : 1u)
            << c.set << "/" << c.dimension;
        EXPECT_EQ(user.received.size(), c.taken ? 1u : 0u);
        // Holds for the refused rows too: a bad set or dimension is ignored silently, whereas a
        // wrong count is logged.
        EXPECT_TRUE(log.entries.empty());
        if (!c.taken)
            continue;
        const int channel = kShaderChannelTexCoord0 + int(c.set);
        const ChannelInfo& record = mesh.GetVertexData().GetChannel(channel);
        EXPECT_EQ(record.format, kChannelFormatFloat);
        EXPECT_EQ(record.dimension, c.dimension);
        std::vector<float> back(3 * 4, -1.0f);
        // Asks for four components whatever is stored; the missing ones must come back as 0 and
        // overwrite the -1. For two components, vertex 1 reads 2.5, 3.5, 0, 0.
        mesh.ExtractChannel(channel, PackChannelFormat(kChannelFormatFloat, 4), back.data());
        for (uint32_t v = 0; v < 3; ++v)
            for (uint32_t k = 0; k < 4; ++k)
                EXPECT_EQ(back[v * 4 + k], k < c.dimension ? values[v * c.dimension + k] : 0.0f)
                    << c.set << "/" << c.dimension << " vertex " << v << " component " << k;
    }
}

TEST_F(MeshTest, ScriptChannelArraysGoToTheirSettersByChannelKindAndDimension)
{
    struct Case
    {
        int32_t channel;
        int32_t kind;
        int32_t dimension;
        uint32_t mask;
        uint8_t format;
        uint8_t storedDimension;
    };
    // For colours, kind 1 selects the four-byte setter and kind 0 the float one. The last four
    // rows must leave just the positions, mask 0x01; they pair a coordinate channel with one or
    // five components, or name a channel outside the range.
    const Case cases[] = {
        {0, 0, 3, 0x01, kChannelFormatFloat, 3},
        {1, 0, 3, 0x03, kChannelFormatFloat, 3},
        {2, 1, 4, 0x05, kChannelFormatColor, 4},
        {2, 0, 4, 0x05, kChannelFormatFloat, 4},
        {3, 0, 2, 0x09, kChannelFormatFloat, 2},
        {4, 0, 3, 0x11, kChannelFormatFloat, 3},
        {6, 0, 4, 0x41, kChannelFormatFloat, 4},
        {7, 0, 4, 0x81, kChannelFormatFloat, 4},
        {3, 0, 1, 0x01, 0, 0},
        {5, 0, 5, 0x01, 0, 0},
        {8, 0, 3, 0x01, 0, 0},
        {-1, 0, 3, 0x01, 0, 0},
    };
    for (const Case& c : cases)
    {
        Mesh& mesh = MakeMesh();
        const std::vector<Vector3f> positions = LinePositions(2);
        // Positions go through the same function as channel 0, and come first because the other
        // arrays must match their count.
        SetMeshChannelFromArray(mesh, 0, 0, 3, positions.data(), 2);
        const float values[2 * 4] = {1, 2, 3, 4, 5, 6, 7, 8};
        if (c.channel != 0)
            SetMeshChannelFromArray(mesh, c.channel, c.kind, c.dimension, values, 2);
        EXPECT_EQ(mesh.GetChannelMask(), c.mask) << c.channel << "/" << c.kind << "/" << c.dimension;
        // Both fields have to be zero to mark a refused row, so a format whose value is 0 would
        // still be checked.
        if (c.format == 0 && c.storedDimension == 0)
            continue;
        const ChannelInfo& record = mesh.GetVertexData().GetChannel(c.channel);
        EXPECT_EQ(record.format, c.format) << c.channel;
        EXPECT_EQ(record.dimension, c.storedDimension) << c.channel;
    }
}

TEST_F(MeshTest, ScriptChannelArraysReadEveryVertexConvertedToTheElementType)
{
    struct TypeCase
    {
        int32_t channel;
        int32_t kind;
        int32_t dimension;
        MeshChannelArrayType type;
        size_t size;
    };
    // Colour rows pass dimension 0 because the kind alone decides their type. One or five
    // components, and a channel past the end, give no type, whose element size is 0.
    const TypeCase types[] = {
        {2, 1, 0, kMeshChannelArrayColor32, 4},  {2, 0, 0, kMeshChannelArrayColor, 16},
        {3, 0, 2, kMeshChannelArrayVector2, 8},  {0, 0, 3, kMeshChannelArrayVector3, 12},
        {7, 0, 4, kMeshChannelArrayVector4, 16}, {4, 0, 5, kMeshChannelArrayNone, 0},
        {1, 0, 1, kMeshChannelArrayNone, 0},     {8, 0, 3, kMeshChannelArrayNone, 0},
    };
    for (const TypeCase& c : types)
    {
        EXPECT_EQ(GetMeshChannelArrayType(c.channel, c.kind, c.dimension), c.type) << c.channel << "/" << c.dimension;
        EXPECT_EQ(GetMeshChannelArrayElementSize(c.type), c.size);
    }

    // Shifted by one so that channel -1 falls on the first entry; it and channel 8 have an empty
    // name.
    const char* const names[] = {"", "vertices", "normals", "colors", "uv", "uv2", "uv3", "uv4", "tangents", ""};
    for (int32_t channel = -1; channel <= 8; ++channel)
        EXPECT_STREQ(GetMeshChannelScriptName(channel), names[channel + 1]);

    Mesh& mesh = MakeMesh();
    const std::vector<Vector3f> positions = LinePositions(2);
    mesh.SetVertices(positions.data(), 2);
    // Multiples of 51 turn into fifths when divided by 255: 51 is 0.2 and 102 is 0.4. The float
    // colours below are therefore the same colours, and the conversion can be checked both ways.
    const ColorRGBA32 bytes[2] = {ColorRGBA32(255, 0, 51, 102), ColorRGBA32(0, 255, 204, 153)};
    mesh.SetColors32(bytes, 2);

    ColorRGBAf asFloats[2];
    FillMeshChannelArray(mesh, 2, kMeshChannelArrayColor, asFloats);
    EXPECT_FLOAT_EQ(asFloats[0].r, 1.0f);
    EXPECT_FLOAT_EQ(asFloats[0].b, 51.0f / 255.0f);
    EXPECT_FLOAT_EQ(asFloats[1].a, 153.0f / 255.0f);

    const ColorRGBAf floats[2] = {ColorRGBAf(1.0f, 0.0f, 0.2f, 0.4f), ColorRGBAf(0.0f, 1.0f, 0.8f, 0.6f)};
    // Replaces the stored bytes with floats, so reading as Color32 now has to convert and reading
    // as Color has to return the exact bits.
    mesh.SetColors(floats, 2);
    ColorRGBA32 asBytes[2];
    FillMeshChannelArray(mesh, 2, kMeshChannelArrayColor32, asBytes);
    EXPECT_EQ(std::memcmp(asBytes, bytes, sizeof(bytes)), 0);
    ColorRGBAf copied[2];
    FillMeshChannelArray(mesh, 2, kMeshChannelArrayColor, copied);
    EXPECT_EQ(std::memcmp(copied, floats, sizeof(floats)), 0);

    // An absent channel reads as zeros.
    Vector4f tangents[2] = {Vector4f(9, 9, 9, 9), Vector4f(9, 9, 9, 9)};
    FillMeshChannelArray(mesh, kShaderChannelTangent, kMeshChannelArrayVector4, tangents);
    EXPECT_EQ(tangents[1].x, 0.0f);
    EXPECT_EQ(tangents[1].w, 0.0f);
    Vector2f positions2[2];
    // Positions have three components; reading them as pairs drops z and must still step to the
    // right place for vertex 1.
    FillMeshChannelArray(mesh, kShaderChannelVertex, kMeshChannelArrayVector2, positions2);
    EXPECT_EQ(positions2[1].x, positions[1].x);
    EXPECT_EQ(positions2[1].y, positions[1].y);
}

TEST_F(MeshTest, ChannelPointersAndReadersGiveTheStoredValuesOrNothing)
{
    Mesh& mesh = MakeMesh();
    const std::vector<Vector3f> positions = LinePositions(3);
    mesh.SetVertices(positions.data(), 3);
    const ColorRGBA32 bytes[3] = {ColorRGBA32(1, 2, 3, 4), ColorRGBA32(5, 6, 7, 8), ColorRGBA32(9, 10, 11, 12)};
    mesh.SetColors32(bytes, 3);
    const float uvs[6] = {0.5f, 1.0f, 1.5f, 2.0f, 2.5f, 3.0f};
    mesh.SetUv(0, uvs, 2, 3);

    struct Case
    {
        const char* name;
        int channel;
        uint32_t format;
        uint32_t minimumDimension;
        bool found;
    };
    // The format has to match exactly, since these pointers give direct access without conversion.
    // The dimension is only a minimum, so asking for two components of a position succeeds and for
    // three of a coordinate pair does not.
    const Case cases[] = {
        {"positions", kShaderChannelVertex, kChannelFormatFloat, 3, true},
        {"fewer components", kShaderChannelVertex, kChannelFormatFloat, 2, true},
        {"colour bytes", kShaderChannelColor, kChannelFormatColor, 4, true},
        {"coordinates", kShaderChannelTexCoord0, kChannelFormatFloat, 2, true},
        {"more components than stored", kShaderChannelTexCoord0, kChannelFormatFloat, 3, false},
        {"another format", kShaderChannelColor, kChannelFormatFloat, 4, false},
        {"absent", kShaderChannelNormal, kChannelFormatFloat, 3, false},
        {"no channel", -1, kChannelFormatFloat, 1, false},
        {"past the channels", kShaderChannelCount, kChannelFormatFloat, 1, false},
    };
    const VertexData& data = mesh.GetVertexData();
    for (const Case& c : cases)
    {
        const MeshChannelPointer begin = mesh.GetChannelBegin(c.channel, c.format, c.minimumDimension);
        const MeshChannelPointer end = mesh.GetChannelEnd(c.channel, c.format, c.minimumDimension);
        // Begin and end are both null with a stride of 0, so a loop from one to the other does not
        // run.
        if (!c.found)
        {
            EXPECT_EQ(begin.data, nullptr) << c.name;
            EXPECT_EQ(end.data, nullptr) << c.name;
            EXPECT_EQ(begin.stride, 0u) << c.name;
            continue;
        }
        EXPECT_EQ(begin.data, data.GetChannelDataPtr(c.channel)) << c.name;
        EXPECT_EQ(begin.stride, data.GetChannelStride(c.channel)) << c.name;
        // One past the last of three vertices, counted in strides and not in element sizes,
        // because other channels may lie between two elements.
        EXPECT_EQ(end.data, begin.data + 3 * begin.stride) << c.name;
        EXPECT_EQ(end.stride, begin.stride) << c.name;
    }
    float u;
    // Copies the float out of raw bytes, which needs no cast of the pointer. Vertex 2 starts at
    // uvs[4], which is 2.5.
    std::memcpy(&u,
                mesh.GetChannelBegin(kShaderChannelTexCoord0, kChannelFormatFloat, 2).data +
                    2 * data.GetChannelStride(kShaderChannelTexCoord0),
                sizeof(u));
    EXPECT_EQ(u, 2.5f);

    ColorRGBA32 read[3];
    mesh.GetColors32(read);
    EXPECT_EQ(std::memcmp(read, bytes, sizeof(bytes)), 0);
    const ColorRGBAf floats[3] = {ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 1, 0, 0.2f), ColorRGBAf(0, 0, 1, 0.6f)};
    mesh.SetColors(floats, 3);
    mesh.GetColors32(read);
    // 0.2 * 255 is 51, and 0.6 * 255 in the next colour is 153.
    EXPECT_EQ(read[1], ColorRGBA32(0, 255, 0, 51));
    EXPECT_EQ(read[2], ColorRGBA32(0, 0, 255, 153));
    mesh.SetColors32(nullptr, 0);
    // The array still holds the colours read before, so the zeros must be written by this call.
    mesh.GetColors32(read);
    EXPECT_EQ(read[0], ColorRGBA32(0, 0, 0, 0)) << "absent colours read as zeros";
}

TEST_F(MeshTest, ASubMeshsIndexDataIsItsFirstIndexOrNullWhenThereIsNone)
{
    Mesh& mesh = MakeMesh();
    EXPECT_EQ(mesh.GetSubMeshIndexData(0), nullptr) << "no index buffer";
    Fill(mesh, LinePositions(4), {0, 1, 2, 3, 2, 1});
    // Submesh 0 keeps its six indices; 1 and 2 start out empty, and only 1 is filled below.
    mesh.SetSubMeshCount(3, false);
    const uint32_t more[3] = {3, 0, 1};
    ASSERT_TRUE(mesh.SetIndices(more, 3, 1, kMeshTopologyTriangles, 0));

    const uint16_t* first = mesh.GetSubMeshIndexData(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, mesh.GetSharedMeshData().GetIndices());
    const uint16_t* second = mesh.GetSubMeshIndexData(1);
    ASSERT_NE(second, nullptr);
    // Both submeshes share one buffer of 16-bit indices, so the second begins six elements after
    // the first, at the 3 that opens its own array.
    EXPECT_EQ(second, first + 6);
    EXPECT_EQ(second[0], 3);
    // The empty last submesh starts at the end of the buffer.
    EXPECT_EQ(mesh.GetSubMesh(2).firstByte, 18u);
    // The offset is (6 + 3) * 2 = 18 bytes, but no index is stored there, so the result is null
    // and not a pointer past the data. Submesh 3 does not exist and gives null as well.
    EXPECT_EQ(mesh.GetSubMeshIndexData(2), nullptr);
    EXPECT_EQ(mesh.GetSubMeshIndexData(3), nullptr);
}
} // namespace MeshTests
