/*
 * Drives TimeManager with a fake clock, so that each frame has an exact length and results can
 * often be compared bit for bit. A test moves the clock and calls Update for a frame, then calls
 * StepFixedTime until it returns false to let the fixed clock catch up. The current time and delta
 * come from whichever clock is active: the fixed one during a step, the frame one otherwise. After
 * a reset the first frame adds no time and the second takes a nominal 0.02 seconds, so tests of
 * ordinary frames run past both first. The remaining tests cover the range checks, the stored
 * fields and the manager slot.
 */
#include "Runtime/Services/Time/TimeManager.h"

#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Lives outside the fixture because the time source is a plain function pointer and cannot reach a
// member. SetUp puts it back to 1000, so no test depends on the one before.
double s_Now = 0.0;

double FakeClock()
{
    return s_Now;
}

// Equals the fixed timestep that Reset restores. It is a float on purpose: 0.02f and 0.02 differ,
// and many checks here are exact.
constexpr float kFixedStep = 0.02f;

class TimeManagerTest : public testing::Test
{
protected:
    // The fake clock goes in before ResetTime, which takes its starting point from it. Starting at
    // 1000 instead of 0 means that a result which forgot to subtract the starting point would
    // stand out.
    void SetUp() override
    {
        s_Now = 1000.0;
        TimeManager::SetTimeSource(&FakeClock);
        time = NewTestObject<TimeManager>();
        time->Reset();
        time->ResetTime(true);
    }
    void TearDown() override
    {
        DestroySingleObject(time);
        TimeManager::SetTimeSource(nullptr);
    }

    void Frame(double seconds)
    {
        s_Now += seconds;
        time->Update();
    }
    // Returns how many steps were due. It has to run until the call that returns false, since that
    // call also makes the frame clock active again.
    int RunFixedSteps()
    {
        int steps = 0;
        while (time->StepFixedTime())
            ++steps;
        return steps;
    }
    // Past the skipped and the nominal frame, with the fixed clock caught up.
    void StartRunning()
    {
        Frame(0.5);
        Frame(0.5);
        RunFixedSteps();
    }

    TimeManager* time = nullptr;
};

TEST_F(TimeManagerTest, FirstFramesAfterAReset)
{
    const float scales[] = {1.0f, 2.0f, 0.5f};
    for (float scale : scales)
    {
        SCOPED_TRACE(scale);
        time->SetTimeScale(scale);
        time->ResetTime(true);

        Frame(0.7);
        EXPECT_EQ(0.0, time->GetCurTime());
        // The skipped frame reports the plain fixed step whatever the scale is, while the nominal
        // frame after it is scaled.
        EXPECT_EQ(kFixedStep, time->GetDeltaTime());
        EXPECT_EQ(1, time->GetFrameCount());
        EXPECT_EQ(1, time->GetRenderFrameCount());
        EXPECT_FLOAT_EQ(0.7f, time->GetFrameUnscaledDeltaTime());

        // The real 3 seconds are dropped: a nominal step, smoothing restarted.
        Frame(3.0);
        EXPECT_EQ(0.02f * scale, time->GetDeltaTime());
        // The product is formed in float and only then widened, as the exact comparison needs;
        // 0.02 * scale in double would give another value.
        EXPECT_EQ(static_cast<double>(0.02f * scale), time->GetCurTime());
        EXPECT_EQ(time->GetDeltaTime(), time->GetSmoothDeltaTime());
        EXPECT_FLOAT_EQ(1.0f / (0.02f * scale), time->GetInvDeltaTime());
        EXPECT_EQ(0.0f, time->GetFrameClock().smoothingWeight);
        EXPECT_FLOAT_EQ(3.0f, time->GetUnscaledDeltaTime());

        Frame(0.05);
        EXPECT_NEAR(0.05 * scale, time->GetDeltaTime(), 1e-6);
        EXPECT_EQ(static_cast<double>(0.02f * scale), time->GetActiveClock().previousTime);
        // The smoothing starts over from this frame's delta.
        EXPECT_EQ(time->GetDeltaTime(), time->GetSmoothDeltaTime());
        EXPECT_EQ(3, time->GetFrameCount());
    }
}

// Without the nominal delta both the delta and its inverse are 0, so nothing is divided by zero. A
// fixed step is due even before the first frame.
TEST_F(TimeManagerTest, ResetWithoutNominalDelta)
{
    time->ResetTime(false);
    EXPECT_EQ(0.0f, time->GetDeltaTime());
    EXPECT_EQ(0.0f, time->GetInvDeltaTime());
    EXPECT_EQ(0, time->GetFrameCount());
    EXPECT_TRUE(time->IsFixedStepDue());
}

