/*
 * Checks the CPU side of the global illumination inputs: the environment cube rendered from the
 * ambient settings, the conversion of captured skybox faces, and the hashes and mode flags that
 * describe environment, materials and lights. Two fixtures prepare the global managers the tested
 * functions read, so a test edits the settings or a light and then calls a free function. Hash
 * tests either compare signatures before and after one edit or rebuild the expected hash with
 * GISignatureBuilder. Cubes are prefilled with a sentinel so that unwritten texels show up.
 * Managers have to exist before the calls and are torn down in reverse order.
 */
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/Math/ColorSpaceConversion.h"
#include "Runtime/GI/GISignatures.h"
#include "Runtime/GI/Light.h"
#include "Runtime/GI/RenderSettings.h"
#include "Runtime/GI/SkyboxDrawing.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"
#include "Runtime/Graphics/RenderTexture/RenderTextureManager.h"
#include "Runtime/Shaders/Material.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/GI/LightingTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/Runtime/Shaders/ShaderObjectTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace gisignatures
{
using namespace shaderobjecttest;

// Turns a property name into the key type of the saved property maps, so that a test can write a
// float or colour straight into a material.
FastPropertyName NamedProperty(const char* name)
{
    FastPropertyName property;
    property.Init(name);
    return property;
}

// Puts a fresh RenderSettings into the manager slot that the environment functions read. The light
// manager is created before the settings and destroyed after them, both inside the lifetime of the
// base fixture.
class GISignaturesTest : public ShaderObjectTest
{
protected:
    void SetUp() override
    {
        ShaderObjectTest::SetUp();
        CreateLightManager();
        settings = NewTestObject<RenderSettings>();
        SetGameManager(kManagerRenderSettings, settings);
    }
    void TearDown() override
    {
        // The slot is emptied before the object is destroyed, so the manager table does not hold a
        // dangling pointer in between.
        SetGameManager(kManagerRenderSettings, nullptr);
        DestroySingleObject(settings);
        DestroyLightManager();
        ShaderObjectTest::TearDown();
    }

    // Builds a one-subshader shader with the requested number of passes, named P0, P1 and so on,
    // and makes a material from it. The pass count matters to the callers: six passes give a
    // skybox with one pass per cube face, one pass is enough for hashing.
    Material& SkyMaterial(int passes)
    {
        SerializedSubShader sub;
        for (int i = 0; i < passes; ++i)
            sub.m_Passes.push_back(NormalPass(("P" + std::to_string(i)).c_str()));
        SerializedShader parsed = ShaderOf("Test/GISky", {sub});
        Shader& shader = Load(parsed);
        Material* material = Material::CreateMaterial(shader, 0);
        m_Made.push_back(material);
        return *material;
    }

    // Six faces of n by n RGBA float texels, face after face; n = 2 gives 6 * 4 * 4 = 96 floats.
    // The fill of -7 cannot come out of a colour conversion of the inputs used here, so a texel
    // that still holds it was not written.
    std::vector<float> Cube(int32_t n, float fill = -7.0f) { return std::vector<float>(size_t(6 * n * n * 4), fill); }

    RenderSettings* settings = nullptr;
    std::vector<Object*> m_Made;
};

// Colours in the settings are gamma encoded and the cube is linear, so the colour channels pass
// through GammaToLinearSpace while alpha is copied as it is.
TEST_F(GISignaturesTest, FlatAndTrilightEnvironments)
{
    settings->m_AmbientMode = kAmbientFlat;
    settings->m_AmbientSkyColor = ColorRGBAf(0.5f, 0.25f, 1.0f, 0.75f);
    std::vector<float> cube = Cube(2);
    ASSERT_TRUE(RenderGIEnvironment(2, cube.data()));
    for (size_t i = 0; i < cube.size(); i += 4)
    {
        EXPECT_FLOAT_EQ(cube[i], GammaToLinearSpace(0.5f));
        EXPECT_FLOAT_EQ(cube[i + 1], GammaToLinearSpace(0.25f));
        EXPECT_FLOAT_EQ(cube[i + 2], 1.0f);
        EXPECT_FLOAT_EQ(cube[i + 3], 0.75f) << "the flat fill keeps the sky's alpha";
    }
    // Mode 0 without a skybox material is flat too.
    settings->m_AmbientMode = kAmbientSkybox;
    // The sky colour is still the one set above, so the fallback has to reproduce the first cube
    // exactly, alpha included.
    std::vector<float> again = Cube(2);
    ASSERT_TRUE(RenderGIEnvironment(2, again.data()));
    EXPECT_EQ(again, cube);

    settings->m_AmbientMode = kAmbientTrilight;
    settings->m_AmbientSkyColor = ColorRGBAf(1, 1, 1, 1);
    settings->m_AmbientEquatorColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1);
    settings->m_AmbientGroundColor = ColorRGBAf(0, 0, 0, 1);
    std::vector<float> tri = Cube(3);
    ASSERT_TRUE(RenderGIEnvironment(3, tri.data()));
    // The equator colour of 0.5 is expected after rounding to a byte: 0.5 * 255 = 127.5 becomes
    // 128, and 128 / 255 converts to about 0.2159. Converting 0.5 itself would give about 0.2140
    // and miss the tolerance.
    const float side = GammaToLinearSpace(128.0f / 255.0f);
    EXPECT_NEAR(side, 0.2159f, 1e-4f);
    // Face 2 takes the sky colour, face 3 the ground colour and the four others the equator
    // colour.
    const float expected[6] = {side, side, 1.0f, 0.0f, side, side};
    for (int face = 0; face < 6; ++face)
        for (int t = 0; t < 9; ++t)
        {
            // Texels are indexed by face first: face 2, texel 0 of a 3 by 3 cube is texel 18 and
            // starts at float 72.
            const float* texel = &tri[size_t((face * 9 + t) * 4)];
            EXPECT_FLOAT_EQ(texel[0], expected[face]) << face;
            EXPECT_FLOAT_EQ(texel[2], expected[face]) << face;
            EXPECT_EQ(texel[3], 1.0f);
        }

    // With no settings registered the call must return false and leave the buffer alone. The
    // settings are put back afterwards so the fixture is whole again for its teardown.
    SetGameManager(kManagerRenderSettings, nullptr);
    std::vector<float> untouched = Cube(1);
    EXPECT_FALSE(RenderGIEnvironment(1, untouched.data()));
    EXPECT_EQ(untouched, Cube(1));
    SetGameManager(kManagerRenderSettings, settings);
}

