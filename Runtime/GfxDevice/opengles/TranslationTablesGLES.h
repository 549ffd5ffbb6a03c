#pragma once

// The engine's enumerations as GL values. Rows are in the engine's order;
// only the framebuffer targets and the half-float vertex type depend on the
// context, so Init fills those two from the capabilities and the level.

#include "Runtime/GfxDevice/opengles/GLEnumsGLES.h"

#include <cstddef>
#include <cstdint>

struct GraphicsCaps;

// Rows of the capability table; bit i of the API layer's enable mask stands
// for row i.
enum CapabilityGLES : int
{
    kCapBlend = 0,
    kCapCullFace = 1,
    kCapDebugOutput = 2,
    kCapDebugOutputSynchronous = 3,
    kCapDepthTest = 4,
    kCapDither = 5,
    kCapFramebufferSRGB = 6,
    kCapLineSmooth = 7,
    kCapMultisample = 8,
    kCapPolygonOffsetFill = 9,
    kCapPolygonOffsetLine = 10,
    kCapRasterizerDiscard = 11,
    kCapSampleAlphaToCoverage = 12,
    kCapScissorTest = 13,
    kCapStencilTest = 14,
    kCapTextureCubeMapSeamless = 15,
    kCapProgramPointSize = 16,
    kCapabilityCountGLES = 17,
};

// Buffer target kinds: the first six have one generic binding each, the
// last four are indexed binding points.
enum BufferKindGLES : int
{
    kBufferElementArray = 0,
    kBufferArray = 1,
    kBufferCopyWrite = 2,
    kBufferCopyRead = 3,
    kBufferDispatchIndirect = 4,
    kBufferDrawIndirect = 5,
    kBufferUniform = 6,
    kBufferTransformFeedback = 7,
    kBufferShaderStorage = 8,
    kBufferAtomicCounter = 9,
    kBufferKindCountGLES = 10,
    kGenericBufferKindCountGLES = 6,
};

// The stages a GL shader object is made for, in the back end's order.
enum ShaderTypeGLES : int
{
    kShaderTypeVertex = 0,
    kShaderTypeHull = 1,
    kShaderTypeDomain = 2,
    kShaderTypeGeometry = 3,
    kShaderTypeFragment = 4,
    kShaderTypeCompute = 5,
    kShaderTypeCountGLES = 6,
};

enum BlitKindGLES : int
{
    kBlitColor = 0,
    kBlitDepth = 1,
    kBlitStencil = 2,
    kBlitColorDepth = 3,
    kBlitKindCountGLES = 4,
};

// Read-buffer choices: 0 none, 1 keep the current one, 2 the back buffer,
// 3 to 10 colour attachments 0 to 7.
enum ReadBufferGLES : int
{
    kReadBufferNone = 0,
    kReadBufferUnchanged = 1,
    kReadBufferBack = 2,
    kReadBufferColor0 = 3,
    kReadBufferCountGLES = 11,
};

enum FramebufferTargetGLES : int
{
    kFramebufferDraw = 0,
    kFramebufferRead = 1,
};

enum ObjectLabelKindGLES : int
{
    kLabelBuffer = 0,
    kLabelShader = 1,
    kLabelProgram = 2,
    kLabelVertexArray = 3,
    kLabelQuery = 4,
    kLabelTransformFeedback = 5,
    kLabelSampler = 6,
    kLabelTexture = 7,
    kLabelRenderbuffer = 8,
    kLabelFramebuffer = 9,
    kObjectLabelKindCountGLES = 10,
};

constexpr int kBlendFactorCountGLES = 11;
constexpr int kBlendOperationCountGLES = 36;
constexpr int kCompareFunctionCountGLES = 9;
constexpr int kStencilOperationCountGLES = 8;
constexpr int kPrimitiveTopologyCountGLES = 6;
constexpr int kVertexFormatCountGLES = 13;

struct VertexFormatGLES
{
    GLenum type;
    // Set with glVertexAttribIPointer.
    bool integer;
    bool normalized;
};

// A table's row for a value from a description; values past the table take
// the first row.
template <size_t N> constexpr GLenum TableRowGLES(const GLenum (&table)[N], unsigned value)
{
    return table[value < N ? value : 0];
}

