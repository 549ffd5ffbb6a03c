/*
 * Compares a camera's matrices, clip planes, viewport rectangles, validity and point conversions
 * with values worked out by hand. The tests use the fixture's screen of 1000 by 500 pixels unless
 * they report another. Most change one camera step by step, so an expectation rests on the
 * properties set before it as well as on the line just above, and moving a setter changes what
 * later checks mean.
 */
#include "Runtime/Camera/Camera.h"
#include "Runtime/Core/Transform/Transform.h"
#include "tests/Runtime/Camera/CameraTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr float kPi = 3.14159265358979323846f;
}

// The same planes, 0.5 and 100, serve both projections. The last part puts the camera at z 3, so a
// point at z 10 is 7 units ahead and has view z -7.
TEST_F(CameraTest, ProjectionMatricesElementByElement)
{
    Camera& camera = MakeCamera();
    camera.SetAspect(1.5f);
    camera.SetNear(0.5f);
    camera.SetFar(100.0f);
    camera.SetFov(60.0f);
    // Half of the 60 degree field of view, in radians: f is about 1.732, and the x term f / 1.5
    // about 1.155.
    const float f = 1.0f / std::tan(30.0f * kPi / 180.0f);
    // The depth row is (far + near) / (near - far) and 2 * far * near / (near - far), which gives
    // 100.5 / -99.5 and 100 / -99.5.
    EXPECT_TRUE(SameMatrix(camera.GetProjectionMatrix(),
                           MatrixFromRows({f / 1.5f, 0, 0, 0,                                    //
                                           0, f, 0, 0,                                           //
                                           0, 0, 100.5f / -99.5f, 2.0f * 0.5f * 100.0f / -99.5f, //
                                           0, 0, -1, 0})));

    camera.SetOrthographic(true);
    // The size is half the height, so 4 with aspect 1.5 gives a half width of 6. The scales are
    // the inverses of these, 1/6 and 0.25.
    camera.SetOrthographicSize(4.0f);
    // left -6, right 6, bottom -4, top 4.
    EXPECT_TRUE(SameMatrix(camera.GetProjectionMatrix(), MatrixFromRows({1.0f / 6.0f, 0, 0, 0,                 //
                                                                         0, 0.25f, 0, 0,                       //
                                                                         0, 0, -2.0f / 99.5f, -100.5f / 99.5f, //
                                                                         0, 0, 0, 1})));
    // The world-to-clip matrix is projection times view.
    camera.GetTransformPtr()->SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    // Multiply changes the matrix it is called on, so it works on a copy and the camera's
    // projection stays as it was.
    Matrix4x4f expected = camera.GetProjectionMatrix();
    expected.Multiply(camera.GetWorldToCameraMatrix());
    EXPECT_TRUE(SameMatrix(camera.GetWorldToClipMatrix(), expected));
    // The view looks down -z: a point in front has a negative view z.
    EXPECT_NEAR(camera.GetWorldToCameraMatrix().MultiplyPoint3(Vector3f(1.0f, 2.0f, 10.0f)).z, -7.0f, 1e-5f);
    // This test sets no culling matrix of its own, and the camera then culls with the
    // world-to-clip matrix.
    EXPECT_TRUE(SameMatrix(camera.GetCullingMatrix(), expected));
}

TEST_F(CameraTest, TheNonObliqueProjectionMovesItsNearPlane)
{
    Camera& camera = MakeCamera();
    camera.SetAspect(2.0f);
    camera.SetNear(1.0f);
    camera.SetFar(10.0f);
    Matrix4x4f moved;
    camera.GetNonObliqueProjectionMatrix(moved, 2.0f);
    // The same symmetric frustum, with near 2: only the depth terms change.
    Matrix4x4f expected;
    // The arguments are near, far, field of view and aspect.
    camera.CalculateProjectionMatrix(expected, 2.0f, 10.0f, camera.GetFov(), 2.0f);
    EXPECT_TRUE(SameMatrix(moved, expected, 1e-4f));
    // With near 2 and far 10 the terms are -(10 + 2) / (10 - 2) = -1.5 and -2 * 10 * 2 / 8 = -5.
    // The camera's own near of 1 plays no part.
    EXPECT_NEAR(moved.Get(2, 2), -12.0f / 8.0f, 1e-5f);
    EXPECT_NEAR(moved.Get(2, 3), -2.0f * 10.0f * 2.0f / 8.0f, 1e-5f);

    camera.SetOrthographic(true);
    camera.GetNonObliqueProjectionMatrix(moved, 4.0f);
    // Orthographic depth terms for near 4 and far 10: -2 / (10 - 4) and -(10 + 4) / (10 - 4).
    EXPECT_NEAR(moved.Get(2, 2), -2.0f / 6.0f, 1e-6f);
    EXPECT_NEAR(moved.Get(2, 3), -14.0f / 6.0f, 1e-6f);
    EXPECT_NEAR(moved.Get(0, 0), 1.0f / 10.0f, 1e-6f) << "size 5, aspect 2";
}

