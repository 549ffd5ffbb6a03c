#include "Runtime/Graphics/Sprite.h"

#include "Runtime/Services/SpriteOutline/SpriteOutlinePaths.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

CORVA_IMPLEMENT_OBJECT_CLASS(Sprite);

Sprite::Sprite(MemLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Pivot(0.5f, 0.5f), m_PixelsToUnits(100.0f), m_Extrude(0),
      m_PhysicsShape(GetMemoryLabel()), m_TexturePixels(GetMemoryLabel()), m_TextureWidth(0), m_TextureHeight(0)
{
}

Sprite::~Sprite() {}

CORVA_IMPLEMENT_OBJECT_SERIALIZE(Sprite)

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

void Sprite::SetPhysicsShape(const PhysicsShape& shape)
{
    const MemLabel label = GetMemoryLabel();
    PhysicsShape copy(label);
    copy.resize(shape.size(), dynamic_array<Vector2f>(label), true);
    for (size_t i = 0; i < shape.size(); ++i)
        copy[i].assign(shape[i].begin(), shape[i].end());
    m_PhysicsShape = std::move(copy);
}

void Sprite::SetTexturePixels(const ColorRGBA32* pixels, int32_t width, int32_t height)
{
    if (pixels == nullptr || width <= 0 || height <= 0)
    {
        m_TexturePixels.clear_dealloc();
        m_TextureWidth = 0;
        m_TextureHeight = 0;
        return;
    }
    m_TexturePixels.assign(pixels, pixels + static_cast<size_t>(width) * static_cast<size_t>(height));
    m_TextureWidth = width;
    m_TextureHeight = height;
}

void Sprite::GeneratePhysicsOutline(int32_t alphaTolerance, int32_t holeDetection, PhysicsShape& outPaths,
                                    int32_t extrusion, float detail) const
{
    if (extrusion < 0)
        extrusion = static_cast<int32_t>(std::min<uint32_t>(m_Extrude, INT32_MAX));
    if (m_TexturePixels.empty())
    {
        // Reports the unreadable texture and empties the output.
        GenerateSpriteOutlinePaths(nullptr, 0, 0, alphaTolerance, holeDetection, extrusion, detail, Vector2f(0, 0),
                                   m_PixelsToUnits, outPaths);
        return;
    }

    // The rectangle rounded out to whole pixels, allowed one pixel past the texture's edge.
    const float x0f = std::floor(m_Rect.x);
    const float y0f = std::floor(m_Rect.y);
    const float x1f = std::ceil(m_Rect.x + m_Rect.width);
    const float y1f = std::ceil(m_Rect.y + m_Rect.height);
    if (!(x0f >= 0.0f && y0f >= 0.0f && x1f <= float(m_TextureWidth) + 1.0f && y1f <= float(m_TextureHeight) + 1.0f))
        return;
    const int32_t x0 = static_cast<int32_t>(x0f);
    const int32_t y0 = static_cast<int32_t>(y0f);
    const int32_t x1 = std::min(m_TextureWidth, static_cast<int32_t>(x1f));
    const int32_t y1 = std::min(m_TextureHeight, static_cast<int32_t>(y1f));
    const int32_t width = x1 - x0;
    const int32_t height = y1 - y0;
    if (width <= 0 || height <= 0)
        return;

    dynamic_array<ColorRGBA32> block(static_cast<size_t>(width) * static_cast<size_t>(height), kMemDefault);
    for (int32_t y = 0; y < height; ++y)
    {
        const ColorRGBA32* row = m_TexturePixels.data() + static_cast<size_t>(y0 + y) * m_TextureWidth + x0;
        std::copy(row, row + width, block.data() + static_cast<size_t>(y) * width);
    }
    // For a rectangle on whole pixels this is the pivot.
    const Vector2f pivot(width * 0.5f + m_Offset.x - (m_Rect.x - x0f), height * 0.5f + m_Offset.y - (m_Rect.y - y0f));
    GenerateSpriteOutlinePaths(block.data(), width, height, alphaTolerance, holeDetection, extrusion, detail, pivot,
                               m_PixelsToUnits, outPaths);
}
