/*
 * Turns the player loop's stamps for a frame into microsecond spans and keeps the latest result in
 * one process-wide record. EndFrame fills that record under the mutex CopyFrameTimingRecord also
 * takes.
 */
#include "Runtime/Player/FrameTiming.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace
{
constinit FrameTimingRecord s_FrameTimingRecord = {};
// Taken by the frame end's writes and by copies from other threads.
std::mutex s_FrameTimingMutex;

uint32_t Microseconds(double from, double to)
{
    const double span = (to - from) * 1e6;
    // A span that is zero or runs backwards gives 0: from 2.0 to 2.0165 gives 16500, from 2.0 to
    // 1.9 gives 0.
    return span > 0.0 ? uint32_t(std::min(std::lround(span), long(UINT32_MAX))) : 0u;
}
} // namespace

const FrameTimingRecord& GetFrameTimingRecord()
{
    return s_FrameTimingRecord;
}

void FrameTimingStamps::BeginFrame(double now)
{
    // -1 marks the first frame, whose interval EndFrame then reports as 0.
    m_PreviousStart = m_Started ? m_Start : -1.0;
    m_Started = true;
    m_Start = now;
    // Without a later stamp both group ends stay at the start, so those groups measure 0.
    m_InitializationEnd = now;
    m_FixedEnd = now;
    m_FixedSteps = 0;
}

FrameTimingRecord CopyFrameTimingRecord()
{
    std::lock_guard<std::mutex> lock(s_FrameTimingMutex);
    return s_FrameTimingRecord;
}

void FrameTimingStamps::EndFrame(double now)
{
    std::lock_guard<std::mutex> lock(s_FrameTimingMutex);
    s_FrameTimingRecord.frameCount += 1;
    s_FrameTimingRecord.frameMicroseconds = Microseconds(m_Start, now);
    s_FrameTimingRecord.initializationMicroseconds = Microseconds(m_Start, m_InitializationEnd);
    s_FrameTimingRecord.fixedStepsMicroseconds = Microseconds(m_InitializationEnd, m_FixedEnd);
    s_FrameTimingRecord.fixedStepCount = m_FixedSteps;
    s_FrameTimingRecord.updateMicroseconds = Microseconds(m_FixedEnd, now);
    s_FrameTimingRecord.frameIntervalMicroseconds = m_PreviousStart >= 0.0 ? Microseconds(m_PreviousStart, m_Start) : 0u;
}
