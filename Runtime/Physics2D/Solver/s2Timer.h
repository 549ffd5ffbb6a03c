#pragma once

#include <cstdint>

// A stopwatch over the monotonic clock; it starts when constructed.
class s2Timer
{
public:
    s2Timer();

    void Reset();
    // Milliseconds since the start.
    float GetMilliseconds() const;
    // Milliseconds since the start, which becomes now: one clock read ends
    // an interval and starts the next.
    float Lap();

private:
    float Since(int64_t seconds, int32_t microseconds) const;

    int64_t m_startSeconds;
    int32_t m_startMicroseconds;
};
