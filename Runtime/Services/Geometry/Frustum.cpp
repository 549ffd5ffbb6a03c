/*
 * Builds frustum corner sets and measures or clips the shapes made from them. Corners run near
 * plane first, so index i + 4 is the far end of the edge that starts at i, and both the face table
 * and the sub-frustum code depend on that. ClipPolygonByPlane is the shared step: the screen
 * rectangle code clips each polygon once and projects what is left, while ClipFrustumByBox feeds a
 * closed set of polygons through six planes in turn. The bounding sphere tries a sphere across one
 * pair of corners before it solves for one through four.
 */
#include "Runtime/Services/Geometry/Frustum.h"

#include <cmath>

namespace
{
// The first four entries have z = -1 and the last four z = 1; kFrustumFaces and the i + 4 pairing
// below rely on this order.
const float kCubeCorners[8][3] = {
    {-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1},
};

// The quads of a corner set, each facing the same way round.
const int kFrustumFaces[6][4] = {
    {0, 1, 2, 3}, {7, 6, 5, 4}, {0, 3, 7, 4}, {1, 5, 6, 2}, {4, 5, 1, 0}, {6, 7, 3, 2},
};

// Projective transform; abs(w) <= 1e-7 gives (0, 0, 0).
Vector3f ProjectPoint(const Matrix4x4f& m, const Vector3f& p)
{
    // The bottom matrix row gives w, which MultiplyPoint3 leaves undivided, so the division is
    // done here.
    float w = m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 2) * p.z + m.Get(3, 3);
    if (std::fabs(w) > 1e-7f)
    {
        Vector3f v = m.MultiplyPoint3(p);
        return Vector3f(v.x / w, v.y / w, v.z / w);
    }
    return Vector3f::zero;
}
} // namespace

void CalculateFrustumCorners(const Matrix4x4f& inverseViewProjection, Vector3f outCorners[8])
{
    for (int i = 0; i < 8; ++i)
    {
        outCorners[i] =
            ProjectPoint(inverseViewProjection, Vector3f(kCubeCorners[i][0], kCubeCorners[i][1], kCubeCorners[i][2]));
    }
}

void GetSubFrustumCorners(const Vector3f corners[8], float nearFraction, float farFraction, Vector3f outCorners[8])
{
    for (int i = 0; i < 4; ++i)
    {
        // Both corners are copied before either output is written, which is what lets the input
        // and output be one array. With near z = 1, far z = 101 and nearFraction 0.25, the new
        // near corner is at 101 * 0.25 + 1 * 0.75 = 26.
        Vector3f nearCorner = corners[i];
        Vector3f farCorner = corners[i + 4];
        outCorners[i] = farCorner * nearFraction + nearCorner * (1.0f - nearFraction);
        outCorners[i + 4] = farCorner * farFraction + nearCorner * (1.0f - farFraction);
    }
}

void CalculatePyramidPoints(const Matrix4x4f& m, float dist, float divisor, Vector3f outPoints[5])
{
    // Half the side of the square base: dist 10 with divisor 2 gives h = 5, a base 10 wide.
    float h = dist / divisor;
    outPoints[0] = m.GetPosition();
    outPoints[1] = m.MultiplyPoint3(Vector3f(-h, -h, dist));
    outPoints[2] = m.MultiplyPoint3(Vector3f(h, -h, dist));
    outPoints[3] = m.MultiplyPoint3(Vector3f(h, h, dist));
    outPoints[4] = m.MultiplyPoint3(Vector3f(-h, h, dist));
}

