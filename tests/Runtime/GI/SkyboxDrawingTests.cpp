/*
 * Checks the sky from its raw geometry up to the calls that reach the device. The first tests call
 * the mesh builders and the projection function directly. The fixture tests load a shader with a
 * chosen number of passes, draw through a recording device and read back its draws, matrices and
 * vectors. Six passes select the cube with one face per pass, while one or two draw the whole
 * sphere in each pass that can draw. The recorded lists grow with every call, so tests clear them
 * just before the call they measure.
 */
#include "Runtime/Core/GameManager.h"
#include "Runtime/GI/Light.h"
#include "Runtime/GI/RenderSettings.h"
#include "Runtime/GI/SkyboxDrawing.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"
#include "Runtime/Shaders/Material.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Shaders/ShaderObjectTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace shaderobjecttest;

TEST(SkyboxMeshTest, CubeFacesInTableOrderWithTheirTextureCoordinates)
{
    SkyboxCubeVertex v[kSkyboxCubeVertexCount];
    BuildSkyboxCube(v);
    // Face 0 (+z): c0..c3 = (-1,1,1) (1,1,1) (1,-1,1) (-1,-1,1) drawn as c0 c1 c2, c0 c2 c3.
    const Vector3f face0[6] = {{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, 1, 1}, {1, -1, 1}, {-1, -1, 1}};
    // The coordinates follow the corners, not the vertex index: vertex 3 starts the second
    // triangle at c0 again and so repeats (0, 1).
    const Vector2f uv[6] = {{0, 1}, {1, 1}, {1, 0}, {0, 1}, {1, 0}, {0, 0}};
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(v[i].position, face0[i]) << i;
        EXPECT_EQ(v[i].uv, uv[i]) << i;
        EXPECT_EQ(v[i].color, 0xFFFFFFFFu);
    }
    // Each face's first corner, and the axis it faces.
    const Vector3f firstCorners[6] = {{-1, 1, 1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, -1}, {-1, 1, -1}, {-1, -1, 1}};
    // A dot product of 1 puts a vertex in the plane one unit out along the face's axis, so six of
    // them prove the whole face lies there. Face 2, for example, starts at vertex 12 with corner
    // (1, 1, 1) and has x = 1 throughout.
    const Vector3f normals[6] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    for (int f = 0; f < 6; ++f)
    {
        EXPECT_EQ(v[f * 6].position, firstCorners[f]) << f;
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(Dot(v[f * 6 + i].position, normals[f]), 1.0f) << f << " " << i;
        EXPECT_EQ(v[f * 6 + 5].uv, Vector2f(0, 0));
    }
}

TEST(SkyboxMeshTest, SphereIsDenserAtTheHorizonAndOnTheUnitSphere)
{
    dynamic_array<SkyboxSphereVertex> v(kMemTempAlloc);
    BuildSkyboxSphere(v);
    ASSERT_EQ(v.size() % 3, 0u);
    // 512 triangles after the uniform steps; the adaptive steps only add.
    EXPECT_GT(v.size() / 3, 512u);
    // On a unit sphere, area depends only on height. The band within 0.2 of the horizon is 0.4
    // high, and the two caps beyond 0.8 are 0.4 high together, so an even mesh would give about
    // equal counts. More than twice as many near the horizon shows the extra density. Triangles
    // between the bands are not counted.
    int nearHorizon = 0, nearPoles = 0;
    for (size_t t = 0; t < v.size(); t += 3)
    {
        const float y = (v[t].position.y + v[t + 1].position.y + v[t + 2].position.y) / 3.0f;
        if (std::fabs(y) < 0.2f)
            ++nearHorizon;
        else if (std::fabs(y) > 0.8f)
            ++nearPoles;
    }
    EXPECT_GT(nearHorizon, 2 * nearPoles);
    for (const SkyboxSphereVertex& vertex : v)
    {
        EXPECT_NEAR(Magnitude(vertex.position), 1.0f, 1e-5f);
        // The sphere's texture coordinate is the direction itself with three components, unlike
        // the cube's two.
        EXPECT_EQ(vertex.uv, vertex.position);
    }
}

