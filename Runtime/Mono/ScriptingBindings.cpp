/*
 * Both functions ask which thread is calling: off the main thread, one answers 0 and the other
 * raises into managed code.
 */
#include "Runtime/Mono/ScriptingBindings.h"

#include "Runtime/Services/Threads/Thread.h"

int32_t GetLogContextInstanceID(const System::Object* context)
{
    return CurrentThreadIsMainThread() ? ScriptingObjectToInstanceID(context) : 0;
}

void EnsureRunningOnMainThread()
{
    if (!CurrentThreadIsMainThread())
        RaiseCorvaException("EnsureRunningOnMainThread can only be called from the main thread");
}
