#include "Runtime/Graphics/Mesh/CompressedMesh.h"
#include "tests/Runtime/Graphics/Mesh/MeshObjectTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
using namespace MeshTests;

class CompressedMeshTest : public MeshTest
{
protected:
    // Four vertices with every channel the encoder packs, two submeshes of
    // triangles and skin.
    Mesh& MakeFullMesh()
    {
        Mesh& mesh = MakeMesh("Full");
        const std::vector<Vector3f> positions = {{-1, 0, 2}, {1, 0.5f, 2}, {0, 1, -3}, {0.25f, -2, 1}};
        mesh.SetVertices(positions.data(), 4);
        const std::vector<Vector3f> normals = {{0, 0, 1}, {0.6f, 0, -0.8f}, {0, 1, 0}, {-0.48f, 0.6f, 0.64f}};
        mesh.SetNormals(normals.data(), 4);
        const std::vector<Vector4f> tangents = {{1, 0, 0, 1}, {0, 0.6f, 0.8f, -1}, {0.8f, 0, -0.6f, 1}, {0, -1, 0, -1}};
        mesh.SetTangents(tangents.data(), 4);
        const std::vector<ColorRGBA32> colors = {{255, 0, 0, 255}, {0, 128, 0, 64}, {10, 20, 30, 40}, {0, 0, 0, 0}};
        mesh.SetColors32(colors.data(), 4);
        const std::vector<float> uv0 = {0, 0, 1, 0, 1, 1, 0.5f, 0.25f};
        mesh.SetUv(0, uv0.data(), 2, 4);
        const std::vector<float> uv2 = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
        mesh.SetUv(2, uv2.data(), 3, 4);
        mesh.SetSubMeshCount(2, false);
        const uint32_t first[] = {0, 1, 2};
        const uint32_t second[] = {0, 2, 3, 3, 2, 1};
        EXPECT_TRUE(mesh.SetIndices(first, 3, 0, kMeshTopologyTriangles, 0));
        EXPECT_TRUE(mesh.SetIndices(second, 6, 1, kMeshTopologyTriangles, 0));
        dynamic_array<BoneWeights4>& skin = mesh.GetWritableSharedMeshData().m_Skin;
        skin.resize(4);
        skin[0] = {{1, 0, 0, 0}, {3, 0, 0, 0}};
        skin[1] = {{0.5f, 0.5f, 0, 0}, {1, 2, 0, 0}};
        skin[2] = {{0.25f, 0.25f, 0.25f, 0.25f}, {4, 5, 6, 7}};
        skin[3] = {{0.6f, 0.3f, 0.1f, 0}, {2, 1, 0, 0}};
        return mesh;
    }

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
    EXPECT_EQ(compressed.m_Vertices.m_NumItems, 12u);
    EXPECT_EQ(compressed.m_Vertices.m_BitSize, 20);
    EXPECT_EQ(compressed.m_Normals.m_NumItems, 8u);
    EXPECT_EQ(compressed.m_NormalSigns.m_NumItems, 4u);
    EXPECT_EQ(compressed.m_TangentSigns.m_NumItems, 8u);
    EXPECT_EQ(compressed.m_FloatColors.m_NumItems, 16u);
    EXPECT_EQ(compressed.m_UV.m_NumItems, 8u + 12u);
    // Set 0 two-dimensional, set 2 three-dimensional.
    EXPECT_EQ(compressed.m_UVInfo, 0x5u | (0x6u << 8));
    EXPECT_EQ(compressed.m_Triangles.m_NumItems, 9u);
    // Weights 31; 15, 16; 7, 7, 7 and an implied fourth; 18, 9, 4.
    std::vector<uint32_t> weights(compressed.m_Weights.m_NumItems);
    compressed.m_Weights.UnpackInts(weights.data());
    EXPECT_EQ(weights, (std::vector<uint32_t>{31, 15, 16, 7, 7, 7, 18, 9, 4}));
    std::vector<uint32_t> bones(compressed.m_BoneIndices.m_NumItems);
    compressed.m_BoneIndices.UnpackInts(bones.data());
    EXPECT_EQ(bones, (std::vector<uint32_t>{3, 1, 2, 4, 5, 6, 7, 2, 1, 0}));

