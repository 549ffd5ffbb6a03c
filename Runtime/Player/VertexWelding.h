#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Math/Vector3f.h"

#include <cstdint>

// Per-vertex data that must agree, besides the position, for two vertices to
// merge: floats within 1e-6 of each other, integers equal.
struct WeldVertexAttributes
{
    float values[4];
    int32_t integers[4];
};
static_assert(sizeof(WeldVertexAttributes) == 32);

// Merges vertices of equal position (float equality, so 0.0 and -0.0 merge
// and NaN never does) in place: the kept vertices stay in first-occurrence
// order, remap gets one entry per input vertex naming the vertex it became,
// and the 16-bit indices are rewritten to the kept vertices. True when at
// least one vertex merged; false otherwise, with positions and indices as
// they were. A mesh of more than 65,536 vertices, an index at or past the
// vertex count, or attributes of another count than the positions are
// refused (false, logged) before anything changes.
bool WeldVertices(dynamic_array<Vector3f>& positions, dynamic_array<uint16_t>& indices, dynamic_array<uint16_t>& remap);
bool WeldVerticesWithAttributes(dynamic_array<Vector3f>& positions, dynamic_array<WeldVertexAttributes>& attributes,
                                dynamic_array<uint16_t>& indices, dynamic_array<uint16_t>& remap);
