#pragma once

// The host's keyboard and mouse wheel as the engine's input while no text
// is edited: keys by their HID usage (the host's scan code) to the input
// manager's key codes, the wheel to the scroll axis. What is typed goes to
// the input manager's typed string in any case, before an editor takes it.

#include <cstdint>

// The input manager's key code of a HID usage; 0 for a key it has none for.
int32_t EngineKeyForUsage(int32_t usage);
// Installs the layer's key, typed-text and scroll handlers.
void InstallHardwareKeys();
