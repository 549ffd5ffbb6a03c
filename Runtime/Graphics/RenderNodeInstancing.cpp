/*
 * Turns an index list of render nodes into GPU-instanced draws. Each listed node is flattened into
 * a batch node, and DrawInstancedNodes receives these together with a callback that leads back to
 * the original node for its buffers. The temporary arrays point into one another, so their storage
 * must stay put until that call returns.
 */
#include "Runtime/Graphics/RenderNodeInstancing.h"

#include "Runtime/GI/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GpuInstancing.h"

namespace
{
// What the draw set-up is handed per node: the node and its buffer source.
struct InstancedSource
{
    const RenderNode* node;
    RenderNodeInstancedBuffersFunc buffers;
};

bool SetupInstancedDraw(const void* renderer, InstancedDrawArgs& args, uint32_t subMesh)
{
    // The pointer is the one stored in out.renderer below, the address of an InstancedSource, so
    // the cast is valid only for batch nodes built here.
    const InstancedSource& source = *static_cast<const InstancedSource*>(renderer);
    return source.buffers(*source.node, subMesh, args);
}
} // namespace

bool CopyInstancedDrawStreams(const GfxVertexStream* streams, int count, InstancedDrawArgs& args)
{
    // Exactly kMaxVertexStreams streams still fit; on refusal args is left untouched.
    if (count <= 0 || count > kMaxVertexStreams)
        return false;
    for (int i = 0; i < count; ++i)
        args.streams[i] = streams[i];
    args.streamCount = count;
    return true;
}

void DrawRenderNodesInstanced(const RenderNode* nodes, const uint32_t* nodeIndices, const uint32_t* subMeshes,
                              uint32_t count, uint32_t channelMask, const InstancingLayout& layout,
                              RenderNodeInstancedBuffersFunc buffers, RenderNodeInstanceValuesFunc values)
{
    if (nodes == nullptr || nodeIndices == nullptr || subMeshes == nullptr || count == 0 || buffers == nullptr)
        return;
    dynamic_array<BatchRenderNode> batchNodes(kMemTempAlloc);
    dynamic_array<InstancedSource> sources(kMemTempAlloc);
    dynamic_array<BatchRunEntry> entries(kMemTempAlloc);
    batchNodes.resize(count);
    // Sized in full before the loop: batch nodes keep addresses of these elements, and growing the
    // array would leave them dangling.
    sources.resize_uninitialized(count);
    entries.resize_uninitialized(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        const RenderNode& node = nodes[nodeIndices[i]];
        BatchRenderNode& out = batchNodes[i];
        out.worldMatrix = node.localToWorld;
        out.transformType = int32_t(node.transformType);
        out.propertyBlock = node.rendererData.customProperties;
        out.lodFade = node.lodFade;
        // Instances of one draw share the mesh (or sprite) the key names.
        out.drawKey = node.batchingKey;
        sources[i] = InstancedSource{&node, buffers};
        out.renderer = &sources[i];
        if (values != nullptr)
            values(node, out);
        // Entries index the batch array, not nodes: with nodeIndices {7, 3}, node 3 is entry 1.
        entries[i] = BatchRunEntry{i, subMeshes[i]};
    }
    InstancedDrawArgs args;
    args.channelMask = channelMask;
    DrawInstancedNodes(layout, batchNodes.data(), entries.data(), count, args, &SetupInstancedDraw);
}
