#pragma once

#include <pthread.h>

// Recursive: the same thread may lock again; each Lock needs its Unlock.
// Constant-initialised, so a static Mutex is usable before any constructor
// of its translation unit has run.
class Mutex
{
public:
    constexpr Mutex() : m_Mutex(PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP) {}
    ~Mutex() { pthread_mutex_destroy(&m_Mutex); }
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void Lock() { pthread_mutex_lock(&m_Mutex); }
    void Unlock() { pthread_mutex_unlock(&m_Mutex); }
    bool TryLock() { return pthread_mutex_trylock(&m_Mutex) == 0; }
    // Waits until no other thread holds the mutex.
    void BlockUntilUnlocked()
    {
        Lock();
        Unlock();
    }

private:
    pthread_mutex_t m_Mutex;
};

class ScopedLock
{
public:
    explicit ScopedLock(Mutex& mutex) : m_Mutex(&mutex) { m_Mutex->Lock(); }
    ~ScopedLock() { m_Mutex->Unlock(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    Mutex* m_Mutex;
};
