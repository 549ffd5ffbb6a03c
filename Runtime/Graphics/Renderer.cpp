/*
 * Keeps each Renderer's entry in the render scene in step with its game object, and fills the
 * render nodes that carry its materials and settings to drawing. Loading, enabling and disabling
 * meet in UpdateSceneRegistration, which adds or removes the scene entry, while deactivation and
 * destruction go through LeaveScene. The entry is reached through m_Scene and m_SceneHandle, so
 * the Refresh and SetEntry methods do nothing while the handle is -1. Placement is computed
 * elsewhere: this code registers interest in transform changes and forces a change when the
 * renderer joins a scene or its batching changes. Class-wide state, namely the identity transform,
 * the hierarchy system and the message callbacks, is set up and torn down by the functions given
 * to the class macro.
 */
#include "Runtime/Graphics/Renderer.h"

#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Messages/MessageHandler.h"
#include "Runtime/Core/Messages/MessageIdentifiers.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/ObjectTableSerial.h"
#include "Runtime/Core/TagManager.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Core/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/GI/LightProbeProxyVolume.h"
#include "Runtime/GI/LightProbes.h"
#include "Runtime/GI/ReflectionProbes.h"
#include "Runtime/GI/RendererScene.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/LODGroup.h"
#include "Runtime/Graphics/RendererAnimationBinding.h"
#include "Runtime/Graphics/RendererNodeBase.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Platform/iOS/RenderGroupManager.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "Runtime/Services/Geometry/Intersection.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/SharedMaterialData.h"

#include <cmath>
#include <unordered_map>

namespace
{
// An instance ID rather than a pointer, so GetIdentityTransform looks the object up on each call.
// It is 0 before creation, when creation fails and after class cleanup.
constinit int32_t s_IdentityTransformID = 0;
constexpr uint32_t kIdentityTransformHideFlags = 125;

// Renderers of each game object currently in the scene: the game object is
// watched by the hierarchy-change system while the count is above 0.
std::unordered_map<int32_t, int32_t> s_RenderersInScene;
// -1 means not registered; SetHierarchyInterest then returns without touching the transform.
TransformHierarchyChangeSystemID s_HierarchySystem = -1;

// Builds a hidden game object whose transform stands in for batched geometry that has no root. If
// either the object or its transform can't be created, the ID stays or becomes 0.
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

// Called with the transforms whose parents changed. A sorting group depends on the ancestors, so
// the group of each renderer on such an object is worked out again. An object can carry several
// renderers, hence the walk over its whole component list.
void OnRendererParentsChanged(const TransformAccess* elements, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        Transform* transform = elements[i].hierarchy->transforms[elements[i].index];
        GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        if (gameObject == nullptr)
            continue;
        for (int c = 0, n = gameObject->GetComponentCount(); c < n; ++c)
        {
            Corva::Component& component = gameObject->GetComponentAtIndex(c);
            if (component.Is<Renderer>())
                UpdateRendererGroup(static_cast<Renderer&>(component));
        }
    }
}

// The cast relies on InitializeRendererClass registering this callback for the Renderer type,
// which makes the receiver a renderer. OnCullSceneChanged relies on the same.
void OnLayersChanged(Object* receiver, int32_t, MessageData*)
{
    static_cast<Renderer*>(receiver)->RefreshSceneEntryLayer();
}

void OnCullSceneChanged(Object* receiver, int32_t, MessageData*)
{
    static_cast<Renderer*>(receiver)->RefreshSceneEntryCullMask();
}

// A root moved into a scene: the first renderer of every object under it
// takes the new scene's culling mask.
void GiveHierarchySceneCullMask(Transform& transform)
{
    if (GameObject* gameObject = transform.GetGameObjectPtr())
        if (Renderer* renderer = gameObject->QueryComponent<Renderer>())
            renderer->RefreshSceneEntryCullMask();
    // Children are visited even when this object has no renderer, since one may sit further down.
    // The recursion is as deep as the hierarchy.
    for (size_t i = 0; i < transform.GetChildrenCount(); ++i)
        GiveHierarchySceneCullMask(transform.GetChild(i));
}

void OnRootAddedToScene(GameObject& root)
{
    if (Transform* transform = root.QueryComponent<Transform>())
        GiveHierarchySceneCullMask(*transform);
}

