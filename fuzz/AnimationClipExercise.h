#pragma once

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Kinova/ClipMotion.h"
#include "Runtime/Animation/Kinova/ClipMuscleConstant.h"
#include "Runtime/Animation/Kinova/ClipSampling.h"
#include "Runtime/Animation/Kinova/ClipTransforms.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/TypeTree.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

// Outside bytes as a stored animation clip, read through the binary, the
// swapped and the converting readers (under the current layout and under
// one of older versions), then queried and written: whatever the bytes, the
// clip reads to a defined state, a muscle clip it offers agrees with its
// own value count and samples and evaluates its motion without reaching
// outside its records, and an uncompressed clip writes back to a stream
// that reads to the same bytes.
namespace animationclipfuzz
{
inline void Check(bool condition)
{
    if (!condition)
        std::abort();
}

inline AnimationClip* NewClip()
{
    return static_cast<AnimationClip*>(
        CreateObjectFromType(&TypeRecords::AnimationClip, 0, kMemBaseObject, kCreateObjectDefault));
}

inline dynamic_array<uint8_t> Write(AnimationClip& clip)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter cacher(bytes);
    BinaryStreamWriter writer(kNoTransferOptions);
    writer.GetCacheWriter().Begin(cacher);
    clip.VirtualTransfer(writer);
    writer.GetCacheWriter().CompleteWriting();
    return bytes;
}

template <class Reader> void Read(AnimationClip& clip, const dynamic_array<uint8_t>& bytes)
{
    MemoryCacheReader cacher(const_cast<dynamic_array<uint8_t>&>(bytes));
    Reader reader(kNoTransferOptions, clip.GetInstanceID());
    reader.GetCacheReader().Begin(cacher, 0, bytes.size());
    clip.VirtualTransfer(reader);
    reader.GetCacheReader().End();
}

inline void ReadConverting(AnimationClip& clip, const TypeTree& tree, const dynamic_array<uint8_t>& bytes,
                           TransferOptionFlags flags)
{
    MemoryCacheReader cacher(const_cast<dynamic_array<uint8_t>&>(bytes));
    TypeTreeConvertingReader reader;
    reader.SetupRead(tree.Root(), 0, bytes.size(), flags, clip.GetInstanceID()).Begin(cacher, 0, bytes.size());
    clip.VirtualTransfer(reader);
    reader.End();
}

// The clip's current layout; with old set, the same fields under the first
// versions of the clip, its bindings and its muscle clip.
inline std::unique_ptr<TypeTree> ClipTree(bool old)
{
    auto tree = std::make_unique<TypeTree>();
    AnimationClip* clip = NewClip();
    TypeTreeBuilder builder(*tree, kNoTransferOptions);
    clip->VirtualTransfer(builder);
    DestroySingleObject(clip);
    if (old)
    {
        tree->GetNode(tree->Root()).m_Version = 4;
        tree->GetNode(tree->Root().FindByPath("m_MuscleClip")).m_Version = 1;
        const TypeTreeCursor binding = tree->Root().FindByPath("m_ClipBindingConstant.genericBindings.Array.data");
        tree->GetNode(binding).m_Version = 1;
        const TypeTreeCursor typeID = binding.FindByPath("typeID");
        tree->SetFieldName(typeID, "classID");
        tree->SetTypeName(typeID, "Type*");
    }
    return tree;
}

