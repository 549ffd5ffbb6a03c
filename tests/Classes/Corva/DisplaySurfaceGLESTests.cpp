/*
 * Checks how a display's OpenGL ES surface is built, rebuilt, presented and freed. A typical test
 * calls RecreateSurface with parameters, inspects the GL names and engine buffers it left, draws
 * quadrants and reads the presented frame back. Sample count, requested size and texture cache
 * decide whether the engine draws straight into the layer's renderbuffer, into an offscreen
 * texture or into a multisample renderbuffer that is resolved at present. Further tests follow the
 * current context, which uikit and the graphics device each track and which must agree, and the
 * statistics passed along with a frame.
 */
#include "tests/Classes/Corva/DisplayTestSupport.h"

#include "Classes/Corva/CVTextureCache.h"

#include "Runtime/GfxDevice/opengles/TextureRecordGLES.h"
#include "Runtime/Graphics/LowerResBlitTexture.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Platform/iOS/CorvaEngineSeams.h"

#include <cstddef>
#include <thread>

namespace displaytest
{
namespace
{
class DisplaySurfaceGLESTest : public DisplayGLTest
{
};

TEST_F(DisplaySurfaceGLESTest, EqualSizeWithoutSamplesRendersIntoTheLayerAndCopiesNothing)
{
    // 0 and 1 both mean no multisampling, so neither may create the extra framebuffer.
    for (int32_t samples : {0, 1})
    {
        SCOPED_TRACE(samples);
        Main()->RecreateSurface(Params(samples, -1, -1));
        CorvaDisplaySurfaceGLES* s = MainSurface();
        // A zero name means the object was not made. With no offscreen target and no resolve there
        // is nothing to copy, so the system and resolved engine surfaces stay null as well.
        EXPECT_EQ(0u, s->targetFramebuffer);
        EXPECT_EQ(0u, s->targetColorRT);
        EXPECT_EQ(0u, s->msaaFramebuffer);
        EXPECT_EQ(nullptr, s->systemColorBuffer);
        EXPECT_EQ(nullptr, s->systemDepthBuffer);
        EXPECT_EQ(nullptr, s->resolvedColorBuffer);
        EXPECT_EQ(uint32_t(kSystemWidth), s->targetWidth);
        EXPECT_EQ(uint32_t(kSystemHeight), s->targetHeight);
        ASSERT_NE(0u, s->depthRenderbuffer);
        EXPECT_EQ(0, RenderbufferParameter(s->depthRenderbuffer, GL_RENDERBUFFER_SAMPLES)) << "single-sample depth";
        // The engine's colour surface is the layer's renderbuffer.
        EXPECT_EQ(s->systemColorRenderbuffer, static_cast<RenderSurfaceGLES*>(s->engineColorBuffer)->renderbuffer);
        // The device's default framebuffer is the layer's own, which is why drawing lands on
        // screen without a copy.
        EXPECT_EQ(s->systemFramebuffer, m_Device->CurrentFramebuffer().defaultFramebuffer.name);

        DrawQuadrants(s);
        EXPECT_TRUE(ShowsQuadrants("EqualSize", PresentAndRead(Main())));
        // A copy leaves the width of its source in the blit texture; here that would have been the
        // system width.
        EXPECT_FALSE(GetScreenManager().GetLowerResBlitTexture()->GetDataWidth() == kSystemWidth)
            << "nothing went through the blit texture";
    }
}

TEST_F(DisplaySurfaceGLESTest, BuildOrderIsSystemTargetsDepth)
{
    // A new share group names its objects in the order they are made.
    Main()->RecreateSurface(Params(4, 160, 120));
    const CorvaDisplaySurfaceGLES* s = MainSurface();
    ASSERT_NE(0u, s->msaaFramebuffer);
    // Renderbuffers and framebuffers are numbered separately, so names are compared within one
    // kind. Renderbuffers show system, multisample colour, depth; framebuffers show system,
    // target, multisample. Together they give the order system buffers, targets, depth.
    EXPECT_LT(s->systemColorRenderbuffer, s->msaaColorRenderbuffer);
    EXPECT_LT(s->msaaColorRenderbuffer, s->depthRenderbuffer);
    EXPECT_LT(s->systemFramebuffer, s->targetFramebuffer);
    EXPECT_LT(s->targetFramebuffer, s->msaaFramebuffer);
    // LastRebuild describes the most recent RecreateSurface call, which here had to do all four
    // steps.
    const SurfaceRebuildSteps& steps = Main()->LastRebuild();
    EXPECT_TRUE(steps.systemBuffers && steps.targets && steps.depthBuffer && steps.engineSurfaces);
}

// A size below the system's needs two sets of engine surfaces: one for the offscreen texture the
// engine draws into, and one for the layer that present copies to. With no multisampling there is
// no third, resolved one.
TEST_F(DisplaySurfaceGLESTest, LowerRenderSizeGoesOffscreenAndIsCopiedOnPresent)
{
    Main()->RecreateSurface(Params(0, 160, 120));
    CorvaDisplaySurfaceGLES* s = MainSurface();
    ASSERT_NE(0u, s->targetFramebuffer);
    ASSERT_NE(0u, s->targetColorRT);
    ASSERT_NE(nullptr, s->systemColorBuffer);
    ASSERT_NE(nullptr, s->systemDepthBuffer);
    EXPECT_EQ(nullptr, s->resolvedColorBuffer);
    // The engine renders into the offscreen texture.
    const TextureRecordGLES* record = FindTextureRecordGLES(s->engineColorBuffer->textureID);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(s->targetColorRT, record->name);
    EXPECT_EQ(s->systemColorRenderbuffer, static_cast<RenderSurfaceGLES*>(s->systemColorBuffer)->renderbuffer);
    EXPECT_NE(0u, s->systemDepthBuffer->flags & kSurfaceFlagNoStorage) << "the system depth is a placeholder";
    GLint value = 0;
    glBindTexture(GL_TEXTURE_2D, s->targetColorRT);
    const struct
    {
        GLenum name;
        GLint expected;
    } parameters[] = {{GL_TEXTURE_MIN_FILTER, GL_LINEAR},
                      {GL_TEXTURE_MAG_FILTER, GL_LINEAR},
                      {GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE},
                      {GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE}};
    // Linear filtering smooths the enlarged copy, and clamping keeps the opposite edge from
    // bleeding in at the border.
    for (const auto& p : parameters)
    {
        glGetTexParameteriv(GL_TEXTURE_2D, p.name, &value);
        EXPECT_EQ(p.expected, value) << std::hex << p.name;
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    // The texture was bound with direct GL calls that the device did not see, so its record of the
    // bindings has to be dropped before it draws again.
    m_Device->InvalidateState();
    // The last back buffer the device heard of is the system one.
    EXPECT_EQ(s->systemFramebuffer, m_Device->CurrentFramebuffer().defaultFramebuffer.name);
    EXPECT_EQ(kSystemWidth, m_Device->CurrentFramebuffer().defaultColor.width);

    DrawQuadrants(s);
    EXPECT_TRUE(ShowsQuadrants("Offscreen", PresentAndRead(Main())));
    // The copy goes through this texture, which takes the size of the source: 160x120, giving
    // texel sizes of 1/160 and 1/120.
    const LowerResBlitTexture* blit = GetScreenManager().GetLowerResBlitTexture();
    EXPECT_EQ(160, blit->GetDataWidth());
    EXPECT_EQ(120, blit->GetDataHeight());
    EXPECT_FLOAT_EQ(1.0f / 160.0f, blit->GetTexelSize().x);
    EXPECT_FLOAT_EQ(1.0f / 120.0f, blit->GetTexelSize().y);
}

// One requested size with four samples. offscreen tells whether that size makes a separate target:
// 160x120 does, while -1 by -1 is the system size and does not.
struct MultisampleCase
{
    const char* name;
    int32_t width;
    int32_t height;
    bool offscreen;
};

class DisplaySurfaceMultisampleTest : public DisplayGLTest, public testing::WithParamInterface<MultisampleCase>
{
};

// The engine draws into the multisample renderbuffer in both cases; what differs is where the
// resolve ends, in the offscreen texture or directly in the system framebuffer.
TEST_P(DisplaySurfaceMultisampleTest, ResolvesIntoTheTargetOrTheSystemFramebuffer)
{
    const MultisampleCase& c = GetParam();
    Main()->RecreateSurface(Params(4, c.width, c.height));
    CorvaDisplaySurfaceGLES* s = MainSurface();
    ASSERT_NE(0u, s->msaaFramebuffer);
    EXPECT_EQ(4, RenderbufferParameter(s->msaaColorRenderbuffer, GL_RENDERBUFFER_SAMPLES));
    // Depth must have the same sample count as the colour it is attached with, or the framebuffer
    // would be incomplete.
    EXPECT_EQ(4, RenderbufferParameter(s->depthRenderbuffer, GL_RENDERBUFFER_SAMPLES));
    EXPECT_EQ(c.offscreen, s->targetFramebuffer != 0);
    // A resolved colour buffer exists just when the resolve ends in an offscreen texture, which
    // must then be copied to the layer.
    EXPECT_EQ(c.offscreen, s->resolvedColorBuffer != nullptr);
    EXPECT_EQ(s->msaaColorRenderbuffer, static_cast<RenderSurfaceGLES*>(s->engineColorBuffer)->renderbuffer);
    DrawQuadrants(s);
    EXPECT_TRUE(ShowsQuadrants(std::string("Multisample") + c.name, PresentAndRead(Main())));
}

// The last argument turns the case's name into the test's suffix, so names must be unique and made
// of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, DisplaySurfaceMultisampleTest,
                         testing::Values(MultisampleCase{"Offscreen", 160, 120, true},
                                         MultisampleCase{"OnScreen", -1, -1, false}),
                         [](const testing::TestParamInfo<MultisampleCase>& info) { return info.param.name; });

TEST_F(DisplaySurfaceGLESTest, DepthIsPackedAndAttachedOrAPlaceholderWhenDisabled)
{
    Main()->RecreateSurface(Params(0, -1, -1));
    CorvaDisplaySurfaceGLES* s = MainSurface();
    EXPECT_EQ(GLenum(GL_DEPTH24_STENCIL8), s->depthFormat);
    // At the system size without samples the engine draws into the system framebuffer, so that is
    // where depth must be attached.
    glBindFramebuffer(GL_FRAMEBUFFER, s->systemFramebuffer);
    // The format packs depth and stencil together, so both attachment points must name the same
    // renderbuffer.
    for (GLenum attachment : {GLenum(GL_DEPTH_ATTACHMENT), GLenum(GL_STENCIL_ATTACHMENT)})
    {
        GLint name = 0;
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
        EXPECT_EQ(GLint(s->depthRenderbuffer), name) << std::hex << attachment;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // The framebuffer binding was changed without the device knowing, so its cached state is no
    // longer valid.
    m_Device->InvalidateState();
    EXPECT_EQ(0u, s->engineDepthBuffer->flags & kSurfaceFlagNoStorage);

    // The fourth argument disables depth and stencil. No renderbuffer is made, yet the engine
    // still gets a non-null depth surface, marked as having no storage. The pointer s stays good
    // because the surface object is rebuilt in place.
    Main()->RecreateSurface(Params(0, -1, -1, 1));
    EXPECT_EQ(0u, s->depthRenderbuffer);
    ASSERT_NE(nullptr, s->engineDepthBuffer);
    EXPECT_NE(0u, s->engineDepthBuffer->flags & kSurfaceFlagNoStorage) << "a placeholder";
}

TEST_F(DisplaySurfaceGLESTest, EngineSurfacesAreFreedAndCleared)
{
    // Four samples plus a lower size is the combination that fills all five engine surface fields.
    Main()->RecreateSurface(Params(4, 160, 120));
    CorvaDisplaySurfaceGLES* s = MainSurface();
    ASSERT_NE(nullptr, s->resolvedColorBuffer);
    // Saved now because the surface that holds the id is gone after the call below.
    const TextureID resolvedID = s->resolvedColorBuffer->textureID;
    ASSERT_TRUE(resolvedID.IsValid());
    FreeEngineSurfacesGLES(s);
    for (RenderSurface* field : {s->engineColorBuffer, s->systemColorBuffer, s->engineDepthBuffer, s->systemDepthBuffer,
                                 s->resolvedColorBuffer})
        EXPECT_EQ(nullptr, field);
    EXPECT_EQ(nullptr, FindTextureRecordGLES(resolvedID)) << "the id's record left the map";
    // Freeing removes the engine's record of the texture but must not delete the GL texture, which
    // the surface still uses as its target.
    EXPECT_EQ(GLboolean(GL_TRUE), glIsTexture(s->targetColorRT)) << "the texture stays the shell's";
}

TEST_F(DisplaySurfaceGLESTest, OpenGLES3HasEveryCapability)
{
    // Discarding, multisampled renderbuffers and packed depth-stencil are part of core OpenGL ES
    // 3.0, so no extension is needed for them.
    const DisplaySurfaceCapabilities& caps = GetDisplaySurfaceCapabilities();
    EXPECT_TRUE(caps.supportsDiscard);
    EXPECT_TRUE(caps.supportsMultisample);
    EXPECT_TRUE(caps.supportsPackedDepthStencil);
}

// Runs the base fixture on OpenGL ES 2, where these features depend on extensions.
class DisplaySurfaceGLES2Test : public DisplayGLTest
{
protected:
    int32_t Api() const override { return apiOpenGLES2; }
};

TEST_F(DisplaySurfaceGLES2Test, CapabilitiesComeFromTheExtensionsAndNoMultisampling)
{
    const DisplaySurfaceCapabilities& caps = GetDisplaySurfaceCapabilities();
    ApiLayerGLES& api = m_Device->GetApi();
    // Compared with what the driver reports instead of a fixed value, so the test holds on drivers
    // with and without the extension.
    EXPECT_EQ(api.QueryExtension("GL_EXT_discard_framebuffer"), caps.supportsDiscard);
    EXPECT_EQ(api.QueryExtension("GL_OES_packed_depth_stencil"), caps.supportsPackedDepthStencil);
    EXPECT_FALSE(caps.supportsMultisample) << "Mesa has no GL_APPLE_framebuffer_multisample";
    // Asking for four samples without support is not an error: the surface falls back to a sample
    // count of 0 and still draws offscreen and presents.
    Main()->RecreateSurface(Params(4, 160, 120));
    CorvaDisplaySurfaceGLES* s = MainSurface();
    EXPECT_EQ(0, s->sampleCount);
    EXPECT_EQ(0u, s->msaaFramebuffer);
    DrawQuadrants(s);
    EXPECT_TRUE(ShowsQuadrants("OpenGLES2", PresentAndRead(Main())));
}

// ---- rebuilds ----

struct RebuildCase
{
    const char* name;
    RenderingSurfaceParams params;
    // When true, the view's bounds become 300x200 between the two builds, which changes the system
    // size and not the requested one.
    bool resize;
    // The steps that the second RecreateSurface must report; a step done without need fails the
    // test just like a missing one.
    SurfaceRebuildSteps expected;
};

class DisplaySurfaceRebuildTest : public DisplayGLTest, public testing::WithParamInterface<RebuildCase>
{
};

// Each case starts from the same surface, 160x120 without samples, and applies its change in a
// second RecreateSurface. Drawing afterwards shows that the parts kept and the parts rebuilt still
// fit together.
TEST_P(DisplaySurfaceRebuildTest, RebuildsOnlyWhatChanged)
{
    const RebuildCase& c = GetParam();
    Main()->RecreateSurface(Params(0, 160, 120));
    // The bounds have to change before the second call, since that is when the surface takes in
    // the new system size.
    if (c.resize)
        m_View->SetBounds(uikit::Rect{{0, 0}, {300, 200}});
    Main()->RecreateSurface(c.params);
    const SurfaceRebuildSteps& steps = Main()->LastRebuild();
    EXPECT_EQ(c.expected.systemBuffers, steps.systemBuffers);
    EXPECT_EQ(c.expected.targets, steps.targets);
    EXPECT_EQ(c.expected.depthBuffer, steps.depthBuffer);
    EXPECT_EQ(c.expected.engineSurfaces, steps.engineSurfaces);
    DrawQuadrants(MainSurface());
    EXPECT_TRUE(ShowsQuadrants(std::string("Rebuild") + c.name, PresentAndRead(Main())));
}

// Engine surfaces are renewed whenever another step ran, because they wrap the objects it
// replaced. A new system size rebuilds everything, even with the target still 160x120. The cache
// replaces the colour target but leaves size and samples alone, so depth is kept; turning depth
// off leaves the colour targets alone. In the braces the fifth value disables depth and the sixth
// asks for the cache. {-1, 0} shows that both values mean the system size.
INSTANTIATE_TEST_SUITE_P(
    Cases, DisplaySurfaceRebuildTest,
    testing::Values(RebuildCase{"Nothing", {0, 160, 120, 0, 0, 0}, false, {false, false, false, false}},
                    RebuildCase{"SystemSize", {0, 160, 120, 0, 0, 0}, true, {true, true, true, true}},
                    RebuildCase{"Samples", {4, 160, 120, 0, 0, 0}, false, {false, true, true, true}},
                    RebuildCase{"TargetSize", {0, 100, 80, 0, 0, 0}, false, {false, true, true, true}},
                    RebuildCase{"BackToSystemSize", {0, -1, 0, 0, 0, 0}, false, {false, true, true, true}},
                    RebuildCase{"Cache", {0, 160, 120, 0, 0, 1}, false, {false, true, false, true}},
                    RebuildCase{"Depth", {0, 160, 120, 0, 1, 0}, false, {false, false, true, true}}),
    [](const testing::TestParamInfo<RebuildCase>& info) { return info.param.name; });

// Each dimension is resolved on its own: 0 by 100 becomes the system width by 100, and 100 by -5
// becomes 100 by the system height.
TEST_F(DisplaySurfaceGLESTest, SizesAtOrBelowZeroAreTheSystemSize)
{
    Main()->RecreateSurface(Params(0, 0, 100));
    EXPECT_EQ(uint32_t(kSystemWidth), MainSurface()->targetWidth);
    EXPECT_EQ(100u, MainSurface()->targetHeight);
    Main()->RecreateSurface(Params(0, 100, -5));
    EXPECT_EQ(100u, MainSurface()->targetWidth);
    EXPECT_EQ(uint32_t(kSystemHeight), MainSurface()->targetHeight);
}

TEST_F(DisplaySurfaceGLESTest, AResolutionRequestChangesOnlyTheTargetSizeAtTheNextPresent)
{
    // Four samples and disabled depth are unusual settings on purpose: the rebuild for the new
    // size must carry them over instead of falling back to defaults.
    Main()->RecreateSurface(Params(4, 160, 120, 1));
    Main()->RequestRenderingResolution(uikit::Size{200, 150});
    EXPECT_TRUE(Main()->NeedRecreateSurface());
    EXPECT_EQ(160u, MainSurface()->targetWidth) << "not before the present";
    // On the main thread Present itself applies the pending request, taking the target from
    // 160x120 to 200x150 and clearing the need to recreate.
    Main()->Present();
    const CorvaDisplaySurfaceGLES* s = MainSurface();
    EXPECT_EQ(200u, s->targetWidth);
    EXPECT_EQ(150u, s->targetHeight);
    EXPECT_EQ(4, s->sampleCount);
    EXPECT_EQ(1, s->disableDepthAndStencil);
    EXPECT_EQ(0, s->useTextureCache);
    EXPECT_FALSE(Main()->NeedRecreateSurface());
    // The request stays readable after it has been applied.
    EXPECT_EQ(200.0, Main()->RequestedRenderingSize().width);
    EXPECT_EQ(150.0, Main()->RequestedRenderingSize().height);
}

// Behind a render thread the present runs there: the surface is rebuilt
// for the request on the main thread, between frames, not by the present.
TEST_F(DisplaySurfaceGLESTest, AResolutionRequestPresentedOffTheMainThreadWaitsForTheMainThread)
{
    Main()->RecreateSurface(Params(4, 160, 120));
    Main()->RequestRenderingResolution(uikit::Size{200, 150});
    // The display's context goes with the presenting thread, as it does to
    // a render thread.
    const std::shared_ptr<uikit::GLContext> previous = uikit::GLContext::Current();
    // A context can be current on just one thread at a time, so this thread gives it up before the
    // other one presents.
    uikit::GLContext::SetCurrent(nullptr);
    std::thread presenting(
        [this]
        {
            Main()->Present();
            // Lets go of the context before the thread ends, so the main thread can make it
            // current again.
            uikit::GLContext::SetCurrent(nullptr);
        });
    // Waiting here means the surface is never read while the other thread may still be using it.
    presenting.join();
    uikit::GLContext::SetCurrent(previous);
    EXPECT_TRUE(Main()->NeedRecreateSurface());
    EXPECT_EQ(160u, MainSurface()->targetWidth) << "not rebuilt by the presenting thread";

    // The main thread's way to apply what the present left pending. The sample count of 4 must
    // survive this path as well.
    DisplayManager::Instance().ApplyRequestedResolutions();
    EXPECT_FALSE(Main()->NeedRecreateSurface());
    EXPECT_EQ(200u, MainSurface()->targetWidth);
    EXPECT_EQ(150u, MainSurface()->targetHeight);
    EXPECT_EQ(4, MainSurface()->sampleCount);
}

TEST_F(DisplaySurfaceGLESTest, AMinimisedWindowKeepsItsSurface)
{
    Main()->RecreateSurface(Params(0, 160, 120));
    const uint32_t framebuffer = MainSurface()->systemFramebuffer;
    // Empty bounds are what a minimised window reports; no usable buffer can have that size.
    m_View->SetBounds(uikit::Rect{{0, 0}, {0, 0}});
    // The whole call is ignored, not just the system size: the request for the full size does not
    // reach the target, which stays 160 wide, and the framebuffer name is unchanged.
    Main()->RecreateSurface(Params(0, -1, -1));
    EXPECT_EQ(uint32_t(kSystemWidth), MainSurface()->systemWidth);
    EXPECT_EQ(160u, MainSurface()->targetWidth);
    EXPECT_EQ(framebuffer, MainSurface()->systemFramebuffer);
    // With the old bounds back, the surface that was kept must be usable without another rebuild.
    m_View->SetBounds(uikit::Rect{{0, 0}, {kSystemWidth, kSystemHeight}});
    DrawQuadrants(MainSurface());
    EXPECT_TRUE(ShowsQuadrants("Minimised", PresentAndRead(Main())));
}

TEST_F(DisplaySurfaceGLESTest, ATextureCacheRequestRendersIntoACacheTexture)
{
    // Cache failures are printed to standard output, so it is captured and searched for their
    // common prefix.
    testing::internal::CaptureStdout();
    Main()->RecreateSurface(Params(0, -1, -1, 0, 1));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::string::npos, out.find("Error at CVOpenGLESTextureCache")) << out;
    const CorvaDisplaySurfaceGLES* s = MainSurface();
    EXPECT_NE(nullptr, s->cvTextureCache);
    EXPECT_NE(nullptr, s->cvPixelBuffer);
    ASSERT_NE(nullptr, s->cvTextureCacheTexture);
    // The target is the cache's own texture and not one made by the shell, so no extra copy into
    // the cache is needed.
    EXPECT_EQ(GetGLTextureFromCVTextureCache(s->cvTextureCacheTexture), s->targetColorRT);
    EXPECT_NE(0u, s->targetFramebuffer) << "the cache asks for an offscreen target at any size";
    EXPECT_EQ(GLboolean(GL_TRUE), glIsTexture(s->targetColorRT));
    m_Device->InvalidateState();
    DrawQuadrants(MainSurface());
    EXPECT_TRUE(ShowsQuadrants("TextureCache", PresentAndRead(Main())));
    // Rebuilding without the cache lets go of its texture.
    const uint32_t cacheTexture = s->targetColorRT;
    Main()->RecreateSurface(Params(0, -1, -1, 0, 0));
    EXPECT_EQ(nullptr, MainSurface()->cvTextureCache);
    EXPECT_EQ(GLboolean(GL_FALSE), glIsTexture(cacheTexture));
}

// ---- contexts ----

struct ContextNotices
{
    // Native handles in the order in which the device was told about them.
    std::vector<void*> contexts;
    // The seam function that was installed before, called by the recorder and put back at the end
    // of the test.
    void (*previous)(void*) = nullptr;
};
// The seam is a plain function pointer, so the lambda installed there cannot capture; it reaches
// the test's local record through this pointer, which is valid only while that test runs.
ContextNotices* g_Notices = nullptr;

TEST_F(DisplaySurfaceGLESTest, ScopedCurrentContextSwitchesOnlyWhenItDiffersAndRestores)
{
    Main()->RecreateSurface(Params(0, -1, -1));
    ContextNotices notices;
    g_Notices = &notices;
    CorvaEngineSeams& seams = GetCorvaEngineSeams();
    notices.previous = seams.setCurrentContextGLES;
    // The recorder must pass the call on. Without that the device would not learn of the switch,
    // and the handle comparisons below would fail.
    seams.setCurrentContextGLES = [](void* context)
    {
        g_Notices->contexts.push_back(context);
        g_Notices->previous(context);
    };
    const std::shared_ptr<uikit::GLContext> mainContext = MainSurface()->context;
    ASSERT_EQ(mainContext, uikit::GLContext::Current());
    {
        // The wanted context is already current, so neither entering nor leaving the scope may
        // notify the device.
        ScopedCurrentContext same(MainSurface());
        EXPECT_TRUE(same.IsCurrent());
    }
    EXPECT_TRUE(notices.contexts.empty());
    {
        // Here the context differs. uikit's current context and the device's own record must both
        // change, and both must return when the scope ends.
        ScopedCurrentContext other(m_Main);
        EXPECT_EQ(m_Main, uikit::GLContext::Current());
        EXPECT_EQ(reinterpret_cast<GLContextHandle>(m_Main->NativeHandle()),
                  m_Device->GetContextManager().GetCurrent()->handle);
    }
    EXPECT_EQ(mainContext, uikit::GLContext::Current());
    // Exactly two notices: the switch on entry and the restore on exit.
    EXPECT_EQ((std::vector<void*>{m_Main->NativeHandle(), mainContext->NativeHandle()}), notices.contexts);
    EXPECT_EQ(reinterpret_cast<GLContextHandle>(mainContext->NativeHandle()),
              m_Device->GetContextManager().GetCurrent()->handle);
    seams.setCurrentContextGLES = notices.previous;
    g_Notices = nullptr;
}

TEST_F(DisplaySurfaceGLESTest, ContextFunctionsOfTheDevice)
{
    const std::shared_ptr<uikit::GLContext> mainContext = MainSurface()->context;
    ASSERT_NE(mainContext, m_Main) << "the display has a context of its own";
    // Sharing a group lets textures and renderbuffers made in one context be used in the other,
    // although the contexts are separate.
    EXPECT_EQ(m_Main->ShareGroup(), mainContext->ShareGroup());
    EXPECT_EQ(mainContext, GetMainDisplayContextGLES());
    EXPECT_TRUE(CorvaIsContextValidGLES());
    // Starts as true so that the false below shows the query wrote its answer.
    bool supported = true;
    EXPECT_TRUE(CorvaQueryNeverSupportedGLES(&supported));
    EXPECT_FALSE(supported);
    // Release clears the current context for uikit and for the engine's query alike; acquire must
    // bring back the main display's context, not the shell's m_Main.
    CorvaReleaseContextGLES();
    EXPECT_EQ(nullptr, uikit::GLContext::Current());
    EXPECT_EQ(nullptr, CorvaCurrentContextGLES());
    CorvaAcquireContextGLES();
    EXPECT_EQ(mainContext, uikit::GLContext::Current());
    EXPECT_EQ(mainContext.get(), CorvaCurrentContextGLES());
    // Created again: the main display keeps its surface and context.
    EXPECT_TRUE(CorvaCreateMainContextGLES(3));
    EXPECT_EQ(mainContext, uikit::GLContext::Current());
    SetShellMainGLContext(nullptr);
    EXPECT_FALSE(CorvaCreateMainContextGLES(3)) << "no main context of the shell";
}

TEST_F(DisplaySurfaceGLESTest, ASecondaryDisplaysRebuildInsidePresentLeavesTheMainContextCurrent)
{
    Main()->RecreateSurface(Params(0, -1, -1));
    DisplayConnection* second = DisplayManager::Instance().Display(uikit::Screen::Screens()[1].get());
    ASSERT_NE(nullptr, second);
    int32_t width = 0, height = 0;
    // Preparing the second screen builds its surface in its own context, reports 200x100, and must
    // leave the main display's context current.
    ASSERT_TRUE(PrepareScreenForRendering(second->GetScreen().get(), &width, &height));
    EXPECT_EQ(200, width);
    EXPECT_EQ(100, height);
    EXPECT_EQ(MainSurface()->context, uikit::GLContext::Current());
    ASSERT_NE(MainSurface()->context, second->SurfaceGLES()->context);
    // The request is still pending while the quadrants are drawn at the old size. Present shows
    // that frame at the layer's width of 200 and applies the request, so afterwards the target is
    // 100 wide. Both steps need the second display's context, and the main one must be current
    // again at the end.
    second->RequestRenderingResolution(uikit::Size{100, 50});
    DrawQuadrants(second->Surface());
    const Frame frame = PresentAndRead(second);
    EXPECT_EQ(200, frame.width);
    EXPECT_EQ(100u, second->Surface()->targetWidth);
    EXPECT_EQ(MainSurface()->context, uikit::GLContext::Current());
    EXPECT_EQ(reinterpret_cast<GLContextHandle>(MainSurface()->context->NativeHandle()),
              m_Device->GetContextManager().GetCurrent()->handle);
}

TEST_F(DisplaySurfaceGLESTest, ADisplayWithoutAContextIsSkippedAndToldOnce)
{
    DisplayConnection* second = DisplayManager::Instance().Display(uikit::Screen::Screens()[1].get());
    ASSERT_NE(nullptr, second);
    second->CreateView(true);
    // Taken away before InitRendering, so the display has nothing to share with and ends up with a
    // surface object that has no context.
    SetShellMainGLContext(nullptr);
    // Capturing starts before the first call that could complain, so the single line expected at
    // the end covers the initialisation, the rebuild and both presents.
    LogCapture log;
    second->InitRendering();
    ASSERT_NE(nullptr, second->Surface());
    EXPECT_FALSE(second->SurfaceGLES()->context);
    second->RecreateSurface(Params(0, -1, -1));
    second->Present();
    second->Present();
    // No framebuffer was made: the calls returned without touching GL objects.
    EXPECT_EQ(0u, second->SurfaceGLES()->systemFramebuffer);
    EXPECT_EQ(1u, log.lines.size()) << log.Text();
}

// ---- present ----

struct PresentRecord
{
    // Copies of the statistics, one for each call of the callback, so they can be checked after
    // the frame has ended.
    std::vector<CorvaFrameStats> stats;
};
// Gives the callback, which cannot capture, access to the running test's record; null outside that
// test.
PresentRecord* g_Presents = nullptr;

TEST_F(DisplaySurfaceGLESTest, PresentFrameFillsTheStatisticsAndCallsTheDelegate)
{
    // The structure's layout is fixed, so a field that is added, removed or resized must fail at
    // compile time instead of shifting the values behind it.
    static_assert(offsetof(CorvaFrameStats, vertexBufferCount) == 72);
    static_assert(offsetof(CorvaFrameStats, vertexBufferBytes) == 80);
    static_assert(offsetof(CorvaFrameStats, deviceCounters) == 88);
    static_assert(offsetof(CorvaFrameStats, indexBufferBytes) == 104);
    static_assert(offsetof(CorvaFrameStats, moreDeviceCounters) == 112);
    static_assert(sizeof(CorvaFrameStats) == 144);
    Main()->RecreateSurface(Params(0, -1, -1));
    PresentRecord record;
    g_Presents = &record;
    // The device hands over the statistics and leaves the real present to this callback; without
    // the manager's Present in it the layer's observer would not fire.
    GetCorvaShellSeams().callbackPresent = [](const CorvaFrameStats& stats)
    {
        g_Presents->stats.push_back(stats);
        DisplayManager::Instance().Present();
    };
    GfxDeviceStats& stats = m_Device->GetFrameStats();
    // Distinct values are used, so a counter copied to the wrong place cannot pass by chance.
    stats.GetDrawCounters().drawCalls = 7;
    stats.GetDrawCounters().batchingCalls = 9;
    stats.GetResourceCounters().vertexBufferCount = 3;
    stats.GetResourceCounters().indexBufferBytes = 512;
    stats.GetResourceCounters().deviceCounters[9] = 11;
    bool presented = false;
    MainSurface()->layer->SetPresentObserver([&](uikit::GLLayer&) { presented = true; });
    m_Device->PresentFrame();
    // The observer holds a reference to the local flag, so it is removed before the flag goes out
    // of scope.
    MainSurface()->layer->SetPresentObserver(nullptr);
    ASSERT_EQ(1u, record.stats.size());
    // Named draw counters arrive by position: drawCalls as entry 0 and batchingCalls as entry 8.
    EXPECT_EQ(7u, record.stats[0].drawCounters[0]);
    EXPECT_EQ(9u, record.stats[0].drawCounters[8]);
    EXPECT_EQ(3, record.stats[0].vertexBufferCount);
    EXPECT_EQ(512u, record.stats[0].indexBufferBytes);
    // The device's counters are split in two groups, and the second starts three entries in: entry
    // 9 arrives as 9 - 3 = 6.
    EXPECT_EQ(11, record.stats[0].moreDeviceCounters[6]);
    EXPECT_TRUE(presented);
    g_Presents = nullptr;
}

TEST_F(DisplaySurfaceGLESTest, MissingSystemSurfacesAtTheCopyStopTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A target smaller than the system size makes present copy, and that copy is what needs both
    // system surfaces.
    Main()->RecreateSurface(Params(0, 160, 120));
    // Only the depth surface is taken away, since one missing surface is enough to break the
    // condition. This happens in the child process, so the parent's surface stays whole for
    // teardown.
    EXPECT_DEATH(
        {
            FreeEngineSurface(MainSurface()->systemDepthBuffer);
            MainSurface()->systemDepthBuffer = nullptr;
            PreparePresentGLES(MainSurface());
        },
        "surface->systemColorBuffer != 0 && surface->systemDepthBuffer != 0");
}
} // namespace
} // namespace displaytest
