#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/GI/CameraShadowCache.h"
#include "Runtime/GI/Light.h"
#include "Runtime/GI/ReflectionProbes.h"
#include "Runtime/GI/RenderSettings.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/LODGroupManagerInterface.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/RenderTexture/RenderTexture.h"
#include "Runtime/Graphics/RenderTexture/RenderTextureManager.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PluginInterface.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "Runtime/Services/Geometry/Intersection.h"
#include "Runtime/Services/Jobs/Jobs.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GlobalShaderProperties.h"
#include "Runtime/Shaders/GrabPass.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "tests/Runtime/Camera/CameraTestSupport.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Core/Memory/ChildProcess.h"
#include "tests/Runtime/GI/LightingTestSupport.h"
#include "tests/Runtime/Graphics/RendererTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

using gfxrecord::Call;

namespace
{
std::vector<std::string> s_Order;

// Records the hand-over and can run something inside it.
class RecordingPerformFunction : public Camera::PerformRenderFunction
{
public:
    void operator()(Camera* camera, int32_t renderPath, CameraCullingResult* results) override
    {
        s_Order.push_back("render loop " + std::to_string(renderPath));
        ++calls;
        if (inside != nullptr)
            inside(*camera, *results);
    }
    int calls = 0;
    void (*inside)(Camera& camera, CameraCullingResult& results) = nullptr;
};

class CameraRenderTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        InstallCameraRenderSteps();
        s_Order.clear();
        m_SavedCaps = GetGraphicsCaps();
    }
    void TearDown() override
    {
        SetCameraRenderHooks(CameraRenderHooks());
        GetGraphicsCaps() = m_SavedCaps;
        GetGlobalShaderPassContext().keywords.Reset();
        CameraTest::TearDown();
    }

    Vector4f Builtin(const char* name) const
    {
        int index = -1;
        EXPECT_TRUE(FindVectorParam(name, index)) << name;
        return index >= 0 ? m_Device.GetCachedState().builtinVectors[index] : Vector4f(-99, -99, -99, -99);
    }
    Matrix4x4f BuiltinMatrix(const char* name) const
    {
        int index = -1;
        EXPECT_TRUE(FindMatrixParam(name, index)) << name;
        return index >= 0 ? m_Device.GetCachedState().builtinMatrices[index] : Matrix4x4f();
    }

    RecordingGfxDevice m_Device;
    ScopedGfxDevice m_Installed{&m_Device};
    GraphicsCaps m_SavedCaps;
    TestColorSpace m_ColorSpace;
};

// An engine camera-will-render callback for one test.
class ScopedWillRender
{
public:
    explicit ScopedWillRender(void (*callback)(Camera&)) : m_Callback(callback)
    {
        EngineCallbacks::Get().cameraWillRender.Register(m_Callback);
    }
    ~ScopedWillRender() { EngineCallbacks::Get().cameraWillRender.Unregister(m_Callback); }
    ScopedWillRender(const ScopedWillRender&) = delete;
    ScopedWillRender& operator=(const ScopedWillRender&) = delete;

private:
    void (*m_Callback)(Camera&);
};

testing::AssertionResult Near4(const Vector4f& v, float x, float y, float z, float w, float tolerance = 1e-4f)
{
    const float relative[4] = {std::fabs(x), std::fabs(y), std::fabs(z), std::fabs(w)};
    const float got[4] = {v.x, v.y, v.z, v.w}, want[4] = {x, y, z, w};
    for (int i = 0; i < 4; ++i)
        if (!(std::fabs(got[i] - want[i]) <= tolerance * std::max(1.0f, relative[i])))
            return testing::AssertionFailure() << "(" << v.x << ", " << v.y << ", " << v.z << ", " << v.w
                                               << ") is not (" << x << ", " << y << ", " << z << ", " << w << ")";
    return testing::AssertionSuccess();
}
} // namespace

TEST_F(CameraRenderTest, SetupWritesTheDepthProjectionAndScreenValues)
{
    Camera& camera = MakeCamera();
    ShaderPassContext context;
    camera.SetupRender(context, 0);
    EXPECT_TRUE(Near4(Builtin("_ZBufferParams"), -3332.33f, 3333.33f, -3.33233f, 3.33333f));
    EXPECT_TRUE(Near4(Builtin("_ProjectionParams"), 1.0f, 0.3f, 1000.0f, 0.001f));
    EXPECT_TRUE(Near4(Builtin("_ScreenParams"), 1000.0f, 500.0f, 1.001f, 1.002f));
    EXPECT_EQ(Builtin("corva_OrthoParams").w, 0.0f);

    GetGraphicsCaps().usesReverseZ = true;
    camera.SetupRender(context, 0);
    EXPECT_TRUE(Near4(Builtin("_ZBufferParams"), 3332.33f, 1.0f, 3.33233f, 0.001f));

    camera.SetOrthographic(true);
    camera.SetOrthographicSize(4.0f);
    camera.SetupRender(context, 0);
    EXPECT_TRUE(Near4(Builtin("corva_OrthoParams"), 8.0f, 4.0f, 0.0f, 1.0f));
}

TEST_F(CameraRenderTest, SetupWritesTheCameraMatricesAndWorldClipPlanes)
{
    Camera& camera = MakeCamera();
    camera.GetTransformPtr()->SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    ShaderPassContext context;
    camera.SetupRender(context, 0);
    EXPECT_TRUE(Near4(Builtin("_WorldSpaceCameraPos"), 1.0f, 2.0f, 3.0f, 0.0f));
    const Matrix4x4f worldToCamera = BuiltinMatrix("corva_WorldToCamera");
    // The view matrix with z flipped back to the transform's forward.
    EXPECT_NEAR(worldToCamera.Get(2, 3), -camera.GetWorldToCameraMatrix().Get(2, 3), 1e-5f);
    const Matrix4x4f cameraToWorld = BuiltinMatrix("corva_CameraToWorld");
    EXPECT_NEAR(cameraToWorld.Get(0, 3), 1.0f, 1e-5f);
    EXPECT_NEAR(cameraToWorld.Get(2, 3), 3.0f, 1e-5f);

    // Six unit planes; the camera's position lies inside all but the near.
    const char* names[6] = {"corva_CameraWorldClipPlanes0", "corva_CameraWorldClipPlanes1",
                            "corva_CameraWorldClipPlanes2", "corva_CameraWorldClipPlanes3",
                            "corva_CameraWorldClipPlanes4", "corva_CameraWorldClipPlanes5"};
    for (const char* name : names)
    {
        const Vector4f p = Builtin(name);
        EXPECT_NEAR(p.x * p.x + p.y * p.y + p.z * p.z, 1.0f, 1e-4f) << name;
    }
    const Vector4f farPlane = Builtin(names[5]);
    EXPECT_GT(farPlane.x * 1 + farPlane.y * 2 + farPlane.z * 3 + farPlane.w, 999.0f);

    // A script's singular view gives a zero camera-to-world matrix.
    Matrix4x4f singular;
    singular.SetZero();
    camera.SetWorldToCameraMatrix(singular);
    camera.SetupRender(context, 0);
    const Matrix4x4f zero = BuiltinMatrix("corva_CameraToWorld");
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(zero[i], 0.0f) << i;
}

TEST_F(CameraRenderTest, ClearMasksByModeWithoutSkybox)
{
    Camera& camera = MakeCamera();
    camera.SetBackgroundColor(ColorRGBAf(0.5f, 1.0f, 0.25f, 0.75f));
    struct Case
    {
        uint32_t clearFlags;
        bool colorOnly;
        int mask;
    };
    const Case cases[] = {{1, false, 7}, {2, false, 7}, {3, false, 6}, {4, false, -1}, {2, true, 1}, {3, true, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.clearFlags * 10 + c.colorOnly);
        camera.SetClearFlags(c.clearFlags);
        m_Device.calls.clear();
        camera.Clear(c.colorOnly);
        const std::vector<std::string> calls = m_Device.CallsNamed({"Clear", "SetScissorRect", "DisableScissor"});
        if (c.mask <= 0)
        {
            // Nothing at all, not even the scissor.
            EXPECT_TRUE(calls.empty());
            continue;
        }
        ASSERT_EQ(calls.size(), 3u);
        EXPECT_EQ(calls.front(), Call("SetScissorRect", RectInt(0, 0, 1000, 500)));
        EXPECT_EQ(calls[1], Call("Clear", unsigned(c.mask), ColorRGBAf(0.5f, 1.0f, 0.25f, 0.75f), 1.0f, 0));
        EXPECT_EQ(calls.back(), Call("DisableScissor"));
    }
}

