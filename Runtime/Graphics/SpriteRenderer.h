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

    // The sprite as last set, kept for job threads, which must not resolve
    // references; cleared when the sprite goes.
    Sprite* GetCachedSprite() const { return m_CachedSprite; }

    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBAf& color) { m_Color = color; }
    bool GetFlipX() const { return m_FlipX; }
    bool GetFlipY() const { return m_FlipY; }
    void SetFlipX(bool flip) { m_FlipX = flip; }
    void SetFlipY(bool flip) { m_FlipY = flip; }
    // 0 none, 1 visible inside the mask, 2 visible outside it.
    uint32_t GetMaskInteraction() const { return m_MaskInteraction; }
    void SetMaskInteraction(uint32_t interaction) { m_MaskInteraction = interaction; }

    const SpriteTilingProperty& GetSpriteTilingProperty() const { return m_TilingProperty; }
    // A changed property goes to the game object as "OnSpriteTilingPropertyChange".
    void SetSpriteTilingProperty(const SpriteTilingProperty& property);

private:
    PPtr<Sprite> m_Sprite;
    ListNode<SpriteRenderer> m_SpriteUserNode;
    Sprite* m_CachedSprite = nullptr;
    ColorRGBAf m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    bool m_FlipX = false;
    bool m_FlipY = false;
    uint32_t m_MaskInteraction = 0;
    SpriteTilingProperty m_TilingProperty;
};

// The sprite renderers' node preparation (main thread and job threads).
void RegisterSpriteRenderNodeCallbacks();