TEST_F(GISignaturesTest, FaceConversionsOfBothImageFormats)
{
    // One conversion to check. With direct set, the stored value is scaled and then made linear;
    // otherwise it is first gamma encoded, then scaled, then made linear, so a scale other than 1
    // gives a different result in the two modes.
    struct Case
    {
        const char* name;
        bool floatImage;
        bool direct;
        float value; // the channel as stored (a byte's value / 255 for 8-bit)
        float scale;
        float expected;
    };
    // 0.6 equals the byte 153 / 255, so both formats start from the same value. The scale of 2 in
    // the first case gives 1.2, which shows that the scaled value is not clamped to 1 before
    // conversion. The re-encoding differs by format: the float image uses LinearToGammaSpace, the
    // 8-bit one a plain power of 1 / 2.2.
    const float v = 0.6f;
    const Case cases[] = {
        {"float direct", true, true, v, 2.0f, GammaToLinearSpace(2.0f * v)},
        {"float re-encoding", true, false, v, 0.5f, GammaToLinearSpace(0.5f * LinearToGammaSpace(v))},
        {"8-bit direct", false, true, 153.0f / 255.0f, 1.5f, GammaToLinearSpace(1.5f * 153.0f / 255.0f)},
        {"8-bit re-encoding", false, false, 153.0f / 255.0f, 1.0f,
         GammaToLinearSpace(std::pow(153.0f / 255.0f, 1.0f / 2.2f))},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Image image(2, 2, c.floatImage ? kTexFormatARGBFloat : kTexFormatARGB32);
        for (int t = 0; t < 4; ++t)
        {
            if (c.floatImage)
            {
                // The image stores alpha first, so the tested value sits at index 1 and has to
                // arrive at index 0 of the cube. The alpha of 0.25 must not survive, because the
                // output alpha is expected to be 1.
                const float argb[4] = {0.25f, c.value, 0.0f, 1.0f};
                std::memcpy(image.GetImageData() + t * 16, argb, 16);
            }
            else
            {
                // Adding 0.5 before the cast rounds to nearest: 0.6 * 255 + 0.5 is about 153.5 and
                // truncates to 153, where a product slightly below 153 would otherwise end up as
                // 152.
                const uint8_t argb[4] = {64, uint8_t(c.value * 255.0f + 0.5f), 0, 255};
                std::memcpy(image.GetImageData() + t * 4, argb, 4);
            }
        }
        std::vector<float> cube = Cube(2);
        ConvertGIEnvironmentFace(image, 4, c.scale, c.direct, cube.data());
        for (int face = 0; face < 6; ++face)
            for (int t = 0; t < 4; ++t)
            {
                // Face 4 of a 2 by 2 cube starts at texel 16, which is float 64; the conversion
                // gets the start of the whole cube and finds this offset itself.
                const float* texel = &cube[size_t((face * 4 + t) * 4)];
                if (face != 4)
                {
                    EXPECT_EQ(texel[0], -7.0f) << "only the face is written";
                    continue;
                }
                EXPECT_NEAR(texel[0], c.expected, 1e-5f);
                EXPECT_EQ(texel[1], c.floatImage || c.direct ? GammaToLinearSpace(0.0f) : 0.0f);
                EXPECT_EQ(texel[3], 1.0f) << "alpha is 1";
            }
    }
    // RGBA32 has the same size per texel as ARGB32 but is not one of the two handled layouts, so
    // the sentinel must survive in the whole cube.
    Image other(2, 2, kTexFormatRGBA32);
    std::vector<float> cube = Cube(2);
    ConvertGIEnvironmentFace(other, 0, 1.0f, true, cube.data());
    EXPECT_EQ(cube, Cube(2)) << "other formats write nothing";
}

