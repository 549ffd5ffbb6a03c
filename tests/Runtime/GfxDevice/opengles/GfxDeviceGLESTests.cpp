// The OpenGL ES device on the shared Mesa context, its GL calls traced:
// creation, contexts, state objects, clears, textures, programs, draws,
// buffers and frames.

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/TextureRecordGLES.h"
#include "Runtime/Platform/iOS/GLContextHandle.h"
#include "Runtime/Platform/iOS/GraphicsShellInfo.h"
#include "Runtime/Player/NativePlugins.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "tests/Runtime/GfxDevice/opengles/DeviceTestSupport.h"

#include <functional>
#include <string>
#include <vector>

namespace glestest
{
namespace
{
// Asks GL itself whether a name is a live texture object, through a pointer obtained from
// LookupProcGLES. GL answers false for a name that was generated but not yet bound, so a caller
// has to bind the name once before it can expect true.
bool MesaIsTexture(GLuint name)
{
    // The static is filled on the first call and reused by later ones, so the lookup runs once per
    // process.
    static const auto s_IsTexture = reinterpret_cast<PFNGLISTEXTUREPROC>(LookupProcGLES("glIsTexture"));
    return s_IsTexture(name) == GL_TRUE;
}

// What the plug-in registry hears: the event, and the renderer it records.
struct DeviceEvent
{
    // Read inside the callback, so it is the renderer the registry reported at the moment of the
    // event and not a later value.
    int renderer;
    int event;
};
// Shared by the callback and the tests. RecordEvent is a plain function with no object to write
// to, so the list has to live at namespace scope, and tests clear it before they count events.
std::vector<DeviceEvent> s_Events;
// A named function rather than a lambda, so that SetUp and TearDown hand the same address to
// Register and Unregister.
void RecordEvent(int event)
{
    s_Events.push_back({GetCurrentPluginRenderer(), event});
}

// --- Creation -----------------------------------------------------------------------------------

class DeviceCreationTest : public GLTest
{
protected:
    // Starts each test with reset capabilities, an empty event list and the callback registered,
    // and remembers the shell API because the tests overwrite it.
    void SetUp() override
    {
        GLTest::SetUp();
        // The base SetUp may skip or fail, and a return from it does not stop this override.
        // Leaving here keeps the rest from running without a usable context.
        if (IsSkipped() || HasFatalFailure())
            return;
        ResetGlobalCaps();
        s_Events.clear();
        EngineCallbacks::Get().gfxDeviceEvent.Register(&RecordEvent);
        m_API = GetShellRenderingAPI();
    }
    // Undoes SetUp in front of the base class: the callback goes first, so that nothing is
    // recorded after the test, then the shell API and the capabilities return for whichever test
    // runs next in this process.
    void TearDown() override
    {
        EngineCallbacks::Get().gfxDeviceEvent.Unregister(&RecordEvent);
        SetShellRenderingAPI(m_API);
        ResetGlobalCaps();
        GLTest::TearDown();
    }
    // GoogleTest runs TearDown even when SetUp returned early. In that case this initial value is
    // what TearDown writes back as the shell API.
    int m_API = 3;
};

// Creates and deletes one device per case and follows it through four views that have to agree:
// the level function, the device's own getters, the console line and the plug-in events.
TEST_F(DeviceCreationTest, RendererAndShellAPIChooseTheLevelNamedOnTheConsole)
{
    struct Case
    {
        int renderer;
        int shellAPI;
        int level;
        // The renderer the device reports, which can differ from the one asked for: 11 with shell
        // API 2 ends at level 1 and reports 8.
        int rendererID;
        // The middle of the console line. The driver version goes in front of it and the context
        // handle behind it, since both depend on the machine.
        const char* line;
    };
    const Case cases[] = {
        {8, 3, 1, 8, " graphics device ; Context level  <OpenGL ES 2.0> ; Context handle "},
        {11, 3, 2, 11, " graphics device ; Context level  <OpenGL ES 3.0> ; Context handle "},
        {11, 4, 3, 11, " graphics device ; Context level  <OpenGL ES 3.1> ; Context handle "},
        {11, 2, 1, 8, " graphics device ; Context level  <OpenGL ES 2.0> ; Context handle "},
        {11, 5, 4, 11, " graphics device ; Context level  <OpenGL ES 3.1 AEP> ; Context handle "},
        {11, 0, 4, 11, " graphics device ; Context level  <OpenGL ES 3.1 AEP> ; Context handle "},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(::testing::Message() << test.renderer << " with shell API " << test.shellAPI);
        // Capabilities and events are global, so both start over for each case. The counts of one
        // and two events below hold for this device alone.
        ResetGlobalCaps();
        s_Events.clear();
        SetShellRenderingAPI(test.shellAPI);
        EXPECT_EQ(test.level, ContextLevelForRendererGLES(test.renderer, test.shellAPI));
        // Has to exist before the device is created, because the line it looks for is written
        // during creation.
        LogCapture console;
        GfxDevice* device = CreateGfxDeviceGLES(test.renderer);
        ASSERT_NE(nullptr, device);
        EXPECT_EQ(test.level, device->GetContextLevel());
        EXPECT_EQ(test.rendererID, device->GetRenderer());
        // The driver's version as the capabilities read it, then the level.
        const GraphicsCapsGLES& caps = GetGraphicsCaps().gles;
        // The version is the driver's and the level is the chosen one, so the two may differ. With
        // a driver at 3.2 the first case gives "OPENGL LOG: Creating OpenGL ES 3.2 graphics device
        // ; Context level  <OpenGL ES 2.0> ; Context handle " followed by the handle and a line
        // end.
        const std::string line = "OPENGL LOG: Creating OpenGL ES " + std::to_string(caps.majorVersion) + "." +
                                 std::to_string(caps.minorVersion) + test.line +
                                 std::to_string(int(GetCurrentContextHandle())) + "\n";
        EXPECT_NE(std::string::npos, console.Text().find(line)) << line;
        // ASSERT rather than EXPECT, because the next lines index the list.
        ASSERT_EQ(1u, s_Events.size());
        EXPECT_EQ(kGfxDeviceEventInitialize, s_Events[0].event);
        EXPECT_EQ(test.rendererID, s_Events[0].renderer);
        // Deleting the device sends the shutdown event before the delete returns. The registry has
        // to name the renderer still at that point, which the check on s_Events[1] covers.
        CORVA_DELETE(device, kMemGfxDevice);
        ASSERT_EQ(2u, s_Events.size());
        EXPECT_EQ(kGfxDeviceEventShutdown, s_Events[1].event);
        EXPECT_EQ(test.rendererID, s_Events[1].renderer);
    }
    // The desktop renderer and an unsupported one are checked through the level function alone:
    // with shell API 3, renderer 17 maps to 12 and renderer 16 to 0.
    EXPECT_EQ(12, ContextLevelForRendererGLES(17, 3));
    EXPECT_EQ(0, ContextLevelForRendererGLES(16, 3));
}

// Uses renderer 11 with shell API 3, the pair that otherwise gives plain "OpenGL ES 3.0", so the
// added "(no extensions)" comes from the option.
TEST_F(DeviceCreationTest, ForceClampedNamesTheLevelWithoutExtensions)
{
    // Held until the end of the test, so the option is in force while the device is created.
    CommandLineScope options({"force-clamped"});
    SetShellRenderingAPI(3);
    LogCapture console;
    GfxDevice* device = CreateGfxDeviceGLES(11);
    ASSERT_NE(nullptr, device);
    // The searched text starts at "Context level", which leaves out the driver version and the
    // handle.
    EXPECT_NE(std::string::npos, console.Text().find("Context level  <OpenGL ES 3.0 (no extensions)> ; Context handle"))
        << console.Text();
    CORVA_DELETE(device, kMemGfxDevice);
}

// Does not use the fixture, because it needs a desktop context of its own instead of the shared ES
// one. It therefore resets the capabilities and the current context itself.
TEST(DeviceCreationDesktopTest, Renderer17RunsAtTheDesktopLevel)
{
    std::shared_ptr<uikit::GLContext> desktop = uikit::GLContext::Create(uikit::kGLAPIOpenGLCore45);
    if (!desktop || !uikit::GLContext::SetCurrent(desktop))
    {
        // A machine without desktop OpenGL 4.5 skips the test, unless the run demands GL, in which
        // case a missing context counts as a failure.
        if (IsGLESRequired())
            FAIL() << "desktop OpenGL 4.5 context: " << uikit::GLContext::LastError();
        GTEST_SKIP() << "desktop OpenGL 4.5 context: " << uikit::GLContext::LastError();
    }
    ResetGlobalCaps();
    {
        LogCapture console;
        GfxDevice* device = CreateGfxDeviceGLES(17);
        ASSERT_NE(nullptr, device);
        EXPECT_EQ(12, device->GetContextLevel());
        EXPECT_EQ(17, device->GetRenderer());
        EXPECT_NE(std::string::npos,
                  console.Text().find("OPENGL LOG: Creating OpenGL 4.5 graphics device ; Context level  <OpenGL 4.5>"))
            << console.Text();
        CORVA_DELETE(device, kMemGfxDevice);
    }
    // Drops the desktop capabilities so that a later ES test does not start from them, then
    // releases the context before the shared pointer goes out of scope.
    ResetGlobalCaps();
    uikit::GLContext::SetCurrent(nullptr);
}

// Tries both ways of making a device, the direct function and CreateRealGfxDevice after
// registration. Both have to return null, report the reason and leave no device behind as the
// current one.
TEST(DeviceCreationNoContextTest, InitFailsWithoutACurrentContextAndNoDeviceIsMade)
{
    uikit::GLContext::SetCurrent(nullptr);
    ResetGlobalCaps();
    RegisterGfxDeviceGLES();
    // Opened before the two attempts, since it has to catch the entry they write.
    EntryCapture entries;
    EXPECT_EQ(nullptr, CreateGfxDeviceGLES(11));
    EXPECT_EQ(nullptr, CreateRealGfxDevice(11));
    EXPECT_TRUE(entries.Has("OpenGL ES: no graphics context is current after creating the master context"));
    EXPECT_EQ(nullptr, GetRealGfxDeviceGLES());
    ResetGlobalCaps();
}

// --- Contexts and invalidation ------------------------------------------------------------------

class DeviceContextTest : public MesaDeviceTest
{
};

// Walks from the master context to a second one and back. Framebuffer objects are not shared
// between GL contexts, even when textures and buffers are, so a framebuffer name means nothing
// outside the context that made it.
TEST_F(DeviceContextTest, ContextsKeepTheirOwnFramebufferStateAndForeignObjectsBindAsInvalid)
{
    ContextManagerGLES& contexts = m_Device->GetContextManager();
    const GLContextHandle master = GetCurrentContextHandle();
    ASSERT_NE(nullptr, contexts.GetMaster());
    EXPECT_EQ(master, contexts.GetMaster()->handle);
    EXPECT_EQ(contexts.GetMaster(), contexts.GetCurrent());

    // Created with m_Context as its share partner.
    std::shared_ptr<uikit::GLContext> second = uikit::GLContext::Create(uikit::kGLAPIOpenGLES3, m_Context.get());
    ASSERT_TRUE(second && uikit::GLContext::SetCurrent(second)) << uikit::GLContext::LastError();
    const GLContextHandle other = GetCurrentContextHandle();
    m_Tracer.calls.clear();
    // The GL context was made current just before. This call tells the device about the switch,
    // which adds a second entry to the context manager.
    m_Device->SetActiveContext(reinterpret_cast<void*>(other));
    EXPECT_EQ(2u, contexts.GetCount());
    EXPECT_EQ(other, contexts.GetCurrent()->handle);
    // Each context has its own framebuffer state, so what was bound in the master is not taken for
    // bound here.
    EXPECT_NE(&contexts.GetMaster()->framebuffer, &m_Device->CurrentFramebuffer());
    // Switching resets the layer: its state is written again.
    EXPECT_GE(CountCalls("glDepthFunc"), 1u);
    EXPECT_GE(CountCalls("glStencilMask"), 1u);
    // The name comes back together with the handle of the context it belongs to, which is what
    // lets a later bind recognise it as foreign.
    ContextNameGLES foreign = m_Device->GetApi().CreateFramebuffer();
    EXPECT_EQ(other, foreign.context);

    ASSERT_TRUE(uikit::GLContext::SetCurrent(m_Context));
    // Passes the constant for "whatever is current" in place of a real handle. The manager has to
    // resolve it to the master entry and not add a third one.
    m_Device->SetActiveContext(reinterpret_cast<void*>(kCurrentContextHandleGLES));
    EXPECT_EQ(contexts.GetMaster(), contexts.GetCurrent());
    m_Tracer.calls.clear();
    m_Device->GetApi().BindFramebuffer(kFramebufferDraw, foreign);
    ASSERT_EQ(1u, m_Tracer.calls.size());
    EXPECT_EQ("glBindFramebuffer", m_Tracer.calls[0].name);
    // The second argument of glBindFramebuffer is the name. The foreign one is replaced by the
    // invalid name, so an unrelated framebuffer that has the same number in this context is not
    // bound by accident. The trace stores arguments as double, hence the cast.
    EXPECT_EQ(double(kInvalidNameGLES), m_Tracer.calls[0].args[1]);
    // Binding the invalid name may raise a GL error. Reading until none is left keeps it out of
    // later checks.
    while (Mesa().GetError() != GL_NO_ERROR)
    {
    }
    m_Device->InvalidateState();
    // The framebuffer lives in the second context, so that one has to be current for the delete.
    // Afterwards the shared context is current again for the tear-down.
    ASSERT_TRUE(uikit::GLContext::SetCurrent(second));
    Mesa().DeleteFramebuffers(1, &foreign.name);
    ASSERT_TRUE(uikit::GLContext::SetCurrent(m_Context));
}

// Sets states through the device, changes the same GL state directly, then sets the same states
// again. They reach GL the second time because InvalidateState has dropped the device's record of
// what is set.
TEST_F(DeviceContextTest, InvalidateStateWritesTheStateAgainAfterRawCalls)
{
    StartFrame();
    GfxBlendStateDesc alpha;
    alpha.renderTargets[0].srcBlend = kBlendSrcAlpha;
    alpha.renderTargets[0].dstBlend = kBlendOneMinusSrcAlpha;
    GfxDepthStateDesc less;
    less.depthFunc = kFuncLess;
    GfxRasterStateDesc front;
    front.cullMode = kCullFront;
    m_Device->SetBlendState(m_Device->CreateBlendState(alpha));
    m_Device->SetDepthState(m_Device->CreateDepthState(less));
    m_Device->SetRasterState(m_Device->CreateRasterState(front));
    m_Device->SetViewport(RectInt(4, 4, 32, 32));
    m_Device->BeforeDrawCall();

    // Behind the layer's back.
    Mesa().Disable(GL_BLEND);
    // These values all differ from what the device has set, so a state that was not written again
    // shows up in the checks below.
    Mesa().DepthFunc(GL_GREATER);
    Mesa().CullFace(GL_BACK);
    Mesa().Viewport(0, 0, 1, 1);
    Mesa().FrontFace(GL_CCW);

    // Without this call the second round of identical sets would match the recorded state and send
    // nothing, and GL would keep the raw values.
    m_Device->InvalidateState();
    m_Device->SetBlendState(m_Device->CreateBlendState(alpha));
    m_Device->SetDepthState(m_Device->CreateDepthState(less));
    m_Device->SetRasterState(m_Device->CreateRasterState(front));
    m_Device->SetViewport(RectInt(4, 4, 32, 32));
    m_Device->BeforeDrawCall();
    EXPECT_TRUE(Mesa().IsEnabled(GL_BLEND));
    EXPECT_EQ(GL_LESS, MesaInteger(GL_DEPTH_FUNC));
    EXPECT_EQ(GL_FRONT, MesaInteger(GL_CULL_FACE_MODE));
    // The test does not set a winding, so clockwise comes from the device itself: both winding
    // flags are at their defaults, and the raw GL_CCW has to be overwritten.
    EXPECT_EQ(GL_CW, MesaInteger(GL_FRONT_FACE));
    GLint viewport[4] = {};
    Mesa().GetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(4, viewport[0]);
    EXPECT_EQ(32, viewport[2]);
}

// An error that is already pending when a plug-in returns is reported with the plug-in prefix, so
// it is not blamed on the device's next own call.
TEST_F(DeviceContextTest, PluginErrorsAreDrainedUnderThePluginText)
{
    // Not a capability glEnable knows, so GL records an error and changes nothing else.
    Mesa().Enable(0xFFFF);
    EntryCapture entries;
    m_Device->AfterPluginRender();
    ASSERT_FALSE(entries.entries.empty());
    // Position 0 means that the message starts with the prefix, not merely that it contains it.
    EXPECT_EQ(0u, entries.entries[0].message.find("OPENGL NATIVE PLUG-IN ERROR: ")) << entries.entries[0].message;
    EXPECT_EQ("Runtime/GfxDevice/opengles/GfxDeviceGLES", entries.entries[0].file);
    // The error was consumed while it was being reported, so GL has none left.
    EXPECT_EQ(GLenum(GL_NO_ERROR), Mesa().GetError());
}

// --- State objects ------------------------------------------------------------------------------

class DeviceStateTest : public MesaDeviceTest
{
};

// Callers compare and keep state objects by pointer, which works if equal descriptions give the
// same object. A field left out of the comparison would hand back an object with other settings,
// so blend fields are changed one at a time.
TEST_F(DeviceStateTest, EqualDescriptionsShareOneObjectAndEachFieldMakesAnother)
{
    const GfxBlendStateDesc base;
    DeviceBlendState* first = m_Device->CreateBlendState(base);
    EXPECT_EQ(first, m_Device->CreateBlendState(GfxBlendStateDesc()));
    // Each change is applied to a fresh default description. The one on target 7 shows that
    // targets beyond the first take part in the comparison too.
    const std::vector<std::function<void(GfxBlendStateDesc&)>> blendChanges = {
        [](GfxBlendStateDesc& d) { d.renderTargets[0].renderTargetWriteMask = 7; },
        [](GfxBlendStateDesc& d) { d.renderTargets[0].srcBlend = kBlendSrcAlpha; },
        [](GfxBlendStateDesc& d) { d.renderTargets[0].dstBlend = kBlendOne; },
        [](GfxBlendStateDesc& d) { d.renderTargets[0].srcBlendAlpha = kBlendZero; },
        [](GfxBlendStateDesc& d) { d.renderTargets[0].dstBlendAlpha = kBlendOne; },
        [](GfxBlendStateDesc& d) { d.renderTargets[0].blendOp = kBlendOpSub; },
        [](GfxBlendStateDesc& d) { d.renderTargets[7].blendOpAlpha = kBlendOpMax; },
        [](GfxBlendStateDesc& d) { d.flags = kBlendStateAlphaToMask; },
    };
    std::set<DeviceBlendState*> seen = {first};
    for (size_t i = 0; i < blendChanges.size(); ++i)
    {
        GfxBlendStateDesc desc;
        blendChanges[i](desc);
        DeviceBlendState* state = m_Device->CreateBlendState(desc);
        // The insert fails if this pointer came back for the default or an earlier change, which
        // would mean that the changed field was ignored.
        EXPECT_TRUE(seen.insert(state).second) << "blend change " << i;
        EXPECT_EQ(state, m_Device->CreateBlendState(desc)) << "blend change " << i;
    }
    GfxDepthStateDesc depth;
    DeviceDepthState* depthA = m_Device->CreateDepthState(depth);
    // The changes add up here: the second description differs from the first in depthWrite, the
    // third from the second in depthFunc.
    depth.depthWrite = 0;
    DeviceDepthState* depthB = m_Device->CreateDepthState(depth);
    depth.depthFunc = kFuncGreater;
    EXPECT_NE(depthA, depthB);
    EXPECT_NE(depthB, m_Device->CreateDepthState(depth));
    GfxStencilStateDesc stencil;
    DeviceStencilState* stencilA = m_Device->CreateStencilState(stencil);
    stencil.stencilZFailOpBack = kStencilOpIncrWrap;
    EXPECT_NE(stencilA, m_Device->CreateStencilState(stencil));
    GfxRasterStateDesc raster;
    DeviceRasterState* rasterA = m_Device->CreateRasterState(raster);
    raster.slopeScaledDepthBias = 0.5f;
    EXPECT_NE(rasterA, m_Device->CreateRasterState(raster));
    // Going back to the default description finds the first object again, although another one was
    // created in between.
    EXPECT_EQ(rasterA, m_Device->CreateRasterState(GfxRasterStateDesc()));
}

// The first set has to reach GL and the second has to send nothing. Each setter also creates its
// state anew, so the test relies on equal descriptions giving the same object.
TEST_F(DeviceStateTest, SettingAStateTwiceCallsGLOnce)
{
    GfxBlendStateDesc alpha;
    alpha.renderTargets[0].srcBlend = kBlendSrcAlpha;
    alpha.renderTargets[0].dstBlend = kBlendOneMinusSrcAlpha;
    GfxDepthStateDesc less;
    less.depthFunc = kFuncLess;
    GfxStencilStateDesc stencil;
    stencil.stencilEnable = 1;
    GfxRasterStateDesc front;
    front.cullMode = kCullFront;
    const std::vector<std::pair<const char*, std::function<void()>>> setters = {
        {"blend", [&] { m_Device->SetBlendState(m_Device->CreateBlendState(alpha)); }},
        {"depth", [&] { m_Device->SetDepthState(m_Device->CreateDepthState(less)); }},
        {"stencil", [&] { m_Device->SetStencilState(m_Device->CreateStencilState(stencil), 3); }},
        {"raster", [&] { m_Device->SetRasterState(m_Device->CreateRasterState(front)); }},
    };
    for (const auto& setter : setters)
    {
        m_Tracer.calls.clear();
        setter.second();
        EXPECT_FALSE(m_Tracer.calls.empty()) << setter.first;
        m_Tracer.calls.clear();
        setter.second();
        EXPECT_EQ(Trace(), m_Tracer.calls) << setter.first;
    }
    // Only what differs from the previous state reaches GL.
    GfxDepthStateDesc lessNoWrite = less;
    // The loop left "less" as the current depth state, so this one differs in the write flag alone
    // and the trace has to hold a single glDepthMask call, without glDepthFunc.
    lessNoWrite.depthWrite = 0;
    m_Tracer.calls.clear();
    m_Device->SetDepthState(m_Device->CreateDepthState(lessNoWrite));
    EXPECT_EQ(Trace({Call("glDepthMask", {0})}), m_Tracer.calls);
}

// The device sends only differences between states, so an error could show up after one particular
// predecessor and not after another. The test therefore compares GL's real values after every
// ordered pair, then across separate blending, resets and a long walk.
TEST_F(DeviceStateTest, EveryBlendStateAfterEveryOtherLeavesGLInItsOwnState)
{
    // Each state with what GL must hold after it: blending, factors
    // (src, dst colour; src, dst alpha), equations, write mask, coverage.
    struct Expected
    {
        const char* name;
        GfxBlendStateDesc desc;
        bool blend;
        GLint factors[4];
        GLint equations[2];
        GLboolean mask[4];
        bool coverage;
    };
    std::vector<Expected> states;
    // With blending off the factors and equations stay empty, since the check returns before it
    // reads them.
    states.push_back({"opaque", GfxBlendStateDesc(), false, {}, {}, {1, 1, 1, 1}, false});
    GfxBlendStateDesc alpha;
    alpha.renderTargets[0].srcBlend = kBlendSrcAlpha;
    alpha.renderTargets[0].dstBlend = kBlendOneMinusSrcAlpha;
    // Only the colour factors are changed. The alpha factors keep the description's defaults,
    // which arrive in GL as GL_ONE and GL_ZERO.
    states.push_back({"alpha",
                      alpha,
                      true,
                      {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ZERO},
                      {GL_FUNC_ADD, GL_FUNC_ADD},
                      {1, 1, 1, 1},
                      false});
    GfxBlendStateDesc additive;
    additive.renderTargets[0].dstBlend = kBlendOne;
    additive.renderTargets[0].dstBlendAlpha = kBlendOne;
    states.push_back({"additive",
                      additive,
                      true,
                      {GL_ONE, GL_ONE, GL_ONE, GL_ONE},
                      {GL_FUNC_ADD, GL_FUNC_ADD},
                      {1, 1, 1, 1},
                      false});
    // Copies the additive state and changes the colour operation alone, so the expected alpha
    // equation remains GL_FUNC_ADD.
    GfxBlendStateDesc subtract = additive;
    subtract.renderTargets[0].blendOp = kBlendOpRevSub;
    states.push_back({"reverse subtract",
                      subtract,
                      true,
                      {GL_ONE, GL_ONE, GL_ONE, GL_ONE},
                      {GL_FUNC_REVERSE_SUBTRACT, GL_FUNC_ADD},
                      {1, 1, 1, 1},
                      false});
    GfxBlendStateDesc maskedAlpha = alpha;
    maskedAlpha.renderTargets[0].renderTargetWriteMask = kColorWriteR | kColorWriteA;
    states.push_back({"alpha, red and alpha written",
                      maskedAlpha,
                      true,
                      {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ZERO},
                      {GL_FUNC_ADD, GL_FUNC_ADD},
                      {1, 0, 0, 1},
                      false});
    GfxBlendStateDesc coverage;
    coverage.flags = kBlendStateAlphaToMask;
    coverage.renderTargets[0].renderTargetWriteMask = kColorWriteG;
    states.push_back({"opaque, green, alpha to coverage", coverage, false, {}, {}, {0, 1, 0, 0}, true});
    GfxBlendStateDesc blendedCoverage = alpha;
    blendedCoverage.flags = kBlendStateAlphaToMask;
    states.push_back({"alpha, alpha to coverage",
                      blendedCoverage,
                      true,
                      {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ZERO},
                      {GL_FUNC_ADD, GL_FUNC_ADD},
                      {1, 1, 1, 1},
                      true});
    // Built from a state that blends, yet blending is expected to be off: with every write mask at
    // 0 the result of blending could not be seen.
    GfxBlendStateDesc nothingWritten = subtract;
    for (GfxBlendTargetDesc& target : nothingWritten.renderTargets)
        target.renderTargetWriteMask = 0;
    states.push_back({"nothing written", nothingWritten, false, {}, {}, {0, 0, 0, 0}, false});

    // Asks GL directly instead of reading the trace, so it sees the outcome of all calls so far,
    // including any that were wrongly left out.
    const auto check = [&](const Expected& to, const std::string& context)
    {
        EXPECT_EQ(to.blend, bool(Mesa().IsEnabled(GL_BLEND))) << context;
        EXPECT_EQ(to.coverage, bool(Mesa().IsEnabled(GL_SAMPLE_ALPHA_TO_COVERAGE))) << context;
        GLint mask[4] = {};
        Mesa().GetIntegerv(GL_COLOR_WRITEMASK, mask);
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(GLint(to.mask[c]), mask[c]) << context << ", mask channel " << c;
        // While blending is off, GL still holds the factors and equations of an earlier state.
        // They have no effect then and depend on the history, so they are not compared.
        if (!to.blend)
            return;
        const GLenum factorNames[4] = {GL_BLEND_SRC_RGB, GL_BLEND_DST_RGB, GL_BLEND_SRC_ALPHA, GL_BLEND_DST_ALPHA};
        for (int f = 0; f < 4; ++f)
            EXPECT_EQ(to.factors[f], MesaInteger(factorNames[f])) << context << ", factor " << f;
        EXPECT_EQ(to.equations[0], MesaInteger(GL_BLEND_EQUATION_RGB)) << context;
        EXPECT_EQ(to.equations[1], MesaInteger(GL_BLEND_EQUATION_ALPHA)) << context;
    };
    // Eight states give 64 ordered pairs, each state followed by itself included. Checking "from"
    // as well covers the step from the previous pair into this one.
    for (const Expected& from : states)
        for (const Expected& to : states)
        {
            m_Device->SetBlendState(m_Device->CreateBlendState(from.desc));
            check(from, std::string(from.name));
            m_Device->SetBlendState(m_Device->CreateBlendState(to.desc));
            check(to, std::string(from.name) + " then " + to.name);
        }
    // Separate blending in between: the single-blend states come back whole.
    GfxBlendStateDesc separate = alpha;
    // Has a source factor that differs from the plain alpha state, so a single-blend state that
    // trusted the old values would leave GL_DST_COLOR behind.
    separate.flags = kBlendStateSeparateMRTBlend;
    separate.renderTargets[0].srcBlend = kBlendDstColor;
    for (const Expected& to : states)
    {
        m_Device->SetBlendState(m_Device->CreateBlendState(separate));
        m_Device->SetBlendState(m_Device->CreateBlendState(to.desc));
        check(to, std::string("separate then ") + to.name);
    }
    // A reset between: GL back at its defaults, whatever was set before.
    for (const Expected& from : states)
        for (const Expected& to : states)
        {
            m_Device->SetBlendState(m_Device->CreateBlendState(from.desc));
            m_Device->InvalidateState();
            m_Device->SetBlendState(m_Device->CreateBlendState(to.desc));
            check(to, std::string(from.name) + ", a reset, then " + to.name);
        }
    // Longer chains: a fixed walk through the states, with separate blending
    // and resets among them, GL checked after every step.
    uint32_t seed = 12345;
    // Two choices beyond the states: with eight states, picks 0 to 7 are states, 8 is separate
    // blending and 9 is a reset.
    const size_t choices = states.size() + 2;
    for (int step = 0; step < 600; ++step)
    {
        // Unsigned arithmetic wraps modulo 2^32, which the generator relies on. The first step
        // gives 87628868.
        seed = seed * 1664525u + 1013904223u;
        // Takes the upper bits, because the low bits of such a generator repeat after short
        // periods. For the first step 87628868 >> 16 is 1337, and 1337 % 10 picks state 7,
        // "nothing written".
        const size_t pick = (seed >> 16) % choices;
        const std::string context = "walk step " + std::to_string(step);
        if (pick == states.size())
            m_Device->SetBlendState(m_Device->CreateBlendState(separate));
        else if (pick == states.size() + 1)
        {
            m_Device->InvalidateState();
            // After a reset GL has to match the opaque entry: no blending, all channels written,
            // no alpha to coverage.
            check(states[0], context + ", a reset");
        }
        else
        {
            m_Device->SetBlendState(m_Device->CreateBlendState(states[pick].desc));
            check(states[pick], context + ", " + states[pick].name);
        }
    }
    EXPECT_EQ(GLenum(GL_NO_ERROR), Mesa().GetError());
}

// Switching blending off leaves the factors and equations in GL. The device can use this when
// blending returns and send only what differs from the state that blended last, as long as its
// record of that state still holds.
TEST_F(DeviceStateTest, BlendingBackOnSendsWhatDiffersFromTheStateThatBlendedLast)
{
    GfxBlendStateDesc alpha;
    alpha.renderTargets[0].srcBlend = kBlendSrcAlpha;
    alpha.renderTargets[0].dstBlend = kBlendOneMinusSrcAlpha;
    GfxBlendStateDesc additive;
    additive.renderTargets[0].dstBlend = kBlendOne;
    GfxBlendStateDesc subtract = additive;
    // Same factors as "additive" but another colour equation, which separates the two call counts
    // in the cases below.
    subtract.renderTargets[0].blendOp = kBlendOpRevSub;
    GfxBlendStateDesc subtractRed = subtract;
    subtractRed.renderTargets[0].renderTargetWriteMask = kColorWriteR;
    GfxBlendStateDesc coverage;
    coverage.flags = kBlendStateAlphaToMask;
    const GfxBlendStateDesc opaque;
    struct Case
    {
        const char* name;
        // The states set before the measured one. Every list ends with a state that does not
        // blend, so the measured set has to enable blending exactly once.
        std::vector<GfxBlendStateDesc> before;
        bool reset;
        GfxBlendStateDesc last;
        size_t factorCalls;
        size_t equationCalls;
    };
    // Alpha, opaque, alpha needs no factor or equation call, since GL still holds alpha's values.
    // Alpha, opaque, additive needs the factors alone, because both use GL_FUNC_ADD. In the last
    // case GL also still holds additive's values, yet both calls are expected: across such a run
    // of states without blending the device sends everything again instead of relying on its
    // record.
    const Case cases[] = {
        {"the same blending again", {alpha, opaque}, false, alpha, 0, 0},
        {"other factors, the same equations", {alpha, opaque}, false, additive, 1, 0},
        {"the same factors, other equations", {additive, opaque}, false, subtract, 0, 1},
        {"after a reset", {alpha, opaque}, true, alpha, 1, 1},
        {"after states of another class blended and switched blending off", {alpha, opaque, subtractRed, opaque},
         false, alpha, 1, 1},
        {"after two states without blending", {additive, opaque, coverage, opaque}, false, additive, 1, 1},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        for (const GfxBlendStateDesc& desc : test.before)
            m_Device->SetBlendState(m_Device->CreateBlendState(desc));
        if (test.reset)
            m_Device->InvalidateState();
        // Cleared after the preparation, so the counts cover the one set that follows.
        m_Tracer.calls.clear();
        m_Device->SetBlendState(m_Device->CreateBlendState(test.last));
        EXPECT_EQ(1u, CountCalls("glEnable"));
        EXPECT_EQ(test.factorCalls, CountCalls("glBlendFuncSeparate"));
        EXPECT_EQ(test.equationCalls, CountCalls("glBlendEquationSeparate"));
        EXPECT_TRUE(Mesa().IsEnabled(GL_BLEND));
        // The device's own state object holds GL enums. Comparing them with GL's values proves
        // that a call which was left out was not needed.
        const DeviceBlendStateGLES* last = m_Device->GetDeviceState().blendState;
        EXPECT_EQ(GLint(last->targets[0].srcColor), MesaInteger(GL_BLEND_SRC_RGB));
        EXPECT_EQ(GLint(last->targets[0].dstColor), MesaInteger(GL_BLEND_DST_RGB));
        EXPECT_EQ(GLint(last->targets[0].colorEquation), MesaInteger(GL_BLEND_EQUATION_RGB));
        // Ends the case with blending off and the record dropped, so the next case does not profit
        // from the factors left by this one.
        m_Device->SetBlendState(m_Device->CreateBlendState(opaque));
        m_Device->InvalidateState();
    }
}

// With a first colour target that has no storage, SetBlendState uses a variant that writes no
// colour. That choice has to follow each change of targets, or a real target would go on being
// drawn without colour.
TEST_F(DeviceStateTest, TheFirstColourTargetDecidesTheReplacementOnEveryTargetChange)
{
    // A reference to the live state, so the checks in the loop see each change without fetching it
    // again.
    const DeviceStateGLES& state = m_Device->GetDeviceState();
    RenderSurfaceGLES empty = {};
    empty.colorSurface = 1;
    empty.flags = kSurfaceFlagNoStorage;
    GfxRenderTargetSetup emptySetup;
    emptySetup.color[0] = &empty;
    emptySetup.colorCount = 1;
    GfxBlendStateDesc alpha;
    alpha.renderTargets[0].srcBlend = kBlendSrcAlpha;
    alpha.renderTargets[0].dstBlend = kBlendOneMinusSrcAlpha;
    // Both states are created once, before any target changes, so a replacement seen below is made
    // while setting and not while creating.
    DeviceBlendState* const alphaState = m_Device->CreateBlendState(alpha);
    DeviceBlendState* const opaqueState = m_Device->CreateBlendState(GfxBlendStateDesc());
    // Filled by the "render texture" step and destroyed by the last one. The steps capture it by
    // reference and therefore depend on their order.
    RenderSurface* texture = nullptr;
    struct Step
    {
        const char* what;
        std::function<void()> change;
        bool replaced;
    };
    const Step steps[] = {
        {"a target without storage", [&] { m_Device->SetRenderTargets(emptySetup); }, true},
        {"the default target", [&] { m_Device->SetRenderTargets(m_Device->CurrentFramebuffer().defaultSetup); },
         false},
        {"a render texture",
         [&]
         {
             texture = m_Device->CreateRenderColorSurface(m_Device->CreateTextureID(), 16, 16, 1, 1, kTexDim2D, 0, 0);
             GfxRenderTargetSetup setup;
             setup.color[0] = texture;
             setup.colorCount = 1;
             m_Device->SetRenderTargets(setup);
         },
         false},
        {"a target without storage again", [&] { m_Device->SetRenderTargets(emptySetup); }, true},
        {"no colour target", [&]
         {
             GfxRenderTargetSetup none;
             // Keeps the default depth surface, so the setup is a valid one with depth alone.
             none.depth = m_Device->CurrentFramebuffer().defaultSetup.depth;
             m_Device->SetRenderTargets(none);
         },
         false},
        {"the render texture, destroyed while current",
         [&]
         {
             GfxRenderTargetSetup setup;
             setup.color[0] = texture;
             setup.colorCount = 1;
             m_Device->SetRenderTargets(setup);
             // Destroys the surface while it is still the current target. The blend state set
             // afterwards must not be judged by the destroyed surface.
             m_Device->DestroyRenderSurface(texture);
         },
         false},
    };
    EntryCapture quiet;
    for (const Step& step : steps)
    {
        step.change();
        // Setting the opaque state first makes the alpha state a real change, so the decision is
        // made anew for the new target.
        m_Device->SetBlendState(opaqueState);
        m_Device->SetBlendState(alphaState);
        ASSERT_NE(nullptr, state.blendState) << step.what;
        // A replacement shows up in either of two ways: the shared state without colour writes, or
        // a state derived from the requested one with its write mask at 0.
        EXPECT_EQ(step.replaced, state.blendState == state.noColorWriteBlendState ||
                                     state.blendState->sourceState.renderTargets[0].renderTargetWriteMask == 0)
            << step.what;
        // Holds for replaced states too: they are derived from the requested description and lose
        // only their write masks.
        EXPECT_EQ(kBlendSrcAlpha, state.blendState->sourceState.renderTargets[0].srcBlend) << step.what;
    }
    m_Device->SetRenderTargets(m_Device->CurrentFramebuffer().defaultSetup);
}

// Covers two separate reasons for a replacement, a description that writes nothing itself and a
// target that cannot be written, and the matching rule for depth.
TEST_F(DeviceStateTest, BlendStatesAreReplacedForTargetsThatWriteNoColour)
{
    const DeviceStateGLES& state = m_Device->GetDeviceState();
    GfxBlendStateDesc noWrite;
    // A zero mask on target 0 is enough here. The other targets keep their default masks, and the
    // shared state without colour writes is still chosen, whatever the source factor says.
    noWrite.renderTargets[0].renderTargetWriteMask = 0;
    noWrite.renderTargets[0].srcBlend = kBlendSrcAlpha;
    m_Device->SetBlendState(m_Device->CreateBlendState(noWrite));
    EXPECT_EQ(state.noColorWriteBlendState, state.blendState);

    // A colour surface without storage: the same blending, nothing written.
    RenderSurfaceGLES color = {};
    color.colorSurface = 1;
    color.flags = kSurfaceFlagNoStorage;
    RenderSurfaceGLES depth = {};
    depth.flags = kSurfaceFlagNoStorage;
    GfxRenderTargetSetup setup;
    setup.color[0] = &color;
    setup.depth = &depth;
    setup.colorCount = 1;
    EntryCapture quiet;
    m_Device->SetRenderTargets(setup);
    GfxBlendStateDesc alpha;
    alpha.renderTargets[0].srcBlend = kBlendSrcAlpha;
    alpha.renderTargets[0].dstBlend = kBlendOneMinusSrcAlpha;
    // The description asks for full writes, so the zero masks checked below come from the target
    // without storage.
    m_Device->SetBlendState(m_Device->CreateBlendState(alpha));
    ASSERT_NE(nullptr, state.blendState);
    EXPECT_EQ(kBlendSrcAlpha, state.blendState->sourceState.renderTargets[0].srcBlend);
    for (const GfxBlendTargetDesc& target : state.blendState->sourceState.renderTargets)
        EXPECT_EQ(0, target.renderTargetWriteMask);
    // A depth surface without storage: every depth state is the default one.
    GfxDepthStateDesc less;
    less.depthFunc = kFuncLess;
    m_Device->SetDepthState(m_Device->CreateDepthState(less));
    EXPECT_EQ(state.defaultDepthState, state.depthState);
    EXPECT_EQ(0, state.depthState->sourceState.depthWrite);
    EXPECT_EQ(GL_ALWAYS, state.depthState->compareFunction);
    // The setup points to surfaces on this function's stack, so the default targets have to be
    // current again before it returns.
    m_Device->SetRenderTargets(m_Device->CurrentFramebuffer().defaultSetup);
}

// Neither the global bias nor the forced cull mode is part of the description the caller passes.
// The device makes a derived state from that description, so the caller's own state object is left
// as it was.
TEST_F(DeviceStateTest, GlobalDepthBiasAndCullOverrideDeriveRasterStates)
{
    const DeviceStateGLES& state = m_Device->GetDeviceState();
    DeviceRasterState* plain = m_Device->CreateRasterState(GfxRasterStateDesc());
    m_Device->SetGlobalDepthBias(2.0f, 1.5f);
    m_Tracer.calls.clear();
    m_Device->SetRasterState(plain);
    EXPECT_EQ(2, state.rasterState->sourceState.depthBias);
    EXPECT_EQ(1.5f, state.rasterState->sourceState.slopeScaledDepthBias);
    // glPolygonOffset takes the slope factor first and the constant units second, the reverse of
    // SetGlobalDepthBias(2.0, 1.5), hence {1.5, 2.0}.
    EXPECT_EQ(Trace({Call("glPolygonOffset", {1.5, 2.0}), Call("glEnable", {GL_POLYGON_OFFSET_FILL})}), m_Tracer.calls);
    // Another cull mode with the same bias: no polygon offset.
    GfxRasterStateDesc front;
    front.cullMode = kCullFront;
    m_Tracer.calls.clear();
    m_Device->SetRasterState(m_Device->CreateRasterState(front));
    // The derived state carries the same bias as the one before, so only the culling differs.
    EXPECT_EQ(0u, CountCalls("glPolygonOffset"));
    EXPECT_EQ(1u, CountCalls("glCullFace"));

    // Takes effect at once, without another SetRasterState: the current state is derived again
    // with culling off.
    m_Device->SetForceCullMode(kCullOff);
    EXPECT_EQ(kCullOff, state.rasterState->sourceState.cullMode);
    EXPECT_FALSE(Mesa().IsEnabled(GL_CULL_FACE));
    // kCullUnknown lifts the override. The front culling that was requested earlier returns, so
    // the device has to remember the requested mode beside the forced one.
    m_Device->SetForceCullMode(kCullUnknown);
    EXPECT_EQ(kCullFront, state.rasterState->sourceState.cullMode);
    m_Device->SetGlobalDepthBias(0.0f, 0.0f);
    // With the bias back at zero the plain state no longer needs a derived bias, and polygon
    // offset is switched off.
    m_Device->SetRasterState(plain);
    EXPECT_FALSE(Mesa().IsEnabled(GL_POLYGON_OFFSET_FILL));
}

// Two flips cancel out: the front face is clockwise when both flags are equal and
// counter-clockwise when one of them is set.
TEST_F(DeviceStateTest, FrontFaceIsClockwiseWhenTheWindingFlagsAgree)
{
    struct Case
    {
        bool flip;
        bool invert;
        GLint face;
    };
    const Case cases[] = {{false, false, GL_CW}, {true, false, GL_CCW}, {false, true, GL_CCW}, {true, true, GL_CW}};
    for (const Case& test : cases)
    {
        m_Device->SetUserBackfaceMode(test.flip);
        m_Device->SetInvertWinding(test.invert);
        EXPECT_EQ(test.face, MesaInteger(GL_FRONT_FACE)) << test.flip << test.invert;
    }
    // The last case left both flags true, so setting them to true again must not reach GL.
    m_Tracer.calls.clear();
    m_Device->SetInvertWinding(true);
    m_Device->SetUserBackfaceMode(true);
    EXPECT_EQ(Trace(), m_Tracer.calls);
}

// Turns capabilities on and off by hand to check that an equation the driver lacks is left out
// while the rest of the state is still sent.
TEST_F(DeviceStateTest, EquationsFollowTheCapabilitiesAndSeparateBlendingGoesPerTarget)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    GfxBlendStateDesc minimum;
    minimum.renderTargets[0].blendOp = kBlendOpMin;
    caps.hasBlendMinMax = false;
    m_Tracer.calls.clear();
    m_Device->SetBlendState(m_Device->CreateBlendState(minimum));
    EXPECT_EQ(0u, CountCalls("glBlendEquationSeparate"));
    EXPECT_EQ(1u, CountCalls("glBlendFuncSeparate"));
    caps.hasBlendMinMax = true;

