#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Math/Rectf.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/PPtr.h"

#include <cstdint>

class Texture2D;

typedef dynamic_array<dynamic_array<Vector2f>> SpriteOutline;

// The outlines of the rectangle's pixels whose alpha exceeds alphaTolerance,
// in pixels relative to the pivot. The extrusion is clamped to 1-32; a
// detail of 0 or more traces with the tolerance 1 - min(detail, 1), a
// negative one is passed on. A texture that does not resolve, a rectangle
// outside it (beyond the rounding) or an empty one leave the outline as it
// was; unreadable pixels are reported and leave it too.
void GenerateSpriteOutlineFromTexture(PPtr<Texture2D> texture, const Rectf& rect, const Vector2f& offset,
                                      int32_t alphaTolerance, bool holeDetection, int32_t extrude, float pixelsToUnits,
                                      float detail, SpriteOutline& outline);

// The boundary of a triangle list: the edges used by one triangle only,
// chained end to start, as the start positions of the edges in one path.
// Triangles with an index at or past vertexCount are skipped.
void ExtractMeshOutline(const uint16_t* indices, uint32_t indexCount, const uint8_t* positions, uint32_t positionStride,
                        uint32_t vertexCount, dynamic_array<Vector2f>& path);
