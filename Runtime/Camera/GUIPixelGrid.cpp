/*
 * Rounds GUI coordinates to whole pixels, half up; rectangles have both corners rounded and take
 * their size from the difference.
 */
#include "Runtime/Camera/GUIPixelGrid.h"

#include "Runtime/Core/Math/Vector3f.h"

#include <cmath>

namespace
{
bool IsIdentity(const Matrix4x4f& m)
{
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            if (m.Get(row, column) != (row == column ? 1.0f : 0.0f))
                return false;
    return true;
}

float RoundHalfUp(float v)
{
    // Unlike std::round, halves go up for negative values too: -0.5 gives 0, not -1.
    return std::floor(v + 0.5f);
}
} // namespace

RectInt RoundRectToInt(const Rectf& rect)
{
    const int32_t x = int32_t(RoundHalfUp(rect.x));
    const int32_t y = int32_t(RoundHalfUp(rect.y));
    // The far edge is rounded, not the width: x 0.4 and width 1.2 give edges 0 and 2, so width 2.
    const int32_t right = int32_t(RoundHalfUp(rect.GetXMax()));
    const int32_t bottom = int32_t(RoundHalfUp(rect.GetYMax()));
    return RectInt(x, y, right - x, bottom - y);
}

Vector2f SnapToPixelGrid(const Vector2f& point, const Matrix4x4f& transform)
{
    if (IsIdentity(transform))
        return Vector2f(RoundHalfUp(point.x), RoundHalfUp(point.y));
    Matrix4x4f inverse;
    // Without an inverse there is no way back from screen space, so the point is returned
    // unsnapped.
    if (!Matrix4x4f::Invert(transform, inverse))
        return point;
    const Vector3f screen = transform.MultiplyPoint3(Vector3f(point.x, point.y, 0.0f));
    const Vector3f back = inverse.MultiplyPoint3(Vector3f(RoundHalfUp(screen.x), RoundHalfUp(screen.y), 0.0f));
    return Vector2f(back.x, back.y);
}

Rectf SnapToPixelGrid(const Rectf& rect, const Matrix4x4f& transform)
{
    const Vector2f low = SnapToPixelGrid(Vector2f(rect.x, rect.y), transform);
    const Vector2f high = SnapToPixelGrid(Vector2f(rect.GetXMax(), rect.GetYMax()), transform);
    return Rectf(low.x, low.y, high.x - low.x, high.y - low.y);
}
