#include "Runtime/Services/Geometry/PolygonTessellator.h"

#include "Runtime/Core/Memory/MemoryManager.h"

#include <algorithm>

namespace
{
// One convex piece as a counter-clockwise cycle of vertex indices.
struct Piece
{
    int32_t vertices[PolygonTessellator::kMaxPolygonSize];
    int32_t count;
};

// An edge of a triangle, keyed without its direction, so that the two
// triangles sharing it sort next to each other.
struct HalfEdge
{
    uint64_t key;
    int32_t triangle;
};

double Cross(const Vector2f& o, const Vector2f& a, const Vector2f& b)
{
    return (static_cast<double>(a.x) - o.x) * (static_cast<double>(b.y) - o.y) -
           (static_cast<double>(a.y) - o.y) * (static_cast<double>(b.x) - o.x);
}

// The next and previous positions round a piece of count vertices.
int32_t Next(int32_t position, int32_t count)
{
    return position + 1 == count ? 0 : position + 1;
}

int32_t Previous(int32_t position, int32_t count)
{
    return position == 0 ? count - 1 : position - 1;
}

int32_t PositionOf(const Piece& piece, int32_t vertex)
{
    for (int32_t i = 0; i < piece.count; ++i)
        if (piece.vertices[i] == vertex)
            return i;
    return -1;
}

// The root of a triangle's piece, with the path halved on the way.
int32_t FindPiece(dynamic_array<int32_t>& parent, int32_t triangle)
{
    while (parent[triangle] != triangle)
    {
        parent[triangle] = parent[parent[triangle]];
        triangle = parent[triangle];
    }
    return triangle;
}

// Merges q into p across the edge a -> b of p (b -> a of q) when the result
// stays convex and within limit vertices.
bool TryMerge(Piece& p, const Piece& q, int32_t a, int32_t b, const dynamic_array<Vector2f>& points, int32_t limit)
{
    if (p.count + q.count - 2 > limit)
        return false;
    const int32_t pa = PositionOf(p, a);
    const int32_t qb = PositionOf(q, b);
    if (pa < 0 || qb < 0 || p.vertices[Next(pa, p.count)] != b || q.vertices[Next(qb, q.count)] != a)
        return false;
    const int32_t pb = Next(pa, p.count);
    const int32_t qa = Next(qb, q.count);
    // At a: p's vertex before a, then q's vertex after a; at b: q's vertex
    // before b, then p's vertex after b.
    const Vector2f& beforeA = points[p.vertices[Previous(pa, p.count)]];
    const Vector2f& afterA = points[q.vertices[Next(qa, q.count)]];
    const Vector2f& beforeB = points[q.vertices[Previous(qb, q.count)]];
    const Vector2f& afterB = points[p.vertices[Next(pb, p.count)]];
    if (Cross(beforeA, points[a], afterA) < 0.0 || Cross(beforeB, points[b], afterB) < 0.0)
        return false;

    Piece merged;
    merged.count = 0;
    // p from b round to a, then q's vertices strictly between a and b.
    for (int32_t i = 0, at = pb; i < p.count; ++i, at = Next(at, p.count))
        merged.vertices[merged.count++] = p.vertices[at];
    for (int32_t i = 1, at = Next(qa, q.count); i < q.count - 1; ++i, at = Next(at, q.count))
        merged.vertices[merged.count++] = q.vertices[at];
    p = merged;
    return true;
}
} // namespace

PolygonTessellator::PolygonTessellator()
    : m_Triangles(kMemTempAlloc), m_Vertices(kMemTempAlloc), m_Elements(kMemTempAlloc), m_ElementCount(0)
{
}

PolygonTessellator* PolygonTessellator::Create()
{
    return CORVA_NEW(PolygonTessellator, kMemTempAlloc)();
}

void PolygonTessellator::Destroy(PolygonTessellator* tessellator)
{
    CORVA_DELETE(tessellator, kMemTempAlloc);
}

void PolygonTessellator::AddContour(int size, const void* points, int stride, int count)
{
    if (size != 2 || stride < static_cast<int>(2 * sizeof(float)) || count <= 0)
        return;
    m_Triangles.AddContour(points, static_cast<size_t>(stride), count);
}

