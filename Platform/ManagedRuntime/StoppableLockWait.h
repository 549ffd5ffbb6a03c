#pragma once

// The collector stops the world by signalling every registered thread. Under
// ThreadSanitizer a signal is held back until the thread leaves an
// intercepted call or waits in one that it knows blocks; waiting for a
// contended mutex is neither, so a registered thread queued on a lock that
// the collecting thread holds (the collector's own allocation lock, or a
// runtime lock held around an allocation) would never stop, and the
// collection would wait for it forever. In such builds a registered thread
// waits for a mutex in short sleeps instead, where the signal gets through.
namespace Nakri::Detail
{
#if defined(__SANITIZE_THREAD__)
// The calling thread has been registered with the collector (true) or
// unregistered from it (false).
void SetLockWaitsStoppable(bool stoppable);
#else
inline void SetLockWaitsStoppable(bool) {}
#endif
} // namespace Nakri::Detail
