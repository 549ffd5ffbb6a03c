#pragma once

#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Box.h"

#include <cstdint>

namespace System
{
class Object;
class String;
} // namespace System

namespace CorvaEngine
{
// The format function behind the value types' text forms.
class CorvaString
{
public:
    // String.Format of the class library.
    static System::String* Format(const System::String* format, Nakri::Array<System::Object*>* args);

    // The text forms' shared step: the format with each float boxed as its
    // argument, in order. The boxes stay on the stack, where the collector
    // sees them.
    template <class... Floats> static System::String* FormatFloats(const char16_t* format, Floats... values)
    {
        System::Object* boxes[] = {Nakri::Box<float>::New(float(values))...};
        return FormatBoxes(format, boxes, int32_t(sizeof...(Floats)));
    }

private:
    static System::String* FormatBoxes(const char16_t* format, System::Object* const* boxes, int32_t count);
};
} // namespace CorvaEngine