    Mesh& read = MakeMesh("Read");
    ASSERT_TRUE(compressed.Decompress(read));
    ASSERT_EQ(read.GetVertexCount(), 4u);
    EXPECT_EQ(read.GetChannelMask(), mesh.GetChannelMask());
    const std::vector<Vector3f> positions = ReadPositions(read);
    const std::vector<Vector3f> expected = ReadPositions(mesh);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(Near(positions[i], expected[i], 1e-5f)) << i;
    EXPECT_EQ(StoredIndices(read), StoredIndices(mesh));
    EXPECT_EQ(ChannelBytesOf(read, kShaderChannelColor), ChannelBytesOf(mesh, kShaderChannelColor));
    EXPECT_EQ(read.GetVertexData().GetChannel(kShaderChannelTexCoord2).dimension, 3);

    std::vector<Vector3f> normals(4), expectedNormals(4);
    read.ExtractChannel(kShaderChannelNormal, PackChannelFormat(kChannelFormatFloat, 3), normals.data());
    mesh.ExtractChannel(kShaderChannelNormal, PackChannelFormat(kChannelFormatFloat, 3), expectedNormals.data());
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(Near(normals[i], expectedNormals[i], 0.01f)) << i;
    std::vector<Vector4f> tangents(4);
    read.ExtractChannel(kShaderChannelTangent, PackChannelFormat(kChannelFormatFloat, 4), tangents.data());
    EXPECT_EQ(tangents[1].w, -1.0f);
    EXPECT_EQ(tangents[2].w, 1.0f);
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
    const float xy[] = {0.8f, 0.6001f, 0.6001f, 0.8f};
    compressed.m_Normals.PackFloats(xy, 2, 8, 2, 24, false);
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
    const Case cases[] = {{6, 0x09}, {12, 0x19}};
    for (const Case& c : cases)
    {
        CompressedMesh compressed;
        const float positions[] = {0, 0, 0, 1, 1, 1, 2, 2, 2};
        compressed.m_Vertices.PackFloats(positions, 3, 12, 3, 20, false);
        std::vector<float> uv(c.floats);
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
    compressed.m_FloatColors.m_Range = std::nanf("");
    Mesh& mesh = MakeMesh();
    ASSERT_TRUE(compressed.Decompress(mesh));
    EXPECT_EQ(mesh.GetVertexData().GetChannel(kShaderChannelColor).format, kChannelFormatColor);
    EXPECT_EQ(ChannelBytesOf(mesh, kShaderChannelColor), std::vector<uint8_t>(8, 0));
}

TEST_F(CompressedMeshTest, InconsistentArraysAreReportedAndLeaveTheMesh)
{
    Mesh& source = MakeFullMesh();
    const CompressedMesh good = Compress(source, 2);
    struct Case
    {
        const char* what;
        std::function<void(CompressedMesh&)> damage;
    };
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
             const uint16_t indices[] = {0, 1, 4};
             m.m_Triangles.PackInts(indices, 3);
         }},
        {"bone indices running out", [](CompressedMesh& m) { m.m_BoneIndices.m_NumItems = 9; }},
        {"weights past the last vertex",
         [](CompressedMesh& m)
         {
             const uint32_t weights[] = {31, 31, 31, 31, 31};
             const uint32_t bones[] = {0, 0, 0, 0, 0};
             m.m_Weights.PackInts(weights, 5);
             m.m_BoneIndices.PackInts(bones, 5);
         }},
        {"weights ending inside a vertex",
         [](CompressedMesh& m)
         {
             const uint32_t weights[] = {31, 31, 31, 10};
             const uint32_t bones[] = {0, 0, 0, 0};
             m.m_Weights.PackInts(weights, 4);
             m.m_BoneIndices.PackInts(bones, 4);
         }},
        {"more vertices than 16-bit indices reach",
         [](CompressedMesh& m)
         {
             m.m_Vertices.m_BitSize = 0;
             m.m_Vertices.m_NumItems = 3 * 70000;
         }},
        {"a zero-bit vector of a billion items",
         [](CompressedMesh& m)
         {
             m.m_Triangles.m_BitSize = 0;
             m.m_Triangles.m_NumItems = 1000000000;
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CompressedMesh damaged = good;
        c.damage(damaged);
        Mesh& mesh = MakeFullMesh();
        const std::vector<uint8_t> vertexBytes(mesh.GetVertexData().GetDataPtr(),
                                               mesh.GetVertexData().GetDataPtr() + mesh.GetVertexData().GetDataSize());
        const std::vector<uint16_t> indices = StoredIndices(mesh);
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
    Mesh& mesh = MakeMesh();
    EXPECT_TRUE(good.Decompress(mesh));
}
} // namespace