TEST_F(TimeManagerTest, SmoothingSettlesTowardsTheDelta)
{
    StartRunning();
    Frame(0.1);
    const float first = time->GetDeltaTime();
    EXPECT_EQ(first, time->GetSmoothDeltaTime());
    Frame(0.2);
    // weight 0.2 then 0.36: k = 0.2 / 0.36.
    const float k = 0.2f / (0.2f * 0.8f + 0.2f);
    EXPECT_FLOAT_EQ(time->GetDeltaTime() * k + first * (1.0f - k), time->GetSmoothDeltaTime());
}

// Summing 5000 float deltas would miss the tolerance of 1e-9. The time has to be the clock minus
// the zero time, which must therefore stay put at scale 1.
TEST_F(TimeManagerTest, ScaleOneFollowsRealTimeWithoutDrift)
{
    StartRunning();
    const double zero = time->GetZeroTime();
    for (int i = 0; i < 5000; ++i)
        Frame(1.0 / 60.0);
    EXPECT_NEAR(s_Now - zero, time->GetCurTime(), 1e-9);
}

TEST_F(TimeManagerTest, OtherScalesMultiplyInSinglePrecision)
{
    time->SetTimeScale(2.0f);
    StartRunning();
    const double before = time->GetCurTime();
    const double zeroBefore = time->GetZeroTime();
    // Worked out before the frame with the same operations in the same order, because the result
    // is compared exactly and another order could round differently.
    const double elapsed = (s_Now + 0.05 - zeroBefore) - before;
    Frame(0.05);
    EXPECT_EQ(before + static_cast<float>(elapsed) * 2.0f, time->GetCurTime());
    EXPECT_FLOAT_EQ(0.1f, time->GetDeltaTime());
    // The zero time moves back by the extra 0.05 seconds of scaled time.
    EXPECT_NEAR(zeroBefore - 0.05, time->GetZeroTime(), 1e-6);
}

TEST_F(TimeManagerTest, LongFrameIsCutAndItsFixedStepsBounded)
{
    StartRunning();
    EXPECT_EQ(time->GetFixedTime(), time->GetFrameTime());
    const double before = time->GetCurTime();

    // The delta is cut to the maximum of 1/3, but the unscaled delta still reports the real two
    // seconds.
    Frame(2.0);
    EXPECT_EQ(1.0f / 3.0f, time->GetDeltaTime());
    EXPECT_EQ(before + static_cast<double>(1.0f / 3.0f), time->GetCurTime());
    EXPECT_FLOAT_EQ(2.0f, time->GetUnscaledDeltaTime());
    // 16 steps of 0.02 fit into 1/3; the rest of the two seconds is gone.
    EXPECT_EQ(16, RunFixedSteps());
    EXPECT_LT(time->GetFrameTime() - time->GetFixedTime(), kFixedStep);
    // The 0.0133 s left over plus the next third make 17.
    Frame(2.0);
    EXPECT_EQ(17, RunFixedSteps());

    time->SetTimeScale(2.0f);
    Frame(2.0);
    // The cut comes before the scale, so at scale 2 a frame may advance by 2/3 of a second.
    EXPECT_EQ(2.0f * (1.0f / 3.0f), time->GetDeltaTime());
}

TEST_F(TimeManagerTest, UpdatesCloserThanTheMinimumStep)
{
    const float scales[] = {1.0f, 3.0f, 0.0f};
    for (float scale : scales)
    {
        SCOPED_TRACE(scale);
        time->SetTimeScale(scale);
        time->ResetTime(true);
        StartRunning();
        const double before = time->GetCurTime();
        // One microsecond is raised to the minimum of 0.00001 seconds and then scaled, so scale 0
        // still adds nothing. A second update at the same instant is treated the same way.
        Frame(0.000001);
        EXPECT_EQ(before + scale * 0.00001f, time->GetCurTime());
        EXPECT_FLOAT_EQ(0.00001f * scale, time->GetDeltaTime());
        Frame(0.0);
        EXPECT_FLOAT_EQ(0.00001f * scale, time->GetDeltaTime());
    }
}

