#pragma once

#include <cstdint>

// A managed object of the scripting runtime; opaque to native code.
struct ScriptingObject;
typedef ScriptingObject* ScriptingObjectPtr;

enum ScriptingGCHandleWeakness : int32_t
{
    kGCHandleWeak = 1,
    kGCHandleStrong = 2,
};

// The calls into the scripting runtime that engine objects make for their
// managed wrappers. The scripting runtime installs its implementation at
// start-up (SetScriptingGCBackend); until then no handle can be taken.
class ScriptingGCBackend
{
public:
    virtual ~ScriptingGCBackend() {}
    virtual uint32_t CreateHandle(ScriptingObjectPtr object, ScriptingGCHandleWeakness weakness) = 0;
    virtual void FreeHandle(uint32_t handle) = 0;
    // Null when the object was collected.
    virtual ScriptingObjectPtr GetHandleTarget(uint32_t handle) = 0;
    virtual void SetCachedPtrOnWrapper(ScriptingObjectPtr wrapper, void* nativeObject) = 0;
};

void SetScriptingGCBackend(ScriptingGCBackend* backend);
ScriptingGCBackend* GetScriptingGCBackend();

// The managed object of a handle number, or null when it was collected.
ScriptingObjectPtr GetGCHandleTarget(uint32_t handle);
// With null the wrapper no longer refers to its native object and compares equal to null.
void SetCachedPtrOnScriptingWrapper(ScriptingObjectPtr wrapper, void* nativeObject);

// {handle number, kind, cached managed object}; handle number -1 means none.
class ScriptingGCHandle
{
public:
    static constexpr uint32_t kNoHandle = 0xFFFFFFFFu;

    ScriptingGCHandle() = default;
    ScriptingGCHandle(const ScriptingGCHandle&) = delete;
    ScriptingGCHandle& operator=(const ScriptingGCHandle&) = delete;

    // Releases a handle held before; a null object leaves the handle at -1.
    void Acquire(ScriptingObjectPtr object, ScriptingGCHandleWeakness weakness);
    void AcquireStrong(ScriptingObjectPtr object) { Acquire(object, kGCHandleStrong); }
    void Release();

    bool HasHandle() const { return m_Handle != kNoHandle; }
    uint32_t GetHandle() const { return m_Handle; }
    ScriptingGCHandleWeakness GetWeakness() const { return m_Weakness; }
    // The cached object for a strong handle, the handle's current target otherwise.
    ScriptingObjectPtr Resolve() const;

private:
    uint32_t m_Handle = kNoHandle;
    ScriptingGCHandleWeakness m_Weakness = kGCHandleWeak;
    ScriptingObjectPtr m_Object = nullptr;
};
