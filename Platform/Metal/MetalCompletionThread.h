#pragma once

// The process's one completion thread ("MetalCompletion"): it takes the
// committed command buffers in commit order, waits for each one's fence
// (which needs no GL context) and completes it. It never calls GL. It is
// started by the first commit and stays for the process, asleep while there
// is nothing to complete, so that no device's teardown has to wait for it
// (the last reference of a device may go on it). A thread waiting for a
// buffer completes the buffers up to it itself while the completion thread
// is not at work: one buffer is completed at a time, in commit order,
// whoever does it.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

#include "Runtime/Core/Containers/StlAllocator.h"
#include "Runtime/Services/Threads/Thread.h"

namespace metal
{
class MTLCommandBuffer;

class MetalCompletionThread
{
public:
    static MetalCompletionThread& Get();

    // Takes over one reference of the buffer. Without wake the completion
    // thread is not called for it: the caller waits for it next and
    // completes it on its own thread when nothing else is at work.
    void Submit(MTLCommandBuffer* buffer, bool wake = true);
    // Until the buffer has completed (or failed), its handlers have run and
    // its references are dropped.
    void WaitUntilCompleted(const MTLCommandBuffer* buffer);
    void SetHeld(bool held);

    // How long one wait on a fence lasts before it is taken up again.
    static constexpr uint64_t kWaitSliceNanoseconds = 100000000;

private:
    MetalCompletionThread();
    static void* Run(void* self);
    void Loop();
    // Waits for the front buffer's fence and completes it, with the mutex
    // released and the turn taken; the turn is given back under it.
    void CompleteFront(std::unique_lock<std::mutex>& lock);

    Thread m_Thread;
    std::mutex m_Mutex;
    std::condition_variable m_Work;
    std::condition_variable m_Done;
    std::deque<MTLCommandBuffer*, stl_allocator<MTLCommandBuffer*, kMemGfxDevice>> m_Pending;
    bool m_Held = false;
    // Someone is completing the front buffer.
    bool m_Busy = false;
};
} // namespace metal
