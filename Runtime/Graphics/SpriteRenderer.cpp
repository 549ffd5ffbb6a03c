#include "Runtime/Graphics/SpriteRenderer.h"

#include "Runtime/Core/Messages/MessageIdentifiers.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Core/Transform/TransformHierarchy.h"
#include "Runtime/Core/Transform/TransformSpace.h"
#include "Runtime/GI/RendererScene.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Services/Geometry/Intersection.h"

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

void InitializeSpriteRendererClass()
{
    if (RendererUpdateManager* manager = GetRendererUpdateManagerPtr())
        manager->RegisterType(kRendererTypeSprite, &UpdateSpriteRendererTransforms, &PrepareRendererBatchJobData,
                              &PrepareRendererSingleJobData, &IntegrateRendererJobData);
}

void CleanupSpriteRendererClass()
{
    if (RendererUpdateManager* manager = GetRendererUpdateManagerPtr())
        manager->UnregisterType(kRendererTypeSprite);
}
} // namespace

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
