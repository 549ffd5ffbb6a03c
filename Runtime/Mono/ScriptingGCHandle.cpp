/*
 * Ties native objects to their managed ones through garbage-collector handles, which come from one
 * process-wide backend. Acquire and SetWeakness take handles, Release gives them back, and a
 * lookup answers from the cached object or asks the backend for the handle's target. Without a
 * backend no handle is taken and targets are null. Readers take no lock, so the order in which the
 * three atomic fields are written matters.
 */
#include "Runtime/Mono/ScriptingGCHandle.h"

namespace
{
std::atomic<ScriptingGCBackend*> s_Backend{nullptr};
}

void SetScriptingGCBackend(ScriptingGCBackend* backend)
{
    // Pairs with the acquire load in the getter: a thread that sees the pointer also sees the
    // backend's finished construction.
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
    m_Weakness.store(weakness, std::memory_order_release);
    ScriptingGCBackend* backend = GetScriptingGCBackend();
    if (object == nullptr || backend == nullptr)
        return;
    const uint32_t handle = backend->CreateHandle(object, weakness);
    // Without a handle nothing keeps the object alive: it is not kept either.
    if (handle == kNoHandle)
        return;
    m_Handle.store(handle, std::memory_order_release);
    // The object of a weak handle is not cached, or Resolve would go on returning it after its
    // collection.
    if (weakness != kGCHandleWeak)
        m_Object.store(object, std::memory_order_release);
}

void ScriptingGCHandle::Release()
{
    // The number is saved first, so that it can be freed after the fields stop showing it.
    const uint32_t handle = m_Handle.load(std::memory_order_acquire);
    m_Object.store(nullptr, std::memory_order_release);
    m_Handle.store(kNoHandle, std::memory_order_release);
    m_Weakness.store(kGCHandleNone, std::memory_order_release);
    if (handle != kNoHandle)
    {
        if (ScriptingGCBackend* backend = GetScriptingGCBackend())
            backend->FreeHandle(handle);
    }
}

void ScriptingGCHandle::SetWeakness(ScriptingGCHandleWeakness weakness)
{
    const uint32_t previous = GetHandle();
    ScriptingGCBackend* backend = GetScriptingGCBackend();
    if (previous == kNoHandle || GetWeakness() == weakness || backend == nullptr)
        return;
    ScriptingObjectPtr object = GetKeptObject();
    if (object == nullptr)
        object = ResolveTarget();
    if (object == nullptr)
        return;
    const uint32_t handle = backend->CreateHandle(object, weakness);
    // On failure the old handle and its kind stay in force.
    if (handle == kNoHandle)
        return;
    // A reader finds the object throughout: the kept object goes last and
    // comes first.
    if (weakness != kGCHandleWeak)
        m_Object.store(object, std::memory_order_release);
    m_Handle.store(handle, std::memory_order_release);
    m_Weakness.store(weakness, std::memory_order_release);
    // A reader that finds no kept object must already see the weak kind, because ResolveTarget
    // gives null for the strong one.
    if (weakness == kGCHandleWeak)
        m_Object.store(nullptr, std::memory_order_release);
    backend->FreeHandle(previous);
}

ScriptingObjectPtr ScriptingGCHandle::ResolveTarget() const
{
    if (GetWeakness() == kGCHandleStrong)
        return nullptr;
    return GetGCHandleTarget(GetHandle());
}
