/*
 * Tests how the lights culled for a view are divided for one object into a main light, per-pixel
 * lights, per-vertex lights and spherical harmonics, and which shader constants and keywords
 * follow from that. AddActive fills the culling results, a list of index and sort key picks from
 * them, and Build turns both into a block whose pointers lead back into those results. The set-up
 * functions then write the block to a recording device, where values are read back by slot.
 * Separate tests cover the attenuation curve, the scissor rectangles and the choice of light
 * texture.
 */
#include "Runtime/Core/Math/RectInt.h"
#include "Runtime/GI/DynamicPropertySheet.h"
#include "Runtime/GI/ForwardLightSetup.h"
#include "Runtime/GI/LightCulling.h"
#include "Runtime/GI/LightmapSetup.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "tests/Runtime/GI/LightCullingTestSupport.h"
#include "tests/Runtime/Shaders/ShaderObjectTestSupport.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Turns a shader parameter name into its index in the device's builtin vectors. ASSERT needs a
// function returning void, so an unknown name is reported with EXPECT and the test goes on.
int VectorSlot(const char* name)
{
    int index = -1;
    EXPECT_TRUE(FindVectorParam(name, index)) << name;
    return index;
}

// Blocks hold pointers to the records in m_Results, so a test adds all its lights before it calls
// Build and keeps the results unchanged while it reads the block.
class ForwardLightSetupTest : public LightCullingTestBase
{
protected:
    // A record as culling makes it, placed in a group of the active lights.
    ActiveLight& AddActive(Light& light, int32_t group, int32_t renderMode = kLightRenderAuto)
    {
        SharedLightData& data = light.GetWritableLightData();
        data.renderMode = renderMode;
        // The mode is written before Precalc and the shared data is fetched after it, so the
        // record copies values that are up to date.
        light.Precalc();
        SharedLightData* shared = light.GetSharedLightData();
        // The record keeps a pointer to the shared data and so takes a reference of its own.
        shared->AddRef();
        ActiveLight& r = m_Results.lights.emplace_back();
        r.lightData = shared;
        r.type = shared->type;
        r.renderMode = renderMode;
        r.range = shared->range;
        r.worldPosition = shared->localToWorld.GetPosition();
        r.cullingMask = shared->cullingMask;
        r.hasCookie = shared->hasCookie;
        r.probeOcclusionIndex = shared->probeOcclusionIndex;
        // Relies on the order of the group constants: those below kActiveOffscreenSpot are on
        // screen, the rest are not.
        r.onScreen = group < kActiveOffscreenSpot;
        r.offscreen = !r.onScreen;
        ++m_Results.counts[group];
        return r;
    }

    // Builds a block for an object at the origin with extents of 0.5. The block lives inside
    // m_Buffer and is found by its offset, because the buffer can move when it grows. Finish
    // reading one block before building the next or clearing the buffer.
    const ForwardLightBlock& Build(const std::vector<LightListEntry>& list, uint8_t flags, int32_t pixelLights,
                                   bool offscreen = false)
    {
        ForwardLightBlockInputs inputs;
        inputs.flags = flags;
        inputs.pixelLightCount = pixelLights;
        inputs.ambientSH = &m_Ambient;
        ForwardLightObject object;
        object.bounds = AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
        const size_t offset = BuildForwardLightBlock(m_Buffer, list.data(), int32_t(list.size()), m_Results, object,
                                                     offscreen, inputs, 0.0f);
        return GetForwardLightBlock(m_Buffer, offset);
    }

    dynamic_array<uint8_t> m_Buffer = dynamic_array<uint8_t>(kMemTempAlloc);
    SphericalHarmonicsL2 m_Ambient;
};