// Walks the edges and emits the end point of each edge that stays inside, the crossing of an edge
// that leaves, and the crossing plus the end point of an edge that enters. A square with one
// corner outside therefore becomes five points. sideCount is not reset here, so a caller can
// gather the cut of several polygons in one list and must set it to 0 before the first.
bool ClipPolygonByPlane(const Vector3f* points, int count, const Plane& plane, Vector3f* outPoints, uint8_t& outCount,
                        Vector3f* sidePoints, uint8_t& sideCount)
{
    outCount = 0;
    if (count < 3 || count > 255)
        return false;

    bool outside[255];
    // A point exactly on the plane counts as inside and is kept.
    for (int i = 0; i < count; ++i)
        outside[i] = plane.GetDistanceToPoint(points[i]) < 0.0f;

    int emitted = 0;
    auto emit = [&](const Vector3f& p)
    {
        // The count is a byte: a larger result is refused rather than wrapped.
        if (emitted < 256)
            outPoints[emitted] = p;
        ++emitted;
    };
    auto addSide = [&](const Vector3f& p)
    {
        if (sideCount < kClipSideListCapacity)
            sidePoints[sideCount++] = p;
    };

    for (int j = 0; j < count; ++j)
    {
        int next = j + 1 < count ? j + 1 : 0;
        Vector3f crossing;
        if (!outside[j] && !outside[next])
            emit(points[next]);
        else if (!outside[j])
        {
            if (IntersectSegmentPlane(points[j], points[next], plane, crossing))
            {
                emit(crossing);
                addSide(crossing);
            }
        }
        else if (!outside[next])
        {
            // When the edge is too nearly parallel to the plane no crossing is found, but the
            // inside end point is still emitted.
            if (IntersectSegmentPlane(points[j], points[next], plane, crossing))
            {
                emit(crossing);
                addSide(crossing);
            }
            emit(points[next]);
        }
    }

    if (emitted > 255)
        return false;
    outCount = static_cast<uint8_t>(emitted);
    return outCount != 0;
}

void CalculateClippedPolygonsScreenRect(const Vector3f* points, const uint8_t* counts, uint8_t polygonCount,
                                        const Plane& plane, const Matrix4x4f& m, MinMaxBox& bounds)
{
    // Holds 256 points because the clipper may write that many before it refuses a result.
    Vector3f clipped[256];
    Vector3f side[kClipSideListCapacity];
    const Vector3f* polygon = points;
    for (int i = 0; i < polygonCount; ++i)
    {
        uint8_t clippedCount = 0;
        uint8_t sideCount = 0;
        // The return value is not needed: a refused or empty polygon leaves clippedCount at 0 and
        // adds nothing. The side points are not used, hence the fresh sideCount for each polygon.
        ClipPolygonByPlane(polygon, counts[i], plane, clipped, clippedCount, side, sideCount);
        for (int k = 0; k < clippedCount; ++k)
        {
            Vector3f p = ProjectPoint(m, clipped[k]);
            bounds.m_Min = Min(bounds.m_Min, p);
            bounds.m_Max = Max(bounds.m_Max, p);
        }
        // Steps by the unclipped count, since that is how the input is packed.
        polygon += counts[i];
    }
    // Each limit is applied to one end only, so a shape wholly off screen gives an inverted range:
    // x from 2 to 3 ends as minimum 2 and maximum 1.
    bounds.m_Min.x = std::fmax(bounds.m_Min.x, -1.0f);
    bounds.m_Min.y = std::fmax(bounds.m_Min.y, -1.0f);
    bounds.m_Max.x = std::fmin(bounds.m_Max.x, 1.0f);
    bounds.m_Max.y = std::fmin(bounds.m_Max.y, 1.0f);
}

namespace
{
// Ping-pong storage of ClipFrustumByBox. Six quads and five caps clipped by
// six planes need at most 11 polygons and about 160 points.
struct ClipPolygonSet
{
    static constexpr int kMaxPolygons = 32;
    static constexpr int kMaxPoints = 512;

    Vector3f points[kMaxPoints];
    uint8_t counts[kMaxPolygons];
    int polygonCount = 0;
    int pointCount = 0;

