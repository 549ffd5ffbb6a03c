/*
 * Builds convex polygons and answers point, ray, bounds and mass queries on them. Set welds, wraps
 * and checks its input in local buffers and writes the hull to the members only once it has proved
 * to have area. The queries pair normal i with vertex i, so both arrays have to change together.
 * IsRounded chooses between tests on the bare polygon and tests that add the rounding radius.
 */
#include "Runtime/Physics2D/Solver/s2PolygonShape.h"

#include "Runtime/Physics2D/Solver/s2BlockAllocator.h"
#include "Runtime/Physics2D/Solver/s2CapsuleShape.h"

#include <new>

namespace
{
// Points closer than 0.0025 (half the linear slop) are one point.
constexpr float kWeldDistanceSquared = 6.25e-6f;
constexpr float kOneThird = 0.33333334f;
constexpr float kOneTwelfth = 0.083333336f;

// The count has to be above zero, as the sum is divided by it.
s2Vec2 VertexMean(const s2Vec2* vertices, int32_t count)
{
    s2Vec2 sum;
    for (int32_t i = 0; i < count; ++i)
        sum += vertices[i];
    return s2Vec2(sum.x / static_cast<float>(count), sum.y / static_cast<float>(count));
}
} // namespace

s2Shape* s2PolygonShape::Clone(s2BlockAllocator* allocator) const
{
    void* mem = allocator->Allocate(sizeof(s2PolygonShape));
    // The copy is constructed inside the allocator's memory, so it must not be released with a
    // plain delete.
    return new (mem) s2PolygonShape(*this);
}

void s2PolygonShape::SetAsDefaultBox()
{
    m_count = 4;
    m_vertices[0].Set(-1.0f, -1.0f);
    m_vertices[1].Set(1.0f, -1.0f);
    m_vertices[2].Set(1.0f, 1.0f);
    m_vertices[3].Set(-1.0f, 1.0f);
    m_normals[0].Set(0.0f, -1.0f);
    m_normals[1].Set(1.0f, 0.0f);
    m_normals[2].Set(0.0f, 1.0f);
    m_normals[3].Set(-1.0f, 0.0f);
    m_centroid.SetZero();
}

void s2PolygonShape::Set(const s2Vec2* points, int32_t count)
{
    if (count < 3)
    {
        SetAsDefaultBox();
        return;
    }

    // Weld the first eight points.
    const int32_t n = s2Min(count, s2_maxPolygonVertices);
    s2Vec2 ps[s2_maxPolygonVertices];
    // Each point is compared with the kept ones only, so the first of a cluster stays: x = 0,
    // 0.002 and 0.004 on one line keep 0 and 0.004. A NaN distance fails the comparison, which
    // leaves such points for the checks further down.
    int32_t kept = 0;
    for (int32_t i = 0; i < n; ++i)
    {
        bool unique = true;
        for (int32_t j = 0; j < kept; ++j)
        {
            if (s2DistanceSquared(points[i], ps[j]) < kWeldDistanceSquared)
            {
                unique = false;
                break;
            }
        }
        if (unique)
            ps[kept++] = points[i];
    }
    if (kept < 3)
    {
        SetAsDefaultBox();
        return;
    }

    // Gift wrapping from the rightmost point (the lowest of equals).
    int32_t start = 0;
    // The wrap has to start on a true corner. An extreme x gives one, and taking the lowest of
    // equals avoids the middle of a vertical edge.
    float startX = ps[0].x;
    for (int32_t i = 1; i < kept; ++i)
    {
        const float x = ps[i].x;
        if (x > startX || (x == startX && ps[i].y < ps[start].y))
        {
            start = i;
            startX = x;
        }
    }

    // A hull has at most as many points as the input; input that does not
    // close within that many steps (non-finite values) is degenerate.
    int32_t hull[s2_maxPolygonVertices];
    int32_t hullCount = 0;
    bool closed = false;
    int32_t h = start;
    while (hullCount < kept)
    {
        hull[hullCount++] = h;
        // The candidate for the next corner. It can begin as h itself, in which case the next j
        // replaces it, because an edge needs two different points.
        int32_t ie = 0;
        for (int32_t j = 1; j < kept; ++j)
        {
            if (ie == h)
            {
                ie = j;
                continue;
            }
            const s2Vec2 r = ps[ie] - ps[h];
            const s2Vec2 v = ps[j] - ps[h];
            // A negative value puts j to the right of the line from h to ie, so j is the better
            // candidate and the hull winds counter-clockwise. With h (1, 0), ie (0, 0) and j (0,
            // 1) the cross product is -1, and j takes over.
            const float c = s2Cross(r, v);
            if (c < 0.0f)
                ie = j;
            // Of points in one direction the farthest wins, which drops those in the middle of a
            // straight edge.
            if (c == 0.0f && v.LengthSquared() > r.LengthSquared())
                ie = j;
        }
        h = ie;
        if (h == start)
        {
            closed = true;
            break;
        }
    }
    if (!closed || hullCount < 3)
    {
        SetAsDefaultBox();
        return;
    }

    s2Vec2 vertices[s2_maxPolygonVertices];
    for (int32_t i = 0; i < hullCount; ++i)
        vertices[i] = ps[hull[i]];

    // Centroid about the vertex mean, which keeps the sums' rounding small.
    const s2Vec2 s = VertexMean(vertices, hullCount);
    s2Vec2 weighted;
    float area = 0.0f;
    for (int32_t i = 0; i < hullCount; ++i)
    {
        const s2Vec2 p2 = vertices[i];
        const s2Vec2 p3 = vertices[i + 1 < hullCount ? i + 1 : 0];
        // Each edge forms a triangle with s. The triangle's centroid is a third of its corner sum
        // and counts by its area.
        const float triangleArea = 0.5f * s2Cross(p2 - s, p3 - s);
        area += triangleArea;
        const s2Vec2 sum = s + p2 + p3;
        weighted += s2Vec2(triangleArea * sum.x * kOneThird, triangleArea * sum.y * kOneThird);
    }
    // Points on one line close into a hull without area.
    const float absoluteArea = std::fabs(area);
    // Written as a negated test so that a NaN area takes the fallback too.
    if (!(absoluteArea > 0.0f))
    {
        SetAsDefaultBox();
        return;
    }

    m_count = hullCount;
    for (int32_t i = 0; i < hullCount; ++i)
        m_vertices[i] = vertices[i];
    for (int32_t i = 0; i < hullCount; ++i)
    {
        const s2Vec2 edge = m_vertices[i + 1 < hullCount ? i + 1 : 0] - m_vertices[i];
        // An edge turned by -90 degrees points outwards on a counter-clockwise hull: the bottom
        // edge (2, 0) gives (0, -2), then (0, -1).
        m_normals[i] = s2Vec2(edge.y, -edge.x);
        m_normals[i].Normalize();
    }
    m_centroid = s2Vec2(weighted.x / absoluteArea, weighted.y / absoluteArea);
}