// The keys are 10, 9, 8, 7 and 6 with room for two pixel lights. The second light leads the third
// by 1 and the first leads it by 2; the expected fade is 1 / 2.001, about 0.49975. The second
// light is therefore in both lists, which gives two pixel and four vertex entries from five
// lights.
TEST_F(ForwardLightSetupTest, FivePointLightsWithTwoPixelLightsCrossFadeTheSecond)
{
    std::vector<LightListEntry> list;
    for (int i = 0; i < 5; ++i)
    {
        AddActive(MakeLight(kLightPoint, Vector3f(float(i), 0, 5)), kActiveOnscreenPoint);
        list.push_back(LightListEntry{i, 10.0f - float(i)});
    }
    const ForwardLightBlock& block = Build(list, 0, 2);
    EXPECT_EQ(block.mainLight, nullptr);
    ASSERT_EQ(block.pixelLightCount, 2);
    EXPECT_EQ(block.GetPixelLights()[0], &m_Results[0]);
    EXPECT_EQ(block.GetPixelLights()[1], &m_Results[1]);
    EXPECT_NEAR(block.lastPixelLightFade, 1.0f / 2.001f, 1e-6f);
    EXPECT_NEAR(block.lastPixelLightFade, 0.4998f, 1e-4f);
    // The faded light enters the vertex list first; 8, 7, 6 follow.
    ASSERT_EQ(block.vertexLightCount, 4);
    const ActiveLight* expected[] = {&m_Results[1], &m_Results[2], &m_Results[3], &m_Results[4]};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(block.GetVertexLights()[i], expected[i]) << i;
    // Lights 1 to 4 just fill the four vertex entries and none is left out, so the last one keeps
    // its full strength.
    EXPECT_EQ(block.lastVertexLightFade, 1.0f);
    // Two pixel and four vertex entries make six occlusion values.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(block.GetOcclusion()[i], 1.0f);
}

// The count allows one pixel light, but the second light is marked important and becomes per-pixel
// as well. Without an additive pass even the important light has to go to the vertex list.
TEST_F(ForwardLightSetupTest, ImportantLightsArePerPixelPastTheCountUnlessNoAdditivePass)
{
    AddActive(MakeLight(kLightPoint, Vector3f(0, 0, 5)), kActiveOnscreenPoint);
    AddActive(MakeLight(kLightPoint, Vector3f(1, 0, 5)), kActiveOnscreenPoint, kLightRenderImportant);
    const std::vector<LightListEntry> list = {{0, 5.0f}, {1, 4.0f}};
    const ForwardLightBlock& block = Build(list, 0, 1);
    EXPECT_EQ(block.pixelLightCount, 2);
    EXPECT_EQ(block.vertexLightCount, 0);
    const ForwardLightBlock& noAdd = Build(list, kForwardNoAdditivePass, 1);
    EXPECT_EQ(noAdd.pixelLightCount, 0);
    EXPECT_EQ(noAdd.vertexLightCount, 2);
}

TEST_F(ForwardLightSetupTest, DirectionalLightWithCookieIsNeverTheMainLight)
{
    // The flag is set on the record after the shared data was copied into it, so the choice of
    // main light must come from the record.
    AddActive(MakeLight(kLightDirectional, Vector3f(0, 0, 0)), kActiveDirectional).hasCookie = 1;
    // AddActive does not touch hasMainLight, so a test that expects a main light sets it by hand.
    m_Results.hasMainLight = 1;
    AddActive(MakeLight(kLightDirectional, Vector3f(0, 0, 0)), kActiveDirectional);
    const std::vector<LightListEntry> list = {{0, 5.0f}, {1, 4.0f}};
    const ForwardLightBlock& block = Build(list, 0, 4);
    // The second, cookieless one takes the base pass; the cookie one is additive.
    EXPECT_EQ(block.mainLight, &m_Results[1]);
    ASSERT_EQ(block.pixelLightCount, 1);
    EXPECT_EQ(block.GetPixelLights()[0], &m_Results[0]);
}

