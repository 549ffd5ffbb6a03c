#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Math/AABB.h"

#include <cstdint>

class Renderer;

// A one-frame draw request that is not tied to a camera; owned by the list
// that holds it.
class IntermediateRenderer
{
public:
    virtual ~IntermediateRenderer() = default;
};

// Owned intermediate renderers with their world bounds, in the order added.
class IntermediateRenderers
{
public:
    IntermediateRenderers();
    ~IntermediateRenderers();
    IntermediateRenderers(const IntermediateRenderers&) = delete;
    IntermediateRenderers& operator=(const IntermediateRenderers&) = delete;

    // Takes ownership.
    void Add(IntermediateRenderer* renderer, const AABB& bounds);
    void Clear();
    size_t GetCount() const { return m_Renderers.size(); }
    const AABB* GetBounds() const { return m_Bounds.data(); }

private:
    dynamic_array<IntermediateRenderer*> m_Renderers;
    dynamic_array<AABB> m_Bounds;
};

// What the renderer scene needs of the occlusion-culling data of a loaded
// scene: its static renderers, in the data's order, as renderer instance IDs
// (the module resolves its own renderer IDs through the scenes' ID tables),
// and the visibility block that culling writes for it.
class SceneOcclusionData
{
public:
    virtual ~SceneOcclusionData() = default;
    virtual int32_t GetStaticRendererCount() const = 0;
    virtual int32_t GetStaticRendererInstanceID(int32_t index) const = 0;
    virtual void* CreateVisibilityBlock() = 0;
    virtual void DestroyVisibilityBlock(void* block) = 0;
};

// One drawable in the scene.
struct SceneNode
{
    enum : uint32_t
    {
        // The low 28 bits hold the LOD group index (0: none).
        kLODGroupIndexMask = (1u << 28) - 1,
        // The game object supports "OnWillRenderObject".
        kWillRenderObjectBit = 1u << 28,
        kPendingRemovalBit = 1u << 29,
        kShadowCastingShift = 30,
    };
    static constexpr uint64_t kTransformAccessUnset = uint64_t(1) << 63;

    // Null for an emptied static slot.
    Renderer* renderer;
    int32_t layer;
    uint64_t transformAccess;
    // -1 when the occlusion data does not list the node.
    int32_t staticIndex;
    int32_t reserved;
    uint32_t flags;
    // The culling mask of the scene that holds the renderer (all bits in none).
    uint64_t sceneCullingMask;
    // The LOD manager results the entry's LOD data is in.
    uint16_t lodResultsIndex;
    uint8_t lodMask;
};

// What culling reports to the scenes through the engine's
// visibilityReport event: the node indices seen this frame.
struct SceneVisibilityReport
{
    const int32_t* staticIndices;
    int32_t staticCount;
    const int32_t* dynamicIndices;
    int32_t dynamicCount;
};

// The visibility byte of a node.
enum : uint8_t
{
    kSceneNodeVisible = 1 << 0,
    kSceneNodeVisibleLastFrame = 1 << 1,
    kSceneNodeBecameVisibleSent = 1 << 2,
};

// The table of everything that can be drawn: parallel arrays of nodes, world
// bounds and visibility bytes indexed by the renderers' scene handles. The
// first static-count nodes are the occlusion data's static renderers in its
// order and never move; the rest are dynamic and removed by swapping the
// last one in. While locked (culling reads the arrays from jobs) structural
// changes are queued. Main thread only.
class RendererScene
{
public:
    RendererScene();
    ~RendererScene();
    RendererScene(const RendererScene&) = delete;
    RendererScene& operator=(const RendererScene&) = delete;

    // The node index, or -1 while locked: the renderer is then queued and
    // placed when the pending changes are applied.
    int32_t AddRenderer(Renderer* renderer)
    {
        if (m_LockCount != 0)
            return QueueAddition(renderer);
        AppendNode(renderer);
        return GetCount() - 1;
    }
    // The removed node's renderer; an index outside the nodes is reported and
    // gives null.
    Renderer* RemoveRenderer(int32_t index)
    {
        // Unlocked removal of a dynamic node is the common case and stays inline.
        if (m_LockCount != 0 || index < m_StaticCount || index >= GetCount())
            return RemoveRendererSlow(index);
        Renderer* renderer = m_Nodes[index].renderer;
        RemoveNodeAt(index);
        return renderer;
    }
    void CancelPendingRenderer(Renderer* renderer);

    void SetLocked(bool locked) { m_LockCount += locked ? 1 : -1; }
    bool IsLocked() const { return m_LockCount != 0; }
    void ApplyPendingChanges();

    // Start of a frame: sends became-invisible to nodes seen last frame only,
    // ages the visibility bytes and applies pending changes.
    void BeginFrame();
    // From culling: node indices seen this frame, static ones counted from 0
    // and dynamic ones from the static count.
    void OnVisibilityReport(const int32_t* staticIndices, int32_t staticCount, const int32_t* dynamicIndices,
                            int32_t dynamicCount);