// The planes are read back from an explicit matrix only when it can give them; otherwise the
// camera's stored 0.3 and 1000 are returned.
TEST_F(CameraTest, NearAndFarComeFromAnExplicitDiagonalProjection)
{
    Camera& camera = MakeCamera();
    Matrix4x4f explicitProjection;
    camera.CalculateProjectionMatrix(explicitProjection, 2.0f, 50.0f, 60.0f, 1.0f);
    camera.SetProjectionMatrix(explicitProjection);
    EXPECT_NEAR(camera.GetProjectionNear(), 2.0f, 1e-4f);
    // For planes 2 and 50 the depth terms are a = -52/48 and b = -200/48, so near is b / (a - 1) =
    // 2 and far is b / (a + 1) = 50. The far divisor is only about -0.083, so rounding weighs more
    // there and the tolerance is wider.
    EXPECT_NEAR(camera.GetProjectionFar(), 50.0f, 1e-2f);

    // Off-diagonal terms: the stored planes.
    Matrix4x4f skewed = explicitProjection;
    // One term off the diagonal is enough to turn to the stored planes, though the depth terms
    // still encode 2 and 50.
    skewed.Get(0, 1) = 0.25f;
    camera.SetProjectionMatrix(skewed);
    EXPECT_FLOAT_EQ(camera.GetProjectionNear(), 0.3f);
    EXPECT_EQ(camera.GetProjectionFar(), 1000.0f);

    // A script's matrix that encodes no plane: the stored planes, not
    // infinities.
    Matrix4x4f flat = MatrixFromRows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    camera.SetProjectionMatrix(flat);
    EXPECT_FLOAT_EQ(camera.GetProjectionNear(), 0.3f);
    EXPECT_EQ(camera.GetProjectionFar(), 1000.0f);

    camera.ResetProjectionMatrix();
    EXPECT_FLOAT_EQ(camera.GetProjectionNear(), 0.3f);
}

