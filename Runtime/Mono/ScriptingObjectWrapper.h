#pragma once

// What native code does with managed objects: new instances, boxes, the
// managed wrappers of engine objects and the managed counterparts of native
// records. A wrapper is an instance of a class derived from
// CorvaEngine.Object; its first instance field (+16) is the cached address of
// the engine object it wraps, null once that object is gone.

#include "Managed/CorvaEngine/Object.h"
#include "Runtime/Core/Object.h"
#include "Runtime/Mono/ScriptingGCHandle.h"

#include <cstdint>

namespace Nakri
{
class ClassInfo;
}

namespace System
{
class Exception;
class Object;
} // namespace System

inline ScriptingObjectPtr ToScriptingObjectPtr(System::Object* object)
{
    return reinterpret_cast<ScriptingObjectPtr>(object);
}
inline System::Object* ToManagedObject(ScriptingObjectPtr object)
{
    return reinterpret_cast<System::Object*>(object);
}

// A new instance, its constructor not run; null for a null class and when
// the allocation fails.
System::Object* NewScriptingObject(const Nakri::ClassInfo* klass);
// Runs the parameterless constructor; what it raises is dropped.
void RunScriptingObjectDefaultConstructor(System::Object* object);
// A new instance bound to the engine object, then its parameterless
// constructor runs; what that raises comes back in *exception (cleared
// otherwise). Null, and nothing bound, when the allocation fails.
System::Object* NewBoundScriptingObject(const Nakri::ClassInfo* klass, Object* engineObject,
                                        System::Exception** exception);

// A box of the value class holding a copy of the value; null for a class
// that is not a value type.
System::Object* BoxScriptingValue(const Nakri::ClassInfo* valueClass, const void* value);
// The boxed value's address (right after the header); null for null.
void* UnboxScriptingObject(System::Object* box);

// The wrapper's engine object; null for a null wrapper and once it is gone.
inline Object* GetCachedNativePointer(const System::Object* wrapper)
{
    if (wrapper == nullptr)
        return nullptr;
    return static_cast<Object*>(static_cast<const CorvaEngine::Object*>(wrapper)->m_CachedPtr.value);
}
inline void SetCachedNativePointer(System::Object* wrapper, Object* engineObject)
{
    static_cast<CorvaEngine::Object*>(wrapper)->m_CachedPtr.value = engineObject;
}
// 0 for a null wrapper and for one whose engine object is gone.
inline int32_t ScriptingObjectToInstanceID(const System::Object* wrapper)
{
    const Object* engineObject = GetCachedNativePointer(wrapper);
    return engineObject != nullptr ? engineObject->GetInstanceID() : 0;
}

// The first request makes the wrapper (of the managed class of the object's
// type, or of its nearest base type that has one); later requests find it
// through the object's strong handle without a call into the runtime.
// Null for null, for objects that take no generic wrapper (script
// components) and for types without a managed class.
System::Object* CreateScriptingWrapperForObject(Object* object);
inline System::Object* GetOrCreateScriptingWrapper(Object* object)
{
    if (object == nullptr)
        return nullptr;
    if (ScriptingObjectPtr kept = object->GetScriptingHandle().GetKeptObject())
        return ToManagedObject(kept);
    return CreateScriptingWrapperForObject(object);
}

// Under the object-table lock: binds the wrapper to the engine object when
// that has no live wrapper yet and returns it; otherwise returns the live
// wrapper and leaves the given one unbound. Null, the wrapper unbound, when
// the runtime refuses the engine object's handle.
System::Object* BindScriptingWrapper(System::Object* wrapper, Object* engineObject);
// A new instance of the class (constructor not run), bound; the wrapper the
// binding reports, or null when the allocation or the binding fails.
System::Object* CreateScriptingWrapper(const Nakri::ClassInfo* klass, Object* engineObject);
// 0 gives null; otherwise the object (loaded when needed) and its wrapper.
System::Object* ScriptingWrapperForInstanceID(int32_t instanceID);

// The managed object of a native record that embeds the handle (as its first
// member, so that the address stored in the object's first instance field is
// the record's): made on demand and kept through the handle. Null for a null
// handle and when the allocation fails.
System::Object* ScriptingObjectForNativeRecord(ScriptingGCHandle* handle, const Nakri::ClassInfo* klass);

// A full collection of the managed heap.
void CollectScriptingGarbage();

// Makes the runtime's GC handles the engine objects' handles (at start-up,
// once the runtime runs).
void InstallScriptingGCBackend();