TEST_F(CameraRenderTest, AHalfViewportClearsOnlyItsHalfInLinearWhenLinear)
{
    Camera& camera = MakeCamera();
    camera.SetNormalizedViewportRect(Rectf(0.5f, 0.0f, 0.5f, 1.0f));
    camera.SetClearFlags(Camera::kClearSolidColor);
    camera.SetBackgroundColor(ColorRGBAf(0.5f, 1.0f, 0.0f, 0.5f));
    m_ColorSpace.Set(1);
    m_Device.calls.clear();
    camera.Clear();
    const std::vector<std::string> calls = m_Device.CallsNamed({"Clear", "SetScissorRect"});
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], Call("SetScissorRect", RectInt(500, 0, 500, 500)));
    const float half = std::pow((0.5f + 0.055f) / 1.055f, 2.4f);
    EXPECT_NEAR(half, 0.214f, 0.001f);
    EXPECT_EQ(calls[1], Call("Clear", 7u, ColorRGBAf(half, 1.0f, 0.0f, 0.5f), 1.0f, 0));
}

TEST_F(CameraRenderTest, CullingPlanesComeFromTheMatrixAndTheTransform)
{
    Camera& camera = MakeCamera();
    camera.GetTransformPtr()->SetPosition(Vector3f(0.0f, 0.0f, -10.0f));
    SceneCullingParameters p;
    ASSERT_TRUE(camera.CalculateCullingParameters(p));
    // Every plane normalised; near and far from the transform: the camera
    // looks along +z from z = -10.
    for (const Plane& plane : p.planes)
        EXPECT_NEAR(plane.a * plane.a + plane.b * plane.b + plane.c * plane.c, 1.0f, 1e-5f);
    EXPECT_TRUE(Near4(Vector4f(p.planes[4].a, p.planes[4].b, p.planes[4].c, p.planes[4].d), 0, 0, 1, 10.0f - 0.3f));
    EXPECT_TRUE(
        Near4(Vector4f(p.planes[5].a, p.planes[5].b, p.planes[5].c, p.planes[5].d), 0, 0, -1, -10.0f + 1000.0f));
    EXPECT_EQ(p.sceneMask, uint64_t(1) << 63);
    EXPECT_EQ(p.cullingMask, 0xFFFFFFFFu);
    EXPECT_EQ(p.viewportHeight, 500);

    // Layer distances: 0 is the far plane, planar from the same base.
    camera.SetLayerCullDistance(3, 50.0f);
    camera.CalculateCullingParameters(p);
    EXPECT_EQ(p.layerCullMode, kLayerCullPlanar);
    EXPECT_NEAR(p.layerCullDistances[0], 990.0f, 1e-3f);
    EXPECT_NEAR(p.layerCullDistances[3], 40.0f, 1e-3f);
    camera.SetLayerCullSpherical(true);
    camera.CalculateCullingParameters(p);
    EXPECT_EQ(p.layerCullMode, kLayerCullSpherical);
    EXPECT_EQ(p.layerCullDistances[0], 0.0f);
    EXPECT_EQ(p.layerCullDistances[3], 50.0f);

    // An explicit view: all six planes are the matrix's.
    camera.SetLayerCullSpherical(false);
    Matrix4x4f view;
    view.SetIdentity();
    camera.SetWorldToCameraMatrix(view);
    camera.CalculateCullingParameters(p);
    Plane expected[6];
    ASSERT_TRUE(ExtractCullingPlanes(camera.GetCullingMatrix(), expected));
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(Near4(Vector4f(p.planes[i].a, p.planes[i].b, p.planes[i].c, p.planes[i].d), expected[i].a,
                          expected[i].b, expected[i].c, expected[i].d))
            << i;
    EXPECT_NEAR(p.layerCullDistances[0], expected[5].d, 1e-3f);
}

TEST_F(CameraRenderTest, ADegenerateCullingMatrixCullsNothing)
{
    Camera& camera = MakeCamera();
    Matrix4x4f zero;
    zero.SetZero();
    camera.SetCullingMatrix(zero);
    CameraCullingResult results;
    LogCapture log;
    camera.CullWithFlags(results, 0);
    EXPECT_FALSE(results.IsValid());
    EXPECT_FALSE(camera.IsCulling());
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.Text().find(std::to_string(camera.GetInstanceID())), std::string::npos);

    camera.ResetCullingMatrix();
    CameraCullingResult again;
    camera.CullWithFlags(again, 0);
    EXPECT_TRUE(again.IsValid());
}

TEST_F(CameraRenderTest, RenderingPathFallsBackToForward)
{
    Camera& camera = MakeCamera();
    struct Case
    {
        int32_t path;
        bool lighting, shading, orthographic, oblique;
        int32_t expect;
    };
    const Case cases[] = {
        {1, true, true, false, false, 1},  {2, true, true, false, false, 2},   {3, true, true, false, false, 3},
        {3, true, false, false, false, 1}, {2, false, true, false, false, 1},  {3, true, true, true, false, 1},
        {3, true, true, false, true, 1},   {0, false, false, false, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path * 10000 + c.lighting * 1000 + c.shading * 100 + c.orthographic * 10 + c.oblique);
        GetGraphicsCaps().hasDeferredLighting = c.lighting;
        GetGraphicsCaps().hasDeferredShading = c.shading;
        camera.SetRenderingPath(c.path);
        camera.SetOrthographic(c.orthographic);
        camera.ResetProjectionMatrix();
        if (c.oblique)
        {
            Matrix4x4f projection = camera.GetProjectionMatrix();
            projection.Get(2, 0) = 0.1f;
            camera.SetProjectionMatrix(projection);
        }
        EXPECT_EQ(camera.CalculateRenderingPath(), c.expect);
    }
    // -1 takes the tier's path; without graphics settings, forward.
    camera.SetRenderingPath(-1);
    camera.SetOrthographic(false);
    camera.ResetProjectionMatrix();
    EXPECT_EQ(camera.CalculateRenderingPath(), 1);
}

TEST_F(CameraRenderTest, AnInvalidCameraGivesInvalidResults)
{
    Camera& camera = MakeCamera();
    camera.SetNormalizedViewportRect(Rectf(0, 0, 0, 0));
    CameraCullingResult results;
    camera.CullWithFlags(results, 0);
    EXPECT_FALSE(results.IsValid());
}

TEST_F(CameraRenderTest, CallbacksArriveInRenderOrder)
{
    CameraRenderHooks hooks;
    hooks.managedPreCull = [](Camera&) { s_Order.push_back("pre-cull"); };
    ScopedWillRender willRender([](Camera&) { s_Order.push_back("will render"); });
    hooks.managedPreRender = [](Camera&) { s_Order.push_back("pre-render"); };
    hooks.managedPostRender = [](Camera&) { s_Order.push_back("post-render"); };
    hooks.invokeOnRenderObject = [] { s_Order.push_back("render object"); };
    hooks.renderGUILayer = [](Camera&, uint32_t, const RectInt&, ShaderPassContext&) { s_Order.push_back("gui"); };
    SetCameraRenderHooks(hooks);
    Camera& camera = MakeCamera();
    RecordingPerformFunction perform;
    camera.StandaloneRender(0, nullptr, core::string(), perform);
    EXPECT_EQ(s_Order, (std::vector<std::string>{"pre-cull", "will render", "pre-render", "render loop 1",
                                                 "post-render", "render object", "gui"}));
    EXPECT_FALSE(camera.IsRendering());

    // A replacement render: no pre- or post-render, no render objects, no GUI.
    s_Order.clear();
    CameraCullingResult results;
    camera.CullWithFlags(results, 0);
    results.replacementShader = reinterpret_cast<Shader*>(&results);
    ShaderPassContext context;
    camera.RenderWithFunction(results, context, nullptr, kRenderFlagStandalone | kRenderFlagReplacementShader, perform,
                              nullptr, nullptr);
    EXPECT_EQ(s_Order, (std::vector<std::string>{"pre-cull", "will render", "render loop 1"}));
}

TEST_F(CameraRenderTest, RenderingFromInsideARenderWarnsAndTheOuterCompletes)
{
    Camera& camera = MakeCamera();
    RecordingPerformFunction perform;
    perform.inside = [](Camera& c, CameraCullingResult& results)
    {
        RecordingPerformFunction inner;
        ShaderPassContext context;
        c.RenderWithFunction(results, context, nullptr, kRenderFlagStandalone, inner, nullptr, nullptr);
        s_Order.push_back(inner.calls == 0 ? "inner refused" : "inner ran");
    };
    CameraCullingResult results;
    camera.CullWithFlags(results, 0);
    LogCapture log;
    ShaderPassContext context;
    camera.RenderWithFunction(results, context, nullptr, kRenderFlagSetViewport, perform, nullptr, nullptr);
    EXPECT_EQ(s_Order, (std::vector<std::string>{"render loop 1", "inner refused"}));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.Text().find("Attempting to render from a camera that is currently rendering. Create a copy of the "
                              "camera (Camera.CopyFrom) if you wish to do this."),
              std::string::npos);
    EXPECT_FALSE(camera.IsRendering());
}

