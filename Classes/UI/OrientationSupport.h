#pragma once

// Interface orientations as the shell reads them, the rotation of each, and
// what a rotation does to an orientation and to a view held upright.
// Main thread only.

#include "Platform/UIKit/Geometry.h"

#include <cstdint>

namespace uikit
{
class View;
class ViewController;
} // namespace uikit

// An orientation read from the platform: 1 to 4 stay, anything else
// (5 and more included) is portrait.
int32_t ClampOrientation(int32_t orientation);
// The same, but 0 (none) stays 0.
int32_t ClampOrientationOrNone(int32_t orientation);
// The mask of orientation o: 1 << o.
constexpr uint32_t OrientationMask(int32_t orientation)
{
    return 1u << uint32_t(orientation);
}

// Upside down pi, landscape right pi/2, landscape left -pi/2, else the identity.
uikit::AffineTransform CorvaRotationTransform(int32_t orientation);
// The inverse of from's rotation followed by to's.
uikit::AffineTransform CorvaTransformBetween(int32_t from, int32_t to);
// The orientation the interface reaches when it turns by the transform's
// rotation (0, 90, -90 or 180 degrees; any other angle is a programming
// error). An orientation outside 1-4 is printed and returned as it is.
int32_t OrientationAfterTransform(int32_t orientation, const uikit::AffineTransform& transform);
// Turns the view so that it shows orientation o inside the controller's
// interface, its bounds swapped where the turn is a quarter one.
void CorvaApplyOrientationTransform(uikit::ViewController* controller, uikit::View* view, int32_t orientation);
