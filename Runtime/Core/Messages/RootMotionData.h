#pragma once

#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Vector3f.h"

// What the Animator sends with "OnAnimatorMoveBuiltin" during root-motion
// evaluation. A handler that applies the motion itself sets consumed, and the
// Animator then leaves the Transform alone.
struct RootMotionData
{
    Vector3f deltaPosition;
    Quaternionf rotation;
    float gravityWeight = 0.0f;
    bool consumed = false;
};
