#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Graphics/BaseRenderer.h"
#include "Runtime/Serialization/TransferObject.h"
#include "Runtime/Shaders/Material.h"

#include <cstdint>

class LODGroup;
class RendererScene;
class Transform;

// The component face of everything a camera draws: a component that is also
// a drawing face (the component base first). Holds the material list, the
// static-batch root, sorting layer and order, and registers with the
// renderer scene while enabled on an active game object.
class Renderer : public Corva::Component, public BaseRenderer
{
    CORVA_DECLARE_OBJECT_CLASS(Renderer, Corva::Component)
    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    Renderer(MemLabel label, ObjectCreationMode mode, int32_t rendererType);
    ~Renderer() override;

    void CleanupBeforeDestroy() override;
    void AfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    void ResetFromContext() override;
    void SupportedMessagesDidChange(uint32_t mask) override;
    void Deactivate(int32_t operation) override;
    bool GetEnabled() const override { return m_Enabled; }
    void SetEnabled(bool enabled) override;

    // Drawing face.
    void BecameVisible() override;
    void BecameInvisible() override;
    uint32_t GetLayer() const final
    {
        const GameObject* gameObject = GetGameObjectPtr();
        return gameObject != nullptr ? gameObject->GetLayer() : 0;
    }
    int32_t GetMaterialCount() const final { return int32_t(m_Materials.size()); }
    // 0 for an index outside the list: the serialized sub-mesh count and a
    // script's index may disagree with the list.
    int32_t GetMaterialID(int32_t index) const final
    {
        return index >= 0 && size_t(index) < m_Materials.size() ? m_Materials[index].GetInstanceID() : 0;
    }
    int32_t GetSubsetIndex(int32_t index) const override;
    Renderer* GetRendererComponent() final { return this; }
    int32_t GetRendererInstanceID() const final { return GetInstanceID(); }
    // The base's job-thread material fill, the material list read without
    // virtual calls. Inline, in RendererNodeBase.h.
    inline bool FillNodeMaterialsNoLoad(RenderNode& node, RenderNodeQueue& queue, PagedBuffer& pages,
                                        SharedMaterialData* fallback,
                                        RenderNodeMaterialReferenceAdders* references = nullptr);
    // Hooks of derived classes around scene membership.
    virtual void OnAddedToScene() {}
    virtual void OnRemovedFromScene() {}
    virtual void UpdateSortingKey();

    // Materials.
    // The resolved material; null for an index outside the list.
    Material* GetMaterial(int32_t index) const;
    // Slots map to sub-meshes, which are counted in 16 bits (the static-batch
    // range): a larger count is refused with an error and the list is kept.
    static constexpr int32_t kMaxMaterialCount = 0xFFFF;
    bool SetMaterialCount(int32_t count);
    // Outside the list nothing is stored.
    void SetMaterial(int32_t materialID, int32_t index);
    Material* GetInstantiatedMaterial(int32_t index);
    const dynamic_array<PPtr<Material>>& GetMaterials() const { return m_Materials; }

    // Sorting. By the layer's unique ID (not its index in the list): an ID
    // the tag manager does not know is reported and changes nothing.
    void SetSortingLayerID(uint32_t uniqueID);
    void SetSortingLayerName(const core::string& name);
    uint32_t GetSortingLayerID() const { return m_SortingLayerID; }
    // The layer's position relative to "Default", as the tag manager gives it.
    int32_t GetSortingLayer() const { return m_SortingLayer; }
    void SetSortingOrder(int16_t order);
    int16_t GetSortingOrder() const { return m_SortingOrder; }

    // Property sheet: the renderer's own, copied first when shared.
    ShaderPropertySheet& GetOrCreateCustomProperties();
    void ReleaseCustomProperties();

    // Transform data, brought up to date through the type's single update.
    void UpdateTransformInfo();
    const TransformInfo& GetTransformInfo();
    AABB GetWorldAABB();
    const Matrix4x4f& GetWorldMatrix();
    // The transform whose matrix positions the geometry: the game object's,
    // or for statically batched geometry the batch root, or the identity
    // transform when that root is not loaded.
    Transform* GetEffectiveTransform() const;
    // The same without loading anything: for the transform jobs, where a
    // batch root that is not in memory gives the identity transform.
    Transform* GetEffectiveTransformInMemory() const;

    void SetStaticBatchInfo(uint16_t firstSubMesh, uint16_t subMeshCount);
    void ClearStaticBatchInfo();
    void SetStaticBatchRoot(Transform* root);
    int32_t GetStaticBatchRootID() const { return m_StaticBatchRoot.GetInstanceID(); }

    // The LOD group that lists the renderer; set by the group.
    LODGroup* GetLODGroup() const { return m_LODGroup; }
    void SetLODGroup(LODGroup* group) { m_LODGroup = group; }

