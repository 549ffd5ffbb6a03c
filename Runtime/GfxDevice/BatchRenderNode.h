#pragma once

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/Mesh/ChannelInfo.h"

#include <cstdint>

class GfxBuffer;
class ShaderPropertySheet;
class VertexDeclaration;
struct SharedMeshData;
struct BatchMesh;
struct BatchRenderNode;
struct InstancingLayout;

// The buffers one draw of a mesh binds, as its draw preparation fills them.
struct BatchMeshDraw
{
    GfxBuffer* indexBuffer = nullptr;
    GfxVertexStream streams[kMaxVertexStreams];
    int streamCount = 0;
    VertexDeclaration* declaration = nullptr;

    bool operator==(const BatchMeshDraw& other) const;
    bool operator!=(const BatchMeshDraw& other) const { return !(*this == other); }
};

// What batched drawing reads of a node's mesh; the mesh code fills it.
struct BatchMesh
{
    // Sub-meshes, CPU indices and vertices; dynamic batching holds a
    // reference on it until the batch is drawn.
    SharedMeshData* sharedData = nullptr;
    // The mesh keeps its CPU data for batching.
    bool readableForBatching = false;
    // Fills the buffers for the channel mask; false when the mesh cannot be drawn.
    bool (*prepareDraw)(const BatchMesh& mesh, uint32_t channelMask, BatchMeshDraw& out) = nullptr;
    void* owner = nullptr;
};

// Renderer kinds of a node (its low six bits): 1 is the mesh renderer, 10
// and above the other renderers that draw meshes.
constexpr uint8_t kRendererKindMesh = 1;
constexpr uint8_t kRendererKindFirstOtherMesh = 10;
// Node flag bit: never batched dynamically.
constexpr uint8_t kRenderNodeNeverBatchDynamically = 1u << 2;

typedef void (*BatchNodeDrawFunc)(const BatchRenderNode& node, uint32_t subMesh, uint32_t channelMask);

// The part of a render node that batched and instanced drawing read.
struct BatchRenderNode
{
    Matrix4x4f worldMatrix;
    int32_t transformType = 0;
    uint8_t flags = 0;
    uint8_t rendererKind = kRendererKindMesh;
    bool staticBatch = false;
    bool hasAdditionalStreams = false;
    uint32_t staticBatchId = 0;
    // The renderer's own properties; may be null.
    const ShaderPropertySheet* propertyBlock = nullptr;
    const BatchMesh* mesh = nullptr;
    // Draws the node alone; the world matrix is already set.
    BatchNodeDrawFunc drawSingle = nullptr;

    // Instancing: what instances of one draw share, and a value that splits
    // the per-instance data.
    float lodFade = 0.0f;
    uint32_t drawKey = 0;
    float instanceKey = 0.0f;
    // Handed to the instanced draw's set-up.
    const void* renderer = nullptr;
    // Sprite renderers: flip bytes (0 or 1) and colour.
    uint8_t spriteFlipX = 0;
    uint8_t spriteFlipY = 0;
    ColorRGBAf spriteColor;
};

// One entry of a batch run: the node and a 32-bit value (its sub-mesh).
struct BatchRunEntry
{
    uint32_t nodeIndex = 0;
    uint32_t value = 0;
};
static_assert(sizeof(BatchRunEntry) == 8);

// What an instanced draw binds; the set-up fills it for each new draw key.
struct InstancedDrawArgs
{
    GfxBuffer* indexBuffer = nullptr;
    GfxVertexStream streams[kMaxVertexStreams];
    int streamCount = 0;
    DrawBuffersRange range;
    VertexDeclaration* declaration = nullptr;
    uint32_t channelMask = 0;
};

// Prepares the draw of a node's renderer for the entry's value; false skips
// the draws until the next call.
typedef bool (*InstancedDrawSetupFunc)(const void* renderer, InstancedDrawArgs& args, uint32_t value);

struct InstancingContext
{
    const InstancingLayout* layout = nullptr;
    InstancedDrawArgs* args = nullptr;
    InstancedDrawSetupFunc setup = nullptr;
};

// A run of consecutive nodes that share a pass and a batch-draw callback.
struct BatchRun
{
    const BatchRunEntry* entries = nullptr;
    uint32_t count = 0;
    bool dynamicBatching = false;
    const InstancingContext* instancing = nullptr;
};
