#pragma once

// A timer in step with a screen's refreshes: added to a run loop, it calls
// its target on every n-th refresh (n = the frame interval). Refreshes come
// at the screen's current mode's rate, or 60 per second where the driver
// reports 0. A tick that takes longer than its share drops the ticks it
// missed instead of firing them in a burst. Main thread only.

#include "Platform/UIKit/RunLoop.h"

#include <cstdint>
#include <functional>

namespace uikit
{
class Screen;

// The refresh rate used where a display reports none.
constexpr double kDefaultRefreshRate = 60.0;

class DisplayLink : public TimedSource
{
public:
    typedef std::function<void(DisplayLink&)> Target;

    // screen null: the main screen (or 60 per second without one).
    explicit DisplayLink(Target target, const Screen* screen = nullptr);
    ~DisplayLink() override;
    DisplayLink(const DisplayLink&) = delete;
    DisplayLink& operator=(const DisplayLink&) = delete;

    // Starts counting refreshes from now.
    void AddToRunLoop(RunLoop& loop);
    // Removes the link from its run loop and drops its target: it never
    // fires again.
    void Invalidate();
    bool IsValid() const { return m_Valid; }

    bool IsPaused() const { return m_Paused; }
    void SetPaused(bool paused);
    int FrameInterval() const { return m_Interval; }
    // Values below 1 become 1.
    void SetFrameInterval(int interval);

    double RefreshRate() const { return m_Rate; }
    // In place of the screen's (a fixed clock's frame rate); before
    // AddToRunLoop. Rates not above 0 are ignored.
    void SetRefreshRate(double rate);
    // Seconds between refreshes.
    double Duration() const { return 1.0 / m_Rate; }
    // The refresh the last call belonged to, and the one after it.
    double Timestamp() const { return m_Timestamp; }
    double TargetTimestamp() const { return m_Timestamp + Duration(); }

    double NextFireTime() const override;
    void Fire(double now) override;

private:
    int64_t RefreshAt(double time) const;
    void ScheduleAfter(int64_t refresh);

    Target m_Target;
    RunLoop* m_Loop = nullptr;
    double m_Rate = kDefaultRefreshRate;
    double m_Origin = 0.0;
    int64_t m_NextRefresh = 0;
    double m_Timestamp = 0.0;
    int m_Interval = 1;
    bool m_Paused = false;
    bool m_Valid = true;
    bool m_Firing = false;
};
} // namespace uikit