    IntermediateRenderers& GetIntermediateRenderers() { return m_IntermediateRenderers; }
    void ClearIntermediateRenderers() { m_IntermediateRenderers.Clear(); }

    // The occlusion data of the loaded scenes; the static part is rebuilt
    // before the next use. Not owned.
    void SetOcclusionData(SceneOcclusionData* data);
    bool IsStaticDataDirty() const { return m_StaticDataDirty; }
    void RebuildStaticData();
    void ClearStaticData();
    SceneOcclusionData* GetStaticSceneData() const { return m_StaticSceneData; }

    SceneNode* GetNodes() { return m_Nodes.data(); }
    AABB* GetBounds() { return m_Bounds.data(); }
    const AABB* GetBoundsConst() const { return m_Bounds.data(); }
    const uint8_t* GetVisibility() const { return m_Visibility.data(); }
    // The frame of each node's last world-matrix write (-1: none since it
    // entered), kept beside the bounds so that the previous-matrix sync
    // finds the renderers that moved without reading every renderer.
    int32_t* GetTransformFrames() { return m_TransformFrames.data(); }
    int32_t GetCount() const { return int32_t(m_Nodes.size()); }
    int32_t GetStaticCount() const { return m_StaticCount; }
    int32_t GetDynamicCount() const { return GetCount() - m_StaticCount; }
    SceneNode* GetDynamicNodes() { return m_Nodes.data() + m_StaticCount; }
    AABB* GetDynamicBounds() { return m_Bounds.data() + m_StaticCount; }
    size_t GetPendingRendererCount() const { return m_PendingRenderers.size(); }
    size_t GetPendingRemovalCount() const { return m_PendingRemovals.size(); }

private:
    struct PendingRenderer
    {
        Renderer* renderer;
        bool add;
    };

    int32_t QueueAddition(Renderer* renderer);
    Renderer* RemoveRendererSlow(int32_t index);
    void AppendNode(Renderer* renderer)
    {
        // The bounds and visibility arrays always span the nodes' capacity:
        // only the nodes' count changes.
        if (m_Nodes.size() == m_Nodes.capacity())
            GrowNodeArrays();
        size_t index = m_Nodes.size();
        m_Nodes.resize_uninitialized(index + 1);
        m_Nodes[index] = SceneNode{renderer,
                                   renderer != nullptr ? RendererLayer(*renderer) : 0,
                                   SceneNode::kTransformAccessUnset,
                                   -1,
                                   0,
                                   0,
                                   ~uint64_t(0),
                                   0,
                                   0};
        m_Bounds[index] = AABB();
        m_Visibility[index] = 0;
        m_TransformFrames[index] = -1;
    }
    void GrowNodeArrays();
    void SwapNodes(int32_t a, int32_t b);
    void RemoveNodeAt(int32_t index)
    {
        size_t last = m_Nodes.size() - 1;
        if (size_t(index) != last)
        {
            m_Nodes[index] = m_Nodes[last];
            m_Bounds[index] = m_Bounds[last];
            m_Visibility[index] = m_Visibility[last];
            m_TransformFrames[index] = m_TransformFrames[last];
            if (m_Nodes[index].renderer != nullptr)
                SetRendererSceneHandle(*m_Nodes[index].renderer, index);
        }
        m_Nodes.pop_back();
    }
    static int32_t RendererLayer(const Renderer& renderer);
    static void SetRendererSceneHandle(Renderer& renderer, int32_t handle);
    void UpdateStaticCount();

    IntermediateRenderers m_IntermediateRenderers;
    dynamic_array<PendingRenderer> m_PendingRenderers;
    dynamic_array<int32_t> m_PendingRemovals;
    dynamic_array<SceneNode> m_Nodes;
    // Sized to the nodes' capacity; entries past the count are unused.
    dynamic_array<AABB> m_Bounds;
    dynamic_array<uint8_t> m_Visibility;
    dynamic_array<int32_t> m_TransformFrames;
    void* m_OcclusionVisibility;
    SceneOcclusionData* m_StaticSceneData;
    SceneOcclusionData* m_LoadedOcclusionData;
    int32_t m_StaticCount;
    int32_t m_LockCount;
    bool m_StaticDataDirty;
};

// Null before the runtime initialisation and after its cleanup.
RendererScene* GetRendererScene();

// Named hooks of the lighting module, run by UpdateAllRenderers after the
// renderers: light transform refresh, then the proxy volumes. Null until
// that module sets them.
typedef void (*RendererSceneFrameHook)();
void SetLightTransformRefreshHook(RendererSceneFrameHook hook);
void SetProxyVolumeUpdateHook(RendererSceneFrameHook hook);

// The per-frame renderer update over the global scene: the renderer update
// manager's per-type update, then its jobified update.
void UpdateAllRenderers();

// True when the renderer has neither lightmap and either samples light
// probes (with lightProbes set) or asks for probe lighting through its
// settings (with otherFlag set).
bool RendererUsesProbeLighting(const Renderer& renderer, bool lightProbes, bool otherFlag);
