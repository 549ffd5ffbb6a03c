#pragma once

#include "Runtime/Animation/Kinova/Allocator.h"
#include "Runtime/Animation/Kinova/ClipMuscleConstant.h"

#include <cstdint>
#include <utility>
#include <vector>

// The sampled part of a Kinova muscle clip written from a description:
// streamed segments by frame, a dense table, constants, the slot table and
// one start and stop per value. Timing, loop and root-motion settings are
// set on the constant directly.
struct MuscleClipSegment
{
    uint32_t curve;
    // ((a·u + b)·u + c)·u + d, u the time since the frame's.
    float a, b, c, d;
};

struct MuscleClipFrame
{
    float time;
    std::vector<MuscleClipSegment> keys;
};

struct MuscleClipDescription
{
    uint32_t streamedCurveCount = 0;
    std::vector<MuscleClipFrame> frames;
    uint32_t denseCurveCount = 0;
    float sampleRate = 0.0f;
    float beginTime = 0.0f;
    // Rows of denseCurveCount samples.
    std::vector<float> denseSamples;
    std::vector<float> constants;
    // One per clip value; empty gives (0, 0) to each.
    std::vector<kinova::ValueDelta> deltas;
    // Empty for none, else one per clip value.
    std::vector<float> referencePose;
    // (slot, value index) entries of the index array; the others stay -1.
    std::vector<std::pair<int32_t, int32_t>> slots;
};

// The words of a streamed key stream: per frame its time, key count and keys.
std::vector<uint32_t> EncodeStreamedKeys(const std::vector<MuscleClipFrame>& frames);

// Points the constant's clip and arrays at fresh storage from the allocator
// (the constant itself as given); false when the allocator refuses.
bool BuildMuscleClip(ClipMuscleConstant& constant, const MuscleClipDescription& description,
                     kinova::memory::Allocator& allocator);
