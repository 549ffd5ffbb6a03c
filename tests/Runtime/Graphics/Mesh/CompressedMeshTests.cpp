/*
 * Checks mesh compression in both directions: meshes are packed into bit vectors and unpacked
 * again, and vectors filled or damaged by hand go straight to the decoder. The round trip runs
 * from MakeFullMesh through Compress to Decompress and compares the channels of the two meshes.
 * Tests that skip the encoder fill the packed vectors themselves, positions included, since these
 * fix the number of vertices the other vectors must match. The last test fills vectors with random
 * contents and compares the decoder's output, bit for bit, with channels rebuilt by simple scalar
 * rules from the same vectors.
 */
#include "Runtime/Graphics/Mesh/CompressedMesh.h"
#include "tests/Runtime/Graphics/Mesh/MeshObjectTestSupport.h"
#include "tests/Runtime/Graphics/Mesh/PackedBitsPath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace
{
using namespace MeshTests;

// The helpers return values, so they check with EXPECT: GoogleTest's ASSERT macros need a function
// returning void.
class CompressedMeshTest : public MeshTest
{
protected:
    // Four vertices with every channel the encoder packs, two submeshes of
    // triangles and skin.
    Mesh& MakeFullMesh()
    {
        Mesh& mesh = MakeMesh("Full");
        // The components span -3 to 2. At level 1 a position has 20 bits, so one step is 5 /
        // 1048575, about 4.8e-6, which is why the round trip can ask for 1e-5.
        const std::vector<Vector3f> positions = {{-1, 0, 2}, {1, 0.5f, 2}, {0, 1, -3}, {0.25f, -2, 1}};
        mesh.SetVertices(positions.data(), 4);
        // Each normal has unit length, for example 0.48² + 0.6² + 0.64² = 1. That is required
        // because only x and y are packed and z is rebuilt from them. The second normal has a
        // negative z, so its sign must survive too.
        const std::vector<Vector3f> normals = {{0, 0, 1}, {0.6f, 0, -0.8f}, {0, 1, 0}, {-0.48f, 0.6f, 0.64f}};
        mesh.SetNormals(normals.data(), 4);
        // Like the normals these are of unit length in x, y and z. The third has a negative z with
        // a positive w and the second the reverse, so mixing up the two stored signs would show.
        const std::vector<Vector4f> tangents = {{1, 0, 0, 1}, {0, 0.6f, 0.8f, -1}, {0.8f, 0, -0.6f, 1}, {0, -1, 0, -1}};
        mesh.SetTangents(tangents.data(), 4);
        // Both 0 and 255 occur, so the packed range is exactly 0 to 1 and the 256 steps of 8 bits
        // fall on the byte values. With a narrower range the colours need not come back byte for
        // byte.
        const std::vector<ColorRGBA32> colors = {{255, 0, 0, 255}, {0, 128, 0, 64}, {10, 20, 30, 40}, {0, 0, 0, 0}};
        mesh.SetColors32(colors.data(), 4);
        const std::vector<float> uv0 = {0, 0, 1, 0, 1, 1, 0.5f, 0.25f};
        mesh.SetUv(0, uv0.data(), 2, 4);
        // Set 1 is left out on purpose of the layout: the sets in use are 0 and 2, with different
        // dimensions, so the decoder must follow the layout word and cannot assume consecutive
        // pairs.
        const std::vector<float> uv2 = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
        mesh.SetUv(2, uv2.data(), 3, 4);
        mesh.SetSubMeshCount(2, false);
        const uint32_t first[] = {0, 1, 2};
        const uint32_t second[] = {0, 2, 3, 3, 2, 1};
        EXPECT_TRUE(mesh.SetIndices(first, 3, 0, kMeshTopologyTriangles, 0));
        EXPECT_TRUE(mesh.SetIndices(second, 6, 1, kMeshTopologyTriangles, 0));
        dynamic_array<BoneWeights4>& skin = mesh.GetWritableSharedMeshData().m_Skin;
        // One entry per vertex, using one, two, four and three bones in turn, so that each way a
        // vertex's run of weights can end is covered.
        skin.resize(4);
        skin[0] = {{1, 0, 0, 0}, {3, 0, 0, 0}};
        skin[1] = {{0.5f, 0.5f, 0, 0}, {1, 2, 0, 0}};
        skin[2] = {{0.25f, 0.25f, 0.25f, 0.25f}, {4, 5, 6, 7}};
        skin[3] = {{0.6f, 0.3f, 0.1f, 0}, {2, 1, 0, 0}};
        return mesh;
    }

    // The level must be 1 to 3. The result is returned by value, so a test may alter its vectors
    // without touching the mesh.
    static CompressedMesh Compress(const Mesh& mesh, int level = 1)
    {
        MeshCompressionBits bits;
        EXPECT_TRUE(GetMeshCompressionBits(level, bits));
        CompressedMesh compressed;
        compressed.Compress(mesh, bits);
        return compressed;
    }
};

TEST_F(CompressedMeshTest, LevelsAndTheirBitSizes)
{
    MeshCompressionBits bits;
    EXPECT_FALSE(GetMeshCompressionBits(0, bits));
    EXPECT_FALSE(GetMeshCompressionBits(4, bits));
    // One row per level from 1 to 3; the columns are the bits for position, normal, uv and colour,
    // in the order they are compared below.
    const int expected[3][4] = {{20, 10, 16, 8}, {16, 8, 10, 6}, {10, 6, 8, 4}};
    for (int level = 1; level <= 3; ++level)
    {
        ASSERT_TRUE(GetMeshCompressionBits(level, bits));
        EXPECT_EQ(bits.position, expected[level - 1][0]);
        EXPECT_EQ(bits.normal, expected[level - 1][1]);
        EXPECT_EQ(bits.uv, expected[level - 1][2]);
        EXPECT_EQ(bits.color, expected[level - 1][3]);
    }
}

TEST_F(CompressedMeshTest, EncodesEveryStreamAndDecodesItBack)
{
    Mesh& mesh = MakeFullMesh();
    const CompressedMesh compressed = Compress(mesh);
    // Item counts are single numbers, not vertices: 4 vertices give 12 position components but 8
    // for normals, whose z is dropped. A normal needs one sign, for z, and a tangent two, for z
    // and w.
    EXPECT_EQ(compressed.m_Vertices.m_NumItems, 12u);
    EXPECT_EQ(compressed.m_Vertices.m_BitSize, 20);
    EXPECT_EQ(compressed.m_Normals.m_NumItems, 8u);
    EXPECT_EQ(compressed.m_NormalSigns.m_NumItems, 4u);
    EXPECT_EQ(compressed.m_TangentSigns.m_NumItems, 8u);
    EXPECT_EQ(compressed.m_FloatColors.m_NumItems, 16u);
    EXPECT_EQ(compressed.m_UV.m_NumItems, 8u + 12u);
    // Set 0 two-dimensional, set 2 three-dimensional.
    EXPECT_EQ(compressed.m_UVInfo, 0x5u | (0x6u << 8));
    // The indices of both submeshes are stored end to end, 3 + 6.
    EXPECT_EQ(compressed.m_Triangles.m_NumItems, 9u);
    // Weights 31; 15, 16; 7, 7, 7 and an implied fourth; 18, 9, 4.
    std::vector<uint32_t> weights(compressed.m_Weights.m_NumItems);
    // UnpackInts gets only a pointer, so the vector must already hold m_NumItems values. Weights
    // are in 31sts and a vertex ends once its sum reaches 31: 0.5 and 0.5 become 15 and 16. After
    // three weights without reaching 31 the fourth is the remainder, here 31 - 21 = 10, and is not
    // stored.
    compressed.m_Weights.UnpackInts(weights.data());
    EXPECT_EQ(weights, (std::vector<uint32_t>{31, 15, 16, 7, 7, 7, 18, 9, 4}));
    // An implied fourth weight still has its bone index stored, so there are ten indices for nine
    // weights: 3, then 1 2, then 4 5 6 7, then 2 1 0.
    std::vector<uint32_t> bones(compressed.m_BoneIndices.m_NumItems);
    compressed.m_BoneIndices.UnpackInts(bones.data());
    EXPECT_EQ(bones, (std::vector<uint32_t>{3, 1, 2, 4, 5, 6, 7, 2, 1, 0}));

    Mesh& read = MakeMesh("Read");
    ASSERT_TRUE(compressed.Decompress(read));
    // Fatal on a mismatch, because the loops below index four elements.
    ASSERT_EQ(read.GetVertexCount(), 4u);
    EXPECT_EQ(read.GetChannelMask(), mesh.GetChannelMask());
    const std::vector<Vector3f> positions = ReadPositions(read);
    const std::vector<Vector3f> expected = ReadPositions(mesh);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(Near(positions[i], expected[i], 1e-5f)) << i;
    EXPECT_EQ(StoredIndices(read), StoredIndices(mesh));
    // Exact equality holds here because the source colours cover the full 0 to 1 range at 8 bits.
    EXPECT_EQ(ChannelBytesOf(read, kShaderChannelColor), ChannelBytesOf(mesh, kShaderChannelColor));
    EXPECT_EQ(read.GetVertexData().GetChannel(kShaderChannelTexCoord2).dimension, 3);

    std::vector<Vector3f> normals(4), expectedNormals(4);
    read.ExtractChannel(kShaderChannelNormal, PackChannelFormat(kChannelFormatFloat, 3), normals.data());
    mesh.ExtractChannel(kShaderChannelNormal, PackChannelFormat(kChannelFormatFloat, 3), expectedNormals.data());
    // Looser than for positions: x and y have only 10 bits, and their rounding error carries over
    // into the z computed from them.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(Near(normals[i], expectedNormals[i], 0.01f)) << i;
    std::vector<Vector4f> tangents(4);
    read.ExtractChannel(kShaderChannelTangent, PackChannelFormat(kChannelFormatFloat, 4), tangents.data());
    EXPECT_EQ(tangents[1].w, -1.0f);
    EXPECT_EQ(tangents[2].w, 1.0f);
    // Only x = 0.8 and y = 0 are stored. The size of z comes from sqrt(1 - 0.64) = 0.6 and its
    // minus from the sign vector.
    EXPECT_NEAR(tangents[2].z, -0.6f, 0.01f);
    std::vector<float> uv2(12);
    read.ExtractChannel(kShaderChannelTexCoord2, PackChannelFormat(kChannelFormatFloat, 3), uv2.data());
    EXPECT_NEAR(uv2[11], 11.0f, 1e-3f);

    const dynamic_array<BoneWeights4>& skin = read.GetSharedMeshData().m_Skin;
    ASSERT_EQ(skin.size(), 4u);
    // A single full weight leaves the other slots empty.
    EXPECT_EQ(skin[0].weight[0], 1.0f);
    EXPECT_EQ(skin[0].boneIndex[0], 3);
    for (int j = 1; j < 4; ++j)
    {
        EXPECT_EQ(skin[0].weight[j], 0.0f);
        EXPECT_EQ(skin[0].boneIndex[j], 0);
    }
    // Weights come back as 31sts, not as the original fractions: 0.5 returns as 16 / 31, about
    // 0.516.
    EXPECT_FLOAT_EQ(skin[1].weight[1], 16.0f / 31.0f);
    EXPECT_FLOAT_EQ(skin[2].weight[3], 10.0f / 31.0f);
    EXPECT_EQ(skin[2].boneIndex[3], 7);
    EXPECT_FLOAT_EQ(skin[3].weight[2], 4.0f / 31.0f);
}

TEST_F(CompressedMeshTest, NormalsJustOutsideTheUnitCircleAreNormalisedNotNaN)
{
    CompressedMesh compressed;
    const float positions[] = {0, 0, 0, 1, 1, 1};
    compressed.m_Vertices.PackFloats(positions, 3, 12, 2, 20, false);
    // For the first normal x² + y² = 0.64 + 0.36012 = 1.00012, so 1 - x² - y² is negative and its
    // square root would be NaN. The decoder must instead scale x and y to unit length and set z to
    // zero.
    const float xy[] = {0.8f, 0.6001f, 0.6001f, 0.8f};
    compressed.m_Normals.PackFloats(xy, 2, 8, 2, 24, false);
    // The second normal has sign 0, which may turn its z into -0.0; that still compares equal to
    // 0.0f below.
    const uint32_t signs[] = {1, 0};
    compressed.m_NormalSigns.PackInts(signs, 2);
    Mesh& mesh = MakeMesh();
    ASSERT_TRUE(compressed.Decompress(mesh));
    std::vector<Vector3f> normals(2);
    mesh.ExtractChannel(kShaderChannelNormal, PackChannelFormat(kChannelFormatFloat, 3), normals.data());
    for (const Vector3f& n : normals)
    {
        EXPECT_EQ(n.z, 0.0f);
        EXPECT_NEAR(std::sqrt(n.x * n.x + n.y * n.y), 1.0f, 1e-6f);
    }
    EXPECT_NEAR(normals[0].x, 0.8f / std::sqrt(0.64f + 0.6001f * 0.6001f), 1e-5f);
}

TEST_F(CompressedMeshTest, CoordinatesWithoutLayoutInfoGiveOneOrTwoSets)
{
    struct Case
    {
        uint32_t floats;
        uint32_t expectedMask;
    };
    // With three vertices, 6 floats are 2n and give one set, while 12 are 4n and give two. The
    // masks hold the position bit and one or two coordinate bits.
    const Case cases[] = {{6, 0x09}, {12, 0x19}};
    for (const Case& c : cases)
    {
        CompressedMesh compressed;
        const float positions[] = {0, 0, 0, 1, 1, 1, 2, 2, 2};
        compressed.m_Vertices.PackFloats(positions, 3, 12, 3, 20, false);
        std::vector<float> uv(c.floats);
        // Each float encodes its own index, so a value shows where it was read from: float 6, the
        // first of the second set, is 6 * 0.125 = 0.75.
        for (uint32_t i = 0; i < c.floats; ++i)
            uv[i] = float(i) * 0.125f;
        compressed.m_UV.PackFloats(uv.data(), 1, 4, c.floats, 16, false);
        Mesh& mesh = MakeMesh();
        ASSERT_TRUE(compressed.Decompress(mesh));
        EXPECT_EQ(mesh.GetChannelMask(), c.expectedMask);
        std::vector<float> set(6);
        if (c.floats == 12)
        {
            mesh.ExtractChannel(kShaderChannelTexCoord1, PackChannelFormat(kChannelFormatFloat, 2), set.data());
            EXPECT_NEAR(set[0], 0.75f, 1e-4f); // the second set begins after 2n floats
            EXPECT_EQ(mesh.GetVertexData().GetChannel(kShaderChannelTexCoord1).dimension, 2);
        }
    }
}

TEST_F(CompressedMeshTest, ColoursOutsideTheUnitRangeDecodeToFloats)
{
    struct Case
    {
        std::vector<float> colors;
        uint8_t expectedFormat;
    };
    // The packed range as a whole picks the format: a single component below 0 or above 1 moves
    // all colours to floats. In the byte case 0.5 comes back as 128 and 0.25 as 64.
    const Case cases[] = {
        {{0, 0.5f, 1, 1, 0.25f, 0, 0, 1}, kChannelFormatColor},
        {{-0.5f, 0.5f, 1, 1, 0.25f, 0, 0, 1}, kChannelFormatFloat},
        {{0, 0.5f, 2, 1, 0.25f, 0, 0, 1}, kChannelFormatFloat},
    };
    for (const Case& c : cases)
    {
        CompressedMesh compressed;
        const float positions[] = {0, 0, 0, 1, 1, 1};
        compressed.m_Vertices.PackFloats(positions, 3, 12, 2, 20, false);
        compressed.m_FloatColors.PackFloats(c.colors.data(), 4, 16, 2, 8, false);
        Mesh& mesh = MakeMesh();
        ASSERT_TRUE(compressed.Decompress(mesh));
        EXPECT_EQ(mesh.GetVertexData().GetChannel(kShaderChannelColor).format, c.expectedFormat);
        if (c.expectedFormat == kChannelFormatColor)
            EXPECT_EQ(ChannelBytesOf(mesh, kShaderChannelColor),
                      (std::vector<uint8_t>{0, 128, 255, 255, 64, 0, 0, 255}));
        else
        {
            std::vector<float> out(8);
            mesh.ExtractChannel(kShaderChannelColor, PackChannelFormat(kChannelFormatFloat, 4), out.data());
            // 8 bits over the widest range here, 0 to 2, give steps of about 0.008, well inside
            // the tolerance.
            for (int i = 0; i < 8; ++i)
                EXPECT_NEAR(out[i], c.colors[i], 0.02f);
        }
    }
}

TEST_F(CompressedMeshTest, ANaNColourRangeGivesBlackBytes)
{
    CompressedMesh compressed;
    const float positions[] = {0, 0, 0, 1, 1, 1};
    compressed.m_Vertices.PackFloats(positions, 3, 12, 2, 20, false);
    const float colors[] = {0, 0.5f, 1, 1, 0.25f, 0, 0, 1};
    compressed.m_FloatColors.PackFloats(colors, 4, 16, 2, 8, false);
    // Set after packing, so the stored bits stay valid while every decoded float becomes NaN.
    // Comparisons with NaN are false, so the range does not count as exceeding 1 and the format
    // stays bytes; each byte must then be 0.
    compressed.m_FloatColors.m_Range = std::nanf("");
    Mesh& mesh = MakeMesh();
    ASSERT_TRUE(compressed.Decompress(mesh));
    EXPECT_EQ(mesh.GetVertexData().GetChannel(kShaderChannelColor).format, kChannelFormatColor);
    EXPECT_EQ(ChannelBytesOf(mesh, kShaderChannelColor), std::vector<uint8_t>(8, 0));
}

TEST_F(CompressedMeshTest, InconsistentArraysAreReportedAndLeaveTheMesh)
{
    Mesh& source = MakeFullMesh();
    // At level 2 the 12 position components take 16 bits each, 24 bytes in all. Each case damages
    // its own copy, so the cases stay independent.
    const CompressedMesh good = Compress(source, 2);
    struct Case
    {
        const char* what;
        std::function<void(CompressedMesh&)> damage;
    };
    // The intact counts for four vertices are 12 position, 8 normal, 8 tangent, 16 colour and 20
    // coordinate floats, with 4 normal signs and 8 tangent signs. Each count case breaks one of
    // these. Without a layout word only 2n or 4n coordinates are valid, so 12, which is 3n, is
    // refused.
    const Case cases[] = {
        {"positions not in threes", [](CompressedMesh& m) { m.m_Vertices.m_NumItems = 11; }},
        {"normals of another count", [](CompressedMesh& m) { m.m_Normals.m_NumItems = 6; }},
        {"normal signs of another count", [](CompressedMesh& m) { m.m_NormalSigns.m_NumItems = 3; }},
        {"tangents of another count", [](CompressedMesh& m) { m.m_Tangents.m_NumItems = 6; }},
        {"tangent signs of another count", [](CompressedMesh& m) { m.m_TangentSigns.m_NumItems = 4; }},
        {"colours of another count", [](CompressedMesh& m) { m.m_FloatColors.m_NumItems = 12; }},
        {"coordinates against their layout", [](CompressedMesh& m) { m.m_UV.m_NumItems = 16; }},
        {"coordinates without layout, 3n", [](CompressedMesh& m) { m.m_UVInfo = 0, m.m_UV.m_NumItems = 12; }},
        {"short position bytes", [](CompressedMesh& m) { m.m_Vertices.m_Data.resize(m.m_Vertices.m_Data.size() - 1); }},
        {"a float bit size of 200", [](CompressedMesh& m) { m.m_Normals.m_BitSize = 200; }},
        {"an integer bit size of 40", [](CompressedMesh& m) { m.m_Triangles.m_BitSize = 40; }},
        {"short triangle bytes", [](CompressedMesh& m) { m.m_Triangles.m_Data.clear(); }},
        {"a triangle past the vertices",
         [](CompressedMesh& m)
         {
             // The valid indices are 0 to 3, so 4 is the first one out of range.
             const uint16_t indices[] = {0, 1, 4};
             m.m_Triangles.PackInts(indices, 3);
         }},
        {"a 16-bit triangle past the vertices",
         [](CompressedMesh& m)
         {
             // 40000 takes 16 bits, the width for which the decoder has a shortcut, so the range
             // check must hold there as well.
             const uint16_t indices[] = {0, 1, 40000};
             m.m_Triangles.PackInts(indices, 3);
         }},
        {"bone indices running out", [](CompressedMesh& m) { m.m_BoneIndices.m_NumItems = 9; }},
        {"weights past the last vertex",
         [](CompressedMesh& m)
         {
             // Each 31 completes a vertex by itself, so the fifth weight would belong to a fifth
             // vertex of a four-vertex mesh.
             const uint32_t weights[] = {31, 31, 31, 31, 31};
             const uint32_t bones[] = {0, 0, 0, 0, 0};
             m.m_Weights.PackInts(weights, 5);
             m.m_BoneIndices.PackInts(bones, 5);
         }},
        {"weights ending inside a vertex",
         [](CompressedMesh& m)
         {
             // Three vertices are complete, but the last has only 10 of 31 when the weights run
             // out.
             const uint32_t weights[] = {31, 31, 31, 10};
             const uint32_t bones[] = {0, 0, 0, 0};
             m.m_Weights.PackInts(weights, 4);
             m.m_BoneIndices.PackInts(bones, 4);
         }},
        {"more vertices than 16-bit indices reach",
         [](CompressedMesh& m)
         {
             // Items of zero bits need no data bytes, so the length of the data cannot rule out
             // this count of 70000 vertices.
             m.m_Vertices.m_BitSize = 0;
             m.m_Vertices.m_NumItems = 3 * 70000;
         }},
        {"a zero-bit vector of a billion items",
         [](CompressedMesh& m)
         {
             // Again no bytes are needed, yet a billion 16-bit indices would take 2 GB once
             // unpacked.
             m.m_Triangles.m_BitSize = 0;
             m.m_Triangles.m_NumItems = 1000000000;
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CompressedMesh damaged = good;
        c.damage(damaged);
        // The target already has contents, so a decoder that wrote some channels before finding
        // the error would be noticed in the comparisons below.
        Mesh& mesh = MakeFullMesh();
        const std::vector<uint8_t> vertexBytes(mesh.GetVertexData().GetDataPtr(),
                                               mesh.GetVertexData().GetDataPtr() + mesh.GetVertexData().GetDataSize());
        const std::vector<uint16_t> indices = StoredIndices(mesh);
        // Cleared last before decoding, so that the single entry expected below can only come from
        // Decompress.
        log.entries.clear();
        EXPECT_FALSE(damaged.Decompress(mesh));
        EXPECT_EQ(log.Count("Corrupt compressed mesh"), 1);
        ASSERT_EQ(log.entries.size(), 1u);
        EXPECT_EQ(log.entries[0].instanceID, mesh.GetInstanceID());
        EXPECT_EQ(std::vector<uint8_t>(mesh.GetVertexData().GetDataPtr(),
                                       mesh.GetVertexData().GetDataPtr() + mesh.GetVertexData().GetDataSize()),
                  vertexBytes);
        EXPECT_EQ(StoredIndices(mesh), indices);
        EXPECT_EQ(mesh.GetSharedMeshData().m_Skin.size(), 4u);
    }
    // The undamaged source of all the copies still decodes, so the failures above are due to the
    // damage alone.
    Mesh& mesh = MakeMesh();
    EXPECT_TRUE(good.Decompress(mesh));
}

// Values of bits bits each, least significant bit first.
dynamic_array<uint8_t> PackBits(const std::vector<uint32_t>& values, uint32_t bits)
{
    // Rounded up to whole bytes and zeroed, since the loop only ORs bits in.
    dynamic_array<uint8_t> bytes((uint64_t(values.size()) * bits + 7) / 8, uint8_t(0), kMemDynamicArray);
    for (size_t j = 0; j < values.size(); ++j)
        for (uint32_t b = 0; b < bits; ++b)
        {
            // Bit b of value j goes to bit j * bits + b of the stream. For example 5 and 3 at 3
            // bits set bits 0, 2, 3 and 4, giving the byte 29. Bits of a value above the given
            // width are dropped.
            const uint64_t k = uint64_t(j) * bits + b;
            bytes[k / 8] |= uint8_t(((values[j] >> b) & 1u) << (k % 8));
        }
    return bytes;
}

// Any bit pattern is a valid packed value, so raw random bytes will do. Spare bits at the end are
// random too: 262 normal components of 10 bits use 2620 bits of 328 bytes, and the decoder must
// ignore the last 4.
void FillRandom(PackedFloatVector& vector, uint32_t count, uint32_t bits, float start, float range,
                std::mt19937& random)
{
    vector.m_NumItems = count;
    vector.m_BitSize = uint8_t(bits);
    vector.m_Start = start;
    vector.m_Range = range;
    vector.m_Data.resize((uint64_t(count) * bits + 7) / 8);
    for (uint8_t& b : vector.m_Data)
        b = uint8_t(random());
}

// The stride of 4 * components bytes packs the floats without gaps, so the output has exactly
// m_NumItems of them.
std::vector<float> Unpacked(const PackedFloatVector& vector, uint32_t components)
{
    std::vector<float> out(vector.m_NumItems);
    EXPECT_TRUE(vector.UnpackFloats(out.data(), components, 4 * components));
    return out;
}

// Compares bit patterns, so 0.0 and -0.0 differ, which == would miss. Two NaNs count as the same
// whatever their bits.
bool SameFloat(float a, float b)
{
    uint32_t x, y;
    std::memcpy(&x, &a, 4);
    std::memcpy(&y, &b, 4);
    return x == y || (a != a && b != b);
}

// Every decoded channel against the packed values read one vector at a
// time and rebuilt by the plain rules: z from x and y (or x and y made unit
// length where x² + y² passes 1), colour bytes rounded from the floats. The
// bit sizes and ranges pick the decoder's shortcuts (16-bit triangles,
// 8-bit and table colours, four normals at a time) and the cases around
// them, at vertex counts on and off its blocks, on both paths of the bit
// readers.
TEST_F(CompressedMeshTest, DecodedChannelsMatchTheVectorsOneByOne)
{
    for (bool avx2 : {false, true})
    {
        SCOPED_TRACE(avx2 ? "AVX2 path" : "plain path");
        // Stays alive for the whole iteration, covering both the decoding and the unpacking of the
        // expected values.
        const PackedBitsPath path(avx2);
        struct Case
        {
            const char* what;
            uint32_t vertices;
            uint32_t positionBits, normalBits, signBits, colorBits, triangleBits;
            float normalStart, normalRange, colorStart, colorRange;
        };
        const float nan = std::nanf("");
        const Case cases[] = {
            {"level-1 sizes, unit colours", 200, 20, 10, 1, 8, 16, -0.6f, 1.2f, 0.0f, 1.0f},
            {"normals across the unit circle", 131, 20, 10, 1, 8, 16, -1.0f, 2.0f, 0.0f, 1.0f},
            {"one vertex", 1, 16, 8, 1, 8, 16, -1.0f, 2.0f, 0.0f, 1.0f},
            {"a block and one", 65, 17, 9, 2, 8, 15, -1.0f, 2.0f, 0.25f, 0.5f},
            {"table colours of 6 bits", 64, 24, 12, 1, 6, 17, -0.7f, 1.4f, 0.0f, 1.0f},
            {"colours of 12 bits", 99, 32, 10, 3, 12, 9, -1.0f, 2.0f, 0.1f, 0.8f},
            {"colours of 16 bits, no table", 77, 5, 3, 1, 16, 16, -1.0f, 2.0f, 0.0f, 1.0f},
            {"float colours", 70, 20, 10, 1, 8, 16, -1.0f, 2.0f, -0.5f, 2.0f},
            {"a NaN normal range", 40, 20, 10, 1, 8, 16, -1.0f, nan, 0.0f, 1.0f},
            {"a NaN colour range", 40, 20, 10, 1, 8, 16, -1.0f, 2.0f, 0.0f, nan},
        };
        // Seeded anew for each path, so both paths decode identical data. Within a path the cases
        // share the generator, so adding or moving a case changes the data of those after it.
        std::mt19937 random(99);
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.what);
            const uint32_t n = c.vertices;
            CompressedMesh compressed;
            FillRandom(compressed.m_Vertices, 3 * n, c.positionBits, -5.0f, 12.5f, random);
            FillRandom(compressed.m_UV, 2 * n, 16, 0.0f, 1.0f, random);
            compressed.m_UVInfo = 0x5;
            FillRandom(compressed.m_Normals, 2 * n, c.normalBits, c.normalStart, c.normalRange, random);
            std::vector<uint32_t> signs(n);
            for (uint32_t& s : signs)
                s = random() & ((1u << c.signBits) - 1u);
            compressed.m_NormalSigns.m_NumItems = n;
            compressed.m_NormalSigns.m_BitSize = uint8_t(c.signBits);
            compressed.m_NormalSigns.m_Data = PackBits(signs, c.signBits);
            FillRandom(compressed.m_FloatColors, 4 * n, c.colorBits, c.colorStart, c.colorRange, random);
            // The count is never a multiple of three, for example 602 for 200 vertices, so the
            // index decoder also meets a remainder.
            std::vector<uint32_t> triangles(3 * n + 2);
            for (uint32_t& t : triangles)
                t = random() % n;
            // Guarantees that the highest valid index occurs, which a range check off by one would
            // refuse. The others stay below n through the modulo.
            triangles[0] = n - 1;
            compressed.m_Triangles.m_NumItems = uint32_t(triangles.size());
            compressed.m_Triangles.m_BitSize = uint8_t(c.triangleBits);
            compressed.m_Triangles.m_Data = PackBits(triangles, c.triangleBits);

            Mesh& mesh = MakeMesh();
            ASSERT_TRUE(compressed.Decompress(mesh));
            ASSERT_EQ(mesh.GetVertexCount(), n);

            const std::vector<float> positions = Unpacked(compressed.m_Vertices, 3);
            std::vector<float> decoded(3 * n);
            mesh.ExtractChannel(kShaderChannelVertex, PackChannelFormat(kChannelFormatFloat, 3), decoded.data());
            for (uint32_t i = 0; i < 3 * n; ++i)
                ASSERT_TRUE(SameFloat(decoded[i], positions[i])) << "position float " << i;

            const std::vector<float> uv = Unpacked(compressed.m_UV, 2);
            decoded.resize(2 * n);
            mesh.ExtractChannel(kShaderChannelTexCoord0, PackChannelFormat(kChannelFormatFloat, 2), decoded.data());
            for (uint32_t i = 0; i < 2 * n; ++i)
                ASSERT_TRUE(SameFloat(decoded[i], uv[i])) << "uv float " << i;

            const std::vector<float> xy = Unpacked(compressed.m_Normals, 2);
            decoded.resize(3 * n);
            mesh.ExtractChannel(kShaderChannelNormal, PackChannelFormat(kChannelFormatFloat, 3), decoded.data());
            for (uint32_t v = 0; v < n; ++v)
            {
                float x = xy[2 * v], y = xy[2 * v + 1], z = 0.0f;
                // The order of operations matters, since results are compared bit for bit and 1 -
                // (x² + y²) can round differently. A NaN fails the test below and takes the other
                // branch, leaving x and y NaN and z zero.
                const float zz = 1.0f - x * x - y * y;
                if (zz >= 0.0f)
                    z = std::sqrt(zz);
                else
                {
                    const float length = std::sqrt(x * x + y * y);
                    x /= length;
                    y /= length;
                }
                // Applied after both branches, so a normal scaled to the unit circle with sign 0
                // has z = -0.0, and SameFloat insists on that.
                if (signs[v] == 0)
                    z = -z;
                ASSERT_TRUE(SameFloat(decoded[3 * v], x) && SameFloat(decoded[3 * v + 1], y) &&
                            SameFloat(decoded[3 * v + 2], z))
                    << "normal " << v << ": " << decoded[3 * v] << ", " << decoded[3 * v + 1] << ", "
                    << decoded[3 * v + 2] << " against " << x << ", " << y << ", " << z;
            }

            const std::vector<float> colors = Unpacked(compressed.m_FloatColors, 4);
            // A NaN range makes both comparisons false and so belongs to the byte format.
            if (c.colorStart < 0.0f || c.colorStart + c.colorRange > 1.0f)
            {
                ASSERT_EQ(mesh.GetVertexData().GetChannel(kShaderChannelColor).format, kChannelFormatFloat);
                decoded.resize(4 * n);
                mesh.ExtractChannel(kShaderChannelColor, PackChannelFormat(kChannelFormatFloat, 4), decoded.data());
                for (uint32_t i = 0; i < 4 * n; ++i)
                    ASSERT_TRUE(SameFloat(decoded[i], colors[i])) << "colour float " << i;
            }
            else
            {
                ASSERT_EQ(mesh.GetVertexData().GetChannel(kShaderChannelColor).format, kChannelFormatColor);
                const std::vector<uint8_t> bytes = ChannelBytesOf(mesh, kShaderChannelColor);
                for (uint32_t i = 0; i < 4 * n; ++i)
                {
                    // Adding 0.5 before the cast truncates makes it round to nearest: 0.25 gives
                    // 64.25 and so 64. A colour of 1 gives 255.5, which the minimum caps at 255,
                    // and NaN fails the comparison and gives 0.
                    const float scaled = colors[i] * 255.0f + 0.5f;
                    const uint8_t expected = scaled > 0.0f ? uint8_t(std::min(scaled, 255.0f)) : 0;
                    ASSERT_EQ(bytes[i], expected) << "colour byte " << i;
                }
            }

            // Narrowing to 16 bits loses nothing, as every index is below n, at most 200.
            EXPECT_EQ(StoredIndices(mesh), std::vector<uint16_t>(triangles.begin(), triangles.end()));
        }
    }
}
} // namespace
