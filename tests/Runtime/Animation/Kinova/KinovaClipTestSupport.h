#pragma once

// Kinova muscle clips for tests, built by the data builder's muscle clip
// writer into a test blob, and the sampling records over them.
#include "Runtime/Animation/Kinova/ClipMuscleConstant.h"
#include "Runtime/Animation/Kinova/ClipSampling.h"
#include "tests/Runtime/Animation/Kinova/KinovaTestBlobs.h"
#include "tools/DataBuilder/MuscleClipBuilder.h"

#include <gtest/gtest.h>

namespace kinova_test
{
inline ClipMuscleConstant* BuildClipConstant(TestBlob& blob, const MuscleClipDescription& description)
{
    ClipMuscleConstant* constant = kinova::CreateClipMuscleConstant(blob.Allocator());
    if (constant == nullptr || !BuildMuscleClip(*constant, description, blob.Allocator()))
    {
        ADD_FAILURE() << "the test blob is full";
        return nullptr;
    }
    return constant;
}

// One sampling instance of a clip: its memory and output.
struct ClipInstance
{
    kinova::ClipMemory* memory = nullptr;
    kinova::ClipOutput* output = nullptr;

    ClipInstance(TestBlob& blob, const kinova::Clip& clip)
        : memory(kinova::CreateClipMemory(clip, kinova::ClipCurveCount(clip), blob.Allocator())),
          output(kinova::CreateClipOutput(clip, blob.Allocator()))
    {
        EXPECT_NE(memory, nullptr);
        EXPECT_NE(output, nullptr);
    }

    const float* Sample(const kinova::Clip& clip, float time)
    {
        kinova::SampleClip(clip, time, *memory, *output);
        return output->m_Values.Get();
    }
};
} // namespace kinova_test
