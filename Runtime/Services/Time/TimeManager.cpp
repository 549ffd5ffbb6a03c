/*
 * Turns a real clock into game time. Update advances the frame clock by the scaled and clamped
 * time since the last full update. StepFixedTime then lets the fixed clock catch up with it, one
 * step for each call that returns true. The clock in force is copied to m_ActiveClock. Resets,
 * pauses and level loads set flags that keep the time which passed meanwhile out of the frame
 * clock.
 */
#include "Runtime/Services/Time/TimeManager.h"

#include "Runtime/Platform/iOS/TimeSinceStartup.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>
#include <cmath>

CORVA_IMPLEMENT_OBJECT_CLASS(TimeManager);

namespace
{
constexpr float kDefaultFixedTimestep = 0.02f;
constexpr float kDefaultMaximumTimestep = 1.0f / 3.0f;
constexpr float kDefaultMaximumParticleTimestep = 0.03f;
// The step a frame takes after a reset, a pause or a level load, whatever time passed.
constexpr float kNominalFrameStep = 0.02f;
constexpr float kMinimumFrameStep = 0.00001f;
constexpr float kMinimumFixedTimestep = 0.0001f;
constexpr float kMaximumFixedTimestep = 10.0f;

constinit TimeManager::TimeSource s_TimeSource = nullptr;

double ReadClock()
{
    return s_TimeSource != nullptr ? s_TimeSource() : GetTimeSinceStartup();
}
} // namespace