TEST_F(CameraTest, TheViewportIsClippedToTheTargetAndRounded)
{
    Camera& camera = MakeCamera();
    camera.SetNormalizedViewportRect(Rectf(0.5f, 0.0f, 1.0f, 1.0f));
    // The rectangle would run from 500 to 1500; cut at the screen's right edge, 500 pixels are
    // left.
    EXPECT_EQ(camera.GetScreenViewportRect(), Rectf(500.0f, 0.0f, 500.0f, 500.0f));
    camera.SetNormalizedViewportRect(Rectf(-0.25f, -0.5f, 0.5f, 1.0f));
    // Cut at the low edges: both x and y would run from -250 to 250, and only 0 to 250 remains.
    EXPECT_EQ(camera.GetScreenViewportRect(), Rectf(0.0f, 0.0f, 250.0f, 250.0f));
    camera.SetNormalizedViewportRect(Rectf(1.5f, 0.0f, 1.0f, 1.0f));
    // Wholly past the right edge the width becomes 0, not negative, and x stays at 1500 instead of
    // being pulled back to the screen.
    EXPECT_EQ(camera.GetScreenViewportRect(), Rectf(1500.0f, 0.0f, 0.0f, 500.0f));

    // Rounding: pixel (10.4, 10.6, 20.2, 20.2) becomes (10, 11, 21, 20).
    camera.SetNormalizedViewportRect(Rectf(10.4f / 1000.0f, 10.6f / 500.0f, 20.2f / 1000.0f, 20.2f / 500.0f));
    EXPECT_EQ(camera.GetScreenViewportRectInt(), RectInt(10, 11, 21, 20));

    struct Case
    {
        Rectf rect;
        RectInt rounded;
    };
    // The corner and the far edge are rounded separately, and the size is the difference between
    // them. For 10.4 with width 20.2 the edge 30.6 gives 31, and 31 - 10 = 21, so rectangles that
    // meet at an edge still meet after rounding. Halves go up: 0.5 gives 1. In the negative row y
    // -1.6 gives -2, and its far edge -0.6 is held at 0, so the height is 2. NaN counts as 0, and
    // in the last row a width of 0 - INT32_MIN, too large for an int, stops at INT32_MAX.
    const Case cases[] = {
        {Rectf(10.4f, 10.6f, 20.2f, 20.2f), RectInt(10, 11, 21, 20)},
        {Rectf(0.5f, 1.49f, 1.0f, 1.0f), RectInt(1, 1, 1, 1)},
        // Negative corners floor; the far edges saturate at 0.
        {Rectf(-0.4f, -1.6f, 10.0f, 1.0f), RectInt(0, -2, 10, 2)},
        {Rectf(-2.7f, -0.6f, 1.0f, 0.2f), RectInt(-3, -1, 3, 1)},
        {Rectf(-5.0f, 0.0f, 2.0f, 0.0f), RectInt(-5, 0, 5, 0)},
        // A damaged rectangle gives a defined one.
        {Rectf(std::nanf(""), 0.0f, 1e30f, -1e30f), RectInt(0, 0, 0, 0)},
        {Rectf(-1e30f, 1e30f, 1e30f, 1.0f), RectInt(INT32_MIN, INT32_MAX, INT32_MAX, 0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.rect.x << ", " << c.rect.y);
        EXPECT_EQ(RoundViewportRect(c.rect), c.rounded);
    }
}

TEST_F(CameraTest, TheTargetRectangleIsTheScreenOrAnotherDisplay)
{
    Camera& camera = MakeCamera();
    EXPECT_EQ(camera.GetCameraTargetRect(), Rectf(0.0f, 0.0f, 1000.0f, 500.0f));
    // A display the shell does not know: the screen.
    camera.SetTargetDisplay(5);
    EXPECT_EQ(camera.GetCameraTargetRect(), Rectf(0.0f, 0.0f, 1000.0f, 500.0f));
}

// A viewport that only touches the target, at x or y of 1 or -1, is invalid, while one half
// outside is valid. Equal near and far planes are invalid. A perspective camera needs a near plane
// above zero; an orthographic one accepts zero or less.
TEST_F(CameraTest, ValidityToRender)
{
    struct Case
    {
        Rectf rect;
        bool orthographic;
        // Only one of fov and size counts in a row: an orthographic camera is valid with fov 0,
        // and a perspective one with size 0. The one that counts is judged by magnitude, so -60
        // and -2 pass and 1e-7 fails.
        float nearClip, farClip, fov, size;
        bool valid;
    };
    const Case cases[] = {
        {Rectf(0, 0, 1, 1), false, 0.3f, 1000.0f, 60.0f, 5.0f, true},
        {Rectf(0, 0, 1e-5f, 1), false, 0.3f, 1000.0f, 60.0f, 5.0f, false},
        {Rectf(0, 0, 1, 0), false, 0.3f, 1000.0f, 60.0f, 5.0f, false},
        {Rectf(1, 0, 1, 1), false, 0.3f, 1000.0f, 60.0f, 5.0f, false},
        {Rectf(-1, 0, 1, 1), false, 0.3f, 1000.0f, 60.0f, 5.0f, false},
        {Rectf(0, 1, 1, 1), false, 0.3f, 1000.0f, 60.0f, 5.0f, false},
        {Rectf(0, -1, 1, 1), false, 0.3f, 1000.0f, 60.0f, 5.0f, false},
        {Rectf(-0.5f, -0.5f, 1, 1), false, 0.3f, 1000.0f, 60.0f, 5.0f, true},
        {Rectf(0, 0, 1, 1), false, 5.0f, 5.0f, 60.0f, 5.0f, false},
        {Rectf(0, 0, 1, 1), false, 0.0f, 5.0f, 60.0f, 5.0f, false},
        {Rectf(0, 0, 1, 1), true, 0.0f, 5.0f, 60.0f, 5.0f, true},
        {Rectf(0, 0, 1, 1), true, -3.0f, 5.0f, 0.0f, 5.0f, true},
        {Rectf(0, 0, 1, 1), false, 0.3f, 1000.0f, 1e-7f, 5.0f, false},
        {Rectf(0, 0, 1, 1), false, 0.3f, 1000.0f, -60.0f, 0.0f, true},
        {Rectf(0, 0, 1, 1), true, 0.3f, 1000.0f, 60.0f, 1e-7f, false},
        {Rectf(0, 0, 1, 1), true, 0.3f, 1000.0f, 60.0f, -2.0f, true},
    };
    Camera& camera = MakeCamera();
    int index = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(index++);
        // Each row sets all the properties, so nothing is left over from the row before.
        camera.SetNormalizedViewportRect(c.rect);
        camera.SetOrthographic(c.orthographic);
        camera.SetNear(c.nearClip);
        camera.SetFar(c.farClip);
        camera.SetFov(c.fov);
        camera.SetOrthographicSize(c.size);
        EXPECT_EQ(camera.IsValidToRender(), c.valid);
    }
}