// Follows a skybox capture through the fake device: one draw and one readback per face, stopping
// at the first readback that fails.
TEST_F(GISignaturesTest, SixPassSkyboxCaptureDrawsTheFacesInPassOrder)
{
    Material& sky = SkyMaterial(6);
    settings->m_AmbientMode = kAmbientSkybox;
    settings->m_SkyboxMaterial.instanceID = sky.GetInstanceID();
    device.shaderActive[kShaderStageVertex] = true;
    device.channelMask = 13;
    StaticVertexFormat::InitializeAll();

    // Without a render-texture manager there is no target: false, untouched.
    std::vector<float> cube = Cube(2);
    EXPECT_FALSE(RenderGIEnvironment(2, cube.data()));
    EXPECT_EQ(cube, Cube(2));

    // From here a capture can succeed: there is a manager to supply the target, the caps accept
    // its format and the device reports readbacks as successful. Clearing the draw list makes the
    // count below cover this capture alone.
    CreateRenderTextureManager();
    GetGraphicsCaps().supportsRenderTextureFormat[kRTFormatARGB32] = true;
    device.readbackResult = true;
    device.draws.clear();
    ASSERT_TRUE(RenderGIEnvironment(2, cube.data()));
    ASSERT_EQ(device.draws.size(), 6u);
    // Cube face to skybox pass: faces 0 to 3 use passes 2 to 5, and faces 4 and 5 use passes 0 and
    // 1. The pass can be read from the draw because its vertices start at pass * 6, so face 0
    // starts at vertex 12.
    const uint32_t passes[6] = {2, 3, 4, 5, 0, 1};
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(device.draws[size_t(face)].ranges.at(0).firstVertex, passes[face] * 6) << face;
    EXPECT_EQ(device.CallsNamed({"ReadbackImage"}).size(), 6u);
    // A failed read stops the capture.
    device.readbackResult = false;
    device.draws.clear();
    EXPECT_FALSE(RenderGIEnvironment(2, cube.data()));
    // The first face is drawn before its readback fails, hence one draw and not zero.
    EXPECT_EQ(device.draws.size(), 1u);
    ReleaseSkyBuffers();
    DestroyRenderTextureManager();
    settings->m_SkyboxMaterial.instanceID = 0;
}