    // Scene membership.
    int32_t GetSceneHandle() const { return m_SceneHandle; }
    void SetSceneHandle(int32_t handle) { m_SceneHandle = handle; }
    bool IsInScene() const { return m_SceneHandle != -1; }
    // The scene the renderer is in or queued for; null when none.
    RendererScene* GetScene() const { return m_Scene; }
    // In the scene exactly while enabled on an active game object.
    void UpdateSceneRegistration();
    void UpdateSceneRegistration(RendererScene& scene);
    void RefreshSceneEntryLOD();
    void RefreshSceneEntryCullMask();
    void RefreshSceneEntryLayer();
    // Forces an update of the renderer at the next dispatch.
    void MarkTransformDirty();
    // The scene is going away: the renderer is in none.
    void DetachFromScene()
    {
        m_SceneHandle = -1;
        m_Scene = nullptr;
    }
    // Out of the scene it is in or queued for.
    void LeaveScene();
    // The scene entry's LOD group index: the low 28 bits of a word.
    static uint32_t SceneEntryLODIndex(uint32_t groupIndex);

protected:
    // For the transfers of derived classes.
    PPtr<Material>& MaterialAt(size_t index) { return m_Materials[index]; }

private:
    void AddToScene(RendererScene& scene);
    // goingAway: the renderer is deactivated or destroyed, not just disabled.
    void RemoveFromScene(bool goingAway);
    void SetEntryWillRenderBit(uint32_t supportedMessages);
    void SetEntryCastShadows();

    dynamic_array<PPtr<Material>> m_Materials;
    int32_t m_SceneHandle;
    PPtr<Transform> m_StaticBatchRoot;
    LODGroup* m_LODGroup;
    bool m_Enabled;
    uint32_t m_SortingLayerID;
    int16_t m_SortingOrder;
    int16_t m_SortingLayer;
    // The scene the renderer is in or queued for.
    RendererScene* m_Scene;
};

template <class TransferFunction> void Renderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Enabled, "m_Enabled", kHideInEditorMask);

    // The bit fields travel as bytes and are stored back masked to their width.
    struct BitField
    {
        const char* name;
        uint32_t shift;
        uint32_t mask;
        TransferMetaFlags flags;
    };
    static constexpr BitField kFields[] = {
        {"m_CastShadows", kCastShadowsShift, 3, 0},
        {"m_ReceiveShadows", 8, 1, 0x100},
        {"m_MotionVectors", kMotionVectorsShift, 3, 0},
        {"m_LightProbeUsage", kLightProbeUsageShift, 3, 0},
        {"m_ReflectionProbeUsage", kReflectionProbeUsageShift, 3, 0},
    };
    for (const BitField& field : kFields)
    {
        uint8_t value = uint8_t((m_Data.settings >> field.shift) & field.mask);
        transfer.Transfer(value, field.name, field.flags);
        if constexpr (TransferFunction::IsReading())
            SetSettingsField(field.shift, field.mask, value);
    }
    transfer.Align();

    transfer.Transfer(m_Data.lightmapIndex, "m_LightmapIndex", 0x800001);
    transfer.Transfer(m_Data.lightmapIndexDynamic, "m_LightmapIndexDynamic", 0x800001);
    transfer.Transfer(m_Data.lightmapTilingOffset, "m_LightmapTilingOffset", 0x800001);
    transfer.Transfer(m_Data.lightmapTilingOffsetDynamic, "m_LightmapTilingOffsetDynamic", 0x800001);
    transfer.Transfer(m_Materials, "m_Materials");
    transfer.Align();
    transfer.Transfer(m_Data.staticBatchInfo, "m_StaticBatchInfo", kHideInEditorMask);
    transfer.Transfer(m_StaticBatchRoot, "m_StaticBatchRoot", kHideInEditorMask);
    PPtr<Transform> probeAnchor(m_ProbeAnchor);
    transfer.Transfer(probeAnchor, "m_ProbeAnchor");
    m_ProbeAnchor = probeAnchor.GetInstanceID();
    PPtr<GameObject> volumeOverride(m_LightProbeVolumeOverride);
    transfer.Transfer(volumeOverride, "m_LightProbeVolumeOverride");
    m_LightProbeVolumeOverride = volumeOverride.GetInstanceID();
    transfer.Align();
    int32_t sortingLayerID = int32_t(m_SortingLayerID);
    transfer.Transfer(sortingLayerID, "m_SortingLayerID", 0x800001);
    m_SortingLayerID = uint32_t(sortingLayerID);
    transfer.Transfer(m_SortingLayer, "m_SortingLayer", kHideInEditorMask);
    transfer.Transfer(m_SortingOrder, "m_SortingOrder", kHideInEditorMask);
    transfer.Align();
}

// The hidden "InternalIdentityTransform" that statically batched renderers
// without a loaded batch root use; null before the renderer class's
// post-initialisation and after its cleanup.
Transform* GetIdentityTransform();
