#pragma once

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/PPtr.h"

#include <cstdint>

class Renderer;
class RendererScene;
struct RenderNode;
class Transform;

// Where a renderer is in the world, as culling and the bounds queries read it.
struct TransformInfo
{
    Matrix4x4f worldMatrix;
    AABB worldAABB;
    AABB localAABB;
    uint32_t transformType;
};

// Chosen by the most derived class; one row of the update table per type.
enum RendererType : int32_t
{
    kRendererTypeMesh = 1,
    kRendererTypeSprite = 3,
    kRendererTypeCount = 11,
};

// The single-renderer update of a renderer type: recomputes the world
// matrix, world bounds and transform type from the renderer's transform and
// its local bounds.
typedef void (*RendererTransformUpdateFunction)(Renderer& renderer, TransformInfo& info);

// A type without an update keeps its transform information as it is.
void SetRendererTransformUpdate(int32_t rendererType, RendererTransformUpdateFunction update);
// The type's update for the renderer update manager's jobs, run on worker
// threads over the scene's renderers of the type: it may only read the
// renderer and its transform and write the information it is given.
void SetRendererJobifiedTransformUpdate(int32_t rendererType, RendererTransformUpdateFunction update);
RendererTransformUpdateFunction GetRendererJobifiedTransformUpdate(int32_t rendererType);

struct StaticBatchInfo
{
    uint16_t firstSubMesh;
    // 0 when the renderer is not statically batched.
    uint16_t subMeshCount;
};

// The component face of everything a camera draws. Only the transform data
// is held here so far; materials, sorting and the renderer scene come with
// the rendering modules.
class Renderer : public Corva::Component
{
    CORVA_DECLARE_OBJECT_CLASS(Renderer, Corva::Component)

public:
    Renderer(MemLabel label, ObjectCreationMode mode, int32_t rendererType);
    ~Renderer() override;

    // Run through the renderer type's update first. No renderer scene marks
    // renderers' transforms yet, so nothing is known to be current and every
    // read updates.
    void UpdateTransformInfo();
    const TransformInfo& GetTransformInfo();
    // As last computed, without an update; the jobified update writes it.
    TransformInfo& GetCachedTransformInfo() { return m_TransformInfo; }
    AABB GetWorldAABB();

    // The transform the bounds are expressed against: the game object's,
    // or for statically batched geometry the batch root, or the identity
    // transform when that root is gone.
    Transform* GetBoundsTransform() const;

    void SetStaticBatchInfo(uint16_t firstSubMesh, uint16_t subMeshCount);
    void SetStaticBatchRoot(Transform* root);
    // Drawn through a statically combined mesh.
    bool IsStaticBatched() const { return m_StaticBatchInfo.subMeshCount != 0; }

    // By the layer's unique ID (not its index in the list): an ID the tag
    // manager does not know is reported and changes nothing.
    void SetSortingLayerID(uint32_t uniqueID);
    void SetSortingLayerName(const core::string& name);
    uint32_t GetSortingLayerID() const { return m_SortingLayerID; }
    // The layer's position relative to "Default", as the tag manager gives it.
    int32_t GetSortingLayer() const { return m_SortingLayer; }

    int32_t GetRendererType() const { return m_RendererType; }
    // The game object's layer; 0 without a game object.
    uint32_t GetLayer() const;

    // The renderer's node index in the renderer scene, -1 while it has none.
    int32_t GetSceneHandle() const { return m_SceneHandle; }
    void SetSceneHandle(int32_t handle) { m_SceneHandle = handle; }
    bool IsInScene() const { return m_SceneHandle != -1; }
    // Adds the renderer to the scene when it is enabled and its game object
    // is active, removes it otherwise.
    void UpdateSceneMembership(RendererScene& scene);
    // Out of the scene it is in or queued for; deactivation and destruction
    // run it, so that no node keeps a renderer that is gone.
    void LeaveScene();
    // The scene is going away: the renderer is in none.
    void DetachFromScene()
    {
        m_SceneHandle = -1;
        m_Scene = nullptr;
    }
    void Deactivate(int32_t operation) override;

    // 0xFFFF (none) and 0xFFFE (reserved) both mean no lightmap.
    uint16_t GetLightmapIndex() const { return m_LightmapIndex; }
    uint16_t GetRealtimeLightmapIndex() const { return m_RealtimeLightmapIndex; }
    void SetLightmapIndex(uint16_t index) { m_LightmapIndex = index; }
    void SetRealtimeLightmapIndex(uint16_t index) { m_RealtimeLightmapIndex = index; }
    bool HasAnyLightmap() const;
    // 2 bits; 2 samples a proxy volume.
    uint8_t GetLightProbeUsage() const { return m_LightProbeUsage; }
    void SetLightProbeUsage(uint8_t usage) { m_LightProbeUsage = usage & 3; }
    // The packed renderer settings; bit 13 asks for probe lighting of its own.
    uint32_t GetRendererSettings() const { return m_RendererSettings; }
    void SetRendererSettings(uint32_t settings) { m_RendererSettings = settings; }
    // Bit 8 of the settings.
    bool GetReceiveShadows() const { return (m_RendererSettings & kReceiveShadowsBit) != 0; }
    void SetReceiveShadows(bool receive)
    {
        m_RendererSettings &= ~kReceiveShadowsBit;
        if (receive)
            m_RendererSettings |= kReceiveShadowsBit;
    }
    static constexpr uint32_t kReceiveShadowsBit = 1u << 8;

    // Sent by the renderer scene when the renderer starts or stops being seen
    // by any camera: the visible flag follows, and the object's event
    // callbacks hear of it (events 0 and 1).
    virtual void RendererBecameVisible();
    virtual void RendererBecameInvisible();
    bool IsVisible() const { return m_Visible; }
    // The event callbacks hear that the renderer goes (event 2).
    void CleanupBeforeDestroy() override;
    // The per-type update that the renderer update manager runs over the
    // scene: brings the transform information up to date.
    virtual void UpdateForRendererType() { UpdateTransformInfo(); }
    // Writes the renderer's draw record at nodes[nodeIndex] (every field) and
    // returns nodeIndex, or -1 when it draws nothing. The base record holds
    // the transform data only; renderer types add their materials.
    virtual int32_t AddAsRenderNode(RenderNode* nodes, int32_t nodeIndex);

protected:
    // Derived classes keep their local bounds here.
    TransformInfo m_TransformInfo;

private:
    int32_t m_RendererType;
    StaticBatchInfo m_StaticBatchInfo;
    PPtr<Transform> m_StaticBatchRoot;
    uint32_t m_SortingLayerID;
    int32_t m_SortingLayer;
    int32_t m_SceneHandle;
    // The scene the renderer is in or queued for.
    RendererScene* m_Scene;
    uint16_t m_LightmapIndex;
    uint16_t m_RealtimeLightmapIndex;
    uint8_t m_LightProbeUsage;
    uint32_t m_RendererSettings;
    bool m_Visible;
};

// The hidden "InternalIdentityTransform" that statically batched renderers
// without a loaded batch root use; null before the renderer class's
// post-initialisation and after its cleanup.
Transform* GetIdentityTransform();