// Pins down what enters the environment hash and in which order: the colours or skybox data first,
// then the ambient mode, then a constant. The builder has to be fed in that same order to reach an
// equal hash.
TEST_F(GISignaturesTest, EnvironmentHashes)
{
    // Flat black: only the mode and the constant.
    settings->m_AmbientMode = kAmbientFlat;
    settings->m_AmbientSkyColor = ColorRGBAf(0, 0, 0, 1);
    settings->m_AmbientEquatorColor = ColorRGBAf(0.3f, 0.2f, 0.1f, 1);
    settings->m_AmbientIntensity = 3.0f;
    const Hash128 black = ComputeGIEnvironmentHash();
    // With a black flat sky the alpha, the equator colour and the intensity have no influence, so
    // changing all three must keep the hash.
    settings->m_AmbientSkyColor = ColorRGBAf(0, 0, 0, 0.5f);
    settings->m_AmbientEquatorColor = ColorRGBAf(1, 1, 1, 1);
    settings->m_AmbientIntensity = 1.0f;
    EXPECT_EQ(ComputeGIEnvironmentHash(), black);
    GISignatureBuilder expected;
    expected.AddValue(int32_t(kAmbientFlat));
    expected.AddValue(uint32_t(0x0C02D526u));
    EXPECT_EQ(black, expected.hash);
    // Another mode that is flat hashes its own mode.
    settings->m_AmbientMode = kAmbientCustom;
    EXPECT_NE(ComputeGIEnvironmentHash(), black);

    settings->m_AmbientMode = kAmbientFlat;
    settings->m_AmbientSkyColor = ColorRGBAf(0.5f, 0, 0, 1);
    const Hash128 red = ComputeGIEnvironmentHash();
    EXPECT_NE(red, black);
    GISignatureBuilder redExpected;
    // A sky that is not black adds its linear colour as one block of four floats ahead of the
    // mode, with alpha unconverted.
    const float linear[4] = {GammaToLinearSpace(0.5f), 0.0f, 0.0f, 1.0f};
    redExpected.Add(linear, sizeof(linear));
    redExpected.AddValue(int32_t(kAmbientFlat));
    redExpected.AddValue(uint32_t(0x0C02D526u));
    EXPECT_EQ(red, redExpected.hash);

    settings->m_AmbientMode = kAmbientTrilight;
    const Hash128 tri = ComputeGIEnvironmentHash();
    settings->m_AmbientGroundColor = ColorRGBAf(0.1f, 0.1f, 0.1f, 1);
    EXPECT_NE(ComputeGIEnvironmentHash(), tri) << "trilight hashes the ground";

    // A skybox: its signature, then the intensity.
    Material& sky = SkyMaterial(1);
    settings->m_AmbientMode = kAmbientSkybox;
    settings->m_SkyboxMaterial.instanceID = sky.GetInstanceID();
    GISignatureBuilder skyExpected;
    // The skybox signature becomes the starting state of the builder instead of being added to it
    // as data. The sun is null because the scene has no light.
    skyExpected.hash = ComputeGISkyboxSignature(sky, nullptr);
    skyExpected.AddValue(settings->m_AmbientIntensity);
    skyExpected.AddValue(int32_t(kAmbientSkybox));
    skyExpected.AddValue(uint32_t(0x0C02D526u));
    EXPECT_EQ(ComputeGIEnvironmentHash(), skyExpected.hash);
    // For a skybox the intensity does count, unlike for the black flat sky above.
    settings->m_AmbientIntensity = 1.25f;
    EXPECT_NE(ComputeGIEnvironmentHash(), skyExpected.hash);
    settings->m_SkyboxMaterial.instanceID = 0;
}

