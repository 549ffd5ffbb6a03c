#include "Runtime/Graphics/Renderer.h"

#include "Runtime/Core/TagManager.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GI/RenderNodeQueue.h"
#include "Runtime/GI/RendererScene.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Services/Geometry/Intersection.h"
#include "Runtime/Services/Logging/LogAssert.h"

namespace
{
// Constant-initialised: the renderer types fill their rows from static
// initialisers in other files.
constinit RendererTransformUpdateFunction s_TransformUpdates[kRendererTypeCount] = {};
constinit RendererTransformUpdateFunction s_JobifiedTransformUpdates[kRendererTypeCount] = {};

constinit int32_t s_IdentityTransformID = 0;

constexpr uint32_t kIdentityTransformHideFlags = 125;

void CreateIdentityTransform()
{
    GameObject* gameObject = static_cast<GameObject*>(
        CreateObjectFromType(&TypeRecords::GameObject, 0, kMemBaseObject, kCreateObjectDefault));
    if (gameObject == nullptr)
        return;
    gameObject->Reset();
    gameObject->SetName("InternalIdentityTransform");
    gameObject->AfterLoad(4);
    Corva::Component* transform = AddComponentUnchecked(*gameObject, &TypeRecords::Transform);
    gameObject->SetHideFlags(kIdentityTransformHideFlags);
    s_IdentityTransformID = transform != nullptr ? transform->GetInstanceID() : 0;
}

void ForgetIdentityTransform()
{
    s_IdentityTransformID = 0;
}
} // namespace

CORVA_IMPLEMENT_ABSTRACT_OBJECT_CLASS(Renderer, nullptr, &CreateIdentityTransform, &ForgetIdentityTransform);

void SetRendererTransformUpdate(int32_t rendererType, RendererTransformUpdateFunction update)
{
    if (rendererType < 0 || rendererType >= kRendererTypeCount)
        CORVA_REPORT_RETURN(, kLogModeError, "Renderer type %d is outside the %d types", rendererType,
                            static_cast<int>(kRendererTypeCount));
    s_TransformUpdates[rendererType] = update;
}

void SetRendererJobifiedTransformUpdate(int32_t rendererType, RendererTransformUpdateFunction update)
{
    if (rendererType < 0 || rendererType >= kRendererTypeCount)
        CORVA_REPORT_RETURN(, kLogModeError, "Renderer type %d is outside the %d types", rendererType,
                            static_cast<int>(kRendererTypeCount));
    s_JobifiedTransformUpdates[rendererType] = update;
}

RendererTransformUpdateFunction GetRendererJobifiedTransformUpdate(int32_t rendererType)
{
    return rendererType >= 0 && rendererType < kRendererTypeCount ? s_JobifiedTransformUpdates[rendererType] : nullptr;
}

Transform* GetIdentityTransform()
{
    return PPtr<Transform>(s_IdentityTransformID).Resolve();
}

Renderer::Renderer(MemLabel label, ObjectCreationMode mode, int32_t rendererType)
    : Corva::Component(label, mode), m_RendererType(rendererType), m_StaticBatchInfo{0, 0}, m_SortingLayerID(0),
      m_SortingLayer(0), m_SceneHandle(-1), m_Scene(nullptr), m_LightmapIndex(0xFFFF), m_RealtimeLightmapIndex(0xFFFF),
      m_LightProbeUsage(0), m_RendererSettings(0), m_Visible(false)
{
    m_TransformInfo.worldMatrix.SetIdentity();
    m_TransformInfo.worldAABB = kZeroAABB;
    m_TransformInfo.localAABB = kZeroAABB;
    m_TransformInfo.transformType = 0;
}

Renderer::~Renderer()
{
    // Destroyed without a deactivation (a lone component, or at shutdown).
    LeaveScene();
}

void Renderer::RendererBecameVisible()
{
    m_Visible = true;
    InvokeObjectEvent(this, kObjectEventBecameVisible);
}

void Renderer::RendererBecameInvisible()
{
    m_Visible = false;
    InvokeObjectEvent(this, kObjectEventBecameInvisible);
}

void Renderer::CleanupBeforeDestroy()
{
    InvokeObjectEvent(this, kObjectEventWillDestroy);
    Super::CleanupBeforeDestroy();
}

