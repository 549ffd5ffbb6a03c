#pragma once

// Property-list-like platform values to script objects and back: platform
// dictionaries become hashtables, arrays and data array lists (data as boxed
// bytes), strings strings, dates DateTime, numbers boxed primitives by their
// type code. Every conversion error raises CorvaException "Invalid key/value
// type." in the calling script; so does nesting deeper than
// kPlatformValueMaxDepth, which also stops a collection that contains itself,
// and a date outside the years 1 to 9999.

#include "Platform/UIKit/Value.h"

#include <cstdint>

namespace System
{
class Object;
}

inline constexpr int32_t kPlatformValueMaxDepth = 64;
// DateTime ticks of the platform reference date, 1 January 2001 00:00 UTC.
inline constexpr int64_t kPlatformReferenceDateTicks = 631139040000000000;

// A script hashtable; the platform value must be a dictionary.
System::Object* CorvaPlatformToScriptDictionary(const uikit::Value& dictionary);
// Null for a number of an unsupported type code.
System::Object* CorvaPlatformToScriptValue(const uikit::Value& value);
// A platform dictionary; the object must be a script dictionary.
uikit::Value CorvaScriptToPlatformDictionary(System::Object* dictionary);
// A null object gives a null value (none).
uikit::Value CorvaScriptToPlatformValue(System::Object* value);
