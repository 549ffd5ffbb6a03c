/*
 * Distance, overlap and crossing tests between boxes, spheres, planes, rays and segments, all free
 * of shared mutable state. The sphere and box tests rest on the squared distance from a point to a
 * box, with transformed boxes first brought into a space where that applies or tested axis by
 * axis. Plane sets treat the positive side as inside and reject a shape only when one plane has it
 * wholly outside, so a true result can still be a near miss. PrepareOptimizedPlanes must run
 * before the block versions of these tests, and its return value is the count they take.
 */
#include "Runtime/Services/Geometry/Intersection.h"

#include "Runtime/Core/Math/Matrix3x3f.h"

#include <cmath>
#include <limits>

const AABB kZeroAABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));

alignas(16) const float kSignVectors[12][4] = {
    {1, 1, 1, 1}, {-1, 1, -1, 1}, {1, 1, 1, 1},  {1, 1, -1, -1}, {1, -1, 1, 1}, {-1, 1, 1, 1},
    {1, 1, 1, 1}, {-1, 1, 1, -1}, {1, -1, 1, 1}, {1, 1, -1, 1},  {1, -1, 1, 1}, {1, 1, 1, -1},
};

// Clamps the point to the box in centre-relative coordinates and sums the squared overshoot per
// axis. With extents of 1 and an offset of (3, 0, -2), the overshoots are 2 and -1, so the offset
// becomes (1, 0, -1) and the squared distance 5.
void ClosestPointOnAABB(const Vector3f& point, const AABB& box, Vector3f& outPoint, float& outSqrDistance)
{
    Vector3f v = point - box.m_Center;
    float sqrDistance = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        float e = box.m_Extent[i];
        if (v[i] < -e)
        {
            float delta = v[i] + e;
            sqrDistance += delta * delta;
            v[i] = -e;
        }
        else if (v[i] > e)
        {
            float delta = v[i] - e;
            sqrDistance += delta * delta;
            v[i] = e;
        }
    }
    if (sqrDistance != 0.0f)
    {
        outPoint = v + box.m_Center;
        outSqrDistance = sqrDistance;
    }
    else
    {
        // A point inside or on the box is returned exactly, without the rounding of subtracting
        // and adding the centre.
        outPoint = point;
        outSqrDistance = 0.0f;
    }
}

// Same per-axis sum as ClosestPointOnAABB without building the point; 0 anywhere inside or on the
// box.
float SqrDistancePointAABB(const Vector3f& point, const AABB& box)
{
    float sqrDistance = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        float d = point[i] - box.m_Center[i];
        float e = box.m_Extent[i];
        if (d < -e)
        {
            float delta = d + e;
            sqrDistance += delta * delta;
        }
        else if (d > e)
        {
            float delta = d - e;
            sqrDistance += delta * delta;
        }
    }
    return sqrDistance;
}

void GetAABBCorners(const AABB& box, Vector3f outCorners[8])
{
    const Vector3f& c = box.m_Center;
    const Vector3f& e = box.m_Extent;
    // Bits 0, 1 and 2 of i pick the sign of x, y and z, so corner 5 is (+x, -y, +z). This is not
    // the order of frustum corners, so the two kinds of array cannot be exchanged.
    for (int i = 0; i < 8; ++i)
    {
        outCorners[i] =
            Vector3f(c.x + ((i & 1) ? e.x : -e.x), c.y + ((i & 2) ? e.y : -e.y), c.z + ((i & 4) ? e.z : -e.z));
    }
}

// Gets the enclosing box without visiting corners. The input is read in full before result is
// written, so both may be the same object.
void TransformAABB(const AABB& box, const Matrix4x4f& m, AABB& result)
{
    Vector3f extent = box.m_Extent;
    Vector3f center = m.MultiplyPoint3(box.m_Center);
    Vector3f newExtent;
    for (int i = 0; i < 3; ++i)
    {
        // The absolute values pick, for each output axis, the corner that reaches farthest.
        // Extents of 1 turned 45 degrees about z give 0.707 + 0.707 = 1.414 in x and y.
        newExtent[i] =
            std::fabs(m.Get(i, 0) * extent.x) + std::fabs(m.Get(i, 1) * extent.y) + std::fabs(m.Get(i, 2) * extent.z);
    }
    result.m_Center = center;
    result.m_Extent = newExtent;
}

