// The default material's shader, "Standard", as the data builder writes it,
// drawn headless on the OpenGL ES device on Mesa through the camera and the
// forward loop: the built-in sphere on a renderer without a material, lit by
// a directional main light in the base pass and a point light in the
// additive pass, read back where the sphere's vertices fall on pixel centres
// against the lighting model written down in Standard.glsl.

#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GI/Light.h"
#include "Runtime/GI/LightProbes.h"
#include "Runtime/GI/ReflectionProbes.h"
#include "Runtime/GI/RenderNodeQueue.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Graphics/RenderTexture/Cubemap.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "tests/Runtime/GI/ProbeTestSupport.h"
#include "tests/Runtime/GfxDevice/opengles/MesaCameraScene.h"
#include "tests/Runtime/GfxDevice/opengles/MesaSceneObjects.h"
#include "tools/DataBuilder/MeshWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace glestest
{
namespace standardshader
{
// The sphere (radius 0.5, 24 segments, its equator a ring of vertices) scaled
// so that its vertex facing the camera and the two 45 degrees around it lie
// on pixel centres of the 64 x 64 frame over -1..1: one pixel is 1/32.
constexpr float kPixel = 1.0f / 32.0f;
constexpr float kSphereScale = 1.41421356f;
const Vector3f kSphereCentre(0.5f * kPixel, 0.5f * kPixel, 0.0f);
const Vector3f kCameraPosition(0, 0, -10);

struct LightSetup
{
    int32_t type;
    Vector3f position;
    Vector3f forward;
    ColorRGBAf color;
    float range;
};

struct SurfacePoint
{
    const char* where;
    int x;
    Vector3f normal;
};

float Falloff(float x)
{
    const float a = 1.0f / (1.0f + 25.0f * x);
    if (x > 1.0f)
        return 0.0f;
    return x < 0.64000005f ? a : a * ((x - 0.64000005f) / -0.35999995f + 1.0f);
}

// Standard.glsl's light term for a white surface of the default glossiness
// (0.5) and metallic (0).
Vector3f LightTerm(const Vector3f& n, const Vector3f& world, const LightSetup& light, const ColorRGBAf& deviceColor)
{
    Vector3f toLight = light.type == kLightDirectional ? -Normalize(light.forward) : light.position - world;
    float atten = 1.0f;
    if (light.type == kLightPoint)
        atten = Falloff(SqrMagnitude(toLight) / (light.range * light.range));
    toLight = Normalize(toLight);
    const Vector3f v = Normalize(kCameraPosition - world);
    const float nl = std::max(Dot(n, toLight), 0.0f);
    const float nh = std::max(Dot(n, Normalize(toLight + v)), 0.0f);
    const float power = std::exp2(1.0f + 10.0f * 0.5f);
    const float amount = atten * nl * (1.0f + 0.04f * std::pow(nh, power));
    return Vector3f(deviceColor.r, deviceColor.g, deviceColor.b) * amount;
}

class MesaStandardShaderTest : public MesaCameraSceneTest
{
protected:
    void SetUp() override
    {
        MesaCameraSceneTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        CreateLightManager();
        // The default material finds its shader by name, as in a player.
        Shader* standard = LoadBuiltinShader(m_Objects, "Standard");
        ASSERT_NE(nullptr, standard);
        m_Mapper = &MakeObject<ScriptMapper>();
        m_Mapper->AddShader(*standard, core::string("Standard"));
        SetGameManager(kManagerScriptMapper, m_Mapper);
        m_Standard = standard;
        // The built-in "white" the property names is made at graphics
        // start-up, which these tests leave out: a white texture of their own.
        Texture2D& white = MakeObject<Texture2D>();
        ASSERT_TRUE(white.InitTexture(4, 4, kTexFormatRGBA32, 0, 1, -1, 0));
        std::memset(white.GetTextureData()->GetDataPtr(), 255, 4 * 4 * 4);
        white.UpdateImageDataDontTouchMipmap();
        Material* material = Material::GetDefaultMaterial();
        ASSERT_NE(nullptr, material);
        FastPropertyName mainTex;
        mainTex.Init("_MainTex");
        material->SetTexture(mainTex, &white);
    }

    void DestroySceneObjects() override
    {
        m_Lights.clear();
        DestroyLightManager();
        SetGameManager(kManagerScriptMapper, nullptr);
    }

    Light& MakeLight(const LightSetup& setup)
    {
        Light& light = *m_Lights.emplace_back(std::make_unique<Light>(kMemDefault, -176, nullptr));
        SharedLightData& data = light.GetWritableLightData();
        data.type = setup.type;
        data.color = setup.color;
        data.intensity = 1.0f;
        data.range = setup.range;
        data.renderMode = kLightRenderImportant;
        const Vector3f z = Normalize(setup.forward);
        const Vector3f x = Normalize(Cross(Vector3f(0, 1, 0), z));
        data.localToWorld.SetPositionAndAxes(setup.position, x, Cross(z, x), z);
        Matrix4x4f::InvertAffine(data.localToWorld, data.worldToLocal);
        light.Precalc();
        light.SetEnabled(true);
        return light;
    }

    // The built-in sphere on a renderer of one material slot left empty.
    MeshRenderer& MakeSphereWithoutMaterial()
    {
        Mesh* sphere = nullptr;
        for (const auto& [identifier, mesh] : MakeBuiltinMeshes())
        {
            if (sphere == nullptr && std::string(mesh->GetName()) == "New-Sphere.fbx")
                sphere = mesh;
            else
                DestroySingleObject(mesh);
        }
        m_Objects.Keep(sphere);
        GameObject* gameObject = CreateGameObject("sphere", "Transform", nullptr);
        AddComponent(*gameObject, &TypeRecords::MeshFilter);
        AddComponent(*gameObject, &TypeRecords::MeshRenderer);
        m_GameObjects.push_back(gameObject);
        Transform& transform = *gameObject->GetTransformPtr();
        transform.SetPosition(kSphereCentre);
        transform.SetLocalScale(Vector3f(kSphereScale, kSphereScale, kSphereScale));
        gameObject->QueryComponent<MeshFilter>()->SetSharedMesh(sphere->GetInstanceID());
        MeshRenderer& renderer = *gameObject->QueryComponent<MeshRenderer>();
        renderer.SetMaterialCount(1);
        return renderer;
    }

    Image Render(Camera& camera)
    {
        m_Device->BeginFrame();
        camera.StandaloneRender(kRenderFlagSetViewport, nullptr, core::string(),
                                Camera::DefaultPerformRenderFunction::Instance());
        return ReadFrame();
    }

    ScriptMapper* m_Mapper = nullptr;
    Shader* m_Standard = nullptr;
    std::vector<std::unique_ptr<Light>> m_Lights;
};

TEST_F(MesaStandardShaderTest, TheDefaultMaterialIsStandard)
{
    Material* material = Material::GetDefaultMaterial();
    ASSERT_NE(nullptr, material);
    EXPECT_EQ(m_Standard, material->GetShader());
    FastPropertyName color;
    color.Init("_Color");
    EXPECT_EQ(1.0f, material->GetColor(color).r);
}

// A directional main light alone, a point light alone (the base pass then
// has no light and the sphere its additive pass only) and both: each probe
// within 2/255 of the light terms added up, in the lights' device colours.
TEST_F(MesaStandardShaderTest, ASphereOnTheDefaultMaterialIsLitByTheDocumentedModel)
{
    const LightSetup directional{kLightDirectional, Vector3f(0, 0, 0), Vector3f(0.4f, -0.5f, 1.0f),
                                 ColorRGBAf(0.9f, 0.8f, 0.7f, 1.0f), 10.0f};
    const LightSetup point{kLightPoint, Vector3f(-0.9f, 0.3f, -1.1f), Vector3f(0, 0, 1),
                           ColorRGBAf(0.3f, 0.6f, 1.0f, 1.0f), 3.0f};
    const struct
    {
        const char* name;
        std::vector<LightSetup> lights;
    } cases[] = {
        {"directional", {directional}},
        {"point", {point}},
        {"directional and point", {directional, point}},
    };
    const float r = 0.5f * kSphereScale;
    const SurfacePoint points[] = {
        {"facing the camera", 32, Vector3f(0, 0, -1)},
        {"45 degrees right", 48, Normalize(Vector3f(1, 0, -1))},
        {"45 degrees left", 16, Normalize(Vector3f(-1, 0, -1))},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<ColorRGBAf> deviceColors;
        for (const LightSetup& setup : c.lights)
            deviceColors.push_back(MakeLight(setup).GetLightData().deviceLight.color);
        MakeSphereWithoutMaterial();
        Camera& camera = MakeOrthographicCamera("camera", ColorRGBAf(0, 0, 0, 1));
        const Image image = Render(camera);
        for (const SurfacePoint& p : points)
        {
            const Vector3f world = kSphereCentre + p.normal * r;
            Vector3f expected(0, 0, 0);
            for (size_t i = 0; i < c.lights.size(); ++i)
                expected += LightTerm(p.normal, world, c.lights[i], deviceColors[i]);
            const Pixel actual = At(image, p.x, 32);
            for (int channel = 0; channel < 3; ++channel)
                EXPECT_NEAR(int(actual[channel]), int(std::lround(255.0f * std::clamp(expected[channel], 0.0f, 1.0f))),
                            2)
                    << p.where << " channel " << channel << ": " << PixelText(actual);
        }
        ExpectProbes(image, {{"beside the sphere", 2, 2, {0, 0, 0, 255}}}, 0);
        if (HasFailure() || std::getenv("CORVA_KEEP_FRAMES") != nullptr)
            WritePNG(::testing::TempDir() + "Standard-" + std::to_string(&c - cases) + ".png", image);
        for (auto it = m_GameObjects.rbegin(); it != m_GameObjects.rend(); ++it)
            DestroyObjectChecked(*it);
        m_GameObjects.clear();
        m_Lights.clear();
    }
}
} // namespace standardshader
} // namespace glestest