void InitializeRendererClass()
{
    // The check keeps a repeated initialization from adding the callback twice, which would walk
    // each new root's hierarchy twice.
    if (!EngineCallbacks::Get().rootAddedToScene.IsRegistered(&OnRootAddedToScene))
        EngineCallbacks::Get().rootAddedToScene.Register(&OnRootAddedToScene);
    GetMessageHandler().RegisterCallback(Renderer::GetTypeStatic(), kOnLayersChanged, &OnLayersChanged, nullptr);
    GetMessageHandler().RegisterCallback(Renderer::GetTypeStatic(), kOnCullSceneChanged, &OnCullSceneChanged, nullptr);
    // Without a dispatch the system ID stays -1 and parent changes go unwatched.
    if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr())
        s_HierarchySystem = dispatch->RegisterSystem(kHierarchyParentChanged, &OnRendererParentsChanged);
    RegisterRendererAnimationBindings();
}

void CleanupRendererClass()
{
    EngineCallbacks::Get().rootAddedToScene.Unregister(&OnRootAddedToScene);
    s_IdentityTransformID = 0;
    if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr())
        dispatch->UnregisterSystem(s_HierarchySystem);
    s_HierarchySystem = -1;
    CleanupRendererAnimationBindings();
}

struct WillRenderEntry
{
    RendererWillRenderCallback callback;
    void* userData;
};
dynamic_array<WillRenderEntry> s_WillRenderCallbacks[kRendererTypeCount];
// Null until SetCurrentCameraMatricesFunction is called; callbacks then receive a null camera and
// identity matrices.
constinit CurrentCameraMatricesFunction s_CurrentCameraMatrices = nullptr;

// Switches one change system on or off for a single transform. The hierarchy must exist first,
// because interest is stored per hierarchy and index.
void SetTransformInterest(Transform& transform, TransformChangeSystemID system, bool interested)
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    if (dispatch == nullptr || system == -1)
        return;
    transform.EnsureHierarchy();
    dispatch->SetSystemInterested(*transform.GetHierarchy(), transform.GetHierarchyIndex(), system, interested);
}

// Sets the forced bits the transform is interested in and queues its hierarchy.
void ForceTransformChanged(Transform& transform, uint32_t forcedMask)
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    if (dispatch == nullptr || forcedMask == 0)
        return;
    transform.EnsureHierarchy();
    TransformHierarchy& hierarchy = *transform.GetHierarchy();
    const int32_t index = transform.GetHierarchyIndex();
    // Only systems already interested in this transform are marked, so interest has to be set
    // before a change is forced. With a forced mask of binary 0110 and an interest of 0011, only
    // 0010 is marked; with no common bit the hierarchy isn't queued.
    const uint32_t bits = forcedMask & hierarchy.interestedSystems[index];
    hierarchy.changedSystems[index] |= bits;
    hierarchy.combinedChangedSystems |= bits;
    if (bits != 0)
        dispatch->QueueHierarchy(hierarchy);
}

void SetHierarchyInterest(Transform& transform, bool interested)
{
    TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr();
    if (dispatch == nullptr || s_HierarchySystem == -1)
        return;
    transform.EnsureHierarchy();
    dispatch->SetSystemInterested(*transform.GetHierarchy(), transform.GetHierarchyIndex(), s_HierarchySystem,
                                  interested);
}

// Turns the message ID into its bit in a supported-messages mask: ID 5 gives 0x20. An ID outside 0
// to 31 gives 0, which SetEntryWillRenderBit treats as unsupported, and shifting by such an amount
// would be undefined.
uint32_t WillRenderObjectBit()
{
    const int32_t id = kOnWillRenderObject.messageID;
    return id >= 0 && id < 32 ? 1u << id : 0;
}
} // namespace

CORVA_IMPLEMENT_ABSTRACT_OBJECT_CLASS(Renderer, &InitializeRendererClass, &CreateIdentityTransform,
                                      &CleanupRendererClass);
CORVA_IMPLEMENT_OBJECT_SERIALIZE(Renderer)

Transform* GetIdentityTransform()
{
    return PPtr<Transform>(s_IdentityTransformID).Resolve();
}

// A single NaN or infinity in the center or extent is enough to make the result false.
bool IsFiniteAABB(const AABB& aabb)
{
    return std::isfinite(aabb.m_Center.x) && std::isfinite(aabb.m_Center.y) && std::isfinite(aabb.m_Center.z) &&
           std::isfinite(aabb.m_Extent.x) && std::isfinite(aabb.m_Extent.y) && std::isfinite(aabb.m_Extent.z);
}

// An out-of-range type or a null callback is silently ignored. Duplicates are kept, so a pair
// registered twice is called twice per render.
void RegisterRendererWillRenderCallback(int32_t rendererType, RendererWillRenderCallback callback, void* userData)
{
    if (rendererType >= 0 && rendererType < kRendererTypeCount && callback != nullptr)
        s_WillRenderCallbacks[rendererType].push_back(WillRenderEntry{callback, userData});
}

