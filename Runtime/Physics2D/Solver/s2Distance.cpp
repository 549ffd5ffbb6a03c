/*
 * Finds the closest points and the distance between two convex shapes, each reduced to a vertex
 * list with a radius. A proxy is filled from a shape, and s2Distance then grows and shrinks a
 * simplex of up to three vertex differences (B minus A) towards the origin, whose distance from
 * that set of differences is the distance between the shapes. Each round solves the simplex for
 * its point nearest the origin, then asks both proxies for a support vertex beyond it. The
 * caller's cache seeds the first simplex and receives the last one, so its count must be set
 * before the call. Radii are applied at the end, and the overlap test is a thin wrapper with a
 * fresh cache.
 */
#include "Runtime/Physics2D/Solver/s2Distance.h"

#include "Runtime/Physics2D/Solver/s2CapsuleShape.h"
#include "Runtime/Physics2D/Solver/s2ChainShape.h"
#include "Runtime/Physics2D/Solver/s2CircleShape.h"
#include "Runtime/Physics2D/Solver/s2EdgeShape.h"
#include "Runtime/Physics2D/Solver/s2PolygonShape.h"

// Copies the end points, so the shape's own storage isn't needed afterwards. m_vertices then
// points into this object, and a plain member-by-member copy of the proxy would still refer to the
// source's buffer.
void s2DistanceProxy::SetSegment(const s2Vec2& v1, const s2Vec2& v2, float radius)
{
    m_buffer[0] = v1;
    m_buffer[1] = v2;
    m_vertices = m_buffer;
    m_count = 2;
    m_radius = radius;
}

// Circles and polygons are referenced in place, so the shape must outlive the proxy and keep its
// vertices where they are; segments are copied. The index matters for chains alone. An unlisted
// type leaves the proxy as it was.
void s2DistanceProxy::Set(const s2Shape* shape, int32_t index)
{
    switch (shape->GetType())
    {
    case s2Shape::e_circle:
    {
        const s2CircleShape* circle = static_cast<const s2CircleShape*>(shape);
        m_vertices = &circle->m_p;
        m_count = 1;
        m_radius = circle->m_radius;
        break;
    }
    case s2Shape::e_polygon:
    {
        const s2PolygonShape* polygon = static_cast<const s2PolygonShape*>(shape);
        m_vertices = polygon->m_vertices;
        m_count = polygon->m_count;
        m_radius = polygon->m_radius;
        break;
    }
    case s2Shape::e_chain:
    {
        const s2ChainShape* chain = static_cast<const s2ChainShape*>(shape);
        // The last index wraps to close a loop: with 4 vertices, index 3 gives the segment from
        // vertex 3 to vertex 0.
        SetSegment(chain->m_vertices[index],
                   index + 1 < chain->m_count ? chain->m_vertices[index + 1] : chain->m_vertices[0], chain->m_radius);
        break;
    }
    case s2Shape::e_edge:
    {
        const s2EdgeShape* edge = static_cast<const s2EdgeShape*>(shape);
        SetSegment(edge->m_vertex1, edge->m_vertex2, edge->m_radius);
        break;
    }
    case s2Shape::e_capsule:
    {
        const s2CapsuleShape* capsule = static_cast<const s2CapsuleShape*>(shape);
        SetSegment(capsule->m_vertex1, capsule->m_vertex2, capsule->m_radius);
        break;
    }
    default:
        break;
    }
}

// Needs at least one vertex, since vertex 0 is read before the loop. The strict comparison keeps
// the lowest index on a tie, so equal directions give equal indices, which the duplicate test in
// s2Distance compares.
int32_t s2DistanceProxy::GetSupport(const s2Vec2& d) const
{
    int32_t bestIndex = 0;
    float bestValue = s2Dot(m_vertices[0], d);
    for (int32_t i = 1; i < m_count; ++i)
    {
        const float value = s2Dot(m_vertices[i], d);
        if (value > bestValue)
        {
            bestIndex = i;
            bestValue = value;
        }
    }
    return bestIndex;
}

