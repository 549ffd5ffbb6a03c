/*
 * Checks the layer's Reset in two ways: by the exact sequence of GL calls it issues, and by the
 * state that Mesa reports afterwards. ExpectedReset builds the sequence from the capabilities and
 * AppendTail adds the framebuffer, vertex array and attribute calls, whose names depend on the
 * defaults object handed to Reset. The trace tests run on Mesa or on a fake driver set up as ES
 * 3.1, ES 2.0 or desktop 4.3, so different capability branches are taken. The layer must be
 * initialised before its capabilities are read, and a change to the order of calls in Reset has to
 * be repeated in these two helpers.
 */
#include "tests/Runtime/GfxDevice/opengles/GLESTestSupport.h"

#include <algorithm>

namespace glestest
{
namespace
{
// The trace Reset issues, from the capabilities it reads.
Trace ExpectedReset(const GraphicsCaps& caps)
{
    const GraphicsCapsGLES& gles = caps.gles;
    Trace t;
    t.push_back(Call("glDisable", {GL_DEPTH_TEST}));
    // Trace arguments are doubles. A GLenum variable needs the cast because brace initialisation
    // rejects narrowing, while constants convert without one.
    for (GLenum cap : {GL_BLEND, GL_SAMPLE_ALPHA_TO_COVERAGE, GL_STENCIL_TEST, GL_POLYGON_OFFSET_FILL, GL_SCISSOR_TEST})
        t.push_back(Call("glDisable", {double(cap)}));
    t.push_back(Call("glEnable", {GL_DITHER}));
    // GL_MULTISAMPLE is a desktop switch that core OpenGL ES does not have, so the capability
    // alone is not enough.
    if (gles.isDesktop && gles.hasMultisampledRenderbuffers)
        t.push_back(Call("glEnable", {GL_MULTISAMPLE}));
    if (gles.hasSeamlessCubeMap)
        t.push_back(Call("glEnable", {GL_TEXTURE_CUBE_MAP_SEAMLESS}));
    t.push_back(Call("glDepthMask", {GL_FALSE}));
    t.push_back(Call("glEnable", {GL_DEPTH_TEST}));
    t.push_back(Call("glDepthFunc", {GL_ALWAYS}));
    t.push_back(Call("glColorMask", {1, 1, 1, 1}));
    t.push_back(Call("glBlendFuncSeparate", {GL_ONE, GL_ZERO, GL_ONE, GL_ZERO}));
    t.push_back(Call("glBlendEquationSeparate", {GL_FUNC_ADD, GL_FUNC_ADD}));
    // Front and back are set by separate calls, function before operation, which gives four calls
    // in the order front, front, back, back.
    for (GLenum face : {GL_FRONT, GL_BACK})
    {
        t.push_back(Call("glStencilFuncSeparate", {double(face), GL_ALWAYS, 0, 255}));
        t.push_back(Call("glStencilOpSeparate", {double(face), GL_KEEP, GL_KEEP, GL_KEEP}));
    }
    t.push_back(Call("glStencilMask", {255}));
    t.push_back(Call("glCullFace", {GL_BACK}));
    t.push_back(Call("glEnable", {GL_CULL_FACE}));
    t.push_back(Call("glFrontFace", {GL_CW}));
    if (gles.hasPolygonMode)
    {
        t.push_back(Call("glDisable", {GL_POLYGON_OFFSET_LINE}));
        t.push_back(Call("glPolygonMode", {GL_FRONT_AND_BACK, GL_FILL}));
    }
    // At most 32 units are reset: a driver with 48 gets 32, one with 16 gets 16. The same count
    // bounds the samplers here and the textures further down.
    const int units = std::min(caps.maxTexUnits, 32);
    if (gles.hasSamplerObjects)
        for (int unit = 0; unit < units; ++unit)
            t.push_back(Call("glBindSampler", {double(unit), 0}));
    t.push_back(Call("glBindBuffer", {GL_ARRAY_BUFFER, 0}));
    t.push_back(Call("glBindBuffer", {GL_ELEMENT_ARRAY_BUFFER, 0}));
    if (gles.hasIndirectDraw)
        t.push_back(Call("glBindBuffer", {GL_DRAW_INDIRECT_BUFFER, 0}));
    if (gles.hasCopyBuffer)
    {
        t.push_back(Call("glBindBuffer", {GL_COPY_READ_BUFFER, 0}));
        t.push_back(Call("glBindBuffer", {GL_COPY_WRITE_BUFFER, 0}));
    }
    // Uniform buffer points are capped at 64, so a driver reporting 84 has points 0 to 63 cleared.
    // The storage and atomic counter loops below run to the driver's full limit.
    if (gles.hasUniformBuffer)
        for (int point = 0; point < std::min(gles.maxUniformBufferBindings, 64); ++point)
            t.push_back(Call("glBindBufferBase", {GL_UNIFORM_BUFFER, double(point), 0}));
    if ((caps.shaderCaps & kShaderCapsCompute) != 0)
    {
        for (int point = 0; point < gles.maxStorageBufferBindings; ++point)
            t.push_back(Call("glBindBufferBase", {GL_SHADER_STORAGE_BUFFER, double(point), 0}));
        for (int point = 0; point < gles.maxAtomicCounterBufferBindings; ++point)
            t.push_back(Call("glBindBufferBase", {GL_ATOMIC_COUNTER_BUFFER, double(point), 0}));
        t.push_back(Call("glBindBuffer", {GL_DISPATCH_INDIRECT_BUFFER, 0}));
    }
    t.push_back(Call("glUseProgram", {0}));
    // Units are walked downwards so that the last glActiveTexture selects unit 0, which is the
    // unit left active after Reset. Counting upwards would leave the highest unit active.
    for (int unit = units - 1; unit >= 0; --unit)
    {
        t.push_back(Call("glActiveTexture", {double(GL_TEXTURE0 + unit)}));
        t.push_back(Call("glBindTexture", {GL_TEXTURE_2D, 0}));
    }
    // Core ES 2 has no GL_UNPACK_ROW_LENGTH, and level 1 is the level the ES 2.0 test below
    // initialises.
    if (gles.level != 1)
        t.push_back(Call("glPixelStorei", {GL_UNPACK_ROW_LENGTH, 0}));
    // An alignment of 1 means rows carry no padding: three RGB8 pixels take 9 bytes, where GL's
    // initial alignment of 4 would make it 12.
    t.push_back(Call("glPixelStorei", {GL_PACK_ALIGNMENT, 1}));
    t.push_back(Call("glPixelStorei", {GL_UNPACK_ALIGNMENT, 1}));
    return t;
}

// Appends the calls that end the trace. Callers pass 0 and 0 when Reset gets no defaults object,
// or the names that object returns.
void AppendTail(Trace& t, const GraphicsCaps& caps, GLuint defaultFramebuffer, GLuint defaultVertexArray)
{
    if (caps.gles.hasFramebufferBlit)
    {
        // Only the draw target gets the default framebuffer; the read target is bound to 0
        // whatever that name is.
        t.push_back(Call("glBindFramebuffer", {GL_DRAW_FRAMEBUFFER, double(defaultFramebuffer)}));
        t.push_back(Call("glBindFramebuffer", {GL_READ_FRAMEBUFFER, 0}));
    }
    else
        t.push_back(Call("glBindFramebuffer", {GL_FRAMEBUFFER, double(defaultFramebuffer)}));
    if (caps.gles.hasVertexArrayObject)
        t.push_back(Call("glBindVertexArray", {double(defaultVertexArray)}));
    // Attribute enables are stored in the bound vertex array, so these calls must come after the
    // bind above to act on the default one.
    for (int slot = 0; slot < caps.gles.maxVertexAttributes; ++slot)
        t.push_back(Call("glDisableVertexAttribArray", {double(slot)}));
}

TEST_F(MesaGLESTest, ResetIssuesItsTraceInOrder)
{
    m_Layer->Reset(nullptr);
    const GraphicsCaps& caps = GetGraphicsCaps();
    // These two values pin down the Mesa context the test expects, so a different context stops
    // here and not in a long trace mismatch.
    ASSERT_EQ(caps.gles.level, 2);
    ASSERT_EQ(caps.maxTexUnits, 32);
    Trace expected = ExpectedReset(caps);
    AppendTail(expected, caps, 0, 0);
    // Comparing whole traces makes a missing, extra or swapped call fail, not just a wrong
    // argument.
    EXPECT_EQ(m_Tracer.calls, expected);
    EXPECT_TRUE(m_Layer->IsCacheValid());
    EXPECT_TRUE(CheckErrorGLES("Reset", __FILE__, __LINE__));
}

TEST_F(MesaGLESTest, ResetPutsMesaInTheDefaultState)
{
    // Calls through these entry points bypass the layer, so its cache does not learn of them. A
    // Reset that skipped calls its cache thought redundant would fail the checks below.
    const EntryPointsGLES& gl = Mesa();
    GLuint textures[2] = {};
    gl.GenTextures(2, textures);
    GLuint sampler = 0;
    gl.GenSamplers(1, &sampler);
    GLuint buffers[2] = {};
    gl.GenBuffers(2, buffers);
    GLuint framebuffer = 0;
    gl.GenFramebuffers(1, &framebuffer);
    // State changed behind the layer's back.
    for (GLenum cap : {GL_BLEND, GL_SCISSOR_TEST, GL_STENCIL_TEST, GL_POLYGON_OFFSET_FILL, GL_SAMPLE_ALPHA_TO_COVERAGE})
        gl.Enable(cap);
    gl.Disable(GL_DITHER);
    gl.Disable(GL_CULL_FACE);
    gl.DepthMask(GL_TRUE);
    gl.DepthFunc(GL_LESS);
    gl.ColorMask(GL_FALSE, GL_TRUE, GL_FALSE, GL_FALSE);
    gl.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_ONE);
    gl.BlendEquationSeparate(GL_MAX, GL_FUNC_SUBTRACT);
    // The function is changed on the front face and the operation on the back, so the queries
    // below cover one of each: GL_STENCIL_FUNC reads the front, GL_STENCIL_BACK_FAIL the back.
    gl.StencilFuncSeparate(GL_FRONT, GL_NEVER, 3, 7);
    gl.StencilOpSeparate(GL_BACK, GL_INCR, GL_DECR, GL_INVERT);
    gl.StencilMask(0);
    gl.CullFace(GL_FRONT);
    gl.FrontFace(GL_CCW);
    gl.BindSampler(4, sampler);
    gl.BindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    gl.BindBuffer(GL_COPY_WRITE_BUFFER, buffers[1]);
    gl.BindBufferBase(GL_UNIFORM_BUFFER, 2, buffers[1]);
    gl.ActiveTexture(GL_TEXTURE3);
    gl.BindTexture(GL_TEXTURE_2D, textures[0]);
    // Unit 7 stays active, so the later check for GL_TEXTURE0 can pass only if Reset switches
    // units.
    gl.ActiveTexture(GL_TEXTURE7);
    gl.BindTexture(GL_TEXTURE_2D, textures[1]);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 8);
    gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 16);
    gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl.EnableVertexAttribArray(3);
    // If GL had rejected one of the changes above, its state might already match the expected
    // value and the check would prove nothing.
    ASSERT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));

    m_Layer->Reset(nullptr);

    struct Enabled
    {
        GLenum cap;
        bool on;
    };
    for (const Enabled& e : {Enabled{GL_BLEND, false}, Enabled{GL_SCISSOR_TEST, false}, Enabled{GL_STENCIL_TEST, false},
                             Enabled{GL_POLYGON_OFFSET_FILL, false}, Enabled{GL_SAMPLE_ALPHA_TO_COVERAGE, false},
                             Enabled{GL_DITHER, true}, Enabled{GL_DEPTH_TEST, true}, Enabled{GL_CULL_FACE, true}})
        EXPECT_EQ(gl.IsEnabled(e.cap), e.on ? GL_TRUE : GL_FALSE) << std::hex << e.cap;
    struct Value
    {
        GLenum name;
        GLint value;
    };
    // Several of these differ from GL's own initial state, which has GL_LESS for depth, GL_CCW for
    // the front face and 4 for both alignments.
    const Value values[] = {
        {GL_DEPTH_WRITEMASK, GL_FALSE},
        {GL_DEPTH_FUNC, GL_ALWAYS},
        {GL_BLEND_SRC_RGB, GL_ONE},
        {GL_BLEND_DST_RGB, GL_ZERO},
        {GL_BLEND_SRC_ALPHA, GL_ONE},
        {GL_BLEND_DST_ALPHA, GL_ZERO},
        {GL_BLEND_EQUATION_RGB, GL_FUNC_ADD},
        {GL_BLEND_EQUATION_ALPHA, GL_FUNC_ADD},
        {GL_STENCIL_FUNC, GL_ALWAYS},
        {GL_STENCIL_REF, 0},
        {GL_STENCIL_VALUE_MASK, 255},
        {GL_STENCIL_BACK_FAIL, GL_KEEP},
        {GL_STENCIL_BACK_PASS_DEPTH_FAIL, GL_KEEP},
        {GL_STENCIL_BACK_PASS_DEPTH_PASS, GL_KEEP},
        {GL_STENCIL_WRITEMASK, 255},
        {GL_STENCIL_BACK_WRITEMASK, 255},
        {GL_CULL_FACE_MODE, GL_BACK},
        {GL_FRONT_FACE, GL_CW},
        {GL_ACTIVE_TEXTURE, GL_TEXTURE0},
        {GL_CURRENT_PROGRAM, 0},
        {GL_ARRAY_BUFFER_BINDING, 0},
        {GL_COPY_WRITE_BUFFER_BINDING, 0},
        {GL_UNPACK_ALIGNMENT, 1},
        {GL_PACK_ALIGNMENT, 1},
        {GL_UNPACK_ROW_LENGTH, 0},
        {GL_DRAW_FRAMEBUFFER_BINDING, 0},
        {GL_READ_FRAMEBUFFER_BINDING, 0},
    };
    for (const Value& v : values)
        EXPECT_EQ(MesaInteger(v.name), v.value) << std::hex << v.name;
    GLint writeMask[4] = {};
    gl.GetIntegerv(GL_COLOR_WRITEMASK, writeMask);
    EXPECT_EQ(std::vector<GLint>(writeMask, writeMask + 4), std::vector<GLint>({1, 1, 1, 1}));
    // Starting at -1 keeps a query that writes nothing from passing as binding 0.
    GLint uniformBinding = -1;
    gl.GetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 2, &uniformBinding);
    EXPECT_EQ(uniformBinding, 0);
    // Units 3 and 7 had textures and unit 4 the sampler. Both queries answer for the active unit,
    // so it is switched first.
    for (GLenum unit : {GL_TEXTURE3, GL_TEXTURE7, GL_TEXTURE4})
    {
        gl.ActiveTexture(unit);
        EXPECT_EQ(MesaInteger(GL_TEXTURE_BINDING_2D), 0) << unit - GL_TEXTURE0;
        EXPECT_EQ(MesaInteger(GL_SAMPLER_BINDING), 0) << unit - GL_TEXTURE0;
    }
    GLint attributeEnabled = -1;
    gl.GetVertexAttribiv(3, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &attributeEnabled);
    EXPECT_EQ(attributeEnabled, GL_FALSE);
    EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));

    // Deletion waits until the checks are done, because deleting a bound object resets its binding
    // to 0 and would hide a binding that Reset missed.
    gl.DeleteTextures(2, textures);
    gl.DeleteSamplers(1, &sampler);
    gl.DeleteBuffers(2, buffers);
    gl.DeleteFramebuffers(1, &framebuffer);
    // The test itself changed GL state: the layer resynchronises.
    m_Layer->Reset(nullptr);
}

