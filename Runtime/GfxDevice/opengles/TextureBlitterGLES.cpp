/*
 * Draws a texture over the viewport with a small program of its own, in a form that suits the
 * context's shading language. Prepare builds the sources, links the program and creates the
 * buffers and state objects; until it has succeeded, Blit returns without drawing. BlitFull and
 * BlitToRect only work out the source rectangle, and for the latter the viewport and scissor, and
 * leave the drawing to Blit. Release deletes the GL objects and resets every field, so Prepare can
 * run again.
 */
#include "Runtime/GfxDevice/opengles/TextureBlitterGLES.h"

#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/ApiLayerGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceBindingsGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/TextureRecordGLES.h"
#include "Runtime/Graphics/Mesh/ChannelInfo.h"
#include "Runtime/Services/Logging/LogAssert.h"

// The corners (-1, 3), (-1, -1) and (3, -1) make one triangle that encloses the whole clip square.
// Texture coordinates run to 2 at the far corners, so they are exactly 1 at the square's edge: x =
// 1 is halfway from -1 to 3, and u is halfway from 0 to 2.
const float TextureBlitterGLES::kVertices[12] = {
    -1.0f, 3.0f, 0.0f, 2.0f, -1.0f, -1.0f, 0.0f, 0.0f, 3.0f, -1.0f, 2.0f, 0.0f,
};
const uint16_t TextureBlitterGLES::kIndices[3] = {0, 1, 2};

namespace
{
// Leaves DECLARE_FRAG_COLOR undefined, so the #ifdef in the fragment template drops the output
// declaration; gl_FragColor is built in.
const char kPreludeES2[] = "#define ATTRIBUTE_IN attribute\n#define VARYING_IN varying\n#define VARYING_OUT varying\n"
                           "#define FRAG_COLOR gl_FragColor\n#define SAMPLE_TEXTURE_2D texture2D\n";
const char kPrelude[] = "#define ATTRIBUTE_IN in\n#define VARYING_IN in\n#define VARYING_OUT out\n#define "
                        "DECLARE_FRAG_COLOR out vec4 fragColor\n#define FRAG_COLOR fragColor\n#define "
                        "SAMPLE_TEXTURE_2D texture\n";
const char kVertexTemplate[] = "%s\n%s\nprecision highp float;\nATTRIBUTE_IN vec4 vertex;\nuniform vec4 "
                               "uvOffsetAndScale;\nVARYING_OUT vec2 texCoord;\nvoid main()\n{\n    gl_Position = "
                               "vec4(vertex.xy, 0.0, 1.0);\n    texCoord = vertex.zw * uvOffsetAndScale.zw + "
                               "uvOffsetAndScale.xy;\n}\n";
// The four insertions are version, prelude, conversion function and output expression. The
// function's text ends in a newline, or is empty, so main follows it directly.
const char kFragmentTemplate[] = "%s\n%s\nprecision mediump float;\nVARYING_IN vec2 texCoord;\n#ifdef "
                                 "DECLARE_FRAG_COLOR\n    DECLARE_FRAG_COLOR;\n#endif\nuniform sampler2D "
                                 "tex;\n%svoid main()\n{\n    vec4 c = SAMPLE_TEXTURE_2D(tex, texCoord);\n    "
                                 "FRAG_COLOR = %s;\n}\n";
// step yields 0 or 1 per channel, so mix selects a curve and does not blend: linear below 0.00313,
// the power curve from there up. White stays white, since 1 * 1.055 - 0.055 = 1.
const char kLinearToSRGB[] = "vec3 LinearToSRGB(vec3 c)\n{\n    return mix(c * 12.92, pow(c, vec3(0.41666)) * 1.055 - "
                             "vec3(0.055), step(vec3(0.003130), c));\n}\n";
// By variant, then without and with the conversion.
const char* const kOutputs[2][2] = {
    {"vec4(c.rgb, 1.0)", "vec4(LinearToSRGB(c.rgb), 1.0)"},
    {"c", "vec4(LinearToSRGB(c.rgb), c.a)"},
};

const char* VersionLine(int level)
{
    if (level <= 1)
        return "";
    return level <= 4 ? "#version 300 es" : "#version 150";
}
} // namespace

