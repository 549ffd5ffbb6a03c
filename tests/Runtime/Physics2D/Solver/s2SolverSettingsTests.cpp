/*
 * Pins the initial values of the shared settings block and the fixed solver constants, then checks
 * that s2Log formats to standard output and that s2Timer measures elapsed time. The settings are
 * read through a reference to the global s2_solverSettings, so a test in the same program that
 * changed them would break the first case.
 */
#include "Runtime/Physics2D/Solver/s2SolverSettings.h"

#include "Runtime/Physics2D/Solver/s2Common.h"
#include "Runtime/Physics2D/Solver/s2Math.h"
#include "Runtime/Physics2D/Solver/s2Timer.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <chrono>
#include <thread>

namespace
{
// Nothing in this program applies the 2D physics settings, so the block
// still holds its initial values.
TEST(s2SolverSettings, StartsWithTheInitialValues)
{
    const s2SolverSettings& s = s2_solverSettings;
    EXPECT_EQ(s.polygonRadius, 0.01f);
    EXPECT_EQ(s.velocityThreshold, 1.0f);
    EXPECT_EQ(s.maxLinearCorrection, 0.2f);
    EXPECT_EQ(s.maxAngularCorrection, 0.13962635f);
    EXPECT_EQ(s.maxTranslation, 100.0f);
    // The squares are fields of their own, so they have to match the limits before them: 100 gives
    // 10000.
    EXPECT_EQ(s.maxTranslationSquared, 10000.0f);
    EXPECT_EQ(s.maxRotation, 157.07964f);
    EXPECT_EQ(s.maxRotationSquared, 24674.012f);
    EXPECT_EQ(s.baumgarte, 0.2f);
    EXPECT_EQ(s.toiBaumgarte, 0.75f);
    EXPECT_EQ(s.timeToSleep, 0.5f);
    EXPECT_EQ(s.linearSleepTolerance, 0.01f);
    EXPECT_EQ(s.angularSleepTolerance, 0.034906585f);
    // The thirteen fields compared above fill the struct, so a field added later fails here until
    // it gets a check.
    EXPECT_EQ(sizeof(s2SolverSettings), 13 * sizeof(float));
}

TEST(s2SolverSettings, FixedConstants)
{
    EXPECT_EQ(s2_linearSlop, 0.005f);
    EXPECT_EQ(s2_angularSlop, 0.03490659f);
    EXPECT_EQ(s2_epsilon, 1.1920929e-7f);
    EXPECT_EQ(s2_epsilon, FLT_EPSILON);
    EXPECT_EQ(s2_maxFloat, 3.4028235e38f);
    EXPECT_EQ(s2_maxFloat, FLT_MAX);
    EXPECT_EQ(s2_maxPolygonVertices, 8);
}

TEST(s2Log, PrintsToStandardOutput)
{
    testing::internal::CaptureStdout();
    s2Log("joint %d: %s %.1f\n", 3, "anchor", 0.5);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "joint 3: anchor 0.5\n");
}

TEST(s2Timer, CountsUpFromItsStart)
{
    s2Timer timer;
    const float first = timer.GetMilliseconds();
    const float second = timer.GetMilliseconds();
    EXPECT_GE(first, 0.0f);
    EXPECT_GE(second, first);
    timer.Reset();
    EXPECT_GE(timer.GetMilliseconds(), 0.0f);
}

TEST(s2Timer, ALapStartsTheNextIntervalAtTheSameReading)
{
    // The whole span holds both laps; a lap that did not restart the timer
    // would count the first interval twice.
    s2Timer whole;
    s2Timer timer;
    // sleep_for waits at least the time asked for but may wait longer, so the laps have lower
    // bounds and no fixed upper one.
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    const float first = timer.Lap();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const float second = timer.Lap();
    const float span = whole.GetMilliseconds();
    EXPECT_GE(first, 3.0f);
    EXPECT_GE(second, 1.0f);
    // whole starts before timer and is read after the last lap; the extra 0.001 ms absorbs float
    // rounding.
    EXPECT_LE(first + second, span + 0.001f);
}
} // namespace
