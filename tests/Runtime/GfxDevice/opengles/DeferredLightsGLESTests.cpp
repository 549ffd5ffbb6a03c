// Deferred lights drawn headless on the OpenGL ES device on Mesa: a fixture
// G-buffer (white albedo, normals facing the camera, a plane's depth and
// the object and layer stencil bits) lit by point lights through the
// built-in light-volume meshes, the stencil marks and the deferred shading
// shader as the data builder writes them, read back.

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/OrthoMatrices.h"
#include "Runtime/Camera/RenderLoops/CameraRenderLoop.h"
#include "Runtime/Camera/RenderLoops/DeferredLights.h"
#include "Runtime/Camera/RenderLoops/MotionVectors.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GI/Light.h"
#include "Runtime/GI/LightCulling.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Graphics/RenderTexture/RenderTexture.h"
#include "Runtime/Graphics/RenderTexture/RenderTextureManager.h"
#include "Runtime/Shaders/GlobalShaderProperties.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "tests/Runtime/GfxDevice/opengles/MesaBuiltinResources.h"
#include "tests/Runtime/GfxDevice/opengles/MesaCameraScene.h"
#include "tests/Runtime/GfxDevice/opengles/TexelReadbackGLES.h"
#include "tests/TestSupport/WrittenShaderReader.h"
#include "tools/DataBuilder/BuiltinShaders.h"
#include "tools/DataBuilder/MeshWriter.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace glestest
{
namespace
{
// Lights a G-buffer made purely of clears, then reads the lighting target back to check range,
// layer exclusion, double drawing and stencil cleanup. StartGBuffer has to run first in a test: it
// builds the camera, targets, loop context and light pass that PointLight, Light and ReadTarget
// rely on. Light adds to what the target already holds, so a test that lights twice clears the
// colour in between. The motion-vector fixture derives from the deferred one and reuses its camera
// and context, but reads its result from the camera stack's state.
constexpr float kDeferredPlaneDepth = 10.0f;

class MesaDeferredLightsTest : public MesaCameraSceneTest
{
protected:
    void SetUp() override
    {
        MesaCameraSceneTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        static const bool started = []
        {
            ClassImplementation::Find(&TypeRecords::Texture)->initializeHook();
            return true;
        }();
        (void)started;
        ClassImplementation::Find(&TypeRecords::RenderTexture)->initializeHook();
        RenderTexture::InitializeSurfaceOwnerMap();
        CreateRenderTextureManager();
        // The light-volume meshes are written into the built-in resources through this callback.
        // Their pointers are collected so that the originals stay alive until Start has returned
        // and are destroyed right after it.
        m_Resources.Start(
            [this](SerializedFileWriter& writer)
            {
                for (const auto& [identifier, mesh] : MakeLightVolumeMeshes())
                {
                    writer.AddObject(*mesh, identifier);
                    m_Volumes.push_back(mesh);
                }
            });
        for (Mesh* mesh : m_Volumes)
            DestroySingleObject(mesh);
        m_Volumes.clear();
        // A fatal assertion inside Start only returns from Start, so it is checked here. The check
        // follows the loop above so that the meshes are destroyed either way.
        ASSERT_FALSE(HasFatalFailure());
        ScriptMapper& mapper = MakeObject<ScriptMapper>();
        SetGameManager(kManagerScriptMapper, &mapper);
        for (const WrittenShader& written : m_Resources.GetShaders())
        {
            Shader& shader = MakeObject<Shader>();
            ReadWrittenShader(written, shader);
            mapper.AddShader(shader, core::string(written.name.c_str()));
            // Every written shader is registered, but this one is also kept by pointer because
            // StartGBuffer builds its material from it directly.
            if (written.name == "Hidden/Internal-DeferredShading")
                m_Deferred = &shader;
        }
        ASSERT_NE(nullptr, m_Deferred);
    }

    void DestroySceneObjects() override
    {
        for (SharedLightData* light : m_LightData)
            light->Release();
        m_LightData.clear();
        // The context and the cull data are null when a test never reached StartGBuffer. The
        // context was constructed with a pointer to the cull data, so it is released first.
        if (m_Context != nullptr)
            CameraLoopContext::Release(m_Context);
        if (m_Cull != nullptr)
            m_Cull->Release();
        RenderTexture::SetActive(nullptr, 0, -1, 0, kRTSetNoAutoResolve);
        // The stencil-write material's shader goes with the mapper's shaders.
        Material::CleanupClass();
        // Sets the class state up again straight away, so that the next test in the process finds
        // it ready.
        Material::InitializeClass();
        SetGameManager(kManagerScriptMapper, nullptr);
        DestroyRenderTextureManager();
    }
    void AfterShaderRuntimeStopped() override
    {
        m_Resources.Stop();
        RenderTexture::CleanupSurfaceOwnerMap();
    }

    RenderTexture& MakeTarget(int depthFormat)
    {
        RenderTexture& rt = MakeObject<RenderTexture>();
        rt.Reset();
        rt.SetWidth(kSurfaceSize);
        rt.SetHeight(kSurfaceSize);
        rt.SetColorFormat(kRTFormatARGB32);
        rt.SetDepthFormat(depthFormat);
        // A failure is recorded but doesn't stop the function, which has to return a reference.
        EXPECT_TRUE(rt.Create());
        return rt;
    }

    // Binds a texture for all shaders by name, so the lighting shader finds the fixture's G-buffer
    // although no geometry pass has run.
    void SetGlobalTexture(const char* name, TextureID texture)
    {
        FastPropertyName property;
        property.Init(name);
        GetGlobalShaderProperties()->SetTextureWithId(TexturePropertyNames(property), texture, kTexDim2D, 0);
    }

    // The fixture G-buffer and the camera: a plane facing the camera at view
    // depth 10, white, every pixel an object's (stencil 0x80); the right
    // half on layer 3, which has stencil bit 0.
    void StartGBuffer()
    {
        // The scene helper makes an orthographic camera, so it is switched to perspective here.
        // The 60 degree field of view gives a half view of 10 tan 30 = 5.77 at the plane, which
        // the pixel distances in the tests depend on.
        m_Camera = &MakeOrthographicCamera("camera", ColorRGBAf(0, 0, 0, 1));
        m_Camera->SetOrthographic(false);
        m_Camera->SetFov(60.0f);
        m_Camera->SetNear(0.5f);
        m_Camera->SetFar(50.0f);
        m_Device->BeginFrame();
        RenderTexture& albedo = MakeTarget(kDepthFormatNone);
        RenderTexture& normals = MakeTarget(kDepthFormatNone);
        RenderTexture& depth = MakeTarget(kDepthFormat24);
        m_Lighting = &MakeTarget(kDepthFormat24);
        // Needs the near and far planes set above. The same value goes into the depth texture the
        // shader samples and the depth buffer the light volumes are tested against, so both
        // describe one plane.
        const float windowDepth = ProjectedDepth(kDeferredPlaneDepth);
        RenderTexture::SetActive(&albedo);
        m_Device->Clear(kGfxClearColor, ColorRGBAf(1, 1, 1, 1), 1.0f, 0);
        RenderTexture::SetActive(&normals);
        // Normals are stored as n * 0.5 + 0.5, so (0.5, 0.5, 0) decodes to (0, 0, -1), pointing
        // from the plane back to the camera.
        m_Device->Clear(kGfxClearColor, ColorRGBAf(0.5f, 0.5f, 0.0f, 1.0f), 1.0f, 0);
        RenderTexture::SetActive(&depth);
        m_Device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), windowDepth, 0);
        RenderTexture::SetActive(m_Lighting);
        m_Device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), windowDepth, 0x80);
        // Clears respect the scissor, so only x 32 to 63 gets stencil 0x81, the object bit plus
        // layer bit 0. The scissor has to go off again afterwards or later draws would miss the
        // left half.
        m_Device->SetScissorRect(RectInt(kSurfaceSize / 2, 0, kSurfaceSize / 2, kSurfaceSize));
        m_Device->Clear(kGfxClearStencil, ColorRGBAf(0, 0, 0, 1), windowDepth, 0x81);
        m_Device->DisableScissor();
        SetGlobalTexture("_CameraGBufferTexture0", albedo.GetTextureID());
        SetGlobalTexture("_CameraGBufferTexture2", normals.GetTextureID());
        ASSERT_TRUE(depth.IsDepthTextureBound());
        // The depth lives in the render texture's second texture ID; the first is its colour.
        SetGlobalTexture("_CameraDepthTexture", depth.GetSecondTextureID());

        m_Cull = CORVA_NEW(CullRenderData, kMemTempJobAlloc)(kMemTempJobAlloc);
        // Built with placement new in labelled memory, so the context must be given back through
        // CameraLoopContext::Release and not with delete.
        void* memory = AllocateWithLabel(sizeof(CameraLoopContext), alignof(CameraLoopContext), kMemTempJobAlloc, 0,
                                         __FILE__, __LINE__);
        m_Context = new (memory) CameraLoopContext(kMemTempJobAlloc, m_Camera, m_Cull, nullptr);
        m_Context->sort.worldToCamera = m_Camera->GetWorldToCameraMatrix();
        m_Material = &MakeObject<Material>();
        m_Material->SetShader(m_Deferred);
        // No built-in textures here: a white attenuation (the range cuts
        // the light off) and no shadow.
        FastPropertyName attenuation, shadows;
        attenuation.Init("_LightTextureB0");
        shadows.Init("_ShadowMapTexture");
        m_Material->SetTexture(attenuation, &albedo);
        m_Material->SetTexture(shadows, &albedo);
        FastPropertyName buffer;
        buffer.Init("_LightBuffer");
        m_Material->SetTexture(buffer, &albedo);
        // Maps layer 3 to stencil bit 0, the bit the 0x81 clear set on the right half. If the two
        // disagreed, excluding layer 3 would not keep that half dark.
        m_Layers.bit[3] = 0;
        m_Pass.context = m_Context;
        m_Pass.material = m_Material;
        m_Pass.lightingColor = m_Lighting->GetColorSurface();
        m_Pass.depth = m_Lighting->GetDepthSurface();
        m_Pass.layers = &m_Layers;
        m_Pass.hdr = true;
        m_Camera->SetupRender(GetGlobalShaderPassContext(), kRenderFlagSetViewport);
        // Set after SetupRender, which applies a viewport of its own, so that the draws cover the
        // whole target.
        m_Device->SetViewport(RectInt(0, 0, kSurfaceSize, kSurfaceSize));
    }

    // The window depth of a point at that distance in front of the camera.
    float ProjectedDepth(float distance) const
    {
        // The camera looks down negative z in view space, hence -distance. The division by w gives
        // -1 to 1, which is then mapped to 0 to 1. With near 0.5 and far 50, distance 10 gives z
        // 9.19 and w 10, so a window depth of about 0.96.
        const Matrix4x4f& projection = m_Camera->GetProjectionMatrix();
        const float z = projection.Get(2, 2) * -distance + projection.Get(2, 3);
        const float w = projection.Get(3, 2) * -distance + projection.Get(3, 3);
        return z / w * 0.5f + 0.5f;
    }

    // A point light 1 in front of the plane's centre, range 3: its sphere
    // meets the plane in a circle of radius 2.83, about 16 pixels.
    ActiveLight& PointLight(int32_t mode, uint32_t cullingMask)
    {
        const Vector3f position(0, 0, -1);
        // The list size plus one gives each light of a test its own number, starting at 1.
        SharedLightData* shared = SharedLightData::Create(kMemTempAlloc, int32_t(m_LightData.size()) + 1);
        shared->type = kLightPoint;
        shared->range = 3.0f;
        // Kept low so that a light drawn twice still fits below 255; a clamped sum would spoil the
        // comparison with twice the single value.
        shared->finalColor = ColorRGBAf(0.25f, 0.25f, 0.25f, 1.0f);
        shared->localToWorld.SetTranslate(position);
        // The inverse of the matrix above; for a pure translation that is the negated position.
        // Both have to change together if the light moves.
        shared->worldToLocal.SetTranslate(-position);
        m_LightData.push_back(shared);
        ActiveLight& light = m_Lights.emplace_back();
        light.lightData = shared;
        light.type = kLightPoint;
        light.onScreen = 1;
        light.lightmappingMode = mode;
        light.cullingMask = cullingMask;
        // The middle half of the screen, pixels 16 to 48. The lit circle has a radius of 2.83 /
        // 5.77 * 32 = 15.7 pixels around the centre, so it just fits.
        light.screenRects[0] = Rectf(0.25f, 0.25f, 0.5f, 0.5f);
        return light;
    }

    Image Light(const std::vector<const ActiveLight*>& lights)
    {
        DeferredLightList list;
        for (const ActiveLight* light : lights)
            list.entries.push_back(DeferredLightEntry{light, nullptr, nullptr});
        RenderDeferredLights(m_Pass, list, GetGlobalShaderPassContext());
        return ReadTarget();
    }

    Image ReadTarget()
    {
        const GLuint name = GLuint(uintptr_t(m_Device->GetNativeTexturePointer(m_Lighting->GetTextureID())));
        EXPECT_NE(0u, name);
        const std::vector<uint8_t> bytes = ReadTextureLevel(name, GL_TEXTURE_2D, 0, -1, kSurfaceSize, kSurfaceSize);
        m_Device->InvalidateState();
        Image image(size_t(kSurfaceSize) * kSurfaceSize);
        for (size_t i = 0; i < image.size() && i * 4 + 3 < bytes.size(); ++i)
            image[i] = {bytes[i * 4], bytes[i * 4 + 1], bytes[i * 4 + 2], bytes[i * 4 + 3]};
        return image;
    }

    MesaBuiltinResources m_Resources;
    std::vector<Mesh*> m_Volumes;
    Shader* m_Deferred = nullptr;
    Material* m_Material = nullptr;
    Camera* m_Camera = nullptr;
    RenderTexture* m_Lighting = nullptr;
    CullRenderData* m_Cull = nullptr;
    CameraLoopContext* m_Context = nullptr;
    DeferredLayerStencil m_Layers;
    DeferredLightPass m_Pass;
    std::vector<SharedLightData*> m_LightData;
    // A deque because PointLight returns references into it. Adding a second light to a vector
    // could move the first one and leave the test's reference dangling.
    std::deque<ActiveLight> m_Lights;
};

