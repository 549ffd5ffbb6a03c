#pragma once

#include "Runtime/Core/GameManager.h"
#include "Runtime/Serialization/TransferObject.h"

#include <cstdint>

// One complete set of clock values.
struct TimeRecord
{
    double currentTime;
    double previousTime;
    // Unscaled time that corresponds to currentTime, from the manager's real zero.
    double realTime;
    float deltaTime;
    float unscaledDeltaTime;
    float smoothedDeltaTime;
    // Bias correction of the smoothing, from 0 towards 1.
    float smoothingWeight;
    // 1 / deltaTime, or 1 when deltaTime is not above 0.00001.
    float inverseDeltaTime;
};

// Turns the shell's clock into frame time. Readers read the active record:
// a copy of the fixed-step clock inside a fixed step, of the frame clock
// everywhere else.
class TimeManager : public GlobalGameManager
{
    CORVA_DECLARE_OBJECT_CLASS(TimeManager, GlobalGameManager)

public:
    typedef double (*TimeSource)();

    TimeManager(MemLabel label, ObjectCreationMode mode);
    ~TimeManager() override;

    void AfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    void Reset() override;

    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    // Advances the frame clock; once at the start of every frame.
    virtual void Update();

    // Starts the next owed fixed step (true), or makes the frame clock active
    // again (false). The player loop runs its fixed-step phases while it is true.
    bool StepFixedTime();
    // StepFixedTime would run a step now; changes nothing.
    bool IsFixedStepDue() const;

    void ResetTime(bool nominalDelta);
    // Any pause change, either way: the next frame takes a nominal step.
    void NotifyPauseChanged(bool paused);
    void NotifyLevelLoaded();

    // 0 to 100 inclusive; anything else is refused with an error.
    void SetTimeScale(float scale);
    float GetTimeScale() const { return m_TimeScale; }

    // Shell clock now minus the clock at the last reset.
    double GetRealtimeSinceStartup() const;

    double GetCurTime() const { return m_ActiveClock.currentTime; }
    float GetDeltaTime() const { return m_ActiveClock.deltaTime; }
    float GetUnscaledDeltaTime() const { return m_ActiveClock.unscaledDeltaTime; }
    float GetSmoothDeltaTime() const { return m_ActiveClock.smoothedDeltaTime; }
    float GetInvDeltaTime() const { return m_ActiveClock.inverseDeltaTime; }
    int32_t GetFrameCount() const { return m_FrameCount; }
    int32_t GetRenderFrameCount() const { return m_RenderFrameCount; }
    float GetFixedDeltaTime() const { return m_FixedClock.deltaTime; }
    float GetMaximumDeltaTime() const { return m_MaximumTimestep; }
    float GetMaximumParticleDeltaTime() const { return m_MaximumParticleTimestep; }
    double GetFixedTime() const { return m_FixedClock.currentTime; }
    double GetFrameTime() const { return m_FrameClock.currentTime; }
    float GetFrameUnscaledDeltaTime() const { return m_FrameClock.unscaledDeltaTime; }
    double GetTimeSinceLevelLoad() const { return m_ActiveClock.currentTime + m_LevelLoadOffset; }
    // What GetTimeSinceLevelLoad adds to the clock's time.
    double GetTimeOffset() const { return m_LevelLoadOffset; }
    bool IsInFixedStep() const { return m_InFixedStep; }

    const TimeRecord& GetActiveClock() const { return m_ActiveClock; }
    const TimeRecord& GetFrameClock() const { return m_FrameClock; }
    const TimeRecord& GetFixedClock() const { return m_FixedClock; }
    double GetZeroTime() const { return m_ZeroTime; }

    // Where every manager reads the shell clock; null restores the shell's.
    static void SetTimeSource(TimeSource source);

private:
    // Its deltaTime is the serialized "Fixed Timestep".
    TimeRecord m_FixedClock;
    TimeRecord m_FrameClock;
    TimeRecord m_ActiveClock;
    bool m_SkipNextUpdate;
    bool m_ResyncNextUpdate;
    bool m_FirstFixedStepPending;
    int32_t m_FrameCount;
    int32_t m_RenderFrameCount;
    // Shell-clock value at which the frame clock would read 0 at the current rate.
    double m_ZeroTime;
    double m_RealZeroTime;
    double m_LevelLoadOffset;
    bool m_InFixedStep;
    float m_TimeScale;
    float m_MaximumTimestep;
    // Kept consistent; nothing in the runtime reads it.
    float m_MaximumParticleTimestep;
};

template <class TransferFunction> void TimeManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_FixedClock.deltaTime, "Fixed Timestep");
    transfer.Transfer(m_MaximumTimestep, "Maximum Allowed Timestep");
    transfer.Transfer(m_TimeScale, "m_TimeScale");
    transfer.Transfer(m_MaximumParticleTimestep, "Maximum Particle Timestep");
}

// The manager in slot 7; null when none is loaded.
TimeManager* GetTimeManager();
