#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/BatchRenderNode.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>

class GpuProgramParameters;
class ShaderPropertySheet;

// The built-in per-instance arrays, by their bit in a layout's built-in mask.
enum InstancingBuiltin : uint32_t
{
    kInstancingLODFade = 1u << 0,
    kInstancingSpriteFlip = 1u << 1,
    kInstancingSpriteColor = 1u << 2,
    kInstancingObjectToWorld = 1u << 3,
    kInstancingWorldToObject = 1u << 4,
};
constexpr int kInstancingBuiltinCount = 5;

// Kinds of a layout's property list: 0 is read by the pass but not per instance.
enum InstancedPropertyKind : int32_t
{
    kInstancedNone = 0,
    kInstancedFloat = 1,
    kInstancedVector = 2,
    kInstancedMatrix = 3,
};

struct InstancedProperty
{
    int32_t nameID;
    int32_t kind;
};
static_assert(sizeof(InstancedProperty) == 8);

// How a shader pass is drawn instanced; computed from its programs.
struct InstancingLayout
{
    // The smallest array size of the instanced parameters; 0: not instanced.
    uint32_t maxInstances = 0;
    uint32_t builtinMask = 0;
    const ShaderPropertySheet* defaultSheet = nullptr;
    // Sorted by name id, one entry per id.
    dynamic_array<InstancedProperty> properties{kMemShader};
    // Instanced list entries plus the built-ins of the mask.
    uint32_t instancedPropertyCount = 0;
    uint32_t bytesPerInstance = 0;
};

// The capability bit as last copied when the capabilities were updated.
bool IsInstancingSupported();
// The capabilities-updated callback; registered at start-up.
void UpdateInstancingSupport();

void ResetInstancingLayout(InstancingLayout& layout);
// stages: the pass's six program stages, null ones skipped.
void ComputeInstancingLayout(InstancingLayout& layout, const GpuProgramParameters* const stages[kShaderStageCount]);
bool IsSheetInstancingCompatible(const InstancingLayout& layout, const ShaderPropertySheet& sheet);
// The value the LOD fade array holds for a node's fade value.
float InstancingLODFadeValue(float fade);

// Draws the entries in instanced batches of at most the layout's maximum.
void DrawInstancedNodes(const InstancingLayout& layout, const BatchRenderNode* nodes, const BatchRunEntry* entries,
                        uint32_t count, InstancedDrawArgs& args, InstancedDrawSetupFunc setup);
// One instance per matrix of the sheet's object-to-world array.
void DrawInstancedMatrices(const InstancingLayout& layout, const ShaderPropertySheet& sheet,
                           const InstancedDrawArgs& draw);