TEST_F(TimeManagerTest, ScaleZeroStopsTheClocks)
{
    time->SetTimeScale(0.0f);
    Frame(0.1);
    Frame(0.1);
    EXPECT_EQ(0.0, time->GetCurTime());
    // The first fixed step after a reset runs anyway.
    EXPECT_TRUE(time->StepFixedTime());
    EXPECT_FALSE(time->StepFixedTime());
    for (int i = 0; i < 3; ++i)
    {
        Frame(1.0);
        EXPECT_EQ(0.0f, time->GetDeltaTime());
        // With a zero delta the inverse is reported as 1 instead of being divided out.
        EXPECT_EQ(1.0f, time->GetInvDeltaTime());
        EXPECT_FALSE(time->IsFixedStepDue());
        EXPECT_FALSE(time->StepFixedTime());
    }
    EXPECT_EQ(0.0, time->GetCurTime());
    EXPECT_EQ(0.0, time->GetFixedClock().realTime);
}

// Both ends of the range, 0 and 100, are accepted. NaN compares false with everything, so a check
// that only looks for values below 0 or above 100 would let it through.
TEST_F(TimeManagerTest, SetTimeScaleRange)
{
    struct Case
    {
        float value;
        bool accepted;
    };
    const Case cases[] = {
        {100.0f, true},
        {0.0f, true},
        {0.25f, true},
        {100.5f, false},
        {-0.1f, false},
        {std::numeric_limits<float>::quiet_NaN(), false},
        {std::numeric_limits<float>::infinity(), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        // Gives each case a known scale, so a refused value can be seen to leave the old one in
        // place. It runs before the capture starts, so that only the call under test is recorded.
        time->SetTimeScale(1.0f);
        LogCapture capture;
        time->SetTimeScale(c.value);
        if (c.accepted)
        {
            EXPECT_EQ(c.value, time->GetTimeScale());
            EXPECT_TRUE(capture.lines.empty());
        }
        else
        {
            EXPECT_EQ(1.0f, time->GetTimeScale());
            EXPECT_NE(std::string::npos,
                      capture.Text().find("Time.timeScale is out of range. Needs to be between 0 and 100."));
        }
    }
}

// Both the pause and the resume make the next frame a nominal one, so the ten seconds on either
// side are dropped. The frame after that is measured normally again.
TEST_F(TimeManagerTest, ResumingFromAPauseTakesANominalStep)
{
    StartRunning();
    Frame(0.05);
    time->NotifyPauseChanged(true);
    Frame(10.0);
    EXPECT_EQ(0.02f, time->GetDeltaTime());
    time->NotifyPauseChanged(false);
    Frame(10.0);
    EXPECT_EQ(0.02f, time->GetDeltaTime());
    Frame(0.05);
    EXPECT_NEAR(0.05, time->GetDeltaTime(), 1e-6);
}

TEST_F(TimeManagerTest, LevelLoadSkipsOneFrameAndRestartsLevelTime)
{
    StartRunning();
    Frame(0.05);
    const double before = time->GetCurTime();
    time->NotifyLevelLoaded();
    EXPECT_EQ(0.0, time->GetTimeSinceLevelLoad());

    // The first frame after the load leaves the time as it was, and the second adds the nominal
    // step; neither of the four-second gaps gets through.
    Frame(4.0);
    EXPECT_EQ(before, time->GetCurTime());
    Frame(4.0);
    EXPECT_EQ(before + static_cast<double>(0.02f), time->GetCurTime());
    EXPECT_NEAR(0.02, time->GetTimeSinceLevelLoad(), 1e-9);
}

TEST_F(TimeManagerTest, FixedStepsAgreeWithTheirQueryAndEndOnTheFrameClock)
{
    // Mixes empty frames, frames just under, at and just over one step, and frames long enough to
    // be cut. The first two entries fall on the skipped and the nominal frame.
    const double frames[] = {0.0, 0.001, 0.013, 0.02, 0.021, 0.04, 0.5, 0.0, 0.0199, 3.0, 0.03};
    bool firstStepSeen = false;
    for (double seconds : frames)
    {
        SCOPED_TRACE(seconds);
        Frame(seconds);
        // The bound only stops a loop that would not end; even the longest frame is cut to 1/3 of
        // a second, far fewer than 100 steps.
        for (int guard = 0; guard < 100; ++guard)
        {
            const bool due = time->IsFixedStepDue();
            const double fixedBefore = time->GetFixedTime();
            const bool stepped = time->StepFixedTime();
            ASSERT_EQ(due, stepped);
            if (!stepped)
                break;
            EXPECT_TRUE(time->IsInFixedStep());
            EXPECT_EQ(kFixedStep, time->GetDeltaTime());
            EXPECT_EQ(time->GetFixedTime(), time->GetCurTime());
            // The first step after a reset runs at the starting time without advancing it; each
            // later one adds exactly one step.
            if (!firstStepSeen)
                EXPECT_EQ(fixedBefore, time->GetFixedTime());
            else
                EXPECT_EQ(fixedBefore + kFixedStep, time->GetFixedTime());
            firstStepSeen = true;
        }
        EXPECT_FALSE(time->IsInFixedStep());
        EXPECT_EQ(time->GetFrameTime(), time->GetCurTime());
        EXPECT_EQ(time->GetFrameClock().deltaTime, time->GetDeltaTime());
    }
}

TEST_F(TimeManagerTest, FixedRealTimeFollowsTheFrameClockUnscaled)
{
    time->SetTimeScale(2.0f);
    StartRunning();
    Frame(0.1);
    ASSERT_TRUE(time->StepFixedTime());
    const TimeRecord& frame = time->GetFrameClock();
    const TimeRecord& fixed = time->GetFixedClock();
    // At scale 2 the frame clock stands at 0.24 and the fixed one at 0.06. The gap of 0.18 is 0.09
    // real seconds, so the step's real time lies that far before the frame's. The step itself
    // lasts 0.01 unscaled.
    EXPECT_DOUBLE_EQ(frame.realTime + (fixed.currentTime - frame.currentTime) / 2.0, fixed.realTime);
    EXPECT_FLOAT_EQ(0.01f, fixed.unscaledDeltaTime);
    EXPECT_EQ(fixed.unscaledDeltaTime, time->GetUnscaledDeltaTime());
}

TEST_F(TimeManagerTest, RealtimeSinceStartupCountsFromTheLastReset)
{
    // Moves the clock without an Update: this value is read straight from the time source and does
    // not wait for a frame.
    s_Now += 7.5;
    EXPECT_EQ(7.5, time->GetRealtimeSinceStartup());
    time->ResetTime(true);
    EXPECT_EQ(0.0, time->GetRealtimeSinceStartup());
}

TEST_F(TimeManagerTest, AfterLoadSetsTheFixedRecord)
{
    LoadTimeSettings(*time, 0.05f, 1.0f / 3.0f);
    time->AfterLoad(0);
    // During a step the getters read the fixed record, so this shows that AfterLoad carried the
    // loaded 0.05 into its delta, smoothed delta and inverse.
    ASSERT_TRUE(time->StepFixedTime());
    EXPECT_EQ(0.05f, time->GetSmoothDeltaTime());
    EXPECT_EQ(1.0f / 0.05f, time->GetInvDeltaTime());
}

TEST_F(TimeManagerTest, CheckConsistencyClamps)
{
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float fixed, maximum, particle;
        float expectedFixed, expectedMaximum, expectedParticle;
    };
    // The fixed step is limited to 0.0001 through 10 first, because the result is the lower bound
    // for the other two. In the third row 20 becomes 10, which then raises both 1.0 values to 10.
    const Case cases[] = {
        {0.0f, 0.5f, 0.5f, 0.0001f, 0.5f, 0.5f},
        {-1.0f, 0.5f, 0.5f, 0.0001f, 0.5f, 0.5f},
        {20.0f, 1.0f, 1.0f, 10.0f, 10.0f, 10.0f},
        {0.02f, 0.01f, 0.03f, 0.02f, 0.02f, 0.03f},
        {0.02f, 0.5f, 0.001f, 0.02f, 0.5f, 0.02f},
        {0.05f, 1.0f / 3.0f, 0.03f, 0.05f, 1.0f / 3.0f, 0.05f},
        // NaN from a corrupt file takes the bound.
        {kNaN, 0.5f, 0.5f, 0.0001f, 0.5f, 0.5f},
        {0.02f, kNaN, kNaN, 0.02f, 0.02f, 0.02f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.fixed);
        LoadTimeSettings(*time, c.fixed, c.maximum, 1.0f, c.particle);
        time->CheckConsistency();
        EXPECT_EQ(c.expectedFixed, time->GetFixedDeltaTime());
        EXPECT_EQ(c.expectedMaximum, time->GetMaximumDeltaTime());
        EXPECT_EQ(c.expectedParticle, time->GetMaximumParticleDeltaTime());
    }
}

