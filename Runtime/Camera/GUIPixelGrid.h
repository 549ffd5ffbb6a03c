#pragma once

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/RectInt.h"
#include "Runtime/Core/Math/Rectf.h"
#include "Runtime/Core/Math/Vector2f.h"

// Rounds a rectangle to whole pixels: x and y half up, the far edges alike,
// so neighbouring rectangles stay flush.
RectInt RoundRectToInt(const Rectf& rect);

// Snaps GUI points to the pixel grid under the GUI transform: floor(v + 0.5)
// with the identity, otherwise rounded in screen space and mapped back.
Vector2f SnapToPixelGrid(const Vector2f& point, const Matrix4x4f& transform);
Rectf SnapToPixelGrid(const Rectf& rect, const Matrix4x4f& transform);
