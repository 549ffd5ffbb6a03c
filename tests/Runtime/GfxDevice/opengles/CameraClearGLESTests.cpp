// Cameras drawn headless on the OpenGL ES device on Mesa through the render
// manager: a camera clearing the whole surface, then a camera clearing its
// left-half viewport to a solid colour, which this device draws with the
// built-in clear shader loaded from the built-in resources file, and
// drawing a mesh renderer with an unlit material; read back against the
// expected colours and a reference frame.

#include "Runtime/Camera/Camera.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GI/RenderManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "tests/Runtime/Camera/CameraTestSupport.h"
#include "tests/Runtime/GfxDevice/opengles/DeviceTestSupport.h"
#include "tests/Runtime/GfxDevice/opengles/MesaBuiltinResources.h"
#include "tests/Runtime/GfxDevice/opengles/MesaSceneObjects.h"
#include "tests/Runtime/Graphics/RendererTestSupport.h"
#include "tests/TestSupport/WrittenShaderReader.h"
#include "tools/DataBuilder/BuiltinShaders.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace glestest
{
namespace
{
class MesaCameraClearTest : public MesaDeviceTest
{
protected:
    void SetUp() override
    {
        MesaDeviceTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        static const bool started = []
        {
            EnsureGameObjectTestEngine();
            StartMeshRendererClassHooks();
            ClassImplementation::Find(&TypeRecords::Camera)->initializeHook();
            GetMessageHandler().ResolveCallbacks();
            return true;
        }();
        (void)started;
        ResetScreenState();
        ReportScreenGeometry(kSurfaceSize, kSurfaceSize, kLandscapeLeft);
        RenderManager::Create();
        StartShaderRuntimeForScene();
        m_Resources.Start();
        ASSERT_FALSE(HasFatalFailure());
    }

    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            for (auto it = m_GameObjects.rbegin(); it != m_GameObjects.rend(); ++it)
                DestroyObjectChecked(*it);
            m_Objects.DestroyAll();
            RenderManager::Destroy();
            ResetScreenState();
            StopShaderRuntimeForScene();
            m_Resources.Stop();
        }
        MesaDeviceTest::TearDown();
    }

    // The render-loop tests' opaque shader: the vertex colour tinted by
    // _Color, no lighting, depth written.
    Shader* LoadUnlitShader()
    {
        SerializedShader description;
        WrittenShader written;
        std::string error;
        if (!ReadShaderDescription(std::string(TestDataFolder()) + "/renderloops", "InstancedColored.shader",
                                   description, error) ||
            !WriteParsedShader("Unlit", description, 0, written, error))
        {
            ADD_FAILURE() << error;
            return nullptr;
        }
        Shader& shader = m_Objects.Make<Shader>();
        ReadWrittenShader(written, shader);
        return &shader;
    }

    // An orthographic camera of half-height 1 looking down +z from z = -10,
    // clearing its viewport to a solid colour.
    Camera& MakeCamera(const char* name, float depth, const Rectf& viewport, const ColorRGBAf& background,
                       uint32_t cullingMask)
    {
        GameObject* gameObject = CreateGameObject(name, "Transform", nullptr);
        AddComponent(*gameObject, &TypeRecords::Camera);
        m_GameObjects.push_back(gameObject);
        gameObject->GetTransformPtr()->SetPosition(Vector3f(0, 0, -10));
        Camera& camera = *gameObject->QueryComponent<Camera>();
        camera.SetOrthographic(true);
        camera.SetOrthographicSize(1.0f);
        camera.SetClearFlags(Camera::kClearSolidColor);
        camera.SetBackgroundColor(background);
        camera.SetNormalizedViewportRect(viewport);
        camera.SetDepth(depth);
        camera.SetCullingMask(cullingMask);
        return camera;
    }

    // A white quad from (x0, y0) to (x1, y1) at z = 0 drawn with the material.
    void MakeQuad(float x0, float y0, float x1, float y1, Material& material)
    {
        Mesh& mesh = m_Objects.Make<Mesh>();
        const Vector3f positions[] = {Vector3f(x0, y0, 0), Vector3f(x1, y0, 0), Vector3f(x1, y1, 0),
                                      Vector3f(x0, y1, 0)};
        const ColorRGBAf white(1, 1, 1, 1);
        const ColorRGBAf colors[] = {white, white, white, white};
        mesh.SetVertices(positions, 4);
        mesh.SetColors(colors, 4);
        const uint16_t indices[] = {0, 1, 2, 0, 2, 3};
        mesh.SetIndices(indices, 6, 0, kMeshTopologyTriangles, Mesh::kIndices16Bit);
        mesh.RecalculateBounds();
        GameObject* gameObject = CreateGameObject("quad", "Transform", nullptr);
        AddComponent(*gameObject, &TypeRecords::MeshFilter);
        AddComponent(*gameObject, &TypeRecords::MeshRenderer);
        m_GameObjects.push_back(gameObject);
        gameObject->QueryComponent<MeshFilter>()->SetSharedMesh(mesh.GetInstanceID());
        MeshRenderer& renderer = *gameObject->QueryComponent<MeshRenderer>();
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(material.GetInstanceID(), 0);
    }

    Image RenderFrame(GfxDrawCounters& counters)
    {
        m_Device->BeginFrame();
        m_Device->GetFrameStats().ResetFrameCounters();
        RenderManager& manager = *GetRenderManager();
        manager.ApplyPendingCameras();
        manager.RenderCameras(0);
        counters = m_Device->GetFrameStats().GetDrawCounters();
        return ReadFrame();
    }

    MesaBuiltinResources m_Resources;
    SceneObjects m_Objects;
    std::vector<GameObject*> m_GameObjects;
};

