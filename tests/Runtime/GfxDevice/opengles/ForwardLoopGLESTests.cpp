// A camera's frame drawn headless on the OpenGL ES device on Mesa through
// the camera render entry, the render-loop dispatch and the forward loop:
// mesh renderers with the data builder's vertex-colour shader, one quad in
// the opaque queue and two overlapping alpha-blended quads in the
// transparent queue, and a sprite renderer, read back against the expected
// blend. And mesh renderers of one material with instancing variants, drawn
// in one instanced draw, against the same frame drawn without instancing.

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GI/RenderManager.h"
#include "Runtime/GfxDevice/GpuInstancing.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/LODGroup.h"
#include "Runtime/Graphics/LODGroupManager.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Graphics/RenderTexture/RenderTextureManager.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Services/Jobs/Jobs.h"
#include "Runtime/Shaders/GrabPass.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderState.h"
#include "tests/Runtime/Camera/CameraTestSupport.h"
#include "tests/Runtime/GfxDevice/opengles/DeviceTestSupport.h"
#include "tests/Runtime/GfxDevice/opengles/MesaCameraScene.h"
#include "tests/Runtime/GfxDevice/opengles/MesaSceneObjects.h"
#include "tests/Runtime/Graphics/RendererTestSupport.h"
#include "tests/TestSupport/WrittenBuiltinShaders.h"
#include "tests/TestSupport/WrittenShaderReader.h"
#include "tools/DataBuilder/BuiltinShaders.h"

#include <climits>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

namespace glestest
{
namespace
{
class MesaForwardLoopTest : public MesaCameraSceneTest
{
protected:
    void SetUp() override
    {
        MesaCameraSceneTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        LoadColoredShader();
    }

    void DestroySceneObjects() override { m_Sprites.DestroyAll(); }

    // The camera's frame with dynamic batching on, then off, with each
    // frame's draw counts; the build settings go again after.
    struct BatchingFrames
    {
        Image batched;
        Image plain;
        GfxDrawCounters batchedCounters{};
        GfxDrawCounters plainCounters{};
    };
    BatchingFrames RenderWithAndWithoutBatching(Camera& camera)
    {
        BuildSettings& build = MakeObject<BuildSettings>();
        SetGameManager(kManagerBuildSettings, &build);
        auto render = [&](bool batching, Image& out, GfxDrawCounters& counters)
        {
            build.enableDynamicBatching = batching;
            m_Device->BeginFrame();
            m_Device->GetFrameStats().ResetFrameCounters();
            camera.StandaloneRender(0, nullptr, core::string(), Camera::DefaultPerformRenderFunction::Instance());
            counters = m_Device->GetFrameStats().GetDrawCounters();
            out = ReadFrame();
        };
        BatchingFrames frames;
        render(true, frames.batched, frames.batchedCounters);
        render(false, frames.plain, frames.plainCounters);
        SetGameManager(kManagerBuildSettings, nullptr);
        return frames;
    }

    // The vertex-colour shader as the data builder writes it (queue
    // Transparent, alpha blending, no depth writes).
    void LoadColoredShader()
    {
        std::vector<WrittenShader> shaders;
        std::string error;
        ASSERT_TRUE(CopyWrittenBuiltinShaders(shaders, error)) << error;
        for (const WrittenShader& written : shaders)
            if (written.name == "Hidden/Internal-Colored")
            {
                m_Shader = &MakeObject<Shader>();
                ReadWrittenShader(written, *m_Shader);
            }
        ASSERT_NE(nullptr, m_Shader);
    }