namespace
{
struct s2SimplexVertex
{
    s2Vec2 wA; // support point on A, world
    s2Vec2 wB; // support point on B, world
    s2Vec2 w;  // wB - wA
    float a;   // barycentric weight
    // Vertex numbers in the two proxies. The pair identifies the vertex in the duplicate test and
    // is what the cache keeps, as world points go stale when a transform changes.
    int32_t indexA;
    int32_t indexB;
};

// Expects indexA and indexB to be set already, and leaves the weight alone.
void SetSupportPoints(s2SimplexVertex* v, const s2DistanceProxy& proxyA, const s2Transform& xfA,
                      const s2DistanceProxy& proxyB, const s2Transform& xfB)
{
    v->wA = s2Mul(xfA, proxyA.GetVertex(v->indexA));
    v->wB = s2Mul(xfB, proxyB.GetVertex(v->indexB));
    v->w = v->wB - v->wA;
}

struct s2Simplex
{
    // Rebuilds the cached vertices under the current transforms, so the cached indices must be
    // valid for these proxies. Weights start at zero because Solve2 or Solve3 sets them later.
    void ReadCache(const s2SimplexCache& cache, const s2DistanceProxy& proxyA, const s2Transform& xfA,
                   const s2DistanceProxy& proxyB, const s2Transform& xfB)
    {
        m_count = cache.count;
        s2SimplexVertex* vertices = &m_v1;
        for (int32_t i = 0; i < m_count; ++i)
        {
            s2SimplexVertex* v = vertices + i;
            v->indexA = cache.indexA[i];
            v->indexB = cache.indexB[i];
            SetSupportPoints(v, proxyA, xfA, proxyB, xfB);
            v->a = 0.0f;
        }

        // A simplex whose size changed much since it was cached is dropped.
        if (m_count > 1)
        {
            // With a cached length of 4, lengths from 2 to 8 are kept and 1.9 or 8.1 is dropped. A
            // triangle's metric is signed, so a clockwise or flat one falls below s2_epsilon and
            // is dropped too.
            const float metric1 = cache.metric;
            const float metric2 = GetMetric();
            if (metric2 < 0.5f * metric1 || 2.0f * metric1 < metric2 || metric2 < s2_epsilon)
                m_count = 0;
        }

        // Reached with an empty cache as well as a dropped simplex; the search needs some vertex
        // to start from, and vertex 0 of each proxy exists in both.
        if (m_count == 0)
        {
            m_v1.indexA = 0;
            m_v1.indexB = 0;
            SetSupportPoints(&m_v1, proxyA, xfA, proxyB, xfB);
            m_v1.a = 1.0f;
            m_count = 1;
        }
    }

    void WriteCache(s2SimplexCache* cache) const
    {
        cache->metric = GetMetric();
        cache->count = static_cast<uint16_t>(m_count);
        const s2SimplexVertex* vertices = &m_v1;
        for (int32_t i = 0; i < m_count; ++i)
        {
            // Indices are narrowed to 8 bits, so a proxy vertex above 255 would not survive the
            // round trip.
            cache->indexA[i] = static_cast<uint8_t>(vertices[i].indexA);
            cache->indexB[i] = static_cast<uint8_t>(vertices[i].indexB);
        }
    }

    s2Vec2 GetSearchDirection() const
    {
        if (m_count == 1)
            return -m_v1.w;
        // Takes the edge's perpendicular on the origin's side. For w1 = (-1, 1) and w2 = (1, 1)
        // the cross product is -2, so the origin is to the right and the direction points down. It
        // isn't normalized, as support queries depend on direction alone.
        const s2Vec2 e12 = m_v2.w - m_v1.w;
        const float sign = s2Cross(e12, -m_v1.w);
        // The origin lies left of the edge, or right of it.
        return sign > 0.0f ? s2Cross(1.0f, e12) : s2Cross(e12, 1.0f);
    }

    void GetWitnessPoints(s2Vec2* pA, s2Vec2* pB) const
    {
        switch (m_count)
        {
        case 1:
            // A lone vertex is its own witness, whatever weight a cache read
            // left on it.
            *pA = m_v1.wA;
            *pB = m_v1.wB;
            break;
        case 2:
            *pA = m_v1.a * m_v1.wA + m_v2.a * m_v2.wA;
            *pB = m_v1.a * m_v1.wB + m_v2.a * m_v2.wB;
            break;
        // The weighted sum of wB - wA is the origin here, so both witnesses coincide; copying pA
        // makes the distance exactly zero instead of a rounding remainder.
        case 3:
            *pA = m_v1.a * m_v1.wA + m_v2.a * m_v2.wA + m_v3.a * m_v3.wA;
            *pB = *pA;
            break;
        default:
            break;
        }
    }

    // Edge length for two vertices, twice the signed area for three. ReadCache compares it to
    // judge whether a cached simplex still fits.
    float GetMetric() const
    {
        switch (m_count)
        {
        case 2:
            return s2Distance(m_v1.w, m_v2.w);
        case 3:
            return s2Cross(m_v2.w - m_v1.w, m_v3.w - m_v1.w);
        default:
            return 0.0f;
        }
    }