TEST_F(ForwardLightSetupTest, LightmappedObjectsDropLightsThatAreNotPerPixel)
{
    std::vector<LightListEntry> list;
    for (int i = 0; i < 4; ++i)
    {
        AddActive(MakeLight(kLightPoint, Vector3f(float(i), 0, 5)), kActiveOnscreenPoint);
        list.push_back(LightListEntry{i, 10.0f - float(i)});
    }
    // A coefficient that is not zero shows that the ambient term was really copied, and that the
    // three dropped lights added nothing to it.
    m_Ambient.sh[0] = 0.25f;
    const ForwardLightBlock& block = Build(list, kForwardLightmapped, 1);
    EXPECT_EQ(block.pixelLightCount, 1);
    EXPECT_EQ(block.vertexLightCount, 0);
    EXPECT_EQ(block.sh, m_Ambient);
}

// The pixel light count of 4 has no effect on a vertex-lit object. Ten lights with keys 10 down to
// 1 are offered, and the two weakest, with keys 2 and 1, fall away.
TEST_F(ForwardLightSetupTest, VertexLitObjectKeepsEightOfTenLights)
{
    std::vector<LightListEntry> list;
    for (int i = 0; i < 10; ++i)
    {
        AddActive(MakeLight(kLightPoint, Vector3f(float(i), 0, 5)), kActiveOnscreenPoint);
        list.push_back(LightListEntry{i, 10.0f - float(i)});
    }
    const ForwardLightBlock& block = Build(list, kForwardVertexLitOnly, 4);
    EXPECT_EQ(block.pixelLightCount, 0);
    EXPECT_EQ(block.vertexLightCount, 8);
    EXPECT_EQ(block.mainLight, nullptr);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(block.GetLights()[i], &m_Results[size_t(i)]);
}

TEST_F(ForwardLightSetupTest, OffscreenLightsLeaveTheListOfLitObjects)
{
    AddActive(MakeLight(kLightPoint, Vector3f(0, 0, 5)), kActiveOnscreenPoint);
    AddActive(MakeLight(kLightPoint, Vector3f(0, 0, -5)), kActiveOffscreenPoint);
    // The offscreen light, record 1, has the higher key and comes first, so it must be removed by
    // its state and not by its rank.
    const std::vector<LightListEntry> list = {{1, 6.0f}, {0, 5.0f}};
    const ForwardLightBlock& block = Build(list, 0, 4, true);
    ASSERT_EQ(block.pixelLightCount, 1);
    EXPECT_EQ(block.GetPixelLights()[0], &m_Results[0]);
}

// All five lights are marked as not important and the pixel count is 0, so none becomes per-pixel.
// They stand at z = 1 to 5 with range 2, and the one with the lowest key is also the farthest.
TEST_F(ForwardLightSetupTest, PointLightInSphericalHarmonicsUsesTheBoundsExtentTerm)
{
    // Four vertex lights are taken, so the fifth goes to the harmonics.
    std::vector<LightListEntry> list;
    for (int i = 0; i < 5; ++i)
    {
        Light& l = MakeLight(kLightPoint, Vector3f(0, 0, 1.0f + float(i)), 2.0f);
        AddActive(l, kActiveOnscreenPoint, kLightRenderNotImportant);
        list.push_back(LightListEntry{i, 10.0f - float(i)});
    }
    // Light 4 at distance 5 from the anchor, range 2; bounds wider than the
    // range scale the term down by range^2 / e^2.
    struct Case
    {
        Vector3f extents;
        float scale;
    };
    const Case cases[] = {{Vector3f(0.5f, 0.5f, 0.5f), 1.0f}, {Vector3f(3, 0, 0), 4.0f / 9.0f}};
    for (const Case& c : cases)
    {
        m_Buffer.clear();
        ForwardLightBlockInputs inputs;
        inputs.flags = kForwardUseLightProbes;
        // No ambient harmonics are passed in, so the result can be compared with the contribution
        // of light 4 alone.
        inputs.pixelLightCount = 0;
        ForwardLightObject object;
        object.bounds = AABB(Vector3f(0, 0, 0), c.extents);
        const ForwardLightBlock& block = GetForwardLightBlock(
            m_Buffer, BuildForwardLightBlock(m_Buffer, list.data(), 5, m_Results, object, false, inputs, 0.0f));
        EXPECT_EQ(block.vertexLightCount, 4);
        // The squared extents are 0.75 in the first case and 9 in the second. Only 9 exceeds the
        // squared range of 4, which gives the scale 4 / 9. The squared distance of 25 is the
        // larger term both times, so the attenuation is 1 / (1 + 6.25 * 25) = 1 / 157.25, about
        // 0.00636, and 4 / 9 of that, about 0.00283.
        const float d2 = 25.0f, e2 = SqrMagnitude(c.extents), r2 = 4.0f;
        const float attenuation = c.scale / (1.0f + 25.0f / r2 * std::max(d2, e2));
        SphericalHarmonicsL2 expected;
        const ColorRGBAf& color = m_Results[4].lightData->finalColor;
        // The direction points from the object towards the light. Attenuation scales the three
        // colour channels and leaves alpha as it is.
        expected.AddDirectional(Vector3f(0, 0, 1), ColorRGBAf(color.r * attenuation, color.g * attenuation,
                                                              color.b * attenuation, color.a));
        for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
            EXPECT_NEAR(block.sh.sh[i], expected.sh[i], 1e-6f) << i;
    }
}

