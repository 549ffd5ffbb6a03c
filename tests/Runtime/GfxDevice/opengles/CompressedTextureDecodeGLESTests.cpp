#include "Runtime/Graphics/Image/TextureDecompression.h"
#include "tests/Runtime/GfxDevice/opengles/GLESTestSupport.h"

#include <cstdlib>
#include <vector>

// Mesa decodes ETC2 and EAC blocks itself: the same blocks drawn through a
// texture and read back from a framebuffer match the software decoder within
// one step per channel.
namespace glestest
{
namespace
{
GLuint Compile(GLenum stage, const char* source)
{
    const GLuint shader = Mesa().CreateShader(stage);
    Mesa().ShaderSource(shader, 1, &source, nullptr);
    Mesa().CompileShader(shader);
    GLint ok = 0;
    Mesa().GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    EXPECT_EQ(ok, GL_TRUE);
    return shader;
}

// Every texel of level 0 of a 2D texture, drawn 1:1 into an RGBA8 target.
std::vector<uint8_t> DrawTexels(GLuint texture, int width, int height)
{
    const GLuint vs = Compile(GL_VERTEX_SHADER, "#version 300 es\n"
                                                "void main() {\n"
                                                "  vec2 p = vec2(float((gl_VertexID & 1) << 2) - 1.0,\n"
                                                "                float((gl_VertexID & 2) << 1) - 1.0);\n"
                                                "  gl_Position = vec4(p, 0.0, 1.0);\n"
                                                "}\n");
    const GLuint fs =
        Compile(GL_FRAGMENT_SHADER, "#version 300 es\n"
                                    "precision highp float;\n"
                                    "uniform highp sampler2D t;\n"
                                    "out vec4 color;\n"
                                    "void main() { color = texelFetch(t, ivec2(gl_FragCoord.xy), 0); }\n");
    const GLuint program = Mesa().CreateProgram();
    Mesa().AttachShader(program, vs);
    Mesa().AttachShader(program, fs);
    Mesa().LinkProgram(program);
    GLint linked = 0;
    Mesa().GetProgramiv(program, GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, GL_TRUE);

    GLuint target = 0, framebuffer = 0;
    Mesa().GenTextures(1, &target);
    Mesa().BindTexture(GL_TEXTURE_2D, target);
    Mesa().TexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, width, height);
    Mesa().GenFramebuffers(1, &framebuffer);
    Mesa().BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    Mesa().FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    EXPECT_EQ(Mesa().CheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));

    for (GLenum capability : {GL_BLEND, GL_DEPTH_TEST, GL_SCISSOR_TEST, GL_CULL_FACE, GL_STENCIL_TEST})
        Mesa().Disable(capability);
    Mesa().ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    Mesa().Viewport(0, 0, width, height);
    Mesa().ActiveTexture(GL_TEXTURE0);
    Mesa().BindTexture(GL_TEXTURE_2D, texture);
    Mesa().UseProgram(program);
    Mesa().Uniform1i(Mesa().GetUniformLocation(program, "t"), 0);
    Mesa().DrawArrays(GL_TRIANGLES, 0, 3);

    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    Mesa().ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    Mesa().UseProgram(0);
    Mesa().BindTexture(GL_TEXTURE_2D, 0);
    Mesa().BindFramebuffer(GL_FRAMEBUFFER, 0);
    Mesa().DeleteFramebuffers(1, &framebuffer);
    Mesa().DeleteTextures(1, &target);
    Mesa().DeleteProgram(program);
    Mesa().DeleteShader(vs);
    Mesa().DeleteShader(fs);
    return pixels;
}

std::vector<uint8_t> RandomBlocks(size_t n, uint32_t seed)
{
    std::vector<uint8_t> bytes(n);
    for (uint8_t& b : bytes)
    {
        seed = seed * 1664525u + 1013904223u;
        b = uint8_t(seed >> 24);
    }
    return bytes;
}

TEST_F(MesaGLESTest, CompressedDecode_ETC2AndEACBlocksMatchMesa)
{
    struct Case
    {
        const char* what;
        TextureFormat format;
        GLenum internalFormat;
    };
    const Case cases[] = {
        {"ETC2 RGB", kTexFormatETC2_RGB, GL_COMPRESSED_RGB8_ETC2},
        {"ETC2 punch-through", kTexFormatETC2_RGBA1, GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2},
        {"ETC2 RGBA with EAC alpha", kTexFormatETC2_RGBA8, GL_COMPRESSED_RGBA8_ETC2_EAC},
    };
    // 64 x 32: 128 random blocks reach every mode of every format.
    const int width = 64, height = 32;
    for (const Case& c : cases)
    {
        const std::vector<uint8_t> blocks =
            RandomBlocks(DecompressionSourceSize(c.format, width, height), uint32_t(c.format));
        GLuint texture = 0;
        Mesa().GenTextures(1, &texture);
        Mesa().BindTexture(GL_TEXTURE_2D, texture);
        Mesa().CompressedTexImage2D(GL_TEXTURE_2D, 0, c.internalFormat, width, height, 0, GLsizei(blocks.size()),
                                    blocks.data());
        Mesa().TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        Mesa().TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        Mesa().TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        ASSERT_EQ(Mesa().GetError(), GLenum(GL_NO_ERROR)) << c.what;
        const std::vector<uint8_t> drawn = DrawTexels(texture, width, height);
        Mesa().DeleteTextures(1, &texture);

        std::vector<uint8_t> decoded(drawn.size());
        ASSERT_EQ(DecompressTextureImage(c.format, kTexFormatRGBA32, width, height, blocks.data(), blocks.size(), width,
                                         height, decoded.data()),
                  1);
        int worst = 0;
        size_t worstAt = 0;
        for (size_t i = 0; i < drawn.size(); ++i)
        {
            const int d = std::abs(int(drawn[i]) - int(decoded[i]));
            if (d > worst)
            {
                worst = d;
                worstAt = i;
            }
        }
        EXPECT_LE(worst, 1) << c.what << ": texel " << (worstAt / 4) % width << "," << (worstAt / 4) / width
                            << " channel " << worstAt % 4 << " Mesa " << int(drawn[worstAt]) << " ours "
                            << int(decoded[worstAt]);
        EXPECT_EQ(Mesa().GetError(), GLenum(GL_NO_ERROR));
    }
}
} // namespace
} // namespace glestest
