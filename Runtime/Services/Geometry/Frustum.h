#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Services/Geometry/Intersection.h"
#include "Runtime/Services/Geometry/MinMaxBox.h"
#include "Runtime/Services/Geometry/Plane.h"

#include <cstdint>

// Frustum corners come in this order: 0-3 on the near plane, 4-7 on the far
// plane, each plane as (-1, -1), (+1, -1), (+1, +1), (-1, +1) in normalized x, y.

// A side list holds at most this many points.
constexpr int kClipSideListCapacity = 255;

// Corners of the view volume of an inverse view-projection matrix; a corner
// whose w is within 1e-7 of 0 becomes (0, 0, 0).
void CalculateFrustumCorners(const Matrix4x4f& inverseViewProjection, Vector3f outCorners[8]);
// Near and far planes moved to the fractions nearFraction and farFraction of the
// way from near to far. in and out may be the same array.
void GetSubFrustumCorners(const Vector3f corners[8], float nearFraction, float farFraction, Vector3f outCorners[8]);
// The apex (the matrix's translation) and the four corners of the base at distance dist.
void CalculatePyramidPoints(const Matrix4x4f& m, float dist, float divisor, Vector3f outPoints[5]);

// One Sutherland-Hodgman pass keeping the inside of the plane. out must hold
// count + 1 points for a convex polygon (in general 2 * count, at most 256); the new points
// on the plane are also appended to the side list (up to kClipSideListCapacity
// points in all). A result of more than 255 points gives count 0 and false.
bool ClipPolygonByPlane(const Vector3f* points, int count, const Plane& plane, Vector3f* outPoints, uint8_t& outCount,
                        Vector3f* sidePoints, uint8_t& sideCount);

// Polygons stored one after the other in points, counts[i] points each. Widens
// bounds (set up by the caller) by the clipped points projected through m, then
// limits x and y to [-1, 1]; z is left as it is.
void CalculateClippedPolygonsScreenRect(const Vector3f* points, const uint8_t* counts, uint8_t polygonCount,
                                        const Plane& plane, const Matrix4x4f& m, MinMaxBox& bounds);

// Appends the points of the part of the frustum inside the box, each followed
// by its projection back along -direction onto the box's boundary.
void ClipFrustumByBox(const Vector3f corners[8], const Vector3f& direction, const MinMaxBox& box,
                      dynamic_array<Vector3f>& output);

// A sphere holding the eight corners.
void CalculateFrustumBoundingSphere(const Vector3f corners[8], Sphere& outSphere);
// The sphere through four points; coplanar points give a non-finite result.
void CalculateCircumsphere(const Vector3f points[4], Sphere& outSphere);
