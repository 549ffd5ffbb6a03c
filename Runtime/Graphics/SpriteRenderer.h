#pragma once

#include "Runtime/Core/Containers/LinkedList.h"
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
    // The local bounds become the sprite's (a zero box without one); the
    // renderer joins the sprite's users.
    void SetSprite(Sprite* sprite);
    // From the sprite, when it was bound to an atlas: its placement changed.
    void RefreshSprite();
    // From the sprite before it is destroyed: the reference and the link go.
    void ForgetSprite();
    // The drawn sprite's box in local space; zero without a sprite.
    AABB GetSpriteBounds() const;

    const SpriteTilingProperty& GetSpriteTilingProperty() const { return m_TilingProperty; }
    // A changed property goes to the game object as "OnSpriteTilingPropertyChange".
    void SetSpriteTilingProperty(const SpriteTilingProperty& property);

private:
    PPtr<Sprite> m_Sprite;
    ListNode<SpriteRenderer> m_SpriteUserNode;
    SpriteTilingProperty m_TilingProperty;
};
