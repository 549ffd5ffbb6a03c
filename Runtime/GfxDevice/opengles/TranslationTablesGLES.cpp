#include "Runtime/GfxDevice/opengles/TranslationTablesGLES.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <algorithm>
#include <iterator>

namespace
{
template <class T, size_t N, size_t M> void CopyRows(T (&to)[N], const T (&from)[M])
{
    static_assert(N == M, "a table and its rows differ in length");
    std::copy(std::begin(from), std::end(from), std::begin(to));
}

constexpr GLenum kBlendFactors[] = {
    GL_ZERO,
    GL_ONE,
    GL_DST_COLOR,
    GL_SRC_COLOR,
    GL_ONE_MINUS_DST_COLOR,
    GL_SRC_ALPHA,
    GL_ONE_MINUS_SRC_COLOR,
    GL_DST_ALPHA,
    GL_ONE_MINUS_DST_ALPHA,
    GL_SRC_ALPHA_SATURATE,
    GL_ONE_MINUS_SRC_ALPHA,
};

constexpr GLenum kBlendOperations[] = {
    GL_FUNC_ADD,
    GL_FUNC_SUBTRACT,
    GL_FUNC_REVERSE_SUBTRACT,
    GL_MIN,
    GL_MAX,
    GL_CLEAR,
    GL_SET,
    GL_COPY,
    GL_COPY_INVERTED,
    GL_NOOP,
    GL_INVERT,
    GL_AND,
    GL_NAND,
    GL_OR,
    GL_NOR,
    GL_XOR,
    GL_EQUIV,
    GL_AND_REVERSE,
    GL_AND_INVERTED,
    GL_OR_REVERSE,
    GL_OR_INVERTED,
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
    GL_HSL_LUMINOSITY_KHR,
};

// "Disabled" compares as always.
constexpr GLenum kCompareFunctions[] = {
    GL_ALWAYS, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS,
};

constexpr GLenum kStencilOperations[] = {
    GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP,
};

constexpr GLenum kPrimitiveTopologies[] = {
    GL_TRIANGLES, GL_TRIANGLE_STRIP, 0, GL_LINES, GL_LINE_STRIP, GL_POINTS,
};

constexpr GLenum kShaderTypes[] = {
    GL_VERTEX_SHADER,   GL_TESS_CONTROL_SHADER, GL_TESS_EVALUATION_SHADER,
    GL_GEOMETRY_SHADER, GL_FRAGMENT_SHADER,     GL_COMPUTE_SHADER,
};

constexpr GLenum kCapabilities[] = {
    GL_BLEND,
    GL_CULL_FACE,
    GL_DEBUG_OUTPUT,
    GL_DEBUG_OUTPUT_SYNCHRONOUS,
    GL_DEPTH_TEST,
    GL_DITHER,
    GL_FRAMEBUFFER_SRGB,
    GL_LINE_SMOOTH,
    GL_MULTISAMPLE,
    GL_POLYGON_OFFSET_FILL,
    GL_POLYGON_OFFSET_LINE,
    GL_RASTERIZER_DISCARD,
    GL_SAMPLE_ALPHA_TO_COVERAGE,
    GL_SCISSOR_TEST,
    GL_STENCIL_TEST,
    GL_TEXTURE_CUBE_MAP_SEAMLESS,
    GL_PROGRAM_POINT_SIZE,
};

constexpr GLenum kBufferTargets[] = {
    GL_ELEMENT_ARRAY_BUFFER,     GL_ARRAY_BUFFER,          GL_COPY_WRITE_BUFFER, GL_COPY_READ_BUFFER,
    GL_DISPATCH_INDIRECT_BUFFER, GL_DRAW_INDIRECT_BUFFER,  GL_UNIFORM_BUFFER,    GL_TRANSFORM_FEEDBACK_BUFFER,
    GL_SHADER_STORAGE_BUFFER,    GL_ATOMIC_COUNTER_BUFFER,
};

constexpr GLbitfield kBlitMasks[] = {
    GL_COLOR_BUFFER_BIT,
    GL_DEPTH_BUFFER_BIT,
    GL_STENCIL_BUFFER_BIT,
    GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT,
};

constexpr GLenum kReadBuffers[] = {
    GL_NONE,
    GL_NONE,
    GL_BACK,
    GL_COLOR_ATTACHMENT0,
    GL_COLOR_ATTACHMENT1,
    GL_COLOR_ATTACHMENT2,
    GL_COLOR_ATTACHMENT3,
    GL_COLOR_ATTACHMENT4,
    GL_COLOR_ATTACHMENT5,
    GL_COLOR_ATTACHMENT6,
    GL_COLOR_ATTACHMENT7,
};

constexpr GLenum kObjectLabels[] = {
    GL_BUFFER_OBJECT_EXT,
    GL_SHADER_OBJECT_EXT,
    GL_PROGRAM_OBJECT_EXT,
    GL_VERTEX_ARRAY_OBJECT_EXT,
    GL_QUERY_OBJECT_EXT,
    GL_TRANSFORM_FEEDBACK,
    GL_SAMPLER,
    GL_TEXTURE,
    GL_RENDERBUFFER,
    GL_FRAMEBUFFER,
};

constexpr VertexFormatGLES kVertexFormats[] = {
    {GL_FLOAT, false, false},        {GL_HALF_FLOAT, false, false},
    {GL_UNSIGNED_BYTE, false, true}, {GL_UNSIGNED_BYTE, false, true},
    {GL_BYTE, false, true},          {GL_UNSIGNED_SHORT, false, true},
    {GL_SHORT, false, true},         {GL_UNSIGNED_BYTE, true, false},
    {GL_BYTE, true, false},          {GL_UNSIGNED_SHORT, true, false},
    {GL_SHORT, true, false},         {GL_UNSIGNED_INT, true, false},
    {GL_INT, true, false},
};
} // namespace

TranslationTablesGLES::TranslationTablesGLES()
{
    CopyRows(blendFactor, kBlendFactors);
    CopyRows(blendOperation, kBlendOperations);
    CopyRows(compareFunction, kCompareFunctions);
    CopyRows(stencilOperation, kStencilOperations);
    CopyRows(primitiveTopology, kPrimitiveTopologies);
    CopyRows(shaderType, kShaderTypes);
    CopyRows(capability, kCapabilities);
    CopyRows(bufferTarget, kBufferTargets);
    CopyRows(blitMask, kBlitMasks);
    CopyRows(readBuffer, kReadBuffers);
    CopyRows(objectLabel, kObjectLabels);
    CopyRows(vertexFormat, kVertexFormats);
    framebufferTarget[kFramebufferDraw] = GL_FRAMEBUFFER;
    framebufferTarget[kFramebufferRead] = GL_FRAMEBUFFER;
}

void TranslationTablesGLES::Init(const GraphicsCaps& caps, int level)
{
    const bool separate = caps.gles.hasFramebufferBlit;
    framebufferTarget[kFramebufferDraw] = separate ? GL_DRAW_FRAMEBUFFER : GL_FRAMEBUFFER;
    framebufferTarget[kFramebufferRead] = separate ? GL_READ_FRAMEBUFFER : GL_FRAMEBUFFER;
    vertexFormat[1].type = level == 1 ? GL_HALF_FLOAT_OES : GL_HALF_FLOAT;
}
