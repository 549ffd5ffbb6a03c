#pragma once

#include "Runtime/Core/Math/Vector4f.h"

#include <cstdint>

class RenderNodeQueue;
class SharedMaterialData;
struct DrawBatchHeader;

// A renderer type's draw of one node sub-mesh, its world matrix set.
typedef void (*RenderLoopNodeRenderFunc)(RenderNodeQueue& queue, uint32_t nodeIndex, int32_t passResult,
                                         uint32_t subMesh);
// A renderer type's draw of a run of its nodes.
typedef void (*RenderLoopNodeBatchFunc)(RenderNodeQueue& queue, const DrawBatchHeader& header, int32_t passResult);

// One material slot of a node: the material's shared data and its queue
// override (negative: none).
struct RenderLoopMaterial
{
    const SharedMaterialData* material;
    int32_t queueOverride;
};

// Cast-shadows modes, bits 0-1 of the flag word.
constexpr uint32_t kRenderLoopCastShadowsMask = 3;
constexpr uint32_t kRenderLoopShadowsOnly = 3;

// What the render loops read of a node's renderer, one per ordinary node of
// the queue in the same order (the queue's nodes carry the transform and
// bounds).
struct RenderLoopNode
{
    // What the draw batcher reads of every node, together.
    RenderLoopNodeRenderFunc render;
    RenderLoopNodeBatchFunc batch;
    // A renderer type's own draw of one node, for passes drawn node by node.
    RenderLoopNodeRenderFunc customRender;
    // Bit 0: the renderer allows batching; bits 1-2 its instancing bits.
    uint32_t instancingWord;
    // The renderer type's second word; nodes join a run only with equal words.
    uint32_t typeWord;
    float lodFade;

    uint32_t flags;
    int32_t sortingKey;
    // Group index in bits 12-31, 0xFFFFF for none.
    uint32_t sortingGroupWord;
    float sortFudge;
    // The static-batch range; both 0 when not statically batched.
    uint16_t firstSubMesh;
    uint16_t staticBatchSubMeshCount;
    uint16_t lightmapIndex;
    uint16_t dynamicLightmapIndex;
    // The runtime identifier of the node's mesh.
    int32_t batchKey;
    int16_t orderValue;
    // Hash of the node's own property block, 0 without one.
    uint32_t propertyKey;
    const RenderLoopMaterial* materials;
    uint32_t materialCount;
    Vector4f lightmapST;
    Vector4f dynamicLightmapST;

    // The two 16-bit lightmap indices as one word, static one low.
    bool HasLightmap() const { return lightmapIndex < 0xFFFE || dynamicLightmapIndex < 0xFFFE; }
    uint32_t LightmapIndicesWord() const { return uint32_t(lightmapIndex) | uint32_t(dynamicLightmapIndex) << 16; }
};
