#pragma once

#include "Platform/ManagedRuntime/Array.h"

namespace System
{
class Object;
class String;
} // namespace System

namespace CorvaEngine
{
// The format function of the API's text forms.
class CorvaString
{
public:
    // String.Format of the class library.
    static System::String* Format(const System::String* format, Nakri::Array<System::Object*>* args);
};
} // namespace CorvaEngine