    // The point of segment w1 w2 closest to the origin.
    void Solve2()
    {
        const s2Vec2 w1 = m_v1.w;
        const s2Vec2 w2 = m_v2.w;
        const s2Vec2 e12 = w2 - w1;

        // d12_1 and d12_2 are the unscaled weights of w1 and w2. For w1 = (-1, 2) and w2 = (3, 2)
        // they are 12 and 4, giving 0.75 and 0.25 and the point (0, 2). A zero-length edge makes
        // d12_2 zero and returns here, before any division.
        const float d12_2 = -s2Dot(w1, e12);
        if (d12_2 <= 0.0f)
        {
            m_v1.a = 1.0f;
            m_count = 1;
            return;
        }
        const float d12_1 = s2Dot(w2, e12);
        if (d12_1 <= 0.0f)
        {
            m_v2.a = 1.0f;
            m_count = 1;
            // The survivor moves to the front because the other methods read the first m_count
            // vertices.
            m_v1 = m_v2;
            return;
        }
        const float sum = d12_1 + d12_2;
        m_v1.a = d12_1 / sum;
        m_v2.a = d12_2 / sum;
        m_count = 2;
    }

    // The point of triangle w1 w2 w3 closest to the origin, by its Voronoi
    // regions.
    void Solve3()
    {
        const s2Vec2 w1 = m_v1.w;
        const s2Vec2 w2 = m_v2.w;
        const s2Vec2 w3 = m_v3.w;

        const s2Vec2 e12 = w2 - w1;
        const float d12_1 = s2Dot(w2, e12);
        const float d12_2 = -s2Dot(w1, e12);

        const s2Vec2 e13 = w3 - w1;
        const float d13_1 = s2Dot(w3, e13);
        const float d13_2 = -s2Dot(w1, e13);

        const s2Vec2 e23 = w3 - w2;
        const float d23_1 = s2Dot(w3, e23);
        const float d23_2 = -s2Dot(w2, e23);

        // Multiplying by n123 makes the signs independent of the winding. For (-1, -1), (1, -1),
        // (0, 1) the three products are 4, 4 and 8, hence weights 0.25, 0.25 and 0.5. A flat
        // triangle gives zeros, which satisfy the edge tests' last condition.
        const float n123 = s2Cross(e12, e13);
        const float d123_1 = n123 * s2Cross(w2, w3);
        const float d123_2 = n123 * s2Cross(w3, w1);
        const float d123_3 = n123 * s2Cross(w1, w2);

        if (d12_2 <= 0.0f && d13_2 <= 0.0f)
        {
            m_v1.a = 1.0f;
            m_count = 1;
            return;
        }
        // The nearest point is on edge 12 when it projects between the ends and the origin is not
        // on w3's side of the edge. The other two edges are tested alike.
        if (d12_1 > 0.0f && d12_2 > 0.0f && d123_3 <= 0.0f)
        {
            const float sum = d12_1 + d12_2;
            m_v1.a = d12_1 / sum;
            m_v2.a = d12_2 / sum;
            m_count = 2;
            return;
        }
        if (d13_1 > 0.0f && d13_2 > 0.0f && d123_2 <= 0.0f)
        {
            const float sum = d13_1 + d13_2;
            m_v1.a = d13_1 / sum;
            m_v3.a = d13_2 / sum;
            m_count = 2;
            m_v2 = m_v3;
            return;
        }
        if (d12_1 <= 0.0f && d23_2 <= 0.0f)
        {
            m_v2.a = 1.0f;
            m_count = 1;
            m_v1 = m_v2;
            return;
        }
        if (d13_1 <= 0.0f && d23_1 <= 0.0f)
        {
            m_v3.a = 1.0f;
            m_count = 1;
            m_v1 = m_v3;
            return;
        }
        if (d23_1 > 0.0f && d23_2 > 0.0f && d123_1 <= 0.0f)
        {
            const float sum = d23_1 + d23_2;
            m_v2.a = d23_1 / sum;
            m_v3.a = d23_2 / sum;
            m_count = 2;
            // Vertex 3 replaces the dropped vertex 1, weight included, so the order becomes 3, 2;
            // nothing relies on the old order.
            m_v1 = m_v3;
            return;
        }
        // The triangle holds the origin.
        const float sum = d123_1 + d123_2 + d123_3;
        m_v1.a = d123_1 / sum;
        m_v2.a = d123_2 / sum;
        m_v3.a = d123_3 / sum;
        m_count = 3;
    }

    // These three must stay adjacent and in this order, since the code indexes them as an array
    // starting at m_v1.
    s2SimplexVertex m_v1;
    s2SimplexVertex m_v2;
    s2SimplexVertex m_v3;
    int32_t m_count;
};

constexpr int32_t kMaxIterations = 20;
} // namespace

