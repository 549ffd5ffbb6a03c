/*
 * Creates managed objects and ties them to native ones. For an engine object the path runs from
 * CreateScriptingWrapperForObject, which picks a managed class, through the allocation in
 * CreateScriptingWrapper to BindScriptingWrapper, which links both sides: the wrapper's cached
 * pointer and the engine object's GC handle. The link is made under the object-table lock, so that
 * threads racing to wrap one object end up with a single bound wrapper. The engine's handle calls
 * reach the runtime through the backend that InstallScriptingGCBackend puts in place.
 */
#include "Runtime/Mono/ScriptingObjectWrapper.h"

#include "Runtime/Core/PPtr.h"
#include "Runtime/Mono/MonoManager.h"

#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ClassInfo.h"
#include "Platform/ManagedRuntime/GCHandle.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Platform/ManagedRuntime/MethodInfo.h"

namespace
{
// The binding holds the object-table lock through a scope: whatever it calls
// may raise into a managed caller.
class ObjectTableLock
{
public:
    ObjectTableLock() { LockObjectTable(); }
    ~ObjectTableLock() { UnlockObjectTable(); }
    ObjectTableLock(const ObjectTableLock&) = delete;
    ObjectTableLock& operator=(const ObjectTableLock&) = delete;
};

// Translates the engine's handle calls into the runtime's. It has no state of its own, so one
// static instance is enough.
class RuntimeGCBackend final : public ScriptingGCBackend
{
public:
    uint32_t CreateHandle(ScriptingObjectPtr object, ScriptingGCHandleWeakness weakness) override
    {
        System::Object* target = ToManagedObject(object);
        // Only kGCHandleWeak gives a weak handle; any other value gives a strong one, which keeps
        // the target alive until the handle is freed.
        const Nakri::GCHandle handle =
            weakness == kGCHandleWeak ? Nakri::NewWeakGCHandle(target) : Nakri::NewStrongGCHandle(target);
        // A refusal by the runtime is turned into the engine's own no-handle value, which is what
        // BindScriptingWrapper's handle test depends on.
        return handle != Nakri::kNullGCHandle ? handle : ScriptingGCHandle::kNoHandle;
    }
    void FreeHandle(uint32_t handle) override { Nakri::FreeGCHandle(handle); }
    ScriptingObjectPtr GetHandleTarget(uint32_t handle) override
    {
        return ToScriptingObjectPtr(Nakri::GetGCHandleTarget(handle));
    }
    void SetCachedPtrOnWrapper(ScriptingObjectPtr wrapper, void* nativeObject) override
    {
        // The void pointer must have started as an Object*, because the cast back adjusts nothing.
        SetCachedNativePointer(ToManagedObject(wrapper), static_cast<Object*>(nativeObject));
    }
};

// The backend is handed out by address, so it needs static lifetime; constinit makes it ready
// before any dynamic initializer runs.
constinit RuntimeGCBackend s_RuntimeGCBackend;

const Nakri::ClassInfo* FindWrapperClass(const TypeRecord* type)
{
    const ScriptingManager* manager = GetScriptingManager();
    if (manager == nullptr)
        return nullptr;
    // The nearest class wins: a type without a managed class takes its base's, then that one's
    // base. The walk stops before TypeRecords::Object, so a type with nothing closer gives null.
    for (; type != nullptr && type != &TypeRecords::Object; type = type->base)
        if (const Nakri::ClassInfo* klass = manager->GetClassForNativeType(type))
            return klass;
    return nullptr;
}
} // namespace

System::Object* NewScriptingObject(const Nakri::ClassInfo* klass)
{
    return klass != nullptr ? klass->New() : nullptr;
}

void RunScriptingObjectDefaultConstructor(System::Object* object)
{
    Nakri::RunDefaultConstructor(object);
}