    GfxBlendStateDesc multiply;
    multiply.renderTargets[0].blendOp = kBlendOpMultiply;
    caps.hasBlendAdvanced = false;
    m_Tracer.calls.clear();
    m_Device->SetBlendState(m_Device->CreateBlendState(multiply));
    EXPECT_EQ(0u, CountCalls("glBlendEquation") + CountCalls("glBlendEquationSeparate"));
    caps.hasBlendAdvanced = true;
    // Puts another state in between. Without it the device would treat the second multiply as
    // already set and send nothing, even with the capability now on.
    m_Device->SetBlendState(m_Device->CreateBlendState(GfxBlendStateDesc()));
    m_Tracer.calls.clear();
    m_Device->SetBlendState(m_Device->CreateBlendState(multiply));
    // An advanced equation goes through the call that sets colour and alpha together, not through
    // the separate one.
    EXPECT_EQ(1u, CountCalls("glBlendEquation"));
    caps.hasBlendAdvanced = false;

    GfxBlendStateDesc separate;
    separate.flags = kBlendStateSeparateMRTBlend;
    separate.renderTargets[0].srcBlend = kBlendSrcAlpha;
    m_Tracer.calls.clear();
    m_Device->SetBlendState(m_Device->CreateBlendState(separate));
    // Separate blending uses the indexed calls. Target 0 is the one target whose factors were
    // changed, and one call of each kind is expected for it.
    EXPECT_EQ(1u, CountCalls("glBlendFuncSeparatei"));
    EXPECT_EQ(1u, CountCalls("glBlendEquationSeparatei"));
    EXPECT_EQ(0u, CountCalls("glBlendFuncSeparate"));
    // Capabilities were forced on without asking the driver, so some calls may have raised errors.
    // They are drained here so that they do not show up elsewhere.
    while (Mesa().GetError() != GL_NO_ERROR)
    {
    }
}

// --- Clears -------------------------------------------------------------------------------------

TEST_F(DeviceStateTest, ClearsTheBackBufferOnceAfterATargetChangeAndKeepsTheDerivedStates)
{
    m_Device->BeginFrame();
    m_Tracer.calls.clear();
    m_Device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    const std::vector<GLCall> clears = CallsNamed("glClear");
    ASSERT_EQ(1u, clears.size());
    // A full clear covers what the bind-time clear would have done, so one call with all three
    // bits is enough.
    EXPECT_EQ(double(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT), clears[0].args[0]);
    const DeviceStateGLES& state = m_Device->GetDeviceState();
    EXPECT_EQ(1, state.depthState->sourceState.depthWrite);
    EXPECT_EQ(0xFF, state.stencilState->sourceState.writeMask);

    // A partial viewport keeps the bind-time clear of the discarded contents.
    m_Device->BeginFrame();
    m_Device->SetViewport(RectInt(0, 0, 8, 8));
    FramebufferStateGLES& framebuffer = m_Device->CurrentFramebuffer();
    // Set on the framebuffer record as well, so the clear sees an area smaller than the target.
    framebuffer.requestedViewport = RectInt(0, 0, 8, 8);
    m_Tracer.calls.clear();
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    // One clear for the whole discarded contents and one for the requested part. The small clear
    // alone would leave the rest of the target undefined.
    EXPECT_EQ(2u, CountCalls("glClear"));
}

// The colour bit is dropped when the first colour surface has no storage, while depth and stencil
// of the same setup are still cleared.
TEST_F(DeviceStateTest, ClearsOnlyAttachmentsWithStorage)
{
    RenderSurfaceGLES color = {};
    color.colorSurface = 1;
    color.flags = kSurfaceFlagNoStorage;
    FramebufferStateGLES& framebuffer = m_Device->CurrentFramebuffer();
    // A copy of the default setup with the colour surface exchanged, so depth and stencil keep
    // their real storage.
    GfxRenderTargetSetup setup = framebuffer.defaultSetup;
    setup.color[0] = &color;
    EntryCapture quiet;
    SetCurrentTargetsGLES(framebuffer, setup);
    m_Tracer.calls.clear();
    m_Device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    const std::vector<GLCall> clears = CallsNamed("glClear");
    ASSERT_EQ(1u, clears.size());
    EXPECT_EQ(double(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT), clears[0].args[0]);
    // The replaced surface is a local variable, so the default targets are put back before it goes
    // out of scope.
    SetCurrentTargetsGLES(framebuffer, framebuffer.defaultSetup);
}

// --- Textures -----------------------------------------------------------------------------------

class DeviceTextureTest : public MesaDeviceTest
{
};

// Follows a texture from its id to the GL name and back. SetTextureParams makes the record and
// picks the GL target from the dimension; binding, native pointer and deletion then work through
// that record.
TEST_F(DeviceTextureTest, TexturesBindByRecordAndUnknownIdsBindNone)
{
    const TextureID texture = m_Device->CreateTextureID();
    GfxSamplerSettings cube;
    cube.dimension = kTexDimCUBE;
    m_Device->SetTextureParams(texture, cube);
    const GLuint name = GLuint(uintptr_t(m_Device->GetNativeTexturePointer(texture)));
    ASSERT_NE(0u, name);
    {
        // Held while the found record is read, so the pointer returned by Find is used inside the
        // lock.
        TextureIdMap::ReadScope lock;
        EXPECT_EQ(GLenum(GL_TEXTURE_CUBE_MAP), static_cast<TextureRecordGLES*>(TextureIdMap::Find(texture))->target);
    }
    // Another dimension is refused: no record is made.
    const TextureID other = m_Device->CreateTextureID();
    GfxSamplerSettings bad;
    bad.dimension = 1;
    m_Device->SetTextureParams(other, bad);
    EXPECT_EQ(nullptr, m_Device->GetNativeTexturePointer(other));

    // The first field is the unit. Unit 3 gets the cube map, and unit 4 gets the id that has no
    // record and has to end up with nothing bound.
    const GfxTextureBinding bindings[] = {{3, 0, texture}, {4, 0, other}};
    m_Device->SetTextures(kShaderStageFragment, 2, bindings);
    EXPECT_EQ(name, m_Device->GetDeviceState().textureUnits[3].name);
    Mesa().ActiveTexture(GL_TEXTURE3);
    EXPECT_EQ(GLint(name), MesaInteger(GL_TEXTURE_BINDING_CUBE_MAP));
    Mesa().ActiveTexture(GL_TEXTURE4);
    EXPECT_EQ(0, MesaInteger(GL_TEXTURE_BINDING_2D));
    // The raw glActiveTexture calls above changed the active unit without the device knowing, so
    // its records are dropped.
    m_Device->InvalidateState();

    // Deleting forgets the unit records that held it.
    m_Device->SetTextures(kShaderStageFragment, 1, bindings);
    m_Device->DeleteTexture(texture);
    // The value for "unknown", not 0, which would claim that nothing is bound. GL may hand out a
    // deleted name again, and a record that still held it would make the bind of the new texture
    // look unnecessary.
    EXPECT_EQ(GLuint(-1), m_Device->GetDeviceState().textureUnits[3].name);
    EXPECT_EQ(nullptr, m_Device->GetNativeTexturePointer(texture));
    EXPECT_FALSE(MesaIsTexture(name));
}

// Leaving out repeated binds is right only if the records follow every bind the device makes,
// including those it makes for its own work on a texture. The test mixes both kinds and then asks
// GL what is bound.
TEST_F(DeviceTextureTest, SampledTexturesAlreadyOnTheirUnitsAreNotBoundAgainAndWorkOnTexturesStaysRight)
{
    TextureID textures[3];
    GLuint names[3] = {};
    for (int i = 0; i < 3; ++i)
    {
        textures[i] = m_Device->CreateTextureID();
        m_Device->SetTextureParams(textures[i], GfxSamplerSettings());
        names[i] = GLuint(uintptr_t(m_Device->GetNativeTexturePointer(textures[i])));
        ASSERT_NE(0u, names[i]);
    }
    // Changes the active unit behind the device's back, so InvalidateState has to follow before
    // the device is used again.
    const auto boundOn = [](int unit)
    {
        Mesa().ActiveTexture(GLenum(GL_TEXTURE0 + unit));
        return GLuint(MesaInteger(GL_TEXTURE_BINDING_2D));
    };
    const GfxTextureBinding bindings[] = {{0, 0, textures[0]}, {1, 0, textures[1]}};
    m_Device->SetTextures(kShaderStageFragment, 2, bindings);
    m_Tracer.calls.clear();
    m_Device->SetTextures(kShaderStageFragment, 2, bindings);
    EXPECT_EQ(Trace(), m_Tracer.calls);

    // Sampling settings of a third texture work on unit 0, whatever unit the
    // sampled bindings left active; the bindings are whole afterwards.
    for (int round = 0; round < 2; ++round)
    {
        GfxSamplerSettings nearest;
        nearest.filterMode = kTexFilterNearest;
        m_Device->SetTextureParams(textures[2], nearest);
        m_Device->SetTextures(kShaderStageFragment, 2, bindings);
        // Sets unit 1 alone, so unit 0 has to keep its texture from the call before.
        m_Device->SetTextures(kShaderStageFragment, 1, bindings + 1);
        // Both units are read before the reset, because InvalidateState may itself change the
        // bindings.
        const GLuint unit0 = boundOn(0);
        const GLuint unit1 = boundOn(1);
        m_Device->InvalidateState();
        EXPECT_EQ(names[0], unit0) << round;
        EXPECT_EQ(names[1], unit1) << round;
        Mesa().ActiveTexture(GL_TEXTURE0);
        // Binds the third texture directly to read its filter, which proves that the settings went
        // to it and not to one of the sampled textures.
        Mesa().BindTexture(GL_TEXTURE_2D, names[2]);
        GLint filter = 0;
        Mesa().GetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
        EXPECT_EQ(GLint(GL_NEAREST), filter) << round;
        Mesa().BindTexture(GL_TEXTURE_2D, 0);
        m_Device->InvalidateState();
    }
    for (const TextureID texture : textures)
        m_Device->DeleteTexture(texture);
}

// A texture made outside the device is registered under an id with a given dimension.
// Unregistering removes the record but leaves the GL object, which belongs to the caller.
TEST_F(DeviceTextureTest, NativeTexturesRegisterWithTheirTarget)
{
    GLuint name = 0;
    Mesa().GenTextures(1, &name);
    // Generating only reserves a name. The first bind creates the object and fixes its target, and
    // without it MesaIsTexture would answer false at the end.
    Mesa().BindTexture(GL_TEXTURE_3D, name);
    Mesa().BindTexture(GL_TEXTURE_3D, 0);
    m_Device->InvalidateState();
    const TextureID texture = m_Device->CreateTextureID();
    m_Device->RegisterNativeTexture(texture, intptr_t(name), kTexDim3D);
    EXPECT_EQ(name, GLuint(uintptr_t(m_Device->GetNativeTexturePointer(texture))));
    {
        TextureIdMap::ReadScope lock;
        EXPECT_EQ(GLenum(GL_TEXTURE_3D), static_cast<TextureRecordGLES*>(TextureIdMap::Find(texture))->target);
    }
    EXPECT_TRUE(m_Device->UnregisterNativeTexture(texture));
    // The first call removed the record, so a second one finds nothing and says so.
    EXPECT_FALSE(m_Device->UnregisterNativeTexture(texture));
    EXPECT_EQ(nullptr, m_Device->GetNativeTexturePointer(texture));
    // The GL texture is the caller's.
    EXPECT_TRUE(MesaIsTexture(name));
    Mesa().DeleteTextures(1, &name);
}

// The default format comes straight from the capability flag. The HDR format is 2 while entry 48
// can be rendered to, and otherwise falls back to the default one, here 4.
TEST_F(DeviceTextureTest, BackBufferHintsFollowTheCapabilities)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.gles.defaultFramebufferFlag = 4;
    EXPECT_EQ(4, m_Device->GetDefaultRenderTextureFormat());
    // Saved so that the global table can be put back at the end; the test switches the render bit
    // on and off by itself and leaves the other bits alone.
    const uint32_t halfFloat = caps.formatUsage[48];
    caps.formatUsage[48] = halfFloat | kFormatUsageRender;
    EXPECT_EQ(2, m_Device->GetDefaultHDRRenderTextureFormat());
    caps.formatUsage[48] = halfFloat & ~kFormatUsageRender;
    EXPECT_EQ(4, m_Device->GetDefaultHDRRenderTextureFormat());
    caps.formatUsage[48] = halfFloat;
}