TEST_F(CameraRenderTest, ACameraMadeInvalidByPreRenderIsNotDrawn)
{
    CameraRenderHooks hooks;
    hooks.managedPreRender = [](Camera& c) { c.SetNormalizedViewportRect(Rectf(0, 0, 0, 0)); };
    SetCameraRenderHooks(hooks);
    Camera& camera = MakeCamera();
    CameraCullingResult results;
    camera.CullWithFlags(results, 0);
    RecordingPerformFunction perform;
    LogCapture log;
    ShaderPassContext context;
    camera.RenderWithFunction(results, context, nullptr, 0, perform, nullptr, nullptr);
    EXPECT_EQ(perform.calls, 0);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.Text().find("After executing OnPreRender callback Camera is no longer valid to render."),
              std::string::npos);
    EXPECT_FALSE(camera.IsRendering());
}

TEST_F(CameraRenderTest, ADisabledCameraRendersOnlyStandalone)
{
    CameraRenderHooks hooks;
    hooks.managedPreCull = [](Camera&) { s_Order.push_back("pre-cull"); };
    SetCameraRenderHooks(hooks);
    Camera& camera = MakeCamera();
    camera.SetEnabled(false);
    GetRenderManager()->RenderCameras(0);
    EXPECT_TRUE(s_Order.empty());
    RecordingPerformFunction perform;
    camera.StandaloneRender(0, nullptr, core::string(), perform);
    EXPECT_EQ(s_Order, (std::vector<std::string>{"pre-cull", "render loop 1"}));

    // A lost device ends the stand-alone render before culling.
    s_Order.clear();
    m_Device.validState = false;
    m_Device.recovers = false;
    camera.StandaloneRender(0, nullptr, core::string(), perform);
    EXPECT_TRUE(s_Order.empty());
}

TEST_F(CameraRenderTest, PreCullThatDisablesTheCameraStopsCullingUnlessStandalone)
{
    CameraRenderHooks hooks;
    hooks.managedPreCull = [](Camera& c) { c.SetEnabled(false); };
    SetCameraRenderHooks(hooks);
    Camera& camera = MakeCamera();
    CameraCullingResult results;
    camera.CullWithFlags(results, 0);
    EXPECT_FALSE(results.IsValid());
    CameraCullingResult standalone;
    camera.StandaloneCull(nullptr, core::string(), standalone);
    EXPECT_TRUE(standalone.IsValid());
}

TEST_F(CameraRenderTest, VelocityFollowsTheTransform)
{
    Camera& camera = MakeCamera();
    camera.UpdateVelocity();
    camera.GetTransformPtr()->SetPosition(Vector3f(2.0f, 0.0f, 0.0f));
    camera.UpdateVelocity();
    EXPECT_EQ(camera.GetLastPosition().x, 2.0f);
}

namespace
{
// Cameras over sprite renderers in the renderer scene, with the recorder
// hearing the camera and renderer messages.
class CameraCullingTest : public CameraRenderTest
{
protected:
    static void SetUpTestSuite()
    {
        CameraRenderTest::SetUpTestSuite();
        StartRendererClassHooks();
        static const bool registered = []
        {
            for (const MessageId* message : {&kOnPreCull, &kOnPreRender, &kOnPostRender, &kOnWillRenderObject})
                GetMessageHandler().RegisterCallback(&g_TestRecorderType, *message, &TestRecorder::OnMessage, nullptr);
            GetMessageHandler().ResolveCallbacks();
            return true;
        }();
        (void)registered;
    }
    void TearDown() override
    {
        m_Sprites.DestroyAll();
        CameraRenderTest::TearDown();
    }

    SpriteRenderer& MakeSpriteAt(const char* name, const Vector3f& position, int32_t layer = 0, bool recorder = false)
    {
        GameObject& gameObject = recorder ? Make(name, {&TypeRecords::SpriteRenderer, &g_TestRecorderType})
                                          : Make(name, {&TypeRecords::SpriteRenderer});
        gameObject.SetLayer(layer);
        SpriteRenderer& renderer = *gameObject.QueryComponent<SpriteRenderer>();
        renderer.SetSprite(&m_Sprites.MakeDrawable(Rectf(0, 0, 100, 100), Vector2f(0.5f, 0.5f), 100.0f));
        renderer.GetTransformPtr()->SetPosition(position);
        return renderer;
    }

    static std::vector<std::string> VisibleNames(const CameraCullingResult& results)
    {
        std::vector<std::string> names;
        for (const VisibleRenderer& item : results.visibleRenderers)
            names.push_back(item.renderer->GetName());
        std::sort(names.begin(), names.end());
        return names;
    }

    TestSprites m_Sprites;
};

struct VisibleCall
{
    int32_t count;
    Camera* camera;
    Matrix4x4f view;
};
std::vector<VisibleCall> s_VisibleCalls;
} // namespace

TEST_F(CameraCullingTest, CullingListsWhatTheCameraSeesByTypeAndLayerDistance)
{
    Camera& camera = MakeCamera();
    camera.GetTransformPtr()->SetPosition(Vector3f(0.0f, 0.0f, -10.0f));
    MakeSpriteAt("ahead", Vector3f(0.0f, 0.0f, 0.0f));
    MakeSpriteAt("behind", Vector3f(0.0f, 0.0f, -20.0f));
    MakeSpriteAt("aside", Vector3f(500.0f, 0.0f, 0.0f));
    MakeSpriteAt("far on layer 3", Vector3f(0.0f, 0.0f, 100.0f), 3);
    MakeSpriteAt("near on layer 3", Vector3f(0.0f, 0.0f, 20.0f), 3);
    camera.SetLayerCullDistance(3, 50.0f);

    s_VisibleCalls.clear();
    const VisibleRenderersCallback callback = [](BaseRenderer* const*, int32_t count, Camera& c, const Matrix4x4f& view)
    {
        s_VisibleCalls.push_back(VisibleCall{count, &c, view});
    };
    RegisterVisibleRenderersCallback(kRendererTypeSprite, callback);
    {
        CameraCullingResult results;
        camera.CullWithFlags(results, 0);
        ASSERT_TRUE(results.IsValid());
        EXPECT_EQ(VisibleNames(results), (std::vector<std::string>{"ahead", "near on layer 3"}));
        EXPECT_EQ(results.visibleByType[kRendererTypeSprite].size(), 2u);
        ASSERT_EQ(s_VisibleCalls.size(), 1u);
        EXPECT_EQ(s_VisibleCalls[0].count, 2);
        EXPECT_EQ(s_VisibleCalls[0].camera, &camera);
        EXPECT_TRUE(SameMatrix(s_VisibleCalls[0].view, camera.GetWorldToCameraMatrix()));
        results.PrepareRenderNodes();
        EXPECT_EQ(results.loopResults.cullRenderData->nodeQueue.GetCount(), 2);

        // Spherical distances are used as they stand.
        camera.SetLayerCullSpherical(true);
        camera.SetLayerCullDistance(3, 200.0f);
        CameraCullingResult spherical;
        camera.CullWithFlags(spherical, 0);
        EXPECT_EQ(VisibleNames(spherical), (std::vector<std::string>{"ahead", "far on layer 3", "near on layer 3"}));
    }
    UnregisterVisibleRenderersCallback(kRendererTypeSprite, callback);
}