void UnregisterRendererWillRenderCallback(int32_t rendererType, RendererWillRenderCallback callback, void* userData)
{
    if (rendererType < 0 || rendererType >= kRendererTypeCount)
        return;
    dynamic_array<WillRenderEntry>& list = s_WillRenderCallbacks[rendererType];
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].callback == callback && list[i].userData == userData)
        {
            // Only the first match goes, so a pair registered twice needs two calls. Returning at
            // once also means the loop never continues over a list it has just changed.
            list.erase(list.begin() + i);
            return;
        }
}

void SetCurrentCameraMatricesFunction(CurrentCameraMatricesFunction function)
{
    s_CurrentCameraMatrices = function;
}

// --- BaseRenderer ----------------------------------------------------------

BaseRenderer::BaseRenderer(int32_t rendererType)
    : m_LastTransformUpdateFrame(-1), m_LightProbeVolumeOverride(0), m_ProbeAnchor(0)
{
    // Identity matrices and zero boxes stand until the first transform update fills them in.
    m_TransformInfo.worldMatrix.SetIdentity();
    m_TransformInfo.prevWorldMatrix.SetIdentity();
    m_TransformInfo.worldAABB = kZeroAABB;
    m_TransformInfo.localAABB = kZeroAABB;
    m_TransformInfo.transformType = 0;
    m_Data.staticBatchInfo = StaticBatchInfo{0, 0};
    // The value UpdateSortingKey gives for layer 0 and order 0: each half is biased by 32768,
    // which is 0x8000.
    m_Data.sortingKey = 0x80008000u;
    m_Data.sortingGroup = kSortingGroupIDNone << 12;
    m_Data.customProperties = nullptr;
    // Scale 1 and offset 0 leave lightmap coordinates unchanged.
    m_Data.lightmapTilingOffset = Vector4f(1, 1, 0, 0);
    m_Data.lightmapTilingOffsetDynamic = Vector4f(1, 1, 0, 0);
    m_Data.lightmapIndex = 0xFFFF;
    m_Data.lightmapIndexDynamic = 0xFFFF;
    m_Data.lastLightProbeTetIndex = -1;
    // The settings word packs several fields, with the renderer type in the bits of
    // kRendererTypeMask. Masking the type keeps a large value from spilling into the shadow and
    // motion vector fields.
    m_Data.settings = (uint32_t(rendererType) & kRendererTypeMask) | (1u << kCastShadowsShift) | kReceiveShadowsBit |
                      (1u << kMotionVectorsShift);
}

BaseRenderer::~BaseRenderer()
{
    // Gives back the reference this object holds. ~Renderer has already released and cleared the
    // pointer through ReleaseCustomProperties, so for a Renderer nothing is released twice.
    if (m_Data.customProperties != nullptr)
        m_Data.customProperties->Release();
}

// Tells the callbacks registered for this renderer's type that it is about to be drawn. The list
// check comes first so that types without callbacks don't pay for the matrices.
void BaseRenderer::RendererWillRender()
{
    const int32_t type = GetRendererType();
    if (type >= kRendererTypeCount || s_WillRenderCallbacks[type].empty())
        return;
    const void* camera = nullptr;
    RendererWillRenderMatrices matrices;
    matrices.view.SetIdentity();
    matrices.projection.SetIdentity();
    matrices.viewProjection.SetIdentity();
    // A function that returns false may have written part of its output, so the camera and the
    // three matrices are reset before callbacks see them.
    if (s_CurrentCameraMatrices != nullptr && !s_CurrentCameraMatrices(camera, matrices))
    {
        camera = nullptr;
        matrices.view.SetIdentity();
        matrices.projection.SetIdentity();
        matrices.viewProjection.SetIdentity();
    }
    BaseRenderer* self = this;
    // The renderer is passed as an array of one whose storage is the local variable self, so a
    // callback must not keep that array pointer after it returns.
    for (const WillRenderEntry& entry : s_WillRenderCallbacks[type])
        entry.callback(entry.userData, &self, 1, camera, matrices);
}

void BaseRenderer::FillNodeBase(RenderNode& node, float lodFade)
{
    // Types from kRendererTypeIntermediate upward get instance ID 0 in their node; lower types
    // pass their own ID.
    FillNodeBase(node, lodFade, int32_t(GetLayer()),
                 GetRendererType() < kRendererTypeIntermediate ? GetRendererInstanceID() : 0, GetRendererComponent());
}

