#pragma once

#include "Runtime/Animation/Kinova/ClipMuscleConstant.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

#include <cstdint>

// The names of the 161 muscle curves, by slot, and their name hashes sorted
// for lookup. Empty until built; read-only afterwards and shared by every
// thread.

struct MuscleCurveHashPair
{
    uint32_t index;
    uint32_t hash;
};

// Fills (or refills) the table and the pairs, sorted by hash as unsigned.
void BuildMuscleCurveNames();
// Frees the names and empties the table.
void ReleaseMuscleCurveNames();

const dynamic_array<core::string>& GetMuscleCurveNames();
// kMuscleCurveCount pairs once built, none before.
const MuscleCurveHashPair* GetMuscleCurveHashPairs();
int32_t GetMuscleCurveHashPairCount();

// The slot whose name hashes so; -1 when none does (or before the build).
int32_t FindMuscleCurveIndex(uint32_t hash);

// Any of slots 0-6, 7-13 or 14-160 fed.
bool HasMotionCurves(const ClipMuscleConstant& constant);
bool HasRootCurves(const ClipMuscleConstant& constant);
bool ClipIsHumanoid(const int32_t* indexArray);
