/*
 * Draws a sprite through the render node queue and keeps the geometry behind it current. In simple
 * mode a renderer uses the render data owned by its sprite; in sliced and tiled modes it owns a
 * separate SpriteRenderData that a job fills. Changes that affect geometry or bounds end in
 * Regenerate, which starts that job, refreshes the local box and sends the tiling message. Node
 * preparation then takes a mesh reference per node: the job path accepts only data that is already
 * uploaded and defers other renderers to the main thread, which may wait, upload and load. The
 * owned render data sits in a global list, so that a device reset can drop its buffers.
 */
#include "Runtime/Graphics/SpriteRenderer.h"

#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Core/Messages/MessageIdentifiers.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Core/Transform/TransformHierarchy.h"
#include "Runtime/Core/Transform/TransformSpace.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/GI/RendererScene.h"
#include "Runtime/GfxDevice/GfxDeviceResourceCallbacks.h"
#include "Runtime/Graphics/RendererAnimationBinding.h"
#include "Runtime/Graphics/RendererNodeBase.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Graphics/SpriteDrawing.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "Runtime/Services/Geometry/Intersection.h"
#include "Runtime/Services/Jobs/Jobs.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/SharedMaterialData.h"

#include <algorithm>
#include <cmath>

namespace
{
// The world matrix of the sprite's own transform composed up to the root,
// the local box carried by it, and the hierarchy's transform type without
// the odd-negative-scale bit.
void UpdateSpriteRendererTransforms(void* jobData, uint32_t, const TransformAccess* transforms, uint32_t count)
{
    const RendererUpdateJobData& data = *static_cast<const RendererUpdateJobData*>(jobData);
    for (uint32_t i = 0; i < count; ++i)
    {
        // The job receives transforms, not renderers, so the component is looked up through the
        // game object. An entry that has lost its transform, game object or sprite renderer is
        // skipped.
        Transform* transform = transforms[i].hierarchy->transforms[transforms[i].index];
        GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        SpriteRenderer* renderer = gameObject != nullptr ? gameObject->QueryComponent<SpriteRenderer>() : nullptr;
        if (renderer == nullptr)
            continue;
        // Never redirected to a static-batch root.
        const TransformAccess access = transforms[i];
        const int32_t index = int32_t(access.index);
        WriteRendererTransform(*renderer, renderer->GetSceneHandle(), renderer->GetScene(), data,
                               GetLocalToWorldMatrix(*access.hierarchy, index),
                               GetWorldTransformType(*access.hierarchy, index) & ~uint32_t(kOddNegativeScaleTransform));
    }
}

// Gathers the per-renderer values of a node. The result points at the render data without taking a
// reference; only the mesh is counted, by the caller. A mask interaction outside 0 to 2 is passed
// on as 0, so a stored 7 draws like 0.
SpriteNodeSource SourceOf(const SpriteRenderer& renderer, const Sprite& sprite, const SpriteRenderData& data)
{
    const int32_t mask = renderer.GetMaskInteraction();
    return SpriteNodeSource{&data,
                            sprite.GetSpriteID(),
                            renderer.GetColor(),
                            renderer.GetFlipX(),
                            renderer.GetFlipY(),
                            mask >= 0 && mask <= 2 ? uint32_t(mask) : 0u};
}

// Job threads: never loads or uploads; sprites whose render data is not
// ready and renderers whose materials are not go to the main thread.
int32_t PrepareSpriteRenderNodesJob(RenderNodeBatchContext& context, const VisibleRenderer* items, size_t count,
                                    RenderNode* nodes, int32_t nodeIndex, void* prepared)
{
    // The shared material data that PrepareSpriteNodeFallback acquired, or null when there is no
    // default material. It is borrowed here; CleanupSpriteNodeFallback drops the reference.
    SharedMaterialData* fallback = static_cast<SharedMaterialData*>(prepared);
    RenderNodeQueue& queue = *context.queue;
    const bool probes = (queue.GetPreparationFlags() & kRenderNodeQueueProbes) != 0;
    for (size_t i = 0; i < count; ++i)
    {
        // The run of sprites ends at the first item of another type, and the returned index tells
        // the caller how many node slots were filled.
        if ((items[i].rendererType & 0x3F) != kRendererTypeSprite)
            break;
        Renderer* base = items[i].renderer;
        if (base == nullptr || (items[i].flags & kVisibleRendererNoDefaultNode) != 0)
            continue;
        // The type bits come from the visibility item, so the object itself is checked before the
        // cast below. An object of another class goes to the main thread, where its own
        // FillRenderNode handles it.
        if (!base->Is<SpriteRenderer>())
        {
            DeferRenderNodeToMainThread(context, i);
            continue;
        }
        SpriteRenderer& renderer = static_cast<SpriteRenderer&>(*base);
        const Sprite* sprite = renderer.GetCachedSprite();
        if (sprite == nullptr)
            continue;
        // Tested before GetRenderData, which would otherwise wait for a pending fill job on this
        // job thread.
        if (!renderer.IsRenderDataReady())
        {
            DeferRenderNodeToMainThread(context, i);
            continue;
        }
        // Ready means no fill job is pending: this does not wait.
        SpriteRenderData* data = renderer.GetRenderData();
        // From here this iteration owns one mesh reference. Each way out must either release it or
        // leave it with a finished node.
        SharedMeshData* mesh = data != nullptr ? data->AcquireMeshData() : nullptr;
        if (mesh == nullptr || !CheckSpriteMeshData(*mesh))
        {
            if (mesh != nullptr)
                mesh->Release();
            continue;
        }
        // The slot is only claimed by the increment at the end of the loop. A renderer that gives
        // up after this point leaves a half-written node, which the next renderer overwrites.
        RenderNode& node = nodes[nodeIndex];
        renderer.FillNodeBase(node, 0.0f);
        if (probes)
            renderer.FillProbeData(node, context.lighting);
        // On failure the references gathered so far are undone by hand, because the abandoned node
        // will never be cleaned up: first the custom properties, then the mesh. The main thread
        // then builds the node from the start.
        if (!renderer.FillNodeMaterialsNoLoad(node, queue, context.sideData, fallback))
        {
            if (node.rendererData.customProperties != nullptr)
                node.rendererData.customProperties->Release();
            mesh->Release();
            DeferRenderNodeToMainThread(context, i);
            continue;
        }
        // The mesh reference passes to the node here, which is why this path has no release.
        FillSpriteRenderNode(node, mesh, SourceOf(renderer, *sprite, *data),
                             AllocateRenderNodeSideData(context, sizeof(SpriteRenderNodeData)));
        ++nodeIndex;
    }
    return nodeIndex;
}

// Main-thread counterpart of the job, for one item. It returns nodeIndex unchanged when nothing
// was written and nodeIndex + 1 when the slot was used, so skipped items leave no gap between
// nodes.
int32_t PrepareSpriteRenderNodes(RenderNodeQueue& queue, const VisibleRenderer& item, int32_t nodeIndex, void*)
{
    Renderer* base = item.renderer;
    if (base == nullptr || (item.flags & kVisibleRendererNoDefaultNode) != 0)
        return nodeIndex;
    if (!base->Is<SpriteRenderer>())
    {
        // An object of another class fills the node through its own virtual method; -1 means that
        // it produced none, and the slot stays free.
        RenderNodeRequest request{base, 0.0f, nodeIndex, &queue.GetMainThreadPages()};
        return base->FillRenderNode(queue, request) != -1 ? nodeIndex + 1 : nodeIndex;
    }
    SpriteRenderer& renderer = static_cast<SpriteRenderer&>(*base);
    Sprite* sprite = renderer.GetCachedSprite();
    // PrepareRenderData may wait and upload, which the job path must not do. It has to run before
    // the mesh is acquired, so that the reference is taken on the prepared data.
    if (sprite == nullptr || !renderer.PrepareRenderData())
        return nodeIndex;
    SpriteRenderData* data = renderer.GetRenderData();
    SharedMeshData* mesh = data != nullptr ? data->AcquireMeshData() : nullptr;
    if (mesh == nullptr || !CheckSpriteMeshData(*mesh))
    {
        if (mesh != nullptr)
            mesh->Release();
        return nodeIndex;
    }
    RenderNode& node = queue.GetNodes()[nodeIndex];
    renderer.FillNodeBase(node, 0.0f);
    if ((queue.GetPreparationFlags() & kRenderNodeQueueProbes) != 0)
        renderer.FillProbeData(node, queue.GetLightingContext());
    // Unlike the job's variant, this call has no failure result to handle, so the mesh reference
    // needs no undo after it.
    renderer.FillNodeMaterials(node, queue, queue.GetMainThreadPages());
    FillSpriteRenderNode(node, mesh, SourceOf(renderer, *sprite, *data),
                         AllocateRenderNodePages(queue, queue.GetMainThreadPages(), sizeof(SpriteRenderNodeData)));
    return nodeIndex + 1;
}

// Runs ahead of the node jobs, since they may not load a material themselves. The acquired
// reference keeps the data alive until CleanupSpriteNodeFallback; null is a valid result.
void* PrepareSpriteNodeFallback()
{
    Material* fallback = Material::GetDefaultMaterial();
    return fallback != nullptr ? fallback->AcquireSharedMaterialData() : nullptr;
}

void CleanupSpriteNodeFallback(void* prepared)
{
    if (prepared != nullptr)
        static_cast<SharedMaterialData*>(prepared)->Release();
}

// Every renderer's generated render data, so that a device reset reaches
// them all. Main thread only.
dynamic_array<SpriteRenderData*>& SlicedRenderDataList()
{
    // Built on first use, so renderers can register without depending on the order in which
    // statics of other files are constructed.
    static dynamic_array<SpriteRenderData*> s_List(kMemSprites);
    return s_List;
}

void CreateMaskStencilStates()
{
    CreateSpriteMaskStencilStates();
}

// Connects the class to the node queue, the transform update and the device callbacks. The
// IsRegistered tests keep a repeated initialization from adding the same callback twice.
void InitializeSpriteRendererClass()
{
    RegisterSpriteRenderNodeCallbacks();
    if (RendererUpdateManager* manager = GetRendererUpdateManagerPtr())
        manager->RegisterType(kRendererTypeSprite, &UpdateSpriteRendererTransforms, &PrepareRendererBatchJobData,
                              &PrepareRendererSingleJobData, &IntegrateRendererJobData);
    EngineCallbacks& callbacks = EngineCallbacks::Get();
    if (!callbacks.initializedEngineGraphics.IsRegistered(&CreateMaskStencilStates))
        callbacks.initializedEngineGraphics.Register(&CreateMaskStencilStates);
    // Pairs with the released callback below: a device reset drops the stencil states together
    // with the sliced buffers, and this creates the states again. The sliced buffers are not
    // rebuilt here but by the next PrepareRenderData.
    if (!GetGfxResourcesRecreatedCallbacks().IsRegistered(&CreateMaskStencilStates))
        GetGfxResourcesRecreatedCallbacks().Register(&CreateMaskStencilStates);
    if (!GetGfxResourcesReleasedCallbacks().IsRegistered(&ReleaseSlicedRenderDataBuffers))
        GetGfxResourcesReleasedCallbacks().Register(&ReleaseSlicedRenderDataBuffers);
    RegisterSpriteRendererAnimationBinding();
    InstallSpriteTilingGenerator();
}

void CleanupSpriteRendererClass()
{
    // Null callbacks take the place of the node functions, so the queue no longer calls into this
    // class.
    RegisterRenderNodeType(kRendererTypeSprite, nullptr, nullptr, nullptr, nullptr);
    if (RendererUpdateManager* manager = GetRendererUpdateManagerPtr())
        manager->UnregisterType(kRendererTypeSprite);
    GetGfxResourcesRecreatedCallbacks().Unregister(&CreateMaskStencilStates);
    GetGfxResourcesReleasedCallbacks().Unregister(&ReleaseSlicedRenderDataBuffers);
    CleanupSpriteRendererAnimationBinding();
}
} // namespace

