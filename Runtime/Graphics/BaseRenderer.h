#pragma once

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/GI/RenderNodeQueue.h"

#include <cstdint>

class ReflectionProbes;
class Renderer;
struct LightProbeData;
class PagedBuffer;

// Where a renderer is in the world, as culling and the bounds queries read it.
struct TransformInfo
{
    Matrix4x4f worldMatrix;
    // The world matrix of the previous rendered frame, for motion vectors.
    Matrix4x4f prevWorldMatrix;
    AABB worldAABB;
    AABB localAABB;
    uint32_t transformType;
};

// Chosen by the most derived class; one row of the update table per type.
// Types from 10 on are renderers that are not components.
enum RendererType : int32_t
{
    kRendererTypeDefault = 0,
    kRendererTypeMesh = 1,
    kRendererTypeSprite = 3,
    kRendererTypeIntermediate = 10,
    kRendererTypeCount = 11,
};

// Bits of the 24-bit settings word.
enum RendererSettingsBits : uint32_t
{
    kRendererTypeMask = 0x3F,
    kCastShadowsShift = 6,
    kCastShadowsMask = 3u << kCastShadowsShift,
    kReceiveShadowsBit = 1u << 8,
    kHasLastPositionDataBit = 1u << 9,
    kMotionVectorsShift = 10,
    kMotionVectorsMask = 3u << kMotionVectorsShift,
    kVisibleInSceneBit = 1u << 12,
    kNoProbeInterpolationBit = 1u << 13,
    kReflectionProbeUsageShift = 14,
    kReflectionProbeUsageMask = 3u << kReflectionProbeUsageShift,
    kLightProbeUsageShift = 16,
    kLightProbeUsageMask = 3u << kLightProbeUsageShift,
    kRendererSettingsMask = 0xFFFFFF,
};

constexpr uint32_t kSortingGroupIDNone = 0xFFFFF;
constexpr uint16_t kNoProbeIndex = 0xFFFF;

// What slot 2 is asked to fill.
struct RenderNodeRequest
{
    BaseRenderer* renderer;
    float lodFade;
    int32_t nodeIndex;
    // The frame's pages for material lists.
    PagedBuffer* materialPages;
};

// The material references a run of job-filled nodes takes: the default
// material's data for empty slots and the materials the slots name, each
// added once per run of nodes sharing it.
struct RenderNodeMaterialReferenceAdders
{
    // The references go to the list (ThreadSharedReferenceAdder).
    void HandTo(ThreadSharedReferenceList* list)
    {
        fallback.HandTo(list);
        materials.HandTo(list);
    }
    ThreadSharedReferenceAdder<SharedMaterialData> fallback;
    ThreadSharedReferenceAdder<SharedMaterialData> materials;
};

// The drawing face of every renderer: what culling and the render loops see.
// Renderers that are not components derive from it alone; code that holds a
// BaseRenderer never assumes a component behind it (GetRendererComponent).
class BaseRenderer
{
public:
    explicit BaseRenderer(int32_t rendererType);
    virtual ~BaseRenderer();
    BaseRenderer(const BaseRenderer&) = delete;
    BaseRenderer& operator=(const BaseRenderer&) = delete;

