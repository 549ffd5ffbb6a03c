/*
 * Converts between orientation numbers 1 to 4 and rotations, and applies the result to a view.
 * Each orientation has a rotation relative to portrait; the difference between two of them is a
 * transform, and OrientationAfterTransform reads the angle back out of such a transform to step
 * from one orientation to another. The rotation signs and the step tables must agree, since
 * callers pass values through both.
 */
#include "Classes/UI/OrientationSupport.h"

#include "Classes/CorvaAppController.h"
#include "Platform/UIKit/AssertionHandler.h"
#include "Platform/UIKit/View.h"
#include "Platform/UIKit/ViewController.h"

#include <cmath>
#include <cstdio>

namespace
{
const char kSourceFile[] = "Classes/UI/OrientationSupport";
// The line the angle assertion has always been reported at.
constexpr int32_t kAngleAssertionLine = 80;

uikit::AffineTransform Rotation(double radians)
{
    uikit::AffineTransform t = uikit::AffineTransform::Rotation(radians);
    // Quarter turns are exact: no 6e-17 left in place of 0.
    for (double* v : {&t.a, &t.b, &t.c, &t.d})
    {
        const double r = std::round(*v);
        // Only entries next to a whole number are snapped; the cosine and sine of other angles
        // stay as computed.
        if (std::fabs(*v - r) < 1e-12)
            *v = r;
    }
    return t;
}
} // namespace

int32_t ClampOrientation(int32_t orientation)
{
    return orientation >= 1 && orientation <= 4 ? orientation : 1;
}

int32_t ClampOrientationOrNone(int32_t orientation)
{
    return orientation == 0 ? 0 : ClampOrientation(orientation);
}

uikit::AffineTransform CorvaRotationTransform(int32_t orientation)
{
    switch (orientation)
    {
    case 2:
        return Rotation(M_PI);
    case 3:
        return Rotation(M_PI / 2.0);
    case 4:
        return Rotation(-M_PI / 2.0);
    default:
        return uikit::AffineTransform();
    }
}

uikit::AffineTransform CorvaTransformBetween(int32_t from, int32_t to)
{
    // From 3 to 1 this is the inverse of a 90 degree turn, so -90; equal orientations give the
    // identity.
    return CorvaRotationTransform(from).Inverted().Concat(CorvaRotationTransform(to));
}

int32_t OrientationAfterTransform(int32_t orientation, const uikit::AffineTransform& transform)
{
    const float degrees = std::atan2(float(transform.b), float(transform.a)) * 57.29577951308232f;
    // Rounding to whole degrees absorbs float error, so 89.99999 still counts as 90.
    const int32_t rotDeg = int32_t(std::lround(degrees));
    if (rotDeg == 0)
        return orientation;
    if (!(rotDeg == 90 || rotDeg == -90 || rotDeg == 180 || rotDeg == -180))
        uikit::HandleAssertionFailure(
            "OrientationAfterTransform", "", kSourceFile, kAngleAssertionLine,
            "rotDeg == 0 || rotDeg == 90 || rotDeg == -90 || rotDeg == 180 || rotDeg == -180");
    if (orientation < 1 || orientation > 4)
    {
        std::printf("rotation unhandled: %d\n", rotDeg);
        return orientation;
    }
    // Indexed by orientation minus 1. Turning by +90 runs 1, 3, 2, 4 and back to 1; the -90 table
    // is its inverse. A half turn swaps 1 with 2 and 3 with 4, so 180 and -180 share a table.
    static const int32_t kPlus90[] = {3, 4, 2, 1};
    static const int32_t kMinus90[] = {4, 3, 1, 2};
    static const int32_t kHalf[] = {2, 1, 4, 3};
    const int32_t* map = rotDeg == 90 ? kPlus90 : rotDeg == -90 ? kMinus90 : kHalf;
    return map[orientation - 1];
}

void CorvaApplyOrientationTransform(uikit::ViewController* controller, uikit::View* view, int32_t orientation)
{
    if (view == nullptr)
        return;
    const int32_t current = ClampOrientation(controller != nullptr ? controller->GetInterfaceOrientation() : 0);
    // From system 8 on, the interface's own turn is taken off: showing 3 in an interface already
    // at 3 needs no rotation. Before that the full rotation is applied.
    const uikit::AffineTransform t = GetCorvaShellState().osAtLeast8_0 ? CorvaTransformBetween(current, orientation)
                                                                       : CorvaRotationTransform(orientation);
    const uikit::Size size = view->Bounds().size;
    // The bounds follow the change from the view's present transform, not the new transform
    // itself. 320 x 568 with a quarter turn becomes 568 x 320, and a repeated call finds no change
    // and leaves the size alone.
    const uikit::AffineTransform r = view->Transform().Inverted().Concat(t);
    view->SetTransform(t);
    view->SetBounds(uikit::Rect{
        {0.0, 0.0},
        {std::fabs(size.width * r.a + size.height * r.c), std::fabs(size.width * r.b + size.height * r.d)}});
}