    // The test shader of tests/data/renderloops with its INSTANCING_ON
    // variant: both descriptions read, the instanced pass's programs added
    // to the plain pass under the keyword, written as the data builder
    // writes a shader. The plain program is the built-in vertex-colour one.
    Shader* LoadInstancedShader()
    {
        const std::string folder = std::string(TestDataFolder()) + "/renderloops";
        SerializedShader plain;
        SerializedShader instanced;
        std::string error;
        if (!ReadShaderDescription(folder, "InstancedColored.shader", plain, error) ||
            !ReadShaderDescription(folder, "InstancedColored-Instanced.shader", instanced, error))
        {
            ADD_FAILURE() << error;
            return nullptr;
        }
        SerializedPass& pass = plain.m_SubShaders[0].m_Passes[0];
        const int instancingOn = ShaderKeywordMap::Create("INSTANCING_ON");
        for (int kind = kProgramVertex; kind < kProgramKindCount; ++kind)
            for (SerializedSubProgram& sub : instanced.m_SubShaders[0].m_Passes[0].m_Programs[kind].m_SubPrograms)
            {
                sub.m_KeywordSet.Enable(instancingOn);
                pass.m_Programs[kind].m_SubPrograms.push_back(sub);
            }
        pass.m_HasInstancingVariant = true;
        WrittenShader written;
        if (!WriteParsedShader("InstancedColored", plain, 0, written, error))
        {
            ADD_FAILURE() << error;
            return nullptr;
        }
        Shader& shader = MakeObject<Shader>();
        ReadWrittenShader(written, shader);
        return &shader;
    }

    // A quad of one colour from (x0, y0) to (x1, y1) at depth z, drawn with
    // a material of the queue (-1: the shader's).
    MeshRenderer& MakeQuad(const char* name, float x0, float y0, float x1, float y1, float z, const ColorRGBAf& color,
                           int32_t queue, Material* shared = nullptr)
    {
        Material* material = shared;
        if (material == nullptr)
        {
            material = &MakeObject<Material>();
            material->SetShader(m_Shader);
            if (queue >= 0)
                material->SetCustomRenderQueue(queue);
        }
        return MakeQuadRenderer(name, x0, y0, x1, y1, z, color, *material);
    }

    // A white sprite of the given size in world units centred at (x, y),
    // drawn with the vertex-colour shader in the transparent queue.
    void MakeSprite(float x, float y, float size, const ColorRGBAf& color, Material* shared = nullptr)
    {
        Sprite& sprite = m_Sprites.MakeDrawable(Rectf(0, 0, 10, 10), Vector2f(0.5f, 0.5f), 10.0f / size);
        Material& material = shared != nullptr ? *shared : MakeObject<Material>();
        if (shared == nullptr)
            material.SetShader(m_Shader);
        GameObject* gameObject = CreateGameObject("sprite", "Transform", nullptr);
        AddComponent(*gameObject, &TypeRecords::SpriteRenderer);
        m_GameObjects.push_back(gameObject);
        gameObject->GetTransformPtr()->SetPosition(Vector3f(x, y, 3.0f));
        SpriteRenderer& renderer = *gameObject->QueryComponent<SpriteRenderer>();
        renderer.SetSprite(&sprite);
        renderer.SetColor(color);
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(material.GetInstanceID(), 0);
    }

    // An orthographic camera over x and y in -1..1, looking down +z from z = -10.
    Camera& MakeCamera() { return MakeOrthographicCamera("camera", ColorRGBAf(0, 0, 0, 1)); }

