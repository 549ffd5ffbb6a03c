/*
 * Turns SDL finger and mouse events into Touch objects and delivers them to the view that was
 * under the press. HandleTouchEvent picks the window and the point, then calls Began, Moved or
 * Ended on the one shared TouchTracker, which finds the touch by its ids, updates it, refills the
 * shared event through Prepare and calls the view's handler. Ended and CancelAll both go through
 * Finished, which also notes the last lift for counting taps. A press has to come first: a move or
 * lift that matches no live touch does nothing.
 */
#include "Platform/UIKit/Touch.h"

#include "Platform/UIKit/Event.h"
#include "Platform/UIKit/HostInternal.h"
#include "Platform/UIKit/Window.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace uikit
{
Point Touch::LocationInView(const View* view) const
{
    return view != nullptr ? view->ConvertPointFromView(m_Location, nullptr) : m_Location;
}

Point Touch::PreviousLocationInView(const View* view) const
{
    return view != nullptr ? view->ConvertPointFromView(m_Previous, nullptr) : m_Previous;
}

// The live touches of the host's fingers and mouse, and the last tap.
struct TouchTracker
{
    // The three ids together name a press. The mouse flag keeps a mouse id from matching a touch
    // device with the same number; mouse presses use finger 0.
    struct Live
    {
        bool mouse;
        int64_t device;
        int64_t finger;
        std::shared_ptr<Touch> touch;
    };

    std::vector<Live> live;
    // One object serves all calls, so a handler sees its contents change with the next touch.
    Event event;
    // Where and when the last touch lifted, and its tap count.
    Window* lastTapWindow = nullptr;
    Point lastTapLocation;
    double lastTapTime = 0.0;
    int lastTapCount = 0;

    static TouchTracker& Get()
    {
        static TouchTracker tracker;
        return tracker;
    }

    // The result points into the vector and goes stale once live grows or shrinks. Moved and
    // Finished therefore copy the shared touch out of it before they call a view.
    Live* Find(bool mouse, int64_t device, int64_t finger)
    {
        for (Live& l : live)
            if (l.mouse == mouse && l.device == device && l.finger == finger)
                return &l;
        return nullptr;
    }

    // The event for a call: every live touch, the ones not changing now
    // made stationary.
    void Prepare(const Touch* changing, double now)
    {
        event.m_Touches.clear();
        event.m_Timestamp = now;
        for (Live& l : live)
        {
            Touch& t = *l.touch;
            // The changing touch keeps the phase its caller has just set. If finger A moved and
            // finger B now presses, A turns stationary and B stays began.
            if (&t != changing && (t.m_Phase == kTouchPhaseBegan || t.m_Phase == kTouchPhaseMoved))
                t.m_Phase = kTouchPhaseStationary;
            event.m_Touches.push_back(l.touch);
        }
    }

    void Began(Window* window, bool mouse, int64_t device, int64_t finger, Point at, double force, double now)
    {
        // A reused id, or a press outside every view, is dropped.
        if (Find(mouse, device, finger) != nullptr)
            return;
        View* hit = window->HitTest(at, &event);
        if (hit == nullptr)
            return;
        std::shared_ptr<Touch> touch(new Touch());
        touch->m_Phase = kTouchPhaseBegan;
        touch->m_Timestamp = now;
        touch->m_Force = force;
        // Shared ownership keeps the view alive for as long as the touch exists.
        touch->m_View = hit->weak_from_this().lock();
        if (!touch->m_View)
            touch->m_View = std::shared_ptr<View>(std::shared_ptr<View>(), hit);
        touch->m_Window = window;
        touch->m_Location = at;
        touch->m_Previous = at;
        // After a lift at 10.0 s with count 1, a press at 10.3 s that lies 6 points across and 8
        // down is 10 points away, so it still counts as tap 2. Any miss in window, time or
        // distance starts again at 1.
        const bool repeat = lastTapWindow == window && now - lastTapTime <= kMultiTapInterval &&
                            std::hypot(at.x - lastTapLocation.x, at.y - lastTapLocation.y) <= kMultiTapDistance;
        touch->m_TapCount = repeat ? lastTapCount + 1 : 1;
        live.push_back(Live{mouse, device, finger, touch});
        // Comes after the push, so the event already lists the new touch.
        Prepare(touch.get(), now);
        const std::shared_ptr<View> view = touch->m_View;
        view->TouchesBegan(TouchSet{touch}, event);
    }

    void Moved(bool mouse, int64_t device, int64_t finger, Point at, double force, double now)
    {
        Live* l = Find(mouse, device, finger);
        if (l == nullptr)
            return;
        const std::shared_ptr<Touch> touch = l->touch;
        // Must precede the new location, or the previous point would be lost.
        touch->m_Previous = touch->m_Location;
        touch->m_Location = at;
        touch->m_Timestamp = now;
        touch->m_Force = force;
        touch->m_Phase = kTouchPhaseMoved;
        Prepare(touch.get(), now);
        const std::shared_ptr<View> view = touch->m_View;
        view->TouchesMoved(TouchSet{touch}, event);
    }

    // The common end of a touch. With moved false, the point is ignored and the touch keeps its
    // last location, as a cancel brings no position.
    void Finished(Live* l, TouchPhase phase, Point at, bool moved, double now)
    {
        const std::shared_ptr<Touch> touch = l->touch;
        if (moved)
        {
            touch->m_Previous = touch->m_Location;
            touch->m_Location = at;
        }
        touch->m_Timestamp = now;
        touch->m_Phase = phase;
        // Runs before the erase, so the event still lists the finishing touch when the handler
        // gets it.
        Prepare(touch.get(), now);
        // A lift can lead to a further tap; a cancel clears the window, so the next press counts
        // as 1.
        if (phase == kTouchPhaseEnded)
        {
            lastTapWindow = touch->m_Window;
            lastTapLocation = touch->m_Location;
            lastTapTime = now;
            lastTapCount = touch->m_TapCount;
        }
        else
            lastTapWindow = nullptr;
        // Out of the live list before the call: a handler that reads the
        // next event sees it gone.
        live.erase(std::find_if(live.begin(), live.end(), [&](const Live& x) { return x.touch == touch; }));
        const std::shared_ptr<View> view = touch->m_View;
        if (phase == kTouchPhaseEnded)
            view->TouchesEnded(TouchSet{touch}, event);
        else
            view->TouchesCancelled(TouchSet{touch}, event);
    }

    void Ended(bool mouse, int64_t device, int64_t finger, Point at, double now)
    {
        Live* l = Find(mouse, device, finger);
        if (l != nullptr)
            Finished(l, kTouchPhaseEnded, at, true, now);
    }

    void CancelAll(Window* window, double now)
    {
        for (;;)
        {
            // The search starts afresh on each pass: Finished erases an entry and its handler may
            // change the list, so no iterator can be carried over.
            auto it =
                std::find_if(live.begin(), live.end(), [&](const Live& l) { return l.touch->m_Window == window; });
            if (it == live.end())
                return;
            Finished(&*it, kTouchPhaseCancelled, Point{}, false, now);
        }
    }

    void Forget(Window* window)
    {
        // Unlike CancelAll, this drops the window's touches without calling their views.
        live.erase(std::remove_if(live.begin(), live.end(), [&](const Live& l) { return l.touch->m_Window == window; }),
                   live.end());
        if (lastTapWindow == window)
            lastTapWindow = nullptr;
        // The event shares ownership of its touches, and through them of their views, so it has to
        // let go as well.
        event.m_Touches.clear();
    }
};

namespace host
{
namespace
{
// SDL's finger events carry their window, or 0 for the focused one.
Window* FingerWindow(uint32_t id)
{
    if (id == 0)
        return Window::KeyWindow();
    return Window::FromHostWindowID(id);
}
} // namespace

void HandleTouchEvent(const SDL_Event& e, double now)
{
    TouchTracker& tracker = TouchTracker::Get();
    switch (e.type)
    {
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP:
    {
        Window* window = FingerWindow(e.tfinger.windowID);
        if (window == nullptr)
            return;
        const Size size = window->Bounds().size;
        // SDL gives finger positions as fractions of the window: 0.25 across a width of 400 is 100
        // points.
        const Point at{double(e.tfinger.x) * size.width, double(e.tfinger.y) * size.height};
        const int64_t device = e.tfinger.touchId;
        const int64_t finger = e.tfinger.fingerId;
        // A pressure of zero is taken as full force.
        const double force = e.tfinger.pressure > 0.0f ? double(e.tfinger.pressure) : 1.0;
        if (e.type == SDL_FINGERDOWN)
            tracker.Began(window, false, device, finger, at, force, now);
        else if (e.type == SDL_FINGERMOTION)
            tracker.Moved(false, device, finger, at, force, now);
        else
            tracker.Ended(false, device, finger, at, now);
        return;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    {
        // Mouse events SDL makes from touches were counted as fingers.
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT)
            return;
        Window* window = Window::FromHostWindowID(e.button.windowID);
        if (window == nullptr)
            return;
        const Point at{double(e.button.x), double(e.button.y)};
        if (e.type == SDL_MOUSEBUTTONDOWN)
            tracker.Began(window, true, e.button.which, 0, at, 1.0, now);
        else
            tracker.Ended(true, e.button.which, 0, at, now);
        return;
    }
    case SDL_MOUSEMOTION:
    {
        // Motion without the left button held belongs to no touch.
        if (e.motion.which == SDL_TOUCH_MOUSEID || (e.motion.state & SDL_BUTTON_LMASK) == 0)
            return;
        if (Window::FromHostWindowID(e.motion.windowID) == nullptr)
            return;
        // The window is not passed on: the touch is found by its ids and stays with the view it
        // began on.
        tracker.Moved(true, e.motion.which, 0, Point{double(e.motion.x), double(e.motion.y)}, 1.0, now);
        return;
    }
    default:
        return;
    }
}

void CancelTouchesOf(Window* window, double now)
{
    TouchTracker::Get().CancelAll(window, now);
}

void ForgetTouchesOf(Window* window)
{
    TouchTracker::Get().Forget(window);
}

} // namespace host
} // namespace uikit