void TransformAABBByCorners(const AABB& box, const Matrix4x4f& m, AABB& result)
{
    Vector3f corners[8];
    GetAABBCorners(box, corners);
    // Starting from an inverted infinite range lets the first corner set both ends.
    const float inf = std::numeric_limits<float>::infinity();
    Vector3f min(inf, inf, inf);
    Vector3f max(-inf, -inf, -inf);
    for (const Vector3f& corner : corners)
    {
        Vector3f p = m.MultiplyPoint3(corner);
        for (int i = 0; i < 3; ++i)
        {
            if (p[i] < min[i])
                min[i] = p[i];
            if (p[i] > max[i])
                max[i] = p[i];
        }
    }
    result.m_Center = (min + max) * 0.5f;
    result.m_Extent = (max - min) * 0.5f;
}

bool IsAABBInsideAABB(const AABB& inner, const AABB& outer)
{
    Vector3f innerMin = inner.GetMin(), innerMax = inner.GetMax();
    Vector3f outerMin = outer.GetMin(), outerMax = outer.GetMax();
    for (int i = 0; i < 3; ++i)
    {
        // Touching faces count as inside. Written as a negated test so that a NaN bound gives
        // false.
        if (!(innerMin[i] >= outerMin[i] && innerMax[i] <= outerMax[i]))
            return false;
    }
    return true;
}

// Strict comparison: boxes that only touch do not intersect, and neither do two boxes of zero
// extent at the same centre.
bool IntersectAABBAABB(const AABB& a, const AABB& b)
{
    for (int i = 0; i < 3; ++i)
    {
        if (!(std::fabs(b.m_Center[i] - a.m_Center[i]) < a.m_Extent[i] + b.m_Extent[i]))
            return false;
    }
    return true;
}

// As IntersectAABBAABB, but boxes that share only a face, edge or corner do intersect.
bool IntersectAABBAABBInclusive(const AABB& a, const AABB& b)
{
    for (int i = 0; i < 3; ++i)
    {
        if (!(std::fabs(b.m_Center[i] - a.m_Center[i]) <= a.m_Extent[i] + b.m_Extent[i]))
            return false;
    }
    return true;
}

// Looks for a gap on each axis, so touching boxes intersect.
bool IntersectMinMaxBox(const MinMaxBox& a, const MinMaxBox& b)
{
    if (a.m_Min.x > b.m_Max.x || a.m_Max.x < b.m_Min.x)
        return false;
    if (a.m_Min.y > b.m_Max.y || a.m_Max.y < b.m_Min.y)
        return false;
    if (a.m_Min.z > b.m_Max.z || a.m_Max.z < b.m_Min.z)
        return false;
    return true;
}

// The result is written only when the boxes meet. Boxes that touch give a flat one: x ranges 0 to
// 4 and 4 to 9 yield 4 to 4.
bool GetMinMaxBoxIntersection(const MinMaxBox& a, const MinMaxBox& b, MinMaxBox& result)
{
    if (!IntersectMinMaxBox(a, b))
        return false;
    MinMaxBox r;
    for (int i = 0; i < 3; ++i)
    {
        r.m_Min[i] = a.m_Min[i] >= b.m_Min[i] ? a.m_Min[i] : b.m_Min[i];
        r.m_Max[i] = a.m_Max[i] <= b.m_Max[i] ? a.m_Max[i] : b.m_Max[i];
    }
    result = r;
    return true;
}

// Strict, so a sphere that only touches the box does not count, and a sphere of radius 0 never
// does, even inside the box.
bool IntersectAABBSphere(const AABB& box, const Sphere& sphere)
{
    return SqrDistancePointAABB(sphere.m_Center, box) < sphere.m_Radius * sphere.m_Radius;
}

namespace
{
Vector3f NormalizeOrZero(const Vector3f& v, float minLength)
{
    float length = Magnitude(v);
    return length > minLength ? v / length : Vector3f::zero;
}
} // namespace