// Stands in for the device and logs the context of each request. The names 7 and 9 are nonzero and
// distinct, so a swapped or ignored name shows up in the trace.
class RecordingDefaults : public DeviceDefaultsGLES
{
public:
    ContextNameGLES DefaultFramebuffer(GLContextHandle context) override
    {
        asked.push_back(context);
        return {7, context};
    }
    ContextNameGLES DefaultVertexArray(GLContextHandle context) override
    {
        asked.push_back(context);
        return {9, context};
    }
    std::vector<GLContextHandle> asked;
};

// Adds nothing to its base; it gives these tests a suite name of their own.
class FakeResetTest : public FakeGLESTest
{
};

TEST_F(FakeResetTest, TheDeviceNamesTheDefaultFramebufferAndVertexArray)
{
    m_Fake.AsES(3, 1);
    InitLayer(3);
    const GraphicsCaps& caps = GetGraphicsCaps();
    ASSERT_TRUE(caps.gles.hasVertexArrayObject);
    ASSERT_NE(caps.shaderCaps & kShaderCapsCompute, 0u);
    RecordingDefaults device;
    m_Layer->Reset(&device);
    Trace expected = ExpectedReset(caps);
    AppendTail(expected, caps, 7, 9);
    EXPECT_EQ(m_Fake.calls, expected);
    // Two entries mean one request for each name, both without a context. The log does not tell
    // the two requests apart, but 7 and 9 in the trace do.
    EXPECT_EQ(device.asked, std::vector<GLContextHandle>({kNoGLContextHandle, kNoGLContextHandle}));
    EXPECT_EQ(m_Layer->GetFramebufferBinding(kFramebufferDraw), (ContextNameGLES{7, kNoGLContextHandle}));
    EXPECT_EQ(m_Layer->GetFramebufferBinding(kFramebufferRead), (ContextNameGLES{0, kNoGLContextHandle}));
    // The default vertex array is current: binding it again issues nothing.
    m_Fake.calls.clear();
    m_Layer->BindVertexArray({9, kNoGLContextHandle});
    EXPECT_EQ(m_Fake.calls, Trace());
}

