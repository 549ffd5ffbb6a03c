/*
 * Carries out one Metal render pass with OpenGL ES calls. Begin, run by the constructor, records
 * the attachments, binds a framebuffer for them, clears or discards them as asked and then sets
 * Metal's default state. Viewport, scissor, culling, depth and stencil setters reach GL at once,
 * while pipelines, buffers and samplers are recorded and reach the draw through PrepareDraw, which
 * must succeed before GL is asked to draw. FinishEncoding resolves and discards the attachments by
 * their store actions. The state lives in the GL context as much as in the members, so passes must
 * not interleave on one context.
 */
#include "Platform/Metal/MTLRenderCommandEncoder.h"

#include "Platform/Metal/LayerDiagnostics.h"
#include "Platform/Metal/MTLBuffer.h"
#include "Platform/Metal/MTLCommandBuffer.h"
#include "Platform/Metal/MTLSamplerState.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <GLES3/gl32.h>

#include <algorithm>
#include <cmath>

namespace metal
{
namespace
{
// Set by exchange(true), which returns the old value: only the first caller sees false and logs,
// even when several threads encode at once.
std::atomic<bool> s_LinesReported{false};
std::atomic<bool> s_NoPipelineReported{false};
// Shared by both indirect draws, so one report stands for either.
std::atomic<bool> s_IndirectDrawOutsideReported{false};

GLenum MetalBlendFactorGL(MTLBlendFactor factor)
{
    switch (factor)
    {
    case MTLBlendFactorZero: return GL_ZERO;
    case MTLBlendFactorOne: return GL_ONE;
    case MTLBlendFactorSourceColor: return GL_SRC_COLOR;
    case MTLBlendFactorOneMinusSourceColor: return GL_ONE_MINUS_SRC_COLOR;
    case MTLBlendFactorSourceAlpha: return GL_SRC_ALPHA;
    case MTLBlendFactorOneMinusSourceAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case MTLBlendFactorDestinationColor: return GL_DST_COLOR;
    case MTLBlendFactorOneMinusDestinationColor: return GL_ONE_MINUS_DST_COLOR;
    case MTLBlendFactorDestinationAlpha: return GL_DST_ALPHA;
    case MTLBlendFactorOneMinusDestinationAlpha: return GL_ONE_MINUS_DST_ALPHA;
    case MTLBlendFactorSourceAlphaSaturated: return GL_SRC_ALPHA_SATURATE;
    }
    // Reached by a factor that has no case above: it blends as if it were One.
    return GL_ONE;
}

GLenum MetalBlendOperationGL(MTLBlendOperation operation)
{
    switch (operation)
    {
    case MTLBlendOperationSubtract: return GL_FUNC_SUBTRACT;
    case MTLBlendOperationReverseSubtract: return GL_FUNC_REVERSE_SUBTRACT;
    case MTLBlendOperationMin: return GL_MIN;
    case MTLBlendOperationMax: return GL_MAX;
    // Takes Add and any value without a case. For Min and Max, GL ignores the blend factors that
    // are set alongside.
    default: return GL_FUNC_ADD;
    }
}

// GL's attribute format of a Metal vertex format: components, type,
// normalized, integer (read as integers by the shader).
struct MetalAttributeFormatGL
{
    GLint size;
    GLenum type;
    GLboolean normalized;
    bool integer;
};

// Works by arithmetic on the enum's order, so each tested range must stay contiguous and keep its
// inner order. Returns false, with out untouched, for a format outside the ranges, and PrepareDraw
// then disables that attribute.
bool MetalAttributeFormat(MTLVertexFormat format, MetalAttributeFormatGL& out)
{
    if (format >= MTLVertexFormatUChar2 && format <= MTLVertexFormatChar4Normalized)
    {
        // Twelve formats in four groups of three sizes: unsigned, signed, unsigned normalized,
        // signed normalized. For i = 10: normalized as 10 >= 6, signed as 10 % 6 = 4, and 2 + 10 %
        // 3 = 3 components, so three normalized signed bytes. Those not normalized are marked
        // integer and reach the shader unconverted.
        const int i = int(format) - int(MTLVertexFormatUChar2);
        const bool normalized = i >= 6;
        const bool isSigned = (i % 6) >= 3;
        out = {GLint(2 + i % 3), GLenum(isSigned ? GL_BYTE : GL_UNSIGNED_BYTE), GLboolean(normalized), !normalized};
        return true;
    }
    if (format >= MTLVertexFormatUShort2 && format <= MTLVertexFormatShort4Normalized)
    {
        // The same layout as the byte formats, so i = 2 is four unsigned shorts, read as integers.
        const int i = int(format) - int(MTLVertexFormatUShort2);
        const bool normalized = i >= 6;
        const bool isSigned = (i % 6) >= 3;
        out = {GLint(2 + i % 3), GLenum(isSigned ? GL_SHORT : GL_UNSIGNED_SHORT), GLboolean(normalized), !normalized};
        return true;
    }
    if (format >= MTLVertexFormatHalf2 && format <= MTLVertexFormatHalf4)
    {
        out = {GLint(2 + int(format) - int(MTLVertexFormatHalf2)), GL_HALF_FLOAT, GL_FALSE, false};
        return true;
    }
    if (format >= MTLVertexFormatFloat && format <= MTLVertexFormatFloat4)
    {
        out = {GLint(1 + int(format) - int(MTLVertexFormatFloat)), GL_FLOAT, GL_FALSE, false};
        return true;
    }
    if (format >= MTLVertexFormatInt && format <= MTLVertexFormatUInt4)
    {
        // Four signed sizes, then four unsigned ones, starting at one component: i = 5 gives 1 + 5
        // % 4 = 2 components of GL_UNSIGNED_INT.
        const int i = int(format) - int(MTLVertexFormatInt);
        out = {GLint(1 + i % 4), GLenum(i >= 4 ? GL_UNSIGNED_INT : GL_INT), GL_FALSE, true};
        return true;
    }
    return false;
}

GLenum MetalPrimitiveGL(MTLPrimitiveType type)
{
    switch (type)
    {
    case MTLPrimitiveTypePoint: return GL_POINTS;
    case MTLPrimitiveTypeLine: return GL_LINES;
    case MTLPrimitiveTypeLineStrip: return GL_LINE_STRIP;
    case MTLPrimitiveTypeTriangleStrip: return GL_TRIANGLE_STRIP;
    // Takes Triangle and any value without a case.
    default: return GL_TRIANGLES;
    }
}
std::atomic<bool> s_ClampReported{false};

// The layer that a level of the texture is attached at: the depth plane of
// a 3D texture, the slice of the others.
NSUInteger LayerOf(const MTLTexture& texture, NSUInteger slice, NSUInteger depthPlane)
{
    // GL attaches a level by a single layer number, so one of Metal's two is dropped: the slice is
    // ignored for a 3D texture, the depth plane for the others.
    return texture.textureType() == MTLTextureType3D ? depthPlane : slice;
}

GLint RoundToInt(double value)
{
    // Rounds to nearest, halves away from zero: 99.9999 becomes 100 where a plain cast would give
    // 99 and lose a row or column of the viewport.
    return GLint(std::lround(value));
}
} // namespace

uint32_t GLFrontFaceForWinding(MTLWinding winding)
{
    return winding == MTLWindingClockwise ? GL_CW : GL_CCW;
}

METAL_DEFINE_CLASS(MTLRenderCommandEncoder, MTLCommandEncoder, false, nullptr)

MTLRenderCommandEncoder::MTLRenderCommandEncoder(MTLCommandBuffer* commandBuffer,
                                                 const MTLRenderPassDescriptor& descriptor)
    : MTLCommandEncoder(commandBuffer)
{
    Begin(descriptor);
}

MTLRenderCommandEncoder::~MTLRenderCommandEncoder()
{
    // Called here rather than left to the base destructor, because here the members still exist
    // and virtual calls still reach this class.
    EndAbandoned();
}

// Gathers the ten possible attachments into parallel arrays so that one loop can treat them alike:
// sources is what the descriptor asks, records what the encoder keeps until FinishEncoding, slots
// what the framebuffer is made from. The load actions come after the framebuffer is bound, and the
// default state after them.
void MTLRenderCommandEncoder::Begin(const MTLRenderPassDescriptor& descriptor)
{
    MTLCommandBuffer* commands = CommandBuffer();
    const MTLDevice& device = *commands->device();
    FramebufferAttachments attachments;
    const MTLRenderPassAttachmentDescriptor* sources[FramebufferAttachments::kMaxColorAttachments + 2] = {};
    Attachment* records[FramebufferAttachments::kMaxColorAttachments + 2] = {};
    FramebufferAttachment* slots[FramebufferAttachments::kMaxColorAttachments + 2] = {};
    for (int i = 0; i < FramebufferAttachments::kMaxColorAttachments; ++i)
    {
        sources[i] = descriptor.colorAttachments()->Existing(NSUInteger(i));
        records[i] = &m_Color[i];
        slots[i] = &attachments.color[i];
    }
    // Depth and stencil take slots 8 and 9, straight after the colors. These indices, the loop
    // bound of 10 below and the arrays of 10 dropped attachments all count on kMaxColorAttachments
    // being 8.
    sources[8] = descriptor.ExistingDepthAttachment();
    records[8] = &m_Depth;
    slots[8] = &attachments.depth;
    sources[9] = descriptor.ExistingStencilAttachment();
    records[9] = &m_Stencil;
    slots[9] = &attachments.stencil;

    bool sized = false;
    for (int i = 0; i < 10; ++i)
    {
        // An attachment without a texture leaves its record empty, and that empty texture is what
        // the load and store steps test later.
        const MTLRenderPassAttachmentDescriptor* source = sources[i];
        if (source == nullptr || source->texture() == nullptr)
            continue;
        MTLTexture* texture = source->texture();
        Attachment& record = *records[i];
        record.texture.reset(texture);
        // A level past the end becomes the last one: level 5 of a texture with 3 levels is taken
        // as 2. The subtraction is unsigned and counts on at least one level.
        record.level = std::min(source->level(), texture->mipmapLevelCount() - 1);
        record.layer = LayerOf(*texture, source->slice(), source->depthPlane());
        record.storeAction = source->storeAction();
        if (MTLTexture* resolve = source->resolveTexture())
        {
            record.resolveTexture.reset(resolve);
            record.resolveLevel = std::min(source->resolveLevel(), resolve->mipmapLevelCount() - 1);
            record.resolveLayer = LayerOf(*resolve, source->resolveSlice(), source->resolveDepthPlane());
        }
        *slots[i] = FramebufferAttachment{texture, record.level, record.layer};
        commands->RetainUntilCompleted(texture);
        commands->RetainUntilCompleted(record.resolveTexture);
        // The first attachment found, colors before depth before stencil, gives the pass its size.
        // The default viewport and the scissor limits come from it, at the attached level and not
        // at level 0.
        if (!sized)
        {
            m_Width = texture->LevelWidth(record.level);
            m_Height = texture->LevelHeight(record.level);
            sized = true;
        }
    }

    // Zero means that there is no framebuffer to draw the attachments with. The pass then runs on
    // the empty framebuffer, and m_HasAttachments keeps both the load actions here and the store
    // actions in FinishEncoding from running.
    m_Framebuffer = GetFramebuffer(device, attachments);
    m_HasAttachments = m_Framebuffer != 0;
    if (!m_HasAttachments)
        m_Framebuffer = GetEmptyFramebuffer(device);
    glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
    if (m_HasAttachments)
    {
        // Clears write whole attachments, through every mask.
        glDisable(GL_SCISSOR_TEST);
        // glClearBuffer obeys the color, depth and stencil masks as well as the scissor, and an
        // earlier pass may have left any of them narrowed.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthMask(GL_TRUE);
        glStencilMask(0xFFFFFFFFu);
        GLenum dropped[10];
        GLsizei droppedCount = 0;
        for (int i = 0; i < FramebufferAttachments::kMaxColorAttachments; ++i)
        {
            const MTLRenderPassAttachmentDescriptor* source = sources[i];
            // A record has a texture only when its source was not null, so source can be used
            // below without a test of its own.
            if (!m_Color[i].texture)
                continue;
            if (source->loadAction() == MTLLoadActionClear)
            {
                const MTLClearColor color =
                    static_cast<const MTLRenderPassColorAttachmentDescriptor*>(source)->clearColor();
                // The clear call must match the type of the buffer: GL leaves the result undefined
                // when an unsigned integer buffer is cleared with floats. The index i is the draw
                // buffer's number, not an attachment name.
                if (m_Color[i].texture->GLFormat().kind == kPixelKindUint)
                {
                    const GLuint values[4] = {GLuint(color.red), GLuint(color.green), GLuint(color.blue),
                                              GLuint(color.alpha)};
                    glClearBufferuiv(GL_COLOR, i, values);
                }
                else
                {
                    const GLfloat values[4] = {GLfloat(color.red), GLfloat(color.green), GLfloat(color.blue),
                                               GLfloat(color.alpha)};
                    glClearBufferfv(GL_COLOR, i, values);
                }
            }
            else if (source->loadAction() == MTLLoadActionDontCare)
                dropped[droppedCount++] = GL_COLOR_ATTACHMENT0 + i;
        }
        // Depth and stencil are cleared by separate calls, so one can be cleared while the other
        // is loaded, even when both live in one combined texture.
        if (m_Depth.texture)
        {
            if (sources[8]->loadAction() == MTLLoadActionClear)
            {
                const GLfloat depth =
                    GLfloat(static_cast<const MTLRenderPassDepthAttachmentDescriptor*>(sources[8])->clearDepth());
                glClearBufferfv(GL_DEPTH, 0, &depth);
            }
            else if (sources[8]->loadAction() == MTLLoadActionDontCare)
                dropped[droppedCount++] = GL_DEPTH_ATTACHMENT;
        }
        if (m_Stencil.texture)
        {
            if (sources[9]->loadAction() == MTLLoadActionClear)
            {
                const GLint stencil =
                    GLint(static_cast<const MTLRenderPassStencilAttachmentDescriptor*>(sources[9])->clearStencil());
                glClearBufferiv(GL_STENCIL, 0, &stencil);
            }
            else if (sources[9]->loadAction() == MTLLoadActionDontCare)
                dropped[droppedCount++] = GL_STENCIL_ATTACHMENT;
        }
        // Tells GL that the old contents of the DontCare attachments are not needed, so that a
        // tiled GPU need not load them. Attachments with a Load action appear in neither list and
        // keep their texels.
        if (droppedCount > 0)
            glInvalidateFramebuffer(GL_FRAMEBUFFER, droppedCount, dropped);
    }
    SetInitialState();
}

// Must run after the clears in Begin, which leave the scissor test off and depth writes on. It
// sets GL and the members together, since the context still holds whatever the last pass left.
// Blending and color masks are not reset here: the first PrepareDraw sets them from the pipeline.
void MTLRenderCommandEncoder::SetInitialState()
{
    m_Viewport = MTLViewport{0.0, 0.0, double(m_Width), double(m_Height), 0.0, 1.0};
    glViewport(0, 0, GLsizei(m_Width), GLsizei(m_Height));
    glDepthRangef(0.0f, 1.0f);
    // Metal always scissors, to the whole target until told otherwise.
    m_Scissor = MTLScissorRect{0, 0, m_Width, m_Height};
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, GLsizei(m_Width), GLsizei(m_Height));
    m_CullMode = MTLCullModeNone;
    glDisable(GL_CULL_FACE);
    // Metal's default front face is clockwise where GL's is counterclockwise, so it has to be set
    // explicitly.
    m_Winding = MTLWindingClockwise;
    glFrontFace(GLFrontFaceForWinding(m_Winding));
    glDisable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(0.0f, 0.0f);
    // Metal's default depth and stencil state: no test, no writes.
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_STENCIL_TEST);
    // Needs no GL call while the stencil test is off: the reference reaches GL through Apply once
    // a depth and stencil state is set.
    m_StencilReference = 0;
    m_DepthStencil.reset(nullptr);
}