// Follows one sun and one point light through the base pass, the additive pass and a base pass
// without lights. The same device and keyword set are used throughout, so each step must also undo
// what the one before it left behind.
TEST_F(ForwardLightSetupTest, BaseAndAdditivePassConstants)
{
    RecordingGfxDevice device;
    ShaderKeywordSet keywords;
    Light& sun = MakeLight(kLightDirectional, Vector3f(0, 0, 0), 1.0f, Vector3f(0, -1, 0), Vector3f(0, 0, 1));
    AddActive(sun, kActiveDirectional);
    m_Results.hasMainLight = 1;
    Light& point = MakeLight(kLightPoint, Vector3f(1, 2, 3), 2.0f);
    // Not important, so the point light lands in the vertex list although four pixel lights are
    // allowed.
    AddActive(point, kActiveOnscreenPoint, kLightRenderNotImportant);
    const std::vector<LightListEntry> list = {{0, 5.0f}, {1, 4.0f}};
    const ForwardLightBlock& block = Build(list, 0, 4);
    ASSERT_EQ(block.mainLight, &m_Results[0]);
    ASSERT_EQ(block.vertexLightCount, 1);

    // With no property sheet in the target, the constants are read back from the device.
    ForwardLightTarget target{&device, nullptr};
    SetupForwardBaseLights(block, keywords, target, nullptr, nullptr);
    // The sun shines along (0, -1, 0). The constant holds the opposite direction, towards the
    // light, and w = 0 marks it as a direction.
    const Vector4f pos = device.GetBuiltinVector(VectorSlot("_WorldSpaceLightPos0"));
    EXPECT_EQ(pos, Vector4f(0, 1, 0, 0));
    EXPECT_TRUE(keywords.IsEnabled(kKeywordDirectional));
    EXPECT_TRUE(keywords.IsEnabled(kKeywordVertexLightOn));
    // The vertex light constants are stored by component: one vector holds the x of four lights,
    // another the z. The single point light at (1, 2, 3) fills the first lane and the unused lanes
    // stay 0.
    EXPECT_EQ(device.GetBuiltinVector(VectorSlot("corva_4LightPosX0")), Vector4f(1, 0, 0, 0));
    EXPECT_EQ(device.GetBuiltinVector(VectorSlot("corva_4LightPosZ0")), Vector4f(3, 0, 0, 0));
    // The factor is 25 / range^2, here 25 / 4 = 6.25. Unused lanes hold 1, not 0.
    EXPECT_EQ(device.GetBuiltinVector(VectorSlot("corva_4LightAtten0")), Vector4f(25.0f / 4.0f, 1, 1, 1));
    const ColorRGBAf& pc = point.GetLightData().deviceLight.color;
    EXPECT_EQ(device.GetBuiltinVector(VectorSlot("corva_LightColor0")), Vector4f(pc.r, pc.g, pc.b, pc.a));
    EXPECT_EQ(device.GetBuiltinVector(VectorSlot("corva_LightColor1")), Vector4f(0, 0, 0, 0));

    // The additive pass of the point light: position, matrix and keyword.
    SetupForwardAddLight(m_Results[1], keywords, target, nullptr, nullptr, 0.5f);
    // For a point light w is 1 and xyz is the position itself.
    EXPECT_EQ(device.GetBuiltinVector(VectorSlot("_WorldSpaceLightPos0")), Vector4f(1, 2, 3, 1));
    // The fade of 0.5 is applied to alpha too.
    EXPECT_EQ(device.GetBuiltinVector(VectorSlot("_LightColor0")),
              Vector4f(pc.r * 0.5f, pc.g * 0.5f, pc.b * 0.5f, pc.a * 0.5f));
    EXPECT_TRUE(keywords.IsEnabled(kKeywordPoint));
    // The base pass enabled this keyword, so the additive set-up has to replace the light type and
    // not just add its own.
    EXPECT_FALSE(keywords.IsEnabled(kKeywordDirectional));
    int matrixSlot = -1;
    ASSERT_TRUE(FindMatrixParam("corva_WorldToLight", matrixSlot));
    // Both names must be known, but the second lookup overwrites the slot, so the matrix read next
    // is the one stored as _LightMatrix0.
    ASSERT_TRUE(FindMatrixParam("_LightMatrix0", matrixSlot));
    // The point lies 2 units in front of the light at z = 3. Divided by the range of 2 this gives
    // a local z of 1.
    const Vector3f local = device.GetCachedState().builtinMatrices[matrixSlot].MultiplyPoint3(Vector3f(1, 2, 5));
    EXPECT_NEAR(local.z, 1.0f, 1e-6f);

    // Without a main light the base pass zeroes its light.
    m_Buffer.clear();
    // The sun's record is still in the results; this flag and the empty list are what take the
    // main light away.
    m_Results.hasMainLight = 0;
    const std::vector<LightListEntry> none;
    const ForwardLightBlock& empty = Build(none, kForwardMainDirectionalOnly, 4);
    SetupForwardBaseLights(empty, keywords, target, nullptr, nullptr);
    EXPECT_EQ(device.GetBuiltinVector(VectorSlot("_WorldSpaceLightPos0")), Vector4f(0, 0, 0, 0));
    EXPECT_EQ(device.GetBuiltinVector(VectorSlot("_LightColor0")), Vector4f(0, 0, 0, 0));
    // The first base pass switched this on for the point light, so a pass without vertex lights
    // must switch it off.
    EXPECT_FALSE(keywords.IsEnabled(kKeywordVertexLightOn));
}

