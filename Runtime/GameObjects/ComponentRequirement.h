#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/TypeSystem/TypeRecord.h"

// The built-in component rules: the classes a component class requires on
// its game object, the classes it cannot share one with, and the classes of
// which a game object may hold several. Rules apply to a class and to every
// class derived from it; the repeatable classes are exact. The tables fill
// on the first query, from registered classes only.

// Sorted by runtime type index, without duplicates.
typedef dynamic_array<const TypeRecord*> ComponentClassSet;

// Empty for a class without rules (or before the runtime is initialised).
const ComponentClassSet& GetRequiredComponentClasses(const TypeRecord* type);
const ComponentClassSet& GetConflictingComponentClasses(const TypeRecord* type);
bool IsComponentAllowedMoreThanOnce(const TypeRecord* type);
