#pragma once

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Rectf.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/NamedObject.h"

// A picture cut out of a texture: its rectangle in pixels, its pivot and how
// many pixels make one world unit. Only the geometry that layout reads is
// held here; the render data, atlas binding and serialized form come with
// the sprite renderer's module.
class Sprite : public NamedObject
{
    CORVA_DECLARE_OBJECT_CLASS(Sprite, NamedObject)

public:
    Sprite(MemLabel label, ObjectCreationMode mode);
    ~Sprite() override;

    // A sprite made in code: the pivot is a fraction of the rectangle.
    void Initialize(const Rectf& rect, const Vector2f& pivot, float pixelsToUnits);

    const Rectf& GetRect() const { return m_Rect; }
    const Vector2f& GetOffset() const { return m_Offset; }
    const Vector2f& GetPivot() const { return m_Pivot; }
    float GetPixelsToUnits() const { return m_PixelsToUnits; }

    // The local bounds in units, shifted by offset and mirrored by the
    // flips; depth from -0.1 to 0.1.
    AABB GetBounds(const Vector2f& offset, bool flipX, bool flipY) const;

private:
    Rectf m_Rect;
    // The pivot relative to the rectangle's centre, in pixels.
    Vector2f m_Offset;
    Vector2f m_Pivot;
    float m_PixelsToUnits;
};
