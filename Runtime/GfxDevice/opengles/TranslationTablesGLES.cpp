/*
 * Holds the engine-to-GL translation as constant arrays and copies them into a tables object, so
 * that turning an engine value into a GL value is a plain array lookup by index. The constructor
 * fills what holds for every context and leaves the texture-format rows empty; Init must run with
 * the capabilities and level before a format lookup gives a GL form. InitFormatTable starts from
 * the OpenGL ES 3.0 rows and overrides single rows in a fixed order, where later overrides win.
 * The reverse lookups for texture targets and internal formats read the constant arrays and need
 * no object, while the sampler lookup searches a sorted copy in the object.
 */
#include "Runtime/GfxDevice/opengles/TranslationTablesGLES.h"

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <algorithm>
#include <iterator>

namespace
{
// Both lengths are deduced separately, so a table whose row count differs from its member array
// stops the build with the message below instead of leaving rows unset.
template <class T, size_t N, size_t M> void CopyRows(T (&to)[N], const T (&from)[M])
{
    static_assert(N == M, "a table and its rows differ in length");
    std::copy(std::begin(from), std::end(from), std::begin(to));
}

// The row number is the engine's blend factor value, so the order here must follow the engine's
// enumeration and not GL's. The same holds for the other tables of this kind.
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

// Three groups share one numbering: rows 0 to 4 are blend equations, 5 to 20 logic operations and
// 21 to 35 the advanced blend equations of the KHR extension. GL takes logic operations through
// glLogicOp and not glBlendEquation, so a user of a row has to know which group it came from.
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

// Rows 3 and 4 clamp at the ends of the stencil range, rows 6 and 7 wrap around.
constexpr GLenum kStencilOperations[] = {
    GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP,
};

// GL_POINTS is itself 0 in GL, so the 0 of row 2 cannot be told from row 5 by its value; only the
// engine's topology value tells them apart.
constexpr GLenum kPrimitiveTopologies[] = {
    GL_TRIANGLES, GL_TRIANGLE_STRIP, 0, GL_LINES, GL_LINE_STRIP, GL_POINTS,
};

// Hull and domain, rows 1 and 2 of ShaderTypeGLES, are GL's tessellation control and evaluation
// stages.
constexpr GLenum kShaderTypes[] = {
    GL_VERTEX_SHADER,   GL_TESS_CONTROL_SHADER, GL_TESS_EVALUATION_SHADER,
    GL_GEOMETRY_SHADER, GL_FRAGMENT_SHADER,     GL_COMPUTE_SHADER,
};

// The position also gives the bit in the API layer's enable mask, so moving a row means changing
// CapabilityGLES with it. Some rows, such as GL_LINE_SMOOTH, are not core OpenGL ES; being listed
// does not mean that the context accepts them.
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

// The generic targets have to stay in front: kGenericBufferKindCountGLES splits the table after
// row 5.
constexpr GLenum kBufferTargets[] = {
    GL_ELEMENT_ARRAY_BUFFER,     GL_ARRAY_BUFFER,          GL_COPY_WRITE_BUFFER, GL_COPY_READ_BUFFER,
    GL_DISPATCH_INDIRECT_BUFFER, GL_DRAW_INDIRECT_BUFFER,  GL_UNIFORM_BUFFER,    GL_TRANSFORM_FEEDBACK_BUFFER,
    GL_SHADER_STORAGE_BUFFER,    GL_ATOMIC_COUNTER_BUFFER,
};

// These are bit masks for glBlitFramebuffer, so one row can name two buffers, as row 3 does.
constexpr GLbitfield kBlitMasks[] = {
    GL_COLOR_BUFFER_BIT,
    GL_DEPTH_BUFFER_BIT,
    GL_STENCIL_BUFFER_BIT,
    GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT,
};

// Colour attachment i sits at row 3 + i, for example attachment 4 at row 7. Row 1 holds GL_NONE
// just to fill its place; passing it to GL would switch reading off instead of keeping the current
// buffer.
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

// The first five rows are tokens of EXT_debug_label, whose values differ from the KHR_debug
// identifiers for the same kinds of object; the two sets cannot be swapped.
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

// Each row is type, integer, normalized. Rows 1 to 6 reach the shader as floats, 2 to 6 of them
// scaled to the unit range, and rows 7 to 12 stay integers. Rows 2 and 3 are the same on purpose
// of indexing: each engine value needs its own row. Init may replace the type of row 1.
constexpr VertexFormatGLES kVertexFormats[] = {
    {GL_FLOAT, false, false},        {GL_HALF_FLOAT, false, false},
    {GL_UNSIGNED_BYTE, false, true}, {GL_UNSIGNED_BYTE, false, true},
    {GL_BYTE, false, true},          {GL_UNSIGNED_SHORT, false, true},
    {GL_SHORT, false, true},         {GL_UNSIGNED_BYTE, true, false},
    {GL_BYTE, true, false},          {GL_UNSIGNED_SHORT, true, false},
    {GL_SHORT, true, false},         {GL_UNSIGNED_INT, true, false},
    {GL_INT, true, false},
};

// A constant format row, without the flags that InitFormatTable works out per context.
// kVariationInverse borrows the struct for a different layout: there the format field holds an
// engine row number, not a GL value.
struct FormatRowGLES
{
    // Compressed rows fill in this field alone, because compressed uploads take no client format
    // or type.
    GLenum internalFormat;
    GLenum format;
    GLenum type;
};

// The rows of an OpenGL ES 3.0 context; InitFormatTable applies the
// capability variations.
constexpr FormatRowGLES kFormatRows[] = {
    /* 0 */ {0, 0, 0},
    /* 1 */ {GL_SR8_EXT, GL_RED, GL_UNSIGNED_BYTE},
    /* 2 */ {GL_SRG8_EXT, GL_RG, GL_UNSIGNED_BYTE},
    /* 3 */ {GL_SRGB8, GL_RGB, GL_UNSIGNED_BYTE},
    /* 4 */ {GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE},
    /* 5 */ {GL_R8, GL_RED, GL_UNSIGNED_BYTE},
    /* 6 */ {GL_RG8, GL_RG, GL_UNSIGNED_BYTE},
    /* 7 */ {GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE},
    /* 8 */ {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE},
    /* 9 */ {GL_R8_SNORM, GL_RED, GL_BYTE},
    /* 10 */ {GL_RG8_SNORM, GL_RG, GL_BYTE},
    /* 11 */ {GL_RGB8_SNORM, GL_RGB, GL_BYTE},
    /* 12 */ {GL_RGBA8_SNORM, GL_RGBA, GL_BYTE},
    /* 13 */ {GL_R8UI, GL_RED_INTEGER, GL_UNSIGNED_BYTE},
    /* 14 */ {GL_RG8UI, GL_RG_INTEGER, GL_UNSIGNED_BYTE},
    /* 15 */ {GL_RGB8UI, GL_RGB_INTEGER, GL_UNSIGNED_BYTE},
    /* 16 */ {GL_RGBA8UI, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE},
    /* 17 */ {GL_R8I, GL_RED_INTEGER, GL_BYTE},
    /* 18 */ {GL_RG8I, GL_RG_INTEGER, GL_BYTE},
    /* 19 */ {GL_RGB8I, GL_RGB_INTEGER, GL_BYTE},
    /* 20 */ {GL_RGBA8I, GL_RGBA_INTEGER, GL_BYTE},
    /* 21 */ {GL_R16_EXT, GL_RED, GL_UNSIGNED_SHORT},
    /* 22 */ {GL_RG16_EXT, GL_RG, GL_UNSIGNED_SHORT},
    /* 23 */ {GL_RGB16_EXT, GL_RGB, GL_UNSIGNED_SHORT},
    /* 24 */ {GL_RGBA16_EXT, GL_RGBA, GL_UNSIGNED_SHORT},
    /* 25 */ {GL_R16_SNORM_EXT, GL_RED, GL_SHORT},
    /* 26 */ {GL_RG16_SNORM_EXT, GL_RG, GL_SHORT},
    /* 27 */ {GL_RGB16_SNORM_EXT, GL_RGB, GL_SHORT},
    /* 28 */ {GL_RGBA16_SNORM_EXT, GL_RGBA, GL_SHORT},
    /* 29 */ {GL_R16UI, GL_RED_INTEGER, GL_UNSIGNED_SHORT},
    /* 30 */ {GL_RG16UI, GL_RG_INTEGER, GL_UNSIGNED_SHORT},
    /* 31 */ {GL_RGB16UI, GL_RGB_INTEGER, GL_UNSIGNED_SHORT},
    /* 32 */ {GL_RGBA16UI, GL_RGBA_INTEGER, GL_UNSIGNED_SHORT},
    /* 33 */ {GL_R16I, GL_RED_INTEGER, GL_SHORT},
    /* 34 */ {GL_RG16I, GL_RG_INTEGER, GL_SHORT},
    /* 35 */ {GL_RGB16I, GL_RGB_INTEGER, GL_SHORT},
    /* 36 */ {GL_RGBA16I, GL_RGBA_INTEGER, GL_SHORT},
    /* 37 */ {GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT},
    /* 38 */ {GL_RG32UI, GL_RG_INTEGER, GL_UNSIGNED_INT},
    /* 39 */ {GL_RGB32UI, GL_RGB_INTEGER, GL_UNSIGNED_INT},
    /* 40 */ {GL_RGBA32UI, GL_RGBA_INTEGER, GL_UNSIGNED_INT},
    /* 41 */ {GL_R32I, GL_RED_INTEGER, GL_INT},
    /* 42 */ {GL_RG32I, GL_RG_INTEGER, GL_INT},
    /* 43 */ {GL_RGB32I, GL_RGB_INTEGER, GL_INT},
    /* 44 */ {GL_RGBA32I, GL_RGBA_INTEGER, GL_INT},
    /* 45 */ {GL_R16F, GL_RED, GL_HALF_FLOAT},
    /* 46 */ {GL_RG16F, GL_RG, GL_HALF_FLOAT},
    /* 47 */ {GL_RGB16F, GL_RGB, GL_HALF_FLOAT},
    /* 48 */ {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT},
    /* 49 */ {GL_R32F, GL_RED, GL_FLOAT},
    /* 50 */ {GL_RG32F, GL_RG, GL_FLOAT},
    /* 51 */ {GL_RGB32F, GL_RGB, GL_FLOAT},
    /* 52 */ {GL_RGBA32F, GL_RGBA, GL_FLOAT},
    /* 53 */ {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5},
    /* 54 */ {GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1},
    /* 55 */ {GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4},
    /* 56 */ {GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV},
    /* 57 */ {GL_RGB10_A2UI, GL_RGBA_INTEGER, GL_UNSIGNED_INT_2_10_10_10_REV},
    /* 58 */ {0, 0, 0},
    /* 59 */ {GL_RGB9_E5, GL_RGB, GL_UNSIGNED_INT_5_9_9_9_REV},
    /* 60 */ {GL_R11F_G11F_B10F, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV},
    /* 61 */ {GL_R8, GL_RED, GL_UNSIGNED_BYTE},
    /* 62 */ {GL_R16_EXT, GL_RED, GL_UNSIGNED_SHORT},
    /* 63 */ {GL_SRGB8, GL_RGB, GL_UNSIGNED_BYTE},
    /* 64 */ {GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE},
    /* 65 */ {GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE},
    /* 66 */ {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE},
    /* 67 */ {GL_RGB8_SNORM, GL_RGB, GL_BYTE},
    /* 68 */ {GL_RGBA8_SNORM, GL_RGBA, GL_BYTE},
    /* 69 */ {GL_RGB8UI, GL_RGB_INTEGER, GL_UNSIGNED_BYTE},
    /* 70 */ {GL_RGBA8UI, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE},
    /* 71 */ {GL_RGB8I, GL_RGB_INTEGER, GL_BYTE},
    /* 72 */ {GL_RGBA8I, GL_RGBA_INTEGER, GL_BYTE},
    /* 73 */ {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5},
    /* 74 */ {GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1},
    /* 75 */ {GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4},
    /* 76 */ {GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV},
    /* 77 */ {GL_RGB10_A2UI, GL_RGBA_INTEGER, GL_UNSIGNED_INT_2_10_10_10_REV},
    /* 78 */ {0, 0, 0},
    /* 79 */ {0, 0, 0},
    /* 80 */ {GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE},
    /* 81 */ {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE},
    /* 82 */ {GL_RGBA32F, GL_RGBA, GL_FLOAT},
    /* 83 */ {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT},
    /* 84 */ {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT},
    /* 85 */ {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT},
    /* 86 */ {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT},
    /* 87 */ {GL_DEPTH32F_STENCIL8, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV},
    /* 88 */ {GL_STENCIL_INDEX8, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE},
    /* 89 */ {GL_COMPRESSED_SRGB_S3TC_DXT1_EXT, 0, 0},
    /* 90 */ {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 0, 0},
    /* 91 */ {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT, 0, 0},
    /* 92 */ {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0},
    /* 93 */ {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, 0, 0},
    /* 94 */ {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0},
    /* 95 */ {GL_COMPRESSED_RED_RGTC1_EXT, 0, 0},
    /* 96 */ {GL_COMPRESSED_SIGNED_RED_RGTC1_EXT, 0, 0},
    /* 97 */ {GL_COMPRESSED_RED_GREEN_RGTC2_EXT, 0, 0},
    /* 98 */ {GL_COMPRESSED_SIGNED_RED_GREEN_RGTC2_EXT, 0, 0},
    /* 99 */ {GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT_EXT, 0, 0},
    /* 100 */ {GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT_EXT, 0, 0},
    /* 101 */ {GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM_EXT, 0, 0},
    /* 102 */ {GL_COMPRESSED_RGBA_BPTC_UNORM_EXT, 0, 0},
    /* 103 */ {GL_COMPRESSED_SRGB_PVRTC_2BPPV1_EXT, 0, 0},
    /* 104 */ {GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, 0, 0},
    /* 105 */ {GL_COMPRESSED_SRGB_PVRTC_4BPPV1_EXT, 0, 0},
    /* 106 */ {GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, 0, 0},
    /* 107 */ {GL_COMPRESSED_SRGB_ALPHA_PVRTC_2BPPV1_EXT, 0, 0},
    /* 108 */ {GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, 0, 0},
    /* 109 */ {GL_COMPRESSED_SRGB_ALPHA_PVRTC_4BPPV1_EXT, 0, 0},
    /* 110 */ {GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, 0, 0},
    /* 111 */ {GL_ATC_RGB_AMD, 0, 0},
    /* 112 */ {GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD, 0, 0},
    /* 113 */ {GL_COMPRESSED_RGB8_ETC2, 0, 0},
    /* 114 */ {GL_COMPRESSED_SRGB8_ETC2, 0, 0},
    /* 115 */ {GL_COMPRESSED_RGB8_ETC2, 0, 0},
    /* 116 */ {GL_COMPRESSED_SRGB8_PUNCHTHROUGH_ALPHA1_ETC2, 0, 0},
    /* 117 */ {GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2, 0, 0},
    /* 118 */ {GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC, 0, 0},
    /* 119 */ {GL_COMPRESSED_RGBA8_ETC2_EAC, 0, 0},
    /* 120 */ {GL_COMPRESSED_R11_EAC, 0, 0},
    /* 121 */ {GL_COMPRESSED_SIGNED_R11_EAC, 0, 0},
    /* 122 */ {GL_COMPRESSED_RG11_EAC, 0, 0},
    /* 123 */ {GL_COMPRESSED_SIGNED_RG11_EAC, 0, 0},
    /* 124 */ {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_4x4_KHR, 0, 0},
    /* 125 */ {GL_COMPRESSED_RGBA_ASTC_4x4_KHR, 0, 0},
    /* 126 */ {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_5x5_KHR, 0, 0},
    /* 127 */ {GL_COMPRESSED_RGBA_ASTC_5x5_KHR, 0, 0},
    /* 128 */ {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_6x6_KHR, 0, 0},
    /* 129 */ {GL_COMPRESSED_RGBA_ASTC_6x6_KHR, 0, 0},
    /* 130 */ {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_8x8_KHR, 0, 0},
    /* 131 */ {GL_COMPRESSED_RGBA_ASTC_8x8_KHR, 0, 0},
    /* 132 */ {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_10x10_KHR, 0, 0},
    /* 133 */ {GL_COMPRESSED_RGBA_ASTC_10x10_KHR, 0, 0},
    /* 134 */ {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_12x12_KHR, 0, 0},
    /* 135 */ {GL_COMPRESSED_RGBA_ASTC_12x12_KHR, 0, 0},
    /* 136 */ {0, 0, 0},
    /* 137 */ {GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4},
    /* 138 */ {GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4},
    /* 139 */ {GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4},
    /* 140 */ {GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4},
    /* 141 */ {0, 0, 0},
};
// Guards the length only. A row put in the wrong place still compiles and shifts the meaning of
// the formats after it, which is why each row carries its number.
static_assert(sizeof(kFormatRows) / sizeof(kFormatRows[0]) == kFormatTableSizeGLES);

// Also searched backwards by GetTextureDimension, so a target may appear under one dimension only.
constexpr GLenum kTextureTargets[kTextureDimensionCountGLES] = {
    0,
    0,
    GL_TEXTURE_2D,
    GL_TEXTURE_3D,
    GL_TEXTURE_CUBE_MAP,
    GL_TEXTURE_2D_ARRAY,
    GL_TEXTURE_CUBE_MAP_ARRAY,
    GL_TEXTURE_BUFFER,
};

// The second value is an index into kTextureTargets. Several sampler types share a dimension,
// since shadow, integer and multisample variants do not change it. The order here is free, as
// InitSamplerTypes sorts the copy.
constexpr TranslationTablesGLES::SamplerTypeGLES kSamplerTypes[] = {
    {GL_SAMPLER_2D, 2},
    {GL_SAMPLER_2D_SHADOW, 2},
    {GL_SAMPLER_2D_MULTISAMPLE, 2},
    {GL_INT_SAMPLER_2D, 2},
    {GL_INT_SAMPLER_2D_MULTISAMPLE, 2},
    {GL_UNSIGNED_INT_SAMPLER_2D, 2},
    {GL_UNSIGNED_INT_SAMPLER_2D_MULTISAMPLE, 2},
    {GL_SAMPLER_3D, 3},
    {GL_INT_SAMPLER_3D, 3},
    {GL_UNSIGNED_INT_SAMPLER_3D, 3},
    {GL_SAMPLER_CUBE, 4},
    {GL_SAMPLER_CUBE_SHADOW, 4},
    {GL_INT_SAMPLER_CUBE, 4},
    {GL_UNSIGNED_INT_SAMPLER_CUBE, 4},
    {GL_SAMPLER_2D_ARRAY, 5},
    {GL_SAMPLER_CUBE_MAP_ARRAY, 6},
    {GL_SAMPLER_BUFFER, 7},
    {GL_INT_SAMPLER_BUFFER, 7},
    {GL_UNSIGNED_INT_SAMPLER_BUFFER, 7},
};

// Magnification never reads a second mip level, so the third mode falls back to GL_LINEAR.
constexpr GLenum kMagFilters[] = {GL_NEAREST, GL_LINEAR, GL_LINEAR};
// For textures without mips: a mipmap filter on an incomplete mip chain would make the texture
// incomplete in GL.
constexpr GLenum kMinFiltersNoMips[] = {GL_NEAREST, GL_LINEAR, GL_LINEAR};
// The modes step up from nearest, to linear within the nearest level, to linear between two levels
// as well.
constexpr GLenum kMinFiltersMips[] = {GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR};
constexpr GLenum kSwizzleSources[] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA, GL_ZERO, GL_ONE};
// Indexed by a yes or no: 0 samples the stored values as they are, 1 converts them from sRGB to
// linear.
constexpr GLenum kSRGBDecodes[] = {GL_SKIP_DECODE_EXT, GL_DECODE_EXT};