void s2PolygonShape::SetAsSegment(const s2Vec2& a, const s2Vec2& b)
{
    // The two edges run from a to b and back, so loops with a wrapping index work unchanged and
    // the normals are opposite.
    m_count = 2;
    m_vertices[0] = a;
    m_vertices[1] = b;
    m_centroid = 0.5f * (a + b);
    const s2Vec2 e = b - a;
    m_normals[0] = s2Vec2(e.y, -e.x);
    m_normals[0].Normalize();
    m_normals[1] = -m_normals[0];
}

bool s2PolygonShape::TestPoint(const s2Transform& xf, const s2Vec2& p) const
{
    const s2Vec2 pLocal = s2MulT(xf, p);
    if (!IsRounded())
    {
        for (int32_t i = 0; i < m_count; ++i)
        {
            // A point exactly on an edge gives 0 and counts as inside.
            if (s2Dot(m_normals[i], pLocal - m_vertices[i]) > 0.0f)
                return false;
        }
        return true;
    }

    // Outside an edge's line the rounded corner or side decides.
    const float rounding = GetRoundingRadius();
    for (int32_t i = 0; i < m_count; ++i)
    {
        if (s2Dot(m_normals[i], pLocal - m_vertices[i]) > 0.0f)
        {
            const s2Vec2 next = m_vertices[i + 1 < m_count ? i + 1 : 0];
            const s2Vec2 closest = s2ClosestPointOnSegment(pLocal, m_vertices[i], next);
            return s2DistanceSquared(pLocal, closest) <= rounding * rounding;
        }
    }
    return true;
}