bool Near(const Pixel& actual, const Pixel& expected, int tolerance)
{
    for (int i = 0; i < 4; ++i)
        if (std::abs(int(actual[i]) - int(expected[i])) > tolerance)
            return false;
    return true;
}

std::string Text(const Pixel& p)
{
    return std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]) + " " + std::to_string(p[3]);
}

struct Probe
{
    const char* where;
    int x;
    int y;
    Pixel expected;
};

TEST_F(MesaCameraClearTest, AHalfViewportClearAndAnUnlitMeshOverAFullScreenClearMatchTheReference)
{
    ASSERT_TRUE(GetGraphicsCaps().clearNeedsFullViewport) << "this device draws a partial clear";
    Shader* unlit = LoadUnlitShader();
    ASSERT_NE(nullptr, unlit);
    Material& material = m_Objects.Make<Material>();
    material.SetShader(unlit);
    FastPropertyName color;
    color.Init("_Color");
    material.SetColor(color, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f));
    // The back camera draws nothing but its clear; the front one covers the
    // left half, x in -0.5..0.5 over its 32 columns.
    MakeCamera("back", 0.0f, Rectf(0, 0, 1, 1), ColorRGBAf(0.2f, 0.4f, 0.8f, 1.0f), 0);
    MakeCamera("front", 1.0f, Rectf(0, 0, 0.5f, 1), ColorRGBAf(1.0f, 0.5f, 0.0f, 1.0f), ~0u);
    MakeQuad(-0.25f, -0.5f, 0.25f, 0.5f, material);

    const std::string reference = std::string(TestDataFolder()) + "/renderloops/half-viewport-clear-64x64.png";
    Image expected;
    const bool write = std::getenv("CORVA_WRITE_CLEAR_REFERENCE") != nullptr;
    if (!write)
        ASSERT_TRUE(ReadPNG(reference, expected)) << reference;
    // The second frame after the built-in resources were destroyed and
    // loaded again: the clear finds the new clear shader.
    for (int frame = 0; frame < 2; ++frame)
    {
        SCOPED_TRACE(frame == 0 ? "first frame" : "after the built-in resources were loaded again");
        if (frame == 1)
        {
            StopShaderRuntimeForScene();
            m_Resources.Stop();
            StartShaderRuntimeForScene();
            m_Resources.Start();
            ASSERT_FALSE(HasFatalFailure());
        }
        GfxDrawCounters counters{};
        const Image image = RenderFrame(counters);
        EXPECT_EQ(2, counters.drawCalls) << "the drawn clear of the half viewport and the quad";
        // Pixel centres; rows count from the bottom.
        const Probe probes[] = {
            {"full-screen clear, right half", 48, 32, {51, 102, 204, 255}},
            {"full-screen clear, right edge", 63, 0, {51, 102, 204, 255}},
            {"half-viewport clear, left edge", 0, 63, {255, 128, 0, 255}},
            {"half-viewport clear beside the quad", 4, 32, {255, 128, 0, 255}},
            {"half-viewport clear at its right edge", 31, 32, {255, 128, 0, 255}},
            {"half-viewport clear above the quad", 16, 56, {255, 128, 0, 255}},
            {"the unlit quad", 16, 32, {0, 255, 0, 255}},
            {"the unlit quad's corner", 9, 17, {0, 255, 0, 255}},
        };
        for (const Probe& probe : probes)
            EXPECT_TRUE(Near(At(image, probe.x, probe.y), probe.expected, 2))
                << probe.where << ": " << Text(At(image, probe.x, probe.y)) << " expected " << Text(probe.expected);
        if (write && frame == 0)
        {
            ASSERT_TRUE(WritePNG(reference, image));
            ASSERT_TRUE(ReadPNG(reference, expected));
        }
        EXPECT_TRUE(MatchesImage("HalfViewportClear", image, expected, 2));
        if (HasFailure())
            WritePNG(::testing::TempDir() + "HalfViewportClear-frame.png", image);
    }
}
} // namespace
} // namespace glestest
