/*
 * Checks frustum corners, polygon clipping and bounding spheres on shapes small enough to work out
 * by hand. Most cases start from the identity matrix, whose frustum is the cube from -1 to 1, and
 * pass its corners on to the function under test. Results are compared exactly where the
 * arithmetic has no rounding and with a tolerance elsewhere. The corner order fixed by the first
 * test is the one the other corner arrays follow.
 */
#include "Runtime/Services/Geometry/Frustum.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
void ExpectNear(const Vector3f& a, const Vector3f& b, float eps = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}
} // namespace

// Corners 0 to 3 go round the z = -1 face and 4 to 7 round the z = 1 face in the same order, so i
// and i + 4 share an edge. A corner whose w is zero becomes the zero vector instead of being
// divided.
TEST(FrustumCorners, CornerOrderAndZeroW)
{
    Matrix4x4f identity;
    identity.SetIdentity();
    Vector3f corners[8];
    CalculateFrustumCorners(identity, corners);
    const Vector3f expected[8] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                  {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(corners[i], expected[i]) << i;

    // w = x + 1: zero at every corner with x = -1.
    Matrix4x4f m = identity;
    m.Get(3, 0) = 1;
    CalculateFrustumCorners(m, corners);
    for (int i : {0, 3, 4, 7})
        EXPECT_EQ(corners[i], Vector3f(0, 0, 0)) << i;
    // At x = 1, w is 2, so (1, -1, -1) becomes (0.5, -0.5, -0.5).
    EXPECT_EQ(corners[1], Vector3f(0.5f, -0.5f, -0.5f));
    EXPECT_EQ(corners[6], Vector3f(0.5f, 0.5f, 0.5f));

    Vector3f sub[8];
    // The fractions run along the edges from near to far: -1 + 0.25 * 2 = -0.5 in z, and 1.0 gives
    // the far corner itself.
    GetSubFrustumCorners(expected, 0.25f, 1.0f, sub);
    EXPECT_EQ(sub[0], Vector3f(-1, -1, -0.5f));
    EXPECT_EQ(sub[4], expected[4]);

    Vector3f pyramid[5];
    Matrix4x4f moved;
    moved.SetTranslate(Vector3f(1, 2, 3));
    // The apex is the matrix position. The base lies at z = 3 + 2 = 5, with its corners 2 / 4 =
    // 0.5 to each side.
    CalculatePyramidPoints(moved, 2, 4, pyramid);
    EXPECT_EQ(pyramid[0], Vector3f(1, 2, 3));
    EXPECT_EQ(pyramid[1], Vector3f(0.5f, 1.5f, 5));
    EXPECT_EQ(pyramid[3], Vector3f(1.5f, 2.5f, 5));
}

TEST(PolygonClipping, StraddlingSquareAndDegeneratePolygons)
{
    const Vector3f square[4] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    const Plane keepPositiveX(1, 0, 0, 0);
    Vector3f clipped[8];
    Vector3f side[kClipSideListCapacity];
    // count is set anew by each call, but sideCount is read as well and must start at zero.
    uint8_t count = 0, sideCount = 0;
    ASSERT_TRUE(ClipPolygonByPlane(square, 4, keepPositiveX, clipped, count, side, sideCount));
    ASSERT_EQ(count, 4);
    const Vector3f kept[4] = {{0, -1, 0}, {1, -1, 0}, {1, 1, 0}, {0, 1, 0}};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(clipped[i], kept[i]) << i;
    ASSERT_EQ(sideCount, 2);
    EXPECT_EQ(side[0], Vector3f(0, -1, 0));
    EXPECT_EQ(side[1], Vector3f(0, 1, 0));

    // The side list keeps growing across calls; a point on the plane is inside.
    const Plane keepBelowOne(0, -1, 0, 1);
    // The two corners at y = 1 have distance -1 + 1 = 0 and stay, so no edge is cut and the side
    // list keeps its two points.
    ASSERT_TRUE(ClipPolygonByPlane(square, 4, keepBelowOne, clipped, count, side, sideCount));
    EXPECT_EQ(count, 4);
    EXPECT_EQ(sideCount, 2);

    // Two points make no polygon. That case and a polygon wholly outside both answer false with a
    // count of 0.
    EXPECT_FALSE(ClipPolygonByPlane(square, 2, keepPositiveX, clipped, count, side, sideCount));
    EXPECT_EQ(count, 0);
    const Plane keepFarX(1, 0, 0, -5);
    EXPECT_FALSE(ClipPolygonByPlane(square, 4, keepFarX, clipped, count, side, sideCount));
    EXPECT_EQ(count, 0);
}

TEST(PolygonClipping, ScreenRectClampsOnlyXAndY)
{
    const Vector3f points[] = {{-3, 0.5f, 4}, {2, 0.5f, 4}, {0, -5, -3}, {0, 0, 0}, {0.5f, 0, 0}, {0, 0.5f, 0}};
    const uint8_t counts[] = {3, 3};
    Matrix4x4f identity;
    identity.SetIdentity();
    // Inverted bounds, so the first point sets both ends; the function only widens what it is
    // given.
    MinMaxBox bounds(Vector3f(1e9f, 1e9f, 1e9f), Vector3f(-1e9f, -1e9f, -1e9f));
    // This plane gives distance 1 everywhere and cuts nothing. x from -3 to 2 is clamped to -1 to
    // 1 and y = -5 to -1, while z keeps -3 to 4.
    CalculateClippedPolygonsScreenRect(points, counts, 2, Plane(0, 0, 0, 1), identity, bounds);
    EXPECT_EQ(bounds.m_Min, Vector3f(-1, -1, -3));
    EXPECT_EQ(bounds.m_Max, Vector3f(1, 0.5f, 4));

    // Only the part on the kept side widens the bounds.
    MinMaxBox clippedBounds(Vector3f(1e9f, 1e9f, 1e9f), Vector3f(-1e9f, -1e9f, -1e9f));
    CalculateClippedPolygonsScreenRect(points + 3, counts, 1, Plane(-1, 0, 0, 0.25f), identity, clippedBounds);
    EXPECT_EQ(clippedBounds.m_Max.x, 0.25f);
    EXPECT_EQ(clippedBounds.m_Min.x, 0.0f);
}

// Cube and box share the region from 0 to 1. The output is a list of pairs, a point and then its
// projection along the direction, here onto z = 0, the low face of the box. Points already in the
// array must survive.
TEST(FrustumClipping, ClipFrustumByBoxPairsPointsWithTheirProjections)
{
    Matrix4x4f identity;
    identity.SetIdentity();
    Vector3f corners[8];
    CalculateFrustumCorners(identity, corners);
    MinMaxBox box(Vector3f(0, 0, 0), Vector3f(2, 2, 2));

    dynamic_array<Vector3f> output(kMemDefault);
    output.push_back(Vector3f(42, 42, 42));
    ClipFrustumByBox(corners, Vector3f(0, 0, 1), box, output);
    ASSERT_GT(output.size(), 1u);
    EXPECT_EQ(output[0], Vector3f(42, 42, 42));
    // Stops the test on an odd count, as the loop reads output[i + 1].
    ASSERT_EQ((output.size() - 1) % 2, 0u);
    bool sawFarCorner = false;
    for (size_t i = 1; i < output.size(); i += 2)
    {
        const Vector3f& r = output[i];
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_GE(r[k], -1e-5f);
            EXPECT_LE(r[k], 1.0f + 1e-5f);
        }
        ExpectNear(output[i + 1], Vector3f(r.x, r.y, 0));
        sawFarCorner |= std::fabs(r.x - 1) < 1e-5f && std::fabs(r.y - 1) < 1e-5f && std::fabs(r.z - 1) < 1e-5f;
    }
    EXPECT_TRUE(sawFarCorner);

    dynamic_array<Vector3f> none(kMemDefault);
    ClipFrustumByBox(corners, Vector3f(0, 0, 1), MinMaxBox(Vector3f(5, 5, 5), Vector3f(6, 6, 6)), none);
    EXPECT_TRUE(none.empty());
}

