#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/TriangleStrip.h"

#include <cstdint>

// Appends the triangle list of a triangles, strip or quads index run; other
// topologies add nothing. Quads (a, b, c, d) give a, b, c, a, c, d; a strip
// gives one triangle per index from the third on, odd ones with their first
// two indices swapped, triangles with a repeated index left out.
template <class Index>
void AppendTriangleList(int32_t topology, const uint16_t* indices, uint32_t count, dynamic_array<Index>& out)
{
    switch (topology)
    {
    case kMeshTopologyTriangles:
    {
        const size_t at = out.size();
        out.resize(at + count);
        for (uint32_t i = 0; i < count; ++i)
            out[at + i] = static_cast<Index>(indices[i]);
        break;
    }
    case kMeshTopologyQuads:
    {
        const uint32_t quads = count / 4;
        const size_t at = out.size();
        out.resize(at + size_t(quads) * 6);
        Index* p = out.data() + at;
        for (uint32_t q = 0; q < quads; ++q, indices += 4, p += 6)
        {
            p[0] = static_cast<Index>(indices[0]);
            p[1] = static_cast<Index>(indices[1]);
            p[2] = static_cast<Index>(indices[2]);
            p[3] = static_cast<Index>(indices[0]);
            p[4] = static_cast<Index>(indices[2]);
            p[5] = static_cast<Index>(indices[3]);
        }
        break;
    }
    case kMeshTopologyTriangleStrip:
    {
        const size_t at = out.size();
        out.resize(at + CountTrianglesInStrip(indices, count) * 3);
        DestripifyInto(indices, count, out.data() + at);
        break;
    }
    default:
        break;
    }
}
