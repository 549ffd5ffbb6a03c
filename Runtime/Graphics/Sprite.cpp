#include "Runtime/Graphics/Sprite.h"

CORVA_IMPLEMENT_OBJECT_CLASS(Sprite);

Sprite::Sprite(MemLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Pivot(0.5f, 0.5f), m_PixelsToUnits(100.0f)
{
}

Sprite::~Sprite() {}

void Sprite::Initialize(const Rectf& rect, const Vector2f& pivot, float pixelsToUnits)
{
    m_Rect = rect;
    m_Pivot = pivot;
    m_Offset = Vector2f((pivot.x - 0.5f) * rect.width, (pivot.y - 0.5f) * rect.height);
    m_PixelsToUnits = pixelsToUnits;
}

AABB Sprite::GetBounds(const Vector2f& offset, bool flipX, bool flipY) const
{
    const float width = m_Rect.width / m_PixelsToUnits;
    const float height = m_Rect.height / m_PixelsToUnits;
    const float offsetX = m_Offset.x / m_PixelsToUnits;
    const float offsetY = m_Offset.y / m_PixelsToUnits;

    float left = -width * 0.5f - offsetX + offset.x;
    float right = width * 0.5f - offsetX + offset.x;
    float bottom = -height * 0.5f - offsetY + offset.y;
    float top = height * 0.5f - offsetY + offset.y;
    if (flipX)
    {
        const float oldLeft = left;
        left = -right;
        right = -oldLeft;
    }
    if (flipY)
    {
        const float oldBottom = bottom;
        bottom = -top;
        top = -oldBottom;
    }
    return AABB(Vector3f((left + right) * 0.5f, (bottom + top) * 0.5f, 0.0f),
                Vector3f((right - left) * 0.5f, (top - bottom) * 0.5f, 0.1f));
}