    // The node's index, or -1 when the renderer draws nothing.
    virtual int32_t FillRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request);
    // The will-render callbacks of the renderer's type for the current camera.
    virtual void RendererWillRender();
    virtual void BecameVisible() { m_Data.settings |= kVisibleInSceneBit; }
    virtual void BecameInvisible() { m_Data.settings &= ~uint32_t(kVisibleInSceneBit); }
    virtual uint32_t GetLayer() const = 0;
    virtual int32_t GetMaterialCount() const = 0;
    // The material's instance ID; 0 for an index outside the list.
    virtual int32_t GetMaterialID(int32_t index) const = 0;
    virtual int32_t GetSubsetIndex(int32_t index) const { return index; }
    virtual int32_t GetStaticBatchMeshID() const { return 0; }
    virtual void CopyWorldToPreviousMatrix() { m_TransformInfo.prevWorldMatrix = m_TransformInfo.worldMatrix; }
    virtual int32_t GetSortingGroupSlotCount() const { return 1; }
    virtual uint32_t GetSortingGroupID(int32_t /*slot*/) const { return m_Data.sortingGroup >> 12; }
    virtual void SetSortingGroupID(uint32_t id, int32_t /*slot*/)
    {
        m_Data.sortingGroup = (m_Data.sortingGroup & 0xFFFu) | ((id & 0xFFFFFu) << 12);
    }
    virtual uint32_t GetSortingGroupOrder(int32_t /*slot*/) const { return m_Data.sortingGroup & 0xFFFu; }
    virtual void SetSortingGroupOrder(uint32_t order, int32_t /*slot*/)
    {
        m_Data.sortingGroup = (m_Data.sortingGroup & ~0xFFFu) | (order & 0xFFFu);
    }
    // The sorting key in the low and the sorting-group word in the high half.
    virtual uint64_t GetLayeringData() const
    {
        return uint64_t(m_Data.sortingKey) | (uint64_t(m_Data.sortingGroup) << 32);
    }
    virtual void SetLayeringData(uint64_t data)
    {
        m_Data.sortingKey = uint32_t(data);
        m_Data.sortingGroup = uint32_t(data >> 32);
    }
    // The component behind the drawing face; null for renderers that are none.
    virtual Renderer* GetRendererComponent() { return nullptr; }
    // 0 for renderers that are not objects.
    virtual int32_t GetRendererInstanceID() const { return 0; }

    // Steps of slot 2, also called by the renderer types' own fillers.
    void FillNodeBase(RenderNode& node, float lodFade);
    // The same with what the drawing face answers (layer, instance ID and
    // component) known to the caller: fillers that know their class skip the
    // virtual calls. Inline, in RendererNodeBase.h.
    inline void FillNodeBase(RenderNode& node, float lodFade, int32_t layer, int32_t instanceID, Renderer* component);
    // FillNodeBase less the fields that a type's filler always writes after
    // it (materials, batching key and flags, callbacks, custom data): for
    // fillers that write them whenever the node is kept. Inline, in
    // RendererNodeBase.h.
    inline void FillNodeBaseLeavingTypeFields(RenderNode& node, float lodFade, int32_t layer, int32_t instanceID,
                                              Renderer* component);
    // After FillNodeBase, which wrote the empty probe selection and sample.
    // Inline, in RendererNodeBase.h.
    inline void FillProbeData(RenderNode& node, const RenderNodeLightingContext* lighting);
    // The same with what fillers of many nodes ask once: the reflection
    // probes when any of them has bounds (else null) and the light probes
    // (null: none).
    inline void FillProbeData(RenderNode& node, const ReflectionProbes* probesWithBounds,
                              const LightProbeData* lightProbes);
    // Its steps after the reflection probes: the proxy volume (proxy-volume
    // usage without a volume samples probes instead); with light probes, the
    // proxy volume and then the light-probe sample when the node's settings
    // ask for one. Inline, in RendererNodeBase.h.
    inline void FillNodeProxyVolume(RenderNode& node);
    inline void FillNodeLightProbes(RenderNode& node, const LightProbeData& lightProbes);
    // Main thread: resolves (loading when needed) and rebuilds stale data;
    // a missing material draws with the default material.
    void FillNodeMaterials(RenderNode& node, RenderNodeQueue& queue, PagedBuffer& pages);
    // Job threads: never loads or rebuilds. False (every reference taken
    // released) when a material is not in memory or its data not ready.
    // ID 0 takes fallback, the default material's data that the main thread
    // resolved before the jobs (null when there is none). With references,
    // the references are taken through the run's adders.
    bool FillNodeMaterialsNoLoad(RenderNode& node, RenderNodeQueue& queue, PagedBuffer& pages,
                                 SharedMaterialData* fallback, RenderNodeMaterialReferenceAdders* references = nullptr);
    static void DisableNodeProbes(RenderNode& node);

    int32_t GetRendererType() const { return int32_t(m_Data.settings & kRendererTypeMask); }
    uint32_t GetRendererSettings() const { return m_Data.settings; }
    // The renderer type bits stay.
    void SetRendererSettings(uint32_t settings)
    {
        m_Data.settings =
            (settings & kRendererSettingsMask & ~uint32_t(kRendererTypeMask)) | (m_Data.settings & kRendererTypeMask);
    }
    uint32_t GetCastShadows() const { return (m_Data.settings & kCastShadowsMask) >> kCastShadowsShift; }
    void SetCastShadows(uint32_t mode) { SetSettingsField(kCastShadowsShift, 3, mode); }
    bool GetReceiveShadows() const { return (m_Data.settings & kReceiveShadowsBit) != 0; }
    void SetReceiveShadows(bool receive) { SetSettingsField(8, 1, receive ? 1 : 0); }
    uint32_t GetMotionVectors() const { return (m_Data.settings & kMotionVectorsMask) >> kMotionVectorsShift; }
    void SetMotionVectors(uint32_t mode) { SetSettingsField(kMotionVectorsShift, 3, mode); }
    uint8_t GetLightProbeUsage() const
    {
        return uint8_t((m_Data.settings & kLightProbeUsageMask) >> kLightProbeUsageShift);
    }
    void SetLightProbeUsage(uint8_t usage) { SetSettingsField(kLightProbeUsageShift, 3, usage); }
    uint32_t GetReflectionProbeUsage() const
    {
        return (m_Data.settings & kReflectionProbeUsageMask) >> kReflectionProbeUsageShift;
    }
    void SetReflectionProbeUsage(uint32_t usage) { SetSettingsField(kReflectionProbeUsageShift, 3, usage); }
    bool IsVisibleInScene() const { return (m_Data.settings & kVisibleInSceneBit) != 0; }

    // 0xFFFF (none) and 0xFFFE (reserved) both mean no lightmap.
    uint16_t GetLightmapIndex() const { return m_Data.lightmapIndex; }
    uint16_t GetRealtimeLightmapIndex() const { return m_Data.lightmapIndexDynamic; }
    void SetLightmapIndex(uint16_t index) { m_Data.lightmapIndex = index; }
    void SetRealtimeLightmapIndex(uint16_t index) { m_Data.lightmapIndexDynamic = index; }
    bool HasAnyLightmap() const { return m_Data.lightmapIndex < 0xFFFE || m_Data.lightmapIndexDynamic < 0xFFFE; }
    const Vector4f& GetLightmapTilingOffset() const { return m_Data.lightmapTilingOffset; }
    const Vector4f& GetRealtimeLightmapTilingOffset() const { return m_Data.lightmapTilingOffsetDynamic; }
    void SetLightmapTilingOffset(const Vector4f& st) { m_Data.lightmapTilingOffset = st; }
    int32_t GetLastLightProbeTetIndex() const { return m_Data.lastLightProbeTetIndex; }

    uint32_t GetSortingKey() const { return m_Data.sortingKey; }
    const StaticBatchInfo& GetStaticBatchInfo() const { return m_Data.staticBatchInfo; }
    bool IsStaticBatched() const { return m_Data.staticBatchInfo.subMeshCount != 0; }
    ShaderPropertySheet* GetCustomProperties() const { return m_Data.customProperties; }
    const RenderNodeRendererData& GetNodeData() const { return m_Data; }

    // As last computed, without an update; the per-type update writes it.
    TransformInfo& GetCachedTransformInfo() { return m_TransformInfo; }
    int32_t GetLastTransformUpdateFrame() const { return m_LastTransformUpdateFrame; }
    void SetLastTransformUpdateFrame(int32_t frame) { m_LastTransformUpdateFrame = frame; }
    // The transform whose world position light probes are sampled at;
    // null (the centre of the world bounds) when none.
    int32_t GetProbeAnchorID() const { return m_ProbeAnchor; }
    void SetProbeAnchorID(int32_t transformID) { m_ProbeAnchor = transformID; }
    int32_t GetLightProbeVolumeOverrideID() const { return m_LightProbeVolumeOverride; }