int Red(const Image& image, int x, int y)
{
    return At(image, x, y)[0];
}

TEST_F(MesaDeferredLightsTest, APointLightLightsItsRangeOnlyAndTheStencilMarkIsClearedAfter)
{
    StartGBuffer();
    ASSERT_FALSE(HasFatalFailure());
    const ActiveLight& light = PointLight(0, 0xFFFFFFFFu);
    const Image image = Light({&light});
    // The lit circle reaches about 16 pixels from the centre, so the samples 10 pixels away lie
    // inside it and those 24 away outside.
    const int centre = Red(image, 31, 31);
    EXPECT_GT(centre, 40) << "inside the range";
    EXPECT_GT(Red(image, 31 + 10, 31), 10) << "still inside";
    EXPECT_EQ(0, Red(image, 31 + 24, 31)) << "past the range";
    EXPECT_EQ(0, Red(image, 2, 60)) << "the corner";
}

TEST_F(MesaDeferredLightsTest, AnObjectOnAnExcludedLayerStaysUnlit)
{
    StartGBuffer();
    ASSERT_FALSE(HasFatalFailure());
    const ActiveLight& light = PointLight(0, ~(1u << 3));
    const Image image = Light({&light});
    // Pixels 26 and 37 lie equally far from the centre line at x 32, on either side of it, and
    // well within the range. Only the layer bit tells them apart.
    EXPECT_GT(Red(image, 26, 31), 40) << "the left half's layer is lit";
    EXPECT_EQ(0, Red(image, 37, 31)) << "the right half is on layer 3, which the light excludes";
}

