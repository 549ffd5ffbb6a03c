#pragma once

#include "Runtime/Animation/Kinova/Allocator.h"
#include "Runtime/Animation/Kinova/ClipMuscleConstant.h"
#include "Runtime/Serialization/OffsetPtr.h"

#include <cstdint>

// Sampling a Kinova clip at a time: one float per curve, streamed curves
// first, then dense, then constant. The clip is shared and read-only; the
// per-instance memory caches the streamed segments so that rising times
// read only the frames passed since the last sample. Runs inside animation
// jobs: nothing here allocates but Create and Clone, or keeps state.
namespace kinova
{
// The cache of streamed segments: per streamed curve the start time of the
// segment it is on and the coefficients of ((a·u + b)·u + c)·u + d, u the
// time since the start. Stored as five rows (times, then a, b, c and d) of
// ClipSegmentStride(entry count) floats each, so that curves evaluate side
// by side.
struct ClipMemory
{
    // None for a clip without streamed curves.
    OffsetPtr<float> m_Entries;
    uint32_t m_EntryCount = 0;
    // Time of the last seek; -infinity before the first.
    float m_CachedTime = 0.0f;
    // Byte offset of the first frame not read yet.
    uint32_t m_StreamPosition = 0;
    // How many constant curves the samples carry.
    uint32_t m_ConstantCount = 0;
};

// The entry count rounded up to whole groups of four.
constexpr uint32_t ClipSegmentStride(uint32_t entryCount)
{
    return (entryCount + 3) / 4 * 4;
}

struct ClipOutput
{
    OffsetPtr<float> m_Values;
    // How many floats m_Values holds: the writers read no curve past it.
    uint32_t m_Count = 0;
};

uint32_t ClipCurveCount(const Clip& clip);

// One zeroed float per curve of the clip; null when the allocator refuses.
ClipOutput* CreateClipOutput(const Clip& clip, memory::Allocator& allocator);
void DestroyClipOutput(ClipOutput* output, memory::Allocator& allocator);

// A cache entry per streamed curve and curveCount − streamed − dense
// constant curves (within what the clip holds); null when the allocator
// refuses.
ClipMemory* CreateClipMemory(const Clip& clip, uint32_t curveCount, memory::Allocator& allocator);
// A fresh memory of the same shape: the cache is not copied.
ClipMemory* CloneClipMemory(const ClipMemory& memory, memory::Allocator& allocator);
void DestroyClipMemory(ClipMemory* memory, memory::Allocator& allocator);

// Clip time in seconds of normalised time t (0 at the clip's start, 1 at its
// end) between start and stop: a looping clip takes the fraction of
// t + cycleOffset (plus 1 with negativeTime) and reports the whole cycles, a
// clip that does not loop clamps t to [0, 1] and reports none; a speed with
// its sign bit set (−0 too) reverses the result. A t that is not finite
// samples the start.
float ComputeClipTime(bool loop, float& normalizedTime, float& cycles, bool negativeTime, float t, float start,
                      float stop, float cycleOffset, float speed);

// The streamed, dense and constant samples at time, into the output's first
// curves in that order.
void SampleClip(const Clip& clip, float time, ClipMemory& memory, ClipOutput& output);
// Brings the cache to time: forward from where it stands, or from the start
// (the cache emptied) when time is below the last.
void SeekStreamedClip(const Clip& clip, ClipMemory& memory, float time);
// The streamed curves at time into output[0, curveCount).
void SampleStreamedClip(const Clip& clip, ClipMemory& memory, float* output, float time);
// The dense curves at time into output[0, m_CurveCount): linear between the
// two rows about the time, clamped to the rows there are (a fraction below
// the first row extrapolates). No frames, no samples.
void SampleDenseClip(const DenseClip& clip, float* output, float time);
} // namespace kinova