namespace
{
// Used where a material slot resolves to nothing. The shared data is null if there is no default
// material either, so code reading the node must accept a null entry. The queue value -1 takes the
// place of a material's custom render queue.
RenderNodeMaterial DefaultNodeMaterial()
{
    Material* fallback = Material::GetDefaultMaterial();
    return RenderNodeMaterial{fallback != nullptr ? fallback->AcquireSharedMaterialData() : nullptr, -1};
}

// The last material this thread's fills resolved: neighbouring renderers
// mostly share theirs, and an ID names the same object in one table until an
// erasure.
struct RendererLastMaterial
{
    uint64_t tableSerial = 0;
    uint64_t erased = 0;
    int32_t id = 0;
    Material* material = nullptr;
};
// One cache per thread, so nodes can be filled on several threads without a lock around it.
thread_local RendererLastMaterial t_RendererLastMaterial;

// Resolves a material ID, reusing the previous answer when the ID, the table serial and the erase
// count are all unchanged. For three neighbouring renderers sharing material 42, the first does
// the lookup and the other two hit the cache. A null result is stored but never reused, so a
// material that appears later is still found.
Material* ResolveRendererMaterial(int32_t id)
{
    const ObjectTable* table = GetObjectTable();
    if (table == nullptr || id == 0)
        return PPtr<Material>(id).Resolve();
    // Taken before the lookup: an erasure during it leaves the kept one stale.
    const uint64_t serial = GetObjectTableSerial();
    const uint64_t erased = table->GetEraseCount();
    RendererLastMaterial& last = t_RendererLastMaterial;
    if (last.material != nullptr && last.id == id && last.erased == erased && last.tableSerial == serial)
        return last.material;
    Material* material = PPtr<Material>(id).Resolve();
    last = RendererLastMaterial{serial, erased, id, material};
    return material;
}

} // namespace

// Writes one entry per material slot into page memory taken from the queue, with the default
// material standing in for slots that resolve to null. A count of zero or less leaves the node
// with no materials and a null list, and allocates nothing.
void BaseRenderer::FillNodeMaterials(RenderNode& node, RenderNodeQueue& queue, PagedBuffer& pages)
{
    const int32_t count = GetMaterialCount();
    node.materialCount = count > 0 ? count : 0;
    node.materials = nullptr;
    if (count < 1)
        return;
    RenderNodeMaterial* list = static_cast<RenderNodeMaterial*>(
        AllocateRenderNodePages(queue, pages, sizeof(RenderNodeMaterial) * size_t(count)));
    for (int32_t i = 0; i < count; ++i)
    {
        Material* material = ResolveRendererMaterial(GetMaterialID(i));
        list[i] = material != nullptr
                      ? RenderNodeMaterial{material->AcquireSharedMaterialData(), material->GetCustomRenderQueue()}
                      : DefaultNodeMaterial();
    }
    // Attached only after the loop has written the entries, because the page memory is filled in
    // by assignment and not cleared here.
    node.materials = list;
}

bool BaseRenderer::FillNodeMaterialsNoLoad(RenderNode& node, RenderNodeQueue& queue, PagedBuffer& pages,
                                           SharedMaterialData* fallback, RenderNodeMaterialReferenceAdders* references)
{
    return FillRendererNodeMaterialsNoLoad(*this, node, queue, pages, fallback, references);
}

// Clears both probe usage fields in the node's copy of the settings, so the renderer's own
// settings stay as they were. Only the first reflection probe index is marked as none.
void BaseRenderer::DisableNodeProbes(RenderNode& node)
{
    node.rendererData.settings &= ~uint32_t(kLightProbeUsageMask | kReflectionProbeUsageMask);
    node.lightProbeProxyVolumeIndex = kNoProbeIndex;
    node.reflectionProbeIndices[0] = kNoProbeIndex;
}

int32_t BaseRenderer::FillRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request)
{
    RenderNode& node = queue.GetNodes()[request.nodeIndex];
    FillNodeBase(node, request.lodFade);
    FillProbeData(node, nullptr);
    // A request may bring its own pages for the material list; without them the queue's
    // main-thread pages are used, so a request filled on another thread has to supply its own.
    FillNodeMaterials(node, queue,
                      request.materialPages != nullptr ? *request.materialPages : queue.GetMainThreadPages());
    return request.nodeIndex;
}

// --- Renderer --------------------------------------------------------------

Renderer::Renderer(MemLabel label, ObjectCreationMode mode, int32_t rendererType)
    : Corva::Component(label, mode), BaseRenderer(rendererType), m_Materials(label), m_SceneHandle(-1),
      m_LODGroup(nullptr), m_Enabled(true), m_SortingLayerID(0), m_SortingOrder(0), m_SortingLayer(0), m_Scene(nullptr)
{
    SetMotionVectors(1);
    SetReflectionProbeUsage(1);
    SetLightProbeUsage(1);
}

Renderer::~Renderer()
{
    // Destroyed without a deactivation (a lone component, or at shutdown).
    LeaveScene();
    if (m_LODGroup != nullptr)
        m_LODGroup->RemoveRenderer(*this);
    ReleaseCustomProperties();
}

