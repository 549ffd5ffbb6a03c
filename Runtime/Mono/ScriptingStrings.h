#pragma once

// Managed strings (UTF-16) to engine strings (UTF-8) and back.

#include "Runtime/Core/Containers/String.h"

#include <cstddef>

namespace System
{
class Object;
class String;
} // namespace System

// Lone surrogates become U+FFFD; null gives the empty string. Texts of up to
// kStackConversionUnits units are converted without a heap block.
constexpr std::size_t kStackConversionUnits = 499;
core::string ScriptingStringToCoreString(const System::String* string);
// The same for the string that the reference holds; a null address gives the
// empty string.
core::string ScriptingStringRefToCoreString(System::String* const* reference);

// New managed strings from UTF-8: NUL-terminated, or with a byte count.
System::String* CreateScriptingString(const char* utf8);
System::String* CreateScriptingStringWithLength(const char* utf8, std::size_t byteCount);

// The string itself, for a slot that holds an object.
inline System::Object* ScriptingStringToObject(System::String* const* reference)
{
    return reference != nullptr ? reinterpret_cast<System::Object*>(*reference) : nullptr;
}
