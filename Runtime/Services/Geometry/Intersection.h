#pragma once

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Services/Geometry/MinMaxBox.h"
#include "Runtime/Services/Geometry/Plane.h"

#include <cstdint>

// Stateless overlap, containment and distance tests. None of them allocates or
// reports; degenerate input gets the fixed answer of each rule.

struct Sphere
{
    Vector3f m_Center;
    float m_Radius = 0.0f;

    constexpr Sphere() = default;
    constexpr Sphere(const Vector3f& center, float radius) : m_Center(center), m_Radius(radius) {}
};

struct Ray
{
    Vector3f m_Origin;
    Vector3f m_Direction; // need not be unit length

    constexpr Ray() = default;
    constexpr Ray(const Vector3f& origin, const Vector3f& direction) : m_Origin(origin), m_Direction(direction) {}
};

// Four planes in lanes: all a, then all b, all c, all d.
struct alignas(16) OptimizedPlaneBlock
{
    float a[4];
    float b[4];
    float c[4];
    float d[4];
};

// All six floats 0: the failure result of the renderer-bounds queries and an
// empty bounds value for mesh builders.
extern const AABB kZeroAABB;

// Sign patterns (components +-1) used by the lighting SIMD code.
extern const float kSignVectors[12][4];

// Boxes
void ClosestPointOnAABB(const Vector3f& point, const AABB& box, Vector3f& outPoint, float& outSqrDistance);
float SqrDistancePointAABB(const Vector3f& point, const AABB& box);
// x varies fastest, then y, then z.
void GetAABBCorners(const AABB& box, Vector3f outCorners[8]);
// result may be box.
void TransformAABB(const AABB& box, const Matrix4x4f& m, AABB& result);
void TransformAABBByCorners(const AABB& box, const Matrix4x4f& m, AABB& result);
// Touching counts as inside.
bool IsAABBInsideAABB(const AABB& inner, const AABB& outer);
// Strict: touching boxes do not intersect.
bool IntersectAABBAABB(const AABB& a, const AABB& b);
// Touching boxes intersect.
bool IntersectAABBAABBInclusive(const AABB& a, const AABB& b);
bool IntersectMinMaxBox(const MinMaxBox& a, const MinMaxBox& b);
bool GetMinMaxBoxIntersection(const MinMaxBox& a, const MinMaxBox& b, MinMaxBox& result);

// Spheres
bool IntersectAABBSphere(const AABB& box, const Sphere& sphere);
// scaleMode: 0 no scale, 1 uniform, bit 2 set: non-uniform or skewed.
bool IntersectSphereTransformedAABB(const AABB& localBox, const Matrix4x4f& m, int scaleMode, const Sphere& sphere);

// Planes. A box touching a plane from outside counts as intersecting.
bool IntersectAABBPlanes(const AABB& box, const Plane* planes, int count);
bool IntersectAABBFrustum(const AABB& box, const Plane planes[6]);
// Bit k selects planes[k] (bits 0-30).
bool IntersectAABBPlanesMasked(const AABB& box, const Plane* planes, uint32_t mask);
// Writes (count + 3) / 4 blocks; returns the padded plane count (0 for count < 1).
int PrepareOptimizedPlanes(const Plane* planes, int count, OptimizedPlaneBlock* outBlocks);
bool IntersectAABBOptimizedPlanes(const AABB& box, const OptimizedPlaneBlock* blocks, int paddedCount);
bool IntersectSphereOptimizedPlanes(const Sphere& sphere, const OptimizedPlaneBlock* blocks, int paddedCount);
// The magnitude of the negative signed distance closest to 0; 0 when the point
// is inside every plane.
float DistanceBehindPlanes(const Vector3f& point, const Plane* planes, int count);

// Rays and segments
bool IntersectRayPlane(const Ray& ray, const Plane& plane, float& outT);
bool IntersectRayPlaneFrontFacing(const Ray& ray, const Plane& plane, float& outT);
// The nearest front-facing hit; -1 and index -1 when there is none.
float IntersectRayPlanesNearest(const Ray& ray, const Plane* planes, int count, int& outIndex);
bool IntersectSegmentPlane(const Vector3f& start, const Vector3f& end, const Plane& plane, Vector3f& outPoint);
// The segment a0-a1 against the infinite line through b0 and b1.
bool IntersectSegmentLine2D(const Vector2f& a0, const Vector2f& a1, const Vector2f& b0, const Vector2f& b1,
                            Vector2f& outPoint);