// Internal formats that only the capability variations put into the table.
constexpr FormatRowGLES kVariationInverse[] = {
    {GL_SRGB_EXT, 3, 0},           {GL_SRGB_ALPHA_EXT, 4, 0},    {GL_ALPHA, 61, 0},
    {GL_BGRA8_EXT, 66, 0},         {GL_BGRA_EXT, 66, 0},         {GL_DEPTH_COMPONENT16_NONLINEAR_NV, 83, 0},
    {GL_DEPTH_COMPONENT24, 84, 0}, {GL_DEPTH24_STENCIL8, 85, 0}, {GL_ETC1_RGB8_OES, 113, 0},
};
} // namespace

// Gives each table a defined content before the capabilities are known. Init later overwrites just
// the entries that depend on the context.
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
    // GL_FRAMEBUFFER is valid with or without framebuffer blits, so it serves both uses until Init
    // knows better.
    framebufferTarget[kFramebufferDraw] = GL_FRAMEBUFFER;
    framebufferTarget[kFramebufferRead] = GL_FRAMEBUFFER;
    // Until Init runs, GetFormatDesc answers a row without a GL form for every format.
    for (FormatDescGLES& row : formatTable)
        row = FormatDescGLES{0, 0, 0, 0};
    CopyRows(textureTarget, kTextureTargets);
    InitSamplerTypes();
    wrapMode[kTexWrapRepeat] = GL_REPEAT;
    wrapMode[kTexWrapClamp] = GL_CLAMP_TO_EDGE;
    wrapMode[kTexWrapMirror] = GL_MIRRORED_REPEAT;
    // Provisional, as this mode needs an extension; Init swaps it out where the capability is
    // absent.
    wrapMode[kTexWrapMirrorOnce] = GL_MIRROR_CLAMP_TO_EDGE_EXT;
    CopyRows(magFilter, kMagFilters);
    CopyRows(minFilterNoMips, kMinFiltersNoMips);
    CopyRows(minFilterMips, kMinFiltersMips);
    CopyRows(swizzleSource, kSwizzleSources);
    CopyRows(sRGBDecode, kSRGBDecodes);
}