// The edits to the material add up, so the comparisons are against the signature taken just before
// and isolate one change at a time.
TEST_F(GISignaturesTest, SkyboxAndMaterialSignatures)
{
    Material& sky = SkyMaterial(1);
    const Hash128 plain = ComputeGIMaterialSignature(sky);
    EXPECT_EQ(ComputeGIMaterialSignature(sky), plain);
    sky.GetSavedProperties().m_Floats[NamedProperty("_Exposure")] = 1.3f;
    const Hash128 withFloat = ComputeGIMaterialSignature(sky);
    EXPECT_NE(withFloat, plain);
    sky.GetSavedProperties().m_Colors[NamedProperty("_Tint")] = ColorRGBAf(0.5f, 0.5f, 0.5f, 1);
    const Hash128 withColour = ComputeGIMaterialSignature(sky);
    EXPECT_NE(withColour, withFloat);
    // The key exists already, so this changes a value and not the set of names; the signature has
    // to cover both.
    sky.GetSavedProperties().m_Floats[NamedProperty("_Exposure")] = 1.4f;
    EXPECT_NE(ComputeGIMaterialSignature(sky), withColour);
    sky.SetLightmapFlags(2);
    const Hash128 flags = ComputeGIMaterialSignature(sky);
    EXPECT_NE(flags, withColour);
    sky.SetShaderKeywords("_SUNDISK_HIGH_QUALITY");
    EXPECT_NE(ComputeGIMaterialSignature(sky), flags);

    // The sun moves the skybox signature, in thousandths.
    const Hash128 noSun = ComputeGISkyboxSignature(sky, nullptr);
    Light sun(kMemDefault, -31, nullptr);
    sun.GetWritableLightData().type = kLightDirectional;
    sun.GetWritableLightData().localToWorld.SetIdentity();
    EXPECT_EQ(ComputeGISkyboxSignature(sky, &sun), noSun) << "identity: the same (0, 0, -1)";
    // The third axis turns from (0, 0, 1) to (0, 1, 0), which moves the sun direction away from
    // the default that a missing sun stands for.
    sun.GetWritableLightData().localToWorld.SetPositionAndAxes(Vector3f(0, 0, 0), Vector3f(1, 0, 0),
                                                               Vector3f(0, 0, -1), Vector3f(0, 1, 0));
    EXPECT_NE(ComputeGISkyboxSignature(sky, &sun), noSun);
}

// Supplies lights without shaders or render settings. The lights are members and outlive TearDown,
// which destroys the light manager, so a test that enables lights has to disable them before it
// ends.
class GILightsTest : public testing::Test
{
protected:
    void SetUp() override { CreateLightManager(); }
    void TearDown() override { DestroyLightManager(); }

    // Returns a reference that stays valid while more lights are made, since the vector moves the
    // owning pointers and not the lights. Precalc runs last because it works on the type and frame
    // set before it.
    Light& Make(int32_t id, int32_t type)
    {
        m_Lights.push_back(std::make_unique<Light>(kMemDefault, id, nullptr));
        Light& light = *m_Lights.back();
        SharedLightData& data = light.GetWritableLightData();
        data.type = type;
        data.localToWorld.SetIdentity();
        light.Precalc();
        return light;
    }
    std::vector<std::unique_ptr<Light>> m_Lights;
};