protected:
    void SetSettingsField(uint32_t shift, uint32_t mask, uint32_t value)
    {
        m_Data.settings = (m_Data.settings & ~(mask << shift)) | ((value & mask) << shift);
    }

    int32_t m_LastTransformUpdateFrame;
    TransformInfo m_TransformInfo;
    // Fields copied into every node as one block.
    RenderNodeRendererData m_Data;
    int32_t m_LightProbeVolumeOverride;
    int32_t m_ProbeAnchor;
};

// The per-type will-render callbacks: each is called with the renderer as an
// array of one, the count, the current camera (null without one) and the
// camera's matrices (identities without one).
struct RendererWillRenderMatrices
{
    Matrix4x4f view;
    Matrix4x4f projection;
    Matrix4x4f viewProjection;
};
typedef void (*RendererWillRenderCallback)(void* userData, BaseRenderer* const* renderers, int32_t count,
                                           const void* camera, const RendererWillRenderMatrices& matrices);
void RegisterRendererWillRenderCallback(int32_t rendererType, RendererWillRenderCallback callback, void* userData);
void UnregisterRendererWillRenderCallback(int32_t rendererType, RendererWillRenderCallback callback, void* userData);

// The current camera's matrices for the will-render callbacks; set by the
// camera module (without it the identities are passed).
typedef bool (*CurrentCameraMatricesFunction)(const void*& camera, RendererWillRenderMatrices& matrices);
void SetCurrentCameraMatricesFunction(CurrentCameraMatricesFunction function);

// True when all six floats are finite.
bool IsFiniteAABB(const AABB& aabb);
