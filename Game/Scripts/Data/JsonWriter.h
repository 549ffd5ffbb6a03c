#pragma once

#include "Platform/ManagedRuntime/Object.h"
#include "Platform/ManagedRuntime/String.h"

namespace Game
{
// Compact JSON text of a value tree, ASCII only: every code unit outside
// U+0020-U+007E is escaped. Takes what JsonReader makes, plus characters,
// floats, every integer type, object arrays, and any other object as the
// string of its text form (an enumeration value as its name). Non-finite
// floats and doubles are written as the null word, which JSON can hold.
class JsonWriter
{
public:
    static System::String* Serialize(System::Object* value);
};
} // namespace Game
