#pragma once

#include "Runtime/Core/PPtr.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/SpriteTiling.h"

// The renderer component that draws one sprite. Only the sprite reference
// and the bounds it gives are held here, which layout and colliders read;
// the drawing itself comes with the renderer module.
class SpriteRenderer : public Renderer
{
    CORVA_DECLARE_OBJECT_CLASS(SpriteRenderer, Renderer)

public:
    SpriteRenderer(MemLabel label, ObjectCreationMode mode);
    ~SpriteRenderer() override;

    // Null when none is assigned or it no longer exists.
    Sprite* GetSprite() const { return m_Sprite.Resolve(); }
    // The local bounds become the sprite's (a zero box without one).
    void SetSprite(Sprite* sprite);
    // The drawn sprite's box in local space; zero without a sprite.
    AABB GetSpriteBounds() const;

    const SpriteTilingProperty& GetSpriteTilingProperty() const { return m_TilingProperty; }
    // A changed property goes to the game object as "OnSpriteTilingPropertyChange".
    void SetSpriteTilingProperty(const SpriteTilingProperty& property);

private:
    PPtr<Sprite> m_Sprite;
    SpriteTilingProperty m_TilingProperty;
};
