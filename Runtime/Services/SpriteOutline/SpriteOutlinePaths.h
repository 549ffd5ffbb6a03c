#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector2f.h"

#include <cstdint>

// What a sprite's physics outline is made from when it has no render mesh of
// its own: the outlines of its rectangle's pixels in the sprite's local units.
// extrusion is the sprite's setting (0 becomes 1, anything outside 1-32 becomes
// 32); detail >= 0 asks for that level of detail, a negative detail for the
// automatic one. pivot is in pixels of the rectangle. Null pixels (a texture
// that cannot be read) are reported and leave the output empty.
void GenerateSpriteOutlinePaths(const ColorRGBA32* pixels, int32_t width, int32_t height, int32_t alphaTolerance,
                                int32_t holeDetection, int32_t extrusion, float detail, const Vector2f& pivot,
                                float pixelsPerUnit, dynamic_array<dynamic_array<Vector2f>>& outPaths);
