// The Metal display surface over the Metal layer's device (headless, a
// pbuffer): its textures for the build cases, its engine surfaces, and the
// frame driven by the Metal device itself, which asks the surface for the
// drawable only when it first draws into the screen.

#include "Classes/Corva/DisplaySurface.h"
#include "Platform/Metal/MTLCommandBuffer.h"
#include "Platform/Metal/NSBundle.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/MetalTextures.h"
#include "Runtime/GfxDevice/metal/RenderSurfaceMetal.h"
#include "Runtime/Platform/iOS/CorvaFrameStats.h"
#include "Runtime/Platform/iOS/CorvaPlatformGlue.h"
#include "Runtime/Platform/iOS/GraphicsShellInfo.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/TestSupport/MetalTestDevice.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace
{
// The layer's bounds and each build's system size both use these. A build at 32 x 24 with one
// sample can render straight to the screen, while 16 x 12 differs from them and goes offscreen.
constexpr uint32_t kSystemWidth = 32;
constexpr uint32_t kSystemHeight = 24;

// The Metal device over one display surface: the device's shell functions
// are the surface's own steps, in the order the display manager runs them,
// each noted.
class DisplaySurfaceMTLTest : public MetalQueueTest
{
protected:
    // Runs once, before the first SetUp of the suite, so the runtime's initializations are done by
    // the time a device is created.
    static void SetUpTestSuite() { RunRuntimeInitializations(); }

    void SetUp() override
    {
        MetalQueueTest::SetUp();
        // Without a device every member stays null. TearDown still runs then, so its steps have to
        // cope with null members.
        if (m_Device == nullptr)
            return;
        m_Log = std::make_unique<LogCapture>();
        // The API is process-wide state, so it is chosen before the surface and the device are
        // created, and TearDown puts OpenGL ES 3 back for later tests.
        SetShellRenderingAPI(apiMetal);
        m_Layer = std::make_shared<metal::MetalLayer>();
        m_Layer->SetBounds(uikit::Rect{uikit::Point{0, 0}, uikit::Size{double(kSystemWidth), double(kSystemHeight)}});
        m_Surface = CreateDisplaySurfaceMTL(m_Layer, m_Device);
        // The shell functions below capture nothing and reach the fixture through this pointer. It
        // has to be set before the device can call them and may be cleared only once they are
        // taken away.
        s_Current = this;
        m_Functions.bundle = [] { return metal::MetalFrameworkBundle(); };
        m_Functions.device = [] { return s_Current->m_Device; };
        m_Functions.commandQueue = [] { return s_Current->m_Surface->commandQueue.get(); };
        m_Functions.mainDisplayColorSurface = [] { return s_Current->m_Surface->engineColorBuffer; };
        m_Functions.mainDisplayDepthSurface = [] { return s_Current->m_Surface->engineDepthBuffer; };
        m_Functions.startFrameRendering = []
        {
            // The name is noted before the call, so a step that set off another one would still
            // stand ahead of it in the list.
            s_Current->steps.push_back("BeginFrameMTL");
            BeginFrameMTL(s_Current->m_Surface);
        };
        m_Functions.callbackPresent = [](const CorvaFrameStats&)
        {
            s_Current->steps.push_back("PrepareFrameMTL");
            PrepareFrameMTL(s_Current->m_Surface);
            // The drawable has to be looked at between the two calls: after PresentSurfaceMTL and
            // EndFrameMTL the surface no longer holds it, and the list could not tell a shown
            // frame from an unshown one.
            s_Current->steps.push_back(s_Current->m_Surface->drawable ? "PresentSurfaceMTL" : "PresentSurfaceMTL, no drawable");
            PresentSurfaceMTL(s_Current->m_Surface);
        };
        m_Functions.endFrameRendering = []
        {
            s_Current->steps.push_back("EndFrameMTL");
            EndFrameMTL(s_Current->m_Surface);
        };
        // The surface arrives untyped. The color surface's drawableSource holds the address of a
        // CorvaDisplaySurfaceMTL as void*, so the cast goes back to exactly the type it came from.
        m_Functions.acquireNextDrawableTexture = [](void* surface)
        {
            s_Current->steps.push_back("AcquireDrawableMTL");
            return AcquireDrawableMTL(static_cast<CorvaDisplaySurfaceMTL*>(surface));
        };
        // The table is handed over by address. It is a member and not a local, so it outlives
        // SetUp and stays valid until TearDown passes null.
        SetShellMetalFunctions(&m_Functions);
        // Created only after the shell functions are installed. The downcast rests on
        // kRendererMetal being the renderer asked for.
        m_Gfx = static_cast<GfxDeviceMetal*>(CreateRealGfxDevice(kRendererMetal));
        ASSERT_NE(nullptr, m_Gfx);
        SetGfxDevice(m_Gfx);
        TextureIdMap::Initialize();
        InitRenderingMTL();
    }

    void TearDown() override
    {
        // A null m_Gfx means that SetUp stopped early, so there is no pass to end and there are no
        // engine surfaces to free.
        if (m_Gfx != nullptr)
        {
            // Metal does not allow a command buffer to be committed while an encoder on it is
            // still open, so the render pass ends first.
            m_Gfx->EndRenderPassMetal();
            m_Gfx->GetCommandState().Commit(true);
            // The engine surfaces are freed while the device is still alive and set as the current
            // one. A test may have freed them already, or never built them, so this call has to
            // work in those cases too.
            FreeEngineSurfacesMTL(m_Surface);
            SetGfxDevice(nullptr);
            CORVA_DELETE(m_Gfx, kMemGfxDevice);
        }
        m_Gfx = nullptr;
        // The functions dereference s_Current and its surface, so they are taken away before
        // either of the two goes.
        SetShellMetalFunctions(nullptr);
        // The fixture owns what CreateDisplaySurfaceMTL returned. Deleting null does nothing,
        // which covers the early return in SetUp.
        delete m_Surface;
        m_Surface = nullptr;
        s_Current = nullptr;
        m_Layer.reset();
        m_Log.reset();
        SetShellRenderingAPI(apiOpenGLES3);
        MetalQueueTest::TearDown();
    }

    // The surface built as a display's rebuild builds it.
    void Build(uint32_t targetWidth, uint32_t targetHeight, int32_t samples, int32_t disableDepthAndStencil = 0)
    {
        // The fields are the input of the four steps below, so all of them are set first. Other
        // fields, such as useTextureCache, keep what the test gave them.
        m_Surface->systemWidth = kSystemWidth;
        m_Surface->systemHeight = kSystemHeight;
        m_Surface->targetWidth = targetWidth;
        m_Surface->targetHeight = targetHeight;
        m_Surface->sampleCount = samples;
        m_Surface->disableDepthAndStencil = disableDepthAndStencil;
        BuildSystemBuffersMTL(m_Surface);
        BuildTargetBuffersMTL(m_Surface);
        BuildDepthBufferMTL(m_Surface);
        // Comes last because the engine's surfaces refer to the textures made by the three steps
        // before it. At 32 x 24 with one sample they take the placeholder; at 16 x 12 with four
        // samples they take targetAAColorRT and resolve into targetColorRT.
        BindEngineSurfacesMTL(m_Surface);
    }

    static std::string Label(const metal::MTLTexture* texture)
    {
        // A missing texture or label gives an empty string, so a comparison with the expected
        // label fails instead of crashing.
        return texture != nullptr && texture->label() != nullptr ? texture->label()->UTF8String() : "";
    }

    // The layer's presents, read back headless by its observer (the
    // window's rows: bottom up), one pixel of each.
    void ObservePresents()
    {
        // Each present adds one entry, so the vector's size is also the number of presents. One
        // corner pixel is enough because the tests clear the whole screen to one color. The
        // observer captures this, so a test that installs it sets it back to null before it ends.
        m_Layer->SetPresentObserver(
            [this](uikit::GLLayer&)
            {
                std::array<uint8_t, 4> pixel = {};
                glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
                presented.push_back(pixel);
            });
    }

    static inline DisplaySurfaceMTLTest* s_Current = nullptr;
    std::unique_ptr<LogCapture> m_Log;
    std::shared_ptr<metal::MetalLayer> m_Layer;
    CorvaDisplaySurfaceMTL* m_Surface = nullptr;
    ShellMetalFunctions m_Functions;
    GfxDeviceMetal* m_Gfx = nullptr;

public:
    // Gets an entry for each shell call noted in SetUp, two for a present. Tests that compare
    // several frames clear it in between.
    std::vector<std::string> steps;
    std::vector<std::array<uint8_t, 4>> presented;
};
} // namespace

