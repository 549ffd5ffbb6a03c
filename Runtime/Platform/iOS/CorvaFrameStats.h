#pragma once

#include <cstdint>

class GfxDeviceStats;
struct FrameTimingRecord;

// The device's counters as the delegate's present receives them.
struct CorvaFrameStats
{
    // Draw calls, primitives, vertices, render-target switches, batches,
    // batched draw calls, batched primitives, batched vertices, batching calls.
    uint64_t drawCounters[9];
    int32_t vertexBufferCount;
    int32_t indexBufferCount;
    uint64_t vertexBufferBytes;
    // The first three device counters.
    int32_t deviceCounters[3];
    uint64_t indexBufferBytes;
    // The other seven device counters (the Metal device puts the player's
    // frame-timing record here instead), then the batching time's platform
    // ticks (low 32 bits).
    int32_t moreDeviceCounters[7];
    int32_t batchingTicks;
};

void FillCorvaFrameStats(const GfxDeviceStats& stats, CorvaFrameStats& out);
// The seven values of the frame-timing record, in its order, in place of
// the seven device counters.
void FillCorvaFrameTiming(const FrameTimingRecord& timing, CorvaFrameStats& out);