// A spot light gets a projective matrix in which z is divided by the range, 4 / 4 = 1. A
// directional light gets a matrix only when it has a cookie to project; otherwise the function
// returns false and the matrix is not read.
TEST_F(ForwardLightSetupTest, WorldToLightMatrices)
{
    Light& spot = MakeLight(kLightSpot, Vector3f(0, 0, 0), 4.0f);
    Matrix4x4f m;
    ASSERT_TRUE(ComputeWorldToLightMatrix(spot.GetLightData(), m));
    // A point on the axis at the range: w = 2 / cotangent of z / range.
    const Vector4f p = m.MultiplyVector4(Vector4f(0, 0, 4, 1));
    EXPECT_NEAR(p.z, 1.0f, 1e-6f);
    EXPECT_NEAR(p.w, 2.0f / spot.GetLightData().spotCotangent, 1e-5f);

    Light& sun = MakeLight(kLightDirectional, Vector3f(0, 0, 0));
    EXPECT_FALSE(ComputeWorldToLightMatrix(sun.GetLightData(), m));
    SharedLightData& data = sun.GetWritableLightData();
    data.hasCookie = 1;
    data.cookieSize = 10.0f;
    ASSERT_TRUE(ComputeWorldToLightMatrix(sun.GetLightData(), m));
    // The cookie covers 10 units around the light: x is 5 / 10 + 0.5 = 1 and y is -5 / 10 + 0.5 =
    // 0. Depth is flattened, so z = 7 becomes 0.
    const Vector3f uv = m.MultiplyPoint3(Vector3f(5, -5, 7));
    EXPECT_NEAR(uv.x, 1.0f, 1e-6f);
    EXPECT_NEAR(uv.y, 0.0f, 1e-6f);
    EXPECT_NEAR(uv.z, 0.0f, 1e-6f);
}

