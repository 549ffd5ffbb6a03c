#include "Platform/ManagedRuntime/StoppableLockWait.h"

#if defined(__SANITIZE_THREAD__)

#include <sanitizer/tsan_interface.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

// ThreadSanitizer's wrapper of the lock.
extern "C" int __interceptor_pthread_mutex_lock(pthread_mutex_t* mutex);

namespace
{
using TryLockFunction = int (*)(pthread_mutex_t*);

// The C library's own try-lock, past ThreadSanitizer's wrapper; looked up
// before a thread first waits this way.
std::atomic<TryLockFunction> s_TryLock{nullptr};

// A flag, not a reference: nothing here is collector memory.
thread_local bool t_Stoppable = false;

TryLockFunction FindTryLock()
{
    void* library = dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD);
    void* function = library != nullptr ? dlsym(library, "pthread_mutex_trylock") : nullptr;
    return reinterpret_cast<TryLockFunction>(function);
}

bool HeldByCallingThread(const pthread_mutex_t* mutex)
{
    return mutex->__data.__owner == gettid();
}
} // namespace

void Nakri::Detail::SetLockWaitsStoppable(bool stoppable)
{
    if (stoppable && s_TryLock.load(std::memory_order_acquire) == nullptr)
        s_TryLock.store(FindTryLock(), std::memory_order_release);
    // Without the C library's try-lock the wrapper's wait stays.
    t_Stoppable = stoppable && s_TryLock.load(std::memory_order_acquire) != nullptr;
}

// Replaces ThreadSanitizer's wrapper for the whole program: unregistered
// threads go straight on to it.
extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    if (!t_Stoppable)
        return __interceptor_pthread_mutex_lock(mutex);
    const TryLockFunction tryLock = s_TryLock.load(std::memory_order_relaxed);
    int result = tryLock(mutex);
    if (result == EBUSY && HeldByCallingThread(mutex))
    {
        // Relocking a mutex this thread holds fails or hangs as it would
        // anyway, and ThreadSanitizer sees it.
        return __interceptor_pthread_mutex_lock(mutex);
    }
    // nanosleep is a blocking call to ThreadSanitizer: a stop signal that
    // arrives while the thread sleeps is handled there.
    long pause = 10'000;
    while (result == EBUSY)
    {
        timespec interval{0, pause};
        nanosleep(&interval, nullptr);
        pause = std::min(pause * 2, 500'000L);
        result = tryLock(mutex);
    }
    if (result == 0 || result == EOWNERDEAD)
    {
        // What the wrapper tells ThreadSanitizer: a blocking acquisition, so
        // lock-order checks and happens-before stay as they were.
        __tsan_mutex_pre_lock(mutex, 0);
        __tsan_mutex_post_lock(mutex, 0, 0);
    }
    return result;
}

#endif
