/*
 * Takes a command buffer from encoding through commit to completion. Encoders register here one at
 * a time, and objects in use are retained here. Commit presents the drawables, puts a fence behind
 * the GL commands and submits the buffer to the completion thread; Finish then publishes the
 * result, runs the handlers and drops the references. The atomic status guards each stage, and
 * comparisons with Enqueued rely on the later states having greater values.
 */
#include "Platform/Metal/MTLCommandBuffer.h"

#include "Platform/Metal/GpuSync.h"
#include "Platform/Metal/LayerDiagnostics.h"
#include "Platform/Metal/MTLBlitCommandEncoder.h"
#include "Platform/Metal/MTLCommandQueue.h"
#include "Platform/Metal/MTLComputeCommandEncoder.h"
#include "Platform/Metal/MTLRenderCommandEncoder.h"
#include "Platform/Metal/MetalCompletionThread.h"
#include "Platform/Metal/MetalLayer.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <EGL/egl.h>
#include <GLES3/gl31.h>
// After the core header, whose macros it uses.
#include <GLES2/gl2ext.h>

#include <utility>

namespace metal
{
METAL_DEFINE_CLASS(MTLCommandBuffer, NSObject, false, nullptr)

namespace
{
// Each flag covers the whole process, not one buffer. s_EncoderStillEncoding serves both Commit
// and BeginEncoder, so a report from one silences the other.
std::atomic<bool> s_CommittedTwice{false};
std::atomic<bool> s_HandlerAfterCommit{false};
std::atomic<bool> s_WaitBeforeCommit{false};
std::atomic<bool> s_Failed{false};
std::atomic<bool> s_EncoderAfterCommit{false};
std::atomic<bool> s_EncoderStillEncoding{false};
std::atomic<bool> s_PresentAfterCommit{false};

constexpr NSInteger kCommandBufferErrorCode = 1;
} // namespace

MTLCommandBuffer::MTLCommandBuffer(MTLCommandQueue* queue) : m_Queue(StrongRef<MTLCommandQueue>::Retain(queue)) {}

MTLCommandBuffer::~MTLCommandBuffer()
{
    // A buffer never committed still holds its references.
    for (NSObject* object : m_Retained)
        object->release();
}

MTLDevice* MTLCommandBuffer::device() const
{
    return m_Queue->device();
}

NSError* MTLCommandBuffer::error() const
{
    // Finish writes m_Error before it stores the error status, so the status is the signal that
    // the error may be read.
    return status() == MTLCommandBufferStatusError ? m_Error.get() : nullptr;
}

void MTLCommandBuffer::enqueue()
{
    uint32_t expected = MTLCommandBufferStatusNotEnqueued;
    // The exchange succeeds only from NotEnqueued, so a call after commit cannot move the status
    // back.
    m_Status.compare_exchange_strong(expected, MTLCommandBufferStatusEnqueued, std::memory_order_acq_rel);
}

void MTLCommandBuffer::commit()
{
    Commit(true);
}

void MTLCommandBuffer::commitAndWaitUntilCompleted()
{
    Commit(false);
    waitUntilCompleted();
}

void MTLCommandBuffer::Commit(bool wakeCompletionThread)
{
    if (status() > MTLCommandBufferStatusEnqueued)
    {
        ReportOnce(s_CommittedTwice, "Metal layer: a command buffer was committed twice; the second commit is ignored");
        return;
    }
    if (m_ActiveEncoder != nullptr)
    {
        ReportOnce(s_EncoderStillEncoding, "Metal layer: a command buffer was committed with an encoder still "
                                           "encoding; the encoder is ended first");
        // Ended before the fence is made, so that GL commands issued while ending lie in front of
        // the fence.
        m_ActiveEncoder->endEncoding();
    }
    const GpuSyncFunctions& sync = GetGpuSyncFunctions();
    // A failure does not return early: the reason travels with the buffer, which is submitted all
    // the same so that its handlers can run.
    const char* reason = nullptr;
    if (!device()->MakeContextCurrent())
        reason = "its OpenGL ES context is lost";
    else if (sync.resetStatus() != 0)
        reason = "its OpenGL ES context was reset";
    else
    {
        // Presenting comes before the fence, so the fence also covers GL commands the drawables
        // issue on this context.
        for (MetalDrawable* drawable : m_Drawables)
            drawable->Present();
        // Shader writes into mapped buffers reach the CPU by the fence.
        glMemoryBarrier(GL_CLIENT_MAPPED_BUFFER_BARRIER_BIT_EXT);
        m_Display = eglGetCurrentDisplay();
        m_Fence = sync.createFence(m_Display);
        // The fence wait does not flush by itself, so this flush is what sends the commands and
        // the fence to the GPU.
        glFlush();
        if (m_Fence == nullptr)
            reason = "its fence could not be made";
    }
    // The reasons are string literals, so the pointer stays valid after this function returns.
    m_FailureReason = reason;
    // Stored before Submit, because the completion thread may finish the buffer at once and a
    // later store would overwrite its final status.
    m_Status.store(MTLCommandBufferStatusCommitted, std::memory_order_release);
    // The completion thread holds the buffer until it is done.
    retain();
    // The reference must be taken before this call, since the caller's own may be gone before the
    // buffer is finished.
    MetalCompletionThread::Get().Submit(this, wakeCompletionThread);
}

void MTLCommandBuffer::waitUntilCompleted()
{
    if (status() < MTLCommandBufferStatusCommitted)
    {
        ReportOnce(s_WaitBeforeCommit, "Metal layer: waitUntilCompleted on a command buffer that is not committed");
        return;
    }
    MetalCompletionThread::Get().WaitUntilCompleted(this);
}

void MTLCommandBuffer::addCompletedHandler(MTLCommandBufferHandler handler)
{
    // Finish walks the handler list without a lock. Refusing additions after commit keeps the list
    // unchanged, even when a handler tries to add another.
    if (status() > MTLCommandBufferStatusEnqueued)
    {
        ReportOnce(s_HandlerAfterCommit, "Metal layer: a completion handler was added after commit; it will not run");
        return;
    }
    m_Handlers.emplace_back(std::move(handler));
}

MTLRenderCommandEncoder* MTLCommandBuffer::renderCommandEncoderWithDescriptor(const MTLRenderPassDescriptor* descriptor)
{
    if (descriptor == nullptr)
        return nullptr;
    if (!ReadyForEncoder())
        return nullptr;
    return Autorelease(detail::NewObject<MTLRenderCommandEncoder>(this, *descriptor));
}

// Also makes the device's context current on the calling thread, because encoders issue GL
// commands directly. If that fails, the caller gets no encoder.
bool MTLCommandBuffer::ReadyForEncoder()
{
    if (status() > MTLCommandBufferStatusEnqueued)
    {
        ReportOnce(s_EncoderAfterCommit, "Metal layer: an encoder was asked of a committed command buffer");
        return false;
    }
    return device()->MakeContextCurrent();
}

MTLBlitCommandEncoder* MTLCommandBuffer::blitCommandEncoder()
{
    if (!ReadyForEncoder())
        return nullptr;
    return Autorelease(detail::NewObject<MTLBlitCommandEncoder>(this));
}

MTLComputeCommandEncoder* MTLCommandBuffer::computeCommandEncoder()
{
    if (!ReadyForEncoder())
        return nullptr;
    return Autorelease(detail::NewObject<MTLComputeCommandEncoder>(this));
}

void MTLCommandBuffer::presentDrawable(MetalDrawable* drawable)
{
    if (drawable == nullptr)
        return;
    if (status() > MTLCommandBufferStatusEnqueued)
    {
        ReportOnce(s_PresentAfterCommit, "Metal layer: a drawable was presented on a committed command buffer");
        return;
    }
    // m_Drawables holds plain pointers; this reference keeps them valid until Finish. A drawable
    // passed twice is listed twice and presented twice.
    RetainUntilCompleted(drawable);
    m_Drawables.push_back(drawable);
}

void MTLCommandBuffer::BeginEncoder(MTLCommandEncoder* encoder)
{
    if (m_ActiveEncoder != nullptr && m_ActiveEncoder != encoder)
    {
        ReportOnce(s_EncoderStillEncoding,
                   "Metal layer: an encoder was made while another was encoding; the other is ended first");
        m_ActiveEncoder->endEncoding();
    }
    // Set after the other encoder has ended, so that its EncoderEnded call cannot clear the new
    // one.
    m_ActiveEncoder = encoder;
}

void MTLCommandBuffer::EncoderEnded(MTLCommandEncoder* encoder)
{
    // An encoder that ends after another has taken its place leaves the newer one active.
    if (m_ActiveEncoder == encoder)
        m_ActiveEncoder = nullptr;
}

// Takes one reference per call without looking for duplicates: an object passed twice is retained
// twice and later released twice.
void MTLCommandBuffer::RetainUntilCompleted(NSObject* object)
{
    if (object == nullptr)
        return;
    object->retain();
    m_Retained.push_back(object);
}

void MTLCommandBuffer::Finish(bool failed, const char* reason)
{
    if (failed)
    {
        m_Error = NSError::allocInit(kCommandBufferErrorCode, "The command buffer failed", reason);
        if (!s_Failed.exchange(true))
            LogReportFormat(kLogModeError, 0, "Metal layer: a command buffer failed (%s); its handlers still run",
                            reason);
    }
    // Published before the handlers run, so that they see the final status and, after a failure,
    // the error.
    m_Status.store(failed ? MTLCommandBufferStatusError : MTLCommandBufferStatusCompleted, std::memory_order_release);
    for (MTLCommandBufferHandler& handler : m_Handlers)
        handler(this);
    m_Handlers.clear();
    // The plain pointers go before the references that keep the drawables alive.
    m_Drawables.clear();
    dynamic_array<NSObject*> retained(kMemGfxDevice);
    // The list is emptied before anything is released, so m_Retained no longer names these objects
    // and the destructor cannot release them again.
    std::swap(retained, m_Retained);
    for (NSObject* object : retained)
        object->release();
    // Set last: whoever sees it true knows that the handlers have returned and the retained
    // objects have been released.
    m_Finished.store(true, std::memory_order_release);
}

void SetCommandBufferCompletionsHeld(bool held)
{
    MetalCompletionThread::Get().SetHeld(held);
}
} // namespace metal
