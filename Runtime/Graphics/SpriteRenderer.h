#pragma once

#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Graphics/Sprite.h"

// The renderer component that draws one sprite. Only the sprite reference
// is held here, which layout reads to size a rect transform after it; the
// drawing itself comes with the renderer module.
class SpriteRenderer : public Corva::Component
{
    CORVA_DECLARE_OBJECT_CLASS(SpriteRenderer, Corva::Component)

public:
    SpriteRenderer(MemLabel label, ObjectCreationMode mode);
    ~SpriteRenderer() override;

    // Null when none is assigned or it no longer exists.
    Sprite* GetSprite() const { return m_Sprite.Resolve(); }
    void SetSprite(Sprite* sprite) { m_Sprite = PPtr<Sprite>(sprite); }

private:
    PPtr<Sprite> m_Sprite;
};