TEST_F(CameraTest, OrthographicConversionsReachTheCornerAndBack)
{
    // Reported before the camera is made. At 600 by 400 with size 5 the view is 15 by 10 units, or
    // 40 pixels to a unit, so (7.5, 5) lands on the corner pixel (600, 400).
    ReportScreenGeometry(600, 400, kLandscapeLeft);
    Camera& camera = MakeCamera();
    camera.SetOrthographic(true);
    camera.SetOrthographicSize(5.0f);
    ASSERT_EQ(camera.GetAspect(), 1.5f);
    // Unturned, the camera looks down world +z (the view flips z), with +x
    // to the right.
    EXPECT_TRUE(Near(camera.WorldToScreenPoint(Vector3f(7.5f, 5.0f, 10.0f)), Vector3f(600.0f, 400.0f, 10.0f), 1e-3f));
    // Turned to look down -z, its right is world -x.
    camera.GetTransformPtr()->SetRotation(Quaternionf(0.0f, 1.0f, 0.0f, 0.0f));
    // Starts as the opposite of the expected result, so the check also shows that the call wrote
    // it.
    bool ok = false;
    const Vector3f corner = camera.WorldToScreenPoint(Vector3f(-7.5f, 5.0f, -10.0f), &ok);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(Near(corner, Vector3f(600.0f, 400.0f, 10.0f), 1e-3f));
    EXPECT_TRUE(Near(camera.WorldToViewportPoint(Vector3f(-7.5f, 5.0f, -10.0f)), Vector3f(1.0f, 1.0f, 10.0f), 1e-5f));
    EXPECT_TRUE(Near(camera.ScreenToWorldPoint(Vector3f(600.0f, 400.0f, 10.0f)), Vector3f(-7.5f, 5.0f, -10.0f), 1e-3f));
    EXPECT_TRUE(Near(camera.ScreenToWorldPoint(Vector3f(300.0f, 200.0f, 10.0f)), Vector3f(0.0f, 0.0f, -10.0f), 1e-3f));
    EXPECT_TRUE(Near(camera.ViewportToWorldPoint(Vector3f(0.5f, 0.5f, 3.0f)), Vector3f(0.0f, 0.0f, -3.0f), 1e-3f));

    // In an orthographic view the ray runs parallel to the view axis whatever the pixel; the pixel
    // moves only its origin, which lies on the near plane, 0.3 ahead of the camera.
    const CameraRay ray = camera.ScreenPointToRay(Vector2f(600.0f, 400.0f));
    EXPECT_TRUE(Near(ray.direction, Vector3f(0.0f, 0.0f, -1.0f)));
    EXPECT_TRUE(Near(ray.origin, Vector3f(-7.5f, 5.0f, -0.3f), 1e-3f));
}

