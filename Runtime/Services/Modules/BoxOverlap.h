#pragma once

#include "Runtime/Core/Math/AABB.h"

#include <cstddef>

// Four boxes side by side, one lane per box, so that one array box is
// tested against all four at once.
struct FourBoxes
{
    float centerX[4];
    float centerY[4];
    float centerZ[4];
    float extentX[4];
    float extentY[4];
    float extentZ[4];
};

// True when some box of the array overlaps some of the four. Boxes overlap
// when on every axis the centres are at most the sum of the extents apart,
// so boxes that touch overlap. An empty array gives false.
bool AnyBoxOverlapsFour(const FourBoxes& four, const AABB* boxes, size_t count);
