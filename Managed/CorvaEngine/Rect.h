#pragma once

#include "Managed/CorvaEngine/ValueTypeRules.h"
#include "Managed/CorvaEngine/Vector2.h"
#include "Managed/CorvaEngine/Vector3.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>

namespace CorvaEngine
{
// A float rectangle, laid out as the engine's Rectf. Width and height may be
// negative; nothing normalises them.
struct Rect
{
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    constexpr Rect() = default;
    constexpr Rect(float inX, float inY, float inWidth, float inHeight)
        : x(inX), y(inY), width(inWidth), height(inHeight)
    {
    }

    static constexpr Rect MinMaxRect(float xmin, float ymin, float xmax, float ymax)
    {
        return Rect(xmin, ymin, xmax - xmin, ymax - ymin);
    }

    float get_x() const { return x; }
    void set_x(float value) { x = value; }
    float get_y() const { return y; }
    void set_y(float value) { y = value; }
    float get_width() const { return width; }
    void set_width(float value) { width = value; }
    float get_height() const { return height; }
    void set_height(float value) { height = value; }
    float get_xMin() const { return x; }
    float get_yMin() const { return y; }
    float get_xMax() const { return x + width; }
    float get_yMax() const { return y + height; }
    Vector2 get_center() const { return Vector2(x + width * 0.5f, y + height * 0.5f); }
    Vector2 get_size() const { return Vector2(width, height); }

    // The minimum edges are inside, the maximum ones outside; so a negative
    // size or a NaN field contains nothing.
    bool Contains(const Vector2& point) const
    {
        return point.x >= x && point.x < x + width && point.y >= y && point.y < y + height;
    }
    // The z of the point is ignored.
    bool Contains(const Vector3& point) const { return Contains(Vector2(point.x, point.y)); }

    // Plain float comparison: a NaN field makes two rectangles unequal.
    constexpr bool operator==(const Rect& b) const
    {
        return x == b.x && y == b.y && width == b.width && height == b.height;
    }
    constexpr bool operator!=(const Rect& b) const { return !(*this == b); }

    // True only for a box of exactly Rect whose fields are equal (NaN equal
    // to NaN).
    bool Equals(const System::Object* other) const;
    int32_t GetHashCode() const
    {
        return ValueRules::CombineHashes(ValueRules::Hash(x), ValueRules::Hash(width), ValueRules::Hash(y),
                                         ValueRules::Hash(height));
    }
    System::String* ToString() const;

    static void Register(Nakri::ImageBuilder& image);
};
} // namespace CorvaEngine

NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::Rect);