void MTLRenderCommandEncoder::setViewport(const MTLViewport& viewport)
{
    if (!CheckEncoding())
        return;
    m_Viewport = viewport;
    glViewport(RoundToInt(viewport.originX), RoundToInt(viewport.originY), RoundToInt(viewport.width),
               RoundToInt(viewport.height));
    glDepthRangef(GLfloat(viewport.znear), GLfloat(viewport.zfar));
}

void MTLRenderCommandEncoder::setScissorRect(const MTLScissorRect& rect)
{
    if (!CheckEncoding())
        return;
    // Keeps the rectangle inside the target. The origin is clamped first so that the unsigned
    // m_Width - x cannot wrap: in a target 100 wide, x = 120 and width = 50 become x = 100 and
    // width = 0, which draws nothing.
    const NSUInteger x = std::min(rect.x, m_Width);
    const NSUInteger y = std::min(rect.y, m_Height);
    m_Scissor = MTLScissorRect{x, y, std::min(rect.width, m_Width - x), std::min(rect.height, m_Height - y)};
    glScissor(GLint(m_Scissor.x), GLint(m_Scissor.y), GLsizei(m_Scissor.width), GLsizei(m_Scissor.height));
}

void MTLRenderCommandEncoder::setCullMode(MTLCullMode mode)
{
    if (!CheckEncoding())
        return;
    m_CullMode = mode;
    if (mode == MTLCullModeNone)
        glDisable(GL_CULL_FACE);
    else
    {
        glEnable(GL_CULL_FACE);
        glCullFace(mode == MTLCullModeFront ? GL_FRONT : GL_BACK);
    }
}