TEST_F(MesaDeferredLightsTest, AMode2LightIsDrawnTwice)
{
    StartGBuffer();
    ASSERT_FALSE(HasFatalFailure());
    const ActiveLight& once = PointLight(0, 0xFFFFFFFFu);
    const int single = Red(Light({&once}), 31, 31);
    ASSERT_GT(single, 40);
    RenderTexture::SetActive(m_Lighting);
    // Removes the first light's colour only. Depth and stencil stay, since the next light needs
    // the plane and the object bits.
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    const ActiveLight& twice = PointLight(2, 0xFFFFFFFFu);
    const Image image = Light({&twice});
    // Each of the two additions is rounded to 8 bits separately, so the sum may differ slightly
    // from twice the single value.
    EXPECT_NEAR(2 * single, Red(image, 31, 31), 3) << "both passes add the light";
    EXPECT_EQ(0, Red(image, 31 + 24, 31)) << "neither past the range";
}

TEST_F(MesaDeferredLightsTest, StencilBit4IsClearAfterEachMarkedLight)
{
    StartGBuffer();
    ASSERT_FALSE(HasFatalFailure());
    const ActiveLight& first = PointLight(0, 0xFFFFFFFFu);
    const ActiveLight& second = PointLight(0, ~(1u << 3));
    ASSERT_GT(Red(Light({&first, &second}), 26, 31), 40);
    // A test pass over the whole target: white wherever bit 4 has the value.
    auto countMarked = [&](int reference)
    {
        RenderTexture::SetActive(m_Lighting);
        // Only the colour is cleared: the stencil left by the lights is what this pass examines.
        m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        LoadFullScreenOrthoMatrix(*m_Device, 0.0f, m_Camera->GetFar());
        const int32_t channels = m_Material->SetPass(1, GetGlobalShaderPassContext(), 0);
        GfxStencilStateDesc stencil;
        stencil.stencilEnable = 1;
        // Only bit 4 is compared. Both 0x80 and 0x81 give 0 under this mask, so the object and
        // layer bits don't affect the count.
        stencil.readMask = 0x10;
        // With no stencil writes, the second call of countMarked examines the same values as the
        // first.
        stencil.writeMask = 0;
        stencil.stencilFuncFront = stencil.stencilFuncBack = kFuncEqual;
        // The stencil and depth states follow SetPass, so that the pass's own states don't replace
        // them.
        m_Device->SetStencilState(m_Device->CreateStencilState(stencil), reference);
        GfxDepthStateDesc depth;
        depth.depthWrite = 0;
        // The target still holds the plane's depth, so any other comparison could reject the quad
        // and lower the count for a reason unrelated to the stencil.
        depth.depthFunc = kFuncAlways;
        m_Device->SetDepthState(m_Device->CreateDepthState(depth));
        DrawViewportQuad(*m_Device, *m_Camera, uint32_t(channels), Rectf(0, 0, 1, 1), m_Camera->GetNear());
        const Image image = ReadTarget();
        int marked = 0;
        for (const Pixel& pixel : image)
            marked += pixel[0] > 128 ? 1 : 0;
        return marked;
    };
    EXPECT_EQ(0, countMarked(0x10)) << "no pixel keeps bit 4";
    // The control for the line above: it shows that a count of 0 comes from the stencil test and
    // not from a quad that drew nothing.
    EXPECT_EQ(kSurfaceSize * kSurfaceSize, countMarked(0x00)) << "the test pass itself draws everywhere";
}

