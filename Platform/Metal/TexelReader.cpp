/*
 * Draws a region of one texture level into a temporary float renderbuffer with nearest sampling
 * and reads the result back. ReadSampledTexels picks a shader program by texture type, makes it
 * and a common sampler on first use, and keeps them for later reads until the device's serial
 * changes. One mutex covers the cached objects and the whole draw. ReaderStateScope saves the
 * context state and sets what the draw needs; the temporary framebuffer is made and deleted within
 * its lifetime, before the old bindings return.
 */
#include "Platform/Metal/TexelReader.h"

#include "Platform/Metal/LayerDiagnostics.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Threads/Mutex.h"

#include <GLES3/gl32.h>

namespace metal
{
namespace
{
// The values index kReaderFragmentBodies and ReaderObjects::programs, so a new kind needs a body
// at the same position, ahead of kReaderKindCount.
enum ReaderKind
{
    kReader2D,
    kReader2DArray,
    kReader3D,
    kReaderCube,
    kReaderKindCount,
};

// A triangle over the whole target, from the vertex number alone.
const char kReaderVertexSource[] = "#version 310 es\n"
                                   "void main()\n"
                                   "{\n"
                                   "    vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));\n"
                                   "    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);\n"
                                   "}\n";

// Each fragment fetches the texel under it, offset by the region's origin:
// gl_FragCoord counts rows from the target's first row in memory, which is
// the first row glReadPixels gives. Cube faces are sampled at their texel
// centres with a nearest sampler (texelFetch takes no cube).
const char kReaderFragmentHead[] = "#version 310 es\n"
                                   "precision highp float;\n"
                                   "precision highp int;\n"
                                   "uniform ivec4 u_Origin;\n"
                                   "uniform ivec2 u_Face;\n"
                                   "out vec4 o_Color;\n";

// u_Origin holds the first texel's x and y, then the slice or plane, then the mip level. u_Face
// holds the cube face and the level's width. On a cube level 4 texels wide, texel 0 has its centre
// at 0.5, so st is 0.5 / 4 * 2 - 1 = -0.75; on face 0 a texel at (0, 0) gives the direction (1,
// 0.75, 0.75).
const char* const kReaderFragmentBodies[kReaderKindCount] = {
    "uniform highp sampler2D u_Texture;\n"
    "void main()\n"
    "{\n"
    "    o_Color = texelFetch(u_Texture, ivec2(gl_FragCoord.xy) + u_Origin.xy, u_Origin.w);\n"
    "}\n",
    "uniform highp sampler2DArray u_Texture;\n"
    "void main()\n"
    "{\n"
    "    o_Color = texelFetch(u_Texture, ivec3(ivec2(gl_FragCoord.xy) + u_Origin.xy, u_Origin.z), u_Origin.w);\n"
    "}\n",
    "uniform highp sampler3D u_Texture;\n"
    "void main()\n"
    "{\n"
    "    o_Color = texelFetch(u_Texture, ivec3(ivec2(gl_FragCoord.xy) + u_Origin.xy, u_Origin.z), u_Origin.w);\n"
    "}\n",
    "uniform highp samplerCube u_Texture;\n"
    "void main()\n"
    "{\n"
    "    vec2 texel = vec2(ivec2(gl_FragCoord.xy) + u_Origin.xy) + 0.5;\n"
    "    vec2 st = texel / float(u_Face.y) * 2.0 - 1.0;\n"
    "    vec3 direction;\n"
    "    if (u_Face.x == 0) direction = vec3(1.0, -st.y, -st.x);\n"
    "    else if (u_Face.x == 1) direction = vec3(-1.0, -st.y, st.x);\n"
    "    else if (u_Face.x == 2) direction = vec3(st.x, 1.0, st.y);\n"
    "    else if (u_Face.x == 3) direction = vec3(st.x, -1.0, -st.y);\n"
    "    else if (u_Face.x == 4) direction = vec3(st.x, -st.y, 1.0);\n"
    "    else direction = vec3(-st.x, -st.y, -1.0);\n"
    "    o_Color = textureLod(u_Texture, direction, float(u_Origin.w));\n"
    "}\n",
};

struct ReaderProgram
{
    GLuint program = 0;
    GLint origin = -1;
    // Stays -1 where the linked program has no active u_Face; only the cube body uses it.
    GLint face = -1;
};

// Programs and the sampler live in the device's share group; their
// uniforms are shared too, so one read draws at a time.
struct ReaderObjects
{
    // Held from the serial check to the end of the read: another thread setting u_Origin between
    // this read's uniform calls and its draw would move the region.
    Mutex mutex;
    uint64_t deviceSerial = 0;
    ReaderProgram programs[kReaderKindCount];
    GLuint sampler = 0;
};

ReaderObjects& ReaderObjectsOf()
{
    static ReaderObjects s_Objects;
    return s_Objects;
}

std::atomic<bool> s_ReaderCompileReported{false};

// The source strings are joined in order, which lets one head serve all the fragment bodies.
// Answers 0 on failure, with the shader object already deleted.
GLuint CompileReaderStage(GLenum stage, const char* const* sources, GLsizei count)
{
    const GLuint shader = glCreateShader(stage);
    glShaderSource(shader, count, sources, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled != GL_TRUE)
    {
        char log[512] = {};
        glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
        ReportOnce(s_ReaderCompileReported, "Metal layer: the texel reader's shader did not compile: %s", log);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// The texture unit is written into the program once, here, so a cached program keeps sampling the
// unit it was made with. On failure the result's program is 0.
ReaderProgram MakeReaderProgram(ReaderKind kind, GLuint unit)
{
    ReaderProgram result;
    const char* vertex[] = {kReaderVertexSource};
    const char* fragment[] = {kReaderFragmentHead, kReaderFragmentBodies[kind]};
    const GLuint vertexShader = CompileReaderStage(GL_VERTEX_SHADER, vertex, 1);
    const GLuint fragmentShader = CompileReaderStage(GL_FRAGMENT_SHADER, fragment, 2);
    if (vertexShader != 0 && fragmentShader != 0)
    {
        const GLuint program = glCreateProgram();
        glAttachShader(program, vertexShader);
        glAttachShader(program, fragmentShader);
        glLinkProgram(program);
        GLint linked = GL_FALSE;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        if (linked == GL_TRUE)
        {
            result.program = program;
            result.origin = glGetUniformLocation(program, "u_Origin");
            result.face = glGetUniformLocation(program, "u_Face");
            // Sets the uniform without binding the program. This runs before ReaderStateScope has
            // saved the current program, so a glUseProgram here would lose the caller's binding.
            glProgramUniform1i(program, glGetUniformLocation(program, "u_Texture"), GLint(unit));
        }
        else
        {
            ReportOnce(s_ReaderCompileReported, "Metal layer: the texel reader's program did not link");
            glDeleteProgram(program);
        }
    }
    // GL ignores a delete of 0, so a failed stage needs no test. Shaders attached to a linked
    // program live on until that program is deleted.
    glDeleteShader(vertexShader);
    glDeleteShader(fragmentShader);
    return result;
}

// What the draw changes of the context, put back when it ends.
class ReaderStateScope
{
public:
    // With indexed set, blending and the colour mask are saved and changed for draw buffer 0
    // alone, the only one the reader's framebuffer has. The plain calls would set every draw
    // buffer and so flatten settings that differ between them.
    explicit ReaderStateScope(bool indexed) : m_Indexed(indexed)
    {
        glGetIntegerv(GL_CURRENT_PROGRAM, &m_Program);
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &m_DrawFramebuffer);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &m_ReadFramebuffer);
        glGetIntegerv(GL_RENDERBUFFER_BINDING, &m_Renderbuffer);
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &m_VertexArray);
        glGetIntegerv(GL_ACTIVE_TEXTURE, &m_ActiveTexture);
        glGetIntegerv(GL_VIEWPORT, m_Viewport);
        glGetIntegerv(GL_PACK_ALIGNMENT, &m_PackAlignment);
        glGetIntegerv(GL_PACK_ROW_LENGTH, &m_PackRowLength);
        for (int i = 0; i < kCapCount; ++i)
            m_Enabled[i] = glIsEnabled(kCaps[i]);
        if (m_Indexed)
        {
            m_Blend = glIsEnabledi(GL_BLEND, 0);
            glGetBooleani_v(GL_COLOR_WRITEMASK, 0, m_ColorMask);
        }
        else
        {
            m_Blend = glIsEnabled(GL_BLEND);
            glGetBooleanv(GL_COLOR_WRITEMASK, m_ColorMask);
        }

        // Left on, these could clip or drop fragments (scissor, depth, stencil, culling, discard)
        // or alter coverage and values, and texels would be missing or wrong.
        for (GLenum cap : kCaps)
            glDisable(cap);
        if (m_Indexed)
        {
            glDisablei(GL_BLEND, 0);
            glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        }
        else
        {
            glDisable(GL_BLEND);
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        }
        glBindVertexArray(0);
        // Rows come out without gaps: a texel of four floats is 16 bytes, so an alignment of 4
        // adds no padding, and row length 0 means the width being read.
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    }