void MTLRenderCommandEncoder::setFrontFacingWinding(MTLWinding winding)
{
    if (!CheckEncoding())
        return;
    m_Winding = winding;
    glFrontFace(GLFrontFaceForWinding(winding));
}

void MTLRenderCommandEncoder::setDepthBias(float depthBias, float slopeScale, float clamp)
{
    if (!CheckEncoding())
        return;
    if (clamp != 0.0f && !s_ClampReported.exchange(true))
        LogReportFormat(kLogModeWarning, 0, "Metal layer: OpenGL ES has no depth-bias clamp; the bias is not clamped");
    // With both parts zero the offset would change nothing, so it is switched off.
    if (depthBias == 0.0f && slopeScale == 0.0f)
        glDisable(GL_POLYGON_OFFSET_FILL);
    else
        glEnable(GL_POLYGON_OFFSET_FILL);
    // GL takes the slope factor first and the constant units second, the reverse of Metal's order.
    glPolygonOffset(slopeScale, depthBias);
}

void MTLRenderCommandEncoder::setDepthStencilState(MTLDepthStencilState* state)
{
    if (!CheckEncoding())
        return;
    // Kept so that setStencilReferenceValue can apply it again. A null state goes back to the
    // defaults of SetInitialState: no tests and no depth writes.
    m_DepthStencil.reset(state);
    if (state != nullptr)
    {
        state->Apply(m_StencilReference);
        return;
    }
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_STENCIL_TEST);
}