void RegisterSpriteRenderNodeCallbacks()
{
    RegisterRenderNodeType(kRendererTypeSprite, &PrepareSpriteRenderNodes, &PrepareSpriteRenderNodesJob,
                           &PrepareSpriteNodeFallback, &CleanupSpriteNodeFallback);
}

// Each entry must be listed once: UnregisterSlicedRenderData removes a single entry, so a second
// one would outlive the render data and dangle. The search is linear in the number of renderers.
void RegisterSlicedRenderData(SpriteRenderData* data)
{
    dynamic_array<SpriteRenderData*>& list = SlicedRenderDataList();
    if (std::find(list.begin(), list.end(), data) != list.end())
    {
        LogReport(kLogModeWarning, "Attempt to insert 9Slice RenderData twice");
        return;
    }
    list.push_back(data);
}

// The last entry moves into the gap, so removal shifts nothing but the list keeps no order. Data
// that is not listed is ignored.
void UnregisterSlicedRenderData(SpriteRenderData* data)
{
    dynamic_array<SpriteRenderData*>& list = SlicedRenderDataList();
    auto found = std::find(list.begin(), list.end(), data);
    if (found == list.end())
        return;
    *found = list.back();
    list.pop_back();
}

size_t GetSlicedRenderDataCount()
{
    return SlicedRenderDataList().size();
}

