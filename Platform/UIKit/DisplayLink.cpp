#include "Platform/UIKit/DisplayLink.h"

#include "Platform/UIKit/Screen.h"

#include <limits>

namespace uikit
{
namespace
{
// Clock readings that sum steps of a period land a hair before the refresh.
constexpr double kRefreshTolerance = 1e-6;
} // namespace

DisplayLink::DisplayLink(Target target, const Screen* screen) : m_Target(std::move(target))
{
    std::shared_ptr<Screen> main;
    if (screen == nullptr)
    {
        main = Screen::Main();
        screen = main.get();
    }
    if (screen != nullptr)
        m_Rate = screen->MaximumFramesPerSecond();
}

DisplayLink::~DisplayLink()
{
    Invalidate();
}

void DisplayLink::AddToRunLoop(RunLoop& loop)
{
    if (!m_Valid || m_Loop != nullptr)
        return;
    m_Loop = &loop;
    m_Origin = loop.GetClock().Now();
    m_Timestamp = m_Origin;
    m_NextRefresh = m_Interval;
    loop.AddTimedSource(this);
}

void DisplayLink::Invalidate()
{
    if (!m_Valid)
        return;
    m_Valid = false;
    if (m_Loop != nullptr)
        m_Loop->RemoveTimedSource(this);
    m_Loop = nullptr;
    // Inside its own call the target is dropped when the call returns.
    if (!m_Firing)
        m_Target = nullptr;
}

void DisplayLink::SetRefreshRate(double rate)
{
    if (rate > 0.0 && m_Loop == nullptr)
        m_Rate = rate;
}

void DisplayLink::SetPaused(bool paused)
{
    if (m_Paused == paused)
        return;
    m_Paused = paused;
    if (!paused && m_Loop != nullptr && !m_Firing)
        ScheduleAfter(RefreshAt(m_Loop->GetClock().Now()));
}

void DisplayLink::SetFrameInterval(int interval)
{
    m_Interval = interval < 1 ? 1 : interval;
    if (m_Loop != nullptr && !m_Firing)
        ScheduleAfter(RefreshAt(m_Loop->GetClock().Now()));
}

int64_t DisplayLink::RefreshAt(double time) const
{
    // floor by hand: without SSE4.1 std::floor is a library call, and this
    // runs twice a tick.
    const double refreshes = (time - m_Origin) * m_Rate + kRefreshTolerance;
    const int64_t truncated = static_cast<int64_t>(refreshes);
    return refreshes < static_cast<double>(truncated) ? truncated - 1 : truncated;
}

// The first refresh after the given one that falls on the interval.
void DisplayLink::ScheduleAfter(int64_t refresh)
{
    const int64_t n = m_Interval;
    if (refresh < 0)
        m_NextRefresh = n;
    else
        // Interval 1 is the usual one; a 64-bit division costs tens of cycles.
        m_NextRefresh = n == 1 ? refresh + 1 : (refresh / n + 1) * n;
}

double DisplayLink::NextFireTime() const
{
    if (!m_Valid || m_Paused || m_Loop == nullptr)
        return std::numeric_limits<double>::infinity();
    return m_Origin + double(m_NextRefresh) / m_Rate - kRefreshTolerance / m_Rate;
}

void DisplayLink::Fire(double now)
{
    if (!m_Valid || m_Paused || m_Loop == nullptr || !m_Target)
        return;
    // The latest refresh on the interval that has come; earlier ones that
    // were missed are not fired.
    const int64_t n = m_Interval;
    int64_t refresh = RefreshAt(now);
    if (n != 1)
        refresh -= refresh % n;
    if (refresh < m_NextRefresh)
        refresh = m_NextRefresh;
    m_Timestamp = m_Origin + double(refresh) / m_Rate;

    // The target is called in place, not copied: while any call is on the
    // stack (a nested one too) Invalidate keeps it, and the outermost call
    // drops it.
    const bool outer = !m_Firing;
    m_Firing = true;
    m_Target(*this);
    m_Firing = !outer;
    if (!m_Valid)
    {
        if (outer)
            m_Target = nullptr;
        return;
    }
    // Ticks that came during a slow call are dropped.
    const int64_t after = RefreshAt(m_Loop->GetClock().Now());
    ScheduleAfter(after > refresh ? after : refresh);
}
} // namespace uikit