// One row of the texture-format table per engine graphics format. A row
// whose three GL values are 0 has no GL form.
struct FormatDescGLES
{
    GLenum internalFormat;
    GLenum format;
    GLenum type;
    // Bit 0: allocated with immutable texture storage.
    uint32_t flags;
};

constexpr uint32_t kFormatFlagTextureStorageGLES = 1u << 0;
constexpr int kFormatTableSizeGLES = 142;
// Texture dimensions 2 to 7; 7 is the buffer texture.
constexpr int kTexDimBufferGLES = 7;
constexpr int kTextureDimensionCountGLES = 8;
constexpr int kSamplerTypeCountGLES = 21;
constexpr int kWrapModeCountGLES = 4;
constexpr int kFilterModeCountGLES = 3;
constexpr int kSwizzleSourceCountGLES = 6;

class TranslationTablesGLES
{
public:
    TranslationTablesGLES();

    // The context-dependent rows: separate draw and read framebuffer targets
    // where the capabilities have framebuffer blits, GL_HALF_FLOAT_OES at
    // level 1, the texture-format table and the mirror-once wrap.
    void Init(const GraphicsCaps& caps, int level);
    // The texture-format table for the capabilities and level; Init calls it.
    void InitFormatTable(const GraphicsCaps& caps, int level);

    // The row of a graphics format; row 0 (no GL form) for a value outside
    // the table.
    const FormatDescGLES& GetFormatDesc(int format) const
    {
        return formatTable[format >= 0 && format < kFormatTableSizeGLES ? format : 0];
    }
    // The GL target of a dimension (2 to 7); 0 for any other value.
    GLenum GetTextureTarget(int dimension) const
    {
        return dimension >= 2 && dimension < kTextureDimensionCountGLES ? textureTarget[dimension] : 0;
    }
    // The dimension of a GL texture target, -1 for any other target.
    static int GetTextureDimension(GLenum target);
    // The dimension a GL sampler uniform type samples, -1 for other types.
    int GetSamplerDimension(GLenum type) const;

    GLenum blendFactor[kBlendFactorCountGLES];
    GLenum blendOperation[kBlendOperationCountGLES];
    GLenum compareFunction[kCompareFunctionCountGLES];
    GLenum stencilOperation[kStencilOperationCountGLES];
    // kPrimitiveQuads has no GL mode: 0.
    GLenum primitiveTopology[kPrimitiveTopologyCountGLES];
    GLenum shaderType[kShaderTypeCountGLES];
    GLenum capability[kCapabilityCountGLES];
    GLenum bufferTarget[kBufferKindCountGLES];
    GLbitfield blitMask[kBlitKindCountGLES];
    // Entry 1 is never used as a value: it means leaving the read buffer alone.
    GLenum readBuffer[kReadBufferCountGLES];
    GLenum framebufferTarget[2];
    GLenum objectLabel[kObjectLabelKindCountGLES];
    VertexFormatGLES vertexFormat[kVertexFormatCountGLES];

    FormatDescGLES formatTable[kFormatTableSizeGLES];
    // Rows 0 and 1 are 0.
    GLenum textureTarget[kTextureDimensionCountGLES];
    // Sorted by GL type.
    struct SamplerTypeGLES
    {
        GLenum type;
        int dimension;
    };
    SamplerTypeGLES samplerTypes[kSamplerTypeCountGLES];
    GLenum wrapMode[kWrapModeCountGLES];
    GLenum magFilter[kFilterModeCountGLES];
    GLenum minFilterNoMips[kFilterModeCountGLES];
    GLenum minFilterMips[kFilterModeCountGLES];
    GLenum swizzleSource[kSwizzleSourceCountGLES];
    GLenum sRGBDecode[2];

private:
    void InitSamplerTypes();
};

// The engine graphics format of a GL internal format: the first row of the
// OpenGL ES 3.0 table that holds it (RGB8 ETC2 answers its own row 115) and
// the internal formats that only the capability variations use; 8 (RGBA8)
// for every other value.
int FormatFromInternalFormatGLES(GLenum internalFormat);