    void Clear()
    {
        polygonCount = 0;
        pointCount = 0;
    }
    // Room for a polygon of up to maxPoints points.
    bool HasRoom(int maxPoints) const { return polygonCount < kMaxPolygons && pointCount + maxPoints <= kMaxPoints; }
    // Call after the points have been written at points + pointCount; a polygon's start is known
    // only as the sum of the counts before it.
    void Commit(uint8_t count)
    {
        counts[polygonCount++] = count;
        pointCount += count;
    }
};

// Exit parameter of the ray p + t * dir (t >= 0) through the box, by slabs z, y, x.
bool RayBoxExit(const Vector3f& p, const Vector3f& dir, const MinMaxBox& box, float& outExit)
{
    // Starting at 0 rejects a box that lies wholly behind the ray, because its exit would be
    // negative.
    float t0 = 0.0f;
    float t1 = 1e30f;
    for (int axis = 2; axis >= 0; --axis)
    {
        float d = dir[axis];
        float o = p[axis];
        float lo = box.m_Min[axis];
        float hi = box.m_Max[axis];
        // A ray parallel to this slab either misses it entirely or is not limited by it, and
        // dividing by d would be meaningless.
        if (d >= -1e-10f && d <= 1e-10f)
        {
            if (o < lo || o > hi)
                return false;
            continue;
        }
        // For a slab from 0 to 10 with o = 4 and d = 2, ta = -2 and tb = 3, so the ray leaves this
        // slab at t = 3.
        float ta = (lo - o) / d;
        float tb = (hi - o) / d;
        if (ta > tb)
        {
            float swap = ta;
            ta = tb;
            tb = swap;
        }
        if (ta > t0)
            t0 = ta;
        if (tb < t1)
            t1 = tb;
        if (t0 > t1)
            return false;
    }
    outExit = t1;
    return true;
}
} // namespace

void ClipFrustumByBox(const Vector3f corners[8], const Vector3f& direction, const MinMaxBox& box,
                      dynamic_array<Vector3f>& output)
{
    // The normals point into the box, so the inside has distances of 0 or more, as
    // ClipPolygonByPlane expects.
    const Plane planes[6] = {
        Plane(0, 1, 0, -box.m_Min.y), Plane(0, -1, 0, box.m_Max.y), Plane(1, 0, 0, -box.m_Min.x),
        Plane(-1, 0, 0, box.m_Max.x), Plane(0, 0, 1, -box.m_Min.z), Plane(0, 0, -1, box.m_Max.z),
    };

    ClipPolygonSet buffers[2];
    ClipPolygonSet* current = &buffers[0];
    ClipPolygonSet* next = &buffers[1];
    for (const auto& face : kFrustumFaces)
    {
        for (int k = 0; k < 4; ++k)
            current->points[current->pointCount + k] = corners[face[k]];
        current->Commit(4);
    }

    Vector3f side[kClipSideListCapacity];
    int producedPoints = 0;
    for (int k = 0; k < 6; ++k)
    {
        // Reset once per plane and not per polygon, so the list collects the whole cut through the
        // shape.
        uint8_t sideCount = 0;
        next->Clear();
        int offset = 0;
        for (int p = 0; p < current->polygonCount; ++p)
        {
            int count = current->counts[p];
            // A polygon that would not fit is dropped rather than overflow the buffer.
            if (next->HasRoom(2 * count))
            {
                uint8_t clippedCount = 0;
                if (ClipPolygonByPlane(current->points + offset, count, planes[k], next->points + next->pointCount,
                                       clippedCount, side, sideCount))
                {
                    producedPoints += clippedCount;
                    next->Commit(clippedCount);
                }
            }
            offset += count;
        }
        // The cut through the closed surface, so that later planes clip a closed shape.
        if (k < 5 && sideCount != 0 && next->HasRoom(sideCount))
        {
            for (int i = 0; i < sideCount; ++i)
                next->points[next->pointCount + i] = side[i];
            next->Commit(sideCount);
        }
        ClipPolygonSet* swap = current;
        current = next;
        next = swap;
    }

    if (current->polygonCount == 0)
        return;

    // producedPoints sums all six passes and so is at least the final point count. A frustum
    // wholly inside the box keeps 24 points per pass: 288 entries are reserved and at most 48
    // appended.
    output.reserve(output.size() + 2 * static_cast<size_t>(producedPoints));
    Vector3f back = -direction;
    for (int i = 0; i < current->pointCount; ++i)
    {
        const Vector3f& r = current->points[i];
        output.push_back(r);
        float exit;
        // The exit is in units of back's length, so direction need not be normalized. On a miss,
        // as when rounding leaves r just outside a slab parallel to back, only r is appended.
        if (RayBoxExit(r, back, box, exit))
            output.push_back(r + back * exit);
    }
}