TEST_F(TimeManagerTest, CheckConsistencyReplacesANonFiniteTimeScale)
{
    // Only the non-finite values are replaced, by 1, and logged; 100 and 0 are valid ends of the
    // range and pass silently.
    const float cases[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 100.0f,
                           0.0f};
    for (float scale : cases)
    {
        SCOPED_TRACE(scale);
        LoadTimeSettings(*time, 0.02f, 0.5f, scale);
        LogCapture capture;
        time->CheckConsistency();
        const bool finite = std::isfinite(scale);
        EXPECT_EQ(finite ? scale : 1.0f, time->GetTimeScale());
        EXPECT_EQ(finite, capture.lines.empty());
    }
}

TEST_F(TimeManagerTest, SerializedFields)
{
    // Names and order are the stored format. The converting reader finds fields by these names,
    // and the binary one relies on the order alone.
    EXPECT_EQ(
        (std::vector<std::string>{"Base: TimeManager", "  Fixed Timestep: float", "  Maximum Allowed Timestep: float",
                                  "  m_TimeScale: float", "  Maximum Particle Timestep: float"}),
        DescribeTypeTree(*time));

    LoadTimeSettings(*time, 0.125f, 0.5f, 2.0f);
    dynamic_array<uint8_t> bytes = WriteObjectFields(*time);
    ASSERT_EQ(16u, bytes.size());
    float stored[4];
    std::memcpy(stored, bytes.data(), sizeof(stored));
    EXPECT_EQ(0.125f, stored[0]);
    EXPECT_EQ(0.5f, stored[1]);
    EXPECT_EQ(2.0f, stored[2]);
    EXPECT_EQ(0.03f, stored[3]);

    TimeManager* copy = NewTestObject<TimeManager>();
    ReadObjectFields<BinaryStreamReader>(*copy, bytes);
    EXPECT_EQ(0.125f, copy->GetFixedDeltaTime());
    EXPECT_EQ(0.5f, copy->GetMaximumDeltaTime());
    EXPECT_EQ(2.0f, copy->GetTimeScale());

    // The other byte order: every float reversed.
    for (size_t i = 0; i < bytes.size(); i += 4)
    {
        std::swap(bytes[i], bytes[i + 3]);
        std::swap(bytes[i + 1], bytes[i + 2]);
    }
    // Puts the defaults back, so the values checked below must come from the swapped bytes and not
    // from the first read.
    copy->Reset();
    ReadObjectFields<BinaryStreamReaderSwapped>(*copy, bytes);
    EXPECT_EQ(0.125f, copy->GetFixedDeltaTime());
    EXPECT_EQ(0.5f, copy->GetMaximumDeltaTime());
    EXPECT_EQ(2.0f, copy->GetTimeScale());
    EXPECT_EQ(0.03f, copy->GetMaximumParticleDeltaTime());
    DestroySingleObject(copy);
}