void TextureBlitterGLES::BuildSources(int level, int variant, bool convertToSRGB, core::string& vertex,
                                      core::string& fragment)
{
    const char* version = VersionLine(level);
    const char* prelude = level <= 1 ? kPreludeES2 : kPrelude;
    // Any variant other than 0 keeps alpha, which keeps the index inside the two rows.
    const int row = variant == 0 ? 0 : 1;
    vertex = FormatString(kVertexTemplate, version, prelude);
    fragment = FormatString(kFragmentTemplate, version, prelude, convertToSRGB ? kLinearToSRGB : "",
                            kOutputs[row][convertToSRGB ? 1 : 0]);
}

bool TextureBlitterGLES::Prepare(GfxDevice& device, int variant, bool convertToSRGB, int level)
{
    // An existing program is kept even if variant, conversion or level differ from those it was
    // built with; call Release first to change them.
    if (m_Program != 0)
        return true;
    ApiLayerGLES& api = *ApiLayerGLES::GetCurrent();
    const EntryPointsGLES& gl = api.GL();

    core::string vertexSource(kMemTempAlloc);
    core::string fragmentSource(kMemTempAlloc);
    BuildSources(level >= 0 ? level : GetGraphicsCaps().gles.level, variant, convertToSRGB, vertexSource,
                 fragmentSource);
    GLuint vertex = api.CreateShader(kShaderTypeVertex, vertexSource.c_str());
    GLuint fragment = api.CreateShader(kShaderTypeFragment, fragmentSource.c_str());
    m_Program = api.CreateGraphicsProgram(vertex, 0, 0, 0, fragment);
    // A location binding takes effect at the next link, so this must precede LinkProgram. Blit
    // feeds the vertices through attribute 0.
    gl.BindAttribLocation(m_Program, 0, "vertex");
    api.LinkProgram(m_Program);
    // The linked program holds its own executable, so the shader objects are no longer needed.
    api.DeleteShader(vertex);
    api.DeleteShader(fragment);

    m_TextureLocation = gl.GetUniformLocation(m_Program, "tex");
    m_RectLocation = gl.GetUniformLocation(m_Program, "uvOffsetAndScale");

    if (m_Program != 0)
    {
        m_VertexBuffer = api.CreateBuffer(kBufferArray, sizeof(kVertices), kVertices, GL_STATIC_DRAW);
        m_IndexBuffer = api.CreateBuffer(kBufferElementArray, sizeof(kIndices), kIndices, GL_STATIC_DRAW);
    }

    // Neither tests nor writes depth, so the triangle is not hidden by what is in the target and
    // leaves its depth as it was.
    GfxDepthStateDesc depth;
    depth.depthWrite = 0;
    depth.depthFunc = kFuncDisabled;
    m_DepthState = device.CreateDepthState(depth);
    GfxStencilStateDesc stencil;
    stencil.stencilEnable = 0;
    m_StencilState = device.CreateStencilState(stencil);
    // Every target writes all channels with one and zero: no blending.
    m_BlendState = device.CreateBlendState(GfxBlendStateDesc());
    GfxRasterStateDesc raster;
    // With culling off, the triangle is drawn whichever winding counts as front.
    raster.cullMode = kCullOff;
    raster.depthBias = 0;
    raster.slopeScaledDepthBias = 0.0f;
    m_RasterState = device.CreateRasterState(raster);
    return m_Program != 0;
}