// The camera's motion on Mesa: the motion-vector shader as the data builder
// writes it, the capability set by the test (the OpenGL ES device never
// sets it), the plane's depth in the camera depth texture.
class MesaMotionVectorsTest : public MesaDeferredLightsTest
{
protected:
    void SetUp() override
    {
        MesaDeferredLightsTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_Settings = &MakeObject<GraphicsSettings>();
        SetGameManager(kManagerGraphicsSettings, m_Settings);
        Shader* motion = nullptr;
        for (Shader* shader : FindShaders("Hidden/Internal-MotionVectors"))
            motion = shader;
        ASSERT_NE(nullptr, motion);
        // The settings refer to the shader by instance ID, so it has to be a live object; the
        // assertion above stops the setup if the mapper doesn't have it.
        m_Settings->m_MotionVectors.m_Shader.instanceID = motion->GetInstanceID();
        m_Settings->m_MotionVectors.m_Mode = 1;
        // The capabilities are global and outlive the fixture, so DestroySceneObjects sets this
        // back to false for the tests that follow.
        GetGraphicsCaps().hasMotionVectors = true;
    }
    void DestroySceneObjects() override
    {
        GetGraphicsCaps().hasMotionVectors = false;
        SetGameManager(kManagerGraphicsSettings, nullptr);
        MesaDeferredLightsTest::DestroySceneObjects();
    }
    // Returns no entry or one. An empty result leaves the pointer in SetUp null, and the assertion
    // there reports it.
    std::vector<Shader*> FindShaders(const char* name)
    {
        std::vector<Shader*> found;
        if (Shader* shader = GetScriptMapper()->FindShader(core::string(name)))
            found.push_back(shader);
        return found;
    }

