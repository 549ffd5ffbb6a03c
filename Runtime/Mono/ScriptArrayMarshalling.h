#pragma once

// Managed arrays of script fields moved to and from engine containers for
// one field's transfer. A field's array is seen as a slot {array, length};
// the operations from engine to managed keep the slot's array when its
// length equals the count and otherwise put a new array of the element
// class into the slot.

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Mono/SerializationCommands.h"

#include <cstdint>

// Keeps the slot's array when its length is count, else a new one of count
// elements (none for a negative count).
void ResizeScriptingClassArray(ScriptArraySlot& slot, const Nakri::ClassInfo* elementClass, int32_t count);

// Each element becomes the managed object of its instance ID as a transfer
// with the flags resolves it (null for 0, and for an object that the
// element class cannot hold).
void CopyInstanceIDsToScriptingObjectArray(const int32_t* instanceIDs, int32_t count, ScriptArraySlot& slot,
                                           const Nakri::ClassInfo* elementClass, uint32_t transferFlags);
// The first length elements' instance IDs (0 for null and destroyed ones).
void CopyScriptingObjectArrayToInstanceIDs(System::Array* array, int32_t length, dynamic_array<int32_t>& out);

// Each element a new managed string of the text.
void CopyNativeStringsToScriptingArray(const dynamic_array<core::string>& strings, ScriptArraySlot& slot,
                                       const Nakri::ClassInfo* stringClass);

// The elements of an array of script-defined classes in order: a value-type
// element's storage inside the array, or a class element's object, made with
// its default constructor and stored when the slot is null.
class ScriptingClassArrayIterator
{
public:
    ScriptingClassArrayIterator(System::Array* array, const Nakri::ClassInfo* elementClass, int32_t count);

    bool Next();
    // For value-type elements: the element's offset from the array's start.
    int32_t GetValueOffset() const;
    // For class elements: the element object.
    System::Object* GetObject() const { return m_Object; }
    void* GetStorage() const;

private:
    System::Array* m_Array;
    const Nakri::ClassInfo* m_ElementClass;
    int32_t m_Count;
    int32_t m_Index = -1;
    System::Object* m_Object = nullptr;
};
