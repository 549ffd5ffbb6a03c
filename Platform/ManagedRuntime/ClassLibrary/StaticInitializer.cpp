/*
 * Holds the slow path of Ensure: the first thread in runs the body under the mutex, and the others
 * wait there for its outcome.
 */
#include "Platform/ManagedRuntime/ClassLibrary/StaticInitializer.h"

#include "Platform/ManagedRuntime/ManagedException.h"

namespace Nakri
{
void StaticInitializer::RunOnce()
{
    // This must precede the lock: a body that reaches its own Ensure would otherwise lock a mutex
    // its thread already holds.
    if (m_Runner.load(std::memory_order_relaxed) == std::this_thread::get_id())
        return;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_State.load(std::memory_order_relaxed) == kNotRun)
        {
            m_State.store(kRunning, std::memory_order_relaxed);
            m_Runner.store(std::this_thread::get_id(), std::memory_order_relaxed);
            m_Failure = RunGuarded(m_Body);
            m_Runner.store(std::thread::id(), std::memory_order_relaxed);
            // The release store pairs with the acquire load in Ensure, so a thread that sees kDone
            // also sees the body's writes.
            m_State.store(m_Failure != nullptr ? kFailed : kDone, std::memory_order_release);
        }
    }
    if (m_Failure != nullptr)
        Raise(m_Failure);
}
} // namespace Nakri
