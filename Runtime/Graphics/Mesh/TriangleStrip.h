#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"

#include <cstddef>
#include <cstdint>

// Triangle strips of 16-bit indices as plain triangle lists. Triangle j of a
// strip is (s[j], s[j+1], s[j+2]); the degenerate ones (two equal indices)
// that join runs are dropped, and odd ones have their first two indices
// swapped so that every triangle keeps the winding of the first.

// The non-degenerate triangles of the strip; 0 below 3 indices.
size_t CountTrianglesInStrip(const uint16_t* strip, size_t count);

// Writes 3 x CountTrianglesInStrip indices to out, which must have room.
void Destripify(const uint16_t* strip, size_t count, uint16_t* out);
// Grows out by 3 x CountTrianglesInStrip indices and writes them into the
// new tail, after what it held.
void Destripify(const uint16_t* strip, size_t count, dynamic_array<uint32_t>& out);

// The one conversion loop behind both forms, for callers whose index type is
// another (the mesh's triangulated copies).
template <class Index> void DestripifyInto(const uint16_t* strip, size_t count, Index* out)
{
    for (size_t j = 0; j + 2 < count; ++j)
    {
        const uint16_t a = strip[j];
        const uint16_t b = strip[j + 1];
        const uint16_t c = strip[j + 2];
        if (a == b || a == c || b == c)
            continue;
        const bool odd = (j & 1) != 0;
        out[0] = static_cast<Index>(odd ? b : a);
        out[1] = static_cast<Index>(odd ? a : b);
        out[2] = static_cast<Index>(c);
        out += 3;
    }
}
