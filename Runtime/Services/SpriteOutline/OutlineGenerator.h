#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/DynamicBitset.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rectf.h"
#include "Runtime/Core/Math/Vector2f.h"

#include <cstdint>
#include <vector>

// Traces the outlines of the opaque areas of an RGBA image, simplifies them and
// triangulates them.

struct OutlinePoint
{
    float x = 0.0f, y = 0.0f;   // pixel units of the image
    float nx = 0.0f, ny = 0.0f; // unit normal away from the solid side, (0, 0) when undefined
    int32_t turn = 0;           // +1 or -1
    float acc = 0.0f;           // cost of the neighbours removed next to this point
    float cost = 0.0f;          // cost of removing this point; -1: it stays
    float t = 0.0f;             // how far both neighbours move when it goes (0 for a cut)
};

static_assert(sizeof(OutlinePoint) == 32, "outline points are read with a 32-byte stride");

struct OutlinePath
{
    enum
    {
        kOuter = '+',
        kHole = '-'
    };
    enum
    {
        kMethodVertexRemoval = 1
    };

    std::vector<OutlinePoint> points;
    int32_t width = 0;
    int32_t height = 0;
    int32_t sign = kOuter;
    float area = 0.0f;
    float minX = 0.0f, minY = 0.0f, maxX = 0.0f, maxY = 0.0f;
    std::vector<OutlinePoint> basePoints;
    std::vector<int32_t> workIndices;

    // From a traced outline: corner reduction, the push outwards by offset, bounds.
    void Init(const std::vector<OutlinePoint>& traced, int32_t imageWidth, int32_t imageHeight, int32_t pathSign,
              float tracedArea, float offset);
    void SetSize(int32_t imageWidth, int32_t imageHeight);
    void ReduceCorners(float offset);
    void ComputeNormal(int k);
    void UpdateBounds();
    // method 1: vertex removal; any other: split. reduction in [0, 1].
    void Simplify(int method, float reduction);

private:
    int Wrap(int k) const;
    int TurnSign(int k) const;
    void ComputeCutCost(int k);
    void ComputeExtendCost(int k);
    bool RemoveOnePoint();
    bool SegmentCrossesOutline(const Vector2f& a, const Vector2f& b) const;
    void SimplifyByVertexRemoval(float reduction);
    void SimplifyBySplitting(float reduction);
    void ClipToBounds();
};

// A corner grid one larger than the image each way; reads outside give 0 and
// writes outside are ignored.
class CornerMap
{
public:
    CornerMap() : m_Bits(kMemDefault) {}

    void Reset(int32_t width, int32_t height);
    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    bool Get(int32_t x, int32_t y) const
    {
        return Contains(x, y) && m_Bits.Test(static_cast<uint64_t>(x) + static_cast<uint64_t>(y) * m_Width);
    }
    void Set(int32_t x, int32_t y, bool value)
    {
        if (Contains(x, y))
            m_Bits.Set(static_cast<uint64_t>(x) + static_cast<uint64_t>(y) * m_Width, value);
    }
    void Toggle(int32_t x, int32_t y)
    {
        if (Contains(x, y))
            Set(x, y, !Get(x, y));
    }
    // The first marked corner in row order, and how many are marked.
    bool FindFirstMarked(int32_t& x, int32_t& y, uint64_t& markedCount) const;

private:
    bool Contains(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < m_Width && y < m_Height; }

    DynamicBitset m_Bits;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
};

class OutlineGenerator
{
public:
    // Appends the outlines of the pixels whose alpha is above alphaTolerance.
    // Bit 0 of holeDetection keeps holes; extrusion grows the solid area first;
    // a negative reduction is worked out from the image.
    void Generate(const ColorRGBA32* pixels, int32_t width, int32_t height, int32_t alphaTolerance,
                  int32_t holeDetection, int32_t extrusion, int32_t method, float reduction, float offset);

    size_t GetPathCount() const { return paths.size(); }
    // A copy of the path without its collinear points.
    OutlinePath GetPath(size_t index) const;
    // false without paths.
    bool GetBounds(Rectf& bounds) const;

    // Both maps from the pixels, replacing earlier ones.
    void BuildCornerMaps(const ColorRGBA32* pixels, int32_t width, int32_t height, int32_t alphaTolerance,
                         int32_t extrusion);
    // The next outline of at least 4 square pixels from the working map, its
    // interior inverted in the map; false when no marked corner is left.
    bool TraceNextPath(std::vector<OutlinePoint>& points, int32_t& sign, float& area);

    std::vector<OutlinePath> paths;
    CornerMap referenceCorners;
    CornerMap workCorners;

private:
    bool NextPoint(int32_t px, int32_t py, int32_t cx, int32_t cy, int32_t& nx, int32_t& ny) const;
    void InvertInterior(const std::vector<OutlinePoint>& points);
};

void RemoveCollinearPoints(std::vector<OutlinePoint>& points);

// Triangles of the paths (non-zero winding) with shared vertices; bit 0 of snap
// rounds the vertices to whole numbers. Indices are 16 bits: a mesh that needs
// more vertices is reported and left empty.
void TriangulateOutlines(const std::vector<OutlinePath>& paths, dynamic_array<Vector2f>& vertices,
                         dynamic_array<uint16_t>& indices, int32_t snap);
