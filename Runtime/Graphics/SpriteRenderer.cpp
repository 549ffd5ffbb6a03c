#include "Runtime/Graphics/SpriteRenderer.h"

#include "Runtime/Core/Messages/MessageIdentifiers.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Core/Transform/TransformHierarchy.h"
#include "Runtime/Services/Geometry/Intersection.h"

namespace
{
// The world matrix composed up to the root, the local box carried by it, and
// the hierarchy's transform type without the odd-negative-scale bit.
void UpdateSpriteRendererTransform(Renderer& renderer, TransformInfo& info)
{
    GameObject* gameObject = renderer.GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransformPtr() : nullptr;
    if (transform == nullptr)
        return;
    info.worldMatrix = transform->GetLocalToWorldMatrix();
    TransformAABB(info.localAABB, info.worldMatrix, info.worldAABB);
    info.transformType = transform->GetWorldTransformType() & ~uint32_t(kOddNegativeScaleTransform);
}

void InitializeSpriteRendererClass()
{
    SetRendererTransformUpdate(kRendererTypeSprite, &UpdateSpriteRendererTransform);
}

void CleanupSpriteRendererClass()
{
    SetRendererTransformUpdate(kRendererTypeSprite, nullptr);
}
} // namespace

CORVA_IMPLEMENT_OBJECT_CLASS(SpriteRenderer, &InitializeSpriteRendererClass, nullptr, &CleanupSpriteRendererClass);

SpriteRenderer::SpriteRenderer(MemLabel label, ObjectCreationMode mode) : Renderer(label, mode, kRendererTypeSprite) {}

SpriteRenderer::~SpriteRenderer() {}

void SpriteRenderer::SetSprite(Sprite* sprite)
{
    m_Sprite = PPtr<Sprite>(sprite);
    m_TransformInfo.localAABB = sprite != nullptr ? sprite->GetBounds(Vector2f(0.0f, 0.0f), false, false) : kZeroAABB;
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