bool IsSlicedRenderDataListed(const SpriteRenderData* data)
{
    const dynamic_array<SpriteRenderData*>& list = SlicedRenderDataList();
    return std::find(list.begin(), list.end(), data) != list.end();
}

void ReleaseSlicedRenderDataBuffers()
{
    for (SpriteRenderData* data : SlicedRenderDataList())
        data->InvalidateGPUBuffers();
    ReleaseSpriteMaskStencilStates();
}

CORVA_IMPLEMENT_OBJECT_CLASS(SpriteRenderer, &InitializeSpriteRendererClass, nullptr, &CleanupSpriteRendererClass);
CORVA_IMPLEMENT_OBJECT_SERIALIZE(SpriteRenderer)

SpriteRenderer::SpriteRenderer(MemLabel label, ObjectCreationMode mode)
    : Renderer(label, mode, kRendererTypeSprite), m_Color(1.0f, 1.0f, 1.0f, 1.0f), m_FlipX(false), m_FlipY(false),
      m_CachedSprite(nullptr), m_SpriteUserNode(this), m_MaskInteraction(0), m_Size(1.0f, 1.0f),
      m_DrawMode(kSpriteDrawModeSimple), m_AdaptiveModeThreshold(0.5f), m_SpriteTileMode(kSpriteTileModeContinuous),
      m_PreviousDrawMode(kSpriteDrawModeSimple), m_WasSpriteAssigned(false)
{
    SetCastShadows(0);
    SetReceiveShadows(false);
    // An empty box until a sprite is linked; UpdateSpriteLink and Regenerate replace it.
    m_TransformInfo.localAABB = kZeroAABB;
    // Created in every draw mode, even though simple mode never draws it, and listed at once so
    // that a device reset finds it.
    m_SlicedRenderData = CORVA_NEW(SpriteRenderData, label)();
    RegisterSlicedRenderData(m_SlicedRenderData);
}