// Shows that the frame is hashed in rounded thousandths, that the listed light values all count,
// and that odd inputs have a defined result.
TEST_F(GILightsTest, SignatureQuantisesTheFrameAndCoversEachValue)
{
    LogCapture log;
    Light& light = Make(5, kLightDirectional);
    const Hash128 base = ComputeGILightSignature(light);
    EXPECT_EQ(ComputeGILightSignature(light), base);

    // A rotation below half a thousandth in every element: unchanged.
    Matrix4x4f& frame = light.GetWritableLightData().localToWorld;
    // The sine is about 0.0004, which is 0.4 thousandths and rounds to 0, and the cosine still
    // rounds to 1000, so the rounded frame equals the identity.
    const float angle = 0.0004f;
    frame.SetIdentity();
    frame.Get(0, 0) = std::cos(angle), frame.Get(0, 1) = -std::sin(angle);
    frame.Get(1, 0) = std::sin(angle), frame.Get(1, 1) = std::cos(angle);
    EXPECT_EQ(ComputeGILightSignature(light), base);
    // A directional light's position does not count.
    frame.Get(0, 3) = 25.0f;
    EXPECT_EQ(ComputeGILightSignature(light), base);
    // -0.002 is two whole thousandths and therefore visible after rounding.
    frame.Get(0, 1) = -0.002f;
    EXPECT_NE(ComputeGILightSignature(light), base);
    frame.SetIdentity();

    // A named change to one light value. The lambdas capture nothing, which is what lets them
    // convert to plain function pointers.
    struct Edit
    {
        const char* name;
        void (*apply)(SharedLightData&);
    };
    const Edit edits[] = {
        {"type", [](SharedLightData& d) { d.type = kLightPoint; }},
        {"range", [](SharedLightData& d) { d.range = 11.0f; }},
        {"spot angle", [](SharedLightData& d) { d.spotAngle = 31.0f; }},
        {"colour", [](SharedLightData& d) { d.color.g = 0.5f; }},
        {"intensity", [](SharedLightData& d) { d.intensity = 2.0f; }},
        {"bounce intensity", [](SharedLightData& d) { d.bounceIntensity = 0.5f; }},
        {"shadows", [](SharedLightData& d) { d.shadows.type = kShadowSoft; }},
        {"temperature", [](SharedLightData& d) { d.colorTemperature = 5000.0f; }},
    };
    for (const Edit& edit : edits)
    {
        SCOPED_TRACE(edit.name);
        // Saves and restores just the LightValues base of the shared data, leaving the rest of the
        // object alone. The second comparison proves that the next edit starts from the base state
        // again.
        const LightValues saved = light.GetLightData();
        edit.apply(light.GetWritableLightData());
        EXPECT_NE(ComputeGILightSignature(light), base);
        static_cast<LightValues&>(light.GetWritableLightData()) = saved;
        EXPECT_EQ(ComputeGILightSignature(light), base);
    }

    // Non-finite values hash as 0, reported once for the light.
    light.GetWritableLightData().color.r = std::nanf("");
    const Hash128 nan = ComputeGILightSignature(light);
    light.GetWritableLightData().color.r = 0.0f;
    EXPECT_EQ(ComputeGILightSignature(light), nan);
    // This is the second signature with bad input, now with NaN and infinity together, yet the log
    // must hold a single message for the light.
    light.GetWritableLightData().color.r = std::nanf("");
    light.GetWritableLightData().localToWorld.Get(0, 0) = INFINITY;
    ComputeGILightSignature(light);
    EXPECT_EQ(log.Count("Light 5 has a value that is not a finite number"), 1u);
    // Far beyond the 32-bit range: clamped, defined.
    EXPECT_EQ(QuantizeGISignatureValue(1e30f), 2147483647);
    // The minimum is written as a subtraction because 2147483648 does not fit an int literal.
    EXPECT_EQ(QuantizeGISignatureValue(-1e30f), -2147483647 - 1);
    EXPECT_EQ(QuantizeGISignatureValue(0.0014f), 1);
    EXPECT_EQ(QuantizeGISignatureValue(0.0016f), 2);
}

