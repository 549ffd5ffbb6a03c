/*
 * Checks the blitter at two depths: the shader text it generates, compared character by character
 * with copies kept here, and the pixels it draws through a device on Mesa. The drawing tests share
 * one pattern: make a texture, clear the surface, Prepare a variant, set the viewport, blit, then
 * compare single pixels. Prepare has to succeed before a blit, and Release frees the GL objects
 * before the fixture goes down. The closing test compiles the desktop sources on a separate core
 * context.
 */
#include "Runtime/GfxDevice/opengles/TextureBlitterGLES.h"
#include "tests/Runtime/GfxDevice/opengles/ProgramTestSupport.h"

#include <cstdlib>

namespace glestest
{
namespace
{
// Leaves DECLARE_FRAG_COLOR undefined, since this dialect writes to the built-in gl_FragColor. The
// #ifdef in the fragment head then drops the output declaration.
const char kPreludeES2[] = "#define ATTRIBUTE_IN attribute\n#define VARYING_IN varying\n#define VARYING_OUT varying\n"
                           "#define FRAG_COLOR gl_FragColor\n#define SAMPLE_TEXTURE_2D texture2D\n";
const char kPrelude[] = "#define ATTRIBUTE_IN in\n#define VARYING_IN in\n#define VARYING_OUT out\n"
                        "#define DECLARE_FRAG_COLOR out vec4 fragColor\n#define FRAG_COLOR fragColor\n"
                        "#define SAMPLE_TEXTURE_2D texture\n";
// Each vertex packs the clip position in xy and the texture coordinate in zw. The coordinate is
// scaled first and offset afterwards, so the uniform holds the offset in xy and the size in zw.
const char kVertexBody[] = "precision highp float;\nATTRIBUTE_IN vec4 vertex;\nuniform vec4 uvOffsetAndScale;\n"
                           "VARYING_OUT vec2 texCoord;\nvoid main()\n{\n    gl_Position = vec4(vertex.xy, 0.0, 1.0);\n"
                           "    texCoord = vertex.zw * uvOffsetAndScale.zw + uvOffsetAndScale.xy;\n}\n";
const char kFragmentHead[] = "precision mediump float;\nVARYING_IN vec2 texCoord;\n#ifdef DECLARE_FRAG_COLOR\n"
                             "    DECLARE_FRAG_COLOR;\n#endif\nuniform sampler2D tex;\n";
// step() chooses per channel between the straight segment below 0.00313 and the power curve above
// it, without a branch.
const char kConversion[] = "vec3 LinearToSRGB(vec3 c)\n{\n    return mix(c * 12.92, pow(c, vec3(0.41666)) * 1.055 - "
                           "vec3(0.055), step(vec3(0.003130), c));\n}\n";

// Assembles the expected fragment source in a fixed order. The version has to come first because
// GLSL accepts only comments and white space before #version; an empty version still leaves its
// newline, so level 1 sources start with a blank line.
std::string Fragment(const std::string& version, const char* prelude, bool conversion, const char* output)
{
    return version + "\n" + prelude + "\n" + kFragmentHead + (conversion ? kConversion : "") +
           "void main()\n{\n    vec4 c = SAMPLE_TEXTURE_2D(tex, texCoord);\n    FRAG_COLOR = " + output + ";\n}\n";
}

TEST(TextureBlitterSources, EveryLevelVariantAndConversion)
{
    // One combination of BuildSources inputs with the version line, prelude and output expression
    // it should lead to.
    struct Case
    {
        int level;
        int variant;
        bool conversion;
        const char* version;
        const char* prelude;
        const char* output;
    };
    // Level 1 has no version line, levels 2 to 4 use ES 3.00 and levels 5 and 12 use desktop 1.50.
    // Variant 0 forces alpha to 1 and variant 1 keeps the sampled alpha; the conversion touches
    // rgb alone.
    const Case cases[] = {
        {1, 0, false, "", kPreludeES2, "vec4(c.rgb, 1.0)"},
        {1, 1, false, "", kPreludeES2, "c"},
        {1, 0, true, "", kPreludeES2, "vec4(LinearToSRGB(c.rgb), 1.0)"},
        {1, 1, true, "", kPreludeES2, "vec4(LinearToSRGB(c.rgb), c.a)"},
        {2, 0, false, "#version 300 es", kPrelude, "vec4(c.rgb, 1.0)"},
        {3, 1, false, "#version 300 es", kPrelude, "c"},
        {4, 1, true, "#version 300 es", kPrelude, "vec4(LinearToSRGB(c.rgb), c.a)"},
        {5, 0, true, "#version 150", kPrelude, "vec4(LinearToSRGB(c.rgb), 1.0)"},
        {12, 1, false, "#version 150", kPrelude, "c"},
    };
    for (const Case& c : cases)
    {
        core::string vertex;
        core::string fragment;
        TextureBlitterGLES::BuildSources(c.level, c.variant, c.conversion, vertex, fragment);
        // The expected vertex text depends on the level alone, not on variant or conversion.
        EXPECT_EQ(std::string(vertex.c_str()), std::string(c.version) + "\n" + c.prelude + "\n" + kVertexBody)
            << c.level << " " << c.variant;
        EXPECT_EQ(std::string(fragment.c_str()), Fragment(c.version, c.prelude, c.conversion, c.output))
            << c.level << " " << c.variant << " " << c.conversion;
    }
}

TEST(TextureBlitterSources, TriangleAndIndices)
{
    // Four floats per vertex: position, then texture coordinate. Position runs from -1 to 3 while
    // the coordinate runs from 0 to 2, so at the clip edge x = 1 the coordinate is (1 + 1) / 2 = 1
    // and the visible part spans the texture exactly once.
    const float vertices[12] = {-1, 3, 0, 2, -1, -1, 0, 0, 3, -1, 2, 0};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(TextureBlitterGLES::kVertices[i], vertices[i]) << i;
    EXPECT_EQ(TextureBlitterGLES::kIndices[0], 0);
    EXPECT_EQ(TextureBlitterGLES::kIndices[1], 1);
    EXPECT_EQ(TextureBlitterGLES::kIndices[2], 2);
    // Twelve 4-byte floats and three 2-byte indices. A change of element type would alter these
    // sizes even if the values still compared equal.
    EXPECT_EQ(sizeof(TextureBlitterGLES::kVertices), 48u);
    EXPECT_EQ(sizeof(TextureBlitterGLES::kIndices), 6u);
}

class MesaBlitterTest : public MesaProgramTest
{
protected:
    // m_Layer is null when the set-up did not get as far as making it, and then there is nothing
    // to release. Release comes before the base teardown because deleting GL objects needs the
    // fixture's GL state still in place.
    void TearDown() override
    {
        if (m_Layer)
            m_Blitter.Release();
        MesaProgramTest::TearDown();
    }

