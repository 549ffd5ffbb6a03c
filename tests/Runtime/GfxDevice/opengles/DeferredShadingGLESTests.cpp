// The deferred shading path drawn headless on the OpenGL ES device on Mesa
// through the camera: the deferred scene once through the forward path and
// once through a deferred one.

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/GI/ReflectionProbes.h"
#include "Runtime/Graphics/RenderTexture/RenderTexture.h"
#include "tests/Runtime/GfxDevice/opengles/DeferredScene.h"
#include "tests/Runtime/GfxDevice/opengles/MesaCameraScene.h"

#include <cstdlib>
#include <string>
#include <tuple>

namespace glestest
{
namespace deferredshading
{
typedef DeferredSceneTest<MesaCameraSceneTest> MesaDeferredShadingTest;

TEST_F(MesaDeferredShadingTest, ADeferredFrameMatchesTheForwardFrameOfTheSameSceneInLDRAndHDR)
{
    ASSERT_NE(nullptr, m_Lit);
    Camera& camera = MakeScene();
    camera.SetRenderingPath(3);
    ASSERT_EQ(3, camera.CalculateRenderingPath()) << "the camera would fall back to forward";
    WhitenDeferredMaterial();
    ASSERT_FALSE(HasFatalFailure());
    const std::string reference = std::string(TestDataFolder()) + "/renderloops/deferred-shading-64x64.png";
    Image expected;
    const bool write = std::getenv("CORVA_WRITE_DEFERRED_REFERENCE") != nullptr;
    if (!write)
    {
        ASSERT_TRUE(ReadPNG(reference, expected)) << reference;
    }
    for (bool hdr : {false, true})
    {
        SCOPED_TRACE(hdr ? "HDR" : "LDR");
        for (int32_t tier = 0; tier < 3; ++tier)
            m_Graphics->GetTierSettings(tier).useHDR = hdr;
        camera.SetHDR(hdr);
        const Image forward = Render(camera, 1);
        const Image deferred = Render(camera, 3);
        KeepFrame(hdr ? "DeferredShading-forward-hdr.png" : "DeferredShading-forward.png", forward);
        KeepFrame(hdr ? "DeferredShading-deferred-hdr.png" : "DeferredShading-deferred.png", deferred);
        EXPECT_TRUE(MatchesImage(hdr ? "DeferredShading-hdr-versus-forward" : "DeferredShading-versus-forward",
                                 deferred, forward, 4));
        if (write)
        {
            if (!hdr)
                ASSERT_TRUE(WritePNG(reference, deferred));
        }
        else
            EXPECT_TRUE(MatchesImage(hdr ? "DeferredShading-hdr-reference" : "DeferredShading-reference", deferred,
                                     expected, 4));
        // The lit quads and the plane: the frames are not black.
        EXPECT_GT(int(At(deferred, 24, 32)[0]), 60) << "the plane under the first light";
        EXPECT_GT(int(At(deferred, 8, 52)[1]), 30) << "the plane";
    }
}
TEST_F(MesaDeferredShadingTest, AReflectionProbeBoxTintsTheQuadInsideIt)
{
    ASSERT_NE(nullptr, m_Lit);
    ASSERT_NE(nullptr, m_Reflections);
    m_Specular = ColorRGBAf(0.5f, 0.5f, 0.5f, 1);
    Camera& camera = MakeScene();
    WhitenDeferredMaterial();
    ASSERT_FALSE(HasFatalFailure());

    // A blue cube map for the probe, every face cleared.
    RenderTexture& cube = MakeObject<RenderTexture>();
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
        m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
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
TEST_F(MesaDeferredShadingTest, ALegacyDeferredFrameMatchesTheForwardFrameInLDRAndHDR)
{
    ASSERT_NE(nullptr, m_Lit);
    Camera& camera = MakeScene();
    camera.SetRenderingPath(2);
    ASSERT_EQ(2, camera.CalculateRenderingPath()) << "the camera would fall back to forward";
    WhitenDeferredMaterial();
    ASSERT_FALSE(HasFatalFailure());
    for (bool hdr : {false, true})
    {
        SCOPED_TRACE(hdr ? "HDR" : "LDR");
        for (int32_t tier = 0; tier < 3; ++tier)
            m_Graphics->GetTierSettings(tier).useHDR = hdr;
        camera.SetHDR(hdr);
        const Image forward = Render(camera, 1);
        const Image legacy = Render(camera, 2);
        KeepFrame(hdr ? "LegacyDeferred-hdr.png" : "LegacyDeferred.png", legacy);
        // The LDR light buffer holds 2^-light in eight bits.
        EXPECT_TRUE(MatchesImage(hdr ? "LegacyDeferred-hdr-versus-forward" : "LegacyDeferred-versus-forward", legacy,
                                 forward, 6));
        EXPECT_GT(int(At(legacy, 24, 32)[0]), 60) << "the plane under the first light";
    }
}

TEST_F(MesaDeferredShadingTest, WithoutLightsTheFakeLightBufferShowsTheUnlitColour)
{
    ASSERT_NE(nullptr, m_Lit);
    Camera& camera = MakeScene(false);
    WhitenDeferredMaterial();
    ASSERT_FALSE(HasFatalFailure());
    for (bool hdr : {false, true})
    {
        SCOPED_TRACE(hdr ? "HDR" : "LDR");
        for (int32_t tier = 0; tier < 3; ++tier)
            m_Graphics->GetTierSettings(tier).useHDR = hdr;
        camera.SetHDR(hdr);
        const Image legacy = Render(camera, 2);
        KeepFrame(hdr ? "LegacyDeferred-unlit-hdr.png" : "LegacyDeferred-unlit.png", legacy);
        // A fifth of the colours: the plane's 0.5 and the red quad's 0.7.
        ExpectProbes(legacy,
                     {
                         {"the plane", 8, 52, {26, 26, 26, 255}},
                         {"the red quad", 15, 32, {36, 5, 5, 255}},
                     },
                     3);
    }
}
} // namespace deferredshading
} // namespace glestest
