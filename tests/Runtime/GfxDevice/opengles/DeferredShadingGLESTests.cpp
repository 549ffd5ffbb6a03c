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
// The scene, its materials and the shared expectations come from DeferredSceneTest, stacked here
// on the Mesa camera fixture. The tests below choose the rendering path, the tolerances and the
// names under which frames are kept.
typedef DeferredSceneTest<MesaCameraSceneTest> MesaDeferredShadingTest;

// Two independent checks run for each setting: the deferred frame against a forward frame of the
// same scene, and the deferred frame against an image on disk. The first catches a difference
// between the paths, the second a change that moves both alike.
TEST_F(MesaDeferredShadingTest, ADeferredFrameMatchesTheForwardFrameOfTheSameSceneInLDRAndHDR)
{
    ASSERT_NE(nullptr, m_Lit);
    Camera& camera = MakeScene();
    camera.SetRenderingPath(3);
    // A camera that fell back would draw both frames through the forward path, and comparing them
    // would prove nothing.
    ASSERT_EQ(3, camera.CalculateRenderingPath()) << "the camera would fall back to forward";
    WhitenDeferredMaterial();
    // A fatal assertion inside a helper returns only from that helper, so the test has to stop
    // itself here.
    ASSERT_FALSE(HasFatalFailure());
    const std::string reference = std::string(TestDataFolder()) + "/renderloops/deferred-shading-64x64.png";
    Image expected;
    // With the variable set, the file is neither read nor compared. The comparison with the
    // forward frame still runs.
    const bool write = std::getenv("CORVA_WRITE_DEFERRED_REFERENCE") != nullptr;
    if (!write)
    {
        ASSERT_TRUE(ReadPNG(reference, expected)) << reference;
    }
    for (bool hdr : {false, true})
    {
        SCOPED_TRACE(hdr ? "HDR" : "LDR");
        // Tiers 0, 1 and 2 are all switched, so the result doesn't depend on which of them is
        // active.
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
            // Only the LDR pass writes the reference. On a normal run the HDR frame is held to
            // that same image, so both settings must land within the tolerance of one picture.
            if (!hdr)
                ASSERT_TRUE(WritePNG(reference, deferred));
        }
        else
            EXPECT_TRUE(MatchesImage(hdr ? "DeferredShading-hdr-reference" : "DeferredShading-reference", deferred,
                                     expected, 4));
        // The lit quads and the plane: the frames are not black.
        EXPECT_GT(int(At(deferred, 24, 32)[0]), 60) << "the plane under the first light";
        // Two black frames would match each other, so a lower bound on brightness is checked as
        // well.
        EXPECT_GT(int(At(deferred, 8, 52)[1]), 30) << "the plane";
    }
}
TEST_F(MesaDeferredShadingTest, AReflectionProbeBoxTintsTheQuadInsideIt)
{
    ExpectAProbeBoxToTintTheQuadInsideIt();
}
TEST_F(MesaDeferredShadingTest, ALegacyDeferredFrameMatchesTheForwardFrameInLDRAndHDR)
{
    // The LDR light buffer holds 2^-light in eight bits.
    ExpectPathToMatchTheForwardFrame(2, 6, "LegacyDeferred");
}

TEST_F(MesaDeferredShadingTest, AQuadAboveTheOthersIsLitWhereItIsDrawn)
{
    ExpectAQuadAboveTheOthersToBeLitWhereItIsDrawn("DeferredShading-high");
}

TEST_F(MesaDeferredShadingTest, AForwardObjectsDepthPassLeavesTheLightsWhereTheyWere)
{
    ExpectTheForwardObjectsDepthPassToKeepTheLights("DeferredShading-forward-depth");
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
        // The expected values below are 0.5 / 5 * 255 = 25.5, about 26, for the plane and 0.7 / 5
        // * 255 = 35.7, about 36, for the quad's red channel.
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