TEST_F(ForwardLightSetupTest, VertexLitSlotsAndKeywords)
{
    RecordingGfxDevice device;
    ShaderKeywordSet keywords;
    AddActive(MakeLight(kLightPoint, Vector3f(1, 2, 3), 2.0f), kActiveOnscreenPoint);
    Light& spot = MakeLight(kLightSpot, Vector3f(0, 0, 1), 3.0f);
    AddActive(spot, kActiveOnscreenSpot);
    const std::vector<LightListEntry> list = {{0, 2.0f}, {1, 1.0f}};
    const ForwardLightBlock& block = Build(list, kForwardVertexLitOnly, 4);
    Matrix4x4f view;
    device.SetViewMatrix(view.SetIdentity());
    SetupVertexLitLights(block, keywords, device);
    // The first component is the number of lights, two here.
    EXPECT_EQ(device.GetBuiltinVector(VectorSlot("corva_VertexLightParams")), Vector4f(2, 0, 1, 0));
    // One spot light among the lights is enough to select the spot keyword, and the point keyword
    // then stays off.
    EXPECT_TRUE(keywords.IsEnabled(kKeywordSpot));
    EXPECT_FALSE(keywords.IsEnabled(kKeywordPoint));
    // The view is the identity here: positions stay in world space.
    EXPECT_EQ(device.GetBuiltinVector(VectorSlot("corva_LightPosition0")), Vector4f(1, 2, 3, 1));
    EXPECT_EQ(device.GetBuiltinVector(VectorSlot("corva_SpotDirection0")), Vector4f(0, 0, 1, 0));
    // The spot light faces +z and the constant holds the reversed direction. The point light in
    // slot 0 has no direction and gets (0, 0, 1, 0).
    EXPECT_EQ(device.GetBuiltinVector(VectorSlot("corva_SpotDirection1")), Vector4f(0, 0, -1, 0));
    const Vector4f atten0 = device.GetBuiltinVector(VectorSlot("corva_LightAtten0"));
    // The first two components are the cone terms, -1 and 1 for a light without a cone. The others
    // are 25 / range^2 and range^2, for range 2.
    EXPECT_EQ(atten0, Vector4f(-1, 1, 25.0f / 4.0f, 4.0f));
    // The spot angle of 30 degrees in radians; it has to match the angle of the light that
    // MakeLight creates. The cone terms use the cosines of 15 and 7.5 degrees, about 0.9659 and
    // 0.9914, so y is about 1 / 0.0255 = 39.2. That large value is why its tolerance is wider.
    const float a = 30.0f * 3.14159265358979f / 180.0f;
    const Vector4f atten1 = device.GetBuiltinVector(VectorSlot("corva_LightAtten1"));
    EXPECT_NEAR(atten1.x, std::cos(a / 2), 1e-6f);
    EXPECT_NEAR(atten1.y, 1.0f / (std::cos(a / 4) - std::cos(a / 2)), 1e-3f);
    EXPECT_EQ(atten1.w, 9.0f);
    // Slots without a light are written with a neutral value, so nothing from an earlier object
    // can remain in them.
    for (int i = 2; i < 8; ++i)
    {
        const std::string n = "corva_LightPosition" + std::to_string(i);
        EXPECT_EQ(device.GetBuiltinVector(VectorSlot(n.c_str())), Vector4f(0, 0, 1, 0));
    }
}

