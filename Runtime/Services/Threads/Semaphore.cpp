/*
 * Wraps an unnamed POSIX semaphore private to the process.
 */
#include "Runtime/Services/Threads/Semaphore.h"

#include <cerrno>

Semaphore::Semaphore()
{
    sem_init(&m_Semaphore, 0, 0);
}

Semaphore::~Semaphore()
{
    sem_destroy(&m_Semaphore);
}

void Semaphore::Wait()
{
    // A signal handler can interrupt the wait with EINTR; that is no wake-up, so wait again.
    while (sem_wait(&m_Semaphore) != 0 && errno == EINTR)
    {
    }
}

void Semaphore::Signal()
{
    sem_post(&m_Semaphore);
}

// No thread may be waiting here, since the semaphore is destroyed and made anew.
void Semaphore::Reset()
{
    sem_destroy(&m_Semaphore);
    sem_init(&m_Semaphore, 0, 0);
}