namespace glestest
{
namespace standardshader
{
namespace
{
// What the render settings' class start installs: the nodes sample the
// scene's light probes.
void SampleSceneProbesForNodes(RenderNodeLightingContext& context)
{
    context.ambientProbe.SetZero();
    const LightProbes* probes = GetLightProbes();
    context.lightProbeData = probes != nullptr ? &probes->GetData() : nullptr;
}
} // namespace

// A sphere on the default material inside one cell of four probes, two red
// and two blue (their constant terms only): without an anchor it takes the
// probes' blend at its centre, with an anchor near a red corner the blend
// there. No light: the colour is the probes' blend times the white albedo.
TEST_F(MesaStandardShaderTest, AProbeLitSphereTakesTheBlendOfTheProbesAtItsAnchor)
{
    TestLightProbes holder("probes");
    LightProbeData data;
    const Vector3f corners[] = {Vector3f(4, 4, 4), Vector3f(4, -4, -4), Vector3f(-4, 4, -4), Vector3f(-4, -4, 4)};
    const ColorRGBAf colors[] = {ColorRGBAf(1, 0, 0, 1), ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 0, 1, 1),
                                 ColorRGBAf(0, 0, 1, 1)};
    for (int i = 0; i < 4; ++i)
    {
        data.positions.push_back(corners[i]);
        SphericalHarmonicsL2 sh;
        sh.Get(0, 0) = colors[i].r;
        sh.Get(1, 0) = colors[i].g;
        sh.Get(2, 0) = colors[i].b;
        data.coefficients.push_back(sh);
        data.occlusion.push_back(Vector4f(1, 1, 1, 1));
    }
    data.tetrahedra.push_back(InnerCell(data, 0, 1, 2, 3));
    data.hullRays.resize(data.positions.size(), Vector3f(0, 0, 0));
    holder.Get().SetData(std::move(data));
    SetSceneLightProbes(&holder.Get());
    SetRenderNodeLightingContextSetup(&SampleSceneProbesForNodes);

