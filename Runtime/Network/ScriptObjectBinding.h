#pragma once

#include "Runtime/Mono/ScriptingGCHandle.h"

// The handle a native web object holds on its managed wrapper, given the
// object's references. The wrapper's own reference does not keep the wrapper:
// while nothing else holds the native object the handle is weak, so that the
// collector finalizes a wrapper no script uses any more (the finalizer then
// releases the native object); while a request holds it too, it is strong.
inline ScriptingGCHandleWeakness ScriptObjectWeakness(int32_t references)
{
    return references > 1 ? kGCHandleStrong : kGCHandleWeak;
}

// Binds a native web object to its managed wrapper: a previous wrapper is
// detached first (the object's detach hook, then its handle goes), then the
// new one is held and the attach hook runs. Null only detaches.
template <class Native>
void BindScriptObject(Native& native, ScriptingGCHandle& handle, ScriptingObjectPtr wrapper,
                      ScriptingGCHandleWeakness weakness)
{
    if (handle.HasHandle())
    {
        native.OnScriptObjectDetached();
        handle.Release();
    }
    if (wrapper == nullptr)
        return;
    handle.Acquire(wrapper, weakness);
    native.OnScriptObjectAttached();
}