// scaleMode must describe m truthfully: 0 takes the axes as unit length, and any mode without the
// kNonUniformScale bit takes them as perpendicular and equally long, with the length read from the
// x axis alone.
bool IntersectSphereTransformedAABB(const AABB& localBox, const Matrix4x4f& m, int scaleMode, const Sphere& sphere)
{
    if ((scaleMode & kNonUniformScale) == 0)
    {
        float s = scaleMode != 0 ? 1.0f / Magnitude(m.GetAxisX()) : 1.0f;
        Vector3f relative = sphere.m_Center - m.GetPosition();
        float s2 = s * s;
        // For such a matrix the inverse is the transpose divided by the squared scale. With scale
        // 2, s2 is 0.25: an offset of 6 along x gives 0.25 * 12 = 3 in box space, and a radius of
        // 1 becomes 0.5.
        Vector3f localCenter(s2 * Dot(m.GetAxisX(), relative), s2 * Dot(m.GetAxisY(), relative),
                             s2 * Dot(m.GetAxisZ(), relative));
        float localRadius = s * sphere.m_Radius;
        return SqrDistancePointAABB(localCenter, localBox) < localRadius * localRadius;
    }

    Vector3f boxCenter = m.MultiplyPoint3(localBox.m_Center);
    Vector3f delta = sphere.m_Center - boxCenter;
    // A sphere that contains the box centre certainly overlaps, which skips the axis work.
    if (SqrMagnitude(delta) < sphere.m_Radius * sphere.m_Radius)
        return true;

    Vector3f columns[3] = {m.GetAxisX(), m.GetAxisY(), m.GetAxisZ()};
    Vector3f directions[3];
    float lengths[3];
    for (int i = 0; i < 3; ++i)
    {
        lengths[i] = Magnitude(columns[i]);
        // A collapsed axis gets a zero direction rather than a division by zero; on the unskewed
        // path its gap is then 0.
        directions[i] = lengths[i] != 0.0f ? columns[i] / lengths[i] : Vector3f::zero;
    }

    // The largest cosine between two axes: 0 when all are perpendicular, 0.5 when a pair stands at
    // 60 degrees.
    float skew = std::fabs(Dot(directions[0], directions[1]));
    skew = std::fmax(skew, std::fabs(Dot(directions[1], directions[2])));
    skew = std::fmax(skew, std::fabs(Dot(directions[2], directions[0])));

    bool skewed = skew > 1e-4f;
    float reach[3];
    if (skewed)
    {
        // The face normals of a skewed box are the rows of the inverse axis matrix.
        Matrix3x3f axes;
        for (int i = 0; i < 3; ++i)
            axes.SetColumn(i, directions[i]);
        axes.Invert();
        for (int i = 0; i < 3; ++i)
        {
            directions[i] = NormalizeOrZero(Vector3f(axes.Get(i, 0), axes.Get(i, 1), axes.Get(i, 2)), 1e-5f);
            // The half thickness between two faces is the axis projected onto their normal, not
            // the axis length. For axes (1, 0, 0) and (0.6, 0.8, 0) the first normal is (0.8,
            // -0.6, 0), so the reach is 0.8 times the extent.
            reach[i] = localBox.m_Extent[i] * Dot(columns[i], directions[i]);
        }
    }
    else
    {
        for (int i = 0; i < 3; ++i)
            reach[i] = localBox.m_Extent[i] * lengths[i];
    }

    float gaps[3];
    // How far the sphere centre lies beyond the slab of this axis, or 0 within it.
    for (int i = 0; i < 3; ++i)
        gaps[i] = std::fmax(0.0f, std::fabs(Dot(delta, directions[i])) - std::fabs(reach[i]));

    // Gaps along normals that are not perpendicular cannot be added as squares. The largest one
    // never exceeds the true distance, so this may accept a near miss but loses no overlap. With
    // gaps 3, 4, 0 and radius 4.5 it answers true, where the perpendicular case below finds
    // distance 5 and answers false.
    if (skewed)
        return std::fmax(std::fmax(gaps[0], gaps[1]), gaps[2]) < sphere.m_Radius;
    return gaps[0] * gaps[0] + gaps[1] * gaps[1] + gaps[2] * gaps[2] < sphere.m_Radius * sphere.m_Radius;
}