    ~ReaderStateScope()
    {
        for (int i = 0; i < kCapCount; ++i)
            (m_Enabled[i] ? glEnable : glDisable)(kCaps[i]);
        if (m_Indexed)
        {
            (m_Blend ? glEnablei : glDisablei)(GL_BLEND, 0);
            glColorMaski(0, m_ColorMask[0], m_ColorMask[1], m_ColorMask[2], m_ColorMask[3]);
        }
        else
        {
            (m_Blend ? glEnable : glDisable)(GL_BLEND);
            glColorMask(m_ColorMask[0], m_ColorMask[1], m_ColorMask[2], m_ColorMask[3]);
        }
        glUseProgram(GLuint(m_Program));
        // The draw and read bindings are put back one by one because they may have differed, while
        // binding GL_FRAMEBUFFER replaces both.
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(m_DrawFramebuffer));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(m_ReadFramebuffer));
        glBindRenderbuffer(GL_RENDERBUFFER, GLuint(m_Renderbuffer));
        glBindVertexArray(GLuint(m_VertexArray));
        glActiveTexture(GLenum(m_ActiveTexture));
        glViewport(m_Viewport[0], m_Viewport[1], m_Viewport[2], m_Viewport[3]);
        glPixelStorei(GL_PACK_ALIGNMENT, m_PackAlignment);
        glPixelStorei(GL_PACK_ROW_LENGTH, m_PackRowLength);
    }

    ReaderStateScope(const ReaderStateScope&) = delete;
    ReaderStateScope& operator=(const ReaderStateScope&) = delete;

