#pragma once

// A command buffer: the GL work encoded for it goes to the driver as it is
// encoded, on the encoding thread's context; commit puts an EGL fence after
// it and hands the buffer to the completion thread ("MetalCompletion"),
// which waits for the fence, marks the buffer completed and runs its
// handlers, in commit order. Encode and commit on one thread: the fence
// covers the committing thread's context only. Until it completes the
// buffer keeps alive what its work references. A lost context or a fence
// that fails completes the buffer with the error status, still running its
// handlers, so nothing waits forever.

#include "Platform/Metal/MTLDevice.h"
#include "Platform/Metal/NSError.h"
#include "Runtime/Core/Containers/DynamicArray.h"

#include <atomic>
#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace metal
{
class MTLBlitCommandEncoder;
class MTLCommandEncoder;
class MTLComputeCommandEncoder;
class MTLCommandQueue;
class MTLRenderCommandEncoder;
class MTLRenderPassDescriptor;
class MetalDrawable;

enum MTLCommandBufferStatus : NSUInteger
{
    MTLCommandBufferStatusNotEnqueued = 0,
    MTLCommandBufferStatusEnqueued = 1,
    MTLCommandBufferStatusCommitted = 2,
    MTLCommandBufferStatusScheduled = 3,
    MTLCommandBufferStatusCompleted = 4,
    MTLCommandBufferStatusError = 5,
};

class MTLCommandBuffer;

// A completion handler: any callable taking the command buffer, kept in
// place (no allocation) up to kCapacity bytes of captures.
class MTLCommandBufferHandler
{
public:
    static constexpr size_t kCapacity = 48;

    template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, MTLCommandBufferHandler> &&
                                                std::is_invocable_v<std::decay_t<F>&, MTLCommandBuffer*>>>
    MTLCommandBufferHandler(F&& function)
    {
        typedef std::decay_t<F> Function;
        static_assert(sizeof(Function) <= kCapacity && alignof(Function) <= alignof(std::max_align_t),
                      "a completion handler keeps at most kCapacity bytes of captures");
        static_assert(std::is_nothrow_move_constructible_v<Function>);
        new (m_Storage) Function(std::forward<F>(function));
        m_Call = [](void* storage, MTLCommandBuffer* buffer) { (*static_cast<Function*>(storage))(buffer); };
        m_Relocate = [](void* from, void* to)
        {
            Function* source = static_cast<Function*>(from);
            if (to != nullptr)
                new (to) Function(std::move(*source));
            source->~Function();
        };
    }
    MTLCommandBufferHandler(MTLCommandBufferHandler&& other) noexcept { Take(other); }
    MTLCommandBufferHandler& operator=(MTLCommandBufferHandler&& other) noexcept
    {
        if (this != &other)
        {
            Clear();
            Take(other);
        }
        return *this;
    }
    ~MTLCommandBufferHandler() { Clear(); }

    void operator()(MTLCommandBuffer* buffer)
    {
        if (m_Call != nullptr)
            m_Call(m_Storage, buffer);
    }

private:
    void Take(MTLCommandBufferHandler& other)
    {
        m_Call = other.m_Call;
        m_Relocate = other.m_Relocate;
        if (m_Relocate != nullptr)
            m_Relocate(other.m_Storage, m_Storage);
        other.m_Call = nullptr;
        other.m_Relocate = nullptr;
    }
    void Clear()
    {
        if (m_Relocate != nullptr)
            m_Relocate(m_Storage, nullptr);
        m_Call = nullptr;
        m_Relocate = nullptr;
    }

    alignas(std::max_align_t) unsigned char m_Storage[kCapacity];
    void (*m_Call)(void*, MTLCommandBuffer*) = nullptr;
    void (*m_Relocate)(void*, void*) = nullptr;
};

class MTLCommandBuffer final : public NSObject
{
    METAL_DECLARE_CLASS()
public:
    MTLCommandBufferStatus status() const { return MTLCommandBufferStatus(m_Status.load(std::memory_order_acquire)); }
    // Nil unless the status is the error status.
    NSError* error() const;
    MTLCommandQueue* commandQueue() const { return m_Queue; }
    MTLDevice* device() const;

    // Takes the buffer's place in the queue's order (commit does it too).
    void enqueue();
    // Once; the buffer must have been encoded on the calling thread.
    void commit();
    // Returns once the buffer has completed and its handlers have run; at
    // once for a buffer not committed (reported once).
    void waitUntilCompleted();
    // commit and waitUntilCompleted, the buffer completed on the calling
    // thread unless the completion thread is at work (no hand-over).
    void commitAndWaitUntilCompleted();
    // Before commit (later ones are reported once and never run). Handlers
    // run on the completion thread, in the order they were added.
    void addCompletedHandler(MTLCommandBufferHandler handler);

    // Encoders, autoreleased, made on the calling thread with its context of
    // the device current; nil for a nil descriptor, after commit (reported
    // once) or when the context cannot be made current. An encoder still
    // encoding is ended first (reported once).
    MTLRenderCommandEncoder* renderCommandEncoderWithDescriptor(const MTLRenderPassDescriptor* descriptor);
    MTLBlitCommandEncoder* blitCommandEncoder();
    MTLComputeCommandEncoder* computeCommandEncoder();
    // The drawable is presented when the buffer is committed, after its
    // work (on the committing thread). Nil does nothing; after commit it is
    // reported once and ignored.
    void presentDrawable(MetalDrawable* drawable);

    // The layer's own: what the buffer's work uses stays alive until the
    // buffer completes.
    void RetainUntilCompleted(NSObject* object);
    // The encoder that is encoding, or null.
    MTLCommandEncoder* ActiveEncoder() const { return m_ActiveEncoder; }
    // From the encoders.
    void BeginEncoder(MTLCommandEncoder* encoder);
    void EncoderEnded(MTLCommandEncoder* encoder);

    explicit MTLCommandBuffer(MTLCommandQueue* queue);

protected:
    ~MTLCommandBuffer() override;

private:
    friend class MetalCompletionThread;
    // On the completion thread.
    void Finish(bool failed, const char* reason);
    // Not committed, with the calling thread's context current; reported
    // once after commit.
    bool ReadyForEncoder();
    // Commits, handing the buffer to the completion thread, which is woken
    // for it or not.
    void Commit(bool wakeCompletionThread);

    StrongRef<MTLCommandQueue> m_Queue;
    std::atomic<uint32_t> m_Status{MTLCommandBufferStatusNotEnqueued};
    // Completed or failed, with the handlers run and the references dropped.
    std::atomic<bool> m_Finished{false};
    dynamic_array<MTLCommandBufferHandler> m_Handlers = dynamic_array<MTLCommandBufferHandler>(kMemGfxDevice);
    dynamic_array<NSObject*> m_Retained = dynamic_array<NSObject*>(kMemGfxDevice);
    // Presented at commit; each is also in m_Retained.
    dynamic_array<MetalDrawable*> m_Drawables = dynamic_array<MetalDrawable*>(kMemGfxDevice);
    MTLCommandEncoder* m_ActiveEncoder = nullptr;
    StrongRef<NSError> m_Error;
    // Set by commit for the completion thread.
    void* m_Display = nullptr;
    void* m_Fence = nullptr;
    const char* m_FailureReason = nullptr;
};

// A test switch: while held, no command buffer completes (they wait in
// commit order); releasing lets them complete.
void SetCommandBufferCompletionsHeld(bool held);
} // namespace metal
