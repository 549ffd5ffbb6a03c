// Cameras drawn headless on the OpenGL ES device on Mesa through the render
// manager: a camera clearing the whole surface, then a camera clearing its
// left-half viewport to a solid colour, which this device draws with the
// built-in clear shader loaded from the built-in resources file, and
// drawing a mesh renderer with an unlit material; read back against the
// expected colours and a reference frame.

#include "Runtime/Camera/Camera.h"
#include "Runtime/GI/RenderManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "tests/Runtime/GfxDevice/opengles/MesaBuiltinResources.h"
#include "tests/Runtime/GfxDevice/opengles/MesaCameraScene.h"
#include "tests/TestSupport/WrittenShaderReader.h"
#include "tools/DataBuilder/BuiltinShaders.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace glestest
{
namespace
{
class MesaCameraClearTest : public MesaCameraSceneTest
{
protected:
    void SetUp() override
    {
        MesaCameraSceneTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_Resources.Start();
        ASSERT_FALSE(HasFatalFailure());
    }

    void AfterShaderRuntimeStopped() override { m_Resources.Stop(); }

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

    // A camera of the orthographic scene camera's view over a part of the
    // screen, drawing the layers of the mask.
    Camera& MakeCamera(const char* name, float depth, const Rectf& viewport, const ColorRGBAf& background,
                       uint32_t cullingMask)
    {
        Camera& camera = MakeOrthographicCamera(name, background);
        camera.SetNormalizedViewportRect(viewport);
        camera.SetDepth(depth);
        camera.SetCullingMask(cullingMask);
        return camera;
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
    MakeQuadRenderer("quad", -0.25f, -0.5f, 0.25f, 0.5f, 0.0f, ColorRGBAf(1, 1, 1, 1), material);

    const std::string reference = std::string(TestDataFolder()) + "/renderloops/half-viewport-clear-64x64.png";
    Image expected;
    const bool write = std::getenv("CORVA_WRITE_CLEAR_REFERENCE") != nullptr;
    if (!write)
    {
        ASSERT_TRUE(ReadPNG(reference, expected)) << reference;
    }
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
        ExpectProbes(image,
                     {
                         {"full-screen clear, right half", 48, 32, {51, 102, 204, 255}},
                         {"full-screen clear, right edge", 63, 0, {51, 102, 204, 255}},
                         {"half-viewport clear, left edge", 0, 63, {255, 128, 0, 255}},
                         {"half-viewport clear beside the quad", 4, 32, {255, 128, 0, 255}},
                         {"half-viewport clear at its right edge", 31, 32, {255, 128, 0, 255}},
                         {"half-viewport clear above the quad", 16, 56, {255, 128, 0, 255}},
                         {"the unlit quad", 16, 32, {0, 255, 0, 255}},
                         {"the unlit quad's corner", 9, 17, {0, 255, 0, 255}},
                     },
                     2);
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