// The curve is 1 / (1 + 25x) up to the fade start, then the same value times a linear ramp that
// reaches 0 at x = 1. At 0.82, halfway along, the ramp is 0.5, so the result is 1 / 21.5 * 0.5,
// about 0.0233.
TEST(LightAttenuationTest, CurveAroundTheFadeStartAndTheEnd)
{
    struct Case
    {
        float x;
        float f;
    };
    // This is the float just above 0.64f, so the cases at 0.64f and at start lie on either side of
    // the comparison; neither is dimmed yet.
    const float start = 0.64000005f;
    const Case cases[] = {
        {0.0f, 1.0f},
        {0.5f, 1.0f / 13.5f},
        {0.64f, 1.0f / (1.0f + 25.0f * 0.64f)},
        {start, 1.0f / (1.0f + 25.0f * start)},
        {0.82f, 1.0f / (1.0f + 25.0f * 0.82f) * ((0.82f - start) / -0.35999995f + 1.0f)},
        {1.0f, 0.0f},
        {1.5f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.x);
        const Vector4f v = LightAttenuation(c.x);
        EXPECT_NEAR(v.x, c.f, 1e-6f);
        EXPECT_EQ(v.x, v.y);
        // z carries the curve without the ramp and so does not reach 0 at the end.
        EXPECT_NEAR(v.z, 1.0f / (1.0f + 25.0f * c.x), 1e-6f);
        EXPECT_EQ(v.w, 1.0f);
    }
    float texture[1024];
    FillLightAttenuationTexture(texture, 1024);
    EXPECT_EQ(texture[0], 1.0f);
    // Entry i stands for x = i / 1024, so entry 512 is x = 0.5. Entry 1023 would still be slightly
    // above 0 by that rule, but the last entry has to be exactly 0 so that light ends at its
    // range.
    EXPECT_EQ(texture[512], LightAttenuation(0.5f).x);
    EXPECT_EQ(texture[1023], 0.0f);
    EXPECT_EQ(LightImportanceBias(kLightRenderImportant), 1000.0f);
    EXPECT_EQ(LightImportanceBias(kLightRenderNotImportant), -1000.0f);
    EXPECT_EQ(LightImportanceBias(kLightRenderAuto), 0.0f);
}

TEST(LightScissorTest, RectanglesRoundAndOffset)
{
    const Rectf eyes[2] = {Rectf(0.1f, 0.2f, 0.5f, 0.25f), Rectf(0.5f, 0.5f, 0.5f, 0.5f)};
    const RectInt viewport(10, 20, 101, 80);
    // Eye 1 is asked for, but with the second argument false the rectangle of eye 0 is used. The
    // edges are rounded, 10.1 to 10 and 60.6 to 61, and the width is their difference, 51.
    const RectInt plain = ComputeLightScissorRect(eyes, false, 1, viewport, false);
    // 10.1 .. 60.6 and 16 .. 36.
    EXPECT_EQ(plain.x, 10);
    EXPECT_EQ(plain.y, 16);
    EXPECT_EQ(plain.width, 51);
    EXPECT_EQ(plain.height, 20);
    // The last argument adds the viewport's origin: 10 + 10 = 20 and 16 + 20 = 36.
    const RectInt offset = ComputeLightScissorRect(eyes, false, 0, viewport, true);
    EXPECT_EQ(offset.x, 20);
    EXPECT_EQ(offset.y, 36);
    // With the second argument true, eye 1 counts: 0.5 * 101 = 50.5, which rounds up to 51.
    const RectInt second = ComputeLightScissorRect(eyes, true, 1, viewport, false);
    EXPECT_EQ(second.x, 51);

    RecordingGfxDevice device;
    SetLightScissorRect(eyes, false, viewport, true, device);
    EXPECT_TRUE(device.IsScissorEnabled());
    EXPECT_EQ(device.GetScissorRect().x, 20);
    EnableLightScissor(false, RectInt(), device);
    EXPECT_FALSE(device.IsScissorEnabled());
}
} // namespace

