#pragma once

#include "Runtime/Animation/Kinova/Allocator.h"
#include "Runtime/Animation/Kinova/Math.h"
#include "Runtime/Animation/Kinova/ValueArray.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Serialization/OffsetPtr.h"

#include <cstddef>
#include <cstdint>

// The state an animated character keeps from frame to frame, apart from its
// constant data: the avatar's in an AvatarMemory, the controller's in a
// ControllerMemory that reaches one StateMachineMemory per state machine,
// its layer weights and its parameter values. All links are offsets, so a
// memory and everything it reaches can be cloned into one block (CopyBlob)
// and that block moved as plain bytes.
namespace kinova
{
namespace detail
{
// An xform in its blob form: all four components of t, q and s (the file
// form of a position or scale leaves w out).
struct XformBlobForm
{
    math::xform& x;

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(static_cast<math::float4&>(x.t), "t");
        transfer.Transfer(x.q, "q");
        transfer.Transfer(static_cast<math::float4&>(x.s), "s");
    }
};

template <class TransferFunction> void TransferXform(TransferFunction& transfer, math::xform& x, const char* name)
{
    XformBlobForm form{x};
    transfer.Transfer(form, name);
}
} // namespace detail

struct AvatarMemory
{
    math::xform m_AvatarX;
    math::xform m_LeftFootX;
    math::xform m_RightFootX;
    math::float4 m_Pivot;
    float m_PivotWeight = 0.0f;
    bool m_FirstEval = false;
    bool m_SkeletonPoseOutputReady = false;

    static constexpr uint64_t kBlobAlignment = 16;
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        detail::TransferXform(transfer, m_AvatarX, "m_AvatarX");
        detail::TransferXform(transfer, m_LeftFootX, "m_LeftFootX");
        detail::TransferXform(transfer, m_RightFootX, "m_RightFootX");
        TRANSFER(m_Pivot);
        TRANSFER(m_PivotWeight);
        TRANSFER(m_FirstEval);
        TRANSFER(m_SkeletonPoseOutputReady);
    }
};

struct StateMachineMemory
{
    uint32_t m_MotionSetCount = 0;
    OffsetPtr<float> m_MotionSetAutoWeightArray;
    uint32_t m_CurrentStateIndex = 0;
    uint32_t m_NextStateIndex = 0;
    uint32_t m_ExitStateIndex = 0;
    uint32_t m_InterruptedStateIndex = 0;
    int32_t m_TransitionIndex = 0;
    int32_t m_TransitionSourceStateIndex = 0;
    uint32_t m_TransitionType = 0;
    float m_CurrentStatePreviousTime = 0.0f;
    float m_NextStatePreviousTime = 0.0f;
    float m_InterruptedStatePreviousTime = 0.0f;
    float m_ExitStatePreviousTime = 0.0f;
    float m_CurrentStateDuration = 0.0f;
    float m_NextStateDuration = 0.0f;
    float m_NextStateBaseDuration = 0.0f;
    float m_ExitStateDuration = 0.0f;
    float m_InterruptedStateDuration = 0.0f;
    float m_CurrentStateSpeedModifier = 0.0f;
    float m_NextStateSpeedModifier = 0.0f;
    float m_ExitStateSpeedModifier = 0.0f;
    float m_InterruptedStateSpeedModifier = 0.0f;
    float m_TransitionStartTime = 0.0f;
    float m_TransitionTime = 0.0f;
    float m_TransitionDuration = 0.0f;
    float m_TransitionOffset = 0.0f;
    bool m_InInterruptedTransition = false;
    bool m_InTransition = false;
    bool m_InDynamicTransition = false;
    bool m_ActiveGotoState = false;
    bool m_FixedTransition = false;
    bool m_CleanAfterTransition = false;
    // Set on a memory restored from a recorded frame.
    bool m_ResetPlayableGraph = false;