// Maps a light's own lightmapping mode and the scene's mixed kind to its GI flags. Kind and
// shadows decide the rows with mode 1: a point light of kind 2 gives 0x20008 with hard shadows but
// 0x20001 without, and kind 3 gives 0x10001. Modes 0 and 4 expect 0x10001 here, and mode 2 expects
// 0x20002.
TEST_F(GILightsTest, GIModeTable)
{
    struct Case
    {
        int32_t type;
        int32_t mode;
        int32_t kind;
        int32_t shadows;
        uint32_t expected;
    };
    const Case cases[] = {
        {kLightArea, 1, 2, kShadowHard, 0x20002}, {kLightPoint, 1, 2, kShadowHard, 0x20008},
        {kLightPoint, 1, 2, kShadowNone, 0x20001}, {kLightSpot, 1, 1, kShadowNone, 0x20004},
        {kLightSpot, 1, 0, kShadowHard, 0x20001},  {kLightPoint, 1, 3, kShadowNone, 0x10001},
        {kLightPoint, 2, 0, kShadowNone, 0x20002}, {kLightDirectional, 4, 2, kShadowHard, 0x10001},
        {kLightDirectional, 0, 1, kShadowNone, 0x10001},
    };
    for (const Case& c : cases)
    {
        Light& light = Make(1, c.type);
        light.GetWritableLightData().lightmappingMode = c.mode;
        light.GetWritableLightData().shadows.type = c.shadows;
        EXPECT_EQ(GetLightGIMode(light, c.kind), c.expected) << c.type << " " << c.mode << " " << c.kind;
    }
}

// Builds one light per reason to be kept or dropped, then varies the wanted flags, the source of
// the flags, the dark filter and the mixed kind.
TEST_F(GILightsTest, CollectFiltersDisabledDarkAndOtherModes)
{
    Light& realtime = Make(1, kLightPoint);
    Light& baked = Make(2, kLightPoint);
    baked.GetWritableLightData().bakeOutput = 0x20002;
    baked.GetWritableLightData().lightmappingMode = 2;
    Light& dark = Make(3, kLightPoint);
    dark.GetWritableLightData().intensity = 0.0f;
    // Has the same data as the realtime light and is never enabled, so its absence from the
    // results is due to that alone.
    Light& disabled = Make(4, kLightPoint);
    Light& mixed = Make(5, kLightSpot);
    mixed.GetWritableLightData().lightmappingMode = 1;
    for (Light* light : {&realtime, &baked, &dark, &mixed})
        light->SetEnabled(true);
    (void)disabled;

    dynamic_array<Light*> out(kMemTempAlloc);
    EXPECT_EQ(CollectGILights(out, 0x10000, false, true, 0), 2u);
    ASSERT_EQ(out.size(), 2u);
    std::vector<int32_t> ids{out[0]->GetInstanceID(), out[1]->GetInstanceID()};
    // Sorted first, so the test does not depend on the order in which lights are collected.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 5})) << "stored flags: mixed has none stored, so realtime";
    out.clear();
    EXPECT_EQ(CollectGILights(out, 0x10000, false, false, 0), 3u) << "the dark light without the filter";
    out.clear();
    // By GI mode: the mixed spot of kind 1 is baked.
    EXPECT_EQ(CollectGILights(out, 0x10000, true, true, 1), 1u);
    out.clear();
    // Light 2 is baked by its own mode and light 5 through kind 1, which makes two.
    EXPECT_EQ(CollectGILights(out, 0x20000, true, true, 1), 2u);
    // The lights must leave the manager before TearDown destroys it.
    for (Light* light : {&realtime, &baked, &dark, &mixed})
        light->SetEnabled(false);
}
} // namespace gisignatures
