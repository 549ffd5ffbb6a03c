/*
 * Turns the touch events of the views into one consistent set of touch records per frame. The four
 * handlers all lead to CorvaProcessTouches, which finds or takes a live slot for each changed
 * touch and merges the event into it; CorvaDeliverTouches later copies the held slots into the
 * snapshot and advances the frame counter. Readers see only the snapshot, so an event shows up
 * with the next delivery. Comparing a record's frame with the pool's counter tells whether the
 * record has already been updated since the last delivery, and most of the phase logic rests on
 * that.
 */
#include "Classes/Corva/TouchPool.h"

#include "Classes/CorvaAppController.h"
#include "Platform/UIKit/Device.h"
#include "Platform/UIKit/DeviceInfo.h"
#include "Platform/UIKit/Event.h"
#include "Platform/UIKit/Screen.h"
#include "Platform/UIKit/Touch.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Platform/iOS/CorvaDeviceInfo.h"
#include "Runtime/Services/Input/InputManager.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Threads/Thread.h"

#include <algorithm>
#include <cassert>
#include <vector>

namespace
{
struct CorvaTouchPool
{
    uint32_t frame = 0;
    CorvaTouchRecord live[kCorvaTouchPoolSize] = {};
    // One past the highest slot that may hold a touch, where the loops over held records stop:
    // touches in slots 0 and 3 give 4.
    uint32_t highWater = 0;
    // Packed without gaps, so an index here need not equal the record's fingerId: live slots 0 and
    // 3 become snapshot records 0 and 1.
    CorvaTouchRecord snapshot[kCorvaTouchPoolSize] = {};
    uint32_t snapshotCount = 0;
    std::vector<std::shared_ptr<uikit::View>> ignoredViews;
    std::vector<std::shared_ptr<uikit::View>> redirectedViews;
};

// constinit demands constant initialization, so the pool is usable before any dynamic initializer
// has run.
constinit CorvaTouchPool s_Pool;

CorvaTouchPool& Pool()
{
    // Handlers, the frame step and every reader share the main thread.
    assert(GetMainThreadID() == ThreadID() || CurrentThreadIsMainThread());
    return s_Pool;
}

bool IsFinished(int32_t phase)
{
    return phase == kTouchEnded || phase == kTouchCanceled;
}

bool Contains(const std::vector<std::shared_ptr<uikit::View>>& views, const uikit::View* view)
{
    return std::any_of(views.begin(), views.end(), [view](const auto& v) { return v.get() == view; });
}

void Remove(std::vector<std::shared_ptr<uikit::View>>& views, const uikit::View* view)
{
    views.erase(std::remove_if(views.begin(), views.end(), [view](const auto& v) { return v.get() == view; }),
                views.end());
}

// Clears what is gathered per frame and leaves the finger id, positions, touch type and timestamp
// alone. Force 1 of 1 is what a touch reports when no pressure is read. A pendingPhase of 0 equals
// kTouchBegan, but works as "none" because pending phases are tested only with IsFinished.
void ResetRecord(CorvaTouchRecord& record, int32_t phase)
{
    record.positionDeltaX = record.positionDeltaY = 0.0f;
    record.timeDelta = 0.0f;
    record.tapCount = 0;
    record.phase = phase;
    record.pendingPhase = 0;
    record.force = record.maximumForce = 1.0f;
    record.altitudeAngle = record.azimuthAngle = 0.0f;
}

// The slot a changed touch updates, or -1: a touch that ended in this frame
// is not updated again in it.
int32_t FindSlot(const CorvaTouchPool& pool, const uikit::Touch* touch)
{
    for (uint32_t i = 0; i < pool.highWater; ++i)
    {
        const CorvaTouchRecord& r = pool.live[i];
        // pendingPhase is tested as well because a touch that began and ended in this frame still
        // shows the phase began. A later event for the same touch object in that frame then takes
        // another slot.
        if (r.touch.get() == touch && !IsFinished(r.pendingPhase) && (r.frame < pool.frame || !IsFinished(r.phase)))
            return int32_t(i);
    }
    return -1;
}

// Takes the lowest free slot, which keeps highWater and the loops up to it short. The stored touch
// is what marks the slot as held; -1 means that all 128 are.
int32_t TakeFreeSlot(CorvaTouchPool& pool, const std::shared_ptr<uikit::Touch>& touch)
{
    for (uint32_t i = 0; i < kCorvaTouchPoolSize; ++i)
    {
        if (pool.live[i].touch)
            continue;
        pool.live[i].touch = touch;
        pool.highWater = std::max(pool.highWater, i + 1);
        return int32_t(i);
    }
    return -1;
}

// Merges an event into a record that may already have had others in this frame. The first event of
// a frame clears the sums and sets the phase; later ones change it only where nothing is lost, so
// a touch that began and then moved stays began. Example: began and ended both arrive in frame 5,
// so snapshot 5 shows began and snapshot 6 shows ended.
void SettlePhase(CorvaTouchRecord& record, int32_t p, double timestamp, uint32_t frame)
{
    if (p == kTouchBegan)
    {
        // The slot may still have the time of an earlier touch. Setting it here makes the time
        // step that UpdateRecord adds for this event 0.
        record.timestamp = timestamp;
        ResetRecord(record, p);
    }
    else if (record.frame < frame)
        ResetRecord(record, p);
    else if (IsFinished(p))
    {
        // An undelivered began must not be overwritten, or the readers would never see the touch
        // start.
        if (record.phase != kTouchBegan)
            record.phase = p;
        else
            record.pendingPhase = p;
    }
    else if (p == kTouchMoved && record.phase == kTouchStationary)
        record.phase = kTouchMoved;
}

// View points to engine pixels, origin bottom-left. A view without an area
// puts every touch at the origin.
void ToScreen(uikit::Point location, uikit::Size view, float& x, float& y)
{
    const ScreenManager& screen = GetScreenManager();
    const double w = double(screen.GetWidth()), h = double(screen.GetHeight());
    x = view.width > 0.0 ? float(w * location.x / view.width) : 0.0f;
    // The y axis is flipped. With a view 200 points high and a screen 400 pixels high, y = 50
    // gives 400 * (1 - 0.25) = 300.
    y = view.height > 0.0 ? float(h * (1.0 - location.y / view.height)) : 0.0f;
}

bool IsForceTouchAvailable()
{
    const std::shared_ptr<uikit::Screen> screen = uikit::Screen::Main();
    return GetCorvaShellState().osAtLeast9_0 && screen != nullptr && screen->IsForceTouchAvailable();
}

void UpdateRecord(CorvaTouchPool& pool, CorvaTouchRecord& record, const uikit::Touch& t)
{
    const uint32_t c = pool.frame;
    // Must come before the sums and record.frame are written: it decides by the old frame whether
    // this is the first event of the frame, and clears the sums if so.
    SettlePhase(record, t.Phase(), t.Timestamp(), c);

    uikit::View* main = CorvaGetMainView();
    // A touch in a redirected view is measured, and below scaled, by the main view. Without a main
    // view its own view is used.
    const uikit::View* reference = main != nullptr && Contains(pool.redirectedViews, t.GetView()) ? main : t.GetView();
    const CorvaShellState& os = GetCorvaShellState();
    if (os.osAtLeast9_0)
        record.touchType = t.Type();

    // The layer has no precise (stylus) locations or angles: the location
    // and the previous one stand for them.
    const uikit::Point location = t.LocationInView(reference);
    const uikit::Point previous = t.PreviousLocationInView(reference);
    const uikit::Size viewSize = reference != nullptr ? reference->Bounds().size : uikit::Size();
    float x = 0.0f, y = 0.0f, px = 0.0f, py = 0.0f;
    ToScreen(location, viewSize, x, y);
    ToScreen(previous, viewSize, px, py);
    record.positionX = x;
    record.positionY = y;
    record.viewPositionX = float(location.x);
    record.viewPositionY = float(location.y);
    // Added, not assigned, as several events can arrive between two deliveries: moves of 3 and
    // then 4 pixels give 7.
    record.positionDeltaX += x - px;
    record.positionDeltaY += y - py;

    if (os.osAtLeast8_0)
    {
        record.majorRadius = float(t.MajorRadius());
        record.majorRadiusTolerance = float(t.MajorRadiusTolerance());
    }
    record.tapCount = t.TapCount();
    // Needs the previous timestamp, so it stands before the line that replaces it. An event time
    // that runs backwards adds 0.
    record.timeDelta += float(std::max(t.Timestamp() - record.timestamp, 0.0));
    record.timestamp = t.Timestamp();
    record.frame = c;
    // For other touches the force values stay at the 1 of 1 that ResetRecord wrote.
    if (record.touchType == uikit::kTouchTypeStylus || IsForceTouchAvailable())
    {
        record.force = float(t.Force());
        record.maximumForce = float(t.MaximumPossibleForce());
    }
    if (record.timeDelta < 0.0f)
        record.timeDelta = 0.0f;
    if (record.timestamp < 0.0)
        record.timestamp = 0.0;
}

bool InSet(const uikit::TouchSet& set, const uikit::Touch* touch)
{
    return std::any_of(set.begin(), set.end(), [touch](const auto& t) { return t.get() == touch; });
}
} // namespace