void Renderer::CleanupBeforeDestroy()
{
    InvokeObjectEvent(this, kObjectEventWillDestroy);
    if (m_LODGroup != nullptr)
        m_LODGroup->RemoveRenderer(*this);
    Super::CleanupBeforeDestroy();
}

void Renderer::AfterLoad(int32_t mode)
{
    Super::AfterLoad(mode);
    // Registration comes first because SetEntryCastShadows needs an entry to write to. AddToScene
    // sets the shadow bits of a new entry itself; the last call serves a renderer that was already
    // in the scene when its settings were loaded.
    UpdateSceneRegistration();
    UpdateSortingKey();
    SetEntryCastShadows();
}

void Renderer::CheckConsistency()
{
    Super::CheckConsistency();
    // A batch can't cover more submeshes than there are materials: 5 submeshes with 3 materials
    // becomes 3.
    if (m_Data.staticBatchInfo.subMeshCount > m_Materials.size())
        m_Data.staticBatchInfo.subMeshCount = uint16_t(m_Materials.size());
}

void Renderer::ResetFromContext()
{
    Super::ResetFromContext();
    SetMaterialCount(1);
}

void Renderer::SupportedMessagesDidChange(uint32_t mask)
{
    Super::SupportedMessagesDidChange(mask);
    SetEntryWillRenderBit(mask);
}

void Renderer::Deactivate(int32_t operation)
{
    Super::Deactivate(operation);
    LeaveScene();
}

void Renderer::SetEnabled(bool enabled)
{
    // Must be stored before the registration update, which reads it to decide whether the renderer
    // belongs in a scene.
    m_Enabled = enabled;
    UpdateSceneRegistration();
}

void Renderer::BecameVisible()
{
    BaseRenderer::BecameVisible();
    InvokeObjectEvent(this, kObjectEventBecameVisible);
    MessageData data;
    SendMessage(kOnBecameVisible, data);
}

// Sends the message before the object event, the reverse of BecameVisible.
void Renderer::BecameInvisible()
{
    BaseRenderer::BecameInvisible();
    MessageData data;
    SendMessage(kOnBecameInvisible, data);
    InvokeObjectEvent(this, kObjectEventBecameInvisible);
}

// Maps a material index to a submesh index. An unbatched renderer just adds the first submesh. In
// a batch, indices past the end repeat the last submesh: with first 4 and count 2, index 0 gives
// 4, index 1 gives 5 and index 3 also gives 5.
int32_t Renderer::GetSubsetIndex(int32_t index) const
{
    const StaticBatchInfo& info = m_Data.staticBatchInfo;
    if (info.subMeshCount == 0 || index < int32_t(info.subMeshCount))
        return info.firstSubMesh + index;
    return info.firstSubMesh + info.subMeshCount - 1;
}

Material* Renderer::GetMaterial(int32_t index) const
{
    return PPtr<Material>(GetMaterialID(index)).Resolve();
}

// Resizes the material list; new slots are null and draw with the default material. A count above
// the limit is refused and changes nothing, while a negative one is taken as 0. Shrinking also
// cuts the batch's submesh count, keeping the rule CheckConsistency enforces.
bool Renderer::SetMaterialCount(int32_t count)
{
    if (count > kMaxMaterialCount)
        CORVA_REPORT_RETURN(false, kLogModeError, "Renderer material count %d is above the limit of %d", count,
                            kMaxMaterialCount);
    if (count < 0)
        count = 0;
    if (size_t(count) == m_Materials.size())
        return true;
    m_Materials.resize(size_t(count), PPtr<Material>());
    if (m_Data.staticBatchInfo.subMeshCount > count)
        m_Data.staticBatchInfo.subMeshCount = uint16_t(count);
    MarkTransformDirty();
    return true;
}

void Renderer::SetMaterial(int32_t materialID, int32_t index)
{
    if (index < 0 || size_t(index) >= m_Materials.size())
        CORVA_REPORT_RETURN(, kLogModeError, "Material index %d is outside the renderer's %d materials", index,
                            int32_t(m_Materials.size()));
    m_Materials[index] = PPtr<Material>(materialID);
}

// Gives this renderer an instance of the material and stores it in the slot in place of the old
// one. If the call returns the stored material itself, nothing is written.
Material* Renderer::GetInstantiatedMaterial(int32_t index)
{
    if (index < 0)
        return nullptr;
    Material* stored = GetMaterial(index);
    Material* instance = Material::GetInstantiatedMaterial(stored, *this, false);
    if (instance != nullptr && instance != stored)
    {
        if (size_t(index) >= m_Materials.size())
            m_Materials.resize(size_t(index) + 1, PPtr<Material>());
        m_Materials[index] = PPtr<Material>(instance);
    }
    return instance;
}

