/*
 * Keeps the table of drawable nodes and its parallel arrays in step while renderers come and go,
 * and tells renderers when they enter or leave view. Changes made while the scene is locked are
 * queued, and ApplyPendingChanges replays them once it is unlocked. BeginFrame ages the visibility
 * bytes, then culling's report arrives through the registered callback and marks the nodes seen.
 * RebuildStaticData reorders the nodes so that the occlusion data's renderers fill the first
 * slots. A node's index is its renderer's scene handle, so moving a node means updating that
 * handle too.
 */
#include "Runtime/GI/RendererScene.h"

#include "Runtime/Core/PPtr.h"
#include "Runtime/Core/Utilities/StaticLabelledContainer.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>
#include <utility>

namespace
{
StaticLabelledContainer<RendererScene>
    s_RendererScene("RendererScene", "", kMemRenderer, 16,
                    StaticLabelledContainer<RendererScene>::kCreateAtRuntimeInitialize);

constinit RendererSceneFrameHook s_LightTransformRefreshHook = nullptr;
constinit RendererSceneFrameHook s_ProxyVolumeUpdateHook = nullptr;

void VisibilityReportCallback(void* userData, const SceneVisibilityReport& report)
{
    static_cast<RendererScene*>(userData)->OnVisibilityReport(report.staticIndices, report.staticCount,
                                                              report.dynamicIndices, report.dynamicCount);
}
} // namespace

IntermediateRenderers::IntermediateRenderers() : m_Renderers(kMemRenderer), m_Bounds(kMemRenderer) {}

IntermediateRenderers::~IntermediateRenderers()
{
    Clear();
}

void IntermediateRenderers::Add(IntermediateRenderer* renderer, const AABB& bounds)
{
    m_Renderers.push_back(renderer);
    m_Bounds.push_back(bounds);
}

void IntermediateRenderers::Clear()
{
    for (IntermediateRenderer* renderer : m_Renderers)
        delete renderer;
    m_Renderers.clear();
    m_Bounds.clear();
}

RendererScene::RendererScene()
    : m_PendingRenderers(kMemRenderer), m_PendingRemovals(kMemRenderer), m_Nodes(kMemDynamicArray),
      m_Bounds(kMemRenderer), m_Visibility(kMemRenderer), m_TransformFrames(kMemRenderer), m_OcclusionVisibility(nullptr), m_StaticSceneData(nullptr),
      m_LoadedOcclusionData(nullptr), m_StaticCount(0), m_LockCount(0), m_StaticDataDirty(false)
{
    // The destructor must unregister the same callback and scene pointer, or a later report would
    // reach a dead scene.
    EngineCallbacks::Get().visibilityReport.Register(&VisibilityReportCallback, this);
}

RendererScene::~RendererScene()
{
    EngineCallbacks::Get().visibilityReport.Unregister(&VisibilityReportCallback, this);
    // Renderers that outlive the scene must not reach back into it.
    for (SceneNode& node : m_Nodes)
        if (node.renderer != nullptr)
            node.renderer->DetachFromScene();
    for (PendingRenderer& pending : m_PendingRenderers)
        if (pending.renderer != nullptr)
            pending.renderer->DetachFromScene();
    if (m_OcclusionVisibility != nullptr && m_StaticSceneData != nullptr)
        m_StaticSceneData->DestroyVisibilityBlock(m_OcclusionVisibility);
}

// Called when the nodes are full. Capacity goes 16, 32, 64 and so on, and the side arrays are
// sized to it at once, so AppendNode can write their entries without a check of its own.
void RendererScene::GrowNodeArrays()
{
    size_t capacity = m_Nodes.capacity() == 0 ? 16 : 2 * m_Nodes.capacity();
    m_Nodes.reserve(capacity);
    m_Bounds.resize_uninitialized(capacity, true);
    m_Visibility.resize_uninitialized(capacity, true);
    m_TransformFrames.resize_uninitialized(capacity, true);
}