    static constexpr uint64_t kBlobAlignment = 8;
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_MotionSetCount);
        transfer.TransferArray(m_MotionSetAutoWeightArray, m_MotionSetCount, "m_MotionSetAutoWeightArray");
        TRANSFER(m_CurrentStateIndex);
        TRANSFER(m_NextStateIndex);
        TRANSFER(m_ExitStateIndex);
        TRANSFER(m_InterruptedStateIndex);
        TRANSFER(m_TransitionIndex);
        TRANSFER(m_TransitionSourceStateIndex);
        TRANSFER(m_TransitionType);
        TRANSFER(m_CurrentStatePreviousTime);
        TRANSFER(m_NextStatePreviousTime);
        TRANSFER(m_InterruptedStatePreviousTime);
        TRANSFER(m_ExitStatePreviousTime);
        TRANSFER(m_CurrentStateDuration);
        TRANSFER(m_NextStateDuration);
        TRANSFER(m_NextStateBaseDuration);
        TRANSFER(m_ExitStateDuration);
        TRANSFER(m_InterruptedStateDuration);
        TRANSFER(m_CurrentStateSpeedModifier);
        TRANSFER(m_NextStateSpeedModifier);
        TRANSFER(m_ExitStateSpeedModifier);
        TRANSFER(m_InterruptedStateSpeedModifier);
        TRANSFER(m_TransitionStartTime);
        TRANSFER(m_TransitionTime);
        TRANSFER(m_TransitionDuration);
        TRANSFER(m_TransitionOffset);
        TRANSFER(m_InInterruptedTransition);
        TRANSFER(m_InTransition);
        TRANSFER(m_InDynamicTransition);
        TRANSFER(m_ActiveGotoState);
        TRANSFER(m_FixedTransition);
        TRANSFER(m_CleanAfterTransition);
        TRANSFER(m_ResetPlayableGraph);
    }
};

struct ControllerMemory
{
    uint32_t m_StateMachineCount = 0;
    OffsetPtr<OffsetPtr<StateMachineMemory>> m_StateMachineMemory;
    uint32_t m_LayerCount = 0;
    OffsetPtr<float> m_LayerWeights;
    OffsetPtr<ValueArray> m_Values;
    // 0 or 1.
    int32_t m_FirstEval = 0;
    // Set on a memory restored from a recorded frame.
    bool m_InPlayback = false;

    static constexpr uint64_t kBlobAlignment = 8;
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_StateMachineCount);
        transfer.TransferArray(m_StateMachineMemory, m_StateMachineCount, "m_StateMachineMemory");
        TRANSFER(m_LayerCount);
        transfer.TransferArray(m_LayerWeights, m_LayerCount, "m_LayerWeights");
        TRANSFER(m_Values);
        TRANSFER(m_FirstEval);
        TRANSFER(m_InPlayback);
    }
};

// The memory and everything it reaches, laid depth-first into one block of
// the allocator (aligned to 16); null when the allocator refuses. The
// block's size is stored in both cases, so that a caller can retry with a
// block of that size.
AvatarMemory* CopyBlob(const AvatarMemory& memory, memory::Allocator& allocator, size_t& size);
ControllerMemory* CopyBlob(const ControllerMemory& memory, memory::Allocator& allocator, size_t& size);

// A memory held as one block (a CopyBlob clone) and the block's size.
template <class T> struct MemoryBlock
{
    T* memory = nullptr;
    size_t size = 0;
};

// Keeps clones of an animator's memories per recorded frame and copies them
// back for playback. Clones come from the frame allocator, which the owner
// sets up before recording and keeps alive while frames exist.
class AnimatorRecorder
{
public:
    struct Frame
    {
        float time;
        MemoryBlock<AvatarMemory> avatar;
        // None when the animator had no controller.
        MemoryBlock<ControllerMemory> controller;
    };

    AnimatorRecorder();
    ~AnimatorRecorder();
    AnimatorRecorder(const AnimatorRecorder&) = delete;
    AnimatorRecorder& operator=(const AnimatorRecorder&) = delete;

    // Frees the frames of an earlier buffer first.
    void SetFrameAllocator(memory::Allocator* allocator);
    memory::Allocator* GetFrameAllocator() const { return m_FrameAllocator; }

    // Clones the live memories as the frame at the time; reports and
    // records nothing without a frame buffer or when it cannot give memory.
    bool RecordFrame(float time, const AvatarMemory& avatar, const ControllerMemory* controller);

    // The last frame at or before the time (the first for an earlier time);
    // null without frames.
    const Frame* FindFrame(float time) const;
    const dynamic_array<Frame>& GetFrames() const { return m_Frames; }

    // Copies the frame's memories into the live blocks: a block that fits the
    // clone is reused, otherwise freed through the allocator and replaced by
    // one of the clone's size. Restored memories are marked as in playback.
    // False, the block left null, when the allocator cannot give one.
    static bool PlayFrame(const Frame& frame, MemoryBlock<AvatarMemory>& avatar,
                          MemoryBlock<ControllerMemory>* controller, memory::Allocator& allocator);

    // Frees every frame.
    void Clear();

private:
    dynamic_array<Frame> m_Frames;
    memory::Allocator* m_FrameAllocator;
};
} // namespace kinova
