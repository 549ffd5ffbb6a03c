#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Services/Geometry/Tessellator.h"

#include <cstdint>

// Splits 2D contours into convex polygons of a bounded vertex count: GLU's
// triangles (through Tessellator), merged across shared edges while the
// merged piece stays convex and within the bound. Every buffer comes from
// the temporary allocator.
//
//     PolygonTessellator* tess = PolygonTessellator::Create();
//     tess->AddContour(2, points, sizeof(Vector2f), count);
//     tess->Tessellate(Tessellator::kWindingOdd, 8, 2);
//     ... GetElements(): 8 indices per polygon, -1 after its last vertex
//     PolygonTessellator::Destroy(tess);
class PolygonTessellator
{
public:
    static constexpr int kMaxPolygonSize = 8;

    static PolygonTessellator* Create();
    static void Destroy(PolygonTessellator* tessellator);

    // count points of size components (only 2 is supported), one every stride bytes.
    void AddContour(int size, const void* points, int stride, int count);
    // polygonSize is kept within 3..kMaxPolygonSize; vertexSize must be 2.
    // False (and no polygons) when the tessellator failed.
    bool Tessellate(Tessellator::WindingRule rule, int polygonSize, int vertexSize);

    // vertexSize floats per vertex: the contour points, then the points made
    // where edges cross.
    const float* GetVertices() const { return m_Vertices.data(); }
    int GetVertexCount() const { return static_cast<int>(m_Vertices.size() / 2); }
    // polygonSize indices per polygon, padded with -1.
    const int32_t* GetElements() const { return m_Elements.data(); }
    // The number of polygons.
    int GetElementCount() const { return m_ElementCount; }

    ~PolygonTessellator() = default;
    PolygonTessellator(const PolygonTessellator&) = delete;
    PolygonTessellator& operator=(const PolygonTessellator&) = delete;

private:
    PolygonTessellator();

    Tessellator m_Triangles;
    dynamic_array<float> m_Vertices;
    dynamic_array<int32_t> m_Elements;
    int m_ElementCount;
};