System::Object* NewBoundScriptingObject(const Nakri::ClassInfo* klass, Object* engineObject,
                                        System::Exception** exception)
{
    // Cleared first, so that the caller reads no stale exception when the allocation fails and no
    // constructor runs.
    if (exception != nullptr)
        *exception = nullptr;
    System::Object* object = NewScriptingObject(klass);
    if (object == nullptr)
        return nullptr;
    // Bound before the constructor runs, so that constructor code can already reach the engine
    // object through its wrapper.
    BindScriptingWrapper(object, engineObject);
    System::Exception* raised = Nakri::RunDefaultConstructor(object);
    if (exception != nullptr)
        *exception = raised;
    return object;
}

System::Object* BoxScriptingValue(const Nakri::ClassInfo* valueClass, const void* value)
{
    return Nakri::BoxValue(valueClass, value);
}

void* UnboxScriptingObject(System::Object* box)
{
    return Nakri::UnboxValue(box);
}

System::Object* CreateScriptingWrapperForObject(Object* object)
{
    if (object == nullptr)
        return nullptr;
    // This lookup takes no lock, so two threads can both miss and each allocate a wrapper. The
    // second lookup in BindScriptingWrapper settles which one stays.
    if (ScriptingObjectPtr live = object->GetScriptingHandle().Resolve())
        return ToManagedObject(live);
    if (!object->AllowsGenericScriptingWrapper())
        return nullptr;
    const Nakri::ClassInfo* klass = FindWrapperClass(object->GetType());
    return klass != nullptr ? CreateScriptingWrapper(klass, object) : nullptr;
}

System::Object* BindScriptingWrapper(System::Object* wrapper, Object* engineObject)
{
    // With either side null there is nothing to link, and the wrapper comes back as it was given.
    if (wrapper == nullptr || engineObject == nullptr)
        return wrapper;
    ObjectTableLock lock;
    // The loser of a race leaves here with the winner's wrapper; its own has no handle and is left
    // to the collector.
    if (ScriptingObjectPtr live = engineObject->GetScriptingHandle().Resolve())
        return ToManagedObject(live);
    SetCachedNativePointer(wrapper, engineObject);
    engineObject->SetCachedScriptingObject(ToScriptingObjectPtr(wrapper));
    // Without a handle the engine object could not clear the wrapper when it
    // goes: the wrapper would keep a freed pointer.
    if (!engineObject->GetScriptingHandle().HasHandle()) [[unlikely]]
    {
        SetCachedNativePointer(wrapper, nullptr);
        return nullptr;
    }
    return wrapper;
}

System::Object* CreateScriptingWrapper(const Nakri::ClassInfo* klass, Object* engineObject)
{
    System::Object* wrapper = NewScriptingObject(klass);
    if (wrapper == nullptr)
        return nullptr;
    return BindScriptingWrapper(wrapper, engineObject);
}

System::Object* ScriptingWrapperForInstanceID(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    return GetOrCreateScriptingWrapper(PPtr<Object>(instanceID).Resolve());
}

System::Object* ScriptingObjectForNativeRecord(ScriptingGCHandle* handle, const Nakri::ClassInfo* klass)
{
    if (handle == nullptr)
        return nullptr;
    if (ScriptingObjectPtr live = handle->Resolve())
        return ToManagedObject(live);
    // Either the old object is gone or there never was one; a handle that is left over is given up
    // before a new one is taken.
    handle->Release();
    System::Object* object = NewScriptingObject(klass);
    if (object == nullptr)
        return nullptr;
    // Strong, so that the object lives as long as the record holds its handle, even when no
    // managed code refers to it.
    handle->AcquireStrong(ToScriptingObjectPtr(object));
    *reinterpret_cast<void**>(reinterpret_cast<std::byte*>(object) + System::Object::kHeaderSize) = handle;
    return object;
}

void CollectScriptingGarbage()
{
    Nakri::CollectGarbage();
}

void InstallScriptingGCBackend()
{
    SetScriptingGCBackend(&s_RuntimeGCBackend);
}