TEST_F(CameraCullingTest, VisibleListsAreTheBoxesInsideThePlanesInSceneOrderWithAndWithoutWorkers)
{
    // More entries than one culling chunk holds, boxes across every plane.
    Camera& camera = MakeCamera();
    camera.SetFar(120.0f);
    std::mt19937 random(11);
    std::uniform_real_distribution<float> lateral(-60.0f, 60.0f), depth(-20.0f, 140.0f), size(0.2f, 30.0f);
    for (int i = 0; i < 2500; ++i)
    {
        SpriteRenderer& sprite = MakeSpriteAt("box", Vector3f(lateral(random), lateral(random) * 0.5f, depth(random)));
        const float scale = size(random);
        sprite.GetTransformPtr()->SetLocalScale(Vector3f(scale, scale, scale));
    }
    struct Case
    {
        const char* name;
        bool spherical;
        int workers;
    };
    const Case cases[] = {
        {"planar, no job queue", false, 0},
        {"planar, four workers", false, 4},
        {"spherical, no job queue", true, 0},
        {"spherical, four workers", true, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        camera.SetLayerCullSpherical(c.spherical);
        if (c.workers > 0)
            CreateJobQueue("CameraCullingTest", "Worker", c.workers);
        CameraCullingResult results;
        camera.CullWithFlags(results, 0);
        // The scene's bounds are the ones the cull updated and read.
        SceneCullingParameters parameters;
        ASSERT_TRUE(camera.CalculateCullingParameters(parameters));
        const RendererScene& scene = *GetRendererScene();
        std::vector<int32_t> expected;
        for (int32_t i = 0; i < scene.GetCount(); ++i)
            if (IntersectAABBPlanes(scene.GetBoundsConst()[i], parameters.planes, 6))
                expected.push_back(i);
        if (c.workers > 0)
            DestroyJobQueue();
        ASSERT_TRUE(results.IsValid());
        ASSERT_GT(expected.size(), 300u);
        ASSERT_LT(expected.size(), 2200u);
        EXPECT_EQ(std::vector<int32_t>(results.visibleIndices[0].begin(), results.visibleIndices[0].end()), expected);
        ASSERT_EQ(results.visibleRenderers.size(), expected.size());
        for (size_t k = 0; k < expected.size(); ++k)
        {
            const VisibleRenderer& item = results.visibleRenderers[k];
            ASSERT_EQ(item.sceneIndex, expected[k]) << k;
            ASSERT_EQ(item.renderer, const_cast<RendererScene&>(scene).GetNodes()[expected[k]].renderer) << k;
            ASSERT_EQ(item.rendererType, uint32_t(kRendererTypeSprite)) << k;
        }
    }
}

TEST_F(CameraCullingTest, RendererLightListsAreMadeWhenTheCameraSeesLightsAndEmptyWithout)
{
    Camera& camera = MakeCamera();
    camera.GetTransformPtr()->SetPosition(Vector3f(0.0f, 0.0f, -10.0f));
    MakeSpriteAt("lit", Vector3f(0.0f, 0.0f, 0.0f));
    MakeSpriteAt("unlit", Vector3f(4.0f, 0.0f, 0.0f));
    CreateLightManager();
    {
        CameraCullingResult dark;
        camera.CullWithFlags(dark, 0);
        ASSERT_EQ(dark.visibleRenderers.size(), 2u);
        EXPECT_TRUE(dark.lightListRenderers.empty());
        EXPECT_TRUE(dark.rendererLightLists.offsets.empty());
    }
    {
        Light light(kMemDefault, -7, nullptr);
        SharedLightData& data = light.GetWritableLightData();
        data.type = kLightPoint;
        data.range = 1.5f;
        data.localToWorld.SetTranslate(Vector3f(0.0f, 0.0f, -0.5f));
        Matrix4x4f::InvertAffine(data.localToWorld, data.worldToLocal);
        light.Precalc();
        light.SetEnabled(true);
        CameraCullingResult lit;
        camera.CullWithFlags(lit, 0);
        lit.rendererLightLists.WaitForJobs();
        ASSERT_EQ(lit.visibleRenderers.size(), 2u);
        ASSERT_EQ(lit.lightListRenderers.size(), 2u);
        ASSERT_EQ(lit.rendererLightLists.offsets.size(), 3u);
        for (int32_t i = 0; i < 2; ++i)
        {
            const bool near = lit.visibleRenderers[size_t(i)].renderer->GetName() == std::string("lit");
            EXPECT_EQ(lit.rendererLightLists.GetCount(i), near ? 1 : 0) << i;
        }
        light.SetEnabled(false);
    }
    DestroyLightManager();
}

TEST_F(CameraCullingTest, WillRenderObjectIsSentAndARecursiveCullIsRefused)
{
    Camera& camera = MakeCamera();
    camera.GetTransformPtr()->SetPosition(Vector3f(0.0f, 0.0f, -10.0f));
    SpriteRenderer& sprite = MakeSpriteAt("watched", Vector3f(0.0f, 0.0f, 0.0f), 0, true);
    static Camera* s_Camera;
    s_Camera = &camera;
    TestRecorder* recorder = sprite.GetGameObject().QueryComponent<TestRecorder>();
    ASSERT_NE(recorder, nullptr);
    recorder->hook = [](TestRecorder&, const std::string& event)
    {
        if (event != "OnWillRenderObject")
            return;
        CameraCullingResult inner;
        s_Camera->StandaloneCull(nullptr, core::string(), inner);
        TestEvents().push_back(inner.IsValid() ? "inner valid" : "inner refused");
    };
    // Script components raise the entry's bit; the recorder is no script.
    RendererScene& scene = *GetRendererScene();
    for (int32_t i = 0; i < scene.GetCount(); ++i)
        if (scene.GetNodes()[i].renderer == &sprite)
            scene.GetNodes()[i].flags |= SceneNode::kWillRenderObjectBit;
    TestEvents().clear();
    LogCapture log;
    CameraCullingResult results;
    camera.CullWithFlags(results, 0);
    EXPECT_TRUE(results.IsValid());
    EXPECT_EQ(TestEvents(), (std::vector<std::string>{"OnWillRenderObject:watched", "inner refused"}));
    EXPECT_NE(log.Text().find("Recursive culling with the same camera is not possible."), std::string::npos);
    recorder->hook = nullptr;
}

TEST_F(CameraCullingTest, MessagesAndCallbacksArriveInRenderOrder)
{
    GameObject& gameObject = Make("camera", {&TypeRecords::Camera, &g_TestRecorderType});
    Camera& camera = *gameObject.QueryComponent<Camera>();
    CameraRenderHooks hooks;
    ScopedWillRender willRender([](Camera&) { TestEvents().push_back("will render"); });
    hooks.invokeOnRenderObject = [] { TestEvents().push_back("render object"); };
    SetCameraRenderHooks(hooks);
    EngineCallbacks& engine = EngineCallbacks::Get();
    void (*beforeRender)() = [] { TestEvents().push_back("before render"); };
    void (*standalone)(Camera&) = [](Camera&) { TestEvents().push_back("stand-alone will render"); };
    void (*culled)(Camera&, CullResults&) = [](Camera&, CullResults&) { TestEvents().push_back("after culling"); };
    engine.beforeRender.Register(beforeRender);
    engine.cameraWillRenderStandalone.Register(standalone);
    engine.afterCameraCulling.Register(culled);
    TestEvents().clear();
    RecordingPerformFunction perform;
    camera.StandaloneRender(0, nullptr, core::string(), perform);
    EXPECT_EQ(TestEvents(),
              (std::vector<std::string>{"before render", "stand-alone will render", "OnPreCull:camera", "after culling",
                                        "will render", "OnPreRender:camera", "OnPostRender:camera", "render object"}));
    EXPECT_EQ(perform.calls, 1);

    // Camera type 4 skips the stand-alone callbacks.
    camera.SetCameraType(4);
    TestEvents().clear();
    camera.StandaloneRender(0, nullptr, core::string(), perform);
    EXPECT_EQ(TestEvents().front(), "OnPreCull:camera");
    engine.beforeRender.Unregister(beforeRender);
    engine.cameraWillRenderStandalone.Unregister(standalone);
    engine.afterCameraCulling.Unregister(culled);
}

TEST_F(CameraRenderTest, TheTimeStepKeepsLastFramesMatricesOnlyForMotionVectors)
{
    RegisterDefaultPlayerLoopCallbacks();
    Camera& camera = MakeCamera();
    RecordingPerformFunction perform;
    camera.StandaloneRender(0, nullptr, core::string(), perform);
    const Matrix4x4f current = camera.GetCurrentViewProjection();
    Matrix4x4f expected = camera.GetProjectionMatrix();
    expected.Multiply(camera.GetWorldToCameraMatrix());
    EXPECT_TRUE(SameMatrix(current, expected));

    const Matrix4x4f before = camera.GetPreviousViewProjection();
    GetPlayerLoopTable().slots[0]();
    EXPECT_TRUE(SameMatrix(camera.GetPreviousViewProjection(), before));
    camera.SetDepthTextureMode(4);
    GetPlayerLoopTable().slots[0]();
    EXPECT_TRUE(SameMatrix(camera.GetPreviousViewProjection(), current));
}

// A named grab holds its first pixels for the rest of one camera rendering
// only: the next rendering grabs afresh and no grab texture stays taken.
TEST_F(CameraRenderTest, GrabTexturesGoBackToThePoolWhenTheCameraFinishes)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    for (bool& supported : caps.supportsRenderTextureFormat)
        supported = true;
    caps.maxRenderTextureSize = 4096;
    caps.npotRT = 1;
    RenderTexture::InitializeSurfaceOwnerMap();
    CreateRenderTextureManager();
    Camera& camera = MakeCamera();
    RecordingPerformFunction perform;
    perform.inside = [](Camera&, CameraCullingResult&)
    {
        FastPropertyName name;
        name.Init("_BehindTexture");
        ShaderPassContext context;
        GrabPass::Grab(name.index, context);
        GrabPass::Grab(name.index, context);
        GrabPass::Grab(-1, context);
    };
    for (size_t rendering = 1; rendering <= 3; ++rendering)
    {
        SCOPED_TRACE(rendering);
        camera.StandaloneRender(0, nullptr, core::string(), perform);
        // Per rendering: the named grab once, the unnamed one once.
        EXPECT_EQ(m_Device.CountOf("GrabIntoRenderTexture"), 2 * rendering);
        EXPECT_EQ(GetRenderTextureManager().GetInUseCount(), 0u);
    }
    DestroyRenderTextureManager();
    RenderTexture::CleanupSurfaceOwnerMap();
}