    // Red, green / blue, white from the bottom row up, alpha 128.
    TextureID Quadrants()
    {
        // Alpha 128 tells the variants apart: variant 1 passes it through, while variant 0 turns
        // it into 255.
        return MakeTexture(2, 2, {255, 0, 0, 128, 0, 255, 0, 128, 0, 0, 255, 128, 255, 255, 255, 128});
    }

    TextureBlitterGLES m_Blitter;
};

// Compares as int so that a difference below zero does not wrap. With the default tolerance 187
// and 189 match 188, which allows for rounding on the way through the shader, and 190 does not.
bool Near(const std::array<uint8_t, 4>& a, const std::array<uint8_t, 4>& b, int tolerance = 1)
{
    for (int i = 0; i < 4; ++i)
        if (std::abs(int(a[i]) - int(b[i])) > tolerance)
            return false;
    return true;
}

std::string Text(const std::array<uint8_t, 4>& p)
{
    return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "," + std::to_string(p[3]);
}

TEST_F(MesaBlitterTest, ProgramsLinkAtLevelsOneAndTwo)
{
    for (int level : {1, 2})
    {
        StartAtLevel(level);
        for (int variant : {0, 1})
            for (bool conversion : {false, true})
            {
                // A fresh blitter for each combination, because Prepare does nothing more once a
                // program exists. It is released by hand, as the fixture's TearDown covers
                // m_Blitter alone.
                TextureBlitterGLES blitter;
                ASSERT_TRUE(blitter.Prepare(*m_Device, variant, conversion));
                GLint linked = GL_FALSE;
                Mesa().GetProgramiv(blitter.GetProgram(), GL_LINK_STATUS, &linked);
                EXPECT_EQ(linked, GL_TRUE) << level << " " << variant << " " << conversion;
                EXPECT_NE(blitter.GetVertexBuffer(), 0u);
                EXPECT_NE(blitter.GetIndexBuffer(), 0u);
                // The attribute must sit at location 0, the same slot the desktop test binds
                // before linking.
                EXPECT_EQ(Mesa().GetAttribLocation(blitter.GetProgram(), "vertex"), 0);
                blitter.Release();
            }
    }
}

TEST_F(MesaBlitterTest, FullBlitDrawsFourQuadrants)
{
    const TextureID texture = Quadrants();
    ClearSurface(0, 0, 0, 0);
    ASSERT_TRUE(m_Blitter.Prepare(*m_Device, 1, false));
    m_Device->SetViewport(RectInt(0, 0, 64, 64));
    m_Blitter.BlitFull(*m_Device, texture);
    const auto pixels = ReadSurface();
    const std::array<uint8_t, 4> expected[4] = {
        {255, 0, 0, 128}, {0, 255, 0, 128}, {0, 0, 255, 128}, {255, 255, 255, 128}};
    // Listed in the texels' order, x first, with y counted from the bottom, so index i of both
    // arrays means the same quadrant.
    const int corners[4][2] = {{8, 8}, {56, 8}, {8, 56}, {56, 56}};
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(Near(At(pixels, corners[i][0], corners[i][1]), expected[i]))
            << i << ": " << Text(At(pixels, corners[i][0], corners[i][1]));
    // The quadrant edges fall at the middle.
    EXPECT_TRUE(Near(At(pixels, 31, 31), expected[0]));
    // Pixel 31 has its centre at 31.5 / 64 = 0.492 and pixel 32 at 0.508, on either side of the
    // texel border at 0.5. This holds with nearest sampling; linear filtering would mix the four
    // texels here.
    EXPECT_TRUE(Near(At(pixels, 32, 32), expected[3]));
}

TEST_F(MesaBlitterTest, SourceRectangleSamplesOnlyItsPart)
{
    const TextureID texture = Quadrants();
    ClearSurface(0, 0, 0, 0);
    ASSERT_TRUE(m_Blitter.Prepare(*m_Device, 1, false));
    m_Device->SetViewport(RectInt(0, 0, 64, 64));
    // The top right texel only.
    const float rect[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    // The rectangle is offset then size, so the coordinate runs from 0.5 to 1. The first pixel
    // samples at 0.5 + 0.5 * 0.5 / 64 = 0.504, already inside the upper right texel.
    m_Blitter.Blit(*m_Device, texture, rect);
    const auto pixels = ReadSurface();
    // Steps of 9 run 0, 9, ... 63, so both outer edges are sampled, where a neighbouring texel
    // would show first.
    for (int y = 0; y < 64; y += 9)
        for (int x = 0; x < 64; x += 9)
            ASSERT_TRUE(Near(At(pixels, x, y), {255, 255, 255, 128}))
                << x << "," << y << ": " << Text(At(pixels, x, y));
}

TEST_F(MesaBlitterTest, VariantZeroWritesOpaqueAlpha)
{
    const TextureID texture = Quadrants();
    ClearSurface(0, 0, 0, 0);
    ASSERT_TRUE(m_Blitter.Prepare(*m_Device, 0, false));
    m_Device->SetViewport(RectInt(0, 0, 64, 64));
    m_Blitter.BlitFull(*m_Device, texture);
    const auto pixels = ReadSurface();
    EXPECT_TRUE(Near(At(pixels, 8, 8), {255, 0, 0, 255})) << Text(At(pixels, 8, 8));
    EXPECT_TRUE(Near(At(pixels, 56, 56), {255, 255, 255, 255})) << Text(At(pixels, 56, 56));
}

TEST_F(MesaBlitterTest, ConversionWritesLinearHalfAsSRGB)
{
    const TextureID texture = MakeTexture(1, 1, {128, 128, 128, 128});
    ClearSurface(0, 0, 0, 0);
    ASSERT_TRUE(m_Blitter.Prepare(*m_Device, 1, true));
    m_Device->SetViewport(RectInt(0, 0, 64, 64));
    m_Blitter.BlitFull(*m_Device, texture);
    const auto pixels = ReadSurface();
    // 128 / 255 = 0.502 is above the threshold, so it becomes 0.502^0.41666 * 1.055 - 0.055 =
    // 0.737, or 188 of 255. Alpha is not converted and stays 128.
    EXPECT_TRUE(Near(At(pixels, 20, 20), {188, 188, 188, 128})) << Text(At(pixels, 20, 20));
}

TEST_F(MesaBlitterTest, BlitToRectDrawsThereAndRestoresViewportAndScissor)
{
    const TextureID texture = Quadrants();
    ClearSurface(0, 0, 0, 0);
    ASSERT_TRUE(m_Blitter.Prepare(*m_Device, 1, false));
    m_Device->SetViewport(RectInt(0, 0, 64, 64));
    m_Device->SetScissorRect(RectInt(0, 0, 64, 64));
    // Drops the calls made by the set-up, so the list below holds what BlitToRect itself asks of
    // the device.
    m_Device->calls.clear();
    // The green texel (x 1, y 0 of 2 x 2) into a 16 x 16 square at (40, 8).
    m_Blitter.BlitToRect(*m_Device, 2, 2, texture, 1, 0, 1, 1, RectInt(40, 8, 16, 16));
    // The order matters: the target viewport and the scissor off before the draw, then both
    // earlier values put back.
    EXPECT_EQ(m_Device->CallsNamed({"SetViewport", "DisableScissor", "SetScissorRect"}),
              (std::vector<std::string>{gfxrecord::Call("SetViewport", RectInt(40, 8, 16, 16)),
                                        gfxrecord::Call("DisableScissor"),
                                        gfxrecord::Call("SetViewport", RectInt(0, 0, 64, 64)),
                                        gfxrecord::Call("SetScissorRect", RectInt(0, 0, 64, 64))}));
    const auto pixels = ReadSurface();
    // (48, 16) is the middle of the target square, which spans 40 to 55 by 8 to 23. The next two
    // points lie to its left and above it and must keep the clear colour.
    EXPECT_TRUE(Near(At(pixels, 48, 16), {0, 255, 0, 128})) << Text(At(pixels, 48, 16));
    EXPECT_TRUE(Near(At(pixels, 20, 16), {0, 0, 0, 0})) << Text(At(pixels, 20, 16));
    EXPECT_TRUE(Near(At(pixels, 48, 40), {0, 0, 0, 0})) << Text(At(pixels, 48, 40));

    // Without scissoring before, none after.
    m_Device->DisableScissor();
    m_Device->calls.clear();
    m_Blitter.BlitToRect(*m_Device, 2, 2, texture, 0, 0, 1, 1, RectInt(0, 0, 8, 8));
    // The scissor is put back when it was on beforehand; setting a rectangle here would switch it
    // on for later draws.
    EXPECT_EQ(m_Device->CountOf("SetScissorRect"), 0u);
}

TEST_F(MesaBlitterTest, ReleaseThenPrepareBuildsAgain)
{
    ASSERT_TRUE(m_Blitter.Prepare(*m_Device, 0, false));
    const GLuint first = m_Blitter.GetProgram();
    m_Device->calls.clear();
    EXPECT_TRUE(m_Blitter.Prepare(*m_Device, 0, false));
    EXPECT_EQ(m_Blitter.GetProgram(), first);
    // Nothing is asked of the device while the program exists.
    EXPECT_TRUE(m_Device->calls.empty());
    m_Blitter.Release();
    EXPECT_EQ(m_Blitter.GetProgram(), 0u);
    EXPECT_EQ(m_Blitter.GetVertexBuffer(), 0u);
    // Asks GL itself, since a zeroed member alone would not show that the program was deleted.
    EXPECT_FALSE(IsMesaProgram(first));
    ASSERT_TRUE(m_Blitter.Prepare(*m_Device, 0, false));
    // Compared with 0 and not with the first name, because GL may hand out a deleted name again.
    EXPECT_NE(m_Blitter.GetProgram(), 0u);
    const TextureID texture = Quadrants();
    ClearSurface(0, 0, 0, 0);
    m_Device->SetViewport(RectInt(0, 0, 64, 64));
    m_Blitter.BlitFull(*m_Device, texture);
    EXPECT_TRUE(Near(At(ReadSurface(), 56, 8), {0, 255, 0, 255}));
}

TEST_F(MesaBlitterTest, StatesAreTheBlitsOwn)
{
    ASSERT_TRUE(m_Blitter.Prepare(*m_Device, 0, false));
    // Culling off means the triangle draws whatever its winding, and the zero biases leave its
    // depth alone.
    EXPECT_EQ(m_Device->CallsNamed({"CreateRasterState"}),
              (std::vector<std::string>{gfxrecord::Call("CreateRasterState", int(kCullOff), 0, 0.0f)}));
    EXPECT_EQ(m_Device->CountOf("CreateBlendState"), 1u);
    EXPECT_EQ(m_Device->CountOf("CreateDepthState"), 1u);
    EXPECT_EQ(m_Device->CountOf("CreateStencilState"), 1u);
}

TEST_F(MesaBlitterTest, UnregisteredTextureBindsNoneAndReportsOnce)
{
    ClearSurface(0, 0, 0, 0);
    ASSERT_TRUE(m_Blitter.Prepare(*m_Device, 0, false));
    m_Device->SetViewport(RectInt(0, 0, 64, 64));
    EntryCapture entries;
    m_Tracer.calls.clear();
    // Two different unknown ids yield one log entry, so the report is made once per blitter and
    // not once per id.
    m_Blitter.BlitFull(*m_Device, TextureID{0x7777});
    m_Blitter.BlitFull(*m_Device, TextureID{0x7778});
    EXPECT_EQ(entries.entries.size(), 1u);
    // The unit must end up with no texture instead of keeping one from an earlier draw, which
    // would then be sampled.
    EXPECT_EQ(m_State->textureUnits[0].name, 0u);
    EXPECT_EQ(m_State->textureUnits[0].target, GLenum(GL_TEXTURE_2D));
    // Sampling no texture gives black with alpha 1 from variant 0.
    EXPECT_TRUE(Near(At(ReadSurface(), 10, 10), {0, 0, 0, 255}));
}
} // namespace
} // namespace glestest

namespace glestest
{
namespace
{
// The desktop sources on a desktop 4.5 core context of their own (the
// shared test context is OpenGL ES).
TEST(DesktopBlitterTest, SourcesCompileAndLinkOnACoreContext)
{
    // Without such a context the test is skipped, unless the run demands GL, in which case it
    // fails so that the gap is noticed.
    std::shared_ptr<uikit::GLContext> desktop = uikit::GLContext::Create(uikit::kGLAPIOpenGLCore45);
    if (!desktop || !uikit::GLContext::SetCurrent(desktop))
    {
        if (IsGLESRequired())
            FAIL() << "desktop OpenGL 4.5 context: " << uikit::GLContext::LastError();
        GTEST_SKIP() << "desktop OpenGL 4.5 context: " << uikit::GLContext::LastError();
    }
    // The caps are global, so they are reset before and after the desktop part to keep the two
    // contexts' capabilities apart.
    ResetGlobalCaps();
    {
        // The inner block ends the layer's life while its context is still current.
        ApiLayerGLES layer;
        LogCapture quiet;
        ASSERT_EQ(layer.Init(12), 12);
        layer.Reset(nullptr);
        for (int variant : {0, 1})
            for (bool conversion : {false, true})
            {
                core::string vertexSource;
                core::string fragmentSource;
                TextureBlitterGLES::BuildSources(12, variant, conversion, vertexSource, fragmentSource);
                GLuint vertex = layer.CreateShader(kShaderTypeVertex, vertexSource.c_str());
                GLuint fragment = layer.CreateShader(kShaderTypeFragment, fragmentSource.c_str());
                EXPECT_TRUE(layer.CheckShader(vertex)) << variant << conversion;
                EXPECT_TRUE(layer.CheckShader(fragment)) << variant << conversion;
                // The three zeros stand for the stages between vertex and fragment, which the blit
                // does not use.
                GLuint program = layer.CreateGraphicsProgram(vertex, 0, 0, 0, fragment);
                // Has to precede LinkProgram: a bound location takes effect at the next link.
                layer.GL().BindAttribLocation(program, 0, "vertex");
                layer.LinkProgram(program);
                EXPECT_TRUE(layer.CheckProgram(program)) << variant << conversion;
                layer.DeleteProgram(program);
                layer.DeleteShader(vertex);
                layer.DeleteShader(fragment);
            }
    }
    ResetGlobalCaps();
    uikit::GLContext::SetCurrent(nullptr);
}
} // namespace
} // namespace glestest