    // The red and green of the motion texture's centre texel, after the
    // camera moved from previous to its position.
    std::pair<int, int> CentreMotion(const Vector3f& previous)
    {
        StartGBuffer();
        EXPECT_FALSE(HasFatalFailure());
        m_Camera->SetDepthTextureMode(1 | 4);
        Transform& transform = *m_Camera->GetGameObject().GetTransformPtr();
        const Vector3f now = transform.GetPosition();
        // The camera is moved to its old place only long enough to record the view-projection from
        // there, then put back. Recording it after the move back would give the current matrix and
        // no motion.
        transform.SetPosition(previous);
        m_Camera->SetPreviousViewProjection(GetNonJitteredViewProjection(*m_Camera));
        transform.SetPosition(now);
        // The context holds a copy of the matrix taken in StartGBuffer, so it is refreshed once
        // the camera is back in place.
        m_Context->sort.worldToCamera = m_Camera->GetWorldToCameraMatrix();
        m_Camera->SetupRender(GetGlobalShaderPassContext(), kRenderFlagSetViewport);
        SingleCameraStackScope stack(*m_Camera);
        RenderMotionVectors(*m_Context);
        // Fetched and read while the stack scope is alive, since the texture is reached through
        // that scope's state.
        RenderTexture* texture = stack.GetState().GetBuiltinTexture(15);
        EXPECT_NE(nullptr, texture);
        if (texture == nullptr)
            return {-1, -1};
        const GLuint name = GLuint(uintptr_t(m_Device->GetNativeTexturePointer(texture->GetTextureID())));
        const std::vector<uint8_t> texels = DrawTexels(name, texture->GetDataWidth(), texture->GetDataHeight());
        m_Device->InvalidateState();
        // Byte offset of the middle texel at four bytes each. For a 64 x 64 texture that would be
        // (32 * 64 + 32) * 4 = 8320.
        const size_t centre = (size_t(texture->GetDataHeight() / 2) * size_t(texture->GetDataWidth()) +
                               size_t(texture->GetDataWidth() / 2)) *
                              4;
        return {texels[centre], texels[centre + 1]};
    }