namespace
{
// Owns the lights and one reference for each record handed out, so that a test can change its
// copies of the records freely.
class LightTextureTest : public shaderobjecttest::ShaderObjectTest
{
protected:
    void SetUp() override
    {
        ShaderObjectTest::SetUp();
        CreateLightManager();
    }
    void TearDown() override
    {
        // References are released first, then the lights go, and the light manager goes last
        // because the lights were created while it existed.
        for (auto& record : m_Records)
            record.lightData->Release();
        m_Lights.clear();
        DestroyLightManager();
        ShaderObjectTest::TearDown();
    }

    // Returns a copy of the record. The copy kept in m_Records stands for the reference taken
    // here, so the caller must not release it again.
    ActiveLight Record(int32_t type)
    {
        // The ids run down from -300 with the number of lights, so no two lights of a test share
        // one.
        m_Lights.push_back(std::make_unique<Light>(kMemDefault, -300 - int32_t(m_Lights.size()), nullptr));
        Light& light = *m_Lights.back();
        light.GetWritableLightData().type = type;
        light.Precalc();
        ActiveLight r;
        r.lightData = light.GetSharedLightData();
        r.lightData->AddRef();
        r.type = type;
        m_Records.push_back(r);
        return r;
    }

    // The texture "_LightTexture0" holds after the set-up, 0 when none was set.
    static uint32_t LightTextureOf(const ShaderPropertySheet& sheet)
    {
        const int index = sheet.FindProperty(LightingPropertyNames::lightTexture0, kShaderParamTexture);
        return index >= 0 ? sheet.GetTextureValue(index).texEnv.textureID : 0u;
    }

    std::vector<std::unique_ptr<Light>> m_Lights;
    std::vector<ActiveLight> m_Records;
};

// A cookie wins for every type it is tried with. Without one, a spot light falls back to the
// default spot cookie and a point light to the attenuation texture, while directional and area
// lights set no texture at all.
TEST_F(LightTextureTest, LightTextureByTypeAndCookie)
{
    Texture2D& spotCookie = Make<Texture2D>();
    ASSERT_TRUE(spotCookie.InitTexture(4, 4, kTexFormatRGBA32, 0, 1, -1, 0));
    Texture2D& attenuation = Make<Texture2D>();
    ASSERT_TRUE(attenuation.InitTexture(8, 1, kTexFormatRGBA32, 0, 1, -1, 0));
    const uint32_t spotID = spotCookie.GetTextureID().m_ID;
    const uint32_t attenuationID = attenuation.GetTextureID().m_ID;
    ASSERT_NE(spotID, attenuationID);

    struct Case
    {
        int32_t type;
        bool cookie;
        uint32_t expected;
    };
    const uint32_t cookieID = 777;
    const Case cases[] = {
        {kLightSpot, false, spotID},
        {kLightSpot, true, cookieID},
        {kLightDirectional, false, 0},
        {kLightDirectional, true, cookieID},
        {kLightPoint, false, attenuationID},
        {kLightPoint, true, cookieID},
        {kLightArea, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type * 10 + c.cookie);
        ActiveLight light = Record(c.type);
        if (c.cookie)
        {
            light.hasCookie = 1;
            light.cookieDescription.textureID = TextureID(cookieID);
        }
        // A new sheet for each case; a texture left from the case before would hide a light that
        // sets none.
        DynamicPropertySheet sheet;
        ForwardLightTarget target{&device, &sheet};
        SetLightColorAndTexture(light, target, &spotCookie, &attenuation, 1.0f);
        EXPECT_EQ(LightTextureOf(sheet), c.expected);
    }
}
} // namespace
