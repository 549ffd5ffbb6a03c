/*
 * Collects compute bindings and runs kernels with them, issuing the GL commands straight away. The
 * setters keep the pipeline and pass resources to m_Bindings. Both dispatch methods check their
 * arguments, then call PrepareDispatch, which picks the program for the threadgroup size and
 * applies the bindings that the kernel's header declares. A program of 0 means that nothing is
 * dispatched. Setters and dispatches ask CheckEncoding first, so an ended encoder ignores them.
 */
#include "Platform/Metal/MTLComputeCommandEncoder.h"

#include "Platform/Metal/LayerDiagnostics.h"
#include "Platform/Metal/MTLBuffer.h"
#include "Platform/Metal/MTLCommandBuffer.h"
#include "Platform/Metal/MTLComputePipelineState.h"
#include "Platform/Metal/MTLPixelFormat.h"
#include "Platform/Metal/MTLSamplerState.h"

#include <GLES3/gl31.h>

#include <atomic>

namespace metal
{
METAL_DEFINE_CLASS(MTLComputeCommandEncoder, MTLCommandEncoder, false, nullptr)

namespace
{
std::atomic<bool> s_NoComputePipelineReported{false};
std::atomic<bool> s_IndirectOutsideReported{false};
std::atomic<bool> s_GroupsOutsideReported{false};
} // namespace

MTLComputeCommandEncoder::MTLComputeCommandEncoder(MTLCommandBuffer* commandBuffer) : MTLCommandEncoder(commandBuffer)
{
}

MTLComputeCommandEncoder::~MTLComputeCommandEncoder()
{
    // Has to be called from this destructor: by the time the base destructor runs, the virtual
    // call would no longer reach this class's FinishEncoding.
    EndAbandoned();
}

void MTLComputeCommandEncoder::FinishEncoding()
{
    // The dispatches have already been issued, so ending only drops what the encoder holds.
    m_Bindings.Reset();
    m_Pipeline.reset();
}

void MTLComputeCommandEncoder::setTexture(MTLTexture* texture, NSUInteger index)
{
    if (CheckEncoding())
        m_Bindings.SetTexture(*CommandBuffer(), texture, index);
}

void MTLComputeCommandEncoder::setSamplerState(MTLSamplerState* sampler, NSUInteger index)
{
    if (CheckEncoding())
        m_Bindings.SetSamplerState(*CommandBuffer(), sampler, index);
}

void MTLComputeCommandEncoder::setBuffer(MTLBuffer* buffer, NSUInteger offset, NSUInteger index)
{
    if (CheckEncoding())
        m_Bindings.SetBuffer(*CommandBuffer(), buffer, offset, index);
}

void MTLComputeCommandEncoder::setComputePipelineState(MTLComputePipelineState* state)
{
    if (!CheckEncoding())
        return;
    m_Pipeline = StrongRef<MTLComputePipelineState>::Retain(state);
    // The encoder lets go of the state when it ends, possibly before the GPU has run the dispatch,
    // so the command buffer holds it until completion.
    if (state != nullptr)
        CommandBuffer()->RetainUntilCompleted(state);
}

uint32_t MTLComputeCommandEncoder::PrepareDispatch(const MTLSize& threads)
{
    if (!m_Pipeline)
    {
        ReportOnce(s_NoComputePipelineReported,
                   "Metal layer: a dispatch without a compute pipeline state runs nothing");
        return 0;
    }
    // The first dispatch with a new threadgroup size links a program here; later ones find it
    // stored.
    const GLuint program = m_Pipeline->ProgramFor(threads);
    if (program == 0)
        return 0;
    glUseProgram(program);
    const MetalShaderHeader& header = m_Pipeline->Function()->Header();
    for (const MetalShaderBuffer& declared : header.buffers)
    {
        const MTLBuffer* buffer = m_Bindings.BufferAt(declared.index);
        const NSUInteger offset = m_Bindings.BufferOffsetAt(declared.index);
        // An offset equal to the length would leave a range of 0 bytes, which GL rejects. A buffer
        // of 256 bytes bound at offset 64 gets the remaining 192.
        if (buffer == nullptr || offset >= buffer->length())
            continue;
        // The same index is either block kind; binding both is harmless.
        const GLuint binding = BufferBindingOf(kMetalStageCompute, declared.index);
        glBindBufferRange(GL_UNIFORM_BUFFER, binding, buffer->GLName(), GLintptr(offset),
                          GLsizeiptr(buffer->length() - offset));
        glBindBufferRange(GL_SHADER_STORAGE_BUFFER, binding, buffer->GLName(), GLintptr(offset),
                          GLsizeiptr(buffer->length() - offset));
    }
    for (const MetalShaderTexture& texture : header.textures)
    {
        if (m_Pipeline->IsImage(texture))
        {
            const MTLTexture* image = m_Bindings.TextureAt(texture.textureIndex);
            const PixelFormatGL* format = image != nullptr ? GetPixelFormatGL(image->pixelFormat()) : nullptr;
            // Binds mip level 0. For anything but a plain 2D texture the layered flag is GL_TRUE,
            // which gives the kernel all layers, slices or faces, and GL then ignores the layer
            // argument.
            if (format != nullptr)
                glBindImageTexture(GLuint(texture.textureIndex), image->GLName(), 0,
                                   image->textureType() != MTLTextureType2D ? GL_TRUE : GL_FALSE, 0, GL_READ_WRITE,
                                   format->internalFormat);
            continue;
        }
        // The header pairs a texture with a sampler by index, while GL wants the sampler object on
        // the texture's own unit. Sampler 0 makes GL use the texture's own parameters.
        const MTLSamplerState* sampler = m_Bindings.SamplerStateAt(texture.samplerIndex);
        glBindSampler(TextureUnitOf(kMetalStageCompute, texture.textureIndex),
                      sampler != nullptr ? sampler->GLName() : 0);
    }
    return program;
}

void MTLComputeCommandEncoder::dispatchThreadgroups(const MTLSize& groups, const MTLSize& threadsPerThreadgroup)
{
    // The empty counts are tested before PrepareDispatch, so an empty dispatch neither links a
    // program nor changes GL bindings.
    if (!CheckEncoding() || groups.width == 0 || groups.height == 0 || groups.depth == 0 ||
        PrepareDispatch(threadsPerThreadgroup) == 0)
        return;
    GLint limits[3] = {0, 0, 0};
    for (GLuint axis = 0; axis < 3; ++axis)
        glGetIntegeri_v(GL_MAX_COMPUTE_WORK_GROUP_COUNT, axis, &limits[axis]);
    // Compared before the counts are narrowed to GLuint: where NSUInteger has 64 bits, a width of
    // 4294967297 would otherwise be cut to 1 and run.
    if (groups.width > NSUInteger(limits[0]) || groups.height > NSUInteger(limits[1]) ||
        groups.depth > NSUInteger(limits[2]))
    {
        ReportOnce(s_GroupsOutsideReported, "Metal layer: a dispatch of more groups than the device runs");
        return;
    }
    glDispatchCompute(GLuint(groups.width), GLuint(groups.height), GLuint(groups.depth));
    // Issued after each dispatch, so that the next one in the same pass can read what this one
    // wrote.
    glMemoryBarrier(GL_ALL_BARRIER_BITS);
}

void MTLComputeCommandEncoder::dispatchThreadgroupsWithIndirectBuffer(MTLBuffer* indirectBuffer,
                                                                      NSUInteger indirectBufferOffset,
                                                                      const MTLSize& threadsPerThreadgroup)
{
    if (!CheckEncoding() || indirectBuffer == nullptr)
        return;
    // GL also wants the offset a multiple of 4.
    if (indirectBufferOffset % 4 != 0 || indirectBufferOffset > indirectBuffer->length() ||
        indirectBuffer->length() - indirectBufferOffset < 12)
    {
        // The offset is compared with the length before the subtraction, which therefore cannot
        // wrap. In a buffer of 20 bytes, offset 8 leaves exactly the 12 bytes needed, while offset
        // 12 leaves 8 and is refused.
        ReportOnce(s_IndirectOutsideReported,
                   "Metal layer: indirect dispatch arguments outside their buffer run nothing");
        return;
    }
    if (PrepareDispatch(threadsPerThreadgroup) == 0)
        return;
    // The GPU reads the counts when it reaches the command, which can be after the caller has
    // released the buffer.
    CommandBuffer()->RetainUntilCompleted(indirectBuffer);
    glBindBuffer(GL_DISPATCH_INDIRECT_BUFFER, indirectBuffer->GLName());
    glDispatchComputeIndirect(GLintptr(indirectBufferOffset));
    glBindBuffer(GL_DISPATCH_INDIRECT_BUFFER, 0);
    glMemoryBarrier(GL_ALL_BARRIER_BITS);
}
} // namespace metal
