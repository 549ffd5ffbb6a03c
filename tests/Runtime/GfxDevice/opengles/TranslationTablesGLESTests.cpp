/*
 * Checks how the engine's render state enums turn into OpenGL ES values. The first tests read the
 * lookup tables directly: an engine value is the row index, so the right values in another order
 * fail just as a missing value does. The later tests pass whole blend and stencil descriptions
 * through the two convert functions and expect the values of those same tables for the targets and
 * faces they look at. The converted blend state also has to say whether blending is needed and
 * which special equations a target uses, and both results have to carry the source description
 * along unchanged.
 */
#include "Runtime/GfxDevice/opengles/StateConversionGLES.h"
#include "Runtime/GfxDevice/opengles/TranslationTablesGLES.h"
#include "tests/Runtime/GfxDevice/opengles/GLESTestSupport.h"

#include <cstring>
#include <vector>

namespace glestest
{
namespace
{
// Taking the array by reference lets N come from the table itself, so the comparison fails on an
// extra or a missing row as well as on a wrong value.
template <size_t N> std::vector<GLenum> Rows(const GLenum (&table)[N])
{
    return std::vector<GLenum>(table, table + N);
}

TEST(TranslationTablesGLES, EveryRowInTheEngineOrder)
{
    // Init is not called here, so these are the rows a table has from construction alone, before
    // any capabilities or level are known.
    const TranslationTablesGLES t;
    // Eleven rows, 0 to 10. The order is not GL's own: GL_SRC_ALPHA is row 5 while its complement
    // is row 10, so a row inserted in the middle would shift the meaning of every later engine
    // value.
    EXPECT_EQ(Rows(t.blendFactor),
              std::vector<GLenum>({GL_ZERO, GL_ONE, GL_DST_COLOR, GL_SRC_COLOR, GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA,
                                   GL_ONE_MINUS_SRC_COLOR, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA_SATURATE,
                                   GL_ONE_MINUS_SRC_ALPHA}));
    // One index range covers three groups: rows 0 to 4 are the ordinary equations, 5 to 20 the
    // sixteen logic operations and 21 to 35 the fifteen advanced equations, 36 rows in all. The
    // logic operations are written as numbers because most of their names belong to desktop GL and
    // are not in the ES headers.
    EXPECT_EQ(Rows(t.blendOperation), std::vector<GLenum>({GL_FUNC_ADD,
                                                           GL_FUNC_SUBTRACT,
                                                           GL_FUNC_REVERSE_SUBTRACT,
                                                           GL_MIN,
                                                           GL_MAX,
                                                           0x1500 /* GL_CLEAR */,
                                                           0x150F /* GL_SET */,
                                                           0x1503 /* GL_COPY */,
                                                           0x150C /* GL_COPY_INVERTED */,
                                                           0x1505 /* GL_NOOP */,
                                                           0x150A /* GL_INVERT */,
                                                           0x1501 /* GL_AND */,
                                                           0x150E /* GL_NAND */,
                                                           0x1507 /* GL_OR */,
                                                           0x1508 /* GL_NOR */,
                                                           0x1506 /* GL_XOR */,
                                                           0x1509 /* GL_EQUIV */,
                                                           0x1502 /* GL_AND_REVERSE */,
                                                           0x1504 /* GL_AND_INVERTED */,
                                                           0x150B /* GL_OR_REVERSE */,
                                                           0x150D /* GL_OR_INVERTED */,
                                                           GL_MULTIPLY_KHR,
                                                           GL_SCREEN_KHR,
                                                           GL_OVERLAY_KHR,
                                                           GL_DARKEN_KHR,
                                                           GL_LIGHTEN_KHR,
                                                           GL_COLORDODGE_KHR,
                                                           GL_COLORBURN_KHR,
                                                           GL_HARDLIGHT_KHR,
                                                           GL_SOFTLIGHT_KHR,
                                                           GL_DIFFERENCE_KHR,
                                                           GL_EXCLUSION_KHR,
                                                           GL_HSL_HUE_KHR,
                                                           GL_HSL_SATURATION_KHR,
                                                           GL_HSL_COLOR_KHR,
                                                           GL_HSL_LUMINOSITY_KHR}));
    // GL_ALWAYS stands in both row 0 and row 8, so a GL value cannot be mapped back to one engine
    // value. Row 0 is also what an out of range value falls back to.
    EXPECT_EQ(Rows(t.compareFunction), std::vector<GLenum>({GL_ALWAYS, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL,
                                                            GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS}));
    // GL_INCR and GL_DECR stop at the ends of the range, the _WRAP pair runs over them. The two
    // pairs are rows apart, with GL_INVERT between them.
    EXPECT_EQ(Rows(t.stencilOperation), std::vector<GLenum>({GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT,
                                                             GL_INCR_WRAP, GL_DECR_WRAP}));
    // Row 2 has no GL topology and holds 0. GL_POINTS is 0 as well, so rows 2 and 5 hold the same
    // number and only the engine value tells them apart.
    EXPECT_EQ(Rows(t.primitiveTopology),
              std::vector<GLenum>({GL_TRIANGLES, GL_TRIANGLE_STRIP, 0, GL_LINES, GL_LINE_STRIP, GL_POINTS}));
    EXPECT_EQ(Rows(t.shaderType),
              std::vector<GLenum>({GL_VERTEX_SHADER, GL_TESS_CONTROL_SHADER, GL_TESS_EVALUATION_SHADER,
                                   GL_GEOMETRY_SHADER, GL_FRAGMENT_SHADER, GL_COMPUTE_SHADER}));
    // A row here does not mean that a context supports the capability: the table is filled without
    // asking, and the rows written as numbers are desktop names. Whoever enables one has to check
    // support first.
    EXPECT_EQ(
        Rows(t.capability),
        std::vector<GLenum>({GL_BLEND, GL_CULL_FACE, GL_DEBUG_OUTPUT, GL_DEBUG_OUTPUT_SYNCHRONOUS, GL_DEPTH_TEST,
                             GL_DITHER, 0x8DB9 /* GL_FRAMEBUFFER_SRGB */, 0x0B20 /* GL_LINE_SMOOTH */,
                             0x809D /* GL_MULTISAMPLE */, GL_POLYGON_OFFSET_FILL, 0x2A02 /* GL_POLYGON_OFFSET_LINE */,
                             GL_RASTERIZER_DISCARD, GL_SAMPLE_ALPHA_TO_COVERAGE, GL_SCISSOR_TEST, GL_STENCIL_TEST,
                             0x884F /* GL_TEXTURE_CUBE_MAP_SEAMLESS */, 0x8642 /* GL_PROGRAM_POINT_SIZE */}));
    EXPECT_EQ(Rows(t.bufferTarget),
              std::vector<GLenum>({GL_ELEMENT_ARRAY_BUFFER, GL_ARRAY_BUFFER, GL_COPY_WRITE_BUFFER, GL_COPY_READ_BUFFER,
                                   GL_DISPATCH_INDIRECT_BUFFER, GL_DRAW_INDIRECT_BUFFER, GL_UNIFORM_BUFFER,
                                   GL_TRANSFORM_FEEDBACK_BUFFER, GL_SHADER_STORAGE_BUFFER, GL_ATOMIC_COUNTER_BUFFER}));
    // The length 4 is given by hand, so unlike the tables read through Rows this one is not
    // checked for extra rows. The last row is a combination and not a single buffer: 0x4000 |
    // 0x100 = 0x4100.
    EXPECT_EQ(std::vector<GLbitfield>(t.blitMask, t.blitMask + 4),
              std::vector<GLbitfield>({GL_COLOR_BUFFER_BIT, GL_DEPTH_BUFFER_BIT, GL_STENCIL_BUFFER_BIT,
                                       GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT}));
    EXPECT_EQ(t.readBuffer[kReadBufferNone], GLenum(GL_NONE));
    EXPECT_EQ(t.readBuffer[kReadBufferBack], GLenum(GL_BACK));
    // Adding i on both sides works because the engine's colour buffers and GL's attachments are
    // both numbered without gaps, up to attachment 7 for i = 7.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(t.readBuffer[kReadBufferColor0 + i], GLenum(GL_COLOR_ATTACHMENT0 + i));
    // The names are mixed because the debug label extension adds its own _OBJECT_EXT names for
    // some object kinds and takes the core names for the others.
    EXPECT_EQ(Rows(t.objectLabel),
              std::vector<GLenum>({GL_BUFFER_OBJECT_EXT, GL_SHADER_OBJECT_EXT, GL_PROGRAM_OBJECT_EXT,
                                   GL_VERTEX_ARRAY_OBJECT_EXT, GL_QUERY_OBJECT_EXT, GL_TRANSFORM_FEEDBACK, GL_SAMPLER,
                                   GL_TEXTURE, GL_RENDERBUFFER, GL_FRAMEBUFFER}));

    struct Format
    {
        GLenum type;
        bool integer;
        bool normalized;
    };
    // One row for each engine vertex format, in enum order. At most one flag is set in a row:
    // floats have neither, normalized formats are scaled to a fraction and integer formats reach
    // the shader as whole numbers. Rows 2 and 3 are equal on purpose of the check, since two
    // engine formats share one GL description.
    const Format formats[] = {
        {GL_FLOAT, false, false},        {GL_HALF_FLOAT, false, false},
        {GL_UNSIGNED_BYTE, false, true}, {GL_UNSIGNED_BYTE, false, true},
        {GL_BYTE, false, true},          {GL_UNSIGNED_SHORT, false, true},
        {GL_SHORT, false, true},         {GL_UNSIGNED_BYTE, true, false},
        {GL_BYTE, true, false},          {GL_UNSIGNED_SHORT, true, false},
        {GL_SHORT, true, false},         {GL_UNSIGNED_INT, true, false},
        {GL_INT, true, false},
    };
    // The bound is the engine's count and not the length of the array above, which has 13 rows. A
    // new vertex format needs a row in both.
    for (int i = 0; i < kVertexFormatCountGLES; ++i)
    {
        EXPECT_EQ(t.vertexFormat[i].type, formats[i].type) << i;
        EXPECT_EQ(t.vertexFormat[i].integer, formats[i].integer) << i;
        EXPECT_EQ(t.vertexFormat[i].normalized, formats[i].normalized) << i;
    }
}

// Two inputs act independently. The level picks the half float type, because GL_HALF_FLOAT_OES and
// GL_HALF_FLOAT are different numbers. The blit capability picks the framebuffer targets: without
// it both uses bind GL_FRAMEBUFFER. The first two cases share level 1 and differ only in the
// capability, which shows that the targets do not follow the level.
TEST(TranslationTablesGLES, ContextRowsFollowLevelAndBlits)
{
    struct Case
    {
        int level;
        bool blit;
        GLenum half;
        GLenum draw;
        GLenum read;
    };
    const Case cases[] = {
        {1, false, GL_HALF_FLOAT_OES, GL_FRAMEBUFFER, GL_FRAMEBUFFER},
        {1, true, GL_HALF_FLOAT_OES, GL_DRAW_FRAMEBUFFER, GL_READ_FRAMEBUFFER},
        {2, true, GL_HALF_FLOAT, GL_DRAW_FRAMEBUFFER, GL_READ_FRAMEBUFFER},
        {12, true, GL_HALF_FLOAT, GL_DRAW_FRAMEBUFFER, GL_READ_FRAMEBUFFER},
    };
    for (const Case& c : cases)
    {
        GraphicsCaps caps;
        // Has to be set before Init, which takes the capabilities as input.
        caps.gles.hasFramebufferBlit = c.blit;
        TranslationTablesGLES t;
        t.Init(caps, c.level);
        // Row 1 is the half float format. Without Init it holds GL_HALF_FLOAT, so the level 1
        // cases show that Init replaces it.
        EXPECT_EQ(t.vertexFormat[1].type, c.half) << c.level;
        EXPECT_EQ(t.framebufferTarget[kFramebufferDraw], c.draw) << c.level;
        EXPECT_EQ(t.framebufferTarget[kFramebufferRead], c.read) << c.level;
    }
}

// The default description stands for no blending: factors one and zero with add, for colour and
// alpha. The cases start from it and change a field or two, so a result can be put down to that
// change.
GfxBlendStateDesc Opaque()
{
    return GfxBlendStateDesc();
}

TEST(StateConversionGLES, BlendingNeededAndEquationKinds)
{
    struct Case
    {
        const char* label;
        GfxBlendStateDesc state;
        // Expected as 0 or 1 for the whole state, while the kinds below belong to a single target.
        uint8_t needed;
        // Equation kinds of targets 0 and 7.
        uint16_t kind0;
        uint16_t kind7;
    };
    std::vector<Case> cases;
    cases.push_back({"opaque", Opaque(), 0, 0, 0});
    {
        // Write masks limit which channels are stored but do not mix colours, so even a mask of 0
        // on target 0 leaves blending off.
        GfxBlendStateDesc s = Opaque();
        s.renderTargets[0].renderTargetWriteMask = 0;
        s.renderTargets[3].renderTargetWriteMask = kColorWriteR;
        cases.push_back({"write masks alone", s, 0, 0, 0});
    }
    {
        // The flag alone is enough, although all the targets still have opaque factors.
        GfxBlendStateDesc s = Opaque();
        s.flags = kBlendStateSeparateMRTBlend;
        cases.push_back({"separate blending", s, 1, 0, 0});
    }
    {
        GfxBlendStateDesc s = Opaque();
        s.renderTargets[0].srcBlend = kBlendSrcAlpha;
        s.renderTargets[0].dstBlend = kBlendOneMinusSrcAlpha;
        cases.push_back({"alpha blending", s, 1, 0, 0});
    }
    {
        // Only one alpha factor on target 7 differs from opaque. A conversion that looked at
        // target 0 alone, or at colour factors alone, would miss it.
        GfxBlendStateDesc s = Opaque();
        s.renderTargets[7].dstBlendAlpha = kBlendOne;
        cases.push_back({"the last target's alpha", s, 1, 0, 0});
    }
    {
        // The factors stay at one and zero here, so it is the equation that makes blending needed.
        // The kind belongs to target 0 and must not spread to target 7.
        GfxBlendStateDesc s = Opaque();
        s.renderTargets[0].blendOp = kBlendOpMax;
        cases.push_back({"max", s, 1, kBlendEquationMinMax, 0});
    }
    {
        GfxBlendStateDesc s = Opaque();
        s.renderTargets[7].blendOpAlpha = kBlendOpMin;
        cases.push_back({"min in alpha", s, 1, 0, kBlendEquationMinMax});
    }
    {
        // An advanced equation counts whether it is found in the alpha operation, as on target 0,
        // or in the colour operation, as on target 7.
        GfxBlendStateDesc s = Opaque();
        s.renderTargets[0].blendOpAlpha = kBlendOpHSLLuminosity;
        s.renderTargets[7].blendOp = kBlendOpMultiply;
        cases.push_back({"advanced", s, 1, kBlendEquationAdvanced, kBlendEquationAdvanced});
    }
    {
        // The kinds are bits, joined over both operations of one target: min in colour and screen
        // in alpha set both.
        GfxBlendStateDesc s = Opaque();
        s.renderTargets[0].blendOp = kBlendOpMin;
        s.renderTargets[0].blendOpAlpha = kBlendOpScreen;
        cases.push_back({"both kinds", s, 1, kBlendEquationMinMax | kBlendEquationAdvanced, 0});
    }
    {
        // A logic operation is not add, so blending is needed, but it is neither min/max nor
        // advanced and leaves the kind at 0.
        GfxBlendStateDesc s = Opaque();
        s.renderTargets[0].blendOp = kBlendOpLogicalXor;
        cases.push_back({"a logic operation", s, 1, 0, 0});
    }
    for (const Case& c : cases)
    {
        const DeviceBlendStateGLES gl = ConvertBlendStateGLES(c.state);
        EXPECT_EQ(gl.blendingNeeded, c.needed) << c.label;
        EXPECT_EQ(gl.targets[0].equationKind, c.kind0) << c.label;
        EXPECT_EQ(gl.targets[7].equationKind, c.kind7) << c.label;
        // Compared as raw bytes, so the kept description has to match in every field, including
        // those that have no GL counterpart.
        EXPECT_EQ(std::memcmp(&gl.sourceState, &c.state, sizeof(c.state)), 0) << c.label;
    }
}

TEST(StateConversionGLES, BlendFactorsAndEquationsPerTarget)
{
    GfxBlendStateDesc s = Opaque();
    // The four factors all differ, and so do the two equations, so any swap between source and
    // destination or colour and alpha shows up below. The separate blending flag is not set, yet
    // target 2 is still converted from its own values.
    s.renderTargets[2] = {kColorWriteAll, kBlendDstColor, kBlendOneMinusDstAlpha, kBlendSrcAlphaSaturate,
                          kBlendZero,     kBlendOpRevSub, kBlendOpOverlay,        0};
    const DeviceBlendStateGLES gl = ConvertBlendStateGLES(s);
    const BlendTargetGLES& t = gl.targets[2];
    EXPECT_EQ(t.srcColor, GL_DST_COLOR);
    EXPECT_EQ(t.dstColor, GL_ONE_MINUS_DST_ALPHA);
    EXPECT_EQ(t.srcAlpha, GL_SRC_ALPHA_SATURATE);
    EXPECT_EQ(t.dstAlpha, GL_ZERO);
    EXPECT_EQ(t.colorEquation, GL_FUNC_REVERSE_SUBTRACT);
    EXPECT_EQ(t.alphaEquation, GL_OVERLAY_KHR);
    // Reverse subtract adds no kind, so the advanced bit comes from the alpha equation alone.
    EXPECT_EQ(t.equationKind, kBlendEquationAdvanced);
    // A neighbour that was left alone must still be opaque, which shows that target 2's values
    // stay in their own slot.
    const BlendTargetGLES& opaque = gl.targets[1];
    EXPECT_EQ(std::vector<uint16_t>({opaque.srcColor, opaque.dstColor, opaque.srcAlpha, opaque.dstAlpha,
                                     opaque.colorEquation, opaque.alphaEquation}),
              std::vector<uint16_t>({GL_ONE, GL_ZERO, GL_ONE, GL_ZERO, GL_FUNC_ADD, GL_FUNC_ADD}));
}

TEST(StateConversionGLES, StencilFacesKeepTheirOwnValues)
{
    GfxStencilStateDesc s;
    s.stencilEnable = 1;
    // The masks are not looked up in a table. They are covered only by the byte comparison of
    // sourceState.
    s.readMask = 0x3C;
    s.writeMask = 0xC3;
    s.stencilFuncFront = kFuncNotEqual;
    s.stencilPassOpFront = kStencilOpIncrSat;
    s.stencilFailOpFront = kStencilOpDecrWrap;
    s.stencilZFailOpFront = kStencilOpReplace;
    s.stencilFuncBack = kFuncDisabled;
    s.stencilPassOpBack = kStencilOpZero;
    s.stencilFailOpBack = kStencilOpInvert;
    s.stencilZFailOpBack = kStencilOpDecrSat;
    const DeviceStencilStateGLES gl = ConvertStencilStateGLES(s);
    EXPECT_EQ(std::memcmp(&gl.sourceState, &s, sizeof(s)), 0);
    // The list runs compare, pass, fail, depth fail. The engine's saturating increment becomes
    // plain GL_INCR, and the wrapping decrement becomes GL_DECR_WRAP.
    EXPECT_EQ(std::vector<uint16_t>({gl.front.compareFunction, gl.front.passOperation, gl.front.failOperation,
                                     gl.front.depthFailOperation}),
              std::vector<uint16_t>({GL_NOTEQUAL, GL_INCR, GL_DECR_WRAP, GL_REPLACE}));
    // A disabled compare function becomes GL_ALWAYS, so the back face test passes for every pixel.
    EXPECT_EQ(std::vector<uint16_t>(
                  {gl.back.compareFunction, gl.back.passOperation, gl.back.failOperation, gl.back.depthFailOperation}),
              std::vector<uint16_t>({GL_ALWAYS, GL_ZERO, GL_INVERT, GL_DECR}));
}

// An index past the end must not read beyond its table. 11 and 36 are the first values past the 11
// blend factors and 36 blend operations, 9 is one further than the first past the 8 stencil
// operations, and 200 is far outside.
TEST(StateConversionGLES, ValuesPastTheTablesTakeTheFirstRow)
{
    GfxStencilStateDesc s;
    s.stencilFuncFront = 200;
    s.stencilPassOpFront = 9;
    GfxBlendStateDesc b = Opaque();
    b.renderTargets[0].srcBlend = 11;
    b.renderTargets[0].blendOp = 36;
    const DeviceStencilStateGLES stencil = ConvertStencilStateGLES(s);
    const DeviceBlendStateGLES blend = ConvertBlendStateGLES(b);
    EXPECT_EQ(stencil.front.compareFunction, GL_ALWAYS);
    EXPECT_EQ(stencil.front.passOperation, GL_KEEP);
    // The opaque default would give GL_ONE here, so GL_ZERO proves that the fallback is row 0 of
    // the table and not the default state.
    EXPECT_EQ(blend.targets[0].srcColor, GL_ZERO);
    EXPECT_EQ(blend.targets[0].colorEquation, GL_FUNC_ADD);
}
} // namespace
} // namespace glestest