// Data stored with only some of the fields.
struct StoredTimeManager
{
    float fixedTimestep = 0.05f;
    float timeScale = 3.0f;

    static const char* GetTypeString() { return "TimeManager"; }
    // Writes two of the four fields, in the opposite order to TimeManager, so they can only be
    // matched by name.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(timeScale, "m_TimeScale");
        transfer.Transfer(fixedTimestep, "Fixed Timestep");
    }
};

TEST_F(TimeManagerTest, ConvertingReaderLeavesMissingFields)
{
    LoadTimeSettings(*time, 0.02f, 0.5f);
    StoredTimeManager stored;
    ReadObjectConverted(*time, stored);
    EXPECT_EQ(0.05f, time->GetFixedDeltaTime());
    EXPECT_EQ(3.0f, time->GetTimeScale());
    // Fields missing from the data keep what the object held before: the 0.5 loaded above, not a
    // default.
    EXPECT_EQ(0.5f, time->GetMaximumDeltaTime());
    EXPECT_EQ(0.03f, time->GetMaximumParticleDeltaTime());

    TimeManager* copy = NewTestObject<TimeManager>();
    CopyObjectConverted(*time, *copy);
    EXPECT_EQ(0.05f, copy->GetFixedDeltaTime());
    EXPECT_EQ(0.5f, copy->GetMaximumDeltaTime());
    DestroySingleObject(copy);
}

TEST_F(TimeManagerTest, ResetDefaultsAndSlot)
{
    ManagerTableScope table;
    EXPECT_EQ(nullptr, GetTimeManager());
    SetGameManager(kManagerTimeManager, time);
    EXPECT_EQ(time, GetTimeManager());
    EXPECT_STREQ("TimeManager", time->GetName());

    // All four settings differ from their defaults, so Reset has to restore each one.
    LoadTimeSettings(*time, 1.0f, 2.0f, 5.0f, 4.0f);
    time->Reset();
    EXPECT_EQ(0.02f, time->GetFixedDeltaTime());
    EXPECT_EQ(1.0f / 3.0f, time->GetMaximumDeltaTime());
    EXPECT_EQ(0.33333334f, time->GetMaximumDeltaTime());
    EXPECT_EQ(1.0f, time->GetTimeScale());
    EXPECT_EQ(0.03f, time->GetMaximumParticleDeltaTime());
}
} // namespace