void MTLRenderCommandEncoder::setStencilReferenceValue(uint32_t value)
{
    if (!CheckEncoding())
        return;
    // GL sets the stencil reference in the same call as the compare function and mask, so a new
    // value means applying the whole state again. Without a state the value just waits: 3 set now
    // is passed to Apply by the next setDepthStencilState.
    m_StencilReference = value;
    if (m_DepthStencil)
        m_DepthStencil->Apply(value);
}

void MTLRenderCommandEncoder::setTriangleFillMode(MTLTriangleFillMode mode)
{
    if (!CheckEncoding())
        return;
    if (mode == MTLTriangleFillModeLines && !s_LinesReported.exchange(true))
        LogReportFormat(kLogModeWarning, 0,
                        "Metal layer: OpenGL ES cannot draw triangles as lines; wireframe draws stay filled");
}

void MTLRenderCommandEncoder::setVertexTexture(MTLTexture* texture, NSUInteger index)
{
    if (CheckEncoding())
        m_VertexBindings.SetTexture(*CommandBuffer(), texture, index);
}

void MTLRenderCommandEncoder::setFragmentTexture(MTLTexture* texture, NSUInteger index)
{
    if (CheckEncoding())
        m_FragmentBindings.SetTexture(*CommandBuffer(), texture, index);
}

