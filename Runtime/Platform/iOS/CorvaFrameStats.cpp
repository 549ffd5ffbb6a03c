/*
 * Copies the device's draw and resource counters, or a frame-timing record, into the flat record
 * that a present receives. FillCorvaFrameStats clears that record first, so FillCorvaFrameTiming
 * has to run after it or its values are lost.
 */
#include "Runtime/Platform/iOS/CorvaFrameStats.h"

#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/Player/FrameTiming.h"

#include <algorithm>

void FillCorvaFrameStats(const GfxDeviceStats& stats, CorvaFrameStats& out)
{
    out = CorvaFrameStats{};
    const GfxDrawCounters& draw = stats.GetDrawCounters();
    const int32_t counters[9] = {
        draw.drawCalls,        draw.primitives,        draw.vertices,        draw.renderTargetSwitches, draw.batches,
        draw.batchedDrawCalls, draw.batchedPrimitives, draw.batchedVertices, draw.batchingCalls};
    // The counters are signed: a -1 is stored as 0, where a bare cast to uint64_t would give
    // 18446744073709551615.
    for (int i = 0; i < 9; ++i)
        out.drawCounters[i] = uint64_t(std::max(counters[i], 0));
    const GfxResourceCounters& resources = stats.GetResourceCounters();
    out.vertexBufferCount = resources.vertexBufferCount;
    out.indexBufferCount = resources.indexBufferCount;
    out.vertexBufferBytes = resources.vertexBufferBytes;
    for (int i = 0; i < 3; ++i)
        out.deviceCounters[i] = int32_t(resources.deviceCounters[i]);
    out.indexBufferBytes = resources.indexBufferBytes;
    // Counters 0 to 2 went to deviceCounters, so 3 + i reads 3 to 9 here.
    for (int i = 0; i < 7; ++i)
        out.moreDeviceCounters[i] = int32_t(resources.deviceCounters[3 + i]);
    out.batchingTicks = int32_t(draw.batchingTicks);
}

// Replaces moreDeviceCounters alone; batchingTicks and the rest keep what they held.
void FillCorvaFrameTiming(const FrameTimingRecord& timing, CorvaFrameStats& out)
{
    const uint32_t values[7] = {timing.frameCount,
                                timing.frameMicroseconds,
                                timing.initializationMicroseconds,
                                timing.fixedStepsMicroseconds,
                                timing.fixedStepCount,
                                timing.updateMicroseconds,
                                timing.frameIntervalMicroseconds};
    for (int i = 0; i < 7; ++i)
        out.moreDeviceCounters[i] = int32_t(values[i]);
}
