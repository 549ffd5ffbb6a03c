/*
 * Moves one script field's array between managed memory and engine containers. The copies to
 * managed code first fit the slot's array to the count and then fill it element by element; the
 * copy back reads instance IDs into a resized engine array. The iterator instead visits elements
 * in place, creating absent class objects on the way.
 */
#include "Runtime/Mono/ScriptArrayMarshalling.h"

#include "Runtime/Mono/ScriptingArrays.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingStrings.h"

void ResizeScriptingClassArray(ScriptArraySlot& slot, const Nakri::ClassInfo* elementClass, int32_t count)
{
    // A negative count leaves the slot untouched.
    if (count < 0 || slot.length == count)
        return;
    slot.array = NewScriptingArray(elementClass, 0, count);
    // A failed allocation records length -1, which equals no valid count, so the next call tries
    // again.
    slot.length = slot.array != nullptr ? count : -1;
}

void CopyInstanceIDsToScriptingObjectArray(const int32_t* instanceIDs, int32_t count, ScriptArraySlot& slot,
                                           const Nakri::ClassInfo* elementClass, uint32_t transferFlags)
{
    ResizeScriptingClassArray(slot, elementClass, count);
    for (int32_t i = 0; i < count && slot.array != nullptr; ++i)
        ReadReferenceIntoSlot(
            static_cast<System::Object**>(ScriptingArrayElementPtr(slot.array, i, sizeof(System::Object*))),
            instanceIDs[i], transferFlags, elementClass);
}

void CopyScriptingObjectArrayToInstanceIDs(System::Array* array, int32_t length, dynamic_array<int32_t>& out)
{
    // A negative length gives an empty result; a null array with length 3 gives three zeros.
    out.resize(size_t(length < 0 ? 0 : length), 0);
    for (int32_t i = 0; i < length && array != nullptr; ++i)
        out[size_t(i)] = ScriptingObjectToInstanceID(GetScriptingArrayElementPointer(array, i));
}

void CopyNativeStringsToScriptingArray(const dynamic_array<core::string>& strings, ScriptArraySlot& slot,
                                       const Nakri::ClassInfo* stringClass)
{
    const int32_t count = int32_t(strings.size());
    ResizeScriptingClassArray(slot, stringClass, count);
    for (int32_t i = 0; i < count && slot.array != nullptr; ++i)
        SetScriptingArrayElementPointer(slot.array, i,
                                        reinterpret_cast<System::Object*>(CreateScriptingStringWithLength(
                                            strings[size_t(i)].data(), strings[size_t(i)].size())));
}

ScriptingClassArrayIterator::ScriptingClassArrayIterator(System::Array* array, const Nakri::ClassInfo* elementClass,
                                                         int32_t count)
    : m_Array(array), m_ElementClass(elementClass), m_Count(array != nullptr ? count : 0)
{
}

// Must be called before the first element is read, as the index starts at -1. With a count of 3 it
// answers true for 0, 1 and 2, then false.
bool ScriptingClassArrayIterator::Next()
{
    if (m_Index + 1 >= m_Count)
        return false;
    ++m_Index;
    m_Object = nullptr;
    // Value-type elements have no object of their own; GetObject stays null for them.
    if (m_ElementClass->IsValueType())
        return true;
    System::Object** slot =
        static_cast<System::Object**>(ScriptingArrayElementPtr(m_Array, m_Index, sizeof(System::Object*)));
    // The new object is stored before its constructor runs, so the array already refers to it by
    // then.
    if (*slot == nullptr)
    {
        *slot = NewScriptingObject(m_ElementClass);
        RunScriptingObjectConstructor(*slot);
    }
    m_Object = *slot;
    return true;
}

int32_t ScriptingClassArrayIterator::GetValueOffset() const
{
    // With an element size of 12, index 2 lies 24 bytes past the first element.
    return int32_t(System::Array::kElementsOffset + size_t(m_Index) * m_ElementClass->GetElementSize());
}

void* ScriptingClassArrayIterator::GetStorage() const
{
    return reinterpret_cast<uint8_t*>(m_Array) + GetValueOffset();
}