bool PolygonTessellator::Tessellate(Tessellator::WindingRule rule, int polygonSize, int vertexSize)
{
    m_Vertices.clear();
    m_Elements.clear();
    m_ElementCount = 0;
    if (vertexSize != 2)
        return false;
    const int32_t limit = std::clamp(polygonSize, 3, kMaxPolygonSize);
    if (!m_Triangles.Tessellate(rule))
        return false;

    const dynamic_array<Vector2f>& points = m_Triangles.GetVertices();
    const dynamic_array<int32_t>& triangles = m_Triangles.GetElements();
    const int32_t triangleCount = static_cast<int32_t>(triangles.size() / 3);

    // Every triangle counter-clockwise; flat ones add nothing and go.
    dynamic_array<Piece> pieces(kMemTempAlloc);
    pieces.resize(static_cast<size_t>(triangleCount));
    dynamic_array<uint8_t> kept(static_cast<size_t>(triangleCount), uint8_t(0), kMemTempAlloc);
    for (int32_t t = 0; t < triangleCount; ++t)
    {
        Piece& piece = pieces[t];
        piece.count = 3;
        for (int32_t i = 0; i < 3; ++i)
            piece.vertices[i] = triangles[3 * t + i];
        const double area = Cross(points[piece.vertices[0]], points[piece.vertices[1]], points[piece.vertices[2]]);
        if (area < 0.0)
            std::swap(piece.vertices[1], piece.vertices[2]);
        kept[t] = area != 0.0;
    }

    // Shared edges: the two triangles of one undirected edge sort together,
    // by key, then triangle. Made in triangle order, then counted into place
    // by the higher vertex and, keeping that order, by the lower one.
    dynamic_array<HalfEdge> made(kMemTempAlloc);
    made.reserve(static_cast<size_t>(triangleCount) * 3);
    for (int32_t t = 0; t < triangleCount; ++t)
    {
        if (!kept[t])
            continue;
        for (int32_t i = 0; i < 3; ++i)
        {
            const uint32_t a = static_cast<uint32_t>(pieces[t].vertices[i]);
            const uint32_t b = static_cast<uint32_t>(pieces[t].vertices[(i + 1) % 3]);
            const uint64_t key = (uint64_t(std::min(a, b)) << 32) | std::max(a, b);
            made.push_back(HalfEdge{key, t});
        }
    }
    dynamic_array<HalfEdge> byHigher(made.size(), kMemTempAlloc);
    dynamic_array<HalfEdge> edges(made.size(), kMemTempAlloc);
    dynamic_array<uint32_t> starts(points.size() + 1, 0u, kMemTempAlloc);
    const auto countInto = [&starts](const dynamic_array<HalfEdge>& from, dynamic_array<HalfEdge>& to, int shift)
    {
        std::fill(starts.begin(), starts.end(), 0u);
        for (const HalfEdge& edge : from)
            ++starts[static_cast<uint32_t>(edge.key >> shift) + 1];
        for (size_t v = 1; v < starts.size(); ++v)
            starts[v] += starts[v - 1];
        for (const HalfEdge& edge : from)
            to[starts[static_cast<uint32_t>(edge.key >> shift)]++] = edge;
    };
    countInto(made, byHigher, 0);
    countInto(byHigher, edges, 32);

    dynamic_array<int32_t> parent(kMemTempAlloc);
    parent.resize(static_cast<size_t>(triangleCount));
    for (int32_t t = 0; t < triangleCount; ++t)
        parent[t] = t;
    // Pieces only grow, which never makes a refused merge possible later:
    // one pass over the shared edges is enough.
    for (size_t i = 0; i + 1 < edges.size(); ++i)
    {
        if (edges[i].key != edges[i + 1].key)
            continue;
        const int32_t p = FindPiece(parent, edges[i].triangle);
        const int32_t q = FindPiece(parent, edges[i + 1].triangle);
        if (p == q)
            continue;
        const int32_t low = static_cast<int32_t>(edges[i].key >> 32);
        const int32_t high = static_cast<int32_t>(edges[i].key & 0xFFFFFFFFu);
        // p holds the edge in one direction, q in the other.
        const int32_t at = PositionOf(pieces[p], low);
        const bool lowFirst = at >= 0 && pieces[p].vertices[Next(at, pieces[p].count)] == high;
        const int32_t a = lowFirst ? low : high;
        const int32_t b = lowFirst ? high : low;
        if (TryMerge(pieces[p], pieces[q], a, b, points, limit))
            parent[q] = p;
    }

    m_Vertices.reserve(points.size() * 2);
    for (const Vector2f& point : points)
    {
        m_Vertices.push_back(point.x);
        m_Vertices.push_back(point.y);
    }
    for (int32_t t = 0; t < triangleCount; ++t)
    {
        if (!kept[t] || parent[t] != t)
            continue;
        for (int32_t i = 0; i < limit; ++i)
            m_Elements.push_back(i < pieces[t].count ? pieces[t].vertices[i] : -1);
        ++m_ElementCount;
    }
    return true;
}
