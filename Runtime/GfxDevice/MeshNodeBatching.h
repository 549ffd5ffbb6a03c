#pragma once

#include "Runtime/GfxDevice/BatchRenderNode.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/Mesh/ChannelInfo.h"

#include <cstdint>

class GfxDevice;
struct SubMesh;

// Limits of batched drawing.
constexpr uint32_t kDynamicBatchMaxMeshVertices = 300;
constexpr uint32_t kDynamicBatchMaxMeshAttributes = 900;
constexpr uint32_t kDynamicBatchMaxIndices = 32000;
constexpr uint32_t kDynamicBatchMaxVertices = 65535;
constexpr uint32_t kDynamicBatchMeshesPerRecord = 64;
constexpr uint32_t kDynamicBatchRecordsPerSet = 88;
constexpr uint32_t kStaticBatchMaxIndices = 0x60000;

// The batch-draw callback of the mesh renderers: draws a run of nodes with
// static batching, dynamic batching, instancing or one by one.
void DrawMeshNodeBatch(const BatchRenderNode* nodes, const BatchRun& run, uint32_t channelMask);
// One DrawBuffers over the index ranges of the entries' sub-meshes of a
// statically batched mesh, contiguous ones merged.
void DrawStaticBatchRanges(GfxDevice& device, const Matrix4x4f& nodeMatrix, int32_t transformType,
                           const BatchMesh& mesh, const BatchMeshDraw& draw, const BatchRunEntry* entries,
                           uint32_t count, uint32_t channelMask);
// The entries' meshes transformed on job workers into dynamic-VBO chunks, one
// draw per set of job records.
void DrawDynamicBatch(GfxDevice& device, const BatchRenderNode* nodes, const BatchRunEntry* entries, uint32_t count,
                      uint32_t channelMask, uint32_t meshChannels, const BatchMeshDraw& firstDraw,
                      GfxPrimitiveType topology);

// Small enough and readable: at most 300 vertices and 900 attributes.
bool IsMeshDynamicallyBatchable(const BatchMesh& mesh, uint32_t channelMask, uint32_t vertexCount);
// Sets the channel bits 2 to 6 between the lowest and highest set one.
uint32_t MakeChannelRangeContiguous(uint32_t channelMask);
// The mesh's channels 2 to 6 of the mask have the reference's format and dimension.
bool SameBatchChannelFormats(const BatchMesh& mesh, uint32_t channelMask, const ChannelInfoArray& reference);
// Float positions, normals and tangents, and texture coordinates of a
// multiple of 4 bytes in all: what the batched vertex transform can move.
bool IsVertexLayoutTransformable(const ChannelInfoArray& layout);
// The job-record budget of dynamic batching for a worker count.
uint32_t DynamicBatchRecordBudget(int32_t workerCount);
// The draw range of a sub-mesh, or of its triangle-list copy: for strips with
// useStripCopy, for quads without.
DrawBuffersRange SubMeshDrawRange(const SubMesh& subMesh, bool useStripCopy);
