/*
 * Reads the monotonic clock as whole seconds and microseconds and reports differences from a
 * stored start in milliseconds.
 */
#include "Runtime/Physics2D/Solver/s2Timer.h"

#include <time.h>

namespace
{
void ReadClock(int64_t* seconds, int32_t* microseconds)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    *seconds = static_cast<int64_t>(now.tv_sec);
    *microseconds = static_cast<int32_t>(now.tv_nsec / 1000);
}
} // namespace

s2Timer::s2Timer()
{
    Reset();
}

void s2Timer::Reset()
{
    ReadClock(&m_startSeconds, &m_startMicroseconds);
}

float s2Timer::GetMilliseconds() const
{
    int64_t seconds;
    int32_t microseconds;
    ReadClock(&seconds, &microseconds);
    return Since(seconds, microseconds);
}

float s2Timer::Lap()
{
    int64_t seconds;
    int32_t microseconds;
    ReadClock(&seconds, &microseconds);
    const float milliseconds = Since(seconds, microseconds);
    m_startSeconds = seconds;
    m_startMicroseconds = microseconds;
    return milliseconds;
}

float s2Timer::Since(int64_t seconds, int32_t microseconds) const
{
    // Subtracting as integers first keeps the clock's large absolute value out of the float. The
    // microsecond part may be negative: from 1 s 900000 us to 2 s 100000 us gives 1000 - 800 =
    // 200.
    return static_cast<float>(seconds - m_startSeconds) * 1000.0f +
           static_cast<float>(microseconds - m_startMicroseconds) * 0.001f;
}