// An accepted muscle clip sampled forward, backward, past its end and at a
// time that is not a number, each step's motion evaluated for a generic and
// a humanoid avatar, and its humanoid pose taken.
inline void SampleAndEvaluate(const ClipMuscleConstant& constant)
{
    const kinova::Clip* clip = constant.m_Clip.Get();
    if (clip == nullptr)
        return;
    kinova::memory::KinovaAllocator allocator(kMemTempAlloc);
    kinova::ClipMemory* memory = kinova::CreateClipMemory(*clip, kinova::ClipCurveCount(*clip), allocator);
    kinova::ClipOutput* previous = kinova::CreateClipOutput(*clip, allocator);
    kinova::ClipOutput* current = kinova::CreateClipOutput(*clip, allocator);
    if (memory != nullptr && previous != nullptr && current != nullptr)
    {
        // Clip lengths: the first time is the start.
        const float times[] = {0.0f, 0.4f, 1.0f, 2.5f, 0.2f, -0.3f, std::numeric_limits<float>::quiet_NaN()};
        float previousTime = 0.0f;
        for (float time : times)
        {
            std::swap(previous, current);
            float normalized, cycles;
            const float clipTime =
                kinova::ComputeClipTime(constant.m_LoopTime, normalized, cycles, time < 0.0f, time,
                                        constant.m_StartTime, constant.m_StopTime, constant.m_CycleOffset, 1.0f);
            kinova::SampleClip(*clip, clipTime, *memory, *current);
            kinova::ClipMotionInput input;
            input.previousTime = previousTime;
            input.time = time;
            input.inputsFlagged = true;
            kinova::MotionOutput motion;
            for (bool humanoid : {false, true})
                kinova::EvaluateClipMotion(constant, input, previous->m_Values.Get(), current->m_Values.Get(), motion,
                                           humanoid);
            kinova::HumanPose pose;
            kinova::SampleClipHumanPose(constant, input, current->m_Values.Get(), motion, pose);
            previousTime = time;
        }
    }
    kinova::DestroyClipOutput(current, allocator);
    kinova::DestroyClipOutput(previous, allocator);
    kinova::DestroyClipMemory(memory, allocator);
}

inline void CheckDefined(AnimationClip& clip, size_t inputSize)
{
    const std::pair<float, float> range = clip.GetRange();
    (void)range;
    (void)clip.GetAverageDuration();
    (void)clip.GetAverageSpeed();
    (void)clip.GetApparentSpeed();
    (void)clip.IsHumanMotion();
    (void)clip.IsLooping();
    if (const ClipMuscleConstant* constant = clip.GetMuscleClip())
    {
        Check(constant->IsConsistent());
        SampleAndEvaluate(*constant);
    }
    // Nothing is sized beyond what the input can hold.
    for (const FloatCurve& curve : clip.m_FloatCurves)
        Check(size_t(curve.curve.GetKeyCount()) * 16 <= inputSize);
    for (const Vector3Curve& curve : clip.m_PositionCurves)
        Check(size_t(curve.curve.GetKeyCount()) * 40 <= inputSize);
}

inline void RoundTrip(AnimationClip& clip)
{
    // Packed rotations are lossy; everything else comes back as written.
    if (clip.m_Compressed)
    {
        Write(clip);
        return;
    }
    const dynamic_array<uint8_t> first = Write(clip);
    AnimationClip* copy = NewClip();
    Read<BinaryStreamReader>(*copy, first);
    const dynamic_array<uint8_t> second = Write(*copy);
    Check(first.size() == second.size() && std::memcmp(first.data(), second.data(), first.size()) == 0);
    DestroySingleObject(copy);
}

template <class Reader> void ExerciseReader(const dynamic_array<uint8_t>& bytes)
{
    AnimationClip* clip = NewClip();
    Read<Reader>(*clip, bytes);
    CheckDefined(*clip, bytes.size());
    RoundTrip(*clip);
    DestroySingleObject(clip);
}

inline void ExerciseAnimationClip(const uint8_t* input, size_t size)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(input, input + size);
    ExerciseReader<BinaryStreamReader>(bytes);
    ExerciseReader<BinaryStreamReaderSwapped>(bytes);
    static const std::unique_ptr<TypeTree> current = ClipTree(false);
    static const std::unique_ptr<TypeTree> old = ClipTree(true);
    for (const TypeTree* tree : {current.get(), old.get()})
    {
        for (TransferOptionFlags flags : {kNoTransferOptions, kTransferSwapEndianness})
        {
            AnimationClip* clip = NewClip();
            ReadConverting(*clip, *tree, bytes, flags);
            CheckDefined(*clip, bytes.size());
            RoundTrip(*clip);
            DestroySingleObject(clip);
        }
    }
}
} // namespace animationclipfuzz