// Copies the listed types, pads the rest and sorts by GL type, which GetSamplerDimension's binary
// search relies on.
void TranslationTablesGLES::InitSamplerTypes()
{
    // Unlike CopyRows this allows a shorter source: 19 listed types go into 21 places, leaving 19
    // and 20 for padding.
    static_assert(sizeof(kSamplerTypes) / sizeof(kSamplerTypes[0]) <= kSamplerTypeCountGLES);
    int count = 0;
    for (const SamplerTypeGLES& entry : kSamplerTypes)
        samplerTypes[count++] = entry;
    // The unused tail sorts last and answers nothing.
    for (; count < kSamplerTypeCountGLES; ++count)
        samplerTypes[count] = SamplerTypeGLES{~GLenum(0), -1};
    // The padding type is the largest unsigned value, so it stays behind the real types and does
    // not disturb the search.
    std::sort(std::begin(samplerTypes), std::end(samplerTypes),
              [](const SamplerTypeGLES& a, const SamplerTypeGLES& b) { return a.type < b.type; });
}

// Finds the first entry not below the type, then checks that it is an exact match. Looking up the
// padding value itself also gives -1, because the padding carries that dimension.
int TranslationTablesGLES::GetSamplerDimension(GLenum type) const
{
    const SamplerTypeGLES* end = std::end(samplerTypes);
    const SamplerTypeGLES* found = std::lower_bound(std::begin(samplerTypes), end, type,
                                                    [](const SamplerTypeGLES& a, GLenum t) { return a.type < t; });
    // The end test must come first, since a type above all entries would otherwise read past the
    // array.
    return found != end && found->type == type ? found->dimension : -1;
}