bool s2PolygonShape::RayCast(s2RayCastOutput* output, const s2RayCastInput& input, const s2Transform& xf, int32_t) const
{
    if (IsRounded())
    {
        s2RayCastOutput kept;
        kept.fraction = input.maxFraction;
        bool hit = false;
        s2CapsuleShape capsule;
        for (int32_t i = 0; i < m_count; ++i)
        {
            // An edge widened by the rounding radius is a capsule, so the outline is cast edge by
            // edge and the smallest fraction is kept.
            capsule.Set(m_vertices[i], m_vertices[i + 1 < m_count ? i + 1 : 0], GetRoundingRadius());
            s2RayCastOutput edgeOutput;
            if (capsule.RayCast(&edgeOutput, input, xf, 0))
            {
                hit = true;
                if (edgeOutput.fraction < kept.fraction)
                    kept = edgeOutput;
            }
        }
        if (hit)
            *output = kept;
        return hit;
    }

    // Clip the segment against every edge's half-plane.
    const s2Vec2 p1 = s2MulT(xf.q, input.p1 - xf.p);
    const s2Vec2 p2 = s2MulT(xf.q, input.p2 - xf.p);
    const s2Vec2 d = p2 - p1;
    float lower = 0.0f;
    float upper = input.maxFraction;
    int32_t index = -1;
    for (int32_t i = 0; i < m_count; ++i)
    {
        // The ray meets the edge's line at numerator / denominator. For the edge x = 1, a start at
        // (3, 0) and d = (-4, 0), that is -2 / -4 = 0.5.
        const float numerator = s2Dot(m_normals[i], m_vertices[i] - p1);
        // The comparisons below multiply instead of dividing first; with a negative denominator,
        // numerator < lower * denominator means a fraction above lower.
        const float denominator = s2Dot(m_normals[i], d);
        if (denominator == 0.0f)
        {
            // The ray runs parallel to this edge and starts outside it, so it can never enter.
            if (numerator < 0.0f)
                return false;
        }
        else if (denominator < 0.0f && numerator < lower * denominator)
        {
            // Entering this edge's half-plane.
            lower = numerator / denominator;
            index = i;
        }
        else if (denominator > 0.0f && numerator < upper * denominator)
        {
            // Leaving it.
            upper = numerator / denominator;
        }
        if (upper < lower)
            return false;
    }
    // No edge was entered after the start of the ray, so there is no normal to report.
    if (index < 0)
        return false;
    output->fraction = lower;
    output->normal = s2Mul(xf.q, m_normals[index]);
    return true;
}

void s2PolygonShape::ComputeAABB(s2AABB* aabb, const s2Transform& xf, int32_t, bool includeRadius) const
{
    // Growing from vertex 0 keeps the body's origin out of the box when it lies outside the
    // polygon.
    s2Vec2 lower = s2Mul(xf, m_vertices[0]);
    s2Vec2 upper = lower;
    for (int32_t i = 1; i < m_count; ++i)
    {
        const s2Vec2 v = s2Mul(xf, m_vertices[i]);
        lower = s2Min(lower, v);
        upper = s2Max(upper, v);
    }
    const float radius = includeRadius ? GetBoundsRadius() : 0.0f;
    const s2Vec2 r(radius, radius);
    aabb->lowerBound = lower - r;
    aabb->upperBound = upper + r;
}

void s2PolygonShape::ComputeMass(s2MassData* massData, float density) const
{
    // Sums about the vertex mean, which keeps their rounding small.
    const s2Vec2 s = m_count > 0 ? VertexMean(m_vertices, m_count) : s2Vec2();
    s2Vec2 center;
    float area = 0.0f;
    float I = 0.0f;
    for (int32_t i = 0; i < m_count; ++i)
    {
        const s2Vec2 e1 = m_vertices[i] - s;
        const s2Vec2 e2 = m_vertices[i + 1 < m_count ? i + 1 : 0] - s;
        const float D = s2Cross(e1, e2);
        const float triangleArea = D / 2.0f;
        area += triangleArea;
        const float weight = triangleArea * kOneThird;
        center += weight * (e1 + e2);
        const float sum = e1.x * e1.x + e2.x * e1.x + e2.x * e2.x + e1.y * e1.y + e2.y * e1.y + e2.y * e2.y;
        // The triangle's moment about s at density 1. For the 2 × 2 box each triangle has D = 2
        // and sum = 4, which gives 2/3, or 8/3 for all four.
        I += D * kOneTwelfth * sum;
    }

    area = std::fabs(area);
    massData->area = area;
    // A polygon without area (two vertices, or never set) weighs nothing and
    // has its centre at the vertex mean.
    if (!(area > 0.0f))
    {
        massData->mass = 0.0f;
        massData->center = s;
        massData->I = 0.0f;
        return;
    }
    massData->mass = density * area;
    center = s2Vec2(center.x / area, center.y / area);
    massData->center = center + s;
    // Moves the moment from s to the shape's origin by the parallel axis theorem, through the
    // centre of mass. The 2 × 2 box centred at (3, 0) with density 1 gets 8/3 + 4 * 9, about 38.7.
    massData->I = density * I + massData->mass * (s2Dot(massData->center, massData->center) - s2Dot(center, center));
}

float s2PolygonShape::GetBoundsRadius() const
{
    return IsRounded() ? GetRoundingRadius() : m_radius;
}