    GameObject* anchor = CreateGameObject("anchor", "Transform", nullptr);
    m_GameObjects.push_back(anchor);
    // 0.7 of the first red corner and 0.1 of each other: red 0.8, blue 0.2.
    anchor->GetTransformPtr()->SetPosition(Vector3f(2.4f, 2.4f, 2.4f));
    MeshRenderer& sphere = MakeSphereWithoutMaterial();
    Camera& camera = MakeOrthographicCamera("camera", ColorRGBAf(0, 0, 0, 1));
    const struct
    {
        const char* name;
        bool anchored;
        Pixel expected;
    } cases[] = {{"at the centre: half red, half blue", false, {128, 0, 128, 255}},
                 {"at the anchor: mostly red", true, {204, 0, 51, 255}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        sphere.SetProbeAnchorID(c.anchored ? anchor->GetTransformPtr()->GetInstanceID() : 0);
        const Image image = Render(camera);
        ExpectProbes(image, {{"facing the camera", 32, 32, c.expected}, {"45 degrees right", 48, 32, c.expected}}, 2);
    }
    SetRenderNodeLightingContextSetup(nullptr);
    SetSceneLightProbes(nullptr);
}
} // namespace standardshader
} // namespace glestest

namespace glestest
{
namespace standardshader
{
// A metallic sphere on a material of the default shader inside a reflection
// probe baked from a green cube shows the cube (its diffuse term is 0); once
// that cube is destroyed the draw shows the default probe, a red cube.
TEST_F(MesaStandardShaderTest, AMetallicSphereInAProbeBakedFromAGreenCubeShowsGreen)
{
    auto fill = [](Cubemap& cube, uint8_t r, uint8_t g)
    {
        if (!cube.InitTexture(4, 4, kTexFormatRGBA32, 0, Cubemap::kFaceCount, -1, 0))
            return false;
        for (int32_t face = 0; face < Cubemap::kFaceCount; ++face)
        {
            ImageReference image;
            if (!cube.GetImageReference(image, face, 0))
                return false;
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                {
                    uint8_t* texel = image.GetRowPtr(y) + x * 4;
                    texel[0] = r;
                    texel[1] = g;
                    texel[2] = 0;
                    texel[3] = 255;
                }
        }
        cube.UpdateImageDataDontTouchMipmap();
        return true;
    };
    Cubemap& red = MakeObject<Cubemap>();
    ASSERT_TRUE(fill(red, 255, 0));
    Cubemap* green =
        static_cast<Cubemap*>(CreateObjectFromType(&TypeRecords::Cubemap, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(nullptr, green);
    green->Reset();
    ASSERT_TRUE(fill(*green, 0, 255));

    ReflectionProbes::Create();
    GetReflectionProbes()->SetDefaultTexture(red.GetInstanceID());
    ReflectionProbe probe;
    probe.mode = kReflectionProbeBaked;
    probe.bakedTexture = green->GetInstanceID();
    probe.boxSize = Vector3f(6, 6, 6);
    GetReflectionProbes()->AddProbe(probe);
    GetReflectionProbes()->UpdateSceneData();

    Material& metal = MakeObject<Material>();
    metal.SetShader(m_Standard);
    FastPropertyName metallic;
    metallic.Init("_Metallic");
    metal.SetFloat(metallic, 1.0f);
    FastPropertyName mainTex;
    mainTex.Init("_MainTex");
    metal.SetTexture(mainTex, Material::GetDefaultMaterial()->GetTexture(mainTex));
    MeshRenderer& sphere = MakeSphereWithoutMaterial();
    sphere.SetMaterial(metal.GetInstanceID(), 0);
    Camera& camera = MakeOrthographicCamera("camera", ColorRGBAf(0, 0, 0, 1));
    ExpectProbes(Render(camera),
                 {{"facing the camera", 32, 32, {0, 255, 0, 255}}, {"45 degrees left", 16, 32, {0, 255, 0, 255}}}, 2);

    // Destroyed after the probes were gathered: the draw must not bind it.
    DestroySingleObject(green);
    ExpectProbes(Render(camera), {{"the default probe", 32, 32, {255, 0, 0, 255}}}, 2);
    GetReflectionProbes()->RemoveProbe(probe);
    ReflectionProbes::Destroy();
}
} // namespace standardshader
} // namespace glestest

namespace glestest
{
namespace standardshader
{
// A metallic sphere met by two probes, a green and a red cube, shows their
// blend by the first probe's weight.
TEST_F(MesaStandardShaderTest, AMetallicSphereBetweenTwoProbesBlendsThemByWeight)
{
    auto make = [&](uint8_t r, uint8_t g) -> Cubemap*
    {
        Cubemap& cube = MakeObject<Cubemap>();
        if (!cube.InitTexture(4, 4, kTexFormatRGBA32, 0, Cubemap::kFaceCount, -1, 0))
            return nullptr;
        for (int32_t face = 0; face < Cubemap::kFaceCount; ++face)
        {
            ImageReference image;
            if (!cube.GetImageReference(image, face, 0))
                return nullptr;
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                {
                    uint8_t* texel = image.GetRowPtr(y) + x * 4;
                    texel[0] = r;
                    texel[1] = g;
                    texel[2] = 0;
                    texel[3] = 255;
                }
        }
        cube.UpdateImageDataDontTouchMipmap();
        return &cube;
    };
    Cubemap* green = make(0, 255);
    Cubemap* red = make(255, 0);
    ASSERT_TRUE(green != nullptr && red != nullptr);
    ReflectionProbes::Create();
    ReflectionProbe left;
    left.mode = kReflectionProbeBaked;
    left.bakedTexture = green->GetInstanceID();
    left.position = Vector3f(-1, 0, 0);
    left.boxSize = Vector3f(4, 4, 4);
    ReflectionProbe right;
    right.mode = kReflectionProbeBaked;
    right.bakedTexture = red->GetInstanceID();
    right.position = Vector3f(2, 0, 0);
    right.boxSize = Vector3f(4, 4, 4);
    GetReflectionProbes()->AddProbe(left);
    GetReflectionProbes()->AddProbe(right);
    GetReflectionProbes()->UpdateSceneData();

    Material& metal = MakeObject<Material>();
    metal.SetShader(m_Standard);
    FastPropertyName metallic;
    metallic.Init("_Metallic");
    metal.SetFloat(metallic, 1.0f);
    FastPropertyName mainTex;
    mainTex.Init("_MainTex");
    metal.SetTexture(mainTex, Material::GetDefaultMaterial()->GetTexture(mainTex));
    MeshRenderer& sphere = MakeSphereWithoutMaterial();
    sphere.SetMaterial(metal.GetInstanceID(), 0);
    uint16_t indices[2];
    float weight = 0.0f;
    GetReflectionProbes()->SelectProbes(sphere.GetWorldAABB(), 1, -1, indices, weight);
    ASSERT_EQ(indices[0], uint16_t(left.probeIndex)) << "the green probe holds more of the sphere";
    ASSERT_EQ(indices[1], uint16_t(right.probeIndex));
    ASSERT_GT(weight, 0.6f);
    ASSERT_LT(weight, 0.9f);
    Camera& camera = MakeOrthographicCamera("camera", ColorRGBAf(0, 0, 0, 1));
    const Pixel expected{uint8_t(std::lround(255.0f * (1.0f - weight))), uint8_t(std::lround(255.0f * weight)), 0, 255};
    ExpectProbes(Render(camera), {{"facing the camera", 32, 32, expected}, {"45 degrees right", 48, 32, expected}}, 2);
    GetReflectionProbes()->RemoveProbe(left);
    GetReflectionProbes()->RemoveProbe(right);
    ReflectionProbes::Destroy();
}
} // namespace standardshader
} // namespace glestest
