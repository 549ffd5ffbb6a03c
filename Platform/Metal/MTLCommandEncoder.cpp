/*
 * Ties an encoder to its command buffer from construction until it ends, which happens once,
 * through endEncoding or through EndAbandoned when it is released early.
 */
#include "Platform/Metal/MTLCommandEncoder.h"

#include "Platform/Metal/MTLCommandBuffer.h"
#include "Runtime/Services/Logging/LogAssert.h"

namespace metal
{
namespace
{
std::atomic<bool> s_EndedTwiceReported{false};
std::atomic<bool> s_AbandonedReported{false};
} // namespace

METAL_DEFINE_CLASS(MTLCommandEncoder, NSObject, false, nullptr)

MTLCommandEncoder::MTLCommandEncoder(MTLCommandBuffer* commandBuffer)
    : m_CommandBuffer(StrongRef<MTLCommandBuffer>::Retain(commandBuffer))
{
    // Runs before the derived part is constructed, so a virtual call on the encoder at this point
    // would reach only this class's versions.
    commandBuffer->BeginEncoder(this);
}

MTLCommandEncoder::~MTLCommandEncoder() = default;

MTLDevice* MTLCommandEncoder::device() const
{
    return m_CommandBuffer->device();
}

bool MTLCommandEncoder::CheckEncoding() const
{
    if (m_Encoding)
        return true;
    // exchange returns the old value, so one caller logs even when several threads get here
    // together.
    if (!s_EndedTwiceReported.exchange(true))
        LogReportFormat(kLogModeError, 0, "Metal layer: an encoder was used after endEncoding; the call is ignored");
    return false;
}

void MTLCommandEncoder::endEncoding()
{
    if (!CheckEncoding())
        return;
    // Comes before m_Encoding is cleared, so an override can still call methods guarded by
    // CheckEncoding.
    FinishEncoding();
    m_Encoding = false;
    m_CommandBuffer->EncoderEnded(this);
}

void MTLCommandEncoder::EndAbandoned()
{
    if (!m_Encoding)
        return;
    if (!s_AbandonedReported.exchange(true))
        LogReportFormat(kLogModeError, 0, "Metal layer: an encoder was released without endEncoding; it is ended");
    // Its GL work can only be finished in the context it was issued in.
    if (m_CommandBuffer->device()->IsContextCurrent())
        FinishEncoding();
    m_Encoding = false;
    m_CommandBuffer->EncoderEnded(this);
}
} // namespace metal
