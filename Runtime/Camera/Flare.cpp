/*
 * Constructs, resets and resolves the texture of a lens flare asset; the constructor and Reset set
 * the same empty defaults, so a field added to one needs the same starting value in the other.
 */
#include "Runtime/Camera/Flare.h"

#include "Runtime/Graphics/Texture/Texture.h"

CORVA_IMPLEMENT_OBJECT_CLASS(Flare);
CORVA_IMPLEMENT_OBJECT_SERIALIZE(Flare)

Flare::Flare(MemLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_TextureLayout(0), m_TextureInset(0.0f, 0.0f), m_Elements(label), m_FadeValue(0.0f),
      m_UseFade(false)
{
}

Flare::~Flare() {}

void Flare::Reset()
{
    Super::Reset();
    m_TextureLayout = 0;
    m_TextureInset = Vector2f(0.0f, 0.0f);
    m_Elements.clear();
    m_FadeValue = 0.0f;
    m_UseFade = false;
    m_FlareTexture = PPtr<Texture>();
}

Texture* Flare::GetTexture() const
{
    return m_FlareTexture.Resolve();
}
