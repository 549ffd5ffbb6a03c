#pragma once

#include "Runtime/GI/RenderNodeQueue.h"

#include <cstdint>

// What the render loops read of a render node's renderer fields; culling
// fills them into the node itself.

// The renderer settings word: cast-shadows mode in bits 6-7 (3: shadows
// only), receive shadows in bit 8, light-probe usage in bits 16-17.
constexpr uint32_t kRenderNodeCastShadowsShift = 6;
constexpr uint32_t kRenderNodeShadowsOnly = 3;
constexpr uint32_t kRenderNodeReceiveShadowsBit = 1u << 8;
constexpr uint32_t kRenderNodeLightProbeUsageShift = 16;
// Batching flags: bit 0 the renderer allows batching, bits 1-2 its instancing bits.
constexpr uint32_t kRenderNodeBatchingAllowed = 1u << 0;
constexpr uint32_t kRenderNodeInstancingBit = 1u << 1;
constexpr uint32_t kRenderNodeProceduralInstancingBit = 1u << 2;
constexpr uint32_t kRenderNodeInstancingBits = kRenderNodeInstancingBit | kRenderNodeProceduralInstancingBit;
constexpr uint16_t kRenderNodeNoProbeVolume = 0xFFFF;

inline uint32_t GetNodeCastShadows(const RenderNode& node)
{
    return (node.rendererData.settings >> kRenderNodeCastShadowsShift) & 3u;
}
inline bool GetNodeReceivesShadows(const RenderNode& node)
{
    return (node.rendererData.settings & kRenderNodeReceiveShadowsBit) != 0;
}
inline uint32_t GetNodeLightProbeUsage(const RenderNode& node)
{
    return (node.rendererData.settings >> kRenderNodeLightProbeUsageShift) & 3u;
}
inline bool IsNodeStaticBatched(const RenderNode& node)
{
    return node.rendererData.staticBatchInfo.subMeshCount != 0;
}
// Either lightmap index below 0xFFFE.
inline bool NodeHasLightmap(const RenderNode& node)
{
    return node.rendererData.lightmapIndex < 0xFFFE || node.rendererData.lightmapIndexDynamic < 0xFFFE;
}
// The two 16-bit lightmap indices as one word, static one low.
inline uint32_t GetNodeLightmapIndicesWord(const RenderNode& node)
{
    return uint32_t(node.rendererData.lightmapIndex) | uint32_t(node.rendererData.lightmapIndexDynamic) << 16;
}
// Nodes carry no sort fudge and no order value of their own: both count as 0.
inline float GetNodeSortFudge(const RenderNode&)
{
    return 0.0f;
}
inline int16_t GetNodeOrderValue(const RenderNode&)
{
    return 0;
}

// Built-in keyword indices the loops switch.
namespace renderloopkeywords
{
constexpr int kSpot = 0;
constexpr int kDirectional = 1;
constexpr int kDirectionalCookie = 2;
constexpr int kPoint = 3;
constexpr int kPointCookie = 4;
constexpr int kShadowsDepth = 5;
constexpr int kShadowsScreen = 6;
constexpr int kShadowsCube = 7;
constexpr int kShadowsSoft = 8;
constexpr int kShadowsSplitSpheres = 9;
constexpr int kShadowsSingleCascade = 10;
constexpr int kShadowsShadowmask = 15;
constexpr int kVertexLightOn = 20;
constexpr int kLODFadePercentage = 23;
constexpr int kLODFadeCrossfade = 24;
constexpr int kInstancingOn = 25;
constexpr int kProceduralInstancingOn = 26;
constexpr int kSinglePassStereo = 27;
constexpr int kStereoInstancingOn = 29;
constexpr int kStereoMultiviewOn = 30;
} // namespace renderloopkeywords