TEST_F(DisplaySurfaceMTLTest, TheSystemSizeWithoutSamplesRendersIntoThePlaceholderAndHasDepthAndStencil)
{
    // Same size as the system, one sample and no texture cache: nothing calls for an offscreen
    // target, so both target textures must stay null.
    Build(kSystemWidth, kSystemHeight, 1);
    EXPECT_EQ(apiMetal, m_Surface->api);
    EXPECT_NE(nullptr, m_Surface->commandQueue.get());
    EXPECT_EQ(uint32_t(metal::MTLPixelFormatBGRA8Unorm), m_Surface->colorFormat);
    ASSERT_NE(nullptr, m_Surface->placeholderColorTexture.get());
    EXPECT_EQ(kSystemWidth, m_Surface->placeholderColorTexture->width());
    EXPECT_EQ(nullptr, m_Surface->targetColorRT.get());
    EXPECT_EQ(nullptr, m_Surface->targetAAColorRT.get());
    // Between frames there is no system texture.
    EXPECT_EQ(nullptr, m_Surface->systemColorTexture.get());
    ASSERT_NE(nullptr, m_Surface->depthTexture.get());
    ASSERT_NE(nullptr, m_Surface->stencilTexture.get());
    EXPECT_EQ(metal::MTLPixelFormatDepth32Float, m_Surface->depthTexture->pixelFormat());
    EXPECT_EQ(metal::MTLPixelFormatStencil8, m_Surface->stencilTexture->pixelFormat());
    EXPECT_EQ(1u, m_Surface->depthTexture->sampleCount());

    // The engine renders into the placeholder texture, which a frame's
    // start gives this display as the drawable's stand-in.
    ASSERT_NE(nullptr, m_Surface->engineColorBuffer);
    EXPECT_EQ(m_Surface->placeholderColorTexture.get(), AsMetal(m_Surface->engineColorBuffer)->texture);
    // No drawable can be asked for outside a frame: the source is null until BeginFrameMTL sets
    // it.
    EXPECT_EQ(nullptr, AsMetalColor(m_Surface->engineColorBuffer)->drawableSource);
    // Kept for the comparison after BeginFrameMTL, which changes this same surface in place but
    // must not give it another texture id.
    const TextureID engineID = m_Surface->engineColorBuffer->textureID;
    EXPECT_TRUE(engineID.IsValid());
    ASSERT_NE(nullptr, m_Surface->engineDepthBuffer);
    EXPECT_EQ(m_Surface->depthTexture.get(), AsMetal(m_Surface->engineDepthBuffer)->texture);
    EXPECT_EQ(m_Surface->stencilTexture.get(), AsMetal(m_Surface->engineDepthBuffer)->resolveOrStencilTexture);
    EXPECT_EQ(m_Surface->depthTexture.get(), GetMetalTexture(m_Surface->engineDepthBuffer->textureID));
    EXPECT_NE(0u, m_Surface->systemColorBuffer->flags & kMetalSurfacePlaceholder);
    EXPECT_NE(0u, m_Surface->systemDepthBuffer->flags & kMetalSurfacePlaceholder);

    BeginFrameMTL(m_Surface);
    EXPECT_EQ(m_Surface->placeholderColorTexture.get(), m_Surface->systemColorTexture.get());
    RenderSurfaceMetalColor* engine = AsMetalColor(m_Surface->engineColorBuffer);
    EXPECT_EQ(0u, engine->flags & kMetalSurfacePlaceholder);
    EXPECT_EQ(m_Surface->placeholderColorTexture.get(), engine->texture);
    // From here on the surface can be asked for its drawable. The texture is still the
    // placeholder, as nothing has been drawn yet.
    EXPECT_EQ(static_cast<void*>(m_Surface), engine->drawableSource);
    EXPECT_EQ(engineID, engine->textureID);
    EXPECT_EQ(static_cast<void*>(m_Surface), AsMetalColor(m_Surface->systemColorBuffer)->drawableSource);
    EndFrameMTL(m_Surface);
    EXPECT_EQ(nullptr, m_Surface->systemColorTexture.get());
}