SpriteRenderer::~SpriteRenderer()
{
    // Normally gone with CleanupBeforeDestroy; an object never set up still
    // owns it.
    if (m_SlicedRenderData != nullptr)
    {
        UnregisterSlicedRenderData(m_SlicedRenderData);
        CORVA_DELETE(m_SlicedRenderData, GetMemoryLabel());
    }
}

void SpriteRenderer::CleanupBeforeDestroy()
{
    // Leaves the sprite's user list first, so that the sprite cannot reach a renderer that is
    // being taken apart.
    m_SpriteUserNode.RemoveFromList();
    Super::CleanupBeforeDestroy();
    // A running fill job holds its own reference on the mesh data.
    m_GenerationJob = JobWaitHandle();
    if (m_SlicedRenderData != nullptr)
    {
        UnregisterSlicedRenderData(m_SlicedRenderData);
        CORVA_DELETE(m_SlicedRenderData, GetMemoryLabel());
        // Null tells the destructor that the data is already unlisted and deleted.
        m_SlicedRenderData = nullptr;
    }
}

void SpriteRenderer::Reset()
{
    Super::Reset();
    m_DrawMode = kSpriteDrawModeSimple;
    m_AdaptiveModeThreshold = 0.5f;
    m_SpriteTileMode = kSpriteTileModeContinuous;
    m_PreviousDrawMode = kSpriteDrawModeSimple;
    m_Size = Vector2f(1.0f, 1.0f);
    m_MaskInteraction = 0;
}

void SpriteRenderer::ResetFromContext()
{
    Super::ResetFromContext();
    SetMaterialCount(1);
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    // Instance ID 0 leaves the slot without a material when the graphics settings do not exist.
    SetMaterial(settings != nullptr ? settings->GetSpritesDefaultMaterial() : 0, 0);
    if (m_DrawMode != kSpriteDrawModeSimple)
    {
        // The mode changes before Regenerate, which compares the old box with the box of the new
        // mode to keep the size in the world. m_Size follows afterwards, since simple mode does
        // not use it for the bounds.
        m_DrawMode = kSpriteDrawModeSimple;
        Regenerate(true);
    }
    if (const Sprite* sprite = m_Sprite.Resolve())
        m_Size = GetSpriteSizeInUnits(*sprite);
}

