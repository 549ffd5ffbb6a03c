// The deferred scene drawn through the camera on the Metal device, against
// its forward frame and the frame the OpenGL ES device keeps as reference.

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderLoops/CameraRenderLoop.h"
#include "Runtime/Camera/RenderLoops/MotionVectors.h"
#include "Runtime/Camera/RenderLoops/RenderLoopPropertyNames.h"
#include "Runtime/Core/Object.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GfxDevice/metal/MetalTextures.h"
#include "Runtime/Graphics/RenderTexture/RenderTexture.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/GlobalShaderProperties.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "tests/Runtime/GfxDevice/metal/MetalCameraScene.h"
#include "tests/Runtime/GfxDevice/opengles/DeferredScene.h"
#include "tests/TestSupport/FrameImages.h"
#include "tests/TestSupport/TestPaths.h"

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

namespace metaltest
{
namespace deferredmetal
{
typedef glestest::DeferredSceneTest<MetalCameraSceneTest> MetalDeferredShadingTest;
using glestest::At;
using glestest::Image;
using glestest::MatchesImage;

// The Metal texture a global texture property names now, or null.
metal::MTLTexture* GlobalTextureMetal(const FastPropertyName& name)
{
    ShaderPropertySheet* globals = GetGlobalShaderProperties();
    if (globals == nullptr)
        return nullptr;
    const ShaderTextureLookup found = ShaderPropertySheetLookup(*globals).FindTexture(name.index, kTexDim2D);
    return found.found ? GetMetalTexture(found.textureID) : nullptr;
}

// The names of the render textures that exist now.
std::vector<std::string> RenderTextureNamesMetal()
{
    std::vector<std::string> names;
    GetObjectTable()->ForEach(
        [&](int32_t, Object* object)
        {
            if (object != nullptr && object->Is<RenderTexture>())
                names.push_back(object->GetName());
        });
    return names;
}

TEST_F(MetalDeferredShadingTest, ADeferredFrameMatchesTheForwardFrameAndTheOpenGLESReferenceInLDRAndHDR)
{
    ASSERT_NE(nullptr, m_Lit);
    Camera& camera = MakeScene();
    camera.SetRenderingPath(3);
    ASSERT_EQ(3, camera.CalculateRenderingPath()) << "the camera would fall back to forward";
    WhitenDeferredMaterial();
    ASSERT_FALSE(HasFatalFailure());
    const std::string reference = std::string(TestDataFolder()) + "/renderloops/deferred-shading-64x64.png";
    Image expected;
    ASSERT_TRUE(glestest::ReadPNG(reference, expected)) << reference;
    for (bool hdr : {false, true})
    {
        SCOPED_TRACE(hdr ? "HDR" : "LDR");
        SetHDR(camera, hdr);
        const Image forward = Render(camera, 1);
        const Image deferred = Render(camera, 3);
        KeepFrame(hdr ? "MetalDeferred-forward-hdr.png" : "MetalDeferred-forward.png", forward);
        KeepFrame(hdr ? "MetalDeferred-deferred-hdr.png" : "MetalDeferred-deferred.png", deferred);
        EXPECT_TRUE(MatchesImage(hdr ? "MetalDeferred-hdr-versus-forward" : "MetalDeferred-versus-forward", deferred,
                                 forward, 4));
        EXPECT_TRUE(MatchesImage(hdr ? "MetalDeferred-hdr-reference" : "MetalDeferred-reference", deferred, expected,
                                 4));
        EXPECT_GT(int(At(deferred, 24, 32)[0]), 60) << "the plane under the first light";
        EXPECT_GT(int(At(deferred, 8, 52)[1]), 30) << "the plane";
    }
}

TEST_F(MetalDeferredShadingTest, ALegacyDeferredFrameMatchesTheForwardFrameInLDRAndHDR)
{
    // The LDR light buffer holds 2^-light in eight bits.
    ExpectPathToMatchTheForwardFrame(2, 6, "MetalLegacyDeferred");
}

TEST_F(MetalDeferredShadingTest, AReflectionProbeBoxTintsTheQuadInsideIt)
{
    ExpectAProbeBoxToTintTheQuadInsideIt();
}

TEST_F(MetalDeferredShadingTest, AQuadAboveTheOthersIsLitWhereItIsDrawn)
{
    ExpectAQuadAboveTheOthersToBeLitWhereItIsDrawn("MetalDeferred-high");
}

TEST_F(MetalDeferredShadingTest, AForwardObjectsDepthPassLeavesTheLightsWhereTheyWere)
{
    ExpectTheForwardObjectsDepthPassToKeepTheLights("MetalDeferred-forward-depth");
}

// What the lights are given to read, seen from the before-lighting event.
struct LightingDepthSeen
{
    bool called = false;
    metal::MTLTexture* depth = nullptr;
    metal::MTLTexture* targetDepth = nullptr;
    std::vector<std::string> renderTextures;
};
LightingDepthSeen* s_LightingDepthSeen = nullptr;

void SeeLightingDepthMetal(Camera& camera, int event, ShaderPassContext&, void*)
{
    if (event != kCameraEventBeforeLighting || s_LightingDepthSeen == nullptr)
        return;
    s_LightingDepthSeen->called = true;
    s_LightingDepthSeen->depth = GlobalTextureMetal(renderloopnames::kCameraDepthTexture);
    RenderTexture* target = camera.GetCurrentTargetTexture();
    s_LightingDepthSeen->targetDepth = target != nullptr ? GetMetalTexture(target->GetSecondTextureID()) : nullptr;
    s_LightingDepthSeen->renderTextures = RenderTextureNamesMetal();
}

// No depth copy here: the lights read the depth texture of the camera's
// own target, the one the G-buffer (or the normals pass) drew into.
TEST_F(MetalDeferredShadingTest, BothDeferredPathsLightFromTheCameraTargetsOwnDepth)
{
    ASSERT_NE(nullptr, m_Lit);
    Camera& camera = MakeScene();
    WhitenDeferredMaterial();
    ASSERT_FALSE(HasFatalFailure());
    const RenderLoopHooks saved = GetRenderLoopHooks();
    RenderLoopHooks hooks = saved;
    hooks.cameraEvent = &SeeLightingDepthMetal;
    SetRenderLoopHooks(hooks);
    for (const auto& [path, what] : {std::tuple<int32_t, const char*>{3, "deferred shading"}, {2, "legacy"}})
    {
        SCOPED_TRACE(what);
        LightingDepthSeen seen;
        s_LightingDepthSeen = &seen;
        const Image frame = Render(camera, path);
        s_LightingDepthSeen = nullptr;
        EXPECT_GT(int(At(frame, 24, 32)[0]), 60) << "the plane under the first light";
        ASSERT_TRUE(seen.called) << "no lighting";
        ASSERT_NE(nullptr, seen.depth) << "_CameraDepthTexture names no texture of the device";
        EXPECT_EQ(seen.targetDepth, seen.depth) << "not the camera target's depth";
        EXPECT_EQ(metal::MTLPixelFormatDepth32Float, seen.depth->pixelFormat());
        for (const std::string& name : seen.renderTextures)
        {
            EXPECT_NE("Deferred Depth", name);
            EXPECT_NE("Deferred BasePassDepth", name);
        }
    }
    SetRenderLoopHooks(saved);
}

// A half float's value.
float HalfToFloatMetal(uint16_t half)
{
    const int exponent = (half >> 10) & 0x1F;
    const float mantissa = float(half & 0x3FF);
    const float magnitude = exponent == 0 ? std::ldexp(mantissa, -24) : std::ldexp(1024.0f + mantissa, exponent - 25);
    return (half & 0x8000) != 0 ? -magnitude : magnitude;
}

// The motion-vector texture as the opaque image effects would get it: the
// frame so far finished, its texels read (rows as the texture keeps them).
struct MotionSeen
{
    GfxDeviceMetal* device = nullptr;
    bool called = false;
    metal::MTLPixelFormat format = metal::MTLPixelFormatInvalid;
    int width = 0;
    int height = 0;
    std::vector<uint16_t> texels;
};
MotionSeen* s_MotionSeen = nullptr;

void SeeMotionVectorsMetal(Camera&, int event, ShaderPassContext&, void*)
{
    if (event != kCameraEventBeforeImageEffectsOpaque || s_MotionSeen == nullptr)
        return;
    s_MotionSeen->called = true;
    metal::MTLTexture* motion = GlobalTextureMetal(renderloopnames::kCameraMotionVectorsTexture);
    if (motion == nullptr)
        return;
    s_MotionSeen->device->EndRenderPassMetal();
    s_MotionSeen->device->GetCommandState().Commit(true);
    s_MotionSeen->format = motion->pixelFormat();
    s_MotionSeen->width = int(motion->width());
    s_MotionSeen->height = int(motion->height());
    if (s_MotionSeen->format != metal::MTLPixelFormatRG16Float)
        return;
    s_MotionSeen->texels.assign(size_t(s_MotionSeen->width) * size_t(s_MotionSeen->height) * 2, 0);
    motion->getBytes(s_MotionSeen->texels.data(), metal::NSUInteger(s_MotionSeen->width) * 4,
                     metal::MTLRegionMake2D(0, 0, motion->width(), motion->height()), 0);
}

// This device reports motion vectors: after the deferred loop the camera's
// motion is taken at each pixel's depth, which it finds in the camera
// target's own depth texture.
TEST_F(MetalDeferredShadingTest, AfterTheDeferredLoopACameraStepGivesEachDepthItsMotion)
{
    ASSERT_NE(nullptr, m_Lit);
    ASSERT_TRUE(GetGraphicsCaps().hasMotionVectors);
    Shader* motionShader = GetScriptMapper()->FindShader(core::string("Hidden/Internal-MotionVectors"));
    ASSERT_NE(nullptr, motionShader);
    m_Graphics->m_MotionVectors.m_Shader.instanceID = motionShader->GetInstanceID();
    m_Graphics->m_MotionVectors.m_Mode = 1;
    Camera& camera = MakeScene();
    WhitenDeferredMaterial();
    ASSERT_FALSE(HasFatalFailure());
    camera.SetDepthTextureMode(1 | 4);
    const RenderLoopHooks saved = GetRenderLoopHooks();
    InstallMotionVectors();
    RenderLoopHooks hooks = GetRenderLoopHooks();
    hooks.cameraEvent = &SeeMotionVectorsMetal;
    SetRenderLoopHooks(hooks);

    // One step to the left since the last frame.
    Transform& transform = *camera.GetGameObject().GetTransformPtr();
    const Vector3f now = transform.GetPosition();
    transform.SetPosition(now + Vector3f(1, 0, 0));
    camera.SetPreviousViewProjection(GetNonJitteredViewProjection(camera));
    transform.SetPosition(now);
    MotionSeen seen;
    seen.device = m_Gfx;
    s_MotionSeen = &seen;
    const Image frame = Render(camera, 3);
    s_MotionSeen = nullptr;
    SetRenderLoopHooks(saved);
    m_Graphics->m_MotionVectors.m_Mode = 0;

    EXPECT_GT(int(At(frame, 24, 32)[0]), 60) << "the plane under the first light";
    ASSERT_TRUE(seen.called);
    ASSERT_EQ(metal::MTLPixelFormatRG16Float, seen.format) << "no motion-vector texture";
    ASSERT_EQ(glestest::kSurfaceSize, seen.width);
    ASSERT_EQ(glestest::kSurfaceSize, seen.height);
    // A step of one at depth d in a view 2 d tan 30 wide: half of
    // 1 / (d tan 30) to the right, nothing up or down. The middle rows,
    // whichever way up the texture keeps them.
    const float tan30 = std::tan(30.0f * 3.14159265f / 180.0f);
    const auto motionAt = [&](int x, int row, int channel)
    { return HalfToFloatMetal(seen.texels[(size_t(row) * size_t(seen.width) + size_t(x)) * 2 + size_t(channel)]); };
    for (const auto& [what, x, depth] : {std::tuple<const char*, int, float>{"the plane, left", 5, 16.0f},
                                         {"the green quad", 30, 13.0f},
                                         {"the plane, right", 58, 16.0f}})
        for (int row : {31, 32})
        {
            EXPECT_NEAR(0.5f / (depth * tan30), motionAt(x, row, 0), 0.002f) << what << " row " << row;
            EXPECT_NEAR(0.0f, motionAt(x, row, 1), 0.002f) << what << " row " << row;
        }
}
} // namespace deferredmetal
} // namespace metaltest
