#pragma once

#include <atomic>
#include <cstdint>

// A managed object of the scripting runtime; opaque to native code.
struct ScriptingObject;
typedef ScriptingObject* ScriptingObjectPtr;

enum ScriptingGCHandleWeakness : int32_t
{
    kGCHandleNone = 0,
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
    // Weak for kGCHandleWeak, strong for any other kind; the handle number,
    // or ScriptingGCHandle::kNoHandle when none could be taken.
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
// The fields are atomic: a wrapper request reads the kept object without the
// object-table lock that the binding holds while it writes.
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
    // Back to kind 0 and handle -1.
    void Release();
    // The same object under another kind of handle: the new handle is taken
    // before the old one goes, so the object is never without one. Nothing
    // happens without a handle, or once a weak handle's object is collected.
    void SetWeakness(ScriptingGCHandleWeakness weakness);

    bool HasHandle() const { return GetHandle() != kNoHandle; }
    uint32_t GetHandle() const { return m_Handle.load(std::memory_order_acquire); }
    ScriptingGCHandleWeakness GetWeakness() const { return m_Weakness.load(std::memory_order_acquire); }
    // The object kept by a strong handle: one load, no runtime call.
    ScriptingObjectPtr GetKeptObject() const { return m_Object.load(std::memory_order_acquire); }
    // The kept object for a strong handle, the handle's current target
    // otherwise; null without a handle.
    ScriptingObjectPtr Resolve() const
    {
        if (ScriptingObjectPtr kept = GetKeptObject())
            return kept;
        return ResolveTarget();
    }

private:
    ScriptingObjectPtr ResolveTarget() const;

    std::atomic<uint32_t> m_Handle{kNoHandle};
    std::atomic<ScriptingGCHandleWeakness> m_Weakness{kGCHandleNone};
    std::atomic<ScriptingObjectPtr> m_Object{nullptr};
};