// A linear search over the few targets. The faces of a cube map are separate GL targets that the
// table does not hold, so they give -1; pass GL_TEXTURE_CUBE_MAP instead.
int TranslationTablesGLES::GetTextureDimension(GLenum target)
{
    // Starts at 2 because rows 0 and 1 hold 0, and a target of 0 would otherwise match them.
    for (int dimension = 2; dimension < kTextureDimensionCountGLES; ++dimension)
        if (kTextureTargets[dimension] == target)
            return dimension;
    return -1;
}

// Rewrites every row from the constants before applying the variations, so a second call with
// other capabilities keeps nothing from the first. The blocks below depend on their order, above
// all for row 85, which up to three of them write.
void TranslationTablesGLES::InitFormatTable(const GraphicsCaps& caps, int level)
{
    const GraphicsCapsGLES& gles = caps.gles;
    const bool storage = gles.hasTextureStorage;
    const bool swizzle = gles.hasTextureSwizzle;
    const bool es2 = level == 1;
    // Matters for row 66 alone, where desktop GL and OpenGL ES want different internal formats for
    // BGRA data.
    const bool desktop = level >= 5 && level <= 12;
    for (int row = 0; row < kFormatTableSizeGLES; ++row)
    {
        const FormatRowGLES& base = kFormatRows[row];
        // One non-zero value is enough, so compressed rows count as having a form and can get the
        // storage flag, while all-zero rows never do.
        const bool hasForm = base.internalFormat != 0 || base.format != 0 || base.type != 0;
        formatTable[row] = FormatDescGLES{base.internalFormat, base.format, base.type,
                                          hasForm && storage ? kFormatFlagTextureStorageGLES : 0u};
    }
    // Leaves the flags alone, so a row changed to a format unfit for immutable storage needs its
    // flag cleared separately.
    auto set = [this](int row, GLenum internalFormat, GLenum format, GLenum type)
    {
        formatTable[row].internalFormat = internalFormat;
        formatTable[row].format = format;
        formatTable[row].type = type;
    };
    FormatDescGLES* t = formatTable;

    // OpenGL ES 2.0 texture images take unsized internal formats. With texture storage the sized
    // ones stay, because glTexStorage accepts no unsized format.
    if (es2 && !storage)
    {
        t[3].internalFormat = GL_SRGB_EXT;
        t[63].internalFormat = GL_SRGB_EXT;
        t[4].internalFormat = GL_SRGB_ALPHA_EXT;
        t[64].internalFormat = GL_SRGB_ALPHA_EXT;
        t[80].internalFormat = GL_SRGB_ALPHA_EXT;
        if (caps.hasSRGBReadWrite)
        {
            t[3].format = GL_SRGB_EXT;
            t[4].format = GL_SRGB_ALPHA_EXT;
            t[63].format = GL_SRGB_EXT;
        }
    }
    if (es2)
    {
        // The OES half-float token has a different numeric value from the core GL_HALF_FLOAT, so
        // the four half-float rows must be switched for level 1.
        for (int row = 45; row <= 48; ++row)
            t[row].type = GL_HALF_FLOAT_OES;
        // Row 113 becomes ETC1 here while row 115 stays ETC2; on other levels both hold the same
        // ETC2 format.
        t[113].internalFormat = GL_ETC1_RGB8_OES;
    }
    // Without swizzling, the red channel cannot be routed to alpha nor red and blue exchanged at
    // sampling time, so the formats themselves must carry the channel order.
    if (!swizzle)
    {
        set(61, GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE);
        // GL_ALPHA is unsized and cannot be given to glTexStorage, so this row goes back to
        // mutable allocation even where storage exists.
        t[61].flags &= ~kFormatFlagTextureStorageGLES;
        t[64].format = GL_BGRA_EXT;
        t[66].format = GL_BGRA_EXT;
        // Desktop GL stores RGBA8 and reorders from the client format. OpenGL ES wants a BGRA
        // internal format as well: at level 1 without storage the row ends as GL_BGRA_EXT,
        // GL_BGRA_EXT, GL_UNSIGNED_BYTE; with storage the internal format is the sized
        // GL_BGRA8_EXT.
        if (desktop)
            t[66].internalFormat = GL_RGBA8;
        else
            t[66].internalFormat = storage ? GL_BGRA8_EXT : GL_BGRA_EXT;
    }
    else if (es2 && !storage)
        t[66].internalFormat = GL_RGBA;
    // Raises rows 84 and 85 from their 16-bit base, changing the type too, since 24-bit depth is
    // not uploaded as unsigned shorts.
    if (gles.hasDepth24)
    {
        set(84, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT);
        set(85, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT);
    }
    // The nonlinear format still has 16 bits, so the base format and type of these rows remain
    // right and only the internal format changes.
    if (gles.hasDepthNonlinear)
    {
        t[83].internalFormat = GL_DEPTH_COMPONENT16_NONLINEAR_NV;
        // Keeps 24-bit depth ahead of nonlinear 16-bit depth for rows 84 and 85; row 83 takes the
        // nonlinear format either way.
        if (!gles.hasDepth24)
        {
            t[84].internalFormat = GL_DEPTH_COMPONENT16_NONLINEAR_NV;
            t[85].internalFormat = GL_DEPTH_COMPONENT16_NONLINEAR_NV;
        }
    }
    // Comes last so that it wins for row 85. With 24-bit depth and packed depth-stencil both
    // present, the row is first GL_DEPTH_COMPONENT24 and ends as GL_DEPTH24_STENCIL8.
    if (gles.hasPackedDepthStencil)
        set(85, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8);
    // Takes the S3TC rows, 89 to 94, off immutable storage; their GL formats do not change.
    if (gles.hasSecondVivanteFlag)
        for (int row = 89; row <= 94; ++row)
            t[row].flags &= ~kFormatFlagTextureStorageGLES;
}