int32_t RendererScene::RendererLayer(const Renderer& renderer)
{
    return int32_t(renderer.GetLayer());
}

void RendererScene::SetRendererSceneHandle(Renderer& renderer, int32_t handle)
{
    renderer.SetSceneHandle(handle);
}

int32_t RendererScene::QueueAddition(Renderer* renderer)
{
    PendingRenderer* entry = nullptr;
    // One entry per renderer: a repeated add reuses the entry found. Cancelled entries hold null
    // and never match a live renderer.
    for (size_t i = m_PendingRenderers.size(); i-- > 0;)
        if (m_PendingRenderers[i].renderer == renderer)
        {
            entry = &m_PendingRenderers[i];
            break;
        }
    if (entry == nullptr)
        entry = &m_PendingRenderers.emplace_back(PendingRenderer{renderer, false});
    entry->add = true;
    // A removal of this renderer's node still pending cancels the add.
    for (int32_t index : m_PendingRemovals)
        if (m_Nodes[index].renderer == renderer)
        {
            // The entry is kept, not dropped: ApplyPendingChanges handles entries with add false
            // after the removals, so UpdateSceneRegistration runs for this renderer only once its
            // old node is gone.
            entry->add = false;
            break;
        }
    return -1;
}

Renderer* RendererScene::RemoveRendererSlow(int32_t index)
{
    if (index < 0 || index >= GetCount())
        CORVA_REPORT_RETURN(nullptr, kLogModeError, "Invalid SceneHandle");

    Renderer* renderer = m_Nodes[index].renderer;
    if (m_LockCount != 0)
    {
        // A queued entry for the same renderer would bring it back after the removal, so it is
        // nulled.
        for (PendingRenderer& pending : m_PendingRenderers)
            if (pending.renderer != nullptr && pending.renderer->GetSceneHandle() == index)
                pending.renderer = nullptr;
        m_Nodes[index].flags |= SceneNode::kPendingRemovalBit;
        // A second entry for the index would, once the last node has been swapped into the gap,
        // remove that unrelated node.
        if (std::find(m_PendingRemovals.begin(), m_PendingRemovals.end(), index) == m_PendingRemovals.end())
            m_PendingRemovals.push_back(index);
        return renderer;
    }

    if (index < m_StaticCount)
    {
        // Static slots match the occlusion data and stay where they are.
        m_Nodes[index].renderer = nullptr;
        m_Visibility[index] = 0;
        return renderer;
    }
    RemoveNodeAt(index);
    return renderer;
}

void RendererScene::CancelPendingRenderer(Renderer* renderer)
{
    for (PendingRenderer& pending : m_PendingRenderers)
        if (pending.renderer == renderer)
            pending.renderer = nullptr;
}

void RendererScene::ApplyPendingChanges()
{
    // Membership updates below add and remove directly: the scene is unlocked.
    for (size_t i = 0; i < m_PendingRenderers.size(); ++i)
        if (m_PendingRenderers[i].add && m_PendingRenderers[i].renderer != nullptr)
            m_PendingRenderers[i].renderer->UpdateSceneRegistration(*this);

    // Removals run from the highest index down, since removing a dynamic node moves the last node
    // into the gap. With 7 dynamic nodes and removals 2 and 6, going upwards would move node 6 to
    // slot 2, and index 6 would then be past the end and be skipped.
    std::sort(m_PendingRemovals.begin(), m_PendingRemovals.end());
    dynamic_array<int32_t> removals(kMemRenderer);
    std::swap(removals, m_PendingRemovals);
    for (size_t i = removals.size(); i-- > 0;)
    {
        int32_t index = removals[i];
        if (index >= GetCount())
            continue;
        m_Nodes[index].flags &= ~uint32_t(SceneNode::kPendingRemovalBit);
        RemoveRenderer(index);
    }
    removals.clear_dealloc();
    m_PendingRemovals.clear_dealloc();

    for (size_t i = 0; i < m_PendingRenderers.size(); ++i)
        if (!m_PendingRenderers[i].add && m_PendingRenderers[i].renderer != nullptr)
            m_PendingRenderers[i].renderer->UpdateSceneRegistration(*this);
    m_PendingRenderers.clear_dealloc();
}