void CorvaProcessTouches(const uikit::TouchSet& changed, const uikit::TouchSet& all)
{
    CorvaTouchPool& pool = Pool();
    for (const std::shared_ptr<uikit::Touch>& t : changed)
    {
        if (t == nullptr || Contains(pool.ignoredViews, t->GetView()))
            continue;
        int32_t slot = FindSlot(pool, t.get());
        if (slot < 0)
            slot = TakeFreeSlot(pool, t);
        if (slot < 0)
        {
            ReportLogEntry("Out of free touches!", 0, __FILE__, __LINE__, kLogModeError, 0, 0, 0);
            continue;
        }
        UpdateRecord(pool, pool.live[slot], *t);
    }
    // Finds touches that the event no longer lists and whose end was not reported. Only the phase
    // changes, not the frame; CorvaDeliverTouches leaves a finished phase as it is, so the cancel
    // reaches one snapshot and the slot is then freed.
    for (uint32_t i = 0; i < pool.highWater; ++i)
    {
        CorvaTouchRecord& r = pool.live[i];
        if (r.touch && !IsFinished(r.phase) && !IsFinished(r.pendingPhase) && !InSet(all, r.touch.get()))
            r.phase = kTouchCanceled;
    }
}

void CorvaTouchesBegan(const uikit::TouchSet& touches, const uikit::Event& event)
{
    CorvaProcessTouches(touches, event.AllTouches());
}

