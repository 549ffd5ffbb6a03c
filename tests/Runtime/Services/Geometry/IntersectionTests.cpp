/*
 * Pins down the boundary rules of the box, sphere, plane, ray and segment tests: what counts as a
 * hit when shapes just touch, when a plane set is empty or when an input is NaN. Most tests run a
 * table of small cases, and where several functions answer the same question they get the same
 * cases, so that they must agree or differ exactly where expected. Planes keep the side where
 * normal times point plus distance is not negative.
 */
#include "Runtime/Services/Geometry/Intersection.h"
#include "Runtime/Services/Geometry/RendererBounds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Centre first, then extents, which are half sizes: Box(1, 2, 3, 1, 1, 1) spans 0 to 2 in x.
AABB Box(float cx, float cy, float cz, float ex, float ey, float ez)
{
    return AABB(Vector3f(cx, cy, cz), Vector3f(ex, ey, ez));
}
} // namespace

TEST(GeometryTables, ZeroBoxAndSignVectors)
{
    EXPECT_EQ(kZeroAABB, Box(0, 0, 0, 0, 0, 0));
    const float expected[12][4] = {
        {1, 1, 1, 1}, {-1, 1, -1, 1}, {1, 1, 1, 1},  {1, 1, -1, -1}, {1, -1, 1, 1}, {-1, 1, 1, 1},
        {1, 1, 1, 1}, {-1, 1, 1, -1}, {1, -1, 1, 1}, {1, 1, -1, 1},  {1, -1, 1, 1}, {1, 1, 1, -1},
    };
    // Rows repeat in this table, so each one is compared at its own index.
    for (int i = 0; i < 12; ++i)
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(kSignVectors[i][k], expected[i][k]) << i << "," << k;
}