TEST(SkyboxProjectionTest, PatchedForAnInfiniteFarPlane)
{
    SkyboxView view;
    view.nearPlane = 0.5f;
    view.farPlane = 100.0f;
    const Matrix4x4f p = ComputeSkyboxProjection(view);
    const float e = 1e-6f;
    // With w = -z, a point at distance d gets depth (1 - e) - 0.005 * (2 - e) / d. That is -1 at d
    // = 0.005 and rises toward 1 - e without reaching 1, however far the point is.
    EXPECT_FLOAT_EQ(p.Get(2, 2), e - 1.0f);
    EXPECT_EQ(p.Get(3, 2), -1.0f);
    EXPECT_FLOAT_EQ(p.Get(2, 3), 0.005f * (e - 2.0f));
    // A point very far away lands inside the depth range.
    const Vector4f far = p.MultiplyVector4(Vector4f(0, 0, -1e7f, 1));
    EXPECT_LT(far.z / far.w, 1.0f);

    // Only the flag changes, so the depth terms must equal the perspective ones while every other
    // element stays as in the identity.
    view.orthographic = true;
    const Matrix4x4f o = ComputeSkyboxProjection(view);
    Matrix4x4f expected;
    expected.SetIdentity();
    expected.Get(2, 2) = e - 1.0f;
    expected.Get(3, 2) = -1.0f;
    expected.Get(2, 3) = 0.005f * (e - 2.0f);
    EXPECT_TRUE(MatricesApproximatelyEqual(o, expected, 1e-9f));
}

class SkyboxDrawingTest : public ShaderObjectTest
{
protected:
    void SetUp() override
    {
        ShaderObjectTest::SetUp();
        device.shaderActive[kShaderStageVertex] = true;
        device.channelMask = 13;
        StaticVertexFormat::InitializeAll();
        CreateLightManager();
    }
    void TearDown() override
    {
        // The sky's buffers go first, while the base fixture's device has not been torn down yet.
        ReleaseSkyBuffers();
        DestroyLightManager();
        ShaderObjectTest::TearDown();
    }

    // Loads a shader with one subshader that holds the normal passes P0, P1 and so on, followed by
    // the grab passes. SkyMaterial(1, 1) therefore has two passes, of which only the first can
    // draw the sky.
    Material& SkyMaterial(int passes, int grabPasses = 0)
    {
        SerializedSubShader sub;
        for (int i = 0; i < passes; ++i)
            sub.m_Passes.push_back(NormalPass(("P" + std::to_string(i)).c_str()));
        for (int i = 0; i < grabPasses; ++i)
        {
            SerializedPass grab;
            grab.m_Type = SerializedPass::kTypeGrab;
            sub.m_Passes.push_back(grab);
        }
        SerializedShader parsed = ShaderOf("Test/Sky", {sub});
        Shader& shader = Load(parsed);
        Material* material = Material::CreateMaterial(shader, 0);
        m_Made.push_back(material);
        return *material;
    }

    std::vector<Object*> m_Made;
};

TEST_F(SkyboxDrawingTest, SixPassShaderDrawsEachFaceWithItsPass)
{
    Material& material = SkyMaterial(6);
    device.draws.clear();
    DrawSkybox(material, SkyboxView());
    ASSERT_EQ(device.draws.size(), 6u);
    for (uint32_t face = 0; face < 6; ++face)
    {
        ASSERT_EQ(device.draws[face].ranges.size(), 1u);
        // The draws are not indexed and walk through the buffer in steps of six: face 5 covers
        // vertices 30 to 35, the last of the 36.
        EXPECT_EQ(device.draws[face].ranges[0].firstVertex, face * 6);
        EXPECT_EQ(device.draws[face].ranges[0].vertexCount, 6u);
        EXPECT_EQ(device.draws[face].indexBuffer, nullptr);
        EXPECT_EQ(device.draws[face].streams.at(0).stride, 24u);
    }
    // One buffer for every face, holding the cube.
    EXPECT_EQ(device.draws[0].streams[0].buffer, device.draws[5].streams[0].buffer);
    EXPECT_EQ(RecordingGfxDevice::BufferBytes(device.draws[0].streams[0].buffer).size(), 36u * 24u);
}

