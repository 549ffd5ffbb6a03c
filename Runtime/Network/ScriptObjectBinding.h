#pragma once

#include "Runtime/Mono/ScriptingGCHandle.h"

// Binds a native web object to its managed wrapper: a previous wrapper is
// detached first (the object's detach hook, then its handle goes), then the
// new one is held strongly and the attach hook runs. Null only detaches.
template <class Native> void BindScriptObject(Native& native, ScriptingGCHandle& handle, ScriptingObjectPtr wrapper)
{
    if (handle.HasHandle())
    {
        native.OnScriptObjectDetached();
        handle.Release();
    }
    if (wrapper == nullptr)
        return;
    handle.AcquireStrong(wrapper);
    native.OnScriptObjectAttached();
}
