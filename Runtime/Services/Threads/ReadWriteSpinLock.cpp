/*
 * Lets a waiting thread give up the processor between attempts.
 */
#include "Runtime/Services/Threads/ReadWriteSpinLock.h"

#include <sched.h>

void ReadWriteSpinLock::Yield()
{
    sched_yield();
}
