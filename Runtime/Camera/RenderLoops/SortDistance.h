#pragma once

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector3f.h"

#include <cstdint>

// Transparency sort modes; 0 is resolved by the camera's projection.
enum TransparencySortMode : int32_t
{
    kTransparencySortDefault = 0,
    kTransparencySortPerspective = 1,
    kTransparencySortOrthographic = 2,
    kTransparencySortCustomAxis = 3,
};

// What the sort distances are computed from, copied from the camera.
struct CameraSortSettings
{
    Matrix4x4f worldToCamera;
    Vector3f position;
    Vector3f axis;
    int32_t mode = kTransparencySortPerspective;
};

// Mode 0 becomes 2 for an orthographic camera and 1 otherwise. A mode the
// sort does not know (from a settings file) is resolved the same way,
// reported once with its value.
int32_t ResolveTransparencySortMode(int32_t mode, bool orthographic);

struct SortDistance
{
    float sortDistance;
    // The centre's view-space z: negative in front of the camera.
    float viewDepthRaw;
};

// Ascending sort distance draws far to near. Modes: 1 the negated squared
// distance to the camera, 2 the view-space depth minus the fudge, 3 the
// negated squared projection on the axis; the fudge moves the object along
// the distance and may turn its sign.
SortDistance ComputeSortDistance(const CameraSortSettings& settings, const Vector3f& centre, float fudge);