// Boxes touch when the centre distance equals the sum of the extents, such as 2 = 1 + 1 on x or 3
// = 1 + 2 on z. Only the inclusive test accepts that. With a NaN centre both must answer false, so
// a comparison has to succeed for a hit rather than fail for a miss.
TEST(BoxTests, OverlapRulesAtTheBoundary)
{
    struct Case
    {
        const char* name;
        AABB a, b;
        bool strict, inclusive;
    };
    const Case cases[] = {
        {"overlapping", Box(0, 0, 0, 1, 1, 1), Box(1.5f, 0, 0, 1, 1, 1), true, true},
        {"touching on x", Box(0, 0, 0, 1, 1, 1), Box(2, 0, 0, 1, 1, 1), false, true},
        {"touching on z", Box(0, 0, 0, 1, 1, 1), Box(0, 0, -3, 1, 1, 2), false, true},
        {"apart", Box(0, 0, 0, 1, 1, 1), Box(0, 2.5f, 0, 1, 1, 1), false, false},
        {"NaN centre", Box(kNaN, 0, 0, 1, 1, 1), Box(0, 0, 0, 1, 1, 1), false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IntersectAABBAABB(c.a, c.b), c.strict);
        EXPECT_EQ(IntersectAABBAABBInclusive(c.a, c.b), c.inclusive);
    }

    EXPECT_TRUE(IsAABBInsideAABB(Box(0, 0, 0, 1, 1, 1), Box(0, 0, 0, 1, 1, 1)));
    // 0.5 + 0.5 = 1 ends on the outer face and still counts as inside; 0.5 + 0.6 = 1.1 does not.
    EXPECT_TRUE(IsAABBInsideAABB(Box(0.5f, 0, 0, 0.5f, 1, 1), Box(0, 0, 0, 1, 1, 1)));
    EXPECT_FALSE(IsAABBInsideAABB(Box(0.5f, 0, 0, 0.6f, 1, 1), Box(0, 0, 0, 1, 1, 1)));

    MinMaxBox a(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    MinMaxBox touching(Vector3f(1, 0, 0), Vector3f(2, 1, 1));
    MinMaxBox apart(Vector3f(0, 0, 1.5f), Vector3f(1, 1, 2));
    MinMaxBox overlap(Vector3f(0.5f, -1, 0.25f), Vector3f(3, 0.5f, 0.75f));
    MinMaxBox result;
    EXPECT_TRUE(IntersectMinMaxBox(a, touching));
    EXPECT_FALSE(IntersectMinMaxBox(a, apart));
    EXPECT_FALSE(GetMinMaxBoxIntersection(a, apart, result));
    ASSERT_TRUE(GetMinMaxBoxIntersection(a, overlap, result));
    // The larger of the two minimums and the smaller of the two maximums on each axis.
    EXPECT_EQ(result, MinMaxBox(Vector3f(0.5f, 0, 0.25f), Vector3f(1, 0.5f, 0.75f)));
}

TEST(BoxTests, DistancesCornersAndTransforms)
{
    AABB box = Box(1, 2, 3, 1, 1, 1);
    EXPECT_EQ(SqrDistancePointAABB(Vector3f(1, 2, 3), box), 0.0f);
    EXPECT_EQ(SqrDistancePointAABB(Vector3f(2, 3, 4), box), 0.0f);
    // The box spans 0 to 2 in x and 2 to 4 in z. The point is 2 beyond in x and 2 short in z, so 4
    // + 4 = 8, a squared distance.
    EXPECT_EQ(SqrDistancePointAABB(Vector3f(4, 2, 0), box), 8.0f);

    Vector3f closest;
    float sqr;
    ClosestPointOnAABB(Vector3f(4, 2, 0), box, closest, sqr);
    EXPECT_EQ(closest, Vector3f(2, 2, 2));
    EXPECT_EQ(sqr, 8.0f);
    ClosestPointOnAABB(Vector3f(1.5f, 2, 3), box, closest, sqr);
    EXPECT_EQ(closest, Vector3f(1.5f, 2, 3));
    EXPECT_EQ(sqr, 0.0f);

    Vector3f corners[8];
    // Bit 0 of the index picks the high x, bit 1 the high y and bit 2 the high z. This differs
    // from the frustum corners, which go round each face.
    GetAABBCorners(box, corners);
    EXPECT_EQ(corners[0], Vector3f(0, 1, 2));
    EXPECT_EQ(corners[1], Vector3f(2, 1, 2));
    EXPECT_EQ(corners[2], Vector3f(0, 3, 2));
    EXPECT_EQ(corners[4], Vector3f(0, 1, 4));
    EXPECT_EQ(corners[7], Vector3f(2, 3, 4));

    // 90 degrees about z, scale 2 on x, moved by (10, 0, 0).
    Matrix4x4f m;
    m.SetIdentity();
    m.Get(0, 0) = 0;
    m.Get(1, 0) = 2;
    m.Get(0, 1) = -1;
    m.Get(1, 1) = 0;
    m.Get(0, 3) = 10;
    AABB local = Box(1, 0, 0, 1, 2, 3);
    AABB fast, exact;
    TransformAABB(local, m, fast);
    TransformAABBByCorners(local, m, exact);
    // The matrix maps (x, y, z) to (10 - y, 2x, z), so the centre (1, 0, 0) goes to (10, 2, 0) and
    // the extents (1, 2, 3) become (2, 2, 3).
    EXPECT_EQ(fast, Box(10, 2, 0, 2, 2, 3));
    EXPECT_EQ(exact, fast);
    // Input and output may be the same box, so the function must not overwrite a value it still
    // needs.
    TransformAABB(local, m, local);
    EXPECT_EQ(local, fast);
}

TEST(SphereTests, StrictAgainstBoxes)
{
    AABB box = Box(0, 0, 0, 1, 1, 1);
    EXPECT_TRUE(IntersectAABBSphere(box, Sphere(Vector3f(2.5f, 0, 0), 2)));
    EXPECT_FALSE(IntersectAABBSphere(box, Sphere(Vector3f(3, 0, 0), 2))); // distance equals the radius
    EXPECT_FALSE(IntersectAABBSphere(box, Sphere(Vector3f(4, 0, 0), 2)));

    Matrix4x4f identity;
    identity.SetIdentity();
    Matrix4x4f uniform;
    uniform.SetScale(Vector3f(2, 2, 2));
    uniform.Get(0, 3) = 5;
    Matrix4x4f stretched;
    stretched.SetScale(Vector3f(4, 1, 1));
    Matrix4x4f skewed;
    skewed.SetIdentity();
    skewed.Get(0, 1) = 1; // y axis leans towards x
    struct Case
    {
        const char* name;
        const Matrix4x4f* m;
        // Has to fit the matrix: 0 for no scale, 1 for uniform scale, 2 for anything else, skew
        // included.
        int mode;
        Sphere sphere;
        bool hit;
    };
    // On the skewed box x grows by y, so at y = 1 it spans 0 to 2. The sphere at x = 2.2 is within
    // reach, while the one at x = -1.2 is about 0.85 from the slanted face with a radius of 0.5.
    // An axis-aligned box around the shape would span -2 to 2 and report a hit for it.
    const Case cases[] = {
        {"no scale, inside reach", &identity, 0, Sphere(Vector3f(1.5f, 0, 0), 0.6f), true},
        {"no scale, touching", &identity, 0, Sphere(Vector3f(2, 0, 0), 1), false},
        {"uniform, box spans 3..7 in x", &uniform, 1, Sphere(Vector3f(7.5f, 0, 0), 0.6f), true},
        {"uniform, miss", &uniform, 1, Sphere(Vector3f(8, 0, 0), 0.9f), false},
        {"non-uniform, box spans -4..4", &stretched, 2, Sphere(Vector3f(4.5f, 0, 0), 0.6f), true},
        {"non-uniform, miss", &stretched, 2, Sphere(Vector3f(0, 2.5f, 0), 1), false},
        {"non-uniform, sphere around the centre", &stretched, 2, Sphere(Vector3f(0, 0, 0), 0.1f), true},
        {"skewed, near a slanted face", &skewed, 2, Sphere(Vector3f(2.2f, 1, 0), 0.5f), true},
        {"skewed, off the slanted face", &skewed, 2, Sphere(Vector3f(-1.2f, 1, 0), 0.5f), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IntersectSphereTransformedAABB(box, *c.m, c.mode, c.sphere), c.hit);
    }
}

TEST(PlaneTests, BoxesAgainstPlaneSets)
{
    // The planes keep x >= 0, y >= 0 and z <= 5.
    const Plane planes[3] = {Plane(1, 0, 0, 0), Plane(0, 1, 0, 0), Plane(0, 0, -1, 5)};
    struct Case
    {
        const char* name;
        AABB box;
        bool hit;
    };
    // A box is rejected only when it lies wholly behind a plane: at x = -1 its reach of 1 just
    // gets to 0 and counts, at x = -1.5 it stops at -0.5.
    const Case cases[] = {
        {"inside all", Box(2, 2, 2, 1, 1, 1), true},
        {"straddling", Box(0, 2, 2, 1, 1, 1), true},
        {"touching from outside", Box(-1, 2, 2, 1, 1, 1), true},
        {"outside the first", Box(-1.5f, 2, 2, 1, 1, 1), false},
        {"outside the last", Box(2, 2, 7, 1, 1, 1), false},
    };
    OptimizedPlaneBlock blocks[1];
    // Plane counts are rounded up to whole blocks of four, so 3 gives 4. The returned count is the
    // one to hand to the optimized tests.
    int padded = PrepareOptimizedPlanes(planes, 3, blocks);
    ASSERT_EQ(padded, 4);
    // The missing lane repeats the last plane.
    EXPECT_EQ(blocks[0].c[3], -1.0f);
    EXPECT_EQ(blocks[0].d[3], 5.0f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IntersectAABBPlanes(c.box, planes, 3), c.hit);
        EXPECT_EQ(IntersectAABBOptimizedPlanes(c.box, blocks, padded), c.hit);
        EXPECT_EQ(IntersectAABBPlanesMasked(c.box, planes, 0x7), c.hit);
    }
    AABB outside = Box(-5, -5, 9, 1, 1, 1);
    // With no planes, or an empty mask, nothing can reject the box, however far out it is.
    EXPECT_TRUE(IntersectAABBPlanes(outside, planes, 0));
    EXPECT_TRUE(IntersectAABBPlanesMasked(outside, planes, 0));
    EXPECT_TRUE(IntersectAABBOptimizedPlanes(outside, blocks, 0));
    // Bit i of the mask selects plane i: 0x4 tests the z plane alone, and 0x6 leaves out the x
    // plane that would reject the next box.
    EXPECT_FALSE(IntersectAABBPlanesMasked(outside, planes, 0x4));
    EXPECT_TRUE(IntersectAABBPlanesMasked(Box(-5, 2, 2, 1, 1, 1), planes, 0x6));
    EXPECT_EQ(PrepareOptimizedPlanes(planes, 0, blocks), 0);

    OptimizedPlaneBlock sphereBlocks[1];
    PrepareOptimizedPlanes(planes, 2, sphereBlocks);
    // Touching counts here, unlike the strict sphere and box test: the distance -1 equals minus
    // the radius.
    EXPECT_TRUE(IntersectSphereOptimizedPlanes(Sphere(Vector3f(-1, 1, 0), 1), sphereBlocks, 4));
    EXPECT_FALSE(IntersectSphereOptimizedPlanes(Sphere(Vector3f(-1.5f, 1, 0), 1), sphereBlocks, 4));
    EXPECT_TRUE(IntersectSphereOptimizedPlanes(Sphere(Vector3f(-100, 0, 0), 1), sphereBlocks, 0));
}