void RecordCameraRenderHook(int phase, int index)
{
    s_Order.push_back("hook " + std::to_string(phase) + " " + std::to_string(index));
}

// Plug-ins hear of each render-loop pass the camera runs: 1 before, 0 after.
TEST_F(CameraRenderTest, PluginCameraHooksBracketEachRenderLoopPass)
{
    // Hooks cannot be taken back: the registering runs in a child.
    if (testing_child::DelegateToChild({}))
        return;
    RunRuntimeInitializations();
    RegisterCameraRenderHook(&RecordCameraRenderHook, nullptr);
    GraphicsCaps& caps = GetGraphicsCaps();
    for (bool& supported : caps.supportsRenderTextureFormat)
        supported = true;
    caps.maxRenderTextureSize = 4096;
    caps.npotRT = 1;
    caps.hasRenderToDepthTexture = true;
    RenderTexture::InitializeSurfaceOwnerMap();
    CreateRenderTextureManager();
    Camera& camera = MakeCamera();
    RecordingPerformFunction perform;

    struct Case
    {
        uint32_t depthTextureMode;
        std::vector<std::string> heard;
    };
    const Case cases[] = {
        {0, {"hook 1 2", "render loop", "hook 0 2"}},
        {1, {"hook 1 0", "hook 0 0", "hook 1 2", "render loop", "hook 0 2"}},
        {3, {"hook 1 0", "hook 0 0", "hook 1 1", "hook 0 1", "hook 1 2", "render loop", "hook 0 2"}},
    };
    for (const Case& c : cases)
    {
        camera.SetDepthTextureMode(c.depthTextureMode);
        s_Order.clear();
        camera.StandaloneRender(0, nullptr, core::string(), perform);
        std::vector<std::string> heard;
        for (const std::string& entry : s_Order)
            heard.push_back(entry.rfind("render loop", 0) == 0 ? "render loop" : entry);
        EXPECT_EQ(heard, c.heard) << "depth texture mode " << c.depthTextureMode;
    }
    DestroyRenderTextureManager();
    RenderTexture::CleanupSurfaceOwnerMap();
}

TEST_F(CameraRenderTest, TheHDRKeywordFollowsTheTarget)
{
    Camera& camera = MakeCamera();
    RenderTexture* texture = NewTestObject<RenderTexture>();
    ShaderPassContext context;
    const int hdr = ShaderKeywordMap::Create("CORVA_HDR_ON");
    struct Case
    {
        bool target;
        int32_t format;
        bool expect;
    };
    for (const Case& c : {Case{true, 2, true}, Case{true, 0, false}, Case{false, 2, false}, Case{true, 22, true}})
    {
        SCOPED_TRACE(c.format * 2 + c.target);
        texture->SetColorFormat(c.format);
        camera.SetCurrentTargetTexture(c.target ? texture : nullptr);
        camera.SetupRender(context, 0);
        EXPECT_EQ(camera.IsUsingHDR(), c.expect);
        EXPECT_EQ(context.keywords.IsEnabled(hdr), c.expect);
    }
    camera.SetCurrentTargetTexture(nullptr);
    DestroySingleObject(texture);
}

TEST_F(CameraRenderTest, ADestroyedTextureIsNoLongerTheCurrentTarget)
{
    Camera& camera = MakeCamera();
    RenderTexture* texture = NewTestObject<RenderTexture>();
    camera.SetCurrentTargetTexture(texture);
    DestroySingleObject(texture);
    EXPECT_EQ(camera.GetCurrentTargetTexture(), nullptr);
}

struct WillRenderHeard
{
    const void* camera = nullptr;
    RendererWillRenderMatrices matrices;
    int calls = 0;
};

void HearWillRender(void* userData, BaseRenderer* const*, int32_t, const void* camera,
                    const RendererWillRenderMatrices& matrices)
{
    auto& heard = *static_cast<WillRenderHeard*>(userData);
    heard.camera = camera;
    heard.matrices = matrices;
    ++heard.calls;
}

// Will-render callbacks are told the camera rendering now and its matrices;
// without one, no camera and identities.
TEST_F(CameraCullingTest, WillRenderCallbacksSeeTheCurrentCameraAndItsMatrices)
{
    RunRuntimeInitializations();
    Camera& camera = MakeCamera();
    camera.GetTransformPtr()->SetPosition(Vector3f(1.0f, 2.0f, -10.0f));
    SpriteRenderer& renderer = MakeSpriteAt("told", Vector3f(0.0f, 0.0f, 0.0f));
    WillRenderHeard heard;
    RegisterRendererWillRenderCallback(kRendererTypeSprite, &HearWillRender, &heard);
    Matrix4x4f identity;
    identity.SetIdentity();
    const CameraMatrices own = camera.GetCameraMatrices();
    Matrix4x4f viewProjection = own.projection;
    viewProjection.Multiply(own.worldToCamera);

    struct Case
    {
        Camera* current;
        const void* camera;
        Matrix4x4f view, projection, viewProjection;
    };
    const Case cases[] = {
        {&camera, &camera, own.worldToCamera, own.projection, viewProjection},
        {nullptr, nullptr, identity, identity, identity},
    };
    for (const Case& c : cases)
    {
        GetRenderManager()->SetCurrentCamera(c.current);
        heard = WillRenderHeard();
        renderer.RendererWillRender();
        ASSERT_EQ(heard.calls, 1);
        EXPECT_EQ(heard.camera, c.camera);
        EXPECT_TRUE(SameMatrix(heard.matrices.view, c.view));
        EXPECT_TRUE(SameMatrix(heard.matrices.projection, c.projection));
        EXPECT_TRUE(SameMatrix(heard.matrices.viewProjection, c.viewProjection));
    }
    GetRenderManager()->SetCurrentCamera(nullptr);
    UnregisterRendererWillRenderCallback(kRendererTypeSprite, &HearWillRender, &heard);
}

TEST_F(CameraCullingTest, ImageEffectsKeepComponentOrderAndOneEntryEach)
{
    GameObject& holder = Make("camera", {&TypeRecords::Camera, &g_TestRecorderType, &g_TestRecorderType});
    Camera& camera = *holder.QueryComponent<Camera>();
    std::vector<Object*> own;
    for (int i = 0; i < holder.GetComponentCount(); ++i)
        if (holder.GetComponentAtIndex(i).GetType() == &g_TestRecorderType)
            own.push_back(holder.GetComponentPtrAtIndex(i));
    ASSERT_EQ(own.size(), 2u);
    GameObject& otherA = Make("a", {&g_TestRecorderType});
    GameObject& otherB = Make("b", {&g_TestRecorderType});
    Object* a = otherA.QueryComponent<TestRecorder>();
    Object* b = otherB.QueryComponent<TestRecorder>();
    const ImageFilterFunction f = [](Object*, Object*, Object*) {};
    const ImageFilterFunction g = [](Object*, Object*, Object*) {};

    camera.AddImageEffect(ImageFilter{own[1], f, false, false});
    camera.AddImageEffect(ImageFilter{own[0], f, false, false});
    // Index 1 on their own game objects: before the camera's own (2 and 3);
    // adding a again moves it behind b and leaves one entry.
    camera.AddImageEffect(ImageFilter{a, f, false, false});
    camera.AddImageEffect(ImageFilter{b, f, false, false});
    camera.AddImageEffect(ImageFilter{a, f, false, false});
    camera.AddImageEffect(ImageFilter{a, g, false, true});
    std::vector<Object*> order;
    for (const ImageFilter& filter : camera.GetImageEffects())
        order.push_back(filter.behaviour);
    EXPECT_EQ(order, (std::vector<Object*>{b, a, own[0], own[1]}));
    ASSERT_EQ(camera.GetOpaqueImageEffects().size(), 1u);
    EXPECT_EQ(camera.GetOpaqueImageEffects()[0].behaviour, a);

    camera.RemoveImageEffect(a, f);
    EXPECT_EQ(camera.GetImageEffects().size(), 3u);
    EXPECT_EQ(camera.GetOpaqueImageEffects().size(), 1u);
}