    Shader* m_Shader = nullptr;
    TestSprites m_Sprites;
};

} // namespace

TEST_F(MesaForwardLoopTest, AnOpaqueQuadUnderTwoBlendedQuadsAndASpriteMatchTheExpectedBlend)
{
    Camera& camera = MakeCamera();
    // Left half opaque red; a half-transparent green quad (far) and blue quad
    // (near) overlapping in the middle, made near first: the sort orders them.
    MakeQuad("opaque", -1.0f, -1.0f, 0.0f, 1.0f, 5.0f, ColorRGBAf(1, 0, 0, 1), 2000);
    MakeQuad("blue", 0.0f, -0.25f, 1.0f, 0.25f, 1.0f, ColorRGBAf(0, 0, 1, 0.5f), -1);
    MakeQuad("green", -0.5f, -0.5f, 0.5f, 0.5f, 2.0f, ColorRGBAf(0, 1, 0, 0.5f), -1);
    MakeSprite(0.75f, 0.75f, 0.25f, ColorRGBAf(1, 1, 0, 1));
    m_Device->BeginFrame();
    camera.StandaloneRender(0, nullptr, core::string(), Camera::DefaultPerformRenderFunction::Instance());
    const Image image = ReadFrame();

    // Pixel centres: x = 0 at -1, 63 near +1; rows count from the bottom.
    ExpectProbes(image,
                 {
                     {"background", 60, 10, {0, 0, 0, 255}},
                     {"the yellow sprite", 56, 56, {255, 255, 0, 255}},
                     {"opaque only", 4, 4, {255, 0, 0, 255}},
                     {"green over red", 20, 28, {128, 128, 0, 255}},
                     {"green over the background", 44, 44, {0, 128, 0, 255}},
                     {"blue over green over the background", 40, 32, {0, 64, 128, 255}},
                     {"blue over the background", 60, 32, {0, 0, 128, 255}},
                 },
                 2);

    const std::string reference = std::string(TestDataFolder()) + "/renderloops/forward-blend-64x64.png";
    if (std::getenv("CORVA_WRITE_FORWARD_REFERENCE") != nullptr)
    {
        ASSERT_TRUE(WritePNG(reference, image));
    }
    Image expected;
    ASSERT_TRUE(ReadPNG(reference, expected)) << reference;
    EXPECT_TRUE(MatchesImage("ForwardBlend", image, expected, 2));
    if (HasFailure())
        WritePNG(::testing::TempDir() + "ForwardBlend-frame.png", image);
}
} // namespace glestest

namespace glestest
{
TEST_F(MesaForwardLoopTest, MeshRenderersOfOneInstancingMaterialDrawInOneInstancedDrawAsTheyDoWithout)
{
    ASSERT_NE(0u, GetGraphicsCaps().shaderCaps & kShaderCapsInstancing) << "Mesa's OpenGL ES 3 draws instanced";
    // The device here is made without the player's device set-up, whose
    // capabilities announcement runs this callback.
    UpdateInstancingSupport();
    ASSERT_TRUE(IsInstancingSupported());
    Shader* shader = LoadInstancedShader();
    ASSERT_NE(nullptr, shader);
    Camera& camera = MakeCamera();
    Material& material = MakeObject<Material>();
    material.SetShader(shader);
    // Four white quads, two of them tinted by their own property blocks:
    // the instancing arrays carry matrices and colours.
    struct Quad
    {
        float x0, y0, x1, y1;
        bool tinted;
        ColorRGBAf tint;
    };
    const Quad quads[] = {
        {-0.9f, -0.9f, -0.1f, -0.1f, true, ColorRGBAf(1, 0, 0, 1)},
        {0.1f, -0.9f, 0.9f, -0.1f, false, ColorRGBAf()},
        {-0.9f, 0.1f, -0.1f, 0.9f, true, ColorRGBAf(0, 0, 1, 1)},
        {0.1f, 0.1f, 0.9f, 0.9f, false, ColorRGBAf()},
    };
    FastPropertyName color;
    color.Init("_Color");
    for (const Quad& q : quads)
    {
        // The same mesh at its place: the quads differ only by their matrices.
        MeshRenderer& renderer =
            MakeQuad("instanced", -0.4f, -0.4f, 0.4f, 0.4f, 4.0f, ColorRGBAf(1, 1, 1, 1), -1, &material);
        renderer.GetGameObject().GetTransformPtr()->SetPosition(
            Vector3f((q.x0 + q.x1) * 0.5f, (q.y0 + q.y1) * 0.5f, 4.0f));
        if (q.tinted)
        {
            ShaderPropertySheet& properties = renderer.GetOrCreateCustomProperties();
            properties.SetVector(color, Vector4f(q.tint.r, q.tint.g, q.tint.b, q.tint.a));
            properties.ComputeHash();
        }
    }

    auto render = [&](bool instancing, Image& out, GfxDrawCounters& counters)
    {
        material.SetEnableInstancingVariants(instancing);
        m_Device->BeginFrame();
        m_Device->GetFrameStats().ResetFrameCounters();
        camera.StandaloneRender(0, nullptr, core::string(), Camera::DefaultPerformRenderFunction::Instance());
        counters = m_Device->GetFrameStats().GetDrawCounters();
        out = ReadFrame();
    };
    Image instanced;
    Image plain;
    GfxDrawCounters instancedCounters{};
    GfxDrawCounters plainCounters{};
    render(true, instanced, instancedCounters);
    render(false, plain, plainCounters);

    EXPECT_EQ(1, instancedCounters.drawCalls) << "the four quads in one instanced draw";
    EXPECT_EQ(4, plainCounters.drawCalls) << "one draw a quad without instancing";
    EXPECT_EQ(plainCounters.primitives, instancedCounters.primitives);
    ExpectProbes(instanced,
                 {
                     {"red quad", 16, 16, {255, 0, 0, 255}},
                     {"white quad", 48, 16, {255, 255, 255, 255}},
                     {"blue quad", 16, 48, {0, 0, 255, 255}},
                     {"white quad", 48, 48, {255, 255, 255, 255}},
                     {"between the quads", 32, 32, {0, 0, 0, 255}},
                 },
                 1);
    EXPECT_TRUE(MatchesImage("InstancedAsPlain", instanced, plain, 1));
    if (HasFailure())
    {
        WritePNG(::testing::TempDir() + "Instanced-frame.png", instanced);
        WritePNG(::testing::TempDir() + "Instanced-plain.png", plain);
    }
}
} // namespace glestest