// The result is the smallest distance among the planes the point lies behind: at (-3, -1, 2) it is
// 1, not 3. It is 0 if the point is behind none.
TEST(PlaneTests, DistanceBehindPlanes)
{
    const Plane planes[3] = {Plane(1, 0, 0, 0), Plane(0, 1, 0, 0), Plane(0, 0, 1, 0)};
    struct Case
    {
        Vector3f point;
        int count;
        float expected;
    };
    const Case cases[] = {
        {Vector3f(1, 2, 3), 3, 0.0f},
        {Vector3f(-3, -1, 2), 3, 1.0f},
        {Vector3f(-3, 5, 2), 3, 3.0f},
        {Vector3f(-3, -1, 2), 0, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DistanceBehindPlanes(c.point, planes, c.count), c.expected);
}

TEST(RayTests, RaysAndSegmentsAgainstPlanes)
{
    const Plane floor(0, 1, 0, 0);
    float t = -5;
    EXPECT_TRUE(IntersectRayPlane(Ray(Vector3f(0, 2, 0), Vector3f(0, -1, 0)), floor, t));
    EXPECT_EQ(t, 2.0f);
    EXPECT_TRUE(IntersectRayPlane(Ray(Vector3f(0, -2, 0), Vector3f(0, 1, 0)), floor, t));
    EXPECT_FALSE(IntersectRayPlane(Ray(Vector3f(0, 0, 0), Vector3f(0, 1, 0)), floor, t)); // t = 0
    EXPECT_FALSE(IntersectRayPlane(Ray(Vector3f(0, 1, 0), Vector3f(1, 1e-7f, 0)), floor, t));
    // The plain test takes a hit from either side; this one wants the ray to run against the plane
    // normal.
    EXPECT_FALSE(IntersectRayPlaneFrontFacing(Ray(Vector3f(0, -2, 0), Vector3f(0, 1, 0)), floor, t));
    EXPECT_TRUE(IntersectRayPlaneFrontFacing(Ray(Vector3f(0, 2, 0), Vector3f(0, -1, 0)), floor, t));

    const Plane planes[3] = {Plane(0, 1, 0, -1), Plane(0, 1, 0, -1), Plane(0, 1, 0, 0)};
    int index = 7;
    // Both planes at y = 1 are hit at t = 2, and the tie keeps the lower index. A miss gives -1
    // and also sets the index to -1, replacing an older value.
    EXPECT_EQ(IntersectRayPlanesNearest(Ray(Vector3f(0, 3, 0), Vector3f(0, -1, 0)), planes, 3, index), 2.0f);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(IntersectRayPlanesNearest(Ray(Vector3f(0, 3, 0), Vector3f(0, 1, 0)), planes, 3, index), -1.0f);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(IntersectRayPlanesNearest(Ray(Vector3f(0, 3, 0), Vector3f(0, -1, 0)), planes, 0, index), -1.0f);
    EXPECT_EQ(index, -1);

    Vector3f point;
    EXPECT_TRUE(IntersectSegmentPlane(Vector3f(0, 1, 0), Vector3f(0, -3, 4), floor, point));
    // The height falls from 1 to -3, so the crossing lies at a quarter of the segment, where z is
    // 4 / 4 = 1.
    EXPECT_EQ(point, Vector3f(0, 0, 1));
    EXPECT_FALSE(IntersectSegmentPlane(Vector3f(0, 1, 0), Vector3f(0, 0.5f, 0), floor, point));
    EXPECT_FALSE(IntersectSegmentPlane(Vector3f(0, 1, 0), Vector3f(5, 1, 0), floor, point));
}

TEST(RayTests, SegmentAgainstLineLimits)
{
    // The segment (0, 0)-(1, 0) against the vertical line x = t: the parameter is t.
    struct Case
    {
        float t;
        bool hit;
    };
    // The segment ends have a small margin: 0.000005 beyond either end still hits, 0.00002 does
    // not.
    const Case cases[] = {{0.5f, true}, {1.000005f, true}, {1.00002f, false}, {-0.000005f, true}, {-0.00002f, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.t);
        Vector2f point;
        bool hit = IntersectSegmentLine2D(Vector2f(0, 0), Vector2f(1, 0), Vector2f(c.t, -1), Vector2f(c.t, 1), point);
        EXPECT_EQ(hit, c.hit);
        if (hit)
        {
            // A hit within the margin is reported where it lies and is not pulled back to the
            // segment end.
            EXPECT_FLOAT_EQ(point.x, c.t);
        }
    }
    // The crossing may lie outside b0-b1.
    Vector2f point;
    // The last two points only give a line. It crosses at y = 0 although they sit at y = 5 and 6.
    EXPECT_TRUE(IntersectSegmentLine2D(Vector2f(0, 0), Vector2f(2, 0), Vector2f(1, 5), Vector2f(1, 6), point));
    EXPECT_EQ(point, Vector2f(1, 0));
    EXPECT_FALSE(IntersectSegmentLine2D(Vector2f(0, 0), Vector2f(2, 0), Vector2f(0, 1), Vector2f(5, 1), point));
}

TEST(RendererBounds, ZeroExtentGivesTheZeroBox)
{
    Matrix4x4f identity;
    identity.SetIdentity();
    Matrix4x4f move;
    move.SetTranslate(Vector3f(1, 2, 3));
    Matrix4x4f back;
    back.SetTranslate(Vector3f(-1, 0, 0));

    // Filled with other values to show that a failed call still overwrites the result.
    AABB result = Box(9, 9, 9, 9, 9, 9);
    // The centre at 5 does not matter: extents of zero on all axes mean no bounds. One extent
    // above zero is enough for a result.
    EXPECT_FALSE(LocalMeshBoundsFromRenderer(back, move, Box(5, 5, 5, 0, 0, 0), result));
    EXPECT_EQ(result, kZeroAABB);
    ASSERT_TRUE(LocalMeshBoundsFromRenderer(back, move, Box(0, 0, 0, 1, 0, 0), result));
    // move is applied first and back second: 0 + 1 - 1 = 0 in x, while y and z keep 2 and 3.
    EXPECT_EQ(result, Box(0, 2, 3, 1, 0, 0));

    result = Box(9, 9, 9, 9, 9, 9);
    EXPECT_FALSE(RendererWorldBoundsFromAABB(Box(4, 4, 4, 0, 0, 0), result));
    EXPECT_EQ(result, kZeroAABB);
    EXPECT_TRUE(RendererWorldBoundsFromAABB(Box(4, 4, 4, 0, 0, 1), result));
    EXPECT_EQ(result, Box(4, 4, 4, 0, 0, 1));
}