void MTLRenderCommandEncoder::setVertexSamplerState(MTLSamplerState* sampler, NSUInteger index)
{
    if (CheckEncoding())
        m_VertexBindings.SetSamplerState(*CommandBuffer(), sampler, index);
}

void MTLRenderCommandEncoder::setFragmentSamplerState(MTLSamplerState* sampler, NSUInteger index)
{
    if (CheckEncoding())
        m_FragmentBindings.SetSamplerState(*CommandBuffer(), sampler, index);
}

void MTLRenderCommandEncoder::setVertexBuffer(MTLBuffer* buffer, NSUInteger offset, NSUInteger index)
{
    // Only records the binding. Whether the buffer becomes a vertex stream or a uniform block
    // depends on the pipeline, which may be set later, so PrepareDraw decides at each draw.
    if (CheckEncoding())
        m_VertexBindings.SetBuffer(*CommandBuffer(), buffer, offset, index);
}

void MTLRenderCommandEncoder::setFragmentBuffer(MTLBuffer* buffer, NSUInteger offset, NSUInteger index)
{
    if (CheckEncoding())
        m_FragmentBindings.SetBuffer(*CommandBuffer(), buffer, offset, index);
}

void MTLRenderCommandEncoder::setVertexBufferOffset(NSUInteger offset, NSUInteger index)
{
    // Moves the offset within the buffer already bound at the index, which spares binding it
    // again. The next draw picks it up, as PrepareDraw reads the offsets each time.
    if (CheckEncoding())
        m_VertexBindings.SetBufferOffset(offset, index);
}

// Blits the multisampled level into the resolve texture, which makes GL average the samples of a
// color buffer. It leaves other framebuffers bound and the scissor test off: FinishEncoding binds
// the pass's framebuffer again, and the next pass's SetInitialState turns the test back on.
void MTLRenderCommandEncoder::Resolve(const Attachment& attachment, uint32_t bufferBit)
{
    const MTLDevice& device = *CommandBuffer()->device();
    const GLuint source = GetFramebufferOf(device, *attachment.texture, attachment.level, attachment.layer);
    const GLuint destination =
        GetFramebufferOf(device, *attachment.resolveTexture, attachment.resolveLevel, attachment.resolveLayer);
    if (source == 0 || destination == 0)
        return;
    const GLint width = GLint(attachment.texture->LevelWidth(attachment.level));
    const GLint height = GLint(attachment.texture->LevelHeight(attachment.level));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, destination);
    // The scissor test also cuts blits, so the pass's last scissor rectangle would leave part of
    // the target unresolved.
    glDisable(GL_SCISSOR_TEST);
    // OpenGL ES wants equal source and destination rectangles when the source is multisampled, so
    // the size of the source level serves for both and the resolve level has to match it. Depth
    // and stencil blits accept only GL_NEAREST.
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, bufferBit, GL_NEAREST);
}

void MTLRenderCommandEncoder::FinishEncoding()
{
    // PrepareDraw creates the vertex array at the first draw, so a pass that only clears has none
    // to delete.
    if (m_VertexArray != 0)
    {
        glBindVertexArray(0);
        glDeleteVertexArrays(1, &m_VertexArray);
        m_VertexArray = 0;
    }
    glUseProgram(0);
    m_Pipeline.reset();
    m_VertexBindings.Reset();
    m_FragmentBindings.Reset();
    if (!m_HasAttachments)
        return;
    GLenum dropped[10];
    GLsizei droppedCount = 0;
    bool resolved = false;
    // A context that discards what is rasterized drew nothing to resolve: on
    // a software rasterizer the resolve would be most of such a pass's cost.
    const bool discarding = glIsEnabled(GL_RASTERIZER_DISCARD) == GL_TRUE;
    // By store action: Store keeps the texels, DontCare drops them, MultisampleResolve resolves
    // and then drops the samples, StoreAndMultisampleResolve resolves and keeps them. A resolve
    // action without a resolve texture does neither and keeps the samples. Points to drop are only
    // collected here, because invalidating before the resolve would destroy its source.
    auto store = [&](const Attachment& attachment, GLenum point, uint32_t bufferBit)
    {
        if (!attachment.texture)
            return;
        const bool resolves =
            attachment.resolveTexture && (attachment.storeAction == MTLStoreActionMultisampleResolve ||
                                          attachment.storeAction == MTLStoreActionStoreAndMultisampleResolve);
        if (resolves && !discarding)
        {
            Resolve(attachment, bufferBit);
            resolved = true;
        }
        if (attachment.storeAction == MTLStoreActionDontCare ||
            (resolves && attachment.storeAction == MTLStoreActionMultisampleResolve))
            dropped[droppedCount++] = point;
    };
    for (int i = 0; i < FramebufferAttachments::kMaxColorAttachments; ++i)
        store(m_Color[i], GL_COLOR_ATTACHMENT0 + i, GL_COLOR_BUFFER_BIT);
    store(m_Depth, GL_DEPTH_ATTACHMENT, GL_DEPTH_BUFFER_BIT);
    store(m_Stencil, GL_STENCIL_ATTACHMENT, GL_STENCIL_BUFFER_BIT);
    // Resolve changed both framebuffer bindings, and the invalidation below acts on the one that
    // is bound.
    if (resolved)
        glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
    if (droppedCount > 0)
        glInvalidateFramebuffer(GL_FRAMEBUFFER, droppedCount, dropped);
}