namespace glestest
{
namespace
{
double s_LODClock = 0.0;
double LODClock()
{
    return s_LODClock;
}
} // namespace

// A LOD group of a red level-0 quad and a blue level-1 quad in one place,
// seen by a perspective camera near, far, and past the group's cull
// distance, where the grey background shows through.
TEST_F(MesaForwardLoopTest, ALODGroupShowsItsFinerLevelNearItsCoarserLevelFarAndNothingPastItsCullDistance)
{
    LODGroupManager* manager = GetEngineLODGroupManager();
    ASSERT_NE(nullptr, manager);
    // Each render recomputes: the manager's clock moves on between them.
    manager->SetClock(&LODClock);
    Camera& camera = MakeOrthographicCamera("camera", ColorRGBAf(0.5f, 0.5f, 0.5f, 1));
    camera.SetOrthographic(false);
    camera.SetFov(60.0f);
    MeshRenderer& red = MakeQuad("red", -1.0f, -1.0f, 1.0f, 1.0f, 0.0f, ColorRGBAf(1, 0, 0, 1), 2000);
    MeshRenderer& blue = MakeQuad("blue", -1.0f, -1.0f, 1.0f, 1.0f, 0.0f, ColorRGBAf(0, 0, 1, 1), 2000);
    GameObject* owner = CreateGameObject("group", "Transform", nullptr);
    m_GameObjects.push_back(owner);
    AddComponent(*owner, &TypeRecords::LODGroup);
    LODGroup& group = *owner->QueryComponent<LODGroup>();
    // Size 1: level 0 up to ratio 2, level 1 up to ratio 10 (the cull
    // ratio); a 60-degree camera's ratio is 1.1547 per unit of distance.
    LODLevel levels[2];
    levels[0].screenRelativeTransitionHeight = 0.5f;
    levels[0].renderers.push_back(red.GetInstanceID());
    levels[1].screenRelativeTransitionHeight = 0.1f;
    levels[1].renderers.push_back(blue.GetInstanceID());
    group.SetLODs(levels, 2);

    struct Case
    {
        float distance;
        Pixel centre;
    };
    const Pixel background{128, 128, 128, 255};
    // Culled straight after the near and after the far frame: what shows
    // then is this frame's clear, not the last frame's level.
    for (const Case& c : {Case{1.0f, Pixel{255, 0, 0, 255}}, Case{5.0f, Pixel{0, 0, 255, 255}}, Case{20.0f, background},
                          Case{1.0f, Pixel{255, 0, 0, 255}}, Case{20.0f, background}})
    {
        SCOPED_TRACE(c.distance);
        camera.GetGameObject().GetTransformPtr()->SetPosition(Vector3f(0, 0, -c.distance));
        s_LODClock += 1.0;
        m_Device->BeginFrame();
        // The viewport from the camera, as the render manager's pass has it:
        // on a fresh device the viewport is unset, a clear of it counts as
        // partial and, without the built-in clear shader here, is skipped.
        camera.StandaloneRender(kRenderFlagSetViewport, nullptr, core::string(),
                                Camera::DefaultPerformRenderFunction::Instance());
        const Image image = ReadFrame();
        if (std::getenv("CORVA_WRITE_LOD_FRAMES") != nullptr)
            WritePNG(::testing::TempDir() + "lod-" + std::to_string(int(c.distance)) + ".png", image);
        ExpectProbes(image, {{"centre", kSurfaceSize / 2, kSurfaceSize / 2, c.centre}}, 2);
    }
    manager->SetClock(nullptr);
}
} // namespace glestest