// Each entry is written whichever way its test goes, so calling this again for another context
// leaves no old value behind.
void TranslationTablesGLES::Init(const GraphicsCaps& caps, int level)
{
    const bool separate = caps.gles.hasFramebufferBlit;
    framebufferTarget[kFramebufferDraw] = separate ? GL_DRAW_FRAMEBUFFER : GL_FRAMEBUFFER;
    framebufferTarget[kFramebufferRead] = separate ? GL_READ_FRAMEBUFFER : GL_FRAMEBUFFER;
    vertexFormat[1].type = level == 1 ? GL_HALF_FLOAT_OES : GL_HALF_FLOAT;
    InitFormatTable(caps, level);
    // Within -1 to 1 both modes give the same result. Beyond that they part: at 1.5 mirror-once
    // stays at the edge, while mirrored repeat samples at 0.5.
    wrapMode[kTexWrapMirrorOnce] = caps.hasMirrorOnce ? GL_MIRROR_CLAMP_TO_EDGE_EXT : GL_MIRRORED_REPEAT;
}

// Searches the constant rows and not a context's table, so the answer does not depend on Init. It
// does not always undo GetFormatDesc, because several engine formats share an internal format.
int FormatFromInternalFormatGLES(GLenum internalFormat)
{
    // RGB8 ETC2 fills rows 113 and 115; it answers 115, the ETC2 row of its own.
    if (internalFormat == GL_COMPRESSED_RGB8_ETC2)
        return 115;
    // The lowest row wins: GL_RGBA8 gives 8, though rows 66 and 81 hold it too, and GL_R8 gives 5
    // rather than 61.
    for (int row = 1; row < kFormatTableSizeGLES; ++row)
        if (kFormatRows[row].internalFormat == internalFormat)
            return row;
    // Reached for formats absent from the base rows, for example GL_DEPTH_COMPONENT24, which gives
    // 84, or GL_ETC1_RGB8_OES, which gives 113.
    for (const FormatRowGLES& entry : kVariationInverse)
        if (entry.internalFormat == internalFormat)
            return int(entry.format);
    // Unsized GL_RGBA ends here, as neither table lists it. A caller cannot tell this fallback
    // from a real match on GL_RGBA8.
    return 8;
}