TEST_F(CameraCullingTest, WorkersCullTheSameAsTheMainThreadAndResultsWaitForThem)
{
    Camera& camera = MakeCamera();
    camera.GetTransformPtr()->SetPosition(Vector3f(0.0f, 0.0f, -10.0f));
    // Enough renderers for several culling jobs, a known share of them in view.
    int inView = 0;
    for (int i = 0; i < 2500; ++i)
    {
        const bool ahead = i % 3 != 0;
        inView += ahead;
        MakeSpriteAt("s", Vector3f(float(i % 50) * 0.1f, 0.0f, ahead ? 5.0f : -50.0f));
    }
    CameraCullingResult single;
    camera.CullWithFlags(single, 0);
    ASSERT_EQ(int(single.visibleRenderers.size()), inView);

    CreateJobQueue("CullTest", "CullWorker", 3);
    {
        CameraCullingResult threaded;
        camera.CullWithFlags(threaded, 0);
        ASSERT_TRUE(threaded.IsValid());
        ASSERT_EQ(threaded.visibleIndices[0].size(), single.visibleIndices[0].size());
        EXPECT_TRUE(std::equal(threaded.visibleIndices[0].begin(), threaded.visibleIndices[0].end(),
                               single.visibleIndices[0].begin()));
        for (size_t i = 0; i < threaded.visibleRenderers.size(); ++i)
            EXPECT_EQ(threaded.visibleRenderers[i].sceneIndex, threaded.visibleIndices[0][i]);
    }
    DestroyJobQueue();
}

TEST_F(CameraRenderTest, ACurrentCameraChangedByPreCullIsRestored)
{
    static Camera* s_Other;
    Camera& camera = MakeCamera("camera");
    s_Other = &MakeCamera("other");
    CameraRenderHooks hooks;
    hooks.managedPreCull = [](Camera&) { GetRenderManager()->SetCurrentCamera(s_Other); };
    SetCameraRenderHooks(hooks);
    CameraStackState stack;
    GetRenderManager()->SetCurrentCamera(&camera, &stack);
    CameraCullingResult results;
    camera.CullWithFlags(results, 0);
    EXPECT_TRUE(results.IsValid());
    EXPECT_EQ(GetRenderManager()->GetCurrentCamera(), static_cast<RenderManagerCamera*>(&camera));
    EXPECT_EQ(GetRenderManager()->GetCurrentStack(), &stack);
    GetRenderManager()->SetCurrentCamera(nullptr);
}

namespace
{
// A quality manager with one level of the shadow settings asked for.
class ScopedShadowQuality
{
public:
    ScopedShadowQuality(float distance, int32_t shadows) : m_Settings(NewTestObject<QualitySettings>())
    {
        m_Settings->GetLevels().assign(1, QualitySetting());
        m_Settings->GetLevels()[0].shadowDistance = distance;
        m_Settings->GetLevels()[0].shadows = shadows;
        m_Settings->SetCurrentIndex(0);
        SetGameManager(kManagerQualitySettings, m_Settings);
    }
    ~ScopedShadowQuality()
    {
        SetGameManager(kManagerQualitySettings, nullptr);
        DestroySingleObject(m_Settings);
    }

private:
    QualitySettings* m_Settings;
};

// Shows, per group index, the levels its table says, and records what the
// camera asked.
class TableLODManager : public LODGroupManagerInterface
{
public:
    void SetLODBias(float) override {}
    void SetMaximumLODLevel(int32_t) override {}
    void UpdateChangedGroups() override { calls.push_back("update"); }
    LODCameraSelection ComputeCameraLOD(const LODCameraInput& in, Camera& camera, float) override
    {
        calls.push_back("compute");
        input = in;
        asker = &camera;
        return LODCameraSelection{masks, fades, 3};
    }
    void PruneCameraData() override { calls.push_back("prune"); }
    void RemoveCamera(Camera&) override { calls.push_back("remove"); }

    uint8_t masks[3] = {0, 1, 2};
    float fades[3] = {};
    std::vector<std::string> calls;
    LODCameraInput input;
    Camera* asker = nullptr;
};

SceneNode* FindNode(const Renderer& renderer)
{
    RendererScene& scene = *GetRendererScene();
    for (int32_t i = 0; i < scene.GetCount(); ++i)
        if (scene.GetNodes()[i].renderer == &renderer)
            return &scene.GetNodes()[i];
    return nullptr;
}
} // namespace

TEST_F(CameraCullingTest, TheShadowRangeIsTheQualityDistanceWithinTheFarPlane)
{
    Camera& camera = MakeCamera();
    camera.GetTransformPtr()->SetPosition(Vector3f(1.0f, 2.0f, -10.0f));
    {
        CameraCullingResult noManager;
        camera.CullWithFlags(noManager, 0);
        ASSERT_EQ(noManager.loopResults.shadowCullData, &noManager.shadowCullData);
        EXPECT_EQ(noManager.shadowCullData.shadowDistance, 0.0f);
    }
    ScopedShadowQuality quality(40.0f, 2);
    struct Case
    {
        float far;
        float expect;
    };
    for (const Case& c : {Case{30.0f, 30.0f}, Case{1000.0f, 40.0f}})
    {
        camera.SetFar(c.far);
        CameraCullingResult results;
        camera.CullWithFlags(results, 0);
        ASSERT_TRUE(results.IsValid());
        ASSERT_EQ(results.loopResults.shadowCullData, &results.shadowCullData);
        const ShadowCullData& shadows = results.shadowCullData;
        EXPECT_EQ(shadows.shadowDistance, c.expect) << c.far;
        EXPECT_EQ(shadows.cameraPosition, Vector3f(1.0f, 2.0f, -10.0f));
        EXPECT_EQ(shadows.projectionNear, camera.GetProjectionNear());
        EXPECT_EQ(shadows.projectionFar, camera.GetProjectionFar());
        EXPECT_TRUE(SameMatrix(shadows.worldToClip, camera.GetCullingMatrix()));
    }

    // A cull without shadow casters has no shadow range for the loops.
    CameraCullingParameters parameters;
    parameters.camera = &camera;
    CameraCullingResult plain;
    camera.CustomCull(parameters, plain, false);
    ASSERT_TRUE(plain.IsValid());
    EXPECT_EQ(plain.loopResults.shadowCullData, nullptr);
}

TEST_F(CameraCullingTest, ShadowCastingLightsGetTheirCastersCulledOverTheScene)
{
    Camera& camera = MakeCamera();
    camera.GetTransformPtr()->SetPosition(Vector3f(0.0f, 0.0f, -10.0f));
    struct Sprite
    {
        const char* name;
        Vector3f position;
        uint32_t castMode;
    };
    // Off to the side a caster of a light from straight above shades
    // nothing the camera sees; behind the camera it still may.
    const Sprite sprites[] = {{"ahead", Vector3f(0, 0, 0), 1},
                              {"no shadows", Vector3f(1, 0, 0), 0},
                              {"aside", Vector3f(500, 0, 0), 1},
                              {"two-sided above", Vector3f(0, 30, 5), 2}};
    for (const Sprite& sprite : sprites)
    {
        SpriteRenderer& renderer = MakeSpriteAt(sprite.name, sprite.position);
        renderer.SetCastShadows(sprite.castMode);
        // As a loaded renderer takes its settings into its scene entry.
        renderer.AfterLoad(0);
    }
    CreateLightManager();
    Light light(kMemDefault, -9, nullptr);
    SharedLightData& data = light.GetWritableLightData();
    data.type = kLightDirectional;
    data.shadows.type = kShadowHard;
    data.localToWorld.SetPositionAndAxes(Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, -1, 0));
    Matrix4x4f::InvertAffine(data.localToWorld, data.worldToLocal);
    light.Precalc();
    light.SetEnabled(true);
    {
        CameraCullingResult noShadows;
        camera.CullWithFlags(noShadows, 0);
        EXPECT_EQ(noShadows.shadowCasters.size(), 0u);
    }
    {
        ScopedShadowQuality quality(40.0f, 2);
        CameraCullingResult results;
        camera.CullWithFlags(results, 0);
        ASSERT_TRUE(results.IsValid());
        EXPECT_EQ(results.shadowCullData.sceneCulling, &results.sceneCulling);
        ASSERT_EQ(results.shadowCasters.size(), 1u);
        const LightCasterCulling& casters = results.shadowCasters[0];
        EXPECT_EQ(casters.light, light.GetSharedLightData());
        std::vector<std::string> names;
        for (int32_t index : casters.visible[0])
            names.push_back(GetRendererScene()->GetNodes()[index].renderer->GetName());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"ahead", "two-sided above"}));
        EXPECT_TRUE(casters.HasCasters());
        EXPECT_GE(casters.casterMax.y, 30.0f);
    }
    light.SetEnabled(false);
    DestroyLightManager();
}