TEST_F(FakeResetTest, OneFramebufferTargetKeepsTheDefaultFramebufferBound)
{
    // An ES 2 driver without framebuffer blits binds both through GL_FRAMEBUFFER.
    m_Fake.AsES(2, 0);
    InitLayer(1);
    const GraphicsCaps& caps = GetGraphicsCaps();
    ASSERT_FALSE(caps.gles.hasFramebufferBlit);
    RecordingDefaults device;
    m_Layer->Reset(&device);
    Trace expected = ExpectedReset(caps);
    AppendTail(expected, caps, 7, 9);
    EXPECT_EQ(m_Fake.calls, expected);
    EXPECT_EQ(m_Layer->GetFramebufferBinding(kFramebufferDraw), (ContextNameGLES{7, kNoGLContextHandle}));
    // With a single target the read binding follows the draw binding, so it is 7 here and not 0 as
    // in the test above.
    EXPECT_EQ(m_Layer->GetFramebufferBinding(kFramebufferRead), (ContextNameGLES{7, kNoGLContextHandle}));
}

TEST_F(FakeResetTest, DesktopResetEnablesMultisampleAndSeamlessCubeMaps)
{
    m_Fake.AsDesktop(4, 3);
    InitLayer(10);
    const GraphicsCaps& caps = GetGraphicsCaps();
    m_Layer->Reset(nullptr);
    Trace expected = ExpectedReset(caps);
    AppendTail(expected, caps, 0, 0);
    EXPECT_EQ(m_Fake.calls, expected);
    // ExpectedReset leaves out calls whose capability is off, so matching traces alone would not
    // show that the desktop calls were made. These lookups do.
    const auto has = [this](const GLCall& call)
    { return std::find(m_Fake.calls.begin(), m_Fake.calls.end(), call) != m_Fake.calls.end(); };
    EXPECT_TRUE(has(Call("glEnable", {GL_MULTISAMPLE})));
    EXPECT_TRUE(has(Call("glEnable", {GL_TEXTURE_CUBE_MAP_SEAMLESS})));
    EXPECT_TRUE(has(Call("glPolygonMode", {GL_FRONT_AND_BACK, GL_FILL})));
    EXPECT_TRUE(has(Call("glBindBuffer", {GL_DISPATCH_INDIRECT_BUFFER, 0})));
}
} // namespace
} // namespace glestest
