/*
 * Returns a texture's contents as tightly packed RGBA bytes, bottom row first, by two routes. One
 * samples the texture with a shader and reads the copy, so the texture itself need not be
 * colour-renderable; the other attaches it to a framebuffer and reads it directly. Both issue raw
 * GL calls, which a device that tracks its own GL state does not see, so that state must be
 * invalidated after them. Failed checks are recorded as test failures without stopping, and a
 * vector of the full size still comes back.
 */
#pragma once

// Reading a texture's texels back on Mesa: drawn 1:1 through texelFetch into
// an RGBA8 framebuffer and read with glReadPixels.

#include "tests/Runtime/GfxDevice/opengles/GLESTestSupport.h"

#include <array>
#include <cstdint>
#include <vector>

namespace glestest
{
// The check is an EXPECT because an ASSERT cannot be used in a function that returns a value. A
// shader that failed to compile is still returned, and the link check in DrawTexels then fails as
// well.
inline GLuint CompileReadbackShader(GLenum stage, const char* source)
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
inline std::vector<uint8_t> DrawTexels(GLuint texture, int width, int height)
{
    // One triangle made from gl_VertexID alone, so no buffer or attribute has to be set up. Ids 0,
    // 1 and 2 give (-1,-1), (3,-1) and (-1,3), which covers the whole clip square without a
    // diagonal seam.
    const GLuint vs = CompileReadbackShader(GL_VERTEX_SHADER, "#version 300 es\n"
                                                              "void main() {\n"
                                                              "  vec2 p = vec2(float((gl_VertexID & 1) << 2) - 1.0,\n"
                                                              "                float((gl_VertexID & 2) << 1) - 1.0);\n"
                                                              "  gl_Position = vec4(p, 0.0, 1.0);\n"
                                                              "}\n");
    // gl_FragCoord lies at pixel centres, so (5.5, 2.5) truncates to texel (5, 2). texelFetch
    // takes that texel as it is: filtering and wrap modes play no part.
    const GLuint fs = CompileReadbackShader(GL_FRAGMENT_SHADER,
                                            "#version 300 es\n"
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

    // The target is never cleared, so each pixel must come from the triangle. Blending left on
    // would mix in undefined contents, and a leftover scissor or depth test could drop fragments.
    for (GLenum capability : {GL_BLEND, GL_DEPTH_TEST, GL_SCISSOR_TEST, GL_CULL_FACE, GL_STENCIL_TEST})
        Mesa().Disable(capability);
    Mesa().ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    Mesa().Viewport(0, 0, width, height);
    Mesa().ActiveTexture(GL_TEXTURE0);
    // The source takes unit 0 after the target's setup is done, so the shader samples the source
    // and not the texture being drawn to.
    Mesa().BindTexture(GL_TEXTURE_2D, texture);
    Mesa().UseProgram(program);
    Mesa().Uniform1i(Mesa().GetUniformLocation(program, "t"), 0);
    Mesa().DrawArrays(GL_TRIANGLES, 0, 3);

    // Widening to size_t first keeps the product out of int. Four bytes per pixel make each row a
    // multiple of 4, so the default pack alignment adds no padding: 128 x 64 gives 32768 bytes.
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    Mesa().ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // Bindings go back to zero, but the viewport, colour mask and disabled capabilities stay as
    // set here.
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

// One level (and face or layer) of a colour-renderable texture read through
// a framebuffer attachment; target is the 2D or cube-face target, layer -1
// for neither arrays nor volumes. The caller invalidates the device's state.
inline std::vector<uint8_t> ReadTextureLevel(GLuint name, GLenum target, int level, int layer, int width, int height)
{
    GLuint framebuffer = 0;
    Mesa().GenFramebuffers(1, &framebuffer);
    Mesa().BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    // A layer of 0 or more selects one slice of an array or volume, and target is then unused.
    // Otherwise target names the 2D image or the cube face.
    if (layer >= 0)
        Mesa().FramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, name, level, layer);
    else
        Mesa().FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, name, level);
    EXPECT_EQ(Mesa().CheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    // Width and height are those of the chosen level and are not derived here: level 1 of a 128 x
    // 64 texture needs 64 and 32.
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    Mesa().ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    Mesa().BindFramebuffer(GL_FRAMEBUFFER, 0);
    Mesa().DeleteFramebuffers(1, &framebuffer);
    return pixels;
}

// Every pixel of an RGBA8 read-back equals the colour.
inline bool AllPixelsAre(const std::vector<uint8_t>& pixels, const std::array<uint8_t, 4>& color)
{
    for (size_t i = 0; i < pixels.size(); i += 4)
        if (pixels[i] != color[0] || pixels[i + 1] != color[1] || pixels[i + 2] != color[2] ||
            pixels[i + 3] != color[3])
            return false;
    // An empty read-back counts as a mismatch, so a read that produced nothing cannot pass.
    return !pixels.empty();
}
} // namespace glestest