TEST_F(CameraCullingTest, ThreeHundredRenderersCulledInTwoBatchesMakeOneListInSceneOrder)
{
    Camera& camera = MakeCamera();
    camera.GetTransformPtr()->SetPosition(Vector3f(0.0f, 0.0f, -10.0f));
    // Every third renderer lies far off to the side.
    for (int i = 0; i < 300; ++i)
    {
        const std::string name = "r" + std::to_string(i);
        MakeSpriteAt(name.c_str(), Vector3f(i % 3 == 0 ? 500.0f : float(i % 7) - 3.0f, 0.0f, float(i % 5)));
    }
    struct Case
    {
        int32_t workers;
        int32_t batches;
    };
    std::vector<std::vector<int32_t>> lists;
    for (const Case& c : {Case{0, 1}, Case{4, 2}})
    {
        if (c.workers > 0)
            CreateJobQueue("CameraCullingTest", "Worker", c.workers);
        CameraCullingResult results;
        camera.CullWithFlags(results, 0);
        ASSERT_TRUE(results.IsValid());
        EXPECT_EQ(results.sceneCullingBatches, c.batches) << c.workers;
        ASSERT_EQ(results.visibleIndices[0].size(), results.visibleRenderers.size());
        std::vector<int32_t> indices(results.visibleIndices[0].begin(), results.visibleIndices[0].end());
        EXPECT_EQ(indices.size(), 200u) << c.workers;
        EXPECT_TRUE(std::is_sorted(indices.begin(), indices.end())) << c.workers;
        for (size_t i = 0; i < indices.size(); ++i)
            EXPECT_EQ(results.visibleRenderers[i].sceneIndex, indices[i]) << c.workers;
        lists.push_back(indices);
        if (c.workers > 0)
            DestroyJobQueue();
    }
    EXPECT_EQ(lists[0], lists[1]);
}

TEST_F(CameraCullingTest, RenderersOfALODGroupAreCulledByTheLevelsTheCameraShows)
{
    Camera& camera = MakeCamera();
    camera.GetTransformPtr()->SetPosition(Vector3f(0.0f, 0.0f, -10.0f));
    SpriteRenderer& shown = MakeSpriteAt("level 0 of group 1", Vector3f(0.0f, 0.0f, 0.0f));
    SpriteRenderer& hidden = MakeSpriteAt("level 0 of group 2", Vector3f(0.0f, 0.0f, 0.0f));
    SpriteRenderer& coarse = MakeSpriteAt("level 1 of group 2", Vector3f(0.0f, 0.0f, 0.0f));
    MakeSpriteAt("no group", Vector3f(0.0f, 0.0f, 0.0f));
    struct Entry
    {
        Renderer* renderer;
        uint32_t group;
        uint8_t mask;
    };
    for (const Entry& e : {Entry{&shown, 1, 1}, Entry{&hidden, 2, 1}, Entry{&coarse, 2, 2}})
    {
        SceneNode* node = FindNode(*e.renderer);
        ASSERT_NE(node, nullptr);
        node->flags = (node->flags & ~uint32_t(SceneNode::kLODGroupIndexMask)) | e.group;
        node->lodMask = e.mask;
    }

    // No manager: no LOD test.
    LODGroupManagerInterface* const engineManager = GetLODGroupManager();
    SetLODGroupManager(nullptr);
    {
        CameraCullingResult results;
        camera.CullWithFlags(results, 0);
        EXPECT_EQ(results.visibleRenderers.size(), 4u);
    }
    TableLODManager manager;
    SetLODGroupManager(&manager);
    CameraCullingResult results;
    camera.CullWithFlags(results, 0);
    SetLODGroupManager(engineManager);
    EXPECT_EQ(VisibleNames(results),
              (std::vector<std::string>{"level 0 of group 1", "level 1 of group 2", "no group"}));
    EXPECT_EQ(manager.calls, (std::vector<std::string>{"update", "compute", "prune"}));
    EXPECT_EQ(manager.asker, &camera);
    EXPECT_EQ(manager.input.fieldOfView, camera.GetFov());
    EXPECT_EQ(manager.input.orthographic, camera.GetOrthographic());
    EXPECT_EQ(manager.input.position, Vector3f(0.0f, 0.0f, -10.0f));
}

TEST_F(CameraCullingTest, TheSharedRenderDataFlagsTheReflectionProbesTheCameraSees)
{
    ReflectionProbes::Create();
    Camera& camera = MakeCamera();
    camera.GetTransformPtr()->SetPosition(Vector3f(0.0f, 0.0f, -10.0f));
    struct ProbeCase
    {
        const char* name;
        Vector3f position;
        Vector3f boxOffset;
        uint8_t visible;
    };
    const ProbeCase cases[] = {
        {"ahead", Vector3f(0.0f, 0.0f, 5.0f), Vector3f(0.0f, 0.0f, 0.0f), 1},
        {"behind", Vector3f(0.0f, 0.0f, -40.0f), Vector3f(0.0f, 0.0f, 0.0f), 0},
        // Its position is behind, but its box is moved into view.
        {"box moved into view", Vector3f(0.0f, 0.0f, -40.0f), Vector3f(0.0f, 0.0f, 45.0f), 1},
        {"far aside", Vector3f(900.0f, 0.0f, 5.0f), Vector3f(0.0f, 0.0f, 0.0f), 0},
    };
    std::vector<ReflectionProbe> probes(std::size(cases));
    for (size_t i = 0; i < probes.size(); ++i)
    {
        probes[i].name = cases[i].name;
        probes[i].instanceID = -2 - int32_t(i);
        probes[i].position = cases[i].position;
        probes[i].boxOffset = cases[i].boxOffset;
        GetReflectionProbes()->AddProbe(probes[i]);
    }
    GetReflectionProbes()->UpdateSceneData();
    GetGlobalShaderPassContext().keywords.Enable(3);
    {
        CameraCullingResult results;
        camera.CullWithFlags(results, 0);
        ASSERT_TRUE(results.IsValid());
        // A probe added after the cull is not in this render's snapshot.
        ReflectionProbe late;
        late.instanceID = -99;
        GetReflectionProbes()->AddProbe(late);
        GetReflectionProbes()->UpdateSceneData();

        CameraSharedRenderData& shared = camera.GetSharedRenderData(results);
        EXPECT_EQ(&camera.GetSharedRenderData(results), &shared);
        ASSERT_EQ(shared.probeVisible.size(), std::size(cases));
        for (size_t i = 0; i < std::size(cases); ++i)
            EXPECT_EQ(shared.probeVisible[i], cases[i].visible) << cases[i].name;
        EXPECT_EQ(shared.lights, &results.activeLights);
        EXPECT_TRUE(shared.globalKeywords.IsEnabled(3));
        GetReflectionProbes()->RemoveProbe(late);
    }
    for (ReflectionProbe& probe : probes)
        GetReflectionProbes()->RemoveProbe(probe);
    ReflectionProbes::Destroy();
}

TEST_F(CameraCullingTest, TheSharedRenderDataHoldsOneLightmapReferenceForTheRender)
{
    Camera& camera = MakeCamera();
    LightmapSettings* settings = NewTestObject<LightmapSettings>();
    settings->Reset();
    SetGameManager(kManagerLightmapSettings, settings);
    settings->GetLightmaps().resize(1);
    settings->UpdateSharedData();
    SharedLightmapSettingsData* taken = nullptr;
    {
        CameraCullingResult results;
        camera.CullWithFlags(results, 0);
        CameraSharedRenderData& shared = camera.GetSharedRenderData(results);
        camera.GetSharedRenderData(results);
        taken = shared.lightmaps;
        ASSERT_NE(taken, nullptr);
        EXPECT_EQ(taken->GetRefCount(), 2);
        // A change during the render leaves the render its snapshot.
        settings->GetLightmaps().resize(3);
        settings->UpdateSharedData();
        EXPECT_EQ(taken->lightmaps.size(), 1u);
        taken->AddRef();
    }
    // Released with the results: only this test's reference is left.
    EXPECT_EQ(taken->GetRefCount(), 1);
    taken->Release();
    SetGameManager(kManagerLightmapSettings, nullptr);
    DestroySingleObject(settings);

    // Without lightmap settings the render holds none.
    CameraCullingResult results;
    camera.CullWithFlags(results, 0);
    EXPECT_EQ(camera.GetSharedRenderData(results).lightmaps, nullptr);
}

TEST_F(CameraCullingTest, ARenderEmptiesTheCamerasShadowMapCache)
{
    Camera& camera = MakeCamera();
    ASSERT_NE(camera.GetShadowMapCache(), nullptr);
    CachedShadowRecord record{};
    camera.GetShadowMapCache()->Insert(7, record);
    RecordingPerformFunction perform;
    camera.StandaloneRender(0, nullptr, core::string(), perform);
    EXPECT_EQ(perform.calls, 1);
    EXPECT_EQ(camera.GetShadowMapCache()->GetCount(), 0u);
}