void CorvaTouchesMoved(const uikit::TouchSet& touches, const uikit::Event& event)
{
    CorvaProcessTouches(touches, event.AllTouches());
}

void CorvaTouchesEnded(const uikit::TouchSet& touches, const uikit::Event& event)
{
    CorvaProcessTouches(touches, event.AllTouches());
}

void CorvaTouchesCancelled(const uikit::TouchSet& touches, const uikit::Event& event)
{
    CorvaProcessTouches(touches, event.AllTouches());
}

// The reset gives each record frame 0, so with the counter at 1 each counts as older than the
// current frame.
void CorvaStartTouchInput()
{
    Pool().frame = 1;
    CorvaResetTouches();
}

// Leaves the frame counter and the lists of ignored and redirected views as they are.
void CorvaResetTouches()
{
    CorvaTouchPool& pool = Pool();
    pool.highWater = 0;
    pool.snapshotCount = 0;
    for (uint32_t i = 0; i < kCorvaTouchPoolSize; ++i)
    {
        CorvaTouchRecord& r = pool.live[i];
        // The id is the slot's index and does not change afterwards. A touch keeps its id while it
        // is held, and a later touch in the same slot gets it again.
        r.fingerId = int32_t(i);
        r.touch.reset();
        r.frame = 0;
        r.phase = kTouchCanceled;
        r.pendingPhase = 0;
        // The snapshot lets go of its touches too.
        pool.snapshot[i].touch.reset();
    }
}

void CorvaStopTouchInput()
{
    CorvaResetTouches();
    uikit::Device& device = uikit::Device::Current();
    if (device.IsGeneratingDeviceOrientationNotifications())
        device.EndGeneratingDeviceOrientationNotifications();
}