// The order matters: the sprite link has to be current before the size is read from it, and both
// before Regenerate builds the mesh from them.
void SpriteRenderer::AfterLoad(int32_t mode)
{
    Super::AfterLoad(mode);
    UpdateMaterialProperties();
    UpdateSpriteLink();
    bool keepWorldSize = false;
    if ((mode & 7) == 0)
    {
        // A sprite that appears where none was assigned brings its own size; otherwise the stored
        // m_Size stands.
        if (!m_WasSpriteAssigned && m_CachedSprite != nullptr)
            m_Size = GetSpriteSizeInUnits(*m_CachedSprite);
        keepWorldSize = m_PreviousDrawMode != m_DrawMode;
    }
    m_PreviousDrawMode = m_DrawMode;
    WaitForGeneration();
    Regenerate(keepWorldSize);
}

Vector2f SpriteRenderer::GetSpriteSizeInUnits(const Sprite& sprite) const
{
    // Pixels divided by pixels per unit: a 256 by 128 rectangle at 100 pixels per unit gives 2.56
    // by 1.28 units.
    const float units = sprite.GetPixelsToUnits();
    return Vector2f(sprite.GetRect().width / units, sprite.GetRect().height / units);
}

int32_t SpriteRenderer::GetEffectiveDrawMode() const
{
    // Any stored value other than sliced or tiled counts as simple, so the rest of the code can
    // rely on three modes.
    return m_DrawMode == kSpriteDrawModeSliced || m_DrawMode == kSpriteDrawModeTiled ? m_DrawMode
                                                                                     : kSpriteDrawModeSimple;
}

void SpriteRenderer::SetSprite(int32_t spriteInstanceID)
{
    if (spriteInstanceID == m_Sprite.GetInstanceID())
        return;
    const Sprite* next = PPtr<Sprite>(spriteInstanceID).Resolve();
    // Must look at the old reference before it is overwritten. Only the step from no sprite to a
    // sprite takes over the sprite's size; replacing one sprite by another keeps m_Size.
    if (m_Sprite.Resolve() == nullptr && next != nullptr)
        m_Size = GetSpriteSizeInUnits(*next);
    m_Sprite = PPtr<Sprite>(spriteInstanceID);
    UpdateMaterialProperties();
    UpdateSpriteLink();
    Regenerate(false);
}

// Does the work of SetSprite without its early return on an equal ID, so changes inside the same
// sprite also reach the material properties, the mesh and the bounds.
void SpriteRenderer::RefreshSprite()
{
    UpdateMaterialProperties();
    UpdateSpriteLink();
    Regenerate(false);
}

// Resolves the reference once and caches the pointer, which the node jobs read instead of
// resolving it themselves. The renderer also moves from the old sprite's user list to the new
// one's; with no sprite it is in no list and its box is zero.
void SpriteRenderer::UpdateSpriteLink()
{
    Sprite* sprite = m_Sprite.Resolve();
    if (sprite == m_CachedSprite)
        return;
    m_CachedSprite = sprite;
    m_TransformInfo.localAABB = GetLocalBounds(GetEffectiveDrawMode() != kSpriteDrawModeSimple);
    if (IsInScene())
        MarkTransformDirty();
    m_SpriteUserNode.RemoveFromList();
    if (sprite != nullptr)
        sprite->GetUsers().push_front(m_SpriteUserNode);
}

// Flipping does not enter the mesh fill. It changes the bounds here and reaches the drawing
// through the node source.
void SpriteRenderer::SetFlipX(bool flip)
{
    m_FlipX = flip;
    Regenerate(false);
}

void SpriteRenderer::SetFlipY(bool flip)
{
    m_FlipY = flip;
    Regenerate(false);
}

void SpriteRenderer::SetMaskInteraction(int32_t interaction)
{
    // Masking affects neither geometry nor bounds, so only the property sheet is refreshed. Node
    // preparation reads the value anew.
    m_MaskInteraction = interaction;
    UpdateMaterialProperties();
}

void SpriteRenderer::SetDrawMode(int32_t mode)
{
    if (mode == m_DrawMode)
        return;
    m_DrawMode = mode;
    Regenerate(false);
}

