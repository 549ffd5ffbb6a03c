#include "tests/Runtime/Graphics/Mesh/MeshObjectTestSupport.h"
#include "tests/Runtime/Serialization/SerializationTestSupport.h"
#include "tools/DataBuilder/MeshWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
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

// The device's front face is the clockwise one as the camera sees it, which
// in this left-handed frame is the side (p1 - p0) x (p2 - p0) points to. Each
// triangle's front must be the side its vertex normals light; closed shapes
// face outwards, the plane up and the quad towards -z (a camera looking
// along +z sees it).
TEST_F(BuiltinMeshes, EveryTriangleFacesWhereItsNormalsPoint)
{
    struct Facing
    {
        const char* name;
        bool closed;
        Vector3f direction;
    };
    const Facing facings[] = {
        {"Cube.fbx", true, {}},         {"New-Sphere.fbx", true, {}},        {"New-Capsule.fbx", true, {}},
        {"New-Cylinder.fbx", true, {}}, {"New-Plane.fbx", false, {0, 1, 0}}, {"Quad.fbx", false, {0, 0, -1}},
    };
    const std::vector<std::pair<int64_t, Mesh*>> meshes = MakeBuiltinMeshes();
    ASSERT_EQ(meshes.size(), std::size(facings));
    for (size_t m = 0; m < meshes.size(); ++m)
    {
        Mesh& mesh = *meshes[m].second;
        const Facing& facing = facings[m];
        SCOPED_TRACE(mesh.GetName());
        ASSERT_STREQ(mesh.GetName(), facing.name);
        std::vector<Vector3f> positions(mesh.GetVertexCount()), normals(mesh.GetVertexCount());
        mesh.ExtractChannel(kShaderChannelVertex, PackChannelFormat(kChannelFormatFloat, 3), positions.data());
        mesh.ExtractChannel(kShaderChannelNormal, PackChannelFormat(kChannelFormatFloat, 3), normals.data());
        const std::vector<int32_t> triangles = MeshTests::Triangles(mesh);
        size_t againstNormals = 0, wrongWay = 0;
        for (size_t t = 0; t + 2 < triangles.size(); t += 3)
        {
            const Vector3f& p0 = positions[triangles[t]];
            const Vector3f face = Cross(positions[triangles[t + 1]] - p0, positions[triangles[t + 2]] - p0);
            // The rings' triangles that meet at a pole have no area and face nowhere.
            if (Magnitude(face) < 1e-6f)
                continue;
            bool agrees = true;
            for (size_t k = 0; k < 3; ++k)
                agrees = agrees && Dot(face, normals[triangles[t + k]]) > 0.0f;
            againstNormals += agrees ? 0 : 1;
            const Vector3f centre = (p0 + positions[triangles[t + 1]] + positions[triangles[t + 2]]) / 3.0f;
            const Vector3f outward = facing.closed ? centre - mesh.GetLocalAABB().m_Center : facing.direction;
            wrongWay += Dot(face, outward) > 0.0f ? 0 : 1;
        }
        EXPECT_EQ(againstNormals, 0u) << "of " << triangles.size() / 3 << " triangles";
        EXPECT_EQ(wrongWay, 0u) << "of " << triangles.size() / 3 << " triangles";
        Destroy(mesh);
    }
}

// The light volumes of deferred lighting: closed, every triangle facing
// outwards; the spheres' every face plane at least 1 from the centre (no
// lit pixel at the edge of a light's range is lost), the pyramid's apex at
// the origin and its base at z = 1 over [-1, 1]; each reads back.
TEST_F(BuiltinMeshes, LightVolumesCircumscribeTheirShapes)
{
    struct Expected
    {
        int64_t identifier;
        const char* name;
        size_t triangles;
    };
    const Expected expected[] = {
        {10211, "icosphere.fbx", 320}, {10212, "icosahedron.fbx", 20}, {10213, "pyramid.fbx", 6}};
    const std::vector<std::pair<int64_t, Mesh*>> meshes = MakeLightVolumeMeshes();
    ASSERT_EQ(meshes.size(), std::size(expected));
    for (size_t m = 0; m < meshes.size(); ++m)
    {
        Mesh& mesh = *meshes[m].second;
        SCOPED_TRACE(expected[m].name);
        EXPECT_EQ(meshes[m].first, expected[m].identifier);
        EXPECT_STREQ(mesh.GetName(), expected[m].name);
        std::vector<Vector3f> positions(mesh.GetVertexCount());
        mesh.ExtractChannel(kShaderChannelVertex, PackChannelFormat(kChannelFormatFloat, 3), positions.data());
        const std::vector<int32_t> triangles = MeshTests::Triangles(mesh);
        EXPECT_EQ(triangles.size(), 3 * expected[m].triangles);
        const bool sphere = m < 2;
        const Vector3f inside = sphere ? Vector3f(0, 0, 0) : Vector3f(0, 0, 0.75f);
        float nearest = 1e9f;
        for (size_t t = 0; t + 2 < triangles.size(); t += 3)
        {
            const Vector3f& p0 = positions[triangles[t]];
            const Vector3f face = Normalize(Cross(positions[triangles[t + 1]] - p0, positions[triangles[t + 2]] - p0));
            EXPECT_GT(Dot(face, p0 - inside), 0.0f) << "triangle " << t / 3 << " faces inwards";
            nearest = std::min(nearest, Dot(face, p0));
        }
        if (sphere)
        {
            EXPECT_GE(nearest, 1.0f) << "a face cuts into the unit sphere";
            EXPECT_LT(nearest, 1.001f) << "no larger than it needs to be";
        }
        else
        {
            EXPECT_TRUE(Near(mesh.GetLocalAABB().GetMin(), Vector3f(-1, -1, 0), 1e-6f));
            EXPECT_TRUE(Near(mesh.GetLocalAABB().GetMax(), Vector3f(1, 1, 1), 1e-6f));
            EXPECT_EQ(positions[0], Vector3f(0, 0, 0)) << "the apex";
        }
        dynamic_array<uint8_t> bytes = WriteToBytes(mesh);
        Mesh& read = MakeMesh();
        ReadFromBytes<BinaryStreamReader>(read, bytes);
        EXPECT_EQ(read.GetVertexCount(), mesh.GetVertexCount());
        Destroy(mesh);
    }
}
} // namespace
