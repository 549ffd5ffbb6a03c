#include "Runtime/Graphics/SpriteRenderer.h"

#include "Runtime/Core/Messages/MessageIdentifiers.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Core/Transform/TransformHierarchy.h"
#include "Runtime/Core/Transform/TransformSpace.h"
#include "Runtime/GI/RendererScene.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Graphics/SpriteDrawing.h"
#include "Runtime/Services/Geometry/Intersection.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/SharedMaterialData.h"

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

// Bit 29 of a visible entry's flags: the entry makes no node.
constexpr uint32_t kVisibleRendererSkipNode = 1u << 29;

SpriteNodeSource SourceOf(const SpriteRenderer& renderer, const Sprite& sprite)
{
    return SpriteNodeSource{&sprite.GetRenderData(), sprite.GetSpriteID(), renderer.GetColor(),
                            renderer.GetFlipX(),     renderer.GetFlipY(),  renderer.GetMaskInteraction()};
}

// Job threads: never loads or uploads; sprites whose render data is not
// ready and renderers whose materials are not go to the main thread.
int32_t PrepareSpriteRenderNodesJob(RenderNodeBatchContext& context, const VisibleRenderer* items, size_t count,
                                    RenderNode* nodes, int32_t nodeIndex, void* prepared)
{
    SharedMaterialData* fallback = static_cast<SharedMaterialData*>(prepared);
    RenderNodeQueue& queue = *context.queue;
    const bool probes = (queue.GetPreparationFlags() & kRenderNodeQueueProbes) != 0;
    for (size_t i = 0; i < count; ++i)
    {
        if ((items[i].rendererType & 0x3F) != kRendererTypeSprite)
            break;
        Renderer* base = items[i].renderer;
        if (base == nullptr || (items[i].flags & kVisibleRendererSkipNode) != 0)
            continue;
        if (!base->Is<SpriteRenderer>())
        {
            DeferRenderNodeToMainThread(context, i);
            continue;
        }
        SpriteRenderer& renderer = static_cast<SpriteRenderer&>(*base);
        const Sprite* sprite = renderer.GetCachedSprite();
        if (sprite == nullptr)
            continue;
        if (!sprite->IsRenderDataReady())
        {
            DeferRenderNodeToMainThread(context, i);
            continue;
        }
        SharedMeshData* mesh = sprite->GetRenderData().AcquireMeshData();
        if (mesh == nullptr || !CheckSpriteMeshData(*mesh))
        {
            if (mesh != nullptr)
                mesh->Release();
            continue;
        }
        RenderNode& node = nodes[nodeIndex];
        renderer.FillNodeBase(node, 0.0f);
        if (probes)
            renderer.FillProbeData(node, context.lighting);
        if (!renderer.FillNodeMaterialsNoLoad(node, queue, context.sideData, fallback))
        {
            if (node.rendererData.customProperties != nullptr)
                node.rendererData.customProperties->Release();
            mesh->Release();
            DeferRenderNodeToMainThread(context, i);
            continue;
        }
        FillSpriteRenderNode(node, mesh, SourceOf(renderer, *sprite),
                             AllocateRenderNodeSideData(context, sizeof(SpriteRenderNodeData)));
        ++nodeIndex;
    }
    return nodeIndex;
}