void SpriteRenderer::SetSize(const Vector2f& size)
{
    if (size == m_Size)
        return;
    m_Size = size;
    Regenerate(false);
}

void SpriteRenderer::SetSpriteTileMode(int32_t mode)
{
    if (mode == m_SpriteTileMode)
        return;
    m_SpriteTileMode = mode;
    Regenerate(false);
}

void SpriteRenderer::SetAdaptiveModeThreshold(float threshold)
{
    if (threshold == m_AdaptiveModeThreshold)
        return;
    m_AdaptiveModeThreshold = threshold;
    Regenerate(false);
}

AABB SpriteRenderer::GetLocalBounds(bool sizedMode) const
{
    const Sprite* sprite = m_Sprite.Resolve();
    if (sprite == nullptr)
        return kZeroAABB;
    if (!sizedMode)
        return sprite->GetBounds(Vector2f(0.0f, 0.0f), m_FlipX, m_FlipY);
    const float w = m_Size.x;
    const float h = m_Size.y;
    const Vector2f& pivot = sprite->GetPivot();
    const float sx = m_FlipX ? -1.0f : 1.0f;
    const float sy = m_FlipY ? -1.0f : 1.0f;
    // Opposite corners around the pivot. With size 2 by 1, pivot (0.25, 0) and no flip, x runs
    // from -0.5 to 1.5 and y from 0 to 1. With flip X, a.x is 0.5 and b.x is -1.5, so the corners
    // trade places and Min and Max below restore the order. The 0.1 gives the flat sprite some
    // depth.
    const Vector3f a(-sx * pivot.x * w, -sy * pivot.y * h, -0.1f);
    const Vector3f b(sx * (1.0f - pivot.x) * w, sy * (1.0f - pivot.y) * h, 0.1f);
    const Vector3f lo = Min(a, b);
    const Vector3f hi = Max(a, b);
    return AABB((lo + hi) * 0.5f, (hi - lo) * 0.5f);
}

void SpriteRenderer::GetTilingProperty(SpriteTilingProperty& property) const
{
    // The draw mode is written even without a sprite; the other fields then keep what the caller's
    // property already held.
    property.drawMode = GetEffectiveDrawMode();
    const Sprite* sprite = m_CachedSprite;
    if (sprite == nullptr)
        return;
    const float units = sprite->GetPixelsToUnits();
    const Vector4f& border = sprite->GetBorder();
    // The border is stored in pixels while the sizes are in units, so it is scaled like them: 10
    // pixels at 100 per unit become 0.1.
    property.border = Vector4f(border.x / units, border.y / units, border.z / units, border.w / units);
    property.pivot = sprite->GetPivot();
    property.oldSize = GetSpriteSizeInUnits(*sprite);
    property.newSize = m_Size;
    property.adaptiveTiling = m_SpriteTileMode == kSpriteTileModeAdaptive;
    property.adaptiveTilingThreshold = m_AdaptiveModeThreshold;
}

SpriteTilingProperty SpriteRenderer::GetSpriteTilingProperty() const
{
    SpriteTilingProperty property;
    GetTilingProperty(property);
    return property;
}

void SpriteRenderer::UpdateMaterialProperties()
{
    const Sprite* sprite = m_Sprite.Resolve();
    if (sprite == nullptr)
        return;
    static FastPropertyName s_MainTex, s_AlphaTex, s_MainTexTexelSize, s_EnableExternalAlpha, s_MaskEnabled;
    // The initializer of a local static runs once, even with concurrent callers, so the names are
    // looked up on the first call only.
    static const bool s_Named = []
    {
        s_MainTex.Init("_MainTex");
        s_AlphaTex.Init("_AlphaTex");
        s_MainTexTexelSize.Init("_MainTex_TexelSize");
        s_EnableExternalAlpha.Init("_EnableExternalAlpha");
        s_MaskEnabled.Init("_MaskInteractionEnabled");
        return true;
    }();
    (void)s_Named;
    ShaderPropertySheet& sheet = GetOrCreateCustomProperties();
    sheet.ReserveProperties(3);
    const Texture2D* texture = sprite->GetRenderData().texture.Resolve();
    sheet.SetTextureWithId(TexturePropertyNames(s_MainTex), texture != nullptr ? texture->GetTextureID() : TextureID(),
                           2, 0);
    // Texel size in x and y, texture width and height in z and w. All four stay 0 without a
    // texture, so values of an earlier texture do not linger.
    Vector4f texelSize(0.0f, 0.0f, 0.0f, 0.0f);
    if (texture != nullptr)
    {
        const Vector2f texel = texture->GetTexelSize();
        texelSize = Vector4f(texel.x, texel.y, float(texture->GetDataWidth()), float(texture->GetDataHeight()));
    }
    sheet.SetVector(s_MainTexTexelSize, texelSize);
    sheet.SetFloat(s_MaskEnabled, m_MaskInteraction != 0 ? 1.0f : 0.0f);
    // Comes last because the hash has to cover the values set above.
    sheet.ComputeHash();
}

