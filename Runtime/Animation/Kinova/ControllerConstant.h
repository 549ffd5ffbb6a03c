#pragma once

#include "Runtime/Animation/Kinova/Allocator.h"
#include "Runtime/Animation/Kinova/HumanPose.h"
#include "Runtime/Animation/Kinova/Memory.h"
#include "Runtime/Animation/Kinova/Skeleton.h"
#include "Runtime/Animation/Kinova/StateMachine.h"
#include "Runtime/Animation/Kinova/ValueArray.h"
#include "Runtime/Serialization/OffsetPtr.h"

#include <cstddef>
#include <cstdint>

// A controller: its layers, state machines, values and their defaults, read
// in place from the controller asset's block; and the three records each
// animator or controller playable that runs it owns: the memory that
// survives from frame to frame, the workspace of one evaluation and the
// evaluation input with one jump request per layer.
namespace kinova
{
struct LayerConstant
{
    uint32_t m_StateMachineIndex = 0;
    uint32_t m_StateMachineMotionSetIndex = 0;
    HumanPoseMask m_BodyMask;
    OffsetPtr<SkeletonMask> m_SkeletonMask;
    // 0 override, 1 additive.
    uint32_t m_LayerBlendingMode = 0;
    float m_DefaultWeight = 0.0f;
    bool m_IKPass = false;
    // A synchronized layer's weight also weighs the shared timing.
    bool m_SyncedLayerAffectsTiming = false;
};

struct ControllerConstant
{
    uint32_t m_LayerCount = 0;
    OffsetPtr<OffsetPtr<LayerConstant>> m_LayerArray;
    uint32_t m_StateMachineCount = 0;
    OffsetPtr<OffsetPtr<StateMachineConstant>> m_StateMachineArray;
    OffsetPtr<ValueArrayConstant> m_Values;
    OffsetPtr<ValueArray> m_DefaultValues;
};

struct ControllerWorkspace
{
    StateMachineOutput** m_StateMachineOutput = nullptr;
    StateMachineWorkspace** m_StateMachineWorkspace = nullptr;
    // One byte per bool or trigger value, in bool-index order; null for none.
    bool* m_ValueMarks = nullptr;
    uint32_t m_StateMachineCount = 0;
    // One weight per motion set of the largest state machine; null for none.
    float* m_MotionSetWeights = nullptr;
};

struct ControllerEvaluationInput
{
    // The animator's playback speed.
    float m_Speed = 1.0f;
    // Kept for the record's layout; nothing reads them yet.
    uint64_t m_Reserved[2] = {};
    // One per layer; null for none.
    GotoStateInfo* m_GotoStateInfos = nullptr;
};

// Null outside the lists; inline, as the step reads them every frame.
inline const LayerConstant* GetLayer(const ControllerConstant& constant, uint32_t index)
{
    if (index >= constant.m_LayerCount || constant.m_LayerArray.IsNull())
        return nullptr;
    return constant.m_LayerArray.Get()[index].Get();
}

inline const StateMachineConstant* GetStateMachine(const ControllerConstant& constant, uint32_t index)
{
    if (index >= constant.m_StateMachineCount || constant.m_StateMachineArray.IsNull())
        return nullptr;
    return constant.m_StateMachineArray.Get()[index].Get();
}

// Whether the records can be created and evaluated: every layer, state
// machine, state and referenced blend tree set, each layer's state machine
// inside the list, and every blend tree valid (IsBlendTreeConstantValid)
// for the given number of motions.
bool ValidateControllerConstant(const ControllerConstant& constant, uint32_t motionCount);

// The constant must be valid. Creation returns null, nothing left
// allocated, when the allocator refuses; destruction ignores null.
ControllerMemory* CreateControllerMemory(const ControllerConstant& constant, memory::Allocator& allocator);
void DestroyControllerMemory(ControllerMemory* memory, memory::Allocator& allocator);
ControllerWorkspace* CreateControllerWorkspace(const ControllerConstant& constant, memory::Allocator& allocator);
void DestroyControllerWorkspace(ControllerWorkspace* workspace, memory::Allocator& allocator);
ControllerEvaluationInput* CreateControllerEvaluationInput(const ControllerConstant& constant,
                                                           memory::Allocator& allocator);
void DestroyControllerEvaluationInput(ControllerEvaluationInput* input, memory::Allocator& allocator);
// Frees the layer and state machine lists and the record; the owner frees
// what they reach first.
void DestroyControllerConstant(ControllerConstant* constant, memory::Allocator& allocator);

// In class "ControllerConstant", "m_LayerCount" and "m_LayerArray" may be
// stored as "m_HumanLayerCount" and "m_HumanLayerArray".
void RegisterControllerConstantRenames();
} // namespace kinova
