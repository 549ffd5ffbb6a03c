#pragma once

// Managed one-dimensional arrays as native code reads and fills them: the
// elements from +32, element i of size s at +32 + i * s.

#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/ClassInfo.h"

#include <cstddef>
#include <cstdint>

// A new zeroed array; the element size is the class's own and is not needed.
inline System::Array* NewScriptingArray(const Nakri::ClassInfo* elementClass, int32_t /*elementSize*/, int32_t length)
{
    return Nakri::NewArray(elementClass, length);
}

// Only one-dimensional arrays exist: null for any other rank.
inline const Nakri::ClassInfo* GetScriptingArrayClass(const Nakri::ClassInfo* elementClass, int32_t rank)
{
    return elementClass != nullptr && rank == 1 ? elementClass->GetArrayClass() : nullptr;
}

// 0 for null.
inline int32_t ScriptingArrayLength(const System::Array* array)
{
    return System::Array::LengthOf(array);
}

// No bounds test: a call that takes the index from a script checks it first.
inline void* ScriptingArrayElementPtr(System::Array* array, int32_t index, std::size_t elementSize)
{
    return array->GetElements() + std::ptrdiff_t(index) * std::ptrdiff_t(elementSize);
}

// Object and string elements.
inline void SetScriptingArrayElementPointer(System::Array* array, int32_t index, System::Object* reference)
{
    *static_cast<System::Object**>(ScriptingArrayElementPtr(array, index, sizeof(System::Object*))) = reference;
}
inline System::Object* GetScriptingArrayElementPointer(System::Array* array, int32_t index)
{
    return *static_cast<System::Object**>(ScriptingArrayElementPtr(array, index, sizeof(System::Object*)));
}