TEST(BoundingSpheres, DiameterCandidatesAndCircumsphere)
{
    // A long perspective frustum: the far diagonal holds the near corners.
    const Vector3f frustum[8] = {{-0.1f, -0.1f, -0.1f}, {0.1f, -0.1f, -0.1f}, {0.1f, 0.1f, -0.1f}, {-0.1f, 0.1f, -0.1f},
                                 {-100, -100, -100},    {100, -100, -100},    {100, 100, -100},    {-100, 100, -100}};
    Sphere sphere;
    CalculateFrustumBoundingSphere(frustum, sphere);
    ExpectNear(sphere.m_Center, Vector3f(0, 0, -100));
    // Half the far diagonal: sqrt(100 * 100 + 100 * 100).
    EXPECT_FLOAT_EQ(sphere.m_Radius, std::sqrt(20000.0f));

    // A cube fits neither diameter: the sphere through the four corners.
    Matrix4x4f identity;
    identity.SetIdentity();
    Vector3f cube[8];
    CalculateFrustumCorners(identity, cube);
    // The sphere over the far diagonal has radius sqrt(2), but the near corners are sqrt(6) from
    // its centre.
    CalculateFrustumBoundingSphere(cube, sphere);
    ExpectNear(sphere.m_Center, Vector3f(0, 0, 0));
    EXPECT_NEAR(sphere.m_Radius, std::sqrt(3.0f), 1e-5f);

    const Vector3f points[4] = {{6, 5, 5}, {4, 5, 5}, {5, 6, 5}, {5, 5, 6}};
    CalculateCircumsphere(points, sphere);
    ExpectNear(sphere.m_Center, Vector3f(5, 5, 5), 1e-4f);
    EXPECT_NEAR(sphere.m_Radius, 1.0f, 1e-3f);

    const Vector3f coplanar[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    // Coplanar points define no single sphere. The result is then not finite, which callers have
    // to check for themselves.
    CalculateCircumsphere(coplanar, sphere);
    EXPECT_FALSE(std::isfinite(sphere.m_Center.x) && std::isfinite(sphere.m_Radius));
}
