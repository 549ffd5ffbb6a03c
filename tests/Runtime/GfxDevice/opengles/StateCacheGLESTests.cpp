/*
 * Compares the GL calls that ApiLayerGLES issues with exact expected traces, to pin down which
 * setters reach the driver and which are dropped because the value is already recorded. The
 * fake-driver tests build a layer with NewLayer, bring its record to known values with Reset,
 * empty m_Fake.calls and then run setters, so whatever is left in the trace comes from those
 * setters alone. Trace order counts as well as content, because whole call lists are compared. The
 * last test runs on Mesa instead and reads back a pixel and the colour mask.
 */
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "tests/Runtime/GfxDevice/opengles/GLESTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <functional>

namespace glestest
{
namespace
{
// A desktop 4.5 driver: every cached setter has its capability there.
class StateCacheTest : public FakeGLESTest
{
protected:
    void SetUp() override
    {
        // The driver description set after the base SetUp is what NewLayer's Init runs against. A
        // test that needs another driver overwrites it before calling NewLayer.
        FakeGLESTest::SetUp();
        m_Fake.AsDesktop(4, 5);
        m_Fake.extensions = {"GL_ARB_ES2_compatibility"};
    }
    // Returns a layer that has been through Init but not Reset, so its cache is not yet valid.
    // Callers that want repeats skipped must call Reset themselves and then empty the trace again.
    std::unique_ptr<ApiLayerGLES> NewLayer(int level)
    {
        // The fixture's own layer goes first, so that the new layer is the one working against
        // m_Fake.
        m_Layer.reset();
        auto layer = std::make_unique<ApiLayerGLES>();
        // The lookup has to be in place before Init, so that GL entry points resolve to the fake.
        layer->SetProcLookup(&FakeGLES::Lookup);
        InitQuietly(*layer, level);
        m_Fake.calls.clear();
        return layer;
    }
    // The LogCapture lives just as long as this call, so messages logged later in a test are not
    // swallowed by it.
    static void InitQuietly(ApiLayerGLES& layer, int level)
    {
        LogCapture quiet;
        layer.Init(level);
    }