TEST_F(SkyboxDrawingTest, OnePassShaderDrawsTheSphereOncePerEligiblePass)
{
    Material& material = SkyMaterial(1, 1);
    device.draws.clear();
    DrawSkybox(material, SkyboxView());
    ASSERT_EQ(device.draws.size(), 1u);
    dynamic_array<SkyboxSphereVertex> sphere(kMemTempAlloc);
    BuildSkyboxSphere(sphere);
    // The sphere is built a second time for the count, so this also relies on the builder giving
    // the same size each time.
    EXPECT_EQ(device.draws[0].ranges.at(0).vertexCount, uint32_t(sphere.size()));
    EXPECT_EQ(device.draws[0].streams.at(0).stride, 28u);

    Material& two = SkyMaterial(2);
    device.draws.clear();
    DrawSkybox(two, SkyboxView());
    EXPECT_EQ(device.draws.size(), 2u);
}

TEST_F(SkyboxDrawingTest, MatricesAreRestoredAndTheWorldFollowsTheCamera)
{
    Material& material = SkyMaterial(1);
    Matrix4x4f world, view, projection;
    world.SetTranslate(Vector3f(1, 2, 3));
    view.SetScale(Vector3f(1, 1, -1));
    projection.SetPerspective(60, 1, 0.3f, 100);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(view);
    device.SetWorldMatrix(world);
    // Read after all three setters, because it depends on the view and the projection and must be
    // compared with its final value.
    const Matrix4x4f viewProjection = device.GetCachedState().builtinMatrices[kBuiltinMatrixViewProjection];
    SkyboxView sky;
    sky.position = Vector3f(4, 5, 6);
    sky.farPlane = 50.0f;
    device.calls.clear();
    DrawSkybox(material, sky);
    EXPECT_TRUE(MatricesApproximatelyEqual(device.GetWorldMatrix(), world, 0.0f));
    EXPECT_TRUE(MatricesApproximatelyEqual(device.GetViewMatrix(), view, 0.0f));
    EXPECT_TRUE(MatricesApproximatelyEqual(device.GetProjectionMatrix(), projection, 0.0f));
    // What the draws after the sky project with: the camera's, not the sky's.
    EXPECT_TRUE(MatricesApproximatelyEqual(device.GetCachedState().builtinMatrices[kBuiltinMatrixViewProjection],
                                           viewProjection, 0.0f));
    ASSERT_EQ(device.draws.size(), 1u);
    // The sky was drawn around the camera, scaled by ten times its far plane.
    const std::vector<std::string> worlds = device.CallsNamed({"SetWorldMatrix"});
    // The first call places the sky and the second puts the old world matrix back. The elements
    // are listed column by column, so the position stands in the last four.
    ASSERT_EQ(worlds.size(), 2u);
    EXPECT_EQ(worlds[0], "SetWorldMatrix [500,0,0,0,0,500,0,0,0,0,500,0,4,5,6,1]");
}

TEST_F(SkyboxDrawingTest, SkyMainLightWithAndWithoutASun)
{
    RenderSettings* settings = NewTestObject<RenderSettings>();
    SetGameManager(kManagerRenderSettings, settings);
    int pos = -1, color = -1;
    ASSERT_TRUE(FindVectorParam("_WorldSpaceLightPos0", pos));
    ASSERT_TRUE(FindVectorParam("_LightColor0", color));
    SetupSkyMainLight(device);
    // Without a sun the direction falls back to (0, 0, -1) and the color to black. The w of 0
    // marks a direction, not a point.
    EXPECT_EQ(device.GetBuiltinVector(pos), Vector4f(0, 0, -1, 0));
    EXPECT_EQ(device.GetBuiltinVector(color), Vector4f(0, 0, 0, 0));

    Light sun(kMemDefault, -77, nullptr);
    SharedLightData& data = sun.GetWritableLightData();
    data.type = kLightDirectional;
    // The last axis is the light's forward, here +y. The shader vector points back toward the
    // light, hence the (0, -1, 0) expected below.
    data.localToWorld.SetPositionAndAxes(Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 0, -1), Vector3f(0, 1, 0));
    sun.Precalc();
    sun.SetEnabled(true);
    SetupSkyMainLight(device);
    EXPECT_EQ(device.GetBuiltinVector(pos), Vector4f(0, -1, 0, 0));
    const ColorRGBAf& c = sun.GetLightData().finalColor;
    EXPECT_EQ(device.GetBuiltinVector(color), Vector4f(c.r, c.g, c.b, c.a));
    // The sun lives on the stack, so it is disabled before it goes out of scope. The settings
    // leave the manager slot before they are destroyed, so the slot never points at a dead object.
    sun.SetEnabled(false);
    SetGameManager(kManagerRenderSettings, nullptr);
    DestroySingleObject(settings);
}
} // namespace