// Packs the layer into the high half and the order into the low half, so comparing keys as
// unsigned numbers sorts by layer first. The bias of 32768 maps signed values to unsigned ones in
// the same order: layer 1 with order -2 gives 0x8001 and 0x7FFE, so the key is 0x80017FFE.
void Renderer::UpdateSortingKey()
{
    const uint32_t layer = uint32_t(int32_t(m_SortingLayer) + 32768) & 0xFFFFu;
    const uint32_t order = uint32_t(int32_t(m_SortingOrder) + 32768) & 0xFFFFu;
    m_Data.sortingKey = (layer << 16) | order;
    // Inside a sorting group the group's data depends on the renderer too, so it is refreshed;
    // outside one the key alone is enough.
    if (GetSortingGroupID(0) != kSortingGroupIDNone)
        UpdateRendererGroup(*this);
}

void Renderer::SetSortingLayerID(uint32_t uniqueID)
{
    // Without a tag manager only "Default" (ID 0, value 0) is known.
    const TagManager* tags = GetTagManager();
    const bool valid = uniqueID == 0 || (tags != nullptr && tags->IsSortingLayerIDValid(uniqueID));
    if (!valid)
        CORVA_REPORT_RETURN(, kLogModeError,
                            "Invalid layer id. Please use the unique id of the layer (which is not the same as its "
                            "index in the list).");
    m_SortingLayerID = uniqueID;
    // Both the unique ID and the layer's sorting value are kept: the ID names the layer, while the
    // value is what enters the sorting key.
    m_SortingLayer = int16_t(tags != nullptr && uniqueID != 0 ? tags->GetSortingLayerValueFromUniqueID(uniqueID) : 0);
    UpdateSortingKey();
}

void Renderer::SetSortingLayerName(const core::string& name)
{
    const TagManager* tags = GetTagManager();
    // An empty name or a missing tag manager selects the default layer, ID 0.
    SetSortingLayerID(tags != nullptr && !name.empty() ? tags->GetSortingLayerUniqueIDFromName(name) : 0);
}

void Renderer::SetSortingOrder(int16_t order)
{
    if (order == m_SortingOrder)
        return;
    m_SortingOrder = order;
    UpdateSortingKey();
}

// Copy on write: a sheet that others also hold is copied before it is handed out for changes, so
// they keep the values they saw. The caller gets a reference to a sheet only this renderer owns.
ShaderPropertySheet& Renderer::GetOrCreateCustomProperties()
{
    ShaderPropertySheet* sheet = m_Data.customProperties;
    if (sheet != nullptr && sheet->IsUniquelyOwned())
        return *sheet;
    ShaderPropertySheet* fresh = sheet != nullptr ? CORVA_NEW(ShaderPropertySheet, kMemShader)(kMemShader, *sheet)
                                                  : CORVA_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
    // Released only after the copy above has read it, since this could drop the last reference.
    if (sheet != nullptr)
        sheet->Release();
    m_Data.customProperties = fresh;
    return *fresh;
}

void Renderer::ReleaseCustomProperties()
{
    if (m_Data.customProperties != nullptr)
        m_Data.customProperties->Release();
    m_Data.customProperties = nullptr;
}

// Brings the cached transform data up to date through the update manager. Without a manager the
// getters below return the values last stored.
void Renderer::UpdateTransformInfo()
{
    if (RendererUpdateManager* manager = GetRendererUpdateManagerPtr())
        manager->UpdateRenderer(*this, m_Scene);
}

const TransformInfo& Renderer::GetTransformInfo()
{
    UpdateTransformInfo();
    // Refers to the member itself, so a later update changes what the caller sees; GetWorldAABB
    // returns a copy instead.
    return m_TransformInfo;
}

AABB Renderer::GetWorldAABB()
{
    UpdateTransformInfo();
    return m_TransformInfo.worldAABB;
}

const Matrix4x4f& Renderer::GetWorldMatrix()
{
    UpdateTransformInfo();
    return m_TransformInfo.worldMatrix;
}

// The transform that places the geometry: the renderer's own when unbatched, otherwise the batch
// root or, failing that, the identity transform.
Transform* Renderer::GetEffectiveTransform() const
{
    if (m_Data.staticBatchInfo.subMeshCount == 0)
        return GetTransformPtr();
    // Batched geometry is already in world space, placed by its root.
    if (Transform* root = m_StaticBatchRoot.Resolve())
        return root;
    return GetIdentityTransform();
}

