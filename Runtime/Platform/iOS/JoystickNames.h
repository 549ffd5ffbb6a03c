#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

// Empties names, then appends the name of every game controller in the
// shell's order, each as the shell formats it into a buffer of 128 bytes.
void CorvaGetJoystickNames(dynamic_array<core::string>& names);