void MTLRenderCommandEncoder::setRenderPipelineState(MTLRenderPipelineState* state)
{
    if (!CheckEncoding())
        return;
    // Nothing goes to GL yet. PrepareDraw compares this pointer with the last one applied, so
    // setting A, then B, then A again with no draw between costs no GL state change.
    m_Pipeline.reset(state);
    if (state != nullptr)
        CommandBuffer()->RetainUntilCompleted(state);
}

// Brings GL to the state that the next draw needs and returns false when no pipeline is set. It
// leaves the encoder's vertex array bound, which callers rely on when they bind an index buffer
// afterwards.
bool MTLRenderCommandEncoder::PrepareDraw()
{
    if (!m_Pipeline)
    {
        ReportOnce(s_NoPipelineReported, "Metal layer: a draw without a render pipeline state draws nothing");
        return false;
    }
    const MTLRenderPipelineDescriptor& pipeline = m_Pipeline->Descriptor();
    // What the pipeline fixes (its program, blending, write masks and the
    // attribute formats in this encoder's vertex array) is set when the
    // pipeline changes; the bindings every draw.
    const bool newPipeline = m_AppliedPipeline != m_Pipeline.get();
    // Remembered as applied from here on, so the steps skipped for an unchanged pipeline count on
    // nothing else altering the program, the blending, the color masks or this vertex array's
    // formats between draws.
    m_AppliedPipeline = m_Pipeline.get();
    if (newPipeline)
        glUseProgram(m_Pipeline->Program());
    for (NSUInteger i = 0; newPipeline && i < MTLRenderPipelineColorAttachmentDescriptorArray::kCount; ++i)
    {
        const MTLRenderPipelineColorAttachmentDescriptor* attachment = pipeline.colorAttachments()->Existing(i);
        const MTLColorWriteMask mask = attachment != nullptr ? attachment->writeMask() : MTLColorWriteMaskAll;
        // Metal's mask bits run from red at 8 down to alpha at 1, while GL takes red first. A mask
        // of 9 writes red and alpha only. An attachment that the pipeline does not describe writes
        // all four channels.
        glColorMaski(GLuint(i), (mask & 8) != 0, (mask & 4) != 0, (mask & 2) != 0, (mask & 1) != 0);
        if (attachment == nullptr || !attachment->isBlendingEnabled())
        {
            glDisablei(GL_BLEND, GLuint(i));
            continue;
        }
        glEnablei(GL_BLEND, GLuint(i));
        glBlendFuncSeparatei(GLuint(i), MetalBlendFactorGL(attachment->sourceRGBBlendFactor()),
                             MetalBlendFactorGL(attachment->destinationRGBBlendFactor()),
                             MetalBlendFactorGL(attachment->sourceAlphaBlendFactor()),
                             MetalBlendFactorGL(attachment->destinationAlphaBlendFactor()));
        glBlendEquationSeparatei(GLuint(i), MetalBlendOperationGL(attachment->rgbBlendOperation()),
                                 MetalBlendOperationGL(attachment->alphaBlendOperation()));
    }
    if (newPipeline && pipeline.isAlphaToCoverageEnabled())
        glEnable(GL_SAMPLE_ALPHA_TO_COVERAGE);
    else if (newPipeline)
        glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);

    // Vertex streams: the pipeline's layouts from its first vertex-buffer
    // index on, each GL binding index = Metal index - that first index.
    if (m_VertexArray == 0)
        glGenVertexArrays(1, &m_VertexArray);
    glBindVertexArray(m_VertexArray);
    const MTLVertexDescriptor* vertex = pipeline.vertexDescriptor();
    // Becomes the lowest buffer index that an attribute reads. It splits the vertex buffers: with
    // attributes in buffers 4 and 5, first is 4, the streams are GL bindings 0 and 1, and buffers
    // 0 to 3 are uniform blocks. Without attributes it stays at kMetalBufferIndices, so there are
    // no streams and every vertex buffer is a uniform block.
    NSUInteger first = kMetalBufferIndices;
    for (NSUInteger a = 0; vertex != nullptr && a < MTLVertexDescriptorArray<MTLVertexAttributeDescriptor>::kCount;
         ++a)
        if (const MTLVertexAttributeDescriptor* attribute = vertex->attributes()->Existing(a))
            if (attribute->format() != MTLVertexFormatInvalid)
                first = std::min(first, attribute->bufferIndex());
    GLint maxAttributes = 16;
    if (newPipeline)
        glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &maxAttributes);
    // Runs over all of GL's attributes, not just those described, so that the ones the previous
    // pipeline enabled in this vertex array are turned off.
    for (GLint a = 0; newPipeline && a < maxAttributes; ++a)
    {
        const MTLVertexAttributeDescriptor* attribute =
            vertex != nullptr ? vertex->attributes()->Existing(NSUInteger(a)) : nullptr;
        MetalAttributeFormatGL format;
        if (attribute == nullptr || !MetalAttributeFormat(attribute->format(), format) ||
            attribute->bufferIndex() >= kMetalBufferIndices)
        {
            glDisableVertexAttribArray(GLuint(a));
            continue;
        }
        glEnableVertexAttribArray(GLuint(a));
        if (format.integer)
            glVertexAttribIFormat(GLuint(a), format.size, format.type, GLuint(attribute->offset()));
        else
            glVertexAttribFormat(GLuint(a), format.size, format.type, format.normalized, GLuint(attribute->offset()));
        glVertexAttribBinding(GLuint(a), GLuint(attribute->bufferIndex() - first));
    }
    for (NSUInteger index = first; vertex != nullptr && index < kMetalBufferIndices; ++index)
    {
        const MTLVertexBufferLayoutDescriptor* layout = vertex->layouts()->Existing(index);
        const MTLBuffer* buffer = m_VertexBindings.BufferAt(index);
        if (layout == nullptr || buffer == nullptr)
            continue;
        const GLuint binding = GLuint(index - first);
        // A stride of 0 makes every vertex read the same element, which is how a constant step is
        // had from GL.
        const bool constant = layout->stepFunction() == MTLVertexStepFunctionConstant;
        glBindVertexBuffer(binding, buffer->GLName(), GLintptr(m_VertexBindings.BufferOffsetAt(index)),
                           constant ? 0 : GLsizei(layout->stride()));
        // A divisor of 0 advances once a vertex, and n advances once every n instances, as Metal's
        // step rate does.
        glVertexBindingDivisor(binding, layout->stepFunction() == MTLVertexStepFunctionPerInstance
                                            ? GLuint(layout->stepRate())
                                            : 0);
    }
    // Constant buffers: the vertex stage's below the first stream, every
    // fragment one.
    const auto bindBlocks = [](const StageBindings& bindings, NSUInteger end)
    {
        for (NSUInteger index = 0; index < end; ++index)
            if (const MTLBuffer* buffer = bindings.BufferAt(index))
            {
                const NSUInteger offset = bindings.BufferOffsetAt(index);
                // GL rejects a range of zero size, so an offset at or past the end binds nothing.
                // Otherwise the range runs to the end of the buffer: offset 256 in a buffer of
                // 1024 bytes binds 768.
                if (offset < buffer->length())
                    glBindBufferRange(GL_UNIFORM_BUFFER, BufferBindingOf(bindings.Stage(), index), buffer->GLName(),
                                      GLintptr(offset), GLsizeiptr(buffer->length() - offset));
            }
    };
    bindBlocks(m_VertexBindings, first);
    bindBlocks(m_FragmentBindings, kMetalBufferIndices);
    // Each texture's sampler, by the header's sampler index.
    const auto bindSamplers = [](const StageBindings& bindings, const MTLFunction* function)
    {
        if (function == nullptr)
            return;
        for (const MetalShaderTexture& texture : function->Header().textures)
        {
            // Metal numbers samplers apart from textures, but GL ties a sampler to a texture unit.
            // A shader that samples textures 2 and 3 through sampler 0 therefore gets that sampler
            // bound on both units. Sampler 0 in GL's sense, for an empty slot, leaves the
            // texture's own parameters in force.
            const MTLSamplerState* sampler = bindings.SamplerStateAt(texture.samplerIndex);
            glBindSampler(TextureUnitOf(bindings.Stage(), texture.textureIndex),
                          sampler != nullptr ? sampler->GLName() : 0);
        }
    };
    bindSamplers(m_VertexBindings, pipeline.vertexFunction());
    bindSamplers(m_FragmentBindings, pipeline.fragmentFunction());
    return true;
}