// Makes the same choice as GetEffectiveTransform, but through the thread-safe ID lookup and with
// the type checked before each cast. The result is null if neither the root nor the identity
// transform is found.
Transform* Renderer::GetEffectiveTransformInMemory() const
{
    if (m_Data.staticBatchInfo.subMeshCount == 0)
        return GetTransformPtr();
    Object* root = InstanceIDToObjectThreadSafe(m_StaticBatchRoot.GetInstanceID(), 1);
    if (root != nullptr && root->Is<Transform>())
        return static_cast<Transform*>(root);
    Object* identity = InstanceIDToObjectThreadSafe(s_IdentityTransformID, 1);
    return identity != nullptr && identity->Is<Transform>() ? static_cast<Transform*>(identity) : nullptr;
}

void Renderer::SetStaticBatchInfo(uint16_t firstSubMesh, uint16_t subMeshCount)
{
    m_Data.staticBatchInfo = StaticBatchInfo{firstSubMesh, subMeshCount};
    // Going from 0 submeshes to some, or back, changes which transform GetEffectiveTransform
    // picks, so the cached placement has to be computed again.
    MarkTransformDirty();
}

void Renderer::ClearStaticBatchInfo()
{
    m_Data.staticBatchInfo = StaticBatchInfo{0, 0};
    MarkTransformDirty();
}

void Renderer::SetStaticBatchRoot(Transform* root)
{
    m_StaticBatchRoot = PPtr<Transform>(root);
}

// --- Scene membership ------------------------------------------------------

uint32_t Renderer::SceneEntryLODIndex(uint32_t groupIndex)
{
    // A group index that does not fit would name another group: none instead.
    return groupIndex <= SceneNode::kLODGroupIndexMask ? groupIndex : 0;
}

void Renderer::UpdateSceneRegistration()
{
    // The scene already joined or queued for takes precedence over the current one, so the
    // renderer is removed from the scene that holds it. With no scene at all nothing happens.
    if (m_Scene != nullptr)
        UpdateSceneRegistration(*m_Scene);
    else if (RendererScene* scene = GetRendererScene())
        UpdateSceneRegistration(*scene);
}

// Compares where the renderer should be with where it is, so calling it again without a change has
// no effect. It belongs in the scene when enabled on an active game object.
void Renderer::UpdateSceneRegistration(RendererScene& scene)
{
    GameObject* gameObject = GetGameObjectPtr();
    const bool wanted = GetEnabled() && gameObject != nullptr && gameObject->IsActive();
    if (wanted && m_SceneHandle == -1)
        AddToScene(scene);
    else if (!wanted && m_SceneHandle != -1)
        RemoveFromScene(false);
    else if (!wanted)
    {
        // Possibly queued while the scene was locked.
        scene.CancelPendingRenderer(this);
        if (m_Scene == &scene)
            m_Scene = nullptr;
    }
}

void Renderer::AddToScene(RendererScene& scene)
{
    // Stored even when no handle comes back, so that a later LeaveScene or disable knows which
    // scene to cancel the pending add in.
    m_Scene = &scene;
    m_SceneHandle = scene.AddRenderer(this);
    if (m_SceneHandle == -1)
        return;
    GameObject& gameObject = GetGameObject();
    SetEntryWillRenderBit(gameObject.GetSupportedMessages());
    SetEntryCastShadows();
    RefreshSceneEntryLOD();
    // Forgets the last update frame, so data from before the renderer joined doesn't pass as
    // current.
    m_LastTransformUpdateFrame = -1;

    Transform* transform = gameObject.GetTransformPtr();
    RendererUpdateManager* manager = GetRendererUpdateManagerPtr();
    if (transform != nullptr && manager != nullptr)
    {
        const RendererUpdateManager::Row& row = manager->GetRow(GetRendererType());
        if (row.systemID != -1)
        {
            // Interest has to come before the forced change, which drops systems the transform
            // isn't interested in.
            SetTransformInterest(*transform, row.systemID, true);
            ForceTransformChanged(*transform, manager->GetForcedChangeMask());
        }
    }
    // Counts per game object: with two renderers, the first add starts watching the hierarchy and
    // the second only raises the count to 2. Removing one leaves 1 and the watch stays; removing
    // the other ends it.
    int32_t& count = s_RenderersInScene[gameObject.GetInstanceID()];
    if (++count == 1 && transform != nullptr)
        SetHierarchyInterest(*transform, true);

    OnAddedToScene();
    RefreshSceneEntryCullMask();
    UpdateRendererGroup(*this);
}