// Changes the device's blend, depth, stencil and raster states, the program and texture unit 0,
// and does not put them back; the caller must set its own again before drawing.
void TextureBlitterGLES::Blit(GfxDevice& device, TextureID texture, const float rect[4])
{
    if (m_Program == 0)
        return;
    DeviceStateGLES& state = *GetDeviceStateGLES();
    ApiLayerGLES& api = *state.api;
    SetProgramGLES(state, m_Program, false, 0, 0);
    // One four-float attribute carries position in xy and texture coordinates in zw, which the
    // vertex shader takes apart.
    api.EnableVertexArrayAttrib(0, m_VertexBuffer, kChannelFormatFloat, 4, 0, 0);
    api.BindElementArrayBuffer(m_IndexBuffer);

    // An id without a record binds no texture, as SetTextures does, instead
    // of reading a record that is not there.
    GLuint name = 0;
    GLenum target = GL_TEXTURE_2D;
    {
        // The scope covers only the copying of name and target, so the record is not read after
        // the lock is released and no binding happens under it.
        TextureIdMap::ReadScope lock;
        if (const TextureRecordGLES* record = static_cast<const TextureRecordGLES*>(TextureIdMap::Find(texture)))
        {
            name = record->name;
            target = record->target;
        }
        else if (!m_ReportedMissingTexture)
        {
            // Logged once for this blitter, not on every blit; Release resets the flag.
            m_ReportedMissingTexture = true;
            LogReportFormat(kLogModeError, 0, "Texture blit: texture id %u is not registered, blitting no texture",
                            texture.m_ID);
        }
    }
    SetTextureAndSamplerGLES(state, name, target, 0, -1);

    const EntryPointsGLES& gl = api.GL();
    // glUniform calls write to the program in use, so they come after SetProgramGLES. The sampler
    // value 0 is the unit the texture was just bound to.
    gl.Uniform1i(m_TextureLocation, 0);
    gl.Uniform4fv(m_RectLocation, 1, rect);

    device.SetBlendState(m_BlendState);
    device.SetDepthState(m_DepthState);
    device.SetStencilState(m_StencilState, 0);
    device.SetRasterState(m_RasterState);

    api.DrawElements(kPrimitiveTriangles, 0, 3, 0, 1);
    api.BindElementArrayBuffer(0);
}

void TextureBlitterGLES::BlitFull(GfxDevice& device, TextureID texture)
{
    const float full[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    Blit(device, texture, full);
}

void TextureBlitterGLES::BlitToRect(GfxDevice& device, int sourceWidth, int sourceHeight, TextureID texture,
                                    int sourceX, int sourceY, int width, int height, const RectInt& destination)
{
    // The sizes are divisors below.
    if (sourceWidth <= 0 || sourceHeight <= 0)
        return;
    // Texels become fractions of the source: for a width of 1024, x 256 and width 512 give offset
    // 0.25 and scale 0.5.
    const float rect[4] = {float(sourceX) / float(sourceWidth), float(sourceY) / float(sourceHeight),
                           float(width) / float(sourceWidth), float(height) / float(sourceHeight)};
    // Saved before the changes below. The scissor is switched off so that the caller's rectangle
    // cannot clip the destination, and is set again only if it was on.
    const RectInt viewport = device.GetViewport();
    const bool scissor = device.IsScissorEnabled();
    const RectInt scissorRect = device.GetScissorRect();
    device.SetViewport(destination);
    device.DisableScissor();
    Blit(device, texture, rect);
    device.SetViewport(viewport);
    if (scissor)
        device.SetScissorRect(scissorRect);
}

void TextureBlitterGLES::Release()
{
    // Deletion needs a current API layer; the fields are reset with or without one, so stale names
    // are not used again.
    if (ApiLayerGLES* api = ApiLayerGLES::GetCurrent())
    {
        api->DeleteProgram(m_Program);
        api->DeleteBuffer(m_VertexBuffer);
        api->DeleteBuffer(m_IndexBuffer);
    }
    *this = TextureBlitterGLES();
}