void MTLRenderCommandEncoder::drawPrimitives(MTLPrimitiveType type, NSUInteger vertexStart, NSUInteger vertexCount,
                                             NSUInteger instanceCount)
{
    // PrepareDraw comes last in the test, so an empty draw changes no GL state and does not report
    // a missing pipeline.
    if (!CheckEncoding() || vertexCount == 0 || instanceCount == 0 || !PrepareDraw())
        return;
    glDrawArraysInstanced(MetalPrimitiveGL(type), GLint(vertexStart), GLsizei(vertexCount), GLsizei(instanceCount));
}

void MTLRenderCommandEncoder::drawPrimitivesWithIndirectBuffer(MTLPrimitiveType type, MTLBuffer* indirectBuffer,
                                                               NSUInteger indirectBufferOffset)
{
    if (!CheckEncoding() || indirectBuffer == nullptr)
        return;
    // GL also wants the offset a multiple of 4.
    if (indirectBufferOffset % 4 != 0 || indirectBufferOffset > indirectBuffer->length() ||
        indirectBuffer->length() - indirectBufferOffset < 16)
    {
        ReportOnce(s_IndirectDrawOutsideReported, "Metal layer: indirect draw arguments outside their buffer draw "
                                                  "nothing");
        return;
    }
    if (!PrepareDraw())
        return;
    CommandBuffer()->RetainUntilCompleted(indirectBuffer);
    // The encoder's own vertex array is bound: GL draws indirectly only
    // from a non-default one.
    glBindBuffer(GL_DRAW_INDIRECT_BUFFER, indirectBuffer->GLName());
    // With a buffer bound to the indirect target, GL takes the pointer argument as a byte offset
    // into it.
    glDrawArraysIndirect(MetalPrimitiveGL(type), reinterpret_cast<const void*>(uintptr_t(indirectBufferOffset)));
    glBindBuffer(GL_DRAW_INDIRECT_BUFFER, 0);
}