// GenerateMips finds the GL texture through the surface's texture id. With no record for the id,
// or no surface at all, it has to do nothing.
TEST_F(DeviceTextureTest, MipmapsAreGeneratedOnTheSurfacesTexture)
{
    const TextureID texture = m_Device->CreateTextureID();
    m_Device->SetTextureParams(texture, GfxSamplerSettings());
    const GLuint name = GLuint(uintptr_t(m_Device->GetNativeTexturePointer(texture)));
    Mesa().BindTexture(GL_TEXTURE_2D, name);
    // Allocates a 4 by 4 base level without pixel data, so there is a level to build the 2 by 2
    // and 1 by 1 ones from.
    Mesa().TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    Mesa().BindTexture(GL_TEXTURE_2D, 0);
    // The raw binds above bypassed the device, so its texture records are dropped before it binds
    // for itself.
    m_Device->InvalidateState();
    RenderSurfaceGLES surface = {};
    surface.textureID = texture;
    m_Tracer.calls.clear();
    m_Device->GenerateMips(&surface);
    EXPECT_EQ(1u, CountCalls("glGenerateMipmap"));
    // A surface whose texture is not registered: nothing.
    surface.textureID = TextureID(0xBAD);
    m_Tracer.calls.clear();
    m_Device->GenerateMips(&surface);
    m_Device->GenerateMips(nullptr);
    EXPECT_EQ(0u, CountCalls("glGenerateMipmap"));
    m_Device->DeleteTexture(texture);
}

// Valid units run from 0 to 31. The bindings cover the first value past the end, one further out
// and a negative one, and none of them may reach GL.
TEST_F(DeviceTextureTest, UnitsPastTheLimitAreIgnoredAndReportedOnce)
{
    const GfxTextureBinding bindings[] = {{32, 0, TextureID(7)}, {40, 0, TextureID(7)}, {-1, 0, TextureID(7)}};
    EntryCapture entries;
    m_Tracer.calls.clear();
    m_Device->SetTextures(kShaderStageFragment, 3, bindings);
    EXPECT_EQ(Trace(), m_Tracer.calls);
    // Three bindings are out of range but one entry is written, and it names the first of them,
    // unit 32. A mistake repeated with each draw thus does not flood the log.
    ASSERT_EQ(1u, entries.entries.size());
    EXPECT_EQ("OpenGL ES: texture unit 32 is out of range (0 to 31); ignored", entries.entries[0].message);
}
} // namespace
} // namespace glestest