private:
    static constexpr int kCapCount = 9;
    // Blending is kept apart from this list because it can be set per draw buffer.
    static constexpr GLenum kCaps[kCapCount] = {GL_SCISSOR_TEST,    GL_DEPTH_TEST,          GL_STENCIL_TEST,
                                                GL_CULL_FACE,       GL_RASTERIZER_DISCARD,  GL_SAMPLE_ALPHA_TO_COVERAGE,
                                                GL_SAMPLE_COVERAGE, GL_POLYGON_OFFSET_FILL, GL_DITHER};

    bool m_Indexed;
    GLint m_Program = 0;
    GLint m_DrawFramebuffer = 0;
    GLint m_ReadFramebuffer = 0;
    GLint m_Renderbuffer = 0;
    GLint m_VertexArray = 0;
    GLint m_ActiveTexture = GL_TEXTURE0;
    GLint m_Viewport[4] = {};
    GLint m_PackAlignment = 4;
    GLint m_PackRowLength = 0;
    GLboolean m_Enabled[kCapCount] = {};
    GLboolean m_Blend = GL_FALSE;
    GLboolean m_ColorMask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
};

ReaderKind ReaderKindOf(MTLTextureType type)
{
    switch (type)
    {
    case MTLTextureType2DArray:
        return kReader2DArray;
    case MTLTextureType3D:
        return kReader3D;
    case MTLTextureTypeCube:
        return kReaderCube;
    default:
        return kReader2D;
    }
}
} // namespace