// Brings everything derived from the sprite and the settings up to date. In simple mode no mesh is
// generated, but the bounds and the message still follow.
void SpriteRenderer::Regenerate(bool keepWorldSize)
{
    const Sprite* sprite = m_CachedSprite;
    if (sprite == nullptr)
    {
        m_WasSpriteAssigned = false;
        const SharedMeshData* mesh = m_SlicedRenderData != nullptr ? m_SlicedRenderData->GetMeshData() : nullptr;
        // Without a sprite the generated geometry is of no use. It is thrown away only if it holds
        // vertices, so repeated calls do not allocate anew each time.
        if (mesh != nullptr && mesh->m_VertexData.GetVertexCount() != 0)
            ReplaceSlicedRenderData();
        return;
    }
    m_WasSpriteAssigned = true;
    // Has to run before the box is overwritten below, since it measures the old size from
    // m_TransformInfo.localAABB.
    if (keepWorldSize)
        PreserveWorldSize();
    const int32_t drawMode = GetEffectiveDrawMode();
    if (drawMode != kSpriteDrawModeSimple && m_SlicedRenderData != nullptr)
    {
        m_SlicedRenderData->texture = sprite->GetRenderData().texture;
        m_SlicedRenderData->alphaTexture = sprite->GetRenderData().alphaTexture;
        // The previous fill writes the same mesh data: it finishes first.
        WaitForGeneration();
        // Writable data is requested because render nodes may still hold the previous geometry,
        // which must not change while they draw it.
        SharedMeshData* mesh = m_SlicedRenderData->AcquireWritableMeshData();
        Generate9SliceMesh(m_GenerationJob, mesh, m_Size, drawMode, m_SpriteTileMode == kSpriteTileModeAdaptive,
                           *sprite, m_AdaptiveModeThreshold);
        // The device buffers were made from the earlier geometry. Until the next upload
        // IsRenderDataReady stays false, which sends this renderer to the main thread.
        m_SlicedRenderData->InvalidateGPUBuffers();
    }
    m_TransformInfo.localAABB = GetLocalBounds(drawMode != kSpriteDrawModeSimple);
    if (IsInScene())
        MarkTransformDirty();
    SpriteTilingProperty property;
    GetTilingProperty(property);
    MessageData data;
    data.SetData(&property, &TypeRecords::SpriteTilingProperty);
    SendMessage(kOnSpriteTilingPropertyChange, data);
}

void SpriteRenderer::ReplaceSlicedRenderData()
{
    // The fill job must end before its target is deleted, and the old pointer must leave the list
    // before it dangles. The new object is listed straight away, like the one made in the
    // constructor.
    WaitForGeneration();
    UnregisterSlicedRenderData(m_SlicedRenderData);
    CORVA_DELETE(m_SlicedRenderData, GetMemoryLabel());
    m_SlicedRenderData = CORVA_NEW(SpriteRenderData, GetMemoryLabel())();
    RegisterSlicedRenderData(m_SlicedRenderData);
}

void SpriteRenderer::PreserveWorldSize()
{
    const AABB current = m_TransformInfo.localAABB;
    if (!IsFiniteAABB(current))
        return;
    Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->QueryComponent<Transform>() : nullptr;
    if (transform == nullptr)
        return;
    const AABB next = GetLocalBounds(GetEffectiveDrawMode() != kSpriteDrawModeSimple);
    // The scale absorbs the ratio of old to new extent. With an old extent of 1.28, a new one of
    // 0.5 and scale 1, the scale becomes 2.56, and 0.5 * 2.56 is 1.28 again. The z scale is left
    // alone.
    const Vector3f& e = current.GetExtent();
    const Vector3f& n = next.GetExtent();
    Vector3f scale = transform->GetLocalScale();
    // An axis without extent afterwards keeps its scale: no division by 0.
    if (n.x != 0.0f)
        scale.x = scale.x * e.x / n.x;
    if (n.y != 0.0f)
        scale.y = scale.y * e.y / n.y;
    transform->SetLocalScale(scale);
}