TEST_F(CameraRenderTest, UnderASkyboxOnlyDepthAndStencilAreClearedUnlessTheDeviceAsksForColour)
{
    RenderSettings* settings = NewTestObject<RenderSettings>();
    {
        LogCapture quiet;
        settings->Reset();
    }
    Material* skybox = NewTestObject<Material>();
    settings->m_SkyboxMaterial.instanceID = skybox->GetInstanceID();
    SetGameManager(kManagerRenderSettings, settings);
    Camera& camera = MakeCamera();
    camera.SetBackgroundColor(ColorRGBAf(0.5f, 1.0f, 0.25f, 0.75f));
    ASSERT_EQ(camera.GetSkyboxMaterial(), skybox);
    struct Case
    {
        uint32_t clearFlags;
        bool deviceAsks;
        unsigned mask;
        ColorRGBAf color;
    };
    const ColorRGBAf none(0, 0, 0, 0), background(0.5f, 1.0f, 0.25f, 0.75f);
    for (const Case& c :
         {Case{1, false, 6, none}, Case{1, true, 7, none}, Case{2, true, 7, background}, Case{3, true, 6, background}})
    {
        SCOPED_TRACE(c.clearFlags * 10 + c.deviceAsks);
        GetGraphicsCaps().clearsColorUnderSkybox = c.deviceAsks;
        camera.SetClearFlags(c.clearFlags);
        m_Device.calls.clear();
        camera.Clear();
        const std::vector<std::string> calls = m_Device.CallsNamed({"Clear"});
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0], Call("Clear", c.mask, c.color, 1.0f, 0));
    }
    SetGameManager(kManagerRenderSettings, nullptr);
    DestroySingleObject(skybox);
    DestroySingleObject(settings);
}

// An enabled skybox component on the camera's game object with a material
// wins over the render settings' sky; disabled, without a material or naming
// one that is gone (reported once), the render settings' sky is drawn.
TEST_F(CameraRenderTest, AnEnabledSkyboxComponentsMaterialWinsOverTheRenderSettingsSky)
{
    RenderSettings* settings = NewTestObject<RenderSettings>();
    {
        LogCapture quiet;
        settings->Reset();
    }
    Material* sky = NewTestObject<Material>();
    Material* own = NewTestObject<Material>();
    settings->m_SkyboxMaterial.instanceID = sky->GetInstanceID();
    SetGameManager(kManagerRenderSettings, settings);
    GameObject& gameObject = Make("camera", {&TypeRecords::Camera, &TypeRecords::Skybox});
    Camera& camera = *gameObject.QueryComponent<Camera>();
    Skybox& skybox = *gameObject.QueryComponent<Skybox>();
    constexpr int32_t kGone = 987654;
    const struct
    {
        const char* what;
        bool enabled;
        int32_t material;
        Material* expected;
    } cases[] = {
        {"enabled with a material", true, own->GetInstanceID(), own},
        {"disabled", false, own->GetInstanceID(), sky},
        {"without a material", true, 0, sky},
        {"naming a missing material", true, kGone, sky},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        skybox.SetEnabled(c.enabled);
        skybox.SetMaterialInstanceID(c.material);
        LogCapture capture;
        EXPECT_EQ(c.expected, camera.GetSkyboxMaterial());
        EXPECT_EQ(c.expected, camera.GetSkyboxMaterial());
        const std::string text = capture.Text();
        const std::string report = "its material " + std::to_string(kGone) + " is missing";
        const size_t missing = text.find(report);
        EXPECT_EQ(c.material == kGone, missing != std::string::npos) << text;
        if (missing != std::string::npos)
            EXPECT_EQ(std::string::npos, text.find(report, missing + 1)) << "reported once: " << text;
    }
    SetGameManager(kManagerRenderSettings, nullptr);
    DestroySingleObject(own);
    DestroySingleObject(sky);
    DestroySingleObject(settings);
}

namespace
{
Camera* s_Outer = nullptr;
Camera* s_Inner = nullptr;
Vector3f s_PositionAfterInner;
} // namespace

TEST_F(CameraRenderTest, AStandaloneRenderPutsBackTheStateItFound)
{
    FastPropertyName depthName;
    depthName.Init("_CameraDepthTexture");
    ShaderPropertySheet& globals = *GetGlobalShaderProperties();
    globals.SetTextureWithId(TexturePropertyNames(depthName), TextureID(77), 2, 0);
    Matrix4x4f view;
    view.SetTranslate(Vector3f(1.0f, 2.0f, 3.0f));
    m_Device.SetViewMatrix(view);
    m_Device.SetViewport(RectInt(1, 2, 30, 40));
    m_Device.SetScissorRect(RectInt(5, 6, 7, 8));

    Camera& camera = MakeCamera();
    camera.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.5f, 0.5f));
    RecordingPerformFunction perform;
    perform.inside = [](Camera&, CameraCullingResult&)
    {
        // The render's own depth texture replaces the global one meanwhile.
        FastPropertyName name;
        name.Init("_CameraDepthTexture");
        GetGlobalShaderProperties()->SetTextureWithId(TexturePropertyNames(name), TextureID(5), 2, 0);
    };
    camera.StandaloneRender(kRenderFlagSetViewport, nullptr, core::string(), perform);
    ASSERT_EQ(perform.calls, 1);

    EXPECT_EQ(m_Device.GetViewport(), RectInt(1, 2, 30, 40));
    EXPECT_TRUE(m_Device.IsScissorEnabled());
    EXPECT_EQ(m_Device.GetScissorRect(), RectInt(5, 6, 7, 8));
    EXPECT_TRUE(SameMatrix(m_Device.GetViewMatrix(), view));
    const int index = globals.FindProperty(depthName, kShaderParamTexture);
    ASSERT_GE(index, 0);
    EXPECT_EQ(globals.GetTextureValue(index).texEnv.textureID, 77u);

    // A camera rendered from inside another's render gives the outer camera
    // its own set-up back.
    s_Outer = &MakeCamera("outer");
    s_Inner = &MakeCamera("inner");
    s_Outer->GetTransformPtr()->SetPosition(Vector3f(4.0f, 0.0f, 0.0f));
    s_Inner->GetTransformPtr()->SetPosition(Vector3f(-9.0f, 0.0f, 0.0f));
    perform.inside = [](Camera&, CameraCullingResult&)
    {
        RecordingPerformFunction innerPerform;
        s_Inner->StandaloneRender(0, nullptr, core::string(), innerPerform);
        int position = -1;
        FindVectorParam("_WorldSpaceCameraPos", position);
        const Vector4f value = GetGfxDevice()->GetCachedState().builtinVectors[position];
        s_PositionAfterInner = Vector3f(value.x, value.y, value.z);
    };
    s_Outer->StandaloneRender(0, nullptr, core::string(), perform);
    EXPECT_EQ(s_PositionAfterInner, Vector3f(4.0f, 0.0f, 0.0f));
}

namespace
{
Camera* s_Doomed = nullptr;
// A script callback that destroys the camera's game object.
void DestroyDoomed(Camera& camera)
{
    s_Order.push_back("callback of " + std::string(camera.GetGameObject().GetName()));
    if (s_Doomed != &camera)
        return;
    s_Doomed = nullptr;
    DestroyObjectChecked(&camera.GetGameObject());
}
void NoteGUI(Camera& camera, uint32_t, const RectInt&, ShaderPassContext&)
{
    DestroyDoomed(camera);
}
} // namespace

// A camera whose own render callback destroys it: the render ends there
// without touching it again, its culling result is freed (the leak checker
// sees it), and the next camera renders as usual.
TEST_F(CameraRenderTest, ACameraDestroyedByItsOwnCallbackEndsItsRenderAndFreesItsCulling)
{
    const char* const kCallbacks[] = {"pre-cull", "pre-render", "post-render", "GUI layer"};
    for (const char* callback : kCallbacks)
        for (bool standalone : {false, true})
        {
            SCOPED_TRACE(std::string(callback) + (standalone ? ", stand-alone" : ", by the render manager"));
            const std::string which = callback;
            CameraRenderHooks hooks;
            if (which == "pre-cull")
                hooks.managedPreCull = &DestroyDoomed;
            else if (which == "pre-render")
                hooks.managedPreRender = &DestroyDoomed;
            else if (which == "post-render")
                hooks.managedPostRender = &DestroyDoomed;
            else
                hooks.renderGUILayer = &NoteGUI;
            SetCameraRenderHooks(hooks);
            Camera& doomed = MakeCamera("doomed");
            Camera& next = MakeCamera("next");
            next.SetDepth(1.0f);
            const int32_t doomedID = doomed.GetInstanceID();
            s_Doomed = &doomed;
            s_Order.clear();
            if (standalone)
            {
                RecordingPerformFunction perform;
                doomed.StandaloneRender(0, nullptr, core::string(), perform);
            }
            else
                GetRenderManager()->RenderCameras(0);
            EXPECT_EQ(nullptr, GetObjectTable()->Find(doomedID)) << "destroyed";
            EXPECT_EQ(std::count(s_Order.begin(), s_Order.end(), "callback of doomed"), 1);
            if (!standalone)
            {
                EXPECT_EQ(s_Order.back(), "callback of next") << "the next camera rendered";
            }
            EXPECT_EQ(GetRenderManager()->GetOnscreenCameras().size(), 1u);
            EXPECT_FALSE(next.IsRendering());
            SetCameraRenderHooks(CameraRenderHooks());
            DestroyObjectChecked(&next.GetGameObject());
        }
}
