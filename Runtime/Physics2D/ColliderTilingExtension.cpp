/*
 * Keeps a collider's copy of the sprite tiling property current, either pushed by message with a
 * change callback or pulled silently from the renderer.
 */
#include "Runtime/Physics2D/ColliderTilingExtension.h"

#include "Runtime/Core/GameObject.h"
#include "Runtime/Graphics/SpriteRenderer.h"

void ColliderTilingExtension::OnSpriteTilingPropertyChange(const SpriteTilingProperty& property)
{
    if (!SpriteTilingPropertyDiffers(property, m_SpriteTilingProperty))
        return;
    m_SpriteTilingProperty = property;
    // Called after the store, so overrides read the new property.
    OnTilingChanged();
}

void ColliderTilingExtension::UpdateFromRenderer(GameObject* gameObject)
{
    SpriteRenderer* renderer = gameObject != nullptr ? gameObject->QueryComponent<SpriteRenderer>() : nullptr;
    // A later message with this same property then returns early, without OnTilingChanged.
    if (renderer != nullptr && SpriteTilingPropertyDiffers(renderer->GetSpriteTilingProperty(), m_SpriteTilingProperty))
        m_SpriteTilingProperty = renderer->GetSpriteTilingProperty();
}