int32_t PrepareSpriteRenderNodes(RenderNodeQueue& queue, const VisibleRenderer& item, int32_t nodeIndex, void*)
{
    Renderer* base = item.renderer;
    if (base == nullptr || (item.flags & kVisibleRendererSkipNode) != 0)
        return nodeIndex;
    if (!base->Is<SpriteRenderer>())
    {
        RenderNodeRequest request{base, 0.0f, nodeIndex, &queue.GetMainThreadPages()};
        return base->FillRenderNode(queue, request) != -1 ? nodeIndex + 1 : nodeIndex;
    }
    SpriteRenderer& renderer = static_cast<SpriteRenderer&>(*base);
    Sprite* sprite = renderer.GetSprite();
    if (sprite == nullptr || !sprite->PrepareRenderData())
        return nodeIndex;
    SharedMeshData* mesh = sprite->GetRenderData().AcquireMeshData();
    if (mesh == nullptr || !CheckSpriteMeshData(*mesh))
    {
        if (mesh != nullptr)
            mesh->Release();
        return nodeIndex;
    }
    RenderNode& node = queue.GetNodes()[nodeIndex];
    renderer.FillNodeBase(node, 0.0f);
    if ((queue.GetPreparationFlags() & kRenderNodeQueueProbes) != 0)
        renderer.FillProbeData(node, nullptr);
    renderer.FillNodeMaterials(node, queue, queue.GetMainThreadPages());
    FillSpriteRenderNode(node, mesh, SourceOf(renderer, *sprite),
                         AllocateRenderNodePages(queue, queue.GetMainThreadPages(), sizeof(SpriteRenderNodeData)));
    return nodeIndex + 1;
}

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

void InitializeSpriteRendererClass()
{
    RegisterSpriteRenderNodeCallbacks();
    if (RendererUpdateManager* manager = GetRendererUpdateManagerPtr())
        manager->RegisterType(kRendererTypeSprite, &UpdateSpriteRendererTransforms, &PrepareRendererBatchJobData,
                              &PrepareRendererSingleJobData, &IntegrateRendererJobData);
}

void CleanupSpriteRendererClass()
{
    RegisterRenderNodeType(kRendererTypeSprite, nullptr, nullptr, nullptr, nullptr);
    if (RendererUpdateManager* manager = GetRendererUpdateManagerPtr())
        manager->UnregisterType(kRendererTypeSprite);
}
} // namespace

void RegisterSpriteRenderNodeCallbacks()
{
    RegisterRenderNodeType(kRendererTypeSprite, &PrepareSpriteRenderNodes, &PrepareSpriteRenderNodesJob,
                           &PrepareSpriteNodeFallback, &CleanupSpriteNodeFallback);
}

CORVA_IMPLEMENT_OBJECT_CLASS(SpriteRenderer, &InitializeSpriteRendererClass, nullptr, &CleanupSpriteRendererClass);

SpriteRenderer::SpriteRenderer(MemLabel label, ObjectCreationMode mode)
    : Renderer(label, mode, kRendererTypeSprite), m_SpriteUserNode(this)
{
}

SpriteRenderer::~SpriteRenderer() {}

void SpriteRenderer::SetSprite(Sprite* sprite)
{
    m_SpriteUserNode.RemoveFromList();
    m_Sprite = PPtr<Sprite>(sprite);
    m_CachedSprite = sprite;
    if (sprite != nullptr)
        sprite->GetUsers().push_back(m_SpriteUserNode);
    RefreshSprite();
}

void SpriteRenderer::RefreshSprite()
{
    const Sprite* sprite = GetSprite();
    m_TransformInfo.localAABB = sprite != nullptr ? sprite->GetBounds(Vector2f(0.0f, 0.0f), false, false) : kZeroAABB;
    MarkTransformDirty();
}

void SpriteRenderer::ForgetSprite()
{
    m_SpriteUserNode.RemoveFromList();
    m_Sprite = PPtr<Sprite>();
    m_CachedSprite = nullptr;
    RefreshSprite();
}

AABB SpriteRenderer::GetSpriteBounds() const
{
    const Sprite* sprite = GetSprite();
    return sprite != nullptr ? sprite->GetBounds(Vector2f(0.0f, 0.0f), false, false) : kZeroAABB;
}

void SpriteRenderer::SetSpriteTilingProperty(const SpriteTilingProperty& property)
{
    if (!SpriteTilingPropertyDiffers(property, m_TilingProperty))
        return;
    m_TilingProperty = property;
    MessageData data;
    data.SetData(&m_TilingProperty, &TypeRecords::SpriteTilingProperty);
    SendMessage(kOnSpriteTilingPropertyChange, data);
}