TimeManager::TimeManager(MemLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_FixedClock(), m_FrameClock(), m_ActiveClock(), m_SkipNextUpdate(false),
      m_ResyncNextUpdate(false), m_FirstFixedStepPending(false), m_FrameCount(0), m_RenderFrameCount(0),
      m_ZeroTime(0.0), m_RealZeroTime(0.0), m_LevelLoadOffset(0.0), m_InFixedStep(false),
      // Reset or loading sets these; they only start out defined.
      m_TimeScale(1.0f), m_MaximumTimestep(kDefaultMaximumTimestep),
      m_MaximumParticleTimestep(kDefaultMaximumParticleTimestep)
{
    // Has to precede ResetTime, which divides by the fixed step.
    m_FixedClock.deltaTime = kDefaultFixedTimestep;
    ResetTime(IsGamePlaying());
}

TimeManager::~TimeManager() {}

void TimeManager::Reset()
{
    Super::Reset();
    m_FixedClock.deltaTime = kDefaultFixedTimestep;
    m_MaximumTimestep = kDefaultMaximumTimestep;
    m_TimeScale = 1.0f;
    m_MaximumParticleTimestep = kDefaultMaximumParticleTimestep;
}

void TimeManager::AfterLoad(int32_t mode)
{
    Super::AfterLoad(mode);
    m_FixedClock.smoothedDeltaTime = m_FixedClock.deltaTime;
    m_FixedClock.inverseDeltaTime = 1.0f / m_FixedClock.deltaTime;
}

void TimeManager::CheckConsistency()
{
    Super::CheckConsistency();
    // Comparisons are written so that a NaN read from a corrupt file takes the
    // bound instead of passing through into every clock.
    float& fixedTimestep = m_FixedClock.deltaTime;
    fixedTimestep = !(fixedTimestep >= kMinimumFixedTimestep) ? kMinimumFixedTimestep
                                                              : std::min(fixedTimestep, kMaximumFixedTimestep);
    // Keeps the longest frame from being shorter than one fixed step: a maximum of 0.333 with a
    // fixed step of 0.5 rises to 0.5.
    if (!(m_MaximumTimestep >= fixedTimestep))
        m_MaximumTimestep = fixedTimestep;
    if (!(m_MaximumParticleTimestep >= fixedTimestep))
        m_MaximumParticleTimestep = fixedTimestep;
    // A NaN or infinite time scale would make every frame time NaN.
    if (!std::isfinite(m_TimeScale))
    {
        m_TimeScale = 1.0f;
        CORVA_REPORT_RETURN(, kLogModeError, "Time.timeScale is out of range. Needs to be between 0 and 100.");
    }
}

void TimeManager::ResetTime(bool nominalDelta)
{
    m_FrameClock.currentTime = 0.0;
    m_FrameClock.previousTime = 0.0;
    m_FrameClock.realTime = 0.0;
    if (nominalDelta)
    {
        m_FrameClock.deltaTime = kNominalFrameStep;
        m_FrameClock.unscaledDeltaTime = kNominalFrameStep;
        m_FrameClock.inverseDeltaTime = 1.0f / kNominalFrameStep;
    }
    else
    {
        m_FrameClock.deltaTime = 0.0f;
        m_FrameClock.inverseDeltaTime = 0.0f;
    }
    m_FrameClock.smoothedDeltaTime = 0.0f;
    m_FrameClock.smoothingWeight = 0.0f;

    m_FixedClock.currentTime = 0.0;
    m_FixedClock.previousTime = 0.0;
    m_FixedClock.realTime = 0.0;
    m_FixedClock.unscaledDeltaTime = m_FixedClock.deltaTime;
    m_FixedClock.inverseDeltaTime = 1.0f / m_FixedClock.deltaTime;

    m_ActiveClock = m_FrameClock;
    m_SkipNextUpdate = true;
    m_ResyncNextUpdate = true;
    m_FirstFixedStepPending = true;
    m_FrameCount = 0;
    m_RenderFrameCount = 0;

    const double now = ReadClock();
    m_ZeroTime = now;
    m_RealZeroTime = now;
    m_LevelLoadOffset = 0.0;
}

void TimeManager::Update()
{
    ++m_FrameCount;
    ++m_RenderFrameCount;

    const double now = ReadClock();
    const double real = now - m_RealZeroTime;
    m_FrameClock.unscaledDeltaTime = static_cast<float>(real - m_FrameClock.realTime);
    m_FrameClock.realTime = real;

    // A skipped frame moves only the counters and the real clock. Wherever this flag is set,
    // m_ResyncNextUpdate is set too, so the next frame does not measure the gap.
    if (m_SkipNextUpdate)
    {
        m_SkipNextUpdate = false;
        return;
    }

    const double current = m_FrameClock.currentTime;
    const float scale = m_TimeScale;
    const bool resync = m_ResyncNextUpdate;
    double next;
    if (resync)
        next = current + kNominalFrameStep * scale;
    else
    {
        // m_ZeroTime holds the last reading minus the game time reached then, so this is the real
        // time since that update: readings 10.000 and 10.016 at game time 5 give 0.016.
        const double elapsed = (now - m_ZeroTime) - current;
        // With the default maximum, a hitch of one second counts as a third of a second; the rest
        // is dropped when m_ZeroTime is set again below.
        if (elapsed > m_MaximumTimestep)
            next = current + scale * m_MaximumTimestep;
        else if (elapsed < kMinimumFrameStep)
            next = current + scale * kMinimumFrameStep;
        else if (std::fabs(scale - 1.0f) <= 0.000001f)
            // In double precision, so that the clock follows real time without drift.
            next = now - m_ZeroTime;
        else
            next = current + static_cast<float>(elapsed) * scale;
    }

    const float delta = static_cast<float>(next - current);
    m_FrameClock.deltaTime = delta;
    m_FrameClock.inverseDeltaTime = delta > kMinimumFrameStep ? 1.0f / delta : 1.0f;

    // Bias-corrected exponential smoothing: the first value after a restart is delta itself.
    const float weight = m_FrameClock.smoothingWeight * 0.8f + 0.2f;
    // The weight runs 0.2, 0.36 and on towards 1, so k falls from 1 through 0.56 towards 0.2.
    const float k = 0.2f / weight;
    m_FrameClock.smoothedDeltaTime = delta * k + m_FrameClock.smoothedDeltaTime * (1.0f - k);
    m_FrameClock.smoothingWeight = weight;

    m_FrameClock.previousTime = current;
    m_FrameClock.currentTime = next;
    m_ActiveClock = m_FrameClock;
    m_ZeroTime = now - next;

    if (resync)
    {
        m_ResyncNextUpdate = false;
        m_FrameClock.smoothingWeight = 0.0f;
    }
}

// Meant to be repeated until it returns false, which puts the frame clock back in force. After a
// reset, with a step of 0.02 and a frame time of 0.05, it returns true at 0, 0.02 and 0.04, then
// false.
bool TimeManager::StepFixedTime()
{
    const double next = m_FixedClock.currentTime + m_FixedClock.deltaTime;
    if (m_FirstFixedStepPending)
    {
        // The first step after a reset runs at the current fixed time without advancing it,
        // whatever the frame time is.
        m_FixedClock.previousTime = m_FixedClock.currentTime;
        m_ActiveClock = m_FixedClock;
        m_InFixedStep = true;
        m_FirstFixedStepPending = false;
        return true;
    }
    if (next <= m_FrameClock.currentTime)
    {
        m_FixedClock.previousTime = m_FixedClock.currentTime;
        m_FixedClock.currentTime = next;
        if (m_TimeScale != 0.0f)
        {
            // Undoes the scale to place the step in real time: at scale 2, a step 0.1 behind the
            // frame's game time lies 0.05 behind its real time. At scale 0 the old values stay.
            const double realTime = m_FrameClock.realTime + (next - m_FrameClock.currentTime) / m_TimeScale;
            m_FixedClock.unscaledDeltaTime = static_cast<float>(realTime - m_FixedClock.realTime);
            m_FixedClock.realTime = realTime;
        }
        m_ActiveClock = m_FixedClock;
        m_InFixedStep = true;
        return true;
    }
    m_ActiveClock = m_FrameClock;
    m_InFixedStep = false;
    return false;
}

// Repeats the tests of StepFixedTime without changing anything, so the two must be kept in
// agreement.
bool TimeManager::IsFixedStepDue() const
{
    return m_FirstFixedStepPending || m_FixedClock.currentTime + m_FixedClock.deltaTime <= m_FrameClock.currentTime;
}

// Pausing and resuming are treated alike: the next full update takes the nominal step instead of
// the time spent paused.
void TimeManager::NotifyPauseChanged(bool)
{
    m_ResyncNextUpdate = true;
}

void TimeManager::NotifyLevelLoaded()
{
    // Adding this to the frame time gives the time since the load: a load at 12.5 stores -12.5.
    m_LevelLoadOffset = -m_FrameClock.currentTime;
    m_SkipNextUpdate = true;
    m_ResyncNextUpdate = true;
}

// A refused value leaves the old scale in force. Zero is accepted and stops game time.
void TimeManager::SetTimeScale(float scale)
{
    // Written so that NaN fails as well.
    if (!(scale >= 0.0f && scale <= 100.0f))
        CORVA_REPORT_RETURN(, kLogModeError, "Time.timeScale is out of range. Needs to be between 0 and 100.");
    m_TimeScale = scale;
}

double TimeManager::GetRealtimeSinceStartup() const
{
    return ReadClock() - m_RealZeroTime;
}

void TimeManager::SetTimeSource(TimeSource source)
{
    // m_RealZeroTime still holds a reading of the previous source until ResetTime takes a new one.
    s_TimeSource = source;
}

CORVA_IMPLEMENT_OBJECT_SERIALIZE(TimeManager)

TimeManager* GetTimeManager()
{
    return GetGameManagerOfType<TimeManager>(kManagerTimeManager);
}
