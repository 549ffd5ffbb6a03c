#pragma once

// The touch pool: the rendering view's handlers write touches into 128 live
// records at any time between frames; once per frame CorvaDeliverTouches
// settles their phases, copies them into the frame's snapshot (which the
// input manager and the scripts read), frees the finished ones and lets the
// input manager emulate the mouse. Everything here runs on the main thread,
// so the pool takes no lock.

#include "Platform/UIKit/View.h"

#include <cstdint>
#include <memory>

namespace uikit
{
class Event;
class Touch;
class View;
} // namespace uikit

enum TouchPhase : int32_t
{
    kTouchBegan = 0,
    kTouchMoved = 1,
    kTouchStationary = 2,
    kTouchEnded = 3,
    kTouchCanceled = 4,
};

// What the scripts' Touch receives: seventeen 32-bit words, copied whole.
struct ScriptTouch
{
    int32_t fingerId;
    // Engine pixels, origin bottom-left.
    float positionX;
    float positionY;
    // The reference view's points, origin top-left.
    float viewPositionX;
    float viewPositionY;
    float positionDeltaX;
    float positionDeltaY;
    float timeDelta;
    int32_t tapCount;
    int32_t phase;
    // 0 direct, 1 indirect, 2 stylus.
    int32_t touchType;
    float force;
    float maximumForce;
    float majorRadius;
    float majorRadiusTolerance;
    float altitudeAngle;
    float azimuthAngle;
};
static_assert(sizeof(ScriptTouch) == 68, "seventeen words");

// One slot of the pool: the scripts' part first, then what the pool keeps.
struct CorvaTouchRecord : ScriptTouch
{
    // The platform touch this slot follows (retained); null when free.
    std::shared_ptr<uikit::Touch> touch;
    // The pool's frame counter at the record's last update.
    uint32_t frame;
    // The touch's event time at the last update, never negative.
    double timestamp;
    // An end or cancel that came in the frame of the began, delivered next
    // frame; 0 when none.
    int32_t pendingPhase;
};

constexpr uint32_t kCorvaTouchPoolSize = 128;

// The rendering view's four handlers; the phase comes from each touch.
void CorvaTouchesBegan(const uikit::TouchSet& touches, const uikit::Event& event);
void CorvaTouchesMoved(const uikit::TouchSet& touches, const uikit::Event& event);
void CorvaTouchesEnded(const uikit::TouchSet& touches, const uikit::Event& event);
void CorvaTouchesCancelled(const uikit::TouchSet& touches, const uikit::Event& event);
// changed: the touches of the call; all: the event's every touch (a held
// touch missing from it is cancelled).
void CorvaProcessTouches(const uikit::TouchSet& changed, const uikit::TouchSet& all);

// Frame counter 1 and an empty pool.
void CorvaStartTouchInput();
void CorvaResetTouches();
// Empties the pool and stops the device's orientation notifications.
void CorvaStopTouchInput();
// The per-frame step, ending with the input manager's mouse emulation.
void CorvaDeliverTouches();

// The snapshot of the current frame.
uint32_t CorvaGetTouchCount();
// Copies the first 68 bytes of snapshot record index; false past the count.
bool CorvaGetTouch(uint32_t index, ScriptTouch* touch);
// Snapshot records holding a touch, not ended or cancelled, not indirect.
uint32_t CorvaGetActiveTouchCount();
inline bool IsActiveTouch(const CorvaTouchRecord& record)
{
    return record.touch && record.phase != kTouchEnded && record.phase != kTouchCanceled && record.touchType != 1;
}
// The snapshot's records in slot order, for the per-frame readers; valid
// until the next delivery.
const CorvaTouchRecord* CorvaGetTouchSnapshot(uint32_t* count);

// Mode 0: the view's touches are dropped; 1: they are measured in the
// rendering view; any other mode: neither.
void CorvaSetViewTouchMode(uikit::View* view, int32_t mode);

// The rendering view's multiple-touch flag; false without one.
bool CorvaIsMultiTouchEnabled();
// Force touch (the main screen) or stylus support; computed once.
bool CorvaIsTouchPressureSupported();
// A stylus-capable tablet generation on a system from 9.1; computed once.
bool CorvaIsStylusTouchSupported();
