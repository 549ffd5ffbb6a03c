#include "Runtime/Mono/ScriptingGCHandle.h"

#include <atomic>

namespace
{
std::atomic<ScriptingGCBackend*> s_Backend{nullptr};
}

void SetScriptingGCBackend(ScriptingGCBackend* backend)
{
    s_Backend.store(backend, std::memory_order_release);
}

ScriptingGCBackend* GetScriptingGCBackend()
{
    return s_Backend.load(std::memory_order_acquire);
}

ScriptingObjectPtr GetGCHandleTarget(uint32_t handle)
{
    ScriptingGCBackend* backend = GetScriptingGCBackend();
    if (backend == nullptr || handle == ScriptingGCHandle::kNoHandle)
        return nullptr;
    return backend->GetHandleTarget(handle);
}

void SetCachedPtrOnScriptingWrapper(ScriptingObjectPtr wrapper, void* nativeObject)
{
    ScriptingGCBackend* backend = GetScriptingGCBackend();
    if (backend != nullptr && wrapper != nullptr)
        backend->SetCachedPtrOnWrapper(wrapper, nativeObject);
}

void ScriptingGCHandle::Acquire(ScriptingObjectPtr object, ScriptingGCHandleWeakness weakness)
{
    Release();
    m_Weakness = weakness;
    ScriptingGCBackend* backend = GetScriptingGCBackend();
    if (object == nullptr || backend == nullptr)
        return;
    m_Handle = backend->CreateHandle(object, weakness);
    if (weakness == kGCHandleStrong)
        m_Object = object;
}

void ScriptingGCHandle::Release()
{
    if (m_Handle != kNoHandle)
    {
        if (ScriptingGCBackend* backend = GetScriptingGCBackend())
            backend->FreeHandle(m_Handle);
    }
    m_Handle = kNoHandle;
    m_Object = nullptr;
}

ScriptingObjectPtr ScriptingGCHandle::Resolve() const
{
    if (m_Handle == kNoHandle)
        return nullptr;
    if (m_Weakness == kGCHandleStrong)
        return m_Object;
    return GetGCHandleTarget(m_Handle);
}
