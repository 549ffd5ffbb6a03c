#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"

#include <cstdint>

// The hide flag that keeps an object across a scene switch.
constexpr uint32_t kHideFlagKeepAcrossSceneSwitch = 4;

// Every live game object that is neither persistent nor kept across the switch.
void CollectSceneGameObjects(dynamic_array<int32_t>& out);
// Destroys the old scene's game objects, roots first, unloads every loaded
// scene and prints the time it took.
void UnloadPreviousSceneObjects();
// The engine-wide tidying after a scene switch.
void SceneSwitchCleanup();
