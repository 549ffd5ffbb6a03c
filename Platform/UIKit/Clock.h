#pragma once

#include <atomic>

namespace uikit
{
// Monotonic seconds. The run loop, its display links and the touches read
// the time from one clock, which tests replace with a manual one.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual double Now() const = 0;
};

// The host's monotonic clock.
Clock& SystemClock();

// A clock that moves only when told; readable from any thread.
class ManualClock : public Clock
{
public:
    explicit ManualClock(double start = 0.0) : m_Now(start) {}
    double Now() const override { return m_Now.load(std::memory_order_acquire); }
    void Set(double seconds) { m_Now.store(seconds, std::memory_order_release); }
    void Advance(double seconds) { Set(Now() + seconds); }

private:
    std::atomic<double> m_Now;
};
} // namespace uikit
