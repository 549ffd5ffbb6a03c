/*
 * Checks how shadow settings turn into shader keywords, fade and cascade constants, availability
 * answers and the choice of collector subshader. Most tests run a table of cases through one
 * function and name the failing row. Cascade constants are written to a recording device and read
 * back by parameter name. The availability test swaps global managers and graphics caps, so it has
 * to put them back at its end.
 */
#include "Runtime/Camera/RenderLoops/RenderLoopNode.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/GI/Light.h"
#include "Runtime/GI/ScreenSpaceShadows.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/GI/ShadowTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/Runtime/Shaders/ShaderObjectTestSupport.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace screenspaceshadowstest
{
using namespace shaderobjecttest;
namespace sk = renderloopkeywords;

std::string ShadowKeywordNames(const ShaderKeywordSet& keywords)
{
    // The order must follow the keyword numbering from kShadowsDepth upwards, because the loop
    // adds the position in this array to that first value.
    const char* names[] = {"DEPTH", "SCREEN", "CUBE", "SOFT", "SPLIT_SPHERES", "SINGLE_CASCADE"};
    std::string text;
    for (int i = 0; i < 6; ++i)
        if (keywords.IsEnabled(sk::kShadowsDepth + i))
            text += std::string(text.empty() ? "" : " ") + names[i];
    return text;
}

TEST(ShadowKeywordsTest, ExactlyOneSamplingKeywordWithSoftAndSplitSpheres)
{
    struct Case
    {
        int32_t type, shadowType, projection;
        bool screen, soft;
        const char* expected;
    };
    // Screen sampling wins over the light type, so a point light gives SCREEN instead of CUBE when
    // it is on. SOFT needs both a soft shadow type and the soft argument: the third row has soft
    // shadows but no SOFT. SPLIT_SPHERES appears only in the directional rows with projection 1
    // and screen sampling.
    const Case cases[] = {
        {kLightDirectional, kShadowHard, 1, true, true, "SCREEN SPLIT_SPHERES"},
        {kLightDirectional, kShadowSoft, 1, true, true, "SCREEN SOFT SPLIT_SPHERES"},
        {kLightDirectional, kShadowSoft, 0, false, false, "DEPTH"},
        {kLightSpot, kShadowSoft, 1, false, true, "DEPTH SOFT"},
        {kLightPoint, kShadowHard, 1, false, true, "CUBE"},
        {kLightPoint, kShadowHard, 1, true, false, "SCREEN"},
        {kLightDirectional, kShadowNone, 1, false, true, "DEPTH"},
    };
    for (const Case& c : cases)
    {
        ShaderKeywordSet keywords;
        // Two keywords left on from earlier use. Selecting must switch them off where they do not
        // apply, or the first row would also show CUBE and SINGLE_CASCADE.
        keywords.Enable(sk::kShadowsSingleCascade);
        keywords.Enable(sk::kShadowsCube);
        SelectShadowKeywords(keywords, c.type, c.shadowType, c.projection, c.screen, c.soft);
        EXPECT_EQ(ShadowKeywordNames(keywords), c.expected) << c.type << " " << c.shadowType;
        ResetShadowKeywords(keywords);
        EXPECT_EQ(ShadowKeywordNames(keywords), "");
    }
}

TEST(ShadowFadeTest, FadeValuesWithAndWithoutARange)
{
    struct Case
    {
        const char* name;
        float far, strength, distance, range;
        Vector4f expected;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // In the first row x is 1 - 0.75 = 0.25 and y is 500 / 100 = 5. The fade is 20 wide, so z is 1
    // / 20 = 0.05 and w is -80 / 20 = -4; depth * z + w is then 0 at 80 and 1 at 100. The other
    // rows have no usable range: z 0 and w 1 give 1 at any depth, and y is infinite.
    const Case cases[] = {
        // Fading between 80 and 100.
        {"worked example", 500.0f, 0.75f, 100.0f, 100.0f, Vector4f(0.25f, 5.0f, 0.05f, -4.0f)},
        {"no fade range", 500.0f, 0.75f, 100.0f, 0.0f, Vector4f(0.25f, inf, 0.0f, 1.0f)},
        {"no distance", 500.0f, 1.0f, 0.0f, 100.0f, Vector4f(0.0f, inf, 0.0f, 1.0f)},
        {"negative distance", 500.0f, 1.0f, -5.0f, 100.0f, Vector4f(0.0f, inf, 0.0f, 1.0f)},
    };
    for (const Case& c : cases)
    {
        const Vector4f v = ComputeShadowFadeData(c.far, c.strength, c.distance, c.range);
        EXPECT_FLOAT_EQ(v.x, c.expected.x) << c.name;
        // Compared exactly, since EXPECT_FLOAT_EQ would also accept the largest finite float in
        // place of infinity.
        EXPECT_EQ(v.y, c.expected.y) << c.name;
        EXPECT_FLOAT_EQ(v.z, c.expected.z) << c.name;
        EXPECT_FLOAT_EQ(v.w, c.expected.w) << c.name;
    }

    ShadowCullingContext cull = shadowsetuptest::SetupCameraContext(Vector3f(0, 0, 0), 60.0f);
    Vector4f centre;
    float distance = 0, range = 0;
    ReadShadowFadeValues(cull, centre, distance, range);
    EXPECT_EQ(centre.w, 1.0f);
    EXPECT_EQ(Vector3f(centre.x, centre.y, centre.z), cull.sphereCenter);
    EXPECT_EQ(range, cull.sphereRadius);
    EXPECT_EQ(distance, 60.0f);
    // Without sphere culling there is no centre to measure from: all four components become 0,
    // including the w that was 1, and the range falls back to the shadow distance of 60 instead of
    // the sphere's radius.
    cull.useSphereCulling = 0;
    ReadShadowFadeValues(cull, centre, distance, range);
    EXPECT_EQ(centre, Vector4f(0, 0, 0, 0));
    EXPECT_EQ(range, 60.0f);
}

TEST(ShadowCascadeConstantsTest, SplitsSpheresScalesAndTheSingleCascadeKeyword)
{
    RecordingGfxDevice device;
    ScopedGfxDevice installed(&device);
    // The x scales are 1, 2, 4 and 8. Each cascade scale is the first matrix's scale divided by
    // its own, which gives 1, 0.5 and, for the last, 1 / 8 = 0.125.
    Matrix4x4f matrices[4];
    for (int i = 0; i < 4; ++i)
        matrices[i].SetScale(Vector3f(float(1 << i), 1, 1));
    // Five borders for four cascades: the near vector takes entries 0 to 3 and the far vector
    // entries 1 to 4, so each cascade ends where the next begins.
    const float splits[5] = {0.3f, 5.0f, 15.0f, 40.0f, 100.0f};
    // The w values are already squared radii and arrive unchanged, gathered into one vector as 4,
    // 16, 36, 64.
    const Vector4f spheres[4] = {Vector4f(1, 2, 3, 4), Vector4f(5, 6, 7, 16), Vector4f(8, 9, 10, 36),
                                 Vector4f(11, 12, 13, 64)};
    // The constants are the same for both counts, so all four cascades are written even when one
    // is used. Only the single-cascade keyword depends on the count.
    for (int32_t count : {1, 4})
    {
        ShaderKeywordSet keywords;
        WriteCascadeConstants(device, matrices, count, splits, spheres, keywords);
        int index = -1;
        // The lookup is asserted because the index it fills in is used right away to read the
        // device's stored values.
        ASSERT_TRUE(FindVectorParam("_LightSplitsNear", index));
        EXPECT_EQ(device.GetBuiltinVector(index), Vector4f(0.3f, 5.0f, 15.0f, 40.0f));
        ASSERT_TRUE(FindVectorParam("_LightSplitsFar", index));
        EXPECT_EQ(device.GetBuiltinVector(index), Vector4f(5.0f, 15.0f, 40.0f, 100.0f));
        ASSERT_TRUE(FindVectorParam("corva_ShadowSplitSpheres2", index));
        EXPECT_EQ(device.GetBuiltinVector(index), spheres[2]);
        ASSERT_TRUE(FindVectorParam("corva_ShadowSplitSqRadii", index));
        EXPECT_EQ(device.GetBuiltinVector(index), Vector4f(4, 16, 36, 64));
        ASSERT_TRUE(FindVectorParam("corva_ShadowCascadeScales", index));
        const Vector4f scales = device.GetBuiltinVector(index);
        EXPECT_EQ(scales.x, 1.0f);
        EXPECT_NEAR(scales.y, 0.5f, 1e-5f);
        EXPECT_NEAR(scales.w, 0.125f, 1e-5f);
        ASSERT_TRUE(FindMatrixParam("corva_WorldToShadow3", index));
        EXPECT_EQ(device.GetCachedState().builtinMatrices[index].Get(0, 0), 8.0f);
        EXPECT_EQ(keywords.IsEnabled(sk::kShadowsSingleCascade), count == 1) << count;
    }
}

TEST(ShadowAvailabilityTest, BuildDeviceAndQualityDecide)
{
    BuildSettings* build = NewTestObject<BuildSettings>();
    SetGameManager(kManagerBuildSettings, build);
    QualitySettings* quality = NewTestObject<QualitySettings>();
    quality->GetLevels().assign(1, QualitySetting());
    quality->SetCurrentIndex(0);
    SetGameManager(kManagerQualitySettings, quality);
    // A full copy, because the cases below write straight into the global caps.
    const GraphicsCaps saved = GetGraphicsCaps();
    struct Case
    {
        const char* name;
        bool hasShadows, native, cube;
        int npot;
        int32_t shadows;
        float distance;
        bool gles2;
        bool device, any, withDistance, soft;
    };
    // The device needs native shadow maps, cube targets and non-power-of-two targets. Availability
    // adds the build's flag and a quality above 0, and the stricter form also a distance above 0.
    // The soft answer looks at neither the build nor those three caps, so it stays true in the
    // rows where they are missing. It needs quality 2 and a distance, and is false on OpenGL ES
    // 2.0.
    const Case cases[] = {
        {"all there", true, true, true, 1, 2, 50.0f, false, true, true, true, true},
        {"hard only", true, true, true, 1, 1, 50.0f, false, true, true, true, false},
        {"no distance", true, true, true, 1, 2, 0.0f, false, true, true, false, false},
        {"quality off", true, true, true, 1, 0, 50.0f, false, true, false, false, false},
        {"build without shadows", false, true, true, 1, 2, 50.0f, false, true, false, false, true},
        {"no native shadow maps", true, false, true, 1, 2, 50.0f, false, false, false, false, true},
        {"no cube targets", true, true, false, 1, 2, 50.0f, false, false, false, false, true},
        {"power-of-two targets only", true, true, true, 0, 2, 50.0f, false, false, false, false, true},
        {"OpenGL ES 2.0 is never soft", true, true, true, 1, 2, 50.0f, true, true, true, true, false},
    };
    for (const Case& c : cases)
    {
        build->hasShadows = c.hasShadows;
        GetGraphicsCaps().hasNativeShadowMap = c.native;
        GetGraphicsCaps().hasRenderToCubemap = c.cube;
        GetGraphicsCaps().npotRT = c.npot;
        GetGraphicsCaps().isOpenGLES2 = c.gles2;
        quality->GetLevels()[0].shadows = c.shadows;
        quality->GetLevels()[0].shadowDistance = c.distance;
        EXPECT_EQ(DeviceCanShadow(), c.device) << c.name;
        EXPECT_EQ(ShadowsAvailable(false), c.any) << c.name;
        EXPECT_EQ(ShadowsAvailable(true), c.withDistance) << c.name;
        EXPECT_EQ(SoftShadowsAvailable(true, 1u, c.shadows, c.distance), c.soft) << c.name;
    }
    EXPECT_FALSE(SoftShadowsAvailable(false, 1u, 2, 50.0f));
    EXPECT_FALSE(SoftShadowsAvailable(true, 2u, 2, 50.0f));
    GetGraphicsCaps() = saved;
    // The managers are taken out of their global slots before they are destroyed, so no slot is
    // left pointing at a deleted object.
    SetGameManager(kManagerQualitySettings, nullptr);
    SetGameManager(kManagerBuildSettings, nullptr);
    DestroySingleObject(quality);
    DestroySingleObject(build);
}

// Adds nothing to the base fixture; it gives these tests a suite name of their own.
class ShadowCollectorTest : public ShaderObjectTest
{
};

TEST_F(ShadowCollectorTest, TheFilterTagChoosesTheSubShader)
{
    // Builds a subshader whose ShadowmapFilter tag and pass name are both the given value.
    auto tagged = [](const char* value)
    { return SubShaderOf({NormalPass(value)}, {{"ShadowmapFilter", value}}); };
    Shader& full = Load(ShaderOf("Test/Collector",
                                 {SubShaderOf({NormalPass("plain")}), tagged("PCF_SOFT"),
                                  tagged("PCF_SOFT_FORCE_INV_PROJECTION_IN_PS"),
                                  tagged("HardShadow_FORCE_INV_PROJECTION_IN_PS")}));
    // Has no variant for the inverse projection, to show what is chosen when the exact tag is
    // missing.
    Shader& softOnly = Load(ShaderOf("Test/SoftCollector", {SubShaderOf({NormalPass("plain")}), tagged("PCF_SOFT")}));
    Shader& untagged = Load(ShaderOf("Test/Untagged", {SubShaderOf({NormalPass("plain")})}));
    struct Case
    {
        Shader* shader;
        bool soft, inverse;
        int32_t expected;
    };
    // In the full shader the indices are 0 untagged, 1 soft, 2 soft with inverse projection, 3
    // hard with inverse projection. Without an exact match, a soft request settles for the plain
    // soft subshader, so softOnly gives 1 for soft and inverse. A request that finds no tag at all
    // gets subshader 0.
    const Case cases[] = {
        {&full, true, true, 2},     {&full, true, false, 1},     {&full, false, true, 3},  {&full, false, false, 0},
        {&softOnly, true, true, 1}, {&softOnly, false, true, 0}, {&untagged, true, true, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseShadowCollectorSubShader(*c.shader, c.soft, c.inverse), c.expected)
            << c.shader->GetName() << " " << c.soft << c.inverse;
}
} // namespace screenspaceshadowstest