void Renderer::UpdateTransformInfo()
{
    if (m_RendererType < 0 || m_RendererType >= kRendererTypeCount)
        return;
    if (RendererTransformUpdateFunction update = s_TransformUpdates[m_RendererType])
        update(*this, m_TransformInfo);
}

const TransformInfo& Renderer::GetTransformInfo()
{
    UpdateTransformInfo();
    return m_TransformInfo;
}

AABB Renderer::GetWorldAABB()
{
    UpdateTransformInfo();
    return m_TransformInfo.worldAABB;
}

Transform* Renderer::GetBoundsTransform() const
{
    if (m_StaticBatchInfo.subMeshCount == 0)
        return GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->GetTransformPtr() : nullptr;
    // Batched geometry is already in world space, placed by its root.
    if (Transform* root = m_StaticBatchRoot.Resolve())
        return root;
    return GetIdentityTransform();
}

void Renderer::SetStaticBatchInfo(uint16_t firstSubMesh, uint16_t subMeshCount)
{
    m_StaticBatchInfo.firstSubMesh = firstSubMesh;
    m_StaticBatchInfo.subMeshCount = subMeshCount;
}

void Renderer::SetStaticBatchRoot(Transform* root)
{
    m_StaticBatchRoot = PPtr<Transform>(root);
}

void Renderer::SetSortingLayerID(uint32_t uniqueID)
{
    // Without a tag manager only "Default" (ID 0, value 0) is known.
    const TagManager* tags = GetTagManager();
    const bool valid = tags != nullptr ? tags->IsSortingLayerIDValid(uniqueID) : uniqueID == 0;
    if (!valid)
        CORVA_REPORT_RETURN(, kLogModeError,
                            "Invalid layer id. Please use the unique id of the layer (which is not the same as its "
                            "index in the list).");
    m_SortingLayerID = uniqueID;
    m_SortingLayer = tags != nullptr ? tags->GetSortingLayerValueFromUniqueID(uniqueID) : 0;
}

void Renderer::SetSortingLayerName(const core::string& name)
{
    const TagManager* tags = GetTagManager();
    SetSortingLayerID(tags != nullptr ? tags->GetSortingLayerUniqueIDFromName(name) : 0);
}

uint32_t Renderer::GetLayer() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetLayer() : 0;
}

void Renderer::UpdateSceneMembership(RendererScene& scene)
{
    GameObject* gameObject = GetGameObjectPtr();
    bool wanted = GetEnabled() && gameObject != nullptr && gameObject->IsActive();
    if (wanted && m_SceneHandle == -1)
    {
        m_Scene = &scene;
        m_SceneHandle = scene.AddRenderer(this);
    }
    else if (!wanted && m_SceneHandle != -1)
    {
        scene.RemoveRenderer(m_SceneHandle);
        m_SceneHandle = -1;
    }
    else if (!wanted)
        // Possibly queued while the scene was locked.
        scene.CancelPendingRenderer(this);
}

void Renderer::LeaveScene()
{
    if (m_Scene == nullptr)
        return;
    RendererScene& scene = *m_Scene;
    if (m_SceneHandle != -1)
    {
        scene.RemoveRenderer(m_SceneHandle);
        // A locked scene removes the node later; until then it must not
        // reach this renderer.
        if (scene.IsLocked() && m_SceneHandle < scene.GetCount() && scene.GetNodes()[m_SceneHandle].renderer == this)
            scene.GetNodes()[m_SceneHandle].renderer = nullptr;
    }
    scene.CancelPendingRenderer(this);
    m_SceneHandle = -1;
    m_Scene = nullptr;
}

void Renderer::Deactivate(int32_t operation)
{
    Super::Deactivate(operation);
    LeaveScene();
}

bool Renderer::HasAnyLightmap() const
{
    return m_LightmapIndex < 0xFFFE || m_RealtimeLightmapIndex < 0xFFFE;
}

int32_t Renderer::AddAsRenderNode(RenderNode* nodes, int32_t nodeIndex)
{
    const TransformInfo& info = GetTransformInfo();
    RenderNode& node = nodes[nodeIndex];
    node.localToWorld = info.worldMatrix;
    node.transformType = info.transformType;
    node.layer = int32_t(GetLayer());
    node.worldAABB = info.worldAABB;
    node.renderer = this;
    node.sharedMaterialData = nullptr;
    node.subItemCount = 0;
    node.subItems = nullptr;
    node.customData = nullptr;
    node.render = nullptr;
    node.cleanup = nullptr;
    return nodeIndex;
}