void CalculateFrustumBoundingSphere(const Vector3f corners[8], Sphere& outSphere)
{
    const Vector3f p[4] = {corners[0], corners[3], corners[5], corners[7]};

    // Tries the sphere across the far diagonal first. With far corners at ±10 on z = 10 and near
    // corners at ±1 on z = 1, the squared radius is 200 and a near corner is at 1 + 1 + 81 = 83,
    // so it is accepted.
    Vector3f center = (p[2] + p[3]) * 0.5f;
    float sqrRadius = SqrMagnitude(p[2] - center);
    if (SqrMagnitude(p[0] - center) <= sqrRadius && SqrMagnitude(p[1] - center) <= sqrRadius)
    {
        outSphere = Sphere(center, std::sqrt(sqrRadius));
        return;
    }

    center = (p[0] + p[1]) * 0.5f;
    sqrRadius = SqrMagnitude(p[0] - center);
    if (SqrMagnitude(p[2] - center) <= sqrRadius && SqrMagnitude(p[3] - center) <= sqrRadius)
    {
        outSphere = Sphere(center, std::sqrt(sqrRadius));
        return;
    }

    // Corners 0, 3 and 7 share a side face and 5 lies off it, so for a frustum with volume the
    // four points are not coplanar.
    CalculateCircumsphere(p, outSphere);
}

void CalculateCircumsphere(const Vector3f points[4], Sphere& outSphere)
{
    // Solves the sphere equation by determinants. Matrix a holds x, y, z, 1 per point; dx, dy and
    // dz replace one coordinate column by the squared length s, and c holds s, x, y, z. The centre
    // is (dx, dy, dz) / 2a in determinants.
    Matrix4x4f a, dx, dy, dz, c;
    for (int i = 0; i < 4; ++i)
    {
        const Vector3f& v = points[i];
        float s = v.x * v.x + v.y * v.y + v.z * v.z;
        const float rows[5][4] = {
            {v.x, v.y, v.z, 1.0f}, {s, v.y, v.z, 1.0f}, {v.x, s, v.z, 1.0f}, {v.x, v.y, s, 1.0f}, {s, v.x, v.y, v.z},
        };
        Matrix4x4f* matrices[5] = {&a, &dx, &dy, &dz, &c};
        for (int m = 0; m < 5; ++m)
            for (int col = 0; col < 4; ++col)
                matrices[m]->Get(i, col) = rows[m][col];
    }
    float detA = a.GetDeterminant();
    Vector3f half = Vector3f(dx.GetDeterminant(), dy.GetDeterminant(), dz.GetDeterminant()) * 0.5f;
    Vector3f center(static_cast<float>(static_cast<double>(half.x) / detA),
                    static_cast<float>(static_cast<double>(half.y) / detA),
                    static_cast<float>(static_cast<double>(half.z) / detA));
    // The squared radius is |center|² - c / a. For (1,0,0), (-1,0,0), (0,1,0) and (0,0,1) the
    // centre is 0 and c / a is -1, giving radius 1.
    float radius = std::sqrt(SqrMagnitude(center) - c.GetDeterminant() / detA);
    outSphere = Sphere(center, radius);
}