namespace
{
// Whether the box lies wholly on the outside of the plane.
inline bool AABBOutsidePlane(const AABB& box, const Plane& p)
{
    const Vector3f& c = box.m_Center;
    const Vector3f& e = box.m_Extent;
    float distance = p.a * c.x + p.b * c.y + p.c * c.z + p.d;
    // The reach of the box along the normal, so distance + radius belongs to the corner farthest
    // on the inner side. Only the sign matters, so the plane need not be normalized.
    float radius = std::fabs(p.a) * e.x + std::fabs(p.b) * e.y + std::fabs(p.c) * e.z;
    return distance + radius < 0.0f;
}
} // namespace

// A box beyond a corner of the volume but not wholly outside any single plane still passes. With
// no planes the answer is true.
bool IntersectAABBPlanes(const AABB& box, const Plane* planes, int count)
{
    for (int i = 0; i < count; ++i)
    {
        if (AABBOutsidePlane(box, planes[i]))
            return false;
    }
    return true;
}

bool IntersectAABBFrustum(const AABB& box, const Plane planes[6])
{
    return IntersectAABBPlanes(box, planes, 6);
}

bool IntersectAABBPlanesMasked(const AABB& box, const Plane* planes, uint32_t mask)
{
    // Bit k selects planes[k], so mask 5 tests planes 0 and 2. Bits 0 to 30 are looked at, and the
    // array must reach the highest one set.
    for (int k = 0; k < 31; ++k)
    {
        if ((mask & (1u << k)) != 0 && AABBOutsidePlane(box, planes[k]))
            return false;
    }
    return true;
}

// Regroups planes by component, four to a block, and returns the padded count; outBlocks needs a
// quarter of that many blocks. For 6 planes, (6 + 3) & ~3 = 8, so two blocks are filled.
int PrepareOptimizedPlanes(const Plane* planes, int count, OptimizedPlaneBlock* outBlocks)
{
    if (count < 1)
        return 0;
    int padded = (count + 3) & ~3;
    for (int i = 0; i < padded; ++i)
    {
        // Spare lanes repeat the last plane, which cannot change the outcome of a test, whereas
        // leaving them unset could.
        const Plane& p = planes[i < count ? i : count - 1];
        OptimizedPlaneBlock& block = outBlocks[i / 4];
        block.a[i % 4] = p.a;
        block.b[i % 4] = p.b;
        block.c[i % 4] = p.c;
        block.d[i % 4] = p.d;
    }
    return padded;
}

bool IntersectAABBOptimizedPlanes(const AABB& box, const OptimizedPlaneBlock* blocks, int paddedCount)
{
    const Vector3f& c = box.m_Center;
    const Vector3f& e = box.m_Extent;
    for (int group = 0; group < paddedCount / 4; ++group)
    {
        const OptimizedPlaneBlock& block = blocks[group];
        bool outside = false;
        for (int lane = 0; lane < 4; ++lane)
        {
            float distance = block.a[lane] * c.x + block.b[lane] * c.y + block.c[lane] * c.z + block.d[lane];
            float radius =
                std::fabs(block.a[lane]) * e.x + std::fabs(block.b[lane]) * e.y + std::fabs(block.c[lane]) * e.z;
            // The four lanes are combined without a branch; the early exit comes once per block.
            outside |= distance + radius < 0.0f;
        }
        if (outside)
            return false;
    }
    return true;
}

bool IntersectSphereOptimizedPlanes(const Sphere& sphere, const OptimizedPlaneBlock* blocks, int paddedCount)
{
    const Vector3f& c = sphere.m_Center;
    float negativeRadius = -sphere.m_Radius;
    for (int group = 0; group < paddedCount / 4; ++group)
    {
        const OptimizedPlaneBlock& block = blocks[group];
        bool outside = false;
        for (int lane = 0; lane < 4; ++lane)
        {
            float distance = block.a[lane] * c.x + block.b[lane] * c.y + block.c[lane] * c.z + block.d[lane];
            // Compares a true distance with the radius, so unlike the box test this needs
            // normalized planes. With radius 2, a centre 1.5 behind a plane still intersects.
            outside |= distance < negativeRadius;
        }
        if (outside)
            return false;
    }
    return true;
}

