#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/Memory/MemoryManager.h"

#include <cstddef>
#include <cstdint>

// Triangulates 2D contours (outlines, physics shapes) with GLU's tessellator:
// contours of 2D points, a winding rule, plain triangles out, the normal left
// for the tessellator to work out.
class Tessellator
{
public:
    enum WindingRule
    {
        kWindingOdd,
        kWindingNonZero,
        kWindingPositive,
        kWindingNegative,
        kWindingAbsGeqTwo
    };

    explicit Tessellator(MemLabel label = kMemDefault);
    ~Tessellator();
    Tessellator(const Tessellator&) = delete;
    Tessellator& operator=(const Tessellator&) = delete;

    // count points of two floats (x, y), one every stride bytes.
    void AddContour(const void* points, size_t stride, int count);
    // false when the tessellator failed; there are no triangles then.
    bool Tessellate(WindingRule rule);

    // Every contour point in order, followed by the points made where edges cross.
    const dynamic_array<Vector2f>& GetVertices() const { return m_Vertices; }
    // Three vertex indices per triangle.
    const dynamic_array<int32_t>& GetElements() const { return m_Elements; }
    size_t GetTriangleCount() const { return m_Elements.size() / 3; }

private:
    struct Callbacks;

    dynamic_array<double> m_Coordinates; // x, y, 0 per contour point, as GLU reads them
    dynamic_array<int32_t> m_ContourSizes;
    dynamic_array<Vector2f> m_Vertices;
    dynamic_array<int32_t> m_Elements;
    bool m_Failed;
};
