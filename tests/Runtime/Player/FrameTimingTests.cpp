/*
 * Feeds made-up times in seconds through two frames and checks the microseconds that end up in the
 * shared timing record.
 */
#include "Runtime/Player/FrameTiming.h"

#include <gtest/gtest.h>

namespace
{
TEST(FrameTimingTest, TheRecordHoldsTheLastFramesGroupsInMicroseconds)
{
    // The record is shared by the whole process, so the count is compared with its value at the
    // start.
    const uint32_t before = GetFrameTimingRecord().frameCount;
    FrameTimingStamps stamps;
    stamps.BeginFrame(10.0);
    stamps.EndInitialization(10.001);
    stamps.EndFixedSteps(10.004, 2);
    stamps.EndFrame(10.0165);
    const FrameTimingRecord& record = GetFrameTimingRecord();
    EXPECT_EQ(before + 1, record.frameCount);
    EXPECT_EQ(16500u, record.frameMicroseconds);
    EXPECT_EQ(1000u, record.initializationMicroseconds);
    EXPECT_EQ(3000u, record.fixedStepsMicroseconds);
    EXPECT_EQ(2u, record.fixedStepCount);
    // From the end of the fixed steps to the end of the frame: 10.0165 - 10.004 is 12.5 ms.
    EXPECT_EQ(12500u, record.updateMicroseconds);
    EXPECT_EQ(0u, record.frameIntervalMicroseconds) << "no frame before the first";

    // The next frame, without fixed steps, 20 ms after the first began.
    stamps.BeginFrame(10.02);
    stamps.EndInitialization(10.021);
    stamps.EndFixedSteps(10.021, 0);
    stamps.EndFrame(10.03);
    EXPECT_EQ(before + 2, record.frameCount);
    // Measured from begin to begin, 10.02 - 10.0, so the idle time between frames counts. The
    // reference taken earlier sees the new values.
    EXPECT_EQ(20000u, record.frameIntervalMicroseconds);
    EXPECT_EQ(0u, record.fixedStepCount);
    EXPECT_EQ(0u, record.fixedStepsMicroseconds);
    EXPECT_EQ(10000u, record.frameMicroseconds);
}
} // namespace