void CorvaDeliverTouches()
{
    CorvaTouchPool& pool = Pool();
    const uint32_t c = pool.frame;
    const uint32_t n = pool.highWater;
    // Each slot goes through the steps on its own, so one pass does them
    // all: a pending end or cancel is delivered, a touch without events
    // this frame turns stationary, every held record is copied into the
    // snapshot (which retains its touch), and ended and cancelled touches
    // are let go, so that they are reported in exactly one snapshot.
    uint32_t copied = 0;
    uint32_t highest = 0;
    for (uint32_t i = 0; i < n; ++i)
    {
        CorvaTouchRecord& r = pool.live[i];
        if (!r.touch)
            continue;
        // Records updated in this frame have r.frame == c and keep their phase and deltas. A
        // finished phase is skipped too, so that a cancel set by CorvaProcessTouches is not turned
        // into stationary.
        if (r.frame < c && !IsFinished(r.phase))
        {
            if (IsFinished(r.pendingPhase))
            {
                r.phase = r.pendingPhase;
                r.pendingPhase = 0;
            }
            else
                r.phase = kTouchStationary;
            r.positionDeltaX = r.positionDeltaY = 0.0f;
            r.frame = c;
        }
        // Copied before the reset below, so the snapshot's record still holds the touch that the
        // live slot lets go.
        pool.snapshot[copied++] = r;
        if (IsFinished(r.phase))
            r.touch.reset();
        else
            highest = i + 1;
    }
    // The previous snapshot may have been longer. With 3 records then and 1 now, records 1 and 2
    // would otherwise keep their touches alive.
    for (uint32_t i = copied; i < pool.snapshotCount; ++i)
        pool.snapshot[i].touch.reset();
    pool.snapshotCount = copied;
    // From here on each record is older than the counter, so the next event for it starts new
    // sums.
    ++pool.frame;
    pool.highWater = highest;
    // Comes last, since the input manager reads the finished snapshot.
    if (InputManager* input = GetInputManager())
        input->EmulateMouseFromTouches(0);
}

uint32_t CorvaGetTouchCount()
{
    return Pool().snapshotCount;
}

// The assignment goes through the ScriptTouch base, so the caller's copy does not retain the
// platform touch.
bool CorvaGetTouch(uint32_t index, ScriptTouch* touch)
{
    const CorvaTouchPool& pool = Pool();
    if (touch == nullptr || index >= pool.snapshotCount)
        return false;
    *touch = static_cast<const ScriptTouch&>(pool.snapshot[index]);
    return true;
}

const CorvaTouchRecord* CorvaGetTouchSnapshot(uint32_t* count)
{
    const CorvaTouchPool& pool = Pool();
    if (count != nullptr)
        *count = pool.snapshotCount;
    return pool.snapshot;
}

uint32_t CorvaGetActiveTouchCount()
{
    const CorvaTouchPool& pool = Pool();
    uint32_t active = 0;
    for (uint32_t i = 0; i < pool.snapshotCount; ++i)
    {
        if (IsActiveTouch(pool.snapshot[i]))
            ++active;
    }
    return active;
}

void CorvaSetViewTouchMode(uikit::View* view, int32_t mode)
{
    if (view == nullptr)
        return;
    CorvaTouchPool& pool = Pool();
    // Taking the view out of both lists first keeps it in at most one of them, and only once,
    // however often the mode is set.
    Remove(pool.ignoredViews, view);
    Remove(pool.redirectedViews, view);
    if (mode != 0 && mode != 1)
        return;
    std::shared_ptr<uikit::View> retained = view->weak_from_this().lock();
    // A view that no shared_ptr owns cannot be retained. The aliasing constructor then makes a
    // pointer that owns nothing but still compares equal by address, which is all that Contains
    // and Remove need.
    if (!retained)
        retained = std::shared_ptr<uikit::View>(std::shared_ptr<uikit::View>(), view);
    (mode == 0 ? pool.ignoredViews : pool.redirectedViews).push_back(std::move(retained));
}

bool CorvaIsMultiTouchEnabled()
{
    const uikit::View* view = CorvaGetMainView();
    return view != nullptr && view->IsMultipleTouchEnabled();
}

bool CorvaIsTouchPressureSupported()
{
    // The first call fixes the answer for the life of the process, so the shell state has to be
    // filled in before it.
    static const bool supported = IsForceTouchAvailable() || CorvaIsStylusTouchSupported();
    return supported;
}

bool CorvaIsStylusTouchSupported()
{
    static const bool supported =
        GetCorvaShellState().osAtLeast9_1 && IsStylusCapableGeneration(CorvaGetDeviceGeneration());
    return supported;
}
