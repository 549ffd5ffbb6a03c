#pragma once

#include <semaphore.h>

// Counting semaphore, created with count 0.
class Semaphore
{
public:
    Semaphore();
    ~Semaphore();
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    void Wait();
    void Signal();
    // Drops pending signals: the count is 0 again.
    void Reset();

private:
    sem_t m_Semaphore;
};
