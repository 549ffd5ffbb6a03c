#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/NamedObject.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Serialization/TransferObject.h"

#include <cstdint>

class Texture;

// One sprite of a lens flare: which cell of the flare texture, where along
// the line from the flare to the screen centre (0 at the flare, 1 at the
// centre), its size and colour, and how it follows the light.
struct FlareElement
{
    int32_t m_ImageIndex = 0;
    float m_Position = 0.0f;
    float m_Size = 10.0f;
    ColorRGBAf m_Color = ColorRGBAf(1, 1, 1, 1);
    bool m_UseLightColor = true;
    bool m_Rotate = false;
    bool m_Zoom = false;
    bool m_Fade = true;

    static const char* GetTypeString() { return "FlareElement"; }
    static constexpr bool kMightContainPPtr = false;
    // The fewest stored bytes, against which a stored count is checked.
    static constexpr uint64_t kMinimumStreamSize = 32;
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_ImageIndex);
        TRANSFER(m_Position);
        TRANSFER(m_Size);
        TRANSFER(m_Color);
        TRANSFER(m_UseLightColor);
        TRANSFER(m_Rotate);
        TRANSFER(m_Zoom);
        TRANSFER(m_Fade);
        transfer.Align();
    }
};

// A lens flare asset: a texture cut into cells by its layout, the elements
// drawn from it, and the fade with depth that the geometry applies when its
// flag is set.
class Flare : public NamedObject
{
    CORVA_DECLARE_OBJECT_CLASS(Flare, NamedObject)
    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    Flare(MemLabel label, ObjectCreationMode mode);
    ~Flare() override;

    void Reset() override;

    Texture* GetTexture() const;
    int32_t GetTextureInstanceID() const { return m_FlareTexture.GetInstanceID(); }
    void SetTextureInstanceID(int32_t instanceID) { m_FlareTexture.SetInstanceID(instanceID); }

    // 0: one large cell and four small ones; 1: one large, two medium and
    // eight small; n of 2 or more: a grid of (n - 1) x (n - 1) cells.
    int32_t m_TextureLayout;
    // How far cell edges move inwards, in texture space.
    Vector2f m_TextureInset;
    dynamic_array<FlareElement> m_Elements;
    // The factor k of the fade 1 - e^(k x depth).
    float m_FadeValue;
    bool m_UseFade;

private:
    PPtr<Texture> m_FlareTexture;
};

template <class TransferFunction> void Flare::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_FlareTexture);
    TRANSFER(m_TextureLayout);
    TRANSFER(m_TextureInset);
    TRANSFER(m_Elements);
    TRANSFER(m_FadeValue);
    TRANSFER(m_UseFade);
    transfer.Align();
}
