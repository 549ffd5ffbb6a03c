#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

#include <cstdint>

// The names of the game controllers connected to the shell, in controller
// order. The shell replaces the whole list whenever a controller connects or
// goes away, on the main thread; a null name is taken as the empty one.
void PublishJoystickNames(const char* const* names, int32_t count);

// Empties names, then appends every published controller name, each cut to
// 127 bytes as the shell's fixed name buffer holds.
void CorvaGetJoystickNames(dynamic_array<core::string>& names);