void SpriteRenderer::WaitForGeneration()
{
    if (!m_GenerationJob.IsEmpty())
        WaitForJobs(m_GenerationJob);
}

// The result belongs to the sprite in simple mode, where other renderers may share it, and to this
// renderer otherwise. The wait makes sure that the caller never sees a half-filled mesh.
SpriteRenderData* SpriteRenderer::GetRenderData()
{
    Sprite* sprite = m_CachedSprite;
    if (sprite == nullptr)
        return nullptr;
    if (GetEffectiveDrawMode() == kSpriteDrawModeSimple)
        return &sprite->GetRenderData();
    WaitForGeneration();
    return m_SlicedRenderData;
}

// Only reads state and never waits, so node jobs can call it. The generation handle has to be
// empty too, because a fill may still be writing the mesh.
bool SpriteRenderer::IsRenderDataReady() const
{
    const Sprite* sprite = m_CachedSprite;
    if (sprite == nullptr)
        return false;
    if (GetEffectiveDrawMode() == kSpriteDrawModeSimple)
        return sprite->IsRenderDataReady();
    return m_SlicedRenderData != nullptr && m_SlicedRenderData->GetMeshBuffers() != nullptr &&
           !m_SlicedRenderData->NeedsUVs() && !m_SlicedRenderData->NeedsUpload() && m_GenerationJob.IsEmpty();
}

// True does not promise drawable geometry: without a sprite there is nothing to prepare and the
// answer is still true. Callers check the sprite and the mesh themselves.
bool SpriteRenderer::PrepareRenderData()
{
    Sprite* sprite = m_CachedSprite;
    if (sprite == nullptr)
        return true;
    if (GetEffectiveDrawMode() == kSpriteDrawModeSimple)
        return sprite->PrepareRenderData();
    // The upload reads what the fill job writes.
    WaitForGeneration();
    if (m_SlicedRenderData != nullptr)
        m_SlicedRenderData->UploadToGPU();
    return true;
}

// Adds a single node on request and returns its index, or -1 when nothing can be drawn. It does
// not upload; it only waits for a pending fill through GetRenderData.
int32_t SpriteRenderer::FillRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request)
{
    if (GetMaterialCount() >= 2)
    {
        GameObject* gameObject = GetGameObjectPtr();
        const core::string message =
            FormatString("%s has more than 1 material attached to its SpriteRenderer. Use Debug Inspector to reset the "
                         "SpriteRenderer's material list.",
                         gameObject != nullptr ? gameObject->GetName() : "");
        LogReport(kLogModeWarning, message.c_str(), GetInstanceID());
        return -1;
    }
    SpriteRenderData* data = GetRenderData();
    if (data == nullptr)
        return -1;
    SharedMeshData* mesh = data->AcquireMeshData();
    if (mesh == nullptr)
        return -1;
    // Drawable means exactly one submesh, at least one vertex and at least one index. The index
    // buffer counts bytes and an index takes two, hence the 2. The checks come before the base
    // call, so a rejected mesh leaves no node behind.
    if (mesh->m_SubMeshes.size() != 1 || mesh->m_VertexData.GetVertexCount() == 0 || mesh->m_IndexBuffer.size() < 2)
    {
        mesh->Release();
        return -1;
    }
    const int32_t index = Renderer::FillRenderNode(queue, request);
    RenderNode& node = queue.GetNodes()[index];
    // The base call may have set up probe use; nodes made on this path carry none, so the usage
    // bits and both indices are cleared together.
    node.rendererData.settings &= ~uint32_t(kReflectionProbeUsageMask | kLightProbeUsageMask);
    node.lightProbeProxyVolumeIndex = kNoProbeIndex;
    node.reflectionProbeIndices[0] = kNoProbeIndex;
    FillSpriteRenderNode(node, mesh, SourceOf(*this, *m_CachedSprite, *data),
                         AllocateRenderNodePages(queue, queue.GetMainThreadPages(), sizeof(SpriteRenderNodeData)));
    node.batchingFlags = 1;
    queue.NoteHeldReferences();
    return index;
}
