#include "tests/Runtime/Graphics/Mesh/MeshObjectTestSupport.h"
#include "tests/Runtime/Serialization/SerializationTestSupport.h"
#include "tools/DataBuilder/MeshWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
using BuiltinMeshes = MeshTests::MeshTest;

// The data builder's built-in meshes: each of unit size with normals,
// tangents and texture coordinates, and each reads back from its stored
// form with its bounds.
TEST_F(BuiltinMeshes, UnitMeshesWithEveryChannelAndTheirBounds)
{
    struct Expected
    {
        int64_t identifier;
        const char* name;
        Vector3f extent;
    };
    const Expected expected[] = {
        {10202, "Cube.fbx", {0.5f, 0.5f, 0.5f}},        {10207, "New-Sphere.fbx", {0.5f, 0.5f, 0.5f}},
        {10208, "New-Capsule.fbx", {0.5f, 1.0f, 0.5f}}, {10206, "New-Cylinder.fbx", {0.5f, 1.0f, 0.5f}},
        {10209, "New-Plane.fbx", {5.0f, 0.0f, 5.0f}},   {10210, "Quad.fbx", {0.5f, 0.5f, 0.0f}},
    };
    const std::vector<std::pair<int64_t, Mesh*>> meshes = MakeBuiltinMeshes();
    ASSERT_EQ(meshes.size(), 6u);
    for (size_t i = 0; i < meshes.size(); ++i)
    {
        Mesh& mesh = *meshes[i].second;
        SCOPED_TRACE(mesh.GetName());
        EXPECT_EQ(meshes[i].first, expected[i].identifier);
        EXPECT_STREQ(mesh.GetName(), expected[i].name);
        const uint32_t channels = ShaderChannelBit(kShaderChannelVertex) | ShaderChannelBit(kShaderChannelNormal) |
                                  ShaderChannelBit(kShaderChannelTangent) | ShaderChannelBit(kShaderChannelTexCoord0);
        EXPECT_EQ(mesh.GetChannelMask(), channels);
        EXPECT_TRUE(Near(mesh.GetLocalAABB().m_Center, Vector3f(0, 0, 0), 1e-5f));
        EXPECT_TRUE(Near(mesh.GetLocalAABB().m_Extent, expected[i].extent, 1e-5f));
        EXPECT_EQ(MeshTests::Triangles(mesh).size() % 3, 0u);
        EXPECT_FALSE(MeshTests::Triangles(mesh).empty());
        std::vector<Vector3f> normals(mesh.GetVertexCount());
        mesh.ExtractChannel(kShaderChannelNormal, PackChannelFormat(kChannelFormatFloat, 3), normals.data());
        for (const Vector3f& n : normals)
            ASSERT_NEAR(Magnitude(n), 1.0f, 1e-4f);

        dynamic_array<uint8_t> bytes = WriteToBytes(mesh);
        Mesh& read = MakeMesh();
        ReadFromBytes<BinaryStreamReader>(read, bytes);
        EXPECT_STREQ(read.GetName(), expected[i].name);
        EXPECT_EQ(read.GetVertexCount(), mesh.GetVertexCount());
        EXPECT_TRUE(Near(read.GetLocalAABB().m_Extent, expected[i].extent, 1e-5f));
        Destroy(mesh);
    }
    EXPECT_TRUE(log.entries.empty());
}
} // namespace
