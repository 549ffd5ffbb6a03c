#pragma once

// The deferred shading scene of the pixel tests, on whichever device the
// camera-scene fixture Base brings up: lit quads in front of a lit plane
// under point lights, with the built-in shaders and light volumes as the
// data builder writes them and the test lit shader of Content/Shaders/Test,
// rendered through the forward path or a deferred one. Base gives Device(),
// BeginSceneFrame(), ReadFrame() and the scene parts.

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/RenderLoops/DeferredShading.h"
#include "Runtime/Camera/RenderLoops/ForwardLoopShadows.h"
#include "Runtime/Camera/RenderLoops/LegacyDeferredLighting.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/GI/Light.h"
#include "Runtime/GI/ReflectionProbes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/RenderTexture/RenderTexture.h"
#include "Runtime/Graphics/RenderTexture/RenderTextureManager.h"
#include "Runtime/Graphics/Texture/TextureFormat.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "tests/Runtime/GfxDevice/opengles/MesaBuiltinResources.h"
#include "tests/Runtime/GfxDevice/opengles/MesaSceneObjects.h"
#include "tests/TestSupport/FrameImages.h"
#include "tests/TestSupport/WrittenShaderReader.h"
#include "tools/DataBuilder/BuiltinShaders.h"
#include "tools/DataBuilder/MeshWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace glestest
{
template <class Base> class DeferredSceneTest : public Base
{
protected:
    void SetUp() override
    {
        Base::SetUp();
        if (::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure())
            return;
        ClassImplementation::Find(&TypeRecords::RenderTexture)->initializeHook();
        RenderTexture::InitializeSurfaceOwnerMap();
        CreateRenderTextureManager();
        m_Resources.Start(
            [this](SerializedFileWriter& writer)
            {
                for (const auto& [identifier, mesh] : MakeLightVolumeMeshes())
                {
                    writer.AddObject(*mesh, identifier);
                    m_Volumes.push_back(mesh);
                }
                // The reflection-probe boxes' volume.
                for (const auto& [identifier, mesh] : MakeBuiltinMeshes())
                {
                    if (std::string(mesh->GetName()) == "Cube.fbx")
                        writer.AddObject(*mesh, identifier);
                    m_Volumes.push_back(mesh);
                }
            });
        for (Mesh* mesh : m_Volumes)
            DestroySingleObject(mesh);
        m_Volumes.clear();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        ScriptMapper& mapper = this->template MakeObject<ScriptMapper>();
        SetGameManager(kManagerScriptMapper, &mapper);
        Shader* deferred = nullptr;
        Shader* legacy = nullptr;
        for (const WrittenShader& written : m_Resources.GetShaders())
        {
            Shader& shader = this->template MakeObject<Shader>();
            ReadWrittenShader(written, shader);
            mapper.AddShader(shader, core::string(written.name.c_str()));
            if (written.name == "Hidden/Internal-DeferredShading")
                deferred = &shader;
            if (written.name == "Hidden/Internal-PrePassLighting")
                legacy = &shader;
            if (written.name == "Hidden/Internal-DeferredReflections")
                m_Reflections = &shader;
        }
        ASSERT_NE(nullptr, deferred);
        ASSERT_NE(nullptr, legacy);

        m_Graphics = &this->template MakeObject<GraphicsSettings>();
        m_Graphics->m_Deferred.m_Shader.instanceID = deferred->GetInstanceID();
        m_Graphics->m_Deferred.m_Mode = 1;
        m_Graphics->m_LegacyDeferred.m_Shader.instanceID = legacy->GetInstanceID();
        m_Graphics->m_LegacyDeferred.m_Mode = 1;
        SetGameManager(kManagerGraphicsSettings, m_Graphics);
        m_Quality = &this->template MakeObject<QualitySettings>();
        m_Quality->GetLevels().assign(1, QualitySetting());
        m_Quality->GetLevels()[0].shadows = 0;
        m_Quality->GetLevels()[0].pixelLightCount = 4;
        m_Quality->SetCurrentIndex(0);
        SetGameManager(kManagerQualitySettings, m_Quality);
        m_Build = &this->template MakeObject<BuildSettings>();
        SetGameManager(kManagerBuildSettings, m_Build);
        CreateLightManager();
        InstallDeferredShading();
        InstallLegacyDeferredLighting();
        // The capabilities the player's start-up derives, before the lit
        // shader loads (without them its deferred pass is dropped); on a
        // device without them the camera would render forward and prove
        // nothing.
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.InitializeDerivedCaps();
        ASSERT_TRUE(caps.hasDeferredShading);
        ASSERT_TRUE(caps.hasDeferredLighting);
        m_Lit = LoadTestShader("DeferredLit.shader");
    }

    void DestroySceneObjects() override
    {
        m_Lights.clear();
        DestroyLightManager();
        RenderTexture::SetActive(nullptr, 0, -1, 0, kRTSetNoAutoResolve);
        // The stack's blit materials and the stencil-write material go with
        // the mapper's shaders.
        ForgetBlitCopyMaterials();
        Material::CleanupClass();
        Material::InitializeClass();
        SetGameManager(kManagerBuildSettings, nullptr);
        SetGameManager(kManagerQualitySettings, nullptr);
        SetGameManager(kManagerGraphicsSettings, nullptr);
        SetGameManager(kManagerScriptMapper, nullptr);
        DestroyRenderTextureManager();
    }
    void AfterShaderRuntimeStopped() override
    {
        m_Resources.Stop();
        RenderTexture::CleanupSurfaceOwnerMap();
    }

    Shader* LoadTestShader(const char* description)
    {
        WrittenShader written;
        std::string error;
        if (!WriteShaderDescription(std::string(TestDataFolder()) + "/../../Content/Shaders/Test", description, 0,
                                    written, error))
        {
            ADD_FAILURE() << error;
            return nullptr;
        }
        Shader& shader = this->template MakeObject<Shader>();
        ReadWrittenShader(written, shader);
        return &shader;
    }

    Material& LitMaterial(const ColorRGBAf& color)
    {
        Material& material = this->template MakeObject<Material>();
        material.SetShader(m_Lit);
        FastPropertyName name;
        name.Init("_Color");
        material.SetColor(name, color);
        name.Init("_SpecColor");
        material.SetColor(name, m_Specular);
        return material;
    }

    void MakePointLight(const Vector3f& position, float range, const ColorRGBAf& color)
    {
        std::unique_ptr<Light>& light =
            m_Lights.emplace_back(std::make_unique<Light>(kMemDefault, -200 - int32_t(m_Lights.size()), nullptr));
        SharedLightData& data = light->GetWritableLightData();
        data.type = kLightPoint;
        data.shadows.type = kShadowNone;
        data.range = range;
        data.color = color;
        data.intensity = 1.0f;
        data.renderMode = kLightRenderImportant;
        data.localToWorld.SetTranslate(position);
        Matrix4x4f::InvertAffine(data.localToWorld, data.worldToLocal);
        light->Precalc();
        light->SetEnabled(true);
    }

    // A perspective camera at z = -10 looking along +z over a plane at z 6
    // and three quads at z 3, all facing the camera, under two point lights.
    Camera& MakeScene(bool withLights = true)
    {
        Camera& camera = this->MakeOrthographicCamera("camera", ColorRGBAf(0, 0, 0, 1));
        camera.SetOrthographic(false);
        camera.SetFov(60.0f);
        camera.SetNear(1.0f);
        camera.SetFar(40.0f);
        const Vector3f towardsCamera(0, 0, -1);
        this->MakeQuadRenderer("plane", -12.0f, -10.0f, 12.0f, 10.0f, 6.0f, ColorRGBAf(1, 1, 1, 1),
                               LitMaterial(ColorRGBAf(0.5f, 0.5f, 0.5f, 1)), &towardsCamera);
        const ColorRGBAf colors[3] = {ColorRGBAf(0.7f, 0.1f, 0.1f, 1), ColorRGBAf(0.1f, 0.6f, 0.1f, 1),
                                      ColorRGBAf(0.2f, 0.2f, 0.7f, 1)};
        for (int i = 0; i < 3; ++i)
        {
            const float x = -5.0f + 3.5f * float(i);
            this->MakeQuadRenderer("quad", x, -1.0f, x + 2.0f, 1.0f, 3.0f, ColorRGBAf(1, 1, 1, 1),
                                   LitMaterial(colors[i]), &towardsCamera);
        }
        if (withLights)
        {
            MakePointLight(Vector3f(-2, 1, 0), 12.0f, ColorRGBAf(1, 0.9f, 0.8f, 1));
            MakePointLight(Vector3f(4, -2, 2), 9.0f, ColorRGBAf(0.6f, 0.7f, 1, 1));
        }
        return camera;
    }

    // No built-in textures here: the deferred material's attenuation and
    // shadow textures are a white target of the test (the range alone cuts
    // the light off, as in the test shader's forward passes).
    void WhitenDeferredMaterial()
    {
        RenderTexture& white = this->template MakeObject<RenderTexture>();
        white.Reset();
        white.SetWidth(4);
        white.SetHeight(4);
        white.SetColorFormat(kRTFormatARGB32);
        white.SetDepthFormat(kDepthFormatNone);
        ASSERT_TRUE(white.Create());
        RenderTexture::SetActive(&white);
        this->Device().Clear(kGfxClearColor, ColorRGBAf(1, 1, 1, 1), 1.0f, 0);
        RenderTexture::SetActive(nullptr);
        for (Material* material : {GetDeferredShadingMaterial(), GetLegacyDeferredMaterial()})
        {
            ASSERT_NE(nullptr, material);
            for (const char* name : {"_LightTextureB0", "_ShadowMapTexture"})
            {
                FastPropertyName property;
                property.Init(name);
                material->SetTexture(property, &white);
            }
        }
    }

    // The scene (and what addToScene puts in it) through the path against
    // the forward frame, in LDR and HDR, within the tolerance; frames that
    // differ are written under the name.
    void ExpectPathToMatchTheForwardFrame(int32_t path, int tolerance, const std::string& name,
                                          const std::function<void(Camera&)>& addToScene = {})
    {
        ASSERT_NE(nullptr, m_Lit);
        Camera& camera = MakeScene();
        camera.SetRenderingPath(path);
        ASSERT_EQ(path, camera.CalculateRenderingPath()) << "the camera would fall back to forward";
        if (addToScene)
            addToScene(camera);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        WhitenDeferredMaterial();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        for (bool hdr : {false, true})
        {
            SCOPED_TRACE(hdr ? "HDR" : "LDR");
            SetHDR(camera, hdr);
            const Image forward = Render(camera, 1);
            const Image frame = Render(camera, path);
            const std::string base = name + (hdr ? "-hdr" : "");
            KeepFrame((base + ".png").c_str(), frame);
            EXPECT_TRUE(MatchesImage(base + "-versus-forward", frame, forward, tolerance));
            EXPECT_GT(int(At(frame, 24, 32)[0]), 60) << "the plane under the first light";
        }
    }

    // The scene is symmetric top to bottom but for its lights: a quad above
    // the others shows whether the lights read the G-buffer where it was
    // drawn.
    void ExpectAQuadAboveTheOthersToBeLitWhereItIsDrawn(const std::string& name)
    {
        ExpectPathToMatchTheForwardFrame(3, 4, name,
                                         [this](Camera&)
                                         {
                                             const Vector3f towardsCamera(0, 0, -1);
                                             this->MakeQuadRenderer("high quad", 0.5f, 1.8f, 2.5f, 3.2f, 3.0f,
                                                                    ColorRGBAf(1, 1, 1, 1),
                                                                    LitMaterial(ColorRGBAf(0.7f, 0.7f, 0.1f, 1)),
                                                                    &towardsCamera);
                                         });
    }

    // With a depth texture asked for, the depth of the objects drawn forward
    // (an unlit one with a shadow-caster pass here) goes into the G-buffer's
    // depth before the lights.
    void ExpectTheForwardObjectsDepthPassToKeepTheLights(const std::string& name)
    {
        ExpectPathToMatchTheForwardFrame(3, 4, name,
                                         [this](Camera& camera)
                                         {
                                             Shader* unlit = LoadTestShader("DepthCaster.shader");
                                             ASSERT_NE(nullptr, unlit);
                                             camera.SetDepthTextureMode(1);
                                             Material& forwardOnly = this->template MakeObject<Material>();
                                             forwardOnly.SetShader(unlit);
                                             FastPropertyName color;
                                             color.Init("_Color");
                                             forwardOnly.SetColor(color, ColorRGBAf(0.9f, 0.5f, 0.1f, 1));
                                             this->MakeQuadRenderer("forward quad", -6.0f, 1.8f, -4.0f, 3.2f, 3.0f,
                                                                    ColorRGBAf(1, 1, 1, 1), forwardOnly);
                                         });
    }

    // The deferred frame without and with the reflections pass and a blue
    // cube-map probe box around the red quad.
    void ExpectAProbeBoxToTintTheQuadInsideIt()
    {
        ASSERT_NE(nullptr, m_Lit);
        ASSERT_NE(nullptr, m_Reflections);
        m_Specular = ColorRGBAf(0.5f, 0.5f, 0.5f, 1);
        Camera& camera = MakeScene();
        WhitenDeferredMaterial();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());

        // A blue cube map for the probe, every face cleared.
        RenderTexture& cube = this->template MakeObject<RenderTexture>();
        cube.Reset();
        cube.SetDimension(kTexDimCUBE);
        cube.SetWidth(4);
        cube.SetHeight(4);
        cube.SetColorFormat(kRTFormatARGB32);
        cube.SetDepthFormat(kDepthFormatNone);
        ASSERT_TRUE(cube.Create());
        for (int face = 0; face < 6; ++face)
        {
            RenderTexture::SetActive(&cube, 0, face);
            this->Device().Clear(kGfxClearColor, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
        }
        RenderTexture::SetActive(nullptr);

        const Image unreflected = Render(camera, 3);
        ReflectionProbes::Create();
        ProbeTexture texture;
        texture.textureID = int32_t(cube.GetTextureID().m_ID);
        texture.width = 4;
        texture.ownedByProbeCode = false;
        // Around the red quad (x -5..-3 at z 3) only.
        ReflectionProbe probe;
        probe.name = "probe";
        probe.mode = kReflectionProbeRealtime;
        probe.targetTexture = &texture;
        probe.position = Vector3f(-4, 0, 3);
        probe.boxSize = Vector3f(2.6f, 2.6f, 2.0f);
        probe.blendDistance = 0.5f;
        GetReflectionProbes()->AddProbe(probe);
        GetReflectionProbes()->UpdateSceneData();
        m_Graphics->m_DeferredReflections.m_Shader.instanceID = m_Reflections->GetInstanceID();
        m_Graphics->m_DeferredReflections.m_Mode = 1;
        const Image reflected = Render(camera, 3);
        m_Graphics->m_DeferredReflections.m_Mode = 0;
        GetReflectionProbes()->RemoveProbe(probe);
        ReflectionProbes::Destroy();
        KeepFrame("DeferredShading-unreflected.png", unreflected);
        KeepFrame("DeferredShading-reflected.png", reflected);

        // The red quad gains the probe's blue times its specular; the green
        // quad and the plane outside the box keep their colour.
        const Pixel before = At(unreflected, 15, 32);
        const Pixel after = At(reflected, 15, 32);
        EXPECT_GT(int(after[2]), int(before[2]) + 100) << "blue reflected";
        EXPECT_NEAR(int(after[0]), int(before[0]), 3) << "red kept";
        for (const auto& [what, x, y] : {std::tuple<const char*, int, int>{"the green quad", 30, 32},
                                         {"the plane", 8, 52},
                                         {"the plane beside the box", 24, 50}})
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(int(At(reflected, x, y)[size_t(c)]), int(At(unreflected, x, y)[size_t(c)]), 3)
                    << what << " channel " << c;
    }

    // HDR on or off for the camera and every tier.
    void SetHDR(Camera& camera, bool hdr)
    {
        for (int32_t tier = 0; tier < 3; ++tier)
            m_Graphics->GetTierSettings(tier).useHDR = hdr;
        camera.SetHDR(hdr);
    }

    Image Render(Camera& camera, int32_t path)
    {
        camera.SetRenderingPath(path);
        this->BeginSceneFrame();
        camera.StandaloneRender(kRenderFlagSetViewport, nullptr, core::string(),
                                Camera::DefaultPerformRenderFunction::Instance());
        return this->ReadFrame();
    }

    static void KeepFrame(const char* name, const Image& image)
    {
        if (::testing::Test::HasFailure() || std::getenv("CORVA_KEEP_FRAMES") != nullptr)
            WritePNG(::testing::TempDir() + name, image);
    }

    MesaBuiltinResources m_Resources;
    std::vector<Mesh*> m_Volumes;
    GraphicsSettings* m_Graphics = nullptr;
    QualitySettings* m_Quality = nullptr;
    BuildSettings* m_Build = nullptr;
    Shader* m_Lit = nullptr;
    Shader* m_Reflections = nullptr;
    ColorRGBAf m_Specular = ColorRGBAf(0, 0, 0, 0);
    std::deque<std::unique_ptr<Light>> m_Lights;
};
} // namespace glestest
