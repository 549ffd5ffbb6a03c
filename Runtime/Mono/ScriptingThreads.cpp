/*
 * Attaches threads other than the main one to the managed runtime on demand, and leaves them
 * attached afterwards.
 */
#include "Runtime/Mono/ScriptingThreads.h"

#include "Runtime/Services/Threads/Thread.h"

#include "Platform/ManagedRuntime/Thread.h"

void AttachCurrentThreadToScripting(Nakri::Domain* domain)
{
    if (CurrentThreadIsMainThread())
        return;
    if (Nakri::GetCurrentThread() == nullptr)
        Nakri::AttachCurrentThread(domain);
}

void DetachCurrentThreadFromScripting() {}