namespace glestest
{
// The lightmap decode values the forward loop takes from the active lightmap
// settings reach the draw: a quad whose shader shows them as its colour.
TEST_F(MesaForwardLoopTest, TheForwardLoopsLightmapDecodeValuesReachTheDraw)
{
    SerializedShader parsed;
    WrittenShader written;
    std::string error;
    ASSERT_TRUE(ReadShaderDescription(std::string(TestDataFolder()) + "/renderloops", "LightmapDecode.shader", parsed,
                                      error) &&
                WriteParsedShader("LightmapDecode", parsed, 0, written, error))
        << error;
    Shader& shader = MakeObject<Shader>();
    ReadWrittenShader(written, shader);
    Material& material = MakeObject<Material>();
    material.SetShader(&shader);
    Camera& camera = MakeCamera();
    MakeQuadRenderer("quad", -1.0f, -1.0f, 1.0f, 1.0f, 5.0f, ColorRGBAf(1, 1, 1, 1), material);
    LightmapSettings& settings = MakeObject<LightmapSettings>();
    Texture2D& rgbm = MakeObject<Texture2D>();
    rgbm.SetLightmapFormat(2);
    PlayerSettings& player = MakeObject<PlayerSettings>();
    player.SetActiveColorSpace(0);
    SetGameManager(kManagerPlayerSettings, &player);

    // Red: the baked scale / 10; green: the baked fourth value; blue: the
    // realtime exponent (1/2.2 in gamma space; without settings the loop
    // takes the baked values of no lightmaps for both).
    struct Case
    {
        const char* what;
        bool withSettings;
        bool withLightmap;
        Pixel centre;
    };
    for (const Case& c : {
             Case{"no lightmap settings", false, false, Pixel{26, 0, 255, 255}},
             Case{"settings without lightmaps", true, false, Pixel{26, 0, 116, 255}},
             Case{"a first lightmap stored as RGBM", true, true, Pixel{128, 255, 116, 255}},
         })
    {
        SCOPED_TRACE(c.what);
        settings.GetLightmaps().clear();
        if (c.withLightmap)
        {
            LightmapData& data = settings.GetLightmaps().emplace_back();
            data.m_Lightmap = PPtr<Texture2D>(&rgbm);
        }
        settings.UpdateSharedData();
        SetGameManager(kManagerLightmapSettings, c.withSettings ? &settings : nullptr);
        m_Device->BeginFrame();
        camera.StandaloneRender(kRenderFlagSetViewport, nullptr, core::string(),
                                Camera::DefaultPerformRenderFunction::Instance());
        SetGameManager(kManagerLightmapSettings, nullptr);
        const Image image = ReadFrame();
        ExpectProbes(image, {{"centre", kSurfaceSize / 2, kSurfaceSize / 2, c.centre}}, 2);
    }
    SetGameManager(kManagerPlayerSettings, nullptr);
}
} // namespace glestest

