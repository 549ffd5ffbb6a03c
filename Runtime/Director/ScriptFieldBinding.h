#pragma once

#include <cstdint>
#include <string_view>

namespace System
{
class Object;
}

// Where a float curve writes into a script object: the field's element-type
// code (2 boolean, 12 single, 13 double) and its byte offset from the start
// of the managed object, the object header included.
struct ScriptFieldBinding
{
    int32_t typeCode = 0;
    int32_t offset = 0;
    uint32_t reserved = 0;

    // The type code stays.
    void Clear()
    {
        offset = 0;
        reserved = 0;
    }
};

// Binds a dotted field path ("speed", "settings.gain") on the object's class:
// each part names a field of the class or of its parents below
// PlayableBehaviour and ScriptableObject, inner parts fields of the value
// type named before. True for a boolean, single or double field; another type
// fills the binding and answers false. A part that names no field, a step
// through a field that is not a value type, or a null object answer false
// and leave the binding alone.
bool BindScriptFieldPath(std::string_view path, const System::Object* object, ScriptFieldBinding& binding);

// Stores the value into the object's field: as a single, widened to a
// double, or as a boolean byte (1 beyond 0.001 either way); nothing for
// another type.
void WriteScriptField(const ScriptFieldBinding& binding, void* objectData, float value);