TEST_F(DisplaySurfaceMTLTest, AnOtherRenderSizeGoesOffscreenAndMultisamplingResolvesIntoIt)
{
    // Both reasons for extra textures at once: the size differs from the system's, and four
    // samples need a multisampled texture besides the one they resolve into.
    Build(16, 12, 4);
    ASSERT_NE(nullptr, m_Surface->targetColorRT.get());
    EXPECT_EQ("targetColorRT", Label(m_Surface->targetColorRT));
    EXPECT_EQ(16u, m_Surface->targetColorRT->width());
    // The usage flags can only be compared where the system's textures have them.
    if (IsTextureUsageAvailableMTL())
        EXPECT_EQ(uint32_t(metal::MTLTextureUsageShaderRead | metal::MTLTextureUsageShaderWrite |
                           metal::MTLTextureUsageRenderTarget),
                  uint32_t(m_Surface->targetColorRT->usage()));
    ASSERT_NE(nullptr, m_Surface->targetAAColorRT.get());
    EXPECT_EQ("targetAAColorRT", Label(m_Surface->targetAAColorRT));
    EXPECT_EQ(metal::MTLTextureType2DMultisample, m_Surface->targetAAColorRT->textureType());
    EXPECT_EQ(4u, m_Surface->targetAAColorRT->sampleCount());
    // The attachments of one Metal render pass must have the same sample count, so depth has to
    // follow the color texture's four samples, and the render size instead of the screen's.
    EXPECT_EQ(4u, m_Surface->depthTexture->sampleCount());
    EXPECT_EQ(16u, m_Surface->depthTexture->width());
    RenderSurfaceMetalColor* engine = AsMetalColor(m_Surface->engineColorBuffer);
    // Drawing goes into the multisampled texture, and the single-sampled targetColorRT receives
    // the resolve. The drawable is not involved, so drawableSource stays null.
    EXPECT_EQ(m_Surface->targetAAColorRT.get(), engine->texture);
    EXPECT_EQ(m_Surface->targetColorRT.get(), engine->resolveOrStencilTexture);
    EXPECT_EQ(nullptr, engine->drawableSource);
    EXPECT_EQ(4, engine->samples);

    // Offscreen, the frame leaves the engine's surface alone.
    BeginFrameMTL(m_Surface);
    EXPECT_EQ(m_Surface->targetAAColorRT.get(), AsMetalColor(m_Surface->engineColorBuffer)->texture);
    // The system's color surface does get the placeholder for the frame, although the engine's own
    // surface is untouched.
    EXPECT_EQ(m_Surface->placeholderColorTexture.get(), AsMetal(m_Surface->systemColorBuffer)->texture);
    EndFrameMTL(m_Surface);
}

