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
// The segment a streamed curve is on: its start time and the coefficients
// of ((a·u + b)·u + c)·u + d with u the time since the start.
struct StreamedCacheEntry
{
    float time = 0.0f;
    float a = 0.0f;
    float b = 0.0f;
    float c = 0.0f;
    float d = 0.0f;
};

struct ClipMemory
{
    // One per streamed curve; none for a clip without streamed curves.
    OffsetPtr<StreamedCacheEntry> m_Entries;
    uint32_t m_EntryCount = 0;
    // Time of the last seek; -infinity before the first.
    float m_CachedTime = 0.0f;
    // Byte offset of the first frame not read yet.
    uint32_t m_StreamPosition = 0;
    // How many constant curves the samples carry.
    uint32_t m_ConstantCount = 0;
};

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