// Considers only the planes the point is behind and returns the distance to the nearest of them:
// signed distances -3, -1 and 4 give 1. A point behind none gives 0.
float DistanceBehindPlanes(const Vector3f& point, const Plane* planes, int count)
{
    bool behind = false;
    float closest = -std::numeric_limits<float>::infinity();
    for (int i = 0; i < count; ++i)
    {
        float distance = planes[i].GetDistanceToPoint(point);
        if (distance < 0.0f && distance > closest)
        {
            closest = distance;
            behind = true;
        }
    }
    return behind ? -closest : 0.0f;
}

bool IntersectRayPlane(const Ray& ray, const Plane& plane, float& outT)
{
    Vector3f n = plane.GetNormal();
    float denominator = Dot(n, ray.m_Direction);
    if (std::fabs(denominator) <= 1e-6f)
        return false;
    // The parameter is in units of the direction's length. outT is also written when the plane
    // lies behind the origin, but is left alone for a parallel ray. An origin on the plane gives 0
    // and so no hit.
    outT = (-Dot(n, ray.m_Origin) - plane.d) / denominator;
    return outT > 0.0f;
}

bool IntersectRayPlaneFrontFacing(const Ray& ray, const Plane& plane, float& outT)
{
    Vector3f n = plane.GetNormal();
    float denominator = Dot(n, ray.m_Direction);
    // Accepts only rays that run against the normal, so a plane is not hit from behind.
    if (std::fabs(denominator) <= 1e-6f || denominator > 0.0f)
        return false;
    outT = (-Dot(n, ray.m_Origin) - plane.d) / denominator;
    return outT > 0.0f;
}

float IntersectRayPlanesNearest(const Ray& ray, const Plane* planes, int count, int& outIndex)
{
    float nearest = -1.0f;
    outIndex = -1;
    for (int i = 0; i < count; ++i)
    {
        float t;
        // t is read only after a hit has set it. On equal distances the lower index stays; without
        // a hit both the result and outIndex are -1.
        if (IntersectRayPlaneFrontFacing(ray, planes[i], t) && (outIndex == -1 || t < nearest))
        {
            nearest = t;
            outIndex = i;
        }
    }
    return nearest;
}

bool IntersectSegmentPlane(const Vector3f& start, const Vector3f& end, const Plane& plane, Vector3f& outPoint)
{
    Vector3f n = plane.GetNormal();
    Vector3f along = end - start;
    float m = Dot(along, n);
    // A segment lying in the plane fails here too. The product scales with the segment's length,
    // so a very short segment also counts as parallel.
    if (std::fabs(m) <= 1e-6f)
        return false;
    // Both ends are included in the range. A start 3 in front of a unit-normal plane and an end 1
    // behind it give m = -4 and t = 0.75.
    float t = (-Dot(start, n) - plane.d) / m;
    if (t < 0.0f || t > 1.0f)
        return false;
    outPoint = start + along * t;
    return true;
}

namespace
{
inline float Cross2D(const Vector2f& u, const Vector2f& v)
{
    return u.x * v.y - u.y * v.x;
}
} // namespace

// Only a0-a1 is bounded; b0 and b1 merely define an endless line, as no range is checked along it.
bool IntersectSegmentLine2D(const Vector2f& a0, const Vector2f& a1, const Vector2f& b0, const Vector2f& b1,
                            Vector2f& outPoint)
{
    Vector2f u = a1 - a0;
    Vector2f v = b1 - b0;
    float denominator = Cross2D(u, v);
    if (std::fabs(denominator) <= 1e-6f)
        return false;
    // For a from (0, 0) to (4, 0) and b through (1, -1) and (1, 1), the denominator is 8 and t = 2
    // / 8 = 0.25, which gives the point (1, 0).
    float t = Cross2D(b0 - a0, v) / denominator;
    // The small tolerance keeps hits at the end points despite rounding, so the point may lie
    // slightly past an end.
    if (t < -1e-5f || t > 1.00001f)
        return false;
    outPoint = a0 + u * t;
    return true;
}