void MTLRenderCommandEncoder::drawIndexedPrimitivesWithIndirectBuffer(MTLPrimitiveType type, MTLIndexType indexType,
                                                                      MTLBuffer* indexBuffer, NSUInteger indexBufferOffset,
                                                                      MTLBuffer* indirectBuffer,
                                                                      NSUInteger indirectBufferOffset)
{
    if (!CheckEncoding() || indexBuffer == nullptr || indirectBuffer == nullptr)
        return;
    // Indexed arguments are five 32-bit values, 20 bytes. The index offset must lie strictly
    // inside its buffer, which also keeps the size of the copy below above zero.
    if (indirectBufferOffset % 4 != 0 || indirectBufferOffset > indirectBuffer->length() ||
        indirectBuffer->length() - indirectBufferOffset < 20 || indexBufferOffset >= indexBuffer->length())
    {
        ReportOnce(s_IndirectDrawOutsideReported, "Metal layer: indirect draw arguments outside their buffer draw "
                                                  "nothing");
        return;
    }
    if (!PrepareDraw())
        return;
    CommandBuffer()->RetainUntilCompleted(indexBuffer);
    CommandBuffer()->RetainUntilCompleted(indirectBuffer);
    // glDrawElementsIndirect has no parameter for an index offset: it counts the first index of
    // the arguments from the start of the buffer. The tail is therefore copied to a buffer of its
    // own: for offset 200 in 1000 bytes, 800 bytes are copied and index 0 is the one that was at
    // byte 200.
    GLuint copy = 0;
    if (indexBufferOffset != 0)
    {
        // GL keeps a deleted buffer for the draws that still read it.
        const GLsizeiptr size = GLsizeiptr(indexBuffer->length() - indexBufferOffset);
        glGenBuffers(1, &copy);
        glBindBuffer(GL_COPY_WRITE_BUFFER, copy);
        glBufferData(GL_COPY_WRITE_BUFFER, size, nullptr, GL_STREAM_DRAW);
        glBindBuffer(GL_COPY_READ_BUFFER, indexBuffer->GLName());
        glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, GLintptr(indexBufferOffset), 0, size);
        glBindBuffer(GL_COPY_READ_BUFFER, 0);
        glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    }
    // The index buffer binding belongs to the bound vertex array, so this has to follow
    // PrepareDraw.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, copy != 0 ? copy : indexBuffer->GLName());
    glBindBuffer(GL_DRAW_INDIRECT_BUFFER, indirectBuffer->GLName());
    glDrawElementsIndirect(MetalPrimitiveGL(type), indexType == MTLIndexTypeUInt16 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                           reinterpret_cast<const void*>(uintptr_t(indirectBufferOffset)));
    glBindBuffer(GL_DRAW_INDIRECT_BUFFER, 0);
    if (copy != 0)
        glDeleteBuffers(1, &copy);
}

void MTLRenderCommandEncoder::drawIndexedPrimitives(MTLPrimitiveType type, NSUInteger indexCount,
                                                    MTLIndexType indexType, MTLBuffer* indexBuffer,
                                                    NSUInteger indexBufferOffset, NSUInteger instanceCount)
{
    if (!CheckEncoding() || indexBuffer == nullptr || indexCount == 0 || instanceCount == 0 || !PrepareDraw())
        return;
    CommandBuffer()->RetainUntilCompleted(indexBuffer);
    // Bound after PrepareDraw for the same reason as in the indirect draw. No copy is needed here,
    // since glDrawElementsInstanced takes the byte offset of the first index itself.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer->GLName());
    glDrawElementsInstanced(MetalPrimitiveGL(type), GLsizei(indexCount),
                            indexType == MTLIndexTypeUInt16 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                            reinterpret_cast<const void*>(uintptr_t(indexBufferOffset)), GLsizei(instanceCount));
}
} // namespace metal