void RendererScene::BeginFrame()
{
    // If BecameInvisible adds or removes renderers, the lock queues those changes, so the count
    // and indices of this loop stay valid.
    ++m_LockCount;
    for (int32_t i = 0, count = GetCount(); i < count; ++i)
    {
        uint8_t& visibility = m_Visibility[i];
        if (visibility == kSceneNodeVisibleLastFrame && m_Nodes[i].renderer != nullptr)
            m_Nodes[i].renderer->BecameInvisible();
        // Only the visible bit survives, moved to the last-frame bit. A node seen in two frames
        // and then lost goes 1, 5 once BecameVisible is sent, 2 here, 3 when seen again, 2 here,
        // and at the next call gets BecameInvisible and drops to 0.
        visibility = uint8_t((visibility & kSceneNodeVisible) << 1);
    }
    --m_LockCount;
    ApplyPendingChanges();
}

void RendererScene::OnVisibilityReport(const int32_t* staticIndices, int32_t staticCount, const int32_t* dynamicIndices,
                                       int32_t dynamicCount)
{
    int32_t count = GetCount();
    // Both lists are checked in full before a byte is written, so a report with a bad index
    // changes nothing.
    for (int32_t i = 0; i < staticCount; ++i)
    {
        int32_t index = staticIndices[i];
        if (index < 0 || index >= m_StaticCount)
            CORVA_REPORT_RETURN(, kLogModeError, "Visibility report names static node %d of %d", index, m_StaticCount);
    }
    for (int32_t i = 0; i < dynamicCount; ++i)
    {
        int32_t index = dynamicIndices[i];
        if (index < 0 || index >= count - m_StaticCount)
            CORVA_REPORT_RETURN(, kLogModeError, "Visibility report names dynamic node %d of %d", index,
                                count - m_StaticCount);
    }
    for (int32_t i = 0; i < staticCount; ++i)
        m_Visibility[staticIndices[i]] |= kSceneNodeVisible;
    for (int32_t i = 0; i < dynamicCount; ++i)
        m_Visibility[m_StaticCount + dynamicIndices[i]] |= kSceneNodeVisible;

    ++m_LockCount;
    // The byte equals kSceneNodeVisible only for a node seen now, not seen last frame and not yet
    // told. The sent bit turns 1 into 5, so a second report in the same frame does not repeat
    // BecameVisible.
    for (int32_t i = 0; i < count; ++i)
        if (m_Visibility[i] == kSceneNodeVisible)
        {
            if (m_Nodes[i].renderer != nullptr)
                m_Nodes[i].renderer->BecameVisible();
            m_Visibility[i] |= kSceneNodeBecameVisibleSent;
        }
    --m_LockCount;
}

// Only stores the pointer. The static part built from the previous data stays in use until
// RebuildStaticData, which still calls that data to destroy its visibility block, so the old data
// must live until then.
void RendererScene::SetOcclusionData(SceneOcclusionData* data)
{
    m_LoadedOcclusionData = data;
    m_StaticDataDirty = true;
}

void RendererScene::ClearStaticData()
{
    if (m_OcclusionVisibility != nullptr && m_StaticSceneData != nullptr)
        m_StaticSceneData->DestroyVisibilityBlock(m_OcclusionVisibility);
    m_OcclusionVisibility = nullptr;
    m_StaticSceneData = nullptr;
    m_StaticCount = 0;
    for (SceneNode& node : m_Nodes)
        node.staticIndex = -1;
    // Emptied slots go from the end down, so that swaps bring in live nodes.
    for (int32_t i = GetCount(); i-- > 0;)
        if (m_Nodes[i].renderer == nullptr)
            RemoveNodeAt(i);
}

