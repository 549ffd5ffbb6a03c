#pragma once

#include "Runtime/Camera/RenderLoops/RenderLoopNode.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/ThreadSharedObject.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/GI/RenderNodeQueue.h"
#include "Runtime/GI/ShadowCulling.h"
#include "Runtime/Shaders/ShaderTagRegistry.h"

#include <cstdint>

class ActiveLights;
class RendererLightLists;
class Shader;
struct ShaderPassContext;

// A node that runs a callback at its render queue instead of drawing; they
// follow the ordinary nodes, so their indices start at the node count.
struct RenderCallbackNode
{
    int32_t renderQueue;
    // 1: call.
    int32_t kind;
    void (*callback)(RenderNodeQueue& queue, int32_t index, ShaderPassContext& context);
};

// One sorting group: its bounds and sorting key replace those of its nodes.
struct SortingGroupEntry
{
    AABB bounds;
    int32_t sortingKey;
};

// The per-cull data the render loops share: the node queue (each node
// carries its renderer's fields), the callback nodes and the sorting groups.
// Counted; whichever holder releases last destroys it.
class CullRenderData : public ThreadSharedObject<CullRenderData>
{
public:
    explicit CullRenderData(MemLabel label);

    RenderNodeQueue nodeQueue;
    dynamic_array<RenderCallbackNode> callbackNodes;
    dynamic_array<SortingGroupEntry> sortingGroups;
    // The RenderNodeQueue camera events hand to command buffers; null: each
    // event's buffers draw from a fresh queue.
    void* commandBufferData = nullptr;

    // The ordinary nodes; the callback nodes count on from there.
    int32_t GetOrdinaryNodeCount() const { return nodeQueue.GetCount(); }

private:
    friend class ThreadSharedObject<CullRenderData>;
    ~CullRenderData() = default;
};

// What the shadow-range tests and shadow-map set-up read of a cull.
using ShadowCullData = ShadowCullingContext;

struct CullingParameters
{
    Matrix4x4f worldToClip;
    Vector3f position;
    uint32_t cullingMask = 0;
};

// A replacement shader with the tag its subshaders are chosen by (0 or less:
// subshader 0).
struct ReplacementShader
{
    Shader* shader = nullptr;
    ShaderTagID tag = 0;
};

// The result of culling a camera as the render loops read it.
struct CullResults
{
    const ShadowCullData* shadowCullData = nullptr;
    CullingParameters cullingParameters;
    ReplacementShader replacement;
    int32_t renderPath = 1;
    CullRenderData* cullRenderData = nullptr;
    // The camera's lights and the visible renderers' light lists (wait on
    // the lists' fence before reading them).
    const ActiveLights* activeLights = nullptr;
    RendererLightLists* rendererLightLists = nullptr;
    // Per shadow-casting light its culled casters; null without shadows.
    ShadowCasterCulling* shadowCasters = nullptr;
};