    // The six operations all differ, as do the two compare functions and the two masks. A mix-up
    // of front and back, of the fail, depth-fail and pass slots, or of read and write mask
    // therefore shows up in the expected trace.
    static DeviceStencilState StencilState()
    {
        DeviceStencilState state;
        state.sourceState.stencilEnable = 1;
        state.sourceState.readMask = 0x0F;
        state.sourceState.writeMask = 0xF0;
        state.sourceState.stencilFuncFront = kFuncLess;
        state.sourceState.stencilPassOpFront = kStencilOpReplace;
        state.sourceState.stencilFailOpFront = kStencilOpZero;
        state.sourceState.stencilZFailOpFront = kStencilOpIncrWrap;
        state.sourceState.stencilFuncBack = kFuncGEqual;
        state.sourceState.stencilPassOpBack = kStencilOpInvert;
        state.sourceState.stencilFailOpBack = kStencilOpDecrSat;
        state.sourceState.stencilZFailOpBack = kStencilOpKeep;
        return state;
    }
};

// One row of the setter table. The call takes the layer as a parameter because each row is run on
// two layers, one before Reset and one after it.
struct SetterCase
{
    const char* label;
    std::function<void(ApiLayerGLES&)> call;
    // What the first call after Reset issues.
    Trace afterReset;
    // Framebuffer binds and stencil states compare with their record even
    // before the first Reset.
    bool comparesBeforeReset;
};

// Runs each row in two phases. Without Reset, a repeated call must issue its GL calls again unless
// comparesBeforeReset is set; after Reset, the first call must match afterReset and the repeat
// must issue nothing.
TEST_F(StateCacheTest, EveryCachedSetterCallsGLUntilResetThenSkipsRepeats)
{
    // Static storage lets the captureless lambda below name this object. It also keeps one address
    // for both calls, which matters because the layer tells stencil states apart by object and not
    // by contents.
    static const DeviceStencilState stencil = StencilState();
    const GLContextHandle none = kNoGLContextHandle;
    // Arguments must differ from what Reset records, or the first call would already be skipped.
    // Blend is therefore enabled but depth test and dither are disabled, and cull front expects no
    // glEnable because face culling is on after Reset. Clip mask 0x5 has bits 0 and 2 set, hence
    // the enables for distances 0 and 2.
    const std::vector<SetterCase> cases = {
        {"enable", [](ApiLayerGLES& a) { a.Enable(kCapBlend); }, {Call("glEnable", {GL_BLEND})}, false},
        {"enable scissor",
         [](ApiLayerGLES& a) { a.Enable(kCapScissorTest); },
         {Call("glEnable", {GL_SCISSOR_TEST})},
         false},
        {"disable", [](ApiLayerGLES& a) { a.Disable(kCapDepthTest); }, {Call("glDisable", {GL_DEPTH_TEST})}, false},
        {"disable dither", [](ApiLayerGLES& a) { a.Disable(kCapDither); }, {Call("glDisable", {GL_DITHER})}, false},
        {"active unit",
         [](ApiLayerGLES& a) { a.SetActiveTextureUnit(3); },
         {Call("glActiveTexture", {GL_TEXTURE3})},
         false},
        {"texture on a unit",
         [](ApiLayerGLES& a) { a.BindTexture(2, 7, GL_TEXTURE_2D); },
         {Call("glActiveTexture", {GL_TEXTURE2}), Call("glBindTexture", {GL_TEXTURE_2D, 7})},
         false},
        {"texture on the active unit",
         [](ApiLayerGLES& a) { a.BindTextureToActiveUnit(9, GL_TEXTURE_3D); },
         {Call("glBindTexture", {GL_TEXTURE_3D, 9})},
         false},
        {"sampler", [](ApiLayerGLES& a) { a.BindSampler(1, 5); }, {Call("glBindSampler", {1, 5})}, false},
        {"generic buffer",
         [](ApiLayerGLES& a) { a.BindGenericBuffer(kBufferCopyRead, 9); },
         {Call("glBindBuffer", {GL_COPY_READ_BUFFER, 9})},
         false},
        {"array buffer",
         [](ApiLayerGLES& a) { a.BindGenericBuffer(kBufferArray, 4); },
         {Call("glBindBuffer", {GL_ARRAY_BUFFER, 4})},
         false},
        {"uniform buffer",
         [](ApiLayerGLES& a) { a.BindUniformBuffer(3, 4); },
         {Call("glBindBufferBase", {GL_UNIFORM_BUFFER, 3, 4})},
         false},
        {"transform-feedback buffer",
         [](ApiLayerGLES& a) { a.BindTransformFeedbackBuffer(1, 4); },
         {Call("glBindBufferBase", {GL_TRANSFORM_FEEDBACK_BUFFER, 1, 4})},
         false},
        {"storage buffer",
         [](ApiLayerGLES& a) { a.BindShaderStorageBuffer(2, 4); },
         {Call("glBindBufferBase", {GL_SHADER_STORAGE_BUFFER, 2, 4})},
         false},
        {"atomic-counter buffer",
         [](ApiLayerGLES& a) { a.BindAtomicCounterBuffer(1, 4); },
         {Call("glBindBufferBase", {GL_ATOMIC_COUNTER_BUFFER, 1, 4})},
         false},
        {"program", [](ApiLayerGLES& a) { a.UseProgram(5, false); }, {Call("glUseProgram", {5})}, false},
        {"draw framebuffer",
         [none](ApiLayerGLES& a) {
             a.BindFramebuffer(kFramebufferDraw, {5, none});
         },
         {Call("glBindFramebuffer", {GL_DRAW_FRAMEBUFFER, 5})},
         true},
        {"read framebuffer",
         [none](ApiLayerGLES& a) {
             a.BindFramebuffer(kFramebufferRead, {6, none});
         },
         {Call("glBindFramebuffer", {GL_READ_FRAMEBUFFER, 6})},
         true},
        {"vertex array",
         [none](ApiLayerGLES& a) {
             a.BindVertexArray({3, none});
         },
         {Call("glBindVertexArray", {3})},
         false},
        {"vertex attribute",
         [](ApiLayerGLES& a) { a.EnableVertexArrayAttrib(2, 8, 0, 3, 12, 16); },
         {Call("glEnableVertexAttribArray", {2}), Call("glBindBuffer", {GL_ARRAY_BUFFER, 8}),
          Call("glVertexAttribPointer", {2, 3, GL_FLOAT, GL_FALSE, 12, 16})},
         false},
        {"cull front", [](ApiLayerGLES& a) { a.SetCullMode(kCullFront); }, {Call("glCullFace", {GL_FRONT})}, false},
        {"cull off", [](ApiLayerGLES& a) { a.SetCullMode(kCullOff); }, {Call("glDisable", {GL_CULL_FACE})}, false},
        {"polygon mode",
         [](ApiLayerGLES& a) { a.SetPolygonMode(true); },
         {Call("glEnable", {GL_POLYGON_OFFSET_LINE}), Call("glPolygonMode", {GL_FRONT_AND_BACK, GL_LINE})},
         false},
        {"stencil state with reference",
         [](ApiLayerGLES& a) { a.SetStencilState(&stencil, 3); },
         {Call("glEnable", {GL_STENCIL_TEST}), Call("glStencilFuncSeparate", {GL_FRONT, GL_LESS, 3, 0x0F}),
          Call("glStencilOpSeparate", {GL_FRONT, GL_ZERO, GL_INCR_WRAP, GL_REPLACE}),
          Call("glStencilFuncSeparate", {GL_BACK, GL_GEQUAL, 3, 0x0F}),
          Call("glStencilOpSeparate", {GL_BACK, GL_DECR, GL_KEEP, GL_INVERT}), Call("glStencilMask", {0xF0})},
         true},
        {"clip distances",
         [](ApiLayerGLES& a) { a.EnableClipDistances(0x5); },
         {Call("glEnable", {GL_CLIP_DISTANCE0}), Call("glEnable", {GL_CLIP_DISTANCE0 + 2})},
         false},
        {"patch size",
         [](ApiLayerGLES& a) { a.SetPatchVertices(3); },
         {Call("glPatchParameteri", {GL_PATCH_VERTICES, 3})},
         false},
    };
    // A failed ASSERT inside the loop leaves the whole test, so later rows do not run; a failed
    // EXPECT lets them continue.
    for (const SetterCase& c : cases)
    {
        SCOPED_TRACE(c.label);
        {
            std::unique_ptr<ApiLayerGLES> layer = NewLayer(12);
            ASSERT_FALSE(layer->IsCacheValid());
            c.call(*layer);
            // Taken as a copy, since the second call appends to the same trace. It is checked for
            // being non-empty but not against afterReset, which describes the state after Reset
            // only.
            const Trace once = m_Fake.calls;
            ASSERT_FALSE(once.empty());
            c.call(*layer);
            Trace twice = once;
            // For "disable" the trace is one glDisable after the first call and two after the
            // second. For the framebuffer and stencil rows the second call adds nothing, so the
            // expected trace stays as it was.
            if (!c.comparesBeforeReset)
                twice.insert(twice.end(), once.begin(), once.end());
            EXPECT_EQ(m_Fake.calls, twice);
        }
        // A second layer is needed because the first one may have recorded this row's value, which
        // could hide the first call.
        std::unique_ptr<ApiLayerGLES> layer = NewLayer(12);
        layer->Reset(nullptr);
        ASSERT_TRUE(layer->IsCacheValid());
        // Drops whatever Reset issued, leaving the setter's own calls to compare.
        m_Fake.calls.clear();
        c.call(*layer);
        EXPECT_EQ(m_Fake.calls, c.afterReset);
        m_Fake.calls.clear();
        c.call(*layer);
        EXPECT_EQ(m_Fake.calls, Trace());
    }
}

// Shows the values Reset records by setting each one again: depth test, dither and culling on,
// blend and stencil test off, back faces culled, unit 0 active and object 0 bound.
TEST_F(StateCacheTest, ResetValuesAreCurrent)
{
    std::unique_ptr<ApiLayerGLES> layer = NewLayer(12);
    layer->Reset(nullptr);
    m_Fake.calls.clear();
    layer->Enable(kCapDepthTest);
    layer->Enable(kCapDither);
    layer->Enable(kCapCullFace);
    layer->Disable(kCapBlend);
    layer->Disable(kCapStencilTest);
    layer->SetCullMode(kCullBack);
    layer->SetPolygonMode(false);
    layer->EnableClipDistances(0);
    layer->SetActiveTextureUnit(0);
    // Texture 0 is already recorded for unit 5, so no glBindTexture follows, yet the unit is still
    // made active. That is the single call expected, and it depends on unit 0 being current until
    // this line.
    layer->BindTexture(5, 0, GL_TEXTURE_2D);
    layer->BindSampler(4, 0);
    layer->BindFramebuffer(kFramebufferDraw, {0, kNoGLContextHandle});
    EXPECT_EQ(m_Fake.calls, Trace({Call("glActiveTexture", {GL_TEXTURE5})}));
}

// The rows share one layer and build on each other, so their order matters: each expected trace is
// the difference from the row before. Attribute 1 is enabled up front, which is why no row expects
// glEnableVertexAttribArray.
TEST_F(StateCacheTest, EachAttributeValueReissuesThePointer)
{
    std::unique_ptr<ApiLayerGLES> layer = NewLayer(12);
    layer->Reset(nullptr);
    layer->EnableVertexArrayAttrib(1, 8, 0, 3, 12, 16);
    struct Case
    {
        const char* label;
        GLuint buffer;
        int format;
        int components;
        uint32_t stride;
        uintptr_t offset;
        Trace expected;
    };
    // Only the first row changes the buffer, from 8 to 9, so only it expects a glBindBuffer.
    // Format 2 becomes normalised unsigned bytes, while format 11 goes through
    // glVertexAttribIPointer, which has no normalised argument. The half-float row changes both
    // format and component count.
    const Case cases[] = {
        {"buffer",
         9,
         0,
         3,
         12,
         16,
         {Call("glBindBuffer", {GL_ARRAY_BUFFER, 9}), Call("glVertexAttribPointer", {1, 3, GL_FLOAT, 0, 12, 16})}},
        {"format", 9, 2, 3, 12, 16, {Call("glVertexAttribPointer", {1, 3, GL_UNSIGNED_BYTE, 1, 12, 16})}},
        {"components", 9, 2, 4, 12, 16, {Call("glVertexAttribPointer", {1, 4, GL_UNSIGNED_BYTE, 1, 12, 16})}},
        {"stride", 9, 2, 4, 20, 16, {Call("glVertexAttribPointer", {1, 4, GL_UNSIGNED_BYTE, 1, 20, 16})}},
        {"offset", 9, 2, 4, 20, 4, {Call("glVertexAttribPointer", {1, 4, GL_UNSIGNED_BYTE, 1, 20, 4})}},
        {"integer format", 9, 11, 4, 20, 4, {Call("glVertexAttribIPointer", {1, 4, GL_UNSIGNED_INT, 20, 4})}},
        {"half float", 9, 1, 2, 20, 4, {Call("glVertexAttribPointer", {1, 2, GL_HALF_FLOAT, 0, 20, 4})}},
        {"all five the same", 9, 1, 2, 20, 4, {}},
    };
    for (const Case& c : cases)
    {
        m_Fake.calls.clear();
        layer->EnableVertexArrayAttrib(1, c.buffer, c.format, c.components, c.stride, c.offset);
        EXPECT_EQ(m_Fake.calls, c.expected) << c.label;
    }
    m_Fake.calls.clear();
    layer->DisableVertexArrayAttrib(1);
    layer->DisableVertexArrayAttrib(1);
    // Attribute 4 was not enabled after Reset, so disabling it is a repeat, just like the second
    // disable of attribute 1.
    layer->DisableVertexArrayAttrib(4);
    EXPECT_EQ(m_Fake.calls, Trace({Call("glDisableVertexAttribArray", {1})}));
    // Enabling again enables, but the pointer is still current.
    m_Fake.calls.clear();
    layer->EnableVertexArrayAttrib(1, 9, 1, 2, 20, 4);
    EXPECT_EQ(m_Fake.calls, Trace({Call("glEnableVertexAttribArray", {1})}));
}

TEST_F(StateCacheTest, CullModeThreeIsRecordedAndChangesNothing)
{
    std::unique_ptr<ApiLayerGLES> layer = NewLayer(12);
    layer->Reset(nullptr);
    m_Fake.calls.clear();
    // Reset leaves kCullBack recorded. Had 3 been ignored rather than recorded, the later return
    // to kCullBack would match the record and issue no glCullFace.
    layer->SetCullMode(3);
    layer->SetCullMode(3);
    EXPECT_EQ(m_Fake.calls, Trace());
    // Back again is a change from 3; the face enable is still on.
    layer->SetCullMode(kCullBack);
    EXPECT_EQ(m_Fake.calls, Trace({Call("glCullFace", {GL_BACK})}));
}

TEST_F(StateCacheTest, StencilReferenceAloneReappliesTheState)
{
    static const DeviceStencilState stencil = StencilState();
    // Same contents as the first object at a different address, to show that the comparison is by
    // object.
    static const DeviceStencilState same = StencilState();
    std::unique_ptr<ApiLayerGLES> layer = NewLayer(12);
    layer->Reset(nullptr);
    layer->SetStencilState(&stencil, 3);
    m_Fake.calls.clear();
    layer->SetStencilState(&stencil, 4);
    // The five calls are glStencilFuncSeparate and glStencilOpSeparate for each of the two faces,
    // plus glStencilMask.
    EXPECT_EQ(m_Fake.calls.size(), 5u) << "the test enable is cached, the faces and mask are not";
    m_Fake.calls.clear();
    // Another object with equal contents is another state.
    layer->SetStencilState(&same, 4);
    EXPECT_EQ(m_Fake.calls.size(), 5u);
    // Reset forgets the applied state object.
    layer->Reset(nullptr);
    m_Fake.calls.clear();
    layer->SetStencilState(&same, 4);
    // The sixth call is glEnable for the stencil test, which Reset has recorded as off again.
    EXPECT_EQ(m_Fake.calls.size(), 6u);
}

TEST_F(StateCacheTest, ClipDistancesWriteOnlyChangedPositions)
{
    std::unique_ptr<ApiLayerGLES> layer = NewLayer(12);
    layer->Reset(nullptr);
    layer->EnableClipDistances(0x5);
    m_Fake.calls.clear();
    // From binary 101 to 110, bit 0 goes off, bit 1 comes on and bit 2 stays, so distance 2 gets
    // no call. Changes are issued from the lowest position upwards.
    layer->EnableClipDistances(0x6);
    EXPECT_EQ(m_Fake.calls, Trace({Call("glDisable", {GL_CLIP_DISTANCE0}), Call("glEnable", {GL_CLIP_DISTANCE0 + 1})}));
    m_Fake.calls.clear();
    layer->EnableClipDistances(0);
    EXPECT_EQ(m_Fake.calls,
              Trace({Call("glDisable", {GL_CLIP_DISTANCE0 + 1}), Call("glDisable", {GL_CLIP_DISTANCE0 + 2})}));
}

TEST_F(StateCacheTest, CapabilityLessSettersDoNothing)
{
    // An ES 3.0 driver has neither polygon modes nor clip distances.
    m_Fake.AsES(3, 0);
    m_Fake.extensions = {};
    // Built after the driver is switched to ES, so that Init runs against that driver and not the
    // desktop one from SetUp.
    std::unique_ptr<ApiLayerGLES> layer = NewLayer(2);
    layer->Reset(nullptr);
    m_Fake.calls.clear();
    // Both setters are asked to turn something on, so an empty trace cannot be put down to the
    // values already being off.
    layer->SetPolygonMode(true);
    layer->EnableClipDistances(0x3);
    EXPECT_EQ(m_Fake.calls, Trace());
}

TEST_F(StateCacheTest, ProgramKeepsItsTessellationFlagWhileCurrent)
{
    std::unique_ptr<ApiLayerGLES> layer = NewLayer(12);
    layer->Reset(nullptr);
    layer->UseProgram(4, true);
    // Program 4 is already current, so the call is skipped together with its new flag. The next
    // draw therefore still uses GL_PATCHES; switching to program 5 takes over that program's flag
    // and brings back GL_TRIANGLES.
    layer->UseProgram(4, false);
    m_Fake.calls.clear();
    layer->DrawArrays(kPrimitiveTriangles, 0, 3, 1);
    layer->UseProgram(5, false);
    layer->DrawArrays(kPrimitiveTriangles, 0, 3, 1);
    EXPECT_EQ(m_Fake.calls, Trace({Call("glDrawArrays", {GL_PATCHES, 0, 3}), Call("glUseProgram", {5}),
                                   Call("glDrawArrays", {GL_TRIANGLES, 0, 3})}));
}

TEST_F(StateCacheTest, ClearWithoutFlagsIssuesNothing)
{
    std::unique_ptr<ApiLayerGLES> layer = NewLayer(12);
    layer->Reset(nullptr);
    m_Fake.calls.clear();
    // Alpha-only is set on purpose: with no flags, not even the colour mask may be touched.
    layer->Clear(0, ColorRGBAf(1, 0, 0, 1), true, 1, 0.5f);
    EXPECT_EQ(m_Fake.calls, Trace());
}

TEST_F(StateCacheTest, ClearSetsOnlyTheValuesItsFlagsName)
{
    struct Case
    {
        const char* label;
        int level;
        GLbitfield flags;
        bool alphaOnly;
        Trace expected;
    };
    // Combines to 0x4500, which a double holds exactly. The explicit GLbitfield cast in the table
    // is needed because brace initialisation rejects the narrowing from double to an integer type.
    const double all = GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
    const Case cases[] = {
        {"colour",
         12,
         GL_COLOR_BUFFER_BIT,
         false,
         {Call("glClearColor", {0.25, 0.5, 0.75, 1}), Call("glClear", {GL_COLOR_BUFFER_BIT})}},
        {"alpha only",
         12,
         GL_COLOR_BUFFER_BIT,
         true,
         {Call("glColorMask", {0, 0, 0, 1}), Call("glClearColor", {0.25, 0.5, 0.75, 1}),
          Call("glClear", {GL_COLOR_BUFFER_BIT}), Call("glColorMask", {1, 1, 1, 1})}},
        {"everything on a desktop context",
         12,
         GLbitfield(all),
         false,
         {Call("glClearColor", {0.25, 0.5, 0.75, 1}), Call("glClearDepthf", {0.5}), Call("glClearStencil", {7}),
          Call("glClear", {all})}},
        {"depth on a desktop context without float depth clears",
         5,
         GL_DEPTH_BUFFER_BIT,
         false,
         {Call("glClearDepth", {0.5}), Call("glClear", {GL_DEPTH_BUFFER_BIT})}},
        {"stencil",
         12,
         GL_STENCIL_BUFFER_BIT,
         false,
         {Call("glClearStencil", {7}), Call("glClear", {GL_STENCIL_BUFFER_BIT})}},
    };
    for (const Case& c : cases)
    {
        // Level 5 gets a 3.2 driver without the extension and so clears depth through
        // glClearDepth; the other rows get 4.5 with it and use glClearDepthf. Both settings are
        // written for every row because the stencil row follows the level 5 row and needs the 4.5
        // driver back.
        m_Fake.extensions =
            c.level == 5 ? std::vector<std::string>() : std::vector<std::string>{"GL_ARB_ES2_compatibility"};
        m_Fake.AsDesktop(c.level == 5 ? 3 : 4, c.level == 5 ? 2 : 5);
        std::unique_ptr<ApiLayerGLES> layer = NewLayer(c.level);
        layer->Reset(nullptr);
        m_Fake.calls.clear();
        // Colour, stencil 7 and depth 0.5 are passed in every row, so a value whose flag is
        // missing would appear in the trace if Clear did not leave it out.
        layer->Clear(c.flags, ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f), c.alphaOnly, 7, 0.5f);
        EXPECT_EQ(m_Fake.calls, c.expected) << c.label;
    }
}

// Checks the effect on real pixels where the fake can only check calls. The first clear writes all
// four channels, and the second asks for white with alpha 0 but may change alpha only.
TEST_F(MesaGLESTest, AlphaOnlyClearKeepsColourAndWritesAlpha)
{
    m_Layer->Clear(GL_COLOR_BUFFER_BIT, ColorRGBAf(0.2f, 0.4f, 0.6f, 0.8f), false, 0, 1.0f);
    m_Layer->Clear(GL_COLOR_BUFFER_BIT, ColorRGBAf(1.0f, 1.0f, 1.0f, 0.0f), true, 0, 1.0f);
    uint8_t pixel[4] = {};
    Mesa().ReadPixels(10, 20, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    // The first clear's colour must survive: 0.2, 0.4 and 0.6 times 255 give 51, 102 and 153, with
    // 1 allowed for rounding. If the mask had not held, these would read 255.
    EXPECT_NEAR(pixel[0], 51, 1);
    EXPECT_NEAR(pixel[1], 102, 1);
    EXPECT_NEAR(pixel[2], 153, 1);
    EXPECT_EQ(pixel[3], 0);
    GLint mask[4] = {};
    // The mask is read from the driver because one left at alpha only would make later colour
    // writes disappear.
    Mesa().GetIntegerv(GL_COLOR_WRITEMASK, mask);
    EXPECT_EQ(std::vector<GLint>(mask, mask + 4), std::vector<GLint>({1, 1, 1, 1}));
}
} // namespace
} // namespace glestest
