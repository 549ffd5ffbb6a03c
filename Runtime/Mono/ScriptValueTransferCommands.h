#pragma once

// Script fields of the engine's small value types (vectors, quaternion,
// colours, bounds, rectangle, matrix, layer mask, property name) and of the
// handle types (managed objects whose first field points at a native value:
// curves, gradients, rect offsets) are serialized exactly as a native field
// of the native type: same type names, members and bytes.

#include "Runtime/Mono/ScriptArrayMarshalling.h"
#include "Runtime/Mono/SerializationCommands.h"

#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/ClassInfo.h"

#include <cstdint>

// Sets the executors of the value-type and handle rows for a transfer kind.
void FillValueTransferRows(TransferCommandTable& table, int32_t kind);

// A handle's native value lives behind its first instance field.
template <class T> T* GetScriptingHandleNativePointer(System::Object* handle)
{
    return handle != nullptr ? *reinterpret_cast<T**>(reinterpret_cast<uint8_t*>(handle) + 16) : nullptr;
}

// A new handle of the class with its default constructor run (which makes
// the native value); null when it cannot be made.
System::Object* NewScriptingHandle(const Nakri::ClassInfo* handleClass);

// The handle's native value copied into value; a null handle is made first
// and stored into *handle.
template <class T>
void GetScriptingHandleNativeValue(const Nakri::ClassInfo* fieldClass, System::Object** handle, T& value)
{
    if (*handle == nullptr)
        *handle = NewScriptingHandle(fieldClass);
    if (const T* native = GetScriptingHandleNativePointer<T>(*handle))
        value = *native;
}

// Makes the handle when null, then copies value into its native value.
template <class T>
void SetScriptingHandleNativeValue(const Nakri::ClassInfo* fieldClass, const T& value, System::Object** handle)
{
    if (*handle == nullptr)
        *handle = NewScriptingHandle(fieldClass);
    if (T* native = GetScriptingHandleNativePointer<T>(*handle))
        *native = value;
}

// One native value per element; null elements give the default value and
// no object is made for them.
template <class T> void CopyScriptingHandleArrayToNative(System::Array* array, int32_t length, dynamic_array<T>& values)
{
    values.clear();
    values.resize(size_t(length < 0 ? 0 : length));
    System::Object** elements = array != nullptr ? reinterpret_cast<System::Object**>(array->GetElements()) : nullptr;
    for (size_t i = 0; i < values.size(); ++i)
        if (const T* native = GetScriptingHandleNativePointer<T>(elements[i]))
            values[i] = *native;
}

// The slot's array of that many handles (a new array when the length
// differs), every element a live handle holding its native value.
template <class T>
void CopyNativeToScriptingHandleArray(const dynamic_array<T>& values, ScriptArraySlot& slot,
                                      const Nakri::ClassInfo* elementClass)
{
    ResizeScriptingClassArray(slot, elementClass, int32_t(values.size()));
    if (slot.array == nullptr)
        return;
    System::Object** elements = reinterpret_cast<System::Object**>(slot.array->GetElements());
    for (size_t i = 0; i < values.size(); ++i)
        SetScriptingHandleNativeValue(elementClass, values[i], &elements[i]);
}
