#pragma once

// What every internal-call implementation shares: receivers, arguments,
// results and the raised texts.
//
// - An engine-object receiver is tested before anything else
//   (GetNativeObjectOrThrow): null or destroyed raises NullReferenceException
//   with an empty message.
// - A pointer-holding receiver (a managed object whose first field holds
//   the address of its native record) raises NullReferenceException "GetRef"
//   when it or its record is null (GetNativeRecordOrThrow).
// - A required argument that is null raises NullReferenceException "(null)"
//   (RequireNonNullArgument); an optional engine object passes on as null
//   (GetCachedNativePointer); one the engine keeps by ID becomes its
//   instance ID, 0 for null and destroyed (ScriptingObjectToInstanceID).
// - Bools arrive as ScriptingBool (any nonzero value is true) and go back as
//   0 or 1; strings convert to UTF-8 (null gives ""); engine objects go back
//   as their wrappers; returned arrays have exactly the result's length.

#include "Managed/CorvaEngine/InternalCall.h"
#include "Runtime/Core/Object.h"
#include "Runtime/Mono/ScriptingArrays.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingQueries.h"
#include "Runtime/Mono/ScriptingStrings.h"

#include "Platform/ManagedRuntime/Type.h"

#include <cstddef>
#include <cstdint>

// The engine object of an engine-object receiver or required argument.
template <class T = Object> T* GetNativeObjectOrThrow(const System::Object* wrapper)
{
    Object* engineObject = GetCachedNativePointer(wrapper);
    if (engineObject == nullptr) [[unlikely]]
        RaiseNullReferenceExceptionForObject(wrapper);
    return static_cast<T*>(engineObject);
}

// The record in the first field of a pointer-holding receiver.
template <class T> T* GetNativeRecordOrThrow(const System::Object* receiver)
{
    if (receiver == nullptr) [[unlikely]]
        RaiseNullReferenceException("GetRef");
    T* record =
        *reinterpret_cast<T* const*>(reinterpret_cast<const std::byte*>(receiver) + System::Object::kHeaderSize);
    if (record == nullptr) [[unlikely]]
        RaiseNullReferenceException("GetRef");
    return record;
}

// A fast-path getter's result slot: the address handed over is that of the
// pointer-sized field after the result, which goes into the field before it.
inline void SetFastPathResult(void* slotEnd, System::Object* result)
{
    static_cast<System::Object**>(slotEnd)[-1] = result;
}

// A log entry names its context object only when the call runs on the main
// thread and the object is alive; 0 otherwise.
int32_t GetLogContextInstanceID(const System::Object* context);

// CorvaException "EnsureRunningOnMainThread can only be called from the main
// thread" on any other thread.
void EnsureRunningOnMainThread();

// The wrappers of the objects, in order, in a new array of the element class
// of exactly their count.
template <class T>
System::Array* CreateScriptingWrapperArray(const Nakri::ClassInfo* elementClass, T* const* objects, std::size_t count)
{
    System::Array* array = NewScriptingArray(elementClass, sizeof(System::Object*), int32_t(count));
    if (array == nullptr)
        Nakri::Raise(nullptr);
    for (std::size_t i = 0; i < count; ++i)
        SetScriptingArrayElementPointer(array, int32_t(i), GetOrCreateScriptingWrapper(objects[i]));
    return array;
}

// An object an Internal_Create call made for a managed object under
// construction, destroyed again when the call leaves before Keep (a refused
// argument raises).
class PendingEngineObject
{
public:
    explicit PendingEngineObject(Object* object) : m_Object(object) {}
    ~PendingEngineObject()
    {
        if (m_Object != nullptr)
            DestroySingleObject(m_Object);
    }
    PendingEngineObject(const PendingEngineObject&) = delete;
    PendingEngineObject& operator=(const PendingEngineObject&) = delete;

    Object* Get() const { return m_Object; }
    // Binds the managed object and hands the engine object over.
    Object* Keep(System::Object* wrapper)
    {
        Object* object = m_Object;
        BindScriptingWrapper(wrapper, object);
        m_Object = nullptr;
        return object;
    }

private:
    Object* m_Object;
};