namespace glestest
{
// Four small quads of one material and one mesh at four places: with
// dynamic batching the mesh renderers' run goes to the node batching and
// draws once, with the pixels of the four draws made without it.
TEST_F(MesaForwardLoopTest, ARunOfSmallMeshesDrawsOnceWithDynamicBatchingAndKeepsItsPixels)
{
    Shader* shader = LoadInstancedShader();
    ASSERT_NE(nullptr, shader);
    Camera& camera = MakeCamera();
    Material& material = MakeObject<Material>();
    material.SetShader(shader);
    int32_t sharedMesh = 0;
    for (int i = 0; i < 4; ++i)
    {
        const float x = i % 2 == 0 ? -0.9f : 0.1f;
        const float y = i < 2 ? -0.9f : 0.1f;
        MeshRenderer& renderer =
            MakeQuad("small", -0.4f, -0.4f, 0.4f, 0.4f, 4.0f, ColorRGBAf(1, 0.5f, 0, 1), -1, &material);
        MeshFilter& filter = *renderer.GetGameObject().QueryComponent<MeshFilter>();
        if (i == 0)
            sharedMesh = filter.GetSharedMeshID();
        else
            filter.SetSharedMesh(sharedMesh);
        renderer.GetGameObject().GetTransformPtr()->SetPosition(Vector3f(x + 0.4f, y + 0.4f, 4.0f + 0.5f * i));
    }
    // The batch's vertices are transformed on the job workers.
    CreateJobQueue("Corva Job System", "Worker Thread", 2);
    const BatchingFrames frames = RenderWithAndWithoutBatching(camera);
    DestroyJobQueue();
    const Image& batched = frames.batched;
    const Image& plain = frames.plain;

    EXPECT_EQ(1, frames.batchedCounters.drawCalls) << "the four quads in one batched draw";
    EXPECT_EQ(4, frames.plainCounters.drawCalls);
    ExpectProbes(batched,
                 {
                     {"lower left quad", 16, 16, {255, 128, 0, 255}},
                     {"lower right quad", 48, 16, {255, 128, 0, 255}},
                     {"upper left quad", 16, 48, {255, 128, 0, 255}},
                     {"upper right quad", 48, 48, {255, 128, 0, 255}},
                     {"between the quads", 32, 32, {0, 0, 0, 255}},
                 },
                 1);
    EXPECT_TRUE(MatchesImage("BatchedAsPlain", batched, plain, 1));
    if (HasFailure())
    {
        WritePNG(::testing::TempDir() + "Batched-frame.png", batched);
        WritePNG(::testing::TempDir() + "Batched-plain.png", plain);
    }
}

// Sprites of one material in one batched draw: each keeps its own colour and
// place, as the same sprites drawn one by one.
TEST_F(MesaForwardLoopTest, SpritesOfOneMaterialDrawInOneBatchedDrawWithTheirOwnColours)
{
    Camera& camera = MakeCamera();
    Material& material = MakeObject<Material>();
    material.SetShader(m_Shader);
    MakeSprite(-0.5f, -0.5f, 0.5f, ColorRGBAf(1, 0, 0, 1), &material);
    MakeSprite(0.5f, -0.5f, 0.5f, ColorRGBAf(0, 1, 0, 1), &material);
    MakeSprite(-0.5f, 0.5f, 0.5f, ColorRGBAf(0, 0, 1, 1), &material);
    MakeSprite(0.5f, 0.5f, 0.5f, ColorRGBAf(1, 1, 0, 0.5f), &material);
    const BatchingFrames frames = RenderWithAndWithoutBatching(camera);
    const Image& batched = frames.batched;
    const Image& plain = frames.plain;

    EXPECT_EQ(1, frames.batchedCounters.drawCalls) << "the four sprites in one batched draw";
    EXPECT_EQ(4, frames.plainCounters.drawCalls);
    ExpectProbes(batched,
                 {
                     {"red, lower left", 16, 16, {255, 0, 0, 255}},
                     {"green, lower right", 48, 16, {0, 255, 0, 255}},
                     {"blue, upper left", 16, 48, {0, 0, 255, 255}},
                     {"half yellow, upper right", 48, 48, {128, 128, 0, 255}},
                     {"between the sprites", 32, 32, {0, 0, 0, 255}},
                     {"outside a sprite", 16, 32, {0, 0, 0, 255}},
                 },
                 2);
    EXPECT_TRUE(MatchesImage("BatchedSpritesAsPlain", batched, plain, 1));
    if (HasFailure())
    {
        WritePNG(::testing::TempDir() + "BatchedSprites-frame.png", batched);
        WritePNG(::testing::TempDir() + "BatchedSprites-plain.png", plain);
    }
}
} // namespace glestest