TEST_F(DisplaySurfaceMTLTest, AnUnsupportedSampleCountBecomesFourEverywhereAndDepthIsMadeWhenDisabled)
{
    int32_t unsupported = 0;
    // Stops at the first count the device refuses. A device that takes 1, 2 and 4 gives 3 here.
    for (int32_t count = 2; count <= 16 && unsupported == 0; ++count)
        if (!m_Device->supportsTextureSampleCount(metal::NSUInteger(count)))
            unsupported = count;
    ASSERT_NE(0, unsupported) << "the layer's device supports every count";
    // The size is the system's, so only the sample count asks for the multisampled target. The
    // last argument asks for no depth and stencil, yet both textures are expected below.
    Build(kSystemWidth, kSystemHeight, unsupported, 1);
    ASSERT_NE(nullptr, m_Surface->targetAAColorRT.get());
    EXPECT_EQ(4u, m_Surface->targetAAColorRT->sampleCount());
    ASSERT_NE(nullptr, m_Surface->depthTexture.get());
    ASSERT_NE(nullptr, m_Surface->stencilTexture.get());
    EXPECT_EQ(4u, m_Surface->depthTexture->sampleCount());
    EXPECT_EQ(4u, m_Surface->stencilTexture->sampleCount());

    // A device that is not asked takes only 1 and 4.
    const struct
    {
        // 2 and 3 go up to 4 while 8 comes down to it, so the replacement is a fixed count and not
        // the nearest smaller one.
        int32_t requested, made;
    } cases[] = {{1, 1}, {4, 4}, {2, 4}, {3, 4}, {8, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(c.made, SupportedSampleCountMTL(nullptr, c.requested)) << c.requested;
}

TEST_F(DisplaySurfaceMTLTest, ATextureCacheThatCannotBeMadeLeavesAnOrdinaryTarget)
{
    // Set before Build, which does not touch this field.
    m_Surface->useTextureCache = 1;
    // The error goes to standard output, so the capture has to span the whole build.
    // GetCapturedStdout ends it.
    testing::internal::CaptureStdout();
    Build(kSystemWidth, kSystemHeight, 1);
    EXPECT_EQ("Error at CVOpenGLESTextureCacheCreate: -6680\n", testing::internal::GetCapturedStdout());
    EXPECT_EQ(nullptr, m_Surface->cvTextureCache);
    // The first test makes the same build without the flag and gets no targetColorRT, so asking
    // for the cache is enough to send rendering offscreen, even when the cache itself fails.
    ASSERT_NE(nullptr, m_Surface->targetColorRT.get());
    EXPECT_EQ("targetColorRT", Label(m_Surface->targetColorRT));
}

TEST_F(DisplaySurfaceMTLTest, AFrameTakesTheDrawableOnlyWhenTheDeviceDrawsIntoTheScreen)
{
    Build(kSystemWidth, kSystemHeight, 1);
    // Build has just made these surfaces, so the engine is given them before the first frame runs.
    CorvaOnMainDisplaySurfaceRecreated(m_Surface->engineColorBuffer, m_Surface->engineDepthBuffer, 0);
    ObservePresents();
    // A frame that draws nothing into the screen presents nothing.
    m_Gfx->BeginFrame();
    m_Gfx->EndFrame();
    m_Gfx->PresentFrame();
    // The prepare, present and end steps run even for an empty frame; what is missing is the
    // acquire.
    EXPECT_EQ((std::vector<std::string>{"BeginFrameMTL", "PrepareFrameMTL", "PresentSurfaceMTL, no drawable",
                                        "EndFrameMTL"}),
              steps);
    EXPECT_EQ(0, m_Layer->DrawablesInUse());
    steps.clear();

    // One that draws into the screen acquires the drawable and presents
    // what it drew.
    m_Gfx->BeginFrame();
    m_Gfx->Clear(kGfxClearColor, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
    // No draw call follows the clear, so the pass is asked for explicitly to make the frame touch
    // the screen.
    m_Gfx->EnsureRenderPassMetal();
    // Retained because the buffer is waited on after PresentFrame, when the command state may no
    // longer hold it.
    metal::StrongRef<metal::MTLCommandBuffer> frame =
        metal::StrongRef<metal::MTLCommandBuffer>::Retain(m_Gfx->GetCommandState().CommandBuffer());
    m_Gfx->EndFrame();
    m_Gfx->PresentFrame();
    EXPECT_EQ((std::vector<std::string>{"BeginFrameMTL", "AcquireDrawableMTL", "PrepareFrameMTL",
                                        "PresentSurfaceMTL", "EndFrameMTL"}),
              steps);
    EXPECT_EQ(nullptr, m_Surface->drawable.get());
    EXPECT_EQ(nullptr, m_Surface->systemColorTexture.get());
    // The present belongs to the frame's GPU work, so the result is looked at only once that work
    // has completed.
    frame->waitUntilCompleted();
    ASSERT_EQ(1u, presented.size());
    // The clear's components of 0 and 1 become 0 and 255 in eight bits, read back in RGBA order
    // although the layer's texture is BGRA.
    EXPECT_EQ((std::array<uint8_t, 4>{0, 255, 0, 255}), presented[0]);
    m_Layer->SetPresentObserver(nullptr);
}

TEST_F(DisplaySurfaceMTLTest, ALayerWithoutDrawablesKeepsTheFramesGoingAndIsToldOnce)
{
    Build(kSystemWidth, kSystemHeight, 1);
    CorvaOnMainDisplaySurfaceRecreated(m_Surface->engineColorBuffer, m_Surface->engineDepthBuffer, 0);
    // A layer without a device gives no drawables (a lost window).
    m_Gfx->PresentFrame();
    m_Layer->setDevice(nullptr);
    ObservePresents();
    // Two rounds, because the second shows both that the drawable is asked for again in each frame
    // and that the message is not repeated.
    for (int i = 0; i < 2; ++i)
    {
        steps.clear();
        m_Gfx->BeginFrame();
        m_Gfx->Clear(kGfxClearColor, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
        m_Gfx->EnsureRenderPassMetal();
        m_Gfx->EndFrame();
        m_Gfx->PresentFrame();
        EXPECT_EQ((std::vector<std::string>{"BeginFrameMTL", "AcquireDrawableMTL", "PrepareFrameMTL",
                                            "PresentSurfaceMTL, no drawable", "EndFrameMTL"}),
                  steps);
    }
    EXPECT_EQ(1u, m_Log->Count("Metal display surface: the layer gives no drawable; frames are rendered but not shown"));
    EXPECT_TRUE(presented.empty());
    m_Layer->SetPresentObserver(nullptr);
}

TEST_F(DisplaySurfaceMTLTest, AnUnbuiltSurfaceDetachesItsCamerasAndRendersNothing)
{
    // SetUp created the surface but Build never ran, so there are no sizes, textures or engine
    // surfaces to work with. Both frame steps must accept that.
    BeginFrameMTL(m_Surface);
    EXPECT_EQ(nullptr, m_Surface->systemColorTexture.get());
    EXPECT_EQ(nullptr, m_Surface->systemColorBuffer);
    EXPECT_EQ(nullptr, AcquireDrawableMTL(nullptr));
    EndFrameMTL(m_Surface);
}

TEST_F(DisplaySurfaceMTLTest, FreeingReleasesTheEngineSurfacesAndTheirTextureIds)
{
    // Another size with one sample: the engine's texture is targetColorRT itself, with no
    // multisampled texture in front of it.
    Build(16, 12, 1);
    // The ids are copied out first, since the surfaces that hold them are gone after the free.
    const TextureID engine = m_Surface->engineColorBuffer->textureID;
    const TextureID depth = m_Surface->engineDepthBuffer->textureID;
    ASSERT_EQ(m_Surface->targetColorRT.get(), GetMetalTexture(engine));
    FreeEngineSurfacesMTL(m_Surface);
    EXPECT_EQ(nullptr, m_Surface->engineColorBuffer);
    EXPECT_EQ(nullptr, m_Surface->engineDepthBuffer);
    EXPECT_EQ(nullptr, m_Surface->systemColorBuffer);
    EXPECT_EQ(nullptr, m_Surface->systemDepthBuffer);
    // The ids must no longer lead to a texture, or a later lookup would find one whose surface has
    // been freed.
    EXPECT_EQ(nullptr, GetMetalTexture(engine));
    EXPECT_EQ(nullptr, GetMetalTexture(depth));
    // Only the surface holds the targets now.
    FreeTargetBuffersMTL(m_Surface);
    FreeDepthBufferMTL(m_Surface);
    EXPECT_EQ(nullptr, m_Surface->targetColorRT.get());
    EXPECT_EQ(nullptr, m_Surface->depthTexture.get());
}
