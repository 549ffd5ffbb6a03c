#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rectf.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/NamedObject.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Graphics/Texture/Texture2D.h"

// The drawable half of a sprite: the texture it samples and its rectangle
// inside that texture, in texels. The geometry comes with the sprite
// renderer's module.
struct SpriteRenderData
{
    PPtr<Texture2D> texture;
    Rectf textureRect;

    static const char* GetTypeString() { return "SpriteRenderData"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(texture);
        TRANSFER(textureRect);
    }
};

// A picture cut out of a texture: its rectangle in pixels, its pivot and how
// many pixels make one world unit, and the outlines that 2D colliders take
// from it. Only the geometry that layout and colliders read is held here,
// with the texture and texture rectangle of its render data; the name, the
// rectangle, those two and the physics shape are serialized. The rest of the
// render data and the atlas binding come with the sprite renderer's module.
class Sprite : public NamedObject
{
    CORVA_DECLARE_OBJECT_CLASS(Sprite, NamedObject)

public:
    Sprite(MemLabel label, ObjectCreationMode mode);
    ~Sprite() override;

    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    // A sprite made in code: the pivot is a fraction of the rectangle.
    void Initialize(const Rectf& rect, const Vector2f& pivot, float pixelsToUnits);

    const Rectf& GetRect() const { return m_Rect; }
    const SpriteRenderData& GetRenderData() const { return m_RD; }
    SpriteRenderData& GetRenderData() { return m_RD; }
    const Vector2f& GetOffset() const { return m_Offset; }
    const Vector2f& GetPivot() const { return m_Pivot; }
    float GetPixelsToUnits() const { return m_PixelsToUnits; }

    // The local bounds in units, shifted by offset and mirrored by the
    // flips; depth from -0.1 to 0.1.
    AABB GetBounds(const Vector2f& offset, bool flipX, bool flipY) const;

    typedef dynamic_array<dynamic_array<Vector2f>> PhysicsShape;
    // Closed outlines in sprite units; empty when the sprite has none.
    const PhysicsShape& GetPhysicsShape() const { return m_PhysicsShape; }
    void SetPhysicsShape(const PhysicsShape& shape);

    // Extrusion in pixels of outlines generated from the texture.
    void SetExtrude(uint32_t extrude) { m_Extrude = extrude; }

    // The texture's whole image as RGBA32, rows from the bottom, when the
    // texture is readable; nothing (null, 0, 0) makes it unreadable.
    void SetTexturePixels(const ColorRGBA32* pixels, int32_t width, int32_t height);

    // The outline of the rectangle's pixels whose alpha exceeds
    // alphaTolerance, in units relative to the pivot. A negative extrusion
    // means the sprite's own. A rectangle lying outside the texture (beyond
    // the rounding to whole pixels) gives no outline and leaves outPaths
    // as it was; an unreadable texture is reported and leaves it empty.
    void GeneratePhysicsOutline(int32_t alphaTolerance, int32_t holeDetection, PhysicsShape& outPaths,
                                int32_t extrusion, float detail) const;

private:
    Rectf m_Rect;
    // The pivot relative to the rectangle's centre, in pixels.
    Vector2f m_Offset;
    Vector2f m_Pivot;
    float m_PixelsToUnits;
    uint32_t m_Extrude;
    SpriteRenderData m_RD;
    PhysicsShape m_PhysicsShape;
    dynamic_array<ColorRGBA32> m_TexturePixels;
    int32_t m_TextureWidth;
    int32_t m_TextureHeight;
};

template <class TransferFunction> void Sprite::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Rect);
    TRANSFER(m_RD);
    transfer.Align();
    transfer.Transfer(m_PhysicsShape, "m_PhysicsShape");
    transfer.Align();
}