TEST_F(CameraTest, PerspectiveConversions)
{
    Camera& camera = MakeCamera();
    camera.GetTransformPtr()->SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    // Looking down +z (the transform's forward).
    const Vector3f centre(500.0f, 250.0f, 0.0f);
    // The z of a screen point is the distance ahead of the camera, so the near distance 0.3 from z
    // 3 gives 3.3.
    const Vector3f onNear = camera.ScreenToWorldPoint(Vector3f(centre.x, centre.y, camera.GetNear()));
    EXPECT_TRUE(Near(onNear, Vector3f(1.0f, 2.0f, 3.3f), 1e-4f));
    const Vector3f p = camera.ScreenToWorldPoint(Vector3f(800.0f, 100.0f, 20.0f));
    // The tolerance is in pixels, wider because the point has been through both conversions.
    EXPECT_TRUE(Near(camera.WorldToScreenPoint(p), Vector3f(800.0f, 100.0f, 20.0f), 2e-2f));
    const Vector3f behind = camera.WorldToScreenPoint(Vector3f(1.0f, 2.0f, -7.0f));
    EXPECT_LT(behind.z, 0.0f);
    // The point is 10 units behind the camera. The sign of z is what tells a caller so, since x
    // and y alone do not.
    EXPECT_NEAR(behind.z, -10.0f, 1e-4f);

    const CameraRay ray = camera.ScreenPointToRay(Vector2f(centre.x, centre.y));
    EXPECT_TRUE(Near(ray.origin, Vector3f(1.0f, 2.0f, 3.3f), 1e-4f));
    EXPECT_TRUE(Near(ray.direction, Vector3f(0.0f, 0.0f, 1.0f), 1e-4f));
    const CameraRay corner = camera.ScreenPointToRay(Vector2f(1000.0f, 500.0f));
    // The direction is normalised away from the centre too. The top right pixel must lean towards
    // +x and +y.
    EXPECT_NEAR(Magnitude(corner.direction), 1.0f, 1e-5f);
    EXPECT_GT(corner.direction.x, 0.0f);
    EXPECT_GT(corner.direction.y, 0.0f);

    // Viewport to camera space: the centre at depth 5 lies on the axis.
    const Vector3f view = camera.ViewportToCameraPoint(Vector3f(0.5f, 0.5f, 5.0f));
    EXPECT_NEAR(view.x, 0.0f, 1e-5f);
    EXPECT_NEAR(view.y, 0.0f, 1e-5f);
    // Depth comes back positive, unlike the z of the world-to-camera matrix, which is negative in
    // front of the camera.
    EXPECT_EQ(view.z, 5.0f);
}

TEST_F(CameraTest, DegenerateViewportsGiveZeroResultsAndTheRayFallback)
{
    Camera& camera = MakeCamera();
    camera.GetTransformPtr()->SetPosition(Vector3f(4.0f, 5.0f, 6.0f));
    // No width, no height, and a rectangle wholly off the screen: each leaves no area to divide
    // by.
    for (const Rectf& rect :
         {Rectf(0.0f, 0.0f, 0.0f, 1.0f), Rectf(0.0f, 0.0f, 1.0f, 0.0f), Rectf(2.0f, 0.0f, 1.0f, 1.0f)})
    {
        SCOPED_TRACE(testing::Message() << rect.x << ", " << rect.width << ", " << rect.height);
        camera.SetNormalizedViewportRect(rect);
        const Vector3f zero(0.0f, 0.0f, 0.0f);
        for (const Vector3f& result : {camera.ScreenToWorldPoint(Vector3f(10.0f, 10.0f, 5.0f)),
                                       camera.ViewportToWorldPoint(Vector3f(0.5f, 0.5f, 5.0f)),
                                       camera.ScreenToViewportPoint(Vector3f(10.0f, 10.0f, 5.0f))})
        {
            EXPECT_TRUE(std::isfinite(result.x) && std::isfinite(result.y) && std::isfinite(result.z));
            EXPECT_EQ(result, zero);
        }
        // With no usable viewport the ray starts at the camera itself, not on the near plane, and
        // points along its forward axis.
        const CameraRay ray = camera.ScreenPointToRay(Vector2f(10.0f, 10.0f));
        EXPECT_EQ(ray.origin, Vector3f(4.0f, 5.0f, 6.0f));
        EXPECT_EQ(ray.direction, Vector3f(0.0f, 0.0f, 1.0f));
    }
    // A point on the camera's own plane cannot be put on the screen.
    camera.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 1.0f, 1.0f));
    // The full viewport is back, so the failure below comes from the point alone: at the camera's
    // own position the perspective divide would be by zero.
    bool ok = true;
    EXPECT_EQ(camera.WorldToScreenPoint(Vector3f(4.0f, 5.0f, 6.0f), &ok), Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_FALSE(ok);
}