void s2Distance(s2DistanceOutput* output, s2SimplexCache* cache, const s2DistanceInput& input)
{
    const s2DistanceProxy& proxyA = input.proxyA;
    const s2DistanceProxy& proxyB = input.proxyB;
    const s2Transform& xfA = input.transformA;
    const s2Transform& xfB = input.transformB;

    s2Simplex simplex;
    simplex.ReadCache(*cache, proxyA, xfA, proxyB, xfB);
    s2SimplexVertex* vertices = &simplex.m_v1;

    int32_t saveA[3];
    int32_t saveB[3];
    int32_t iterations = 0;
    while (iterations < kMaxIterations)
    {
        // Saved before solving, because Solve2 and Solve3 drop and move vertices. Comparing
        // against the full earlier set also catches a vertex that was just dropped, which would
        // otherwise make the loop cycle.
        const int32_t saveCount = simplex.m_count;
        for (int32_t i = 0; i < saveCount; ++i)
        {
            saveA[i] = vertices[i].indexA;
            saveB[i] = vertices[i].indexB;
        }

        if (simplex.m_count == 2)
            simplex.Solve2();
        else if (simplex.m_count == 3)
            simplex.Solve3();

        // Three vertices: the origin is inside, the proxies overlap.
        if (simplex.m_count == 3)
            break;

        const s2Vec2 d = simplex.GetSearchDirection();
        // With one vertex d is -w, so a tiny d means the two points practically coincide. With
        // two, its length is that of the edge, not the distance to the origin.
        if (s2Dot(d, d) < s2_epsilon * s2_epsilon)
            break;

        s2SimplexVertex* vertex = vertices + simplex.m_count;
        // The direction is rotated into each proxy's local frame. A gets -d and B gets d because w
        // is wB - wA.
        vertex->indexA = proxyA.GetSupport(s2MulT(xfA.q, -d));
        vertex->indexB = proxyB.GetSupport(s2MulT(xfB.q, d));
        SetSupportPoints(vertex, proxyA, xfA, proxyB, xfB);
        ++iterations;

        // A support point seen before: no progress is left.
        bool duplicate = false;
        for (int32_t i = 0; i < saveCount; ++i)
        {
            if (vertex->indexA == saveA[i] && vertex->indexB == saveB[i])
            {
                duplicate = true;
                break;
            }
        }
        if (duplicate)
            break;

        // Counting the new vertex only now keeps a duplicate out of the result; its slot is simply
        // ignored.
        ++simplex.m_count;
    }

    simplex.GetWitnessPoints(&output->pointA, &output->pointB);
    output->distance = s2Distance(output->pointA, output->pointB);
    output->iterations = iterations;
    simplex.WriteCache(cache);

    if (input.useRadii)
    {
        const float rA = proxyA.m_radius;
        const float rB = proxyB.m_radius;
        // Cores 5 apart with radii 1 and 2 give a distance of 2, with the points moved in by 1 and
        // 2. The epsilon test keeps Normalize away from a near-zero vector when both radii are
        // zero.
        if (output->distance > rA + rB && output->distance > s2_epsilon)
        {
            // Move the witness points onto the surfaces.
            output->distance -= rA + rB;
            s2Vec2 normal = output->pointB - output->pointA;
            normal.Normalize();
            output->pointA += rA * normal;
            output->pointB -= rB * normal;
        }
        else
        {
            // Touching or overlapping shapes report one shared midpoint and zero distance, so no
            // penetration depth can be read from the output.
            const s2Vec2 p = 0.5f * (output->pointA + output->pointB);
            output->pointA = p;
            output->pointB = p;
            output->distance = 0.0f;
        }
    }
}

bool s2TestOverlap(const s2Shape* shapeA, int32_t indexA, const s2Shape* shapeB, int32_t indexB, const s2Transform& xfA,
                   const s2Transform& xfB)
{
    s2DistanceInput input;
    input.proxyA.Set(shapeA, indexA);
    input.proxyB.Set(shapeB, indexB);
    input.transformA = xfA;
    input.transformB = xfB;
    input.useRadii = true;

    s2SimplexCache cache;
    // A count of zero is enough to start: ReadCache then reads neither the metric nor the indices.
    cache.count = 0;
    s2DistanceOutput output;
    s2Distance(&output, &cache, input);
    // Overlap is already reported as exactly zero; the small tolerance also counts shapes that
    // barely touch.
    return output.distance < 10.0f * s2_epsilon;
}
