#pragma once

#include <cstdint>

// How long the player's frames take, in microseconds, as the player loop
// measured the last one it finished; the Metal device hands the seven
// values to the shell with each frame's statistics. Main thread only.
struct FrameTimingRecord
{
    // Frames the player loop has finished.
    uint32_t frameCount;
    // The whole frame, then its groups: initialization, the fixed steps
    // (and how many ran), and update through rendering and present.
    uint32_t frameMicroseconds;
    uint32_t initializationMicroseconds;
    uint32_t fixedStepsMicroseconds;
    uint32_t fixedStepCount;
    uint32_t updateMicroseconds;
    // From the start of the frame before it to its own start.
    uint32_t frameIntervalMicroseconds;
};

// All zero until the first frame ends. Main thread.
const FrameTimingRecord& GetFrameTimingRecord();
// The same, from any thread (the Metal device's present behind a render
// thread): a copy taken while no frame end writes it.
FrameTimingRecord CopyFrameTimingRecord();

// The player loop's stamps: the frame's start, the ends of the first two
// groups, and its end, which fills the record. Times in seconds (since boot).
class FrameTimingStamps
{
public:
    void BeginFrame(double now);
    void EndInitialization(double now) { m_InitializationEnd = now; }
    void EndFixedSteps(double now, uint32_t steps)
    {
        m_FixedEnd = now;
        m_FixedSteps = steps;
    }
    void EndFrame(double now);

private:
    bool m_Started = false;
    double m_Start = 0.0;
    double m_PreviousStart = -1.0;
    double m_InitializationEnd = 0.0;
    double m_FixedEnd = 0.0;
    uint32_t m_FixedSteps = 0;
};