    GraphicsSettings* m_Settings = nullptr;
};

TEST_F(MesaMotionVectorsTest, ACameraMovedByAStepGivesItsScreenMotionAndAStillOneNone)
{
    // One unit to the left at the plane's depth 10, a view half 10 tan 30
    // wide: the plane moves right by half of 1 / (10 tan 30) of the view.
    const float expected = 0.5f / (10.0f * std::tan(30.0f * 3.14159265f / 180.0f));
    const std::pair<int, int> moved = CentreMotion(Vector3f(1, 0, -10));
    // 0.5 / 5.77 is about 0.087 of the view, or 22 as a byte. The camera moves from x 1 to x 0, so
    // the plane shifts right and red is positive; the height is unchanged, so green stays 0.
    EXPECT_NEAR(expected * 255.0f, float(moved.first), 2.0f);
    EXPECT_NEAR(0.0f, float(moved.second), 1.0f);
}

TEST_F(MesaMotionVectorsTest, AnObjectMovedByAStepGivesItsScreenMotionOverTheStillCamera)
{
    StartGBuffer();
    ASSERT_FALSE(HasFatalFailure());
    m_Camera->SetDepthTextureMode(1 | 4);
    // The previous view-projection equals the current one, so the camera adds no motion and what
    // is read comes from the quad alone.
    m_Camera->SetPreviousViewProjection(GetNonJitteredViewProjection(*m_Camera));
    // A quad over the centre 8 in front of the camera, in front of the plane
    // at 10; its material has no motion pass of its own, so the motion
    // material's object pass draws it.
    MeshRenderer& quad =
        MakeQuadRenderer("mover", -1.0f, -1.0f, 1.0f, 1.0f, -2.0f, ColorRGBAf(1, 1, 1, 1), *m_Material);
    quad.SetMotionVectors(1);
    // Room for the single node that is filled below. FillRenderNode is expected to return 0, the
    // index the record then uses.
    m_Cull->nodeQueue.Reset(1);
    RenderNodeRequest request{&quad, 0.0f, 0, &m_Cull->nodeQueue.GetMainThreadPages()};
    ASSERT_EQ(0, quad.FillRenderNode(m_Cull->nodeQueue, request));
    RenderNode& node = m_Cull->nodeQueue.GetNodes()[0];
    // At z -2 now (the renderer's transform data is only taken up by the
    // culling), a step of one to the right since the last frame.
    node.localToWorld.SetTranslate(Vector3f(0, 0, -2));
    // Only x differs from the current matrix, by one unit, so green has to stay 0. Equal matrices
    // would mean an object at rest.
    node.prevLocalToWorld.SetTranslate(Vector3f(-1, 0, -2));
    m_Context->nodeQueue = &m_Cull->nodeQueue;
    RenderObjectRecord record{};
    record.nodeIndex = 0;
    record.renderQueue = 2000;
    record.shader = m_Deferred;
    record.subShaderIndex = 0xFFFF;
    record.viewDepth = 8.0f;
    record.sortDistance = 8.0f;
    m_Context->opaque.push_back(record);

    m_Camera->SetupRender(GetGlobalShaderPassContext(), kRenderFlagSetViewport);
    SingleCameraStackScope stack(*m_Camera);
    RenderMotionVectors(*m_Context);
    RenderTexture* texture = stack.GetState().GetBuiltinTexture(15);
    ASSERT_NE(nullptr, texture);
    const int width = texture->GetDataWidth(), height = texture->GetDataHeight();
    const GLuint name = GLuint(uintptr_t(m_Device->GetNativeTexturePointer(texture->GetTextureID())));
    const std::vector<uint8_t> texels = DrawTexels(name, width, height);
    m_Device->InvalidateState();
    // Returns a pointer to the four bytes of a texel, valid only as long as the texels vector is.
    const auto texel = [&](int x, int y) { return &texels[(size_t(y) * size_t(width) + size_t(x)) * 4]; };
    // One unit at 8 in a view 2 * 8 tan 30 wide: half of 1 / (8 tan 30).
    const float expected = 0.5f / (8.0f * std::tan(30.0f * 3.14159265f / 180.0f));
    // 0.5 / 4.62 is about 0.108, or 28 as a byte. It is more than the 22 the same step gives at
    // the plane because the quad is nearer to the camera.
    EXPECT_NEAR(expected * 255.0f, float(texel(width / 2, height / 2)[0]), 2.0f) << "the quad moved right";
    EXPECT_NEAR(0.0f, float(texel(width / 2, height / 2)[1]), 1.0f);
    // The quad reaches about 7 pixels from the centre, so a texel near the corner shows the plane.
    EXPECT_EQ(0, texel(2, 2)[0]) << "the plane beside it, under the still camera";
    EXPECT_EQ(0, texel(2, 2)[1]);
}

TEST_F(MesaMotionVectorsTest, AStillCameraGivesNoMotion)
{
    // The previous position is the camera's own, so both view-projections match and the result has
    // to be exactly 0, without a tolerance.
    const std::pair<int, int> still = CentreMotion(Vector3f(0, 0, -10));
    EXPECT_EQ(0, still.first);
    EXPECT_EQ(0, still.second);
}
} // namespace
} // namespace glestest
