#pragma once

#include "Runtime/GfxDevice/BatchRenderNode.h"

#include <cstdint>

struct InstancingLayout;
struct RenderNode;

// Fills what an instanced draw of the node's sub-mesh binds for the
// requested channels (args.channelMask); false when the node cannot be
// drawn.
typedef bool (*RenderNodeInstancedBuffersFunc)(const RenderNode& node, uint32_t subMesh, InstancedDrawArgs& args);
// Fills the per-instance values a node type adds (sprite flip and colour);
// may be null.
typedef void (*RenderNodeInstanceValuesFunc)(const RenderNode& node, BatchRenderNode& out);

// Draws a run of render nodes with GPU instancing: one draw per run of
// nodes sharing their batching key and sub-mesh, at most the layout's
// maximum instances each, the per-instance values (world matrices, LOD
// fade, the nodes' own properties) in the instancing arrays.
void DrawRenderNodesInstanced(const RenderNode* nodes, const uint32_t* nodeIndices, const uint32_t* subMeshes,
                              uint32_t count, uint32_t channelMask, const InstancingLayout& layout,
                              RenderNodeInstancedBuffersFunc buffers, RenderNodeInstanceValuesFunc values);

// Copies the draw's streams into the instanced draw arguments; false when
// there are more than they hold or none.
bool CopyInstancedDrawStreams(const GfxVertexStream* streams, int count, InstancedDrawArgs& args);
