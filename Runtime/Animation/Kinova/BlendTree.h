#pragma once

#include "Runtime/Animation/Kinova/Allocator.h"
#include "Runtime/Animation/Kinova/BlobArray.h"
#include "Runtime/Animation/Kinova/StateMachine.h"
#include "Runtime/Animation/Kinova/StateMachinePlayables.h"
#include "Runtime/Serialization/OffsetPtr.h"

#include <cstdint>

// The blend tree of a state: nodes whose leaves are clips and whose inner
// nodes split their weight among their children by one or two controller
// parameters (or one per child for a direct node). The constant is read in
// place through offsets; the evaluation turns the current parameter values
// into weighted leaves and one blended duration, allocating nothing.
namespace kinova
{
enum BlendType : uint32_t
{
    kBlend1d = 0,
    kBlend2dSimpleDirectional = 1,
    kBlend2dFreeformDirectional = 2,
    kBlend2dFreeformCartesian = 3,
    kBlendDirect = 4,
};

// A direct child without a parameter.
constexpr uint32_t kNoBlendParameter = 0xFFFFFFFFu;

struct BlendVector2
{
    float x = 0.0f;
    float y = 0.0f;
};

struct Blend1dConstant
{
    // One per child, ascending.
    BlobArray<float> m_ChildThresholdArray;
};

struct MotionNeighborList
{
    BlobArray<uint32_t> m_NeighborArray;
};

struct Blend2dConstant
{
    BlobArray<BlendVector2> m_ChildPositionArray;
    BlobArray<float> m_ChildMagnitudeArray;
    // n * n entries; the pair (i, j) at j * n + i.
    BlobArray<BlendVector2> m_ChildPairVectorArray;
    BlobArray<float> m_ChildPairAvgMagInvArray;
    // Per child, the children that limit its weight.
    BlobArray<MotionNeighborList> m_ChildNeighborListArray;
};

struct BlendDirectConstant
{
    // One per child; kNoBlendParameter for none.
    BlobArray<uint32_t> m_ChildBlendEventIDArray;
    bool m_NormalizedBlendValues = false;
};

struct BlendTreeNodeConstant
{
    uint32_t m_BlendType = kBlend1d;
    uint32_t m_BlendEventID = 0;
    uint32_t m_BlendEventYID = 0;
    BlobArray<uint32_t> m_ChildIndices;
    OffsetPtr<Blend1dConstant> m_Blend1dData;
    OffsetPtr<Blend2dConstant> m_Blend2dData;
    OffsetPtr<BlendDirectConstant> m_BlendDirectData;
    // Index into the motion set; -1 for an inner node.
    int32_t m_ClipID = -1;
    float m_Duration = 1.0f;
    float m_CycleOffset = 0.0f;
    bool m_Mirror = false;
};

// Node 0 is the root; every node's children come after it.
struct BlendTreeConstant
{
    BlobList<BlendTreeNodeConstant> m_NodeArray;
};

// Scratch for one evaluation, sized for the largest tree of a state.
struct BlendTreeWorkspace
{
    uint32_t m_Size = 0;
    float* m_NodeWeights = nullptr;
    float* m_ChildWeights = nullptr;
    int32_t* m_ChildMarks = nullptr;
    BlendVector2* m_ChildPoints = nullptr;
};

// Rewrites the output: every leaf entry -1, then the weighted leaves in node
// order and the blended duration. A tree larger than the workspace yields no
// leaves and duration 1.
void EvaluateBlendTree(const BlendTreeConstant& constant, const BlendTreeInput& input, BlendTreeOutput& output,
                       BlendTreeWorkspace& workspace, const ClipCurveMapSet* motionSet);

// Child weights of an inner node; a direct node gets zeros (the evaluation
// weighs direct children itself).
void GetBlendNodeChildWeights(const BlendTreeNodeConstant& node, BlendTreeWorkspace& workspace, float* childWeights,
                              float x, float y);

void Blend1dWeights(const Blend1dConstant& data, float* childWeights, float x);
float Blend1dChildWeight(const float* thresholds, uint32_t count, uint32_t i, float x);
void Blend2dSimpleDirectionalWeights(const Blend2dConstant& data, float* childWeights, float x, float y);
// With the neighbour search set only the marks are written: per child the
// last neighbour that lowered its weight, -1 for none.
void Blend2dFreeformDirectionalWeights(const Blend2dConstant& data, float* childWeights, int32_t* marks,
                                       BlendVector2* points, bool neighbourSearch, float x, float y);
float FreeformDirectionalPairWeight(const Blend2dConstant& data, const BlendVector2* points, uint32_t i, uint32_t j,
                                    BlendVector2 input);
void Blend2dFreeformCartesianWeights(const Blend2dConstant& data, float* childWeights, int32_t* marks,
                                     BlendVector2* points, bool neighbourSearch, float x, float y);

// Creation returns null, nothing left allocated, when the allocator refuses;
// destruction ignores null.
BlendTreeInput* CreateBlendTreeInput(memory::Allocator& allocator);
void DestroyBlendTreeInput(BlendTreeInput* input, memory::Allocator& allocator);
BlendTreeOutput* CreateBlendTreeOutput(uint32_t leafCapacity, memory::Allocator& allocator);
void DestroyBlendTreeOutput(BlendTreeOutput* output, memory::Allocator& allocator);
BlendTreeWorkspace* CreateBlendTreeWorkspace(uint32_t size, memory::Allocator& allocator);
void DestroyBlendTreeWorkspace(BlendTreeWorkspace* workspace, memory::Allocator& allocator);
// Frees every node, the node array and the record.
void DestroyBlendTreeConstant(BlendTreeConstant* constant, memory::Allocator& allocator);
void DestroyBlendTreeNodeConstant(BlendTreeNodeConstant* node, memory::Allocator& allocator);

// Whether the tree can be evaluated: nodes set, child indices above their
// parent and below the node count, per-child data of the child count, pair
// arrays n * n, neighbours inside the children and clip indices below the
// motion count.
bool IsBlendTreeConstantValid(const BlendTreeConstant& constant, uint32_t motionCount);

// The table the state machines reach blend trees through.
const BlendTreeServices& GetKinovaBlendTreeServices();
} // namespace kinova