// Undoes AddToScene. It may be called only with a valid handle and a scene, which both callers
// check. Pass goingAway as true when the renderer is being deactivated or destroyed, so that the
// scene keeps no pointer to it.
void Renderer::RemoveFromScene(bool goingAway)
{
    RendererScene& scene = *m_Scene;
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransformPtr() : nullptr;
    RendererUpdateManager* manager = GetRendererUpdateManagerPtr();
    if (transform != nullptr && manager != nullptr)
    {
        const RendererUpdateManager::Row& row = manager->GetRow(GetRendererType());
        if (row.systemID != -1)
            SetTransformInterest(*transform, row.systemID, false);
    }

    // Read before the entry is removed and the handle cleared, as visibility belongs to the scene
    // entry.
    const bool wasVisible = IsVisibleInScene();
    const int32_t handle = m_SceneHandle;
    scene.RemoveRenderer(handle);
    if (goingAway)
    {
        // A locked scene removes the node later; until then it must not
        // reach a renderer that is going away.
        if (scene.IsLocked() && handle < scene.GetCount() && scene.GetNodes()[handle].renderer == this)
            scene.GetNodes()[handle].renderer = nullptr;
        scene.CancelPendingRenderer(this);
    }
    m_SceneHandle = -1;
    m_Scene = nullptr;
    // Sent after the handle and scene are cleared, so handlers find a renderer that has already
    // left.
    if (wasVisible)
        BecameInvisible();

    if (gameObject != nullptr)
    {
        auto found = s_RenderersInScene.find(gameObject->GetInstanceID());
        if (found != s_RenderersInScene.end() && --found->second <= 0)
        {
            if (transform != nullptr)
                SetHierarchyInterest(*transform, false);
            s_RenderersInScene.erase(found);
        }
    }
    OnRemovedFromScene();
}

// Takes the renderer out of its scene whether it was added or only queued, and can be called
// repeatedly, since both members end up cleared.
void Renderer::LeaveScene()
{
    if (m_SceneHandle != -1 && m_Scene != nullptr)
    {
        RemoveFromScene(true);
        return;
    }
    if (m_Scene != nullptr)
        m_Scene->CancelPendingRenderer(this);
    m_SceneHandle = -1;
    m_Scene = nullptr;
}

// Copies into the scene entry whether the object handles the will-render message, so this can be
// read from the entry alone.
void Renderer::SetEntryWillRenderBit(uint32_t supportedMessages)
{
    if (m_SceneHandle == -1 || m_Scene == nullptr)
        return;
    SceneNode& node = m_Scene->GetNodes()[m_SceneHandle];
    const uint32_t bit = WillRenderObjectBit();
    if (bit != 0 && (supportedMessages & bit) != 0)
        node.flags |= SceneNode::kWillRenderObjectBit;
    else
        node.flags &= ~uint32_t(SceneNode::kWillRenderObjectBit);
}

void Renderer::SetEntryCastShadows()
{
    if (m_SceneHandle == -1 || m_Scene == nullptr)
        return;
    SceneNode& node = m_Scene->GetNodes()[m_SceneHandle];
    // Replaces just the two shadow casting bits; the LOD group index and will-render bit share
    // this word and must survive.
    node.flags =
        (node.flags & ~(3u << SceneNode::kShadowCastingShift)) | (GetCastShadows() << SceneNode::kShadowCastingShift);
}

// Copies the group index and LOD mask into the entry. An index too large for its bit field is
// stored as 0, the same as having no group.
void Renderer::RefreshSceneEntryLOD()
{
    if (m_SceneHandle == -1 || m_Scene == nullptr)
        return;
    SceneNode& node = m_Scene->GetNodes()[m_SceneHandle];
    // Without a LOD group both the index and the mask are 0.
    uint32_t groupIndex = 0;
    uint8_t lodMask = 0;
    if (m_LODGroup != nullptr)
        m_LODGroup->GetGroupIndexAndMask(*this, groupIndex, lodMask);
    node.flags = (node.flags & ~uint32_t(SceneNode::kLODGroupIndexMask)) | SceneEntryLODIndex(groupIndex);
    node.lodMask = lodMask;
    node.lodResultsIndex = 0;
}

void Renderer::RefreshSceneEntryCullMask()
{
    if (m_SceneHandle == -1 || m_Scene == nullptr)
        return;
    // Scenes carry no culling mask of their own in this program: every bit.
    m_Scene->GetNodes()[m_SceneHandle].sceneCullingMask = ~uint64_t(0);
}

void Renderer::RefreshSceneEntryLayer()
{
    if (m_SceneHandle == -1 || m_Scene == nullptr)
        return;
    m_Scene->GetNodes()[m_SceneHandle].layer = int32_t(GetLayer());
}

// Forces the renderer's transform to count as changed, so its placement is computed again. Outside
// a scene this isn't needed, because AddToScene forces a change itself.
void Renderer::MarkTransformDirty()
{
    if (m_SceneHandle == -1)
        return;
    RendererUpdateManager* manager = GetRendererUpdateManagerPtr();
    Transform* transform = GetTransformPtr();
    if (manager != nullptr && transform != nullptr)
        ForceTransformChanged(*transform, manager->GetForcedChangeMask());
}
