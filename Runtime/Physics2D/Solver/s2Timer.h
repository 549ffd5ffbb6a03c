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

private:
    int64_t m_startSeconds;
    int32_t m_startMicroseconds;
};
