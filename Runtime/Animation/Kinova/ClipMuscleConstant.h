#pragma once

#include "Runtime/Animation/Kinova/Allocator.h"
#include "Runtime/Animation/Kinova/BlobArray.h"
#include "Runtime/Animation/Kinova/HumanPose.h"
#include "Runtime/Animation/Kinova/Math.h"
#include "Runtime/Animation/Kinova/ValueArray.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Serialization/OffsetPtr.h"
#include "Runtime/Serialization/TransferHelpers.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

// The 161 fixed slots of a clip's index array: motion 0-6, root 7-13, the
// four goals 14-41, body muscles 42-96, fingers 97-136 and the translation
// degrees of freedom 137-160.
constexpr int32_t kMuscleCurveCount = 161;
constexpr int32_t kFirstRootCurve = 7;
constexpr int32_t kFirstHumanCurve = 14;

namespace kinova
{
struct ValueDelta
{
    float m_Start = 0.0f;
    float m_Stop = 0.0f;

    static constexpr uint64_t kMinimumStreamSize = 8;
    static const char* GetTypeString() { return "ValueDelta"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Start, "m_Start");
        transfer.Transfer(m_Stop, "m_Stop");
    }
};

// The streamed keys: frames of a time (a float's bits), a key count n and
// n keys of five words (the curve index among the streamed curves, then the
// four coefficients of the segment starting at the frame's time).
struct StreamedClip
{
    BlobArray<uint32_t> data;
    uint32_t curveCount = 0;

    static constexpr uint32_t kFrameHeaderWords = 2;
    static constexpr uint32_t kKeyWords = 5;

    // Whether the data is whole frames whose keys name curves below the
    // curve count, and every curve can have a key: a stream read from
    // outside is walked by these counts and indices.
    bool IsWellFormed() const;

    static const char* GetTypeString() { return "StreamedClip"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferBlobArray(transfer, data, "data");
        transfer.Transfer(curveCount, "curveCount");
    }
};

struct DenseClip
{
    int32_t m_FrameCount = 0;
    uint32_t m_CurveCount = 0;
    float m_SampleRate = 0.0f;
    float m_BeginTime = 0.0f;
    BlobArray<float> m_SampleArray;

    static const char* GetTypeString() { return "DenseClip"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_FrameCount, "m_FrameCount");
        transfer.Transfer(m_CurveCount, "m_CurveCount");
        transfer.Transfer(m_SampleRate, "m_SampleRate");
        transfer.Transfer(m_BeginTime, "m_BeginTime");
        TransferBlobArray(transfer, m_SampleArray, "m_SampleArray");
    }
};

struct ConstantClip
{
    BlobArray<float> data;

    static const char* GetTypeString() { return "ConstantClip"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferBlobArray(transfer, data, "data");
    }
};

// The curve samples of a clip in their three encodings and the table that
// names the sampled values.
struct Clip
{
    StreamedClip m_StreamedClip;
    DenseClip m_DenseClip;
    ConstantClip m_ConstantClip;
    OffsetPtr<ValueArrayConstant> m_Binding;

    // Streamed, dense, then constant values.
    uint64_t GetValueCount() const
    {
        return uint64_t(m_StreamedClip.curveCount) + m_DenseClip.m_CurveCount + m_ConstantClip.data.size();
    }

    static const char* GetTypeString() { return "Clip"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// The Kinova form of a clip: root-motion reference transforms, a delta
// pose, timing and loop settings, the slot table and the sampled clip. The
// constant and everything it points to live in the clip's chained
// allocator and point at each other by offsets: it is cloned through a
// stream, never copied.
struct ClipMuscleConstant
{
    HumanPose m_DeltaPose;
    math::xform m_StartX;
    math::xform m_StopX;
    math::xform m_LeftFootStartX;
    math::xform m_RightFootStartX;
    math::float3 m_AverageSpeed;
    OffsetPtr<Clip> m_Clip;
    float m_StartTime = 0.0f;
    float m_StopTime = 1.0f;
    float m_OrientationOffsetY = 0.0f;
    float m_Level = 0.0f;
    float m_CycleOffset = 0.0f;
    float m_AverageAngularSpeed = 0.0f;
    // The clip value feeding each slot; -1 for none.
    int32_t m_IndexArray[kMuscleCurveCount];
    BlobArray<ValueDelta> m_ValueArrayDelta;
    BlobArray<float> m_ValueArrayReferencePose;
    bool m_Mirror = false;
    bool m_LoopTime = false;
    bool m_LoopBlend = false;
    bool m_LoopBlendOrientation = false;
    bool m_LoopBlendPositionY = false;
    bool m_LoopBlendPositionXZ = false;
    bool m_StartAtOrigin = true;
    bool m_KeepOriginalOrientation = false;
    bool m_KeepOriginalPositionY = true;
    bool m_KeepOriginalPositionXZ = false;
    bool m_HeightFromFeet = false;

    ClipMuscleConstant()
    {
        for (int32_t& index : m_IndexArray)
            index = -1;
    }
    ClipMuscleConstant(const ClipMuscleConstant&) = delete;
    ClipMuscleConstant& operator=(const ClipMuscleConstant&) = delete;

    static const char* GetTypeString() { return "ClipMuscleConstant"; }
    static constexpr bool kMightContainPPtr = false;
    // Needs the allocator in the transfer's user-data slot.
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // Whether the streamed keys are well formed, and the slot table, the
    // deltas, the reference pose, the value names and the dense samples agree
    // with the clip's value count (what a file may state wrongly).
    bool IsConsistent() const;
};

// A fresh constant from the allocator (16-byte aligned); null when the
// allocator gives no memory.
ClipMuscleConstant* CreateClipMuscleConstant(memory::Allocator& allocator);
} // namespace kinova

using kinova::ClipMuscleConstant;
