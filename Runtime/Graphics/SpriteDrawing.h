#pragma once

#include "Runtime/Core/Math/Color.h"
#include "Runtime/GI/RenderNodeQueue.h"

#include <cstdint>

struct BatchRenderNode;
struct InstancedDrawArgs;

class SpriteRenderData;
struct SharedMeshData;
struct MeshBuffers;
struct DeviceStencilState;

// The per-node record of a sprite render node, from the queue's pages. Each
// reference is dropped when the node is released.
struct SpriteRenderNodeData
{
    MeshBuffers* meshBuffers;
    SharedMeshData* meshData;
    ColorRGBAf color;
    uint8_t flip[2];
    // 0 none, 1 visible inside the mask, 2 visible outside it.
    uint32_t maskInteraction;
};
static_assert(sizeof(SpriteRenderNodeData) == 40, "one record per node from the paged memory");

// What a sprite node carries besides its renderer's common part.
struct SpriteNodeSource
{
    const SpriteRenderData* renderData;
    uint32_t spriteID;
    ColorRGBAf color;
    bool flipX;
    bool flipY;
    uint32_t maskInteraction;
};

// The sprite render data's geometry is drawable: exactly one submesh, an
// index buffer of at least one index, positions (three floats) and first
// texture coordinates (two floats) only, every index below the vertex
// count. Logs the incomplete-mesh warning otherwise; false without vertices
// too, silently.
bool CheckSpriteMeshData(const SharedMeshData& data);

// Sets the node's sprite part: the record with its two references, the
// batching key and flags and the three callbacks. The mesh data reference
// is the caller's and goes into the record.
void FillSpriteRenderNode(RenderNode& node, SharedMeshData* meshData, const SpriteNodeSource& source, void* record);

void DrawSpriteRenderNode(RenderNode* nodes, int32_t nodeIndex, void* drawArgs);
// An instanced run (with the pass's layout) goes to the instanced drawing
// of render nodes with FillSpriteDrawBuffers as the buffer source.
void DrawSpriteRenderNodesBatched(RenderNode* nodes, const uint32_t* nodeIndices, const uint32_t* subMeshes,
                                  uint32_t count, uint32_t channelMask, bool dynamicBatching,
                                  const InstancingLayout* instancing);
// The sprite's uploaded buffers, default streams for requested channels it
// lacks, the declaration and the draw range of its sub-mesh (quads as
// triangles); false without a vertex format, vertices, an index buffer or
// any stream.
bool FillSpriteDrawBuffers(const RenderNode& node, uint32_t subMesh, InstancedDrawArgs& args);
void SpriteInstanceValues(const RenderNode& node, BatchRenderNode& out);
void ReleaseSpriteRenderNode(RenderNode* nodes, int32_t nodeIndex);

// The device stencil state of a mask interaction (0, 1, 2), null for others.
DeviceStencilState* CreateSpriteMaskStencilState(int32_t maskInteraction);
// With reference value 1.
void SetSpriteMaskStencilState(const DeviceStencilState* state);
// Creates the three states on the current device (start-up, device reset).
void CreateSpriteMaskStencilStates();
const DeviceStencilState* GetSpriteMaskStencilState(uint32_t maskInteraction);
// The device dropped them: all three entries become null.
void ReleaseSpriteMaskStencilStates();

// In linear colour space r, g and b go from gamma to linear first.
uint32_t SpriteColorToDeviceColor(const ColorRGBAf& color);
float SpriteGammaToLinear(float c);
