// The Metal device's random-write targets: textures or compute buffers that
// each draw binds for the fragment stage at their index.

#include "Platform/Metal/MTLRenderCommandEncoder.h"
#include "Runtime/GfxDevice/metal/BufferMetal.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>

namespace
{
// Negative indices too: the engine has no other use for them here.
bool IsRandomWriteIndexMetal(int index, int count)
{
    if (index >= 0 && index < count)
        return true;
    LogReportFormat(kLogModeWarning, 0, "Random write target index out of bounds");
    return false;
}
} // namespace

void GfxDeviceMetal::SetRandomWriteTargetTexture(int index, TextureID texture)
{
    if (!IsRandomWriteIndexMetal(index, kRandomWriteTargetCount))
        return;
    m_HighestRandomWriteTarget = std::max(m_HighestRandomWriteTarget, index);
    m_RandomWriteTextures[index] = texture;
    m_RandomWriteBuffers[index] = ComputeBufferID();
}

void GfxDeviceMetal::SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer)
{
    if (!IsRandomWriteIndexMetal(index, kRandomWriteTargetCount))
        return;
    m_HighestRandomWriteTarget = std::max(m_HighestRandomWriteTarget, index);
    m_RandomWriteBuffers[index] = buffer;
    m_RandomWriteTextures[index] = TextureID();
}

void GfxDeviceMetal::ClearRandomWriteTargets()
{
    for (int i = 0; i < kRandomWriteTargetCount; ++i)
    {
        m_RandomWriteTextures[i] = TextureID();
        m_RandomWriteBuffers[i] = ComputeBufferID();
    }
    m_HighestRandomWriteTarget = -1;
}

bool GfxDeviceMetal::HasActiveRandomWriteTarget() const
{
    return m_HighestRandomWriteTarget != -1;
}

void GfxDeviceMetal::BindRandomWriteTargetsMetal()
{
    metal::MTLRenderCommandEncoder* encoder = m_Commands.RenderEncoder();
    for (int index = 0; index <= m_HighestRandomWriteTarget; ++index)
    {
        if (m_RandomWriteTextures[index].IsValid())
        {
            const GfxTextureBinding binding{index, -1, m_RandomWriteTextures[index]};
            SetTextures(kShaderStageFragment, 1, &binding);
            continue;
        }
        BufferMetal* buffer = FindComputeBufferMetal(m_RandomWriteBuffers[index]);
        if (buffer == nullptr)
            continue;
        buffer->Stamp();
        const MetalBufferSlice& slice = buffer->GetSlice();
        metal::Send(encoder, &metal::MTLRenderCommandEncoder::setFragmentBuffer, slice.buffer.get(),
                    metal::NSUInteger(slice.offset), metal::NSUInteger(index));
        buffer->SetWriteCommandBuffer(m_Commands.CommandBuffer());
        if (buffer->HasCounter())
            buffer->SetCounterCommandBuffer(m_Commands.CommandBuffer());
    }
}
