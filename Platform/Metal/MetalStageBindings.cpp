/*
 * Records the textures, samplers and buffers an encoder sets for one shader stage. Textures are
 * bound to their GL unit as soon as they are set, while samplers and buffers are only stored for
 * the draw to read. A newly set object is also handed to the command buffer to retain, so Reset
 * can drop the references held here at the encoder's end.
 */
#include "Platform/Metal/MetalStageBindings.h"

#include "Platform/Metal/LayerDiagnostics.h"
#include "Platform/Metal/MTLBuffer.h"
#include "Platform/Metal/MTLCommandBuffer.h"
#include "Platform/Metal/MTLSamplerState.h"
#include "Platform/Metal/MTLTexture.h"

#include <GLES3/gl32.h>

namespace metal
{
namespace
{
std::atomic<bool> s_BindingIndexReported{false};

void ReportBindingIndex(const char* what, NSUInteger index)
{
    ReportOnce(s_BindingIndexReported, "Metal layer: a %s at index %u is past what a stage has; nothing is bound", what,
               unsigned(index));
}
} // namespace

StageBindings::StageBindings(MetalStage stage) : m_Stage(stage) {}

StageBindings::~StageBindings() = default;

void StageBindings::SetTexture(MTLCommandBuffer& commands, MTLTexture* texture, NSUInteger index)
{
    const uint32_t unit = TextureUnitOf(m_Stage, index);
    // Both tests are needed. Vertex index 32 would give unit 32, which is fragment texture 0, so
    // the stage's own limit must stop it; compute index 5 gives 2 x 32 + 5 = 69, which a context
    // with fewer units lacks.
    if (index >= kMetalTextureIndices || unit >= LayerTextureUnit(commands.device()->Facts()))
    {
        ReportBindingIndex("texture", index);
        return;
    }
    StrongRef<MTLTexture>& slot = m_Textures[index];
    // Skipping the GL call is right only while nothing else changes the binding on this unit.
    if (slot.get() == texture)
        return;
    glActiveTexture(GL_TEXTURE0 + unit);
    // A unit has a binding per target: the one the old texture held goes.
    if (slot && (texture == nullptr || texture->GLTarget() != slot->GLTarget()))
        glBindTexture(slot->GLTarget(), 0);
    if (texture != nullptr)
    {
        glBindTexture(texture->GLTarget(), texture->GLName());
        commands.RetainUntilCompleted(texture);
    }
    slot.reset(texture);
}

void StageBindings::SetSamplerState(MTLCommandBuffer& commands, MTLSamplerState* sampler, NSUInteger index)
{
    if (index >= kMetalSamplerIndices)
    {
        ReportBindingIndex("sampler state", index);
        return;
    }
    if (m_Samplers[index].get() == sampler)
        return;
    commands.RetainUntilCompleted(sampler);
    m_Samplers[index].reset(sampler);
}

void StageBindings::SetBuffer(MTLCommandBuffer& commands, MTLBuffer* buffer, NSUInteger offset, NSUInteger index)
{
    if (index >= kMetalBufferIndices)
    {
        ReportBindingIndex("buffer", index);
        return;
    }
    // Setting the same buffer again with another offset changes only the offset and does not
    // retain it a second time.
    if (m_Buffers[index].get() != buffer)
    {
        commands.RetainUntilCompleted(buffer);
        m_Buffers[index].reset(buffer);
    }
    m_BufferOffsets[index] = offset;
}

void StageBindings::Reset()
{
    // Unbinding uses each texture's own target, so it must come before the slot is cleared, with
    // the context current in which the textures were bound.
    for (NSUInteger index = 0; index < kMetalTextureIndices; ++index)
        if (m_Textures[index])
        {
            glActiveTexture(GL_TEXTURE0 + TextureUnitOf(m_Stage, index));
            glBindTexture(m_Textures[index]->GLTarget(), 0);
            m_Textures[index] = nullptr;
        }
    for (StrongRef<MTLSamplerState>& sampler : m_Samplers)
        sampler = nullptr;
    for (NSUInteger index = 0; index < kMetalBufferIndices; ++index)
    {
        m_Buffers[index] = nullptr;
        m_BufferOffsets[index] = 0;
    }
}

void StageBindings::SetBufferOffset(NSUInteger offset, NSUInteger index)
{
    if (index >= kMetalBufferIndices)
    {
        ReportBindingIndex("buffer offset", index);
        return;
    }
    m_BufferOffsets[index] = offset;
}
} // namespace metal