bool ReadSampledTexels(const MTLTexture& texture, NSUInteger level, NSUInteger layer, MTLRegion region, float* rgba)
{
    MTLDevice& device = *texture.device();
    const GLFacts& facts = device.Facts();
    // The render target is RGBA32F, which can be drawn to only with float colour buffer support.
    if (!facts.colorBufferFloat)
        return false;
    const GLuint unit = LayerTextureUnit(facts);
    const ReaderKind kind = ReaderKindOf(texture.textureType());

    ReaderObjects& objects = ReaderObjectsOf();
    ScopedLock lock(objects.mutex);
    if (objects.deviceSerial != device.Serial())
    {
        // The objects of an earlier device went with its share group.
        objects.deviceSerial = device.Serial();
        // The old names are forgotten, not deleted: in the new device's share group the same
        // numbers could belong to other objects.
        for (ReaderProgram& program : objects.programs)
            program = ReaderProgram();
        objects.sampler = 0;
    }
    ReaderProgram& program = objects.programs[kind];
    // A failed build leaves 0 in the cache, so the next read of this kind tries again.
    if (program.program == 0)
        program = MakeReaderProgram(kind, unit);
    if (objects.sampler == 0)
    {
        glGenSamplers(1, &objects.sampler);
        // The mipmap filter lets textureLod reach the level it is given; plain GL_NEAREST would
        // stay on the base level. While bound, the sampler also overrides the texture's own filter
        // and wrap settings.
        glSamplerParameteri(objects.sampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
        glSamplerParameteri(objects.sampler, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glSamplerParameteri(objects.sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glSamplerParameteri(objects.sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glSamplerParameteri(objects.sampler, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    }
    if (program.program == 0)
        return false;

    const GLsizei width = GLsizei(region.size.width);
    const GLsizei height = GLsizei(region.size.height);
    // Version 3.1 takes the plain calls; 3.2 and 4.0 take the indexed ones.
    const bool indexed = facts.majorVersion > 3 || (facts.majorVersion == 3 && facts.minorVersion >= 2);
    ClearGLErrors();
    bool read = false;
    {
        ReaderStateScope state(indexed);
        GLuint renderbuffer = 0;
        GLuint framebuffer = 0;
        glGenRenderbuffers(1, &renderbuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA32F, width, height);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
        {
            glActiveTexture(GL_TEXTURE0 + unit);
            glBindTexture(texture.GLTarget(), texture.GLName());
            glBindSampler(unit, objects.sampler);
            glUseProgram(program.program);
            // A 3D texture takes its plane from the region's origin, other types the layer
            // argument. The cube body ignores this value and gets its face through u_Face.
            const GLint depth = texture.textureType() == MTLTextureType3D ? GLint(region.origin.z) : GLint(layer);
            glUniform4i(program.origin, GLint(region.origin.x), GLint(region.origin.y), depth, GLint(level));
            if (program.face >= 0)
                glUniform2i(program.face, GLint(layer), GLint(texture.LevelWidth(level)));
            // The viewport starts at 0, so the first fragment's centre is 0.5, which ivec2 cuts to
            // 0: the fragment at (0, 0) fetches the region's origin itself.
            glViewport(0, 0, width, height);
            // Vertices 0, 1 and 2 give the corners (0, 0), (2, 0) and (0, 2), in clip space (-1,
            // -1), (3, -1) and (-1, 3). That one triangle covers the whole target.
            glDrawArrays(GL_TRIANGLES, 0, 3);
            // Writes width * height * 4 floats, so an 8 by 2 region needs room for 64 in rgba.
            glReadPixels(0, 0, width, height, GL_RGBA, GL_FLOAT, rgba);
            // A sampler left on the unit would override the settings of textures bound there
            // later.
            glBindSampler(unit, 0);
            glBindTexture(texture.GLTarget(), 0);
            // Covers the setup, draw and read together; after a GL error the contents of rgba are
            // not to be used.
            read = glGetError() == GL_NO_ERROR;
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteRenderbuffers(1, &renderbuffer);
    }
    return read;
}
} // namespace metal