namespace glestest
{
// A quad whose first pass grabs "_Behind" and whose second shows the grab
// with its channels turned, over an opaque backdrop that changes colour each
// frame: every frame shows its own backdrop behind the quad, not the first
// frame's.
TEST_F(MesaForwardLoopTest, ANamedGrabShowsEachFramesOwnPixels)
{
    // Grab textures come from the temporary pool; the texture module's start
    // installs the grab as the pass application's.
    CreateRenderTextureManager();
    const auto savedGrab = GetShaderLoaderHooks().grabPass;
    GrabPass::InstallGrabHook();
    const std::string folder = std::string(TestDataFolder()) + "/renderloops";
    SerializedShader parsed;
    std::string error;
    ASSERT_TRUE(ReadShaderDescription(folder, "GrabbedTint.shader", parsed, error)) << error;
    SerializedPass grab;
    grab.m_Type = SerializedPass::kTypeGrab;
    grab.m_TextureName = "_Behind";
    dynamic_array<SerializedPass>& passes = parsed.m_SubShaders[0].m_Passes;
    passes.insert(passes.begin(), grab);
    WrittenShader written;
    ASSERT_TRUE(WriteParsedShader("GrabbedTint", parsed, 0, written, error)) << error;
    Shader& shader = MakeObject<Shader>();
    ReadWrittenShader(written, shader);
    Material& material = MakeObject<Material>();
    material.SetShader(&shader);

    Camera& camera = MakeCamera();
    // The grab texture then has the back buffer's format.
    camera.SetHDR(false);
    MakeQuadRenderer("grabbing", -0.5f, -0.5f, 0.5f, 0.5f, 1.0f, ColorRGBAf(1, 1, 1, 1), material);
    struct Frame
    {
        ColorRGBAf backdrop;
        Pixel seen;
    };
    const Frame frames[] = {{ColorRGBAf(1, 0, 0, 1), {0, 0, 255, 255}},
                            {ColorRGBAf(0, 1, 0, 1), {255, 0, 0, 255}},
                            {ColorRGBAf(0, 0, 1, 1), {0, 255, 0, 255}}};
    std::vector<GameObject*> backdrops;
    for (const Frame& frame : frames)
        backdrops.push_back(
            &MakeQuad("backdrop", -1.0f, -1.0f, 1.0f, 1.0f, 5.0f, frame.backdrop, 1000).GetGameObject());
    for (size_t f = 0; f < backdrops.size(); ++f)
    {
        SCOPED_TRACE(f);
        for (size_t b = 0; b < backdrops.size(); ++b)
            backdrops[b]->SetActive(b == f);
        m_Device->BeginFrame();
        camera.StandaloneRender(0, nullptr, core::string(), Camera::DefaultPerformRenderFunction::Instance());
        const Image image = ReadFrame();
        ExpectProbes(image, {{"the grab behind the quad", 32, 32, frames[f].seen}}, 2);
    }
    GetShaderLoaderHooks().grabPass = savedGrab;
    DestroyRenderTextureManager();
}
} // namespace glestest
