#pragma once

// One finger (or the mouse's left button) on a window, from its press to
// its lift: the same object for all its events. Locations are kept in the
// window's points and given in any view's coordinates.

#include "Platform/UIKit/Geometry.h"

#include <memory>

namespace uikit
{
class View;
class Window;

enum TouchPhase : int
{
    kTouchPhaseBegan = 0,
    kTouchPhaseMoved = 1,
    kTouchPhaseStationary = 2,
    kTouchPhaseEnded = 3,
    kTouchPhaseCancelled = 4,
};

enum TouchType : int
{
    kTouchTypeDirect = 0,
    kTouchTypeIndirect = 1,
    kTouchTypeStylus = 2,
};

// A second press within this time of the last lift, and within this many
// points of it, counts one more tap.
constexpr double kMultiTapInterval = 0.35;
constexpr double kMultiTapDistance = 10.0;

class Touch
{
public:
    TouchPhase Phase() const { return m_Phase; }
    // Monotonic seconds (the run loop's clock) of its latest event.
    double Timestamp() const { return m_Timestamp; }
    int TapCount() const { return m_TapCount; }
    double Force() const { return m_Force; }
    double MaximumPossibleForce() const { return 1.0; }
    double MajorRadius() const { return 0.0; }
    double MajorRadiusTolerance() const { return 0.0; }
    int Type() const { return kTouchTypeDirect; }
    // The view the press hit; it gets all the touch's events.
    View* GetView() const { return m_View.get(); }
    Window* GetWindow() const { return m_Window; }

    // view null: the window's coordinates.
    Point LocationInView(const View* view) const;
    Point PreviousLocationInView(const View* view) const;

private:
    friend struct TouchTracker;
    TouchPhase m_Phase = kTouchPhaseBegan;
    double m_Timestamp = 0.0;
    int m_TapCount = 1;
    double m_Force = 1.0;
    std::shared_ptr<View> m_View;
    Window* m_Window = nullptr;
    Point m_Location;
    Point m_Previous;
};
} // namespace uikit