// Swaps all four arrays, since they share one index, then gives both renderers their new handles.
void RendererScene::SwapNodes(int32_t a, int32_t b)
{
    std::swap(m_Nodes[a], m_Nodes[b]);
    std::swap(m_Bounds[a], m_Bounds[b]);
    std::swap(m_Visibility[a], m_Visibility[b]);
    std::swap(m_TransformFrames[a], m_TransformFrames[b]);
    if (m_Nodes[a].renderer != nullptr)
        m_Nodes[a].renderer->SetSceneHandle(a);
    if (m_Nodes[b].renderer != nullptr)
        m_Nodes[b].renderer->SetSceneHandle(b);
}

// Numbers the listed nodes first, then sorts them into place. If the nodes carry static indices 2,
// 0, -1, 1, the sort swaps slots 0 and 2, then 1 and 0, then 3 and 1, which leaves 0, 1, 2, -1.
// Each swap puts one node in its final slot, so the loop ends.
void RendererScene::RebuildStaticData()
{
    m_StaticDataDirty = false;
    ClearStaticData();
    if (m_LoadedOcclusionData == nullptr)
        return;
    m_StaticSceneData = m_LoadedOcclusionData;

    int32_t staticCount = m_StaticSceneData->GetStaticRendererCount();
    for (int32_t i = 0; i < staticCount; ++i)
    {
        Object* object = ResolveInstanceID(m_StaticSceneData->GetStaticRendererInstanceID(i));
        Renderer* renderer = object != nullptr && object->Is<Renderer>() ? static_cast<Renderer*>(object) : nullptr;
        int32_t handle = renderer != nullptr ? renderer->GetSceneHandle() : -1;
        // A renderer that did not resolve, has no node here or already took an earlier static
        // index gets an empty node instead. Each static index therefore has exactly one node,
        // which the sort below depends on.
        if (handle < 0 || handle >= GetCount() || m_Nodes[handle].renderer != renderer ||
            m_Nodes[handle].staticIndex != -1)
        {
            AppendNode(nullptr);
            handle = GetCount() - 1;
        }
        m_Nodes[handle].staticIndex = i;
    }

    // Cycle by cycle: swap each node into its static slot until the node in
    // slot i belongs there (or is dynamic).
    for (int32_t i = 0, count = GetCount(); i < count; ++i)
        while (m_Nodes[i].staticIndex != -1 && m_Nodes[i].staticIndex != i)
            SwapNodes(i, m_Nodes[i].staticIndex);

    m_StaticCount = staticCount;
    m_OcclusionVisibility = m_StaticSceneData->CreateVisibilityBlock();
}

RendererScene* GetRendererScene()
{
    return s_RendererScene.Get();
}

void SetLightTransformRefreshHook(RendererSceneFrameHook hook)
{
    s_LightTransformRefreshHook = hook;
}

void SetProxyVolumeUpdateHook(RendererSceneFrameHook hook)
{
    s_ProxyVolumeUpdateHook = hook;
}

void UpdateAllRenderers()
{
    RendererScene* scene = GetRendererScene();
    RendererUpdateManager* manager = GetRendererUpdateManagerPtr();
    if (scene != nullptr && manager != nullptr)
    {
        manager->UpdateAll(*scene);
        manager->UpdateAllJobified(*scene);
    }
    // The hooks run even when there is no scene or update manager.
    if (s_LightTransformRefreshHook != nullptr)
        s_LightTransformRefreshHook();
    if (s_ProxyVolumeUpdateHook != nullptr)
        s_ProxyVolumeUpdateHook();
}

bool RendererUsesProbeLighting(const Renderer& renderer, bool lightProbes, bool otherFlag)
{
    // A lightmap rules out probe lighting whatever the two flags say.
    if (renderer.HasAnyLightmap())
        return false;
    return (renderer.GetLightProbeUsage() != 0 && lightProbes) ||
           ((renderer.GetRendererSettings() & (1u << 13)) != 0 && otherFlag);
}
